/*=============================================================================
	BenchDevice.h: a device loaded by class name and initialised on a
	viewport window as the engine does it, for the benchmarks.
=============================================================================*/

#pragma once

#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

// The device class's object with the System configuration text Ini in force
// (null: none); null when the class does not load.
inline UOpenGLRenderDevice* ConstructBenchDevice(const TCHAR* Ini)
{
	if (Ini)
		GConfig->LoadText(Ini, TEXT("System.ini"));
	UClass* Class = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
	if (!Class)
		return nullptr;
	Class->ReloadConfig();
	return ConstructObject<UOpenGLRenderDevice>(Class);
}
inline UOpenGLRenderDevice* ConstructBenchDevice(const std::string& Ini)
{
	std::vector<TCHAR> Text(Ini.begin(), Ini.end());
	Text.push_back(0);
	return ConstructBenchDevice(Text.data());
}

struct FBenchDevice
{
	UOpenGLRenderDevice* Device = nullptr;   // null when it could not be made
	UViewport* Viewport = nullptr;

	// Driver: a profile as the player's --driver takes it (null: the one in
	// force); Ini: the System configuration text; Detail: the engine's
	// detail-texture switch, set before Init as a game does.
	FBenchDevice(INT Width, INT Height, const char* Driver = nullptr, const TCHAR* Ini = nullptr, bool Detail = false)
	{
		if (Driver)
		{
			Platform::ResetForTest();
			Platform::DriverProfile Profile;
			std::string Error;
			if (!Platform::ParseDriverProfile(Driver, Profile, Error))
				return;
			Platform::SetDriverProfile(Profile);
		}
		appInit(TEXT("-nolog -silent"));
		Device = ConstructBenchDevice(Ini);
		if (!Device)
			return;
		Viewport = new UViewport(Width, Height);
		if (Device)
			Device->DetailTexturesEnabled = Detail ? 1 : 0;
		if (Device && !Device->Init(Viewport, Width, Height, 4, 0))
			Device = nullptr;
	}

	// Exit, and the engine with it (for benchmarks that make a device each).
	void Close()
	{
		if (Device)
		{
			Device->Exit();
			delete Device;
			Device = nullptr;
		}
		delete Viewport;
		Viewport = nullptr;
		appExit();
	}
};

// An 8 x 8 paletted texture in two tones of one colour, in columns.
struct FBenchTexture
{
	FTextureInfo Info;
	FMipLevel Mip;
	BYTE Texels[64];
	FColor Palette[256];

	FBenchTexture(DWORD Key, FColor Color)
	{
		std::memset(&Info, 0, sizeof(Info));
		std::memset(&Mip, 0, sizeof(Mip));
		for (INT i = 0; i < 64; i++)
			Texels[i] = (BYTE)(1 + (i & 1));
		for (FColor& C : Palette)
			C = Color;
		Palette[2] = FColor(Color.R / 2, Color.G / 2, Color.B / 2, 255);
		Mip.Texels = Texels;
		Mip.Width = Mip.Height = 8;
		Mip.WidthLog2 = Mip.HeightLog2 = 3;
		Info.TextureKey = Key | ((QWORD)1 << 32);
		Info.ScaleU = Info.ScaleV = 1;
		Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
		Info.MipCount = 1;
		Info.PaletteColors = Palette;
		Info.MipLevels[0] = &Mip;
	}
};

// Complex surfaces of four quads each (2 x 2 in the surface's plane), kept
// where the device can point into them, and a frame that draws them all.
struct FBenchSurfaces
{
	std::deque<FTransform> Points;
	std::deque<FSurfacePoly> Polys;
	std::vector<FSurfaceGeometry> Geometry;
	std::vector<FSurfaceDraw> Draws;

	// A surface of W x H from Origin along the unit axes X and Y; its draw
	// record cleared for the caller to fill.
	FSurfaceDraw& Add(const FVector& Origin, const FVector& X, const FVector& Y, FLOAT W, FLOAT H)
	{
		Geometry.emplace_back();
		FSurfaceGeometry& G = Geometry.back();
		std::memset(&G, 0, sizeof(G));
		G.MapOrigin = Origin;
		G.MapXAxis = X;
		G.MapYAxis = Y;
		FSurfacePoly* Prev = nullptr;
		for (INT q = 0; q < 4; q++)
		{
			Polys.emplace_back();
			FSurfacePoly& P = Polys.back();
			std::memset(&P, 0, sizeof(P));
			const FVector Q = Origin + X * ((q % 2) * W / 2) + Y * ((q / 2) * H / 2);
			const FVector C[4] = { Q, Q + X * (W / 2), Q + X * (W / 2) + Y * (H / 2), Q + Y * (H / 2) };
			P.PointCount = 4;
			for (INT i = 0; i < 4; i++)
			{
				Points.emplace_back();
				std::memset(&Points.back(), 0, sizeof(FTransform));
				Points.back().Point = C[i];
				P.Points[i] = &Points.back();
			}
			if (Prev)
				Prev->Next = &P;
			else
				G.FirstPoly = &P;
			Prev = &P;
		}
		Draws.emplace_back();
		std::memset(&Draws.back(), 0, sizeof(FSurfaceDraw));
		return Draws.back();
	}

	// One frame of every surface, ended with glFinish so the card's work counts.
	void DrawFrame(UOpenGLRenderDevice* D, FSceneNode* S)
	{
		D->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
		D->SetSceneNode(S);
		for (size_t s = 0; s < Draws.size(); s++)
			D->DrawComplexSurface(S, Draws[s], Geometry[s]);
		UOpenGLRenderDevice::glFinish();
		D->Unlock(0);
	}
};
