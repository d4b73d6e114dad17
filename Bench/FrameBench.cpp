/*=============================================================================
	FrameBench.cpp: the player's scene as a steady frame at 800x600, against
	the ideal submission of the same frame.

	The scene's frame is recorded once through a recording device (the
	player's own work, transforming and lighting meshes and refreshing the
	room, happens there) and replayed on the real device, so the time taken
	is the device's and the driver's alone. A replay with every GL entry
	point of the device hooked records the GL stream (GLStream.h): an analyser
	replays its state to count the redundant state calls, and builds the
	ideal submission from it (the stream regrouped into runs of equal state
	in the original order, each run one draw from client arrays, only the
	state that differs sent). Heap allocations made by the device's own code
	(not by the driver) are counted over a frame.

	Run without a driver named, the program runs itself twice: under Mesa's
	no-op driver (GALLIUM_NOOP=1, CPU time per frame) and on llvmpipe (frames
	per second; the pictures of the device and of the ideal are compared).
	--set Key=Value (repeatable) sets a device setting as an ini line would;
	KV_FRAME_DUMP=PREFIX writes both pictures and the ideal's calls;
	--capture=FILE writes the timed frame as the device's capture recorder
	records it (for bench_independent_ideal).
=============================================================================*/

#include "BenchDevice.h"
#include "GLStream.h"
#include "LevelFrame.h"
#include "Scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

/*-----------------------------------------------------------------------------
	Allocation counting: every malloc and operator new of the process, counted
	only while a device operation runs and the driver is not being called.
-----------------------------------------------------------------------------*/

namespace
{
	bool GCountAllocs = false;
	long GDeviceAllocs = 0;
	inline void NoteAlloc()
	{
		if (GCountAllocs && GLStream::GInDriver == 0 && GLStream::GInBench == 0)
			++GDeviceAllocs;
	}
}

extern "C" void* malloc(size_t N) { NoteAlloc(); return __libc_malloc(N); }
extern "C" void* calloc(size_t A, size_t B) { NoteAlloc(); return __libc_calloc(A, B); }
extern "C" void* realloc(void* P, size_t N) { NoteAlloc(); return __libc_realloc(P, N); }
extern "C" void free(void* P) { __libc_free(P); }

namespace
{

using namespace GLStream;

/*-----------------------------------------------------------------------------
	The benchmark set-up: one device, the scene, the recorded frame, the
	analysis and the ideal frame, made once per process.
-----------------------------------------------------------------------------*/

struct FFrameSetup;
void ComparePictures(FFrameSetup& S);
std::vector<uint8_t> DevicePicture(FFrameSetup& S);
long CountDiffering(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B);
bool GNoop = false;
bool GLevel = false;   // the level's frame instead of the scene's
// The walk's frame the level's is taken from: 0 is the player start.
constexpr INT MidWalkFrame = 50;
INT GWalkFrame = 0;
std::vector<std::string> GSettings;   // --set Key=Value
std::string GCaptureFile;             // --capture=FILE
// --batch-surfaces: the device holds surfaces back (BatchSurfaces), timed
// against the ideal of the call lists it sends without the setting.
bool GBatchSurfaces = false;
bool GS3TCSet = false;

struct FFrameSetup
{
	UOpenGLRenderDevice* Device = nullptr;
	UViewport* Viewport = nullptr;
	std::unique_ptr<FScene> Scene;
	// The level: MAP01 of Freedoom 2 from the player start, its surfaces as
	// complex surfaces, with the status bar.
	Level::FWad Wad;
	Level::FMap Map;
	Level::FTextureSet Textures;
	Level::FWorld World;
	std::unique_ptr<Level::FLevelFrame> LevelFrame;
	std::unique_ptr<Level::FCameraWalk> Walk;
	FRecordingDevice Recorder;
	std::vector<FGLCall> Calls[2];
	std::vector<FCapturedDraw> Draws;
	FFrameCounts Counts;
	long TraceCalls = 0;
	long TraceDraws = 0;   // the device's draw calls as the trace counts them
	long DeviceAllocs = 0;
	FIdealFrame Ideal, First;   // the steady ideal frame, and the one that leads to it
	FIdealBuilder Builder;
	std::string Error;
	INT MaxPictureDiff = -1;
	double PictureDiffShare = 0;
	std::vector<uint8_t> DeviceBefore;   // the device's picture before the ideal's
	long DeviceRedrawDiff = -1;          // channels of the device's later picture that differ from it

	void DrawLevelFrame(URenderDevice* D);

	FFrameSetup()
	{
		const INT W = 800, H = 600;
		Platform::ResetForTest();
		Platform::DriverProfile Profile;
		Platform::ParseDriverProfile("mesa", Profile, Error);
		Platform::SetDriverProfile(Profile);
		appInit(TEXT("-nolog -silent"));
		// Settings from the command line (--set Key=Value), as ini lines.
		std::string Ini = "[Korvenna.OpenGLRenderDevice]\n";
		for (const std::string& S : GSettings)
			Ini += S + "\n";
		Device = ConstructBenchDevice(Ini);
		Viewport = new UViewport(W, H);
		if (!Device)
		{
			Error = "no device class";
			return;
		}
		Device->DetailTexturesEnabled = 1;
		// Compressed textures are part of the scene, as the player shows it.
		if (!GS3TCSet)
			Device->UseS3TC = 1;
		if (!Device->Init(Viewport, W, H, 4, 0))
		{
			Error = "Init failed";
			Device = nullptr;
			return;
		}
		Viewport->Actor->ViewMode = VIEWMODE_Perspective;
		Viewport->Actor->FieldOfView = 90.f;
		if (GLevel)
		{
			const char* Path = std::getenv("KORVENNA_WAD");
			if (!Wad.LoadFile(Path ? Path : "build/cache/freedoom/freedoom2.wad", Error) || !Level::LoadMap(Wad, "MAP01", Map, Error) ||
			    !Textures.Load(Wad, Error))
			{
				Error = "no level: " + Error;
				Device = nullptr;
				return;
			}
			Level::OpenDoors(Map);
			World.Build(Map, Textures);
			LevelFrame.reset(new Level::FLevelFrame(World, Textures));
			Walk.reset(new Level::FCameraWalk(World));
			for (INT i = 0; i < GWalkFrame; i++)
				Walk->Step();
			for (INT i = 0; i < 3; i++)
				DrawLevelFrame(Device);
			DrawLevelFrame(&Recorder);
		}
		else
		{
			Scene.reset(new FScene(Device, Viewport, VIEWMODE_Perspective, "", false, W, H, &Platform::DriverProcAddress));
			// Warm frames: every texture uploaded, then a statistics line as the player shows it.
			TCHAR Stats[512] = {};
			for (INT i = 0; i < 3; i++)
				Scene->DrawFrame(Device, 1.f, 0.2f, "");
			Device->GetStats(Stats);
			const std::string StatsLine = appToAnsi(Stats);
			Scene->DrawFrame(&Recorder, 1.f, 0.2f, StatsLine);
		}
		Recorder.Finish();
		for (INT i = 0; i < 3; i++)
			Replay(Device, Recorder.Calls);

		// The GL stream of two steady frames; the second is analysed.
		Counts = RecordSteadyFrames(Device, Recorder.Calls, Calls, Draws);

		if (const char* Dump = std::getenv("KV_FRAME_DUMP"))
		{
			// The device's GL calls of the analysed frame, by name.
			FILE* F = std::fopen((std::string(Dump) + "-device-calls.txt").c_str(), "w");
			for (const FGLCall& C : Calls[1])
				std::fprintf(F, "%s%s\n", C.Name, C.Part ? " (part)" : "");
			std::fclose(F);
		}

		// The ideal frame: built once from an empty record (what it then sent
		// carries over), then again, which is the steady frame timed.
		FAnalyser StartState;
		CountFrame(Calls[0], StartState);
		std::vector<FCapturedDraw> DrawsCopy = Draws;
		Builder.Start(First);
		Builder.Build(Calls[1], DrawsCopy, StartState, First, true);
		FAnalyser StartState2 = StartState;
		CountFrame(Calls[1], StartState2);
		Builder.Build(Calls[1], Draws, StartState2, Ideal, true);
		GDraws = nullptr;

		if (GBatchSurfaces)
		{
			// The ideal stays that of today's call lists. A SetRes to the
			// same size keeps the context and its textures and makes the store.
			Device->BatchSurfaces = 1;
			Device->SetRes(W, H, 4, 0);
			for (INT i = 0; i < 3; i++)
				Replay(Device, Recorder.Calls);
		}

		if (!GNoop)
		{
			// The pictures, device and ideal. The ideal leaves GL state the
			// device does not know of (its own array pointers among them), so
			// the device starts again after it in a new context: a SetRes to
			// the same size would keep the context, and the device would go
			// on drawing from the ideal's arrays. Its picture then must be
			// the one it drew before.
			ComparePictures(*this);
			Device->UnsetRes();
			Device->SetRes(W, H, 4, 0);
			for (INT i = 0; i < 3; i++)
				Replay(Device, Recorder.Calls);
			DeviceRedrawDiff = CountDiffering(DevicePicture(*this), DeviceBefore);
		}

		// Heap allocations made by the device itself in a frame.
		InstallHooks();
		GDeviceAllocs = 0;
		GCountAllocs = true;
		Replay(Device, Recorder.Calls);
		GCountAllocs = false;
		DeviceAllocs = GDeviceAllocs;
		RemoveHooks();

		// Calls per frame as the layer's trace counts them.
		Platform::ClearTrace();
		Platform::SetTraceFlags(Platform::TraceCount);
		Replay(Device, Recorder.Calls);
		Platform::SetTraceFlags(Platform::TraceOff);
		TraceCalls = (long)Platform::TotalCallCount();
		for (const char* Draw : { "glDrawArrays", "glMultiDrawArraysEXT", "glDrawElements", "glBegin" })
			TraceDraws += (long)Platform::CallCount(Draw);
		Platform::ClearTrace();
	}
};

void FFrameSetup::DrawLevelFrame(URenderDevice* D)
{
	D->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
	FSceneNode Node;
	std::memset(&Node, 0, sizeof(Node));
	Node.SetView(Viewport, 0, 0, 800, 600, 90.f);
	Level::SetCamera(Node, Walk->Camera);
	D->SetSceneNode(&Node);
	LevelFrame->DrawView(D, &Node, Walk->Camera, Level::ROUTE_Complex, false);
	LevelFrame->DrawStatusBar(D, &Node, "MAP01");
	D->Unlock(1);
}

FFrameSetup& Setup()
{
	static FFrameSetup S;
	return S;
}

void BM_SceneFrame_Device(benchmark::State& State)
{
	FFrameSetup& S = Setup();
	if (!S.Device)
	{
		State.SkipWithError(S.Error.c_str());
		return;
	}
	for (auto _ : State)
		Replay(S.Device, S.Recorder.Calls);
	State.counters["GLcalls"] = (double)S.TraceCalls;
	State.counters["draws"] = (double)S.Counts.Draws;
	State.counters["redundant"] = (double)S.Counts.Redundant;
	State.counters["allocs"] = (double)S.DeviceAllocs;
}

// The ideal frame, drawing from vertices written once (Write false), or
// writing them into its arrays every frame first, as the device must.
void IdealFrame(benchmark::State& State, bool Write)
{
	FFrameSetup& S = Setup();
	if (!S.Device)
	{
		State.SkipWithError(S.Error.c_str());
		return;
	}
	// The device's frames leave their own state: the ideal's first frame
	// sends what it needs from nothing, the timed ones only what differs.
	// The vertices as built, to see that no driver wrote into them.
	auto Vertices = [&S]()
	{
		std::vector<uint8_t> V;
		for (const FIdealArray& A : S.Builder.Arrays)
			V.insert(V.end(), A.Data.begin() + std::min(A.Data.size(), (size_t)LeadVertices * A.Stride), A.Data.end());
		return V;
	};
	const std::vector<uint8_t> Built = Vertices();
	S.First.Run();
	for (auto _ : State)
		S.Ideal.Run(Write);
	if (Vertices() != Built)
		State.SkipWithError("the driver wrote into the ideal's vertex arrays");
	State.counters["GLcalls"] = (double)S.Ideal.Calls;
	State.counters["draws"] = (double)S.Ideal.Draws;
}

void BM_SceneFrame_Ideal(benchmark::State& State) { IdealFrame(State, false); }
void BM_SceneFrame_IdealWriting(benchmark::State& State) { IdealFrame(State, true); }

/*-----------------------------------------------------------------------------
	One interleaved run: device and ideal frames taken in turn, each timed
	alone, so neither runs with the caches and branch history of a long
	series of its own frames. The ideal draws in a context of its own that
	shares the device's textures: neither disturbs the GL state the other
	relies on, and the context switches are not timed.
-----------------------------------------------------------------------------*/

struct FInterleaved
{
	INT Rounds = 0;
	double Device = 0, Ideal = 0, Writing = 0;   // medians, microseconds
	std::string Error;
};

FInterleaved RunInterleaved(FFrameSetup& S, double Seconds)
{
	typedef UOpenGLRenderDevice U;
	FInterleaved Out;
	const HDC DC = S.Device->m_hDC;
	const HGLRC DeviceRC = S.Device->m_hRC;
	const HGLRC IdealRC = U::wglCreateContext(DC);
	if (!IdealRC || !U::wglShareLists(DeviceRC, IdealRC) || !U::wglMakeCurrent(DC, IdealRC))
	{
		Out.Error = "no second context for the ideal";
		if (IdealRC)
			U::wglDeleteContext(IdealRC);
		U::wglMakeCurrent(DC, DeviceRC);
		return Out;
	}
	// The state the device's SetRes leaves, which the recorded frames take
	// for granted.
	U::glEnable(GL_DEPTH_TEST);
	U::glShadeModel(GL_SMOOTH);
	U::glEnable(GL_TEXTURE_2D);
	U::glAlphaFunc(GL_GREATER, 0.5f);
	U::glDepthMask(GL_TRUE);
	U::glDepthFunc(GL_LEQUAL);
	U::glPolygonOffset(-1.0f, -1.0f);
	U::glBlendFunc(GL_ONE, GL_ZERO);
	U::glDisable(GL_BLEND);
	U::glEnable(GL_DITHER);
	// The ideal of this context, from nothing sent and then steady.
	FIdealBuilder Builder;
	FIdealFrame First, Steady;
	FAnalyser Start;
	GDraws = &S.Draws;
	CountFrame(S.Calls[0], Start);
	std::vector<FCapturedDraw> Draws1 = S.Draws, Draws2 = S.Draws;
	Builder.Start(First);
	Builder.Build(S.Calls[1], Draws1, Start, First, true);
	FAnalyser Start2 = Start;
	CountFrame(S.Calls[1], Start2);
	Builder.Build(S.Calls[1], Draws2, Start2, Steady, true);
	GDraws = nullptr;
	First.Run();
	Steady.Run();

	typedef std::chrono::steady_clock FClock;
	auto Micro = [](FClock::time_point A, FClock::time_point B) { return std::chrono::duration<double, std::micro>(B - A).count(); };
	std::vector<double> Device, Ideal, Writing;
	const FClock::time_point End = FClock::now() + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Seconds));
	while (FClock::now() < End || Device.size() < 10)
	{
		for (INT Write = 0; Write < 2; Write++)
		{
			U::wglMakeCurrent(DC, DeviceRC);
			FClock::time_point T0 = FClock::now();
			Replay(S.Device, S.Recorder.Calls);
			FClock::time_point T1 = FClock::now();
			Device.push_back(Micro(T0, T1));
			U::wglMakeCurrent(DC, IdealRC);
			T0 = FClock::now();
			Steady.Run(Write != 0);
			T1 = FClock::now();
			(Write ? Writing : Ideal).push_back(Micro(T0, T1));
		}
	}
	U::wglMakeCurrent(DC, DeviceRC);
	U::wglDeleteContext(IdealRC);
	auto Median = [](std::vector<double> V)
	{
		std::sort(V.begin(), V.end());
		return V[V.size() / 2];
	};
	Out.Rounds = (INT)Ideal.size();
	Out.Device = Median(Device);
	Out.Ideal = Median(Ideal);
	Out.Writing = Median(Writing);
	return Out;
}

typedef void (APIENTRY* TReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

// The device's frame, read back before the swap (the device leaves its
// frame in the back buffer when it does not present).
std::vector<uint8_t> DevicePicture(FFrameSetup& S)
{
	std::vector<uint8_t> A(800 * 600 * 4);
	Replay(S.Device, S.Recorder.Calls, false);
	Driver<TReadPixels>("glReadPixels")(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, A.data());
	return A;
}

long CountDiffering(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B)
{
	long N = 0;
	for (size_t i = 0; i < A.size() && i < B.size(); i++)
		N += A[i] != B[i];
	return N;
}

// The device's picture and the ideal's, read back before the swap.
void ComparePictures(FFrameSetup& S)
{
	auto ReadPixels = Driver<TReadPixels>("glReadPixels");
	const INT W = 800, H = 600;
	std::vector<uint8_t> A = DevicePicture(S), B(W * H * 4);
	S.DeviceBefore = A;
	// The ideal from nothing sent, so it sends all the state it depends on.
	FIdealFrame NoSwap;
	FIdealBuilder Fresh;
	FAnalyser Start;
	GDraws = &S.Draws;
	CountFrame(S.Calls[0], Start);
	std::vector<FCapturedDraw> Draws = S.Draws;
	Fresh.Start(NoSwap);
	Fresh.Build(S.Calls[1], Draws, Start, NoSwap, false);
	GDraws = nullptr;
	if (std::getenv("KV_FRAME_DUMP"))
		Platform::SetTraceFlags(Platform::TraceAll);
	NoSwap.Run();
	if (std::getenv("KV_FRAME_DUMP"))
	{
		Platform::SetTraceFlags(Platform::TraceOff);
		FILE* F = std::fopen((std::string(std::getenv("KV_FRAME_DUMP")) + "-ideal.txt").c_str(), "w");
		for (const std::string& L : Platform::TraceLines())
			std::fprintf(F, "%s\n", L.c_str());
		for (const Platform::DebugMessage& M : Platform::DebugErrors())
			std::fprintf(F, "error: %s\n", M.Text.c_str());
		std::fclose(F);
		Platform::ClearTrace();
	}
	ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, B.data());
	if (const char* Dump = std::getenv("KV_FRAME_DUMP"))
	{
		// Both pictures as PPM files, for a look at what differs.
		for (INT k = 0; k < 2; k++)
		{
			FILE* F = std::fopen((std::string(Dump) + (k ? "-ideal.ppm" : "-device.ppm")).c_str(), "wb");
			if (!F)
				continue;
			std::fprintf(F, "P6 %d %d 255\n", W, H);
			const std::vector<uint8_t>& P = k ? B : A;
			for (INT y = H - 1; y >= 0; y--)
				for (INT x = 0; x < W; x++)
					std::fwrite(&P[(y * W + x) * 4], 1, 3, F);
			std::fclose(F);
		}
	}
	INT Max = 0;
	long Differ = 0;
	for (size_t i = 0; i < A.size(); i++)
	{
		const INT D = std::abs((INT)A[i] - (INT)B[i]);
		Max = std::max(Max, D);
		Differ += D != 0;
	}
	S.MaxPictureDiff = Max;
	S.PictureDiffShare = 100.0 * Differ / A.size();
}

// Collects the two runs' times for the ratio printed at the end.
class FRatioReporter : public benchmark::ConsoleReporter
{
public:
	double DeviceTime = 0, IdealTime = 0, WritingTime = 0;
	void ReportRuns(const std::vector<Run>& Runs) override
	{
		ConsoleReporter::ReportRuns(Runs);
		// With repetitions the median stands for the run; otherwise the one run.
		for (const Run& R : Runs)
		{
			if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "median")
				continue;
			const std::string Name = R.benchmark_name();
			if (Name.find("Frame_Device") != std::string::npos)
				DeviceTime = R.GetAdjustedRealTime();
			else if (Name.find("Frame_IdealWriting") != std::string::npos)
				WritingTime = R.GetAdjustedRealTime();
			else if (Name.find("Frame_Ideal") != std::string::npos)
				IdealTime = R.GetAdjustedRealTime();
		}
	}
};

} // namespace

int main(int argc, char** argv)
{
	// Without a frame or a driver named, run each: the scene, then the
	// level; each on the no-op driver first, then on llvmpipe.
	std::string Mode, Source;
	for (int i = 1; i < argc; i++)
	{
		if (!std::strncmp(argv[i], "--frame-driver=", 15))
			Mode = argv[i] + 15;
		else if (!std::strncmp(argv[i], "--frame=", 8))
			Source = argv[i] + 8;
		else if (!std::strncmp(argv[i], "--walk-frame=", 13))
			GWalkFrame = std::max(0, std::atoi(argv[i] + 13));
		else if (!std::strncmp(argv[i], "--capture=", 10))
			GCaptureFile = argv[i] + 10;
		else if (!std::strcmp(argv[i], "--batch-surfaces"))
			GBatchSurfaces = true;
	}
	if (Mode.empty() || Source.empty())
	{
		std::string Rest;
		for (int i = 1; i < argc; i++)
			Rest += std::string(" '") + argv[i] + "'";
		const std::string Self = std::string("'") + argv[0] + "'";
		int Failed = 0;
		for (const char* F : { "scene", "level", "level-walk" })
			for (const char* M : { "noop", "llvmpipe" })
			{
				if ((!Source.empty() && Source != F) || (!Mode.empty() && Mode != M))
					continue;
				const std::string Env = std::string(M) == "noop" ? "GALLIUM_NOOP=1 " : "env -u GALLIUM_NOOP ";
				Failed |= std::system((Env + Self + (Mode.empty() ? std::string(" --frame-driver=") + M : "") +
				                       (Source.empty() ? std::string(" --frame=") + F : "") + Rest).c_str());
			}
		return Failed != 0;
	}
	GNoop = Mode == "noop";
	GLevel = Source == "level" || Source == "level-walk";
	if (Source != "level-walk")
		GWalkFrame = 0;
	else if (!GWalkFrame)
		GWalkFrame = MidWalkFrame;
	if (!GNoop && Mode != "llvmpipe")
	{
		std::fprintf(stderr, "--frame-driver is noop or llvmpipe\n");
		return 2;
	}
	if (!GLevel && Source != "scene")
	{
		std::fprintf(stderr, "--frame is scene, level or level-walk\n");
		return 2;
	}
	// The driver as named, whatever the environment says: Mesa reads this
	// when the first display opens, which is after this point.
	if (GNoop)
		setenv("GALLIUM_NOOP", "1", 1);
	else
		unsetenv("GALLIUM_NOOP");
	std::vector<char*> Args;
	for (int i = 0; i < argc; i++)
	{
		if (!std::strcmp(argv[i], "--set") && i + 1 < argc)
		{
			GSettings.push_back(argv[++i]);
			GS3TCSet |= GSettings.back().rfind("UseS3TC=", 0) == 0;
		}
		else if (std::strncmp(argv[i], "--frame-driver=", 15) && std::strncmp(argv[i], "--frame=", 8) && std::strncmp(argv[i], "--walk-frame=", 13) &&
		         std::strncmp(argv[i], "--capture=", 10) && std::strcmp(argv[i], "--batch-surfaces"))
			Args.push_back(argv[i]);
	}
	int Argc = (int)Args.size();
	if (GLevel)
		std::printf("MAP01 frame %d of the walk (%s)", GWalkFrame, GWalkFrame ? "mid-walk" : "the player start");
	else
		std::printf("Scene frame");
	std::printf(" at 800x600 on %s", GNoop ? "the no-op driver (GALLIUM_NOOP=1): time is CPU" : "llvmpipe");
	for (const std::string& S : GSettings)
		std::printf(", %s", S.c_str());
	if (GBatchSurfaces)
		std::printf(", the device with BatchSurfaces against the ideal of the call lists without it");
	std::printf("\n");
	// Ahead of the library's context lines on standard error, in a log too.
	std::fflush(stdout);
	const std::string Name = GLevel ? (GWalkFrame ? "LevelWalkFrame" : "LevelFrame") : "SceneFrame";
	benchmark::RegisterBenchmark((Name + "_Device").c_str(), BM_SceneFrame_Device)->Unit(benchmark::kMicrosecond)->MinTime(GNoop ? 0.5 : 1.0);
	benchmark::RegisterBenchmark((Name + "_Ideal").c_str(), BM_SceneFrame_Ideal)->Unit(benchmark::kMicrosecond)->MinTime(GNoop ? 0.5 : 1.0);
	benchmark::RegisterBenchmark((Name + "_IdealWriting").c_str(), BM_SceneFrame_IdealWriting)->Unit(benchmark::kMicrosecond)->MinTime(GNoop ? 0.5 : 1.0);
	benchmark::Initialize(&Argc, Args.data());
	FRatioReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	FFrameSetup& S = Setup();
	if (!S.Device && GLevel && S.Error.rfind("no level", 0) == 0)
	{
		// The level needs Freedoom's WAD (./run fetches it).
		std::printf("%s\n\n", S.Error.c_str());
		return 0;
	}
	if (!S.Device)
		return 1;
	if (!GCaptureFile.empty())
	{
		// The frame once more, recorded by the device itself.
		S.Device->Exec(*FString::Printf(TEXT("DGL CAPTURE 1 %s"), appFromAnsi(GCaptureFile.c_str())), *GLog);
		Replay(S.Device, S.Recorder.Calls);
		std::printf("the frame captured to %s\n", GCaptureFile.c_str());
	}
	long Surfaces = 0;
	for (const FRecordedCall& R : S.Recorder.Calls)
		Surfaces += R.Kind == FRecordedCall::KSurface;
	long IdealVertices = 0;
	for (const FIdealRun& R : S.Ideal.Runs)
		IdealVertices += R.Count;
	std::printf("\nper frame: %ld complex surfaces; device %ld GL calls (%ld state calls, %ld redundant), %ld draws, %ld heap allocations in the device; "
	            "ideal %ld GL calls, %d draws, %ld vertices\n",
	            Surfaces, S.TraceCalls, S.Counts.StateCalls, S.Counts.Redundant, S.Counts.Draws, S.DeviceAllocs, S.Ideal.Calls, S.Ideal.Draws, IdealVertices);
	std::printf("the device sends %ld draw calls a frame (glDrawArrays, glMultiDrawArraysEXT, glDrawElements, glBegin)%s\n", S.TraceDraws,
	            GBatchSurfaces ? "; with --batch-surfaces the state calls, redundant calls and draws above are those of the call lists without the setting" : "");
	for (const auto& KV : S.Counts.RedundantByName)
		std::printf("  redundant %-28s %ld\n", KV.first.c_str(), KV.second);
	if (S.MaxPictureDiff >= 0)
		std::printf("ideal picture against the device's: %.3f%% of channels differ, by at most %d\n", S.PictureDiffShare, S.MaxPictureDiff);
	if (S.DeviceRedrawDiff > 0)
	{
		std::printf("the device's picture after the ideal's differs from its first in %ld channels: its figures are not of this frame\n", S.DeviceRedrawDiff);
		return 1;
	}
	if (GNoop && Reporter.IdealTime > 0)
	{
		const FInterleaved I = RunInterleaved(S, 2.0);
		if (!I.Error.empty())
			std::printf("interleaved run: %s\n", I.Error.c_str());
		else
			std::printf("interleaved, %d rounds (medians): device %.1f us, ideal %.1f us, ideal writing its vertices %.1f us: "
			            "device / ideal %.2f, device / ideal writing %.2f\n",
			            I.Rounds, I.Device, I.Ideal, I.Writing, I.Device / I.Ideal, I.Device / I.Writing);
	}
	if (Reporter.IdealTime > 0)
	{
		// Frames per second from the wall-clock time (the rendering runs in
		// llvmpipe's threads, so the CPU time of this one says little).
		const double Scale = 1e6;  // the benchmarks report microseconds
		if (GNoop)
			std::printf("device %.1f us, ideal %.1f us, ideal writing its vertices %.1f us per frame: "
			            "device / ideal %.2f, device / ideal writing %.2f\n\n",
			            Reporter.DeviceTime, Reporter.IdealTime, Reporter.WritingTime,
			            Reporter.DeviceTime / Reporter.IdealTime, Reporter.DeviceTime / Reporter.WritingTime);
		else
			std::printf("device %.1f fps, ideal %.1f fps, ideal writing its vertices %.1f fps: ideal / device %.2f, ideal writing / device %.2f\n\n",
			            Scale / Reporter.DeviceTime, Scale / Reporter.IdealTime, Scale / Reporter.WritingTime,
			            Reporter.DeviceTime / Reporter.IdealTime, Reporter.DeviceTime / Reporter.WritingTime);
	}
	return 0;
}
