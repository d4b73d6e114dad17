/*=============================================================================
	Player.h: the program that plays the engine's part for the device.
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"

#include <string>
#include <vector>

// Command line of the player.
struct FPlayerArgs
{
	std::string Command;                 // "config", "info", "exec", "demo", "scene", "level", "replay", "compare"
	std::vector<std::string> Words;      // words after the command (exec, replay, compare)
	std::vector<std::string> Sets;       // --set Key=Value, in order
	std::string Driver = "mesa";         // --driver NAME[,override...]
	INT Width = 800, Height = 600;       // --size WxH
	INT Bits = 32;                       // --bits 16|32
	bool Fullscreen = false;             // --fullscreen
	INT Frames = 0;                      // --frames N (0: the command's default)
	std::string Shot;                    // --shot FILE.png
	std::string View;                    // --view top|front|side
	bool Editor = false;                 // --editor: the engine's editor flag on, a surface selected (scene, level)
	INT DebugBits = -1;                  // --debugbits N
	std::string Wad;                     // --wad FILE (level)
	std::string File;                    // --file PWAD (level): maps over the --wad IWAD
	std::string Map;                     // --map MAPxx|ExMy (level)
	INT PickX = -1, PickY = -1;          // --pick X,Y (level, with --editor)
	std::string Surfaces = "complex";    // --surfaces complex|gouraud (level)
	std::string Capture;                 // --capture FILE: the frames of the scene or level are captured to FILE
	bool Light = false;                  // --light: the scene's meshes with fewer polygons
	INT Frame = 0;                       // --frame K: replay up to frame K (0: the last)
	std::string Expect;                  // --expect FILE.png: the picture a replay must give
	INT Tolerance = 2;                   // --tolerance N: channel difference that still counts as equal
	std::string Program;                 // the player's own path (compare runs it twice)
};

// The engine side of a run: the engine, a viewport window and a device
// loaded by class name.
struct FPlayerSession
{
	UViewport* Viewport = nullptr;
	URenderDevice* Device = nullptr;
	UClass* DeviceClass = nullptr;

	// Starts the engine and the driver profile, loads the device class and
	// creates the device and a viewport window. Prints the reason and
	// returns false on failure.
	bool Open(const FPlayerArgs& Args);
	// Runs Init on the viewport; false when the device refuses.
	bool InitDevice(const FPlayerArgs& Args);
	// Open, then InitDevice; says why and closes on failure. DetailTextures
	// sets the engine's detail switch before Init, as a game does (the
	// device drops it where it cannot draw them).
	bool Start(const FPlayerArgs& Args, bool DetailTextures = false);
	void Close();
};

// The system beneath the device (PlayerSystem.cpp). PlayerSetDriver makes
// --driver's profile current (Linux) and refuses any but the default where
// the system's driver is the only one (Windows); PlayerEchoDebugger shows the
// debugger output on standard error where it can; PlayerGLProc is the
// driver's own entry point of a GL name, past the device's table;
// PlayerFolderProblem says why files cannot be written into Folder (it is
// missing, not a folder, or not writable), or is empty.
bool PlayerSetDriver(const std::string& Description, std::string& Error);
void PlayerEchoDebugger();
void* PlayerGLProc(const char* Name);
std::string PlayerFolderProblem(const std::string& Folder);

// Writes pixels read with ReadPixels (bytes B, G, R, top row first) as an RGB PNG.
bool WriteScreenshotPng(const std::string& Name, INT W, INT H, const std::vector<FColor>& Pixels);

// The device class every command loads.
#define KV_DEVICE_CLASS TEXT("Korvenna.OpenGLRenderDevice")

int RunConfig(FPlayerArgs& Args);
int RunInfo(FPlayerArgs& Args);
int RunExec(FPlayerArgs& Args);
int RunUnwind(FPlayerArgs& Args);
int RunDemo(FPlayerArgs& Args);
int RunScene(FPlayerArgs& Args);
int RunLevel(FPlayerArgs& Args);
int RunReplay(FPlayerArgs& Args);
int RunCompare(FPlayerArgs& Args);
