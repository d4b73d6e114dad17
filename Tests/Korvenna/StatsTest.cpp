/*=============================================================================
	StatsTest.cpp: the statistics line and the statistics clock.
=============================================================================*/

#include "KorvennaFixture.h"

#include <string>

namespace
{

class StatsTest : public KorvennaTest {};

std::string Stats(UOpenGLRenderDevice* D)
{
	TCHAR Text[256];
	D->GetStats(Text);
	return appToAnsi(Text);
}

TEST_F(StatsTest, ZeroAccumulatorsPrintPaddedZeros)
{
	FTestClock Clock(100.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	LockFrame();
	UnlockFrame();
	EXPECT_EQ(Stats(Device), "OpenGL stats: Bind=00.0 Image=00.0 Complex=00.0 Gouraud=00.0 Tile=00.0");
}

TEST_F(StatsTest, AccumulatorsPrintAsMillisecondsInTableOrder)
{
	FTestClock Clock(100.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	LockFrame();
	UnlockFrame();
	Device->BindCycles = 1500000;       // 1.5 ms at 1 ns per cycle
	Device->ImageCycles = 12340000;
	Device->ComplexCycles = 240000;
	Device->GouraudCycles = 0;
	Device->TileCycles = 0xFFFFFFFFu;   // unsigned: 4294.97 ms
	EXPECT_EQ(Stats(Device), "OpenGL stats: Bind=01.5 Image=12.3 Complex=00.2 Gouraud=00.0 Tile=4295.0");

	// Lock zeroes them.
	LockFrame();
	EXPECT_EQ(Stats(Device), "OpenGL stats: Bind=00.0 Image=00.0 Complex=00.0 Gouraud=00.0 Tile=00.0");
	UnlockFrame();
}

TEST(StatsClockTest, ASectionAddsItsCyclesLessTheReadingCost)
{
	// A power-of-two cycle length keeps the cycle counts exact.
	FTestClock Clock(100.0, 1.0 / 1024);
	Clock.SetAdvancePerRead(0.0);
	const UBOOL Saved = GTimestamp;
	GTimestamp = 1;

	DWORD Acc = 10;
	UOpenGLRenderDevice::ClockStart(Acc);
	Clock.Advance(1000.0 / 1024);
	UOpenGLRenderDevice::ClockStop(Acc);
	EXPECT_EQ(Acc, 10u + 1000u - 34u);

	// Sections accumulate, and the arithmetic wraps at 32 bits.
	Acc = 0xFFFFFFF0u;
	UOpenGLRenderDevice::ClockStart(Acc);
	Clock.Advance(2000.0 / 1024);
	UOpenGLRenderDevice::ClockStop(Acc);
	EXPECT_EQ(Acc, (DWORD)(0xFFFFFFF0u + 2000u - 34u));

	// Without the timestamp the counter is not read at all.
	GTimestamp = 0;
	Acc = 77;
	UOpenGLRenderDevice::ClockStart(Acc);
	Clock.Advance(1e-3);
	UOpenGLRenderDevice::ClockStop(Acc);
	EXPECT_EQ(Acc, 77u);

	GTimestamp = Saved;
}

} // namespace
