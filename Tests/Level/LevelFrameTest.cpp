/*=============================================================================
	LevelFrameTest.cpp: level frames through the device, by their pixels: a
	wall texture seen straight on from a known place, with and without its
	light map, on the complex-surface route and as meshes; and MAP01 of
	Freedoom when the WAD is at hand.
=============================================================================*/

#include "KorvennaFixture.h"
#include "LevelFrame.h"
#include "TestWad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Level;
using namespace LevelTest;

namespace
{

class LevelFrameTest : public KorvennaTest
{
protected:
	FWad Wad;
	FMap Map;
	FTextureSet Textures;
	FWorld World;

	void Load(FWadBuilder B, bool Light)
	{
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
		ASSERT_TRUE(Textures.Load(Wad, Error)) << Error;
		World.Build(Map, Textures, Light, false);
	}

	// Draws one frame and returns false (with the test skipped) when the
	// device has no complex surfaces yet.
	bool DrawFrame(const FCamera& Camera, ESurfaceRoute Route, FFrameCounts* Counts = nullptr)
	{
		FLevelFrame Frame(World, Textures);
		LockFrame(FPlane(0, 0, 0, 0));
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		// An earlier draw leaves translucent blending, a masked texture and
		// no depth writes behind.
		FLevelTexture* Dirty = World.Surfaces.at(0).Texture;
		Device->DrawTile(&S, Dirty->Info, 0, 0, 4, 4, 0, 0, 8, 8, nullptr, 2.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Translucent | PF_Masked);
		try
		{
			const FFrameCounts C = Frame.DrawView(Device, &S, Camera, Route, false);
			if (Counts)
				*Counts = C;
		}
		catch (const FCriticalError& E)
		{
			if (std::wstring(E.GetMessage()).find(L"is not available in this build") == std::wstring::npos)
				throw;
			UnlockFrame();
			return false;
		}
		UnlockFrame();
		return true;
	}
};

struct FCase { const char* Name; ESurfaceRoute Route; bool Light; };

// The west wall of sector 0 (x = 0, BLOCKS, top at the ceiling 128) seen
// from 80 units away: 2 pixels per texel, so every probe lies inside one
// 16 x 16 block of colour 16 + bx + 4 * by.
TEST_F(LevelFrameTest, WallTexelsSeenStraightOn)
{
	const FCase Cases[] =
	{
		{ "complex surface", ROUTE_Complex, false },
		{ "complex surface with light map", ROUTE_Complex, true },
		{ "meshes", ROUTE_Gouraud, false },
	};
	ASSERT_TRUE(InitDevice());
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		World = FWorld();
		Textures = FTextureSet();
		Load(SmallWad(), C.Light);
		FCamera Cam;
		Cam.Eye = FVector(80, 104, 56);
		Cam.Yaw = 3.14159265f;   // west
		if (!DrawFrame(Cam, C.Route))
		{
			if (C.Route == ROUTE_Complex)
				continue;   // not drawn by this build of the device
		}
		const Platform::Frame F = LastFrame();
		// Pixel (px, py) sees U = y = 104 + (px + 0.5 - 160) / 2 and V = 128 - z = 72 + (py + 0.5 - 120) / 2.
		const struct { int X, Y, Colour; } Probes[] =
		{
			{ 160, 120, 16 + 2 + 4 * 0 },   // U 40, V 8
			{ 200, 120, 16 + 3 + 4 * 0 },   // U 60
			{ 120, 120, 16 + 1 + 4 * 0 },   // U 20
			{ 160, 160, 16 + 2 + 4 * 1 },   // V 28
			{ 160, 80, 16 + 2 + 4 * 3 },    // V 52 (wraps from 116)
			{ 70, 60, 16 + 3 + 4 * 2 },     // U -5 wraps to 59, V 42
		};
		// Light: sector level 160, a wall facing east 16 lighter: 176 / 255 of
		// the texel (the meshes take it in their vertex colour).
		const float Bright = C.Light || C.Route == ROUTE_Gouraud ? 176.f / 255.f : 1.f;
		for (const auto& P : Probes)
		{
			const FColor Want = Textures.Palette[P.Colour];
			const uint8_t* Got = F.Pixel(P.X, P.Y);
			EXPECT_NEAR(Got[0], Want.R * Bright, 3) << "red at " << P.X << "," << P.Y;
			EXPECT_NEAR(Got[1], Want.G * Bright, 3) << "green at " << P.X << "," << P.Y;
			EXPECT_NEAR(Got[2], Want.B * Bright, 3) << "blue at " << P.X << "," << P.Y;
		}
	}
}

// Sector 1 has a sky ceiling: from (140, 128) looking east the east wall
// (floor 16, ceiling 112) ends at screen row 44, and above it the sky
// texture (SKY1, the 16-unit blocks) shows, four times around the horizon.
TEST_F(LevelFrameTest, SkyShowsAboveWallsOfSkySectors)
{
	ASSERT_TRUE(InitDevice());
	Load(SmallWad(), false);
	ASSERT_TRUE(World.HasSky);
	FCamera Cam;
	Cam.Eye = FVector(140, 128, 57);
	Cam.Yaw = 0;
	ASSERT_TRUE(DrawFrame(Cam, ROUTE_Complex)) << "this build of the device draws no complex surfaces";
	const Platform::Frame F = LastFrame();
	// Row 10: V = 10 / 144 of 64 texels, block row 0. Column x: U = (x - 160) / 160 * 32, wrapped.
	const struct { int X, Colour; } Probes[] = { { 40, 16 + 2 }, { 120, 16 + 3 }, { 200, 16 + 0 }, { 280, 16 + 1 } };
	for (const auto& P : Probes)
	{
		const FColor Want = Textures.Palette[P.Colour];
		const uint8_t* Got = F.Pixel(P.X, 10);
		EXPECT_EQ(FColor(Got[0], Got[1], Got[2], 255), Want) << "sky at " << P.X << ",10";
	}
	// The wall below its top edge is not sky.
	for (int X : { 40, 200 })
	{
		const uint8_t* Got = F.Pixel(X, 120);
		const FColor Sky = Textures.Palette[X == 40 ? 18 : 16];
		EXPECT_NE(FColor(Got[0], Got[1], Got[2], 255), Sky) << "wall at " << X << ",120";
	}
}

// A thing as a masked, camera-facing sprite: BON1A0 (8 x 8, rows 2 to 5
// filled, origin at the middle of its bottom) standing at (40, 104) is seen
// from 80 units at 2 pixels per unit, in its sector's light; its holes
// show what lies behind.
TEST_F(LevelFrameTest, ThingsAreMaskedSpritesInTheirSectorsLight)
{
	FWadBuilder B = SmallWad();
	FBytes Things;
	Things.B = *B.Find("THINGS");
	Things.S16(40).S16(104).S16(0).S16(2014).S16(7);
	*B.Find("THINGS") = Things.B;
	B.Add("S_START").Add("BON1A0", TestPicture(8, 8, 2, 6, 100)).Add("S_END");
	ASSERT_TRUE(InitDevice());
	Load(B, true);
	ASSERT_EQ(World.Things.size(), 1u);
	ASSERT_NE(World.Things[0].Sprite, nullptr);
	FCamera Cam;
	Cam.Eye = FVector(120, 104, 56);
	Cam.Yaw = 3.14159265f;
	FFrameCounts Counts;
	ASSERT_TRUE(DrawFrame(Cam, ROUTE_Complex, &Counts)) << "this build of the device draws no complex surfaces";
	EXPECT_EQ(Counts.Sprites, 1);
	const Platform::Frame F = LastFrame();
	// The same view without the thing.
	World.Things.clear();
	ASSERT_TRUE(DrawFrame(Cam, ROUTE_Complex));
	const Platform::Frame Bare = LastFrame();
	// Columns 152 + 2c, rows 216 + 2r; the top two texel rows are holes.
	const float Light = 160.f / 255.f;
	for (int c : { 0, 3, 7 })
	{
		SCOPED_TRACE("column " + std::to_string(c));
		const FColor Want = Textures.Palette[100 + c];
		const uint8_t* Got = F.Pixel(152 + 2 * c + 1, 216 + 2 * 3 + 1);
		EXPECT_NEAR(Got[0], Want.R * Light, 3);
		EXPECT_NEAR(Got[1], Want.G * Light, 3);
		EXPECT_NEAR(Got[2], Want.B * Light, 3);
		const uint8_t* Hole = F.Pixel(152 + 2 * c + 1, 216 + 1);
		const uint8_t* Behind = Bare.Pixel(152 + 2 * c + 1, 216 + 1);
		EXPECT_EQ(FColor(Hole[0], Hole[1], Hole[2]), FColor(Behind[0], Behind[1], Behind[2])) << "the floor shows through the hole";
	}
}

// The status bar and the message line are tiles of the WAD's pictures:
// STBAR across the bottom at one pixel per texel (320 wide, resampled to
// 512 in the texture), a glyph of STCFN065 for each "A" at the top left.
TEST_F(LevelFrameTest, StatusBarAndMessageLineAreTilesOfTheWadsPictures)
{
	FWadBuilder B = SmallWad();
	B.Add("STBAR", TestPicture(320, 32, 0, 32, 40));
	B.Add("STCFN065", TestPicture(6, 7, 0, 7, 150));
	ASSERT_TRUE(InitDevice());
	Load(B, false);
	FLevelFrame Frame(World, Textures);
	LockFrame(FPlane(0, 0, 0, 0));
	FSceneNode& S = Scene();
	Device->SetSceneNode(&S);
	const int Tiles = Frame.DrawStatusBar(Device, &S, "AA");
	UnlockFrame();
	EXPECT_EQ(Tiles, 3);
	const Platform::Frame F = LastFrame();
	// Column x of the bar has colour 40 + x (as a byte).
	for (int X : { 0, 11, 100, 215, 300 })
	{
		const FColor Want = Textures.Palette[(40 + X) & 255];
		const uint8_t* Got = F.Pixel(X, 240 - 16);
		EXPECT_EQ(FColor(Got[0], Got[1], Got[2]), Want) << "bar column " << X;
	}
	// Two glyphs of 6 columns from x = 2, y = 2; column c has colour 150 + c.
	for (int X : { 2, 7, 8, 13 })
	{
		const FColor Want = Textures.Palette[150 + (X - 2) % 6];
		const uint8_t* Got = F.Pixel(X, 5);
		EXPECT_EQ(FColor(Got[0], Got[1], Got[2]), Want) << "glyph column " << X;
	}
	const uint8_t* After = F.Pixel(15, 5);
	EXPECT_EQ(FColor(After[0], After[1], After[2]), FColor(0, 0, 0)) << "nothing after the text";
}

// The top view draws the map's lines with editor lines (one-sided red,
// two-sided grey) and the camera as a point, the whole map in view.
TEST_F(LevelFrameTest, TopViewDrawsLinesAndPoints)
{
	ASSERT_TRUE(InitDevice());
	Load(SmallWad(), false);
	Viewport->Actor->ViewMode = VIEWMODE_OrthoTop;
	FLevelFrame Frame(World, Textures);
	FCamera Cam;
	Cam.Eye = FVector(64, 128, 41);
	LockFrame(FPlane(0, 0, 0, 0));
	FSceneNode& S = Scene();
	Frame.SetFlatView(S, VIEWMODE_OrthoTop);
	Device->SetSceneNode(&S);
	Frame.DrawFlatView(Device, &S, VIEWMODE_OrthoTop, Cam);
	UnlockFrame();
	const Platform::Frame F = LastFrame();
	// 256 map units across 92% of 240 pixels, around the map's middle (128, 128).
	const float Scale = 256.f / (240 * 0.92f);
	auto Px = [&](float X) { return (int)(160 + (X - 128) / Scale); };
	auto Near = [&](int X, int Y, FColor Want)
	{
		for (int dy = -1; dy <= 1; dy++)
			for (int dx = -1; dx <= 1; dx++)
			{
				const uint8_t* P = F.Pixel(X + dx, Y + dy);
				if (std::abs(P[0] - Want.R) <= 2 && std::abs(P[1] - Want.G) <= 2 && std::abs(P[2] - Want.B) <= 2)
					return true;
			}
		return false;
	};
	const FColor Red(230, 64, 51), Grey(115, 115, 128), Blue(77, 153, 255);
	EXPECT_TRUE(Near(Px(0), 120, Red)) << "the west wall";
	EXPECT_TRUE(Near(Px(128), 150, Grey)) << "the two-sided line";
	EXPECT_TRUE(Near(Px(256), 120, Red)) << "the east wall";
	EXPECT_TRUE(Near(Px(64), 120, Blue)) << "the camera";
	EXPECT_FALSE(Near(Px(190), 100, Red)) << "inside sector 1 nothing is drawn";
}

// The editor's pick: one hit-testing frame with every surface, sprite, the
// sky, the status bar and the message line under a record of their own
// names what is drawn under a screen position: the thing before the wall
// behind it, the status bar before the thing and the floor it covers.
TEST_F(LevelFrameTest, PickNamesWhatIsDrawnUnderAScreenPosition)
{
	FWadBuilder B = SmallWad();
	FBytes Things;
	Things.B = *B.Find("THINGS");
	Things.S16(40).S16(104).S16(0).S16(2014).S16(7);
	*B.Find("THINGS") = Things.B;
	B.Add("S_START").Add("BON1A0", TestPicture(8, 8, 2, 6, 100)).Add("S_END");
	B.Add("STBAR", TestPicture(320, 32, 0, 32, 40));
	B.Add("STCFN065", TestPicture(6, 7, 0, 7, 150));
	ASSERT_TRUE(InitDevice());
	Load(B, true);
	ASSERT_EQ(World.Things.size(), 1u);
	// 120 units from the west wall, which spans rows 24 to 195; the thing
	// at (40, 104) covers columns 152 to 167, rows 216 to 231.
	FCamera West;
	West.Eye = FVector(120, 104, 56);
	West.Yaw = 3.14159265f;
	// Into sector 1, whose ceiling is the sky.
	FCamera East;
	East.Eye = FVector(140, 128, 72);
	East.Yaw = 0;
	FLevelFrame Frame(World, Textures);
	const struct { const char* What; const FCamera& Cam; bool Bar; int X, Y; EHitKind Kind; ESurfaceKind Surface; int Line; } Cases[] =
	{
		{ "the west wall straight ahead", West, false, 160, 120, HIT_Surface, SURF_Wall, 0 },
		{ "the floor below it", West, false, 160, 200, HIT_Surface, SURF_Floor, -1 },
		{ "the ceiling", West, false, 160, 8, HIT_Surface, SURF_Ceiling, -1 },
		{ "the south wall on the left", West, false, 5, 120, HIT_Surface, SURF_Wall, 3 },
		{ "the thing before the floor", West, false, 160, 226, HIT_Thing, SURF_Wall, -1 },
		{ "the status bar before the thing", West, true, 160, 226, HIT_StatusBar, SURF_Wall, -1 },
		{ "the status bar before the floor", West, true, 40, 220, HIT_StatusBar, SURF_Wall, -1 },
		{ "the message line", West, true, 4, 5, HIT_Message, SURF_Wall, -1 },
		{ "the sky above sector 1", East, false, 160, 4, HIT_Sky, SURF_Wall, -1 },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		BYTE Hits[64];
		INT HitSize = -1;
		Viewport->SetHitRect(C.X, C.Y, 1, 1);
		Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, Hits, &HitSize);
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		try
		{
			Frame.DrawView(Device, &S, C.Cam, ROUTE_Complex, true);
			if (C.Bar)
				Frame.DrawStatusBar(Device, &S, "AA", true);
		}
		catch (const FCriticalError&)
		{
			Device->Unlock(0);
			GTEST_SKIP() << "this build of the device draws no complex surfaces";
		}
		Device->Unlock(0);
		ASSERT_EQ(HitSize, (INT)sizeof(FLevelHit));
		FLevelHit Hit;
		std::memcpy(&Hit, Hits, sizeof(Hit));
		ASSERT_EQ(Hit.Kind, C.Kind);
		if (C.Kind == HIT_Thing)
		{
			EXPECT_EQ(Hit.Index, 0);
			EXPECT_EQ(World.Things[0].Describe(), "thing 1 of the map (type 2014, BON1A0), sector 0");
		}
		if (C.Kind != HIT_Surface)
			continue;
		ASSERT_GE(Hit.Index, 0);
		ASSERT_LT(Hit.Index, (INT)World.Surfaces.size());
		const FWorldSurface& Got = World.Surfaces[(size_t)Hit.Index];
		EXPECT_EQ(Got.Kind, C.Surface) << Got.Describe();
		EXPECT_EQ(Got.Sector, 0) << Got.Describe();
		if (C.Surface == SURF_Wall)
		{
			EXPECT_EQ(Got.Line, C.Line) << Got.Describe();
		}
	}
}

// The player's 300-frame walk on maps where it stops facing a wall ends on
// an open view: the editor's pick at six points of the written frame finds
// at least four different surfaces, not the one wall filling the screen.
TEST_F(LevelFrameTest, WalksEndOnAnOpenView)
{
	const struct { const char* Wad; const char* Map; } Cases[] =
	{
		{ "../cache/freedoom/freedoom2.wad", "MAP07" }, { "../cache/freedoom/freedoom2.wad", "MAP19" },
		{ "../cache/freedoom/freedoom2.wad", "MAP28" }, { "../cache/freedoom/freedoom1.wad", "E4M8" },
	};
	ASSERT_TRUE(InitDevice());
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.Map);
		FWad W;
		FMap M;
		FTextureSet T;
		FWorld Wo;
		std::string Error;
		if (!W.LoadFile(C.Wad, Error))
			GTEST_SKIP() << "the Freedoom WADs are not in the build's cache (./run fetches them): " << Error;
		ASSERT_TRUE(LoadMap(W, C.Map, M, Error)) << Error;
		OpenDoors(M);
		RaiseStartFloors(M);
		ASSERT_TRUE(T.Load(W, Error)) << Error;
		Wo.Build(M, T, false, false);
		FCameraWalk Walk(Wo);
		for (int F = 0; F < 300; F++)
			Walk.Advance(F, 300);
		FLevelFrame Frame(Wo, T);
		std::vector<INT> Seen;
		for (int X : { 64, 160, 256 })
			for (int Y : { 60, 150 })
			{
				BYTE Hits[64];
				INT HitSize = -1;
				Viewport->SetHitRect(X, Y, 1, 1);
				Device->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, Hits, &HitSize);
				FSceneNode& S = Scene();
				Device->SetSceneNode(&S);
				Frame.DrawView(Device, &S, Walk.Camera, ROUTE_Complex, true);
				Device->Unlock(0);
				FLevelHit Hit = { 0, -1 };
				if (HitSize == (INT)sizeof(Hit))
					std::memcpy(&Hit, Hits, sizeof(Hit));
				if (Hit.Kind == HIT_Surface && std::find(Seen.begin(), Seen.end(), Hit.Index) == Seen.end())
					Seen.push_back(Hit.Index);
			}
		EXPECT_GE(Seen.size(), 4u) << "the walk ends at " << Walk.Camera.Eye.X << "," << Walk.Camera.Eye.Y << " facing " << Walk.Camera.Yaw;
	}
}

// MAP01 of Freedoom 2 from the player start: hundreds of surfaces, no GL error.
TEST_F(LevelFrameTest, Map01WhenTheWadIsThere)
{
	const char* Path = std::getenv("KORVENNA_WAD");
	std::string Error;
	if (!Wad.LoadFile(Path ? Path : "../cache/freedoom/freedoom2.wad", Error))
		GTEST_SKIP() << "no WAD: " << Error;
	ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
	ASSERT_TRUE(Textures.Load(Wad, Error)) << Error;
	World.Build(Map, Textures);
	ASSERT_TRUE(InitDevice());
	FCameraWalk Walk(World);
	FFrameCounts Counts;
	if (!DrawFrame(Walk.Camera, ROUTE_Complex, &Counts))
		GTEST_SKIP() << "this build of the device draws no complex surfaces";
	EXPECT_GE(Counts.Surfaces, 200);
	EXPECT_GE(Counts.Sprites, 1);
}

} // namespace
