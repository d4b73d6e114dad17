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
// Version 2 adds the gamma word to the driver record; version 1 files
// are read as well.
enum { KV_CAPTURE_VERSION = 2, KV_CAPTURE_OLDEST_VERSION = 1 };

enum ECaptureRecord
{
	// State and data.
	CAP_Settings        = 1,  // window, client brightness, editor flag, configuration keys
	CAP_Driver          = 2,  // the driver's strings, texture units, whether the display refused the gamma ramp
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
	// What a capture may ask of the player that replays it. A bug report
	// carries a few frames (the level's first frame at 160x120 is 0.8 MB
	// inflated, a thousand frames of it stay far below the limit); the
	// largest displays are 8K wide; SetRes resolves the smallest texture
	// to 4 x 4 texels unless the configuration asks for more, and the
	// setting widens every texture and light map to 2^N texels a side.
	KV_CAPTURE_MAX_BYTES        = 1 << 30,           // the whole file, inflated
	KV_CAPTURE_MAX_WINDOW_SIDE  = 8192,
	KV_CAPTURE_MAX_WINDOW_PIXELS = 8192 * 4608,
	KV_CAPTURE_MAX_MIN_LOG_TEXTURE_SIZE = 6,
};

// Whether a window of that size is one a capture may hold.
inline bool CaptureWindowFits(INT X, INT Y)
{
	return X > 0 && Y > 0 && X <= KV_CAPTURE_MAX_WINDOW_SIDE && Y <= KV_CAPTURE_MAX_WINDOW_SIDE
	    && (long long)X * Y <= KV_CAPTURE_MAX_WINDOW_PIXELS;
}

// The console commands a capture holds and a replay runs: the device's
// toggles after "DGL" (one or more, in any order) and "GetRes", matched as
// the engine matches command words (case aside, separated by blanks).
// Nothing else: "DGL CAPTURE" would write files, and the engine's own
// commands are not the device's to replay.
inline bool CaptureMayReplay(const char* Command)
{
	static const char* const Toggles[] =
	{
		"BUFFERTRIS", "CVA", "TRILINEAR", "RGBA4444", "TNTFIX", "MULTITEX", "DETAILTEX", "DETAILALPHA", "BUILD",
	};
	auto Same = [](const char* A, size_t N, const char* B)
	{
		size_t i = 0;
		for (; i < N && B[i]; i++)
			if ((A[i] >= 'a' && A[i] <= 'z' ? A[i] - 32 : A[i]) != (B[i] >= 'a' && B[i] <= 'z' ? B[i] - 32 : B[i]))
				return false;
		return i == N && !B[i];
	};
	INT Words = 0;
	bool Dgl = false, GetRes = false;
	for (const char* P = Command;;)
	{
		while (*P == ' ' || *P == '\t')
			P++;
		if (!*P)
			break;
		const char* Start = P;
		while (*P && *P != ' ' && *P != '\t')
			P++;
		const size_t N = (size_t)(P - Start);
		if (Words++ == 0)
		{
			Dgl = Same(Start, N, "DGL");
			GetRes = Same(Start, N, "GETRES");
			if (!Dgl && !GetRes)
				return false;
			continue;
		}
		if (GetRes)
			return false;
		bool Known = false;
		for (const char* T : Toggles)
			Known = Known || Same(Start, N, T);
		if (!Known)
			return false;
	}
	return GetRes || (Dgl && Words > 1);
}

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
