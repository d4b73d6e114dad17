/*=============================================================================
	bench_frame_gamma.cpp: the cost of brightness on the frame where the
	display refuses the gamma ramp: frames with the fallback off and on, per
	path (fragment program, pixel maps) and window size, on llvmpipe.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>


namespace
{

void BM_Frame(benchmark::State& State, const char* Driver, bool Fallback)
{
	const INT W = (INT)State.range(0), H = (INT)State.range(1);
	FBenchDevice B(W, H, Driver, Fallback ? TEXT("[Korvenna.OpenGLRenderDevice]\nFrameGammaFallback=True\n") : TEXT(""));
	UOpenGLRenderDevice* Device = B.Device;
	if (!Device)
	{
		State.SkipWithError("no device");
		return;
	}
	// The brightness is the client's; SetGamma reads it at Flush.
	B.Viewport->Client->Brightness = 0.8f;
	Device->Flush(1);
	for (auto _ : State)
	{
		Device->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0.5f, 0.5f, 0.5f, 0), 3, nullptr, nullptr);
		Device->Unlock(1);
		// Wait for the driver, so the pass is part of the time measured.
		UOpenGLRenderDevice::glFinish();
	}
	State.counters["FrameGammaActive"] = Device->FrameGammaActive;
	B.Close();
}

void Sizes(benchmark::internal::Benchmark* B)
{
	B->Args({ 800, 600 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Frame, Off, "mesa,failsetgamma", false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, Program, "mesa,failsetgamma", true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, PixelMaps, "mesa,failsetgamma,-GL_ARB_fragment_program", true)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
