/*=============================================================================
	Scene.h: the demonstration scene, made once and drawn frame by frame, so
	that the player's scene command and the frame benchmark draw the same
	frames.
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"
#include "Room.h"

#include <memory>
#include <string>

struct FSceneParts;

class FScene
{
public:
	// Makes the textures, the meshes and the room; DXT1 blocks come from the
	// driver through GLProc (its own entry points by name). Leaves the device
	// flushed, as after an upload behind its back. Light makes the meshes of
	// fewer polygons.
	FScene(URenderDevice* Dev, UViewport* Viewport, INT ViewMode, const std::string& ViewName, bool Editor,
	       INT Width, INT Height, void* (*GLProc)(const char*), bool Light = false);
	~FScene();

	// One frame, Lock to Unlock: the meshes turned to time T (seconds), the
	// flash at strength Flash (0..0.4), Stats printed at the bottom.
	void DrawFrame(URenderDevice* Dev, FLOAT T, FLOAT Flash, const std::string& Stats);

	FSceneNode Scene;

private:
	std::unique_ptr<FSceneParts> Parts;
	INT ViewMode;
	std::string ViewName;
	INT W, H;
};
