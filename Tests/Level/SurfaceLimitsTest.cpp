/*=============================================================================
	SurfaceLimitsTest.cpp: what the level hands to DrawComplexSurface stays
	within the device's limits (2000 points, 666 polygons per call, 64 points
	per polygon), lies in front of the near plane, and still covers all of
	the surface that is in view.
=============================================================================*/

#include "LevelFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Level;

namespace
{

// Records every surface call; draws nothing.
class USurfaceRecorder : public URenderDevice
{
public:
	// The minima start very high and the maxima at zero, so the first polygon replaces them.
	struct FCall { INT Points = 0, Polys = 0, MaxPolyPoints = 0, MinPolyPoints = 1 << 30; FLOAT MinZ = 1e9f; double Area = 0; };
	std::vector<FCall> Calls;

	UBOOL Init(UViewport*, INT, INT, INT, UBOOL) override { return 1; }
	UBOOL SetRes(INT, INT, INT, UBOOL) override { return 1; }
	void Exit() override {}
	void Flush(UBOOL) override {}
	void Lock(FPlane, FPlane, FPlane, DWORD, BYTE*, INT*) override {}
	void Unlock(UBOOL) override {}
	// Keeps only numbers taken from the geometry, no pointers into it, so the checks can run after
	// DrawView has returned.
	void DrawComplexSurface(FSceneNode*, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) override
	{
		EXPECT_NE(Surface.Texture, nullptr);
		FCall C;
		for (FSurfacePoly* P = Geometry.FirstPoly; P; P = P->Next)
		{
			C.Polys++;
			C.Points += P->PointCount;
			C.MaxPolyPoints = std::max(C.MaxPolyPoints, P->PointCount);
			C.MinPolyPoints = std::min(C.MinPolyPoints, P->PointCount);
			// Adds up the cross products of the triangles fanned out from point 0. Half the length
			// of that vector is the area of a flat polygon however it is turned, so the camera's
			// rotation does not matter. A right triangle with legs of 4 gives a length of 16 and
			// an area of 8.
			FVector Sum(0, 0, 0);
			for (INT i = 0; i < P->PointCount; i++)
			{
				C.MinZ = std::min(C.MinZ, P->Points[i]->Point.Z);
				if (i >= 2)
					Sum += (P->Points[i - 1]->Point - P->Points[0]->Point) ^ (P->Points[i]->Point - P->Points[0]->Point);
			}
			C.Area += 0.5 * std::sqrt((double)Sum.SizeSquared());
		}
		Calls.push_back(C);
	}
	void DrawGouraudPolygon(FSceneNode*, FTextureInfo&, FMeshVertex**, INT, DWORD, FSpanBuffer*) override {}
	void DrawTile(FSceneNode*, FTextureInfo&, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FSpanBuffer*, FLOAT, FPlane, FPlane, DWORD) override {}
	void Draw3DLine(FSceneNode*, FPlane, DWORD, FVector, FVector) override {}
	void Draw2DLine(FSceneNode*, FPlane, DWORD, FVector, FVector) override {}
	void Draw2DPoint(FSceneNode*, FPlane, DWORD, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT) override {}
	void ClearZ(FSceneNode*) override {}
	void PushHit(const BYTE*, INT) override {}
	void PopHit(INT, UBOOL) override {}
	void GetStats(TCHAR*) override {}
	void ReadPixels(FColor*) override {}
	void EndFlash() override {}
	void SetSceneNode(FSceneNode*) override {}
	void PrecacheTexture(FTextureInfo&, DWORD) override {}
};

struct SurfaceLimitsTest : public ::testing::Test
{
	FMap Map;
	FWorld World;
	FTextureSet Textures;
	FLevelTexture Tex;
	USurfaceRecorder* Dev = nullptr;
	UViewport* Viewport = nullptr;

	void SetUp() override
	{
		appInit(TEXT("-nolog -silent"));
		Map.Sectors.push_back({ 0, 128, "F", "F", 160, 0, 0 });
		// World is filled by hand here instead of through Build, so it needs its map pointer set;
		// both are members of the fixture and live equally long.
		World.Map = &Map;
		Dev = new USurfaceRecorder();
		Viewport = new UViewport(320, 240);
	}
	void TearDown() override
	{
		// The device and the viewport go before appExit, the reverse of the order in SetUp.
		delete Dev;
		delete Viewport;
		appExit();
	}
	// The test finishes with each returned surface before it calls Add again, so it does not
	// depend on the surfaces staying in place while the container grows.
	FWorldSurface& Add(ESurfaceKind Kind, FVector Normal)
	{
		World.Surfaces.emplace_back();
		FWorldSurface& S = World.Surfaces.back();
		S.Kind = Kind;
		S.Texture = &Tex;
		S.Sector = 0;
		S.Normal = Normal;
		// The texture mapping only has to be valid; the recorder never looks at it.
		S.MapOrigin = FVector(0, 0, 0);
		S.MapXAxis = FVector(1, 0, 0);
		S.MapYAxis = FVector(0, -1, 0);
		return S;
	}
	// Call this after the last polygon has been added. The box starts inside out, so the first
	// vertex sets both corners; a surface without polygons would keep the inverted box.
	static void Bound(FWorldSurface& S)
	{
		S.BoundsMin = FVector(1e9f, 1e9f, 1e9f);
		S.BoundsMax = FVector(-1e9f, -1e9f, -1e9f);
		for (auto& P : S.Polys)
			for (auto& V : P)
			{
				S.BoundsMin = FVector(std::min(S.BoundsMin.X, V.X), std::min(S.BoundsMin.Y, V.Y), std::min(S.BoundsMin.Z, V.Z));
				S.BoundsMax = FVector(std::max(S.BoundsMax.X, V.X), std::max(S.BoundsMax.Y, V.Y), std::max(S.BoundsMax.Z, V.Z));
			}
	}
};

TEST_F(SurfaceLimitsTest, SurfacesAreSplitClippedAndCulledAsTheDeviceNeeds)
{
	// The camera at eye height 41 looking east.
	FCamera Cam;
	// At the floor's near edge, 60 ahead, a 90-degree view of 320 x 240 reaches 45 down, and the
	// floor lies 41 below the eye. All of it is therefore in view, and its full area can be
	// expected.
	Cam.Eye = FVector(0, 0, 41);
	Cam.Yaw = 0;
	// A floor of 2000 small triangles ahead (6000 points), and a 100-point
	// disc: more points and polygons than one call may carry.
	FWorldSurface& Floor = Add(SURF_Floor, FVector(0, 0, 1));
	// 100 x 10 squares of side 4, two triangles each, wound counterclockwise seen from above to
	// match the upward normal. Together they cover 400 x 40 units.
	for (int i = 0; i < 100; i++)
		for (int j = 0; j < 10; j++)
		{
			const float X = 60.f + i * 4, Y = -20.f + j * 4;
			Floor.Polys.push_back({ FVector(X, Y, 0), FVector(X + 4, Y, 0), FVector(X + 4, Y + 4, 0) });
			Floor.Polys.push_back({ FVector(X, Y, 0), FVector(X + 4, Y + 4, 0), FVector(X, Y + 4, 0) });
		}
	std::vector<FVector> Disc;
	double DiscArea = 0;
	for (int k = 0; k < 100; k++)
	{
		const float A = 2 * 3.14159265f * k / 100;
		Disc.push_back(FVector(100 + 15 * std::cos(A), 40 + 15 * std::sin(A), 0));
	}
	// The shoelace sum over the same rounded points that are drawn. It gives about 706.4, a little
	// less than the 706.9 of a true circle of radius 15, so the circle formula would use up most
	// of the tolerance below.
	for (int k = 0; k < 100; k++)
		DiscArea += 0.5 * ((double)Disc[k].X * Disc[(k + 1) % 100].Y - (double)Disc[(k + 1) % 100].X * Disc[k].Y);
	// With 100 points it exceeds the limit of 64 per polygon and has to be cut up itself, not just
	// moved to another call.
	Floor.Polys.push_back(Disc);
	Bound(Floor);
	// A wall on the camera's left from behind it to 200 ahead: cut at the near plane.
	FWorldSurface& Wall = Add(SURF_Wall, FVector(0, -1, 0));
	Wall.Polys.push_back({ FVector(-50, 10, 0), FVector(-50, 10, 80), FVector(200, 10, 80), FVector(200, 10, 0) });
	Bound(Wall);
	// Behind the camera, facing it: culled. Facing away: culled.
	FWorldSurface& Behind = Add(SURF_Wall, FVector(1, 0, 0));
	// The camera is on the front side of this wall, so only its place behind the camera can cull
	// it.
	Behind.Polys.push_back({ FVector(-100, -20, 0), FVector(-100, -20, 80), FVector(-100, 20, 80), FVector(-100, 20, 0) });
	Bound(Behind);
	FWorldSurface& Away = Add(SURF_Wall, FVector(1, 0, 0));
	// This one lies ahead and within the view, so only its normal, pointing away from the camera,
	// can cull it.
	Away.Polys.push_back({ FVector(300, -20, 0), FVector(300, -20, 80), FVector(300, 20, 80), FVector(300, 20, 0) });
	Bound(Away);

	FLevelFrame Frame(World, Textures);
	FSceneNode Scene;
	// Clears the fields first, so whatever SetView leaves alone is zero.
	std::memset(&Scene, 0, sizeof(Scene));
	Scene.SetView(Viewport, 0, 0, 320, 240, 90.f);
	const FFrameCounts Counts = Frame.DrawView(Dev, &Scene, Cam, ROUTE_Complex, false);

	// 6100 / 2000 points and 2001 / 666 polygons both round up to four calls. It is an assertion
	// because the checks below use the last call.
	ASSERT_GE(Dev->Calls.size(), 5u) << "6100 floor points need at least four calls, the wall one";
	double FloorArea = 0;
	int Polys = 0;
	for (size_t c = 0; c < Dev->Calls.size(); c++)
	{
		const auto& C = Dev->Calls[c];
		SCOPED_TRACE("call " + std::to_string(c));
		EXPECT_LE(C.Points, 2000);
		EXPECT_LE(C.Polys, 666);
		EXPECT_LE(C.MaxPolyPoints, FSurfacePoly::MAX_POINTS);
		EXPECT_GE(C.MinPolyPoints, 3);
		EXPECT_GE(C.MinZ, Frame.NearZ - 1e-4f);
		Polys += C.Polys;
		// The wall was added after the floor and is expected as the last call, so every call
		// before it counts as floor.
		if (c + 1 < Dev->Calls.size())
			FloorArea += C.Area;
	}
	// Surfaces counts calls to the device, not entries in World.Surfaces, so a split floor counts
	// several times.
	EXPECT_EQ(Counts.Surfaces, (int)Dev->Calls.size());
	EXPECT_EQ(Counts.Polys, Polys);
	// About 16706.4 in all. A single lost or doubled triangle changes the sum by 8, well beyond
	// the tolerance.
	EXPECT_NEAR(FloorArea, 400.0 * 40 + DiscArea, 0.5) << "the split floor covers all of itself";
	// This also guards the culling: either of the last two walls, if drawn after this one, would
	// leave an area of 40 * 80 = 3200 here.
	EXPECT_NEAR(Dev->Calls.back().Area, (200.0 - Frame.NearZ) * 80, 0.5) << "the wall from the near plane on";
}

} // namespace
