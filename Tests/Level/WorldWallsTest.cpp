/*=============================================================================
	WorldWallsTest.cpp: the parts of a two-sided line and where their
	textures start, by the line's unpegged flags and the side's offsets.
=============================================================================*/

#include "TestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Level;
using namespace LevelTest;

namespace
{

void Put16(std::vector<uint8_t>& B, size_t At, int V) { B[At] = (uint8_t)V; B[At + 1] = (uint8_t)(V >> 8); }
void PutName(std::vector<uint8_t>& B, size_t At, const char* N) { for (int i = 0; i < 8; i++) B[At + i] = (uint8_t)(i < (int)std::strlen(N) ? N[i] : 0); }

// Line 2 joins sector 0 (floor 0, ceiling 128) on its front to sector 1
// (floor 16, ceiling 112) on its back; side 2 is its front side.
TEST(WorldWalls, TwoSidedPartsAndTheirTextureOrigins)
{
	const struct
	{
		const char* What;
		int Flags;
		int XOffset, YOffset;
		const char* Part;
		float Bottom, Top;      // of the wall
		float TexTop;           // map origin height: where texel row 0 is (the row offset included)
		bool Masked;
		bool FrontSky = false;  // sector 0's ceiling the sky too (sector 1's is)
		int Parts = 3;          // parts of line 2; with fewer, Part is the one not drawn
	} Cases[] =
	{
		{ "upper, pegged to the back ceiling", LINE_TwoSided, 0, 0, "upper", 112, 128, 112 + 64, false },
		{ "upper, unpegged", LINE_TwoSided | LINE_UpperUnpegged, 0, 0, "upper", 112, 128, 128, false },
		{ "lower, pegged to the back floor", LINE_TwoSided, 0, 0, "lower", 0, 16, 16, false },
		{ "lower, unpegged", LINE_TwoSided | LINE_LowerUnpegged, 0, 0, "lower", 0, 16, 128, false },
		{ "lower with offsets", LINE_TwoSided, 5, 3, "lower", 0, 16, 16 + 3, false },
		{ "masked middle from the opening's top", LINE_TwoSided, 0, 0, "middle", 104, 112, 112, true },
		{ "masked middle on the opening's floor", LINE_TwoSided | LINE_LowerUnpegged, 0, 0, "middle", 16, 24, 24, true },
		{ "masked middle moved down, cut at the floor", LINE_TwoSided | LINE_LowerUnpegged, 0, -4, "middle", 16, 20, 24 - 4, true },
		{ "masked middle moved down to the floor: no wall of zero height", LINE_TwoSided | LINE_LowerUnpegged, 0, -8, "middle", 0, 0, 0, true, false, 2 },
		{ "no upper between two sky ceilings", LINE_TwoSided, 0, 0, "upper", 0, 0, 0, false, true, 2 },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		FWadBuilder B = SmallWad();
		std::vector<uint8_t>& Lines = *B.Find("LINEDEFS");
		Put16(Lines, 2 * 14 + 4, C.Flags);
		std::vector<uint8_t>& Sides = *B.Find("SIDEDEFS");
		Put16(Sides, 2 * 30 + 0, C.XOffset);
		Put16(Sides, 2 * 30 + 2, C.YOffset);
		PutName(Sides, 2 * 30 + 4, "BLOCKS");    // upper
		PutName(Sides, 2 * 30 + 12, "BLOCKS");   // lower
		PutName(Sides, 2 * 30 + 20, "WALL24");   // middle, with holes
		if (C.FrontSky)
			PutName(*B.Find("SECTORS"), 0 * 26 + 12, "F_SKY1");
		FLoadedWorld L;
		ASSERT_NO_FATAL_FAILURE(LoadWorld(B, L));
		const FWorld& World = L.World;
		const FWorldSurface* Found = nullptr;
		int Parts = 0;
		for (const FWorldSurface& S : World.Surfaces)
			if (S.Kind == SURF_Wall && S.Line == 2)
			{
				EXPECT_EQ(S.Side, 0) << "the back side sees no step or lower ceiling";
				Parts++;
				if (std::string(S.Part) == C.Part)
					Found = &S;
			}
		EXPECT_EQ(Parts, C.Parts) << "upper, lower and middle";
		if (C.Parts < 3)
		{
			EXPECT_EQ(Found, nullptr) << "the " << C.Part << " part is drawn";
			continue;
		}
		ASSERT_NE(Found, nullptr);
		ASSERT_EQ(Found->Polys.size(), 1u);
		float Lo = 1e9f, Hi = -1e9f;
		for (const FVector& P : Found->Polys[0])
		{
			Lo = std::min(Lo, P.Z);
			Hi = std::max(Hi, P.Z);
			EXPECT_EQ(P.X, 128);
		}
		EXPECT_EQ(Lo, C.Bottom);
		EXPECT_EQ(Hi, C.Top);
		EXPECT_EQ(Found->MapOrigin.Z, C.TexTop);
		// The line runs south from (128, 256); texel column 0 sits XOffset before its start.
		EXPECT_EQ(Found->MapOrigin.Y, 256 + C.XOffset);
		EXPECT_EQ(Found->MapXAxis, FVector(0, -1, 0));
		EXPECT_EQ(Found->MapYAxis, FVector(0, 0, -1));
		EXPECT_EQ(Found->Normal, FVector(-1, 0, 0)) << "facing sector 0";
		EXPECT_EQ((Found->PolyFlags & PF_Masked) != 0, C.Masked);
	}
}

} // namespace

namespace
{

// A sector behind a line with a manual door special is a door: opened, its
// ceiling goes to 4 below the lowest ceiling around it, so the walk passes.
TEST(WorldDoors, DoorsAreOpenedToTheLowestCeilingAround)
{
	const struct { int Special; int Ceiling; int Opened; } Cases[] =
	{
		{ 1, 124, 1 },      // a door (the back side of line 2 is sector 1; sector 0 around it has 128)
		{ 117, 124, 1 },    // a fast door
		{ 0, 112, 0 },      // no special: left as it is
		{ 11, 112, 0 },     // an exit switch is no door
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.Special);
		FWadBuilder B = SmallWad();
		Put16(*B.Find("LINEDEFS"), 2 * 14 + 6, C.Special);
		FWad Wad;
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		FMap Map;
		ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
		EXPECT_EQ(OpenDoors(Map), C.Opened);
		EXPECT_EQ(Map.Sectors[1].CeilingHeight, C.Ceiling);
		EXPECT_EQ(Map.Sectors[0].CeilingHeight, 128);
	}
}

// A start in a sector that a line on its own border raises to the next
// higher floor (a switch): pressed before the walk, with every sector of its
// tag. The start (64, 128) is in sector 0 (floor 0); sector 1 has floor 16.
TEST(WorldDoors, TheStartsOwnRaisingSwitchIsPressed)
{
	const struct { const char* What; int Line, Special, StartTag, OtherTag; int Floor0, Floor1, Raised; } Cases[] =
	{
		{ "a switch on the start's wall", 1, 18, 1, 0, 16, 16, 1 },
		{ "a line crossed on the way out", 2, 119, 1, 0, 16, 16, 1 },
		{ "the tag's other sector has no higher floor around", 1, 18, 1, 1, 16, 16, 1 },
		{ "no special", 1, 0, 1, 0, 0, 16, 0 },
		{ "a door special is no lift", 1, 1, 1, 0, 0, 16, 0 },
		{ "a switch the start cannot reach", 5, 18, 1, 0, 0, 16, 0 },
		{ "the start's sector untagged", 1, 18, 0, 0, 0, 16, 0 },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		FWadBuilder B = SmallWad();
		Put16(*B.Find("LINEDEFS"), C.Line * 14 + 6, C.Special);
		Put16(*B.Find("LINEDEFS"), C.Line * 14 + 8, 1);
		Put16(*B.Find("SECTORS"), 0 * 26 + 24, C.StartTag);
		Put16(*B.Find("SECTORS"), 1 * 26 + 24, C.OtherTag);
		FWad Wad;
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		FMap Map;
		ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
		EXPECT_EQ(RaiseStartFloors(Map), C.Raised);
		EXPECT_EQ(Map.Sectors[0].FloorHeight, C.Floor0);
		EXPECT_EQ(Map.Sectors[1].FloorHeight, C.Floor1);
	}
}

// Things of the middle skill levels in single play are drawn; those only
// for other skills or for multiplayer are not.
TEST(WorldThings, OnlySinglePlayerMiddleSkillThingsAreShown)
{
	const struct { int Flags; bool Shown; } Cases[] = { { 7, true }, { 2, true }, { 1, false }, { 4, false }, { 7 | 16, false } };
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.Flags);
		FWadBuilder B = SmallWad();
		FBytes Things;
		Things.B = *B.Find("THINGS");
		Things.S16(40).S16(104).S16(0).S16(2014).S16(C.Flags);
		*B.Find("THINGS") = Things.B;
		B.Add("S_START").Add("BON1A0", TestPicture(8, 8, 2, 6, 100)).Add("S_END");
		FLoadedWorld L;
		ASSERT_NO_FATAL_FAILURE(LoadWorld(B, L));
		const FWorld& World = L.World;
		EXPECT_EQ(World.Things.size(), C.Shown ? 1u : 0u);
		EXPECT_EQ(World.Start, FVector(64, 128, 0)) << "the player start is the walk's, not a sprite";
	}
}

} // namespace
