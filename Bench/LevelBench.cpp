/*=============================================================================
	LevelBench.cpp: a fixed walk of 60 frames through MAP01 of Freedoom 2,
	on the complex-surface route and with the same polygons as meshes:
	frames per second, surfaces, polygons and GL calls per frame. Run it
	with GALLIUM_NOOP=1 (./run bench does both) for the processor time per
	frame with Mesa's no-op driver, where drawing costs nothing.
=============================================================================*/

#include "LevelFrame.h"
#include "PlatformControl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace Level;

namespace
{

// Registers one benchmark per drawing route, and the first to run loads the map, textures and
// device that both then share. A null Device is the sole sign that setup failed; Error then goes
// into the skip message. Each frame goes through Lock, SetSceneNode, DrawView, DrawStatusBar and
// Unlock in that order, while totals build up for the averages reported at the end.
struct FBenchLevel
{
	URenderDevice* Device = nullptr;
	UViewport* Viewport = nullptr;
	FWad Wad;
	FMap Map;
	FTextureSet Textures;
	FWorld World;
	std::string Error;

	FBenchLevel()
	{
		appInit(TEXT("-nolog -silent"));
		const char* Path = std::getenv("KORVENNA_WAD");
		// The tests short-circuit, so the first failure returns with Device still null and no
		// world built.
		if (!Wad.LoadFile(Path ? Path : "build/cache/freedoom/freedoom2.wad", Error) ||
		    !LoadMap(Wad, "MAP01", Map, Error) || !Textures.Load(Wad, Error))
			return;
		OpenDoors(Map);
		World.Build(Map, Textures);
		UClass* Class = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
		Device = Class ? ConstructObject<URenderDevice>(Class) : nullptr;
		Viewport = new UViewport(640, 480);
		Viewport->Actor->FieldOfView = 90.f;
		if (!Device || !Device->Init(Viewport, 640, 480, 4, 0))
		{
			// A device that was constructed but failed Init must look the same as none, because
			// callers test only this pointer.
			Device = nullptr;
			Error = "the device did not start";
		}
	}
};

FBenchLevel& Level()
{
	// Built on the first call and reused after that, so loading happens before the timed loop and
	// once per process.
	static FBenchLevel L;
	return L;
}

void BM_Map01Walk(benchmark::State& State, ESurfaceRoute Route)
{
	FBenchLevel& L = Level();
	if (!L.Device)
	{
		State.SkipWithError(("no level: " + L.Error).c_str());
		return;
	}
	const int Frames = 60;
	FLevelFrame Frame(L.World, L.Textures);
	double Surfaces = 0, Polys = 0, Calls = 0, Drawn = 0;
	Platform::SetTraceFlags(Platform::TraceCount);
	for (auto _ : State)
	{
		// A fresh walk per iteration makes every iteration start from the same camera.
		FCameraWalk Walk(L.World);
		for (int f = 0; f < Frames; f++)
		{
			// Cleared before Lock and read after Unlock, so the count covers the whole frame,
			// status bar included.
			Platform::ClearTrace();
			L.Device->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
			FSceneNode Scene;
			std::memset(&Scene, 0, sizeof(Scene));
			Scene.SetView(L.Viewport, 0, 0, 640, 480, 90.f);
			SetCamera(Scene, Walk.Camera);
			L.Device->SetSceneNode(&Scene);
			FFrameCounts C;
			try
			{
				C = Frame.DrawView(L.Device, &Scene, Walk.Camera, Route, false);
			}
			catch (const FCriticalError&)
			{
				// The frame is closed and tracing stopped before leaving, since the other route
				// uses the same device.
				L.Device->Unlock(0);
				Platform::SetTraceFlags(Platform::TraceOff);
				State.SkipWithError("this build of the device draws no complex surfaces");
				return;
			}
			Frame.DrawStatusBar(L.Device, &Scene, "MAP01");
			L.Device->Unlock(1);
			Surfaces += C.Surfaces;
			Polys += C.Polys;
			Calls += (double)Platform::TotalCallCount();
			Drawn++;
			Walk.Step();
		}
	}
	Platform::SetTraceFlags(Platform::TraceOff);
	// Rates follow real time on llvmpipe and processor time on the no-op driver.
	State.counters["frames_per_second"] = benchmark::Counter(Drawn, benchmark::Counter::kIsRate);
	// The inverted rate is time per frame: 180 frames in 3.6 seconds give 50 per second and 0.02
	// seconds each.
	State.counters["seconds_per_frame"] = benchmark::Counter(Drawn, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	State.counters["surfaces_per_frame"] = Surfaces / Drawn;
	State.counters["polygons_per_frame"] = Polys / Drawn;
	State.counters["gl_calls_per_frame"] = Calls / Drawn;
}

const char* DriverName()
{
	// Only the variable's presence counts, so even GALLIUM_NOOP=0 selects "noop".
	return std::getenv("GALLIUM_NOOP") ? "noop" : "llvmpipe";
}

} // namespace

int main(int argc, char** argv)
{
	const std::string Driver = DriverName();
	const bool Noop = Driver == "noop";
	for (auto Route : { ROUTE_Complex, ROUTE_Gouraud })
	{
		auto* B = benchmark::RegisterBenchmark(("BM_Map01Walk/" + std::string(Route == ROUTE_Complex ? "complex/" : "meshes/") + Driver).c_str(),
		                                       BM_Map01Walk, Route);
		// The count is fixed at 3, so a full run draws 3 x 60 = 180 frames.
		B->Unit(benchmark::kMillisecond)->Iterations(3);
		if (!Noop)
			B->UseRealTime();
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
