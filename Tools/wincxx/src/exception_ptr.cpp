// The exception-pointer calls that libc++'s std::exception_ptr makes for the MSVC ABI. Microsoft's
// runtime has them in msvcp140.dll; Wine's has none, so they are made here over the records of the
// EH runtime (ucrtbase.dll / vcruntime140.dll).
//
// A held exception is a reference-counted copy of the exception record with its own copy of the thrown
// object, made with the copy constructor the compiler recorded in the throw information. Rethrowing
// copies the object once more into the rethrowing frame (where a throw expression puts its object:
// the EH runtime destroys it after the handler) and raises it again.
#include <windows.h>

#include <exception>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// The EH runtime's description of a thrown type (32-bit x86: plain pointers, no image offsets).
struct CatchableType
{
	unsigned Properties;
	const void* Type;
	int MemberDisplacement, VbTableDisplacement, VbDisplacement;
	int Size;
	void* CopyFunction;
};
struct CatchableTypeArray
{
	int Count;
	const CatchableType* Types[1];
};
struct ThrowInfo
{
	unsigned Attributes;
	void* Unwind; // the thrown object's destructor
	void* ForwardCompat;
	const CatchableTypeArray* Catchable;
};

// The EH runtime's exception code, magic number and parameter count for a C++ exception.
constexpr DWORD CxxExceptionCode = 0xE06D7363; // "msc" with the MSVC EH flag
constexpr ULONG_PTR CxxMagic = 0x19930520;
constexpr DWORD CxxParameterCount = 3;

constexpr unsigned SimpleType = 1; // copied with memcpy
constexpr unsigned HasVirtualBase = 4; // copy constructor takes the "most derived" flag

typedef void*(__thiscall* CopyCtor)(void*, const void*);
typedef void*(__thiscall* CopyCtorVirtualBase)(void*, const void*, int);
typedef void(__thiscall* Destructor)(void*);

struct Held
{
	volatile LONG Refs;
	EXCEPTION_RECORD Record; // for a C++ exception, ExceptionInformation[1] is Object
	void* Object;
};

const ThrowInfo* ThrowInfoOf(const EXCEPTION_RECORD& R)
{
	if (R.ExceptionCode != CxxExceptionCode || R.NumberParameters != CxxParameterCount ||
		R.ExceptionInformation[0] != CxxMagic)
		return nullptr;
	return reinterpret_cast<const ThrowInfo*>(R.ExceptionInformation[2]);
}

// The thrown type's own entry, first in the list of types that can catch it.
const CatchableType* OwnType(const ThrowInfo* T)
{
	return T && T->Catchable && T->Catchable->Count > 0 ? T->Catchable->Types[0] : nullptr;
}

// Copies a thrown object into Dst (OwnType(T)->Size bytes). Copy constructors may throw.
void CopyObject(void* Dst, const void* Src, const CatchableType* C)
{
	if ((C->Properties & SimpleType) || !C->CopyFunction)
		memcpy(Dst, Src, C->Size);
	else if (C->Properties & HasVirtualBase)
		reinterpret_cast<CopyCtorVirtualBase>(C->CopyFunction)(Dst, Src, 1);
	else
		reinterpret_cast<CopyCtor>(C->CopyFunction)(Dst, Src);
}

void DestroyObject(void* Object, const ThrowInfo* T)
{
	if (T && T->Unwind)
		reinterpret_cast<Destructor>(T->Unwind)(Object);
}

Held*& Slot(void* P) { return *static_cast<Held**>(P); }
Held* Get(const void* P) { return *static_cast<Held* const*>(P); }

void Retain(Held* H)
{
	if (H)
		InterlockedIncrement(&H->Refs);
}

void Release(Held* H)
{
	if (!H || InterlockedDecrement(&H->Refs) != 0)
		return;
	if (H->Object)
	{
		DestroyObject(H->Object, ThrowInfoOf(H->Record));
		free(H->Object);
	}
	free(H);
}

// A new holder of a copy of the C++ exception Object of type T (or of a foreign record): null when
// memory or the copy constructor fails, as Microsoft's runtime then holds std::bad_alloc instead.
Held* Capture(const EXCEPTION_RECORD& R, const void* Object, const ThrowInfo* T)
{
	Held* H = static_cast<Held*>(calloc(1, sizeof(Held)));
	if (!H)
		return nullptr;
	H->Refs = 1;
	H->Record = R;
	H->Record.ExceptionRecord = nullptr;
	if (!T)
		return H;
	const CatchableType* C = OwnType(T);
	if (!C || C->Size <= 0)
	{
		free(H);
		return nullptr;
	}
	H->Object = malloc(C->Size);
	if (!H->Object)
	{
		free(H);
		return nullptr;
	}
	try
	{
		CopyObject(H->Object, Object, C);
	}
	catch (...)
	{
		free(H->Object);
		free(H);
		return nullptr;
	}
	H->Record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(H->Object);
	return H;
}

const std::bad_alloc Fallback;

Held* CaptureBadAlloc()
{
	EXCEPTION_RECORD R = {};
	R.ExceptionCode = CxxExceptionCode;
	R.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
	R.NumberParameters = CxxParameterCount;
	R.ExceptionInformation[0] = CxxMagic;
	R.ExceptionInformation[2] = reinterpret_cast<ULONG_PTR>(__GetExceptionInfo(Fallback));
	return Capture(R, &Fallback, reinterpret_cast<const ThrowInfo*>(R.ExceptionInformation[2]));
}

} // namespace

extern "C" void** __cdecl __current_exception();
extern "C" __declspec(noreturn) void __stdcall _CxxThrowException(void*, const void*);

// The slot layout of std::exception_ptr (two pointers): the first holds the Held, the second stays null.
void __cdecl __ExceptionPtrCreate(void* P)
{
	static_cast<void**>(P)[0] = nullptr;
	static_cast<void**>(P)[1] = nullptr;
}

void __cdecl __ExceptionPtrDestroy(void* P) { Release(Get(P)); }

void __cdecl __ExceptionPtrCopy(void* P, const void* From)
{
	__ExceptionPtrCreate(P);
	Slot(P) = Get(From);
	Retain(Slot(P));
}

void __cdecl __ExceptionPtrAssign(void* P, const void* From)
{
	Held* Old = Get(P);
	Held* New = Get(From);
	Retain(New);
	Slot(P) = New;
	Release(Old);
}

bool __cdecl __ExceptionPtrCompare(const void* A, const void* B) { return Get(A) == Get(B); }

bool __cdecl __ExceptionPtrToBool(const void* P) { return Get(P) != nullptr; }

void __cdecl __ExceptionPtrSwap(void* A, void* B)
{
	Held* T = Get(A);
	Slot(A) = Get(B);
	Slot(B) = T;
}

void __cdecl __ExceptionPtrCurrentException(void* P)
{
	__ExceptionPtrCreate(P);
	void** Current = __current_exception();
	const EXCEPTION_RECORD* R = Current ? static_cast<const EXCEPTION_RECORD*>(*Current) : nullptr;
	if (!R)
		return; // not inside a handler: an empty pointer
	const ThrowInfo* T = ThrowInfoOf(*R);
	Held* H = Capture(*R, T ? reinterpret_cast<const void*>(R->ExceptionInformation[1]) : nullptr, T);
	Slot(P) = H ? H : CaptureBadAlloc();
}

void __cdecl __ExceptionPtrCopyException(void* P, const void* Object, const void* Info)
{
	const ThrowInfo* T = static_cast<const ThrowInfo*>(Info);
	EXCEPTION_RECORD R = {};
	R.ExceptionCode = CxxExceptionCode;
	R.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
	R.NumberParameters = CxxParameterCount;
	R.ExceptionInformation[0] = CxxMagic;
	R.ExceptionInformation[2] = reinterpret_cast<ULONG_PTR>(T);
	Held* H = Capture(R, Object, T);
	Held* Old = Get(P);
	Slot(P) = H ? H : CaptureBadAlloc();
	Release(Old);
}

[[noreturn]] void __cdecl __ExceptionPtrRethrow(const void* P)
{
	const Held* H = Get(P);
	if (!H)
		throw std::bad_exception(); // rethrowing an empty pointer
	const ThrowInfo* T = ThrowInfoOf(H->Record);
	if (!T)
	{
		// A structured exception caught by catch (...): raised again as it was.
		RaiseException(H->Record.ExceptionCode, EXCEPTION_NONCONTINUABLE, H->Record.NumberParameters,
			H->Record.ExceptionInformation);
		abort(); // a non-continuable exception does not return
	}
	const CatchableType* C = OwnType(T);
	void* Copy = __builtin_alloca(C->Size);
	CopyObject(Copy, H->Object, C);
	_CxxThrowException(Copy, T);
}
