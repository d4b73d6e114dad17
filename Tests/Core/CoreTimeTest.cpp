/*=============================================================================
	CoreTimeTest.cpp: the test clock replaces the clock and the sleep.
=============================================================================*/

#include "CoreTestSupport.h"

class Clock : public FEngineTest {};

TEST_F(Clock, AppInitCalibratesTheCycleCounter)
{
	EXPECT_TRUE(GTimestamp);
	// Any processor of the last decades runs between 100 MHz and 10 GHz.
	EXPECT_GT(GSecondsPerCycle, 1e-10);
	EXPECT_LT(GSecondsPerCycle, 1e-8);
}

TEST_F(Clock, SleepAdvancesTestTimeAndIsRecorded)
{
	DOUBLE RealSecondsPerCycle = GSecondsPerCycle;
	{
		FTestClock TestClock(50.0, 1e-6);
		EXPECT_EQ(1e-6, GSecondsPerCycle);
		EXPECT_DOUBLE_EQ(50.0, appSecondsSlow());
		EXPECT_DOUBLE_EQ(50.0, appSeconds());

		appSleep(2.5f);
		appSleep(0.25f);
		appSleep(0.f);
		ASSERT_EQ(3u, TestClock.Sleeps().size());
		EXPECT_FLOAT_EQ(2.5f, TestClock.Sleeps()[0]);
		EXPECT_FLOAT_EQ(0.25f, TestClock.Sleeps()[1]);
		EXPECT_DOUBLE_EQ(52.75, appSecondsSlow());
		EXPECT_DOUBLE_EQ(2.75, TestClock.TotalSlept());

		// The cycle counter follows the clock: seconds / GSecondsPerCycle.
		TestClock.Set(10.0);
		EXPECT_EQ((QWORD)10000000, appCycles64());
		TestClock.Advance(0.001);
		EXPECT_EQ((DWORD)10001000, appCycles());
		TestClock.Set(5000.0); // past 2^32 cycles: appCycles keeps the low word
		EXPECT_EQ((DWORD)(5000000000ull & 0xffffffffu), appCycles());

		TestClock.SetAdvancePerRead(0.5);
		DOUBLE First = appSeconds();
		EXPECT_DOUBLE_EQ(First + 0.5, appSeconds());
	}
	EXPECT_EQ(nullptr, FTestClock::Current());
	EXPECT_EQ(RealSecondsPerCycle, GSecondsPerCycle);
}

TEST_F(Clock, FrameTimeFromTheCycleCounterMatchesTheClock)
{
	FTestClock TestClock(1.0, 1.0 / 3e9);
	TestClock.Set(123.456);
	QWORD Cycles = appCycles64();
	DOUBLE Seconds = (DOUBLE)Cycles * GSecondsPerCycle;
	EXPECT_NEAR(123.456, Seconds, 1e-6);
}
