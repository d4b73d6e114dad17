/*=============================================================================
	StatsTest.cpp: the statistics line and the statistics clock.
=============================================================================*/

#include "PrimitiveTest.h"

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

/*-----------------------------------------------------------------------------
	Which sections each clock covers: every reading of the counter moves
	the test clock on, so a timed section adds a large count and an untimed
	one nothing.
-----------------------------------------------------------------------------*/

enum EStatsClock { BIND = 1, IMAGE = 2, COMPLEX = 4, GOURAUD = 8, TILE = 16 };

struct FClockCase
{
	const char* Name;
	bool BufferTiles, BufferMeshes;
	// What runs first, untimed (may be null), then the timed operation.
	void (*Before)(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture& Old, FTestTexture& New);
	void (*Op)(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture& Old, FTestTexture& New);
	DWORD Clocks;
};

void TileOf(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture& T)
{
	D->DrawTile(&S, T.Info, 10, 10, 20, 20, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
}
void MeshOf(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture& T)
{
	FScreenQuad Q(D, S, 10, 10, 30, 30, 2);
	D->DrawGouraudPolygon(&S, T.Info, Q.P, 3, 0, nullptr);
}

// The operations of the table below, on the bound (Old) or the new texture.
void TileOfOld(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture& O, FTestTexture&) { TileOf(D, S, O); }
void TileOfNew(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture&, FTestTexture& N) { TileOf(D, S, N); }
void MeshOfOld(UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture& O, FTestTexture&) { MeshOf(D, S, O); }
void FlushBuffered(UOpenGLRenderDevice* D, FSceneNode&, FTestTexture&, FTestTexture&) { D->FlushBufferedPrimitives(); }

const FClockCase ClockCases[] =
{
	{ "tile_with_a_new_texture", false, false, nullptr, TileOfNew, BIND | IMAGE | TILE },
	{ "tile_with_the_bound_texture", false, false, TileOfOld, TileOfOld, TILE },
	{ "buffered_tile_appended", true, false, TileOfOld, TileOfOld, 0 },
	{ "buffered_tiles_flushed", true, false, TileOfOld, FlushBuffered, TILE },
	{ "mesh_drawn_at_once", false, false, MeshOfOld, MeshOfOld, GOURAUD },
	{ "buffered_mesh_appended", false, true, MeshOfOld, MeshOfOld, 0 },
	{ "buffered_meshes_flushed", false, true, MeshOfOld, FlushBuffered, GOURAUD },
	{ "line_binding_the_no_texture", false, false, TileOfOld,
	  [](UOpenGLRenderDevice* D, FSceneNode& S, FTestTexture&, FTestTexture&)
	  { D->Draw2DLine(&S, FPlane(1, 1, 1, 1), 0, FVector(0, 5, 2), FVector(100, 5, 2)); }, BIND },
};

class StatsClockSectionTest : public StatsTest, public ::testing::WithParamInterface<FClockCase> {};

TEST_P(StatsClockSectionTest, OnlyTheClockOfTheSectionRuns)
{
	const FClockCase& C = GetParam();
	FTestClock Clock(100.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	GTimestamp = 1;
	SetConfig(TEXT("BufferTileQuads"), C.BufferTiles ? TEXT("True") : TEXT("False"));
	Device->BufferActorTris = C.BufferMeshes;
	FTestTexture Old{ 0x6100 }, New{ 0x6200 };
	LockFrame();
	FSceneNode S = Scene();
	Device->SetSceneNode(&S);
	if (C.Before)
		C.Before(Device, S, Old, New);
	Device->BindCycles = Device->ImageCycles = Device->ComplexCycles = Device->GouraudCycles = Device->TileCycles = 0;
	Clock.SetAdvancePerRead(1e-3);   // a million cycles per reading
	C.Op(Device, S, Old, New);
	Clock.SetAdvancePerRead(0.0);
	const DWORD Acc[5] = { Device->BindCycles, Device->ImageCycles, Device->ComplexCycles, Device->GouraudCycles, Device->TileCycles };
	const char* Names[5] = { "Bind", "Image", "Complex", "Gouraud", "Tile" };
	for (INT i = 0; i < 5; i++)
	{
		if (C.Clocks & (1u << i))
		{
			// A few readings' worth: a section missing its start or its end
			// leaves the raw counter instead.
			EXPECT_GT(Acc[i], 100000u) << Names[i] << " not clocked";
			EXPECT_LT(Acc[i], 50000000u) << Names[i] << " clocked half";
		}
		else
			EXPECT_EQ(Acc[i], 0u) << Names[i] << " clocked";
	}
	UnlockFrame();
}

INSTANTIATE_TEST_SUITE_P(Sections, StatsClockSectionTest, ::testing::ValuesIn(ClockCases),
	[](const testing::TestParamInfo<FClockCase>& I) { return std::string(I.param.Name); });

} // namespace
