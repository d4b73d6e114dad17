/*=============================================================================
	PlatformTests.cpp: the Win32/WGL/GDI layer on EGL and Mesa.
=============================================================================*/
#include "PlatformTestSupport.h"

#include <cstring>

using namespace Platform;

// Pads both the list and the word with spaces, so that only whole words match: "GL_EXT_bgra" is
// not found in a list that holds just "GL_EXT_bgraX". A null list counts as empty.
static bool HasWord(const char* List, const char* Word)
{
	const std::string S = std::string(" ") + (List ? List : "") + " ";
	return S.find(std::string(" ") + Word + " ") != std::string::npos;
}

// Compares red, green and blue but not alpha. Row 0 is the top of the frame, and a Tolerance of 0
// asks for exact values.
static void ExpectPixel(const Frame& F, int X, int Y, int R, int G, int B, int Tolerance = 0)
{
	const uint8_t* P = F.Pixel(X, Y);
	EXPECT_NEAR(P[0], R, Tolerance) << "red at " << X << "," << Y;
	EXPECT_NEAR(P[1], G, Tolerance) << "green at " << X << "," << Y;
	EXPECT_NEAR(P[2], B, Tolerance) << "blue at " << X << "," << Y;
}

// A 2D projection in window pixels is the default (identity) mapping of
// [-1, 1]; these helpers draw in normalised device coordinates.
static void DrawQuad(GLApi& GL, float X0, float Y0, float X1, float Y1)
{
	// With X0 < X1 and Y0 < Y1 the corners run counter-clockwise from the lower left. The texture
	// coordinates span 0 to 1 over the quad whatever its size, and are harmless while texturing is
	// off.
	GL.glBegin(GL_QUADS);
	GL.glTexCoord2f(0, 0); GL.glVertex2f(X0, Y0);
	GL.glTexCoord2f(1, 0); GL.glVertex2f(X1, Y0);
	GL.glTexCoord2f(1, 1); GL.glVertex2f(X1, Y1);
	GL.glTexCoord2f(0, 1); GL.glVertex2f(X0, Y1);
	GL.glEnd();
}

/*-----------------------------------------------------------------------------
	Rendering and kept frames.
-----------------------------------------------------------------------------*/

using RenderTest = PlatformTest;

TEST_F(RenderTest, ClearReachesTheKeptFrameOnlyAfterSwapBuffers)
{
	TestWindow W(64, 48);
	ASSERT_TRUE(MakeContext(W));
	Frame F;
	EXPECT_FALSE(GetWindowFrame(W.Window, F)) << "no frame before the first swap";

	GL.glClearColor(1, 0, 0, 1);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	// Bottom half green, drawn into the back buffer; rows of the kept frame are top first.
	GL.glColor3f(0, 1, 0);
	// Y from -1 to 0 is the lower half of the 48 rows: GL rows 0 to 23, which become rows 24 to 47
	// of the kept frame.
	DrawQuad(GL, -1, -1, 1, 0);
	ASSERT_TRUE(GL.SwapBuffers(W.Dc));

	F = KeptFrame(W);
	ASSERT_EQ(F.Width, 64);
	ASSERT_EQ(F.Height, 48);
	ExpectPixel(F, 0, 0, 255, 0, 0);
	// Rows 23 and 24 lie on either side of the colour boundary, so a frame that is flipped or
	// shifted by one row fails here.
	ExpectPixel(F, 63, 23, 255, 0, 0);
	ExpectPixel(F, 0, 47, 0, 255, 0);
	ExpectPixel(F, 63, 24, 0, 255, 0);
	EXPECT_EQ(F.Pixel(10, 10)[3], 255);

	// The back buffer itself reads back bottom-up, as from a window.
	uint8_t Rgba[4] = {};
	GL.glReadBuffer(GL_BACK);
	// Row 2 counts from the bottom here and would be row 45 of the kept frame, so it is green. The
	// read comes after the swap and so relies on the back buffer still holding its picture.
	GL.glReadPixels(5, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
	EXPECT_EQ(Rgba[0], 0);
	EXPECT_EQ(Rgba[1], 255);
	EXPECT_EQ(SwapCount(W.Window), 1);
	GLint DrawBuffer = 0;
	GL.glGetIntegerv(GL_DRAW_BUFFER, &DrawBuffer);
	EXPECT_EQ(DrawBuffer, GL_BACK);
}

TEST_F(RenderTest, EverySwapKeepsItsOwnFrame)
{
	// Drawing after a swap must reach the back buffer, not the kept frame.
	TestWindow W(32, 32);
	ASSERT_TRUE(MakeContext(W));
	const float Colours[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	// Each frame is checked before the next clear, so a swap that left the previous frame in place
	// would show the previous colour. The components are 0 or 1, which makes the expected bytes
	// exactly 0 or 255.
	for (const auto& C : Colours)
	{
		GL.glClearColor(C[0], C[1], C[2], 1);
		GL.glClear(GL_COLOR_BUFFER_BIT);
		ASSERT_TRUE(GL.SwapBuffers(W.Dc));
		ExpectPixel(KeptFrame(W), 16, 16, uint8_t(C[0] * 255), uint8_t(C[1] * 255), uint8_t(C[2] * 255));
	}
}

TEST_F(RenderTest, KeptFrameFollowsAResizedWindow)
{
	TestWindow W(32, 32);
	ASSERT_TRUE(MakeContext(W));
	// SWP_NOMOVE makes the call ignore the two zero coordinates. The window is a borderless popup,
	// so its client area should be the full 40 by 20 asked for.
	ASSERT_TRUE(SetWindowPos(W.Window, nullptr, 0, 0, 40, 20, SWP_NOMOVE | SWP_NOZORDER));
	RECT R;
	ASSERT_TRUE(GetClientRect(W.Window, &R));
	EXPECT_EQ(R.right, 40);
	EXPECT_EQ(R.bottom, 20);
	// GL does not move the viewport when a window changes size, so the caller sets it. glClear
	// isn't limited by the viewport and must reach the new area by itself.
	GL.glViewport(0, 0, 40, 20);
	GL.glClearColor(0, 0, 1, 1);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	ASSERT_TRUE(GL.SwapBuffers(W.Dc));
	Frame F = KeptFrame(W);
	ASSERT_EQ(F.Width, 40);
	ASSERT_EQ(F.Height, 20);
	// The last pixel lies at x = 39, beyond the old width of 32, so it exists only if the buffers
	// grew with the window.
	ExpectPixel(F, 39, 19, 0, 0, 255);
}

TEST_F(RenderTest, KeptFrameOutlivesItsContext)
{
	TestWindow W(16, 16);
	HGLRC Rc = MakeContext(W);
	ASSERT_TRUE(Rc);
	GL.glClearColor(0, 1, 1, 1);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	ASSERT_TRUE(GL.SwapBuffers(W.Dc));
	// The context is released and deleted before the frame is fetched, so the pixels can't be read
	// back from GL at that point and must have been stored by the swap.
	ASSERT_TRUE(GL.wglMakeCurrent(nullptr, nullptr));
	ASSERT_TRUE(GL.wglDeleteContext(Rc));
	ExpectPixel(KeptFrame(W), 8, 8, 0, 255, 255);
}

// RedBits is the size GL should report for the red channel: 5 bits in a 16-bit format and 8 bits
// in a 24-bit one.
struct FormatCase { int ColorBits, DepthBits, RedBits; };
class PixelFormatDepthTest : public PlatformTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PixelFormatDepthTest, DescriptorAndContextAgree)
{
	const FormatCase C = GetParam();
	TestWindow W(16, 16);
	ASSERT_TRUE(MakeContext(W, C.ColorBits, C.DepthBits));
	const int Format = GL.GetPixelFormat(W.Dc);
	PIXELFORMATDESCRIPTOR Pfd;
	// A result of 0 means failure and would leave Pfd unset, so the test stops here rather than
	// compare its fields.
	ASSERT_GT(GL.DescribePixelFormat(W.Dc, Format, sizeof(Pfd), &Pfd), 0);
	EXPECT_EQ(Pfd.cColorBits, C.ColorBits);
	EXPECT_EQ(Pfd.cDepthBits, C.DepthBits);
	// The mask drops other flags the format may carry; only these three have to be set.
	EXPECT_EQ(Pfd.dwFlags & (DWORD)(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER), (DWORD)(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER));
	GLint Depth = 0, Red = 0, Double = 0;
	// The same properties are asked of GL itself, since a context could be created with other
	// buffers than the descriptor promises.
	GL.glGetIntegerv(GL_DEPTH_BITS, &Depth);
	GL.glGetIntegerv(GL_RED_BITS, &Red);
	GL.glGetIntegerv(GL_DOUBLEBUFFER, &Double);
	EXPECT_EQ(Depth, C.DepthBits);
	EXPECT_EQ(Red, C.RedBits);
	EXPECT_EQ(Double, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatDepthTest, ::testing::Values(
	FormatCase{ 16, 16, 5 }, FormatCase{ 16, 24, 5 }, FormatCase{ 24, 16, 8 }, FormatCase{ 24, 24, 8 }));

class MultisampleTest : public PlatformTest, public ::testing::WithParamInterface<int> {};

// Draws one white triangle with a diagonal edge over black. Pixels well inside or outside must
// keep their pure colour, while those the edge cuts must come out grey once the samples are
// averaged.
TEST_P(MultisampleTest, EdgesResolveToIntermediateColours)
{
	const int Samples = GetParam();
	TestWindow W(32, 32);
	ASSERT_TRUE(MakeMultisampleContext(W, Samples));
	int Attribs[] = { WGL_SAMPLES_ARB, WGL_SAMPLE_BUFFERS_ARB, WGL_DEPTH_BITS_ARB };
	int Values[3] = {};
	// The query pointer is usable because MakeMultisampleContext fetched the extensions again with
	// the final context current. Values come back in the order of Attribs.
	ASSERT_TRUE(GL.wglGetPixelFormatAttribivARB(W.Dc, GL.GetPixelFormat(W.Dc), 0, 3, Attribs, Values));
	EXPECT_EQ(Values[0], Samples);
	EXPECT_EQ(Values[1], 1);
	EXPECT_EQ(Values[2], 24);
	GLint SampleBuffers = 0;
	GL.glGetIntegerv(GL_SAMPLE_BUFFERS, &SampleBuffers);
	EXPECT_EQ(SampleBuffers, 1);

	GL.glClearColor(0, 0, 0, 1);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	GL.glColor3f(1, 1, 1);
	GL.glBegin(GL_TRIANGLES);  // the lower-right half, with a diagonal edge
	GL.glVertex2f(-1, -1); GL.glVertex2f(1, -1); GL.glVertex2f(1, 1);
	GL.glEnd();
	ASSERT_TRUE(GL.SwapBuffers(W.Dc));
	const Frame F = KeptFrame(W);
	// Row 28 from the top is GL row 3, and x = 30 is far to the right of the edge there. The next
	// check is at GL row 27 with x = 1, far to its left.
	ExpectPixel(F, 30, 28, 255, 255, 255);
	ExpectPixel(F, 1, 4, 0, 0, 0);
	int Partial = 0;
	for (int i = 0; i < 32; ++i)
	{
		// The edge runs from the lower left to the upper right corner, so it crosses pixel (i, 31
		// - i) in each column. Exact greys depend on where the driver puts its samples, so the
		// test just counts the values strictly between 0 and 255 and wants more than half of the
		// 32.
		const int V = F.Pixel(i, 31 - i)[0];
		Partial += V > 0 && V < 255;
	}
	EXPECT_GT(Partial, 16) << "the diagonal is antialiased";

	// Reading the multisampled back buffer resolves it first.
	uint8_t Rgba[4] = {};
	// On row 2 from the bottom, x = 28 is well inside the triangle, so the averaged result is
	// still pure white.
	GL.glReadPixels(28, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
	EXPECT_EQ(Rgba[0], 255);
	EXPECT_EQ(GL.glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Samples, MultisampleTest, ::testing::Values(2, 4, 8));

/*-----------------------------------------------------------------------------
	Pixel formats, contexts and sharing.
-----------------------------------------------------------------------------*/

using WindowsRulesTest = PlatformTest;

TEST_F(WindowsRulesTest, PixelFormatIsSetOnce)
{
	TestWindow W(8, 8);
	const PIXELFORMATDESCRIPTOR Pfd = ClassicDescriptor(24, 24);
	// With no descriptor to fill, the call still returns the highest format index, which makes
	// Count + 1 the first index out of range. Indices start at 1, so 0 is refused as well.
	const int Count = GL.DescribePixelFormat(W.Dc, 1, 0, nullptr);
	EXPECT_FALSE(GL.SetPixelFormat(W.Dc, 0, &Pfd));
	EXPECT_FALSE(GL.SetPixelFormat(W.Dc, Count + 1, &Pfd)) << "an index never offered";
	// The refused calls must leave the window without a format. They have to run before the first
	// successful call, because a window's format can't be taken back afterwards.
	EXPECT_EQ(GL.GetPixelFormat(W.Dc), 0);
	EXPECT_FALSE(GL.wglCreateContext(W.Dc)) << "a context needs a pixel format";
	EXPECT_TRUE(GL.SetPixelFormat(W.Dc, 1, &Pfd));
	EXPECT_TRUE(GL.SetPixelFormat(W.Dc, 1, &Pfd)) << "the same format again";
	EXPECT_FALSE(GL.SetPixelFormat(W.Dc, 2, &Pfd)) << "another format";
	EXPECT_EQ(GL.GetPixelFormat(W.Dc), 1);
}

TEST_F(WindowsRulesTest, ChoosePixelFormatPicksTheClosestClassicFormat)
{
	TestWindow W(8, 8);
	// The element type is deduced from the first entry, the one that spells out std::pair; the
	// entries in plain braces are then converted to it.
	for (auto [Color, Depth] : { std::pair<int, int>(16, 16), { 16, 24 }, { 24, 16 }, { 24, 24 }, { 32, 24 } })
	{
		const PIXELFORMATDESCRIPTOR Want = ClassicDescriptor(Color, Depth);
		PIXELFORMATDESCRIPTOR Got;
		const int Format = GL.ChoosePixelFormat(W.Dc, &Want);
		ASSERT_GT(Format, 0);
		GL.DescribePixelFormat(W.Dc, Format, sizeof(Got), &Got);
		EXPECT_EQ(Got.cColorBits, Color);
		EXPECT_EQ(Got.cDepthBits, Depth);
		// Starts at -1, so the check for 0 also fails if the probe context can't be made or the
		// query writes nothing.
		int Samples = -1;
		const int Attribute = WGL_SAMPLES_ARB;
		// The query is an extension function and needs a current context, but W must stay without
		// a format. A second window therefore carries the context, while the query still names W's
		// DC.
		TestWindow Probe(4, 4);
		if (MakeContext(Probe))
			GL.wglGetPixelFormatAttribivARB(W.Dc, Format, 0, 1, &Attribute, &Samples);
		EXPECT_EQ(Samples, 0) << "classic formats are never multisampled";
		// Releases the context before Probe goes out of scope and destroys the window it is bound
		// to.
		GL.wglMakeCurrent(nullptr, nullptr);
	}
}

TEST_F(WindowsRulesTest, ShareListsMakesTexturesVisibleOnlyWhenShared)
{
	TestWindow W(8, 8);
	HGLRC First = MakeContext(W);
	ASSERT_TRUE(First);
	GLuint Tex = 0;
	GL.glGenTextures(1, &Tex);
	GL.glBindTexture(GL_TEXTURE_2D, Tex);
	const uint8_t Blue[4] = { 0, 0, 255, 255 };
	GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, Blue);
	GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

	HGLRC Shared = GL.wglCreateContext(W.Dc);
	HGLRC Alone = GL.wglCreateContext(W.Dc);
	// The order of the arguments matters: the second context joins the first one's objects and
	// must not have any of its own yet. Shared is still empty, while First already holds Tex, so
	// the reverse call below is refused.
	ASSERT_TRUE(GL.wglShareLists(First, Shared));
	EXPECT_FALSE(GL.wglShareLists(Shared, First)) << "First owns objects already";

	// Alone uses the same window and format, yet texture names belong to a share group, so First's
	// number means nothing here.
	ASSERT_TRUE(GL.wglMakeCurrent(W.Dc, Alone));
	EXPECT_FALSE(GL.glIsTexture(Tex));

	ASSERT_TRUE(GL.wglMakeCurrent(W.Dc, Shared));
	EXPECT_TRUE(GL.glIsTexture(Tex));
	// Sharing covers the texture object but not the state around it, so the binding and the enable
	// have to be repeated in this context.
	GL.glBindTexture(GL_TEXTURE_2D, Tex);
	GL.glEnable(GL_TEXTURE_2D);
	// The default texture environment multiplies the texel by the current colour, so white lets
	// the blue through unchanged.
	GL.glColor3f(1, 1, 1);
	DrawQuad(GL, -1, -1, 1, 1);
	ASSERT_TRUE(GL.SwapBuffers(W.Dc));
	ExpectPixel(KeptFrame(W), 4, 4, 0, 0, 255);
}

TEST_F(WindowsRulesTest, ShareListsWhileTheSecondContextIsCurrentKeepsItUsable)
{
	TestWindow W(8, 8);
	HGLRC First = MakeContext(W);
	HGLRC Second = GL.wglCreateContext(W.Dc);
	ASSERT_TRUE(GL.wglMakeCurrent(W.Dc, Second));
	// Second is already current when it joins First. The call must not leave another context,
	// another DC or no context bound, and the clear and swap below show that drawing still reaches
	// the window.
	ASSERT_TRUE(GL.wglShareLists(First, Second));
	EXPECT_EQ(GL.wglGetCurrentContext(), Second);
	EXPECT_EQ(GL.wglGetCurrentDC(), W.Dc);
	GL.glClearColor(1, 1, 0, 1);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	ASSERT_TRUE(GL.SwapBuffers(W.Dc));
	ExpectPixel(KeptFrame(W), 7, 7, 255, 255, 0);
}

// Passes null, made-up and stale handles to the layer and expects each call to refuse through its
// return value. A valid context stays in use beside them, so that each call has just one bad
// argument or a few.
TEST_F(WindowsRulesTest, BadHandlesGiveWhatWindowsGives)
{
	TestWindow W(8, 8);
	HGLRC Rc = MakeContext(W);
	ASSERT_TRUE(Rc);
	// These values are not null, so they get past a plain null check and have to be looked up
	// among the handles that exist.
	const HDC BogusDc = (HDC)(uintptr_t)0x12345672;
	const HGLRC BogusRc = (HGLRC)(uintptr_t)0x7773;
	const PIXELFORMATDESCRIPTOR Pfd = ClassicDescriptor(24, 24);
	PIXELFORMATDESCRIPTOR Out;

	EXPECT_FALSE(GL.wglMakeCurrent(W.Dc, BogusRc));
	// A null DC is refused together with a real context, whereas null for both is the normal way
	// to release the current context, as used further down.
	EXPECT_FALSE(GL.wglMakeCurrent(nullptr, Rc));
	EXPECT_FALSE(GL.wglMakeCurrent(BogusDc, Rc));
	EXPECT_EQ(GL.wglCreateContext(nullptr), nullptr);
	EXPECT_EQ(GL.wglCreateContext(BogusDc), nullptr);
	EXPECT_FALSE(GL.wglDeleteContext(nullptr));
	EXPECT_FALSE(GL.wglDeleteContext(BogusRc));
	EXPECT_FALSE(GL.wglShareLists(Rc, BogusRc));
	EXPECT_FALSE(GL.wglShareLists(nullptr, Rc));
	EXPECT_EQ(GL.ChoosePixelFormat(nullptr, &Pfd), 0);
	EXPECT_EQ(GL.ChoosePixelFormat(W.Dc, nullptr), 0);
	EXPECT_EQ(GL.DescribePixelFormat(BogusDc, 1, sizeof(Out), &Out), 0);
	EXPECT_EQ(GL.DescribePixelFormat(W.Dc, 999, sizeof(Out), &Out), 0);
	EXPECT_EQ(GL.GetPixelFormat(nullptr), 0);
	EXPECT_FALSE(GL.SetPixelFormat(nullptr, 1, &Pfd));
	EXPECT_FALSE(GL.SwapBuffers(nullptr));
	EXPECT_FALSE(GL.SwapBuffers(BogusDc));
	EXPECT_EQ(GetDC((HWND)(uintptr_t)0x5551), nullptr);
	EXPECT_EQ(GL.wglGetProcAddress(nullptr), nullptr);
	EXPECT_EQ(GetProcAddress(nullptr, "glClear"), nullptr);
	EXPECT_EQ(GetProcAddress(GL.GL, nullptr), nullptr);

	// Stale handles: a destroyed window and a deleted context.
	HWND Stale;
	HDC StaleDc;
	{
		// The inner scope runs the destructor, which destroys the window. The copies taken here
		// then hold handles that were valid once.
		TestWindow Gone(4, 4);
		Stale = Gone.Window;
		StaleDc = Gone.Dc;
	}
	EXPECT_FALSE(IsWindow(Stale));
	EXPECT_FALSE(DestroyWindow(Stale));
	EXPECT_EQ(GetDC(Stale), nullptr);
	EXPECT_FALSE(GL.SetPixelFormat(StaleDc, 1, &Pfd));
	// The context is released first, so the deletion works on one that isn't current. From then on
	// Rc is stale, and both binding it and deleting it again must fail.
	ASSERT_TRUE(GL.wglMakeCurrent(nullptr, nullptr));
	ASSERT_TRUE(GL.wglDeleteContext(Rc));
	EXPECT_FALSE(GL.wglMakeCurrent(W.Dc, Rc));
	EXPECT_FALSE(GL.wglDeleteContext(Rc));
	// The failed attempt to bind the deleted context must not have made it current.
	EXPECT_EQ(GL.wglGetCurrentContext(), nullptr);
}

TEST_F(WindowsRulesTest, CreateWindowSendsWmCreateWithTheCreationParameter)
{
	struct Probe { int Seen = 0; void* Param = nullptr; int Width = 0; HDC Dc = nullptr; };
	// A window procedure has to be a plain function pointer, so the lambda can't capture P and
	// reaches it through this static pointer. P has to outlive the window, which the test destroys
	// before it returns.
	static Probe* Current;
	Probe P;
	Current = &P;
	WNDCLASSA Info = {};
	Info.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
	Info.lpfnWndProc = [](HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) -> LRESULT
	{
		// Messages other than WM_CREATE need their default answers. For WM_CREATE itself,
		// returning 0 lets the creation go on, while -1 would cancel it.
		if (Msg != WM_CREATE)
			return DefWindowProcA(Window, Msg, WParam, LParam);
		const CREATESTRUCTA* Create = (const CREATESTRUCTA*)LParam;
		++Current->Seen;
		Current->Param = Create->lpCreateParams;
		Current->Width = Create->cx;
		// The DC is taken while CreateWindowExA is still running, and later compared with one
		// taken after it returns. CS_OWNDC makes both the same handle.
		Current->Dc = GetDC(Window);
		return 0;
	};
	Info.hInstance = GetModuleHandleA(nullptr);
	Info.hCursor = LoadCursorA(nullptr, IDC_ARROW);
	Info.lpszClassName = "Probe";
	ASSERT_TRUE(RegisterClassA(&Info));
	EXPECT_FALSE(RegisterClassA(&Info)) << "a class name is registered once";
	int Record = 0;
	// The class was registered as "Probe", so this also shows that class names are matched without
	// regard to case. The address of Record is passed through as is and has to arrive in
	// lpCreateParams.
	HWND Window = CreateWindowExA(0, "PROBE", "Probe", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 20, 20,
	                              nullptr, nullptr, Info.hInstance, &Record);
	ASSERT_TRUE(Window);
	EXPECT_EQ(P.Seen, 1);
	EXPECT_EQ(P.Param, &Record);
	EXPECT_EQ(P.Width, 20);
	EXPECT_EQ(P.Dc, GetDC(Window)) << "one DC per window";
	// A class can't be removed while a window uses it. The same call succeeds two lines down,
	// after the window is destroyed.
	EXPECT_FALSE(UnregisterClassA("Probe", nullptr)) << "the class still has a window";
	EXPECT_TRUE(DestroyWindow(Window));
	EXPECT_TRUE(UnregisterClassA("Probe", nullptr));
}

/*-----------------------------------------------------------------------------
	Lookups and driver profiles.
-----------------------------------------------------------------------------*/

using LookupTest = PlatformTest;

TEST_F(LookupTest, ModulesExportOnlyTheirOwnNames)
{
	// Neither case nor a missing ".dll" makes a different module: each spelling has to give the
	// handle that SetUp already loaded.
	for (const char* Name : { "opengl32", "OPENGL32.DLL", "OpenGL32.dll" })
		EXPECT_EQ(LoadLibraryA(Name), GL.GL) << Name;
	EXPECT_EQ(LoadLibraryA("gdi32"), GL.Gdi);
	EXPECT_TRUE(GetProcAddress(GL.GL, "glClear"));
	EXPECT_TRUE(GetProcAddress(GL.GL, "wglCreateContext"));
	EXPECT_FALSE(GetProcAddress(GL.GL, "SwapBuffers"));
	EXPECT_FALSE(GetProcAddress(GL.GL, "glActiveTextureARB")) << "extensions only through wglGetProcAddress";
	EXPECT_FALSE(GetProcAddress(GL.GL, "glclear")) << "names are case-sensitive";
	EXPECT_TRUE(GetProcAddress(GL.Gdi, "SwapBuffers"));
	EXPECT_FALSE(GetProcAddress(GL.Gdi, "glClear"));

	// This lookup must come before MakeContext, as the same name is found once a context is
	// current.
	EXPECT_FALSE(GL.wglGetProcAddress("glActiveTextureARB")) << "no current context";
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	EXPECT_TRUE(GL.wglGetProcAddress("glActiveTextureARB"));
	EXPECT_TRUE(GL.wglGetProcAddress("wglChoosePixelFormatARB"));
	EXPECT_FALSE(GL.wglGetProcAddress("glClear")) << "GL 1.1 names are not extensions";
	// No profile is set in this test. Under the "full" profile the same function is available
	// through emulation.
	EXPECT_FALSE(GL.wglGetProcAddress("glColorTableEXT")) << "Mesa has no paletted textures";
	EXPECT_FALSE(GL.wglGetProcAddress("glNoSuchFunctionEXT"));
	EXPECT_TRUE(HasWord(GL.wglGetExtensionsStringARB(W.Dc), "WGL_EXT_swap_control"));
	EXPECT_TRUE(HasWord(GL.wglGetExtensionsStringARB(W.Dc), "WGL_ARB_multisample"));
	ASSERT_TRUE(GL.wglSwapIntervalEXT(1));
	// The request is recorded by the layer, so the test can see the interval that was asked for: a
	// list with the single entry 1.
	EXPECT_EQ(SwapIntervals(), std::vector<int>{ 1 });
}

TEST_F(LookupTest, ProfileHidesExtensionsRefusesEntryPointsAndClampsLimits)
{
	DriverProfile P;
	std::string Error;
	// The first word names the base profile and the rest change it: -NAME hides an extension,
	// units, maxtex and aniso lower limits, and refuse withholds a single function. Neighbouring
	// string literals join into one list.
	ASSERT_TRUE(ParseDriverProfile("mesa,-GL_ARB_multitexture,-GL_EXT_bgra,units=2,maxtex=256,aniso=4,refuse=glBegin,"
	                            "refuse=glSecondaryColorPointerEXT,-WGL_ARB_multisample", P, Error)) << Error;
	SetDriverProfile(P);
	// SetUp filled the GL table before the profile was set, so GL.glBegin still has its address. A
	// new lookup shows the refusal.
	EXPECT_FALSE(GetProcAddress(GL.GL, "glBegin"));
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	const char* Ext = (const char*)GL.glGetString(GL_EXTENSIONS);
	EXPECT_FALSE(HasWord(Ext, "GL_ARB_multitexture"));
	EXPECT_FALSE(HasWord(Ext, "GL_EXT_bgra"));
	// Hiding an extension takes its functions away too, as with glActiveTextureARB. Refusing a
	// function leaves the extension listed: GL_EXT_secondary_color is announced although
	// glSecondaryColorPointerEXT can't be fetched.
	EXPECT_TRUE(HasWord(Ext, "GL_EXT_secondary_color"));
	EXPECT_FALSE(GL.wglGetProcAddress("glActiveTextureARB"));
	EXPECT_FALSE(GL.wglGetProcAddress("glSecondaryColorPointerEXT"));
	EXPECT_TRUE(GL.wglGetProcAddress("glLockArraysEXT"));
	EXPECT_FALSE(HasWord(GL.wglGetExtensionsStringARB(W.Dc), "WGL_ARB_multisample"));
	const int Attribs[] = { WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 2, 0 };
	int Format = 0;
	// Starts at 7 so that a 0 proves the call wrote it. Finding no format is still a success, and
	// callers have to look at the count as well as the result.
	UINT Count = 7;
	EXPECT_TRUE(GL.wglChoosePixelFormatARB(W.Dc, Attribs, nullptr, 1, &Format, &Count));
	EXPECT_EQ(Count, 0u) << "no multisampled formats without WGL_ARB_multisample";
	GLint Units = 0, MaxTex = 0;
	GLfloat Aniso = 0;
	GL.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &Units);
	GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxTex);
	GL.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &Aniso);
	EXPECT_EQ(Units, 2);
	EXPECT_EQ(MaxTex, 256);
	EXPECT_EQ(Aniso, 4.0f);
}

TEST_F(LookupTest, CustomExtensionStringIsAnsweredWordForWord)
{
	DriverProfile P;
	std::string Error;
	ASSERT_TRUE(ParseDriverProfile("mesa,ext=GL_EXT_bgraX GL_EXT_bgra", P, Error)) << Error;
	// The profile is set before the context is made, because MakeContext fetches the extension
	// functions straight away.
	SetDriverProfile(P);
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	// The given text replaces the whole list, in its own order and with the made-up name
	// GL_EXT_bgraX kept. An extension that isn't in it loses its functions, hence the failed
	// lookup that follows.
	EXPECT_STREQ((const char*)GL.glGetString(GL_EXTENSIONS), "GL_EXT_bgraX GL_EXT_bgra");
	EXPECT_FALSE(GL.wglGetProcAddress("glActiveTextureARB"));
}

TEST_F(LookupTest, NoOpenGLLibrary)
{
	DriverProfile P;
	std::string Error;
	ASSERT_TRUE(ParseDriverProfile("full,nogl", P, Error));
	SetDriverProfile(P);
	// SetUp loaded the library before this profile was set, so the test asks again. A caller
	// should see both the null handle and the matching error code.
	EXPECT_EQ(LoadLibraryA("OpenGL32.dll"), nullptr);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(DriverSpecTest, ParsesOverridesAndRejectsUnknownWords)
{
	DriverProfile P;
	std::string Error;
	// One string covers the kinds of override side by side. Ranges and positions are turned into
	// numbers here: failswap=3-4 becomes a start of 3 and a count of 2, and the number after @ is
	// the error position to report.
	ASSERT_TRUE(ParseDriverProfile("full,-GL_EXT_bgra,units=2,maxtex=256,failswap=3-4,failgamma,refusemode=800x600x16,"
	                            "refuserate=85,rejectprog=texInfo3@17,rejectprog=#2@5", P, Error)) << Error;
	EXPECT_EQ(P.HideExtensions, std::vector<std::string>{ "GL_EXT_bgra" });
	// GL_EXT_bgra is not one of the extras of the "full" profile, so hiding it leaves all three in
	// place. Further down, hiding GL_EXT_paletted_texture, which is one of them, leaves two.
	EXPECT_EQ(P.ExtraExtensions.size(), 3u);
	EXPECT_EQ(P.TextureUnits, 2);
	EXPECT_EQ(P.MaxTextureSize, 256);
	EXPECT_EQ(P.FailSwapFrom, 3);
	EXPECT_EQ(P.FailSwapCount, 2);
	EXPECT_TRUE(P.FailGetGamma && P.FailSetGamma);
	ASSERT_EQ(P.RefuseModes.size(), 1u);
	// A mode given without a rate gets a rate of 0.
	EXPECT_EQ(P.RefuseModes[0], (DisplayMode{ 800, 600, 16, 0 }));
	EXPECT_EQ(P.RefuseRates, std::vector<int>{ 85 });
	ASSERT_EQ(P.RejectPrograms.size(), 2u);
	EXPECT_EQ(P.RejectPrograms[0].Match, "texInfo3");
	EXPECT_EQ(P.RejectPrograms[0].ErrorPosition, 17);
	// A rule can pick its program in two ways: by a word in the program text, as with texInfo3, or
	// by the number after #, which is the load index.
	EXPECT_EQ(P.RejectPrograms[1].LoadIndex, 2);
	ASSERT_TRUE(ParseDriverProfile("full,-GL_EXT_paletted_texture", P, Error));
	EXPECT_EQ(P.ExtraExtensions.size(), 2u) << "hiding an extra extension removes it";

	// The bad strings cover an unknown profile, an empty number, a value that isn't a number, an
	// unknown word, a mode with no height, and swap 0, which doesn't exist because swaps count
	// from 1.
	for (const char* Bad : { "nvidia", "mesa,units=", "mesa,units=x", "mesa,frobnicate", "mesa,refusemode=800", "mesa,failswap=0" })
	{
		EXPECT_FALSE(ParseDriverProfile(Bad, P, Error)) << Bad;
		EXPECT_FALSE(Error.empty());
	}
}

/*-----------------------------------------------------------------------------
	Trace.
-----------------------------------------------------------------------------*/

using TraceTest = PlatformTest;

TEST_F(TraceTest, LinesNameEnumsAndFormatArguments)
{
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	GL.glBlendFunc(GL_ONE, GL_ZERO);  // before tracing: not recorded
	// Tracing starts after the context is made, so the set-up calls stay out of the lines and
	// counts as well.
	SetTraceFlags(TraceAll);
	// GL_ONE and GL_ZERO have the values 1 and 0, which GL also uses for GL_LINES and GL_POINTS.
	// The trace therefore has to choose the name by the function and the argument, not by the
	// value alone.
	GL.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
	GL.glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
	GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	// The last argument is a plain level here, so it is printed as 3, while in the glTexEnvi call
	// above the same position holds an enum and is printed by name.
	GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
	GL.glColor4f(1, 0.5f, 0, -0.25f);
	static const float Verts[6] = {};
	// Pointers are written as <ptr>, since an address could change from run to run and the lines
	// could not be compared.
	GL.glVertexPointer(3, GL_FLOAT, 12, Verts);
	GL.glBegin(GL_TRIANGLES);
	GL.glEnd();
	GL.glEnable(GL_DEPTH_TEST);
	GL.wglGetProcAddress("glActiveTextureARB");
	const std::vector<std::string> Expected = {
		"glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)",
		"glBlendFunc(GL_ZERO, GL_SRC_ALPHA)",
		"glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)",
		"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
		"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3)",
		"glColor4f(1, 0.5, 0, -0.25)",
		"glVertexPointer(3, GL_FLOAT, 12, <ptr>)",
		"glBegin(GL_TRIANGLES)",
		"glEnd()",
		"glEnable(GL_DEPTH_TEST)",
		"wglGetProcAddress(\"glActiveTextureARB\")",
	};
	EXPECT_EQ(TraceLines(), Expected);
	// glBlendFunc was called three times, but the first call came before tracing was switched on.
	EXPECT_EQ(CallCount("glBlendFunc"), 2u);
	EXPECT_EQ(CallCount("glClear"), 1u);
	// The total matches the number of lines, 11 each, so a call is neither counted twice nor left
	// out of the text.
	EXPECT_EQ(TotalCallCount(), Expected.size());
}

TEST_F(TraceTest, CountsWithoutLinesAndNothingWhenOff)
{
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	SetTraceFlags(TraceCount);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	EXPECT_TRUE(TraceLines().empty());
	EXPECT_EQ(CallCount("glClear"), 2u);
	// Switching tracing off stops the counting but keeps what was counted: the third clear leaves
	// the count at 2. Only ClearTrace brings it back to 0.
	SetTraceFlags(TraceOff);
	GL.glClear(GL_COLOR_BUFFER_BIT);
	EXPECT_EQ(CallCount("glClear"), 2u);
	ClearTrace();
	EXPECT_EQ(TotalCallCount(), 0u);
	EXPECT_TRUE(DriverProcAddress("glClear"));
	// The address a program gets from GetProcAddress is the layer's wrapper, which does the
	// tracing; DriverProcAddress goes past it.
	EXPECT_NE(DriverProcAddress("glClear"), (void*)GetProcAddress(GL.GL, "glClear")) << "the driver's own, no wrapper";
}

/*-----------------------------------------------------------------------------
	Emulated extensions and program rejection.
-----------------------------------------------------------------------------*/

using EmulationTest = PlatformTest;

TEST_F(EmulationTest, FullProfileExpandsPalettedUploadsThroughTheColourTable)
{
	DriverProfile P;
	ASSERT_TRUE(BuiltinProfile("full", P));
	// Set before MakeContext, because that is where glColorTableEXT is fetched; otherwise the
	// pointer would stay null.
	SetDriverProfile(P);
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	ASSERT_TRUE(HasWord((const char*)GL.glGetString(GL_EXTENSIONS), "GL_EXT_paletted_texture"));
	ASSERT_TRUE(GL.glColorTableEXT);
	GLuint Tex = 0;
	GL.glGenTextures(1, &Tex);
	GL.glBindTexture(GL_TEXTURE_2D, Tex);
	// Only the first three of the 256 entries are filled, which is enough because Indices uses no
	// value above 2. The alpha values differ too, so a lost alpha channel would be noticed.
	uint8_t Palette[256 * 4] = {};
	const uint8_t Colours[3][4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 128 }, { 10, 20, 30, 0 } };
	memcpy(Palette, Colours, sizeof(Colours));
	GL.glColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, Palette);
	// Each row has 3 index bytes. With GL's default alignment of 4 the second row would be read
	// from byte 4 instead of byte 3.
	GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	const uint8_t Indices[3 * 2] = { 0, 1, 2, 2, 1, 0 };
	GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 3, 2, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, Indices);
	EXPECT_EQ(GL.glGetError(), GLenum(GL_NO_ERROR));
	uint8_t Texels[3 * 2 * 4] = {};
	GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
	GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels);
	// Each texel must equal the palette entry its index names. Texel 3, for example, has index 2
	// and so must read back as 10, 20, 30, 0.
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(0, memcmp(Texels + i * 4, Colours[Indices[i]], 4)) << "texel " << i;
	GLint Alignment = 0;
	GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
	EXPECT_EQ(Alignment, 1) << "the caller's unpack state is kept";

	// PN triangles and the multisample filter hint are accepted as no-ops.
	ASSERT_TRUE(GL.glPNTrianglesiATI);
	GL.glEnable(GL_PN_TRIANGLES_ATI);
	// Tessellation itself does nothing, but the switch must still be remembered, so that a program
	// asking for the state gets the answer it expects.
	EXPECT_TRUE(GL.glIsEnabled(GL_PN_TRIANGLES_ATI));
	GL.glPNTrianglesiATI(GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, 3);
	GL.glDisable(GL_PN_TRIANGLES_ATI);
	GL.glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
	EXPECT_EQ(GL.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EmulationTest, RejectedProgramReportsItsErrorPosition)
{
	DriverProfile P;
	std::string Error;
	ASSERT_TRUE(ParseDriverProfile("full,rejectprog=texInfo3@17", P, Error));
	SetDriverProfile(P);
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	ASSERT_TRUE(GL.glProgramStringARB);
	GLuint Programs[2];
	GL.glGenProgramsARB(2, Programs);
	const std::string Good = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND\n";
	// Contains the word texInfo3, which the profile's rule looks for. Good doesn't contain it, so
	// the same profile lets that program through.
	const std::string Bad = "!!ARBvp1.0\nATTRIB texInfo3 = vertex.attrib[11];\nEND\n";
	GLint Position = 0;

	GL.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, Programs[0]);
	// The length is passed explicitly and leaves out the terminating zero, as GL takes the program
	// by size and not as a C string.
	GL.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(Bad.size()), Bad.data());
	GL.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &Position);
	EXPECT_EQ(Position, 17);
	// Reading the error also clears it, so the second read shows that the rejected load raised one
	// error and no more.
	EXPECT_EQ(GL.glGetError(), GLenum(GL_INVALID_OPERATION));
	EXPECT_EQ(GL.glGetError(), GLenum(GL_NO_ERROR));
	EXPECT_STREQ((const char*)GL.glGetString(GL_PROGRAM_ERROR_STRING_ARB), "rejected by driver profile");

	GL.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, Programs[1]);
	GL.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(Good.size()), Good.data());
	GL.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &Position);
	// GL reports -1 when the last program loaded without error, so the earlier position of 17 must
	// not linger.
	EXPECT_EQ(Position, -1);
	EXPECT_EQ(GL.glGetError(), GLenum(GL_NO_ERROR));
	// The rejection must not leave a KHR_debug error behind. TearDown would fail the test on one,
	// since ExpectDebugErrors isn't called.
	EXPECT_TRUE(DebugErrors().empty());
}

/*-----------------------------------------------------------------------------
	Swaps, debugger output, KHR_debug.
-----------------------------------------------------------------------------*/

using OutputTest = PlatformTest;

TEST_F(OutputTest, ProfileFailsTheChosenSwaps)
{
	DriverProfile P;
	std::string Error;
	// A single number picks out one swap: the second fails and the third works again. The final
	// count is 2 because the failed swap isn't counted.
	ASSERT_TRUE(ParseDriverProfile("mesa,failswap=2", P, Error));
	SetDriverProfile(P);
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	EXPECT_TRUE(GL.SwapBuffers(W.Dc));
	EXPECT_FALSE(GL.SwapBuffers(W.Dc));
	EXPECT_TRUE(GL.SwapBuffers(W.Dc));
	EXPECT_EQ(SwapCount(W.Window), 2);
}

TEST_F(OutputTest, DebuggerOutputIsCapturedAsLines)
{
	OutputDebugStringA("tavok: one\n");
	OutputDebugStringA("tavok: two");
	// Three calls make four lines. A line break inside the text starts a new line, a break at the
	// end adds no empty one, and text without a break still counts as a line.
	OutputDebugStringA("tavok: text from error offset:\nMOV t2, t1;\n");
	const std::vector<std::string> Expected = { "tavok: one", "tavok: two", "tavok: text from error offset:", "MOV t2, t1;" };
	EXPECT_EQ(DebuggerLines(), Expected);
	ClearDebuggerOutput();
	EXPECT_TRUE(DebuggerLines().empty());
}

TEST_F(OutputTest, DriverErrorsAreRecordedAsDebugMessages)
{
	TestWindow W(8, 8);
	ASSERT_TRUE(MakeContext(W));
	EXPECT_TRUE(DebugErrors().empty()) << "the layer's own set-up leaves no messages";
	// The flag is read in TearDown, so it covers the whole test and not just the calls that
	// follow. The check above has to show by itself that the set-up raised no errors.
	ExpectDebugErrors();
	// This value is not a capability GL knows, so the driver raises GL_INVALID_ENUM and reports it
	// as a message too.
	GL.glEnable(0x1234);
	const std::vector<DebugMessage> Errors = DebugErrors();
	ASSERT_EQ(Errors.size(), 1u);
	EXPECT_EQ(Errors[0].Source, GLenum(GL_DEBUG_SOURCE_API));
	EXPECT_EQ(DebugEnumName(Errors[0].Type), "GL_DEBUG_TYPE_ERROR");
	// Recording the message must not use up the GL error, which the program still has to be able
	// to read.
	EXPECT_EQ(GL.glGetError(), GLenum(GL_INVALID_ENUM));
	ClearDebugMessages();
	EXPECT_TRUE(DebugMessages().empty());
}

/*-----------------------------------------------------------------------------
	Display modes and gamma.
-----------------------------------------------------------------------------*/

using DisplayTest = PlatformTest;

// Builds a mode request. Bits is stored without its flag in dmFields, so it should have no effect
// on the change. A Rate of 0 leaves the frequency unflagged, which asks for no particular rate.
static DEVMODEA ModeRecord(int Width, int Height, int Bits = 0, int Rate = 0)
{
	DEVMODEA Dm;
	memset(&Dm, 0, sizeof(Dm));
	Dm.dmSize = 148;
	Dm.dmPelsWidth = DWORD(Width);
	Dm.dmPelsHeight = DWORD(Height);
	Dm.dmBitsPerPel = DWORD(Bits);
	Dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
	if (Rate)
	{
		Dm.dmDisplayFrequency = DWORD(Rate);
		Dm.dmFields |= DM_DISPLAYFREQUENCY;
	}
	return Dm;
}

TEST_F(DisplayTest, EnumeratesTheModeList)
{
	std::vector<DisplayMode> Seen;
	DEVMODEA Dm;
	// The list has no stated length, so the loop runs until an index is refused. The record is
	// cleared on each pass, so that a field the call leaves unwritten shows as 0 and not as the
	// previous mode's value.
	for (DWORD i = 0;; ++i)
	{
		memset(&Dm, 0, sizeof(Dm));
		Dm.dmSize = 148;
		if (!EnumDisplaySettingsA(nullptr, i, &Dm))
			break;
		Seen.push_back({ int(Dm.dmPelsWidth), int(Dm.dmPelsHeight), int(Dm.dmBitsPerPel), int(Dm.dmDisplayFrequency) });
	}
	EXPECT_EQ(Seen, DefaultDisplayModes());
	ASSERT_EQ(Seen.size(), 48u);
	EXPECT_EQ(Seen[0], (DisplayMode{ 640, 480, 16, 60 }));
	EXPECT_EQ(Seen.back(), (DisplayMode{ 1920, 1080, 32, 85 }));
	ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &Dm));
	EXPECT_EQ(Dm.dmPelsWidth, 1920u);
	// dmSize tells the call how much of the record it may fill. It has to be set back before the
	// next use, or the checks further down would be refused for the wrong reason.
	Dm.dmSize = 20;
	EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, &Dm)) << "a record too small for the mode fields";

	SetDisplayModes({ { 800, 600, 32, 60 }, { 1024, 768, 32, 60 } });
	Dm.dmSize = 148;
	EXPECT_TRUE(EnumDisplaySettingsA(nullptr, 1, &Dm));
	// The new list has two entries, so index 2 is the first one past its end.
	EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 2, &Dm));
}

TEST_F(DisplayTest, ChangesAndRefusals)
{
	DriverProfile P;
	std::string Error;
	ASSERT_TRUE(ParseDriverProfile("mesa,refuserate=85,refusemode=1600x1200", P, Error));
	SetDriverProfile(P);
	struct Case { DEVMODEA Mode; LONG Result; DisplayMode After; };
	// The order of the cases matters, because each one starts from the mode the previous one left.
	// The fourth keeps 75 Hz from the second, as the refused third changed nothing. 1000x700 isn't
	// in the mode list, so it gives a different error from a mode the profile refuses.
	const Case Cases[] = {
		{ ModeRecord(1024, 768, 16), DISP_CHANGE_SUCCESSFUL, { 1024, 768, 32, 60 } },  // bits not flagged: kept
		{ ModeRecord(800, 600, 0, 75), DISP_CHANGE_SUCCESSFUL, { 800, 600, 32, 75 } },
		{ ModeRecord(1280, 1024, 0, 85), DISP_CHANGE_FAILED, { 800, 600, 32, 75 } },    // refused rate
		{ ModeRecord(1280, 1024), DISP_CHANGE_SUCCESSFUL, { 1280, 1024, 32, 75 } },     // same size, current rate kept
		{ ModeRecord(1000, 700), DISP_CHANGE_BADMODE, { 1280, 1024, 32, 75 } },
		{ ModeRecord(1600, 1200), DISP_CHANGE_FAILED, { 1280, 1024, 32, 75 } },         // refused mode
	};
	for (const Case& C : Cases)
	{
		// The call takes a pointer to a record it may change, so it gets a copy of the constant
		// case.
		DEVMODEA Dm = C.Mode;
		EXPECT_EQ(ChangeDisplaySettingsA(&Dm, CDS_FULLSCREEN), C.Result) << Dm.dmPelsWidth << "x" << Dm.dmPelsHeight;
		EXPECT_EQ(CurrentDisplayMode(), C.After) << Dm.dmPelsWidth << "x" << Dm.dmPelsHeight;
	}
	// A null mode means going back to the desktop's own mode.
	EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
	EXPECT_EQ(CurrentDisplayMode(), DesktopDisplayMode());
	// Six cases and the reset make seven entries, so refused requests are recorded as well. Entry
	// 2 is the refused 85 Hz request, and its 0 bits show that the unflagged depth wasn't filled
	// in.
	ASSERT_EQ(DisplayChanges().size(), 7u);
	EXPECT_TRUE(DisplayChanges().back().Reset);
	EXPECT_EQ(DisplayChanges()[2].Requested, (DisplayMode{ 1280, 1024, 0, 85 }));
	EXPECT_EQ(DisplayChanges()[2].Flags, DWORD(CDS_FULLSCREEN));
}

TEST_F(DisplayTest, GammaRampGetSetAndFailure)
{
	TestWindow W(8, 8);
	HDC Desktop = GetDC(GetDesktopWindow());
	GammaRamp Ramp, Identity = IdentityGammaRamp();
	ASSERT_TRUE(GetDeviceGammaRamp(Desktop, &Ramp));
	EXPECT_EQ(0, memcmp(&Ramp, &Identity, sizeof(Ramp)));
	// Red rises at half slope up to 255 * 128 = 32640, and blue falls from 65535 to exactly 0.
	// Green keeps the identity values read above, so a mix-up of channels would show.
	for (int i = 0; i < 256; ++i)
	{
		Ramp.Red[i] = WORD(i * 128);
		Ramp.Blue[i] = WORD(65535 - i * 257);
	}
	// Set through the window's DC and read back through the desktop's, to show that both reach the
	// same ramp.
	ASSERT_TRUE(SetDeviceGammaRamp(W.Dc, &Ramp));
	GammaRamp Back;
	ASSERT_TRUE(GetDeviceGammaRamp(Desktop, &Back)) << "one ramp for the display";
	EXPECT_EQ(0, memcmp(&Back, &Ramp, sizeof(Ramp)));
	ASSERT_EQ(GammaRampHistory().size(), 1u);
	EXPECT_EQ(GammaRampHistory()[0].Red[2], 256);

	Frame F;
	F.Width = 1;
	F.Height = 1;
	// Each byte is an index into its channel's ramp. Red 200 looks up 200 * 128 = 25600, which is
	// 100 in eight bits; green 100 stays as it is; blue 0 looks up 65535 and becomes 255; alpha is
	// left alone.
	F.Pixels = { 200, 100, 0, 255 };
	ApplyGammaRamp(F, CurrentGammaRamp());
	EXPECT_EQ(F.Pixels, (std::vector<uint8_t>{ 100, 100, 255, 255 }));

	EXPECT_FALSE(SetDeviceGammaRamp(nullptr, &Ramp));
	EXPECT_FALSE(GetDeviceGammaRamp(W.Dc, nullptr));
	DriverProfile P;
	std::string Error;
	// This word makes just the setting fail, so reading must still work. The failgamma word
	// further down blocks reading as well.
	ASSERT_TRUE(ParseDriverProfile("mesa,failsetgamma", P, Error));
	SetDriverProfile(P);
	EXPECT_TRUE(GetDeviceGammaRamp(W.Dc, &Back));
	// Tries to set the identity ramp, which differs from the current one, so a call that failed
	// but still wrote it would be caught by the comparison below.
	EXPECT_FALSE(SetDeviceGammaRamp(W.Dc, &Identity));
	const GammaRamp Now = CurrentGammaRamp();
	EXPECT_EQ(0, memcmp(&Now, &Ramp, sizeof(Ramp))) << "a failed set leaves the ramp";
	ASSERT_TRUE(ParseDriverProfile("mesa,failgamma", P, Error));
	SetDriverProfile(P);
	EXPECT_FALSE(GetDeviceGammaRamp(W.Dc, &Back));
}
