/*=============================================================================
	CoreLog.cpp: output devices, GLog (file, console, captures).
=============================================================================*/

#include "Core.h"

#include <stdio.h>

// Turns log calls into text and delivers it to the log file, the console and active captures. The
// Log and Logf variants all end in the device's Serialize, which is where devices differ: one
// collects text in a string, the other writes it out. A single log device sits behind GLog, and
// the functions that open the file or switch the console change that same object. Captures form a
// stack through GTopCapture and see each line sent to the log device while they exist.
const TCHAR* appEventName(EName Event)
{
	switch (Event)
	{
		case NAME_None:     return TEXT("None");
		case NAME_Log:      return TEXT("Log");
		case NAME_Critical: return TEXT("Critical");
		case NAME_Init:     return TEXT("Init");
		case NAME_Exit:     return TEXT("Exit");
		case NAME_Cmd:      return TEXT("Cmd");
		case NAME_Warning:  return TEXT("Warning");
		case NAME_Title:    return TEXT("Title");
	}
	static TCHAR Unknown[8][32];
	static INT Next = 0;
	// Eight buffers are used in turn, so several unknown event names can appear in one expression;
	// the ninth such call overwrites the first.
	TCHAR* Out = Unknown[Next++ % 8];
	appSprintf(Out, TEXT("Event%i"), (INT)Event);
	return Out;
}

/*-----------------------------------------------------------------------------
	FOutputDevice.
-----------------------------------------------------------------------------*/

void FOutputDevice::Log(const TCHAR* S) { Serialize(S, NAME_Log); }
void FOutputDevice::Log(EName Event, const TCHAR* S) { Serialize(S, Event); }

void FOutputDevice::Logf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Text = appFormatV(Fmt, Args);
	va_end(Args);
	Serialize(*Text, NAME_Log);
}

void FOutputDevice::Logf(EName Event, const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Text = appFormatV(Fmt, Args);
	va_end(Args);
	Serialize(*Text, Event);
}

// The line break goes before every line except the first, so the joined text has none at its end.
// Lines keeps the same messages separately.
void FStringOutputDevice::Serialize(const TCHAR* V, EName /*Event*/)
{
	if (Len())
		*this += TEXT("\n");
	*this += V;
	Lines.push_back(FString(V));
}

/*-----------------------------------------------------------------------------
	The log.
-----------------------------------------------------------------------------*/

static FLogCapture* GTopCapture = nullptr;

class FLogOutputDevice : public FOutputDevice
{
public:
	FILE* File = nullptr;
	UBOOL Console = 1;
	FString Filename;

	void Serialize(const TCHAR* V, EName Event) override
	{
		// Every capture on the stack receives the line, not just the innermost, and does so even
		// when the file and console are both off.
		for (FLogCapture* Capture = GTopCapture; Capture; Capture = Capture->GetOuter())
			Capture->Add(Event, V);
		const ANSICHAR* Line = appToAnsi(*FString::Printf(TEXT("%s: %s"), appEventName(Event), V));
		if (File)
		{
			fputs(Line, File);
			fputc('\n', File);
			// Flushing after each line hands it to the system at once, so the last messages are
			// not left in a buffer if the program dies.
			fflush(File);
		}
		if (Console)
		{
			fputs(Line, stdout);
			fputc('\n', stdout);
			fflush(stdout);
		}
	}
};

static FLogOutputDevice& LogDevice()
{
	static FLogOutputDevice Device;
	return Device;
}

FOutputDevice* GLog = &LogDevice();

void appLogToConsole(UBOOL On) { LogDevice().Console = On; }

// Closes the current file before anything else, so a null or empty name just stops file logging
// and counts as success. If opening fails, the result is 0 and logging continues without a file.
UBOOL appLogOpenFile(const TCHAR* Filename)
{
	FLogOutputDevice& Device = LogDevice();
	if (Device.File)
	{
		fclose(Device.File);
		Device.File = nullptr;
	}
	Device.Filename = TEXT("");
	if (!Filename || !*Filename)
		return 1;
	// Append mode keeps what earlier runs wrote.
	Device.File = fopen(appToAnsi(Filename), "a");
	if (!Device.File)
		return 0;
	Device.Filename = Filename;
	return 1;
}

const TCHAR* appLogFilename() { return *LogDevice().Filename; }

/*-----------------------------------------------------------------------------
	FLogCapture.
-----------------------------------------------------------------------------*/

FLogCapture::FLogCapture() : Outer(GTopCapture)
{
	// The previous top was saved in Outer, which links the captures and lets the destructor
	// restore it.
	GTopCapture = this;
}

FLogCapture::~FLogCapture()
{
	// Captures end in reverse order of their start.
	if (GTopCapture == this)
		GTopCapture = Outer;
}

void FLogCapture::Add(EName Event, const TCHAR* Text)
{
	Captured.push_back(FLogLine{ Event, FString(Text) });
}

// Matches the whole text and the event, and returns the earliest such line, or null if there is
// none.
const FLogLine* FLogCapture::Find(const TCHAR* Text, EName Event) const
{
	for (const FLogLine& Line : Captured)
		if (Line.Event == Event && Line.Text.Compare(FString(Text)) == 0)
			return &Line;
	return nullptr;
}

// Counts lines rather than occurrences: a line holding Part twice adds one.
INT FLogCapture::CountContaining(const TCHAR* Part, EName Event) const
{
	INT Count = 0;
	for (const FLogLine& Line : Captured)
		if (Line.Event == Event && Line.Text.InStr(Part) != INDEX_NONE)
			Count++;
	return Count;
}

FString FLogCapture::Dump() const
{
	FString Out;
	for (const FLogLine& Line : Captured)
		Out += FString::Printf(TEXT("%s: %s\n"), appEventName(Line.Event), *Line.Text);
	return Out;
}
