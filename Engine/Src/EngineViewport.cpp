/*=============================================================================
	EngineViewport.cpp: the viewport window, its client and viewing actor.
=============================================================================*/

#include "Engine.h"

// Implements the viewport: the constructor stores the requested size and opens a window,
// ResizeViewport changes that window and then the recorded size, and the destructor takes it down.
// The window handle links the three: it stays null when opening failed, and every later resize is
// then refused. The recorded fields change only after Windows has accepted a resize, so a refused
// one leaves size, colour depth and flags as they were and only raises the refusal count.
static const char* ViewportClassName = "KorvennaViewport";

static LRESULT CALLBACK ViewportWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
	return DefWindowProcA(hWnd, Msg, wParam, lParam);
}

// Whether a window of SizeX x SizeY is wider or higher than any mode of the
// display, the current one included (never, where the display lists none).
// Such a window is not asked of the system: some take it and then do not
// come back from backing it (Wine, with a window of 99999 x 99999 pixels).
static UBOOL BeyondTheDisplay(INT SizeX, INT SizeY)
{
	INT MaxX = 0, MaxY = 0;
	DEVMODEA Mode;
	for (DWORD i = 0; i <= 4096; i++)
	{
		memset(&Mode, 0, sizeof(Mode));
		Mode.dmSize = sizeof(Mode);
		if (!EnumDisplaySettingsA(nullptr, i ? i - 1 : ENUM_CURRENT_SETTINGS, &Mode))
		{
			if (i)
				break;
			continue;
		}
		MaxX = Max(MaxX, (INT)Mode.dmPelsWidth);
		MaxY = Max(MaxY, (INT)Mode.dmPelsHeight);
	}
	return (MaxX && SizeX > MaxX) || (MaxY && SizeY > MaxY);
}

// Opens a borderless window, so its client area is the whole window.
static HWND OpenViewportWindow(INT SizeX, INT SizeY)
{
	// WS_CLIPCHILDREN and WS_CLIPSIBLINGS keep drawing in this window off any child or sibling
	// windows; OpenGL on Windows needs both styles on its window.
	const DWORD Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
	// On the first call the class is not registered yet, so this attempt fails and the branch
	// below registers it and tries once more. Later windows succeed here at once.
	HWND hWnd = CreateWindowExA(0, ViewportClassName, "Korvenna", Style, 0, 0, SizeX, SizeY,
		nullptr, nullptr, nullptr, nullptr);
	if (!hWnd)
	{
		// The class is registered once; register it (again, after a platform
		// reset) when the window cannot be made.
		WNDCLASSA Class = {};
		// CS_OWNDC gives each window a private device context that lasts as long as the window, so
		// state set on it, such as the pixel format, is not lost between uses.
		Class.style = CS_OWNDC;
		Class.lpfnWndProc = ViewportWindowProc;
		Class.lpszClassName = ViewportClassName;
		RegisterClassA(&Class);
		// A second failure is not retried; the null handle goes back to the constructor, which
		// logs it.
		hWnd = CreateWindowExA(0, ViewportClassName, "Korvenna", Style, 0, 0, SizeX, SizeY,
			nullptr, nullptr, nullptr, nullptr);
	}
	return hWnd;
}

// Sets only these two defaults; brightness starts at the middle of a 0 to 1 scale.
UClient::UClient()
{
	Brightness = 0.5f;
	MipFactor = 1.f;
}

// Starts as a perspective view 90 degrees wide, with a neutral zoom factor of 1.
AActor::AActor()
{
	FlatViewZoom = 1.f;
	FieldOfView = 90.f;
	ViewMode = VIEWMODE_Perspective;
}

UViewport::UViewport(INT InSizeX, INT InSizeY, INT InColorBytes, UBOOL InFullscreen)
{
	Class = StaticClass();
	SizeX = InSizeX;
	SizeY = InSizeY;
	ColorBytes = InColorBytes;
	Fullscreen = InFullscreen;
	Client = new UClient;
	Actor = new AActor;
	OwnsClientAndActor = 1;
	// A size beyond the display opens the window at the smallest size; the
	// device's resize to the size asked for is then refused.
	hWnd = BeyondTheDisplay(SizeX, SizeY) ? OpenViewportWindow(1, 1) : OpenViewportWindow(SizeX, SizeY);
	if (!hWnd)
		GLog->Logf(NAME_Warning, TEXT("Can't open a viewport window of %ix%i"), SizeX, SizeY);
}

// The window goes first, while the client and actor still exist, because DestroyWindow sends
// messages to the window procedure before it returns.
UViewport::~UViewport()
{
	if (hWnd)
		DestroyWindow(hWnd);
	hWnd = nullptr;
	if (OwnsClientAndActor)
	{
		delete Client;
		delete Actor;
	}
	Client = nullptr;
	Actor = nullptr;
}

UBOOL UViewport::ResizeViewport(DWORD Flags, INT NewX, INT NewY, INT NewColorBytes)
{
	guard(UViewport::ResizeViewport);
	if (RefuseResize || !hWnd)
	{
		RefusedResizeCount++;
		return 0;
	}
	if (NewX <= 0) NewX = SizeX;
	if (NewY <= 0) NewY = SizeY;
	if (BeyondTheDisplay(NewX, NewY))
	{
		GLog->Logf(NAME_Warning, TEXT("A viewport window of %ix%i is beyond the display"), NewX, NewY);
		RefusedResizeCount++;
		return 0;
	}
	if (!SetWindowPos(hWnd, nullptr, 0, 0, NewX, NewY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
	{
		RefusedResizeCount++;
		return 0;
	}
	RECT Rect;
	if (GetClientRect(hWnd, &Rect))
	{
		NewX = Rect.right - Rect.left;
		NewY = Rect.bottom - Rect.top;
	}
	SizeX = NewX;
	SizeY = NewY;
	if (NewColorBytes)
		ColorBytes = NewColorBytes;
	Fullscreen = (Flags & RESIZE_Fullscreen) != 0;
	LastResizeFlags = Flags;
	ResizeCount++;
	return 1;
	unguard;
}

// The class object is built on the first call and shared by every later one, so all viewports
// point to the same UClass.
UClass* UViewport::StaticClass()
{
	static UClass Class(TEXT("Viewport"), TEXT("Engine"), TEXT("System"), UObject::StaticClass(), UObject::StaticClass(), FGuid(),
		0, 0, sizeof(UViewport), nullptr, nullptr);
	return &Class;
}
