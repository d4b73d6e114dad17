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
#include "SystemWin32.h"
#include "GLDefs.h"

#include "DebugStream.h"
#include "GLStateRecord.h"

#include "OpenGLFuncs.h"
// Texture cache and upload: the cache entry and containers.
#include "TextureCache.h"
// Capture of the engine's calls.
#include "CaptureRecorder.h"

#ifndef KORVENNA_API
#if defined(_WIN32)
#define KORVENNA_API __declspec(dllexport)
#else
#define KORVENNA_API __attribute__((visibility("default")))
#endif
#endif

// Broken invariants go to the engine's critical error with the expression
// text, the device's source-file name and the line.
#define devCheck(expr) \
	do { if (!(expr)) appFailAssert(#expr, "OpenGL", __LINE__); } while (0)

// The bits of the DebugBits key.
enum : DWORD
{
	DEBUGBITS_Trace = 0x1,    // diagnostic lines to the debug stream
	DEBUGBITS_GLErrors = 0x2, // the OpenGL error log
};

// Diagnostic lines go to the debug stream only while DEBUGBITS_Trace is set.
#define DEBUGLINE(text)                               \
	do                                                \
	{                                                 \
		if (DebugBits & DEBUGBITS_Trace)              \
			DEBUGTEXT(text << FDebugStream::EndLine); \
	} while (0)
// The same prefix without the bit test or the line end, for the callers
// that test other bits or bring their own line ends.
#define DEBUGTEXT(text)                         \
	do                                          \
	{                                           \
		DebugStream << TEXT("tavok: ") << text; \
	} while (0)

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
	INTP(TruFormMinVertices, 0) \
	BOOLP(FrameGammaFallback, 0, 0) \
	BOOLP(CheckDriverPaths, 1, 0) \
	BOOLP(BatchSurfaces, 0, 0)

/*-----------------------------------------------------------------------------
	Shared records.
-----------------------------------------------------------------------------*/

// Room for a surface of 2000 vertices, the two vertices per polygon (666 at
// most) that detail clipping creates behind them, and a small margin.
enum { KV_ARRAY_VERTICES = 2000 + 2 * 666 + 16 };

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

class KORVENNA_API UOpenGLRenderDevice : public URenderDevice, public FGLStateRecord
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
	FDebugStream DebugStream;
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

	// Each subsystem declares the engine operations it implements in its
	// block below; world surfaces declare theirs here.
	void DrawComplexSurface(FSceneNode* Scene, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) override;

	/*--- Shared draw state ------------------------------------------------*/

	// The recorded GL state is the base FGLStateRecord (GLStateRecord.h).
	BYTE WantedArrays; // ARRAY_ bits the next buffered draw needs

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

	// Whether the current context's driver offers the extension (a whole
	// word of the GL extension string; "GL" always).
	UBOOL FindExt(const ANSICHAR* Name);
	// Fills one table slot unless it is filled already; a missing entry
	// point clears its group's flag.
	static void FindProc(void*& ProcAddress, const ANSICHAR* Name, const ANSICHAR* SupportName, BYTE& Supports, UBOOL AllowWglLookup);
	// Fills the table; with AllowWglLookup (a context is current) it also
	// detects every support flag again.
	void FindProcs(UBOOL AllowWglLookup);
	// True when Word occurs in the blank-separated List as a whole word.
	static UBOOL HasExtensionWord(const ANSICHAR* List, const ANSICHAR* Word);


	/*--- Window, pixel format, context and display -----------------------*/

	// Every device's rendering context, in creation order; the context last
	// made current through MakeCurrent.
	static TArray<HGLRC> AllContexts;
	static HGLRC CurrentContext;

	virtual UBOOL Init(UViewport* InViewport, INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen) override;
	virtual UBOOL SetRes(INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen) override;
	virtual void Exit() override;
	virtual void ShutdownAfterError() override;
	virtual UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	void UnsetRes();
	void MakeCurrent();

	// Keys and console words of the earlier releases, taken as aliases.
	void ApplyEarlierReleaseKeys();
	UBOOL ExecDGL(const TCHAR* Str);
	void ToggleAndReply(UBOOL& Word, UBOOL Allowed, const TCHAR* Reply);
	void ApplyMultiTextureToggle();
	void BasicInit(INT ColorBytes);
	UBOOL AAInit(INT ColorBytes);
	void ShareNewContext();
	void RestoreDesktopGamma();

	// What the multisample probe window found.
	typedef BOOL (APIENTRY* PFNKVCHOOSEPIXELFORMATARB)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
	struct FARBPixelFormatProbe
	{
		INT ColorBytes;
		UBOOL RequestHighResolutionZ;
		PFNKVCHOOSEPIXELFORMATARB ChoosePixelFormatARB;
		UBOOL MultisampleOffered;
	};
	FARBPixelFormatProbe InitARBPixelFormat(INT ColorBytes);
	static LRESULT CALLBACK ProbeWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
	// The classic descriptor both pixel-format paths ask for.
	static void BuildPixelFormatDescriptor(PIXELFORMATDESCRIPTOR& Pfd, INT ColorBytes, UBOOL HighResZ);


	/*--- Settings resolution ---------------------------------------------*/

	// The settings work of SetRes: the debug bits first, the fixed state once
	// the depth bits are known, then the settings resolution.
	void ReadDebugBits();
	void SetResAfterDepthBits();
	void SetResResolveSettings();
	void SetResTextureSizeLimits();
	void SetResArrayPointers();
	void RecordAppliedSettings();
	void DumpSettings();

	// The rules, run by SetRes and again, in this order, by every Lock.
	void RefreshEffectiveSettings();
	void ApplyCapabilityLimits();
	void ApplyUnitLimits();

	// The driver checks of SetRes (CheckDriverPaths): each path the settings
	// enabled is drawn into a corner cell of the back buffer and read back; a
	// path drawn wrong is switched off as if the driver lacked it.
	void CheckDriverPathsAtSetRes();
	INT DriverPathsSwitchedOff;          // by the last SetRes
	DWORD DriverPathsOff;                // which, for the rules (ReapplyDriverChecks)
	void ReapplyDriverChecks();
	INT ProbeTolerance;                  // per channel, from the colour bits
	UBOOL UseTNTAsConfigured;            // before the rules that follow compression
	void DrawProbeQuad(INT Units);
	void ClearProbeCell();
	UBOOL ProbeCellMatches(const TCHAR* Path, const void* ExpectedTexels);
	void UploadProbeTexture(GLuint Name, const void* Texels);
	void SetProbeUnit0Env(GLint Mode);
	UBOOL ProbeUnitMode(const TCHAR* Path, DWORD Mode, GLuint* Names);
	UBOOL ProbeCombine(GLuint* Names);
	UBOOL ProbePalette(GLuint Name);
	UBOOL ProbeCompression(GLuint* Names);
	UBOOL ProbeVertexProgram(GLuint Name);
	UBOOL ProbeFragmentProgram(GLuint Name);
	UBOOL ProbeArrays(UBOOL Multi);

	// Processor tests: the instruction runs under a guard for an illegal
	// instruction, so a system that does not save SSE state reports false.
	static UBOOL CpuHasCPUID();
	static UBOOL CpuHasSSE();
	static UBOOL CpuHasSSE2();
	// AVX2 in the processor (CPUID) and its registers saved by the system (XGETBV).
	static UBOOL CpuHasAVX2();
	// Runs Probe under that guard; false when it raised an illegal instruction.
	static UBOOL RunInstructionProbe(void (*Probe)());


	/*--- Frame cycle, scene, statistics and hit testing ------------------*/

	// Statistics clock: a timed section subtracts the cycle counter at entry
	// and adds (counter - 34) at exit, the 34 paying for the reading itself.
	// The counter is read only while GTimestamp is set; arithmetic wraps.
	static inline void ClockStart(DWORD& Acc) { if (GTimestamp) Acc -= appCycles(); }
	static inline void ClockStop(DWORD& Acc) { if (GTimestamp) Acc += appCycles() - 34; }

	// Frame state.
	INT ZTrickPhase;             // half of the depth range the Z trick uses
	UBOOL ZTrickDepthKept;       // the depth buffer holds what the last Z-trick frame left
	FPlane FlashTint, FlashAdd;  // Lock's arguments, read by EndFlash
	BYTE* HitBuffer;             // non-null: this frame is hit-tested
	INT* HitBufferSize;
	TArray<GLuint> SelectBuffer; // OpenGL selection buffer, made once
	// The hit records on the name stack this frame, by the names each took,
	// so that PopHit removes what its PushHit pushed even when a record was
	// cut or dropped to fit the stack.
	enum { KV_MAX_HIT_NAMES = 256 };
	INT HitNameStackMax;         // names the stack holds this frame
	INT HitNamesPushed;
	INT HitRecordCount;
	INT HitRecordsDropped;       // records pushed while the stack was full
	INT HitRecordNames[KV_MAX_HIT_NAMES];
	FTime FrameRateMark;         // time of the last frame-rate measurement

	// Values Lock derives once per frame for the drawing routines.
	INT ActorBufferMaxPoints;
	FLOAT DetailGrey[4];         // red, green, blue; alpha set by the fragment-program dual pass
	DWORD DetailGreyPacked;      // the same as bytes R, G, B in memory order
	UBOOL MaskedTextureHackOn;   // the masked-texture hack flag

	// Routine slots of the complex-surface routines, chosen by every Lock.
	typedef void (UOpenGLRenderDevice::*FPassSetupRoutine)();
	typedef void (UOpenGLRenderDevice::*FDualPassSetupRoutine)(FTextureInfo& Detail);
	typedef DWORD (UOpenGLRenderDevice::*FNearMaskRoutine)(FLOAT Distance);
	FPassSetupRoutine PassSetupSlot;
	FDualPassSetupRoutine DualPassSetupSlot;
	FNearMaskRoutine NearMaskSlot;

	// Per-scene values written by SetSceneNode.
	FLOAT Aspect;                // ViewHeightF / ViewWidthF
	FLOAT TanHalfFov;
	FLOAT PixelScaleX, PixelScaleY; // camera-space size of a pixel at depth 1

	// Engine-facing frame operations.
	virtual void Lock(FPlane InFlashTint, FPlane InFlashAdd, FPlane ScreenFill, DWORD LockMode, BYTE* InHitBuffer, INT* InHitBufferSize) override;
	virtual void Unlock(UBOOL Present) override;
	virtual void Flush(UBOOL AllowPrecache) override;
	virtual void ClearZ(FSceneNode* Scene) override;
	virtual void EndFlash() override;
	virtual void SetSceneNode(FSceneNode* Scene) override;
	virtual void GetStats(TCHAR* Result) override;
	virtual void PushHit(const BYTE* Data, INT Count) override;
	virtual void PopHit(INT Count, UBOOL bForce) override;

	// Steps shared by the drawing operations.
	void CheckGLError(const TCHAR* Context);
	void FlushBufferedPrimitives();
	void RestoreBaseState();
	void RestoreBaseStateNoProjection(); // RestoreBaseState but the projection
	void RestoreProgramsAndUnits();      // programs off, units back to unit 0
	void LoadPerspective(UBOOL ActorScale);
	void LoadOrthographic();

	// Parts of Lock and Unlock.
	UBOOL LockCheckSettings();
	void LockChooseRoutines();
	void ReadBackHits();
	FTime FrameClock();
	void LimitFrameRate();

	/*--- Gamma and screenshots -------------------------------------------*/

	UBOOL GammaSet;                      // the last SetDeviceGammaRamp succeeded
	FLOAT CurrentGamma;                  // brightness + GammaOffset of that ramp
	static _WORD SavedDesktopRamp[768];  // red, green, blue; 256 words each
	static UBOOL DesktopRampPending;     // the desktop ramp is still to be saved
	static UBOOL DesktopRampSaved;       // SavedDesktopRamp is valid

	void SetGamma(FLOAT InBrightness);
	void BuildGammaRamp(FLOAT RedGamma, FLOAT GreenGamma, FLOAT BlueGamma, INT Offset, _WORD* Ramp);
	void BuildGammaTable(FLOAT RedGamma, FLOAT GreenGamma, FLOAT BlueGamma, INT Offset, BYTE* Table);
	virtual void ReadPixels(FColor* Pixels) override;

	// Brightness applied to the finished frame where the display's ramp
	// cannot be set (FrameGammaFallback): the same curve as the ramp, per
	// channel, through the GL pixel maps or a fragment program.
	UBOOL FrameGammaActive;              // SetGamma failed with the fallback on
	BYTE FrameGammaTable[768];           // the ramp's curve in bytes, red first
	GLuint FrameGammaTexture;            // the frame copy (power-of-two size)
	INT FrameGammaTextureSize[2];
	INT FrameGammaSizeLimit;             // the largest power of two within the driver's texture limit; 0 until queried
	GLuint FrameGammaLookupTexture;      // 256 x 1, the table as RGB texels
	UBOOL FrameGammaLookupStale;         // the table changed since the lookup texture got it
	GLuint FrameGammaProgram;            // 0 when the pixel maps are used
	UBOOL FrameGammaProgramTried;
	void ApplyFrameGamma();
	void CreateFrameGammaObjects(INT Width, INT Height);
	void DeleteFrameGammaObjects();


	/*--- Meshes, tiles, lines and points ---------------------------------*/

	// Appends one triangle (three vertex pointers) to the actor batch.
	typedef void (UOpenGLRenderDevice::*FActorTriRoutine)(FMeshVertex** Pts);
	FActorTriRoutine ActorTriPlainSlot;   // vertices without colour (modulated)
	FActorTriRoutine ActorTriColorSlot;   // vertices with colour
	FActorTriRoutine ActorTriFogSlot;     // colour plus fog through the secondary colour
	FActorTriRoutine CurrentActorTriRoutine; // the pending batch's routine, none after Lock
	UBOOL BatchActorScale;                // the batch is drawn with the actor depth scale

	// Meshes.
	void DrawGouraudPolygon(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer* Span) override;
	void DrawGouraudPolygonOld(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer* Span);
	void FlushActorTris();
	void BufferFanRest(FMeshVertex** Pts, INT PointTotal);
	void ChooseActorTriRoutines();   // Lock, once per frame
	void SetupTruForm();
	void SetTruFormLevel();
	void BufferTriPlain(FMeshVertex** Pts);
	void BufferTriColor(FMeshVertex** Pts);
	void BufferTriColor_SSE(FMeshVertex** Pts);
	void BufferTriColor_SSE2(FMeshVertex** Pts);
	void BufferTriFog(FMeshVertex** Pts);
	void BufferTriFog_SSE(FMeshVertex** Pts);
	void BufferTriFog_SSE2(FMeshVertex** Pts);
	void BufferTriTruForm(FMeshVertex** Pts);
	// One buffered vertex in the batch's colour mode with the scalar colour rule.
	void BufferActorVertex(INT Index, const FMeshVertex& V);

	// Fog on meshes: the fog bit without translucency or modulation.
	static UBOOL IsFogged(DWORD DrawFlags) { return (DrawFlags & (PF_RenderFog | PF_Translucent | PF_Modulated)) == PF_RenderFog; }
	// The colour arrays a batch wants: none, drawn white, for modulated
	// polygons; otherwise Unmodulated.
	void WantColourArrays(DWORD DrawFlags, BYTE Unmodulated)
	{
		if (DrawFlags & PF_Modulated)
		{
			glColor3f(1.f, 1.f, 1.f);
			WantedArrays = 0;
		}
		else
			WantedArrays = Unmodulated;
	}

	// Tiles.
	void DrawTile(FSceneNode* Scene, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
	              FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FSpanBuffer* Span, FLOAT Z,
	              FPlane Color, FPlane Fog, DWORD DrawFlags) override;
	void FlushTileQuads();
	// Premultiplied-alpha rule and blend state of a tile.
	void SetTileBlendState(const FTextureInfo& Info, DWORD DrawFlags);

	// Lines and points.
	void Draw2DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override;
	void Draw3DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override;
	void Draw2DPoint(FSceneNode* Scene, FPlane Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) override;

	/*--- Texture cache and upload ----------------------------------------*/

	// The cache containers in use: the device's own, or the module-wide set
	// when ShareLists was on at Init. The node free list is always our own.
	FTexCacheContainers OwnTexCache;
	FTexCacheContainers* TexCache = &OwnTexCache;
	FTexCacheNode* TexNodeFreeList = nullptr;
	static FTexCacheContainers& SharedTexCache();

	// Conversion inputs (read by the Convert routines) and their output space.
	BYTE* ConvertTarget = nullptr;
	INT ConvertWidth = 0, ConvertHeight = 0; // the GL level being produced
	INT ConvertExtra = 0;                    // halvings beyond the last engine level
	FTexCacheEntry* ConvertEntry = nullptr;
	FColor* ConvertPalette = nullptr;
	// Whether the processor and the system run AVX2, found by SetRes: the
	// conversions take their AVX2 forms where UseSSE2 allows SSE2 as well.
	UBOOL ConvertAVX2 = 0;
	// The conversions' output for levels up to UPLOAD_SCRATCH_BYTES, used
	// from its first 64-byte boundary (UploadBuffer): the device object
	// itself is not allocated on one, and stores across cache lines cost twice.
	enum { UPLOAD_SCRATCH_BYTES = 16384 };
	BYTE UploadScratch[UPLOAD_SCRATCH_BYTES + 64];
	BYTE* UploadBuffer() { return UploadScratch + (64 - (size_t)UploadScratch % 64) % 64; }

	// The two-word bind key and upload flags of a texture drawn with PolyFlags.
	void BindKeyForTexture(const FTextureInfo& Info, DWORD PolyFlags, DWORD& KeyLow, DWORD& KeyHigh, DWORD& UploadFlags) const;
	// What every draw calls to bind Info on Unit (which must be the active
	// unit): key, binding test, and SetTexture only when needed. Copies pan.
	void BindTexture(INT Unit, FTextureInfo& Info, DWORD PolyFlags);
	void SetTexture(FBoundTexUnit& UnitRecord, FTextureInfo& Info, DWORD UploadFlags);
	virtual void PrecacheTexture(FTextureInfo& Info, DWORD PolyFlags) override;
	void ScanForOldTextures();
	// Empties the cache (every name goes in one glDeleteTextures) and makes
	// every unit forget its binding; asks for precaching when allowed.
	void FlushTextureCache(UBOOL PrecacheAllowed);
	// The last Exit: frees the nodes left in the module-wide containers.
	void EmptySharedTextureCache();
	// Init: the device's own cache containers, or the module-wide ones
	// with ShareLists.
	void ChooseTextureCache();
	// Exit and the destructor: this device no longer draws from the
	// module-wide containers.
	void LeaveSharedTextureCache();

	// Cache internals.
	FTexCacheNode* NewTexCacheNode();
	void FreeTexCacheNode(FTexCacheNode* Node);
	void CheckTextureRecord(const FTextureInfo& Info) const;
	void CheckTextureLevels(const FTexCacheEntry& Entry, const FTextureInfo& Info, INT Last) const;
	void ChooseTexFormat(FTexCacheEntry& Entry, FTextureInfo& Info, DWORD UploadFlags);
	void SendTexFilters(FTexCacheEntry& Entry, BYTE Wanted);

	// The steps of SetTexture (Upload.cpp).
	FTexCacheEntry* FindOrCreateTexEntry(DWORD KeyLow, DWORD KeyHigh, FTextureInfo& Info, DWORD UploadFlags, BYTE NoSmooth, UBOOL& Hit, UBOOL& SubImage);
	void StartTexEntry(FTexCacheEntry& E, BYTE Kind, BYTE Bucket, BYTE NoSmooth);
	UBOOL TakePooledTexStorage(FTexCacheEntry& E);
	BYTE TexFilterWord(UBOOL HasMips, UBOOL NoSmooth) const;
	void SendNewTexFilters(FTexCacheEntry& E, UBOOL Single, UBOOL AutoMips, BYTE NoSmooth);
	void UploadTexLevels(FTexCacheEntry& E, FTextureInfo& Info, DWORD UploadFlags, BYTE NoSmooth, UBOOL NewEntry, UBOOL SubImage);
	const void* ConvertTexLevel(FTexCacheEntry& E, FMipLevel* Mip, INT Level, INT Extra, BYTE* Scratch);
	void UploadTexLevel(FTexCacheEntry& E, INT Level, INT W, INT H, const void* Data);

	// Texel conversions (Convert.cpp).
	void ConvertDXT1_DXT3(FMipLevel* Mip, INT Level);
	void ConvertP8_P8(FMipLevel* Mip, INT Level);
	void ConvertP8_P8_Stride(FMipLevel* Mip, INT Level);
	void ConvertP8_RGBA8888(FMipLevel* Mip, INT Level);
	void ConvertP8_RGBA8888_Stride(FMipLevel* Mip, INT Level);
	void ConvertBGRA7777(FMipLevel* Mip, INT Level);
	void ConvertBGRA7777_Clamp(FMipLevel* Mip, INT Level);
	void ConvertBGRA7777_Swizzle(FMipLevel* Mip, INT Level);


	/*--- The recorded GL state: its setters -------------------------------*/

	// The records are FGLStateRecord (GLStateRecord.h); each setter below
	// writes its record with the GL call it sends.

	// The state SetRes leaves: every call of it with its record beside it.
	void SetKnownState();

	// The poly flags a blend-state word keeps.
	static constexpr DWORD BLEND_StateBits = PF_Invisible | PF_Masked | PF_Translucent | PF_Modulated | PF_Highlighted | PF_Occlude;
	// The device's own bit in the flags it hands to SetTexture: a 16-bit
	// internal format is wanted. Stripped from the engine's flags.
	static constexpr DWORD UPLOAD_16BitRequest = 0x01000000;
	// Poly flags -> blend-state word.
	static DWORD BlendStateForPolyFlags(DWORD PolyFlags)
	{
		DWORD State;
		if (!(PolyFlags & (PF_Translucent | PF_Modulated)))
			State = PolyFlags | PF_Occlude;
		else if (PolyFlags & PF_Translucent)
			State = PolyFlags & ~(DWORD)PF_Masked;
		else
			State = PolyFlags;
		return State & BLEND_StateBits;
	}
	void ApplyBlendState(DWORD State);
	// The blend word, sent only when it differs from the recorded one.
	void SetBlendState(DWORD State) { if (State != CurrentBlendState) ApplyBlendState(State); }
	// The blend factors and the current colour, sent only when they differ
	// from what was last sent (BlendState.cpp).
	void SetBlendFunc(GLenum Src, GLenum Dst);
	void SetColor3f(FLOAT R, FLOAT G, FLOAT B);
	void ForgetColor() { CurrentColorKnown = 0; }
	void SetTexEnv(INT Unit, DWORD Mode);
	// One environment value of the active unit, sent only when it differs
	// from the one recorded; the scale is sent as a float.
	void SetUnitEnv(INT Unit, GLenum Name, GLint Value) { SetUnitEnvAt(Unit, UnitEnvIndex(Name), Name, Value); }
	void SetUnitEnvAt(INT Unit, INT Index, GLenum Name, GLint Value);
	void ForgetUnitEnv() { for (INT i = 0; i < KV_MAX_TEX_UNITS; i++) UnitEnvKnown[i] = 0; }
	void ResetTexUnitModes();
	void InitCombineSources(INT UnitCount);
	void ApplyLODBias(INT UnitCount);
	void InitNoTexture();
	void InitAlphaTexture();
	void SetNoTexture(INT Unit);
	// The white no-texture on Unit unless it holds it already (its reserved key).
	void BindNoTexture(INT Unit)
	{
		if (!BoundTextures[Unit].HoldsNoTexture())
			SetNoTexture(Unit);
	}
	void SetAlphaTexture(INT Unit);
	// The alpha ramp on Unit unless it holds it already (its reserved key).
	void BindAlphaTexture(INT Unit)
	{
		if (!BoundTextures[Unit].HoldsAlphaTexture())
			SetAlphaTexture(Unit);
	}
	void BindBuiltinTexture(INT Unit, GLuint Name, DWORD KeyLow);

	// The active unit and the client unit, sent as asked and recorded.
	void SendActiveUnit(INT Unit)
	{
		glActiveTextureARB(GL_TEXTURE0_ARB + Unit);
		ActiveUnit = Unit;
	}
	void SendClientUnit(INT Unit)
	{
		glClientActiveTextureARB(GL_TEXTURE0_ARB + Unit);
		ClientUnit = Unit;
	}
	// Unit 0 active again; a driver without multitexturing has no other.
	void SelectTexUnit0()
	{
		if (SUPPORTS_GL_ARB_multitexture)
			SendActiveUnit(0);
	}
	// The client unit for array calls. A driver without multitexturing has
	// unit 0 only, always selected, and may lack the entry point.
	void SelectClientUnit(INT Unit)
	{
		if (SUPPORTS_GL_ARB_multitexture)
			SendClientUnit(Unit);
	}
	// Unit 0's coordinate array on, selecting client unit 0 where it was off.
	void EnableTexCoordArray0()
	{
		if (!(TexCoordArraysEnabled & 1))
		{
			SelectClientUnit(0);
			glEnableClientState(GL_TEXTURE_COORD_ARRAY);
			TexCoordArraysEnabled |= 1;
			ClientUnitMoved = 0;
		}
	}
	// The optional arrays (ARRAY_ bits) brought to Wanted: only the bits
	// that differ are touched, in the order normals, secondary, colour.
	void SetOptionalArrays(BYTE Wanted);
	// A program target on, Name bound; each sent only when it differs from
	// the record.
	static void BindProgram(GLenum Target, UBOOL& Enabled, GLuint& Bound, GLuint Name)
	{
		if (!Enabled)
		{
			glEnable(Target);
			Enabled = 1;
		}
		if (Bound != Name)
		{
			glBindProgramARB(Target, Name);
			Bound = Name;
		}
	}
	static void DisableProgram(GLenum Target, UBOOL& Enabled)
	{
		if (Enabled)
		{
			glDisable(Target);
			Enabled = 0;
		}
	}


	/*--- World surfaces and programs -------------------------------------*/

	// The program texts (ASCII, each line ended by a line feed).
	enum { KV_NUM_VERTEX_PROGRAMS = 9, KV_NUM_FRAGMENT_PROGRAMS = 4 };
	struct FProgramText { const ANSICHAR* Text; INT Length; const TCHAR* Description; };
	static const FProgramText VertexProgramTexts[KV_NUM_VERTEX_PROGRAMS];   // V1 to V9
	static const FProgramText FragmentProgramTexts[KV_NUM_FRAGMENT_PROGRAMS]; // F1 to F4
	// Indices into the tables of texts and names.
	enum
	{
		VP_Single, VP_Dual, VP_Triple, VP_Quad, VP_DetailAlpha, VP_DualDetail,
		VP_SingleWithPos, VP_TripleWithPos, VP_Default,
	};
	enum { FP_Detail, FP_DetailTwoLayer, FP_DualDetail, FP_DualDetailTwoLayer };

	// The program names (VertexProgramsAllocated and FragmentProgramsAllocated
	// are declared above; enables and bindings are in FGLStateRecord).
	GLuint VertexProgramNames[KV_NUM_VERTEX_PROGRAMS]; // V1 to V4 form one block
	GLuint FragmentProgramNames[KV_NUM_FRAGMENT_PROGRAMS];

	void AllocateVertexPrograms();
	void FreeVertexPrograms();
	void AllocateFragmentPrograms();
	void FreeFragmentPrograms();
	UBOOL LoadVertexProgram(GLuint Name, const FProgramText& Program);
	UBOOL LoadFragmentProgram(GLuint Name, const FProgramText& Program);
	UBOOL LoadProgram(GLenum Target, GLuint Name, const FProgramText& Program);
	UBOOL LoadVertexPrograms();
	UBOOL LoadFragmentPrograms();
	void InitVertexPrograms();
	void ShutdownVertexPrograms();
	void InitFragmentPrograms();
	void ShutdownFragmentPrograms();

	/*--- Complex surfaces ------------------------------------------------*/

	// One pending layer of the current surface; entry k goes to unit k.
	struct RenderPass
	{
		FTextureInfo* Info;
		DWORD PassFlags;   // entry 0: the pass's blend; others: their unit's mode
		FLOAT PanBias;     // 0, or -0.5 for light, macro and fog maps
	};
	RenderPass RenderPasses[KV_MAX_TEX_UNITS];
	INT NumRenderPasses;
	INT MaxRenderPasses;          // pending layers are drawn when this many
	UBOOL SurfaceMasked;
	UBOOL SurfacePassDrawn;
	FLOAT MapBaseU, MapBaseV;

	// The current surface's polygons in the shared arrays. Start and count
	// are handed to glMultiDrawArraysEXT as they are.
	enum { KV_MAX_SURFACE_VERTS = 2000, KV_MAX_SURFACE_POLYS = 666 };
	INT NumSurfaceVerts;
	INT NumSurfacePolys;
	GLint SurfacePolyStart[KV_MAX_SURFACE_POLYS];
	GLsizei SurfacePolyCount[KV_MAX_SURFACE_POLYS];
	DWORD SurfacePolyNearMask[KV_MAX_SURFACE_POLYS];

	INT BufferComplexSurfaceGeometry(FSurfaceGeometry& Geometry);
	INT BufferComplexSurfaceGeometry_VP(FSurfaceGeometry& Geometry);
	// Appends a layer; draws the pending ones when the pass is full.
	void AddRenderPass(FTextureInfo* Info, DWORD PassFlags, FLOAT PanBias);
	void DrawSelectionOutline(FSurfaceGeometry& Geometry);
	DWORD BuildNearMasks(FLOAT Distance);

	void RenderPassesExec();
	void DrawSurfacePolys();     // the draw step shared by every pass
	void RenderPassesSetup();
	void RenderPassesSetup_SSE();
	void RenderPassesSetup_VP();
	void DisableTexCoordArraysFrom(INT FirstUnit);

	// Building blocks of the pass set-up routines.
	void SetPassBlend();                                   // blend from entry 0
	void ActivatePassUnit(INT Unit, UBOOL ClientArray);
	void EnablePassUnit(INT Unit, UBOOL ClientArray);    // unit > 0 active, texturing on
	void SetPassUnitMode(INT Unit, DWORD PassFlags);       // active unit > 0
	// The unit-mode word of a layer on a unit above 0: light and macro maps
	// modulate the units below, fog maps add over them; a layer without
	// either asks for modulation.
	static DWORD PassUnitMode(DWORD PassFlags)
	{
		DWORD Mode = PassFlags & (PF_RenderFog | PF_Highlighted | TEXENV_Interpolate | PF_Modulated);
		if (!(Mode & (PF_Highlighted | TEXENV_Interpolate | PF_Modulated)))
			Mode |= PF_Modulated;
		return Mode;
	}
	void BindPassTexture(INT Unit, FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias);
	void DisablePassUnitsFrom(INT FirstUnit, UBOOL ClientArrays);
	void SelectClientUnit0();                              // after client-unit changes
	void WritePassTexCoords(INT Unit);                     // one vertex at a time
	void WritePassTexCoords_SSE(INT Unit);                 // two vertices at a time
	void ArrayPassesSetup(void (UOpenGLRenderDevice::*Write)(INT));
	void SetPassTexInfo(INT Unit, INT Attribute);          // glVertexAttrib4fARB of the unit
	void SetUpPassUnits(UBOOL ClientArrays, UBOOL TexInfo); // every pending layer on its unit
	void EndProgramUnits(INT FirstUnused);                  // clean-up after a vertex-program set-up
	// With BatchSurfaces the light and fog maps of surfaces live in shared
	// atlas pages (Src/texture/MapAtlas.cpp); the current surface's two,
	// for BindPassTexture to tell them from its other layers.
	FTextureInfo* SurfaceLightMap;
	FTextureInfo* SurfaceFogMap;
	struct FMapAtlas* MapAtlas; // allocated at the first map it takes
	UBOOL BindAtlasMap(INT Unit, FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias);
	void UploadAtlasMap(struct FMapAtlasSlot& Slot, FTexCacheEntry& E, FTextureInfo& Info);
	UBOOL PlaceAtlasMap(struct FMapAtlasSlot& Slot);
	void FlushMapAtlas(); // deletes the pages, forgets every map
	void FreeMapAtlas();
	// The page that holds Info drawn as a surface's map, without a GL call
	// (SurfaceBatch.cpp): MAPPEEK_ as the answer.
	INT PeekAtlasMap(FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias, struct FSurfaceBatchUnit& Unit);
	void BindSurfaceVertexProgram(GLuint Name) { BindProgram(GL_VERTEX_PROGRAM_ARB, VertexProgramEnabled, BoundVertexProgram, Name); }
	void DisableFragmentProgram() { DisableProgram(GL_FRAGMENT_PROGRAM_ARB, FragmentProgramEnabled); }

	// With BatchSurfaces, runs of one-pass opaque surfaces are held in a
	// store (SurfaceBatch.cpp), grouped by their draw state, and each group
	// drawn at once before any other operation. Made by SetRes.
	struct FSurfaceBatch* SurfaceBatch;
	UBOOL SurfaceStretchOpen; // the store holds surfaces not yet drawn
	UBOOL SurfaceBatchPending() const { return SurfaceStretchOpen; }
	void BindHeldUnit(INT Unit, const struct FSurfaceBatchUnit& Held);
	// Draws what the store holds; Timed: outside DrawComplexSurface's clock.
	void FlushSurfaceBatch(UBOOL Timed);
	// The store's pending surfaces drawn first, where any are held.
	void EndSurfaceStretch()
	{
		if (SurfaceBatchPending())
			FlushSurfaceBatch(1);
	}
	// Holds the current surface (its geometry in the shared arrays) when
	// it can wait; false when it must be drawn now.
	UBOOL HoldSurface(FSurfaceDraw& Surface);
	void PrepareSurfaceBatch(); // SetRes
	void FreeSurfaceBatch();
	// The cache entry of a key without making one, for a draw that waits.
	FTexCacheEntry* FindTexEntry(DWORD KeyLow, DWORD KeyHigh);
	void FlushActorAndTileBatches();

	/*--- Detail textures -------------------------------------------------*/

	// Vertices nearer than this get detail; its reciprocal turns depth into
	// the fade coordinate.
	static constexpr FLOAT DetailDistance = 380.0f;
	static constexpr FLOAT DetailDistanceReciprocal = 0.002631579f;
	// Unit mode: texture and primary colour mixed by the previous alpha.
	// (A word, not an enum: unit-mode words mix it with the PF_ flags.)
	static constexpr DWORD TEXENV_Interpolate = 0x01000000;

	// Created clip vertices go from NumSurfaceVerts up to this index.
	enum { KV_DETAIL_VERTEX_CAPACITY = KV_MAX_SURFACE_VERTS + 2 * KV_MAX_SURFACE_POLYS };

	DWORD BuildNearMasks_SSE2(FLOAT Distance);

	// The separate detail passes.
	void DrawDetailTexture(FTextureInfo& Detail, INT StartVertex, UBOOL Clip);
	void DrawDetailTexture_VP(FTextureInfo& Detail);
	void DrawDetailTexture_FP(FTextureInfo& Detail);
	// Cuts polygon Poly at depth D and draws its near part; false (nothing
	// drawn) when the vertices it creates would not fit the arrays.
	UBOOL DrawClippedDetailPolygon(INT Poly, DWORD Mask, FLOAT D, FLOAT R, FLOAT MultU, FLOAT MultV, INT& Next);
	// Whether polygon Poly takes part in a detail pass: some point near, or
	// 32 points or more, whose mask may have lost points (drawn whole).
	UBOOL DetailPolyWanted(INT Poly) const
	{
		return SurfacePolyNearMask[Poly] != 0 || SurfacePolyCount[Poly] >= 32;
	}
	void BindSurfaceFragmentProgram(GLuint Name) { BindProgram(GL_FRAGMENT_PROGRAM_ARB, FragmentProgramEnabled, BoundFragmentProgram, Name); }
	// The wanted polygons of the surface, each with glDrawArrays.
	void DrawDetailPolys();
	// Programmed detail on unit 1 over the alpha ramp on unit 0 (attribute 9).
	void SetUpProgrammedDetailUnits(FTextureInfo& Detail);
	// The ramp on unit 0, the detail texture interpolated on unit 1.
	void SetUpDetailRampUnits(FTextureInfo& Detail, UBOOL ClientArray);

	// Two pending layers and the detail texture in one pass.
	void RenderPassesExec_DualTextureAndDetailTexture(FTextureInfo& Detail);
	void RenderPassesSetup_DualTextureAndDetailTexture(FTextureInfo& Detail);
	void RenderPassesSetup_DualTextureAndDetailTexture_SSE(FTextureInfo& Detail);
	void RenderPassesSetup_DualTextureAndDetailTexture_VP(FTextureInfo& Detail);
	void RenderPassesSetup_DualTextureAndDetailTexture_FP(FTextureInfo& Detail);
	// What the scalar and SSE dual set-ups share: everything but the
	// coordinates of units 1 to 3.
	void DualDetailUnitsSetup(FTextureInfo& Detail);
	// Unit 0's fade coordinate (z / 380, 0.5) for every surface vertex.
	void WriteDetailDepthCoords();

	/*--- Capture ----------------------------------------------------------*/

	// The recorder while a capture is asked for or running, else none.
	FCaptureRecorder* Capture = nullptr;
	// "DGL CAPTURE [N] [FILE]".
	UBOOL ExecCapture(const TCHAR* Str);
};

extern "C" KORVENNA_API const TCHAR GPackage[];
extern "C" KORVENNA_API UClass autoclassUOpenGLRenderDevice;
