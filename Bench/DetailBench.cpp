/*=============================================================================
	DetailBench.cpp: complex surfaces with detail textures per second, for
	each detail form: the separate pass by alpha ramp, by vertex colours,
	clipped, with three layers, with the vertex program and with the fragment
	programs (one and two layers), and the single pass with each set-up
	routine. A frame of 300 floor surfaces (base texture, light map, detail
	texture) that all come nearer than the detail distance, the farthest row
	straddling it; each frame ends with glFinish so the card's work counts.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

namespace
{

FBenchDevice& Bench()
{
	static FBenchDevice B(640, 480, nullptr, nullptr, true);
	return B;
}

// 20 x 15 floor surfaces of four quads each, from depth 30 to 430.
struct FDetailWorld : FBenchSurfaces
{
	enum { Columns = 20, Rows = 15, Surfaces = Columns * Rows };
	std::deque<FBenchTexture> Textures;

	FDetailWorld()
	{
		Textures.emplace_back(0x9000, FColor(160, 120, 90, 255));
		Textures.emplace_back(0x9100, FColor(200, 200, 200, 255));
		Textures.emplace_back(0x9200, FColor(150, 128, 110, 255));
		const FLOAT Y = 14, CellX = 16, CellZ = 400.f / Rows;
		for (INT s = 0; s < Surfaces; s++)
		{
			FSurfaceDraw& D = Add(FVector(-160 + (s % Columns) * CellX, Y, 30 + (s / Columns) * CellZ), FVector(1, 0, 0), FVector(0, 0, 1), CellX, CellZ);
			D.Texture = &Textures[0].Info;
			D.LightMapInfo = &Textures[1].Info;
			D.DetailTextureInfo = &Textures[2].Info;
		}
	}
};

struct FForm
{
	UBOOL DetailAlpha, Clipping, VertexProgram, FragmentProgram, SinglePass, SSE;
	INT DetailMax;
};

void BM_DetailSurfaces(benchmark::State& State, FForm Form)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	static FDetailWorld World;
	D->UseDetailAlpha = Form.DetailAlpha;
	D->DetailClipping = Form.Clipping;
	D->UseVertexProgram = Form.VertexProgram;
	D->UseFragmentProgram = Form.FragmentProgram;
	D->SinglePassDetail = Form.SinglePass;
	D->UseSSE = Form.SSE;
	D->DetailMax = Form.DetailMax;
	FSceneNode S;
	std::memset(&S, 0, sizeof(S));
	S.SetView(Bench().Viewport, 0, 0, 640, 480, 90.f);
	auto Frame = [&] { World.DrawFrame(D, &S); };
	// The first frame uploads the textures and loads the programs.
	Frame();
	if ((Form.VertexProgram && !D->EffectiveUseVertexProgram) || (Form.FragmentProgram && !D->EffectiveUseFragmentProgram)
		|| (Form.SinglePass && !D->EffectiveSinglePassDetail))
	{
		State.SkipWithError("form unavailable on this driver");
		return;
	}
	for (auto _ : State)
		Frame();
	State.counters["surfaces/s"] = benchmark::Counter((double)State.iterations() * FDetailWorld::Surfaces, benchmark::Counter::kIsRate);
}

#define KV_DETAIL_BENCH(Name, ...) \
	BENCHMARK_CAPTURE(BM_DetailSurfaces, Name, FForm{ __VA_ARGS__ })->Unit(benchmark::kMillisecond)->UseRealTime()

//              alpha clip VP FP single SSE DetailMax
KV_DETAIL_BENCH(AlphaRamp,         1, 0, 0, 0, 0, 1, 0);
KV_DETAIL_BENCH(VertexColours,     0, 0, 0, 0, 0, 1, 0);
KV_DETAIL_BENCH(Clipped,           1, 1, 0, 0, 0, 1, 0);
KV_DETAIL_BENCH(AlphaRamp_3Layers, 1, 0, 0, 0, 0, 1, 3);
KV_DETAIL_BENCH(Clipped_3Layers,   1, 1, 0, 0, 0, 1, 3);
KV_DETAIL_BENCH(VertexProgram,     1, 0, 1, 0, 0, 1, 0);
KV_DETAIL_BENCH(FragmentProgram,   1, 0, 1, 1, 0, 1, 0);
KV_DETAIL_BENCH(FragmentProgram_2Layers, 1, 0, 1, 1, 0, 1, 2);
KV_DETAIL_BENCH(SinglePass_Scalar, 1, 0, 0, 0, 1, 0, 0);
KV_DETAIL_BENCH(SinglePass_SSE,    1, 0, 0, 0, 1, 1, 0);
KV_DETAIL_BENCH(SinglePass_VP,     1, 0, 1, 0, 1, 1, 0);
KV_DETAIL_BENCH(SinglePass_FP,     1, 0, 1, 1, 1, 1, 0);
KV_DETAIL_BENCH(SinglePass_FP_2Layers, 1, 0, 1, 1, 1, 1, 2);

} // namespace

BENCHMARK_MAIN();
