/*=============================================================================
	Room.cpp: the scene's world, built once and drawn as complex surfaces.

	World space is the scene's: x right, y down, z away from the camera's
	starting place. The room spans x -8..8, y -4.5 (ceiling) .. 2.6 (floor),
	z -1..22. Every surface's map frame has U to the right and V downwards as
	seen from inside the room, so UDir x VDir points out of the room, and every
	polygon is wound U first, then V.
=============================================================================*/

#include "Room.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr FLOAT RoomLeft = -8.f, RoomRight = 8.f, RoomTop = -4.5f, RoomFloor = 2.6f, RoomNear = -1.f, RoomFar = 22.f;
// Where the fogged far end of the floor meets the rest: the fog's reach from its corner.
constexpr FLOAT FloorSplit = 14.f;
constexpr DWORD RoomKeyHigh = 0x5CE1;   // high key word of every room texture

/*-----------------------------------------------------------------------------
	Procedural patterns.
-----------------------------------------------------------------------------*/

// A repeatable hash of a lattice point, 0..1.
FLOAT Hash(INT X, INT Y, INT Seed)
{
	DWORD H = (DWORD)X * 374761393u + (DWORD)Y * 668265263u + (DWORD)Seed * 2246822519u;
	H = (H ^ (H >> 13)) * 1274126177u;
	H ^= H >> 16;
	return (H & 0xFFFFFF) / 16777215.f;
}

// Smooth value noise on a lattice of Period cells that wraps, so textures tile.
FLOAT Noise(FLOAT X, FLOAT Y, INT Period, INT Seed)
{
	const INT X0 = (INT)std::floor(X), Y0 = (INT)std::floor(Y);
	FLOAT Fx = X - X0, Fy = Y - Y0;
	Fx = Fx * Fx * (3 - 2 * Fx);
	Fy = Fy * Fy * (3 - 2 * Fy);
	auto At = [&](INT I, INT J) { return Hash(((I % Period) + Period) % Period, ((J % Period) + Period) % Period, Seed); };
	const FLOAT A = At(X0, Y0) + (At(X0 + 1, Y0) - At(X0, Y0)) * Fx;
	const FLOAT B = At(X0, Y0 + 1) + (At(X0 + 1, Y0 + 1) - At(X0, Y0 + 1)) * Fx;
	return A + (B - A) * Fy;
}

BYTE ToIndex(FLOAT F) { return (BYTE)std::min(255.f, std::max(0.f, std::round(F))); }

// A palette running from A to B; with Masked, entry 0 is transparent and the
// ramp uses 1..255.
void RampPalette(FRoomTexture& T, FColor A, FColor B, bool Masked)
{
	for (INT i = 0; i < 256; i++)
	{
		const FLOAT F = i / 255.f;
		T.Palette[i] = FColor((BYTE)std::lround(A.R + (B.R - A.R) * F), (BYTE)std::lround(A.G + (B.G - A.G) * F),
		                      (BYTE)std::lround(A.B + (B.B - A.B) * F), 255);
	}
	if (Masked)
		T.Palette[0] = FColor(0, 0, 0, 0);
}

// The smaller levels of a paletted texture whose palette is a ramp: each
// texel averages the indices of the two by two texels above it. Masked
// textures keep a texel transparent when most of those are.
void BuildMips(FRoomTexture& T, bool Masked)
{
	for (INT l = 1; l < T.Info.MipCount; l++)
	{
		const FMipLevel& Src = T.Mips[l - 1];
		FMipLevel& Dst = T.Mips[l];
		const INT Sx = Src.Width / Dst.Width, Sy = Src.Height / Dst.Height;
		for (INT y = 0; y < Dst.Height; y++)
			for (INT x = 0; x < Dst.Width; x++)
			{
				INT Sum = 0, Count = 0, Holes = 0;
				for (INT j = 0; j < Sy; j++)
					for (INT i = 0; i < Sx; i++)
					{
						const BYTE I = Src.Texels[(y * Sy + j) * Src.Width + x * Sx + i];
						if (Masked && I == 0)
							Holes++;
						else
						{
							Sum += I;
							Count++;
						}
					}
				BYTE Out = 0;
				if (!Masked || Holes * 2 <= Sx * Sy)
					Out = (BYTE)((Sum + Count / 2) / std::max(Count, 1));
				if (Masked && Out == 0 && Holes * 2 <= Sx * Sy)
					Out = 1;
				Dst.Texels[y * Dst.Width + x] = Out;
			}
	}
}

template<class F> void PaintLevel0(FRoomTexture& T, F Field)
{
	const FMipLevel& M = T.Mips[0];
	for (INT y = 0; y < M.Height; y++)
		for (INT x = 0; x < M.Width; x++)
			M.Texels[y * M.Width + x] = Field(x, y);
}

// Bricks of 32 x 16 texels in rows offset by half a brick, with mortar.
void PaintBricks(FRoomTexture& T)
{
	RampPalette(T, FColor(38, 34, 32), FColor(214, 128, 88), false);
	PaintLevel0(T, [](INT x, INT y)
	{
		const INT Row = y / 16, Shift = (Row & 1) * 16, Col = ((x + Shift) & 63) / 32;
		if (y % 16 < 2 || (x + Shift) % 32 < 2)
			return ToIndex(30 + 25 * Noise(x * 0.5f, y * 0.5f, 32, 3));
		const FLOAT Brick = Hash(Col, Row & 3, 11);
		return ToIndex(120 + 70 * Brick + 45 * Noise(x * 0.25f, y * 0.25f, 16, 5));
	});
	BuildMips(T, false);
}

// Floor tiles of 32 texels, light and dark in a checker, with grout.
void PaintTiles(FRoomTexture& T)
{
	RampPalette(T, FColor(28, 30, 34), FColor(228, 218, 192), false);
	PaintLevel0(T, [](INT x, INT y)
	{
		if (x % 32 < 2 || y % 32 < 2)
			return ToIndex(20);
		const bool Light = ((x / 32) + (y / 32)) & 1;
		const FLOAT N = Noise(x * 0.125f, y * 0.125f, 16, 7);
		return ToIndex((Light ? 175 : 95) + 50 * N);
	});
	BuildMips(T, false);
}

// Planks 16 texels wide running along U, with grain.
void PaintPlanks(FRoomTexture& T)
{
	RampPalette(T, FColor(44, 30, 20), FColor(204, 162, 112), false);
	PaintLevel0(T, [](INT x, INT y)
	{
		if (y % 16 == 0)
			return ToIndex(15);
		const FLOAT Grain = 0.5f + 0.5f * std::sin(x * 0.39269908f + 6.f * Noise(x * 0.0625f, y * 0.25f, 4, 9));
		return ToIndex(90 + 90 * Grain + 40 * Hash(0, y / 16, 13));
	});
	BuildMips(T, false);
}

// Large soft stains around the neutral value: a macro texture brightens and
// darkens the base by up to about half.
void PaintStains(FRoomTexture& T)
{
	RampPalette(T, FColor(40, 62, 112), FColor(236, 160, 72), false);
	PaintLevel0(T, [](INT x, INT y)
	{
		const FLOAT N = 0.65f * Noise(x / 16.f, y / 16.f, 4, 17) + 0.35f * Noise(x / 8.f, y / 8.f, 8, 19);
		return ToIndex(255 * std::min(1.f, std::max(0.f, (N - 0.2f) / 0.6f)));
	});
	BuildMips(T, false);
}

// Fine grain around the neutral grey: detail textures multiply in doubled,
// so grey 128 leaves the surface as it is and the grain lightens and darkens.
void PaintDetail(FRoomTexture& T)
{
	RampPalette(T, FColor(72, 72, 72), FColor(184, 184, 184), false);
	PaintLevel0(T, [](INT x, INT y)
	{
		const FLOAT N = 0.6f * Noise(x * 0.5f, y * 0.5f, 32, 23) + 0.4f * Hash(x, y, 29);
		return ToIndex(255 * N);
	});
	BuildMips(T, false);
}

// Square bars 4 texels wide every 16 texels in both directions; the holes are
// index 0, transparent when drawn masked.
void PaintGrate(FRoomTexture& T)
{
	RampPalette(T, FColor(26, 28, 34), FColor(196, 202, 214), true);
	PaintLevel0(T, [](INT x, INT y)
	{
		const INT Bx = x % 16, By = y % 16;
		if (Bx >= 4 && By >= 4)
			return (BYTE)0;
		// Bevelled: lit from the upper left.
		const INT Edge = Bx < 4 ? Bx : By;
		return ToIndex(70 + 45 * (3 - Edge) + 20 * Noise(x * 0.25f, y * 0.25f, 16, 23));
	});
	BuildMips(T, true);
}

INT CeilLog2(INT N)
{
	INT L = 0;
	while ((1 << L) < N)
		L++;
	return L;
}

BYTE Seven(FLOAT F) { return (BYTE)std::min(127.f, std::max(0.f, std::round(F * 127.f))); }

} // namespace

/*-----------------------------------------------------------------------------
	Building.
-----------------------------------------------------------------------------*/

FRoomTexture* FRoom::NewTexture(DWORD Key, INT W, INT H, INT Format, INT MipCount)
{
	Textures.push_back(std::make_unique<FRoomTexture>());
	FRoomTexture& T = *Textures.back();
	std::memset(&T.Info, 0, sizeof(T.Info));
	std::memset(T.Mips, 0, sizeof(T.Mips));
	const INT Bytes = Format == TEXF_RGBA7 ? 4 : 1;
	for (INT l = 0; l < MipCount; l++)
	{
		FMipLevel& M = T.Mips[l];
		M.Width = std::max(W >> l, 1);
		M.Height = std::max(H >> l, 1);
		M.WidthLog2 = (BYTE)CeilLog2(M.Width);
		M.HeightLog2 = (BYTE)CeilLog2(M.Height);
		T.Texels[l].assign((size_t)M.Width * M.Height * Bytes, 0);
		M.Texels = T.Texels[l].data();
		T.Info.MipLevels[l] = &M;
	}
	T.Info.TextureKey = (QWORD)Key | ((QWORD)RoomKeyHigh << 32);
	T.Info.TexFormat = Format;
	T.Info.ScaleU = T.Info.ScaleV = 1.f;
	T.Info.Width = T.Info.ClampWidth = W;
	T.Info.Height = T.Info.ClampHeight = H;
	T.Info.MipCount = MipCount;
	T.Info.PaletteColors = Format == TEXF_P8 ? T.Palette : nullptr;
	return &T;
}

FVector FRoom::LightAt(const FVector& P, const FVector& N) const
{
	FVector Sum(0.14f, 0.14f, 0.17f);
	for (const FRoomLight& L : LightList)
	{
		const FVector D = L.Where - P;
		const FLOAT Dist = D.Size();
		if (Dist >= L.Radius || Dist < 1e-4f)
			continue;
		const FLOAT Facing = std::max(0.f, (N | D) / Dist);
		const FLOAT Window = 1.f - Dist * Dist / (L.Radius * L.Radius);
		Sum += L.Color * (Facing * Window * Window);
	}
	return Sum;
}

FPlane FRoom::FogAt(const FVector& P) const
{
	// A mist pooled in the far left corner, at the floor.
	const FVector Corner(RoomLeft, RoomFloor, RoomFar);
	const FLOAT Radius = 8.f;
	const FLOAT S = std::max(0.f, 1.f - (P - Corner).Size() / Radius);
	return FPlane(0.32f, 0.74f, 0.56f, 0.9f * S * S);
}

// One lumel every LumelSize world units over the surface's extent in map
// coordinates, the first on its lowest U and V. The device samples lumel i at
// map coordinate PanU + i * ScaleU (the -0.5 pan bias puts texel centres there).
static void LumelGrid(const FRoomSurface& S, FLOAT& PanU, FLOAT& PanV, INT& Nu, INT& Nv)
{
	FLOAT U0 = 1e30f, V0 = 1e30f, U1 = -1e30f, V1 = -1e30f;
	for (const FVector& P : S.WorldPoints)
	{
		U0 = std::min(U0, S.MapU(P)); U1 = std::max(U1, S.MapU(P));
		V0 = std::min(V0, S.MapV(P)); V1 = std::max(V1, S.MapV(P));
	}
	const FLOAT Step = FRoom::LumelSize * S.Density;
	PanU = U0;
	PanV = V0;
	Nu = std::min(256, (INT)std::ceil((U1 - U0) / Step - 1e-3f) + 1);
	Nv = std::min(256, (INT)std::ceil((V1 - V0) / Step - 1e-3f) + 1);
}

// A light or fog map of Nu x Nv lumels Step apart from (PanU, PanV), in a
// power-of-two texture clamped to them.
FRoomTexture* FRoom::NewLumelTexture(DWORD Key, INT Nu, INT Nv, FLOAT PanU, FLOAT PanV, FLOAT Step)
{
	FRoomTexture* T = NewTexture(Key, 1 << CeilLog2(Nu), 1 << CeilLog2(Nv), TEXF_RGBA7, 1);
	T->Info.ClampWidth = Nu;
	T->Info.ClampHeight = Nv;
	T->Info.PanU = PanU;
	T->Info.PanV = PanV;
	T->Info.ScaleU = T->Info.ScaleV = Step;
	return T;
}

void FRoom::AddLightMap(FRoomSurface& S, DWORD Key)
{
	FLOAT PanU, PanV;
	INT Nu, Nv;
	LumelGrid(S, PanU, PanV, Nu, Nv);
	const FLOAT Step = LumelSize * S.Density;
	FRoomTexture* T = NewLumelTexture(Key, Nu, Nv, PanU, PanV, Step);
	// 64 of 127 is the texture as painted: the device doubles light maps.
	for (INT j = 0; j < Nv; j++)
		for (INT i = 0; i < Nu; i++)
		{
			const FVector L = LightAt(S.At(PanU + i * Step, PanV + j * Step), S.Normal) * 0.5f;
			BYTE* Out = &T->Texels[0][(j * T->Info.Width + i) * 4];
			Out[0] = Seven(L.Z); Out[1] = Seven(L.Y); Out[2] = Seven(L.X); Out[3] = 127;   // B, G, R, A
		}
	S.LightMap = T;
}

void FRoom::AddFogMap(FRoomSurface& S, DWORD Key)
{
	FLOAT PanU, PanV;
	INT Nu, Nv;
	LumelGrid(S, PanU, PanV, Nu, Nv);
	const FLOAT Step = LumelSize * S.Density;
	FLOAT Most = 0;
	for (INT j = 0; j < Nv; j++)
		for (INT i = 0; i < Nu; i++)
			Most = std::max(Most, FogAt(S.At(PanU + i * Step, PanV + j * Step)).W);
	if (Most * 127.f < 1.f)
		return;   // no fog reaches this surface
	FRoomTexture* T = NewLumelTexture(Key, Nu, Nv, PanU, PanV, Step);
	// The fog combine adds the texel's colour and keeps (1 - alpha) of what is
	// below: colour premultiplied by the amount, the amount in alpha.
	for (INT j = 0; j < Nv; j++)
		for (INT i = 0; i < Nu; i++)
		{
			const FPlane F = FogAt(S.At(PanU + i * Step, PanV + j * Step));
			BYTE* Out = &T->Texels[0][(j * T->Info.Width + i) * 4];
			Out[0] = Seven(F.Z * F.W); Out[1] = Seven(F.Y * F.W); Out[2] = Seven(F.X * F.W); Out[3] = Seven(F.W);
		}
	S.FogMap = T;
}

// Quads of a grid over the map rectangle (U0, V0)-(U1, V1), in texels; inner
// corners are moved by up to Jitter texels (they stay convex while Jitter is
// well under half a cell).
static void AddGrid(FRoomSurface& S, FLOAT U0, FLOAT V0, FLOAT U1, FLOAT V1, INT Nu, INT Nv, FLOAT Jitter)
{
	auto Corner = [&](INT i, INT j)
	{
		FLOAT U = U0 + (U1 - U0) * i / Nu, V = V0 + (V1 - V0) * j / Nv;
		if (i > 0 && i < Nu && j > 0 && j < Nv)
		{
			U += Jitter * (2 * Hash(i, j, 31) - 1);
			V += Jitter * (2 * Hash(i, j, 37) - 1);
		}
		return S.At(U, V);
	};
	for (INT j = 0; j < Nv; j++)
		for (INT i = 0; i < Nu; i++)
		{
			S.WorldPoints.push_back(Corner(i, j));
			S.WorldPoints.push_back(Corner(i + 1, j));
			S.WorldPoints.push_back(Corner(i + 1, j + 1));
			S.WorldPoints.push_back(Corner(i, j + 1));
			S.PolyCounts.push_back(4);
		}
}

void FRoom::Link(FRoomSurface& S)
{
	S.Points.assign(S.WorldPoints.size(), FTransform());
	std::memset(S.Points.data(), 0, S.Points.size() * sizeof(FTransform));
	S.Polys.assign(S.PolyCounts.size(), FSurfacePoly());
	std::memset(S.Polys.data(), 0, S.Polys.size() * sizeof(FSurfacePoly));
	INT First = 0;
	for (size_t p = 0; p < S.Polys.size(); p++)
	{
		FSurfacePoly& Poly = S.Polys[p];
		Poly.Next = p + 1 < S.Polys.size() ? &S.Polys[p + 1] : nullptr;
		Poly.PointCount = S.PolyCounts[p];
		for (INT k = 0; k < Poly.PointCount; k++)
			Poly.Points[k] = &S.Points[First + k];
		First += Poly.PointCount;
	}
	std::memset(&S.Draw, 0, sizeof(S.Draw));
	std::memset(&S.Geometry, 0, sizeof(S.Geometry));
	S.Geometry.FirstPoly = S.Polys.empty() ? nullptr : &S.Polys[0];
}

FRoom::FRoom()
{
	LightList =
	{
		{ FVector(-6.3f, -1.2f, 9.f),  FVector(1.9f, 1.35f, 0.75f), 8.f },   // a warm lamp by the left wall
		{ FVector(6.2f, -2.2f, 16.f),  FVector(0.55f, 0.9f, 2.1f), 9.f },    // a cold light by the right wall
		{ FVector(-1.5f, 2.1f, 14.f),  FVector(2.2f, 0.5f, 0.35f), 6.5f },   // a red glow low behind the meshes
		{ FVector(0.f, -3.6f, 4.f),    FVector(0.6f, 0.6f, 0.6f), 10.f },    // a dim light over the camera
	};

	FRoomTexture* Bricks = NewTexture(0x2010, 64, 64, TEXF_P8, 7);
	PaintBricks(*Bricks);
	FRoomTexture* Tiles = NewTexture(0x2020, 128, 128, TEXF_P8, 8);
	PaintTiles(*Tiles);
	FRoomTexture* Planks = NewTexture(0x2030, 64, 64, TEXF_P8, 7);
	PaintPlanks(*Planks);
	FRoomTexture* Stains = NewTexture(0x2040, 64, 64, TEXF_P8, 7);
	PaintStains(*Stains);
	Stains->Info.ScaleU = Stains->Info.ScaleV = 4.f;   // one repetition every 8 world units
	FRoomTexture* Grate = NewTexture(0x2050, 64, 64, TEXF_P8, 7);
	PaintGrate(*Grate);
	FRoomTexture* Grain = NewTexture(0x2060, 64, 64, TEXF_P8, 7);
	PaintDetail(*Grain);
	Grain->Info.ScaleU = Grain->Info.ScaleV = 1.f;   // one detail texel per base texel, repeating every two units

	struct FPlaneDef { const char* Name; FVector Origin, UDir, VDir; FLOAT Width, Height; FRoomTexture* Tex; INT Nu, Nv; };
	const FPlaneDef Defs[] =
	{
		// The floor: many small, slightly irregular quads, in two
		// surfaces: the fogged far end, and the rest, which gets detail (a
		// fog-mapped surface never does).
		{ "far floor", FVector(RoomLeft, RoomFloor, RoomFar),  FVector(1, 0, 0),  FVector(0, 0, -1), RoomRight - RoomLeft, RoomFar - FloorSplit, Tiles, 16, 8 },
		{ "floor",     FVector(RoomLeft, RoomFloor, FloorSplit), FVector(1, 0, 0), FVector(0, 0, -1), RoomRight - RoomLeft, FloorSplit - RoomNear, Tiles, 22, 15 },
		{ "ceiling",   FVector(RoomLeft, RoomTop, RoomNear),   FVector(1, 0, 0),  FVector(0, 0, 1),  RoomRight - RoomLeft, RoomFar - RoomNear, Planks, 2, 3 },
		{ "left wall", FVector(RoomLeft, RoomTop, RoomNear),   FVector(0, 0, 1),  FVector(0, 1, 0),  RoomFar - RoomNear, RoomFloor - RoomTop, Bricks, 3, 1 },
		// The right wall carries the macro texture.
		{ "right wall", FVector(RoomRight, RoomTop, RoomFar),  FVector(0, 0, -1), FVector(0, 1, 0),  RoomFar - RoomNear, RoomFloor - RoomTop, Bricks, 3, 1 },
		{ "far wall",  FVector(RoomLeft, RoomTop, RoomFar),    FVector(1, 0, 0),  FVector(0, 1, 0),  RoomRight - RoomLeft, RoomFloor - RoomTop, Bricks, 2, 2 },
		{ "near wall", FVector(RoomRight, RoomTop, RoomNear),  FVector(-1, 0, 0), FVector(0, 1, 0),  RoomRight - RoomLeft, RoomFloor - RoomTop, Bricks, 1, 1 },
		// The grate stands before the right wall, lit from behind; its edges fall on bars.
		{ "grate",     FVector(4.6f, RoomFloor - 5.625f, 13.f), FVector(1, 0, 0), FVector(0, 1, 0),  3.125f, 5.625f, Grate, 1, 1 },
	};
	DWORD Key = 0x3000;
	for (const FPlaneDef& D : Defs)
	{
		FRoomSurface S;
		S.Name = D.Name;
		S.Origin = D.Origin;
		S.UDir = D.UDir;
		S.VDir = D.VDir;
		S.Normal = -(D.UDir ^ D.VDir);
		S.Base = D.Tex;
		const FLOAT Jitter = D.Tex == Tiles ? 0.2f * S.Density : 0.f;
		AddGrid(S, 0, 0, D.Width * S.Density, D.Height * S.Density, D.Nu, D.Nv, Jitter);
		if (!std::strcmp(D.Name, "grate"))
			S.Flags = PF_Masked;
		if (!std::strcmp(D.Name, "right wall"))
			S.Macro = Stains;
		AddLightMap(S, Key++);
		AddFogMap(S, Key++);
		if (!std::strcmp(D.Name, "floor") || !std::strcmp(D.Name, "right wall"))
			S.Detail = Grain;
		SurfaceList.push_back(std::move(S));
	}
	for (FRoomSurface& S : SurfaceList)
		Link(S);
}

/*-----------------------------------------------------------------------------
	Each frame.
-----------------------------------------------------------------------------*/

const FRoomSurface* FRoom::Find(const char* Name) const
{
	for (const FRoomSurface& S : SurfaceList)
		if (!std::strcmp(S.Name, Name))
			return &S;
	return nullptr;
}

INT FRoom::CeilingIndex() const
{
	for (size_t i = 0; i < SurfaceList.size(); i++)
		if (!std::strcmp(SurfaceList[i].Name, "ceiling"))
			return (INT)i;
	return -1;
}

void FRoom::Prepare(const FSceneNode& Scene)
{
	const FCoords& C = Scene.CameraFrame;
	auto Turn = [&](const FVector& V) { return FVector(V | C.XAxis, V | C.YAxis, V | C.ZAxis); };
	for (size_t s = 0; s < SurfaceList.size(); s++)
	{
		FRoomSurface& S = SurfaceList[s];
		for (size_t i = 0; i < S.Points.size(); i++)
			S.Points[i].Point = Scene.ToCamera(S.WorldPoints[i]);
		S.Geometry.MapOrigin = Scene.ToCamera(S.Origin);
		S.Geometry.MapXAxis = Turn(S.UDir * S.Density);
		S.Geometry.MapYAxis = Turn(S.VDir * S.Density);
		// The engine hands over only surfaces that face the camera; the grate
		// is the room's one masked surface.
		S.Visible = ((S.WorldPoints[0] - C.Origin) | S.Normal) < 0.f && (Options.Grate || !(S.Flags & PF_Masked));

		S.Draw.SurfaceFlags = S.Flags | ((INT)s == Options.Selected ? (DWORD)PF_Selected : 0u);
		S.Draw.Texture = &S.Base->Info;
		S.Draw.MacroTextureInfo = S.Macro ? &S.Macro->Info : nullptr;
		S.Draw.LightMapInfo = Options.LightMaps && S.LightMap ? &S.LightMap->Info : nullptr;
		S.Draw.FogMapInfo = Options.FogMaps && S.FogMap ? &S.FogMap->Info : nullptr;
		S.Draw.DetailTextureInfo = Options.Detail && S.Detail ? &S.Detail->Info : nullptr;
	}
}

void FRoom::Draw(URenderDevice* Device, FSceneNode* Scene)
{
	Prepare(*Scene);
	for (FRoomSurface& S : SurfaceList)
		if (S.Visible)
			Device->DrawComplexSurface(Scene, S.Draw, S.Geometry);
}
