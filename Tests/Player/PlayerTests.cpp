/*=============================================================================
	PlayerTests.cpp: command lines the player must refuse with one clear
	line and a non-zero exit status instead of running on defaults or
	aborting.
=============================================================================*/

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{

struct FRun { int Status; std::string Output; };

// Runs the player with Args in a scratch directory; stdout and stderr together.
FRun RunPlayer(const std::string& Args)
{
	const std::string Cmd = "cd \"${TMPDIR:-/tmp}\" && \"" KV_PLAYER_PATH "\" " + Args + " 2>&1";
	FRun R{ -1, "" };
	FILE* P = popen(Cmd.c_str(), "r");
	if (!P)
		return R;
	char Buffer[4096];
	size_t N;
	while ((N = fread(Buffer, 1, sizeof(Buffer), P)) > 0)
		R.Output.append(Buffer, N);
	const int Raw = pclose(P);
	R.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 128 + (WIFSIGNALED(Raw) ? WTERMSIG(Raw) : 0);
	return R;
}

struct FRefusal { const char* Name; const char* Args; int Status; const char* Line; };

class PlayerRefusalTest : public ::testing::TestWithParam<FRefusal> {};

TEST_P(PlayerRefusalTest, RefusesWithOneClearLine)
{
	const FRefusal& C = GetParam();
	const FRun R = RunPlayer(C.Args);
	EXPECT_EQ(R.Status, C.Status) << R.Output;
	EXPECT_NE(R.Output.find(C.Line), std::string::npos) << R.Output;
}

INSTANTIATE_TEST_SUITE_P(Lines, PlayerRefusalTest, ::testing::Values(
	FRefusal{ "window_beyond_the_display", "scene --size 99999x99999 --frames 1", 1,
	          "Could not set the requested resolution or create an OpenGL context." },
	FRefusal{ "frames_not_a_number", "scene --frames abc", 2, "korvenna: --frames wants a number of frames of 1 or more, not abc" },
	FRefusal{ "frames_negative", "scene --frames -5", 2, "korvenna: --frames wants a number of frames of 1 or more, not -5" },
	FRefusal{ "debugbits_not_a_number", "scene --debugbits x1", 2, "korvenna: --debugbits wants a number of 0 or more, not x1" },
	FRefusal{ "pick_negative", "level --editor --pick -1,5 --frames 1", 2, "korvenna: --pick wants X,Y inside the window, not -1,5\n" },
	FRefusal{ "pick_right_of_the_window", "level --editor --size 320x240 --pick 320,5 --frames 1", 2,
	          "korvenna: --pick wants X,Y inside the window, not 320,5 (the window is 320x240)" },
	FRefusal{ "pick_below_the_window", "level --editor --pick 5,600 --frames 1", 2,
	          "korvenna: --pick wants X,Y inside the window, not 5,600 (the window is 800x600)" },
	FRefusal{ "pick_with_more_after_it", "level --editor --pick 5,6,7 --frames 1", 2, "korvenna: --pick wants X,Y inside the window, not 5,6,7" },
	FRefusal{ "unknown_key", "scene --frames 1 --set NoSuchKey=1", 1, "korvenna: warning: --set NoSuchKey=1: the device has no key NoSuchKey" }),
	[](const testing::TestParamInfo<FRefusal>& I) { return std::string(I.param.Name); });

TEST(PlayerTest, KnownKeysAndTheExtraKeysAreAccepted)
{
	const FRun R = RunPlayer("info --set UseSSE=False --set debugbits=0 --set Brightness=5 --set DoPrecache=True --set UseFilterSGIS=1");
	EXPECT_EQ(R.Status, 0) << R.Output;
	EXPECT_EQ(R.Output.find("warning: --set"), std::string::npos) << R.Output;
	// The device says what became of the earlier keys.
	EXPECT_NE(R.Output.find("Earlier key DoPrecache=True read as UsePrecache=True"), std::string::npos) << R.Output;
}

} // namespace
