/*=============================================================================
	TextureCache.h: the record of one texture on the card and the containers
	of the texture cache (two sets of 16 buckets, the LRU list, the pools).
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"
#include "GLDefs.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <new>

class UOpenGLRenderDevice;

// A texel conversion: source level and GL level index; the rest of its
// inputs are the device's conversion members.
typedef void (UOpenGLRenderDevice::*FTexConvertFunc)(FMipLevel* Mip, INT Level);

enum ETexCacheKind
{
	TEXKIND_Permanent = 0,
	TEXKIND_StaticMap = 1,
	TEXKIND_Dynamic   = 2,
};

// The low byte of a bind key: the kind of engine texture it names.
enum : DWORD
{
	TEXKEY_ClassMask = 0xFF,
	TEXKEY_StaticMapClass = 0x18, // a static map: kept for good with CacheStaticMaps
	TEXKEY_PalettedClass = 0xE0,  // a paletted texture: masked and 16-bit uploads get keys of their own
	TEXKEY_MaskedUpload = 0x1,    // set in a paletted key's low word: uploaded with entry 0 clear
	TEXKEY_16BitUpload = 0x2,     // set in a paletted key's low word: uploaded to a 16-bit format
};

// How an entry's levels are sent (FTexCacheEntry::UploadType).
enum ETexUploadType : BYTE
{
	UPLOADTYPE_DXT1 = 0,        // the engine's DXT1 blocks as they are
	UPLOADTYPE_DXT1ToDXT3 = 1,  // DXT1 blocks widened to DXT3 (TexDXT1ToDXT3)
	UPLOADTYPE_Paletted = 2,    // indices and the palette as a colour table
	UPLOADTYPE_PaletteRGBA = 3, // indices looked up into RGBA texels
	UPLOADTYPE_Texels = 4,      // 32-bit texels through the entry's Convert
};
// The compressed types come first: a type up to this one sends blocks.
constexpr BYTE UPLOADTYPE_LastCompressed = UPLOADTYPE_DXT1ToDXT3;

// Minification filters (the low bits of an entry's filter state), in the
// order of the GL names of MinFilterNames (Upload.cpp).
enum ETexMinFilter : BYTE
{
	TEXMIN_Nearest = 0,
	TEXMIN_Linear = 1,
	TEXMIN_NearestMipNearest = 2,
	TEXMIN_LinearMipNearest = 3,
	TEXMIN_NearestMipLinear = 4,
	TEXMIN_LinearMipLinear = 5,
	TEXMIN_Count
};

// Filter-state bits of an entry (the GL texture parameters it holds).
enum
{
	TEXFILTER_MinMask = 0x07,
	TEXFILTER_MagLinear = 0x08,
	TEXFILTER_Aniso = 0x10,
	TEXFILTER_AutoMipmap = 0x20,
	TEXFILTER_HasMips = 0x40,
	// The bits a draw chooses; the others follow the entry's levels.
	TEXFILTER_DrawBits = TEXFILTER_MinMask | TEXFILTER_MagLinear | TEXFILTER_Aniso,
	// A fresh GL name: GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR.
	TEXFILTER_Fresh = TEXMIN_NearestMipLinear | TEXFILTER_MagLinear,
	TEXMAXLEVEL_Fresh = 1000,
};

// One texture on the card. Bound-unit records point at it, so its address
// stays fixed while it is cached or pooled.
struct FTexCacheEntry
{
	GLuint GLName;           // GLuint, not DWORD: that is unsigned long on Windows
	DWORD LastUsedFrame;
	BYTE BaseLevel;          // engine levels skipped at the top
	BYTE TopLevel;           // index of the last GL level uploaded
	BYTE ULog, VLog;         // log2 size of GL level 0
	INT UClampLimit, VClampLimit;
	FLOAT UMult, VMult;
	BYTE UploadType;         // ETexUploadType
	BYTE Kind;               // ETexCacheKind
	BYTE Bucket;             // recyclable entries: their bucket
	BYTE FilterNoSmooth;     // filters chosen for a no-smoothing draw
	BYTE FilterState;        // TEXFILTER_ bits
	_WORD MaxLevelSent;      // last GL_TEXTURE_MAX_LEVEL
	DWORD PixelFormat;
	DWORD InternalFormat;
	FTexConvertFunc Convert; // upload type 4 only
	FTexCacheEntry* Older;   // dynamic LRU list
	FTexCacheEntry* Newer;
	DWORD StoredLevels;      // bit i: GL level i has storage of this entry's size
};

// A cache node: the entry first, so an entry leads back to its node.
struct FTexCacheNode
{
	FTexCacheEntry Entry;
	QWORD Key;               // (high << 32) | low
	FTexCacheNode* Next;     // link in a pool stack or the free list
};
static_assert(offsetof(FTexCacheNode, Entry) == 0, "entry must lead its node");

inline FTexCacheNode* NodeOfEntry(FTexCacheEntry* Entry) { return (FTexCacheNode*)Entry; }

enum { TEXCACHE_BUCKETS = 16 };
// A key's bucket: four bits of its low word, at one place for the permanent
// set and another for the recyclable set.
enum : DWORD
{
	TEXKEY_BucketMask = TEXCACHE_BUCKETS - 1,
	TEXKEY_PermanentBucketShift = 12,
	TEXKEY_RecyclableBucketShift = 20,
};

// One bucket of a cache set: an ordered map from a key to its node, kept as
// two sorted arrays (the keys, and the nodes in the same order). A lookup is
// a binary search over the contiguous keys: no pointer is followed until the
// node is found. Inserting or removing moves the later entries by one, which
// happens only on an upload or an eviction, never on a bind. The nodes
// themselves never move; iteration is in key order.
template <typename TKey> class TTexKeyMap
{
public:
	TTexKeyMap() = default;
	TTexKeyMap(const TTexKeyMap&) = delete;
	TTexKeyMap& operator=(const TTexKeyMap&) = delete;
	~TTexKeyMap() { clear(); }

	size_t size() const { return Used; }
	size_t count(TKey Key) const { return find(Key) != nullptr; }

	FTexCacheNode* find(TKey Key) const
	{
		const size_t i = LowerBound(Key);
		return i < Used && Keys[i] == Key ? Nodes[i] : nullptr;
	}

	// False when the arrays could not grow (out of memory); the key must
	// not be present yet.
	bool insert(TKey Key, FTexCacheNode* Node)
	{
		if (Used == Capacity && !Grow())
			return false;
		const size_t i = LowerBound(Key);
		std::memmove(Keys + i + 1, Keys + i, (Used - i) * sizeof(TKey));
		std::memmove(Nodes + i + 1, Nodes + i, (Used - i) * sizeof(FTexCacheNode*));
		Keys[i] = Key;
		Nodes[i] = Node;
		Used++;
		return true;
	}

	void erase(TKey Key)
	{
		const size_t i = LowerBound(Key);
		if (i == Used || Keys[i] != Key)
			return;
		Used--;
		std::memmove(Keys + i, Keys + i + 1, (Used - i) * sizeof(TKey));
		std::memmove(Nodes + i, Nodes + i + 1, (Used - i) * sizeof(FTexCacheNode*));
	}

	void clear()
	{
		delete[] Keys;
		delete[] Nodes;
		Keys = nullptr;
		Nodes = nullptr;
		Used = Capacity = 0;
	}

	// Every entry, in key order.
	template <typename F> void ForEach(F&& Fn) const
	{
		for (size_t i = 0; i < Used; i++)
			Fn(Keys[i], Nodes[i]);
	}

private:
	TKey* Keys = nullptr;
	FTexCacheNode** Nodes = nullptr;
	size_t Used = 0;
	size_t Capacity = 0;

	// The first position whose key is not below Key. Branch-free halving:
	// the next half is chosen by a conditional move, so the search costs
	// one dependent load a level and no mispredicted branch.
	size_t LowerBound(TKey Key) const
	{
		if (!Used)
			return 0;
		const TKey* Base = Keys;
		for (size_t N = Used; N > 1;)
		{
			const size_t Half = N / 2;
			Base = Base[Half - 1] < Key ? Base + Half : Base;
			N -= Half;
		}
		return (size_t)(Base - Keys) + (*Base < Key);
	}

	bool Grow()
	{
		const size_t NewCapacity = Capacity ? Capacity * 2 : 16;
		TKey* NewKeys = new (std::nothrow) TKey[NewCapacity];
		FTexCacheNode** NewNodes = new (std::nothrow) FTexCacheNode*[NewCapacity];
		if (!NewKeys || !NewNodes)
		{
			delete[] NewKeys;
			delete[] NewNodes;
			return false;
		}
		if (Used)
		{
			std::memcpy(NewKeys, Keys, Used * sizeof(TKey));
			std::memcpy(NewNodes, Nodes, Used * sizeof(FTexCacheNode*));
		}
		delete[] Keys;
		delete[] Nodes;
		Keys = NewKeys;
		Nodes = NewNodes;
		Capacity = NewCapacity;
		return true;
	}
};

// The containers one device uses, or the module-wide set devices with
// ShareLists use together. The tables hold node pointers: nodes never move.
struct FTexCacheContainers
{
	TTexKeyMap<DWORD> Permanent[TEXCACHE_BUCKETS];    // key: low word
	TTexKeyMap<QWORD> Recyclable[TEXCACHE_BUCKETS];   // key: (high << 32) | low
	FTexCacheEntry LruHead;   // oldest follows the head
	FTexCacheEntry LruTail;   // newest precedes the tail
	FTexCacheNode* NamePool;  // stack of evicted nodes
	std::map<DWORD, FTexCacheNode*> SizedPool; // (ULog << 16) | VLog -> stack

	FTexCacheContainers() : NamePool(nullptr) { ResetLru(); }
	FTexCacheContainers(const FTexCacheContainers&) = delete;
	FTexCacheContainers& operator=(const FTexCacheContainers&) = delete;

	void ResetLru()
	{
		LruHead = FTexCacheEntry();
		LruTail = FTexCacheEntry();
		LruHead.Newer = &LruTail;
		LruTail.Older = &LruHead;
	}
	bool LruEmpty() const { return LruHead.Newer == &LruTail; }
	FTexCacheEntry* Oldest() { return LruHead.Newer; }
	static void Unlink(FTexCacheEntry* E)
	{
		E->Older->Newer = E->Newer;
		E->Newer->Older = E->Older;
		E->Older = E->Newer = nullptr;
	}
	void LinkNewest(FTexCacheEntry* E)
	{
		E->Older = LruTail.Older;
		E->Newer = &LruTail;
		LruTail.Older->Newer = E;
		LruTail.Older = E;
	}
	void Touch(FTexCacheEntry* E)
	{
		if (E->Newer != &LruTail)
		{
			Unlink(E);
			LinkNewest(E);
		}
	}
};
