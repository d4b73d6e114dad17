/*=============================================================================
	CoreApp.h: the engine's application services: text, math, memory,
	timing, the command line, critical errors and start-up.
=============================================================================*/
#pragma once

#include "CoreTypes.h"
#include "CoreTemplates.h"

#include <exception>
#include <stdarg.h>
#include <string>
#include <vector>

/*-----------------------------------------------------------------------------
	Globals.
-----------------------------------------------------------------------------*/

CORE_API extern UBOOL  GIsEditor;          // running as the editor
CORE_API extern UBOOL  GIsCriticalError;   // a critical error was raised
CORE_API extern UBOOL  GTimestamp;         // the processor's cycle counter is usable
CORE_API extern DOUBLE GSecondsPerCycle;   // calibrated by appInit
CORE_API extern DWORD  GUglyHackFlags;     // bit 0: the current mesh is drawn near the viewer
CORE_API extern TCHAR  GErrorHist[4096];   // the unwind history, "A <- B <- C"

/*-----------------------------------------------------------------------------
	Start-up and shut-down.

	appInit reads the command line: -log=FILE chooses the log file (default
	Korvenna.log in the working folder), -nolog writes none, -silent keeps
	the log off the console, -ini=FILE chooses the System configuration
	(default System.ini in the working folder). Both may be called again.
-----------------------------------------------------------------------------*/

CORE_API void appInit(const TCHAR* CmdLine);
CORE_API void appInit(INT ArgC, ANSICHAR** ArgV);
CORE_API void appExit();
CORE_API UBOOL appIsInitialized();

/*-----------------------------------------------------------------------------
	Critical errors.
-----------------------------------------------------------------------------*/

// The engine's critical error, raised by appFailAssert and appErrorf.
class CORE_API FCriticalError : public std::exception
{
public:
	FCriticalError(const ANSICHAR* InExpr, const ANSICHAR* InFile, INT InLine, const TCHAR* InMessage);
	const char* what() const noexcept override { return AnsiMessage.c_str(); }
	const TCHAR* GetMessage() const { return Message.c_str(); }

	std::string Expr;   // the failed expression ("" for appErrorf)
	std::string File;
	INT Line;
	std::basic_string<TCHAR> Message; // "Assertion failed: EXPR [File:FILE] [Line: N]" or the appErrorf text
private:
	std::string AnsiMessage;
};

[[noreturn]] CORE_API void appErrorf(const TCHAR* Fmt, ...);

// The unwind history recorded by guards, innermost first.
CORE_API const TArray<FString>& appUnwindHistory();
CORE_API void appClearUnwindHistory();

/*-----------------------------------------------------------------------------
	Text.
-----------------------------------------------------------------------------*/

CORE_API INT    appStrlen(const TCHAR* S);
CORE_API TCHAR* appStrcpy(TCHAR* Dest, const TCHAR* Src);
CORE_API TCHAR* appStrncpy(TCHAR* Dest, const TCHAR* Src, INT MaxLen); // always terminates
CORE_API TCHAR* appStrcat(TCHAR* Dest, const TCHAR* Src);
CORE_API INT    appStrcmp(const TCHAR* A, const TCHAR* B);
CORE_API INT    appStricmp(const TCHAR* A, const TCHAR* B);
CORE_API INT    appStrnicmp(const TCHAR* A, const TCHAR* B, INT Count);
CORE_API const TCHAR* appStrstr(const TCHAR* Str, const TCHAR* Find);
CORE_API const TCHAR* appStrfind(const TCHAR* Str, const TCHAR* Find); // ignoring case
CORE_API TCHAR  appToUpper(TCHAR C);
CORE_API INT    appAtoi(const TCHAR* S);
CORE_API FLOAT  appAtof(const TCHAR* S);
CORE_API INT    appSprintf(TCHAR* Dest, const TCHAR* Fmt, ...);
CORE_API FString appFormatV(const TCHAR* Fmt, va_list Args);
// Converted copies in rotating static buffers (valid for the next few calls).
CORE_API const TCHAR*    appFromAnsi(const ANSICHAR* Str);
CORE_API const ANSICHAR* appToAnsi(const TCHAR* Str);

/*-----------------------------------------------------------------------------
	Math.
-----------------------------------------------------------------------------*/

CORE_API DOUBLE appPow(DOUBLE A, DOUBLE B);
CORE_API DOUBLE appTan(DOUBLE A);
CORE_API DOUBLE appSin(DOUBLE A);
CORE_API DOUBLE appCos(DOUBLE A);
CORE_API DOUBLE appSqrt(DOUBLE A);
CORE_API DOUBLE appFloor(DOUBLE A);
CORE_API DOUBLE appExp(DOUBLE A);
CORE_API DOUBLE appLoge(DOUBLE A);
CORE_API INT    appRound(FLOAT A);   // nearest, halves away from zero
CORE_API INT    appFloorInt(FLOAT A);
CORE_API UBOOL  appIsNan(DOUBLE A);

typedef INT (*QSORT_COMPARE)(const void* A, const void* B);
CORE_API void appQsort(void* Base, INT Num, INT Size, QSORT_COMPARE Compare);

/*-----------------------------------------------------------------------------
	Memory: GMalloc and the memory stack GMem.
-----------------------------------------------------------------------------*/

class CORE_API FMalloc
{
public:
	virtual void* Malloc(DWORD Count, const TCHAR* Tag) = 0;
	virtual void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) = 0;
	virtual void Free(void* Original) = 0;
	// Blocks allocated and not yet freed (for leak checks in tests).
	virtual INT OutstandingAllocations() = 0;
};

CORE_API extern FMalloc* GMalloc;
// The alignment GMalloc's blocks are guaranteed: the system heap's, 8 bytes
// on 32-bit Windows (16 on 64-bit systems). Objects the engine creates from
// GMalloc (devices among them) may need no more.
enum { GMallocAlignment = sizeof(void*) == 4 ? 8 : 16 };
CORE_API void* appMallocZeroed(DWORD Count, const TCHAR* Tag);
CORE_API void appMemzero(void* Dest, INT Count);
CORE_API void appMemcpy(void* Dest, const void* Src, INT Count);

// The memory stack: fast allocation released in bulk back to a mark.
class CORE_API FMemStack
{
public:
	FMemStack() : Top(nullptr), End(nullptr), TopChunk(nullptr), UnusedChunks(nullptr), ChunkSize(65536) {}
	~FMemStack() { Exit(); }
	void Init(INT InChunkSize);
	void Exit();
	// Returns Count bytes at an Align-aligned address (Align a power of two).
	BYTE* PushBytes(INT Count, INT Align);
	BYTE* GetTop() const { return Top; }
	INT GetByteCount() const; // bytes handed out and not popped, over all chunks

private:
	struct FChunk { FChunk* Next; INT DataSize; INT Used; INT Pad; BYTE* Data() { return (BYTE*)(this + 1); } };
	BYTE* AllocateNewChunk(INT MinSize);
	void FreeChunks(FChunk* NewTopChunk);

	BYTE* Top;
	BYTE* End;
	FChunk* TopChunk;
	FChunk* UnusedChunks;
	INT ChunkSize;
	friend class FMemMark;
};

CORE_API extern FMemStack GMem;

// Remembers the top of a memory stack; Pop releases everything pushed since.
class CORE_API FMemMark
{
public:
	explicit FMemMark(FMemStack& InMem) : Mem(InMem), Top(InMem.Top), SavedChunk(InMem.TopChunk) {}
	void Pop();
private:
	FMemStack& Mem;
	BYTE* Top;
	FMemStack::FChunk* SavedChunk;
};

template<class T> inline T* New(FMemStack& Mem, INT Count = 1, INT Align = 8)
{
	return (T*)Mem.PushBytes(Count * (INT)sizeof(T), Align);
}
template<class T> inline T* NewZeroed(FMemStack& Mem, INT Count = 1, INT Align = 8)
{
	BYTE* Result = Mem.PushBytes(Count * (INT)sizeof(T), Align);
	memset(Result, 0, Count * sizeof(T));
	return (T*)Result;
}

/*-----------------------------------------------------------------------------
	Timing.
-----------------------------------------------------------------------------*/

CORE_API DWORD  appCycles();      // low 32 bits of the processor's cycle counter
CORE_API QWORD  appCycles64();    // the whole 64-bit counter
CORE_API DOUBLE appSeconds();     // seconds of a monotonic clock
CORE_API DOUBLE appSecondsSlow(); // the same, read without the cycle counter
CORE_API void   appSleep(FLOAT Seconds);

// A test clock replaces the clock and the sleep while it lives: time is what
// the test sets, appSleep advances it (and records each request) without
// waiting, and the cycle counter is derived as seconds / GSecondsPerCycle.
class CORE_API FTestClock
{
public:
	explicit FTestClock(DOUBLE StartSeconds = 100.0, DOUBLE SecondsPerCycle = 1e-9);
	~FTestClock();
	FTestClock(const FTestClock&) = delete;
	FTestClock& operator=(const FTestClock&) = delete;

	void Set(DOUBLE Seconds) { Now = Seconds; }
	void Advance(DOUBLE Seconds) { Now += Seconds; }
	DOUBLE Seconds() const { return Now; }
	// Time added at every clock reading (makes timed sections non-empty).
	void SetAdvancePerRead(DOUBLE Seconds) { PerRead = Seconds; }
	const std::vector<FLOAT>& Sleeps() const { return SleepLog; }
	DOUBLE TotalSlept() const;
	void ClearSleeps() { SleepLog.clear(); }

	static FTestClock* Current();

	// Used by the clock functions.
	DOUBLE Read() { DOUBLE T = Now; Now += PerRead; return T; }
	void Sleep(FLOAT S) { SleepLog.push_back(S); if (S > 0) Now += S; }

private:
	DOUBLE Now;
	DOUBLE PerRead;
	std::vector<FLOAT> SleepLog;
	DOUBLE SavedSecondsPerCycle;
	UBOOL SavedTimestamp;
	FTestClock* Previous;
};

/*-----------------------------------------------------------------------------
	Command line and parsing.
-----------------------------------------------------------------------------*/

CORE_API const TCHAR* appCmdLine();
CORE_API void appSetCmdLine(const TCHAR* CmdLine);
CORE_API const TCHAR* appBaseDir();  // folder of the running executable, with a trailing '/'

// If Stream begins with the word Match (ignoring case), advances past it and
// the following blanks and returns true.
CORE_API UBOOL ParseCommand(const TCHAR** Stream, const TCHAR* Match);
// Finds Match (e.g. "PIXELFORMAT=") in Stream, ignoring case, and reads the value after it.
CORE_API UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, INT& Value);
CORE_API UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, DWORD& Value);
CORE_API UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, FLOAT& Value);
CORE_API UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, FString& Value);
CORE_API UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, TCHAR* Value, INT MaxLen);
CORE_API UBOOL ParseUBOOL(const TCHAR* Stream, const TCHAR* Match, UBOOL& OnOff);
// True when Stream has the switch -Param or /Param as a whole word.
CORE_API UBOOL ParseParam(const TCHAR* Stream, const TCHAR* Param);
// Reads the next blank-separated (or quoted) word into Value.
CORE_API UBOOL ParseToken(const TCHAR*& Stream, FString& Value);

/*-----------------------------------------------------------------------------
	Localisation.
-----------------------------------------------------------------------------*/

// The text of Key in section Section of <Package>.int, looked up in the
// folder of the executable, then in the working folder. A missing file or
// key gives "<Package.Section.Key?>", never an empty text.
CORE_API const TCHAR* Localize(const TCHAR* Section, const TCHAR* Key, const TCHAR* Package);
CORE_API const TCHAR* LocalizeError(const TCHAR* Key, const TCHAR* Package);
CORE_API void appFlushLocalized();
