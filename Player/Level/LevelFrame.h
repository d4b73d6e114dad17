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
};

} // namespace Level
