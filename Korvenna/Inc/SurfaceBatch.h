/*=============================================================================
	SurfaceBatch.h: the store of complex surfaces held back under
	BatchSurfaces. A stretch of surfaces drawn in one opaque pass each, with
	nothing else between them, waits here: positions and every unit's
	coordinates (worked out as each surface arrives, with its own pans and
	multipliers), and its polygons under the group of its draw state. When
	the stretch ends each group is drawn with one call: the groups of
	first passes in the order they first appeared, then those of second
	passes, and so on.
=============================================================================*/

#pragma once

enum
{
	SURFBATCH_Vertices = 16384, // positions and coordinates the store holds
	SURFBATCH_Margin = 16,      // entries past the last, never drawn
	SURFBATCH_Polys = 4096,
	SURFBATCH_Groups = 512,
	SURFBATCH_Slots = 1024, // the groups' hash table (a power of two)
};

// The answers of PeekAtlasMap.
enum
{
	MAPPEEK_OwnTexture = 0, // the pages do not take the map: the cache has it
	MAPPEEK_Held = 1,       // in a page, as it is now
	MAPPEEK_Upload = 2,     // a bind would send texels (new, changed or moved)
};

// What one unit of a waiting surface binds, with the mode it is drawn in.
struct FSurfaceBatchUnit
{
	DWORD KeyLow, KeyHigh;
	DWORD NoSmooth;                 // poly flags & PF_NoSmooth
	DWORD Mode;                     // unit-mode word (units above 0)
	FTexCacheEntry* Entry;          // the cache's texture, or none for a page
	GLuint PageName;                // the page's name where Entry is none
	FLOAT UPan, VPan, UMult, VMult; // for the coordinates; not in the key
};

// One draw state and its polygons.
struct FSurfaceBatchGroup
{
	DWORD Blend;
	INT NumUnits;
	INT Phase; // the surface's pass it draws: 0 first
	FSurfaceBatchUnit Units[KV_MAX_TEX_UNITS];
	INT NumPolys;
	INT Slot; // its place in the hash table
};

struct FSurfaceBatch
{
	// Aligned views into the blocks below.
	FLOAT* Pos;
	FLOAT* Tex[KV_MAX_TEX_UNITS];
	INT NumVerts;
	INT NumPolys;
	INT NumGroups;
	INT MaxUnits;  // the most units a waiting group uses
	INT MaxPhase;  // the latest pass a waiting group draws
	INT LastGroup; // the group the last surface went to
	GLint PolyFirst[SURFBATCH_Polys];
	GLsizei PolyCount[SURFBATCH_Polys];
	_WORD PolyGroup[SURFBATCH_Polys];
	// The polygons again, group by group, as the draws take them.
	GLint DrawFirst[SURFBATCH_Polys];
	GLsizei DrawCount[SURFBATCH_Polys];
	INT GroupStart[SURFBATCH_Groups];
	FSurfaceBatchGroup Groups[SURFBATCH_Groups];
	SWORD Slots[SURFBATCH_Slots]; // group index, or -1
	BYTE PosBlock[(SURFBATCH_Vertices + SURFBATCH_Margin) * 12 + 64];
	BYTE TexBlock[KV_MAX_TEX_UNITS][(SURFBATCH_Vertices + SURFBATCH_Margin) * 8 + 64];
};
