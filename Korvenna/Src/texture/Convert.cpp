/*=============================================================================
	Convert.cpp: texel conversions from the engine's layouts to what the
	upload sends. Sizes are powers of two: addressing is by masks only. A GL
	level larger than its source repeats it (the wrap mask), a level beyond
	the engine's last is point-sampled from it (the striding form).

	Rows that need no wrapping are converted as whole rows (copied, or in
	SSE2 sixteen bytes at a time where the settings allow SSE2), and a row
	wider than its source is its first source-wide part repeated. Bounds and
	pointers are kept in locals: the output stores could otherwise alias the
	device's members and force them to be read again for every texel.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cstring>

#include "OpenGLSimd.h"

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

namespace
{
	// Repeats the first Part bytes of a row of Total bytes (both powers of
	// two): a GL level wider than its source.
	inline void RepeatRow(BYTE* Row, INT Part, INT Total)
	{
		for (INT Done = Part; Done < Total; Done += Done)
			std::memcpy(Row + Done, Row, Done);
	}

	// One row of palette colours: N indices to N words.
	inline void PaletteRow(DWORD* Dest, const BYTE* Src, const DWORD* Palette, INT N)
	{
		INT x = 0;
		for (; x + 4 <= N; x += 4)
		{
			// Four indices read at once, four colours written.
			DWORD I;
			std::memcpy(&I, Src + x, 4);
			const DWORD A = Palette[I & 0xFF], B = Palette[(I >> 8) & 0xFF];
			const DWORD C = Palette[(I >> 16) & 0xFF], D = Palette[I >> 24];
			Dest[x] = A; Dest[x + 1] = B; Dest[x + 2] = C; Dest[x + 3] = D;
		}
		for (; x < N; x++)
			Dest[x] = Palette[Src[x]];
	}

	inline void DoubleRow(DWORD* Dest, const DWORD* Src, INT N)
	{
		// Bit 7 of every channel is clear, so one shift doubles all four.
		for (INT x = 0; x < N; x++)
			Dest[x] = Src[x] << 1;
	}

	// B, G, R, A in; R, G, B, A out, each doubled in 8 bits.
	inline DWORD SwizzleDouble(DWORD T)
	{
		const DWORD Swapped = (T & 0xFF00FF00u) | ((T >> 16) & 0xFFu) | ((T & 0xFFu) << 16);
		// Each byte added to itself, without carries into the next byte.
		return (Swapped << 1) & 0xFEFEFEFEu;
	}

	inline void SwizzleRow(DWORD* Dest, const DWORD* Src, INT N)
	{
		for (INT x = 0; x < N; x++)
			Dest[x] = SwizzleDouble(Src[x]);
	}

#if KV_HAVE_X86
	KV_TARGET_SSE2 void DoubleRow_SSE2(DWORD* Dest, const DWORD* Src, INT N)
	{
		INT x = 0;
		// Four loads before four stores: a store to an address 4 KB from a
		// later load stalls that load otherwise.
		for (; x + 16 <= N; x += 16)
		{
			const __m128i A = _mm_loadu_si128((const __m128i*)(Src + x));
			const __m128i B = _mm_loadu_si128((const __m128i*)(Src + x + 4));
			const __m128i C = _mm_loadu_si128((const __m128i*)(Src + x + 8));
			const __m128i D = _mm_loadu_si128((const __m128i*)(Src + x + 12));
			_mm_storeu_si128((__m128i*)(Dest + x), _mm_slli_epi32(A, 1));
			_mm_storeu_si128((__m128i*)(Dest + x + 4), _mm_slli_epi32(B, 1));
			_mm_storeu_si128((__m128i*)(Dest + x + 8), _mm_slli_epi32(C, 1));
			_mm_storeu_si128((__m128i*)(Dest + x + 12), _mm_slli_epi32(D, 1));
		}
		for (; x < N; x++)
			Dest[x] = Src[x] << 1;
	}

	KV_TARGET_SSE2 void SwizzleRow_SSE2(DWORD* Dest, const DWORD* Src, INT N)
	{
		const __m128i KeepGA = _mm_set1_epi32((int)0xFF00FF00u);
		const __m128i Low = _mm_set1_epi32(0xFF);
		INT x = 0;
		for (; x + 4 <= N; x += 4)
		{
			const __m128i T = _mm_loadu_si128((const __m128i*)(Src + x));
			__m128i S = _mm_or_si128(_mm_and_si128(T, KeepGA),
			                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(T, 16), Low), _mm_slli_epi32(_mm_and_si128(T, Low), 16)));
			_mm_storeu_si128((__m128i*)(Dest + x), _mm_add_epi8(S, S));
		}
		for (; x < N; x++)
			Dest[x] = SwizzleDouble(Src[x]);
	}

	// Every second byte of 2N source bytes.
	KV_TARGET_SSE2 void HalveBytes_SSE2(BYTE* Dest, const BYTE* Src, INT N)
	{
		const __m128i Even = _mm_set1_epi16(0xFF);
		INT x = 0;
		for (; x + 16 <= N; x += 16)
		{
			const __m128i A = _mm_and_si128(_mm_loadu_si128((const __m128i*)(Src + 2 * x)), Even);
			const __m128i B = _mm_and_si128(_mm_loadu_si128((const __m128i*)(Src + 2 * x + 16)), Even);
			_mm_storeu_si128((__m128i*)(Dest + x), _mm_packus_epi16(A, B));
		}
		for (; x < N; x++)
			Dest[x] = Src[2 * x];
	}

	KV_TARGET_SSE2 void DXT3Blocks_SSE2(BYTE* Dest, const BYTE* Src, INT Blocks)
	{
		const __m128i Alpha = _mm_set1_epi32(-1);
		for (INT i = 0; i < Blocks; i++)
		{
			const __m128i Colour = _mm_loadl_epi64((const __m128i*)(Src + i * 8));
			_mm_storeu_si128((__m128i*)(Dest + i * 16), _mm_unpacklo_epi64(Alpha, Colour));
		}
	}
#endif

	// Whether the SSE2 forms may run: the setting, which SetRes has already
	// reconciled with the processor.
	inline bool WithSSE2(UBOOL UseSSE2)
	{
		return KV_HAVE_X86 && UseSSE2;
	}
}

void UOpenGLRenderDevice::ConvertDXT1_DXT3(FMipLevel* Mip, INT Level)
{
	guard(ConvertDXT1_DXT3);
	const INT BU = ConvertEntry->ULog - Level - 2;
	const INT BV = ConvertEntry->VLog - Level - 2;
	const INT Blocks = 1 << ((BU > 0 ? BU : 0) + (BV > 0 ? BV : 0));
#if KV_HAVE_X86
	if (WithSSE2(UseSSE2))
	{
		DXT3Blocks_SSE2(ConvertTarget, Mip->Texels, Blocks);
		return;
	}
#endif
	const BYTE* Src = Mip->Texels;
	BYTE* Dest = ConvertTarget;
	for (INT i = 0; i < Blocks; i++)
	{
		// Explicit alpha 15 for all 16 texels, then the colour block as it is.
		std::memset(Dest, 0xFF, 8);
		std::memcpy(Dest + 8, Src, 8);
		Dest += 16;
		Src += 8;
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_P8(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_P8);
	const BYTE* Src = Mip->Texels;
	const INT SrcW = Mip->Width;
	const DWORD VMask = Mip->Height - 1;
	const INT W = ConvertWidth, H = ConvertHeight;
	const INT Part = W < SrcW ? W : SrcW;
	BYTE* Dest = ConvertTarget;
	if (W == SrcW && H <= Mip->Height)
	{
		// The level as it is: one copy.
		std::memcpy(Dest, Src, W * H);
		return;
	}
	for (INT y = 0; y < H; y++, Dest += W)
	{
		std::memcpy(Dest, Src + (y & VMask) * SrcW, Part);
		RepeatRow(Dest, Part, W);
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_P8_Stride(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_P8);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const BYTE* Src = Mip->Texels;
	const INT SrcW = Mip->Width;
	const DWORD UMask = SrcW - 1, VMask = Mip->Height - 1;
	const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd;
	const INT Out = (XEnd + Step - 1) / Step;
	const bool Wraps = XEnd > SrcW;
	const bool Sse2 = WithSSE2(UseSSE2);
	BYTE* Dest = ConvertTarget;
	for (INT y = 0; y < YEnd; y += Step, Dest += Out)
	{
		const BYTE* SrcRow = Src + (y & VMask) * SrcW;
#if KV_HAVE_X86
		if (Sse2 && Step == 2 && !Wraps)
		{
			HalveBytes_SSE2(Dest, SrcRow, Out);
			continue;
		}
#endif
		if (Wraps)
			for (INT x = 0, o = 0; x < XEnd; x += Step, o++)
				Dest[o] = SrcRow[x & UMask];
		else
			for (INT o = 0; o < Out; o++)
				Dest[o] = SrcRow[o * Step];
	}
	(void)Sse2;
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_RGBA8888(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_RGBA8888);
	const BYTE* Src = Mip->Texels;
	// The engine's palette is FColor, four bytes at any address: a copy lets
	// the loops read whole words.
	DWORD Palette[256];
	memcpy(Palette, ConvertPalette, sizeof(Palette));
	const INT SrcW = Mip->Width;
	const DWORD VMask = Mip->Height - 1;
	const INT W = ConvertWidth, H = ConvertHeight;
	const INT Part = W < SrcW ? W : SrcW;
	DWORD* Dest = (DWORD*)ConvertTarget;
	if (W == SrcW && H <= Mip->Height)
	{
		// Rows follow each other in the source as in the output: one pass.
		PaletteRow(Dest, Src, Palette, W * H);
		return;
	}
	for (INT y = 0; y < H; y++, Dest += W)
	{
		PaletteRow(Dest, Src + (y & VMask) * SrcW, Palette, Part);
		RepeatRow((BYTE*)Dest, Part * 4, W * 4);
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_RGBA8888_Stride(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_RGBA8888);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const BYTE* Src = Mip->Texels;
	// The engine's palette is FColor, four bytes at any address: a copy lets
	// the loops read whole words.
	DWORD Palette[256];
	memcpy(Palette, ConvertPalette, sizeof(Palette));
	const INT SrcW = Mip->Width;
	const DWORD UMask = SrcW - 1, VMask = Mip->Height - 1;
	const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd;
	const INT Out = (XEnd + Step - 1) / Step;
	const bool Wraps = XEnd > SrcW;
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT y = 0; y < YEnd; y += Step, Dest += Out)
	{
		const BYTE* SrcRow = Src + (y & VMask) * SrcW;
		if (Wraps)
			for (INT x = 0, o = 0; x < XEnd; x += Step, o++)
				Dest[o] = Palette[SrcRow[x & UMask]];
		else
		{
			INT o = 0;
			for (; o + 2 <= Out; o += 2)
			{
				const DWORD A = Palette[SrcRow[o * Step]], B = Palette[SrcRow[(o + 1) * Step]];
				Dest[o] = A;
				Dest[o + 1] = B;
			}
			for (; o < Out; o++)
				Dest[o] = Palette[SrcRow[o * Step]];
		}
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertBGRA7777(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const DWORD* Src = (const DWORD*)Mip->Texels;
	const INT SrcW = Mip->Width;
	const DWORD UMask = SrcW - 1, VMask = Mip->Height - 1;
	const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd;
	const INT Out = (XEnd + Step - 1) / Step;
	const bool Sse2 = WithSSE2(UseSSE2);
	DWORD* Dest = (DWORD*)ConvertTarget;
	if (Step == 1 && XEnd == SrcW && YEnd <= Mip->Height)
	{
		// The level as it is, doubled in one pass.
#if KV_HAVE_X86
		if (Sse2)
			DoubleRow_SSE2(Dest, Src, XEnd * YEnd);
		else
#endif
			DoubleRow(Dest, Src, XEnd * YEnd);
		return;
	}
	for (INT y = 0; y < YEnd; y += Step, Dest += Out)
	{
		const DWORD* SrcRow = Src + (y & VMask) * SrcW;
		if (Step == 1)
		{
			// Whole rows: the source's width at most, repeated where wider.
			const INT Part = Out < SrcW ? Out : SrcW;
#if KV_HAVE_X86
			if (Sse2)
				DoubleRow_SSE2(Dest, SrcRow, Part);
			else
#endif
				DoubleRow(Dest, SrcRow, Part);
			RepeatRow((BYTE*)Dest, Part * 4, Out * 4);
		}
		else
			for (INT x = 0, o = 0; x < XEnd; x += Step, o++)
				Dest[o] = SrcRow[x & UMask] << 1;
	}
	(void)Sse2;
	unguard;
}

// Clamped addressing, row by row: the columns up to the clamp limit come from
// the row as they are (whole-row conversion when the step is 1 and nothing
// wraps); the columns beyond it repeat the last valid texel.
#define KV_CLAMPED_ROWS(RowFunc, RowFuncSSE2, Texel) \
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra); \
	const DWORD* Src = (const DWORD*)Mip->Texels; \
	const INT SrcW = Mip->Width; \
	const DWORD UMask = SrcW - 1, VMask = Mip->Height - 1; \
	const DWORD UClamp = (DWORD)ConvertEntry->UClampLimit, VClamp = (DWORD)ConvertEntry->VClampLimit; \
	const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd; \
	const INT Out = (XEnd + Step - 1) / Step; \
	const bool Sse2 = WithSSE2(UseSSE2); \
	/* With a stride of 1 and no wrap, columns 0..Valid-1 are read as they are. */ \
	const INT Valid = (Step == 1 && XEnd <= SrcW) ? (INT)(UClamp + 1 < (DWORD)Out ? UClamp + 1 : (DWORD)Out) : 0; \
	DWORD* Dest = (DWORD*)ConvertTarget; \
	for (INT y = 0; y < YEnd; y += Step, Dest += Out) \
	{ \
		const DWORD V = y & VMask; \
		const DWORD* SrcRow = Src + (V < VClamp ? V : VClamp) * SrcW; \
		if (Valid) \
		{ \
			if (Sse2) \
				RowFuncSSE2(Dest, SrcRow, Valid); \
			else \
				RowFunc(Dest, SrcRow, Valid); \
			if (Valid < Out) \
			{ \
				const DWORD Last = Texel(SrcRow[Valid - 1]); \
				for (INT o = Valid; o < Out; o++) \
					Dest[o] = Last; \
			} \
		} \
		else \
			for (INT x = 0, o = 0; x < XEnd; x += Step, o++) \
			{ \
				const DWORD U = x & UMask; \
				Dest[o] = Texel(SrcRow[U < UClamp ? U : UClamp]); \
			} \
	} \
	(void)Sse2;

namespace
{
	inline DWORD DoubleTexel(DWORD T) { return T << 1; }
#if !KV_HAVE_X86
	inline void DoubleRow_SSE2(DWORD* Dest, const DWORD* Src, INT N) { DoubleRow(Dest, Src, N); }
	inline void SwizzleRow_SSE2(DWORD* Dest, const DWORD* Src, INT N) { SwizzleRow(Dest, Src, N); }
#endif
}

void UOpenGLRenderDevice::ConvertBGRA7777_Clamp(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	KV_CLAMPED_ROWS(DoubleRow, DoubleRow_SSE2, DoubleTexel)
	unguard;
}

void UOpenGLRenderDevice::ConvertBGRA7777_Swizzle(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	KV_CLAMPED_ROWS(SwizzleRow, SwizzleRow_SSE2, SwizzleDouble)
	unguard;
}

#undef KV_CLAMPED_ROWS
