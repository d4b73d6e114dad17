/*=============================================================================
	WorldLightTest.cpp: light maps from sector light, the contrast of wall
	directions and the falloff around a lamp; fog maps on the darkest sectors,
	thick at the floor.
=============================================================================*/

#include "TestWorld.h"

#include <gtest/gtest.h>

using namespace Level;
using namespace LevelTest;

namespace
{

// Texel (i, j) of a 7-bit BGRA map.
const uint8_t* Texel(const FSurfaceMap& M, int i, int j) { return &M.Texels[((size_t)j * M.Info.Width + i) * 4]; }

const FWorldSurface* FindWall(const FWorld& W, int Line, int Side)
{
	for (const FWorldSurface& S : W.Surfaces)
		if (S.Kind == SURF_Wall && S.Line == Line && S.Side == Side)
			return &S;
	return nullptr;
}

TEST(WorldLight, LightMapsFollowSectorLightDirectionAndLamps)
{
	FLoadedWorld Dark;
	ASSERT_NO_FATAL_FAILURE(LoadWorld(SmallWad(), Dark));
	FWadBuilder B = SmallWad();
	// A lamp in sector 0 near the west wall's north end.
	FBytes Things;
	Things.B = *B.Find("THINGS");
	Things.S16(16).S16(224).S16(0).S16(2028).S16(7);
	*B.Find("THINGS") = Things.B;
	FLoadedWorld Lit;
	ASSERT_NO_FATAL_FAILURE(LoadWorld(B, Lit));

	const FWorldSurface* West = FindWall(Dark.World, 0, 0);    // faces east
	const FWorldSurface* North = FindWall(Dark.World, 1, 0);   // faces south
	ASSERT_TRUE(West && North && West->LightMap && North->LightMap);
	// Light 160: walls facing east or west 16 lighter, north or south 16
	// darker, as grey 7-bit values where 64 leaves the texture as it is.
	for (int i = 0; i < 17; i++)
	{
		const uint8_t* W = Texel(*West->LightMap, i, 3);
		EXPECT_EQ(W[2], (uint8_t)(176 / 255.f * 63.5f + 0.5f));
		EXPECT_EQ(W[0], W[2]);
		EXPECT_EQ(W[3], 127);
	}
	EXPECT_EQ(Texel(*North->LightMap, 3, 3)[2], (uint8_t)(144 / 255.f * 63.5f + 0.5f));
	EXPECT_EQ(West->LightMap->Info.TexFormat, TEXF_RGBA7);
	EXPECT_FLOAT_EQ(West->LightMap->Info.ScaleU, 16.f);
	EXPECT_EQ(West->LightMap->Info.ClampWidth, 17) << "256 units at 16 per texel, both ends";
	EXPECT_EQ(West->LightMap->Info.Width, 32);

	// With the lamp: near it (U 224 of the west wall, V 80 = its height) much
	// lighter and warmer; at the far end little changed.
	const FWorldSurface* LitWest = FindWall(Lit.World, 0, 0);
	ASSERT_TRUE(LitWest && LitWest->LightMap);
	const uint8_t* Base = Texel(*West->LightMap, 14, 5);
	const uint8_t* Near = Texel(*LitWest->LightMap, 14, 5);
	const uint8_t* Far = Texel(*LitWest->LightMap, 0, 7);
	EXPECT_GT(Near[2], Base[2] + 30) << "red near the lamp";
	EXPECT_GT(Near[2], Near[0] + 10) << "warmer: more red than blue";
	EXPECT_LT(Far[2], Base[2] + 8) << "far from the lamp";
}

TEST(WorldLight, FogMapsOnTheDarkestSectorsThickAtTheFloor)
{
	FLoadedWorld L;
	ASSERT_NO_FATAL_FAILURE(LoadWorld(SmallWad(), L));
	const FWorld& World = L.World;
	// Sector 1 (light 96) is darker than sector 0 (160) and more than an eighth of the map.
	ASSERT_EQ(World.FoggedSectors, std::vector<int>{ 1 });
	int Fogged = 0;
	for (const FWorldSurface& S : World.Surfaces)
	{
		SCOPED_TRACE(S.Describe());
		EXPECT_EQ(S.FogMap != nullptr, S.Sector == 1);
		if (S.Kind != SURF_Wall || !S.FogMap)
			continue;
		Fogged++;
		// Premultiplied: colour no more than the amount; thicker at the bottom (the last valid row).
		const FSurfaceMap& F = *S.FogMap;
		const uint8_t* Top = Texel(F, 0, 0);
		const uint8_t* Bottom = Texel(F, 0, F.Info.ClampHeight - 1);
		EXPECT_GT(Bottom[3], Top[3]);
		EXPECT_LE(Bottom[0], Bottom[3]);
		EXPECT_LE(Bottom[2], Bottom[3]);
	}
	EXPECT_GE(Fogged, 3);
}

// A sector's light with the contrast of a wall's direction, held to 0..255.
TEST(WorldLight, SectorBrightnessStaysWithinTheLightRange)
{
	const struct { int Light; FVector Normal; float Want; } Cases[] =
	{
		{ 160, FVector(0, 0, 1), 160 / 255.f },    // a floor
		{ 160, FVector(1, 0, 0), 176 / 255.f },    // a wall facing east: lighter
		{ 160, FVector(0, -1, 0), 144 / 255.f },   // facing south: darker
		{ 250, FVector(-1, 0, 0), 1.f },           // lighter beyond 255: full
		{ 300, FVector(0, 0, -1), 1.f },           // a light above 255
		{ 8, FVector(0, 1, 0), 0.f },              // darker below 0
	};
	for (const auto& C : Cases)
		EXPECT_FLOAT_EQ(SectorBrightness(C.Light, C.Normal), C.Want) << C.Light;
}

// A square room of two sectors split at x = 32: sector 0 (west) an eighth of
// the floor, sector 1 the rest.
FWadBuilder EighthWad(int Light0, int Light1)
{
	FWadBuilder B = SmallWad();
	*B.Find("VERTEXES") = Vertexes({ { 0, 0 }, { 0, 256 }, { 32, 256 }, { 32, 0 }, { 256, 256 }, { 256, 0 } }).B;
	FBytes Lines;
	auto Line = [&](int a, int b, int Flags, int Front, int Back) { Lines.S16(a).S16(b).S16(Flags).S16(0).S16(0).S16(Front).S16(Back); };
	Line(0, 1, 1, 0, 0xFFFF); Line(1, 2, 1, 1, 0xFFFF); Line(2, 3, 4, 2, 3); Line(3, 0, 1, 4, 0xFFFF);
	Line(2, 4, 1, 5, 0xFFFF); Line(4, 5, 1, 6, 0xFFFF); Line(5, 3, 1, 7, 0xFFFF);
	*B.Find("LINEDEFS") = Lines.B;
	FBytes Sides;
	for (int Sector : { 0, 0, 0, 1, 0, 1, 1, 1 })
		Sides.S16(0).S16(0).Name("-").Name("-").Name("-").S16(Sector);
	*B.Find("SIDEDEFS") = Sides.B;
	FBytes Segs;
	auto Seg = [&](int a, int b, int Line, int Side) { Segs.S16(a).S16(b).S16(0).S16(Line).S16(Side).S16(0); };
	Seg(0, 1, 0, 0); Seg(1, 2, 1, 0); Seg(2, 3, 2, 0); Seg(3, 0, 3, 0);   // subsector 0
	Seg(2, 4, 4, 0); Seg(4, 5, 5, 0); Seg(5, 3, 6, 0); Seg(3, 2, 2, 1);   // subsector 1
	*B.Find("SEGS") = Segs.B;
	FBytes Subs; Subs.S16(4).S16(0).S16(4).S16(4);
	*B.Find("SSECTORS") = Subs.B;
	FBytes Nodes;
	Nodes.S16(32).S16(0).S16(0).S16(256);
	for (int i = 0; i < 8; i++) Nodes.S16(0);
	Nodes.S16(0x8001).S16(0x8000);
	*B.Find("NODES") = Nodes.B;
	FBytes Sectors;
	Sectors.S16(0).S16(128).Name("FLOOR1").Name("FLOOR1").S16(Light0).S16(0).S16(0);
	Sectors.S16(0).S16(128).Name("FLOOR1").Name("FLOOR1").S16(Light1).S16(0).S16(0);
	*B.Find("SECTORS") = Sectors.B;
	FBytes Things; Things.S16(128).S16(128).S16(0).S16(1).S16(7);
	*B.Find("THINGS") = Things.B;
	return B;
}

// Fog goes on the darkest sectors, a whole light level at a time, until
// they make up an eighth of the floor.
TEST(WorldLight, FogCoversTheDarkestEighthOfTheFloor)
{
	const struct { const char* What; int Light0, Light1; std::vector<int> Fogged; } Cases[] =
	{
		{ "the darkest sector is an eighth: enough", 96, 160, { 0 } },
		{ "the darkest sector is the rest", 160, 96, { 1 } },
		{ "one light level: both", 96, 96, { 0, 1 } },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		FLoadedWorld L;
		ASSERT_NO_FATAL_FAILURE(LoadWorld(EighthWad(C.Light0, C.Light1), L));
		ASSERT_EQ(L.World.Subsectors.size(), 2u);
		EXPECT_EQ(L.World.FoggedSectors, C.Fogged);
	}
}

TEST(WorldSky, SkyTextureByEpisodeOrMapNumber)
{
	const struct { const char* Map; const char* Sky; } Cases[] =
	{
		{ "E1M1", "SKY1" }, { "E3M9", "SKY3" }, { "MAP01", "SKY1" }, { "MAP11", "SKY1" },
		{ "MAP12", "SKY2" }, { "MAP20", "SKY2" }, { "MAP21", "SKY3" }, { "MAP32", "SKY3" },
	};
	for (const auto& C : Cases)
		EXPECT_EQ(SkyTextureFor(C.Map), C.Sky) << C.Map;
}

} // namespace
