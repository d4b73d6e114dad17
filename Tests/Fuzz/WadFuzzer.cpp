/*=============================================================================
	WadFuzzer.cpp: a libFuzzer target for the WAD reader and the level
	builder. The input is a WAD file: its directory is read, and each of
	its first maps is loaded and built into the engine's world (walls,
	floors and ceilings closed from the node tree, light and fog maps,
	things and their sprites) with the WAD's palette, wall textures
	composed from their patches, and flats, as "korvenna level" does.

	A refusal is one line; a sanitizer report, a crash, a hang (libFuzzer's
	-timeout) or memory beyond its -rss_limit_mb is a finding.
=============================================================================*/

#include "World.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Level;

namespace
{

void OneLine(const std::string& Error)
{
	if (Error.empty() || Error.find('\n') != std::string::npos)
	{
		fprintf(stderr, "refusal is not one line: '%s'\n", Error.c_str());
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FWad Wad;
	std::string Error;
	if (!Wad.LoadBytes(std::vector<uint8_t>(Data, Data + Size), Error))
	{
		OneLine(Error);
		return 0;
	}
	const std::vector<std::string> Names = MapNames(Wad);
	for (size_t m = 0; m < Names.size() && m < 4; m++)
	{
		FMap Map;
		if (!LoadMap(Wad, Names[m], Map, Error))
		{
			OneLine(Error);
			continue;
		}
		OpenDoors(Map);
		FTextureSet Textures;
		if (!Textures.Load(Wad, Error))
		{
			OneLine(Error);
			continue;
		}
		FWorld World;
		World.Build(Map, Textures);
		// The pictures the status bar and the message line draw.
		Textures.Picture("STBAR");
		Textures.Picture("STCFN065");
		for (const FWorldSurface& S : World.Surfaces)
			(void)S.Describe();
		World.SectorAt(World.Start.X, World.Start.Y);
	}
	return 0;
}
