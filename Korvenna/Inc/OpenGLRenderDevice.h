/*=============================================================================
	OpenGLRenderDevice.h: the Korvenna OpenGL render device.

	One class with plain member data, plain records and fixed arrays. Its
	member functions live in Src/OpenGL.cpp (registration, construction) and
	in the subsystem folders Src/device, Src/frame, Src/texture, Src/surface.
	Each subsystem keeps its members in its own block below.
=============================================================================*/

#pragma once

#include "Core.h"
#include "Engine.h"
#include "Win32.h"
#include "GLDefs.h"

#include <sstream>

#include "OpenGLFuncs.h"
// Texture cache and upload: the cache entry and containers.

#if defined(_WIN32)
#define KORVENNA_API __declspec(dllexport)
#else
#define KORVENNA_API __attribute__((visibility("default")))
#endif

// Broken invariants go to the engine's critical error with the expression
// text, the device's source-file name and the line.
#define devCheck(expr) \
	do { if (!(expr)) appFailAssert(#expr, "OpenGL", __LINE__); } while (0)

// Diagnostic lines go to the debug stream only while DebugBits bit 0 is set.
#define DEBUGLINE(text) \
	do { if (DebugBits & 1) DebugStream << TEXT("tavok: ") << text << std::endl; } while (0)

/*-----------------------------------------------------------------------------
	Configuration properties, in registration order.
	BOOLP(Name, DefaultOn, Bit): a true default is written as 1 << Bit.
-----------------------------------------------------------------------------*/

#define KV_DEVICE_PROPERTIES(BOOLP, INTP, FLOATP) \
	FLOATP(LODBias, 0.0f) \
	FLOATP(GammaOffset, 0.0f) \
	FLOATP(GammaOffsetRed, 0.0f) \
	FLOATP(GammaOffsetGreen, 0.0f) \
	FLOATP(GammaOffsetBlue, 0.0f) \
	BOOLP(GammaCorrectScreenshots, 0, 1) \
	BOOLP(OneXBlending, 0, 0) \
	INTP(MaxLogUOverV, 8) \
	INTP(MaxLogVOverU, 8) \
	INTP(MinLogTextureSize, 0) \
	INTP(MaxLogTextureSize, 8) \
	BOOLP(UseZTrick, 0, 12) \
	BOOLP(UseBGRATextures, 1, 11) \
	BOOLP(UseMultiTexture, 1, 10) \
	BOOLP(UsePalette, 0, 9) \
	BOOLP(ShareLists, 0, 8) \
	BOOLP(AlwaysMipmap, 0, 7) \
	BOOLP(UsePrecache, 0, 6) \
	BOOLP(UseTrilinear, 0, 5) \
	BOOLP(AutoGenerateMipmaps, 0, 4) \
	BOOLP(UseAlphaPalette, 0, 3) \
	BOOLP(UseS3TC, 0, 2) \
	BOOLP(Use16BitTextures, 0, 1) \
	BOOLP(UseTNT, 0, 0) \
	INTP(MaxAnisotropy, 0) \
	BOOLP(NoMaskedS3TC, 0, 1) \
	BOOLP(NoFiltering, 0, 0) \
	INTP(MaxTMUnits, 0) \
	INTP(RefreshRate, 0) \
	INTP(DetailMax, 0) \
	BOOLP(UseDetailAlpha, 1, 11) \
	BOOLP(DetailClipping, 0, 10) \
	BOOLP(ColorizeDetailTextures, 0, 9) \
	BOOLP(SinglePassFog, 0, 8) \
	BOOLP(SinglePassDetail, 0, 7) \
	BOOLP(BufferClippedActorTris, 1, 6) \
	BOOLP(BufferTileQuads, 0, 5) \
	BOOLP(UseSSE, 1, 4) \
	BOOLP(UseSSE2, 1, 3) \
	BOOLP(UseTexIdPool, 1, 2) \
	BOOLP(UseTexPool, 1, 1) \
	BOOLP(CacheStaticMaps, 0, 0) \
	INTP(DynamicTexIdRecycleLevel, 100) \
	BOOLP(TexDXT1ToDXT3, 0, 4) \
	BOOLP(UseMultiDrawArrays, 0, 3) \
	BOOLP(UseCVA, 0, 2) \
	BOOLP(UseVertexProgram, 0, 1) \
	BOOLP(UseFragmentProgram, 0, 0) \
	INTP(SwapInterval, -1) \
	INTP(FrameRateLimit, 0) \
	BOOLP(SmoothMaskedTextures, 0, 3) \
	BOOLP(MaskedTextureHack, 0, 2) \
	BOOLP(RequestHighResolutionZ, 1, 1) \
	BOOLP(UseAA, 0, 0) \
	INTP(NumAASamples, 0) \
	INTP(AAFilterHint, 0) \
	BOOLP(ZRangeHack, 0, 1) \
	BOOLP(UseTruForm, 0, 0) \
	INTP(TruFormTessellation, 3) \
	INTP(TruFormMinVertices, 0)

/*-----------------------------------------------------------------------------
	FDebugStreamBuf: accumulates wide text; each completed line (a flush)
	goes to the debugger as ANSI and the buffer empties.
-----------------------------------------------------------------------------*/

class FDebugStreamBuf : public std::wstringbuf
{
protected:
	int sync() override;
};

/*-----------------------------------------------------------------------------
	Shared records.
-----------------------------------------------------------------------------*/

enum { KV_MAX_TEX_UNITS = 4 };
// Room for 2000 vertices plus a small margin.
enum { KV_ARRAY_VERTICES = 2016 };

struct FTexCacheEntry;

// What one texture unit has bound, compared by every draw before it binds.
struct FBoundTexUnit
{
	DWORD KeyLow;
	DWORD KeyHigh;
	DWORD NoSmooth;          // poly flags & 0x800 of the last bind
	FTexCacheEntry* Entry;
	FLOAT UMult, VMult;
	FLOAT UPan, VPan;
};

// The watched settings as last applied by SetRes or Lock.
struct FAppliedSettings
{
	UBOOL DetailTexturesEnabled;
	UBOOL OneXBlending;
	INT MaxLogUOverV;
	INT MaxLogVOverU;
	INT MinLogTextureSize;
	INT MaxLogTextureSize;
	UBOOL NoMaskedS3TC;
	UBOOL NoFiltering;
	UBOOL AlwaysMipmap;
	UBOOL UseTrilinear;
	UBOOL Use16BitTextures;
	UBOOL TexDXT1ToDXT3;
	UBOOL AutoGenerateMipmaps;
	INT MaxAnisotropy;
	UBOOL UseTNT;
	UBOOL SmoothMaskedTextures;
	UBOOL MaskedTextureHack;
	FLOAT LODBias;
	UBOOL UsePalette;
	UBOOL UseAlphaPalette;
	UBOOL UseDetailAlpha;
	UBOOL EffectiveSinglePassDetail;
	UBOOL EffectiveUseVertexProgram;
	UBOOL EffectiveUseFragmentProgram;
	UBOOL UseSSE;
	UBOOL UseSSE2;
	UBOOL UseTruForm;
	INT TruFormTessellation;
};

/*-----------------------------------------------------------------------------
	UOpenGLRenderDevice.
-----------------------------------------------------------------------------*/

class KORVENNA_API UOpenGLRenderDevice : public URenderDevice
{
public:
	// Engine-facing life cycle.
	UOpenGLRenderDevice();
	virtual ~UOpenGLRenderDevice();
	static void InternalConstructor(void* X);
	void StaticConstructor();

	// The OpenGL entry points, shared by all devices of the process.
#define GL_PROC(Flag, Ret, Name, Params) static Ret (APIENTRY* Name) Params;
	KV_GL_PROCS(GL_PROC)
#undef GL_PROC

	// One support flag per group: 1 = usable.
#define GL_GROUP(Flag, Name) static BYTE SUPPORTS_##Flag;
	KV_GL_GROUPS(GL_GROUP)
#undef GL_GROUP

	// Module-wide state.
	static HMODULE hModuleGl;
	static HMODULE hModuleGlGdi;
	static INT NumDevices;
	static INT LockCount;

	/*--- Device object and configuration ---------------------------------*/

	UViewport* Viewport;
	HWND m_hWnd;
	HDC m_hDC;
	HGLRC m_hRC;
	UBOOL WasFullscreen;

	struct FDisplayMode { FLOAT Width, Height, BitsPerPixel, RefreshRate; };
	TArray<FDisplayMode> DisplayModes;

	DWORD DebugBits;
	FDebugStreamBuf* DebugStreamBuf;
	std::wostream DebugStream;
	INT Brightness;
	INT DepthBits;
	INT TMUnits;

	UBOOL EffectiveSinglePassDetail;
	UBOOL EffectiveUseVertexProgram;
	UBOOL EffectiveUseFragmentProgram;
	UBOOL SecondaryColorUsable;
	UBOOL BufferActorTris;

	// The configuration properties.
#define BOOLP(Name, DefaultOn, Bit) UBOOL Name;
#define INTP(Name, Default) INT Name;
#define FLOATP(Name, Default) FLOAT Name;
	KV_DEVICE_PROPERTIES(BOOLP, INTP, FLOATP)
#undef BOOLP
#undef INTP
#undef FLOATP

	// Built-in textures.
	GLuint NoTextureName;
	GLuint AlphaTextureName;

	// Program state.
	UBOOL VertexProgramsAllocated;
	UBOOL FragmentProgramsAllocated;

	/*--- Render-device interface ------------------------------------------*/

	// The engine's operations; each subsystem implements its own.
	void ShutdownAfterError() override;
	UBOOL Init(UViewport* InViewport, INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen) override;
	UBOOL SetRes(INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen) override;
	void Exit() override;
	void Flush(UBOOL AllowPrecache) override;
	void Lock(FPlane FlashTint, FPlane FlashAdd, FPlane ScreenFill, DWORD LockMode, BYTE* HitBuffer, INT* HitBufferSize) override;
	void Unlock(UBOOL Present) override;
	void DrawComplexSurface(FSceneNode* Scene, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) override;
	void DrawGouraudPolygon(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer* Span) override;
	void DrawTile(FSceneNode* Scene, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
	              FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FSpanBuffer* Span, FLOAT Z,
	              FPlane Color, FPlane Fog, DWORD DrawFlags) override;
	void Draw3DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override;
	void Draw2DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override;
	void Draw2DPoint(FSceneNode* Scene, FPlane Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) override;
	void ClearZ(FSceneNode* Scene) override;
	void PushHit(const BYTE* Data, INT Count) override;
	void PopHit(INT Count, UBOOL bForce) override;
	void GetStats(TCHAR* Result) override;
	void ReadPixels(FColor* Pixels) override;
	void EndFlash() override;
	void SetSceneNode(FSceneNode* Scene) override;
	void PrecacheTexture(FTextureInfo& Info, DWORD PolyFlags) override;
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	/*--- Shared draw state ------------------------------------------------*/

	// Recorded copies of the GL state that changes often; the setters
	// compare with them and send only differences.
	FBoundTexUnit BoundTextures[KV_MAX_TEX_UNITS];
	DWORD CurrentBlendState;
	DWORD SmoothMaskBits;
	DWORD TexUnitModes[KV_MAX_TEX_UNITS];
	DWORD TexUnitsEnabled;        // bit per unit with GL_TEXTURE_2D enabled
	DWORD TexCoordArraysEnabled;  // bit per unit with its texcoord array enabled
	BYTE EnabledArrays;           // optional arrays enabled now (0x1 colour, 0x2 secondary, 0x4 PN)
	BYTE WantedArrays;            // optional arrays the next buffered draw needs
	UBOOL VertexProgramEnabled;
	UBOOL FragmentProgramEnabled;

	// Batches pending in the shared arrays (only one kind at a time).
	INT ActorVertexCount;
	INT TileVertexCount;
	DWORD BatchPolyFlags;

	// Projection in force.
	UBOOL ZRangeHackActive;
	UBOOL ActorDepthProjection;

	// Frame bookkeeping.
	INT FrameCount;
	UBOOL LastSwapOk;
	FAppliedSettings AppliedSettings;

	// Cycle accumulators of the statistics, zeroed by every Lock.
	DWORD BindCycles, ImageCycles, ComplexCycles, GouraudCycles, TileCycles;

	// The shared vertex arrays: fixed blocks inside the device, each used
	// from its first 64-byte boundary (SetRes points OpenGL at them).
	FLOAT* VertexArray;          // 3 floats per vertex
	FLOAT* NormalArray;          // 3 floats per vertex
	FLOAT* TexCoordArray[KV_MAX_TEX_UNITS]; // 2 floats per vertex
	BYTE* ColorArray;            // 4 bytes, or 8 bytes interleaved primary + secondary
	FLOAT* MapCoordArray;        // 2 floats per vertex
	BYTE VertexArrayStorage[KV_ARRAY_VERTICES * 12 + 64];
	BYTE NormalArrayStorage[KV_ARRAY_VERTICES * 12 + 64];
	BYTE TexCoordArrayStorage[KV_MAX_TEX_UNITS][KV_ARRAY_VERTICES * 8 + 64];
	BYTE ColorArrayStorage[KV_ARRAY_VERTICES * 8 + 64];
	BYTE MapCoordArrayStorage[KV_ARRAY_VERTICES * 8 + 64];

	/*--- Entry points and extensions -------------------------------------*/

	/*--- Window, pixel format, context and display -----------------------*/

	/*--- Settings resolution ---------------------------------------------*/

	/*--- Frame cycle, scene, statistics and hit testing ------------------*/

	/*--- Gamma and screenshots -------------------------------------------*/

	/*--- Meshes, tiles, lines and points ---------------------------------*/

	/*--- Texture cache and upload ----------------------------------------*/

	/*--- Blend and texture-unit state ------------------------------------*/

	/*--- World surfaces and programs -------------------------------------*/

};

extern "C" KORVENNA_API const TCHAR GPackage[];
extern "C" KORVENNA_API UClass autoclassUOpenGLRenderDevice;
