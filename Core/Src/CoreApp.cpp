/*=============================================================================
	CoreApp.cpp: globals, start-up and shut-down, critical errors and the
	unwind history, the command line.
=============================================================================*/

#include "Core.h"
#include "CorePrivate.h"

#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#undef GetMessage
#else
#include <unistd.h>
#endif

/*-----------------------------------------------------------------------------
	Globals.
-----------------------------------------------------------------------------*/

UBOOL  GIsEditor        = 0;
UBOOL  GIsCriticalError = 0;
UBOOL  GTimestamp       = 0;
DOUBLE GSecondsPerCycle = 1e-9;
DWORD  GUglyHackFlags   = 0;
TCHAR  GErrorHist[4096] = TEXT("");

static UBOOL GInitialized = 0;

/*-----------------------------------------------------------------------------
	Critical errors and the unwind history.
-----------------------------------------------------------------------------*/

static TArray<FString>& UnwindList()
{
	// Being local to the function, the list is built on first use, so code that runs during static
	// initialisation can already record into it.
	static TArray<FString> List;
	return List;
}

const TArray<FString>& appUnwindHistory() { return UnwindList(); }

// Clears the list and the joined text together, since appUnwindf appends to both and they describe
// the same unwind.
void appClearUnwindHistory()
{
	UnwindList().Empty();
	GErrorHist[0] = 0;
}

// Called by the unguard macros as an exception passes through each guarded routine, so entries
// arrive innermost first. The list takes every entry; the fixed-size GErrorHist takes an entry
// only if it fits whole.
void appUnwindf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Entry = appFormatV(Fmt, Args);
	va_end(Args);
	UnwindList().AddItem(Entry);

	// The joined history, innermost first: "Inner <- Outer".
	INT Length = appStrlen(GErrorHist);
	// The first entry gets no separator, so "Inner" followed by "Outer" gives "Inner <- Outer".
	const TCHAR* Separator = Length ? TEXT(" <- ") : TEXT("");
	// The strict comparison leaves room for the terminator: with 4096 characters, a joined length
	// of 4095 still fits and 4096 does not. An entry that fails the test is left out of the text
	// rather than cut.
	if (Length + appStrlen(Separator) + Entry.Len() < ARRAY_COUNT(GErrorHist))
	{
		appStrcat(GErrorHist, Separator);
		appStrcat(GErrorHist, *Entry);
	}
}

static FString CriticalMessage(const ANSICHAR* Expr, const ANSICHAR* File, INT Line)
{
	FString Message = FString::Printf(TEXT("Assertion failed: %s [File:%s] [Line: %i]"), appFromAnsi(Expr), appFromAnsi(File), Line);
	return Message;
}

// Null pointers become empty text, so a handler can read each field without a test. The message is
// held both wide and narrow.
FCriticalError::FCriticalError(const ANSICHAR* InExpr, const ANSICHAR* InFile, INT InLine, const TCHAR* InMessage)
	: Expr(InExpr ? InExpr : "")
	, File(InFile ? InFile : "")
	, Line(InLine)
	, Message(InMessage ? InMessage : TEXT(""))
	, AnsiMessage(appToAnsi(InMessage ? InMessage : TEXT("")))
{
}

// Logs before throwing, so the message is recorded even if nothing catches the exception. What is
// thrown is not a TCHAR*, so the guard blocks on the way out take their catch-all branch and add
// their names to the unwind history.
void appFailAssert(const ANSICHAR* Expr, const ANSICHAR* File, INT Line)
{
	FString Message = CriticalMessage(Expr, File, Line);
	GIsCriticalError = 1;
	GLog->Log(NAME_Critical, *Message);
	throw FCriticalError(Expr, File, Line, *Message);
}

// Same path as appFailAssert but with a caller's formatted message; the expression and file are
// empty and the line is 0, as no assertion is involved.
void appErrorf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Message = appFormatV(Fmt, Args);
	va_end(Args);
	GIsCriticalError = 1;
	GLog->Log(NAME_Critical, *Message);
	throw FCriticalError("", "", 0, *Message);
}

/*-----------------------------------------------------------------------------
	Command line and folders.
-----------------------------------------------------------------------------*/

static FString& CmdLineString()
{
	static FString CmdLine;
	return CmdLine;
}

const TCHAR* appCmdLine() { return *CmdLineString(); }
void appSetCmdLine(const TCHAR* CmdLine) { CmdLineString() = CmdLine ? CmdLine : TEXT(""); }

// Finds the executable's folder once and keeps it; an empty BaseDir means it has not been worked
// out yet. The result ends in a separator, so a file name can be appended directly:
// "/opt/game/run" gives "/opt/game/".
const TCHAR* appBaseDir()
{
	static FString BaseDir;
	if (!BaseDir.Len())
	{
		char Path[4096];
#ifdef _WIN32
		const long Length = (long)GetModuleFileNameA(nullptr, Path, sizeof(Path) - 1);
		const char Separator = '\\';
#else
		// readlink writes no terminator, so one byte of the buffer is held back for the zero
		// stored below. It returns -1 on failure, which leads to the "./" fallback.
		const long Length = (long)readlink("/proc/self/exe", Path, sizeof(Path) - 1);
		const char Separator = '/';
#endif
		if (Length > 0)
		{
			Path[Length] = 0;
			char* Slash = strrchr(Path, Separator);
			if (Slash)
				Slash[1] = 0;
			BaseDir = appFromAnsi(Path);
		}
		else
			BaseDir = TEXT("./");
	}
	return *BaseDir;
}

/*-----------------------------------------------------------------------------
	Start-up and shut-down.
-----------------------------------------------------------------------------*/

void appInit(const TCHAR* CmdLine)
{
	// A second start first shuts the running engine down, so GMem and the log are released before
	// they are set up again.
	if (GInitialized)
		appExit();
	appSetCmdLine(CmdLine);
	GIsCriticalError = 0;
	GIsEditor = ParseParam(CmdLine, TEXT("EDITOR"));
	GUglyHackFlags = 0;
	appClearUnwindHistory();

	// The log: console unless silenced, file unless -nolog.
	appLogToConsole(!ParseParam(CmdLine, TEXT("SILENT")));
	// The default name stands unless LOG= supplies another; INI= works the same way further down.
	FString LogName = TEXT("Korvenna.log");
	Parse(CmdLine, TEXT("LOG="), LogName);
	if (!ParseParam(CmdLine, TEXT("NOLOG")))
		appLogOpenFile(*LogName);
	else
		appLogOpenFile(nullptr);

	appInitTiming();
	GMem.Init(65536);

	// The System configuration.
	FString IniName = TEXT("System.ini");
	Parse(CmdLine, TEXT("INI="), IniName);
	// Dropping the cached files makes the next lookup read from disk again. The log is already
	// open by now, so warnings about bad ini lines reach it.
	GConfig->Empty();
	GConfig->SetSystemPath(*IniName);
	appFlushLocalized();

	GInitialized = 1;
	GLog->Logf(NAME_Init, TEXT("Engine initialised: %s"), CmdLine ? CmdLine : TEXT(""));
}

// Rebuilds a single command line from the separate arguments, skipping the program name at index
// 0. Arguments "a b" and -x become the text "a b" -x, with the quotes restored around the one
// containing a space.
void appInit(INT ArgC, ANSICHAR** ArgV)
{
	FString CmdLine;
	for (INT i = 1; i < ArgC; i++)
	{
		if (i > 1)
			CmdLine += TEXT(" ");
		const TCHAR* Arg = appFromAnsi(ArgV[i]);
		// An argument that already carries a quote is passed through as it is, so it does not get
		// a second pair.
		if (wcschr(Arg, ' ') && !wcschr(Arg, '"'))
			CmdLine += FString::Printf(TEXT("\"%s\""), Arg);
		else
			CmdLine += Arg;
	}
	appInit(*CmdLine);
}

// Does nothing unless appInit has completed, so repeated calls are harmless. The farewell line is
// logged first because the log file is closed further down.
void appExit()
{
	if (!GInitialized)
		return;
	GLog->Log(NAME_Exit, TEXT("Engine shut down"));
	GMem.Exit();
	GConfig->Empty();
	appFlushLocalized();
	appLogOpenFile(nullptr);
	GInitialized = 0;
}

UBOOL appIsInitialized() { return GInitialized; }
