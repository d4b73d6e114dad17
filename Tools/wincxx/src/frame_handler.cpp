// The C++ frame handler that clang's 32-bit exception tables name (__CxxFrameHandler3), put in front
// of the C runtime's own.
//
// Why: clang's catch blocks store their own stack pointer in the frame's saved-ESP slot (beside the
// exception registration), so that an exception thrown inside them can be caught in the same function.
// Wine's handler continues after a catch with the saved ESP it read when the catch began. When a
// catch block throws (or rethrows) to a try of the same function, that value is the inner catch
// block's, and the function then returns through a wrong stack pointer and crashes. This happens as
// soon as a function with a rethrowing guard (try { ... } catch (...) { ...; throw; }) is inlined
// into a caller that catches.
//
// The fix: the frame's proper saved ESP is the highest value the slot ever holds for that frame and
// function (catch blocks run deeper on the stack), and it is the same every time the function's frame
// sits at that address. Before handing over, the value is remembered, and put back when a catch block
// has replaced it with a lower one. A forgotten entry (the table is small) only means this one
// exception is handled as the C runtime alone would handle it.
#include <windows.h>

namespace {

struct Entry
{
	void* Frame;
	const void* FuncInfo;
	ULONG_PTR SavedEsp;
};
constexpr unsigned TableSize = 256;
Entry Table[TableSize];
volatile LONG TableLock = 0;

void* volatile RealHandler = nullptr;

void* FindRealHandler()
{
	void* H = RealHandler;
	if (!H)
	{
		static const wchar_t* const Runtimes[] = { L"ucrtbase.dll", L"vcruntime140.dll", L"msvcrt.dll" };
		for (const wchar_t* Module : Runtimes)
			if (HMODULE M = GetModuleHandleW(Module))
				if ((H = reinterpret_cast<void*>(GetProcAddress(M, "__CxxFrameHandler3"))))
					break;
		if (!H)
			FatalAppExitA(0, "no C++ frame handler in the C runtime");
		RealHandler = H;
	}
	return H;
}

} // namespace

// Called with the establisher frame (the exception registration) and the function's EH table.
// Returns the C runtime's handler.
extern "C" void* __cdecl WincxxPrepareFrame(void* Frame, const void* FuncInfo)
{
	ULONG_PTR* Slot = static_cast<ULONG_PTR*>(Frame) - 1; // saved ESP, just below the registration
	const ULONG_PTR Key = reinterpret_cast<ULONG_PTR>(Frame) ^ (reinterpret_cast<ULONG_PTR>(FuncInfo) >> 4);
	Entry& E = Table[(Key ^ (Key >> 8) ^ (Key >> 16)) % TableSize];
	while (InterlockedExchange(&TableLock, 1) != 0)
		YieldProcessor();
	if (E.Frame != Frame || E.FuncInfo != FuncInfo)
		E = Entry{ Frame, FuncInfo, *Slot };
	else if (*Slot > E.SavedEsp)
		E.SavedEsp = *Slot;
	else if (*Slot < E.SavedEsp)
		*Slot = E.SavedEsp;
	InterlockedExchange(&TableLock, 0);
	return FindRealHandler();
}

// The handler is entered from the compiler's per-function thunk with the EH table in EAX and the
// usual four arguments on the stack; EAX is kept for the C runtime's handler.
__asm__(".text\n"
		".globl ___CxxFrameHandler3\n"
		".def ___CxxFrameHandler3; .scl 2; .type 32; .endef\n"
		".p2align 4\n"
		"___CxxFrameHandler3:\n"
		"  pushl %eax\n"
		"  pushl %eax\n"
		"  pushl 16(%esp)\n"
		"  calll _WincxxPrepareFrame\n"
		"  addl $8, %esp\n"
		"  movl %eax, %ecx\n"
		"  popl %eax\n"
		"  jmpl *%ecx\n");
