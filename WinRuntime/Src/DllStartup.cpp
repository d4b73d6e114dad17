/*=============================================================================
	DllStartup.cpp: the entry point of a DLL of the Windows build. Runs the
	module's static constructors before its DllMain sees the process attach,
	and its exit functions after DllMain sees the detach.
=============================================================================*/

#include "WinRuntime.h"

typedef int BOOL;
typedef unsigned long DWORD;
#define KV_DLL_PROCESS_DETACH 0
#define KV_DLL_PROCESS_ATTACH 1

extern "C" BOOL __stdcall DllMain(void* Instance, DWORD Reason, void* Reserved);

extern "C" BOOL __stdcall _DllMainCRTStartup(void* Instance, DWORD Reason, void* Reserved)
{
	if (Reason == KV_DLL_PROCESS_ATTACH)
		KvRunInitializers();
	const BOOL Result = DllMain(Instance, Reason, Reserved);
	if (Reason == KV_DLL_PROCESS_DETACH)
		KvRunExits();
	return Result;
}

// A module without a DllMain of its own gets this one.
extern "C" BOOL __stdcall KvDefaultDllMain(void*, DWORD, void*)
{
	return 1;
}
#pragma comment(linker, "/alternatename:_DllMain@12=_KvDefaultDllMain@12")
