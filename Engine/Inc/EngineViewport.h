/*=============================================================================
	EngineViewport.h: the viewport (a window the device draws into), its
	client and its viewing actor.

	The fields the device reads sit at the engine's 32-bit offsets; the
	padding between them is the engine's own data, unused here.
=============================================================================*/
#pragma once

#include "Core.h"
#include "EngineRecords.h"
#include "SystemWin32.h"

class UClient;
class AActor;
class URenderDevice;

// Flat editor views (AActor::ViewMode), drawn with an orthographic projection.
enum EViewMode
{
	VIEWMODE_Perspective = 5,
	VIEWMODE_OrthoTop    = 13,
	VIEWMODE_OrthoFront  = 14,
	VIEWMODE_OrthoSide   = 15,
};

// ResizeViewport flags.
enum EResizeFlags
{
	RESIZE_Fullscreen = 0x0001,
	RESIZE_Device     = 0x0080, // the render device owns the window's surface
	RESIZE_Windowed   = 0x0100,
};

// The viewport's client: the engine's display settings.
class ENGINE_API UClient : public UObject
{
public:
	UClient();
	BYTE  EngineData0[0x60];   // 0x10 (32-bit)
	FLOAT Brightness;          // 0x70 0..1, 0.5 neutral
	FLOAT MipFactor;
	UBOOL NoLighting;
};

// The viewing actor: camera settings of the view.
class ENGINE_API AActor : public UObject
{
public:
	AActor();
	BYTE  EngineData0[0x2F0];  // 0x010 (32-bit)
	FLOAT FlatViewZoom;        // 0x300 flat views: zoom
	FLOAT FieldOfView;         // 0x304 horizontal, degrees
	BYTE  EngineData1[0x178];  // 0x308
	INT   ViewMode;            // 0x480 EViewMode; 13, 14, 15 are the flat views
};

// One window the render device draws into.
class ENGINE_API UViewport : public UObject
{
public:
	// Opens a window of SizeX x SizeY client pixels through the Win32 layer
	// (RegisterClassA / CreateWindowExA). The viewport owns its client and actor.
	UViewport(INT InSizeX, INT InSizeY, INT InColorBytes = 4, UBOOL InFullscreen = 0);
	~UViewport();

	HWND GetWindow() const { return hWnd; }
	// Resizes the window; false when refused (RefuseResize, or the window failed).
	virtual UBOOL ResizeViewport(DWORD Flags, INT NewX, INT NewY, INT NewColorBytes);
	// Hit testing: the rectangle around a pixel (HitX, HitY) of size Size.
	void SetHitRect(INT Left, INT Top, INT Width, INT Height)
	{
		HitRect.Left = Left; HitRect.Top = Top; HitRect.Width = Width; HitRect.Height = Height;
	}

	static UClass* StaticClass();

	HWND     hWnd;               // 0x10 (32-bit)
	INT      ColorBytes;         // 0x14 2 or 4
	UClient* Client;             // 0x18
	UBOOL    Fullscreen;         // 0x1C
	UBOOL    RefuseResize;       // 0x20 test switch: ResizeViewport answers false
	DWORD    LastResizeFlags;    // 0x24
	INT      ResizeCount;        // 0x28 successful resizes
	INT      RefusedResizeCount; // 0x2C
	AActor*  Actor;              // 0x30 the viewing actor
	URenderDevice* RenDev;       // 0x34 the device drawing into this viewport, if any
	BYTE     EngineData0[0x38];  // 0x38
	INT      SizeX;              // 0x70 window width, pixels
	INT      SizeY;              // 0x74 window height, pixels
	BYTE     EngineData1[0x44];  // 0x78
	struct FHitRect { INT Left, Top, Width, Height; } HitRect; // 0xBC

private:
	UBOOL OwnsClientAndActor;
};

// The engine objects are not standard-layout; their offsets are fixed all the same
// wherever pointers are 4 bytes.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(sizeof(void*) != 4 || sizeof(UObject) == 0x10, "UObject header is 16 bytes");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, Client) == 0x18, "UViewport::Client at 0x18");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, Actor) == 0x30, "UViewport::Actor at 0x30");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, SizeX) == 0x70, "UViewport::SizeX at 0x70");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, SizeY) == 0x74, "UViewport::SizeY at 0x74");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, HitRect) == 0xBC, "UViewport::HitRect at 0xBC");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, HitRect.Top) == 0xC0, "HitRect top at 0xC0");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, HitRect.Width) == 0xC4, "HitRect width at 0xC4");
static_assert(sizeof(void*) != 4 || offsetof(UViewport, HitRect.Height) == 0xC8, "HitRect height at 0xC8");
static_assert(sizeof(void*) != 4 || offsetof(UClient, Brightness) == 0x70, "UClient::Brightness at 0x70");
static_assert(sizeof(void*) != 4 || offsetof(AActor, FlatViewZoom) == 0x300, "AActor::FlatViewZoom at 0x300");
static_assert(sizeof(void*) != 4 || offsetof(AActor, FieldOfView) == 0x304, "AActor::FieldOfView at 0x304");
static_assert(sizeof(void*) != 4 || offsetof(AActor, ViewMode) == 0x480, "AActor::ViewMode at 0x480");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
