/*=============================================================================
	ExeStartup.cpp: the entry point of a console program of the Windows
	build: the C library's arguments and environment, the static
	constructors, main, the exit functions, and exit with main's result.
=============================================================================*/

#include "WinRuntime.h"

#include <stdlib.h>

int main(int ArgC, char** ArgV);

// ucrtbase.dll's start-up services (the static C runtime calls them too).
extern "C" int __cdecl _configure_narrow_argv(int Mode);
extern "C" int __cdecl _initialize_narrow_environment(void);
// __p___argc and __p___argv come with <stdlib.h>.

// The arguments as given, without wildcard expansion.
enum { KV_ARGV_UNEXPANDED = 1 };

extern "C" void __cdecl mainCRTStartup()
{
	_configure_narrow_argv(KV_ARGV_UNEXPANDED);
	_initialize_narrow_environment();
	KvRunInitializers();
	const int Result = main(*__p___argc(), *__p___argv());
	KvRunExits();
	exit(Result);
}
