/*=============================================================================
	Processor.cpp: the processor tests of SetRes and Lock.

	CPUID tells whether the processor has SSE and SSE2; executing one
	instruction of each tells whether the operating system saves their
	state (if it does not, the instruction raises an illegal-instruction
	fault). The instruction runs under a guard for that fault: structured
	exception handling on Windows, a SIGILL handler elsewhere. For AVX2 the
	system says itself, through XGETBV, whether it saves the YMM registers.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define KV_X86 1
#else
#define KV_X86 0
#endif

#if defined(_WIN32)
#include <windows.h>
#include <setjmp.h>
#if KV_X86 && defined(_MSC_VER)
#include <intrin.h>
#endif
#else
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#endif

#if KV_X86 && !defined(_MSC_VER)
#include <cpuid.h>
#endif

// The probes name the SSE registers: on 32-bit x86 only code marked for the
// SSE units may (the rest of the device must run on processors without them).
#include "OpenGLSimd.h"

/*-----------------------------------------------------------------------------
	The instructions.
-----------------------------------------------------------------------------*/

#if KV_X86
static void KvCpuidSub(unsigned Leaf, unsigned Sub, unsigned Regs[4])
{
#if defined(_MSC_VER)
	int R[4];
	__cpuidex(R, (int)Leaf, (int)Sub);
	for (int i = 0; i < 4; i++) Regs[i] = (unsigned)R[i];
#else
	__cpuid_count(Leaf, Sub, Regs[0], Regs[1], Regs[2], Regs[3]);
#endif
}

// A leaf whose answer does not depend on a sub-leaf.
static void KvCpuid(unsigned Leaf, unsigned Regs[4])
{
	KvCpuidSub(Leaf, 0, Regs);
}

// The register state the system saves and restores (XCR0); only valid when
// CPUID reports OSXSAVE.
static unsigned long long KvXgetbv0()
{
#if defined(_MSC_VER)
	return _xgetbv(0);
#else
	unsigned Lo, Hi;
	__asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(Lo), "=d"(Hi) : "c"(0));
	return ((unsigned long long)Hi << 32) | Lo;
#endif
}

static void ProbeCPUID()
{
	unsigned Regs[4];
	KvCpuid(0, Regs);
}

KV_TARGET_SSE static void ProbeXORPS()
{
#if defined(_MSC_VER) && defined(_M_IX86)
	__asm xorps xmm0, xmm0
#elif defined(_MSC_VER)
	volatile __m128 Zero = _mm_xor_ps(_mm_setzero_ps(), _mm_setzero_ps());
	(void)Zero;
#else
	__asm__ __volatile__("xorps %%xmm0, %%xmm0" ::: "xmm0");
#endif
}

KV_TARGET_SSE2 static void ProbeXORPD()
{
#if defined(_MSC_VER) && defined(_M_IX86)
	__asm xorpd xmm0, xmm0
#elif defined(_MSC_VER)
	volatile __m128d Zero = _mm_xor_pd(_mm_setzero_pd(), _mm_setzero_pd());
	(void)Zero;
#else
	__asm__ __volatile__("xorpd %%xmm0, %%xmm0" ::: "xmm0");
#endif
}
#endif

/*-----------------------------------------------------------------------------
	The guard.
-----------------------------------------------------------------------------*/

#if defined(_WIN32) && defined(_MSC_VER)

// clang takes __try/__except with its own name for the filter's code
// (the system header defines GetExceptionCode only for Microsoft's compiler).
#if defined(__clang__)
#undef GetExceptionCode
#define GetExceptionCode _exception_code
#endif

UBOOL UOpenGLRenderDevice::RunInstructionProbe(void (*Probe)())
{
	__try
	{
		Probe();
	}
	__except (GetExceptionCode() == EXCEPTION_ILLEGAL_INSTRUCTION ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH)
	{
		return 0;
	}
	return 1;
}

#elif defined(_WIN32)

// MinGW has no __try: a vectored handler catches the fault of the probe
// and jumps back to the guard.
static jmp_buf GProbeJump;
static volatile LONG GProbing = 0;

static LONG CALLBACK ProbeFaultHandler(EXCEPTION_POINTERS* Info)
{
	if (GProbing && Info->ExceptionRecord->ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION)
	{
		GProbing = 0;
		longjmp(GProbeJump, 1);
	}
	return EXCEPTION_CONTINUE_SEARCH;
}

UBOOL UOpenGLRenderDevice::RunInstructionProbe(void (*Probe)())
{
	void* Handler = AddVectoredExceptionHandler(1, ProbeFaultHandler);
	volatile UBOOL Result = 0;
	if (setjmp(GProbeJump) == 0)
	{
		GProbing = 1;
		Probe();
		GProbing = 0;
		Result = 1;
	}
	RemoveVectoredExceptionHandler(Handler);
	return Result;
}

#else

static sigjmp_buf GProbeJump;

static void ProbeSigIll(int)
{
	siglongjmp(GProbeJump, 1);
}

UBOOL UOpenGLRenderDevice::RunInstructionProbe(void (*Probe)())
{
	struct sigaction Action, Previous;
	memset(&Action, 0, sizeof(Action));
	Action.sa_handler = ProbeSigIll;
	sigemptyset(&Action.sa_mask);
	if (sigaction(SIGILL, &Action, &Previous) != 0)
		return 0;

	volatile UBOOL Result = 0;
	// Saving the signal mask lets the jump out of the handler unblock SIGILL.
	if (sigsetjmp(GProbeJump, 1) == 0)
	{
		Probe();
		Result = 1;
	}
	sigaction(SIGILL, &Previous, nullptr);
	return Result;
}

#endif

/*-----------------------------------------------------------------------------
	The tests.
-----------------------------------------------------------------------------*/

UBOOL UOpenGLRenderDevice::CpuHasCPUID()
{
#if KV_X86
	return RunInstructionProbe(ProbeCPUID);
#else
	return 0;
#endif
}

// The feature bits of CPUID leaf 1 in EDX.
enum : unsigned
{
	CPUID1_EDX_SSE = 1u << 25,
	CPUID1_EDX_SSE2 = 1u << 26,
};

UBOOL UOpenGLRenderDevice::CpuHasSSE()
{
#if KV_X86
	if (!CpuHasCPUID())
		return 0;
	unsigned Regs[4];
	KvCpuid(1, Regs);
	if (!(Regs[3] & CPUID1_EDX_SSE))
		return 0;
	return RunInstructionProbe(ProbeXORPS);
#else
	return 0;
#endif
}

UBOOL UOpenGLRenderDevice::CpuHasSSE2()
{
#if KV_X86
	if (!CpuHasCPUID())
		return 0;
	unsigned Regs[4];
	KvCpuid(1, Regs);
	if (!(Regs[3] & CPUID1_EDX_SSE2))
		return 0;
	return RunInstructionProbe(ProbeXORPD);
#else
	return 0;
#endif
}

UBOOL UOpenGLRenderDevice::CpuHasAVX2()
{
#if KV_X86
	enum
	{
		CPUID1_ECX_OSXSAVE = 1u << 27,
		CPUID1_ECX_AVX     = 1u << 28,
		CPUID7_EBX_AVX2    = 1u << 5,
		XCR0_SSE_STATE     = 1u << 1,
		XCR0_YMM_STATE     = 1u << 2,
	};
	if (!CpuHasCPUID())
		return 0;
	unsigned Regs[4];
	KvCpuid(0, Regs);
	if (Regs[0] < 7)
		return 0;
	KvCpuid(1, Regs);
	if ((Regs[2] & (CPUID1_ECX_OSXSAVE | CPUID1_ECX_AVX)) != (CPUID1_ECX_OSXSAVE | CPUID1_ECX_AVX))
		return 0;
	if ((KvXgetbv0() & (XCR0_SSE_STATE | XCR0_YMM_STATE)) != (XCR0_SSE_STATE | XCR0_YMM_STATE))
		return 0;
	KvCpuidSub(7, 0, Regs);
	return (Regs[1] & CPUID7_EBX_AVX2) != 0;
#else
	return 0;
#endif
}
