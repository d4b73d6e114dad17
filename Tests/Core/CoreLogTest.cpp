/*=============================================================================
	CoreLogTest.cpp: GLog, its file and its captures.
=============================================================================*/

#include "CoreTestSupport.h"
#include "TestSystem.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

// Sends lines through GLog and checks them where they arrive: in captures, which record event and
// text while in scope, and in the log file, which is read back after shutdown. The last case
// writes to a string output device directly, without GLog.
class LogTest : public FEngineTest {};

TEST_F(LogTest, CaptureRecordsEventsAndText)
{
	FLogCapture Log;
	GLog->Log(TEXT("Initializing Korvenna..."));
	GLog->Logf(NAME_Init, TEXT("Using pixel format %i"), 3);
	GLog->Logf(NAME_Init, TEXT("Depth bits: %u"), 24u);
	GLog->Log(NAME_Exit, TEXT("UOpenGLRenderDevice::ShutdownAfterError"));
	GLog->Logf(TEXT("ChangeDisplaySettings failed: %ix%i, %i Hz"), 1024, 768, 85);

	ASSERT_EQ(5u, Log.Lines().size());
	// A line logged without an event counts as NAME_Log, and Contains assumes the same event when
	// none is given.
	EXPECT_EQ(NAME_Log, Log.Lines()[0].Event);
	EXPECT_TRUE(Log.Contains(TEXT("Initializing Korvenna...")));
	EXPECT_TRUE(Log.Contains(TEXT("Using pixel format 3"), NAME_Init));
	EXPECT_FALSE(Log.Contains(TEXT("Using pixel format 3")));     // the event matters
	EXPECT_FALSE(Log.Contains(TEXT("Using pixel format"), NAME_Init)); // the whole text matters
	EXPECT_TRUE(Log.Contains(TEXT("UOpenGLRenderDevice::ShutdownAfterError"), NAME_Exit));
	EXPECT_TRUE(Log.Contains(TEXT("ChangeDisplaySettings failed: 1024x768, 85 Hz")));
	// Lines are counted, not occurrences: "Using pixel format 3" holds two of the letter, yet the
	// two Init lines give 2.
	EXPECT_EQ(2, Log.CountContaining(TEXT("i"), NAME_Init));
}

TEST_F(LogTest, CapturesNestAndEndWithTheirScope)
{
	FLogCapture Outer;
	GLog->Log(TEXT("one"));
	{
		FLogCapture Inner;
		GLog->Log(TEXT("two"));
		EXPECT_EQ(1u, Inner.Lines().size());
	}
	GLog->Log(TEXT("three"));
	// Inner did not take "two" away from Outer, which saw all three lines.
	EXPECT_EQ(3u, Outer.Lines().size());
}

TEST(LogFile, LinesShowTheEventName)
{
	const std::string Name = KvTest::NewTempFile("kvlog");
	ASSERT_FALSE(Name.empty());
	const char* Path = Name.c_str();
	appInit(*FString::Printf(TEXT("-silent -log=%s"), appFromAnsi(Path)));
	EXPECT_TEXT_EQ(appFromAnsi(Path), appLogFilename());
	GLog->Logf(NAME_Init, TEXT("GL_VENDOR     : %s"), TEXT("Mesa"));
	GLog->Log(NAME_Exit, TEXT("Bye"));
	GLog->Log(TEXT("Plain"));
	// 900 has no event name, so the file shows the number after "Event".
	GLog->Log((EName)900, TEXT("Odd"));
	// Shut down before reading, so that no buffered text is missed.
	appExit();

	std::ifstream In(Path);
	std::stringstream Text;
	Text << In.rdbuf();
	std::string S = Text.str();
	// The leading \n ties the match to the start of a line, so some line must precede this one in
	// the file.
	EXPECT_NE(std::string::npos, S.find("\nInit: GL_VENDOR     : Mesa\n")) << S;
	EXPECT_NE(std::string::npos, S.find("\nExit: Bye\n")) << S;
	EXPECT_NE(std::string::npos, S.find("\nLog: Plain\n")) << S;
	EXPECT_NE(std::string::npos, S.find("\nEvent900: Odd\n")) << S;
	std::remove(Path);
}

TEST(StringOutput, KeepsWhatConsoleCommandsWrite)
{
	FStringOutputDevice Ar;
	Ar.Log(TEXT("640x480 800x600"));
	Ar.Logf(TEXT("%i"), 5);
	// Lines are joined by \n, with none after the last.
	EXPECT_TEXT_EQ(TEXT("640x480 800x600\n5"), *Ar);
	ASSERT_EQ(2u, Ar.Lines.size());
}
