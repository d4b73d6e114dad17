/*=============================================================================
	InfoCommand.cpp: korvenna info (Init on a window, its log and the
	resolved settings) and korvenna exec (console commands after Init).
=============================================================================*/

#include "Player.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
	void PrintLines(const FLogCapture& Capture, size_t From = 0)
	{
		const std::vector<FLogLine>& Lines = Capture.Lines();
		for (size_t i = From; i < Lines.size(); i++)
			std::printf("%s: %s\n", appToAnsi(appEventName(Lines[i].Event)), appToAnsi(*Lines[i].Text));
	}

	// Runs Init with the log captured (and kept off the console, since the
	// command prints it); prints the log when Init fails or raises.
	bool InitCaptured(FPlayerSession& Session, const FPlayerArgs& Args, FLogCapture& Capture, bool PrintAlways)
	{
		bool Ok = false;
		try
		{
			Ok = Session.InitDevice(Args);
		}
		catch (...)
		{
			PrintLines(Capture);
			throw;
		}
		if (PrintAlways || !Ok)
			PrintLines(Capture);
		if (!Ok)
			std::fprintf(stderr, "korvenna: the device could not initialise (see the log above)\n");
		return Ok;
	}
}

int RunInfo(FPlayerArgs& Args)
{
	FPlayerSession Session;
	if (!Session.Open(Args))
		return 1;
	appLogToConsole(0);

	// Configured values: the object as the configuration built it, before Init.
	UClass* Class = Session.DeviceClass;
	std::vector<std::string> Configured;
	for (UProperty* P : Class->GetProperties())
		Configured.push_back(appToAnsi(*P->ExportText(Session.Device)));

	FLogCapture Capture;
	if (!InitCaptured(Session, Args, Capture, true))
	{
		Session.Close();
		return 1;
	}

	std::printf("\nResolved settings (configured -> effective after Init):\n");
	std::printf("%-26s %-12s %s\n", "Key", "Configured", "Effective");
	size_t i = 0;
	for (UProperty* P : Class->GetProperties())
	{
		std::string Effective = appToAnsi(*P->ExportText(Session.Device));
		const std::string& Before = Configured[i++];
		std::printf("%-26s %-12s %s%s\n", appToAnsi(*P->Name), Before.c_str(), Effective.c_str(),
		            Effective == Before ? "" : "   (changed)");
	}
	std::printf("%-26s %-12s %u\n", "TextureCompressionSupported", "-", (unsigned)Session.Device->TextureCompressionSupported);
	std::printf("%-26s %-12s %u\n", "DetailTexturesEnabled", "-", (unsigned)Session.Device->DetailTexturesEnabled);

	Session.Device->Exit();
	Session.Close();
	return 0;
}

int RunExec(FPlayerArgs& Args)
{
	if (Args.Words.empty())
	{
		std::fprintf(stderr, "korvenna: exec wants one or more commands (quote commands of several words)\n");
		return 2;
	}
	FPlayerSession Session;
	if (!Session.Open(Args))
		return 1;
	appLogToConsole(0);

	FLogCapture Capture;
	if (!InitCaptured(Session, Args, Capture, false))
	{
		Session.Close();
		return 1;
	}

	int Result = 0;
	for (const std::string& Word : Args.Words)
	{
		std::printf("> %s\n", Word.c_str());
		const size_t From = Capture.Lines().size();
		FStringOutputDevice Out;
		const UBOOL Handled = Session.Device->Exec(appFromAnsi(Word.c_str()), Out);
		for (const FString& Line : Out.Lines)
			std::printf("%s\n", appToAnsi(*Line));
		// Some replies go to the log rather than to the output device.
		PrintLines(Capture, From);
		if (!Handled)
		{
			std::printf("(not handled)\n");
			Result = 1;
		}
	}

	Session.Device->Exit();
	Session.Close();
	return Result;
}
