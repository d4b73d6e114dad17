/*=============================================================================
	World.h: a map as the engine's world: walls, floors and ceilings as
	world-space surfaces of convex polygons with their texture-map frames,
	light maps and fog maps; things with their sprites; the camera's walk.
	Frames (LevelFrame.h) turn these into the device's records.

	World space: x east, y north, z up, in map units (one texel of artwork
	per unit).
=============================================================================*/

#pragma once

#include "Map.h"
#include "Textures.h"

#include <memory>
#include <string>
#include <vector>

namespace Level
{

enum ESurfaceKind { SURF_Wall, SURF_Floor, SURF_Ceiling };

// A light or fog map: a 7-bit BGRA texture over a surface's map frame, one
// texel per TexelSize map units, starting at the surface's lowest U and V.
struct FSurfaceMap
{
	FTextureInfo Info;
	FMipLevel Mip;
	std::vector<uint8_t> Texels;
};

struct FWorldSurface
{
	ESurfaceKind Kind = SURF_Wall;
	FLevelTexture* Texture = nullptr;
	DWORD PolyFlags = 0;
	int Sector = -1;          // the sector whose light it takes
	int Line = -1, Side = -1; // walls: the line and side (0 front, 1 back)
	const char* Part = "";    // walls: "upper", "lower", "middle"
	FVector MapOrigin, MapXAxis, MapYAxis;   // world space; U = XAxis.(P - Origin) in texels
	FVector Normal;           // facing the side the surface is seen from
	std::vector<std::vector<FVector>> Polys; // convex, world space
	FVector BoundsMin, BoundsMax;
	std::unique_ptr<FSurfaceMap> LightMap, FogMap;
	std::string Describe() const;
};

struct FWorldThing
{
	FVector Position;         // on the floor
	int Type = 0;
	int Sector = -1;
	FLevelTexture* Sprite = nullptr;
	bool EmitsLight = false;
	int MapThing = -1;        // its record in the map's THINGS
	std::string Describe() const;
};

class FWorld
{
public:
	// Builds everything of a loaded map; notes go to Notes.
	void Build(const FMap& Map, FTextureSet& Textures, bool WithLightMaps = true, bool WithFogMaps = true);

	const FMap* Map = nullptr;
	std::vector<FWorldSurface> Surfaces;
	std::vector<FWorldThing> Things;
	std::vector<FConvexPoly> Subsectors;
	std::vector<int> FoggedSectors;
	FVector Start = FVector(0, 0, 0);
	float StartAngle = 0;     // radians, counterclockwise from east
	FVector Min, Max;         // bounds of the map
	bool HasSky = false;
	std::string SkyTexture = "SKY1";   // by episode or map number
	// A detail texture every surface carries; the device draws it on near
	// surfaces without fog when detail textures are on.
	std::unique_ptr<FSurfaceMap> Detail;

	// The sector at a point (through the tree), or -1.
	int SectorAt(double X, double Y) const;
	// Whether a move from A to B (with a body radius) crosses a line the
	// player cannot pass: one-sided, blocking, a step over 24 or less than
	// 56 units between floor and ceiling.
	bool Blocked(FVector A, FVector B, float Radius) const;

private:
	FTextureSet* Tex = nullptr;
	std::vector<FVector> Lights;   // light-emitting things, at their light's height
	void AddWalls();
	void AddFlats();
	void AddThings();
	void AddWall(int Line, int Side, const char* Part, const std::string& TexName, double Bottom, double Top,
	             double TexTop, bool Masked);
	void MakeLightMap(FWorldSurface& S);
	void MakeFogMap(FWorldSurface& S);
	void MakeDetailTexture();
};

// The sky texture of a map: SKYn for episode n (ExMy); SKY1, SKY2, SKY3 for
// MAP01-11, MAP12-20 and MAP21 on.
std::string SkyTextureFor(const std::string& MapName);

// The sprite name prefix of a thing type, or null for types drawn with none.
const char* SpriteForThing(int Type, bool* EmitsLight = nullptr);

// Brightness of a sector's light level with the contrast of a wall's direction:
// walls running east-west darker, north-south lighter.
float SectorBrightness(int Light, const FVector& Normal);

} // namespace Level
