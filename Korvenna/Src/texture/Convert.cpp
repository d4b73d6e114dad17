/*=============================================================================
	Convert.cpp: texel conversions from the engine's layouts to what the
	upload sends. Sizes are powers of two: addressing is by masks only. A GL
	level larger than its source repeats it (the wrap mask), a level beyond
	the engine's last is point-sampled from it (the striding form).
=============================================================================*/

#include "OpenGLRenderDevice.h"

namespace
{
	// The striding loop's bounds for GL level Level at R extra halvings:
	// every 2^R-th texel up to 2^max(log2 + R - Level, 0), at least one.
	struct FStrideLoop
	{
		INT Step, XEnd, YEnd;
		FStrideLoop(const FTexCacheEntry* Entry, INT Level, INT Extra)
		{
			Step = 1 << Extra;
			INT XL = Entry->ULog + Extra - Level;
			INT YL = Entry->VLog + Extra - Level;
			XEnd = 1 << (XL > 0 ? XL : 0);
			YEnd = 1 << (YL > 0 ? YL : 0);
		}
	};
}

void UOpenGLRenderDevice::ConvertDXT1_DXT3(FMipLevel* Mip, INT Level)
{
	guard(ConvertDXT1_DXT3);
	INT BU = ConvertEntry->ULog - Level - 2;
	INT BV = ConvertEntry->VLog - Level - 2;
	INT Blocks = 1 << ((BU > 0 ? BU : 0) + (BV > 0 ? BV : 0));
	const DWORD* Src = (const DWORD*)Mip->Texels;
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT i = 0; i < Blocks; i++)
	{
		// Explicit alpha 15 for all 16 texels, then the colour block as it is.
		Dest[0] = 0xFFFFFFFF;
		Dest[1] = 0xFFFFFFFF;
		Dest[2] = Src[0];
		Dest[3] = Src[1];
		Dest += 4;
		Src += 2;
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_P8(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_P8);
	const BYTE* Src = Mip->Texels;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const INT Row = Mip->Width;
	BYTE* Dest = ConvertTarget;
	for (INT y = 0; y < ConvertHeight; y++)
	{
		const BYTE* SrcRow = Src + (y & VMask) * Row;
		for (INT x = 0; x < ConvertWidth; x++)
			*Dest++ = SrcRow[x & UMask];
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_P8_Stride(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_P8);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const BYTE* Src = Mip->Texels;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const INT Row = Mip->Width;
	BYTE* Dest = ConvertTarget;
	for (INT y = 0; y < L.YEnd; y += L.Step)
	{
		const BYTE* SrcRow = Src + (y & VMask) * Row;
		for (INT x = 0; x < L.XEnd; x += L.Step)
			*Dest++ = SrcRow[x & UMask];
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_RGBA8888(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_RGBA8888);
	const BYTE* Src = Mip->Texels;
	// The engine's palette is FColor: four bytes, at any address.
	const BYTE* Palette = (const BYTE*)ConvertPalette;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const INT Row = Mip->Width;
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT y = 0; y < ConvertHeight; y++)
	{
		const BYTE* SrcRow = Src + (y & VMask) * Row;
		for (INT x = 0; x < ConvertWidth; x++)
			memcpy(Dest++, Palette + 4 * SrcRow[x & UMask], 4);
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_RGBA8888_Stride(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_RGBA8888);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const BYTE* Src = Mip->Texels;
	// The engine's palette is FColor: four bytes, at any address.
	const BYTE* Palette = (const BYTE*)ConvertPalette;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const INT Row = Mip->Width;
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT y = 0; y < L.YEnd; y += L.Step)
	{
		const BYTE* SrcRow = Src + (y & VMask) * Row;
		for (INT x = 0; x < L.XEnd; x += L.Step)
			memcpy(Dest++, Palette + 4 * SrcRow[x & UMask], 4);
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertBGRA7777(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const DWORD* Src = (const DWORD*)Mip->Texels;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const INT Row = Mip->Width;
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT y = 0; y < L.YEnd; y += L.Step)
	{
		const DWORD* SrcRow = Src + (y & VMask) * Row;
		// Bit 7 of every channel is clear, so one shift doubles all four.
		for (INT x = 0; x < L.XEnd; x += L.Step)
			*Dest++ = SrcRow[x & UMask] << 1;
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertBGRA7777_Clamp(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const DWORD* Src = (const DWORD*)Mip->Texels;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const DWORD UClamp = (DWORD)ConvertEntry->UClampLimit, VClamp = (DWORD)ConvertEntry->VClampLimit;
	const INT Row = Mip->Width;
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT y = 0; y < L.YEnd; y += L.Step)
	{
		DWORD V = y & VMask;
		const DWORD* SrcRow = Src + (V < VClamp ? V : VClamp) * Row;
		for (INT x = 0; x < L.XEnd; x += L.Step)
		{
			DWORD U = x & UMask;
			*Dest++ = SrcRow[U < UClamp ? U : UClamp] << 1;
		}
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertBGRA7777_Swizzle(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const BYTE* Src = Mip->Texels;
	const DWORD UMask = Mip->Width - 1, VMask = Mip->Height - 1;
	const DWORD UClamp = (DWORD)ConvertEntry->UClampLimit, VClamp = (DWORD)ConvertEntry->VClampLimit;
	const INT Row = Mip->Width * 4;
	BYTE* Dest = ConvertTarget;
	for (INT y = 0; y < L.YEnd; y += L.Step)
	{
		DWORD V = y & VMask;
		const BYTE* SrcRow = Src + (V < VClamp ? V : VClamp) * Row;
		for (INT x = 0; x < L.XEnd; x += L.Step)
		{
			DWORD U = x & UMask;
			const BYTE* T = SrcRow + (U < UClamp ? U : UClamp) * 4;
			// B, G, R, A in; R, G, B, A out, each doubled in 8 bits.
			Dest[0] = (BYTE)(T[2] + T[2]);
			Dest[1] = (BYTE)(T[1] + T[1]);
			Dest[2] = (BYTE)(T[0] + T[0]);
			Dest[3] = (BYTE)(T[3] + T[3]);
			Dest += 4;
		}
	}
	unguard;
}
