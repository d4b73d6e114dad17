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
	bool GammaRampRefused = false;   // the display refused the hardware gamma ramp (version 2 on)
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

// The second pass of a replay: every operation of a capture that
// ReadCapture has checked goes to a device that Init started with the
// capture's settings, until the end of frame StopAfter, whose pixels it
// keeps. Fullscreen requests are replayed in a window.
class FCaptureReplayer : public FCaptureVisitor
{
public:
	FCaptureReplayer(URenderDevice* Dev, UViewport* Vp, INT StopAfter);

	INT Frame = 0;                  // frames replayed
	bool Finished = false;          // the frame was reached, or the replay stopped
	std::string Error;              // why the replay stopped early, if it did
	std::vector<FColor> Pixels;     // the frame's pixels (ReadPixels)

	UViewport* SceneViewport() override { return Vp; }
	bool Done() override { return Finished; }
	void Scene(const FCaptureScene& S) override;
	void Lock(FPlane Tint, FPlane Add, FPlane Fill, DWORD Mode, UBOOL HitTest, INT Size) override;
	void Unlock(UBOOL Present) override;
	void Flush(UBOOL Allow, FLOAT Brightness) override;
	void SetSceneNode(FSceneNode* S) override { Dev->SetSceneNode(S); }
	void ClearZ(FSceneNode* S) override { Dev->ClearZ(S); }
	void EndFlash() override { Dev->EndFlash(); }
	void DrawComplexSurface(FSceneNode* S, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) override;
	void DrawGouraudPolygon(FSceneNode* S, FTextureInfo& Info, FMeshVertex** Pts, INT N, DWORD Flags) override;
	void DrawTile(FSceneNode* S, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL, FLOAT U, FLOAT V, FLOAT UL, FLOAT VL,
	              FLOAT Z, FPlane Color, FPlane Fog, DWORD Flags) override;
	void Draw2DLine(FSceneNode* S, FPlane C, DWORD M, FVector A, FVector B) override { Dev->Draw2DLine(S, C, M, A, B); }
	void Draw3DLine(FSceneNode* S, FPlane C, DWORD M, FVector A, FVector B) override { Dev->Draw3DLine(S, C, M, A, B); }
	void Draw2DPoint(FSceneNode* S, FPlane C, DWORD M, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) override { Dev->Draw2DPoint(S, C, M, X1, Y1, X2, Y2, Z); }
	void PushHit(const BYTE* Data, INT Count) override { Dev->PushHit(Data, Count); }
	void PopHit(INT Count, UBOOL Force) override { Dev->PopHit(Count, Force); }
	void PrecacheTexture(FTextureInfo& Info, DWORD Flags) override;
	void Exec(const std::string& Cmd) override;
	void SetRes(INT X, INT Y, INT Bytes, UBOOL Full) override;

private:
	URenderDevice* Dev;
	UViewport* Vp;
	INT StopAfter;
	std::vector<BYTE> HitBuffer;
	INT HitBufferSize = 0;
	bool Locked = false;
	bool Takes(const FTextureInfo& Info);
};

// Reads the capture in Data. False, with Error (one line), when the data is
// not a whole capture of this version.
bool ReadCapture(const std::vector<BYTE>& Data, FCaptureVisitor* Visitor, std::string& Error);
// The whole file (inflated when compressed with gzip); false with Error when
// it cannot be read or is larger than a capture may be.
bool LoadCaptureFile(const std::string& Name, std::vector<BYTE>& Data, std::string& Error,
                     size_t MaxBytes = KV_CAPTURE_MAX_BYTES);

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
