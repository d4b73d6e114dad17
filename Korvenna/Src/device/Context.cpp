/*=============================================================================
	Context.cpp: the window, display modes, pixel format and rendering
	context of a device: Init, SetRes, UnsetRes, MakeCurrent, the two
	pixel-format paths, Exit and ShutdownAfterError.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <string.h>

// The contexts of all devices, in order of creation; ShareNewContext takes the first as the source
// of shared objects.
TArray<HGLRC> UOpenGLRenderDevice::AllContexts;
// The context last made current through MakeCurrent, shared by all devices. Code that changes the
// current context by calling WGL directly has to set this to null, or MakeCurrent would skip a
// switch that is needed.
HGLRC UOpenGLRenderDevice::CurrentContext = nullptr;

// WGL extension functions fetched where they are used and not kept.
typedef const char* (APIENTRY* PFNKVGETEXTENSIONSSTRINGARB)(HDC);
// wglGetProcAddress works only with a current context, and its results may differ between
// contexts, so each use asks again.
typedef BOOL (APIENTRY* PFNKVGETPIXELFORMATATTRIBIVARB)(HDC, int, int, UINT, const int*, int*);
typedef BOOL (APIENTRY* PFNKVSWAPINTERVALEXT)(int);

// Serves as both class name and window title of the probe window; registering and unregistering
// must use the same name.
static const ANSICHAR ProbeClassName[] = "UOpenGLRenderDevice::InitARBPixelFormat";

/*-----------------------------------------------------------------------------
	Init.
-----------------------------------------------------------------------------*/

UBOOL UOpenGLRenderDevice::Init(UViewport* InViewport, INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen)
{
	guard(UOpenGLRenderDevice::Init);

	GLog->Logf(TEXT("Initializing Korvenna..."));
	ApplyEarlierReleaseKeys();

	// With no other device alive the saved desktop ramp is forgotten, so RestoreDesktopGamma does
	// nothing until a ramp has been saved again.
	if (NumDevices == 0)
	{
		DesktopRampPending = 1;
		DesktopRampSaved = 0;
	}

	for (DWORD ModeIndex = 0; ; ModeIndex++)
	{
		DEVMODEA Mode;
		memset(&Mode, 0, sizeof(Mode));
		// Windows needs dmSize filled in before the call. The loop ends at the first index for
		// which no mode is reported.
		Mode.dmSize = sizeof(DEVMODEA);
		if (!EnumDisplaySettingsA(nullptr, ModeIndex, &Mode))
			break;
		FDisplayMode Found = { (FLOAT)Mode.dmPelsWidth, (FLOAT)Mode.dmPelsHeight, (FLOAT)Mode.dmBitsPerPel, (FLOAT)Mode.dmDisplayFrequency };
		// All four values are compared, so 640x480 at 60 Hz and at 75 Hz stay two entries, while
		// an exact repeat, or a mode listed before, is not added again.
		UBOOL Known = 0;
		for (const FDisplayMode& M : DisplayModes)
			if (M.Width == Found.Width && M.Height == Found.Height && M.BitsPerPixel == Found.BitsPerPixel && M.RefreshRate == Found.RefreshRate)
				Known = 1;
		if (!Known)
			DisplayModes.AddItem(Found);
	}

	if (NumDevices == 0)
	{
		// The modules stay loaded after the last Exit; a later first device
		// uses them again instead of loading them a second time.
		if (!hModuleGl)
		{
			hModuleGl = LoadLibraryA("OpenGL32.dll");
			if (!hModuleGl)
			{
				GLog->Logf(NAME_Init, LocalizeError(TEXT("NoFindGL"), GPackage), TEXT("OpenGL32.dll"));
				// The early returns come before NumDevices is raised, so there is no count for the
				// caller to undo.
				return 0;
			}
		}
		if (!hModuleGlGdi)
			hModuleGlGdi = LoadLibraryA("GDI32.dll");
		devCheck(hModuleGlGdi);
		// Set before FindProcs(0) and tested after it: a zero then means that the basic functions
		// are not usable. This lookup needs no context; SetRes runs a second one once it has a
		// context.
		SUPPORTS_GL = 1;
		FindProcs(0);
		if (!SUPPORTS_GL)
			return 0;
	}

	// Counted before SetRes is tried, because the Exit on the failure path below checks the count
	// and lowers it.
	NumDevices++;

	ChooseTextureCache();

	Viewport = InViewport;
	m_hWnd = Viewport->GetWindow();
	devCheck(m_hWnd);
	// The device context is held until Exit, so that each SetRes can build a new rendering context
	// on it.
	m_hDC = GetDC(m_hWnd);
	devCheck(m_hDC);

	if (SetRes(NewX, NewY, NewColorBytes, Fullscreen))
		return 1;

	GLog->Logf(NAME_Init, LocalizeError(TEXT("ResFailed"), GPackage));
	Exit();
	return 0;

	unguard;
}

/*-----------------------------------------------------------------------------
	SetRes.
-----------------------------------------------------------------------------*/

UBOOL UOpenGLRenderDevice::SetRes(INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen)
{
	// Spelt "Gl" as the engine's crash histories have always shown this guard.
	guard(UOpenGlRenderDevice::SetRes);
	KV_CAPTURE(SetRes(NewX, NewY, NewColorBytes, Fullscreen));

	// Surfaces still held are drawn in the context and view they were given for.
	if (SurfaceStretchOpen)
	{
		MakeCurrent();
		FlushSurfaceBatch(1);
	}

	ReadDebugBits();
	GLog->Logf(TEXT("Enter SetRes()"));

	// A windowed size change at the same depth keeps the context.
	if (m_hRC && !Fullscreen && !WasFullscreen && NewColorBytes == Viewport->ColorBytes)
	{
		// A 640x480 window at 4 bytes per pixel that goes to 800x600 at 4 bytes comes here and
		// keeps its textures and programs; going to 2 bytes takes the full path below. The depth
		// was compared before this call, while the viewport still held the old one.
		if (!Viewport->ResizeViewport(0x180, NewX, NewY, NewColorBytes))
			return 0;
		// Another device's context may be the current one.
		MakeCurrent();
		glViewport(0, 0, NewX, NewY);
		PrepareSurfaceBatch();
		return 1;
	}

	if (m_hRC)
	{
		GLog->Logf(TEXT("UnSetRes() -> hRC != NULL"));
		// This also puts the desktop mode back when the old context was fullscreen, before a new
		// mode is searched for.
		UnsetRes();
	}

	if (Fullscreen)
	{
		const FLOAT Bits = (FLOAT)(NewColorBytes * 8);
		INT BestDistance = 0;
		INT Best = INDEX_NONE;
		for (INT i = 0; i < DisplayModes.Num(); i++)
		{
			const FDisplayMode& M = DisplayModes(i);
			if (M.BitsPerPixel != Bits)
				continue;
			// The nearest mode by squared distance wins, and the first one on a tie. For a request
			// of 1000x700, 1024x768 gives 24*24 + 68*68 = 5200 and 800x600 gives 200*200 + 100*100
			// = 50000, so 1024x768 is taken.
			const INT Distance = (INT)((M.Width - NewX) * (M.Width - NewX) + (M.Height - NewY) * (M.Height - NewY));
			if (Best == INDEX_NONE || Distance < BestDistance)
			{
				Best = i;
				BestDistance = Distance;
			}
		}
		// When no listed mode has the requested depth, the size stays as it was asked for and
		// Windows decides below.
		if (Best != INDEX_NONE)
		{
			NewX = (INT)DisplayModes(Best).Width;
			NewY = (INT)DisplayModes(Best).Height;
		}

		DEVMODEA Mode;
		memset(&Mode, 0, sizeof(Mode));
		Mode.dmSize = sizeof(DEVMODEA);
		Mode.dmPelsWidth = NewX;
		Mode.dmPelsHeight = NewY;
		Mode.dmBitsPerPel = NewColorBytes * 8;
		Mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;

		UBOOL ModeSet = 0;
		// A configured refresh rate is tried first. If it is refused, its flag is removed and the
		// same size is tried once more with the rate left to Windows; a rate of 0 goes straight to
		// that second call.
		if (RefreshRate)
		{
			Mode.dmDisplayFrequency = RefreshRate;
			Mode.dmFields |= DM_DISPLAYFREQUENCY;
			if (ChangeDisplaySettingsA(&Mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL)
				ModeSet = 1;
			else
			{
				GLog->Logf(TEXT("ChangeDisplaySettings failed: %ix%i, %i Hz"), NewX, NewY, RefreshRate);
				Mode.dmFields &= ~DM_DISPLAYFREQUENCY;
			}
		}
		if (!ModeSet && ChangeDisplaySettingsA(&Mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
		{
			GLog->Logf(TEXT("ChangeDisplaySettings failed: %ix%i"), NewX, NewY);
			return 0;
		}
	}

	if (!Viewport->ResizeViewport(Fullscreen ? 0x81 : 0x180, NewX, NewY, NewColorBytes))
	{
		// The display has already been switched, so it goes back to the mode stored in the
		// registry before the failure is reported.
		if (Fullscreen)
			ChangeDisplaySettingsA(nullptr, 0);
		return 0;
	}

	// The value used if the chosen path cannot find out the real depth; both paths replace it when
	// the driver answers.
	DepthBits = 16;
	if (NumAASamples < 1)
		NumAASamples = 1;

	// Either path shares the new context's objects (ShareNewContext) before
	// it makes it current.
	if (!UseAA || !AAInit(NewColorBytes))
		BasicInit(NewColorBytes);
	// Added only after ShareNewContext has run. Had the context been in the list earlier, the
	// first one would have been told to share with itself.
	AllContexts.AddItem(m_hRC);

	LastSwapOk = 1;

	// glGetString can return null, so each string is replaced by an empty one before it is used.
	const ANSICHAR* Vendor = (const ANSICHAR*)glGetString(GL_VENDOR);
	const ANSICHAR* Renderer = (const ANSICHAR*)glGetString(GL_RENDERER);
	const ANSICHAR* Version = (const ANSICHAR*)glGetString(GL_VERSION);
	const ANSICHAR* Extensions = (const ANSICHAR*)glGetString(GL_EXTENSIONS);
	GLog->Logf(NAME_Init, TEXT("GL_VENDOR     : %s"), appFromAnsi(Vendor ? Vendor : ""));
	GLog->Logf(NAME_Init, TEXT("GL_RENDERER   : %s"), appFromAnsi(Renderer ? Renderer : ""));
	GLog->Logf(NAME_Init, TEXT("GL_VERSION    : %s"), appFromAnsi(Version ? Version : ""));
	if (!Extensions)
		Extensions = "";
	if (strlen(Extensions) < 1024)
		GLog->Logf(NAME_Init, TEXT("GL_EXTENSIONS : %s"), appFromAnsi(Extensions));

	// Extension functions can be looked up only now, with the new context current.
	FindProcs(1);

	GLog->Logf(NAME_Init, TEXT("Depth bits: %u"), (DWORD)DepthBits);

	SetResAfterDepthBits();

	// An interval outside 0 to 10, such as -1, leaves the driver's own setting alone. The
	// extension is looked for by name first, because an address returned by wglGetProcAddress does
	// not by itself prove support.
	if (SwapInterval >= 0 && SwapInterval <= 10)
	{
		PFNKVGETEXTENSIONSSTRINGARB GetExtensionsString = (PFNKVGETEXTENSIONSSTRINGARB)(void*)wglGetProcAddress("wglGetExtensionsStringARB");
		const ANSICHAR* WglExtensions = GetExtensionsString ? GetExtensionsString(m_hDC) : nullptr;
		if (WglExtensions && HasExtensionWord(WglExtensions, "WGL_EXT_swap_control"))
		{
			PFNKVSWAPINTERVALEXT SwapIntervalEXT = (PFNKVSWAPINTERVALEXT)(void*)wglGetProcAddress("wglSwapIntervalEXT");
			if (SwapIntervalEXT)
				SwapIntervalEXT(SwapInterval);
		}
	}

	if (SUPPORTS_GL_NV_multisample_filter_hint)
	{
		// 1 asks for the fastest filter and 2 for the nicest; any other value leaves the driver's
		// default.
		if (AAFilterHint == 1)
			glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST);
		else if (AAFilterHint == 2)
			glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
	}

	SetResResolveSettings();

	// Set last, because until then it describes the previous mode: the windowed shortcut and
	// UnsetRes above both read it that way.
	WasFullscreen = Fullscreen;
	return 1;

	unguard;
}

/*-----------------------------------------------------------------------------
	UnsetRes and MakeCurrent.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::UnsetRes()
{
	guard(UOpenGLRenderDevice::UnsetRes);

	devCheck(m_hRC);
	// The names to delete live in this device's context, which another
	// device may have replaced as the current one.
	MakeCurrent();

	// The texture flush and the deletions below act on whatever context is current, so they come
	// after MakeCurrent and before the context is released.
	Flush(1);

	if (NoTextureName)
		glDeleteTextures(1, &NoTextureName);
	// Names are set to 0 because they mean nothing in the next context.
	NoTextureName = 0;
	if (AlphaTextureName)
		glDeleteTextures(1, &AlphaTextureName);
	AlphaTextureName = 0;
	DeleteFrameGammaObjects();

	ShutdownVertexPrograms();

	// Cleared along with the real binding. A later context could get the same handle value, and
	// MakeCurrent would then take it for current when it is not.
	CurrentContext = nullptr;
	wglMakeCurrent(nullptr, nullptr);
	// The call itself stands inside devCheck, here and in several places in this file, so devCheck
	// has to evaluate its argument in every build.
	devCheck(wglDeleteContext(m_hRC));
	// The context must be in the list exactly once. If it was the first, the next one becomes the
	// source for sharing.
	devCheck(AllContexts.RemoveItem(m_hRC) == 1);
	m_hRC = nullptr;

	if (WasFullscreen)
		ChangeDisplaySettingsA(nullptr, 0);

	unguard;
}

// With ShareLists a new context takes the objects of the first context of
// the list, before it is first made current: WGL shares only into a context
// that owns no objects yet, and some implementations (Wine's, which must make
// the context again to share) only into one that has never been current.
void UOpenGLRenderDevice::ShareNewContext()
{
	// The first context finds the list empty and shares with nothing. The order of arguments
	// matters: the existing context gives, the new one receives.
	if (ShareLists && AllContexts.Num())
		devCheck(wglShareLists(AllContexts(0), m_hRC) == 1);
}

void UOpenGLRenderDevice::MakeCurrent()
{
	guard(UOpenGLRenderDevice::MakeCurrent);

	devCheck(m_hRC);
	devCheck(m_hDC);
	// The only thing that keeps several devices apart.
	if (CurrentContext == m_hRC)
		return;
	devCheck(wglMakeCurrent(m_hDC, m_hRC));
	// Noted only after the switch has succeeded, so the note does not run ahead of the real state.
	CurrentContext = m_hRC;

	unguard;
}

/*-----------------------------------------------------------------------------
	Pixel formats.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::BuildPixelFormatDescriptor(PIXELFORMATDESCRIPTOR& Pfd, INT ColorBytes, UBOOL HighResZ)
{
	memset(&Pfd, 0, sizeof(Pfd));
	Pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
	Pfd.nVersion = 1;
	Pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
	Pfd.iPixelType = PFD_TYPE_RGBA;
	// Two bytes per pixel ask for 16 colour bits and four bytes for 24, as alpha bits are not part
	// of this count. Depth is 24 bits with deep colour or when high resolution is asked for, so
	// only 16-bit colour without that request gets 16.
	Pfd.cColorBits = ColorBytes <= 2 ? 16 : 24;
	Pfd.cDepthBits = (ColorBytes > 2 || HighResZ) ? 24 : 16;
	Pfd.iLayerType = PFD_MAIN_PLANE;
}

void UOpenGLRenderDevice::BasicInit(INT ColorBytes)
{
	guard(UOpenGLRenderDevice::BasicInit);

	PIXELFORMATDESCRIPTOR pfd;
	BuildPixelFormatDescriptor(pfd, ColorBytes, RequestHighResolutionZ);

	DEBUGLINE(TEXT("BasicInit"));

	INT nPixelFormat = ChoosePixelFormat(m_hDC, &pfd);
	// Kept aside because Parse overwrites nPixelFormat when the command line names a format;
	// without that option the two stay equal.
	const INT ChosenFormat = nPixelFormat;
	const UBOOL Overridden = Parse(appCmdLine(), TEXT("PIXELFORMAT="), nPixelFormat);

	GLog->Logf(NAME_Init, TEXT("Using pixel format %i"), nPixelFormat);

	devCheck(nPixelFormat);
	UBOOL FormatSet = SetPixelFormat(m_hDC, nPixelFormat, &pfd);
	// Up to three formats are tried. With 9 from the command line, 5 chosen by the driver and 3
	// already set on the window, 9 is refused, then 5, and 3 is accepted because setting a
	// window's own format again succeeds.
	if (!FormatSet && Overridden && ChosenFormat && nPixelFormat != ChosenFormat)
	{
		// A number from the command line that the driver refuses falls back
		// to the format the driver chose.
		GLog->Logf(NAME_Init, TEXT("Pixel format %i refused, using pixel format %i"), nPixelFormat, ChosenFormat);
		nPixelFormat = ChosenFormat;
		FormatSet = SetPixelFormat(m_hDC, nPixelFormat, &pfd);
	}
	if (!FormatSet)
	{
		// A window keeps the first pixel format set on it: after a colour
		// depth change the new context has to use the window's format.
		const INT WindowFormat = GetPixelFormat(m_hDC);
		if (WindowFormat && WindowFormat != nPixelFormat)
		{
			GLog->Logf(NAME_Init, TEXT("Pixel format %i refused, keeping the window's pixel format %i"), nPixelFormat, WindowFormat);
			nPixelFormat = WindowFormat;
			FormatSet = SetPixelFormat(m_hDC, nPixelFormat, &pfd);
		}
	}
	if (!FormatSet)
		appFailAssert("SetPixelFormat(m_hDC, nPixelFormat, &pfd)", "OpenGL", __LINE__);

	m_hRC = wglCreateContext(m_hDC);
	devCheck(m_hRC);
	ShareNewContext();

	// Asks about the format finally set, which may not be the one requested. If the question
	// fails, DepthBits keeps the 16 from SetRes.
	PIXELFORMATDESCRIPTOR Described;
	memset(&Described, 0, sizeof(Described));
	if (DescribePixelFormat(m_hDC, nPixelFormat, sizeof(PIXELFORMATDESCRIPTOR), &Described))
		DepthBits = Described.cDepthBits;

	// Comes after ShareNewContext, which needs a context that has not been current yet.
	MakeCurrent();

	unguard;
}

LRESULT CALLBACK UOpenGLRenderDevice::ProbeWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
	// The whole probe runs on WM_CREATE, which Windows sends from inside CreateWindowExA, so the
	// results are there when that call returns.
	if (Msg != WM_CREATE)
		return DefWindowProcA(hWnd, Msg, wParam, lParam);

	// The last argument of CreateWindowExA arrives here; the results are written straight into the
	// caller's structure.
	FARBPixelFormatProbe* Probe = (FARBPixelFormatProbe*)((CREATESTRUCTA*)lParam)->lpCreateParams;
	HDC hDC = GetDC(hWnd);

	PIXELFORMATDESCRIPTOR Pfd;
	BuildPixelFormatDescriptor(Pfd, Probe->ColorBytes, Probe->RequestHighResolutionZ);
	const INT Format = ChoosePixelFormat(hDC, &Pfd);
	if (!Format || !SetPixelFormat(hDC, Format, &Pfd))
	{
		ReleaseDC(hWnd, hDC);
		// Returning 0 lets the window creation go on. A failed probe is seen only by the fields it
		// left null or 0.
		return 0;
	}
	HGLRC hRC = wglCreateContext(hDC);
	if (!hRC)
	{
		ReleaseDC(hWnd, hDC);
		return 0;
	}
	if (wglMakeCurrent(hDC, hRC))
	{
		PFNKVGETEXTENSIONSSTRINGARB GetExtensionsString = (PFNKVGETEXTENSIONSSTRINGARB)(void*)wglGetProcAddress("wglGetExtensionsStringARB");
		const ANSICHAR* WglExtensions = GetExtensionsString ? GetExtensionsString(hDC) : nullptr;
		if (WglExtensions)
			Probe->MultisampleOffered = HasExtensionWord(WglExtensions, "WGL_ARB_multisample");
		Probe->ChoosePixelFormatARB = (PFNKVCHOOSEPIXELFORMATARB)(void*)wglGetProcAddress("wglChoosePixelFormatARB");
		// The context is released before it is deleted, and InitARBPixelFormat clears
		// CurrentContext to match.
		wglMakeCurrent(nullptr, nullptr);
	}
	wglDeleteContext(hRC);
	ReleaseDC(hWnd, hDC);
	return 0;
}

// Finds the multisample functions through a short-lived window. They can be fetched only with a
// current context, which needs a pixel format, and a window keeps the first format it is given;
// using the real window would therefore use up its one choice.
UOpenGLRenderDevice::FARBPixelFormatProbe UOpenGLRenderDevice::InitARBPixelFormat(INT ColorBytes)
{
	guard(UOpenGLRenderDevice::InitARBPixelFormat);

	FARBPixelFormatProbe Probe = { ColorBytes, RequestHighResolutionZ, nullptr, 0 };
	const FARBPixelFormatProbe Empty = { ColorBytes, RequestHighResolutionZ, nullptr, 0 };

	HINSTANCE hInst = GetModuleHandleA(nullptr);
	WNDCLASSA Class;
	memset(&Class, 0, sizeof(Class));
	Class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
	Class.lpfnWndProc = &ProbeWindowProc;
	Class.hInstance = hInst;
	Class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
	Class.lpszClassName = ProbeClassName;
	if (!RegisterClassA(&Class))
		return Empty;

	// The window is created without WS_VISIBLE, so it does not appear on screen.
	HWND hProbe = CreateWindowExA(0, ProbeClassName, ProbeClassName, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
	                              0, 0, 20, 20, nullptr, nullptr, hInst, &Probe);
	if (!hProbe)
	{
		UnregisterClassA(ProbeClassName, hInst);
		return Empty;
	}
	// The window has to go first: a class cannot be unregistered while a window of it exists.
	DestroyWindow(hProbe);
	UnregisterClassA(ProbeClassName, hInst);

	// The probe left no context current on this thread.
	CurrentContext = nullptr;
	return Probe;

	unguard;
}

// Returns 0 on each failure before a context has been created, so SetRes can go on with BasicInit
// as if nothing had been tried. On success the new context is current and m_hRC is set.
UBOOL UOpenGLRenderDevice::AAInit(INT ColorBytes)
{
	guard(UOpenGLRenderDevice::AAInit);

	FARBPixelFormatProbe Probe = InitARBPixelFormat(ColorBytes);
	if (!Probe.ChoosePixelFormatARB || Probe.MultisampleOffered != 1)
		return 0;

	DEBUGLINE(TEXT("AAInit"));

	// The same rules for colour and depth as in BuildPixelFormatDescriptor; the two have to be
	// changed together.
	const INT ColorBits = ColorBytes <= 2 ? 16 : 24;
	const INT RequestedDepth = (ColorBytes > 2 || RequestHighResolutionZ) ? 24 : 16;
	// Pairs of attribute and value, ended by a single 0. SetRes has already raised NumAASamples to
	// at least 1.
	const int Attributes[] =
	{
		WGL_SUPPORT_OPENGL_ARB, 1,
		WGL_DRAW_TO_WINDOW_ARB, 1,
		WGL_COLOR_BITS_ARB, ColorBits,
		WGL_DEPTH_BITS_ARB, RequestedDepth,
		WGL_DOUBLE_BUFFER_ARB, 1,
		WGL_SAMPLE_BUFFERS_ARB, 1,
		WGL_SAMPLES_ARB, NumAASamples,
		0
	};
	int iFormats[1] = { 0 };
	UINT NumFormats = 0;
	// The call can succeed and still find no matching format, so the number found is tested as
	// well.
	if (!Probe.ChoosePixelFormatARB(m_hDC, Attributes, nullptr, 1, iFormats, &NumFormats) || NumFormats == 0)
	{
		DEBUGLINE(TEXT("AAInit failed"));
		return 0;
	}

	// The format number alone decides what is set; the descriptor has to be passed but does not
	// affect the choice, so only its size is filled in.
	PIXELFORMATDESCRIPTOR tempPfd;
	memset(&tempPfd, 0, sizeof(tempPfd));
	tempPfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
	if (!SetPixelFormat(m_hDC, iFormats[0], &tempPfd))
	{
		// A window keeps the first pixel format set on it (after a colour
		// depth change, or with multisampling turned on later): the classic
		// path then keeps the window's format.
		GLog->Logf(NAME_Init, TEXT("Multisampled pixel format %i refused, keeping the window's pixel format %i"),
		           iFormats[0], GetPixelFormat(m_hDC));
		return 0;
	}

	m_hRC = wglCreateContext(m_hDC);
	devCheck(m_hRC);
	ShareNewContext();
	MakeCurrent();

	PFNKVGETPIXELFORMATATTRIBIVARB GetAttribiv = (PFNKVGETPIXELFORMATATTRIBIVARB)(void*)wglGetProcAddress("wglGetPixelFormatAttribivARB");
	if (GetAttribiv)
	{
		const int Attribute = WGL_DEPTH_BITS_ARB;
		// Starts from the present DepthBits, which stays as it is when the query is missing or
		// fails.
		int Value = DepthBits;
		if (GetAttribiv(m_hDC, iFormats[0], 0, 1, &Attribute, &Value))
			DepthBits = Value;
	}
	return 1;

	unguard;
}

/*-----------------------------------------------------------------------------
	Exit, ShutdownAfterError, desktop gamma.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::Exit()
{
	guard(UOpenGLRenderDevice::Exit);
	KV_CAPTURE(Finish());

	devCheck(NumDevices > 0);

	// The context goes before the device context is released, because UnsetRes makes it current
	// through m_hDC. After a failed SetRes there may be no context to remove.
	if (m_hRC)
		UnsetRes();
	LeaveSharedTextureCache();
	FreeMapAtlas();
	FreeSurfaceBatch();

	RestoreDesktopGamma();

	if (m_hDC)
		ReleaseDC(m_hWnd, m_hDC);
	m_hDC = nullptr;

	// What the devices share is emptied only with the last one. The loaded modules stay, and Init
	// uses them again.
	if (--NumDevices == 0)
	{
		EmptySharedTextureCache();
		AllContexts.Empty();
	}

	unguard;
}

// Puts back the desktop's gamma and nothing else: contexts, the device context and the device
// count are left as they are.
void UOpenGLRenderDevice::ShutdownAfterError()
{
	guard(UOpenGLRenderDevice::ShutdownAfterError);

	GLog->Logf(NAME_Exit, TEXT("UOpenGLRenderDevice::ShutdownAfterError"));
	DEBUGLINE(TEXT("ShutdownAfterError"));
	RestoreDesktopGamma();

	unguard;
}

void UOpenGLRenderDevice::RestoreDesktopGamma()
{
	guard(UOpenGLRenderDevice::RestoreDesktopGamma);

	// The flag stays set after the restore, so calling this from both ShutdownAfterError and Exit
	// just sets the same ramp twice. Without a saved ramp nothing is changed.
	if (DesktopRampSaved)
	{
		// The ramp is set through the desktop's device context, so this does not depend on the
		// device's own window or context and can run after an error.
		HWND Desktop = GetDesktopWindow();
		HDC hDesktopDC = GetDC(Desktop);
		SetDeviceGammaRamp(hDesktopDC, SavedDesktopRamp);
		ReleaseDC(Desktop, hDesktopDC);
	}

	unguard;
}
