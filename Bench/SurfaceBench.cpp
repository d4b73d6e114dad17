/*=============================================================================
	SurfaceBench.cpp: complex surfaces per second on a frame of a few
	hundred surfaces (base texture and light map, a few polygons each), for
	each pass set-up variant and for plain draws, multi-draw and compiled
	arrays. Each frame ends with glFinish so the card's work is counted.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace
{

FBenchDevice& Bench()
{
	static FBenchDevice B(640, 480, nullptr, nullptr, false);
	return B;
}

// A frame of surfaces laid out in a grid over the view: each one four
// quads (16 vertices), one of eight base textures and its own light map.
struct FBenchWorld : FBenchSurfaces
{
	enum { Surfaces = 300 };
	std::deque<FBenchTexture> Bases, LightMaps;

	FBenchWorld()
	{
		for (INT i = 0; i < 8; i++)
			Bases.emplace_back(0x9000 + i * 0x100, FColor((BYTE)(30 * i), 120, 200, 255));
		const FLOAT Z = 100, Cell = 8; // camera-space size of one surface's quads
		for (INT s = 0; s < Surfaces; s++)
		{
			LightMaps.emplace_back(0x20000 + s * 0x100, FColor(128, (BYTE)(s & 0xFF), 100, 255));
			FSurfaceDraw& D = Add(FVector(-80 + (s % 20) * Cell, -60 + (s / 20) * Cell, Z), FVector(1, 0, 0), FVector(0, 1, 0), Cell, Cell);
			D.Texture = &Bases[s % 8].Info;
			D.LightMapInfo = &LightMaps.back().Info;
		}
	}
};

void BM_ComplexSurfaces(benchmark::State& State, UBOOL UseSSE, UBOOL UseVertexProgram, UBOOL UseMultiDraw, UBOOL UseCVA)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	static FBenchWorld World;
	D->UseSSE = UseSSE;
	D->UseVertexProgram = UseVertexProgram;
	D->UseMultiDrawArrays = UseMultiDraw;
	D->UseCVA = UseCVA;
	FSceneNode S;
	std::memset(&S, 0, sizeof(S));
	S.SetView(Bench().Viewport, 0, 0, 640, 480, 90.f);
	auto Frame = [&] { World.DrawFrame(D, &S); };
	// The first frame uploads the textures and loads the programs.
	Frame();
	if (UseVertexProgram && !D->EffectiveUseVertexProgram)
	{
		State.SkipWithError("vertex programs unavailable");
		return;
	}
	for (auto _ : State)
		Frame();
	State.counters["surfaces/s"] = benchmark::Counter((double)State.iterations() * FBenchWorld::Surfaces, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_ComplexSurfaces, Scalar_Plain, 0, 0, 0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ComplexSurfaces, SSE_Plain, 1, 0, 0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ComplexSurfaces, VertexProgram_Plain, 1, 1, 0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ComplexSurfaces, SSE_MultiDraw, 1, 0, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ComplexSurfaces, SSE_CompiledArrays, 1, 0, 0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ComplexSurfaces, SSE_MultiDraw_CompiledArrays, 1, 0, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
