/*=============================================================================
	CoreTime.cpp: the cycle counter, the clocks, sleeping, the test clock.
=============================================================================*/

#include "Core.h"
#include "CorePrivate.h"

#if defined(_M_IX86) || defined(_M_X64)
#include <intrin.h>
#define KV_HAVE_RDTSC 1
#elif defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#define KV_HAVE_RDTSC 1
#endif

// Supplies time, cycle counts and sleeping from the hardware, or from a test clock while one is
// installed. Public calls check GTestClock first and otherwise use the platform helpers.
// appInitTiming sets the factor that turns hardware cycles into seconds, so it must run before
// such cycles are converted. FTestClock objects stack, each remembering the one it replaced.
static FTestClock* GTestClock = nullptr;

#ifdef _WIN32
#include <windows.h>
#undef GetMessage

static DOUBLE MonotonicSeconds()
{
	static DOUBLE SecondsPerCount = 0;
	if (SecondsPerCount == 0)
	{
		LARGE_INTEGER Frequency;
		QueryPerformanceFrequency(&Frequency);
		SecondsPerCount = 1.0 / (DOUBLE)Frequency.QuadPart;
	}
	LARGE_INTEGER Count;
	QueryPerformanceCounter(&Count);
	return (DOUBLE)Count.QuadPart * SecondsPerCount;
}

static void SleepSeconds(DOUBLE Seconds)
{
	// Rounds to the nearest millisecond: 0.0026 s becomes 3.
	Sleep((DWORD)(Seconds * 1000.0 + 0.5));
}
#else
#include <time.h>

static DOUBLE MonotonicSeconds()
{
	timespec Ts;
	clock_gettime(CLOCK_MONOTONIC, &Ts);
	return (DOUBLE)Ts.tv_sec + (DOUBLE)Ts.tv_nsec * 1e-9;
}

static void SleepSeconds(DOUBLE Seconds)
{
	timespec Wait;
	// The whole seconds are split off because nanosleep rejects tv_nsec of 1e9 or more; 1.25 s
	// becomes 1 s and 250000000 ns.
	Wait.tv_sec = (time_t)Seconds;
	Wait.tv_nsec = (long)((Seconds - (DOUBLE)Wait.tv_sec) * 1e9);
	nanosleep(&Wait, nullptr);
}
#endif

static QWORD HardwareCycles()
{
#ifdef KV_HAVE_RDTSC
	return (QWORD)__rdtsc();
#else
	// Counts nanoseconds, which matches the default Calibration of 1e-9.
	return (QWORD)(MonotonicSeconds() * 1e9);
#endif
}

void appInitTiming()
{
	static UBOOL Calibrated = 0;
	static DOUBLE Calibration = 1e-9;
	if (!Calibrated)
	{
#ifdef KV_HAVE_RDTSC
		// Count cycles over a short stretch of the monotonic clock.
		DOUBLE StartTime = MonotonicSeconds();
		QWORD StartCycles = HardwareCycles();
		SleepSeconds(0.01);
		DOUBLE Elapsed = MonotonicSeconds() - StartTime;
		QWORD Cycles = HardwareCycles() - StartCycles;
		// Divides by the measured time, since a sleep may overrun: 30,000,000 cycles in 0.01 s
		// give about 3.3e-10.
		Calibration = Cycles ? Elapsed / (DOUBLE)Cycles : 1e-9;
#endif
		Calibrated = 1;
	}
	// An installed test clock keeps its own factor; the measurement stays stored for a later call.
	if (!GTestClock)
	{
		GSecondsPerCycle = Calibration;
		GTimestamp = 1;
	}
}

QWORD appCycles64()
{
	if (GTestClock)
		return (QWORD)(GTestClock->Read() / GSecondsPerCycle);
	return HardwareCycles();
}

// Keeps the low 32 bits, so the count wraps; unsigned differences hold for spans under 2^32
// cycles.
DWORD appCycles() { return (DWORD)appCycles64(); }

DOUBLE appSeconds()
{
	return GTestClock ? GTestClock->Read() : MonotonicSeconds();
}

DOUBLE appSecondsSlow()
{
	return GTestClock ? GTestClock->Read() : MonotonicSeconds();
}

void appSleep(FLOAT Seconds)
{
	// Comes before the range check, so the test clock also receives zero and negative sleeps.
	if (GTestClock)
	{
		GTestClock->Sleep(Seconds);
		return;
	}
	if (Seconds <= 0)
		return;
	SleepSeconds(Seconds);
}

/*-----------------------------------------------------------------------------
	FTestClock.
-----------------------------------------------------------------------------*/

FTestClock::FTestClock(DOUBLE StartSeconds, DOUBLE SecondsPerCycle)
	: Now(StartSeconds)
	, PerRead(0)
	, SavedSecondsPerCycle(GSecondsPerCycle)
	, SavedTimestamp(GTimestamp)
	, Previous(GTestClock)
{
	// The initialisers have already saved the old state. Nested clocks must be destroyed in
	// reverse order of creation for the restore to work.
	GTestClock = this;
	GSecondsPerCycle = SecondsPerCycle;
	GTimestamp = 1;
}

FTestClock::~FTestClock()
{
	GTestClock = Previous;
	GSecondsPerCycle = SavedSecondsPerCycle;
	GTimestamp = SavedTimestamp;
}

DOUBLE FTestClock::TotalSlept() const
{
	DOUBLE Total = 0;
	for (FLOAT S : SleepLog)
		Total += S;
	return Total;
}

FTestClock* FTestClock::Current() { return GTestClock; }
