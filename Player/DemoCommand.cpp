/*=============================================================================
	DemoCommand.cpp: korvenna demo. Runs frames in a window: a clear colour
	that changes over time, a fading flash, the statistics line and the
	frame rate; --shot writes the last frame as a PNG.
=============================================================================*/

#include "Player.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

// Pixels from ReadPixels are bytes B, G, R, top row first.
static bool WriteDemoPng(const std::string& Name, INT W, INT H, const std::vector<FColor>& Pixels)
{
	FILE* F = std::fopen(Name.c_str(), "wb");
	if (!F)
		return false;
	png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop Info = png_create_info_struct(Png);
	if (!Png || !Info || setjmp(png_jmpbuf(Png)))
	{
		png_destroy_write_struct(&Png, &Info);
		std::fclose(F);
		return false;
	}
	png_init_io(Png, F);
	png_set_IHDR(Png, Info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(Png, Info);
	std::vector<BYTE> Row(W * 3);
	for (INT y = 0; y < H; y++)
	{
		const BYTE* P = (const BYTE*)&Pixels[(size_t)y * W];
		for (INT x = 0; x < W; x++, P += 4)
		{
			Row[x * 3 + 0] = P[2];
			Row[x * 3 + 1] = P[1];
			Row[x * 3 + 2] = P[0];
		}
		png_write_row(Png, Row.data());
	}
	png_write_end(Png, nullptr);
	png_destroy_write_struct(&Png, &Info);
	return std::fclose(F) == 0;
}

int RunDemo(FPlayerArgs& Args)
{
	FPlayerSession Session;
	if (!Session.Open(Args))
		return 1;
	if (!Session.InitDevice(Args))
	{
		std::fprintf(stderr, "korvenna: the device refused Init\n");
		Session.Close();
		return 1;
	}
	URenderDevice* Dev = Session.Device;
	UViewport* Vp = Session.Viewport;
	Vp->Actor->ViewMode = VIEWMODE_Perspective;
	Vp->Actor->FieldOfView = 90.f;

	const INT Frames = Args.Frames > 0 ? Args.Frames : 120;
	FSceneNode Scene;
	TCHAR Stats[256] = TEXT("");
	const DOUBLE Start = appSeconds();
	for (INT Frame = 0; Frame < Frames; Frame++)
	{
		// Time runs with the frame number so that every run draws the same
		// pictures, whatever the speed of the machine.
		const FLOAT T = Frame / 60.0f;
		const FLOAT Phase = (FLOAT)Frame / Frames;
		const FPlane Fill(0.5f + 0.4f * std::sin(T * 1.3f), 0.5f + 0.4f * std::sin(T * 0.7f + 2.0f),
		                  0.5f + 0.4f * std::sin(T * 1.9f + 4.0f), 1.0f);
		// The flash fades in: darkening tint, a warm colour added.
		const FPlane Tint(0.5f - 0.25f * Phase, 0.5f, 0.5f, 0.0f);
		const FPlane Add(0.3f * Phase, 0.1f * Phase, 0.0f, 0.0f);

		Dev->Lock(Tint, Add, Fill, 1, nullptr, nullptr);
		Scene = FSceneNode();
		Scene.SetView(Vp, 0, 0, Vp->SizeX, Vp->SizeY, Vp->Actor->FieldOfView);
		Dev->SetSceneNode(&Scene);
		Dev->EndFlash();
		Dev->Unlock(1);
		Dev->GetStats(Stats);
	}
	const DOUBLE Elapsed = appSeconds() - Start;

	int Result = 0;
	if (!Args.Shot.empty())
	{
		std::vector<FColor> Pixels((size_t)Vp->SizeX * Vp->SizeY);
		Dev->ReadPixels(Pixels.data());
		if (WriteDemoPng(Args.Shot, Vp->SizeX, Vp->SizeY, Pixels))
			std::printf("Wrote %s (%dx%d)\n", Args.Shot.c_str(), Vp->SizeX, Vp->SizeY);
		else
		{
			std::fprintf(stderr, "korvenna: could not write %s\n", Args.Shot.c_str());
			Result = 1;
		}
	}
	std::printf("%s\n", appToAnsi(Stats));
	std::printf("%d frames in %.3f s: %.1f frames per second\n", Frames, Elapsed, Elapsed > 0 ? Frames / Elapsed : 0.0);

	Dev->Exit();
	Session.Close();
	return Result;
}
