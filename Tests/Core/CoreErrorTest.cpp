/*=============================================================================
	CoreErrorTest.cpp: the critical error, guards and the unwind history.
=============================================================================*/

#include "CoreTestSupport.h"

#include <string>

// Checks how a fatal error travels: it is thrown as FCriticalError with its details, sets
// GIsCriticalError, is logged, and leaves a trail of guard names while the stack unwinds.
// Innermost, Middle and Outer form a guarded chain three deep, and Mode picks what is thrown at
// its bottom. The trail is global state that outlives the catch until appClearUnwindHistory or the
// next appInit, so the cases rely on the fixture to start empty.
class CriticalError : public FEngineTest {};

TEST_F(CriticalError, AssertionCarriesExpressionFileAndLine)
{
	FLogCapture Log;
	try
	{
		appFailAssert("LockCount == 0", "OpenGL", 412);
		FAIL() << "appFailAssert returned";
	}
	catch (const FCriticalError& Error)
	{
		EXPECT_EQ("LockCount == 0", Error.Expr);
		EXPECT_EQ("OpenGL", Error.File);
		EXPECT_EQ(412, Error.Line);
		EXPECT_TEXT_EQ(TEXT("Assertion failed: LockCount == 0 [File:OpenGL] [Line: 412]"), Error.GetMessage());
		EXPECT_STREQ("Assertion failed: LockCount == 0 [File:OpenGL] [Line: 412]", Error.what());
	}
	// Catching the exception does not clear the flag; it stays set for code that runs later.
	EXPECT_TRUE(GIsCriticalError);
	EXPECT_TRUE(Log.Contains(TEXT("Assertion failed: LockCount == 0 [File:OpenGL] [Line: 412]"), NAME_Critical)) << appToAnsi(*Log.Dump());
}

TEST_F(CriticalError, CheckMacroReportsItsOwnSource)
{
	// The check must stay on the line directly below, because the line it reports is compared with
	// this one plus 1.
	INT Expected = __LINE__ + 1;
	try { INT Count = 3; check(Count == 0); FAIL(); }
	catch (const FCriticalError& Error)
	{
		EXPECT_EQ("Count == 0", Error.Expr);
		EXPECT_NE(std::string::npos, Error.File.find("CoreErrorTest.cpp"));
		EXPECT_EQ(Expected, Error.Line);
	}
	check(1 + 1 == 2); // passes silently
}

TEST_F(CriticalError, ErrorfRaisesWithItsText)
{
	try { appErrorf(TEXT("Bad %s %i"), TEXT("thing"), 3); FAIL(); }
	catch (const FCriticalError& Error)
	{
		EXPECT_TEXT_EQ(TEXT("Bad thing 3"), Error.GetMessage());
		// No expression failed here, so Expr is empty, which tells this error from an assertion.
		EXPECT_EQ("", Error.Expr);
	}
}

/*-----------------------------------------------------------------------------
	Guards.
-----------------------------------------------------------------------------*/

static void Innermost(INT Mode)
{
	guard(ConvertP8_RGBA8888);
	// Any other mode, such as the 3 used below, throws nothing and returns normally.
	if (Mode == 0)
		appFailAssert("Texels != NULL", "OpenGL", 7);
	else if (Mode == 1)
		throw (TCHAR*)TEXT("engine error text");
	else if (Mode == 2)
		throw 42;
	unguard;
}

static void Middle(INT Mode)
{
	guard(UOpenGLRenderDevice::SetTexture);
	Innermost(Mode);
	unguard;
}

static void Outer(INT Mode)
{
	guard(UOpenGLRenderDevice::DrawComplexSurface);
	Middle(Mode);
	// unguardf records the function name and then the formatted text, so this level adds two of
	// the four entries. The inner parentheses pass format and arguments to the macro as one.
	unguardf((TEXT("(Surface %i)"), 5));
}

TEST_F(CriticalError, GuardsRecordTheUnwindInnermostFirst)
{
	EXPECT_THROW(Outer(0), FCriticalError);
	const TArray<FString>& History = appUnwindHistory();
	ASSERT_EQ(4, History.Num());
	EXPECT_TEXT_EQ(TEXT("ConvertP8_RGBA8888"), *History(0));
	EXPECT_TEXT_EQ(TEXT("UOpenGLRenderDevice::SetTexture"), *History(1));
	EXPECT_TEXT_EQ(TEXT("UOpenGLRenderDevice::DrawComplexSurface"), *History(2));
	EXPECT_TEXT_EQ(TEXT("(Surface 5)"), *History(3));
	EXPECT_TEXT_EQ(TEXT("ConvertP8_RGBA8888 <- UOpenGLRenderDevice::SetTexture <- UOpenGLRenderDevice::DrawComplexSurface <- (Surface 5)"), GErrorHist);

	appClearUnwindHistory();
	EXPECT_EQ(0, appUnwindHistory().Num());
	EXPECT_TEXT_EQ(TEXT(""), GErrorHist);
}

TEST_F(CriticalError, EngineErrorStringsPassGuardsUnrecorded)
{
	try { Outer(1); FAIL(); }
	catch (TCHAR* Err) { EXPECT_TEXT_EQ(TEXT("engine error text"), Err); }
	// Three guards were passed on the way out, so 0 means that none of them recorded the string.
	EXPECT_EQ(0, appUnwindHistory().Num());
}

TEST_F(CriticalError, OtherExceptionsAreRecordedAndRethrownUnchanged)
{
	// Starting at Middle leaves two guards on the way, hence two entries below.
	try { Middle(2); FAIL(); }
	catch (int Value) { EXPECT_EQ(42, Value); }
	ASSERT_EQ(2, appUnwindHistory().Num());
	EXPECT_TEXT_EQ(TEXT("UOpenGLRenderDevice::SetTexture"), *appUnwindHistory()(1));
}

TEST_F(CriticalError, NoExceptionRecordsNothing)
{
	Outer(3);
	EXPECT_EQ(0, appUnwindHistory().Num());
}

TEST_F(CriticalError, AppInitClearsTheStateOfAnEarlierError)
{
	EXPECT_THROW(Outer(0), FCriticalError);
	appInit(TEXT("-nolog -silent"));
	EXPECT_FALSE(GIsCriticalError);
	EXPECT_EQ(0, appUnwindHistory().Num());
}
