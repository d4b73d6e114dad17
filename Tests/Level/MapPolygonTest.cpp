/*=============================================================================
	MapPolygonTest.cpp: subsectors closed into convex polygons cover each
	sector exactly and wind counterclockwise seen from above.
=============================================================================*/

#include "Map.h"
#include "TestWad.h"

#include <gtest/gtest.h>

#include <cmath>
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

// With the real WAD at hand: every sector's polygons add up to its area
// (within the rounding of the map's integer partition lines).
TEST(MapPolygons, CoverTheSectorsOfMap01WhenTheWadIsThere)
{
	const char* Path = std::getenv("KORVENNA_WAD");
	// The fallback path is relative to the directory the test runs in.
	const std::string Wad2 = Path ? Path : "../cache/freedoom/freedoom2.wad";
	FWad Wad;
	std::string Error;
	if (!Wad.LoadFile(Wad2, Error))
		GTEST_SKIP() << "no WAD: " << Error;
	FMap Map;
	ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
	const std::vector<FConvexPoly> Polys = BuildSubsectorPolygons(Map);
	std::vector<double> Area(Map.Sectors.size(), 0.0);
	for (const FConvexPoly& P : Polys)
	{
		EXPECT_GT(PolygonArea(P.Points), 0);
		Area[(size_t)P.Sector] += PolygonArea(P.Points);
	}
	double Total = 0, Covered = 0;
	for (size_t s = 0; s < Map.Sectors.size(); s++)
	{
		const double Want = SectorArea(Map, (int)s);
		Total += Want;
		Covered += Area[s];
		// The tolerance is 1% of the area but at least 64 square units, so the 64 applies below
		// 6400: a sector of 1000 may be off by 64, one of 20000 by 200.
		EXPECT_NEAR(Area[s], Want, std::max(64.0, Want * 0.01)) << "sector " << s;
	}
	// Much tighter than the check per sector: area that a rounded partition line moves from one
	// sector to its neighbour cancels out in the sum.
	EXPECT_NEAR(Covered, Total, Total * 0.001);
}

} // namespace
