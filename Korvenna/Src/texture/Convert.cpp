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

// Helpers that take and return vectors are always inlined into their AVX2
// callers: nothing 32 bytes wide is passed on the stack (32-bit builds).
#if defined(__GNUC__) || defined(__clang__)
#define KV_AVX2_INLINE KV_TARGET_AVX2 inline __attribute__((always_inline))
#define KV_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define KV_AVX2_INLINE KV_TARGET_AVX2 inline
#define KV_NOINLINE __declspec(noinline)
#else
#define KV_AVX2_INLINE KV_TARGET_AVX2 inline
#define KV_NOINLINE
#endif

namespace
{
	// The striding loop's bounds for GL level Level at R extra halvings:
	// every 2^R-th texel up to 2^max(log2 + R - Level, 0), at least one.
	// Out is the number of texels a row: XEnd / Step rounded up, by a shift
	// (a division costs more than a short level's whole conversion).
	struct FStrideLoop
	{
		INT Step, XEnd, YEnd, Out;
		FStrideLoop(const FTexCacheEntry* Entry, INT Level, INT Extra)
		{
			Step = 1 << Extra;
			INT XL = Entry->ULog + Extra - Level;
			INT YL = Entry->VLog + Extra - Level;
			XEnd = 1 << (XL > 0 ? XL : 0);
			YEnd = 1 << (YL > 0 ? YL : 0);
			Out = (XEnd + Step - 1) >> Extra;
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

	// A palette colour: four bytes at any address (the engine's FColor has no
	// word alignment), read as one word.
	inline DWORD PaletteWord(const BYTE* Palette, DWORD Index)
	{
		DWORD W;
		std::memcpy(&W, Palette + Index * 4, 4);
		return W;
	}

	// Two palette colours in one store: the store unit is the limit otherwise.
	inline void PalettePair(DWORD* Dest, const BYTE* Palette, QWORD I, INT ShiftA, INT ShiftB)
	{
		const QWORD P = PaletteWord(Palette, (DWORD)(I >> ShiftA) & 0xFF)
		              | ((QWORD)PaletteWord(Palette, (DWORD)(I >> ShiftB) & 0xFF) << 32);
		std::memcpy(Dest, &P, 8);
	}

	// One row of palette colours: N indices, every Step-th byte (1 or 2), to
	// N words. Indices are read eight bytes at once (x86 is little-endian:
	// the first index is the lowest byte).
	template <INT Step>
	inline void PaletteRow(DWORD* Dest, const BYTE* Src, const BYTE* Palette, INT N)
	{
		INT x = 0;
		if (Step == 1)
			for (; x + 8 <= N; x += 8)
			{
				QWORD I;
				std::memcpy(&I, Src + x, 8);
				PalettePair(Dest + x, Palette, I, 0, 8);
				PalettePair(Dest + x + 2, Palette, I, 16, 24);
				PalettePair(Dest + x + 4, Palette, I, 32, 40);
				PalettePair(Dest + x + 6, Palette, I, 48, 56);
			}
		else
			for (; x + 8 <= N; x += 8)
			{
				QWORD I, J;
				std::memcpy(&I, Src + 2 * x, 8);
				std::memcpy(&J, Src + 2 * x + 8, 8);
				PalettePair(Dest + x, Palette, I, 0, 16);
				PalettePair(Dest + x + 2, Palette, I, 32, 48);
				PalettePair(Dest + x + 4, Palette, J, 0, 16);
				PalettePair(Dest + x + 6, Palette, J, 32, 48);
			}
		for (; x < N; x++)
			Dest[x] = PaletteWord(Palette, Src[x * Step]);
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
		// later load stalls that load otherwise. Each word is added to
		// itself (a shift by one; the adders are more than the shifter).
		for (; x + 16 <= N; x += 16)
		{
			const __m128i A = _mm_loadu_si128((const __m128i*)(Src + x));
			const __m128i B = _mm_loadu_si128((const __m128i*)(Src + x + 4));
			const __m128i C = _mm_loadu_si128((const __m128i*)(Src + x + 8));
			const __m128i D = _mm_loadu_si128((const __m128i*)(Src + x + 12));
			_mm_storeu_si128((__m128i*)(Dest + x), _mm_add_epi32(A, A));
			_mm_storeu_si128((__m128i*)(Dest + x + 4), _mm_add_epi32(B, B));
			_mm_storeu_si128((__m128i*)(Dest + x + 8), _mm_add_epi32(C, C));
			_mm_storeu_si128((__m128i*)(Dest + x + 12), _mm_add_epi32(D, D));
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

	// The AVX2 forms: 32 bytes at a time. In a row of N words that holds a
	// vector, the first vector is stored as it lies and the rest from the
	// first 32-byte boundary of Dest on (a store across two cache lines
	// costs two), and a last part narrower than a vector is converted by one
	// more vector ending at the row's end. The output never overlaps the
	// source, so texels converted twice are written the same both times.
	inline INT AlignedStart(const DWORD* Dest, INT N)
	{
		return N >= 8 ? (INT)((32 - ((size_t)Dest & 31)) & 31) / 4 : 0;
	}

	// Every word doubled: added to itself, the same as a shift by one (bit
	// 7 of every channel is clear), as the processor has more adders than
	// shifters (a shift per store halves the rate on some).
	KV_AVX2_INLINE __m256i Double_AVX2(__m256i T)
	{
		return _mm256_add_epi32(T, T);
	}

	KV_TARGET_AVX2 void DoubleRow_AVX2(DWORD* Dest, const DWORD* Src, INT N)
	{
		const INT x0 = AlignedStart(Dest, N);
		if (x0)
			_mm256_storeu_si256((__m256i*)Dest, Double_AVX2(_mm256_loadu_si256((const __m256i*)Src)));
		INT x = x0;
		for (; x + 32 <= N; x += 32)
		{
			const __m256i A = _mm256_loadu_si256((const __m256i*)(Src + x));
			const __m256i B = _mm256_loadu_si256((const __m256i*)(Src + x + 8));
			const __m256i C = _mm256_loadu_si256((const __m256i*)(Src + x + 16));
			const __m256i D = _mm256_loadu_si256((const __m256i*)(Src + x + 24));
			_mm256_storeu_si256((__m256i*)(Dest + x), Double_AVX2(A));
			_mm256_storeu_si256((__m256i*)(Dest + x + 8), Double_AVX2(B));
			_mm256_storeu_si256((__m256i*)(Dest + x + 16), Double_AVX2(C));
			_mm256_storeu_si256((__m256i*)(Dest + x + 24), Double_AVX2(D));
		}
		for (; x + 8 <= N; x += 8)
			_mm256_storeu_si256((__m256i*)(Dest + x), Double_AVX2(_mm256_loadu_si256((const __m256i*)(Src + x))));
		if (x < N && N >= 8)
			_mm256_storeu_si256((__m256i*)(Dest + N - 8), Double_AVX2(_mm256_loadu_si256((const __m256i*)(Src + N - 8))));
		else
			for (; x < N; x++)
				Dest[x] = Src[x] << 1;
	}

	// Bytes 2, 1, 0, 3 of every word: B, G, R, A to R, G, B, A.
	KV_AVX2_INLINE __m256i SwizzleDouble_AVX2(__m256i T, __m256i Order)
	{
		const __m256i S = _mm256_shuffle_epi8(T, Order);
		return _mm256_add_epi8(S, S);
	}

	KV_TARGET_AVX2 void SwizzleRow_AVX2(DWORD* Dest, const DWORD* Src, INT N)
	{
		const __m256i Order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
		                                       2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
		const INT x0 = AlignedStart(Dest, N);
		if (x0)
			_mm256_storeu_si256((__m256i*)Dest, SwizzleDouble_AVX2(_mm256_loadu_si256((const __m256i*)Src), Order));
		INT x = x0;
		for (; x + 16 <= N; x += 16)
		{
			const __m256i A = _mm256_loadu_si256((const __m256i*)(Src + x));
			const __m256i B = _mm256_loadu_si256((const __m256i*)(Src + x + 8));
			_mm256_storeu_si256((__m256i*)(Dest + x), SwizzleDouble_AVX2(A, Order));
			_mm256_storeu_si256((__m256i*)(Dest + x + 8), SwizzleDouble_AVX2(B, Order));
		}
		for (; x + 8 <= N; x += 8)
			_mm256_storeu_si256((__m256i*)(Dest + x), SwizzleDouble_AVX2(_mm256_loadu_si256((const __m256i*)(Src + x)), Order));
		if (x < N && N >= 8)
			_mm256_storeu_si256((__m256i*)(Dest + N - 8), SwizzleDouble_AVX2(_mm256_loadu_si256((const __m256i*)(Src + N - 8)), Order));
		else
			for (; x < N; x++)
				Dest[x] = SwizzleDouble(Src[x]);
	}

	// Every second byte of a 64-byte row. The pack works within 128-bit
	// lanes: the permute puts the row's halves in order.
	KV_AVX2_INLINE __m256i HalveRow32_AVX2(const BYTE* Row, __m256i Even)
	{
		const __m256i A = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)Row), Even);
		const __m256i B = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(Row + 32)), Even);
		return _mm256_permute4x64_epi64(_mm256_packus_epi16(A, B), 0xD8);
	}

	// Rows of 32 texels at a step of 2, none wrapped: every second byte of
	// Rows source rows Pitch apart, four rows an iteration with their loads
	// before their stores. Pitch is a template argument for the usual
	// 64-wide source: the row addresses are then offsets from one pointer,
	// and the loop needs no register the caller must have saved.
	template <size_t FixedPitch>
	KV_TARGET_AVX2 void HalveRows32_AVX2(BYTE* Dest, const BYTE* Src, size_t VarPitch, INT Rows)
	{
		const size_t Pitch = FixedPitch ? FixedPitch : VarPitch;
		const __m256i Even = _mm256_set1_epi16(0xFF);
		BYTE* const End = Dest + 32 * (size_t)Rows;
		for (; Dest + 128 <= End; Dest += 128, Src += 4 * Pitch)
		{
			const __m256i A = HalveRow32_AVX2(Src, Even);
			const __m256i B = HalveRow32_AVX2(Src + Pitch, Even);
			const __m256i C = HalveRow32_AVX2(Src + 2 * Pitch, Even);
			const __m256i D = HalveRow32_AVX2(Src + 3 * Pitch, Even);
			_mm256_storeu_si256((__m256i*)Dest, A);
			_mm256_storeu_si256((__m256i*)(Dest + 32), B);
			_mm256_storeu_si256((__m256i*)(Dest + 64), C);
			_mm256_storeu_si256((__m256i*)(Dest + 96), D);
		}
		for (; Dest < End; Dest += 32, Src += Pitch)
			_mm256_storeu_si256((__m256i*)Dest, HalveRow32_AVX2(Src, Even));
	}

	// A striding level at a step of 2 without wrapping: every second byte of
	// every second row, Out bytes a row, the rows wrapped by VMask.
	KV_TARGET_AVX2 void HalveLevel_AVX2(BYTE* Dest, const BYTE* Src, INT SrcW, DWORD VMask, INT YEnd, INT Out)
	{
		const __m256i Even = _mm256_set1_epi16(0xFF);
		for (INT y = 0; y < YEnd; y += 2, Dest += Out)
		{
			const BYTE* Row = Src + (y & VMask) * SrcW;
			INT x = 0;
			for (; x + 32 <= Out; x += 32)
			{
				const __m256i A = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(Row + 2 * x)), Even);
				const __m256i B = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(Row + 2 * x + 32)), Even);
				// The pack works within 128-bit lanes: the permute puts A's halves first.
				_mm256_storeu_si256((__m256i*)(Dest + x), _mm256_permute4x64_epi64(_mm256_packus_epi16(A, B), 0xD8));
			}
			if (x + 16 <= Out)
			{
				const __m256i A = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(Row + 2 * x)), Even);
				const __m256i P = _mm256_permute4x64_epi64(_mm256_packus_epi16(A, A), 0xD8);
				_mm_storeu_si128((__m128i*)(Dest + x), _mm256_castsi256_si128(P));
				x += 16;
			}
			for (; x < Out; x++)
				Dest[x] = Row[2 * x];
		}
	}

	// A row of palette colours (indices one after another), four colours put
	// together in a vector register by loads into its lanes: the integer
	// units are the limit of the scalar form, which needs them to pair the
	// words it stores (the processor's gather is twice as slow again).
	KV_TARGET_AVX2 void PaletteRow_AVX2(DWORD* Dest, const BYTE* Src, const BYTE* Palette, INT N)
	{
		INT x = 0;
		for (; x + 8 <= N; x += 8)
		{
			QWORD I;
			std::memcpy(&I, Src + x, 8);
			const DWORD Lo = (DWORD)I, Hi = (DWORD)(I >> 32);
			__m128i A = _mm_cvtsi32_si128((int)PaletteWord(Palette, Lo & 0xFF));
			A = _mm_insert_epi32(A, (int)PaletteWord(Palette, (Lo >> 8) & 0xFF), 1);
			A = _mm_insert_epi32(A, (int)PaletteWord(Palette, (Lo >> 16) & 0xFF), 2);
			A = _mm_insert_epi32(A, (int)PaletteWord(Palette, Lo >> 24), 3);
			__m128i B = _mm_cvtsi32_si128((int)PaletteWord(Palette, Hi & 0xFF));
			B = _mm_insert_epi32(B, (int)PaletteWord(Palette, (Hi >> 8) & 0xFF), 1);
			B = _mm_insert_epi32(B, (int)PaletteWord(Palette, (Hi >> 16) & 0xFF), 2);
			B = _mm_insert_epi32(B, (int)PaletteWord(Palette, Hi >> 24), 3);
			_mm256_storeu_si256((__m256i*)(Dest + x), _mm256_inserti128_si256(_mm256_castsi128_si256(A), B, 1));
		}
		for (; x < N; x++)
			Dest[x] = PaletteWord(Palette, Src[x]);
	}

	// The two 7-bit forms, for the clamped level below.
	struct FDoubleOp
	{
		KV_AVX2_INLINE static __m256i Vec(__m256i T, __m256i) { return Double_AVX2(T); }
	};
	struct FSwizzleOp
	{
		KV_AVX2_INLINE static __m256i Vec(__m256i T, __m256i Order) { return SwizzleDouble_AVX2(T, Order); }
	};

	// A clamped level at a step of 1 with no wrap across, rows of Out >= 8
	// texels: every row's first Valid texels converted, the rest the last
	// of those repeated; the rows beyond VClamp repeat that row. Each row is
	// Out / 8 stores (on 32-byte boundaries where Dest is): the vector that
	// holds texel Valid takes the repeated texel in its lanes from there on.
	template <class Op>
	KV_TARGET_AVX2 void ClampedLevel_AVX2(DWORD* Dest, const DWORD* Src, INT SrcW, DWORD VMask, DWORD VClamp,
	                                       INT YEnd, INT Out, INT Valid)
	{
		const __m256i Order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
		                                       2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
		const INT Whole = Valid & ~7;
		const __m256i Repeated = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32((Valid & 7) - 1));
		for (INT y = 0; y < YEnd; y++, Dest += Out)
		{
			const DWORD V = y & VMask;
			const DWORD* Row = Src + (V < VClamp ? V : VClamp) * SrcW;
			INT x = 0;
			for (; x + 16 <= Whole; x += 16)
			{
				const __m256i A = _mm256_loadu_si256((const __m256i*)(Row + x));
				const __m256i B = _mm256_loadu_si256((const __m256i*)(Row + x + 8));
				_mm256_storeu_si256((__m256i*)(Dest + x), Op::Vec(A, Order));
				_mm256_storeu_si256((__m256i*)(Dest + x + 8), Op::Vec(B, Order));
			}
			if (x < Whole)
			{
				_mm256_storeu_si256((__m256i*)(Dest + x), Op::Vec(_mm256_loadu_si256((const __m256i*)(Row + x)), Order));
				x += 8;
			}
			if (x < Out)
			{
				// Broadcast, then converted: the scalar form's chain of shifts is slower.
				const __m256i Last = Op::Vec(_mm256_set1_epi32((int)Row[Valid - 1]), Order);
				if (Valid & 7)
				{
					// Row + x to Row + x + 8 lies in the row: Out is at most its width.
					const __m256i T = Op::Vec(_mm256_loadu_si256((const __m256i*)(Row + x)), Order);
					_mm256_storeu_si256((__m256i*)(Dest + x), _mm256_blendv_epi8(T, Last, Repeated));
					x += 8;
				}
				for (; x < Out; x += 8)
					_mm256_storeu_si256((__m256i*)(Dest + x), Last);
			}
		}
	}

	// DXT1 colour blocks in, DXT3 blocks out: each block after an explicit
	// alpha of all ones. A pair of blocks is loaded into both halves of a
	// vector; each half moves its own block to its upper quadword (a select
	// within the halves: permutes across them cost more on some processors)
	// and takes the alpha below it.
	KV_TARGET_AVX2 void DXT3Blocks_AVX2(BYTE* Dest, const BYTE* Src, INT Blocks)
	{
		const __m256i Alpha = _mm256_set1_epi32(-1);
		INT i = 0;
		for (; i + 4 <= Blocks; i += 4)
		{
			const __m256i P = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)(Src + i * 8)));
			const __m256i Q = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)(Src + i * 8 + 16)));
			// Low half: quadword 0 to 1; high half: quadword 1 stays.
			const __m256i PS = _mm256_castpd_si256(_mm256_permute_pd(_mm256_castsi256_pd(P), 0x8));
			const __m256i QS = _mm256_castpd_si256(_mm256_permute_pd(_mm256_castsi256_pd(Q), 0x8));
			_mm256_storeu_si256((__m256i*)(Dest + i * 16), _mm256_blend_epi32(PS, Alpha, 0x33));
			_mm256_storeu_si256((__m256i*)(Dest + i * 16 + 32), _mm256_blend_epi32(QS, Alpha, 0x33));
		}
		for (; i < Blocks; i++)
		{
			const __m128i Colour = _mm_loadl_epi64((const __m128i*)(Src + i * 8));
			_mm_storeu_si128((__m128i*)(Dest + i * 16), _mm_unpacklo_epi64(_mm256_castsi256_si128(Alpha), Colour));
		}
	}
#else
	struct FDoubleOp {};
	struct FSwizzleOp {};
	template <class Op> inline void ClampedLevel_AVX2(DWORD*, const DWORD*, INT, DWORD, DWORD, INT, INT, INT) {}
#endif

	// Which forms may run: the scalar ones without SSE2 (the setting, which
	// SetRes has already reconciled with the processor), the AVX2 ones where
	// SetRes found AVX2 as well.
	enum EVectorForm { VF_Scalar, VF_SSE2, VF_AVX2 };
	inline EVectorForm VectorForm(UBOOL UseSSE2, UBOOL AVX2)
	{
		if (!KV_HAVE_X86 || !UseSSE2)
			return VF_Scalar;
		return AVX2 ? VF_AVX2 : VF_SSE2;
	}

	template <INT Step>
	inline void PaletteRowIn(EVectorForm Form, DWORD* Dest, const BYTE* Src, const BYTE* Palette, INT N)
	{
#if KV_HAVE_X86
		// At a step of 2 the scalar form is as fast (measured).
		if (Step == 1 && Form == VF_AVX2)
			return PaletteRow_AVX2(Dest, Src, Palette, N);
#endif
		PaletteRow<Step>(Dest, Src, Palette, N);
	}

	inline void DoubleRowIn(EVectorForm Form, DWORD* Dest, const DWORD* Src, INT N)
	{
#if KV_HAVE_X86
		if (Form == VF_AVX2)
			return DoubleRow_AVX2(Dest, Src, N);
		if (Form == VF_SSE2)
			return DoubleRow_SSE2(Dest, Src, N);
#endif
		DoubleRow(Dest, Src, N);
	}

	inline void SwizzleRowIn(EVectorForm Form, DWORD* Dest, const DWORD* Src, INT N)
	{
#if KV_HAVE_X86
		if (Form == VF_AVX2)
			return SwizzleRow_AVX2(Dest, Src, N);
		if (Form == VF_SSE2)
			return SwizzleRow_SSE2(Dest, Src, N);
#endif
		SwizzleRow(Dest, Src, N);
	}
}

namespace
{
	// The striding P8 level row by row: the forms and shapes without a
	// whole-level loop.
	KV_NOINLINE void StrideBytes(BYTE* Dest, const BYTE* Src, INT SrcW, DWORD VMask, const FStrideLoop& L, EVectorForm Form)
	{
		const DWORD UMask = SrcW - 1;
		const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd, Out = L.Out;
		const bool Wraps = XEnd > SrcW;
		for (INT y = 0; y < YEnd; y += Step, Dest += Out)
		{
			const BYTE* SrcRow = Src + (y & VMask) * SrcW;
#if KV_HAVE_X86
			if (Form != VF_Scalar && Step == 2 && !Wraps)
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
		(void)Form;
	}
}

void UOpenGLRenderDevice::ConvertDXT1_DXT3(FMipLevel* Mip, INT Level)
{
	guard(ConvertDXT1_DXT3);
	const INT BU = ConvertEntry->ULog - Level - 2;
	const INT BV = ConvertEntry->VLog - Level - 2;
	const INT Blocks = 1 << ((BU > 0 ? BU : 0) + (BV > 0 ? BV : 0));
#if KV_HAVE_X86
	const EVectorForm Form = VectorForm(UseSSE2, ConvertAVX2);
	if (Form == VF_AVX2)
	{
		DXT3Blocks_AVX2(ConvertTarget, Mip->Texels, Blocks);
		return;
	}
	if (Form == VF_SSE2)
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

namespace
{
	// The striding P8 level in every shape and form. Out of line: the usual
	// level below reaches its loop without saving registers for this one.
	KV_NOINLINE void StrideLevel(const UOpenGLRenderDevice& D, const FMipLevel* Mip, INT Level)
	{
		const FStrideLoop L(D.ConvertEntry, Level, D.ConvertExtra);
		const EVectorForm Form = VectorForm(D.UseSSE2, D.ConvertAVX2);
		BYTE* const Dest = D.ConvertTarget;
		const INT SrcW = Mip->Width;
		const DWORD VMask = Mip->Height - 1;
#if KV_HAVE_X86
		if (Form == VF_AVX2 && L.Step == 2 && L.XEnd <= SrcW)
		{
			// The whole level in one call: its rows are short.
			if (L.Out == 32 && (DWORD)L.YEnd <= VMask + 1)
				HalveRows32_AVX2<0>(Dest, Mip->Texels, 2 * (size_t)SrcW, (L.YEnd + 1) >> 1);
			else
				HalveLevel_AVX2(Dest, Mip->Texels, SrcW, VMask, L.YEnd, L.Out);
			return;
		}
#endif
		StrideBytes(Dest, Mip->Texels, SrcW, VMask, L, Form);
	}
}

void UOpenGLRenderDevice::ConvertP8_P8_Stride(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_P8);
#if KV_HAVE_X86
	// The usual striding level, tested before anything else is worked out:
	// one halving past a 64-wide source, rows of 32 (XEnd 64), its rows
	// (YEnd of them, every second one taken) all in the source.
	const FTexCacheEntry* const Entry = ConvertEntry;
	if (ConvertExtra == 1 && Mip->Width == 64 && Entry->ULog == Level + 5 && UseSSE2 && ConvertAVX2)
	{
		const INT YL = Entry->VLog + 1 - Level;
		if (YL <= 0 || (1 << YL) <= Mip->Height)
		{
			HalveRows32_AVX2<128>(ConvertTarget, Mip->Texels, 0, YL > 0 ? 1 << (YL - 1) : 1);
			return;
		}
	}
#endif
	StrideLevel(*this, Mip, Level);
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_RGBA8888(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_RGBA8888);
	const BYTE* Src = Mip->Texels;
	const BYTE* Palette = (const BYTE*)ConvertPalette;
	const INT SrcW = Mip->Width;
	const DWORD VMask = Mip->Height - 1;
	const INT W = ConvertWidth, H = ConvertHeight;
	const INT Part = W < SrcW ? W : SrcW;
	const EVectorForm Form = VectorForm(UseSSE2, ConvertAVX2);
	DWORD* Dest = (DWORD*)ConvertTarget;
	if (W == SrcW && H <= Mip->Height)
	{
		// Rows follow each other in the source as in the output: one pass.
		PaletteRowIn<1>(Form, Dest, Src, Palette, W * H);
		return;
	}
	for (INT y = 0; y < H; y++, Dest += W)
	{
		PaletteRowIn<1>(Form, Dest, Src + (y & VMask) * SrcW, Palette, Part);
		RepeatRow((BYTE*)Dest, Part * 4, W * 4);
	}
	unguard;
}

void UOpenGLRenderDevice::ConvertP8_RGBA8888_Stride(FMipLevel* Mip, INT Level)
{
	guard(ConvertP8_RGBA8888);
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra);
	const BYTE* Src = Mip->Texels;
	const BYTE* Palette = (const BYTE*)ConvertPalette;
	const INT SrcW = Mip->Width;
	const DWORD UMask = SrcW - 1, VMask = Mip->Height - 1;
	const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd;
	const INT Out = L.Out;
	const bool Wraps = XEnd > SrcW;
	const EVectorForm Form = VectorForm(UseSSE2, ConvertAVX2);
	DWORD* Dest = (DWORD*)ConvertTarget;
	for (INT y = 0; y < YEnd; y += Step, Dest += Out)
	{
		const BYTE* SrcRow = Src + (y & VMask) * SrcW;
		if (Wraps)
			for (INT x = 0, o = 0; x < XEnd; x += Step, o++)
				Dest[o] = PaletteWord(Palette, SrcRow[x & UMask]);
		else if (Step == 2)
			PaletteRowIn<2>(Form, Dest, SrcRow, Palette, Out);
		else
			for (INT o = 0; o < Out; o++)
				Dest[o] = PaletteWord(Palette, SrcRow[o * Step]);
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
	const INT Out = L.Out;
	const EVectorForm Form = VectorForm(UseSSE2, ConvertAVX2);
	DWORD* Dest = (DWORD*)ConvertTarget;
	if (Step == 1 && XEnd == SrcW && YEnd <= Mip->Height)
	{
		// The level as it is, doubled in one pass.
		DoubleRowIn(Form, Dest, Src, XEnd * YEnd);
		return;
	}
	for (INT y = 0; y < YEnd; y += Step, Dest += Out)
	{
		const DWORD* SrcRow = Src + (y & VMask) * SrcW;
		if (Step == 1)
		{
			// Whole rows: the source's width at most, repeated where wider.
			const INT Part = Out < SrcW ? Out : SrcW;
			DoubleRowIn(Form, Dest, SrcRow, Part);
			RepeatRow((BYTE*)Dest, Part * 4, Out * 4);
		}
		else
			for (INT x = 0, o = 0; x < XEnd; x += Step, o++)
				Dest[o] = SrcRow[x & UMask] << 1;
	}
	unguard;
}

// Clamped addressing, row by row: the columns up to the clamp limit come from
// the row as they are (whole-row conversion when the step is 1 and nothing
// wraps); the columns beyond it repeat the last valid texel.
#define KV_CLAMPED_ROWS(RowIn, Texel, Op) \
	const FStrideLoop L(ConvertEntry, Level, ConvertExtra); \
	const DWORD* Src = (const DWORD*)Mip->Texels; \
	const INT SrcW = Mip->Width; \
	const DWORD UMask = SrcW - 1, VMask = Mip->Height - 1; \
	const DWORD UClamp = (DWORD)ConvertEntry->UClampLimit, VClamp = (DWORD)ConvertEntry->VClampLimit; \
	const INT Step = L.Step, XEnd = L.XEnd, YEnd = L.YEnd; \
	const INT Out = L.Out; \
	const EVectorForm Form = VectorForm(UseSSE2, ConvertAVX2); \
	/* With a stride of 1 and no wrap, columns 0..Valid-1 are read as they are. */ \
	const INT Valid = (Step == 1 && XEnd <= SrcW) ? (INT)(UClamp + 1 < (DWORD)Out ? UClamp + 1 : (DWORD)Out) : 0; \
	DWORD* Dest = (DWORD*)ConvertTarget; \
	if (KV_HAVE_X86 && Form == VF_AVX2 && Valid && Out >= 8) \
	{ \
		ClampedLevel_AVX2<Op>(Dest, Src, SrcW, VMask, VClamp, YEnd, Out, Valid); \
		return; \
	} \
	for (INT y = 0; y < YEnd; y += Step, Dest += Out) \
	{ \
		const DWORD V = y & VMask; \
		const DWORD* SrcRow = Src + (V < VClamp ? V : VClamp) * SrcW; \
		if (Valid) \
		{ \
			RowIn(Form, Dest, SrcRow, Valid); \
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
	}

namespace
{
	inline DWORD DoubleTexel(DWORD T) { return T << 1; }
}

void UOpenGLRenderDevice::ConvertBGRA7777_Clamp(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	KV_CLAMPED_ROWS(DoubleRowIn, DoubleTexel, FDoubleOp)
	unguard;
}

void UOpenGLRenderDevice::ConvertBGRA7777_Swizzle(FMipLevel* Mip, INT Level)
{
	guard(ConvertBGRA7777);
	KV_CLAMPED_ROWS(SwizzleRowIn, SwizzleDouble, FSwizzleOp)
	unguard;
}

#undef KV_CLAMPED_ROWS
