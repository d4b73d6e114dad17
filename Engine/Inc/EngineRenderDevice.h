/*=============================================================================
	EngineRenderDevice.h: URenderDevice, the interface the engine draws
	through. Virtual slots in the engine's order; the base-class words the
	engine and the device exchange follow the object header.
=============================================================================*/
#pragma once

#include "Core.h"
#include "EngineRecords.h"
#include "EngineViewport.h"

class ENGINE_API URenderDevice : public USubsystem, public FExec
{
public:
	URenderDevice() {}

	// Capability words written by the device's static constructor.
	UBOOL SpanBased;
	UBOOL FullscreenOnly;
	UBOOL SupportsFogMaps;
	UBOOL SupportsDistanceFog;
	UBOOL SupportsLazyTextures;        // 0: the engine loads texture data before drawing
	UBOOL PrefersDeferredLoad;
	UBOOL TextureCompressionSupported; // set by the device when S3TC textures may be passed
	UBOOL PrecacheRequested;           // the device asks the engine to precache textures
	UBOOL DetailTexturesEnabled;       // engine-set; cleared by the device when unsupported
	UBOOL EngineWords[7];

	// Virtual slots, in order.
	virtual void Placeholder() {}
	virtual UBOOL Init(UViewport* InViewport, INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen) = 0;
	virtual UBOOL SetRes(INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen) = 0;
	virtual void Exit() = 0;
	virtual void Flush(UBOOL AllowPrecache) = 0;
	virtual void Lock(FPlane FlashTint, FPlane FlashAdd, FPlane ScreenFill, DWORD LockMode, BYTE* HitBuffer, INT* HitBufferSize) = 0;
	virtual void Unlock(UBOOL Present) = 0;
	virtual void DrawComplexSurface(FSceneNode* Scene, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) = 0;
	virtual void DrawGouraudPolygon(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer* Span) = 0;
	virtual void DrawTile(FSceneNode* Scene, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
	                      FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FSpanBuffer* Span, FLOAT Z,
	                      FPlane Color, FPlane Fog, DWORD DrawFlags) = 0;
	virtual void Draw3DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) = 0;
	// The engine's: clips the line to the view rectangle and draws the rest with Draw2DLine.
	virtual void Draw2DClippedLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2);
	virtual void Draw2DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) = 0;
	virtual void Draw2DPoint(FSceneNode* Scene, FPlane Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) = 0;
	virtual void ClearZ(FSceneNode* Scene) = 0;
	virtual void PushHit(const BYTE* Data, INT Count) = 0;
	virtual void PopHit(INT Count, UBOOL bForce) = 0;
	virtual void GetStats(TCHAR* Result) = 0;
	virtual void ReadPixels(FColor* Pixels) = 0;
	virtual void EndFlash() = 0;
	// The engine's: fetches the statistics text into LastStats.
	virtual void DrawStats(FSceneNode* Scene);
	virtual void SetSceneNode(FSceneNode* Scene) = 0;
	virtual void PrecacheTexture(FTextureInfo& Info, DWORD PolyFlags) = 0;
	virtual void vtblPad0() {}
	virtual void vtblPad1() {}
	virtual void vtblPad2() {}
	virtual void vtblPad3() {}
	virtual void vtblPad4() {}
	virtual void vtblPad5() {}
	virtual void vtblPad6() {}
	virtual void vtblPad7() {}

	// FExec: the engine's own render-device commands (none); false when not handled.
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	static UClass* StaticClass();

	FString LastStats; // written by DrawStats
};
