/*=============================================================================
	UnwindCommand.cpp: korvenna unwind, the checks that errors and objects
	cross between the engine's modules and the device as the engine expects
	(the Windows build runs it under Wine beside the Linux build):

	- an engine error raised inside a device operation reaches the engine
	  with the device's guard names in the unwind history, innermost first,
	  and the device's locals destroyed on the way (nothing they allocated
	  from GMalloc is left);
	- deleting the device through the engine's base class runs its
	  destructor once (whatever it holds from GMalloc is freed, and a second
	  run would free it twice).
=============================================================================*/

#include "Player.h"

#include <cstdio>
#include <string>

namespace
{
	int Failures = 0;

	void Check(bool Ok, const char* What)
	{
		std::printf("%s %s\n", Ok ? "ok  " : "FAIL", What);
		if (!Ok)
			Failures++;
	}

	std::string HistoryText()
	{
		std::string Text;
		const TArray<FString>& History = appUnwindHistory();
		for (INT i = 0; i < History.Num(); i++)
			Text += std::string(i ? " <- " : "") + appToAnsi(*History(i));
		return Text;
	}

	// An output device of the engine that raises the engine's critical error
	// on the first text that starts with Prefix.
	struct FRaisingOutput : public FOutputDevice
	{
		const TCHAR* Prefix;
		explicit FRaisingOutput(const TCHAR* InPrefix) : Prefix(InPrefix) {}
		void Serialize(const TCHAR* V, EName) override
		{
			if (!appStrnicmp(V, Prefix, appStrlen(Prefix)))
				appErrorf(TEXT("the output device refuses \"%s\""), V);
		}
	};

	// One whole device life on a window: Start (Init), Exit, delete through
	// URenderDevice.
	bool DeviceCycle(FPlayerArgs& Args)
	{
		FPlayerSession Session;
		if (!Session.Start(Args))
			return false;
		Session.Device->Exit();
		Session.Close();
		return true;
	}
}

int RunUnwind(FPlayerArgs& Args)
{
	Failures = 0;
	appLogToConsole(0);

	// Deleting through the base class: the second life of a device leaves
	// GMalloc as the first left it (module-wide state settles in the first).
	if (!DeviceCycle(Args))
		return 1;
	const INT AfterFirst = GMalloc->OutstandingAllocations();
	if (!DeviceCycle(Args))
		return 1;
	const INT AfterSecond = GMalloc->OutstandingAllocations();
	std::printf("delete through URenderDevice: %d blocks left after the first device, %d after the second\n",
	            (int)AfterFirst, (int)AfterSecond);
	Check(AfterSecond == AfterFirst, "delete through URenderDevice runs the device's destructor once");

	FPlayerSession Session;
	if (!Session.Start(Args))
		return 1;

	// Exec "GetRes" builds its reply in locals (an array and a string) and
	// writes it to the engine's output device, which raises.
	{
		FRaisingOutput Raising(TEXT(""));
		appClearUnwindHistory();
		const INT Before = GMalloc->OutstandingAllocations();
		bool Caught = false;
		try
		{
			Session.Device->Exec(TEXT("GetRes"), Raising);
		}
		catch (const FCriticalError& E)
		{
			Caught = true;
			std::printf("Exec: %s\n", appToAnsi(E.GetMessage()));
		}
		const std::string History = HistoryText();
		std::printf("Exec: history %s\n", History.c_str());
		appClearUnwindHistory();
		const INT After = GMalloc->OutstandingAllocations();
		Check(Caught, "an engine error raised in Exec reaches the engine");
		Check(History == "UOpenGLRenderDevice::Exec", "Exec's guard is in the unwind history");
		Check(After == Before, "Exec's locals are destroyed while the error passes");
	}

	Session.Device->Exit();
	Session.Close();

	// Init logs through GLog from nested steps: an error raised by the log
	// in the pixel-format set-up passes the guards of that step, of SetRes
	// and of Init.
	{
		FPlayerSession Failing;
		if (!Failing.Open(Args))
			return 1;
		FRaisingOutput Raising(TEXT("Using pixel format"));
		FOutputDevice* Log = GLog;
		GLog = &Raising;
		appClearUnwindHistory();
		bool Caught = false;
		try
		{
			Failing.InitDevice(Args);
		}
		catch (const FCriticalError&)
		{
			Caught = true;
		}
		GLog = Log;
		const TArray<FString>& History = appUnwindHistory();
		std::printf("Init: history %s\n", HistoryText().c_str());
		Check(Caught, "an engine error raised in Init reaches the engine");
		Check(History.Num() >= 3 && !appStrcmp(*History(0), TEXT("UOpenGLRenderDevice::BasicInit")) &&
		      !appStrcmp(*History(History.Num() - 1), TEXT("UOpenGLRenderDevice::Init")),
		      "the history names the innermost step first and Init last");
		appClearUnwindHistory();
		// As the engine does after a critical error; the process ends next.
		Failing.Device->ShutdownAfterError();
	}

	std::printf("%s\n", Failures ? "unwind: FAILED" : "unwind: passed");
	return Failures ? 1 : 0;
}
