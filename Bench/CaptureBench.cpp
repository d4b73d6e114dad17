/*=============================================================================
	CaptureBench.cpp: a frame of mesh polygons and tiles with capture off
	and with capture on (recording to a file), polygons per second.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Makes the device on the first call and hands the same one to both benchmarks, so what one run
// leaves set on it carries into the next; its Device is null when Init failed.
FBenchDevice& Bench()
{
	static FBenchDevice B(320, 240);
	return B;
}

// A grid of 40 x 25 quads as 2000 triangles sharing their points, as a mesh comes.
struct FGrid
{
	std::vector<FMeshVertex> Points;
	std::vector<FMeshVertex*> Tris;
	FGrid()
	{
		const INT W = 40, H = 25;
		Points.resize((W + 1) * (H + 1));
		for (INT y = 0; y <= H; y++)
			for (INT x = 0; x <= W; x++)
			{
				// Rows are W + 1 = 41 points long, 41 x 26 = 1066 in all, because neighbouring
				// quads share their edges.
				FMeshVertex& V = Points[y * (W + 1) + x];
				std::memset(&V, 0, sizeof(V));
				V.Position = FVector(-2.f + 4.f * x / W, -1.5f + 3.f * y / H, 3.f + 0.01f * x);
				V.Light = FPlane(0.5f + 0.01f * x, 0.6f, 0.7f - 0.01f * y, 1);
				V.U = 2.f * x;
				V.V = 2.f * y;
			}
		for (INT y = 0; y < H; y++)
			for (INT x = 0; x < W; x++)
			{
				FMeshVertex* A = &Points[y * (W + 1) + x];
				FMeshVertex* B = A + 1;
				FMeshVertex* C = A + W + 2;
				FMeshVertex* D = A + W + 1;
				// Two triangles around the diagonal A-C: the first quad gives 0, 1, 42 and 0, 42,
				// 41. The pointers lead into Points, which must not be resized after this.
				Tris.insert(Tris.end(), { A, B, C, A, C, D });
			}
	}
};

void BM_MeshFrame(benchmark::State& State, bool Capturing)
{
	UOpenGLRenderDevice* D = Bench().Device;
	if (!D)
	{
		State.SkipWithError("no device");
		return;
	}
	static FGrid Grid;
	FTextureInfo Info;
	FMipLevel Mip;
	BYTE Texels[64];
	FColor Palette[256];
	std::memset(&Info, 0, sizeof(Info));
	std::memset(&Mip, 0, sizeof(Mip));
	for (INT i = 0; i < 256; i++)
		Palette[i] = FColor((BYTE)i, 128, (BYTE)(255 - i), 255);
	for (INT i = 0; i < 64; i++)
		Texels[i] = (BYTE)(i * 4);
	Mip.Texels = Texels; Mip.Width = Mip.Height = 8; Mip.WidthLog2 = Mip.HeightLog2 = 3;
	Info.TextureKey = 0xBE7C;
	Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
	Info.MipCount = 1;
	Info.ScaleU = Info.ScaleV = 1;
	Info.PaletteColors = Palette;
	Info.MipLevels[0] = &Mip;
	FSceneNode Scene;
	std::memset(&Scene, 0, sizeof(Scene));
	Scene.SetView(Bench().Viewport, 0, 0, 320, 240, 90.f);

	const std::string File = "bench-capture.kvc";
	FStringOutputDevice Out;
	// Sent before the timed loop, so starting the capture is not measured. The library may call
	// this function several times to settle the iteration count, and each call starts a capture
	// anew.
	if (Capturing)
		D->Exec(appFromAnsi(("DGL CAPTURE 1000000000 " + File).c_str()), Out);
	for (auto _ : State)
	{
		D->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
		D->SetSceneNode(&Scene);
		for (size_t i = 0; i < Grid.Tris.size(); i += 3)
			D->DrawGouraudPolygon(&Scene, Info, &Grid.Tris[i], 3, 0, nullptr);
		for (INT t = 0; t < 50; t++)
			D->DrawTile(&Scene, Info, 4.f * t, 4.f, 4, 4, 0, 0, 8, 8, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
		// Neither presents nor waits with glFinish, so the card's work may be unfinished when an
		// iteration ends.
		D->Unlock(0);
	}
	// Ends the capture before its file is removed and before the shared device serves another run.
	if (D->Capture)
		D->Capture->Finish();
	std::remove(File.c_str());
	// Counts 6000 / 3 = 2000 triangles a frame; the 50 tiles add to the time but not to the items.
	State.SetItemsProcessed(State.iterations() * (Grid.Tris.size() / 3));
}

BENCHMARK_CAPTURE(BM_MeshFrame, CaptureOff, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MeshFrame, CaptureOn, true)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
