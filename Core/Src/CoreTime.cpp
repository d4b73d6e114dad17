/*=============================================================================
	CoreTime.cpp: the cycle counter, the clocks, sleeping, the test clock.
=============================================================================*/

#include "Core.h"
#include "CorePrivate.h"

#include <time.h>
#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#define KV_HAVE_RDTSC 1
#endif

static FTestClock* GTestClock = nullptr;

static DOUBLE MonotonicSeconds()
{
	timespec Ts;
	clock_gettime(CLOCK_MONOTONIC, &Ts);
	return (DOUBLE)Ts.tv_sec + (DOUBLE)Ts.tv_nsec * 1e-9;
}

static QWORD HardwareCycles()
{
#ifdef KV_HAVE_RDTSC
	return (QWORD)__rdtsc();
#else
	timespec Ts;
	clock_gettime(CLOCK_MONOTONIC, &Ts);
	return (QWORD)Ts.tv_sec * 1000000000ull + (QWORD)Ts.tv_nsec;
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
		timespec Wait = { 0, 10 * 1000 * 1000 };
		nanosleep(&Wait, nullptr);
		DOUBLE Elapsed = MonotonicSeconds() - StartTime;
		QWORD Cycles = HardwareCycles() - StartCycles;
		Calibration = Cycles ? Elapsed / (DOUBLE)Cycles : 1e-9;
#endif
		Calibrated = 1;
	}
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
	if (GTestClock)
	{
		GTestClock->Sleep(Seconds);
		return;
	}
	if (Seconds <= 0)
		return;
	timespec Wait;
	Wait.tv_sec = (time_t)Seconds;
	Wait.tv_nsec = (long)((Seconds - (DOUBLE)Wait.tv_sec) * 1e9);
	nanosleep(&Wait, nullptr);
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
