/*=============================================================================
	CaptureFormat.h: the layout of a capture file, shared by the device that
	writes it and the player that reads it. README.md ("Capture files")
	describes the format in words.

	A file is the 8-byte magic, a 32-bit version and a 32-bit word of flags
	(0), then records until an End record. Every record is a 32-bit type, a
	32-bit payload length in bytes (a multiple of 4) and the payload. All
	words are little-endian; floats are their IEEE bits; a string is its
	byte length and the bytes, padded with zeros to a multiple of 4.
=============================================================================*/

#pragma once

#include "Core.h"
#include "EngineRecords.h"

#define KV_CAPTURE_MAGIC "KVCAPTUR"
enum { KV_CAPTURE_VERSION = 1 };

enum ECaptureRecord
{
	// State and data.
	CAP_Settings        = 1,  // window, client brightness, editor flag, configuration keys
	CAP_Driver          = 2,  // the driver's strings and texture units
	CAP_Texture         = 3,  // one texture: sizes, palette, levels (once per key, again when changed)
	CAP_Scene           = 4,  // the scene node and viewport values the following operations see
	// Operations, in the order the engine called them.
	CAP_Lock            = 10,
	CAP_Unlock          = 11,
	CAP_Flush           = 12,
	CAP_SetSceneNode    = 13,
	CAP_ClearZ          = 14,
	CAP_EndFlash        = 15,
	CAP_ComplexSurface  = 16,
	CAP_GouraudPolygon  = 17,
	CAP_Tile            = 18,
	CAP_2DLine          = 19,
	CAP_3DLine          = 20,
	CAP_2DPoint         = 21,
	CAP_PushHit         = 22,
	CAP_PopHit          = 23,
	CAP_PrecacheTexture = 24,
	CAP_Exec            = 25,
	CAP_SetRes          = 26,
	CAP_End             = 30, // the number of frames; nothing may follow
};

// Limits a reader holds a file to (larger values mean a damaged file).
enum
{
	KV_CAPTURE_MAX_TEXTURE_SIZE = 4096,   // texels along U or V
	KV_CAPTURE_MAX_POLY_POINTS  = FSurfacePoly::MAX_POINTS,
	KV_CAPTURE_MAX_SURFACE_POLYS = 65536,
	KV_CAPTURE_MAX_MESH_POINTS  = 4096,   // points of one Gouraud polygon
	KV_CAPTURE_MAX_STRING       = 1 << 20,
};

// A vertex of a Gouraud polygon is either one written earlier in the same
// frame (its index) or this tag followed by the vertex.
enum : DWORD { KV_CAPTURE_NEW_VERTEX = 0xFFFFFFFFu };

// Bits of the texture mask of a complex surface, in the order the uses follow.
enum
{
	CAPTEX_Base = 1, CAPTEX_LightMap = 2, CAPTEX_Macro = 4, CAPTEX_Detail = 8, CAPTEX_FogMap = 16,
};

// The scene record: what the device reads of an FSceneNode and of its
// viewport, all 32-bit words, written as they stand.
struct FCaptureScene
{
	INT    iSurf, ZoneNumber, Recursion;
	FLOAT  Mirror;
	FPlane NearClip;
	FCoords CameraFrame, Uncoords;
	INT    ViewWidth, ViewHeight, ViewLeft, ViewTop;
	FLOAT  ViewWidthF, ViewHeightF, HalfWidthF, HalfHeightF;
	FLOAT  CenterX, CenterY, OrthoScale, ProjDistance;
	FLOAT  EngineData2[4];
	FLOAT  InvProjDistance;
	// The viewport and its viewing actor.
	INT    ViewMode;
	FLOAT  FieldOfView, FlatViewZoom;
	INT    HitLeft, HitTop, HitWidth, HitHeight;
	INT    SizeX, SizeY;
};
static_assert(sizeof(FCaptureScene) == 58 * 4, "the scene record is 58 words");

// The mesh vertex fields the device reads, in this order: position,
// normal (3 floats each), light, fog (4 floats each), U, V.
enum { KV_CAPTURE_VERTEX_WORDS = 16 };

// Bytes of one level's texels as the device reads them: DXT1 blocks; one
// palette index per texel for paletted textures; four bytes per texel for
// the 7- and 8-bit colour formats. -1 when the layout is not known (the
// level is then written without texels).
inline INT CaptureLevelBytes(INT Format, UBOOL HasPalette, INT Width, INT Height)
{
	if (Width <= 0 || Height <= 0 || Width > KV_CAPTURE_MAX_TEXTURE_SIZE || Height > KV_CAPTURE_MAX_TEXTURE_SIZE)
		return -1;
	if (Format == TEXF_DXT1)
		return ((Width + 3) / 4) * ((Height + 3) / 4) * 8;
	if (HasPalette)
		return Width * Height;
	if (Format == TEXF_RGBA7 || Format == TEXF_RGBA8)
		return Width * Height * 4;
	return -1;
}
