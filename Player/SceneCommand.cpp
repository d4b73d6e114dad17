/*=============================================================================
	SceneCommand.cpp: the demonstration scene, the player's default command.
	About two seconds of the scene of Scene.cpp, with the flash building up
	at the end. The last frame is written as a PNG. --view top|front|side draws the flat editor views;
	--editor draws with the engine's editor flag on and the ceiling selected; --capture FILE records
	every frame, --light makes the meshes of fewer polygons (small captures).
=============================================================================*/

#include "Player.h"
#include "Scene.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/*-----------------------------------------------------------------------------
	The command.
-----------------------------------------------------------------------------*/

int RunScene(FPlayerArgs& Args)
{
	// Compressed textures are part of the show unless the user says otherwise.
	bool S3tcSet = false;
	for (const std::string& S : Args.Sets)
		S3tcSet |= S.rfind("UseS3TC=", 0) == 0;
	if (!S3tcSet)
		Args.Sets.insert(Args.Sets.begin(), "UseS3TC=True");

	INT ViewMode = VIEWMODE_Perspective;
	if (Args.View == "top") ViewMode = VIEWMODE_OrthoTop;
	else if (Args.View == "front") ViewMode = VIEWMODE_OrthoFront;
	else if (Args.View == "side") ViewMode = VIEWMODE_OrthoSide;
	else if (!Args.View.empty())
	{
		std::fprintf(stderr, "korvenna: --view wants top, front or side\n");
		return 2;
	}

	FPlayerSession Session;
	if (!Session.Start(Args, true))
		return 1;
	if (Args.Editor)
		GIsEditor = 1;
	URenderDevice* Dev = Session.Device;
	UViewport* Vp = Session.Viewport;
	Vp->Actor->ViewMode = ViewMode;
	Vp->Actor->FlatViewZoom = 800.f;
	Vp->Actor->FieldOfView = 90.f;

	const INT W = Args.Width, H = Args.Height;
	FScene World(Dev, Vp, ViewMode, Args.View, Args.Editor, W, H, PlayerGLProc, Args.Light);

	// The frames go to a capture file: all of them, to the end of the run.
	if (!Args.Capture.empty())
		Dev->Exec(*FString::Printf(TEXT("DGL CAPTURE %i %s"), Args.Frames > 0 ? Args.Frames : 1000000, appFromAnsi(Args.Capture.c_str())), *GLog);
	const DOUBLE Start = appSeconds();
	const DOUBLE Duration = 2.0;
	INT Frame = 0;
	std::string LastStats = "";
	TCHAR StatsText[512] = {};
	for (;; Frame++)
	{
		const DOUBLE Now = appSeconds() - Start;
		const bool Last = Args.Frames > 0 ? Frame + 1 >= Args.Frames : Now >= Duration;
		const FLOAT T = Args.Frames > 0 ? Frame / 60.f : (FLOAT)Now;
		// The flash builds up over the last half second (or the last frames).
		const FLOAT Flash = Args.Frames > 0 ? std::max(0.f, 1.f - (Args.Frames - 1 - Frame) / 15.f)
		                                    : std::max(0.f, (FLOAT)(Now - (Duration - 0.5)) / 0.5f);
		const FLOAT F = std::min(1.f, Flash) * 0.4f;
		World.DrawFrame(Dev, T, F, LastStats);
		Dev->GetStats(StatsText);
		LastStats = appToAnsi(StatsText);
		if (Last)
			break;
	}
	const DOUBLE Elapsed = appSeconds() - Start;
	const INT Frames = Frame + 1;

	std::vector<FColor> Pixels(W * H);
	Dev->ReadPixels(Pixels.data());
	const std::string Shot = Args.Shot.empty() ? (ViewMode == VIEWMODE_Perspective ? "korvenna-scene.png" : "korvenna-scene-" + Args.View + ".png") : Args.Shot;
	const bool Written = WriteScreenshotPng(Shot, W, H, Pixels);

	std::printf("%d frames in %.2f s: %.1f frames per second\n", Frames, Elapsed, Frames / std::max(Elapsed, 1e-6));
	std::printf("%s\n", LastStats.c_str());
	if (Written)
		std::printf("last frame written to %s\n", Shot.c_str());
	else
		std::fprintf(stderr, "korvenna: could not write %s\n", Shot.c_str());

	Dev->Exit();
	Session.Close();
	return Written ? 0 : 1;
}
