/*=============================================================================
	bench_primitives.cpp: the actor-triangle buffering routines per variant
	(vertices per second, beside the ideal conversion of the same vertices,
	without and with the fog colours, and the floor of the scalar fog form)
	and a batch of buffered tiles, on a device loaded and initialised as the
	engine does it, under Mesa's no-op driver.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <random>
#include <vector>

namespace
{

// The tile batch is timed under Mesa's no-op driver, so the figure is the
// device's and the driver's CPU time rather than llvmpipe's clearing and
// drawing; set before the first device loads the driver.
const int GNoopDriver = (setenv("GALLIUM_NOOP", "1", 1), 0);

FBenchDevice& Bench()
{
	static FBenchDevice B(640, 480);
	return B;
}

std::vector<FMeshVertex> MakeVertices(INT Count)
{
	std::mt19937 Rng(3);
	std::uniform_real_distribution<float> Unit(0.f, 1.f);
	std::vector<FMeshVertex> V(Count);
	for (FMeshVertex& M : V)
	{
		std::memset(&M, 0, sizeof(M));
		M.Position = FVector(Unit(Rng), Unit(Rng), 1 + Unit(Rng));
		M.Normal = FVector(0, 0, -1);
		M.Light = FPlane(Unit(Rng), Unit(Rng), Unit(Rng), 1);
		M.Fog = FPlane(Unit(Rng), Unit(Rng), Unit(Rng), Unit(Rng));
		M.U = Unit(Rng) * 64;
		M.V = Unit(Rng) * 64;
	}
	return V;
}

// The vertices every variant converts, and the pointers a mesh hands over.
struct FMeshVertices
{
	std::vector<FMeshVertex> Vertices = MakeVertices(1980);
	std::vector<FMeshVertex*> Pointers;
	FMeshVertices()
	{
		for (FMeshVertex& M : Vertices)
			Pointers.push_back(&M);
	}
};

void CountVertices(benchmark::State& State, size_t PerIteration)
{
	const double Vertices = (double)State.iterations() * PerIteration;
	State.counters["vertices/s"] = benchmark::Counter(Vertices, benchmark::Counter::kIsRate);
	State.counters["ns/vertex"] = benchmark::Counter(Vertices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ActorTris(benchmark::State& State, UOpenGLRenderDevice::FActorTriRoutine Routine, BYTE Wanted)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	FMeshVertices Mesh;
	std::vector<FMeshVertex*>& P = Mesh.Pointers;
	D->BoundTextures[0].UMult = D->BoundTextures[0].VMult = 1.f / 64;
	D->WantedArrays = Wanted;
	for (auto _ : State)
	{
		D->ActorVertexCount = 0;
		for (size_t i = 0; i < P.size(); i += 3)
			(D->*Routine)(&P[i]);
		benchmark::DoNotOptimize(D->ColorArray[0]);
	}
	D->ActorVertexCount = 0;
	CountVertices(State, P.size());
}

// An ideal conversion of the same vertices into the same arrays: one loop
// over all of them, positions and coordinates, then the colours Colour
// writes for vertex i, nothing else.
template <class FColourWriter>
void RunIdeal(benchmark::State& State, FColourWriter Colour)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	FMeshVertices Mesh;
	std::vector<FMeshVertex*>& P = Mesh.Pointers;
	const FLOAT UMult = 1.f / 64, VMult = 1.f / 64;
	for (auto _ : State)
	{
		FLOAT* Pos = D->VertexArray;
		FLOAT* Tex = D->TexCoordArray[0];
		BYTE* Col = D->ColorArray;
		for (size_t i = 0; i < P.size(); i++)
		{
			const FMeshVertex& M = *P[i];
			Pos[i * 3] = M.Position.X; Pos[i * 3 + 1] = M.Position.Y; Pos[i * 3 + 2] = M.Position.Z;
			Tex[i * 2] = M.U * UMult; Tex[i * 2 + 1] = M.V * VMult;
			Colour(M, Col, i);
		}
		benchmark::DoNotOptimize(D->ColorArray[0]);
		benchmark::ClobberMemory();
	}
	CountVertices(State, P.size());
}

// The ideal the routines above are measured against: SSE2-packed colours.
void BM_ActorTris_Ideal(benchmark::State& State)
{
	const __m128 Scale = _mm_set1_ps(255.f);
	const __m128i Alpha = _mm_set_epi32(255, 0, 0, 0), KeepRGB = _mm_set_epi32(0, -1, -1, -1);
	RunIdeal(State, [=](const FMeshVertex& M, BYTE* Col, size_t i)
	{
		__m128i C = _mm_or_si128(_mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&M.Light.X), Scale)), KeepRGB), Alpha);
		C = _mm_packus_epi16(_mm_packs_epi32(C, C), C);
		const INT Packed = _mm_cvtsi128_si32(C);
		std::memcpy(Col + i * 4, &Packed, 4);
	});
}
BENCHMARK(BM_ActorTris_Ideal);

// The same ideal for the fog routines' whole work: the colour array read
// interleaved, primary Light x (1 - Fog.W) x 255 and secondary Fog x 255,
// both SSE2-packed into one 8-byte store per vertex. The fog routines are
// also measured against this one.
void BM_ActorTris_IdealFog(benchmark::State& State)
{
	const __m128 Scale = _mm_set1_ps(255.f);
	const __m128i Alpha = _mm_set_epi32(255, 0, 0, 0), KeepRGB = _mm_set_epi32(0, -1, -1, -1);
	RunIdeal(State, [=](const FMeshVertex& M, BYTE* Col, size_t i)
	{
		const __m128 S = _mm_set1_ps((1.f - M.Fog.W) * 255.f);
		const __m128i Primary = _mm_or_si128(_mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&M.Light.X), S)), KeepRGB), Alpha);
		const __m128i Secondary = _mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&M.Fog.X), Scale)), KeepRGB);
		const __m128i C = _mm_packus_epi16(_mm_packs_epi32(Primary, Secondary), Primary);
		_mm_storel_epi64((__m128i*)(Col + i * 8), C);
	});
}
BENCHMARK(BM_ActorTris_IdealFog);

// The floor of the scalar fog form: the unavoidable work of BufferTriFog for
// the same vertices, in one loop and nothing else. Each vertex is read once
// (all inputs into locals before any store, so the stores cannot force
// reloads), the position and coordinates stored, the scale (1 - W) x 255 and
// the six channel products rounded with the routine's conversion (lrintf, low
// 8 bits kept), the colours stored as two words. No call per triangle and no
// device members read: what any scalar form of the routine can reach.
void BM_ActorTris_FogFloor(benchmark::State& State)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	FMeshVertices Mesh;
	std::vector<FMeshVertex*>& P = Mesh.Pointers;
	const FLOAT UMult = 1.f / 64, VMult = 1.f / 64;
	FMeshVertex* const* const Pts = P.data();
	const size_t Count = P.size();
	for (auto _ : State)
	{
		FLOAT* const Pos = D->VertexArray;
		FLOAT* const Tex = D->TexCoordArray[0];
		BYTE* const Col = D->ColorArray;
		for (size_t i = 0; i < Count; i++)
		{
			const FMeshVertex& M = *Pts[i];
			const FLOAT X = M.Position.X, Y = M.Position.Y, Z = M.Position.Z;
			const FLOAT U = M.U * UMult, W = M.V * VMult;
			const FLOAT S = (1.f - M.Fog.W) * 255.f;
			// The third byte shifted up under the alpha bits: no mask for it.
			const DWORD Primary = ((DWORD)std::lrintf(M.Light.X * S) & 0xFF) | (((DWORD)std::lrintf(M.Light.Y * S) & 0xFF) << 8) |
			                      (((DWORD)std::lrintf(M.Light.Z * S) | 0xFF00u) << 16);
			const DWORD Secondary = ((DWORD)std::lrintf(M.Fog.X * 255.f) & 0xFF) | (((DWORD)std::lrintf(M.Fog.Y * 255.f) & 0xFF) << 8) |
			                        (((DWORD)std::lrintf(M.Fog.Z * 255.f) & 0xFF) << 16);
			Pos[i * 3] = X; Pos[i * 3 + 1] = Y; Pos[i * 3 + 2] = Z;
			Tex[i * 2] = U; Tex[i * 2 + 1] = W;
			std::memcpy(Col + i * 8, &Primary, 4);
			std::memcpy(Col + i * 8 + 4, &Secondary, 4);
		}
		benchmark::DoNotOptimize(D->ColorArray[0]);
		benchmark::ClobberMemory();
	}
	CountVertices(State, Count);
}
BENCHMARK(BM_ActorTris_FogFloor);

BENCHMARK_CAPTURE(BM_ActorTris, Plain, &UOpenGLRenderDevice::BufferTriPlain, 0);
BENCHMARK_CAPTURE(BM_ActorTris, Color, &UOpenGLRenderDevice::BufferTriColor, 1);
BENCHMARK_CAPTURE(BM_ActorTris, Color_SSE, &UOpenGLRenderDevice::BufferTriColor_SSE, 1);
BENCHMARK_CAPTURE(BM_ActorTris, Color_SSE2, &UOpenGLRenderDevice::BufferTriColor_SSE2, 1);
BENCHMARK_CAPTURE(BM_ActorTris, Fog, &UOpenGLRenderDevice::BufferTriFog, 3);
BENCHMARK_CAPTURE(BM_ActorTris, Fog_SSE, &UOpenGLRenderDevice::BufferTriFog_SSE, 3);
BENCHMARK_CAPTURE(BM_ActorTris, Fog_SSE2, &UOpenGLRenderDevice::BufferTriFog_SSE2, 3);

// 400 buffered tiles of one texture, drawn with one call, per frame.
void BM_TileBatch(benchmark::State& State)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	static BYTE Texels[64];
	static FColor Palette[256];
	std::memset(Texels, 1, sizeof(Texels));
	for (FColor& C : Palette)
		C = FColor(255, 255, 255, 255);
	FMipLevel Mip = {};
	Mip.Texels = Texels;
	Mip.Width = Mip.Height = 8;
	Mip.WidthLog2 = Mip.HeightLog2 = 3;
	FTextureInfo Info;
	std::memset(&Info, 0, sizeof(Info));
	Info.TextureKey = 0x7700 | ((QWORD)1 << 32);
	Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
	Info.MipCount = 1;
	Info.ScaleU = Info.ScaleV = 1;
	Info.PaletteColors = Palette;
	Info.MipLevels[0] = &Mip;
	D->BufferTileQuads = 1;
	FSceneNode S;
	std::memset(&S, 0, sizeof(S));
	S.SetView(Bench().Viewport, 0, 0, 640, 480, 90.f);
	const INT Tiles = 400;
	for (auto _ : State)
	{
		D->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, nullptr, nullptr);
		D->SetSceneNode(&S);
		for (INT i = 0; i < Tiles; i++)
			D->DrawTile(&S, Info, (FLOAT)(i % 40) * 16, (FLOAT)(i / 40) * 16, 14, 14, 0, 0, 8, 8, nullptr, 1.f,
			            FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
		D->Unlock(0);
	}
	State.counters["tiles/s"] = benchmark::Counter((double)State.iterations() * Tiles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TileBatch);

} // namespace

BENCHMARK_MAIN();
