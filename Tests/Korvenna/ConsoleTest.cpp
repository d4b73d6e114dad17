/*=============================================================================
	ConsoleTest.cpp: the device's console commands.
=============================================================================*/

#include "KorvennaFixture.h"

#include <string>

// Sends console commands to the render device's Exec and checks three things: whether the command
// was claimed, what reached the output device, and what reached the log. GetRes replies through
// the output device, while the DGL commands report through the log, so many tests clear the log
// after InitDevice to keep its startup lines out of the check. Exec returns true for a command the
// device handles and false for one it leaves to others. The mode list is read at Init, so a test
// that simulates a display has to set its modes before InitDevice.
typedef UOpenGLRenderDevice D;
using Platform::DisplayMode;

/*-----------------------------------------------------------------------------
	GetRes.
-----------------------------------------------------------------------------*/

struct FGetResCase
{
	std::vector<DisplayMode> Modes;
	// Bytes per pixel for InitDevice: 4 selects the 32-bit modes, 2 the 16-bit ones.
	INT ColorBytes;
	const TCHAR* Reply;
};

// GoogleTest finds this by argument lookup and shows a failing case by its expected reply instead
// of raw bytes.
inline void PrintTo(const FGetResCase& C, std::ostream* Os) { *Os << "\"" << appToAnsi(C.Reply) << "\""; }

class GetResTest : public KorvennaTest, public ::testing::WithParamInterface<FGetResCase> {};

TEST_P(GetResTest, RepliesWithTheSortedModesOfTheDepth)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	const FGetResCase& C = GetParam();
	Platform::SetDisplayModes(C.Modes);
	ASSERT_TRUE(InitDevice(C.ColorBytes)) << LogDump();
	Log->Clear();
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(TEXT("GetRes"), Out));
	// Fatal on purpose: the next check indexes Lines[0], which needs the line to exist.
	ASSERT_EQ(Out.Lines.size(), 1u);
	EXPECT_STREQ(appToAnsi(*Out.Lines[0]), appToAnsi(C.Reply));
	// The reply goes to the output device, not to the log.
	EXPECT_TRUE(Log->Lines().empty()) << LogDump();
}

// In the second case 1024x768 drops out because it is 16-bit and the viewport uses 4 bytes;
// 1280x720 precedes 1280x1024 because equal widths fall back to height.
INSTANTIATE_TEST_SUITE_P(Modes, GetResTest, ::testing::Values(
	// Refresh-rate twins appear once; 320x200 is left out.
	FGetResCase{ { { 640, 480, 32, 60 }, { 320, 200, 32, 60 }, { 800, 600, 32, 60 }, { 800, 600, 32, 75 } }, 4,
	             TEXT("640x480 800x600") },
	// Sorted by width, then height; 640x400 is left out.
	FGetResCase{ { { 1280, 1024, 32, 60 }, { 640, 400, 32, 60 }, { 1280, 720, 32, 60 }, { 800, 600, 32, 60 }, { 1024, 768, 16, 60 } }, 4,
	             TEXT("800x600 1280x720 1280x1024") },
	// Only the viewport's depth counts.
	FGetResCase{ { { 1024, 768, 16, 60 }, { 800, 600, 32, 60 }, { 640, 480, 16, 75 } }, 2,
	             TEXT("640x480 1024x768") },
	// Nothing at the depth: an empty line.
	FGetResCase{ { { 1024, 768, 16, 60 }, { 800, 600, 16, 60 } }, 4, TEXT("") }));

class ConsoleTest : public KorvennaTest {};

TEST_F(ConsoleTest, GetResOnTheDefaultDisplayListsEverySize)
{
	// (The list is the simulated display's default one.)
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	ASSERT_TRUE(InitDevice()) << LogDump();
	FStringOutputDevice Out;
	// Lower case here, mixed case elsewhere: command matching ignores case.
	EXPECT_TRUE(Device->Exec(TEXT("getres"), Out));
	EXPECT_STREQ(appToAnsi(*Out), "640x480 800x600 1024x768 1152x864 1280x720 1280x1024 1600x1200 1920x1080");
}

TEST_F(ConsoleTest, GetResReflectsTheModesFoundAtInit)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	Platform::SetDisplayModes({ { 800, 600, 32, 60 } });
	ASSERT_TRUE(InitDevice()) << LogDump();
	// Changed after Init, so a reply of 1024x768 would mean Exec queried the display again instead
	// of using the stored list.
	Platform::SetDisplayModes({ { 1024, 768, 32, 60 } });
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(TEXT("GetRes"), Out));
	EXPECT_STREQ(appToAnsi(*Out), "800x600");
}

/*-----------------------------------------------------------------------------
	DGL commands.
-----------------------------------------------------------------------------*/

TEST_F(ConsoleTest, BufferTrisToggles)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_EQ(Device->SecondaryColorUsable, 1u);
	ASSERT_EQ(Device->BufferActorTris, 1u);
	FStringOutputDevice Out;
	// Starting from 1, three flips give 0, 1, 0, which covers both directions.
	const DWORD Expected[] = { 0, 1, 0 };
	for (DWORD Want : Expected)
	{
		// Without this, the third pass could match the [0] line left by the first.
		Log->Clear();
		EXPECT_TRUE(Device->Exec(TEXT("DGL BUFFERTRIS"), Out));
		EXPECT_EQ(Device->BufferActorTris, Want);
		FString Line = FString::Printf(TEXT("BUFFERTRIS [%i]"), (INT)Want);
		EXPECT_NE(FindLog(*Line), nullptr) << LogDump();
	}
	EXPECT_TRUE(Out.Lines.empty());
}

class NoSecondaryColorTest : public KorvennaTest
{
protected:
	// Set in the constructor so that the driver lacks the extension before the test body calls
	// InitDevice.
	NoSecondaryColorTest() { Driver = "mesa,-GL_EXT_secondary_color"; }
};

TEST_F(NoSecondaryColorTest, BufferTrisStaysOff)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_EQ(Device->SecondaryColorUsable, 0u);
	FStringOutputDevice Out;
	// A plain toggle from 0 would give 1, 0, 1; here the command is still claimed and logs [0] on
	// each pass.
	for (int i = 0; i < 3; i++)
	{
		Log->Clear();
		EXPECT_TRUE(Device->Exec(TEXT("dgl buffertris"), Out));
		EXPECT_EQ(Device->BufferActorTris, 0u);
		EXPECT_NE(FindLog(TEXT("BUFFERTRIS [0]")), nullptr) << LogDump();
	}
}

TEST_F(ConsoleTest, BuildPrintsTheBuildLine)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	Log->Clear();
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(TEXT("DGL BUILD"), Out));
	ASSERT_EQ(Log->Lines().size(), 1u);
	EXPECT_NE(FindLog(TEXT("OpenGL renderer built: KASPEX FIXME")), nullptr) << LogDump();
}

TEST_F(ConsoleTest, OtherCommandsAreLeftToTheEngine)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	const DWORD Before = Device->BufferActorTris;
	// Near misses: subcommands without the DGL prefix, GETRES with it, and longer words that
	// merely begin with a known command.
	const TCHAR* Commands[] = { TEXT("DGL"), TEXT("DGL FOO"), TEXT("DGL BUILDX"), TEXT("DGL GETRES"), TEXT("GetResolution"),
	                            TEXT("BUFFERTRIS"), TEXT("FLUSH"), TEXT("") };
	for (const TCHAR* Cmd : Commands)
	{
		Log->Clear();
		FStringOutputDevice Out;
		EXPECT_FALSE(Device->Exec(Cmd, Out)) << appToAnsi(Cmd);
		EXPECT_TRUE(Out.Lines.empty()) << appToAnsi(Cmd);
		EXPECT_TRUE(Log->Lines().empty()) << appToAnsi(Cmd) << "\n" << LogDump();
	}
	// Catches a bare BUFFERTRIS that flipped the flag silently.
	EXPECT_EQ(Device->BufferActorTris, Before);
}

TEST_F(ConsoleTest, GetResBeforeInitRepliesWithAnEmptyLine)
{
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(TEXT("GetRes"), Out));
	// No modes have been collected yet, but the command is still claimed and sends one blank line
	// rather than none.
	ASSERT_EQ(Out.Lines.size(), 1u);
	EXPECT_TRUE(Out.Lines[0].IsEmpty());
}
