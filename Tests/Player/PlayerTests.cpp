/*=============================================================================
	PlayerTests.cpp: command lines the player must refuse with one clear
	line and a non-zero exit status instead of running on defaults or
	aborting.
=============================================================================*/

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "TestSystem.h"

namespace
{

// Starts the real player through the shell and judges it from outside, by exit status and printed
// text alone. RunPlayer folds both into one FRun, which the table of refusals and the test of
// accepted keys compare with what they expect.
struct FRun { int Status; std::string Output; };

// Runs the player with Args in a scratch directory; stdout and stderr
// together, or stdout alone.
FRun RunPlayer(const std::string& Args, bool WithErrors = true)
{
	const std::string Cmd = KvTest::InScratchFolder(KvTest::CommandPath(KV_PLAYER_PATH) + " " + Args +
	                                                (WithErrors ? " 2>&1" : " 2>" + KvTest::NullDevice()));
	FRun R{ -1, "" };
	FILE* P = KvTest::OpenPipe(Cmd);
	if (!P)
		return R;
	char Buffer[4096];
	size_t N;
	while ((N = fread(Buffer, 1, sizeof(Buffer), P)) > 0)
		R.Output.append(Buffer, N);
	R.Status = KvTest::ExitCode(KvTest::ClosePipe(P));
	return R;
}

// {file} in Args and Line stands for a file the case makes first (and
// removes): one that exists and is no folder, on every system.
struct FRefusal { const char* Name; const char* Args; int Status; const char* Line; };

std::string Replaced(std::string Text, const std::string& What, const std::string& With)
{
	for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + With.size()))
		Text.replace(At, What.size(), With);
	return Text;
}

class PlayerRefusalTest : public ::testing::TestWithParam<FRefusal> {};

TEST_P(PlayerRefusalTest, RefusesWithOneClearLine)
{
	const FRefusal& C = GetParam();
	std::string File, Args = C.Args, Line = C.Line;
	if (Args.find("{file}") != std::string::npos)
	{
		File = KvTest::NewTempFile("kvf");
		ASSERT_FALSE(File.empty());
		Args = Replaced(Args, "{file}", File);
		Line = Replaced(Line, "{file}", File);
	}
	const FRun R = RunPlayer(Args);
	if (!File.empty())
		std::remove(File.c_str());
	EXPECT_EQ(R.Status, C.Status) << R.Output;
	EXPECT_NE(R.Output.find(Line), std::string::npos) << R.Output;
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
	FRefusal{ "single_dash_option", "level -frames 5 -shot foo.png", 2,
	          "korvenna: -frames is no engine switch (-ini=FILE, -log=FILE, -editor, -silent, -nolog); the player's options take two dashes: --frames\n" },
	FRefusal{ "extra_word", "level --frames 1 foo", 2, "korvenna: level takes no words, not foo\n" },
	FRefusal{ "word_of_info", "info extra", 2, "korvenna: info takes no words, not extra\n" },
	FRefusal{ "option_of_the_scene", "level --light --frames 1", 2, "korvenna: --light is not an option of level (it is for scene)\n" },
	FRefusal{ "option_of_the_level", "scene --wad x.wad --frames 1", 2, "korvenna: --wad is not an option of scene (it is for level)\n" },
	FRefusal{ "option_of_replay", "level --frame 3 --frames 1", 2, "korvenna: --frame is not an option of level (it is for replay and compare)\n" },
	FRefusal{ "shot_in_a_missing_folder", "level --frames 1 --shot no-such-folder/x.png", 2,
	          "korvenna: cannot write --shot no-such-folder/x.png: the folder no-such-folder does not exist\n" },
	FRefusal{ "shot_in_a_file", "scene --frames 1 --shot \"{file}/x.png\"", 2,
	          "korvenna: cannot write --shot {file}/x.png: {file} is not a folder\n" },
	FRefusal{ "unknown_key", "scene --frames 1 --set NoSuchKey=1", 1, "korvenna: warning: --set NoSuchKey=1: the device has no key NoSuchKey" }),
	[](const testing::TestParamInfo<FRefusal>& I) { return std::string(I.param.Name); });

// A refused command line ends before the engine starts: nothing is run.
TEST(PlayerTest, ARefusedCommandLineRunsNothing)
{
	for (const char* Args : { "level --frames 1 --shot no-such-folder/x.png", "level -frames 5", "level --light" })
	{
		const FRun R = RunPlayer(Args);
		EXPECT_EQ(R.Status, 2) << Args;
		EXPECT_EQ(R.Output.find("Engine initialised"), std::string::npos) << Args << ": " << R.Output;
		EXPECT_EQ(std::count(R.Output.begin(), R.Output.end(), '\n'), 1) << Args << ": " << R.Output;
	}
}

// Help asked for goes to standard output; the engine's own switches pass.
TEST(PlayerTest, HelpGoesToStandardOutputAndEngineSwitchesPass)
{
	const FRun Help = RunPlayer("--help", false);
	EXPECT_EQ(Help.Status, 0);
	EXPECT_EQ(Help.Output.rfind("usage: korvenna", 0), 0u) << Help.Output;
	const FRun R = RunPlayer("info -ini=no-such.ini -LOG=player-test.log -nolog -silent");
	EXPECT_EQ(R.Status, 0) << R.Output;
}

TEST(PlayerTest, KnownKeysAndTheExtraKeysAreAccepted)
{
	const FRun R = RunPlayer("info --set UseSSE=False --set debugbits=0 --set Brightness=5 --set DoPrecache=True --set UseFilterSGIS=1");
	EXPECT_EQ(R.Status, 0) << R.Output;
	// Searches for the common start of the --set warnings, so a complaint about any of the five
	// keys fails.
	EXPECT_EQ(R.Output.find("warning: --set"), std::string::npos) << R.Output;
	// The device says what became of the earlier keys.
	EXPECT_NE(R.Output.find("Earlier key DoPrecache=True read as UsePrecache=True"), std::string::npos) << R.Output;
}

} // namespace

// korvenna unwind, which the Windows smoke test runs under Wine beside this
// build: errors raised by the engine inside device operations pass the
// device's guards (named innermost first) with its locals destroyed, and
// deleting the device through the engine's class frees it once.
TEST(PlayerTest, UnwindChecksPass)
{
	const FRun R = RunPlayer("unwind");
	EXPECT_EQ(R.Status, 0) << R.Output;
	EXPECT_NE(R.Output.find("unwind: passed"), std::string::npos) << R.Output;
	EXPECT_NE(R.Output.find("Init: history UOpenGLRenderDevice::BasicInit <- UOpenGlRenderDevice::SetRes <- "
	                        "UOpenGLRenderDevice::Init"), std::string::npos) << R.Output;
	EXPECT_EQ(R.Output.find("FAIL"), std::string::npos) << R.Output;
}
