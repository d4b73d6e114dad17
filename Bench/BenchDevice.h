/*=============================================================================
	BenchDevice.h: a device loaded by class name and initialised on a
	viewport window as the engine does it, for the benchmarks.
=============================================================================*/

#pragma once

#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"

#include <cstring>
#include <string>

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
		if (Ini)
			GConfig->LoadText(Ini, TEXT("System.ini"));
		UClass* Class = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
		if (!Class)
			return;
		Class->ReloadConfig();
		Device = ConstructObject<UOpenGLRenderDevice>(Class);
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
