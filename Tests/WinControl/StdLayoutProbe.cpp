/*=============================================================================
	StdLayoutProbe.cpp: the sizes and offsets of the C++ library's types
	that cross between the modules and the test programs of the Windows
	build (the engine's critical error and log capture, the device's
	containers). The modules are compiled with libc++'s headers alone, the
	test programs with the wincxx kit's; Tools/windows-std-layout.py
	compiles this file both ways and requires the same numbers.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// (The engine's records with virtual functions are not standard-layout;
// their offsets are still fixed by the ABI, which is what is compared.)
#pragma clang diagnostic ignored "-Winvalid-offsetof"

extern "C" const unsigned KvStdLayout[] = {
	sizeof(std::string), alignof(std::string),
	sizeof(std::basic_string<TCHAR>), alignof(std::basic_string<TCHAR>),
	sizeof(std::vector<BYTE>), sizeof(std::vector<FString>),
	sizeof(std::map<DWORD, void*>), sizeof(std::set<QWORD>), alignof(std::set<QWORD>),
	sizeof(std::function<void()>),
	sizeof(std::exception), alignof(std::exception),
	sizeof(FCriticalError), offsetof(FCriticalError, Expr), offsetof(FCriticalError, File),
	offsetof(FCriticalError, Message),
	sizeof(FLogCapture),
	sizeof(FCaptureRecorder), sizeof(FTexCacheContainers),
	sizeof(UOpenGLRenderDevice), alignof(UOpenGLRenderDevice),
};
