/*=============================================================================
	EngineRecords.h: the records the engine hands to its render device.

	The records follow the engine's 32-bit byte layout; the static_asserts at
	the end check every offset the device relies on and apply only where
	pointers are 4 bytes. On 64-bit targets the fields keep order and types.
	This header needs only Core's basic types (no C++ library), so a 32-bit
	syntax pass of any compiler, for any target, can check it.
=============================================================================*/
#pragma once

#include "CoreTypes.h"

#ifdef ENGINE_BUILD
#define ENGINE_API DLL_EXPORT
#else
#define ENGINE_API DLL_IMPORT
#endif

class UViewport;
class UObject;
class FSpanBuffer;

// The engine packs its records to 4 bytes on 32-bit targets. Windows aligns
// 8-byte members (FTextureInfo::TextureKey) to 8 otherwise, which would move
// them and every field after them; 32-bit Linux already aligns them to 4.
// 64-bit builds keep their natural alignment.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#define KV_RECORDS_PACKED 1
#endif

/*-----------------------------------------------------------------------------
	Vectors, planes, colours, time.
-----------------------------------------------------------------------------*/

struct FVector
{
	FLOAT X, Y, Z;

	FVector() = default;
	constexpr FVector(FLOAT InX, FLOAT InY, FLOAT InZ) : X(InX), Y(InY), Z(InZ) {}

	FVector operator+(const FVector& V) const { return FVector(X + V.X, Y + V.Y, Z + V.Z); }
	FVector operator-(const FVector& V) const { return FVector(X - V.X, Y - V.Y, Z - V.Z); }
	FVector operator*(FLOAT S) const { return FVector(X * S, Y * S, Z * S); }
	FVector operator-() const { return FVector(-X, -Y, -Z); }
	FVector& operator+=(const FVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
	FVector& operator-=(const FVector& V) { X -= V.X; Y -= V.Y; Z -= V.Z; return *this; }
	FVector& operator*=(FLOAT S) { X *= S; Y *= S; Z *= S; return *this; }
	UBOOL operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	UBOOL operator!=(const FVector& V) const { return !(*this == V); }
	FLOAT operator|(const FVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; } // dot product
	FVector operator^(const FVector& V) const // cross product
	{
		return FVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X);
	}
	ENGINE_API FLOAT Size() const;
	FLOAT SizeSquared() const { return X * X + Y * Y + Z * Z; }
	ENGINE_API FVector SafeNormal() const;
};

inline FVector operator*(FLOAT S, const FVector& V) { return V * S; }

// Four floats: a plane (X, Y, Z, W) or a colour (R, G, B, A in X, Y, Z, W).
struct FPlane
{
	FLOAT X, Y, Z, W;

	FPlane() = default;
	constexpr FPlane(FLOAT InX, FLOAT InY, FLOAT InZ, FLOAT InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
	constexpr FPlane(const FVector& V, FLOAT InW) : X(V.X), Y(V.Y), Z(V.Z), W(InW) {}

	FVector Vector() const { return FVector(X, Y, Z); }
	UBOOL operator==(const FPlane& P) const { return X == P.X && Y == P.Y && Z == P.Z && W == P.W; }
	UBOOL operator!=(const FPlane& P) const { return !(*this == P); }
	FPlane operator*(FLOAT S) const { return FPlane(X * S, Y * S, Z * S, W * S); }
	FPlane operator+(const FPlane& P) const { return FPlane(X + P.X, Y + P.Y, Z + P.Z, W + P.W); }
	FLOAT PlaneDot(const FVector& P) const { return X * P.X + Y * P.Y + Z * P.Z - W; }
};

// Four bytes, R, G, B, A in memory order (palette entries, screenshot pixels).
struct FColor
{
	BYTE R, G, B, A;

	FColor() = default;
	constexpr FColor(BYTE InR, BYTE InG, BYTE InB, BYTE InA = 255) : R(InR), G(InG), B(InB), A(InA) {}
	UBOOL operator==(const FColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	UBOOL operator!=(const FColor& C) const { return !(*this == C); }
	FPlane Plane() const { return FPlane(R / 255.f, G / 255.f, B / 255.f, A / 255.f); }
};

// The engine's time: seconds as a signed 64-bit fixed-point number with 32 fraction bits.
struct FTime
{
	SQWORD v;

	FTime() = default;
	constexpr FTime(DOUBLE Seconds) : v((SQWORD)(Seconds * 4294967296.0)) {}
	static FTime FromRaw(SQWORD Raw) { FTime T; T.v = Raw; return T; }
	DOUBLE GetDouble() const { return (DOUBLE)v * (1.0 / 4294967296.0); }
	FLOAT GetFloat() const { return (FLOAT)GetDouble(); }
	FTime operator+(const FTime& T) const { return FromRaw(v + T.v); }
	FTime operator-(const FTime& T) const { return FromRaw(v - T.v); }
	FTime& operator+=(const FTime& T) { v += T.v; return *this; }
	UBOOL operator==(const FTime& T) const { return v == T.v; }
	UBOOL operator!=(const FTime& T) const { return v != T.v; }
	UBOOL operator<(const FTime& T) const { return v < T.v; }
	UBOOL operator>(const FTime& T) const { return v > T.v; }
	UBOOL operator<=(const FTime& T) const { return v <= T.v; }
	UBOOL operator>=(const FTime& T) const { return v >= T.v; }
};

// A coordinate frame: origin and three axes.
struct FCoords
{
	FVector Origin;
	FVector XAxis;
	FVector YAxis;
	FVector ZAxis;
};

/*-----------------------------------------------------------------------------
	FSceneNode: one view of a frame.
-----------------------------------------------------------------------------*/

struct FSceneNode
{
	UViewport*  Viewport;        // 0x00 the viewport of this view
	FSceneNode* Parent;          // 0x04
	FSceneNode* Sibling;         // 0x08
	FSceneNode* Child;           // 0x0C
	INT         iSurf;           // 0x10
	INT         ZoneNumber;      // 0x14
	INT         Recursion;       // 0x18
	FLOAT       Mirror;          // 0x1C
	FPlane      NearClip;        // 0x20
	DWORD       EngineData0;     // 0x30
	FCoords     CameraFrame;     // 0x34 origin, x, y, z axis of camera space in world coordinates
	FCoords     Uncoords;        // 0x64 the inverse frame
	DWORD       EngineData1[5];  // 0x94
	INT         ViewWidth;       // 0xA8 pixels
	INT         ViewHeight;      // 0xAC
	INT         ViewLeft;        // 0xB0 left edge inside the viewport window
	INT         ViewTop;         // 0xB4 top edge inside the viewport window (downwards)
	FLOAT       ViewWidthF;      // 0xB8
	FLOAT       ViewHeightF;     // 0xBC
	FLOAT       HalfWidthF;      // 0xC0
	FLOAT       HalfHeightF;     // 0xC4
	FLOAT       CenterX;         // 0xC8 horizontal centre of projection, pixels
	FLOAT       CenterY;         // 0xCC vertical centre of projection, pixels
	FLOAT       OrthoScale;      // 0xD0 flat views: camera units per pixel
	FLOAT       ProjDistance;    // 0xD4 projection distance, pixels
	FLOAT       EngineData2[4];  // 0xD8
	FLOAT       InvProjDistance; // 0xE8 x / z = (screen x - CenterX) * InvProjDistance

	// Fills the view fields for a view of Width x Height at (Left, Top) with a
	// horizontal field of view in degrees, camera at the origin looking along +Z.
	ENGINE_API void SetView(UViewport* InViewport, INT Left, INT Top, INT Width, INT Height, FLOAT FovDegrees);
	// Camera-space position of a world point.
	FVector ToCamera(const FVector& World) const
	{
		FVector D = World - CameraFrame.Origin;
		return FVector(D | CameraFrame.XAxis, D | CameraFrame.YAxis, D | CameraFrame.ZAxis);
	}
};

/*-----------------------------------------------------------------------------
	Textures.
-----------------------------------------------------------------------------*/

// Texel layouts (FTextureInfo::TexFormat).
enum ETextureFormat
{
	TEXF_P8       = 0, // one palette index byte per texel
	TEXF_RGBA7    = 1, // one word per texel, bytes B, G, R, A, each channel 0..127
	TEXF_RGB16    = 2,
	TEXF_DXT1     = 3, // 8-byte blocks of 4 x 4 texels
	TEXF_RGB8     = 4,
	TEXF_RGBA8    = 5,
};

enum { MAX_TEXTURE_MIPS = 12 };
enum { TEXSTATE_Changed = 0x10 }; // FTextureInfo::StateBits: contents changed since the last upload

struct FMipLevel
{
	BYTE* Texels;      // 0  texel data, NULL when absent
	INT   Width;       // 4  texels along U (the row length)
	INT   Height;      // 8  texels along V
	BYTE  WidthLog2;   // 12
	BYTE  HeightLog2;  // 13
	BYTE  Pad[2];
};

struct FTextureInfo
{
	UObject*   Texture;          // 0  the engine texture object
	QWORD      TextureKey;       // 4  bind key: low word at 4, high word at 8
	DWORD      EngineData0[2];   // 12
	FLOAT      PanU;             // 20
	FLOAT      PanV;             // 24
	DWORD      EngineData1[2];   // 28
	INT        TexFormat;        // 36 ETextureFormat
	FLOAT      ScaleU;           // 40
	FLOAT      ScaleV;           // 44
	INT        Width;            // 48 texels along U of level 0
	INT        Height;           // 52
	INT        ClampWidth;       // 56 valid texels along U
	INT        ClampHeight;      // 60
	INT        MipCount;         // 64
	DWORD      EngineData2;      // 68
	FColor*    PaletteColors;    // 72 256 entries, NULL without a palette
	DWORD      StateBits;        // 76 TEXSTATE_Changed
	FMipLevel* MipLevels[MAX_TEXTURE_MIPS]; // 80 level 0 first

	DWORD KeyLow() const { return (DWORD)TextureKey; }
	DWORD KeyHigh() const { return (DWORD)(TextureKey >> 32); }
	// Make the texel data resident / release it (engine side; counted for tests).
	ENGINE_API void Load();
	ENGINE_API void Unload();
};

// Counts of FTextureInfo::Load and Unload calls, for tests.
ENGINE_API extern INT GTextureLoadCount;
ENGINE_API extern INT GTextureUnloadCount;

/*-----------------------------------------------------------------------------
	World surfaces.
-----------------------------------------------------------------------------*/

// A point of a surface polygon: its camera-space position first.
struct FTransform
{
	FVector Point;     // 0 camera-space x, y, z
	FLOAT   ScreenX;   // 12
	FLOAT   ScreenY;   // 16
	INT     IntY;      // 20
	FLOAT   RZ;        // 24
	DWORD   Flags;     // 28
};

struct FSurfacePoly
{
	enum { MAX_POINTS = 64 };
	FSurfacePoly* Next;            // 0  next polygon of the surface, or NULL
	DWORD         EngineData[2];   // 4
	INT           PointCount;      // 12
	FTransform*   Points[MAX_POINTS]; // 16
};

struct FSurfaceDraw
{
	DWORD         SurfaceFlags;       // 0  poly flags
	DWORD         EngineData[2];      // 4
	FTextureInfo* Texture;            // 12 base texture, never NULL
	FTextureInfo* LightMapInfo;       // 16
	FTextureInfo* MacroTextureInfo;   // 20
	FTextureInfo* DetailTextureInfo;  // 24
	FTextureInfo* FogMapInfo;         // 28
};

struct FSurfaceGeometry
{
	FVector       MapOrigin;       // 0
	FVector       MapXAxis;        // 12 texture U axis
	FVector       MapYAxis;        // 24 texture V axis
	DWORD         EngineData[16];  // 36
	FSurfacePoly* FirstPoly;       // 100
};

/*-----------------------------------------------------------------------------
	Meshes.
-----------------------------------------------------------------------------*/

struct FMeshVertex
{
	FVector Position;  // 0x00 camera space
	DWORD   Flags;     // 0x0C
	FLOAT   ScreenX;   // 0x10
	FLOAT   ScreenY;   // 0x14
	INT     IntX;      // 0x18
	INT     IntY;      // 0x1C
	FVector Normal;    // 0x20
	DWORD   Pad;       // 0x2C
	FPlane  Light;     // 0x30 R, G, B in 0..1
	FPlane  Fog;       // 0x40 R, G, B and amount W
	FLOAT   U;         // 0x50 texels
	FLOAT   V;         // 0x54 texels
};

/*-----------------------------------------------------------------------------
	Poly flags the device tests.
-----------------------------------------------------------------------------*/

enum EPolyFlags
{
	PF_Invisible     = 0x00000001,
	PF_Masked        = 0x00000002,
	PF_Translucent   = 0x00000004,
	PF_Modulated     = 0x00000040,
	PF_NoSmooth      = 0x00000800,
	PF_Selected      = 0x02000000,
	PF_Highlighted   = 0x10000000,
	PF_RenderFog     = 0x40000000,
	PF_Occlude       = 0x80000000,
};

#ifdef KV_RECORDS_PACKED
#pragma pack(pop)
#undef KV_RECORDS_PACKED
#endif

/*-----------------------------------------------------------------------------
	32-bit layout.
-----------------------------------------------------------------------------*/

// Checked wherever pointers are 4 bytes, whatever the compiler.
#define KV_OFFSET32(Struct, Member, Off) \
	static_assert(sizeof(void*) != 4 || offsetof(Struct, Member) == (Off), #Struct "::" #Member " at " #Off)
KV_OFFSET32(FSceneNode, Viewport, 0x00);
KV_OFFSET32(FSceneNode, CameraFrame, 0x34);
KV_OFFSET32(FSceneNode, CameraFrame.Origin, 0x34);
KV_OFFSET32(FSceneNode, CameraFrame.XAxis, 0x40);
KV_OFFSET32(FSceneNode, CameraFrame.YAxis, 0x4C);
KV_OFFSET32(FSceneNode, CameraFrame.ZAxis, 0x58);
KV_OFFSET32(FSceneNode, ViewWidth, 0xA8);
KV_OFFSET32(FSceneNode, ViewHeight, 0xAC);
KV_OFFSET32(FSceneNode, ViewLeft, 0xB0);
KV_OFFSET32(FSceneNode, ViewTop, 0xB4);
KV_OFFSET32(FSceneNode, ViewWidthF, 0xB8);
KV_OFFSET32(FSceneNode, ViewHeightF, 0xBC);
KV_OFFSET32(FSceneNode, CenterX, 0xC8);
KV_OFFSET32(FSceneNode, CenterY, 0xCC);
KV_OFFSET32(FSceneNode, OrthoScale, 0xD0);
KV_OFFSET32(FSceneNode, InvProjDistance, 0xE8);

KV_OFFSET32(FMeshVertex, Position, 0x00);
KV_OFFSET32(FMeshVertex, Normal, 0x20);
KV_OFFSET32(FMeshVertex, Light, 0x30);
KV_OFFSET32(FMeshVertex, Fog, 0x40);
KV_OFFSET32(FMeshVertex, U, 0x50);
KV_OFFSET32(FMeshVertex, V, 0x54);

KV_OFFSET32(FTextureInfo, Texture, 0);
KV_OFFSET32(FTextureInfo, TextureKey, 4);
KV_OFFSET32(FTextureInfo, PanU, 20);
KV_OFFSET32(FTextureInfo, PanV, 24);
KV_OFFSET32(FTextureInfo, TexFormat, 36);
KV_OFFSET32(FTextureInfo, ScaleU, 40);
KV_OFFSET32(FTextureInfo, ScaleV, 44);
KV_OFFSET32(FTextureInfo, Width, 48);
KV_OFFSET32(FTextureInfo, Height, 52);
KV_OFFSET32(FTextureInfo, ClampWidth, 56);
KV_OFFSET32(FTextureInfo, ClampHeight, 60);
KV_OFFSET32(FTextureInfo, MipCount, 64);
KV_OFFSET32(FTextureInfo, PaletteColors, 72);
KV_OFFSET32(FTextureInfo, StateBits, 76);
KV_OFFSET32(FTextureInfo, MipLevels, 80);

KV_OFFSET32(FMipLevel, Texels, 0);
KV_OFFSET32(FMipLevel, Width, 4);
KV_OFFSET32(FMipLevel, Height, 8);
KV_OFFSET32(FMipLevel, WidthLog2, 12);
KV_OFFSET32(FMipLevel, HeightLog2, 13);

KV_OFFSET32(FSurfaceDraw, SurfaceFlags, 0);
KV_OFFSET32(FSurfaceDraw, Texture, 12);
KV_OFFSET32(FSurfaceDraw, LightMapInfo, 16);
KV_OFFSET32(FSurfaceDraw, MacroTextureInfo, 20);
KV_OFFSET32(FSurfaceDraw, DetailTextureInfo, 24);
KV_OFFSET32(FSurfaceDraw, FogMapInfo, 28);

KV_OFFSET32(FSurfaceGeometry, MapOrigin, 0);
KV_OFFSET32(FSurfaceGeometry, MapXAxis, 12);
KV_OFFSET32(FSurfaceGeometry, MapYAxis, 24);
KV_OFFSET32(FSurfaceGeometry, FirstPoly, 100);

KV_OFFSET32(FSurfacePoly, Next, 0);
KV_OFFSET32(FSurfacePoly, PointCount, 12);
KV_OFFSET32(FSurfacePoly, Points, 16);

KV_OFFSET32(FTransform, Point, 0);
static_assert(sizeof(FVector) == 12 && sizeof(FPlane) == 16 && sizeof(FColor) == 4 && sizeof(FTime) == 8, "record sizes");
#undef KV_OFFSET32
