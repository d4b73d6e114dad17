/*=============================================================================
	TilesTest.cpp: tiles by their pixels on both paths (exact coverage, also
	at non-integer positions), the Z-range hack's depths, batching (trace),
	colour bytes, premultiplied alpha and modulation.
=============================================================================*/

#include "PrimitiveTest.h"
#include "StateAudit.h"

#include <cmath>
#include <limits>

namespace
{

// Draws tiles and checks them by the pixels of the finished frame, by the traced GL calls, and by
// the device's vertex arrays while a batch is still pending. Begin locks a frame and copies its
// scene node into S, Tile draws with that node, and after UnlockFrame the pixels come from
// LastFrame. TEST_P cases run with buffering off and on; TEST_F cases choose it themselves and
// must not call GetParam, which has no value there.
class TilesTest : public FPrimitiveTest, public ::testing::WithParamInterface<bool>
{
protected:
	FTestTexture White{ 0x400 };
	FSceneNode S;

	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		// A fatal failure in SetUp makes gtest skip the test body, so the tests can use Device
		// without checking it.
		ASSERT_TRUE(InitDevice());
	}
	void Begin(FPlane Fill = FPlane(0, 0, 0, 0))
	{
		LockFrame(Fill);
		S = Scene();
		Device->SetSceneNode(&S);
	}
	void Tile(FTextureInfo& T, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL, FLOAT Z = 2, DWORD Flags = 0,
	          FPlane Color = FPlane(1, 1, 1, 1))
	{
		Device->DrawTile(&S, T, X, Y, XL, YL, 0, 0, 8, 8, nullptr, Z, Color, FPlane(0, 0, 0, 0), Flags);
	}
	void SetBuffered(bool On) { SetConfig(TEXT("BufferTileQuads"), On ? TEXT("True") : TEXT("False")); }
};

// The colour of unbuffered tiles is sent only when it changes; a buffered
// batch draws with a colour array, after which the colour is sent again.
TEST_F(TilesTest, ARepeatedColourIsSentOnceAndAgainAfterAColouredBatch)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetBuffered(false);
	Begin();
	const FPlane Red(1, 0, 0, 1), Green(0, 1, 0, 1);
	StartTrace();
	Tile(White.Info, 10, 10, 10, 10, 2, 0, Red);
	Tile(White.Info, 30, 10, 10, 10, 2, 0, Red);
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glColor3f("), 1) << "the same colour twice";
	// The field is set directly in mid-frame, so the green tile waits in the batch while buffering
	// goes off again. The draw traced below is therefore green's four vertices, sent ahead of the
	// red tile.
	Device->BufferTileQuads = 1;
	Tile(White.Info, 50, 10, 10, 10, 2, 0, Green);
	Device->BufferTileQuads = 0;
	StartTrace();
	Tile(White.Info, 70, 10, 10, 10, 2, 0, Red);
	StopTrace();
	EXPECT_TRUE(TraceHas("glDrawArrays(GL_QUADS, 0, 4)")) << "the batch drawn first";
	// Red is also the last colour sent before the batch; a record kept across the batch would skip
	// it here and give a count of 0.
	EXPECT_EQ(TraceCountPrefix("glColor3f("), 1) << "red again after the coloured batch";
	EXPECT_EQ(AuditDeviceState(Device), "");
	UnlockFrame();
	Platform::Frame F = LastFrame();
	for (INT x : { 15, 35, 75 })
	{
		EXPECT_EQ(F.Pixel(x, 15)[0], 255) << x;
		EXPECT_EQ(F.Pixel(x, 15)[1], 0) << x;
	}
	EXPECT_EQ(F.Pixel(55, 15)[0], 0);
	EXPECT_EQ(F.Pixel(55, 15)[1], 255);
}

// A colour sent while the colour array is on is not trusted afterwards (an
// array draw leaves the current colour undefined); a new context starts
// with its own current colour, whatever the record held.
TEST_F(TilesTest, TheColourRecordIsForgottenWhereGLsColourMayDiffer)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetBuffered(false);
	const FPlane Violet(0.5f, 0.25f, 1.f, 1.f);
	Begin();
	Device->SetOptionalArrays(ARRAY_Color);
	Device->SetColor3f(0.5f, 0.25f, 1.f);
	Device->SetOptionalArrays(0);
	StartTrace();
	Device->SetColor3f(0.5f, 0.25f, 1.f);
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glColor3f("), 1);
	UnlockFrame();

	for (INT Round = 0; Round < 2; Round++)
	{
		SCOPED_TRACE(Round);
		if (Round == 1)
		{
			// Another colour depth: a new context.
			Viewport->ColorBytes = 0;
			ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0)) << LogDump();
			Viewport->ColorBytes = 4;
		}
		Begin();
		// Both rounds draw the same violet: if the record outlived the context, round 1 would skip
		// the colour and the tile would come out in GL's initial white.
		Tile(White.Info, 10, 10, 20, 20, 2, 0, Violet);
		UnlockFrame();
		const uint8_t* P = LastFrame().Pixel(20, 20);
		EXPECT_NEAR(P[0], 128, 1);
		EXPECT_NEAR(P[1], 64, 1);
		EXPECT_EQ(P[2], 255);
	}
}

TEST_P(TilesTest, TileCoversExactlyItsPixelRectangle)
{
	SetBuffered(GetParam());
	// A pixel is covered when its centre lies inside the rectangle.
	const struct { FLOAT X, Y, XL, YL; } Cases[] =
	{
		{ 10, 20, 30, 40 },
		{ 10.3f, 20.7f, 15.4f, 9.2f },
		{ 100.6f, 50.2f, 0.6f, 30.f },   // thinner than a pixel, across one centre
		{ 0, 0, 320, 240 },
	};
	for (const auto& C : Cases)
	{
		Begin();
		Tile(White.Info, C.X, C.Y, C.XL, C.YL);
		UnlockFrame();
		Platform::Frame F = LastFrame();
		INT Wrong = 0;
		for (INT y = 0; y < F.Height; y++)
			for (INT x = 0; x < F.Width; x++)
			{
				// Half-open, so tiles sharing an edge do not both claim a pixel. For x from 10.3
				// to 25.7 the centres 10.5 to 25.5 are inside: columns 10 to 25. From 100.6 to
				// 101.2 there is no centre, so no column may be lit.
				const bool In = x + 0.5f >= C.X && x + 0.5f < C.X + C.XL && y + 0.5f >= C.Y && y + 0.5f < C.Y + C.YL;
				const bool Lit = F.Pixel(x, y)[0] > 128;
				if (In != Lit && Wrong++ < 5)
					ADD_FAILURE() << "tile " << C.X << "," << C.Y << " " << C.XL << "x" << C.YL
					              << ": pixel " << x << "," << y << (In ? " not drawn" : " drawn");
			}
		EXPECT_EQ(Wrong, 0);
	}
}

TEST_P(TilesTest, ZRangeHackMovesNearTilesBehindItsNearPlane)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetBuffered(GetParam());
	SetConfig(TEXT("ZRangeHack"), TEXT("True"));
	// The trace shows the depth in the vertices (immediate) or the buffer.
	const struct { FLOAT Z, Depth; } Cases[] = { { 0.5f, 4.f }, { 2.375f, 5.f }, { 8.f, 8.f }, { 100.f, 100.f } };
	// The first three cases lie on one line that takes 0.5..8 to 4..8: 4 + (2.375 - 0.5) * 4 / 7.5
	// = 5. Depths of 8 and 100 come through unchanged.
	for (const auto& C : Cases)
	{
		Begin();
		ASSERT_TRUE(Device->ZRangeHackActive);
		Tile(White.Info, 100, 100, 20, 20, C.Z);
		if (GetParam())
		{
			EXPECT_FLOAT_EQ(Device->VertexArray[2], C.Depth) << C.Z;
		}
		UnlockFrame();
		// Drawn at all: without the hack a tile at 0.5 lies before the near plane 4.
		Platform::Frame F = LastFrame();
		EXPECT_GT(F.Pixel(110, 110)[0], 128) << "tile at " << C.Z;
	}
	// For immediate tiles the depth is read from the call text: one tile at 0.5 gives four
	// glVertex3f lines whose last argument is 4.
	if (!GetParam())
	{
		Begin();
		StartTrace();
		Tile(White.Info, 100, 100, 20, 20, 0.5f);
		StopTrace();
		INT AtFour = 0;
		for (const std::string& L : Platform::TraceLines())
			if (L.rfind("glVertex3f(", 0) == 0 && L.size() > 4 && L.compare(L.size() - 4, 4, ", 4)") == 0)
				AtFour++;
		EXPECT_EQ(AtFour, 4);
		UnlockFrame();
	}
}

TEST_P(TilesTest, ColoursBeyondTheRangeSaturateTheSameWayOnBothPaths)
{
	SetBuffered(GetParam());
	const FLOAT Inf = std::numeric_limits<FLOAT>::infinity();
	const FLOAT NaN = std::numeric_limits<FLOAT>::quiet_NaN();
	const struct { FLOAT C; BYTE Want; } Cases[] =
	{
		{ 2.f, 255 }, { 1e7f, 255 }, { 1e30f, 255 }, { Inf, 255 }, { NaN, 255 },
		{ -1.f, 0 }, { -1e30f, 0 }, { -Inf, 0 }, { 0.2f, 51 },
	};
	// Red alone varies; green stays at 0.2 * 255 = 51 to show that it is not disturbed. 1e7 * 255
	// is already past the 32-bit integer range, so converting before clamping would not give 255.
	for (const auto& C : Cases)
	{
		Begin();
		Tile(White.Info, 0, 0, 100, 100, 2, 0, FPlane(C.C, 0.2f, 0.2f, 1));
		UnlockFrame();
		Platform::Frame F = LastFrame();
		EXPECT_NEAR(F.Pixel(50, 50)[0], C.Want, 1) << "colour " << C.C;
		EXPECT_NEAR(F.Pixel(50, 50)[1], 51, 1) << "colour " << C.C;
	}
}

INSTANTIATE_TEST_SUITE_P(Paths, TilesTest, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Buffered" : "Immediate"; });

class TileBatchTest : public TilesTest {};

TEST_F(TileBatchTest, RunsOfTilesShareOneDrawUntil1996Vertices)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetBuffered(true);
	FTestTexture Other{ 0x500 };
	Begin();
	StartTrace();
	Tile(White.Info, 0, 0, 4, 4);
	Tile(White.Info, 4, 0, 4, 4);
	EXPECT_EQ(TraceCountPrefix("glDrawArrays"), 0);
	Tile(White.Info, 8, 0, 4, 4, 2, PF_Translucent);  // other flags: the two go first
	EXPECT_TRUE(TraceHas("glDrawArrays(GL_QUADS, 0, 8)"));
	Tile(Other.Info, 8, 0, 4, 4, 2, PF_Translucent);  // other texture
	EXPECT_TRUE(TraceHas("glDrawArrays(GL_QUADS, 0, 4)"));
	Device->FlushBufferedPrimitives();
	StopTrace();

	// 499 tiles fill one batch; the 500th draws those 1996 vertices first.
	for (INT i = 0; i < 499; i++)
		Tile(White.Info, (FLOAT)(i % 80) * 4, (FLOAT)(i / 80) * 4, 4, 4);
	// 499 * 4 = 1996: a full batch stays queued until another tile needs room, and that tile then
	// starts the next batch with 4 vertices.
	EXPECT_EQ(Device->TileVertexCount, 1996);
	StartTrace();
	Tile(White.Info, 0, 200, 4, 4);
	StopTrace();
	EXPECT_TRUE(TraceHas("glDrawArrays(GL_QUADS, 0, 1996)"));
	EXPECT_EQ(Device->TileVertexCount, 4);
	UnlockFrame();
}

TEST_F(TileBatchTest, ColourBytesAreRoundedAndClamped)
{
	SetBuffered(true);
	for (bool Sse2 : { false, true })
	{
		SetConfig(TEXT("UseSSE2"), Sse2 ? TEXT("True") : TEXT("False"));
		Begin();
		Tile(White.Info, 0, 0, 4, 4);
		// A different colour does not split the batch, since the vertices carry their own bytes;
		// this tile's are vertices 4 to 7. 1.2 clamps to 255, -0.1 to 0, 0.2 gives 51, and alpha
		// is 255 although 0.3 was passed.
		Tile(White.Info, 0, 0, 4, 4, 2, 0, FPlane(1.2f, -0.1f, 0.2f, 0.3f));
		const BYTE Want[4] = { 255, 0, 51, 255 };
		for (INT v = 4; v < 8; v++)
			EXPECT_EQ(0, std::memcmp(Device->ColorArray + v * 4, Want, 4)) << "vertex " << v << " SSE2 " << Sse2;
		UnlockFrame();
	}
}

TEST_F(TileBatchTest, TextureCoordinatesUseTheBoundMultipliers)
{
	SetBuffered(true);
	Begin();
	// U runs from 2 to 6 and V from 4 to 6, so mixing up the axes would show. With a multiplier of
	// 1/8 the U values are 0.25 and 0.75.
	Device->DrawTile(&S, White.Info, 0, 0, 4, 4, 2, 4, 4, 2, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	const FLOAT* T = Device->TexCoordArray[0];
	const FLOAT UM = Device->BoundTextures[0].UMult, VM = Device->BoundTextures[0].VMult;
	EXPECT_FLOAT_EQ(UM, 1.f / 8);
	const FLOAT Want[8] = { 2 * UM, 4 * VM, 6 * UM, 4 * VM, 6 * UM, 6 * VM, 2 * UM, 6 * VM };
	for (INT i = 0; i < 8; i++)
		EXPECT_FLOAT_EQ(T[i], Want[i]) << i;
	UnlockFrame();
}

TEST_F(TileBatchTest, PremultipliedPaletteBlendsWithOneMinusSourceAlpha)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTestTexture Pre{ 0x600 };
	// One palette entry with alpha 0x7F selects the premultiplied blend for a tile without flags;
	// with PF_Translucent the flag decides instead.
	Pre.Palette[128].A = 0x7F;
	for (bool Buffered : { false, true })
	{
		SetBuffered(Buffered);
		Begin();
		StartTrace();
		Tile(Pre.Info, 0, 0, 4, 4);
		// A buffered tile is still queued here; the flush brings its draw into the trace before
		// the trace stops.
		Device->FlushBufferedPrimitives();
		StopTrace();
		EXPECT_TRUE(TraceHas("glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)")) << Buffered;
		StartTrace();
		Tile(Pre.Info, 0, 0, 4, 4, 2, PF_Translucent);
		Device->FlushBufferedPrimitives();
		StopTrace();
		EXPECT_TRUE(TraceHas("glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)")) << Buffered;
		UnlockFrame();
	}
}

TEST_F(TileBatchTest, ModulatedTileIsWhiteWithoutColourArray)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTestTexture Tex{ 0x700, FColor(200, 100, 50, 255) };
	for (bool Buffered : { false, true })
	{
		SetBuffered(Buffered);
		Begin(FPlane(0.5f, 0.5f, 0.5f, 0));
		StartTrace();
		// The colour passed is black, yet white must be sent: a modulated tile ignores its colour.
		Tile(Tex.Info, 0, 0, 320, 240, 2, PF_Modulated, FPlane(0, 0, 0, 1));
		Device->FlushBufferedPrimitives();
		StopTrace();
		EXPECT_TRUE(TraceHas("glColor3f(1, 1, 1)"));
		EXPECT_FALSE(TraceHas("glEnableClientState(GL_COLOR_ARRAY)"));
		UnlockFrame();
		Platform::Frame F = LastFrame();
		const FLOAT D = 128.f / 255.f;
		// Modulation doubles the product of texel and background: 2 * 200 * 128 / 255 = 200.8, so
		// mid-grey leaves the texel nearly as it is.
		EXPECT_NEAR(F.Pixel(160, 120)[0], 2 * 200 * D, 2.5f);
		EXPECT_NEAR(F.Pixel(160, 120)[1], 2 * 100 * D, 2.5f);
		EXPECT_NEAR(F.Pixel(160, 120)[2], 2 * 50 * D, 2.5f);
	}
}

TEST_F(TileBatchTest, SwitchingBufferingOffKeepsCallOrder)
{
	FTestTexture Red{ 0x800, FColor(255, 0, 0, 255) }, Green{ 0x900, FColor(0, 255, 0, 255) };
	SetBuffered(true);
	Begin();
	Tile(Red.Info, 0, 0, 100, 100);
	// Red is still queued when buffering goes off, and the green tile must draw it first. Pixel
	// 75,75 lies in both tiles and would be red if the batch came out at unlock.
	Device->BufferTileQuads = 0;
	Tile(Green.Info, 50, 50, 100, 100);  // same depth, drawn later: on top
	UnlockFrame();
	Platform::Frame F = LastFrame();
	EXPECT_EQ(F.Pixel(25, 25)[0], 255);
	EXPECT_EQ(F.Pixel(75, 75)[1], 255);
	EXPECT_EQ(F.Pixel(75, 75)[0], 0);
}

} // namespace
