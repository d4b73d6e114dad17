/*=============================================================================
	Upload.cpp: SetTexture. Finds or creates the cache entry, binds it, keeps
	its filters in line with the draw, and converts and uploads its levels
	when it is new or its contents changed.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <new>

// The GL name of each ETexMinFilter; the two values the mask leaves over
// stand for GL_NEAREST.
static const GLint MinFilterNames[TEXFILTER_MinMask + 1] = {
	GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
	GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_NEAREST
};
static_assert(TEXMIN_Count <= TEXFILTER_MinMask + 1, "every minification filter has its GL name");

/*-----------------------------------------------------------------------------
	Filters: only the parameters that differ from the entry's record.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SendTexFilters(FTexCacheEntry& Entry, BYTE Wanted)
{
	const BYTE Diff = Wanted ^ Entry.FilterState;
	if (Diff & TEXFILTER_MinMask)
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilterNames[Wanted & TEXFILTER_MinMask]);
	if (Diff & TEXFILTER_MagLinear)
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (Wanted & TEXFILTER_MagLinear) ? GL_LINEAR : GL_NEAREST);
	if (Diff & TEXFILTER_Aniso)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, (Wanted & TEXFILTER_Aniso) ? (FLOAT)MaxAnisotropy : 1.0f);
	if (Diff & TEXFILTER_AutoMipmap)
		glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, (Wanted & TEXFILTER_AutoMipmap) ? 1 : 0);
	Entry.FilterState = Wanted;
}

/*-----------------------------------------------------------------------------
	What the engine's texture record must hold before anything is read from
	it: a broken record ends in an assertion naming the broken rule.
-----------------------------------------------------------------------------*/

// A level's size is the power of two its log2 says.
static inline UBOOL LevelSizeMatchesLog2(INT Size, BYTE Log2)
{
	return Log2 < 31 && Size == (1 << Log2);
}

void UOpenGLRenderDevice::CheckTextureRecord(const FTextureInfo& Info) const
{
	devCheck(Info.MipCount > 0 && Info.MipCount <= MAX_TEXTURE_MIPS);
	const FMipLevel* Level0 = Info.MipLevels[0];
	devCheck(Level0 != nullptr);
	// Level 0's sizes decide the entry's sizes and the scratch space.
	devCheck(LevelSizeMatchesLog2(Level0->Width, Level0->WidthLog2));
	devCheck(LevelSizeMatchesLog2(Level0->Height, Level0->HeightLog2));
	devCheck(Info.TexFormat != TEXF_P8 || Info.PaletteColors != nullptr);
	// The engine sends DXT1 blocks only while the device says it takes them.
	devCheck(Info.TexFormat != TEXF_DXT1 || TextureCompressionSupported);
	// Without a palette the texels are read as 32-bit words.
	devCheck(Info.PaletteColors || Info.TexFormat == TEXF_DXT1 || Info.TexFormat == TEXF_RGBA7 || Info.TexFormat == TEXF_RGBA8);
}

// Every level an upload reads holds texels of a positive size; block levels
// hold at least the blocks of the GL level sent from them.
void UOpenGLRenderDevice::CheckTextureLevels(const FTexCacheEntry& E, const FTextureInfo& Info, INT Last) const
{
	devCheck((E.UploadType != UPLOADTYPE_Paletted && E.UploadType != UPLOADTYPE_PaletteRGBA) || Info.PaletteColors != nullptr);
	for (INT i = 0; i <= Last; i++)
	{
		INT Src = E.BaseLevel + i;
		if (Src >= Info.MipCount)
			Src = Info.MipCount - 1;
		const FMipLevel* Mip = Info.MipLevels[Src];
		if (!Mip || !Mip->Texels)
			continue;
		devCheck(Mip->Width > 0 && Mip->Height > 0);
		if (E.UploadType <= UPLOADTYPE_LastCompressed)
		{
			const INT W = i < E.ULog ? (1 << (E.ULog - i)) : 1;
			const INT H = i < E.VLog ? (1 << (E.VLog - i)) : 1;
			const INT UploadBlocks = ((W + 3) >> 2) * ((H + 3) >> 2);
			const INT LevelBlocks = ((Mip->Width + 3) >> 2) * ((Mip->Height + 3) >> 2);
			devCheck(LevelBlocks >= UploadBlocks);
		}
	}
}

/*-----------------------------------------------------------------------------
	Format and size of a new entry.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::ChooseTexFormat(FTexCacheEntry& E, FTextureInfo& Info, DWORD UploadFlags)
{
	const UBOOL Masked = (UploadFlags & PF_Masked) != 0;
	E.Convert = nullptr;
	if (Info.TexFormat == TEXF_DXT1 && TextureCompressionSupported)
	{
		if (TexDXT1ToDXT3 && !Masked)
		{
			E.UploadType = UPLOADTYPE_DXT1ToDXT3;
			E.InternalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
		}
		else
		{
			E.UploadType = UPLOADTYPE_DXT1;
			E.InternalFormat = (Masked && !NoMaskedS3TC) ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
		}
		E.PixelFormat = E.InternalFormat;
	}
	else if (UsePalette && Info.PaletteColors && (UseAlphaPalette || (!Masked && Info.PaletteColors[0].A == 255)))
	{
		E.UploadType = UPLOADTYPE_Paletted;
		E.PixelFormat = GL_COLOR_INDEX;
		E.InternalFormat = GL_COLOR_INDEX8_EXT;
	}
	else if (Info.PaletteColors)
	{
		E.UploadType = UPLOADTYPE_PaletteRGBA;
		E.PixelFormat = GL_RGBA;
		E.InternalFormat = (UploadFlags & UPLOAD_16BitRequest) ? (Masked ? GL_RGB5_A1 : GL_RGB5) : GL_RGBA8;
	}
	else
	{
		E.UploadType = UPLOADTYPE_Texels;
		E.InternalFormat = GL_RGBA8;
		if (UseBGRATextures)
		{
			E.PixelFormat = GL_BGRA_EXT;
			E.Convert = (Info.ClampWidth == Info.Width && Info.ClampHeight == Info.Height)
				? &UOpenGLRenderDevice::ConvertBGRA7777
				: &UOpenGLRenderDevice::ConvertBGRA7777_Clamp;
		}
		else
		{
			E.PixelFormat = GL_RGBA;
			E.Convert = &UOpenGLRenderDevice::ConvertBGRA7777_Swizzle;
		}
	}

	// Size and aspect limits: widen by repetition, skip top levels. The limits
	// are those SetRes resolved: a value changed between frames waits for the
	// next SetRes, also for a texture precached before the next Lock.
	const INT MaxLogUOverV = AppliedSettings.MaxLogUOverV, MaxLogVOverU = AppliedSettings.MaxLogVOverU;
	const INT MinLogTextureSize = AppliedSettings.MinLogTextureSize, MaxLogTextureSize = AppliedSettings.MaxLogTextureSize;
	INT U = Info.MipLevels[0]->WidthLog2, V = Info.MipLevels[0]->HeightLog2;
	INT UUp = 0, VUp = 0, Skip = 0;
	if (U - V > MaxLogUOverV)
	{
		VUp = U - MaxLogUOverV - V;
		V = U - MaxLogUOverV;
	}
	if (V - U > MaxLogVOverU)
	{
		UUp = V - MaxLogVOverU - U;
		U = V - MaxLogVOverU;
	}
	if (U < MinLogTextureSize)
	{
		UUp += MinLogTextureSize - U;
		U = MinLogTextureSize;
	}
	if (V < MinLogTextureSize)
	{
		VUp += MinLogTextureSize - V;
		V = MinLogTextureSize;
	}
	if (U > MaxLogTextureSize)
	{
		Skip = U - MaxLogTextureSize;
		V -= Skip;
		U = MaxLogTextureSize;
		if (V < 0)
		{
			VUp = -V;
			V = 0;
		}
	}
	if (V > MaxLogTextureSize)
	{
		Skip += V - MaxLogTextureSize;
		U -= V - MaxLogTextureSize;
		V = MaxLogTextureSize;
		if (U < 0)
		{
			UUp = -U;
			U = 0;
		}
	}
	E.BaseLevel = (BYTE)Skip;
	E.ULog = (BYTE)U;
	E.VLog = (BYTE)V;
	const INT MaxUV = U > V ? U : V;
	INT Top = UseTNT ? MaxUV : (U < V ? U : V) - MinLogTextureSize;
	// The clamp took the smaller side below the minimum: the chain to 1 x 1.
	if (Top < 0)
		Top = MaxUV;
	E.TopLevel = (BYTE)Top;
	E.UMult = 1.0f / ((FLOAT)(Info.Width << UUp) * Info.ScaleU);
	E.VMult = 1.0f / ((FLOAT)(Info.Height << VUp) * Info.ScaleV);
	E.UClampLimit = Info.ClampWidth - 1;
	E.VClampLimit = Info.ClampHeight - 1;
}

/*-----------------------------------------------------------------------------
	SetTexture, in its steps: find or create the entry (a new recyclable one
	takes pooled storage where it can), bind it, bring its filters in line
	with the draw, upload its levels when it is new or changed.
-----------------------------------------------------------------------------*/

// The filter word a draw wants: minification filter, magnification and
// anisotropy (the bits TEXFILTER_DrawBits keeps).
BYTE UOpenGLRenderDevice::TexFilterWord(UBOOL HasMips, UBOOL NoSmooth) const
{
	if (NoFiltering)
		return TEXMIN_Nearest;
	if (NoSmooth)
		return HasMips ? TEXMIN_NearestMipNearest : TEXMIN_Nearest;
	BYTE Min = TEXMIN_Linear;
	if (HasMips)
		Min = UseTrilinear ? TEXMIN_LinearMipLinear : TEXMIN_LinearMipNearest;
	return (BYTE)(Min | TEXFILTER_MagLinear | (MaxAnisotropy ? TEXFILTER_Aniso : 0));
}

// The fields every new entry starts with, whatever its container.
void UOpenGLRenderDevice::StartTexEntry(FTexCacheEntry& E, BYTE Kind, BYTE Bucket, BYTE NoSmooth)
{
	E.LastUsedFrame = (DWORD)FrameCount;
	E.Kind = Kind;
	E.Bucket = Bucket;
	E.FilterState = TEXFILTER_Fresh;
	E.MaxLevelSent = TEXMAXLEVEL_Fresh;
	E.FilterNoSmooth = NoSmooth;
	E.Older = E.Newer = nullptr;
	E.StoredLevels = 0;
}

// Evicted RGBA8 storage waits in the sized pool: any RGBA8 entry of its size
// takes it over with sub-images. Otherwise a name waiting in either pool is
// reused with full images before a new one is made, so a stream of new
// textures never grows the names alive beyond the entries the recycle level
// keeps. True when E took pooled storage of its own sizes.
UBOOL UOpenGLRenderDevice::TakePooledTexStorage(FTexCacheEntry& E)
{
	FTexCacheContainers& C = *TexCache;
	UBOOL SameSizes = 0;
	FTexCacheNode* Pooled = nullptr;
	if (UseTexPool && E.InternalFormat == GL_RGBA8)
	{
		auto PoolIt = C.SizedPool.find(((DWORD)E.ULog << 16) | E.VLog);
		if (PoolIt != C.SizedPool.end() && PoolIt->second)
		{
			Pooled = PoolIt->second;
			PoolIt->second = Pooled->Next;
			SameSizes = 1;
		}
	}
	if (!Pooled && UseTexIdPool && C.NamePool)
	{
		Pooled = C.NamePool;
		C.NamePool = Pooled->Next;
	}
	if (!Pooled && UseTexPool)
	{
		for (auto& Pair : C.SizedPool)
			if (Pair.second)
			{
				Pooled = Pair.second;
				Pair.second = Pooled->Next;
				break;
			}
	}
	if (!Pooled)
	{
		glGenTextures(1, &E.GLName);
		return 0;
	}
	E.GLName = Pooled->Entry.GLName;
	E.FilterState = Pooled->Entry.FilterState;
	E.MaxLevelSent = Pooled->Entry.MaxLevelSent;
	E.FilterNoSmooth = Pooled->Entry.FilterNoSmooth;
	// Storage of the same sizes only from the sized pool.
	E.StoredLevels = SameSizes ? Pooled->Entry.StoredLevels : 0;
	Pooled->Next = TexNodeFreeList;
	TexNodeFreeList = Pooled;
	return SameSizes;
}

// A new node under Key in Map. When the map cannot grow, the node goes back
// and the engine's out-of-memory error is raised.
template <typename TKey> static FTexCacheNode* InsertTexCacheNode(UOpenGLRenderDevice& Device, TTexKeyMap<TKey>& Map, TKey Key)
{
	FTexCacheNode* Node = Device.NewTexCacheNode();
	Node->Key = Key;
	if (!Map.insert(Key, Node))
	{
		Device.FreeTexCacheNode(Node);
		appErrorf(TEXT("Out of memory: cannot insert a texture cache node"));
	}
	return Node;
}

// The entry of a key, touched as a bind touches it, or none: nothing is
// made and no GL call is sent.
FTexCacheEntry* UOpenGLRenderDevice::FindTexEntry(DWORD KeyLow, DWORD KeyHigh)
{
	FTexCacheContainers& C = *TexCache;
	if (KeyHigh == 0)
	{
		FTexCacheNode* Found = C.Permanent[(KeyLow >> TEXKEY_PermanentBucketShift) & TEXKEY_BucketMask].find(KeyLow);
		return Found ? &Found->Entry : nullptr;
	}
	const QWORD Key = ((QWORD)KeyHigh << 32) | KeyLow;
	FTexCacheNode* Found = C.Recyclable[(KeyLow >> TEXKEY_RecyclableBucketShift) & TEXKEY_BucketMask].find(Key);
	if (!Found)
		return nullptr;
	FTexCacheEntry* E = &Found->Entry;
	E->LastUsedFrame = (DWORD)FrameCount;
	if (E->Kind == TEXKIND_Dynamic)
		C.Touch(E);
	return E;
}

// The entry of the unit's key: found (Hit), or created with its format
// chosen and a GL name (SubImage when it took storage of its sizes).
FTexCacheEntry* UOpenGLRenderDevice::FindOrCreateTexEntry(DWORD KeyLow, DWORD KeyHigh, FTextureInfo& Info, DWORD UploadFlags, BYTE NoSmooth, UBOOL& Hit, UBOOL& SubImage)
{
	FTexCacheContainers& C = *TexCache;
	Hit = 0;
	SubImage = 0;
	if (KeyHigh == 0)
	{
		TTexKeyMap<DWORD>& Map = C.Permanent[(KeyLow >> TEXKEY_PermanentBucketShift) & TEXKEY_BucketMask];
		if (FTexCacheNode* Found = Map.find(KeyLow))
		{
			Hit = 1;
			return &Found->Entry;
		}
		FTexCacheEntry* E = &InsertTexCacheNode(*this, Map, KeyLow)->Entry;
		StartTexEntry(*E, TEXKIND_Permanent, 0, NoSmooth);
		ChooseTexFormat(*E, Info, UploadFlags);
		glGenTextures(1, &E->GLName);
		return E;
	}

	const BYTE Bucket = (BYTE)((KeyLow >> TEXKEY_RecyclableBucketShift) & TEXKEY_BucketMask);
	const QWORD Key = ((QWORD)KeyHigh << 32) | KeyLow;
	TTexKeyMap<QWORD>& Map = C.Recyclable[Bucket];
	if (FTexCacheNode* Found = Map.find(Key))
	{
		FTexCacheEntry* E = &Found->Entry;
		Hit = 1;
		E->LastUsedFrame = (DWORD)FrameCount;
		if (E->Kind == TEXKIND_Dynamic)
			C.Touch(E);
		return E;
	}
	FTexCacheEntry* E = &InsertTexCacheNode(*this, Map, Key)->Entry;
	const UBOOL StaticMap = CacheStaticMaps && (KeyLow & TEXKEY_ClassMask) == TEXKEY_StaticMapClass;
	StartTexEntry(*E, StaticMap ? TEXKIND_StaticMap : TEXKIND_Dynamic, Bucket, NoSmooth);
	if (E->Kind == TEXKIND_Dynamic)
		C.LinkNewest(E);
	ChooseTexFormat(*E, Info, UploadFlags);
	SubImage = TakePooledTexStorage(*E);
	return E;
}

void UOpenGLRenderDevice::SetTexture(FBoundTexUnit& UnitRecord, FTextureInfo& Info, DWORD UploadFlags)
{
	guard(UOpenGLRenderDevice::SetTexture);
	ClockStart(BindCycles);

	CheckTextureRecord(Info);
	const BYTE NoSmooth = (UploadFlags & PF_NoSmooth) ? 1 : 0;
	UBOOL Hit, SubImage;
	FTexCacheEntry* E = FindOrCreateTexEntry(UnitRecord.KeyLow, UnitRecord.KeyHigh, Info, UploadFlags, NoSmooth, Hit, SubImage);

	UnitRecord.Entry = E;
	glBindTexture(GL_TEXTURE_2D, E->GLName);
	ClockStop(BindCycles);
	UnitRecord.UMult = E->UMult;
	UnitRecord.VMult = E->VMult;

	// The draw's smoothing changed: switch filters without re-uploading.
	if (NoSmooth != E->FilterNoSmooth)
	{
		E->FilterNoSmooth = NoSmooth;
		const BYTE Wanted = TexFilterWord((E->FilterState & TEXFILTER_HasMips) != 0, NoSmooth);
		SendTexFilters(*E, (BYTE)((Wanted & TEXFILTER_DrawBits) | (E->FilterState & ~TEXFILTER_DrawBits)));
	}

	if (Hit && !(Info.StateBits & TEXSTATE_Changed))
		return;
	UploadTexLevels(*E, Info, UploadFlags, NoSmooth, !Hit, Hit || SubImage);
	unguard;
}

// A new entry's first filters and level limit.
void UOpenGLRenderDevice::SendNewTexFilters(FTexCacheEntry& E, UBOOL Single, UBOOL AutoMips, BYTE NoSmooth)
{
	BYTE Wanted = TexFilterWord(!Single, NoSmooth);
	if (!Single)
	{
		Wanted |= TEXFILTER_HasMips;
		if (AutoMips)
			Wanted |= TEXFILTER_AutoMipmap;
	}
	const _WORD WantedMaxLevel = (UseTNT || Single) ? (_WORD)TEXMAXLEVEL_Fresh : (_WORD)E.TopLevel;
	SendTexFilters(E, Wanted);
	if (WantedMaxLevel != E.MaxLevelSent)
	{
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, WantedMaxLevel);
		E.MaxLevelSent = WantedMaxLevel;
	}
}

// Converts and sends the levels of the bound entry E: full images, or
// sub-images into the storage it holds (SubImage).
void UOpenGLRenderDevice::UploadTexLevels(FTexCacheEntry& E, FTextureInfo& Info, DWORD UploadFlags, BYTE NoSmooth, UBOOL NewEntry, UBOOL SubImage)
{
	const UBOOL Single = Info.MipCount == 1 && !AlwaysMipmap;
	const UBOOL AutoMips = AutoGenerateMipmaps && E.UploadType == UPLOADTYPE_Texels;
	const INT Last = (Single || AutoMips) ? 0 : E.TopLevel;
	CheckTextureLevels(E, Info, Last);

	// Prepare the upload.
	if (SupportsLazyTextures)
		Info.Load();
	Info.StateBits &= ~(DWORD)TEXSTATE_Changed;
	const UBOOL Masked = (UploadFlags & PF_Masked) != 0;
	FColor SavedEntry0(0, 0, 0, 0);
	const UBOOL ClearEntry0 = Info.PaletteColors && Masked;
	if (ClearEntry0)
	{
		// Index 0 becomes transparent black for this upload only.
		SavedEntry0 = Info.PaletteColors[0];
		Info.PaletteColors[0] = FColor(0, 0, 0, 0);
	}
	ClockStart(ImageCycles);
	if (E.UploadType == UPLOADTYPE_Paletted)
		glColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, Info.PaletteColors);

	const INT Needed = 1 << (E.ULog + E.VLog + 2);
	FMemMark Mark(GMem);
	BYTE* Scratch = UploadBuffer();
	const UBOOL UsesStack = Needed > (INT)UPLOAD_SCRATCH_BYTES;
	if (UsesStack)
		Scratch = GMem.PushBytes(Needed, 64);

	if (NewEntry)
		SendNewTexFilters(E, Single, AutoMips, NoSmooth);

	// A level without storage of these sizes (skipped as absent before, or
	// beyond the levels of pooled storage) takes a full image.
	if (!SubImage)
		E.StoredLevels = 0;

	ConvertTarget = Scratch;
	ConvertEntry = &E;
	ConvertPalette = Info.PaletteColors;
	INT W = 1 << E.ULog, H = 1 << E.VLog;
	for (INT i = 0; i <= Last; i++)
	{
		INT Src = E.BaseLevel + i;
		INT Extra = 0;
		if (Src >= Info.MipCount)
		{
			Extra = Src - Info.MipCount + 1;
			Src = Info.MipCount - 1;
		}
		FMipLevel* Mip = Info.MipLevels[Src];
		if (Mip && Mip->Texels)
		{
			ConvertWidth = W;
			ConvertHeight = H;
			ConvertExtra = Extra;
			UploadTexLevel(E, i, W, H, ConvertTexLevel(E, Mip, i, Extra, Scratch));
		}
		// A missing level still halves, so later levels keep their sizes.
		W = W > 1 ? W >> 1 : 1;
		H = H > 1 ? H >> 1 : 1;
	}

	if (UsesStack)
		Mark.Pop();
	ClockStop(ImageCycles);
	if (ClearEntry0)
		Info.PaletteColors[0] = SavedEntry0;
	if (SupportsLazyTextures)
		Info.Unload();
}

// GL level Level of E from the engine level Mip: the texels to send.
const void* UOpenGLRenderDevice::ConvertTexLevel(FTexCacheEntry& E, FMipLevel* Mip, INT Level, INT Extra, BYTE* Scratch)
{
	switch (E.UploadType)
	{
		case UPLOADTYPE_DXT1: return Mip->Texels;
		case UPLOADTYPE_DXT1ToDXT3: ConvertDXT1_DXT3(Mip, Level); break;
		case UPLOADTYPE_Paletted:
			if (Extra)
				ConvertP8_P8_Stride(Mip, Level);
			else
				ConvertP8_P8(Mip, Level);
			break;
		case UPLOADTYPE_PaletteRGBA:
			if (Extra)
				ConvertP8_RGBA8888_Stride(Mip, Level);
			else
				ConvertP8_RGBA8888(Mip, Level);
			break;
		default: (this->*E.Convert)(Mip, Level); break;
	}
	return Scratch;
}

// Sends one level: an image, or a sub-image where the level has storage.
void UOpenGLRenderDevice::UploadTexLevel(FTexCacheEntry& E, INT Level, INT W, INT H, const void* Data)
{
	const DWORD LevelBit = 1u << Level;
	const UBOOL Stored = (E.StoredLevels & LevelBit) != 0;
	E.StoredLevels |= LevelBit;
	if (E.UploadType <= UPLOADTYPE_LastCompressed)
	{
		// Whole 4 x 4 blocks, also for levels smaller than a block.
		const INT Blocks = ((W + 3) >> 2) * ((H + 3) >> 2);
		const INT Size = Blocks * (E.UploadType == UPLOADTYPE_DXT1ToDXT3 ? 16 : 8);
		if (Stored)
		{
			guard(glCompressedTexSubImage2D);
			glCompressedTexSubImage2DARB(GL_TEXTURE_2D, Level, 0, 0, W, H, E.InternalFormat, Size, Data);
			unguard;
		}
		else
		{
			guard(glCompressedTexImage2D);
			glCompressedTexImage2DARB(GL_TEXTURE_2D, Level, E.InternalFormat, W, H, 0, Size, Data);
			unguard;
		}
	}
	else if (Stored)
	{
		guard(glTexSubImage2D);
		glTexSubImage2D(GL_TEXTURE_2D, Level, 0, 0, W, H, E.PixelFormat, GL_UNSIGNED_BYTE, Data);
		unguard;
	}
	else
	{
		guard(glTexImage2D);
		glTexImage2D(GL_TEXTURE_2D, Level, E.InternalFormat, W, H, 0, E.PixelFormat, GL_UNSIGNED_BYTE, Data);
		unguard;
	}
}
