/*=============================================================================
	Capture.h: reading capture files written by the device ("DGL CAPTURE"),
	and the pictures that replays make of them.

	ReadCapture checks every size, count, index and offset against the data
	before it uses it; a damaged or foreign file gives one line of error and
	no call reaches the visitor after the damage is found. Pass a null
	visitor to check a whole file before replaying it.
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"
#include "CaptureFormat.h"

#include <string>
#include <utility>
#include <vector>

struct FCaptureSettings
{
	INT SizeX = 0, SizeY = 0, ColorBytes = 4;
	UBOOL Fullscreen = 0;
	FLOAT Brightness = 0.5f;
	UBOOL Editor = 0;
	UBOOL DetailTexturesEnabled = 0;   // the engine's word of the device base
	std::vector<std::pair<std::string, std::string>> Keys; // configuration text, in order
};

struct FCaptureDriver
{
	std::string Vendor, Renderer, Version, Extensions;
	INT Units = 0;
};

// What a capture holds, record by record, as engine records ready to hand
// to a device. A scene pointer is null where the engine passed none; the
// scene's viewport pointer is left to the visitor (SceneViewport).
class FCaptureVisitor
{
public:
	virtual ~FCaptureVisitor() {}
	virtual UViewport* SceneViewport() { return nullptr; }
	virtual void Settings(const FCaptureSettings& S) {}
	virtual void Driver(const FCaptureDriver& D) {}
	virtual void Scene(const FCaptureScene& S) {}
	virtual void Lock(FPlane FlashTint, FPlane FlashAdd, FPlane ScreenFill, DWORD LockMode, UBOOL HitTest, INT HitBufferSize) {}
	virtual void Unlock(UBOOL Present) {}
	virtual void Flush(UBOOL AllowPrecache, FLOAT Brightness) {}
	virtual void SetSceneNode(FSceneNode* Scene) {}
	virtual void ClearZ(FSceneNode* Scene) {}
	virtual void EndFlash() {}
	virtual void DrawComplexSurface(FSceneNode* Scene, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) {}
	virtual void DrawGouraudPolygon(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags) {}
	virtual void DrawTile(FSceneNode* Scene, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
	                      FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FLOAT Z, FPlane Color, FPlane Fog, DWORD DrawFlags) {}
	virtual void Draw2DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) {}
	virtual void Draw3DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) {}
	virtual void Draw2DPoint(FSceneNode* Scene, FPlane Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) {}
	virtual void PushHit(const BYTE* Data, INT Count) {}
	virtual void PopHit(INT Count, UBOOL bForce) {}
	virtual void PrecacheTexture(FTextureInfo& Info, DWORD PolyFlags) {}
	virtual void Exec(const std::string& Command) {}
	virtual void SetRes(INT X, INT Y, INT ColorBytes, UBOOL Fullscreen) {}
	virtual void End(INT Frames) {}
	// True to stop reading after the current record.
	virtual bool Done() { return false; }
};

// Reads the capture in Data. False, with Error (one line), when the data is
// not a whole capture of this version.
bool ReadCapture(const std::vector<BYTE>& Data, FCaptureVisitor* Visitor, std::string& Error);
// The whole file; false with Error when it cannot be read.
bool LoadCaptureFile(const std::string& Name, std::vector<BYTE>& Data, std::string& Error);

/*-----------------------------------------------------------------------------
	Pictures.
-----------------------------------------------------------------------------*/

// RGB, rows top first.
struct FPicture
{
	INT Width = 0, Height = 0;
	std::vector<BYTE> Rgb;
};

bool ReadPicturePng(const std::string& Name, FPicture& Out);
bool WritePicturePng(const std::string& Name, const FPicture& P);
// Pixels read with ReadPixels (bytes B, G, R, top row first) as a picture.
FPicture PictureFromPixels(INT W, INT H, const std::vector<FColor>& Pixels);

struct FPictureDifference
{
	bool SameSize = false;
	INT Differing = 0;       // pixels with a channel differing by more than the threshold
	INT Largest = 0;         // largest difference of one channel
	INT Total = 0;           // pixels compared
	FPicture Image;          // |A - B| per channel, scaled so the largest is bright
};

FPictureDifference ComparePictures(const FPicture& A, const FPicture& B, INT Threshold);
