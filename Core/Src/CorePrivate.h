/*=============================================================================
	CorePrivate.h: Core's internal interfaces.
=============================================================================*/
#pragma once

#include "Core.h"

// Calibrates GSecondsPerCycle against the monotonic clock (once per process).
void appInitTiming();
// Parses ini text with libinih; Report gets each malformed line.
struct FIniEntry { FString Section, Key, Value; INT Line; };
void appParseIni(const ANSICHAR* Text, const TCHAR* Name, TArray<FIniEntry>& Out);
