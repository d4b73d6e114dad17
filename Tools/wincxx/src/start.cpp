// Start-up code for console programs built with the wincxx kit: what the static part of Microsoft's C
// runtime would do before main, over ucrtbase.dll. Static constructors run from the .CRT$XC* table
// (the linker sorts those sections by name, so everything compilers put there lies between the two
// markers); atexit and static destructors go on the C runtime's process exit table, which exit() runs.
#include <stddef.h>

typedef void(__cdecl* WincxxInit)(void);

extern "C" {
void __cdecl _initterm(WincxxInit*, WincxxInit*);
int __cdecl _crt_atexit(WincxxInit);
void __cdecl _set_app_type(int);
int __cdecl _configure_narrow_argv(int);
int __cdecl _initialize_narrow_environment(void);
int* __cdecl __p___argc(void);
char*** __cdecl __p___argv(void);
__declspec(noreturn) void __cdecl exit(int);

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) WincxxInit __xc_a[] = { nullptr };
__declspec(allocate(".CRT$XCZ")) WincxxInit __xc_z[] = { nullptr };

// Tells the linker that the program uses floating point (the compiler references it).
int _fltused = 0x9875;

// Thread-local variables: the image's TLS directory (the linker points the header at _tls_used). The
// loader copies .tls, between the two markers, for each thread and stores its slot in _tls_index.
unsigned long _tls_index = 0;
#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;
#pragma section(".CRT$XLA", read)
#pragma section(".CRT$XLZ", read)
__declspec(allocate(".CRT$XLA")) WincxxInit __xl_a = nullptr; // no TLS callbacks between these
__declspec(allocate(".CRT$XLZ")) WincxxInit __xl_z = nullptr;
struct WincxxTlsDirectory
{
	const void* StartOfData;
	const void* EndOfData;
	unsigned long* Index;
	const WincxxInit* Callbacks;
	unsigned long ZeroFill;
	unsigned long Characteristics;
};
extern const WincxxTlsDirectory _tls_used = { &_tls_start, &_tls_end, &_tls_index, &__xl_a + 1, 0, 0 };
}
// The compiler reads a thread's TLS slot array at fs:[__tls_array]: the offset of that pointer in the
// thread information block, an absolute symbol.
__asm__(".globl __tls_array\n.set __tls_array, 44");
extern "C" {

int __cdecl atexit(WincxxInit F) { return _crt_atexit(F); }
// Wine's <stdlib.h> declares atexit as imported from the C runtime, which has it under another name:
// callers built with that header find it through this pointer.
extern int(__cdecl* const WincxxAtexitImport)(WincxxInit) __asm__("__imp__atexit");
int(__cdecl* const WincxxAtexitImport)(WincxxInit) = atexit;
}

int main(int, char**);

namespace {
// ucrtbase's argument parsing modes and application types, as its start-up header names them.
constexpr int ArgvUnexpanded = 1;
constexpr int ConsoleApp = 1;
}

extern "C" void mainCRTStartup()
{
	_set_app_type(ConsoleApp);
	_configure_narrow_argv(ArgvUnexpanded);
	_initialize_narrow_environment();
	_initterm(__xc_a, __xc_z);
	exit(main(*__p___argc(), *__p___argv()));
}
