/*=============================================================================
	FaultMatrixTest.cpp: one row for every failure of the outside world the
	device handles, each with its promised outcome (the Init result, a log
	or debugger line, the engine's critical error or a fallback that still
	draws) and no GL error after it.
=============================================================================*/

#include "PrimitiveTest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>


namespace
{

class FaultMatrixTest;

// The display's mode as it is: the Linux layer's simulated display, or on
// Windows the system's current settings.
struct DisplayModeNow
{
	int Width = 0, Height = 0, Bits = 0;
	DisplayModeNow()
	{
#ifdef _WIN32
		DEVMODEA Mode = {};
		Mode.dmSize = sizeof(Mode);
		if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &Mode))
		{
			Width = int(Mode.dmPelsWidth);
			Height = int(Mode.dmPelsHeight);
			Bits = int(Mode.dmBitsPerPel);
		}
#else
		const Platform::DisplayMode M = Platform::CurrentDisplayMode();
		Width = M.Width;
		Height = M.Height;
		Bits = M.Bits;
#endif
	}
	bool operator==(const DisplayModeNow& O) const { return Width == O.Width && Height == O.Height && Bits == O.Bits; }
};

struct FFault
{
	FFault(const char* InName, const char* InDriver, std::vector<std::pair<const TCHAR*, const TCHAR*>> InSettings = {})
		: Name(InName), Driver(InDriver), Settings(std::move(InSettings)) {}

	const char* Name;
	const char* Driver;              // the profile, set once the viewport exists
	std::vector<std::pair<const TCHAR*, const TCHAR*>> Settings;
	bool Fullscreen = false;
	INT ColorBytes = 4;
	bool RefuseResize = false;       // the player refuses to resize the viewport
	bool CountsCalls = false;        // its follow-up step reads the GL trace
	// The outcome: the critical error's expression ("" for none), then, when
	// Init went through, whether it succeeded; a log and a debugger line that
	// must appear ("" for none).
	const char* Critical = "";
	bool InitOk = true;
	const wchar_t* Log = L"";
	const char* Debugger = "";
	// What happens after Init instead of the plain frame (may be empty).
	std::function<void(FaultMatrixTest&)> Then;
};

class FaultMatrixTest : public FPrimitiveTest, public ::testing::WithParamInterface<FFault>
{
public:
	// The rows' follow-up steps use the fixture.
	using KorvennaTest::Device;
	using KorvennaTest::WindowX;
	using KorvennaTest::WindowY;
	using KorvennaTest::CriticalErrorOf;
	using KorvennaTest::NewDevice;
	using KorvennaTest::LockFrame;
	using KorvennaTest::UnlockFrame;
	FTestTexture White{ 0x400 };

	// A frame with a tile and a mesh polygon; both must reach the pixels.
	void DrawFrame()
	{
		Device->DetailTexturesEnabled = 1;
		LockFrame();
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, White.Info, 10, 10, 40, 40, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
		FMeshVertex V[3] = { MeshVertex(0, 0, 10), MeshVertex(5, 0, 10), MeshVertex(0, 5, 10) };
		FMeshVertex* P[3] = { &V[0], &V[1], &V[2] };
		Device->DrawGouraudPolygon(&S, White.Info, P, 3, 0, nullptr);
		// A light-mapped complex surface with a detail texture near the viewer:
		// several passes, each ending on unit 0.
		const FLOAT Z = 10;
		auto Cam = [&](FLOAT X, FLOAT Y) { return FVector(Device->PixelScaleX * Z * (X - S.CenterX), Device->PixelScaleY * Z * (Y - S.CenterY), Z); };
		FSurfaceMaker Surface;
		Surface.AddPoly({ Cam(60, 60), Cam(100, 60), Cam(100, 100), Cam(60, 100) });
		Surface.Geometry.MapXAxis = FVector(1, 0, 0);
		Surface.Geometry.MapYAxis = FVector(0, 1, 0);
		Surface.Draw.Texture = Surface.Draw.LightMapInfo = Surface.Draw.DetailTextureInfo = &White.Info;
		Device->DrawComplexSurface(&S, Surface.Draw, Surface.Geometry);
		UnlockFrame();
		const Platform::Frame F = LastFrame();
		EXPECT_EQ(F.Pixel(30, 30)[0], 255) << "the tile";
		EXPECT_EQ(F.Pixel(80, 80)[0], 255) << "the complex surface";
		EXPECT_EQ(F.Pixel(Viewport->SizeX / 2 + 2, Viewport->SizeY / 2 + 2)[0], 255) << "the mesh polygon";
	}
	bool LogHas(const wchar_t* Text) const
	{
		for (const FLogLine& L : Log->Lines())
			if (wcscmp(*L.Text, Text) == 0)
				return true;
		return false;
	}
	UOpenGLRenderDevice* Second = nullptr;
	UViewport* SecondViewport = nullptr;
};

TEST_P(FaultMatrixTest, HasItsPromisedOutcome)
{
	const FFault& F = GetParam();
	KV_NEEDS_DRIVER_PROFILE(F.Driver);
	if (F.CountsCalls)
		KV_NEEDS_LINUX_LAYER(GLTrace);
	for (const auto& S : F.Settings)
		SetConfig(S.first, S.second);
	SetDriver(F.Driver);
	const DisplayModeNow Before;
	Viewport->RefuseResize = F.RefuseResize;
	bool InitOk = false;
	const std::string Critical = CriticalErrorOf([&]
	{
		InitOk = InitDevice(F.ColorBytes, F.Fullscreen);
		if (InitOk)
		{
			if (F.Then)
				F.Then(*this);
			else
				DrawFrame();
		}
	});
	EXPECT_EQ(Critical, F.Critical) << LogDump();
	if (!*F.Critical)
	{
		EXPECT_EQ(InitOk, F.InitOk) << LogDump();
	}
	if (!*F.Critical && !InitOk)
	{
		EXPECT_TRUE(DisplayModeNow() == Before) << "a failed Init leaves the desktop mode";
	}
	if (*F.Log)
	{
		EXPECT_TRUE(LogHas(F.Log)) << "no log line \"" << appToAnsi(F.Log) << "\"\n" << LogDump();
	}
	if (*F.Debugger)
	{
		EXPECT_TRUE(DebuggerHas(F.Debugger)) << "no debugger line \"" << F.Debugger << "\"";
	}
	EXPECT_TRUE(Platform::DebugErrors().empty());
}

// A missing entry point in each group: the core group stops Init, any other
// only clears its extension.
FFault Missing(const char* Name, const char* Driver, const wchar_t* Line, bool InitOk = true)
{
	FFault F{ Name, Driver };
	F.InitOk = InitOk;
	F.Log = Line;
	return F;
}

const FFault Faults[] =
{
	[] { FFault F{ "NoOpenGLLibrary", "mesa,nogl" }; F.InitOk = false; F.Log = L"Could not find the OpenGL library OpenGL32.dll."; return F; }(),
	Missing("MissingCoreEntryPoint", "mesa,refuse=glBindTexture", L"   Missing function 'glBindTexture' for '_GL' support", false),
	Missing("MissingMultitexture", "mesa,refuse=glActiveTextureARB", L"   Missing function 'glActiveTextureARB' for '_GL_ARB_multitexture' support"),
	Missing("MissingCompression", "mesa,refuse=glCompressedTexImage2DARB", L"   Missing function 'glCompressedTexImage2DARB' for '_GL_ARB_texture_compression' support"),
	Missing("MissingCompiledArrays", "mesa,refuse=glLockArraysEXT", L"   Missing function 'glLockArraysEXT' for '_GL_EXT_compiled_vertex_array' support"),
	Missing("MissingSecondaryColor", "mesa,refuse=glSecondaryColorPointerEXT", L"   Missing function 'glSecondaryColorPointerEXT' for '_GL_EXT_secondary_color' support"),
	Missing("MissingMultiDraw", "mesa,refuse=glMultiDrawArraysEXT", L"   Missing function 'glMultiDrawArraysEXT' for '_GL_EXT_multi_draw_arrays' support"),
	Missing("MissingVertexProgram", "mesa,refuse=glProgramStringARB", L"   Missing function 'glProgramStringARB' for '_GL_ARB_vertex_program' support"),
	Missing("MissingPalette", "full,refuse=glColorTableEXT", L"   Missing function 'glColorTableEXT' for '_GL_EXT_paletted_texture' support"),
	Missing("MissingPNTriangles", "full,refuse=glPNTrianglesiATI", L"   Missing function 'glPNTrianglesiATI' for '_GL_ATI_pn_triangles' support"),
	[] { FFault F{ "RefusedDisplayMode", "mesa,refusemode=640x480" }; F.Fullscreen = true; F.InitOk = false;
	     F.Log = L"ChangeDisplaySettings failed: 640x480"; return F; }(),
	[] { FFault F{ "RefusedRefreshRate", "mesa,refuserate=85", { { TEXT("RefreshRate"), TEXT("85") } } }; F.Fullscreen = true;
	     F.Log = L"ChangeDisplaySettings failed: 640x480, 85 Hz"; return F; }(),
	[] { FFault F{ "RefusedViewportResize", "mesa" }; F.RefuseResize = true; F.InitOk = false;
	     F.Log = L"Could not set the requested resolution or create an OpenGL context."; return F; }(),
	[] { FFault F{ "RefusedFullscreenResize", "mesa" }; F.RefuseResize = true; F.Fullscreen = true; F.InitOk = false;
	     F.Log = L"Could not set the requested resolution or create an OpenGL context."; return F; }(),
	[] { FFault F{ "RefusedPixelFormat", "mesa,fail=SetPixelFormat" }; F.Critical = "SetPixelFormat(m_hDC, nPixelFormat, &pfd)"; return F; }(),
	[] { FFault F{ "RefusedFirstPixelFormat", "mesa,failfirst=SetPixelFormat" }; F.Critical = "SetPixelFormat(m_hDC, nPixelFormat, &pfd)"; return F; }(),
	[] { FFault F{ "NoPixelFormatChosen", "mesa,fail=ChoosePixelFormat" }; F.Critical = "nPixelFormat"; return F; }(),
	// The depth bits stay at the 16 assumed before the query.
	[] { FFault F{ "PixelFormatNotDescribed", "mesa,fail=DescribePixelFormat" }; F.Log = L"Depth bits: 16"; return F; }(),
	[] { FFault F{ "NoMultisampleFormats", "mesa,-WGL_ARB_multisample", { { TEXT("UseAA"), TEXT("True") } } }; F.Log = L"Depth bits: 24"; F.CountsCalls = true;
	     F.Then = [](FaultMatrixTest& T) { EXPECT_EQ(Platform::CallCount("wglChoosePixelFormatARB"), 0u); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "MultisampleChoiceFails", "mesa,fail=wglChoosePixelFormatARB", { { TEXT("UseAA"), TEXT("True") }, { TEXT("DebugBits"), TEXT("1") } } };
	     F.Debugger = "tavok: AAInit failed"; return F; }(),
	// The attribute query failing keeps the depth of the requested format.
	[] { FFault F{ "MultisampleDepthQueryFails", "mesa,fail=wglGetPixelFormatAttribivARB", { { TEXT("UseAA"), TEXT("True") } } };
	     F.Log = L"Depth bits: 16"; return F; }(),
	[] { FFault F{ "ProbeClassRefused", "mesa,fail=RegisterClassA", { { TEXT("UseAA"), TEXT("True") } } }; F.CountsCalls = true;
	     F.Then = [](FaultMatrixTest& T) { EXPECT_EQ(Platform::CallCount("wglChoosePixelFormatARB"), 0u); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "ProbeWindowRefused", "mesa,fail=CreateWindowExA", { { TEXT("UseAA"), TEXT("True") } } }; F.CountsCalls = true;
	     F.Then = [](FaultMatrixTest& T) { EXPECT_EQ(Platform::CallCount("wglChoosePixelFormatARB"), 0u); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "NoGDILibrary", "mesa,nogdi" }; F.Critical = "hModuleGlGdi"; return F; }(),
	[] { FFault F{ "NoDeviceContext", "mesa,fail=GetDC" }; F.Critical = "m_hDC"; return F; }(),
	[] { FFault F{ "NoContext", "mesa,fail=wglCreateContext" }; F.Critical = "m_hRC"; return F; }(),
	[] { FFault F{ "ContextNotMadeCurrent", "mesa,fail=wglMakeCurrent" }; F.Critical = "wglMakeCurrent(m_hDC, m_hRC)"; return F; }(),
	[] { FFault F{ "ContextNotDeleted", "mesa,fail=wglDeleteContext" }; F.Critical = "wglDeleteContext(m_hRC)";
	     F.Then = [](FaultMatrixTest& T) { T.Device->SetRes(T.WindowX, T.WindowY, 2, 0); }; return F; }(),
	// The second device's context cannot share: the engine's critical error.
	// The engine then shuts down after the error and the process ends, so
	// this row ends its process too (the devices are past tearing down).
	[] { FFault F{ "ListsNotShared", "mesa,fail=wglShareLists", { { TEXT("ShareLists"), TEXT("True") } } };
	     F.Then = [](FaultMatrixTest& T)
	     {
	         T.SecondViewport = new UViewport(64, 64);
	         T.Second = T.NewDevice();
	         EXPECT_EQ(T.CriticalErrorOf([&] { T.Second->Init(T.SecondViewport, 64, 64, 4, 0); }),
	                   "wglShareLists(AllContexts(0), m_hRC) == 1");
	         T.Second->ShutdownAfterError();
	         EXPECT_TRUE(Platform::DebugErrors().empty());
	         fflush(stdout);
	         std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
	     }; return F; }(),
	// The interval is not set when the WGL string does not name the extension.
	[] { FFault F{ "SwapControlWordAbsent", "mesa,noswapword", { { TEXT("SwapInterval"), TEXT("1") } } }; F.CountsCalls = true;
	     F.Then = [](FaultMatrixTest& T) { EXPECT_TRUE(Platform::SwapIntervals().empty()); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "OneFailedSwap", "mesa,failswap=1" };
	     F.Then = [](FaultMatrixTest& T) { T.LockFrame(); T.UnlockFrame(); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "TwoFailedSwaps", "mesa,failswap=1-2" }; F.Critical = "SwapBuffersStatus";
	     F.Then = [](FaultMatrixTest& T) { T.LockFrame(); T.UnlockFrame(); T.LockFrame(); T.Device->Unlock(1); }; return F; }(),
	[] { FFault F{ "GammaGetAndSetFail", "mesa,failgamma" };
	     F.Then = [](FaultMatrixTest& T) { EXPECT_EQ(T.Device->GammaSet, 0u); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "ProgramRejected", "mesa,rejectprog=!!ARBvp1.0@5", { { TEXT("UseVertexProgram"), TEXT("True") }, { TEXT("DebugBits"), TEXT("1") } } };
	     F.Debugger = "tavok: Vertex program initialization failed";
	     F.Then = [](FaultMatrixTest& T) { EXPECT_FALSE(T.Device->EffectiveUseVertexProgram); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "ExtensionMissing", "mesa,-GL_EXT_bgra" };
	     F.Then = [](FaultMatrixTest& T) { EXPECT_FALSE(UOpenGLRenderDevice::SUPPORTS_GL_EXT_bgra); T.DrawFrame(); }; return F; }(),
	[] { FFault F{ "TinyMaximumTextureSize", "mesa,maxtex=64", { { TEXT("UseDetailAlpha"), TEXT("True") } } }; return F; }(),
	[] { FFault F{ "OneTextureUnit", "mesa,units=1" };
	     F.Then = [](FaultMatrixTest& T) { EXPECT_EQ(T.Device->TMUnits, 1); T.DrawFrame(); }; return F; }(),
};

std::string FaultName(const ::testing::TestParamInfo<FFault>& I) { return I.param.Name; }

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(Faults), FaultName);

} // namespace
