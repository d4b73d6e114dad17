/*
 * Opens the GL and GDI modules by name, fills a table of function pointers from them, and gives
 * tests windows with current contexts to draw in. A test runs between SetUp, which resets the
 * layer and loads the table, and TearDown, which turns recorded driver errors into failures and
 * resets again. Extension pointers come last, because they can be fetched only while a context is
 * current.
 */
#include "PlatformTestSupport.h"

#include <atomic>

bool GLApi::Load()
{
	GL = LoadLibraryA("OpenGL32.dll");
	Gdi = LoadLibraryA("GDI32.dll");
	if (!GL || !Gdi)
		return false;
	bool Ok = true;
// The cast takes its type from the slot itself, so one lambda serves each signature. A missing
// name clears Ok but the loading goes on, so the other slots are still filled.
#define KV_TEST_LOAD(Module) \
	[&](auto& Slot, const char* Name) { Slot = (std::remove_reference_t<decltype(Slot)>)GetProcAddress(Module, Name); Ok = Ok && Slot; }
#define KV_TEST_GL_LOAD(Ret, Name, Params) KV_TEST_LOAD(GL)(Name, #Name);
#define KV_TEST_GDI_LOAD(Ret, Name, Params) KV_TEST_LOAD(Gdi)(Name, #Name);
	KV_TEST_GL_CORE(KV_TEST_GL_LOAD)
	KV_TEST_GDI(KV_TEST_GDI_LOAD)
#undef KV_TEST_GL_LOAD
#undef KV_TEST_GDI_LOAD
#undef KV_TEST_LOAD
	return Ok;
}

void GLApi::LoadExtensions()
{
#define KV_TEST_EXT_LOAD(Ret, Name, Params) Name = (Ret (APIENTRY*) Params)wglGetProcAddress(#Name);
	KV_TEST_EXT(KV_TEST_EXT_LOAD)
#undef KV_TEST_EXT_LOAD
}

static LRESULT CALLBACK TestWindowProc(HWND Window, UINT Msg, WPARAM W, LPARAM L)
{
	return DefWindowProcA(Window, Msg, W, L);
}

TestWindow::TestWindow(int Width, int Height)
{
	static std::atomic<int> Serial{ 0 };
	// RegisterClassA refuses a name that is already registered, and the destructor leaves the
	// class behind, so each window takes a fresh number.
	const std::string Class = "PlatformTestWindow" + std::to_string(++Serial);
	WNDCLASSA Info = {};
	Info.style = CS_OWNDC;
	Info.lpfnWndProc = TestWindowProc;
	Info.lpszClassName = Class.c_str();
	RegisterClassA(&Info);
	Window = CreateWindowExA(0, Class.c_str(), "Test", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr, nullptr, nullptr);
	Dc = GetDC(Window);
}

TestWindow::~TestWindow()
{
	if (IsWindow(Window))
		DestroyWindow(Window);
}

PIXELFORMATDESCRIPTOR ClassicDescriptor(int ColorBits, int DepthBits)
{
	PIXELFORMATDESCRIPTOR P = {};
	P.nSize = sizeof(P);
	P.nVersion = 1;
	P.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
	P.iPixelType = PFD_TYPE_RGBA;
	P.cColorBits = BYTE(ColorBits);
	P.cDepthBits = BYTE(DepthBits);
	return P;
}

void PlatformTest::SetUp()
{
	// The reset comes before Load, so that a driver profile set by an earlier test can't refuse
	// entry points to this one.
	Platform::ResetForTest();
	DebugErrorsExpected = false;
	ASSERT_TRUE(GL.Load());
}

void PlatformTest::TearDown()
{
	if (!DebugErrorsExpected)
		for (const Platform::DebugMessage& M : Platform::DebugErrors())
			ADD_FAILURE() << "KHR_debug error: " << M.Text;
	Platform::ResetForTest();
}

HGLRC PlatformTest::MakeContext(const TestWindow& W, int ColorBits, int DepthBits)
{
	const PIXELFORMATDESCRIPTOR Pfd = ClassicDescriptor(ColorBits, DepthBits);
	const int Format = GL.ChoosePixelFormat(W.Dc, &Pfd);
	if (!Format || !GL.SetPixelFormat(W.Dc, Format, &Pfd))
		return nullptr;
	HGLRC Rc = GL.wglCreateContext(W.Dc);
	if (!Rc || !GL.wglMakeCurrent(W.Dc, Rc))
		return nullptr;
	GL.LoadExtensions();
	return Rc;
}

HGLRC PlatformTest::MakeMultisampleContext(const TestWindow& W, int Samples, int ColorBits, int DepthBits)
{
	// The extension functions need a current context: probe on a window of
	// its own, as the device does.
	TestWindow Probe(8, 8);
	HGLRC ProbeRc = MakeContext(Probe);
	if (!ProbeRc || !GL.wglChoosePixelFormatARB)
		return nullptr;
	const int Attribs[] = { WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_WINDOW_ARB, 1, WGL_COLOR_BITS_ARB, ColorBits,
	                        WGL_DEPTH_BITS_ARB, DepthBits, WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1,
	                        WGL_SAMPLES_ARB, Samples, 0 };
	int Format = 0;
	UINT Count = 0;
	// Success with a Count of 0 means that no format matched, so both results are checked below.
	const BOOL Chosen = GL.wglChoosePixelFormatARB(W.Dc, Attribs, nullptr, 1, &Format, &Count);
	GL.wglMakeCurrent(nullptr, nullptr);
	GL.wglDeleteContext(ProbeRc);
	PIXELFORMATDESCRIPTOR Empty = {};
	Empty.nSize = sizeof(Empty);
	if (!Chosen || !Count || !GL.SetPixelFormat(W.Dc, Format, &Empty))
		return nullptr;
	HGLRC Rc = GL.wglCreateContext(W.Dc);
	if (!Rc || !GL.wglMakeCurrent(W.Dc, Rc))
		return nullptr;
	GL.LoadExtensions();
	return Rc;
}

Platform::Frame PlatformTest::KeptFrame(const TestWindow& W)
{
	Platform::Frame F;
	// EXPECT records the failure without stopping, so F is returned even when no frame exists.
	EXPECT_TRUE(Platform::GetWindowFrame(W.Window, F));
	return F;
}
