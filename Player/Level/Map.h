/*=============================================================================
	Map.h: one map of a Doom-format WAD as plain records, checked on load,
	and its floor and ceiling areas as convex polygons (each BSP subsector
	closed against the partition lines above it and the wall lines of its
	segs).
=============================================================================*/

#pragma once

#include "Wad.h"

#include <string>
#include <vector>

namespace Level
{

enum
{
	LINE_Blocking      = 0x0001,
	LINE_TwoSided      = 0x0004,
	LINE_UpperUnpegged = 0x0008,
	LINE_LowerUnpegged = 0x0010,
	NO_SIDE            = -1,
	NO_SIDE_INDEX      = 0xFFFF,   // a line's side number in the file when there is none
	SUBSECTOR_BIT      = 0x8000,
	THING_SkillMedium  = 0x0002,   // present on the middle skill levels
	THING_Multiplayer  = 0x0010,   // present in multiplayer games only
};

struct FVec2 { double X, Y; };

struct FMapVertex { double X, Y; };
struct FMapLine { int V1, V2, Flags, Special, Tag; int Side[2]; };   // Side[0] front (right), Side[1] back or NO_SIDE
struct FMapSide { int XOffset, YOffset; std::string Upper, Lower, Middle; int Sector; };
struct FMapSector { int FloorHeight, CeilingHeight; std::string FloorFlat, CeilingFlat; int Light, Special, Tag; };
struct FMapSeg { int V1, V2, Angle, Line, Side, Offset; };
struct FMapSubsector { int NumSegs, FirstSeg; };
struct FMapNode { double X, Y, DX, DY; int Child[2]; };             // Child[0] right (front) side, Child[1] left
struct FMapThing { double X, Y; int Angle, Type, Flags; };

struct FMap
{
	std::string Name;
	std::vector<FMapVertex> Vertices;
	std::vector<FMapLine> Lines;
	std::vector<FMapSide> Sides;
	std::vector<FMapSector> Sectors;
	std::vector<FMapSeg> Segs;
	std::vector<FMapSubsector> Subsectors;
	std::vector<FMapNode> Nodes;
	std::vector<FMapThing> Things;

	// Sector of a line side, or -1.
	int SideSector(int Line, int Side) const
	{
		const int s = Lines[(size_t)Line].Side[Side];
		return s == NO_SIDE ? -1 : Sides[(size_t)s].Sector;
	}
};

// The map names a WAD holds (marker lumps followed by THINGS and LINEDEFS).
std::vector<std::string> MapNames(const FWad& Wad);
// Loads a map; false with a reason when it is missing or its lumps are damaged
// (sizes that are not whole records, indices out of range, a broken tree).
bool LoadMap(const FWad& Wad, const std::string& Name, FMap& Map, std::string& Error);

// Opens the doors: every sector behind a line with a manual door special
// gets its ceiling at 4 below the lowest ceiling around it, as when the
// player has opened it. Returns the number of doors opened.
int OpenDoors(FMap& Map);

// Presses the way out of the start: where the player starts in a sector
// whose floor a line on its own border raises to the next higher floor
// (a switch or a line crossed on the way out), that sector and the others
// of its tag get the floor they are raised to, the lowest floor around
// them above their own. Returns the number of floors raised.
int RaiseStartFloors(FMap& Map);

// A convex polygon of one sector, counterclockwise seen from above (x east, y north).
struct FConvexPoly
{
	int Sector = -1;
	int Subsector = -1;
	std::vector<FVec2> Points;
};

// One polygon per subsector that has an area.
std::vector<FConvexPoly> BuildSubsectorPolygons(const FMap& Map);
// Signed area of a polygon (positive counterclockwise).
double PolygonArea(const std::vector<FVec2>& Points);
// Area of a sector from its lines (front sides minus back sides), holes removed.
double SectorArea(const FMap& Map, int Sector);

} // namespace Level
