/*=============================================================================
	DemoCommand.cpp: korvenna demo. Runs frames in a window: a clear colour
	that changes over time, a fading flash, the statistics line and the
	frame rate; --shot writes the last frame as a PNG.
=============================================================================*/

#include "Player.h"

#include <cmath>
#include <cstdio>
#include <vector>

int RunDemo(FPlayerArgs& Args)
{
	FPlayerSession Session;
	if (!Session.Start(Args))
		return 1;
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
		if (WriteScreenshotPng(Args.Shot, Vp->SizeX, Vp->SizeY, Pixels))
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
