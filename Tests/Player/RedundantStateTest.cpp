/*=============================================================================
	RedundantStateTest.cpp: the device's redundant state calls in a steady
	frame of the player's scene and of the level, held at their counts.

	The frames are made as bench_frame makes them (800x600 on the mesa
	profile, detail textures and compressed textures on, three warm frames,
	the engine's calls of one frame recorded and replayed), and the GL stream
	of the second of two steady replays is counted by the GL-stream library.
	A change that sends more state again than today fails here; one that
	sends less lowers the bound.
=============================================================================*/

#include "GLStream.h"
#include "KorvennaFixture.h"
#include "LevelFrame.h"
#include "Scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace
{

using namespace GLStream;

class RedundantStateTest : public KorvennaTest
{
protected:
	RedundantStateTest()
	{
		WindowX = 800;
		WindowY = 600;
	}

	bool InitFrameDevice()
	{
		Device->DetailTexturesEnabled = 1;
		Device->UseS3TC = 1;
		if (!InitDevice())
			return false;
		Viewport->Actor->ViewMode = VIEWMODE_Perspective;
		Viewport->Actor->FieldOfView = 90.f;
		return true;
	}

	// Three warm frames on the device, then one recorded; the recorded frame
	// replayed three times more so that every texture and array is steady.
	void RecordFrame(const std::function<void(URenderDevice*)>& Draw)
	{
		for (INT i = 0; i < 3; i++)
			Draw(Device);
		Draw(&Recorder);
		Recorder.Finish();
		for (INT i = 0; i < 3; i++)
			Replay(Device, Recorder.Calls);
	}

	FFrameCounts Count()
	{
		std::vector<FGLCall> Calls[2];
		std::vector<FCapturedDraw> Draws;
		const FFrameCounts Counts = RecordSteadyFrames(Device, Recorder.Calls, Calls, Draws);
		GDraws = nullptr;
		return Counts;
	}

	static std::string ByName(const FFrameCounts& Counts)
	{
		std::string S;
		for (const auto& KV : Counts.RedundantByName)
		{
			char Line[96];
			std::snprintf(Line, sizeof(Line), "\n  %s %ld", KV.first.c_str(), KV.second);
			S += Line;
		}
		return S;
	}

	FRecordingDevice Recorder;
};

// The counts bench_frame reports on llvmpipe, which the tests run on.
constexpr long SceneRedundantCalls = 74;
constexpr long LevelRedundantCalls = 28;

TEST_F(RedundantStateTest, SceneFrameSendsNoMoreRedundantStateThanToday)
{
	ASSERT_TRUE(InitFrameDevice());
	FScene Scene(Device, Viewport, VIEWMODE_Perspective, "", false, WindowX, WindowY, &Platform::DriverProcAddress);
	TCHAR Stats[512] = {};
	std::string StatsLine;
	// The warm frames without statistics, the recorded one with the line
	// they leave, as the player shows it.
	INT Drawn = 0;
	RecordFrame([&](URenderDevice* D)
	{
		if (Drawn++ == 3)
		{
			Device->GetStats(Stats);
			StatsLine = appToAnsi(Stats);
		}
		Scene.DrawFrame(D, 1.f, 0.2f, StatsLine);
	});
	const FFrameCounts Counts = Count();
	EXPECT_GT(Counts.StateCalls, 0);
	EXPECT_LE(Counts.Redundant, SceneRedundantCalls) << ByName(Counts);
}

TEST_F(RedundantStateTest, LevelFrameSendsNoMoreRedundantStateThanToday)
{
	const char* Path = std::getenv("KORVENNA_WAD");
	Level::FWad Wad;
	Level::FMap Map;
	Level::FTextureSet Textures;
	std::string Error;
	if (!Wad.LoadFile(Path ? Path : "../cache/freedoom/freedoom2.wad", Error))
		GTEST_SKIP() << "the Freedoom WAD is not in the build's cache (./run fetches it): " << Error;
	ASSERT_TRUE(Level::LoadMap(Wad, "MAP01", Map, Error)) << Error;
	ASSERT_TRUE(Textures.Load(Wad, Error)) << Error;
	ASSERT_TRUE(InitFrameDevice());
	Level::OpenDoors(Map);
	Level::FWorld World;
	World.Build(Map, Textures);
	Level::FLevelFrame Frame(World, Textures);
	Level::FCameraWalk Walk(World);
	// MAP01 from the player start with the status bar.
	RecordFrame([&](URenderDevice* D)
	{
		D->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
		FSceneNode Node;
		std::memset(&Node, 0, sizeof(Node));
		Node.SetView(Viewport, 0, 0, WindowX, WindowY, 90.f);
		Level::SetCamera(Node, Walk.Camera);
		D->SetSceneNode(&Node);
		Frame.DrawView(D, &Node, Walk.Camera, Level::ROUTE_Complex, false);
		Frame.DrawStatusBar(D, &Node, "MAP01");
		D->Unlock(1);
	});
	const FFrameCounts Counts = Count();
	EXPECT_GT(Counts.StateCalls, 0);
	EXPECT_LE(Counts.Redundant, LevelRedundantCalls) << ByName(Counts);
}

} // namespace
