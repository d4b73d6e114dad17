/*=============================================================================
	MapAtlas.cpp: light and fog maps of complex surfaces in shared pages
	(BatchSurfaces). A map is packed into a page at its first bind, with a
	border of texels copied from its opposite edges (what its own repeating
	texture gives bilinear filtering there), refreshed in place when the
	engine marks it changed, and forgotten with every page by Flush. The
	unit's multipliers and pan take the map's own coordinates to its place
	in the page, so the geometry and pass routines write them as for any
	texture. Maps the pages do not take keep a texture of their own.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "MapAtlas.h"
#include "SurfaceBatch.h"

#include <cstring>
#include <new>

// A map the pages can hold exactly as its own texture would be: one level,
// 32-bit texels at its own size, bilinear filtering.
static UBOOL AtlasTakes(const FTexCacheEntry& E, const FMipLevel& Level0)
{
	return (E.UploadType == UPLOADTYPE_PaletteRGBA || E.UploadType == UPLOADTYPE_Texels) && E.InternalFormat == GL_RGBA8 && E.BaseLevel == 0 && E.ULog == Level0.WidthLog2 && E.VLog == Level0.HeightLog2;
}

// A place for a map of 2^ULog x 2^VLog with its border, on the open shelf
// of the last page, a new shelf, or a new page. False when the pages are full.
UBOOL UOpenGLRenderDevice::PlaceAtlasMap(FMapAtlasSlot& Slot)
{
	FMapAtlas& A = *MapAtlas;
	const INT W = (1 << Slot.ULog) + 2 * MAPATLAS_Border, H = (1 << Slot.VLog) + 2 * MAPATLAS_Border;
	for (INT Attempt = 0; Attempt < 2; Attempt++)
	{
		if (A.NumPages)
		{
			FMapAtlasPage& P = A.Pages[A.NumPages - 1];
			if (P.ShelfX + W > MAPATLAS_Size)
			{
				P.ShelfY += P.ShelfH;
				P.ShelfX = 0;
				P.ShelfH = 0;
			}
			if (P.ShelfY + H <= MAPATLAS_Size)
			{
				Slot.Page = (BYTE)(A.NumPages - 1);
				Slot.X = (_WORD)(P.ShelfX + MAPATLAS_Border);
				Slot.Y = (_WORD)(P.ShelfY + MAPATLAS_Border);
				P.ShelfX += W;
				if (H > P.ShelfH)
					P.ShelfH = H;
				return 1;
			}
		}
		if (A.NumPages >= MAPATLAS_MaxPages)
			return 0;
		// A new page, bound on the active unit while it is made.
		FMapAtlasPage& P = A.Pages[A.NumPages++];
		P.ShelfX = P.ShelfY = P.ShelfH = 0;
		glGenTextures(1, &P.Name);
		glBindTexture(GL_TEXTURE_2D, P.Name);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		if (MaxAnisotropy)
			glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, (FLOAT)MaxAnisotropy);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, MAPATLAS_Size, MAPATLAS_Size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	}
	return 0;
}

UBOOL UOpenGLRenderDevice::BindAtlasMap(INT Unit, FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias)
{
	if (Info.MipCount != 1 || AlwaysMipmap || NoFiltering || (PassFlags & PF_NoSmooth) || !Info.MipLevels[0])
		return 0;
	const FMipLevel& Level0 = *Info.MipLevels[0];
	if (Level0.WidthLog2 > MAPATLAS_MaxLog || Level0.HeightLog2 > MAPATLAS_MaxLog)
		return 0;
	if (!MapAtlas)
	{
		void* Mem = GMalloc->Malloc(sizeof(FMapAtlas), TEXT("FMapAtlas"));
		MapAtlas = new (Mem) FMapAtlas;
		MapAtlas->NumPages = 0;
		MapAtlas->NumMaps = 0;
	}
	FMapAtlas& A = *MapAtlas;

	DWORD KeyLow, KeyHigh, UploadFlags;
	BindKeyForTexture(Info, PassFlags, KeyLow, KeyHigh, UploadFlags);
	const QWORD Key = ((QWORD)KeyHigh << 32) | KeyLow;
	UBOOL Found;
	const INT Index = A.Find(Key, Found);
	FBoundTexUnit& Bound = BoundTextures[Unit];
	FTexCacheEntry E;
	std::memset(&E, 0, sizeof(E));
	UBOOL Upload = 0;
	if (!Found)
	{
		if (A.NumMaps >= MAPATLAS_MaxMaps)
			return 0;
		CheckTextureRecord(Info);
		ChooseTexFormat(E, Info, UploadFlags);
		if (!AtlasTakes(E, Level0))
			return 0;
		FMapAtlasSlot Slot;
		Slot.ULog = E.ULog;
		Slot.VLog = E.VLog;
		const INT PagesBefore = A.NumPages;
		const UBOOL Placed = PlaceAtlasMap(Slot);
		if (A.NumPages != PagesBefore)
			Bound.Forget();
		if (!Placed)
			return 0;
		std::memmove(&A.Keys[Index + 1], &A.Keys[Index], (A.NumMaps - Index) * sizeof(A.Keys[0]));
		std::memmove(&A.Slots[Index + 1], &A.Slots[Index], (A.NumMaps - Index) * sizeof(A.Slots[0]));
		A.Keys[Index] = Key;
		A.Slots[Index] = Slot;
		A.NumMaps++;
		Upload = 1;
	}
	else
	{
		const FMapAtlasSlot& Slot = A.Slots[Index];
		// A map that changed its size, or that the pages no longer take as
		// it now is, leaves them (its place stays unused until Flush) and
		// keeps a texture of its own.
		UBOOL Leaves = Slot.ULog != Level0.WidthLog2 || Slot.VLog != Level0.HeightLog2;
		if (!Leaves && (Info.StateBits & TEXSTATE_Changed))
		{
			CheckTextureRecord(Info);
			ChooseTexFormat(E, Info, UploadFlags);
			Leaves = !AtlasTakes(E, Level0);
			Upload = 1;
		}
		if (Leaves)
		{
			A.NumMaps--;
			std::memmove(&A.Keys[Index], &A.Keys[Index + 1], (A.NumMaps - Index) * sizeof(A.Keys[0]));
			std::memmove(&A.Slots[Index], &A.Slots[Index + 1], (A.NumMaps - Index) * sizeof(A.Slots[0]));
			return 0;
		}
	}
	FMapAtlasSlot& Slot = A.Slots[Index];

	const DWORD PageKey = TEXKEY_AtlasPageLow + Slot.Page;
	if (!Bound.Holds(PageKey, TEXKEY_BuiltinHigh))
	{
		ClockStart(BindCycles);
		glBindTexture(GL_TEXTURE_2D, A.Pages[Slot.Page].Name);
		ClockStop(BindCycles);
		Bound.KeyLow = PageKey;
		Bound.KeyHigh = TEXKEY_BuiltinHigh;
		Bound.NoSmooth = 0;
		Bound.Entry = nullptr;
	}
	if (Upload)
		UploadAtlasMap(Slot, E, Info);

	// (U - pan) * mult gives the map's own coordinate s; its place in the
	// page is (X + s * width) / size: the same form with the multiplier
	// scaled by width / size and the pan moved back by X texels.
	Bound.UMult = Slot.UMult;
	Bound.VMult = Slot.VMult;
	Bound.UPan = PanBias * Info.ScaleU + Info.PanU - (FLOAT)Slot.X * Info.ScaleU;
	Bound.VPan = PanBias * Info.ScaleV + Info.PanV - (FLOAT)Slot.Y * Info.ScaleV;
	return 1;
}

// What BindAtlasMap would do with Info, found without a GL call or any
// change: the map held in a page as it is now (Unit gets the page, its
// multipliers and the pan), held by the cache instead, or to be sent.
INT UOpenGLRenderDevice::PeekAtlasMap(FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias, FSurfaceBatchUnit& Unit)
{
	if (Info.MipCount != 1 || AlwaysMipmap || NoFiltering || (PassFlags & PF_NoSmooth) || !Info.MipLevels[0])
		return MAPPEEK_OwnTexture;
	const FMipLevel& Level0 = *Info.MipLevels[0];
	if (Level0.WidthLog2 > MAPATLAS_MaxLog || Level0.HeightLog2 > MAPATLAS_MaxLog)
		return MAPPEEK_OwnTexture;
	if (!MapAtlas)
		return MAPPEEK_Upload;
	FMapAtlas& A = *MapAtlas;
	DWORD KeyLow, KeyHigh, UploadFlags;
	BindKeyForTexture(Info, PassFlags, KeyLow, KeyHigh, UploadFlags);
	UBOOL Found;
	const INT Index = A.Find(((QWORD)KeyHigh << 32) | KeyLow, Found);
	if (!Found)
	{
		if (A.NumMaps >= MAPATLAS_MaxMaps)
			return MAPPEEK_OwnTexture;
		CheckTextureRecord(Info);
		FTexCacheEntry E;
		std::memset(&E, 0, sizeof(E));
		ChooseTexFormat(E, Info, UploadFlags);
		return AtlasTakes(E, Level0) ? MAPPEEK_Upload : MAPPEEK_OwnTexture;
	}
	const FMapAtlasSlot& Slot = A.Slots[Index];
	if (Slot.ULog != Level0.WidthLog2 || Slot.VLog != Level0.HeightLog2 || (Info.StateBits & TEXSTATE_Changed))
		return MAPPEEK_Upload;
	Unit.KeyLow = TEXKEY_AtlasPageLow + Slot.Page;
	Unit.KeyHigh = TEXKEY_BuiltinHigh;
	Unit.NoSmooth = 0;
	Unit.Entry = nullptr;
	Unit.PageName = A.Pages[Slot.Page].Name;
	Unit.UMult = Slot.UMult;
	Unit.VMult = Slot.VMult;
	Unit.UPan = PanBias * Info.ScaleU + Info.PanU - (FLOAT)Slot.X * Info.ScaleU;
	Unit.VPan = PanBias * Info.ScaleV + Info.PanV - (FLOAT)Slot.Y * Info.ScaleV;
	return MAPPEEK_Held;
}

// Converts the map's texels and sends them with their border into its
// place on the bound page.
void UOpenGLRenderDevice::UploadAtlasMap(FMapAtlasSlot& Slot, FTexCacheEntry& E, FTextureInfo& Info)
{
	const INT W = 1 << Slot.ULog, H = 1 << Slot.VLog, B = MAPATLAS_Border;
	CheckTextureLevels(E, Info, 0);
	FMipLevel* Mip = Info.MipLevels[0];
	if (SupportsLazyTextures)
		Info.Load();
	Info.StateBits &= ~(DWORD)TEXSTATE_Changed;
	ClockStart(ImageCycles);
	if (Mip && Mip->Texels)
	{
		FMemMark Mark(GMem);
		BYTE* Scratch = UploadBuffer();
		if (W * H * 4 > (INT)UPLOAD_SCRATCH_BYTES)
			Scratch = GMem.PushBytes(W * H * 4, 64);
		ConvertTarget = Scratch;
		ConvertEntry = &E;
		ConvertPalette = Info.PaletteColors;
		ConvertWidth = W;
		ConvertHeight = H;
		ConvertExtra = 0;
		const BYTE* Texels = (const BYTE*)ConvertTexLevel(E, Mip, 0, 0, Scratch);
		// Rows and columns past the edges wrap round, as on a texture of its own.
		const INT BW = W + 2 * B, BH = H + 2 * B;
		BYTE* Out = MapAtlas->Block;
		for (INT y = 0; y < BH; y++)
		{
			const BYTE* Row = Texels + (size_t)((y - B) & (H - 1)) * W * 4;
			for (INT x = 0; x < BW; x++)
				std::memcpy(Out + ((size_t)y * BW + x) * 4, Row + (size_t)((x - B) & (W - 1)) * 4, 4);
		}
		guard(glTexSubImage2D);
		glTexSubImage2D(GL_TEXTURE_2D, 0, Slot.X - B, Slot.Y - B, BW, BH, E.PixelFormat, GL_UNSIGNED_BYTE, Out);
		unguard;
		Mark.Pop();
	}
	ClockStop(ImageCycles);
	if (SupportsLazyTextures)
		Info.Unload();
	Slot.UMult = E.UMult * (FLOAT)W / (FLOAT)MAPATLAS_Size;
	Slot.VMult = E.VMult * (FLOAT)H / (FLOAT)MAPATLAS_Size;
}

void UOpenGLRenderDevice::FlushMapAtlas()
{
	if (!MapAtlas)
		return;
	for (INT p = 0; p < MapAtlas->NumPages; p++)
		glDeleteTextures(1, &MapAtlas->Pages[p].Name);
	MapAtlas->NumPages = 0;
	MapAtlas->NumMaps = 0;
	for (INT i = 0; i < KV_MAX_TEX_UNITS; i++)
		if (BoundTextures[i].KeyHigh == TEXKEY_BuiltinHigh && BoundTextures[i].KeyLow - TEXKEY_AtlasPageLow < (DWORD)MAPATLAS_MaxPages)
			BoundTextures[i].Forget();
}

void UOpenGLRenderDevice::FreeMapAtlas()
{
	if (!MapAtlas)
		return;
	MapAtlas->~FMapAtlas();
	GMalloc->Free(MapAtlas);
	MapAtlas = nullptr;
}
