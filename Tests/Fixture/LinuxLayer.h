/*=============================================================================
	LinuxLayer.h: the controls only the Linux platform layer has.

	On Linux the tests drive the layer's driver profiles, GL call trace,
	fault injection and simulated display; the Windows build of the tests
	runs against the real system (Wine's WGL and GDI). There the test
	programs' own opengl32.dll (WinShim) gives the driver profiles, the
	faults of opengl32.dll's calls and the GL trace; the rest does not
	exist. A test that needs one says so first with KV_NEEDS_LINUX_LAYER,
	and a test that sets a profile in its body says so with
	KV_NEEDS_DRIVER_PROFILE: on Windows it is skipped with a message naming
	the control where the shim cannot give it, on Linux the line does
	nothing.
=============================================================================*/
#pragma once

#include <gtest/gtest.h>

enum class ELinuxControl
{
	DriverProfiles,   // extensions, limits and entry points a profile names
	GLTrace,          // the recorded GL calls and their counts
	FaultInjection,   // calls a profile makes fail (swaps, gamma, window system, no OpenGL)
	DisplayModes,     // the simulated display's modes and recorded changes
	GammaRamp,        // the simulated gamma ramp and its recorded calls
	DebuggerOutput,   // the layer's record of OutputDebugStringA
	Processes,        // POSIX processes: fork, wait, signals
};

inline const char* LinuxControlName(ELinuxControl C)
{
	switch (C)
	{
	case ELinuxControl::DriverProfiles: return "driver profiles";
	case ELinuxControl::GLTrace: return "GL trace";
	case ELinuxControl::FaultInjection: return "fault injection";
	case ELinuxControl::DisplayModes: return "simulated display modes";
	case ELinuxControl::GammaRamp: return "simulated gamma ramp";
	case ELinuxControl::DebuggerOutput: return "debugger output record";
	case ELinuxControl::Processes: return "POSIX processes";
	}
	return "controls";
}

// The message of the skip (and of the failure when a test reaches a control
// on Windows without saying it needs it).
inline std::string LinuxControlSkip(ELinuxControl C)
{
	return std::string("needs the Linux layer's ") + LinuxControlName(C);
}

#if defined(_WIN32)
// Whether the Windows build has the control (the GL trace, through the
// test programs' opengl32.dll); Tests/WinControl.
bool LinuxControlGivenHere(ELinuxControl C);
#define KV_NEEDS_LINUX_LAYER(Control) \
	do \
	{ \
		if (!LinuxControlGivenHere(ELinuxControl::Control)) \
			GTEST_SKIP() << LinuxControlSkip(ELinuxControl::Control); \
	} while (0)
#define KV_NEEDS_DRIVER_PROFILE(Text) \
	do \
	{ \
		std::string KvWhy_; \
		if (!DriverProfileGivenHere(Text, KvWhy_)) \
			GTEST_SKIP() << KvWhy_; \
	} while (0)
#else
#define KV_NEEDS_LINUX_LAYER(Control) static_cast<void>(ELinuxControl::Control)
#define KV_NEEDS_DRIVER_PROFILE(Text) static_cast<void>(Text)
#endif

#if defined(_WIN32)
#include "PlatformControl.h"
// Whether the profile text can be given on Windows (see ProfileGivenHere);
// a text that does not parse is given (SetDriver then fails on it).
inline bool DriverProfileGivenHere(const std::string& Text, std::string& Why)
{
	Platform::DriverProfile P;
	std::string Error;
	return !Platform::ParseDriverProfile(Text, P, Error) || Platform::ProfileGivenHere(P, Why);
}
#endif

// For a test whose pictures run everywhere and whose use of a control (a
// traced count, a driver profile) runs only where the layer is: the parts
// that need it are conditions on this, each said in the test.
#if defined(_WIN32)
constexpr bool LinuxLayerHere = false;
#else
constexpr bool LinuxLayerHere = true;
#endif
