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
struct FDetailWorld
{
	enum { Columns = 20, Rows = 15, Surfaces = Columns * Rows, QuadsPerSurface = 4 };
	std::deque<FBenchTexture> Textures;
	std::deque<FTransform> Points;
	std::deque<FSurfacePoly> Polys;
	std::vector<FSurfaceGeometry> Geometry;
	std::vector<FSurfaceDraw> Draws;

	FDetailWorld()
	{
		Textures.emplace_back(0x9000, FColor(160, 120, 90, 255));
		Textures.emplace_back(0x9100, FColor(200, 200, 200, 255));
		Textures.emplace_back(0x9200, FColor(150, 128, 110, 255));
		Geometry.resize(Surfaces);
		Draws.resize(Surfaces);
		const FLOAT Y = 14, CellX = 16, CellZ = 400.f / Rows;
		for (INT s = 0; s < Surfaces; s++)
		{
			FSurfaceGeometry& G = Geometry[s];
			std::memset(&G, 0, sizeof(G));
			const FLOAT X0 = -160 + (s % Columns) * CellX, Z0 = 30 + (s / Columns) * CellZ;
			G.MapOrigin = FVector(X0, Y, Z0);
			G.MapXAxis = FVector(1, 0, 0);
			G.MapYAxis = FVector(0, 0, 1);
			FSurfacePoly* Prev = nullptr;
			for (INT q = 0; q < QuadsPerSurface; q++)
			{
				Polys.emplace_back();
				FSurfacePoly& P = Polys.back();
				std::memset(&P, 0, sizeof(P));
				const FLOAT QX = X0 + (q % 2) * CellX / 2, QZ = Z0 + (q / 2) * CellZ / 2;
				const FVector C[4] = { FVector(QX, Y, QZ), FVector(QX + CellX / 2, Y, QZ),
				                       FVector(QX + CellX / 2, Y, QZ + CellZ / 2), FVector(QX, Y, QZ + CellZ / 2) };
				P.PointCount = 4;
				for (INT i = 0; i < 4; i++)
				{
					Points.emplace_back();
					std::memset(&Points.back(), 0, sizeof(FTransform));
					Points.back().Point = C[i];
					P.Points[i] = &Points.back();
				}
				if (Prev)
					Prev->Next = &P;
				else
					G.FirstPoly = &P;
				Prev = &P;
			}
			FSurfaceDraw& D = Draws[s];
			std::memset(&D, 0, sizeof(D));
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
	auto Frame = [&]
	{
		D->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
		D->SetSceneNode(&S);
		for (INT s = 0; s < FDetailWorld::Surfaces; s++)
			D->DrawComplexSurface(&S, World.Draws[s], World.Geometry[s]);
		UOpenGLRenderDevice::glFinish();
		D->Unlock(0);
	};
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
