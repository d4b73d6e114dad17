/*=============================================================================
	MapPolygonTest.cpp: subsectors closed into convex polygons cover each
	sector and wind counterclockwise seen from above: exactly on small maps
	made here, within the rounding of the partition lines on every map of
	the Freedoom WADs.
=============================================================================*/

#include "Map.h"
#include "TestWad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Level;
using namespace LevelTest;

namespace
{

// The size assertion returns from this helper only, not from the calling test, which then goes on
// with its own checks.
void ExpectConvexCounterclockwise(const FConvexPoly& P)
{
	ASSERT_GE(P.Points.size(), 3u);
	for (size_t i = 0; i < P.Points.size(); i++)
	{
		const FVec2& a = P.Points[i];
		// The indices wrap, so the corners at the last and first points are tested as well.
		const FVec2& b = P.Points[(i + 1) % P.Points.size()];
		const FVec2& c = P.Points[(i + 2) % P.Points.size()];
		// The cross product of edges a-b and b-c: positive for a left turn, zero for points in a
		// line, which are allowed. For (0,0), (1,0), (1,1) it is 1 * 1 - 0 * 0 = 1.
		const double Turn = (b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X);
		EXPECT_GE(Turn, -1e-9) << "subsector " << P.Subsector << " turns right at point " << (i + 1);
	}
	// Points all on one line pass every turn test, so the area has to rule them out.
	EXPECT_GT(PolygonArea(P.Points), 0) << "subsector " << P.Subsector;
}

TEST(MapPolygons, CoverTheSectorsOfASmallMapExactly)
{
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(SmallWad().Build(), Error)) << Error;
	FMap Map;
	ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
	const std::vector<FConvexPoly> Polys = BuildSubsectorPolygons(Map);
	ASSERT_EQ(Polys.size(), 3u);
	double Area[2] = { 0, 0 };
	for (const FConvexPoly& P : Polys)
	{
		ExpectConvexCounterclockwise(P);
		// Must stop the test here, since Sector indexes the two-element Area next.
		ASSERT_TRUE(P.Sector == 0 || P.Sector == 1);
		Area[P.Sector] += PolygonArea(P.Points);
	}
	EXPECT_NEAR(SectorArea(Map, 0), 128.0 * 256, 1e-9);
	// The trapezoid's parallel sides are 256 and 128 long and 128 apart: 128 * 192 = 24576.
	EXPECT_NEAR(SectorArea(Map, 1), 128.0 * (256 + 128) / 2, 1e-9);
	EXPECT_NEAR(Area[0], SectorArea(Map, 0), 1e-6);
	EXPECT_NEAR(Area[1], SectorArea(Map, 1), 1e-6);
	// The subsector without a seg on y = 128 is closed by the partition line.
	for (const FConvexPoly& P : Polys)
		if (P.Subsector == 2)
		{
			// The upper half of the trapezoid, with sides 128 and 64: 128 * 96 = 12288. Its lowest
			// y of 128 then shows that the cut runs along the partition line.
			EXPECT_NEAR(PolygonArea(P.Points), 128.0 * (128 + 64) / 2, 1e-6);
			double MinY = 1e9;
			for (const FVec2& V : P.Points)
				MinY = std::min(MinY, V.Y);
			EXPECT_NEAR(MinY, 128, 1e-9);
		}
}

// A room whose diagonal south wall (256,100)-(0,0) is split by the partition
// from (0,1) along (256,36) at (4, 1.5625), rounded to the vertex (4,2): the
// short seg (4,2)-(0,0) points 5 degrees above its wall, the long one
// (256,100)-(4,2) lies up to 0.44 above it. Cut along the segs' own lines,
// about 56 units² of floor along the wall go missing; cut along the wall
// line, both subsectors are exact.
FWadBuilder RoundedSplitWad()
{
	FWadBuilder W;
	W.Add("MAP01");
	FBytes Things; Things.S16(128).S16(128).S16(0).S16(1).S16(7);
	W.Add("THINGS", Things);
	// Vertices: 0 (0,0) 1 (0,256) 2 (256,256) 3 (256,100) 4 (4,2) the rounded split, 5 (0,1) where the partition meets the west wall.
	W.Add("VERTEXES", Vertexes({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 100 }, { 4, 2 }, { 0, 1 } }));
	FBytes Lines;
	auto Line = [&](int a, int b, int Side) { Lines.S16(a).S16(b).S16(1).S16(0).S16(0).S16(Side).S16(0xFFFF); };
	Line(0, 1, 0); Line(1, 2, 1); Line(2, 3, 2); Line(3, 0, 3);
	W.Add("LINEDEFS", Lines);
	FBytes Sides;
	for (int i = 0; i < 4; i++)
		Sides.S16(0).S16(0).Name("-").Name("-").Name("-").S16(0);
	W.Add("SIDEDEFS", Sides);
	FBytes Segs;
	auto Seg = [&](int a, int b, int Line, int Offset) { Segs.S16(a).S16(b).S16(0).S16(Line).S16(0).S16(Offset); };
	Seg(4, 0, 3, 270); Seg(0, 5, 0, 0);                                  // subsector 0: the sliver below the partition
	Seg(5, 1, 0, 1); Seg(1, 2, 1, 0); Seg(2, 3, 2, 0); Seg(3, 4, 3, 0);  // subsector 1: the rest
	W.Add("SEGS", Segs);
	FBytes Subs; Subs.S16(2).S16(0).S16(4).S16(2);
	W.Add("SSECTORS", Subs);
	FBytes Nodes;
	Nodes.S16(0).S16(1).S16(256).S16(36);
	for (int i = 0; i < 8; i++) Nodes.S16(0);
	Nodes.S16(0x8000).S16(0x8001);
	W.Add("NODES", Nodes);
	FBytes Sectors; Sectors.S16(0).S16(128).Name("FLOOR1").Name("FLOOR1").S16(160).S16(0).S16(0);
	W.Add("SECTORS", Sectors);
	return W;
}

TEST(MapPolygons, ARoundedSplitCutsNothingOffItsWall)
{
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(RoundedSplitWad().Build(), Error)) << Error;
	FMap Map;
	ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
	const std::vector<FConvexPoly> Polys = BuildSubsectorPolygons(Map);
	ASSERT_EQ(Polys.size(), 2u);
	double Area[2] = { 0, 0 };
	for (const FConvexPoly& P : Polys)
	{
		ExpectConvexCounterclockwise(P);
		ASSERT_TRUE(P.Subsector == 0 || P.Subsector == 1);
		Area[P.Subsector] = PolygonArea(P.Points);
	}
	// The sliver: (0,0), (0,1) and (4, 1.5625) where the partition crosses the wall.
	EXPECT_NEAR(Area[0], 2.0, 1e-9);
	EXPECT_NEAR(Area[0] + Area[1], SectorArea(Map, 0), 1e-6);
}

// Every map of both Freedoom WADs: each sector's subsector polygons cover
// its area from its lines, and no subsector with an area is left without a
// polygon.
//
// The tolerance, 300 units² a sector: with the walls cut along their own
// lines, what is left comes from the partition lines, which the format
// stores in whole units. A partition the node builder took from a short
// seg of a split wall runs through the seg's rounded end points and can
// point degrees off the wall; the thin cell between it and the wall has
// no seg on that side to close it, and the floor there is lost. On these
// 68 maps that leaves at most 287 units² in one sector (freedoom2 MAP09,
// sector 185) and 1992 in all 25688 sectors compared; cutting the segs
// along their own lines lost up to 2118 in one (MAP28, sector 563) and more
// than 300 in 40. The total is held at 2000, so a new loss anywhere shows.
// (What such a cell's floor spills into the sector beside it is not held:
// the polygons of a few sectors exceed their area, as they did before.)
//
// Sectors that share a subsector with another sector (a map trick: the
// floor follows the subsector's first seg, as in the game) are not compared:
// their line loops do not say what is drawn.
TEST(MapPolygons, CoverEverySectorOfEveryFreedoomMap)
{
	const char* const Wads[] = { "../cache/freedoom/freedoom1.wad", "../cache/freedoom/freedoom2.wad" };
	int Maps = 0, Compared = 0;
	double Worst = 0, Total = 0;
	std::string WorstAt;
	for (const char* Path : Wads)
	{
		FWad Wad;
		std::string Error;
		if (!Wad.LoadFile(Path, Error))
			GTEST_SKIP() << "the Freedoom WADs are not in the build's cache (./run fetches them): " << Error;
		for (const std::string& Name : MapNames(Wad))
		{
			FMap Map;
			ASSERT_TRUE(LoadMap(Wad, Name, Map, Error)) << Path << " " << Name << ": " << Error;
			Maps++;
			const std::string Where = std::string(Path).substr(std::string(Path).rfind('/') + 1) + " " + Name;
			const std::vector<FConvexPoly> Polys = BuildSubsectorPolygons(Map);
			std::vector<double> Area(Map.Sectors.size(), 0.0);
			std::vector<bool> HasPoly(Map.Subsectors.size(), false);
			for (const FConvexPoly& P : Polys)
			{
				ASSERT_GE(P.Sector, 0);
				Area[(size_t)P.Sector] += PolygonArea(P.Points);
				HasPoly[(size_t)P.Subsector] = true;
			}
			std::vector<bool> Shared(Map.Sectors.size(), false);
			struct FDropped { int Subsector, Sector; double Width; };
			std::vector<FDropped> Dropped;
			for (size_t i = 0; i < Map.Subsectors.size(); i++)
			{
				const FMapSubsector& S = Map.Subsectors[i];
				const int First = Map.SideSector(Map.Segs[(size_t)S.FirstSeg].Line, Map.Segs[(size_t)S.FirstSeg].Side);
				// How far the segs' end points stand off the line of the first seg.
				const FMapVertex& F0 = Map.Vertices[(size_t)Map.Segs[(size_t)S.FirstSeg].V1];
				const FMapVertex& F1 = Map.Vertices[(size_t)Map.Segs[(size_t)S.FirstSeg].V2];
				const double FLen = std::max(1e-9, std::hypot(F1.X - F0.X, F1.Y - F0.Y));
				double Width = 0;
				for (int k = 0; k < S.NumSegs; k++)
				{
					const FMapSeg& G = Map.Segs[(size_t)(S.FirstSeg + k)];
					const int Other = Map.SideSector(G.Line, G.Side);
					if (Other != First)
						Shared[(size_t)First] = Shared[(size_t)Other] = true;
					const FMapVertex& a = Map.Vertices[(size_t)G.V1];
					const FMapVertex& b = Map.Vertices[(size_t)G.V2];
					for (const FMapVertex* V : { &a, &b })
						Width = std::max(Width, std::fabs((V->X - F0.X) * (F1.Y - F0.Y) - (V->Y - F0.Y) * (F1.X - F0.X)) / FLen);
				}
				if (!HasPoly[i])
					Dropped.push_back({ (int)i, First, Width });
			}
			// A leaf whose segs lie on one line (within the rounding of their
			// end points) closes no floor; any other leaf must have a polygon.
			for (const FDropped& D : Dropped)
				EXPECT_TRUE(Shared[(size_t)D.Sector] || D.Width < 1.5) << Where << ": subsector " << D.Subsector << " of sector " << D.Sector
				                                                       << ", " << D.Width << " units across, has no polygon";
			for (size_t s = 0; s < Map.Sectors.size(); s++)
			{
				if (Shared[s])
					continue;
				const double Want = SectorArea(Map, (int)s), Off = std::max(0.0, Want - Area[s]);
				Compared++;
				Total += Off;
				if (Off > Worst)
				{
					Worst = Off;
					WorstAt = Where + " sector " + std::to_string(s);
				}
				EXPECT_LE(Want - Area[s], 300.0) << Where << " sector " << s;
			}
		}
	}
	EXPECT_EQ(Maps, 36 + 32);
	EXPECT_LT(Total, 2000.0);
	std::printf("%d maps, %d sectors compared: the largest difference %.3f units² (%s), %.3f in all\n", Maps, Compared, Worst,
	            WorstAt.c_str(), Total);
}

} // namespace
