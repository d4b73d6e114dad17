/*=============================================================================
	TextureBench.cpp: throughput of every texel conversion beside a memcpy
	of the same output size, and the cost of binding a cached texture.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
	// The engine, a window and one initialised device, made once.
	FBenchDevice& Engine()
	{
		static FBenchDevice E(320, 240, "mesa");
		return E;
	}

	// A 64 x 64 level (the largest the device's own buffer takes).
	struct FLevelData
	{
		FMipLevel Mip{};
		std::vector<BYTE> Texels;
		FColor Palette[256];
		FTexCacheEntry Entry{};
		FLevelData(INT Bpp)
		{
			Texels.resize(64 * 64 * Bpp);
			for (size_t i = 0; i < Texels.size(); i++)
				Texels[i] = (BYTE)(i * 37 & 0x7F);
			for (INT i = 0; i < 256; i++)
				Palette[i] = FColor((BYTE)i, (BYTE)i, (BYTE)i, 255);
			Mip.Texels = Texels.data();
			Mip.Width = Mip.Height = 64;
			Mip.WidthLog2 = Mip.HeightLog2 = 6;
			Entry.ULog = Entry.VLog = 6;
			Entry.UClampLimit = 59;
			Entry.VClampLimit = 47;
		}
	};
}

// The vector forms a conversion runs in: as SetRes chose them, or forced to
// the scalar or the SSE2 forms.
enum EConvertForm { CF_AsChosen, CF_Scalar, CF_SSE2 };

static void RunConvert(benchmark::State& State, FTexConvertFunc F, INT SrcBpp, INT OutBytes, INT Extra,
                       EConvertForm Form = CF_AsChosen)
{
	UOpenGLRenderDevice* D = Engine().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	const UBOOL UseSSE2 = D->UseSSE2, AVX2 = D->ConvertAVX2;
	if (Form != CF_AsChosen)
	{
		D->UseSSE2 = Form == CF_SSE2 && UOpenGLRenderDevice::CpuHasSSE2();
		D->ConvertAVX2 = 0;
	}
	FLevelData L(SrcBpp);
	const INT Level = Extra; // point-sampled levels: one per extra halving
	D->ConvertEntry = &L.Entry;
	D->ConvertPalette = L.Palette;
	D->ConvertTarget = D->UploadBuffer();
	D->ConvertWidth = 64 >> Level;
	D->ConvertHeight = 64 >> Level;
	D->ConvertExtra = Extra;
	for (auto _ : State)
	{
		(D->*F)(&L.Mip, Level);
		benchmark::DoNotOptimize(D->ConvertTarget[0]);
		benchmark::ClobberMemory();
	}
	const INT Texels = (64 >> Level) * (64 >> Level);
	State.SetBytesProcessed(State.iterations() * (int64_t)Texels * OutBytes);
	State.counters["texels"] = Texels;
	// Loads 4 KB apart from a recent store wait for it: the distance matters.
	State.counters["src%64"] = (double)((size_t)L.Texels.data() % 64);
	State.counters["dst%64"] = (double)((size_t)D->ConvertTarget % 64);
	State.counters["(dst-src)%4K"] = (double)(((size_t)D->ConvertTarget - (size_t)L.Texels.data()) % 4096);
	D->UseSSE2 = UseSSE2;
	D->ConvertAVX2 = AVX2;
}

// The reference copy uses the buffers the conversions use: a level's texels
// as the benchmarks above make them, and the device's upload buffer. The
// speed of a copy depends on where its buffers lie (a copy between buffers
// 16 bytes past a 64-byte boundary is many times slower than between
// aligned ones on some processors), so other buffers would not compare.
static void BM_Memcpy(benchmark::State& State)
{
	UOpenGLRenderDevice* D = Engine().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	const INT Bytes = (INT)State.range(0);
	FLevelData L(4);
	static_assert(UOpenGLRenderDevice::UPLOAD_SCRATCH_BYTES >= 64 * 64 * 4, "the upload buffer holds a 64 x 64 level");
	const BYTE* Src = L.Texels.data();
	BYTE* Dst = D->UploadBuffer();
	for (auto _ : State)
	{
		std::memcpy(Dst, Src, Bytes);
		benchmark::DoNotOptimize(Dst[0]);
		benchmark::ClobberMemory();
	}
	State.SetBytesProcessed(State.iterations() * (int64_t)Bytes);
	State.counters["src%64"] = (double)((size_t)Src % 64);
	State.counters["dst%64"] = (double)((size_t)Dst % 64);
}
// Repeated, with the spread: the reference swings from run to run.
// Sizes: the output of P8_P8 (4 KB), P8_RGBA8888 and the BGRA forms (16 KB),
// P8_RGBA8888_Stride (4 KB), DXT1_DXT3 (4 KB) and P8_P8_Stride (1 KB).
BENCHMARK(BM_Memcpy)->Arg(64 * 64)->Arg(64 * 64 * 4)->Arg(32 * 32 * 4)->Arg(64 * 64 * 16 / 16)->Arg(32 * 32)
	->Repetitions(8)->ReportAggregatesOnly(true)
	->ComputeStatistics("min", [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); })
	->ComputeStatistics("max", [](const std::vector<double>& V) { return *std::max_element(V.begin(), V.end()); });

#define KV_CONVERT_BENCH(Name, Func, SrcBpp, OutBytes, Extra) \
	static void BM_##Name(benchmark::State& S) { RunConvert(S, &UOpenGLRenderDevice::Func, SrcBpp, OutBytes, Extra); } \
	BENCHMARK(BM_##Name); \
	static void BM_##Name##_Scalar(benchmark::State& S) { RunConvert(S, &UOpenGLRenderDevice::Func, SrcBpp, OutBytes, Extra, CF_Scalar); } \
	BENCHMARK(BM_##Name##_Scalar); \
	static void BM_##Name##_SSE2(benchmark::State& S) { RunConvert(S, &UOpenGLRenderDevice::Func, SrcBpp, OutBytes, Extra, CF_SSE2); } \
	BENCHMARK(BM_##Name##_SSE2);

KV_CONVERT_BENCH(P8_P8, ConvertP8_P8, 1, 1, 0)
KV_CONVERT_BENCH(P8_P8_Stride, ConvertP8_P8_Stride, 1, 1, 1)
KV_CONVERT_BENCH(P8_RGBA8888, ConvertP8_RGBA8888, 1, 4, 0)
KV_CONVERT_BENCH(P8_RGBA8888_Stride, ConvertP8_RGBA8888_Stride, 1, 4, 1)
KV_CONVERT_BENCH(BGRA7777, ConvertBGRA7777, 4, 4, 0)
KV_CONVERT_BENCH(BGRA7777_Clamp, ConvertBGRA7777_Clamp, 4, 4, 0)
KV_CONVERT_BENCH(BGRA7777_Swizzle, ConvertBGRA7777_Swizzle, 4, 4, 0)
// 64 x 64 DXT1: 256 blocks in, 4096 bytes of DXT3 out.
KV_CONVERT_BENCH(DXT1_DXT3, ConvertDXT1_DXT3, 1, 1, 0)

// What a palette conversion cannot do without: one palette word read for
// every texel, the indices eight at a time as the conversions read them, and
// nothing stored (the words are summed). Its bytes are the conversion's
// output, so its speed bounds the conversion's from above: where it is
// below half of a memcpy of those bytes, so is every palette conversion.
// With Step = 1 this is P8_RGBA8888's whole level (4096 texels), with 2 the striding
// form's every second texel of every second row (1024 texels).
static inline DWORD Word(const BYTE* Palette, QWORD I)
{
	DWORD W;
	std::memcpy(&W, Palette + 4 * (DWORD)(BYTE)I, 4);
	return W;
}

// Eight indices of a row from column x at Step: in I (bytes 0-3) and J
// (bytes 4-7), apart by the returned number of bits.
static inline INT EightIndices(const BYTE* Row, INT x, INT Step, QWORD& I, QWORD& J)
{
	if (Step == 1)
	{
		std::memcpy(&I, Row + x, 8);
		J = I >> 32;
	}
	else
	{
		std::memcpy(&I, Row + 2 * x, 8);
		std::memcpy(&J, Row + 2 * x + 8, 8);
	}
	return 8 * Step;
}

template <INT Step>
static void BM_PaletteReadsOnly(benchmark::State& State)
{
	FLevelData L(1);
	const BYTE* Src = L.Texels.data();
	const BYTE* Palette = (const BYTE*)L.Palette;
	const INT Out = 64 / Step;
	for (auto _ : State)
	{
		DWORD S0 = 0, S1 = 0, S2 = 0, S3 = 0;
		for (INT y = 0; y < 64; y += Step)
		{
			const BYTE* Row = Src + y * 64;
			for (INT x = 0; x < Out; x += 8)
			{
				QWORD I, J;
				const INT Shift = EightIndices(Row, x, Step, I, J);
				S0 += Word(Palette, I) + Word(Palette, J);
				S1 += Word(Palette, I >> Shift) + Word(Palette, J >> Shift);
				S2 += Word(Palette, I >> 2 * Shift) + Word(Palette, J >> 2 * Shift);
				S3 += Word(Palette, I >> 3 * Shift) + Word(Palette, J >> 3 * Shift);
			}
		}
		DWORD Sum = S0 + S1 + S2 + S3;
		benchmark::DoNotOptimize(Sum);
	}
	State.SetBytesProcessed(State.iterations() * (int64_t)Out * Out * 4);
	State.counters["texels"] = Out * Out;
}
BENCHMARK_TEMPLATE(BM_PaletteReadsOnly, 1);
BENCHMARK_TEMPLATE(BM_PaletteReadsOnly, 2);

#if defined(__x86_64__) || defined(__i386__)
// The same reads in AVX2: the words loaded into the lanes of a vector as
// the AVX2 conversion does (Gather 0), or by the processor's gather (1),
// and added to a vector sum; again nothing stored.
template <INT Step, int Gather>
__attribute__((target("avx2"))) static DWORD PaletteReadsAVX2(const BYTE* Src, const BYTE* Palette)
{
	const INT Out = 64 / Step;
	__m256i Sum = _mm256_setzero_si256();
	for (INT y = 0; y < 64; y += Step)
	{
		const BYTE* Row = Src + y * 64;
		for (INT x = 0; x < Out; x += 8)
		{
			if (Gather)
			{
				const __m256i I = Step == 1 ? _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(Row + x)))
				                            : _mm256_and_si256(_mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)(Row + 2 * x))),
				                                               _mm256_set1_epi32(0xFF));
				Sum = _mm256_add_epi32(Sum, _mm256_i32gather_epi32((const int*)Palette, I, 4));
				continue;
			}
			QWORD I, J;
			const INT Shift = EightIndices(Row, x, Step, I, J);
			__m128i A = _mm_cvtsi32_si128((int)Word(Palette, I));
			A = _mm_insert_epi32(A, (int)Word(Palette, I >> Shift), 1);
			A = _mm_insert_epi32(A, (int)Word(Palette, I >> 2 * Shift), 2);
			A = _mm_insert_epi32(A, (int)Word(Palette, I >> 3 * Shift), 3);
			__m128i B = _mm_cvtsi32_si128((int)Word(Palette, J));
			B = _mm_insert_epi32(B, (int)Word(Palette, J >> Shift), 1);
			B = _mm_insert_epi32(B, (int)Word(Palette, J >> 2 * Shift), 2);
			B = _mm_insert_epi32(B, (int)Word(Palette, J >> 3 * Shift), 3);
			Sum = _mm256_add_epi32(Sum, _mm256_inserti128_si256(_mm256_castsi128_si256(A), B, 1));
		}
	}
	const __m128i Half = _mm_add_epi32(_mm256_castsi256_si128(Sum), _mm256_extracti128_si256(Sum, 1));
	return (DWORD)_mm_cvtsi128_si32(Half) + (DWORD)_mm_extract_epi32(Half, 1) + (DWORD)_mm_extract_epi32(Half, 2) +
	       (DWORD)_mm_extract_epi32(Half, 3);
}

template <INT Step, int Gather>
static void BM_PaletteReadsOnlyAVX2(benchmark::State& State)
{
	if (!UOpenGLRenderDevice::CpuHasAVX2())
	{
		State.SkipWithError("no AVX2");
		return;
	}
	FLevelData L(1);
	const INT Out = 64 / Step;
	for (auto _ : State)
	{
		DWORD Sum = PaletteReadsAVX2<Step, Gather>(L.Texels.data(), (const BYTE*)L.Palette);
		benchmark::DoNotOptimize(Sum);
	}
	State.SetBytesProcessed(State.iterations() * (int64_t)Out * Out * 4);
	State.counters["texels"] = Out * Out;
}
BENCHMARK_TEMPLATE(BM_PaletteReadsOnlyAVX2, 1, 0);
BENCHMARK_TEMPLATE(BM_PaletteReadsOnlyAVX2, 2, 0);
BENCHMARK_TEMPLATE(BM_PaletteReadsOnlyAVX2, 1, 1);
BENCHMARK_TEMPLATE(BM_PaletteReadsOnlyAVX2, 2, 1);
#endif

// A cached texture bound again: the map lookup, one bind, the filter check.
static void BM_BindHit(benchmark::State& State)
{
	UOpenGLRenderDevice* D = Engine().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	static BYTE Texels[2][64];
	static FMipLevel Mips[2];
	static FTextureInfo Infos[2];
	static FColor Palette[256] = {};
	for (INT i = 0; i < 2; i++)
	{
		Mips[i].Texels = Texels[i];
		Mips[i].Width = Mips[i].Height = 8;
		Mips[i].WidthLog2 = Mips[i].HeightLog2 = 3;
		Infos[i] = FTextureInfo();
		Infos[i].TextureKey = (QWORD)(0x1000 + i) | ((QWORD)1 << 32);
		Infos[i].ScaleU = Infos[i].ScaleV = 1.f;
		Infos[i].Width = Infos[i].Height = Infos[i].ClampWidth = Infos[i].ClampHeight = 8;
		Infos[i].MipCount = 1;
		Infos[i].PaletteColors = Palette;
		Infos[i].MipLevels[0] = &Mips[i];
		D->BindTexture(0, Infos[i], 0);
	}
	INT n = 0;
	// Alternating two textures: every bind reaches SetTexture and hits.
	for (auto _ : State)
		D->BindTexture(0, Infos[++n & 1], 0);
	State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_BindHit);

// Cached textures bound in turn from a cache the size of a level's: every
// bind reaches SetTexture and hits. The keys are numbered as the level's
// light and fog maps are (one after the other, all in one bucket), bound
// in a fixed shuffled order.
static void BM_BindHitCached(benchmark::State& State)
{
	UOpenGLRenderDevice* D = Engine().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	const INT N = (INT)State.range(0);
	static BYTE Texels[64];
	static FMipLevel Mip;
	static FColor Palette[256] = {};
	Mip.Texels = Texels;
	Mip.Width = Mip.Height = 8;
	Mip.WidthLog2 = Mip.HeightLog2 = 3;
	std::vector<FTextureInfo> Infos(N);
	for (INT i = 0; i < N; i++)
	{
		FTextureInfo& I = Infos[i];
		I.TextureKey = (QWORD)(0x3000 + i) | ((QWORD)0xDE7A1 << 32);
		I.ScaleU = I.ScaleV = 1.f;
		I.Width = I.Height = I.ClampWidth = I.ClampHeight = 8;
		I.MipCount = 1;
		I.PaletteColors = Palette;
		I.MipLevels[0] = &Mip;
		D->BindTexture(0, I, 0);
	}
	std::vector<INT> Order(N);
	for (INT i = 0; i < N; i++)
		Order[i] = i;
	DWORD Seed = 12345;
	for (INT i = N - 1; i > 0; i--)
	{
		Seed = Seed * 1664525u + 1013904223u;
		std::swap(Order[i], Order[(Seed >> 8) % (DWORD)(i + 1)]);
	}
	INT n = 0;
	for (auto _ : State)
	{
		D->BindTexture(0, Infos[Order[n]], 0);
		if (++n == N)
			n = 0;
	}
	State.SetItemsProcessed(State.iterations());
	// Out of the cache again, so the other benchmarks see the cache they set up.
	D->Flush(0);
}
BENCHMARK(BM_BindHitCached)->Arg(64)->Arg(1500);

// The same texture again: the binding test alone.
static void BM_BindAlreadyBound(benchmark::State& State)
{
	UOpenGLRenderDevice* D = Engine().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	static BYTE Texels[64];
	static FMipLevel Mip;
	static FTextureInfo Info;
	static FColor Palette[256] = {};
	Mip.Texels = Texels;
	Mip.Width = Mip.Height = 8;
	Mip.WidthLog2 = Mip.HeightLog2 = 3;
	Info.TextureKey = (QWORD)0x2000 | ((QWORD)1 << 32);
	Info.ScaleU = Info.ScaleV = 1.f;
	Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
	Info.MipCount = 1;
	Info.PaletteColors = Palette;
	Info.MipLevels[0] = &Mip;
	for (auto _ : State)
		D->BindTexture(0, Info, 0);
	State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_BindAlreadyBound);

BENCHMARK_MAIN();
