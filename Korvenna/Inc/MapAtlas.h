/*=============================================================================
	MapAtlas.h: the shared pages that hold the light and fog maps of
	complex surfaces under BatchSurfaces, so that runs of surfaces bind one
	texture for all their maps. Each map keeps a border of copied texels
	around it, so that bilinear filtering at its edges reads what the map's
	own repeating texture would have given.
=============================================================================*/

#pragma once

enum
{
	MAPATLAS_Size = 1024, // texels on a side of a page
	MAPATLAS_Border = 2,  // copied texels on every side of a map
	MAPATLAS_MaxPages = 8,
	MAPATLAS_MaxMaps = 8192,
	MAPATLAS_MaxLog = 8, // larger maps keep a texture of their own
	MAPATLAS_MaxBlock = (1 << MAPATLAS_MaxLog) + 2 * MAPATLAS_Border,
};

// Where one map lies and the unit multipliers and offsets that take its own
// texture coordinates there.
struct FMapAtlasSlot
{
	BYTE Page;
	BYTE ULog, VLog;
	_WORD X, Y; // the map's first texel (inside its border)
	FLOAT UMult, VMult;
	FLOAT UOffset, VOffset; // subtracted from the unit's pan, in map units
};

// A page fills shelf by shelf, left to right.
struct FMapAtlasPage
{
	GLuint Name;
	INT ShelfX, ShelfY, ShelfH;
};

struct FMapAtlas
{
	FMapAtlasPage Pages[MAPATLAS_MaxPages];
	INT NumPages;
	// The maps by bind key, in key order (binary search, no hashing).
	QWORD Keys[MAPATLAS_MaxMaps];
	FMapAtlasSlot Slots[MAPATLAS_MaxMaps];
	INT NumMaps;
	// A map with its border, as one sub-image.
	BYTE Block[MAPATLAS_MaxBlock * MAPATLAS_MaxBlock * 4];

	// The index of Key, or where it would go (Found false).
	INT Find(QWORD Key, UBOOL& Found) const
	{
		INT Lo = 0, Hi = NumMaps;
		while (Lo < Hi)
		{
			const INT Mid = (Lo + Hi) >> 1;
			if (Keys[Mid] < Key)
				Lo = Mid + 1;
			else
				Hi = Mid;
		}
		Found = Lo < NumMaps && Keys[Lo] == Key;
		return Lo;
	}
};
