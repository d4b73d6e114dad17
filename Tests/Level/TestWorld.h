/*=============================================================================
	TestWorld.h: the world of a test WAD's MAP01, loaded and built as the
	player does it, for the level tests that look at its surfaces.
=============================================================================*/

#pragma once

#include "World.h"
#include "TestWad.h"

#include <gtest/gtest.h>

#include <string>

namespace LevelTest
{

struct FLoadedWorld
{
	Level::FWad Wad;
	Level::FMap Map;
	Level::FTextureSet Tex;
	Level::FWorld World;
};

// Loads B's MAP01 and its textures into L and builds its world; a fatal
// failure (with the loader's error) when a step fails.
inline void LoadWorld(const FWadBuilder& B, FLoadedWorld& L)
{
	std::string Error;
	ASSERT_TRUE(L.Wad.LoadBytes(B.Build(), Error)) << Error;
	ASSERT_TRUE(Level::LoadMap(L.Wad, "MAP01", L.Map, Error)) << Error;
	ASSERT_TRUE(L.Tex.Load(L.Wad, Error)) << Error;
	L.World.Build(L.Map, L.Tex);
}

} // namespace LevelTest
