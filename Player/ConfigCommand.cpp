/*=============================================================================
	ConfigCommand.cpp: korvenna config, the device's configuration: each
	property with its type, its default and its configured value.
=============================================================================*/

#include "Player.h"

#include <cstdio>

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
	Session.Close();
	return 0;
}
