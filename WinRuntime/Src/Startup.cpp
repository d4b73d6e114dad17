/*=============================================================================
	Startup.cpp: what every module of the Windows build shares at start-up
	and exit, in place of the static C runtime that is not linked: the
	tables of static constructors, atexit, operator new and delete, and the
	type_info virtual table that the compiler's type descriptors point to.
	The C library itself is the system's ucrtbase.dll.
=============================================================================*/

#include "WinRuntime.h"

#include <new>
#include <stddef.h>
#include <stdlib.h>

// The compiler places a pointer to each static constructor in .CRT$XCU; the
// linker sorts the sections by name, so these two bracket them.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
extern "C" __declspec(allocate(".CRT$XCA")) KvInitFunc __xc_a[] = { nullptr };
extern "C" __declspec(allocate(".CRT$XCZ")) KvInitFunc __xc_z[] = { nullptr };

// Exit functions of this module (atexit and the destructors of statics),
// run in reverse order of registration at process exit or module unload.
// A growable list: a module may register any number.
static KvInitFunc* GExits = nullptr;
static int GNumExits = 0, GMaxExits = 0;

// Defined under the C library's name for the calls the compiler emits; a
// name of its own in C++ keeps it apart from the header's declaration (which
// imports it from the C library's DLL, and would make this an export).
extern "C" int __cdecl KvAtExit(KvInitFunc Func) __asm__("_atexit");
extern "C" int __cdecl KvAtExit(KvInitFunc Func)
{
	if (GNumExits == GMaxExits)
	{
		const int NewMax = GMaxExits ? GMaxExits * 2 : 64;
		KvInitFunc* NewExits = (KvInitFunc*)realloc(GExits, NewMax * sizeof(KvInitFunc));
		if (!NewExits)
			return -1;
		GExits = NewExits;
		GMaxExits = NewMax;
	}
	GExits[GNumExits++] = Func;
	return 0;
}

void KvRunInitializers()
{
	for (KvInitFunc* F = __xc_a; F < __xc_z; ++F)
		if (*F)
			(*F)();
}

void KvRunExits()
{
	while (GNumExits > 0)
		GExits[--GNumExits]();
	free(GExits);
	GExits = nullptr;
	GMaxExits = 0;
}

/*-----------------------------------------------------------------------------
	operator new and delete, over the C library's heap.
-----------------------------------------------------------------------------*/

void* operator new(size_t Size)
{
	void* P = malloc(Size ? Size : 1);
	if (!P)
		throw std::bad_alloc();
	return P;
}
void* operator new[](size_t Size) { return operator new(Size); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept { return malloc(Size ? Size : 1); }
void* operator new[](size_t Size, const std::nothrow_t&) noexcept { return malloc(Size ? Size : 1); }
void operator delete(void* P) noexcept { free(P); }
void operator delete[](void* P) noexcept { free(P); }
void operator delete(void* P, size_t) noexcept { free(P); }
void operator delete[](void* P, size_t) noexcept { free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { free(P); }

namespace std { const nothrow_t nothrow{}; }

/*-----------------------------------------------------------------------------
	The compiler's runtime type records.
-----------------------------------------------------------------------------*/

// Every type descriptor starts with a pointer to type_info's virtual table;
// the system's exception runtime matches catch clauses by the descriptors'
// names and never calls through it, and its DLLs do not export it.
extern "C" const void* const KvTypeInfoVftable[2] __asm__("??_7type_info@@6B@") = { nullptr, nullptr };

// Referenced by every object that uses floating point.
extern "C" int _fltused = 0x9875;
