/*=============================================================================
	Room.h: the scene's world, a room of complex surfaces the player builds.

	The room is kept in world space: floor, ceiling and four walls, a grate
	standing before the right wall. Everything that costs time is made once in
	the constructor: the procedural textures with their mip chains, the light
	maps (lit per lumel by a few point lights) and the fog maps of the fogged
	corner. Each frame only the camera-space records are refreshed from the
	scene's camera and handed to DrawComplexSurface.
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"

#include <memory>
#include <vector>

// A texture the room owns: its engine record, mip levels and palette.
struct FRoomTexture
{
	FTextureInfo Info;
	FMipLevel Mips[MAX_TEXTURE_MIPS];
	std::vector<BYTE> Texels[MAX_TEXTURE_MIPS];
	FColor Palette[256];
};

struct FRoomLight
{
	FVector Where;      // world position
	FVector Color;      // brightness per channel at the light; 1 = the texture as painted
	FLOAT Radius;       // nothing is lit beyond this distance
};

// One complex surface: a plane of convex polygons with its map frame.
struct FRoomSurface
{
	const char* Name = "";
	// World-space map frame: U and V run along UDir and VDir (unit vectors)
	// at Density texels per world unit from Origin; Normal faces into the room.
	FVector Origin, UDir, VDir, Normal;
	FLOAT Density = 32.f;
	DWORD Flags = 0;                      // poly flags of the surface
	std::vector<FVector> WorldPoints;     // every polygon's points, in order
	std::vector<INT> PolyCounts;          // points per polygon

	FRoomTexture* Base = nullptr;
	FRoomTexture* Macro = nullptr;
	FRoomTexture* LightMap = nullptr;
	FRoomTexture* FogMap = nullptr;
	FRoomTexture* Detail = nullptr;       // drawn near the viewer; none on fogged surfaces

	// The records handed to the device, refreshed by FRoom::Prepare.
	std::vector<FTransform> Points;
	std::vector<FSurfacePoly> Polys;
	FSurfaceDraw Draw;
	FSurfaceGeometry Geometry;
	bool Visible = false;

	// Map coordinates (texels) of a world point.
	FLOAT MapU(const FVector& P) const { return ((P - Origin) | UDir) * Density; }
	FLOAT MapV(const FVector& P) const { return ((P - Origin) | VDir) * Density; }
	// The world point at map coordinates (U, V).
	FVector At(FLOAT U, FLOAT V) const { return Origin + UDir * (U / Density) + VDir * (V / Density); }
};

// What Prepare hands to the device; may change between frames.
struct FRoomOptions
{
	bool LightMaps = true;      // the surfaces' light maps
	bool FogMaps = true;        // the fogged corner's fog maps
	bool Grate = true;          // the grate before the right wall
	bool Detail = true;         // the detail textures of the floor and the right wall
	INT Selected = -1;          // index of the surface drawn with PF_Selected, -1 for none
};

class FRoom
{
public:
	// World size of one light-map lumel.
	static constexpr FLOAT LumelSize = 0.25f;

	FRoom();
	FRoom(const FRoom&) = delete;
	FRoom& operator=(const FRoom&) = delete;

	// Refreshes the camera-space records of every surface from the scene's camera.
	void Prepare(const FSceneNode& Scene);
	// Prepare, then DrawComplexSurface for every surface that faces the camera.
	void Draw(URenderDevice* Device, FSceneNode* Scene);

	const std::vector<FRoomSurface>& Surfaces() const { return SurfaceList; }
	const FRoomSurface* Find(const char* Name) const;
	const std::vector<FRoomLight>& Lights() const { return LightList; }

	// Light reaching a point of a surface with the given normal (1 = unchanged
	// texture), and the fog there: the amount in W, the colour in X, Y, Z.
	FVector LightAt(const FVector& P, const FVector& N) const;
	FPlane FogAt(const FVector& P) const;

	// The index of the ceiling, the surface the editor shows selected.
	INT CeilingIndex() const;

	FRoomOptions Options;

private:
	std::vector<std::unique_ptr<FRoomTexture>> Textures;
	std::vector<FRoomSurface> SurfaceList;
	std::vector<FRoomLight> LightList;

	FRoomTexture* NewTexture(DWORD Key, INT W, INT H, INT Format, INT MipCount);
	FRoomTexture* NewLumelTexture(DWORD Key, INT Nu, INT Nv, FLOAT PanU, FLOAT PanV, FLOAT Step);
	void AddLightMap(FRoomSurface& S, DWORD Key);
	void AddFogMap(FRoomSurface& S, DWORD Key);
	void Link(FRoomSurface& S);
};
