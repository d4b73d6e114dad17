/*=============================================================================
	LevelCommand.cpp: korvenna level. Loads a map of a Doom-format WAD
	(Freedoom's from the build's cache unless --wad says otherwise) and plays
	the engine's part for it: a walk from the player start, surfaces, sky,
	sprites and status bar, or the flat views; reports frames per second,
	surfaces and polygons per frame and the device's statistics, writes the
	last frame as a PNG, and with --editor --pick X,Y names the surface under
	that screen position through the device's hit testing.
=============================================================================*/

#include "Player.h"
#include "LevelFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Level;

namespace
{

// Freedoom's second WAD in the build's cache, beside the program's folder.
std::string DefaultWad()
{
	return std::string(appToAnsi(appBaseDir())) + "../cache/freedoom/freedoom2.wad";
}

int Fail(const std::string& Text)
{
	std::fprintf(stderr, "korvenna: %s\n", Text.c_str());
	return 1;
}

} // namespace

int RunLevel(FPlayerArgs& Args)
{
	INT ViewMode = VIEWMODE_Perspective;
	if (Args.View == "top") ViewMode = VIEWMODE_OrthoTop;
	else if (Args.View == "front") ViewMode = VIEWMODE_OrthoFront;
	else if (Args.View == "side") ViewMode = VIEWMODE_OrthoSide;
	else if (!Args.View.empty())
		return std::fprintf(stderr, "korvenna: --view wants top, front or side\n"), 2;
	if (Args.Surfaces != "complex" && Args.Surfaces != "gouraud")
		return std::fprintf(stderr, "korvenna: --surfaces wants complex or gouraud\n"), 2;
	if (Args.PickX >= 0 && !Args.Editor)
		return std::fprintf(stderr, "korvenna: --pick needs --editor\n"), 2;

	const std::string WadPath = Args.Wad.empty() ? DefaultWad() : Args.Wad;
	FWad Wad;
	std::string Error;
	if (!Wad.LoadFile(WadPath, Error))
		return Fail(Error + (Args.Wad.empty() ? " (./run fetches Freedoom, or give --wad FILE)" : ""));
	// --file: a PWAD over the IWAD, its maps found first, the IWAD's after.
	FWad Pwad;
	const bool WithFile = !Args.File.empty();
	if (WithFile && !Pwad.LoadFile(Args.File, Error))
		return Fail(Error);
	// A PWAD's maps draw with the palette, textures and flats of the game's
	// IWAD: without a palette of its own it cannot be shown alone.
	if (!WithFile && !Wad.IsIwad() && Wad.Find("PLAYPAL") < 0)
		return Fail(WadPath + " is a PWAD without a palette (no PLAYPAL): its maps need their IWAD (--wad IWAD --file " + WadPath + ")");
	std::string MapName = Args.Map;
	for (char& C : MapName)
		C = (char)std::toupper((unsigned char)C);
	const std::vector<std::string> FileMaps = WithFile ? MapNames(Pwad) : std::vector<std::string>();
	if (MapName.empty())
	{
		const std::vector<std::string> Names = FileMaps.empty() ? MapNames(Wad) : FileMaps;
		if (Names.empty())
			return Fail((WithFile ? Args.File : WadPath) + ": no maps in the WAD");
		MapName = std::find(Names.begin(), Names.end(), "MAP01") != Names.end() ? "MAP01" : Names[0];
	}
	const bool MapInFile = std::find(FileMaps.begin(), FileMaps.end(), MapName) != FileMaps.end();
	const std::string& MapPath = MapInFile ? Args.File : WadPath;
	FMap Map;
	if (!LoadMap(MapInFile ? Pwad : Wad, MapName, Map, Error))
		return Fail(MapPath + ": " + Error);
	const int Doors = OpenDoors(Map);
	// A start in a pit that a switch raises: pressed, so the walk gets out.
	RaiseStartFloors(Map);
	FTextureSet Textures;
	if (!Textures.Load(Wad, Error))
		return Fail(WadPath + ": " + Error);
	FWorld World;
	World.Build(Map, Textures);
	for (const std::string& Note : Textures.Problems())
		std::printf("note: %s\n", Note.c_str());
	int FirstLump, LastLump;
	if (WithFile && (Pwad.Find("PLAYPAL") >= 0 || Pwad.Find("TEXTURE1") >= 0 || Pwad.Find("PNAMES") >= 0 ||
	                 Pwad.Between("F_START", "F_END", FirstLump, LastLump) || Pwad.Between("S_START", "S_END", FirstLump, LastLump)))
		std::printf("note: %s: its own palette, textures, flats and sprites are not read; its maps draw with the IWAD's\n", Args.File.c_str());

	GIsEditor = Args.Editor;
	FPlayerSession Session;
	if (!Session.Start(Args, true))
		return 1;
	URenderDevice* Dev = Session.Device;
	UViewport* Vp = Session.Viewport;
	Vp->Actor->ViewMode = ViewMode;
	Vp->Actor->FieldOfView = 90.f;
	Vp->Actor->FlatViewZoom = 1.f;

	// The frames go to a capture file: all of them, to the end of the run.
	if (!Args.Capture.empty())
		Dev->Exec(*FString::Printf(TEXT("DGL CAPTURE 1000000 %s"), appFromAnsi(Args.Capture.c_str())), *GLog);

	FLevelFrame Frame(World, Textures);
	FCameraWalk Walk(World);
	const ESurfaceRoute Route = Args.Surfaces == "gouraud" ? ROUTE_Gouraud : ROUTE_Complex;
	const INT Frames = Args.Frames > 0 ? Args.Frames : 300;
	const INT W = Vp->SizeX, H = Vp->SizeY;
	FSceneNode Scene;
	TCHAR Stats[512] = TEXT("");
	FFrameCounts Last;
	long long SumSurfaces = 0, SumPolys = 0;
	const std::string Message = MapName + " OF " + MapPath.substr(MapPath.rfind('/') + 1);

	auto DrawFrame = [&](BYTE* Hits, INT* HitSize)
	{
		Dev->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, Hits, HitSize);
		Scene = FSceneNode();
		Scene.SetView(Vp, 0, 0, W, H, 90.f);
		FFrameCounts C;
		if (ViewMode == VIEWMODE_Perspective)
		{
			SetCamera(Scene, Walk.Camera);
			Dev->SetSceneNode(&Scene);
			C = Frame.DrawView(Dev, &Scene, Walk.Camera, Route, Hits != nullptr);
			C.Tiles += Frame.DrawStatusBar(Dev, &Scene, Message, Hits != nullptr);
		}
		else
		{
			Frame.SetFlatView(Scene, ViewMode);
			Dev->SetSceneNode(&Scene);
			Frame.DrawFlatView(Dev, &Scene, ViewMode, Walk.Camera);
		}
		Dev->Unlock(Hits ? 0 : 1);
		return C;
	};

	const DOUBLE Start = appSeconds();
	for (INT F = 0; F < Frames; F++)
	{
		Walk.Advance(F, Frames);
		Last = DrawFrame(nullptr, nullptr);
		SumSurfaces += Last.Surfaces;
		SumPolys += Last.Polys;
		Dev->GetStats(Stats);
	}
	const DOUBLE Elapsed = appSeconds() - Start;

	// The pick: one more frame of the same view in hit-testing mode, every
	// surface, sprite, the sky and the status bar under a record of its own;
	// a picked surface is drawn selected in the frame that is written.
	int Result = 0;
	std::string PickLine;
	if (Args.PickX >= 0)
	{
		BYTE Hits[512];
		INT HitSize = 0;
		Vp->SetHitRect(Args.PickX, Args.PickY, 1, 1);
		DrawFrame(Hits, &HitSize);
		char Text[256];
		if (ViewMode != VIEWMODE_Perspective)
			std::snprintf(Text, sizeof(Text), "pick %d,%d: flat views hold no surfaces", Args.PickX, Args.PickY);
		else if (HitSize >= (INT)sizeof(FLevelHit))
		{
			// The innermost record names what was drawn there.
			FLevelHit Hit;
			std::memcpy(&Hit, Hits + HitSize - sizeof(Hit), sizeof(Hit));
			if (Hit.Kind == HIT_Surface && Hit.Index >= 0 && Hit.Index < (INT)World.Surfaces.size())
			{
				FWorldSurface& S = World.Surfaces[(size_t)Hit.Index];
				std::snprintf(Text, sizeof(Text), "pick %d,%d: surface %d, %s", Args.PickX, Args.PickY, Hit.Index, S.Describe().c_str());
				S.PolyFlags |= PF_Selected;
				DrawFrame(nullptr, nullptr);
				S.PolyFlags &= ~(DWORD)PF_Selected;
			}
			else if (Hit.Kind == HIT_Thing && Hit.Index >= 0 && Hit.Index < (INT)World.Things.size())
				std::snprintf(Text, sizeof(Text), "pick %d,%d: %s", Args.PickX, Args.PickY, World.Things[(size_t)Hit.Index].Describe().c_str());
			else if (Hit.Kind == HIT_StatusBar)
				std::snprintf(Text, sizeof(Text), "pick %d,%d: the status bar", Args.PickX, Args.PickY);
			else if (Hit.Kind == HIT_Sky)
				std::snprintf(Text, sizeof(Text), "pick %d,%d: the sky", Args.PickX, Args.PickY);
			else if (Hit.Kind == HIT_Message)
				std::snprintf(Text, sizeof(Text), "pick %d,%d: the message line", Args.PickX, Args.PickY);
			else
			{
				std::snprintf(Text, sizeof(Text), "pick %d,%d: the device returned an unknown record", Args.PickX, Args.PickY);
				Result = 1;
			}
		}
		else
			std::snprintf(Text, sizeof(Text), "pick %d,%d: no surface", Args.PickX, Args.PickY);
		PickLine = Text;
	}

	std::vector<FColor> Pixels((size_t)W * H);
	Dev->ReadPixels(Pixels.data());
	const std::string Shot = Args.Shot.empty() ? "korvenna-level" + (ViewMode == VIEWMODE_Perspective ? std::string() : "-" + Args.View) + ".png" : Args.Shot;
	const bool Written = WriteScreenshotPng(Shot, W, H, Pixels);

	int Lights = 0, FogMaps = 0;
	for (const FWorldThing& T : World.Things)
		Lights += T.EmitsLight;
	for (const FWorldSurface& S : World.Surfaces)
		FogMaps += S.FogMap != nullptr;
	std::printf("%s %s: %d surfaces (%d with fog maps, in %d sectors), %d things (%d giving light), %d textures, %d doors open\n",
	            MapPath.c_str(), MapName.c_str(), (int)World.Surfaces.size(), FogMaps, (int)World.FoggedSectors.size(),
	            (int)World.Things.size(), Lights, Textures.TextureCount(), Doors);
	std::printf("%d frames in %.2f s: %.1f frames per second\n", Frames, Elapsed, Frames / std::max(Elapsed, 1e-6));
	std::printf("per frame: %.0f surfaces, %.0f polygons (last frame %d surfaces, %d polygons, %d sprites, %d tiles)\n",
	            (double)SumSurfaces / Frames, (double)SumPolys / Frames, Last.Surfaces, Last.Polys, Last.Sprites, Last.Tiles);
	std::printf("%s\n", appToAnsi(Stats));
	if (!PickLine.empty())
		std::printf("%s\n", PickLine.c_str());
	if (Written)
		std::printf("last frame written to %s\n", Shot.c_str());
	else
	{
		std::fprintf(stderr, "korvenna: could not write %s\n", Shot.c_str());
		Result = 1;
	}
	Dev->Exit();
	Session.Close();
	return Result;
}
