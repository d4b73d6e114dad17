/*=============================================================================
	DllStart.cpp: the shim's DLL entry over ucrtbase.dll and the test
	programs' C++ library (the kit's start-up object is for programs):
	static constructors from the .CRT$XC* table before DllMain sees the
	process attach, exit functions (static destructors) after it sees the
	detach.
=============================================================================*/
#include <stddef.h>

typedef void(__cdecl* FInit)(void);
typedef int BOOL;
typedef unsigned long DWORD;

extern "C" {
void __cdecl _initterm(FInit*, FInit*);

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) FInit __xc_a[] = { nullptr };
__declspec(allocate(".CRT$XCZ")) FInit __xc_z[] = { nullptr };

// Tells the linker that the module uses floating point (the compiler references it).
int _fltused = 0x9875;

// Exit functions of this module, run in reverse at the detach.
static FInit s_Exits[256];
static int s_ExitCount = 0;
// (under the C name atexit; the C headers declare that one as imported)
int __cdecl ShimAtexit(FInit F) __asm__("_atexit");
int __cdecl ShimAtexit(FInit F)
{
	if (s_ExitCount >= int(sizeof(s_Exits) / sizeof(s_Exits[0])))
		return -1;
	s_Exits[s_ExitCount++] = F;
	return 0;
}
// Wine's <stdlib.h> declares atexit as imported: callers find it here.
extern int(__cdecl* const ShimAtexitImport)(FInit) __asm__("__imp__atexit");
int(__cdecl* const ShimAtexitImport)(FInit) = ShimAtexit;

BOOL __stdcall DllMain(void* Instance, DWORD Reason, void* Reserved);

BOOL __stdcall _DllMainCRTStartup(void* Instance, DWORD Reason, void* Reserved)
{
	const DWORD ProcessDetach = 0, ProcessAttach = 1;
	if (Reason == ProcessAttach)
		_initterm(__xc_a, __xc_z);
	const BOOL Result = DllMain(Instance, Reason, Reserved);
	if (Reason == ProcessDetach || (Reason == ProcessAttach && !Result))
		while (s_ExitCount > 0)
			s_Exits[--s_ExitCount]();
	return Result;
}
}
