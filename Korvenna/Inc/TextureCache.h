/*=============================================================================
	TextureCache.h: the record of one texture on the card and the containers
	of the texture cache (two sets of 16 buckets, the LRU list, the pools).
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"
#include "GLDefs.h"

#include <cstddef>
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

// Filter-state bits of an entry (the GL texture parameters it holds).
enum
{
	TEXFILTER_MinMask    = 0x07,
	TEXFILTER_MagLinear  = 0x08,
	TEXFILTER_Aniso      = 0x10,
	TEXFILTER_AutoMipmap = 0x20,
	TEXFILTER_HasMips    = 0x40,
	// A fresh GL name: GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR.
	TEXFILTER_Fresh      = 0x0C,
	TEXMAXLEVEL_Fresh    = 1000,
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
	BYTE UploadType;         // 0 to 4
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

// One bucket of a cache set: an open-addressing hash table from a key to its
// node, probed linearly, its capacity a power of two and at most half used.
// A removal moves the later entries of its probe run back, so a lookup stops
// at the first empty slot. A lookup is a multiply and, mostly, one slot
// read; the nodes themselves never move. Unordered: Flush sorts what it
// walks by key.
template <typename TKey> class TTexKeyMap
{
public:
	struct FSlot
	{
		TKey Key;
		FTexCacheNode* Node;   // null: empty
	};

	TTexKeyMap() = default;
	TTexKeyMap(const TTexKeyMap&) = delete;
	TTexKeyMap& operator=(const TTexKeyMap&) = delete;
	~TTexKeyMap() { delete[] Slots; }

	size_t size() const { return Used; }
	size_t count(TKey Key) const { return find(Key) != nullptr; }

	FTexCacheNode* find(TKey Key) const
	{
		if (!Used)
			return nullptr;
		for (DWORD i = Home(Key);; i = (i + 1) & Mask)
		{
			const FSlot& S = Slots[i];
			if (!S.Node)
				return nullptr;
			if (S.Key == Key)
				return S.Node;
		}
	}

	// False when the table could not grow (out of memory); the key must
	// not be present yet.
	bool insert(TKey Key, FTexCacheNode* Node)
	{
		if ((Used + 1) * 2 > Capacity() && !Grow())
			return false;
		Place(Key, Node);
		Used++;
		return true;
	}

	void erase(TKey Key)
	{
		if (!Used)
			return;
		DWORD i = Home(Key);
		while (Slots[i].Node && Slots[i].Key != Key)
			i = (i + 1) & Mask;
		if (!Slots[i].Node)
			return;
		// Close the gap: a later entry of the run moves into it unless its
		// home lies cyclically after the gap and at or before its own slot.
		DWORD Gap = i;
		for (DWORD j = (i + 1) & Mask; Slots[j].Node; j = (j + 1) & Mask)
		{
			const DWORD H = Home(Slots[j].Key);
			if (((j - H) & Mask) >= ((j - Gap) & Mask))
			{
				Slots[Gap] = Slots[j];
				Gap = j;
			}
		}
		Slots[Gap].Node = nullptr;
		Used--;
	}

	void clear()
	{
		delete[] Slots;
		Slots = nullptr;
		Mask = 0;
		Used = 0;
	}

	// Every entry, in slot order.
	template <typename F> void ForEach(F&& Fn) const
	{
		for (DWORD i = 0; Slots && i <= Mask; i++)
			if (Slots[i].Node)
				Fn(Slots[i].Key, Slots[i].Node);
	}

private:
	FSlot* Slots = nullptr;
	DWORD Mask = 0;        // capacity - 1, when Slots is set
	size_t Used = 0;
	BYTE Shift = 32;       // 32 - log2 capacity

	size_t Capacity() const { return Slots ? (size_t)Mask + 1 : 0; }

	// Fibonacci hashing of both key words: the top bits of the product.
	DWORD Home(TKey Key) const
	{
		const DWORD Mixed = (DWORD)Key ^ ((DWORD)((QWORD)Key >> 32) * 0x85EBCA6Bu);
		return (DWORD)(Mixed * 0x9E3779B1u) >> Shift;
	}

	void Place(TKey Key, FTexCacheNode* Node)
	{
		DWORD i = Home(Key);
		while (Slots[i].Node)
			i = (i + 1) & Mask;
		Slots[i].Key = Key;
		Slots[i].Node = Node;
	}

	bool Grow()
	{
		const size_t NewCapacity = Slots ? Capacity() * 2 : 16;
		FSlot* NewSlots = new (std::nothrow) FSlot[NewCapacity]();
		if (!NewSlots)
			return false;
		FSlot* Old = Slots;
		const size_t OldCapacity = Capacity();
		Slots = NewSlots;
		Mask = (DWORD)NewCapacity - 1;
		BYTE Log = 0;
		while (((size_t)1 << Log) < NewCapacity)
			Log++;
		Shift = (BYTE)(32 - Log);
		for (size_t i = 0; i < OldCapacity; i++)
			if (Old[i].Node)
				Place(Old[i].Key, Old[i].Node);
		delete[] Old;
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
