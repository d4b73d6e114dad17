/*=============================================================================
	CoreLog.h: output devices, the log GLog and its in-memory capture.
=============================================================================*/
#pragma once

#include "CoreTypes.h"
#include "CoreTemplates.h"

#include <vector>

// Event numbers of log lines; a line is shown as "Name: text".
enum EName
{
	NAME_None     = 0,
	NAME_Log      = 756,
	NAME_Critical = 757,
	NAME_Init     = 762,
	NAME_Exit     = 763,
	NAME_Cmd      = 764,
	NAME_Warning  = 767,
	NAME_Title    = 768,
};

// The display name of an event ("Log", "Init", "Exit", ...; "Event<N>" when unknown).
CORE_API const TCHAR* appEventName(EName Event);

class CORE_API FOutputDevice
{
public:
	virtual ~FOutputDevice() {}
	virtual void Serialize(const TCHAR* V, EName Event) = 0;
	virtual void Flush() {}

	void Log(const TCHAR* S);
	void Log(EName Event, const TCHAR* S);
	void Log(const FString& S) { Log(*S); }
	void Log(EName Event, const FString& S) { Log(Event, *S); }
	void Logf(const TCHAR* Fmt, ...);
	void Logf(EName Event, const TCHAR* Fmt, ...);
};

// An output device that keeps what it receives (for console commands).
class CORE_API FStringOutputDevice : public FOutputDevice, public FString
{
public:
	void Serialize(const TCHAR* V, EName Event) override;
	std::vector<FString> Lines;
};

// The log: a file (Korvenna.log unless -log=FILE / -nolog) and the console
// (standard output, unless silenced), plus every live FLogCapture.
CORE_API extern FOutputDevice* GLog;

CORE_API void appLogToConsole(UBOOL On);
CORE_API UBOOL appLogOpenFile(const TCHAR* Filename); // NULL closes the file
CORE_API const TCHAR* appLogFilename();

struct FLogLine
{
	EName Event;
	FString Text;
};

// Records every log line with its event while it lives. Captures nest.
class CORE_API FLogCapture
{
public:
	FLogCapture();
	~FLogCapture();
	FLogCapture(const FLogCapture&) = delete;
	FLogCapture& operator=(const FLogCapture&) = delete;

	const std::vector<FLogLine>& Lines() const { return Captured; }
	// The first line with exactly this text and event, or NULL.
	const FLogLine* Find(const TCHAR* Text, EName Event = NAME_Log) const;
	UBOOL Contains(const TCHAR* Text, EName Event = NAME_Log) const { return Find(Text, Event) != nullptr; }
	// Lines with this event whose text contains Part.
	INT CountContaining(const TCHAR* Part, EName Event = NAME_Log) const;
	// Every line as "Name: text", one per line (for failure messages).
	FString Dump() const;
	void Clear() { Captured.clear(); }

	void Add(EName Event, const TCHAR* Text);
	FLogCapture* GetOuter() const { return Outer; }

private:
	std::vector<FLogLine> Captured;
	FLogCapture* Outer;
};
