/*=============================================================================
	DriverCheckBench.cpp: the cost of the driver checks of SetRes on
	llvmpipe: the checks alone with every path they know switched on, and a
	whole SetRes (a new context) with CheckDriverPaths on and off.
=============================================================================*/

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

namespace
{

const TCHAR* const AllPaths =
	TEXT("[Korvenna.OpenGLRenderDevice]\n")
	TEXT("UseS3TC=True\nTexDXT1ToDXT3=True\nUsePalette=True\nUseVertexProgram=True\nUseFragmentProgram=True\n")
	TEXT("UseMultiDrawArrays=True\nUseCVA=True\nSinglePassFog=True\n");
const TCHAR* const AllPathsUnchecked =
	TEXT("[Korvenna.OpenGLRenderDevice]\n")
	TEXT("UseS3TC=True\nTexDXT1ToDXT3=True\nUsePalette=True\nUseVertexProgram=True\nUseFragmentProgram=True\n")
	TEXT("UseMultiDrawArrays=True\nUseCVA=True\nSinglePassFog=True\nCheckDriverPaths=False\n");

// The checks as SetRes runs them, every path drawn and read back once.
void BM_Checks(benchmark::State& State, const char* Driver)
{
	FBenchDevice B(640, 480, Driver, AllPaths, true);
	UOpenGLRenderDevice* Device = B.Device;
	if (!Device)
	{
		State.SkipWithError("no device");
		return;
	}
	for (auto _ : State)
		Device->CheckDriverPathsAtSetRes();
	State.counters["SwitchedOff"] = Device->DriverPathsSwitchedOff;
	B.Close();
}

// A new context each time (the colour depth changes), as the engine's
// SetRes at a resolution change of another depth.
void BM_SetRes(benchmark::State& State, const TCHAR* Ini)
{
	FBenchDevice B(640, 480, "full", Ini, true);
	UOpenGLRenderDevice* Device = B.Device;
	if (!Device)
	{
		State.SkipWithError("no device");
		return;
	}
	INT Bytes = 4;
	for (auto _ : State)
	{
		Bytes = Bytes == 4 ? 2 : 4;
		B.Viewport->ColorBytes = 0;
		Device->SetRes(640, 480, Bytes, 0);
		UOpenGLRenderDevice::glFinish();
	}
	B.Close();
}

BENCHMARK_CAPTURE(BM_Checks, Full, "full")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checks, Mesa, "mesa")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetRes, ChecksOn, AllPaths)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetRes, ChecksOff, AllPathsUnchecked)->Unit(benchmark::kMillisecond);
// The default settings: only the combiner is in use.
BENCHMARK_CAPTURE(BM_SetRes, DefaultsChecksOn, TEXT(""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetRes, DefaultsChecksOff, TEXT("[Korvenna.OpenGLRenderDevice]\nCheckDriverPaths=False\n"))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
