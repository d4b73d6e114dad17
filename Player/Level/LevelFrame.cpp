/*=============================================================================
	LevelFrame.cpp: one frame of a world through the device.
=============================================================================*/

#include "LevelFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace Level
{

// Draws one frame of a world through a render device and steers a camera through that world.
// DrawView points the scene, then sends sky, surfaces and sprites in that order; surfaces are
// moved to camera space, culled, clipped at the near plane and batched through scratch arrays that
// later surfaces overwrite. Text, status bar and flat map views are separate calls on the same
// scene. FCameraWalk draws nothing: its constructor plans a route through connected sectors, Step
// follows it one frame at a time, and Advance decides which view the last frame shows, using
// distances measured along rays over the map.
static const float Pi = 3.14159265358979f;

// Builds the axes from yaw alone, so the view stays level. Yaw 0 looks along +X with -Y to the
// right, and a growing yaw turns left. DrawSprites and DrawSky rely on there being no pitch.
void SetCamera(FSceneNode& Scene, const FCamera& C)
{
	const float c = std::cos(C.Yaw), s = std::sin(C.Yaw);
	Scene.CameraFrame.Origin = C.Eye;
	Scene.CameraFrame.XAxis = FVector(s, -c, 0);   // right of the view direction
	Scene.CameraFrame.YAxis = FVector(0, 0, -1);   // down
	Scene.CameraFrame.ZAxis = FVector(c, s, 0);    // forward
}

namespace
{

// For directions: the camera origin is not subtracted, so a position put through here would come
// out shifted. Positions go through ToCamera instead.
FVector Rotate(const FSceneNode& S, const FVector& V)
{
	return FVector(V | S.CameraFrame.XAxis, V | S.CameraFrame.YAxis, V | S.CameraFrame.ZAxis);
}

// Whether all points lie outside one of the view's side planes or behind the near plane.
bool OutsideView(const FVector* P, int N, float TanX, float TanY, float NearZ)
{
	// One counter per plane, because rejection needs every point outside the same plane. Points
	// outside different planes may still span the view, so such a polygon is kept. With N of 0 the
	// counts match at once and the result is true.
	int Near = 0, L = 0, R = 0, T = 0, B = 0;
	for (int i = 0; i < N; i++)
	{
		Near += P[i].Z < NearZ;
		L += P[i].X < -P[i].Z * TanX;
		R += P[i].X > P[i].Z * TanX;
		T += P[i].Y < -P[i].Z * TanY;
		B += P[i].Y > P[i].Z * TanY;
	}
	return Near == N || L == N || R == N || T == N || B == N;
}

} // namespace

// The sky goes first, at a far depth, so that the world is drawn over it. The counts start from
// zero on each call.
FFrameCounts FLevelFrame::DrawView(URenderDevice* Dev, FSceneNode* Scene, const FCamera& Camera, ESurfaceRoute Route, bool Hits)
{
	FFrameCounts Counts;
	SetCamera(*Scene, Camera);
	if (World.HasSky)
		DrawSky(Dev, Scene, Camera, Hits, Counts);
	for (int i = 0; i < (int)World.Surfaces.size(); i++)
		DrawSurface(Dev, Scene, i, Route, Hits, Counts);
	DrawSprites(Dev, Scene, Hits, Counts);
	return Counts;
}

// Draws one surface, culling in three stages: the plane against the eye, then the bounding box,
// then each polygon. The plane test uses the first point of the first polygon for the whole
// surface, so its polygons must share one plane. An eye exactly on the plane sees nothing.
void FLevelFrame::DrawSurface(URenderDevice* Dev, FSceneNode* Scene, int Index, ESurfaceRoute Route, bool Hits, FFrameCounts& Counts)
{
	FWorldSurface& S = World.Surfaces[(size_t)Index];
	const FVector Eye = Scene->CameraFrame.Origin;
	// Back faces: the camera behind the surface's plane.
	if (S.Polys.empty() || ((Eye - S.Polys[0][0]) | S.Normal) <= 0.f)
		return;
	// Half the view width over the projection distance, widened a little so that rounding does not
	// cull what touches the screen edge. A width of 640 with ProjDistance 320 gives 1.0001, and a
	// height of 480 then gives TanY of about 0.75.
	const float TanX = 1.f / (Scene->ProjDistance / (Scene->ViewWidthF * 0.5f)) * 1.0001f;
	const float TanY = TanX * Scene->ViewHeightF / Scene->ViewWidthF;
	{
		// The three bits of c choose the maximum or minimum on each axis: c = 5 takes maximum X,
		// minimum Y and maximum Z. Rejecting the box here saves transforming the polygons.
		FVector Corners[8];
		for (int c = 0; c < 8; c++)
			Corners[c] = Scene->ToCamera(FVector(c & 1 ? S.BoundsMax.X : S.BoundsMin.X, c & 2 ? S.BoundsMax.Y : S.BoundsMin.Y,
			                                     c & 4 ? S.BoundsMax.Z : S.BoundsMin.Z));
		if (OutsideView(Corners, 8, TanX, TanY, NearZ))
			return;
	}
	FSurfaceDraw Draw;
	// Zeroed first, so that fields not set below reach the device as null or zero; the same holds
	// for Geo.
	std::memset(&Draw, 0, sizeof(Draw));
	Draw.SurfaceFlags = S.PolyFlags | PF_Occlude;
	Draw.Texture = &S.Texture->Info;
	Draw.LightMapInfo = S.LightMap ? &S.LightMap->Info : nullptr;
	Draw.FogMapInfo = S.FogMap ? &S.FogMap->Info : nullptr;
	Draw.DetailTextureInfo = World.Detail ? &World.Detail->Info : nullptr;
	FSurfaceGeometry Geo;
	std::memset(&Geo, 0, sizeof(Geo));
	// The map frame must be in the same camera space as the points, since texture coordinates come
	// from the difference between the two.
	Geo.MapOrigin = Scene->ToCamera(S.MapOrigin);
	Geo.MapXAxis = Rotate(*Scene, S.MapXAxis);
	Geo.MapYAxis = Rotate(*Scene, S.MapYAxis);

	int NumPoints = 0, NumPolys = 0;
	bool Pushed = false;
	// Sends the gathered polygons and starts the arrays again from index 0. An empty batch returns
	// before the hit is pushed, so a surface clipped away entirely leaves no hit entry. Pushed
	// keeps a surface that needs several batches under a single entry, popped once at the end.
	auto Flush = [&]()
	{
		if (!NumPolys)
			return;
		for (int p = 0; p < NumPolys; p++)
			Polys[(size_t)p].Next = p + 1 < NumPolys ? &Polys[(size_t)p + 1] : nullptr;
		Geo.FirstPoly = &Polys[0];
		if (Hits && !Pushed)
		{
			const FLevelHit Hit = { HIT_Surface, Index };
			Dev->PushHit((const BYTE*)&Hit, sizeof(Hit));
			Pushed = true;
		}
		if (Route == ROUTE_Complex)
			Dev->DrawComplexSurface(Scene, Draw, Geo);
		else
		{
			// The same polygons as meshes: texel coordinates from the map frame,
			// the sector's light in the vertex colour.
			const float B = std::min(1.f, SectorBrightness(World.Map->Sectors[(size_t)S.Sector].Light, S.Normal));
			FMeshVertex* Ptrs[FSurfacePoly::MAX_POINTS];
			for (int p = 0; p < NumPolys; p++)
			{
				const FSurfacePoly& P = Polys[(size_t)p];
				for (int k = 0; k < P.PointCount; k++)
				{
					FMeshVertex& V = MeshVerts[(size_t)k];
					std::memset(&V, 0, sizeof(V));
					V.Position = P.Points[k]->Point;
					const FVector D = V.Position - Geo.MapOrigin;
					// Distance from the map origin along each map axis. With a unit axis, a point
					// 64 units along it gets 64. Camera space gives the same result as world
					// space, because a rotation leaves dot products unchanged.
					V.U = D | Geo.MapXAxis;
					V.V = D | Geo.MapYAxis;
					V.Light = FPlane(B, B, B, 1);
					Ptrs[k] = &V;
				}
				Dev->DrawGouraudPolygon(Scene, *Draw.Texture, Ptrs, P.PointCount, S.PolyFlags, nullptr);
			}
		}
		// Counted per batch, so a surface flushed twice adds two.
		Counts.Surfaces++;
		Counts.Polys += NumPolys;
		NumPoints = NumPolys = 0;
	};

	for (const std::vector<FVector>& WorldPoly : S.Polys)
	{
		ClipA.clear();
		for (const FVector& V : WorldPoly)
			ClipA.push_back(Scene->ToCamera(V));
		if (OutsideView(ClipA.data(), (int)ClipA.size(), TanX, TanY, NearZ))
			continue;
		// Near plane.
		ClipB.clear();
		// Clips against Z = NearZ by walking the edges: a point in front is kept, and an edge that
		// changes sides adds its crossing point. With NearZ 1, A.Z 3 and B.Z 0 the crossing lies
		// (1 - 3) / (0 - 3) = 2/3 of the way to B. The divisor cannot be zero, as the ends lie on
		// different sides. The side planes are not clipped here.
		for (size_t i = 0; i < ClipA.size(); i++)
		{
			const FVector& A = ClipA[i];
			const FVector& B = ClipA[(i + 1) % ClipA.size()];
			if (A.Z >= NearZ)
				ClipB.push_back(A);
			if ((A.Z >= NearZ) != (B.Z >= NearZ))
				ClipB.push_back(A + (B - A) * ((NearZ - A.Z) / (B.Z - A.Z)));
		}
		if (ClipB.size() < 3)
			continue;
		// Fans of at most MAX_POINTS points each.
		for (size_t First = 1; First + 1 < ClipB.size();)
		{
			// Every fan starts at ClipB[0], and the next one begins on the last point of the one
			// before, so that no gap opens between them. Were MAX_POINTS 16, a polygon of 20
			// points would become 0, 1..15 and then 0, 15..19.
			const size_t Count = std::min(ClipB.size() - First, (size_t)FSurfacePoly::MAX_POINTS - 1);
			// Must come before anything of the new fan is written, because Flush resets both
			// counters. Points and Polys need room for 2000 and 666 entries, and must not move
			// while a batch is gathered, since the polygons hold addresses into them.
			if (NumPoints + (int)Count + 1 > 2000 || NumPolys + 1 > 666)
				Flush();
			FSurfacePoly& P = Polys[(size_t)NumPolys++];
			std::memset(&P, 0, sizeof(P));
			P.PointCount = (INT)Count + 1;
			Points[(size_t)NumPoints].Point = ClipB[0];
			P.Points[0] = &Points[(size_t)NumPoints++];
			for (size_t k = 0; k < Count; k++)
			{
				Points[(size_t)NumPoints].Point = ClipB[First + k];
				P.Points[k + 1] = &Points[(size_t)NumPoints++];
			}
			First += Count - 1;
			// With a Count of 1, First would not advance and the loop would never end.
			if (Count < 2)
				break;
		}
	}
	Flush();
	if (Pushed)
		Dev->PopHit(sizeof(FLevelHit), 0);
}

void FLevelFrame::DrawSky(URenderDevice* Dev, FSceneNode* Scene, const FCamera& Camera, bool Hits, FFrameCounts& Counts)
{
	FLevelTexture* Sky = Textures.Wall(World.SkyTexture);
	if (!Sky)
		return;
	// Four repetitions around the horizon; turning right moves the sky left.
	const float Around = 4.f * Sky->Image.Width;
	// With a width of 640 and ProjDistance 320 the view spans 90 degrees. A sky 256 wide then has
	// Around = 1024 and UL = 256, one repetition across the screen. U may be negative or beyond
	// the image, so the texture has to repeat.
	const float Fov = 2.f * std::atan(Scene->ViewWidthF * 0.5f / Scene->ProjDistance);
	const float U = -Camera.Yaw / (2 * Pi) * Around;
	const float UL = Fov / (2 * Pi) * Around;
	const FLevelHit Hit = { HIT_Sky, 0 };
	if (Hits)
		Dev->PushHit((const BYTE*)&Hit, sizeof(Hit));
	Dev->DrawTile(Scene, Sky->Info, 0, 0, Scene->ViewWidthF, Scene->ViewHeightF * 0.6f, U - UL * 0.5f, 0, UL, (FLOAT)Sky->Image.Height,
	              nullptr, 30000.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_NoSmooth);
	// Below the horizon band the sky's last row goes on.
	Dev->DrawTile(Scene, Sky->Info, 0, Scene->ViewHeightF * 0.6f, Scene->ViewWidthF, Scene->ViewHeightF * 0.4f, U - UL * 0.5f,
	              (FLOAT)Sky->Image.Height - 1, UL, 0.5f, nullptr, 30000.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_NoSmooth);
	if (Hits)
		Dev->PopHit(sizeof(Hit), 0);
	Counts.Tiles += 2;
}

void FLevelFrame::DrawSprites(URenderDevice* Dev, FSceneNode* Scene, bool Hits, FFrameCounts& Counts)
{
	for (size_t i = 0; i < World.Things.size(); i++)
	{
		const FWorldThing& T = World.Things[i];
		const FImage& I = T.Sprite->Image;
		const FVector C = Scene->ToCamera(T.Position);
		// Drops things behind the eye or very near it, which also keeps the division below away
		// from zero.
		if (C.Z < 8.f)
			continue;
		// Pixels per world unit at this depth: ProjDistance 320 at depth 160 gives 2, so a sprite
		// 32 wide covers 64 pixels. The level view gives the raised top point the same depth, so
		// one scale serves both.
		const float Scale = Scene->ProjDistance / C.Z;
		const float Sx = Scene->CenterX + C.X * Scale;
		const FVector Top = Scene->ToCamera(T.Position + FVector(0, 0, (float)I.TopOffset));
		const float Sy = Scene->CenterY + Top.Y * Scale;
		const float X = Sx - I.LeftOffset * Scale, W = I.Width * Scale, H = I.Height * Scale;
		if (X > Scene->ViewWidthF || X + W < 0 || Sy > Scene->ViewHeightF || Sy + H < 0)
			continue;
		const float B = T.EmitsLight ? 1.f : T.Sector >= 0 ? SectorBrightness(World.Map->Sectors[(size_t)T.Sector].Light, FVector(0, 0, 1)) : 1.f;
		// Carries the index into World.Things, by which a hit can be traced back to its thing.
		const FLevelHit Hit = { HIT_Thing, (INT)i };
		if (Hits)
			Dev->PushHit((const BYTE*)&Hit, sizeof(Hit));
		Dev->DrawTile(Scene, T.Sprite->Info, X, Sy, W, H, 0, 0, (FLOAT)I.Width, (FLOAT)I.Height, nullptr, C.Z,
		              FPlane(B, B, B, 1), FPlane(0, 0, 0, 0), PF_Masked);
		if (Hits)
			Dev->PopHit(sizeof(Hit), 0);
		Counts.Sprites++;
	}
}

int FLevelFrame::DrawText(URenderDevice* Dev, FSceneNode* Scene, const std::string& Text, float X, float Y, float Scale)
{
	int Tiles = 0;
	for (char Ch : Text)
	{
		// The cast matters: toupper is undefined for negative values other than EOF, which a
		// signed char can hold. The letter a becomes 65 and the picture name STCFN065.
		const int C = std::toupper((unsigned char)Ch);
		char Name[16];
		std::snprintf(Name, sizeof(Name), "STCFN%03d", C);
		FLevelTexture* G = C > 32 ? Textures.Picture(Name) : nullptr;
		if (!G)
		{
			// A space or a character without a picture still moves the pen, so the words stay
			// apart.
			X += 4 * Scale;
			continue;
		}
		Dev->DrawTile(Scene, G->Info, X, Y, G->Image.Width * Scale, G->Image.Height * Scale, 0, 0, (FLOAT)G->Image.Width,
		              (FLOAT)G->Image.Height, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Masked | PF_NoSmooth);
		X += G->Image.Width * Scale;
		Tiles++;
	}
	return Tiles;
}

int FLevelFrame::DrawStatusBar(URenderDevice* Dev, FSceneNode* Scene, const std::string& Message, bool Hits)
{
	int Tiles = 0;
	const FLevelHit BarHit = { HIT_StatusBar, 0 }, MessageHit = { HIT_Message, 0 };
	// The layout is written for a screen 320 wide and scaled to the view. At 640 the scale is 2
	// and the bar takes the bottom 64 pixels.
	const float S = Scene->ViewWidthF / 320.f;
	const float Top = Scene->ViewHeightF - 32 * S;
	// Takes positions in layout units, measured from the top of the bar. A picture that is not
	// found draws nothing and returns 0.
	auto Pic = [&](const char* Name, float X, float Y, DWORD Flags)
	{
		FLevelTexture* T = Textures.Picture(Name);
		if (!T)
			return 0.f;
		Dev->DrawTile(Scene, T->Info, X * S, Top + Y * S, T->Image.Width * S, T->Image.Height * S, 0, 0, (FLOAT)T->Image.Width,
		              (FLOAT)T->Image.Height, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), Flags);
		Tiles++;
		return (float)T->Image.Width;
	};
	if (Textures.Picture("STBAR"))
	{
		if (Hits)
			Dev->PushHit((const BYTE*)&BarHit, sizeof(BarHit));
		Pic("STBAR", 0, 0, PF_NoSmooth);
		// Ammo, health and armour, right-aligned in their boxes; the face.
		auto Number = [&](int Value, float Right, bool Percent)
		{
			// Works leftwards from the last digit, stepping by its width before drawing it. With
			// digits 14 wide, 100 at 90 puts the percent sign at 90 and the digits at 76, 62 and
			// 48. A missing digit still takes 14, which keeps the others in place.
			float X = Right;
			if (Percent)
				Pic("STTPRCNT", X, 3, PF_Masked | PF_NoSmooth);
			const std::string Digits = std::to_string(Value);
			for (size_t i = Digits.size(); i-- > 0;)
			{
				char Name[16];
				std::snprintf(Name, sizeof(Name), "STTNUM%c", Digits[i]);
				FLevelTexture* T = Textures.Picture(Name);
				X -= T ? T->Image.Width : 14;
				Pic(Name, X, 3, PF_Masked | PF_NoSmooth);
			}
		};
		Number(50, 44, false);
		Number(100, 90, true);
		Number(0, 221, true);
		Pic("STFST01", 143, 0, PF_Masked | PF_NoSmooth);
		if (Hits)
			Dev->PopHit(sizeof(BarHit), 0);
	}
	// Pushed after the bar's entry is popped, so the two are not nested. The message is drawn even
	// without STBAR.
	if (Hits)
		Dev->PushHit((const BYTE*)&MessageHit, sizeof(MessageHit));
	Tiles += DrawText(Dev, Scene, Message, 2 * S, 2 * S, S);
	if (Hits)
		Dev->PopHit(sizeof(MessageHit), 0);
	return Tiles;
}

void FLevelFrame::SetFlatView(FSceneNode& Scene, int ViewMode) const
{
	const FVector C = (World.Min + World.Max) * 0.5f;
	const FVector Size = World.Max - World.Min;
	FCoords& F = Scene.CameraFrame;
	// World extents along the screen's width and height, from which the scale is taken. In a 640
	// by 480 view, 3200 across needs 5.43 units per pixel and 1600 high needs 3.62; the larger is
	// used so that both fit.
	float Across, High;
	if (ViewMode == VIEWMODE_OrthoTop)
	{
		F = FCoords{ C + FVector(0, 0, 20000), FVector(1, 0, 0), FVector(0, -1, 0), FVector(0, 0, -1) };
		Across = Size.X; High = Size.Y;
	}
	else if (ViewMode == VIEWMODE_OrthoFront)
	{
		F = FCoords{ C - FVector(0, 20000, 0), FVector(1, 0, 0), FVector(0, 0, -1), FVector(0, 1, 0) };
		Across = Size.X; High = Size.Z;
	}
	else
	{
		F = FCoords{ C - FVector(20000, 0, 0), FVector(0, -1, 0), FVector(0, 0, -1), FVector(1, 0, 0) };
		Across = Size.Y; High = Size.Z;
	}
	// Units per pixel so that the whole map fits with a margin.
	Scene.OrthoScale = std::max(Across / (Scene.ViewWidthF * 0.92f), High / (Scene.ViewHeightF * 0.92f));
}

void FLevelFrame::DrawFlatView(URenderDevice* Dev, FSceneNode* Scene, int ViewMode, const FCamera& Camera)
{
	// Replaces the scene's camera frame. The Camera argument does not affect the view and only
	// places the last marker.
	SetFlatView(*Scene, ViewMode);
	const FMap& M = *World.Map;
	for (size_t l = 0; l < M.Lines.size(); l++)
	{
		const FMapLine& L = M.Lines[l];
		const FMapVertex& A = M.Vertices[(size_t)L.V1];
		const FMapVertex& B = M.Vertices[(size_t)L.V2];
		// Indexed without a check, so every line must have a sector on side 0.
		const FMapSector& F = M.Sectors[(size_t)M.SideSector((int)l, 0)];
		const bool TwoSided = L.Side[1] != NO_SIDE;
		const FPlane Color = TwoSided ? FPlane(0.45f, 0.45f, 0.5f, 1) : L.Special ? FPlane(1, 0.8f, 0.2f, 1) : FPlane(0.9f, 0.25f, 0.2f, 1);
		const FVector P1((float)A.X, (float)A.Y, (float)F.FloorHeight), P2((float)B.X, (float)B.Y, (float)F.FloorHeight);
		Dev->Draw3DLine(Scene, Color, 0, P1, P2);
		if (ViewMode != VIEWMODE_OrthoTop)
		{
			// Side-on views show each line from floor to ceiling.
			const FVector Up(0, 0, (float)(F.CeilingHeight - F.FloorHeight));
			Dev->Draw3DLine(Scene, Color, 0, P1 + Up, P2 + Up);
			Dev->Draw3DLine(Scene, Color, 0, P1, P1 + Up);
		}
	}
	auto Point = [&](const FVector& P, FPlane Color, float R)
	{
		const FVector C = Scene->ToCamera(P);
		// No division by depth: OrthoScale is units per pixel, so distance does not change the
		// size. R is in pixels.
		const float X = C.X / Scene->OrthoScale + Scene->CenterX, Y = C.Y / Scene->OrthoScale + Scene->CenterY;
		Dev->Draw2DPoint(Scene, Color, 0, X - R, Y - R, X + R, Y + R, 1.f);
	};
	for (const FWorldThing& T : World.Things)
		Point(T.Position + FVector(0, 0, 16), T.EmitsLight ? FPlane(1, 1, 0.4f, 1) : FPlane(0.3f, 0.9f, 0.3f, 1), 2);
	Point(Camera.Eye, FPlane(0.3f, 0.6f, 1, 1), 3);
}

/*-----------------------------------------------------------------------------
	The walk.
-----------------------------------------------------------------------------*/

FCameraWalk::FCameraWalk(const FWorld& InWorld) : World(InWorld)
{
	MoveYaw = World.StartAngle;
	Camera.Yaw = MoveYaw;
	FloorZ = World.Start.Z;
	Camera.Eye = World.Start + FVector(0, 0, 41);

	// The middle of each sector's largest piece.
	const FMap& M = *World.Map;
	std::vector<FVector> Centre(M.Sectors.size(), FVector(0, 0, 0));
	std::vector<double> Largest(M.Sectors.size(), 0.0);
	for (const FConvexPoly& P : World.Subsectors)
	{
		const double A = PolygonArea(P.Points);
		// Pieces without a sector are passed over, and of equal areas the first stays. Averaging
		// the corners of one convex piece gives a point inside it, which the middle of an L-shaped
		// sector might not be.
		if (P.Sector < 0 || A <= Largest[(size_t)P.Sector])
			continue;
		Largest[(size_t)P.Sector] = A;
		double X = 0, Y = 0;
		for (const FVec2& V : P.Points)
			X += V.X, Y += V.Y;
		Centre[(size_t)P.Sector] = FVector((float)(X / P.Points.size()), (float)(Y / P.Points.size()), 0);
	}
	// Allows a step up of at most 24 and wants 56 units of height, both in the sector entered and
	// in the opening between the two. It is asked in both directions below, because the walk comes
	// back the way it went; that rules out drops of more than 24 too.
	auto Passable = [&](const FMapSector& From, const FMapSector& To)
	{
		return To.FloorHeight - From.FloorHeight <= 24 && To.CeilingHeight - To.FloorHeight >= 56 &&
		       std::min(From.CeilingHeight, To.CeilingHeight) - std::max(From.FloorHeight, To.FloorHeight) >= 56;
	};
	std::vector<bool> Seen(M.Sectors.size(), false);
	std::vector<std::vector<std::pair<int, int>>> Links(M.Sectors.size());   // (line, other sector)
	for (size_t l = 0; l < M.Lines.size(); l++)
	{
		const FMapLine& L = M.Lines[l];
		const int A = M.SideSector((int)l, 0), B = M.SideSector((int)l, 1);
		if (B < 0 || A == B || (L.Flags & LINE_Blocking))
			continue;
		const FMapVertex& P = M.Vertices[(size_t)L.V1];
		const FMapVertex& Q = M.Vertices[(size_t)L.V2];
		if (std::hypot(Q.X - P.X, Q.Y - P.Y) < 48)
			continue;
		if (Passable(M.Sectors[(size_t)A], M.Sectors[(size_t)B]) && Passable(M.Sectors[(size_t)B], M.Sectors[(size_t)A]))
		{
			Links[(size_t)A].push_back({ (int)l, B });
			Links[(size_t)B].push_back({ (int)l, A });
		}
	}
	auto Middle = [&](int Line)
	{
		const FMapLine& L = M.Lines[(size_t)Line];
		const FMapVertex& P = M.Vertices[(size_t)L.V1];
		const FMapVertex& Q = M.Vertices[(size_t)L.V2];
		return FVector((float)((P.X + Q.X) / 2), (float)((P.Y + Q.Y) / 2), 0);
	};
	// A start outside every sector leaves no waypoints, and Step then goes straight on, turning
	// where it is blocked.
	const int First = World.SectorAt(World.Start.X, World.Start.Y);
	if (First < 0)
		return;
	// Depth first, without recursion: (sector, next link to try).
	std::vector<std::pair<int, size_t>> Stack = { { First, 0 } };
	Seen[(size_t)First] = true;
	// For sectors A, B and C in a row, the route is line AB, B, line BC, C, then line BC, B, line
	// AB, A. Going through the middle of each line leads the walk through the openings. The cap
	// bounds the route on large maps.
	while (!Stack.empty() && Waypoints.size() < 4000)
	{
		auto& Top = Stack.back();
		const int S = Top.first;
		if (Top.second >= Links[(size_t)S].size())
		{
			Stack.pop_back();
			if (!Stack.empty())
			{
				// Back to where it came from.
				const auto& Up = Stack.back();
				// The index had already moved on when the link was taken, so the link that led to
				// the child is one before it.
				const int Via = Links[(size_t)Up.first][Up.second - 1].first;
				Waypoints.push_back(Middle(Via));
				Waypoints.push_back(Centre[(size_t)Up.first]);
			}
			continue;
		}
		// A copy, and Top is not used after this: the push_back below may move the stack's storage
		// and leave the reference dangling.
		const auto Link = Links[(size_t)S][Top.second++];
		if (Seen[(size_t)Link.second])
			continue;
		Seen[(size_t)Link.second] = true;
		Waypoints.push_back(Middle(Link.first));
		Waypoints.push_back(Centre[(size_t)Link.second]);
		Stack.push_back({ Link.second, 0 });
	}
}

// Moves one frame: choose a heading, turn aside if it is blocked, advance, then let floor height
// and view follow gradually. Once the waypoints run out, the last heading is kept.
void FCameraWalk::Step()
{
	const float Speed = 8.f, Radius = 20.f;
	FVector Pos(Camera.Eye.X, Camera.Eye.Y, FloorZ);
	auto Free = [&](float Yaw)
	{
		const FVector Dir(std::cos(Yaw), std::sin(Yaw), 0);
		return !World.Blocked(Pos, Pos + Dir * (Speed + Radius), Radius);
	};
	// Head for the next waypoint; give it up when it comes no nearer for two seconds.
	float Wish = MoveYaw;
	while (Next < Waypoints.size())
	{
		const FVector D = Waypoints[Next] - FVector(Pos.X, Pos.Y, 0);
		const float Dist = std::sqrt(D.X * D.X + D.Y * D.Y);
		if (Dist < 24.f || SinceBetter > 120)
		{
			Next++;
			BestDistance = 1e9f;
			SinceBetter = 0;
			continue;
		}
		// Only a gain of more than one unit counts as progress, so that creeping along a wall
		// still runs the counter up.
		if (Dist < BestDistance - 1.f)
		{
			BestDistance = Dist;
			SinceBetter = 0;
		}
		else
			SinceBetter++;
		Wish = std::atan2(D.Y, D.X);
		break;
	}
	if (Free(Wish))
		MoveYaw = Wish;
	else
	{
		bool Found = false;
		// Tries 15 degrees to one side, then the other, then 30, and so on up to 180, so the
		// smallest free detour wins. If none is free it turns round, and the check below keeps it
		// standing if that way is blocked as well.
		for (int k = 1; k <= 12 && !Found; k++)
			for (int Sign : { 1, -1 })
				if (!Found && Free(Wish + Sign * k * (Pi / 12)))
				{
					MoveYaw = Wish + Sign * k * (Pi / 12);
					Found = true;
				}
		if (!Found)
			MoveYaw += Pi;
	}
	if (Free(MoveYaw))
		Pos += FVector(std::cos(MoveYaw), std::sin(MoveYaw), 0) * Speed;
	const int Sector = World.SectorAt(Pos.X, Pos.Y);
	if (Sector >= 0)
	{
		const float Target = (float)World.Map->Sectors[(size_t)Sector].FloorHeight;
		// Climbs at most 8 and sinks at most 12 a frame without overshooting: a step up of 24
		// takes three frames, a drop of 24 takes two.
		FloorZ = Target > FloorZ ? std::min(Target, FloorZ + 8.f) : std::max(Target, FloorZ - 12.f);
	}
	// The view turns towards the way it goes, at most 6 degrees a frame.
	float D = MoveYaw - Camera.Yaw;
	while (D > Pi) D -= 2 * Pi;
	while (D < -Pi) D += 2 * Pi;
	// The wrapping above makes the view turn the shorter way: from -3.1 to 3.1 the difference 6.2
	// becomes about -0.08.
	Camera.Yaw += std::max(-Pi / 30, std::min(Pi / 30, D));
	Camera.Eye = FVector(Pos.X, Pos.Y, FloorZ + 41.f);
	Frame++;
}

float FCameraWalk::SightDistance(const FVector& Eye, float Yaw) const
{
	const FMap& M = *World.Map;
	const double Ox = Eye.X, Oy = Eye.Y, Z = Eye.Z;
	const double Dx = std::cos(Yaw), Dy = std::sin(Yaw);
	double Nearest = MaxSight;
	for (size_t l = 0; l < M.Lines.size(); l++)
	{
		const FMapLine& L = M.Lines[l];
		const FMapVertex& A = M.Vertices[(size_t)L.V1];
		const FMapVertex& B = M.Vertices[(size_t)L.V2];
		// The ray O + t D against the segment A + u (B - A).
		const double Ex = B.X - A.X, Ey = B.Y - A.Y;
		const double Den = Dx * Ey - Dy * Ex;
		if (std::fabs(Den) < 1e-12)
			continue;
		// The direction has length 1, so T is a distance in map units, while U is the fraction
		// along the line. From (0, 0) looking along +X, a line from (100, -50) to (100, 50) gives
		// Den 100, T 100 and U 0.5.
		const double T = ((A.X - Ox) * Ey - (A.Y - Oy) * Ex) / Den;
		const double U = ((A.X - Ox) * Dy - (A.Y - Oy) * Dx) / Den;
		if (T <= 0 || T >= Nearest || U < 0 || U > 1)
			continue;
		const int F = M.SideSector((int)l, 0), K = M.SideSector((int)l, 1);
		bool Closed = F < 0 || K < 0;
		if (!Closed)
		{
			const FMapSector& SF = M.Sectors[(size_t)F];
			const FMapSector& SK = M.Sectors[(size_t)K];
			// The ray runs level at eye height, so a two-sided line blocks it when that height is
			// not strictly between the higher floor and the lower ceiling.
			Closed = std::min(SF.CeilingHeight, SK.CeilingHeight) <= Z || std::max(SF.FloorHeight, SK.FloorHeight) >= Z;
		}
		if (Closed)
			Nearest = T;
	}
	// A thing's sprite close in front hides as much as a wall.
	const double ThingRadius = 16;
	for (const FWorldThing& T : World.Things)
	{
		const double Px = T.Position.X - Ox, Py = T.Position.Y - Oy;
		// Along is the distance ahead and Across the distance to the side. A thing 100 ahead on
		// the ray cuts sight to 84; its height is not considered.
		const double Along = Px * Dx + Py * Dy, Across = Px * Dy - Py * Dx;
		if (Along > 0 && std::fabs(Across) < ThingRadius)
			Nearest = std::min(Nearest, std::max(0.0, Along - ThingRadius));
	}
	return (float)Nearest;
}

float FCameraWalk::Openness(const FVector& Eye, float Yaw) const
{
	// Nine rays over 80 degrees lie 10 degrees apart, from 40 on one side to 40 on the other; the
	// result is their mean.
	const int Rays = 9;
	const float Spread = 80.f * Pi / 180.f;
	float Sum = 0;
	for (int r = 0; r < Rays; r++)
		Sum += SightDistance(Eye, Yaw - Spread / 2 + Spread * r / (Rays - 1));
	return Sum / Rays;
}

float FCameraWalk::MostOpenYaw(const FVector& Eye, float& OutOpenness) const
{
	// Sight every 10 degrees once; a view's nine rays are nine neighbours.
	const int N = 36;
	float Sight[N];
	for (int k = 0; k < N; k++)
		Sight[k] = SightDistance(Eye, k * (2 * Pi / N));
	OutOpenness = -1.f;
	float Yaw = 0;
	for (int k = 0; k < N; k++)
	{
		float Sum = 0;
		// Adding N keeps the index from going negative: for k = 0 and r = -4 it is 32.
		for (int r = -4; r <= 4; r++)
			Sum += Sight[(k + r + N) % N];
		if (Sum / 9 > OutOpenness)
		{
			OutOpenness = Sum / 9;
			Yaw = k * (2 * Pi / N);
		}
	}
	return Yaw;
}

// Call once per frame with F rising from 0, since the views remembered here build up over the
// calls. Frame 0 takes no step, so the starting place is judged as well.
void FCameraWalk::Advance(int F, int Frames)
{
	if (F)
		Step();
	float Open;
	const float Yaw = MostOpenYaw(Camera.Eye, Open);
	// A copy, so looking round for the most open direction does not disturb the walk's own camera
	// before the last frame.
	FCamera View = Camera;
	View.Yaw = Yaw;
	if (Open > MostOpen)
	{
		MostOpen = Open;
		MostOpenView = View;
	}
	if (Open >= OpenEnough)
	{
		LastOpenView = View;
		LastOpenFrame = F;
	}
	if (F < Frames - 1)
		return;
	// The last frame: as it is when it looks out far enough; else from the
	// last place of the walk that sees far enough, or failing that from its
	// most open place, looking the most open way.
	const float Here = Openness(Camera.Eye, Camera.Yaw);
	if (Here >= OpenEnough)
		return;
	// A negative LastOpenFrame means no place was open enough. The most open place is then taken
	// only when the present view has less than 0.8 of its openness: with 500 as the best, 390 is
	// replaced and 410 stays.
	if (LastOpenFrame >= 0)
		Camera = LastOpenView;
	else if (Here < 0.8f * MostOpen)
		Camera = MostOpenView;
}

} // namespace Level
