/*=============================================================================
	Cache.cpp: the texture cache. Bind keys and the binding test, the two
	cache sets of 16 sorted-array buckets, the dynamic LRU list, the
	texture-name pool, the sized pool, the node free list, eviction,
	precaching and emptying.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <new>

/*-----------------------------------------------------------------------------
	Module-wide containers (ShareLists), built at module load.
-----------------------------------------------------------------------------*/

static FTexCacheContainers GSharedTexCache;
// Devices whose units may hold entries of the shared containers.
static TArray<UOpenGLRenderDevice*> GSharedTexCacheUsers;

FTexCacheContainers& UOpenGLRenderDevice::SharedTexCache()
{
	return GSharedTexCache;
}

void UOpenGLRenderDevice::ChooseTextureCache()
{
	TexCache = ShareLists ? &GSharedTexCache : &OwnTexCache;
	if (ShareLists)
		GSharedTexCacheUsers.AddUniqueItem(this);
	else
		GSharedTexCacheUsers.RemoveItem(this);
}

void UOpenGLRenderDevice::LeaveSharedTextureCache()
{
	GSharedTexCacheUsers.RemoveItem(this);
}

/*-----------------------------------------------------------------------------
	Nodes.
-----------------------------------------------------------------------------*/

FTexCacheNode* UOpenGLRenderDevice::NewTexCacheNode()
{
	if (TexNodeFreeList)
	{
		FTexCacheNode* Node = TexNodeFreeList;
		TexNodeFreeList = Node->Next;
		Node->Next = nullptr;
		return Node;
	}
	void* Mem = GMalloc->Malloc(sizeof(FTexCacheNode), TEXT("FTexCacheNode"));
	if (!Mem)
		appErrorf(TEXT("Out of memory: cannot allocate a texture cache node"));
	return new (Mem) FTexCacheNode();
}

void UOpenGLRenderDevice::FreeTexCacheNode(FTexCacheNode* Node)
{
	Node->~FTexCacheNode();
	GMalloc->Free(Node);
}

/*-----------------------------------------------------------------------------
	Bind key and binding test.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::BindKeyForTexture(const FTextureInfo& Info, DWORD PolyFlags, DWORD& KeyLow, DWORD& KeyHigh, DWORD& UploadFlags) const
{
	KeyLow = Info.KeyLow();
	KeyHigh = Info.KeyHigh();
	UploadFlags = PolyFlags & ~UPLOAD_16BitRequest;
	if ((KeyLow & TEXKEY_ClassMask) == TEXKEY_PalettedClass)
	{
		// Masked uploads zero palette entry 0, so they need an entry of their own.
		if (MaskedTextureHack && (PolyFlags & PF_Masked))
			KeyLow |= TEXKEY_MaskedUpload;
		if (Use16BitTextures && Info.PaletteColors && Info.PaletteColors[128].A == 255)
		{
			KeyLow |= TEXKEY_16BitUpload;
			UploadFlags |= UPLOAD_16BitRequest;
		}
	}
}

void UOpenGLRenderDevice::BindTexture(INT Unit, FTextureInfo& Info, DWORD PolyFlags)
{
	devCheck((DWORD)Unit < KV_MAX_TEX_UNITS);
	FBoundTexUnit& Bound = BoundTextures[Unit];
	Bound.UPan = Info.PanU;
	Bound.VPan = Info.PanV;
	DWORD KeyLow, KeyHigh, UploadFlags;
	BindKeyForTexture(Info, PolyFlags, KeyLow, KeyHigh, UploadFlags);
	const DWORD NoSmooth = PolyFlags & PF_NoSmooth;
	if (Bound.KeyLow == KeyLow && Bound.KeyHigh == KeyHigh && Bound.NoSmooth == NoSmooth && !(Info.StateBits & TEXSTATE_Changed))
		return;
	Bound.KeyLow = KeyLow;
	Bound.KeyHigh = KeyHigh;
	Bound.NoSmooth = NoSmooth;
	SetTexture(Bound, Info, UploadFlags);
}

void UOpenGLRenderDevice::PrecacheTexture(FTextureInfo& Info, DWORD PolyFlags)
{
	guard(UOpenGLRenderDevice::PrecacheTexture);
	KV_CAPTURE(PrecacheTexture(Info, PolyFlags));
	// Held surfaces are drawn before an upload can change what they show.
	EndSurfaceStretch();
	// Bound on whichever unit is active, recorded as unit 0's.
	BindTexture(0, Info, PolyFlags);
	unguard;
}

/*-----------------------------------------------------------------------------
	End-of-frame eviction.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::ScanForOldTextures()
{
	guard(UOpenGLRenderDevice::ScanForOldTextures);
	FTexCacheContainers& C = *TexCache;
	const DWORD Now = (DWORD)FrameCount;

	// Whatever a unit holds stays alive: with shared containers, the units
	// of every sharing device, whose records point into them too.
	auto TouchHeld = [&](UOpenGLRenderDevice* Device)
	{
		for (INT i = 0; i < KV_MAX_TEX_UNITS; i++)
		{
			FTexCacheEntry* E = Device->BoundTextures[i].Entry;
			if (!E)
				continue;
			E->LastUsedFrame = Now;
			if (E->Kind == TEXKIND_Dynamic)
				C.Touch(E);
		}
	};
	TouchHeld(this);
	if (TexCache == &GSharedTexCache)
		for (INT i = 0; i < GSharedTexCacheUsers.Num(); i++)
			if (GSharedTexCacheUsers(i) != this)
				TouchHeld(GSharedTexCacheUsers(i));

	const DWORD MaxAge = (DWORD)DynamicTexIdRecycleLevel;
	while (!C.LruEmpty() && Now - C.Oldest()->LastUsedFrame > MaxAge)
	{
		FTexCacheEntry* E = C.Oldest();
		FTexCacheNode* Node = NodeOfEntry(E);
		FTexCacheContainers::Unlink(E);
		C.Recyclable[E->Bucket].erase(Node->Key);
		// Only textures of upload type 4 take storage from the sized pool; an
		// expanded paletted texture (also GL_RGBA8) waits in the name pool,
		// which every new texture takes from, so neither pool grows unused.
		if (UseTexPool && E->InternalFormat == GL_RGBA8 && E->UploadType == UPLOADTYPE_Texels)
		{
			FTexCacheNode*& Stack = C.SizedPool[((DWORD)E->ULog << 16) | E->VLog];
			Node->Next = Stack;
			Stack = Node;
		}
		else
		{
			Node->Next = C.NamePool;
			C.NamePool = Node;
		}
	}
	unguard;
}

/*-----------------------------------------------------------------------------
	Emptying.
-----------------------------------------------------------------------------*/

// Frees every node of one bucket and empties it.
template <typename TKey> static void FreeAllNodes(UOpenGLRenderDevice& Device, TTexKeyMap<TKey>& Map)
{
	Map.ForEach([&Device](TKey, FTexCacheNode* Node) { Device.FreeTexCacheNode(Node); });
	Map.clear();
}

void UOpenGLRenderDevice::FlushTextureCache(UBOOL PrecacheAllowed)
{
	FTexCacheContainers& C = *TexCache;

	// Count first so that the names go to GL in one call from one block.
	INT Count = 0;
	for (INT b = 0; b < TEXCACHE_BUCKETS; b++)
		Count += (INT)C.Permanent[b].size() + (INT)C.Recyclable[b].size();
	for (FTexCacheNode* N = C.NamePool; N; N = N->Next)
		Count++;
	for (auto& Pair : C.SizedPool)
		for (FTexCacheNode* N = Pair.second; N; N = N->Next)
			Count++;

	FMemMark Mark(GMem);
	GLuint* Names = Count ? New<GLuint>(GMem, Count) : nullptr;
	INT n = 0;
	auto TakeNames = [&Names, &n](auto, FTexCacheNode* Node) { Names[n++] = Node->Entry.GLName; };

	// Bucket by bucket, each in key order.
	for (INT b = 0; b < TEXCACHE_BUCKETS; b++)
	{
		C.Permanent[b].ForEach(TakeNames);
		FreeAllNodes(*this, C.Permanent[b]);
	}
	for (INT b = 0; b < TEXCACHE_BUCKETS; b++)
	{
		C.Recyclable[b].ForEach(TakeNames);
		FreeAllNodes(*this, C.Recyclable[b]);
	}
	C.ResetLru();
	while (FTexCacheNode* N = C.NamePool)
	{
		C.NamePool = N->Next;
		Names[n++] = N->Entry.GLName;
		FreeTexCacheNode(N);
	}
	for (auto& Pair : C.SizedPool)
	{
		while (FTexCacheNode* N = Pair.second)
		{
			Pair.second = N->Next;
			Names[n++] = N->Entry.GLName;
			FreeTexCacheNode(N);
		}
	}
	C.SizedPool.clear();
	while (FTexCacheNode* N = TexNodeFreeList)
	{
		TexNodeFreeList = N->Next;
		FreeTexCacheNode(N);
	}
	devCheck(n == Count);
	if (n)
		glDeleteTextures(n, Names);
	Mark.Pop();

	// Every device drawing from the emptied containers rebinds at its next
	// draw; a unit of a sharing device must not keep a freed entry.
	auto ForgetBindings = [](UOpenGLRenderDevice* Device)
	{
		for (INT i = 0; i < KV_MAX_TEX_UNITS; i++)
		{
			Device->BoundTextures[i].Forget();
			Device->BoundTextures[i].Entry = nullptr;
		}
	};
	ForgetBindings(this);
	if (TexCache == &GSharedTexCache)
		for (INT i = 0; i < GSharedTexCacheUsers.Num(); i++)
			ForgetBindings(GSharedTexCacheUsers(i));
	if (PrecacheAllowed && UsePrecache && !GIsEditor)
		PrecacheRequested = 1;
}

void UOpenGLRenderDevice::EmptySharedTextureCache()
{
	// No GL calls: the last flush deleted the names.
	FTexCacheContainers& C = GSharedTexCache;
	for (INT b = 0; b < TEXCACHE_BUCKETS; b++)
	{
		FreeAllNodes(*this, C.Permanent[b]);
		FreeAllNodes(*this, C.Recyclable[b]);
	}
	while (FTexCacheNode* N = C.NamePool)
	{
		C.NamePool = N->Next;
		FreeTexCacheNode(N);
	}
	for (auto& Pair : C.SizedPool)
		while (FTexCacheNode* N = Pair.second)
		{
			Pair.second = N->Next;
			FreeTexCacheNode(N);
		}
	C.SizedPool.clear();
	C.ResetLru();
}
