/*=============================================================================
	ConfigCommand.cpp: korvenna config, the device's configuration: each
	property with its type, its default and its configured value, then the
	keys of earlier releases found and what became of them.
=============================================================================*/

#include "Player.h"

#include <cstdio>
#include <string>
#include <vector>

int RunConfig(FPlayerArgs& Args)
{
	FPlayerSession Session;
	if (!Session.Open(Args))
		return 1;

	UClass* Class = Session.DeviceClass;
	// The defaults as the static constructor wrote them, before configuration.
	const UObject* Defaults = (const UObject*)Class->StaticDefaults;
	std::printf("%s (section [%s] of %s)\n", appToAnsi(KV_DEVICE_CLASS), appToAnsi(*Class->GetPathName()),
	            appToAnsi(GConfig->GetSystemPath()));
	std::printf("%-26s %-6s %-12s %s\n", "Key", "Type", "Default", "Configured");
	for (UProperty* P : Class->GetProperties())
	{
		FString Default = P->ExportText(Defaults);
		FString Value = P->ExportText(Session.Device);
		std::printf("%-26s %-6s %-12s %s\n", appToAnsi(*P->Name), appToAnsi(P->GetTypeName()),
		            appToAnsi(*Default), appToAnsi(*Value));
	}

	// Keys of earlier releases are read by Init, which says what became of each.
	appLogToConsole(0);
	std::vector<std::string> Earlier;
	{
		FLogCapture Capture;
		if (Session.InitDevice(Args))
			Session.Device->Exit();
		for (const FLogLine& Line : Capture.Lines())
		{
			std::string Text = appToAnsi(*Line.Text);
			if (Text.rfind("Earlier key ", 0) == 0 || (Line.Event == NAME_Warning && Text.find(" of ") != std::string::npos))
				Earlier.push_back(Text);
		}
	}
	if (!Earlier.empty())
	{
		std::printf("\nKeys of earlier releases:\n");
		for (const std::string& Text : Earlier)
			std::printf("  %s\n", Text.c_str());
	}
	Session.Close();
	return 0;
}
