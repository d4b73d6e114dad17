/*=============================================================================
	DirtyStateTest.cpp: operations that set what they need only "when
	needed", run after the state an earlier draw leaves (translucent blend
	with depth writes off, a texture bound, another unit enabled) and judged
	by their pixels: depth clears and untextured draws.
=============================================================================*/

#include "PrimitiveTest.h"

namespace
{

const FPlane Grey(0.5f, 0.5f, 0.5f, 0);
const FPlane Green(0, 1, 0, 1);

class DirtyStateTest : public FPrimitiveTest
{
protected:
	FTestTexture White{ 0x5100 };
	FSceneNode S;

	void Begin(DWORD LockMode = 1, FPlane Tint = FPlane(0.5f, 0.5f, 0.5f, 0), FPlane Add = FPlane(0, 0, 0, 0))
	{
		Device->Lock(Tint, Add, Grey, LockMode, nullptr, nullptr);
		S = Scene();
		Device->SetSceneNode(&S);
	}
	// An opaque tile (depth writes on) of a colour over the whole view.
	void Tile(FLOAT Z, FPlane Color)
	{
		Device->DrawTile(&S, White.Info, 0, 0, 320, 240, 0, 0, 8, 8, nullptr, Z, Color, FPlane(0, 0, 0, 0), 0);
	}
	void ExpectGreenAt(INT X, INT Y)
	{
		Platform::Frame F = LastFrame();
		const uint8_t* P = F.Pixel(X, Y);
		EXPECT_EQ(P[0], 0) << "red at " << X << "," << Y;
		EXPECT_EQ(P[1], 255) << "green at " << X << "," << Y;
		EXPECT_EQ(P[2], 0) << "blue at " << X << "," << Y;
	}
};

/*-----------------------------------------------------------------------------
	Depth clears: a far green tile after a near one must show.
-----------------------------------------------------------------------------*/

enum class EClear { Lock, ClearZ, FirstZTrickFrame };

class DepthClearTest : public DirtyStateTest, public ::testing::WithParamInterface<EClear> {};

TEST_P(DepthClearTest, ClearsDepthWithDepthWritesLeftOff)
{
	const EClear C = GetParam();
	if (C == EClear::FirstZTrickFrame)
		SetConfig(TEXT("UseZTrick"), TEXT("True"));
	ASSERT_TRUE(InitDevice());

	// The frame before: a near tile (except before the Z trick, whose first
	// frame must not see the depth 1 of a normal clear), then the dirty state.
	Begin(1);
	if (C != EClear::FirstZTrickFrame)
		Tile(2, FPlane(1, 1, 1, 1));
	DirtyState();
	if (C != EClear::ClearZ)
	{
		UnlockFrame();
		Begin(C == EClear::FirstZTrickFrame ? 0 : 1);
		if (C == EClear::FirstZTrickFrame)
		{
			ASSERT_EQ(Device->DepthFunc, (GLenum)GL_GEQUAL);
		}
	}
	else
		Device->ClearZ(&S);
	Tile(50, Green);
	UnlockFrame();
	ExpectGreenAt(160, 120);
}

INSTANTIATE_TEST_SUITE_P(Clears, DepthClearTest, ::testing::Values(EClear::Lock, EClear::ClearZ, EClear::FirstZTrickFrame),
	[](const testing::TestParamInfo<EClear>& I)
	{
		return I.param == EClear::Lock ? "Lock" : I.param == EClear::ClearZ ? "ClearZ" : "FirstZTrickFrame";
	});

TEST_F(DirtyStateTest, ClearZDrawsThePendingBatchBeforeClearing)
{
	ASSERT_TRUE(InitDevice());
	SetConfig(TEXT("BufferTileQuads"), TEXT("True"));
	Begin(1);
	// A near red tile over the whole view is still pending at ClearZ; a far
	// green one on the left half comes after it and must not be hidden.
	Tile(2, FPlane(1, 0, 0, 1));
	ASSERT_GT(Device->TileVertexCount, 0);
	Device->ClearZ(&S);
	Device->DrawTile(&S, White.Info, 0, 0, 160, 240, 0, 0, 8, 8, nullptr, 50, Green, FPlane(0, 0, 0, 0), 0);
	UnlockFrame();
	ExpectGreenAt(80, 120);
	Platform::Frame F = LastFrame();
	EXPECT_EQ(F.Pixel(240, 120)[0], 255) << "the near tile was not drawn";
}

/*-----------------------------------------------------------------------------
	Untextured draws after a textured one: green on grey, not modulated by
	the red texture left bound nor blended by the translucent state.
-----------------------------------------------------------------------------*/

enum class EUntextured { Point, Line2D, Line3D, Flash };

std::string UntexturedName(EUntextured E)
{
	switch (E)
	{
		case EUntextured::Point: return "Point";
		case EUntextured::Line2D: return "Line2D";
		case EUntextured::Line3D: return "Line3D";
		default: return "Flash";
	}
}

class UntexturedDrawTest : public DirtyStateTest, public ::testing::WithParamInterface<EUntextured> {};

TEST_P(UntexturedDrawTest, DrawsItsOwnColourOverTheLeftState)
{
	const EUntextured C = GetParam();
	ASSERT_TRUE(InitDevice());
	// The flash replaces the view by its colour: tint 0, add green.
	if (C == EUntextured::Flash)
		Begin(1, FPlane(0, 0, 0, 0), FPlane(0, 1, 0, 0));
	else
		Begin(1);
	// The textured one: a red tile in the corner.
	FTestTexture Red{ 0x5200, FColor(255, 0, 0, 255) };
	Device->DrawTile(&S, Red.Info, 0, 0, 20, 20, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	DirtyState();
	INT X = 160, Y = 120;
	switch (C)
	{
		case EUntextured::Point:
			Device->Draw2DPoint(&S, Green, 0, 150, 110, 170, 130, 2);
			break;
		case EUntextured::Line2D:
			Device->Draw2DLine(&S, Green, 0, FVector(100, 120.5f, 2), FVector(220, 120.5f, 2));
			break;
		case EUntextured::Line3D:
			// Across the middle at depth 10: x = -5 .. 5 covers 80 .. 240 of 320.
			Device->Draw3DLine(&S, Green, 0, FVector(-5, 0, 10), FVector(5, 0, 10));
			Y = 119;
			break;
		case EUntextured::Flash:
			Device->EndFlash();
			break;
	}
	Audit("the draw");
	UnlockFrame();
	if (C == EUntextured::Line3D)
	{
		// The middle row is one of two around y = 120.
		Platform::Frame F = LastFrame();
		if (F.Pixel(X, Y)[1] != 255)
			Y = 120;
	}
	ExpectGreenAt(X, Y);
}

INSTANTIATE_TEST_SUITE_P(Draws, UntexturedDrawTest,
	::testing::Values(EUntextured::Point, EUntextured::Line2D, EUntextured::Line3D, EUntextured::Flash),
	[](const testing::TestParamInfo<EUntextured>& I) { return UntexturedName(I.param); });

} // namespace
