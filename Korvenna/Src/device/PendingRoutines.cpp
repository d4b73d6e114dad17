/*=============================================================================
	PendingRoutines.cpp: temporary empty bodies for routines whose real
	versions are still being written, each marked with its owner. Empty once
	every subsystem has landed.
=============================================================================*/

#include "OpenGLRenderDevice.h"

// Engine-facing operations not built yet raise a critical error naming
// themselves rather than pretend to work.
#define KV_PENDING(Ret, Name, Params) \
	Ret UOpenGLRenderDevice::Name Params { appErrorf(TEXT("UOpenGLRenderDevice::%s is not available in this build"), TEXT(#Name)); }

KV_PENDING(void, ShutdownAfterError, ())
KV_PENDING(UBOOL, Init, (UViewport*, INT, INT, INT, UBOOL))
KV_PENDING(UBOOL, SetRes, (INT, INT, INT, UBOOL))
KV_PENDING(void, Exit, ())
KV_PENDING(UBOOL, Exec, (const TCHAR*, FOutputDevice&))
KV_PENDING(void, Flush, (UBOOL))
KV_PENDING(void, Lock, (FPlane, FPlane, FPlane, DWORD, BYTE*, INT*))
KV_PENDING(void, Unlock, (UBOOL))
KV_PENDING(void, ClearZ, (FSceneNode*))
KV_PENDING(void, EndFlash, ())
KV_PENDING(void, SetSceneNode, (FSceneNode*))
KV_PENDING(void, PushHit, (const BYTE*, INT))
KV_PENDING(void, PopHit, (INT, UBOOL))
KV_PENDING(void, GetStats, (TCHAR*))
KV_PENDING(void, ReadPixels, (FColor*))
KV_PENDING(void, PrecacheTexture, (FTextureInfo&, DWORD))
KV_PENDING(void, DrawGouraudPolygon, (FSceneNode*, FTextureInfo&, FMeshVertex**, INT, DWORD, FSpanBuffer*))
KV_PENDING(void, DrawTile, (FSceneNode*, FTextureInfo&, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FSpanBuffer*, FLOAT, FPlane, FPlane, DWORD))
KV_PENDING(void, Draw3DLine, (FSceneNode*, FPlane, DWORD, FVector, FVector))
KV_PENDING(void, Draw2DLine, (FSceneNode*, FPlane, DWORD, FVector, FVector))
KV_PENDING(void, Draw2DPoint, (FSceneNode*, FPlane, DWORD, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT))
KV_PENDING(void, DrawComplexSurface, (FSceneNode*, FSurfaceDraw&, FSurfaceGeometry&))
