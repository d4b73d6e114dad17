/*=============================================================================
	LevelFrame.h: drawing a world through a render device as the engine
	would: surfaces transformed into camera space, culled to the view,
	clipped at the near plane and split to the device's limits; sky, sprites,
	status bar and message line as tiles; flat views with editor lines and
	points; and the camera's deterministic walk.
=============================================================================*/

#pragma once

#include "World.h"

#include <string>
#include <vector>

namespace Level
{

struct FCamera
{
	FVector Eye = FVector(0, 0, 0);
	float Yaw = 0;      // radians, counterclockwise from east
};

// Camera space: x right, y down, z forward.
void SetCamera(FSceneNode& Scene, const FCamera& Camera);

struct FFrameCounts
{
	int Surfaces = 0;   // DrawComplexSurface calls (or surfaces drawn as meshes)
	int Polys = 0;
	int Sprites = 0;
	int Tiles = 0;
};

enum ESurfaceRoute { ROUTE_Complex, ROUTE_Gouraud };

// What the editor's pick can name: the hit record pushed around each
// selectable thing of a frame (8 bytes, a whole number of words).
enum EHitKind { HIT_Surface = 1, HIT_Thing = 2, HIT_StatusBar = 3, HIT_Message = 4, HIT_Sky = 5 };
struct FLevelHit
{
	INT Kind;    // EHitKind
	INT Index;   // the surface or thing index; 0 for the others
};

class FLevelFrame
{
public:
	FLevelFrame(FWorld& InWorld, FTextureSet& InTextures) : World(InWorld), Textures(InTextures) {}

	// Sky, surfaces and sprites of one view. With Hits, the sky, every
	// surface and every sprite is drawn inside PushHit/PopHit of its FLevelHit.
	FFrameCounts DrawView(URenderDevice* Dev, FSceneNode* Scene, const FCamera& Camera, ESurfaceRoute Route, bool Hits);
	// The status bar and a message line in the WAD's font; returns the number
	// of tiles. With Hits, each inside PushHit/PopHit of its FLevelHit.
	int DrawStatusBar(URenderDevice* Dev, FSceneNode* Scene, const std::string& Message, bool Hits = false);
	// A flat view of the map's lines and things; the frame is set for it.
	void DrawFlatView(URenderDevice* Dev, FSceneNode* Scene, int ViewMode, const FCamera& Camera);
	// Camera frame and scale of a flat view that shows the whole map.
	void SetFlatView(FSceneNode& Scene, int ViewMode) const;

	float NearZ = 1.f;

private:
	FWorld& World;
	FTextureSet& Textures;
	// Per-call pools: no more than the device takes in one surface.
	std::vector<FTransform> Points = std::vector<FTransform>(2000);
	std::vector<FSurfacePoly> Polys = std::vector<FSurfacePoly>(666);
	std::vector<FMeshVertex> MeshVerts = std::vector<FMeshVertex>(FSurfacePoly::MAX_POINTS);
	std::vector<FVector> ClipA, ClipB;

	void DrawSky(URenderDevice* Dev, FSceneNode* Scene, const FCamera& Camera, bool Hits, FFrameCounts& Counts);
	void DrawSurface(URenderDevice* Dev, FSceneNode* Scene, int Index, ESurfaceRoute Route, bool Hits, FFrameCounts& Counts);
	void DrawSprites(URenderDevice* Dev, FSceneNode* Scene, bool Hits, FFrameCounts& Counts);
	// Glyphs of the WAD's font from (X, Y); returns the number of tiles.
	int DrawText(URenderDevice* Dev, FSceneNode* Scene, const std::string& Text, float X, float Y, float Scale);
};

// A walk from the player start through the sectors the player can reach,
// depth first (into each sector through the middle of a line it can pass,
// to the middle of the sector's largest convex piece, and back), steering
// around what blocks the way; the same every run.
class FCameraWalk
{
public:
	explicit FCameraWalk(const FWorld& InWorld);
	void Step();
	// Frame F of a walk of Frames frames: a step (after the first), and on
	// the last frame the view the walk ends on, so that the written frame
	// shows the place rather than a wall or a thing it happens to face: the
	// last view itself when it is open (OpenEnough), else the last place of
	// the walk with an open view, looking its most open way; failing that
	// the walk's most open view, unless the last is nearly as open.
	void Advance(int F, int Frames);
	int LastOpenFrame = -1;    // the last frame so far whose place has an open view
	// How far an eye at Eye sees along a direction before a wall closes the
	// view at eye height or a thing stands in the way, up to MaxSight.
	float SightDistance(const FVector& Eye, float Yaw) const;
	// The openness of a view: the mean sight distance over nine rays across
	// the middle 80 degrees of its field.
	float Openness(const FVector& Eye, float Yaw) const;
	static constexpr float MaxSight = 1024.f;
	// A view that sees this far on the mean is open.
	static constexpr float OpenEnough = 384.f;
	FCamera Camera;
	int Frame = 0;
	std::vector<FVector> Waypoints;   // floor-level points, in walking order

private:
	const FWorld& World;
	float MoveYaw = 0;
	float FloorZ = 0;
	size_t Next = 0;
	float BestDistance = 1e9f;
	int SinceBetter = 0;
	FCamera MostOpenView, LastOpenView;
	float MostOpen = -1.f;
	// The most open way to look from Eye, and its openness.
	float MostOpenYaw(const FVector& Eye, float& OutOpenness) const;
};

} // namespace Level
