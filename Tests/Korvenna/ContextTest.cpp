/*=============================================================================
	ContextTest.cpp: Init, SetRes, the display modes, the two pixel-format
	paths, context sharing between devices, MakeCurrent and Exit.
=============================================================================*/

#include "KorvennaFixture.h"

#include <cstring>
#include <string>
#include <vector>

// Checks how the device creates, resizes, shares and destroys its OpenGL context by comparing its
// own record with what the driver and the display report. The fixtures set the driver string, ini
// text, command line or window size in their constructors, because InitDevice or a direct Init
// call in the test body then works from them. Results are read from the device's fields, from the
// static state common to all devices (NumDevices, AllContexts, CurrentContext), and from the log,
// the call trace and the frames shown. Tests with two devices depend on which context is current
// at each step, since plain GL calls act on that one.
typedef UOpenGLRenderDevice D;
using Platform::DisplayMode;

namespace
{
	const TCHAR* Section = TEXT("[Korvenna.OpenGLRenderDevice]\n");

	// Clears the device's window to a colour and shows it.
	void ClearAndSwap(UOpenGLRenderDevice* Dev, FLOAT R, FLOAT G, FLOAT B)
	{
		// GL calls go to whichever context is current, which may belong to another device, so the
		// device's own is selected before clearing.
		Dev->MakeCurrent();
		D::glClearColor(R, G, B, 1.0f);
		D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		D::SwapBuffers(Dev->m_hDC);
	}

	// Untransformed drawing: normalised device coordinates straight through.
	void LoadIdentityMatrices()
	{
		// Leaves GL_MODELVIEW as the selected matrix mode, and both matrices changed in the
		// current context.
		D::glMatrixMode(GL_PROJECTION);
		D::glLoadIdentity();
		D::glMatrixMode(GL_MODELVIEW);
		D::glLoadIdentity();
	}

	// Pixels of the frame that are neither black nor full white in red:
	// only a multisampled edge produces them.
	int PartialPixels(const Platform::Frame& F)
	{
		int N = 0;
		for (int Y = 0; Y < F.Height; Y++)
			for (int X = 0; X < F.Width; X++)
			{
				const uint8_t R = F.Pixel(X, Y)[0];
				// With one sample a pixel of the white triangle on black is either 0 or 255, and
				// the count stays 0. A pixel with two of four samples covered averages to about
				// 128 and is counted.
				N += R != 0 && R != 255;
			}
		return N;
	}

	bool SameMode(const DisplayMode& M, int W, int H)
	{
		// Compares the size only. Colour depth and refresh rate are ignored, so a test that cares
		// about the rate has to check it separately.
		return M.Width == W && M.Height == H;
	}

	// The system's pixel-format calls, found as the device finds them. The
	// tests name formats by what DescribePixelFormat says of them: the Linux
	// layer and Wine number their formats each their own way.
	typedef int (APIENTRY* FDescribePixelFormat)(HDC, int, UINT, PIXELFORMATDESCRIPTOR*);
	typedef int (APIENTRY* FChoosePixelFormat)(HDC, const PIXELFORMATDESCRIPTOR*);
	template<class F> F GdiCall(const char* Name) { return (F)(void*)GetProcAddress(LoadLibraryA("GDI32.dll"), Name); }

	PIXELFORMATDESCRIPTOR DescribedFormat(HDC Dc, INT Format)
	{
		PIXELFORMATDESCRIPTOR P;
		memset(&P, 0, sizeof(P));
		GdiCall<FDescribePixelFormat>("DescribePixelFormat")(Dc, Format, sizeof(P), &P);
		return P;
	}

	INT PixelFormatCount(HDC Dc)
	{
		return GdiCall<FDescribePixelFormat>("DescribePixelFormat")(Dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
	}

	// What ChoosePixelFormat gives for the device's classic request.
	INT ChosenClassicFormat(HDC Dc, INT ColorBytes, UBOOL HighResZ = 1)
	{
		PIXELFORMATDESCRIPTOR Pfd;
		D::BuildPixelFormatDescriptor(Pfd, ColorBytes, HighResZ);
		return GdiCall<FChoosePixelFormat>("ChoosePixelFormat")(Dc, &Pfd);
	}

	// What wglChoosePixelFormatARB gives for the device's multisampled
	// request of a colour depth (24 depth bits), or 0; needs a current context.
	INT ChosenMultisampledFormat(HDC Dc, INT ColorBytes, INT Samples)
	{
		typedef PROC (APIENTRY* FGetProcAddress)(LPCSTR);
		typedef BOOL (APIENTRY* FChoose)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
		FGetProcAddress GetProc = (FGetProcAddress)(void*)GetProcAddress(LoadLibraryA("OpenGL32.dll"), "wglGetProcAddress");
		FChoose Choose = GetProc ? (FChoose)(void*)GetProc("wglChoosePixelFormatARB") : nullptr;
		const int Attributes[] = { WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_WINDOW_ARB, 1, WGL_COLOR_BITS_ARB, ColorBytes <= 2 ? 16 : 24,
		                           WGL_DEPTH_BITS_ARB, 24, WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, Samples, 0 };
		int Format = 0;
		UINT Count = 0;
		return Choose && Choose(Dc, Attributes, nullptr, 1, &Format, &Count) && Count ? Format : 0;
	}

	// The window's device context for as long as a test needs it.
	struct FWindowDC
	{
		HWND Window;
		HDC Dc;
		explicit FWindowDC(HWND W) : Window(W), Dc(GetDC(W)) {}
		~FWindowDC() { ReleaseDC(Window, Dc); }
	};
}

/*-----------------------------------------------------------------------------
	Init.
-----------------------------------------------------------------------------*/

class ContextTest : public KorvennaTest {};

TEST_F(ContextTest, InitCreatesACurrentContextThatDraws)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(D::NumDevices, 1);
	ASSERT_NE(Device->m_hRC, nullptr);
	EXPECT_EQ(Device->m_hWnd, Viewport->GetWindow());
	EXPECT_NE(Device->m_hDC, nullptr);
	EXPECT_EQ(D::CurrentContext, Device->m_hRC);
	ASSERT_EQ(D::AllContexts.Num(), 1);
	EXPECT_EQ(D::AllContexts(0), Device->m_hRC);
	EXPECT_FALSE(Device->WasFullscreen);
	EXPECT_TRUE(Device->LastSwapOk);

	// The log of Init in order.
	const FString UsingFormat = FString::Printf(TEXT("Using pixel format %i"), StandardPixelFormat());
	const TCHAR* Ordered[] = { TEXT("Initializing Korvenna..."), TEXT("Enter SetRes()"), *UsingFormat,
	                           TEXT("GL_VENDOR     : "), TEXT("GL_RENDERER   : "), TEXT("GL_VERSION    : "),
	                           TEXT("Device supports: "), TEXT("Depth bits: 24") };
	size_t At = 0;
	for (const TCHAR* Want : Ordered)
	{
		const auto& Lines = Log->Lines();
		while (At < Lines.size() && appStrstr(*Lines[At].Text, Want) != *Lines[At].Text)
			At++;
		EXPECT_LT(At, Lines.size()) << "missing or out of order: " << appToAnsi(Want) << "\n" << LogDump();
	}
	EXPECT_NE(FindLog(*UsingFormat, NAME_Init), nullptr);
	EXPECT_NE(FindLog(TEXT("Depth bits: 24"), NAME_Init), nullptr);
	EXPECT_EQ(Device->DepthBits, 24);
	EXPECT_EQ(GetInteger(GL_DEPTH_BITS), 24);

	ClearAndSwap(Device, 1.0f, 0.0f, 0.0f);
	Platform::Frame F = LastFrame();
	ASSERT_EQ(F.Width, WindowX);
	ASSERT_EQ(F.Height, WindowY);
	const uint8_t* P = F.Pixel(WindowX / 2, WindowY / 2);
	EXPECT_EQ(P[0], 255);
	EXPECT_EQ(P[1], 0);
	EXPECT_EQ(P[2], 0);
}

TEST_F(ContextTest, ListsEachDisplayModeOnce)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	std::vector<DisplayMode> Modes = { { 640, 480, 32, 60 }, { 640, 480, 32, 60 }, { 800, 600, 32, 60 },
	                                   { 800, 600, 32, 75 }, { 800, 600, 16, 60 }, { 640, 480, 32, 60 } };
	Platform::SetDisplayModes(Modes);
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_EQ(Device->DisplayModes.Num(), 4);
	const D::FDisplayMode& M = Device->DisplayModes(3);
	EXPECT_EQ(M.Width, 800.0f);
	EXPECT_EQ(M.Height, 600.0f);
	EXPECT_EQ(M.BitsPerPixel, 16.0f);
	EXPECT_EQ(M.RefreshRate, 60.0f);
	EXPECT_EQ(Device->DisplayModes(1).RefreshRate, 60.0f);
	EXPECT_EQ(Device->DisplayModes(2).RefreshRate, 75.0f);
}

TEST_F(ContextTest, DefaultDisplayListsFortyEightModes)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Device->DisplayModes.Num(), (INT)Platform::DefaultDisplayModes().size());
	EXPECT_EQ(Device->DisplayModes.Num(), 48);
}

/*-----------------------------------------------------------------------------
	Fullscreen modes.
-----------------------------------------------------------------------------*/

struct FModeCase
{
	std::vector<DisplayMode> Modes;
	// The size asked for, followed by the size of the mode that should be chosen for it.
	int RequestX, RequestY;
	int ExpectX, ExpectY;
};

inline void PrintTo(const FModeCase& C, std::ostream* Os) { *Os << C.RequestX << "x" << C.RequestY; }

class ClosestModeTest : public KorvennaTest, public ::testing::WithParamInterface<FModeCase>
{
protected:
	// GoogleTest sets the parameter before it constructs the fixture, so GetParam is already valid
	// here. The size has to be in place before InitDevice runs in the test body.
	ClosestModeTest() { WindowX = GetParam().RequestX; WindowY = GetParam().RequestY; }
};

TEST_P(ClosestModeTest, PicksTheNearestModeOfTheDepth)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	const FModeCase& C = GetParam();
	Platform::SetDisplayModes(C.Modes);
	ASSERT_TRUE(InitDevice(4, true)) << LogDump();
	EXPECT_TRUE(SameMode(Platform::CurrentDisplayMode(), C.ExpectX, C.ExpectY));
	ASSERT_FALSE(Platform::DisplayChanges().empty());
	const Platform::DisplayChange& Change = Platform::DisplayChanges().back();
	EXPECT_EQ(Change.Fields, (DWORD)0x180000);
	EXPECT_EQ(Change.Flags, (DWORD)CDS_FULLSCREEN);
	EXPECT_TRUE(SameMode(Change.Requested, C.ExpectX, C.ExpectY));
	EXPECT_EQ(Viewport->SizeX, C.ExpectX);
	EXPECT_EQ(Viewport->SizeY, C.ExpectY);
	EXPECT_EQ(Viewport->LastResizeFlags, (DWORD)0x81);
	EXPECT_TRUE(Device->WasFullscreen);

	// Exit puts the desktop back.
	Device->Exit();
	EXPECT_EQ(Platform::CurrentDisplayMode(), Platform::DesktopDisplayMode());
}

// The distance is the sum of the squared differences. In the first case 1024x768 scores 576 + 4624
// = 5200 and 800x600 scores 40000 + 10000 = 50000. In the second both 800x600 and 1000x800 score
// 20000 against 900x700. In the third the 16-bit mode would score 0 if its depth were not checked.
INSTANTIATE_TEST_SUITE_P(Modes, ClosestModeTest, ::testing::Values(
	// 24^2 + 68^2 against 200^2 + 100^2.
	FModeCase{ { { 800, 600, 32, 60 }, { 1024, 768, 32, 60 }, { 1920, 1080, 32, 60 } }, 1000, 700, 1024, 768 },
	// Equal distances: the earlier mode wins.
	FModeCase{ { { 800, 600, 32, 60 }, { 1000, 800, 32, 60 }, { 1920, 1080, 32, 60 } }, 900, 700, 800, 600 },
	// Modes of another depth do not count.
	FModeCase{ { { 1000, 700, 16, 60 }, { 1024, 768, 32, 60 }, { 1920, 1080, 32, 60 } }, 1000, 700, 1024, 768 }));

class RefusedModeTest : public KorvennaTest
{
protected:
	// The requested size is the very one the driver string refuses, so the nearest-mode search
	// lands on it and the mode change fails.
	RefusedModeTest() { Driver = "mesa,refusemode=1024x768"; WindowX = 1024; WindowY = 768; }
};

TEST_F(RefusedModeTest, InitFailsWithTheModeMessage)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	EXPECT_FALSE(InitDevice(4, true));
	EXPECT_NE(FindLog(TEXT("ChangeDisplaySettings failed: 1024x768")), nullptr) << LogDump();
	EXPECT_NE(FindLog(TEXT("Could not set the requested resolution or create an OpenGL context."), NAME_Init), nullptr) << LogDump();
	// Init ran Exit: no device, no context, the desktop mode.
	EXPECT_EQ(D::NumDevices, 0);
	EXPECT_EQ(Device->m_hRC, nullptr);
	EXPECT_EQ(D::AllContexts.Num(), 0);
	EXPECT_EQ(Platform::CurrentDisplayMode(), Platform::DesktopDisplayMode());
}

class RefusedRateTest : public KorvennaTest
{
protected:
	RefusedRateTest()
	{
		Driver = "mesa,refuserate=85";
		// The configured rate equals the one the driver string refuses, so the first attempt fails
		// for its rate while the size itself remains acceptable.
		Ini = std::wstring(Section) + L"RefreshRate=85\n";
		WindowX = 800; WindowY = 600;
	}
};

TEST_F(RefusedRateTest, RetriesOnceWithoutTheRate)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	ASSERT_TRUE(InitDevice(4, true)) << LogDump();
	EXPECT_NE(FindLog(TEXT("ChangeDisplaySettings failed: 800x600, 85 Hz")), nullptr) << LogDump();
	EXPECT_EQ(FindLog(TEXT("ChangeDisplaySettings failed: 800x600")), nullptr);
	const auto& Changes = Platform::DisplayChanges();
	ASSERT_EQ(Changes.size(), 2u);
	EXPECT_EQ(Changes[0].Fields, (DWORD)0x580000);
	EXPECT_EQ(Changes[0].Requested.Rate, 85);
	EXPECT_NE(Changes[0].Result, DISP_CHANGE_SUCCESSFUL);
	EXPECT_EQ(Changes[1].Fields, (DWORD)0x180000);
	EXPECT_EQ(Changes[1].Result, DISP_CHANGE_SUCCESSFUL);
	EXPECT_TRUE(SameMode(Platform::CurrentDisplayMode(), 800, 600));
}

class AcceptedRateTest : public KorvennaTest
{
protected:
	AcceptedRateTest() { Ini = std::wstring(Section) + L"RefreshRate=75\n"; WindowX = 800; WindowY = 600; }
};

TEST_F(AcceptedRateTest, SetsTheModeWithTheRateInOneCall)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	ASSERT_TRUE(InitDevice(4, true)) << LogDump();
	ASSERT_EQ(Platform::DisplayChanges().size(), 1u);
	EXPECT_EQ(Platform::DisplayChanges()[0].Fields, (DWORD)0x580000);
	EXPECT_EQ(Platform::CurrentDisplayMode().Rate, 75);
	EXPECT_EQ(Log->CountContaining(TEXT("ChangeDisplaySettings failed")), 0);
}

TEST_F(ContextTest, RefusedFullscreenResizeRestoresTheDesktop)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	Viewport->RefuseResize = 1;
	EXPECT_FALSE(InitDevice(4, true));
	const auto& Changes = Platform::DisplayChanges();
	ASSERT_EQ(Changes.size(), 2u);
	EXPECT_TRUE(Changes[1].Reset);
	EXPECT_EQ(Platform::CurrentDisplayMode(), Platform::DesktopDisplayMode());
	EXPECT_EQ(D::NumDevices, 0);
}

/*-----------------------------------------------------------------------------
	Later SetRes calls.
-----------------------------------------------------------------------------*/

TEST_F(ContextTest, WindowedResizeKeepsTheContext)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	HGLRC Before = Device->m_hRC;
	Log->Clear();
	StartTrace();
	ASSERT_TRUE(Device->SetRes(400, 300, 4, 0));
	StopTrace();
	EXPECT_EQ(Device->m_hRC, Before);
	EXPECT_EQ(FindLog(TEXT("UnSetRes() -> hRC != NULL")), nullptr) << LogDump();
	EXPECT_NE(FindLog(TEXT("Enter SetRes()")), nullptr);
	EXPECT_EQ(FindLog(TEXT("Using pixel format 1"), NAME_Init), nullptr);
	EXPECT_TRUE(TraceHas("glViewport(0, 0, 400, 300)"));
	EXPECT_EQ(TraceCountPrefix("wglCreateContext"), 0);
	EXPECT_EQ(Viewport->SizeX, 400);
	EXPECT_EQ(Viewport->LastResizeFlags, (DWORD)0x180);

	// The device's next frame covers the new size: a green tile in the far
	// corner only, after an earlier draw's state. A viewport or projection
	// left at the old size would put it nearer the origin or scale it.
	FTestTexture White(0x5100);
	LockFrame();
	DirtyState();
	FSceneNode& S = Scene();
	Device->SetSceneNode(&S);
	Device->DrawTile(&S, White.Info, 360, 270, 40, 30, 0, 0, 8, 8, nullptr, 2, FPlane(0, 1, 0, 1), FPlane(0, 0, 0, 0), 0);
	UnlockFrame();
	const Platform::Frame& F = LastFrame();
	EXPECT_EQ(F.Width, 400);
	EXPECT_EQ(F.Height, 300);
	EXPECT_EQ(F.Pixel(399, 299)[1], 255);
	EXPECT_EQ(F.Pixel(362, 272)[1], 255);
	EXPECT_EQ(F.Pixel(340, 250)[1], 0);
	EXPECT_EQ(F.Pixel(300, 200)[1], 0);
	EXPECT_EQ(F.Pixel(0, 0)[1], 0);
}

TEST_F(ContextTest, RefusedWindowedResizeFailsAndKeepsTheContext)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	HGLRC Before = Device->m_hRC;
	Viewport->RefuseResize = 1;
	// Failure is reported through the return value alone. The device keeps its context and does
	// not go through Exit, unlike a refusal during Init.
	EXPECT_FALSE(Device->SetRes(400, 300, 4, 0));
	EXPECT_EQ(Device->m_hRC, Before);
}

TEST_F(ContextTest, FullscreenSetResReplacesTheContext)
{
	KV_NEEDS_LINUX_LAYER(DisplayModes);
	ASSERT_TRUE(InitDevice()) << LogDump();
	Log->Clear();
	ASSERT_TRUE(Device->SetRes(800, 600, 4, 1)) << LogDump();
	EXPECT_NE(FindLog(TEXT("UnSetRes() -> hRC != NULL")), nullptr);
	ASSERT_EQ(D::AllContexts.Num(), 1);
	EXPECT_EQ(D::AllContexts(0), Device->m_hRC);
	EXPECT_EQ(D::CurrentContext, Device->m_hRC);
	EXPECT_TRUE(SameMode(Platform::CurrentDisplayMode(), 800, 600));

	// Back to a window: the full path again, and the desktop mode returns.
	Log->Clear();
	ASSERT_TRUE(Device->SetRes(320, 240, 4, 0)) << LogDump();
	EXPECT_NE(FindLog(TEXT("UnSetRes() -> hRC != NULL")), nullptr);
	EXPECT_EQ(Platform::CurrentDisplayMode(), Platform::DesktopDisplayMode());
	EXPECT_FALSE(Device->WasFullscreen);
	ClearAndSwap(Device, 0.0f, 0.0f, 1.0f);
	EXPECT_EQ(LastFrame().Pixel(10, 10)[2], 255);
}

TEST_F(ContextTest, WindowedDepthChangeGoesTheFullWayOnTheWindowsFormat)
{
	ASSERT_TRUE(InitDevice(4)) << LogDump();
	const INT WindowFormat = D::GetPixelFormat(Device->m_hDC);
	const INT Asked = ChosenClassicFormat(Device->m_hDC, 2);
	Log->Clear();
	// The window already has its format; the 16-bit request cannot replace
	// it. (Wine on a 24-bit display has no 16-bit format and chooses the
	// window's own for it again, which the window takes.)
	ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 2, 0)) << LogDump();
	EXPECT_NE(FindLog(TEXT("UnSetRes() -> hRC != NULL")), nullptr);
	if (Asked != WindowFormat)
	{
		const FString Refused = FString::Printf(TEXT("Pixel format %i refused, keeping the window's pixel format %i"), Asked, WindowFormat);
		EXPECT_NE(FindLog(*Refused, NAME_Init), nullptr) << LogDump();
	}
	else
	{
		EXPECT_EQ(Log->CountContaining(TEXT("refused")), 0) << LogDump();
	}
#ifndef _WIN32
	EXPECT_EQ(Asked, 4);
	EXPECT_EQ(WindowFormat, 1);
#endif
	EXPECT_EQ(D::GetPixelFormat(Device->m_hDC), WindowFormat);
	EXPECT_NE(Device->m_hRC, nullptr);
	EXPECT_EQ(D::AllContexts.Num(), 1);
	EXPECT_EQ(Viewport->ColorBytes, 2);
	ClearAndSwap(Device, 1.0f, 0.0f, 1.0f);
	const Platform::Frame F = LastFrame();
	const uint8_t* P = F.Pixel(1, 1);
	EXPECT_EQ(P[0], 255);
	EXPECT_EQ(P[2], 255);
}

/*-----------------------------------------------------------------------------
	Pixel formats.
-----------------------------------------------------------------------------*/

struct FFormatCase
{
	// The viewport's colour bytes passed to InitDevice; the two last members are what the driver
	// should then report.
	INT ColorBytes;
	// Ini lines placed after the section header. An empty string leaves the device's defaults in
	// force.
	const wchar_t* Config;
	INT DepthBits;
	INT RedBits;
};

inline void PrintTo(const FFormatCase& C, std::ostream* Os) { *Os << C.ColorBytes << " bytes, depth " << C.DepthBits; }

class PixelFormatTest : public KorvennaTest, public ::testing::WithParamInterface<FFormatCase>
{
protected:
	PixelFormatTest() { Ini = std::wstring(Section) + GetParam().Config; }
};

TEST_P(PixelFormatTest, RequestsColourAndDepthBits)
{
	const FFormatCase& C = GetParam();
	ASSERT_TRUE(InitDevice(C.ColorBytes)) << LogDump();
	EXPECT_EQ(Device->DepthBits, C.DepthBits);
	EXPECT_EQ(GetInteger(GL_DEPTH_BITS), C.DepthBits);
#ifdef _WIN32
	// Wine offers the formats of its X display: on a 24-bit display none has
	// 16-bit colour, and a 2-byte request gets the nearest, with more red.
	EXPECT_GE(GetInteger(GL_RED_BITS), C.RedBits);
#else
	EXPECT_EQ(GetInteger(GL_RED_BITS), C.RedBits);
#endif
	EXPECT_EQ(GetInteger(GL_SAMPLE_BUFFERS), 0);
	FString Line = FString::Printf(TEXT("Depth bits: %i"), C.DepthBits);
	EXPECT_NE(FindLog(*Line, NAME_Init), nullptr) << LogDump();
}

// With 4 colour bytes the depth is 24 bits whatever RequestHighResolutionZ says. With 2 colour
// bytes the setting decides: 24 by default, 16 when it is False. The red bits follow the colour
// bytes, 8 for 4 and 5 for 2.
INSTANTIATE_TEST_SUITE_P(Requests, PixelFormatTest, ::testing::Values(
	FFormatCase{ 4, L"", 24, 8 },
	FFormatCase{ 4, L"RequestHighResolutionZ=False\n", 24, 8 },
	FFormatCase{ 2, L"", 24, 5 },
	FFormatCase{ 2, L"RequestHighResolutionZ=False\n", 16, 5 }));

class PixelFormatSevenTest : public KorvennaTest {};

// A window format with 16 depth bits where the request asks for 24: format
// 7 of the Linux layer's list, on another system the first one it offers.
INT SixteenBitDepthFormat(HDC Dc)
{
	auto Fits = [&](INT F)
	{
		const PIXELFORMATDESCRIPTOR P = DescribedFormat(Dc, F);
		const DWORD Needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
		return (P.dwFlags & Needed) == Needed && P.iPixelType == PFD_TYPE_RGBA && P.cColorBits >= 24 && P.cDepthBits == 16;
	};
	const INT Count = PixelFormatCount(Dc);
	if (Count >= 7 && Fits(7))
		return 7;
	for (INT F = 1; F <= Count; F++)
		if (Fits(F))
			return F;
	return 0;
}

TEST_F(PixelFormatSevenTest, UsesTheNumberFromTheCommandLine)
{
	INT Format = 0, Chosen = 0;
	{
		FWindowDC W((HWND)Viewport->GetWindow());
		Format = SixteenBitDepthFormat(W.Dc);
		Chosen = ChosenClassicFormat(W.Dc, 4);
	}
	ASSERT_NE(Format, 0) << "the system offers no window format with 16 depth bits";
	ASSERT_NE(Format, Chosen);
#ifndef _WIN32
	EXPECT_EQ(Format, 7);
#endif
	appSetCmdLine(*FString::Printf(TEXT("-nolog -silent PIXELFORMAT=%i"), Format));
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_NE(FindLog(*FString::Printf(TEXT("Using pixel format %i"), Format), NAME_Init), nullptr) << LogDump();
	EXPECT_EQ(D::GetPixelFormat(Device->m_hDC), Format);
	// The format's 16 depth bits, whatever was asked for.
	EXPECT_EQ(Device->DepthBits, 16);
	EXPECT_EQ(GetInteger(GL_DEPTH_BITS), 16);
}

class RefusedPixelFormatTest : public KorvennaTest
{
protected:
	RefusedPixelFormatTest() { CmdLine = L"PIXELFORMAT=999"; }
};

TEST_F(RefusedPixelFormatTest, FallsBackToTheChosenFormat)
{
	INT Chosen = 0;
	{
		FWindowDC W((HWND)Viewport->GetWindow());
		ASSERT_LT(PixelFormatCount(W.Dc), 999) << "999 names a format of this system";
		Chosen = ChosenClassicFormat(W.Dc, 4);
	}
#ifndef _WIN32
	EXPECT_EQ(Chosen, 1);
#endif
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_NE(FindLog(TEXT("Using pixel format 999"), NAME_Init), nullptr) << LogDump();
	const FString Refused = FString::Printf(TEXT("Pixel format 999 refused, using pixel format %i"), Chosen);
	EXPECT_NE(FindLog(*Refused, NAME_Init), nullptr) << LogDump();
	EXPECT_EQ(D::GetPixelFormat(Device->m_hDC), Chosen);
	ClearAndSwap(Device, 1.0f, 1.0f, 1.0f);
	EXPECT_EQ(LastFrame().Pixel(0, 0)[0], 255);
}

class PixelFormatZeroTest : public KorvennaTest
{
protected:
	PixelFormatZeroTest() { CmdLine = L"PIXELFORMAT=0"; }
};

TEST_F(PixelFormatZeroTest, RaisesTheAssertionWithTheUnwindNames)
{
	// The history gathers names from earlier errors too, so it is emptied to leave those of this
	// one.
	appClearUnwindHistory();
	// A pixel format of 0 is treated as no format at all and raises the assertion, whereas a
	// refused number such as 999 falls back to the chosen format. CriticalErrorOf returns the text
	// of the failed expression.
	EXPECT_EQ(CriticalErrorOf([&] { InitDevice(); }), "nPixelFormat");
	const TArray<FString>& History = appUnwindHistory();
	std::string Joined;
	for (const FString& S : History)
		Joined += std::string(appToAnsi(*S)) + ";";
	// The names run from the innermost function outwards. They are compared letter by letter,
	// including the different spelling of the class in the SetRes entry, so renaming any of them
	// breaks this check.
	EXPECT_NE(Joined.find("UOpenGLRenderDevice::BasicInit;UOpenGlRenderDevice::SetRes;UOpenGLRenderDevice::Init;"), std::string::npos) << Joined;
}

/*-----------------------------------------------------------------------------
	Multisampling.
-----------------------------------------------------------------------------*/

namespace
{
	// A white triangle over half the window, its long edge diagonal.
	void DrawDiagonal(UOpenGLRenderDevice* Dev)
	{
		Dev->MakeCurrent();
		LoadIdentityMatrices();
		// Texturing and the depth test would change the plain white that PartialPixels counts on,
		// so both are off while drawing and are turned on again before the swap.
		D::glDisable(GL_TEXTURE_2D);
		D::glDisable(GL_DEPTH_TEST);
		D::glClearColor(0, 0, 0, 1);
		D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		D::glColor4f(1, 1, 1, 1);
		D::glBegin(GL_TRIANGLES);
		D::glVertex3f(-1.0f, -1.0f, 0.0f);
		D::glVertex3f(1.0f, -1.0f, 0.0f);
		// The long edge runs from (1, -1) to (-1, 0.9). It cuts across pixels at a slant and
		// leaves many partly covered, which shows as grey when the window has several samples.
		D::glVertex3f(-1.0f, 0.9f, 0.0f);
		D::glEnd();
		D::glEnable(GL_DEPTH_TEST);
		D::glEnable(GL_TEXTURE_2D);
		D::SwapBuffers(Dev->m_hDC);
	}
}

class NoMultisampleTest : public KorvennaTest
{
protected:
	NoMultisampleTest()
	{
		Driver = "mesa,-WGL_ARB_multisample";
		// DebugBits=1 is set in the fixtures whose tests look for the "tavok:" strings with
		// DebuggerHas.
		Ini = std::wstring(Section) + L"UseAA=True\nNumAASamples=0\nDebugBits=1\n";
	}
};

TEST_F(NoMultisampleTest, FallsBackToTheClassicFormatSilently)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Device->NumAASamples, 1);
	// The classic format the system chooses (1 on the Linux layer).
	const INT Chosen = ChosenClassicFormat(Device->m_hDC, 4);
#ifndef _WIN32
	EXPECT_EQ(Chosen, 1);
#endif
	EXPECT_NE(FindLog(*FString::Printf(TEXT("Using pixel format %i"), Chosen), NAME_Init), nullptr) << LogDump();
	EXPECT_EQ(D::GetPixelFormat(Device->m_hDC), Chosen);
	EXPECT_TRUE(DebuggerHas("tavok: BasicInit"));
	EXPECT_FALSE(DebuggerHas("tavok: AAInit"));
	EXPECT_EQ(GetInteger(GL_SAMPLE_BUFFERS), 0);
	DrawDiagonal(Device);
	EXPECT_EQ(PartialPixels(LastFrame()), 0);
}

class MultisampleTest : public KorvennaTest
{
protected:
	MultisampleTest() { Ini = std::wstring(Section) + L"UseAA=True\nNumAASamples=4\nDebugBits=1\n"; }
};

TEST_F(MultisampleTest, UsesTheMultisampledFormatAndItsDepthBits)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	StartTrace();
	ASSERT_TRUE(InitDevice()) << LogDump();
	StopTrace();
	EXPECT_TRUE(DebuggerHas("tavok: AAInit"));
	EXPECT_FALSE(DebuggerHas("tavok: BasicInit"));
	// The classic path's line is not logged: the window has the format the
	// multisampled request chose.
	EXPECT_EQ(FindLog(TEXT("Using pixel format "), NAME_Init), nullptr) << LogDump();
	const INT Format = D::GetPixelFormat(Device->m_hDC);
	EXPECT_EQ(Format, ChosenMultisampledFormat(Device->m_hDC, 4, 4));
	EXPECT_GE(GetInteger(GL_SAMPLES), 4);
	// The depth bits the chosen format has, as the driver reports them: 24
	// on the Linux layer, as asked; Wine's multisampled formats over Mesa
	// have 32 (the request is a minimum).
	const INT Depth = DescribedFormat(Device->m_hDC, Format).cDepthBits;
#ifndef _WIN32
	EXPECT_EQ(Depth, 24);
#endif
	EXPECT_GE(Depth, 24);
	EXPECT_EQ(Device->DepthBits, Depth);
	EXPECT_EQ(GetInteger(GL_DEPTH_BITS), Depth);
	EXPECT_NE(FindLog(*FString::Printf(TEXT("Depth bits: %i"), Depth), NAME_Init), nullptr) << LogDump();
	// The probe window's context is gone; the device's own is current.
	EXPECT_EQ(D::CurrentContext, Device->m_hRC);
	EXPECT_EQ(TraceCountPrefix("wglCreateContext"), 2);
	EXPECT_EQ(TraceCountPrefix("wglDeleteContext"), 1);
	DrawDiagonal(Device);
	const Platform::Frame& F = LastFrame();
	// The diagonal drawn over the window: white below it, black above.
	EXPECT_EQ(F.Pixel(WindowX / 8, WindowY * 7 / 8)[0], 255);
	EXPECT_EQ(F.Pixel(WindowX * 7 / 8, WindowY / 8)[0], 0);
	// Its edge partly covers pixels. Under Wine on Xvfb the multisampled
	// formats report their samples but draw single-sampled (no pixel of an
	// edge is partly covered, even in the back buffer before the swap), so
	// there the edge is not asked for.
#ifndef _WIN32
	EXPECT_GT(PartialPixels(F), 0);
#endif
}

class MultisampleSixteenBitTest : public KorvennaTest
{
protected:
	MultisampleSixteenBitTest()
	{
		Ini = std::wstring(Section) + L"UseAA=True\nNumAASamples=2\nRequestHighResolutionZ=False\n";
	}
};

TEST_F(MultisampleSixteenBitTest, ReportsTheDepthOfTheChosenFormat)
{
	ASSERT_TRUE(InitDevice(2)) << LogDump();
	// llvmpipe may round the sample count up.
	EXPECT_GE(GetInteger(GL_SAMPLES), 2);
	// The depth of the format chosen for 16 bits: the Linux layer has one of
	// exactly 16; Wine's choice may have more (the attribute is a minimum).
	const INT Depth = DescribedFormat(Device->m_hDC, D::GetPixelFormat(Device->m_hDC)).cDepthBits;
#ifndef _WIN32
	EXPECT_EQ(Depth, 16);
#endif
	EXPECT_GE(Depth, 16);
	EXPECT_EQ(Device->DepthBits, Depth);
	EXPECT_EQ(GetInteger(GL_DEPTH_BITS), Depth);
	EXPECT_NE(FindLog(*FString::Printf(TEXT("Depth bits: %i"), Depth), NAME_Init), nullptr) << LogDump();
}

// Each way multisampling can be unavailable ends on the classic path.
struct FAAFallbackCase { const char* Name; const char* Driver; const wchar_t* Ini; const char* Debugger; };

class MultisampleFallbackTest : public KorvennaTest, public ::testing::WithParamInterface<FAAFallbackCase>
{
protected:
	MultisampleFallbackTest()
	{
		Driver = GetParam().Driver;
		// The lines of the case come last, after the settings that all cases share.
		Ini = std::wstring(Section) + L"UseAA=True\nDebugBits=1\n" + GetParam().Ini;
	}
};

TEST_P(MultisampleFallbackTest, FallsBackToTheClassicFormat)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_TRUE(DebuggerHas("tavok: BasicInit"));
	if (GetParam().Debugger)
	{
		EXPECT_TRUE(DebuggerHas(GetParam().Debugger));
	}
	// The classic format the system chooses (1 on the Linux layer).
	const FString UsingFormat = FString::Printf(TEXT("Using pixel format %i"), ChosenClassicFormat(Device->m_hDC, 4));
	EXPECT_NE(FindLog(*UsingFormat, NAME_Init), nullptr) << LogDump();
	EXPECT_EQ(D::GetPixelFormat(Device->m_hDC), StandardPixelFormat());
	EXPECT_EQ(GetInteger(GL_SAMPLE_BUFFERS), 0);
	DrawDiagonal(Device);
	EXPECT_EQ(PartialPixels(LastFrame()), 0);
}

// The first two cases take away one WGL extension each. The third keeps both but asks for 16
// samples, so the multisampled path is entered and reports its failure. The names use underscores
// because GoogleTest accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Ways, MultisampleFallbackTest, ::testing::Values(
	FAAFallbackCase{ "no_multisample_extension", "mesa,-WGL_ARB_multisample", L"NumAASamples=4\n", nullptr },
	FAAFallbackCase{ "no_pixel_format_extension", "mesa,-WGL_ARB_pixel_format", L"NumAASamples=4\n", nullptr },
	FAAFallbackCase{ "no_format_with_the_samples", "mesa", L"NumAASamples=16\n", "tavok: AAInit failed" }),
	[](const testing::TestParamInfo<FAAFallbackCase>& I) { return std::string(I.param.Name); });

// A window keeps its first pixel format: a later SetRes that needs another
// one keeps the window's with a log line instead of failing.
struct FKeepFormatCase { const char* Name; bool FirstAA; INT Samples; };

class KeepWindowFormatTest : public KorvennaTest, public ::testing::WithParamInterface<FKeepFormatCase> {};

TEST_P(KeepWindowFormatTest, ANewFormatOnTheSameWindowKeepsTheWindowsFormat)
{
	const FKeepFormatCase& C = GetParam();
	SetConfig(TEXT("NumAASamples"), TEXT("4"));
	SetConfig(TEXT("UseAA"), C.FirstAA ? TEXT("True") : TEXT("False"));
	ASSERT_TRUE(InitDevice(4)) << LogDump();
	const INT Format = D::GetPixelFormat(Device->m_hDC);
	// Whether the window's first format draws partly covered pixels. Under
	// Wine on Xvfb the multisampled formats report their samples but draw
	// single-sampled (no pixel of an edge is partly covered, even in the back
	// buffer before the swap), so there the pixels show the same format
	// drawing the same way rather than its samples.
	DrawDiagonal(Device);
	const bool FirstPartial = PartialPixels(LastFrame()) > 0;
#ifndef _WIN32
	EXPECT_EQ(FirstPartial, C.FirstAA);
#endif
	if (!C.FirstAA)
	{
		EXPECT_FALSE(FirstPartial);
	}
	SetConfig(TEXT("UseAA"), TEXT("True"));
	// The multisampled format the 16-bit request gets: another one, which
	// the window cannot take; under Wine on a 24-bit display (no 16-bit
	// formats) the window's own again when it is multisampled, which it takes.
	const INT Asked = ChosenMultisampledFormat(Device->m_hDC, 2, 4);
	ASSERT_NE(Asked, 0);
#ifndef _WIN32
	EXPECT_NE(Asked, Format);
#endif
	Log->Clear();
	UBOOL Ok = 0;
	EXPECT_EQ(CriticalErrorOf([&] { Ok = Device->SetRes(WindowX, WindowY, 2, 0); }), "");
	EXPECT_TRUE(Ok);
	if (Asked != Format)
	{
		EXPECT_GT(Log->CountContaining(TEXT("keeping the window's pixel format"), NAME_Init), 0) << LogDump();
	}
	else
	{
		EXPECT_EQ(Log->CountContaining(TEXT("refused")), 0) << LogDump();
	}
	EXPECT_EQ(D::GetPixelFormat(Device->m_hDC), Format);
	EXPECT_EQ(GetInteger(GL_SAMPLES) >= C.Samples, true);
	EXPECT_EQ(Device->DepthBits, GetInteger(GL_DEPTH_BITS));
	DrawDiagonal(Device);
	EXPECT_EQ(PartialPixels(LastFrame()) > 0, FirstPartial);
}

INSTANTIATE_TEST_SUITE_P(Changes, KeepWindowFormatTest, ::testing::Values(
	FKeepFormatCase{ "colour_depth_under_multisampling", true, 4 },
	FKeepFormatCase{ "multisampling_turned_on_later", false, 0 }),
	[](const testing::TestParamInfo<FKeepFormatCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Swap interval and the multisample filter hint.
-----------------------------------------------------------------------------*/

struct FSwapCase
{
	const char* Driver;
	const wchar_t* Config;
	// The intervals the driver is expected to receive, in order. An empty list means that no
	// interval was set at all.
	std::vector<int> Intervals;
};

inline void PrintTo(const FSwapCase& C, std::ostream* Os) { *Os << C.Driver << " " << appToAnsi(C.Config); }

class SwapIntervalTest : public KorvennaTest, public ::testing::WithParamInterface<FSwapCase>
{
protected:
	SwapIntervalTest() { Driver = GetParam().Driver; Ini = std::wstring(Section) + GetParam().Config; }
};

TEST_P(SwapIntervalTest, SetsOnlyValidIntervalsTheDriverOffers)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Platform::SwapIntervals(), GetParam().Intervals);
}

// Intervals up to 10 are passed on and 11 is dropped. With no setting nothing is sent, so the
// driver's own default stays. The last case asks for a valid interval on a driver without the
// extension, and again nothing is sent.
INSTANTIATE_TEST_SUITE_P(Intervals, SwapIntervalTest, ::testing::Values(
	FSwapCase{ "mesa", L"", {} },
	FSwapCase{ "mesa", L"SwapInterval=0\n", { 0 } },
	FSwapCase{ "mesa", L"SwapInterval=10\n", { 10 } },
	FSwapCase{ "mesa", L"SwapInterval=11\n", {} },
	FSwapCase{ "mesa,-WGL_EXT_swap_control", L"SwapInterval=1\n", {} }));

struct FHintCase
{
	const char* Driver;
	const wchar_t* Config;
	const char* Expected;  // nullptr: no hint at all
};

inline void PrintTo(const FHintCase& C, std::ostream* Os) { *Os << C.Driver << " " << appToAnsi(C.Config); }

class FilterHintTest : public KorvennaTest, public ::testing::WithParamInterface<FHintCase>
{
protected:
	FilterHintTest() { Driver = GetParam().Driver; Ini = std::wstring(Section) + GetParam().Config; }
};

TEST_P(FilterHintTest, SendsTheHintOnlyWhenSupported)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	StartTrace();
	ASSERT_TRUE(InitDevice()) << LogDump();
	StopTrace();
	const char* Expected = GetParam().Expected;
	EXPECT_EQ(TraceCountPrefix("glHint(GL_MULTISAMPLE_FILTER_HINT_NV"), Expected ? 1 : 0);
	if (Expected)
	{
		EXPECT_TRUE(TraceHas(Expected));
	}
}

// 1 gives GL_FASTEST and 2 gives GL_NICEST, while 3 is out of range and sends nothing. The last
// case has a valid value, but a driver without the extension.
INSTANTIATE_TEST_SUITE_P(Hints, FilterHintTest, ::testing::Values(
	FHintCase{ "full", L"AAFilterHint=1\n", "glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST)" },
	FHintCase{ "full", L"AAFilterHint=2\n", "glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST)" },
	FHintCase{ "full", L"AAFilterHint=3\n", nullptr },
	FHintCase{ "mesa", L"AAFilterHint=2\n", nullptr }));

struct FExtLogCase
{
	const char* Driver;
	bool Logged;
};

inline void PrintTo(const FExtLogCase& C, std::ostream* Os) { *Os << C.Driver; }

class ExtensionStringLogTest : public KorvennaTest, public ::testing::WithParamInterface<FExtLogCase>
{
protected:
	ExtensionStringLogTest() { Driver = GetParam().Driver; }
};

TEST_P(ExtensionStringLogTest, LogsOnlyAShortExtensionString)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	const bool Short = strlen((const char*)D::glGetString(GL_EXTENSIONS)) < 1024;
	// Checks the case itself: if the driver's list grew or shrank past 1024 characters, the test
	// would no longer cover the side it is meant for.
	EXPECT_EQ(Short, GetParam().Logged);
	EXPECT_EQ(Log->CountContaining(TEXT("GL_EXTENSIONS : "), NAME_Init), GetParam().Logged ? 1 : 0) << LogDump();
}

// The three names in the second case come to 54 characters as written, far below the limit of
// 1024, so the string is logged. The full list of the first case is too long.
INSTANTIATE_TEST_SUITE_P(Strings, ExtensionStringLogTest, ::testing::Values(
	FExtLogCase{ "mesa", false },
	FExtLogCase{ "mesa,ext=GL_ARB_multitexture GL_EXT_bgra GL_EXT_secondary_color", true }));

/*-----------------------------------------------------------------------------
	Several devices.
-----------------------------------------------------------------------------*/

namespace
{
	// A 1x1 texture of one colour in the current context.
	GLuint MakeTexture(const BYTE* RGBA)
	{
		GLuint Name = 0;
		D::glGenTextures(1, &Name);
		D::glBindTexture(GL_TEXTURE_2D, Name);
		// A single texel with nearest filtering gives the same unblended colour at every texture
		// coordinate, so the tests can compare exact values.
		D::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		D::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		// The texture belongs to whichever context is current, so the caller must have the right
		// one selected. It is still bound on return.
		D::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, RGBA);
		return Name;
	}

	// Fills the device's window with the texture and shows it.
	void DrawTextured(UOpenGLRenderDevice* Dev, GLuint Name)
	{
		Dev->MakeCurrent();
		LoadIdentityMatrices();
		D::glClearColor(0, 0, 0, 1);
		D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		D::glDisable(GL_DEPTH_TEST);
		// The name is looked up in this device's context. If that context does not share the
		// texture, the quad does not come out in its colour.
		D::glBindTexture(GL_TEXTURE_2D, Name);
		// GL_REPLACE takes the texture's colour alone, so a vertex colour left over from earlier
		// drawing cannot tint it. GL_MODULATE, the OpenGL default, is set again after the quad.
		D::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
		D::glBegin(GL_QUADS);
		D::glTexCoord2f(0, 0); D::glVertex3f(-1, -1, 0);
		D::glTexCoord2f(1, 0); D::glVertex3f(1, -1, 0);
		D::glTexCoord2f(1, 1); D::glVertex3f(1, 1, 0);
		D::glTexCoord2f(0, 1); D::glVertex3f(-1, 1, 0);
		D::glEnd();
		D::glEnable(GL_DEPTH_TEST);
		D::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		D::glBindTexture(GL_TEXTURE_2D, 0);
		D::SwapBuffers(Dev->m_hDC);
	}
}

class SharedListsTest : public KorvennaTest
{
protected:
	SharedListsTest() { Ini = std::wstring(Section) + L"ShareLists=True\n"; AuditState = false; }

	UOpenGLRenderDevice* Second = nullptr;
	UViewport* SecondViewport = nullptr;

	// The traced calls from the device's new context on (the last one made:
	// the multisample probe's comes first): the sharing comes before the
	// context is first made current (Wine's WGL refuses to share into a
	// context that has been current).
	static void ExpectSharedBeforeFirstMadeCurrent(const std::vector<std::string>& Lines)
	{
		auto Starts = [](const std::string& L, const char* P) { return L.compare(0, std::strlen(P), P) == 0; };
		size_t Created = Lines.size();
		for (size_t i = 0; i < Lines.size(); i++)
			if (Starts(Lines[i], "wglCreateContext("))
				Created = i;
		ASSERT_LT(Created, Lines.size()) << "no context made";
		int Shared = -1, Current = -1;
		for (size_t i = Created; i < Lines.size(); i++)
		{
			if (Shared < 0 && Starts(Lines[i], "wglShareLists("))
				Shared = (int)i;
			if (Current < 0 && Starts(Lines[i], "wglMakeCurrent("))
				Current = (int)i;
		}
		ASSERT_GE(Shared, 0) << "not shared";
		ASSERT_GE(Current, 0) << "never made current";
		EXPECT_LT(Shared, Current) << Lines[Current];
	}

	bool InitSecond()
	{
		SecondViewport = new UViewport(WindowX, WindowY);
		ExtraViewports.push_back(SecondViewport);
		Second = NewDevice();
		// Init returns a UBOOL, so the comparison turns it into a plain bool for ASSERT_TRUE.
		return Second->Init(SecondViewport, WindowX, WindowY, 4, 0) != 0;
	}
};

TEST_F(SharedListsTest, TexturesOfOneDeviceDrawInTheOther)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	StartTrace();
	ASSERT_TRUE(InitSecond()) << LogDump();
	ExpectSharedBeforeFirstMadeCurrent(StopTrace());
	EXPECT_EQ(D::NumDevices, 2);
	EXPECT_EQ(TraceCountPrefix("wglShareLists("), 1);
	ASSERT_EQ(D::AllContexts.Num(), 2);
	EXPECT_EQ(D::AllContexts(0), Device->m_hRC);
	EXPECT_EQ(D::AllContexts(1), Second->m_hRC);
	EXPECT_EQ(D::CurrentContext, Second->m_hRC);

	const BYTE Red[4] = { 255, 0, 0, 255 };
	GLuint Name = MakeTexture(Red);
	DrawTextured(Device, Name);
	const Platform::Frame F = LastFrame();
	const uint8_t* P = F.Pixel(WindowX / 2, WindowY / 2);
	EXPECT_EQ(P[0], 255);
	EXPECT_EQ(P[1], 0);

	// The first device's new context shares with the second one's.
	StartTrace();
	ASSERT_TRUE(Device->SetRes(640, 480, 4, 1)) << LogDump();
	ExpectSharedBeforeFirstMadeCurrent(StopTrace());
	ASSERT_EQ(D::AllContexts.Num(), 2);
	EXPECT_EQ(D::AllContexts(0), Second->m_hRC);
	EXPECT_EQ(D::AllContexts(1), Device->m_hRC);
	DrawTextured(Device, Name);
	EXPECT_EQ(LastFrame().Pixel(320, 240)[0], 255);
}

class SharedMultisampledListsTest : public SharedListsTest
{
protected:
	SharedMultisampledListsTest() { Ini += L"UseAA=True\nNumAASamples=4\n"; }
};

TEST_F(SharedMultisampledListsTest, TheMultisampledContextSharesBeforeItIsMadeCurrent)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	StartTrace();
	ASSERT_TRUE(InitSecond()) << LogDump();
	const std::vector<std::string>& Lines = StopTrace();
	EXPECT_EQ(TraceCountPrefix("wglChoosePixelFormatARB("), 1);
	ExpectSharedBeforeFirstMadeCurrent(Lines);
	EXPECT_GE(GetInteger(GL_SAMPLES), 4);

	const BYTE Green[4] = { 0, 255, 0, 255 };
	GLuint Name = MakeTexture(Green);
	DrawTextured(Device, Name);
	EXPECT_EQ(LastFrame().Pixel(WindowX / 2, WindowY / 2)[1], 255);
}

class SeparateListsTest : public KorvennaTest
{
protected:
	SeparateListsTest() { AuditState = false; }
};

TEST_F(SeparateListsTest, WithoutShareListsTexturesStayInTheirContext)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	UOpenGLRenderDevice* Second = NewDevice();
	StartTrace();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("wglShareLists("), 0);
	EXPECT_EQ(D::AllContexts.Num(), 2);

	const BYTE Red[4] = { 255, 0, 0, 255 };
	GLuint Name = MakeTexture(Red);
	Device->MakeCurrent();
	EXPECT_FALSE(D::glIsTexture(Name));
	Second->MakeCurrent();
	EXPECT_TRUE(D::glIsTexture(Name));
}

TEST_F(SeparateListsTest, MakeCurrentSwitchesOnlyWhenAnotherContextIsCurrent)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	UOpenGLRenderDevice* Second = NewDevice();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();

	StartTrace();
	Second->MakeCurrent();
	Device->MakeCurrent();
	Device->MakeCurrent();
	Second->MakeCurrent();
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("wglMakeCurrent("), 2);
	EXPECT_EQ(D::CurrentContext, Second->m_hRC);

	// Each device draws into its own window.
	ClearAndSwap(Device, 1, 0, 0);
	ClearAndSwap(Second, 0, 0, 1);
	Platform::Frame F1, F2;
	ASSERT_TRUE(Platform::GetWindowFrame(Viewport->GetWindow(), F1));
	ASSERT_TRUE(Platform::GetWindowFrame(V2->GetWindow(), F2));
	EXPECT_EQ(F1.Pixel(5, 5)[0], 255);
	EXPECT_EQ(F1.Pixel(5, 5)[2], 0);
	EXPECT_EQ(F2.Pixel(5, 5)[0], 0);
	EXPECT_EQ(F2.Pixel(5, 5)[2], 255);

	// Exit of one device leaves the other's context alone.
	Device->Exit();
	EXPECT_EQ(D::NumDevices, 1);
	ASSERT_EQ(D::AllContexts.Num(), 1);
	EXPECT_EQ(D::AllContexts(0), Second->m_hRC);
	EXPECT_EQ(D::CurrentContext, nullptr);
}

// Resize in place and UnsetRes work on the device's own context even when
// another device's context is the current one.
TEST_F(SeparateListsTest, ResizeInPlaceSetsTheViewportOfItsOwnContext)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	UOpenGLRenderDevice* Second = NewDevice();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();
	ASSERT_EQ(D::CurrentContext, Second->m_hRC);

	ASSERT_TRUE(Device->SetRes(200, 100, 4, 0));
	GLint View[4] = {};
	Device->MakeCurrent();
	GL<void (APIENTRY*)(GLenum, GLint*)>("glGetIntegerv")(GL_VIEWPORT, View);
	EXPECT_EQ(View[2], 200);
	EXPECT_EQ(View[3], 100);
	Second->MakeCurrent();
	GL<void (APIENTRY*)(GLenum, GLint*)>("glGetIntegerv")(GL_VIEWPORT, View);
	EXPECT_EQ(View[2], WindowX) << "the other device's viewport changed";
	EXPECT_EQ(View[3], WindowY);
}

TEST_F(SeparateListsTest, UnsetResDeletesOnlyItsOwnTextures)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	UOpenGLRenderDevice* Second = NewDevice();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();
	// Separate contexts number their names alike.
	ASSERT_EQ(Second->NoTextureName, Device->NoTextureName);
	ASSERT_EQ(D::CurrentContext, Second->m_hRC);

	// Both devices use the same number for their no-texture while the second context is current.
	// Deleting names without selecting the own context first would remove the second device's
	// textures.
	Device->Exit();
	Second->MakeCurrent();
	EXPECT_TRUE(D::glIsTexture(Second->NoTextureName)) << "the other device's no-texture was deleted";
	// Zero means that there is no such texture, and glIsTexture(0) is false, so the check would
	// fail for no reason.
	if (Second->AlphaTextureName)
	{
		EXPECT_TRUE(D::glIsTexture(Second->AlphaTextureName));
	}
}

TEST_F(SeparateListsTest, EachDevicesScreenshotHoldsItsOwnFrame)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	UOpenGLRenderDevice* Second = NewDevice();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();

	ClearAndSwap(Device, 1, 0, 0);
	ClearAndSwap(Second, 0, 0, 1);
	// Each device's screenshot while the other's context is current.
	for (UOpenGLRenderDevice* Dev : { Device, Second })
	{
		(Dev == Device ? Second : Device)->MakeCurrent();
		// Holds one FColor per pixel of the window, the amount that ReadPixels fills for this
		// size.
		std::vector<FColor> Shot(WindowX * WindowY);
		Dev->ReadPixels(Shot.data());
		// Element 5 * WindowX + 5 is column 5 of row 5. The frame has a single colour, so it does
		// not matter whether the rows run up or down.
		const BYTE* P = (const BYTE*)&Shot[5 * WindowX + 5];   // B, G, R
		EXPECT_EQ(P[2], Dev == Device ? 255 : 0) << (Dev == Device ? "first" : "second");
		EXPECT_EQ(P[0], Dev == Device ? 0 : 255) << (Dev == Device ? "first" : "second");
	}
}

/*-----------------------------------------------------------------------------
	Exit and errors.
-----------------------------------------------------------------------------*/

TEST_F(ContextTest, ExitOfTheLastDeviceEmptiesAllContextsAndKeepsTheLibraries)
{
	// "nogl" once the library is loaded: under Wine the test programs'
	// opengl32.dll can refuse only its first load.
	KV_NEEDS_LINUX_LAYER(FaultInjection);
	ASSERT_TRUE(InitDevice()) << LogDump();
	HMODULE Gl = D::hModuleGl;
	Device->Exit();
	EXPECT_EQ(D::NumDevices, 0);
	EXPECT_EQ(D::AllContexts.Num(), 0);
	EXPECT_EQ(D::CurrentContext, nullptr);
	EXPECT_EQ(Device->m_hRC, nullptr);
	EXPECT_EQ(D::hModuleGl, Gl);

	// A driver without a library would fail a load: a new device does not load again.
	SetDriver("mesa,nogl");
	Log->Clear();
	UOpenGLRenderDevice* Later = NewDevice();
	ASSERT_TRUE(Later->Init(Viewport, WindowX, WindowY, 4, 0)) << LogDump();
	EXPECT_EQ(Log->CountContaining(TEXT("Could not find"), NAME_Init), 0);
	EXPECT_EQ(D::NumDevices, 1);
	EXPECT_EQ(D::AllContexts.Num(), 1);
}

TEST_F(ContextTest, AssertionsWithoutAContext)
{
	// The test does not call InitDevice, so m_hRC is null and NumDevices is 0, and each call must
	// stop at its first assertion. The strings have to match the asserted expressions exactly.
	struct { const char* Expr; std::function<void()> Call; } Cases[] =
	{
		{ "m_hRC", [&] { Device->UnsetRes(); } },
		{ "m_hRC", [&] { Device->MakeCurrent(); } },
		{ "NumDevices > 0", [&] { Device->Exit(); } },
	};
	for (auto& C : Cases)
		EXPECT_EQ(CriticalErrorOf(C.Call), C.Expr);
}

TEST_F(ContextTest, ShutdownAfterErrorRestoresTheDesktopRampOnly)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	Platform::GammaRamp Desktop = Platform::IdentityGammaRamp();
	for (int i = 0; i < 256; i++)
		Desktop.Red[i] = Desktop.Green[i] = Desktop.Blue[i] = (WORD)(i * 200);
	Platform::SetCurrentGammaRamp(Desktop);
	ASSERT_TRUE(InitDevice()) << LogDump();
	// Init saved the desktop ramp when it set its own.
	ASSERT_TRUE(D::DesktopRampSaved);

	Device->ShutdownAfterError();
	EXPECT_NE(FindLog(TEXT("UOpenGLRenderDevice::ShutdownAfterError"), NAME_Exit), nullptr) << LogDump();
	Platform::GammaRamp Now = Platform::CurrentGammaRamp();
	EXPECT_EQ(memcmp(&Now, &Desktop, sizeof(Now)), 0);
	// The context and the device stay.
	EXPECT_NE(Device->m_hRC, nullptr);
	EXPECT_EQ(D::NumDevices, 1);
}

TEST_F(ContextTest, ExitRestoresTheDesktopRamp)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	Platform::GammaRamp Desktop = Platform::IdentityGammaRamp();
	Desktop.Green[255] = 1234;
	Platform::SetCurrentGammaRamp(Desktop);
	ASSERT_TRUE(InitDevice()) << LogDump();
	Device->Exit();
	Platform::GammaRamp Now = Platform::CurrentGammaRamp();
	EXPECT_EQ(memcmp(&Now, &Desktop, sizeof(Now)), 0);
}
