/*=============================================================================
	LinesTest.cpp: 2D and 3D lines and points by pixels and calls: corner
	to corner in a 640 x 480 view, opaque colour, the flat views' dot rule,
	rectangles given either way round.
=============================================================================*/

#include "PrimitiveTest.h"
#include "StateAudit.h"

#include <cmath>

namespace
{

class LinesTest : public FPrimitiveTest
{
protected:
	LinesTest() { WindowX = 640; WindowY = 480; }
	FSceneNode S;

	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		ASSERT_TRUE(InitDevice());
	}
	void Begin(INT ViewMode = VIEWMODE_Perspective, FLOAT Zoom = 100.f)
	{
		Viewport->Actor->ViewMode = ViewMode;
		Viewport->Actor->FlatViewZoom = Zoom;
		LockFrame();
		S = Scene();
		S.OrthoScale = 1.f;
		Device->SetSceneNode(&S);
	}
	static INT CountLit(const Platform::Frame& F, INT& MinX, INT& MinY, INT& MaxX, INT& MaxY)
	{
		INT N = 0;
		MinX = MinY = 1 << 30;
		MaxX = MaxY = -1;
		for (INT y = 0; y < F.Height; y++)
			for (INT x = 0; x < F.Width; x++)
				if (F.Pixel(x, y)[0] > 128)
				{
					N++;
					MinX = std::min(MinX, x); MaxX = std::max(MaxX, x);
					MinY = std::min(MinY, y); MaxY = std::max(MaxY, y);
				}
		return N;
	}
};

TEST_F(LinesTest, TwoDLineRunsFromCornerToCorner)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Begin();
	StartTrace();
	Device->Draw2DLine(&S, FPlane(1, 0, 0, 0.2f), 0, FVector(0, 0, 1), FVector(640, 480, 1));
	StopTrace();
	EXPECT_TRUE(TraceHas("glVertex3f(-1, -0.75, 1)"));
	EXPECT_TRUE(TraceHas("glVertex3f(1, 0.75, 1)"));
	// One colour call without alpha: the W of the colour never reaches GL.
	EXPECT_EQ(TraceCountPrefix("glColor3fv"), 1);
	EXPECT_EQ(TraceCountPrefix("glColor4"), 0);
	UnlockFrame();
	Platform::Frame F = LastFrame();
	// Opaque red along the diagonal (W of the colour ignored), nothing away from it.
	for (INT x : { 4, 160, 320, 480, 635 })
	{
		const INT y = x * 3 / 4;
		bool Hit = false;
		for (INT dy = -1; dy <= 1; dy++)
			if (y + dy >= 0 && y + dy < 480 && F.Pixel(x, y + dy)[0] == 255 && F.Pixel(x, y + dy)[1] == 0)
				Hit = true;
		EXPECT_TRUE(Hit) << "no line near " << x << "," << y;
	}
	EXPECT_EQ(F.Pixel(100, 300)[0], 0);
	EXPECT_EQ(F.Pixel(500, 100)[0], 0);
}

// Lines and points send their colour every time, also the colour already
// current (Mesa rounds a colour left from an earlier line differently).
TEST_F(LinesTest, EachLineAndPointSendsItsColour)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Begin();
	const FPlane Grey(0.25f, 0.45f, 0.3f, 1);
	StartTrace();
	Device->Draw2DLine(&S, Grey, 0, FVector(0, 10, 1), FVector(640, 10, 1));
	Device->Draw2DLine(&S, Grey, 0, FVector(0, 20, 1), FVector(640, 20, 1));
	Device->Draw3DLine(&S, Grey, 0, FVector(-1, 0, 5), FVector(1, 0, 5));
	Device->Draw2DPoint(&S, Grey, 0, 10, 30, 12, 32, 1.f);
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glColor3fv"), 4);
	EXPECT_EQ(AuditDeviceState(Device), "");
	UnlockFrame();
}

TEST_F(LinesTest, ThreeDLineProjectsThroughTheCamera)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Begin();
	// World points in front of the camera; it sits at the origin looking along +Z.
	StartTrace();
	Device->Draw3DLine(&S, FPlane(1, 1, 1, 1), 0, FVector(-5, 0, 10), FVector(5, 0, 10));
	StopTrace();
	EXPECT_TRUE(TraceHas("glBegin(GL_LINES)"));
	UnlockFrame();
	Platform::Frame F = LastFrame();
	INT MinX, MinY, MaxX, MaxY;
	EXPECT_GT(CountLit(F, MinX, MinY, MaxX, MaxY), 100);
	// x = +-5 at depth 10 with tan 45: +-0.5 of the half width, 160 .. 480.
	EXPECT_NEAR(MinX, 160, 1);
	EXPECT_NEAR(MaxX, 479, 1);
	EXPECT_NEAR(MinY, 239, 1);
	EXPECT_NEAR(MaxY, 240, 1);
}

TEST_F(LinesTest, FlatViewsDrawShortLinesAsDots)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// Ends 0.1 and 0.05 pixel apart (sum 0.15): a 2 x 2 dot unless zoomed out to
	// 40000; 0.2 or more: a line at depth 1.
	const struct { FLOAT Dx, Dy, Zoom; const char* Want; } Cases[] =
	{
		{ 0.1f, 0.05f, 100.f, "dot" },
		{ 0.1f, 0.05f, 40000.f, "nothing" },
		{ 0.2f, 0.05f, 100.f, "line" },
		{ 30.f, 0.f, 100.f, "line" },
	};
	for (const auto& C : Cases)
	{
		Begin(VIEWMODE_OrthoTop, C.Zoom);
		StartTrace();
		Device->Draw3DLine(&S, FPlane(1, 1, 1, 1), 0, FVector(10, 20, 0), FVector(10 + C.Dx, 20 + C.Dy, 0));
		StopTrace();
		const std::string Want = C.Want;
		EXPECT_EQ(TraceHas("glBegin(GL_TRIANGLE_FAN)"), Want == "dot") << C.Dx << " " << C.Zoom;
		EXPECT_EQ(TraceHas("glBegin(GL_LINES)"), Want == "line") << C.Dx << " " << C.Zoom;
		UnlockFrame();
		Platform::Frame F = LastFrame();
		INT MinX, MinY, MaxX, MaxY;
		const INT Lit = CountLit(F, MinX, MinY, MaxX, MaxY);
		if (Want == "dot")
		{
			// A 2 x 2 pixel square around the first end (330, 260).
			EXPECT_EQ(Lit, 4);
			EXPECT_EQ(MinX, 329); EXPECT_EQ(MaxX, 330);
			EXPECT_EQ(MinY, 259); EXPECT_EQ(MaxY, 260);
		}
		else if (Want == "nothing")
		{
			EXPECT_EQ(Lit, 0);
		}
		else if (C.Dx >= 1.f)
		{
			EXPECT_GT(Lit, 0);  // a sub-pixel line may light no pixel at all
		}
	}
}

TEST_F(LinesTest, PointFillsItsRectangleEitherWayRound)
{
	for (bool Swapped : { false, true })
	{
		Begin();
		if (Swapped)
			Device->Draw2DPoint(&S, FPlane(1, 1, 1, 0), 0, 110, 80, 100, 60, 1);
		else
			Device->Draw2DPoint(&S, FPlane(1, 1, 1, 0), 0, 100, 60, 110, 80, 1);
		UnlockFrame();
		Platform::Frame F = LastFrame();
		INT MinX, MinY, MaxX, MaxY;
		EXPECT_EQ(CountLit(F, MinX, MinY, MaxX, MaxY), 200) << Swapped;
		EXPECT_EQ(MinX, 100); EXPECT_EQ(MaxX, 109);
		EXPECT_EQ(MinY, 60);  EXPECT_EQ(MaxY, 79);
	}
}

} // namespace
