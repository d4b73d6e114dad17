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
