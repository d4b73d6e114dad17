/*=============================================================================
	Context.cpp: WGL and GDI pixel formats over EGL. Every context is a Mesa
	compatibility-profile context on the surfaceless platform; a window's
	back buffer is a framebuffer object per (window, context) with the
	colour, depth and samples of the window's pixel format. SwapBuffers
	resolves it into the window's kept frame, read back only on request.
=============================================================================*/
#include "Internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace Platform { namespace Detail {

// The current context and window are a pair set by MakeCurrentInternal and cleared by
// ReleaseCurrent. ReleaseWindowGL clears only the window, so a context can be current with no
// window; code that needs both must test both.
Context* g_CurrentCtx = nullptr;
Window*  g_CurrentWindow = nullptr;
// A depth counter rather than a flag, because scopes nest: WithContext opens one and the
// PrepareContext it calls opens another. LayerDebugCallback drops messages while the count is
// above 0.
int g_Internal = 0;
InternalScope::InternalScope() { ++g_Internal; }
InternalScope::~InternalScope() { --g_Internal; }

// Stays EGL_NO_DISPLAY until EnsureDisplay has succeeded. A failed attempt is remembered in
// s_DisplayFailed, so later calls return false at once without trying or printing again.
static EGLDisplay s_Display = EGL_NO_DISPLAY;
static bool s_DisplayFailed = false;
// Holds 4 until PrepareContext reads the driver's real limit from the first context made current.
// EnsureSurface clamps sample counts with it.
static int s_MaxSamples = 4;
// Owns every context, keyed by Id. g_CurrentCtx is a plain pointer to an entry, so an entry must
// stop being current before it is erased.
static std::map<int, std::unique_ptr<Context>> s_Contexts;
static int s_NextContextId = 1;
static std::vector<DebugMessage> s_DebugMessages;
static std::function<void(const DebugMessage&)> s_DebugHandler;
static std::vector<int> s_SwapIntervals;

// Classic formats first (ChoosePixelFormat picks among them), then the
// multisampled ones that only wglChoosePixelFormatARB offers.
const std::vector<PixelFormat> PixelFormats = []
{
	// Fields are colour, alpha, depth, stencil and samples. The order is part of the interface: a
	// GDI pixel format index is the position here plus 1, so the five classic formats are 1 to 5.
	std::vector<PixelFormat> F = {
		{ 24, 0, 24, 0, 0 }, { 24, 0, 16, 0, 0 }, { 16, 0, 16, 0, 0 }, { 16, 0, 24, 0, 0 }, { 24, 8, 24, 8, 0 } };
	// Three sample counts times four colour and depth pairs add 12 formats, at indices 6 to 17.
	for (int Samples : { 2, 4, 8 })
		for (auto CD : { std::pair<int, int>(24, 24), { 24, 16 }, { 16, 16 }, { 16, 24 } })
			F.push_back({ CD.first, 0, CD.second, 0, Samples });
	return F;
}();
// Must equal the number of entries in the initial list of PixelFormats. Hook_ChoosePixelFormat
// stops at this index and so never returns a multisampled format.
int ClassicFormatCount() { return 5; }

// Packs the Id above a fixed low digit of 3: Id 1 becomes 0x13 and Id 2 becomes 0x23. No handle is
// ever null, and none is a real pointer.
static HGLRC ContextHandle(const Context* C) { return (HGLRC)(uintptr_t(C->Id) << 4 | 0x3); }

// Undoes ContextHandle: 0x23 passes the low digit test and gives Id 2. Null, handles with another
// low digit and handles of deleted contexts give nullptr, so callers can pass on whatever the
// application supplied.
Context* FindContext(HGLRC H)
{
	const uintptr_t V = uintptr_t(H);
	if ((V & 0xF) != 0x3)
		return nullptr;
	auto It = s_Contexts.find(int(V >> 4));
	return It == s_Contexts.end() ? nullptr : It->second.get();
}

// The back buffer of the current window for the current context, or nullptr when either is missing
// or no surface was made. The pointer refers into the window's Surfaces map and dies when that
// entry is erased.
Surface* CurrentSurface()
{
	if (!g_CurrentCtx || !g_CurrentWindow)
		return nullptr;
	auto It = g_CurrentWindow->Surfaces.find(g_CurrentCtx->Id);
	return It == g_CurrentWindow->Surfaces.end() ? nullptr : &It->second;
}

/*-----------------------------------------------------------------------------
	Display and driver functions.
-----------------------------------------------------------------------------*/

bool EnsureDisplay()
{
	if (s_Display != EGL_NO_DISPLAY)
		return true;
	if (s_DisplayFailed)
		return false;
	// The surfaceless platform is reached through an EGL extension, so its entry point is looked
	// up by name. When it is absent, D stays EGL_NO_DISPLAY and the shared failure branch below
	// handles it.
	auto GetPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
	EGLDisplay D = GetPlatformDisplay ? GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
	EGLint Major = 0, Minor = 0;
	if (D == EGL_NO_DISPLAY || !eglInitialize(D, &Major, &Minor) || !eglBindAPI(EGL_OPENGL_API))
	{
		fprintf(stderr, "Platform: no EGL surfaceless display (error 0x%X)\n", eglGetError());
		s_DisplayFailed = true;
		return false;
	}
	s_Display = D;
// Expands once for each row of KV_GL_FUNCTIONS to fill the Real table. Only rows of the Mod_GL and
// Mod_EXT modules are looked up through EGL; rows of other modules get nullptr.
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	Real.Name = (Mod_##Module == Mod_GL || Mod_##Module == Mod_EXT) ? (Ret (APIENTRY*) Params)eglGetProcAddress(#Name) : nullptr;
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
#define KV_LOAD(Name) *(void**)&Real.Name = (void*)eglGetProcAddress(#Name)
	KV_LOAD(glGenFramebuffers); KV_LOAD(glDeleteFramebuffers); KV_LOAD(glBindFramebuffer);
	KV_LOAD(glFramebufferRenderbuffer); KV_LOAD(glCheckFramebufferStatus); KV_LOAD(glGenRenderbuffers);
	KV_LOAD(glDeleteRenderbuffers); KV_LOAD(glBindRenderbuffer); KV_LOAD(glRenderbufferStorageMultisample);
	KV_LOAD(glBlitFramebuffer); KV_LOAD(glBindBuffer);
#undef KV_LOAD
	return true;
}

static void APIENTRY LayerDebugCallback(GLenum Source, GLenum Type, GLuint Id, GLenum Severity, GLsizei Length,
                                        const GLchar* Message, const void* User)
{
	// The layer's own GL calls run inside an InternalScope, and messages they cause must reach
	// neither the record nor the application.
	if (g_Internal > 0)
		return;
	DebugMessage M;
	M.Source = Source;
	M.Type = Type;
	M.Severity = Severity;
	M.Id = Id;
	// A negative Length means the message is null-terminated, as KHR_debug defines it; otherwise
	// Length gives the character count.
	M.Text = Length >= 0 ? std::string(Message, size_t(Length)) : std::string(Message);
	s_DebugMessages.push_back(M);
	if (s_DebugHandler)
		s_DebugHandler(M);
	// User carries the context's handle value, not a pointer to it. Looking it up again yields
	// nullptr once the context is gone, instead of a dangling pointer.
	Context* C = FindContext((HGLRC)User);
	// The layer occupies the driver's single callback slot, so a callback kept in UserCallback is
	// forwarded from here, after the layer's own record and handler.
	if (C && C->UserCallback)
		C->UserCallback(Source, Type, Id, Severity, Length, Message, C->UserParam);
}

// First time a context is current: debug output on, and the driver's own
// extension string noted.
static void PrepareContext(Context* C)
{
	// Needs C current. The flag makes this run once per EGL context; Hook_wglShareLists clears it
	// because the replacement EGL context starts with debug output off.
	if (C->DebugReady)
		return;
	InternalScope Scope;
	C->DebugReady = true;
	Real.glEnable(GL_DEBUG_OUTPUT);
	Real.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
	Real.glDebugMessageCallback(LayerDebugCallback, (const void*)ContextHandle(C));
	// Turns on messages of every source, type and severity, since some may be disabled by default.
	Real.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
	// The extension string and sample limit are read from the first prepared context only and then
	// serve all contexts. RebuildExtensions must come after the string is stored.
	if (g_MesaExtensions.empty())
	{
		const GLubyte* E = Real.glGetString(GL_EXTENSIONS);
		g_MesaExtensions = E ? (const char*)E : "";
		Real.glGetIntegerv(KV_GL_MAX_SAMPLES, &s_MaxSamples);
		RebuildExtensions();
	}
}

// Runs Fn with C current (on no surface), restoring the previous context.
template<class F> static void WithContext(Context* C, F Fn)
{
	InternalScope Scope;
	// When C is already current, Fn works on the application's live state, so it must put back any
	// binding or setting it changes.
	if (C == g_CurrentCtx)
	{
		Fn();
		return;
	}
	eglMakeCurrent(s_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, C->Egl);
	// C may never have been current before, for example when it is deleted right after creation,
	// so its one-time set-up may still be due.
	PrepareContext(C);
	Fn();
	// g_CurrentCtx was not changed during the detour, so it still names the context to return to,
	// or none.
	eglMakeCurrent(s_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_CurrentCtx ? g_CurrentCtx->Egl : EGL_NO_CONTEXT);
}

// The context that made the surface must be current, because framebuffer objects are not shared
// between contexts. GL ignores the name 0 in delete calls, so unused members need no test. The
// final assignment zeroes the names and the size.
static void DeleteSurface(Surface& S)
{
	GLuint Fbos[2] = { S.Fbo, S.ResolveFbo };
	GLuint Rbs[4] = { S.Color, S.Depth, S.ResolveColor, S.ResolveDepth };
	Real.glDeleteFramebuffers(2, Fbos);
	Real.glDeleteRenderbuffers(4, Rbs);
	S = Surface();
}

static GLenum ColorFormat(const PixelFormat& PF)
{
	// ColorBits 16 gives GL_RGB565, 24 with alpha gives GL_RGBA8 and 24 without gives GL_RGB8. The
	// back buffer and the kept frame both take their format from here, which the multisample
	// resolve in Hook_SwapBuffers relies on.
	return PF.ColorBits == 16 ? GL_RGB565 : PF.AlphaBits ? GL_RGBA8 : GL_RGB8;
}

static GLuint MakeRenderbuffer(int Samples, GLenum Format, int W, int H)
{
	GLuint Rb = 0;
	Real.glGenRenderbuffers(1, &Rb);
	Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, Rb);
	// A sample count of 0 allocates ordinary single-sampled storage, so one call serves both the
	// plain and the multisampled formats.
	Real.glRenderbufferStorageMultisample(KV_GL_RENDERBUFFER, Samples, Format, W, H);
	Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, 0);
	return Rb;
}

// C is current: makes W's back buffer for C exist at W's size and binds it.
void EnsureSurface(Context* C, Window* W)
{
	// W must already have a pixel format, since the code indexes PixelFormats with PixelFormat -
	// 1. Callers meet this because Hook_wglMakeCurrent accepts only a window whose format equals
	// the context's.
	InternalScope Scope;
	Surface& S = W->Surfaces[C->Id];
	// A window with zero width or height still gets a 1x1 buffer, because a framebuffer with an
	// empty attachment is not complete.
	const int Width = std::max(W->W, 1), Height = std::max(W->H, 1);
	// A size change rebuilds the buffer and loses what was drawn in it; an unchanged size keeps
	// both the objects and their contents.
	if (!S.Fbo || S.W != Width || S.H != Height)
	{
		if (S.Fbo)
			DeleteSurface(S);
		const PixelFormat& PF = PixelFormats[W->PixelFormat - 1];
		S.W = Width;
		S.H = Height;
		// Lowers the request to what the driver allows: a format with 8 samples on a driver
		// limited to 4 gets 4. The format itself still reports 8 to the application.
		S.Samples = PF.Samples ? std::min(PF.Samples, s_MaxSamples) : 0;
		S.Color = MakeRenderbuffer(S.Samples, ColorFormat(PF), Width, Height);
		// Formats with stencil use one packed renderbuffer for depth and stencil, which is why the
		// attachment point chosen below must depend on the same StencilBits test.
		S.Depth = MakeRenderbuffer(S.Samples,
			PF.StencilBits ? KV_GL_DEPTH24_STENCIL8 : PF.DepthBits == 16 ? KV_GL_DEPTH_COMPONENT16 : KV_GL_DEPTH_COMPONENT24,
			Width, Height);
		Real.glGenFramebuffers(1, &S.Fbo);
		Real.glBindFramebuffer(KV_GL_FRAMEBUFFER, S.Fbo);
		Real.glFramebufferRenderbuffer(KV_GL_FRAMEBUFFER, KV_GL_COLOR_ATTACHMENT0, KV_GL_RENDERBUFFER, S.Color);
		Real.glFramebufferRenderbuffer(KV_GL_FRAMEBUFFER, PF.StencilBits ? KV_GL_DEPTH_STENCIL_ATTACHMENT : KV_GL_DEPTH_ATTACHMENT,
			KV_GL_RENDERBUFFER, S.Depth);
		if (Real.glCheckFramebufferStatus(KV_GL_FRAMEBUFFER) != KV_GL_FRAMEBUFFER_COMPLETE)
			fprintf(stderr, "Platform: incomplete back buffer for pixel format %d\n", W->PixelFormat);
	}
	// Also needed when the surface already existed, since a switch of window leaves the other
	// window's framebuffer bound. This target sets both the read and the draw binding.
	Real.glBindFramebuffer(KV_GL_FRAMEBUFFER, S.Fbo);
	if (!C->ViewportSet)
	{
		// As on Windows, the first window a context is made current on sets its
		// viewport and scissor box.
		C->ViewportSet = true;
		Real.glViewport(0, 0, Width, Height);
		Real.glScissor(0, 0, Width, Height);
	}
}

/*-----------------------------------------------------------------------------
	Kept frames.
-----------------------------------------------------------------------------*/

// Reads the kept renderbuffer (its context current) into Out, top row first.
static void ReadKept(Window* W, Frame& Out)
{
	// The application's read binding, pack buffer and pack settings are saved here and restored
	// after the read, because C may be its current context.
	GLint PrevRead = 0, PackBuffer = 0, Align = 4, RowLength = 0, SkipRows = 0, SkipPixels = 0;
	Real.glGetIntegerv(KV_GL_READ_FRAMEBUFFER_BINDING, &PrevRead);
	Real.glGetIntegerv(KV_GL_PIXEL_PACK_BUFFER_BINDING, &PackBuffer);
	Real.glGetIntegerv(GL_PACK_ALIGNMENT, &Align);
	Real.glGetIntegerv(GL_PACK_ROW_LENGTH, &RowLength);
	Real.glGetIntegerv(GL_PACK_SKIP_ROWS, &SkipRows);
	Real.glGetIntegerv(GL_PACK_SKIP_PIXELS, &SkipPixels);
	// With a pack buffer bound, glReadPixels would treat the pointer as an offset into that buffer
	// instead of writing to Bottom.
	Real.glBindBuffer(KV_GL_PIXEL_PACK_BUFFER, 0);
	// With these settings rows are packed without gaps: a row of KeptW * 4 bytes is always a
	// multiple of 4, so alignment adds no padding. That must match the size of Bottom.
	Real.glPixelStorei(GL_PACK_ALIGNMENT, 4);
	Real.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
	Real.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
	Real.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
	Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, W->KeptFbo);
	std::vector<uint8_t> Bottom(size_t(W->KeptW) * W->KeptH * 4);
	Real.glReadPixels(0, 0, W->KeptW, W->KeptH, GL_RGBA, GL_UNSIGNED_BYTE, Bottom.data());
	Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, GLuint(PrevRead));
	Real.glBindBuffer(KV_GL_PIXEL_PACK_BUFFER, GLuint(PackBuffer));
	Real.glPixelStorei(GL_PACK_ALIGNMENT, Align);
	Real.glPixelStorei(GL_PACK_ROW_LENGTH, RowLength);
	Real.glPixelStorei(GL_PACK_SKIP_ROWS, SkipRows);
	Real.glPixelStorei(GL_PACK_SKIP_PIXELS, SkipPixels);
	Out.Width = W->KeptW;
	Out.Height = W->KeptH;
	Out.Pixels.resize(Bottom.size());
	const size_t Row = size_t(W->KeptW) * 4;
	// GL returns the bottom row first, so rows are copied in reverse: with KeptH 3, output row 0
	// comes from row 2 of Bottom and output row 2 from row 0.
	for (int y = 0; y < W->KeptH; ++y)
		memcpy(&Out.Pixels[size_t(y) * Row], &Bottom[size_t(W->KeptH - 1 - y) * Row], Row);
}

// Must run with the context named by KeptCtx current. It leaves HasKept, KeptOnCpu and KeptCpu
// alone, so a frame already moved to memory can still be read.
static void DeleteKept(Window* W)
{
	Real.glDeleteFramebuffers(1, &W->KeptFbo);
	Real.glDeleteRenderbuffers(1, &W->KeptColor);
	W->KeptFbo = W->KeptColor = 0;
	W->KeptCtx = 0;
}

// Frees what context C (current) made for windows; a kept frame of C moves to
// memory so it outlives the context.
static void ReleaseContextObjects(Context* C)
{
	for (Window* W : AllWindows())
	{
		auto It = W->Surfaces.find(C->Id);
		if (It != W->Surfaces.end())
		{
			// The surface is emptied while C is still current and only then erased, because
			// erasing the map entry alone would not free the GL objects.
			DeleteSurface(It->second);
			W->Surfaces.erase(It);
		}
		if (W->KeptCtx == C->Id)
		{
			// The copy must be taken before DeleteKept destroys its source. A frame already in
			// memory is not read again.
			if (W->HasKept && !W->KeptOnCpu)
			{
				ReadKept(W, W->KeptCpu);
				W->KeptOnCpu = true;
			}
			DeleteKept(W);
		}
	}
}

void ReleaseWindowGL(Window* W)
{
	// The context stays current without a window. Framebuffer 0 is bound first, so that it no
	// longer draws into the surface about to be deleted.
	if (g_CurrentWindow == W)
	{
		if (g_CurrentCtx)
		{
			InternalScope Scope;
			Real.glBindFramebuffer(KV_GL_FRAMEBUFFER, 0);
		}
		g_CurrentWindow = nullptr;
	}
	// One window may have surfaces in several contexts, and each must be deleted with its own
	// context current. Contexts that hold nothing for W are skipped to avoid needless switches.
	for (auto& Entry : s_Contexts)
	{
		Context* C = Entry.second.get();
		const bool HasSurface = W->Surfaces.count(C->Id) != 0;
		if (HasSurface || W->KeptCtx == C->Id)
			WithContext(C, [&]
			{
				auto It = W->Surfaces.find(C->Id);
				if (It != W->Surfaces.end()) DeleteSurface(It->second);
				if (W->KeptCtx == C->Id) DeleteKept(W);
			});
	}
	// The map is emptied only after the loop, which still looks entries up in it.
	W->Surfaces.clear();
}

/*-----------------------------------------------------------------------------
	Contexts.
-----------------------------------------------------------------------------*/

static EGLContext CreateEglContext(EGLContext Share)
{
	const EGLint Attribs[] = {
		EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
		EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE,
		EGL_NONE };
	// No EGL config is tied to the context, because window formats live in framebuffer objects and
	// not in EGL surfaces. Share is EGL_NO_CONTEXT except when called for wglShareLists.
	return eglCreateContext(s_Display, EGL_NO_CONFIG_KHR, Share, Attribs);
}

static bool MakeCurrentInternal(Context* C, Window* W)
{
	// The globals change only after EGL has accepted the context, so they still describe the
	// previous state when this returns false.
	if (!eglMakeCurrent(s_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, C->Egl))
		return false;
	g_CurrentCtx = C;
	g_CurrentWindow = W;
	// Runs before EnsureSurface, which needs the sample limit that the first PrepareContext reads.
	PrepareContext(C);
	EnsureSurface(C, W);
	// Lets Hook_SwapBuffers find the right back buffer when the window is swapped while it is not
	// current.
	W->LastCtx = C->Id;
	return true;
}

static void ReleaseCurrent()
{
	// Skipping the EGL call when nothing is current also lets this run before any display exists,
	// as ResetContexts may do.
	if (g_CurrentCtx)
		eglMakeCurrent(s_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
	g_CurrentCtx = nullptr;
	g_CurrentWindow = nullptr;
}

BOOL APIENTRY Hook_wglMakeCurrent(HDC Dc, HGLRC Rc)
{
	// Handled before the profile's failure check, so releasing the context works even when
	// wglMakeCurrent is set to fail.
	if (!Rc)
	{
		ReleaseCurrent();
		return TRUE;
	}
	if (CallFails("wglMakeCurrent"))
	{
		SetLastError(ERROR_INVALID_OPERATION);
		return FALSE;
	}
	Context* C = FindContext(Rc);
	Window* W = WindowOfDC(Dc);
	if (!C || !W)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	// As in WGL, context and window must have the same pixel format. A context takes its format
	// from the window it was created on and keeps it.
	if (W->PixelFormat != C->PixelFormat)
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return FALSE;
	}
	if (!MakeCurrentInternal(C, W))
	{
		// After a failed switch nothing is left current, so the globals and EGL agree.
		ReleaseCurrent();
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	return TRUE;
}

HGLRC APIENTRY Hook_wglCreateContext(HDC Dc)
{
	if (CallFails("wglCreateContext"))
	{
		SetLastError(ERROR_INVALID_OPERATION);
		return nullptr;
	}
	Window* W = WindowOfDC(Dc);
	// A pixel format must be set before a context can be created. The last error tells a window
	// without a format from an unknown DC.
	if (!W || !W->PixelFormat)
	{
		SetLastError(W ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
		return nullptr;
	}
	if (!EnsureDisplay())
		return nullptr;
	EGLContext E = CreateEglContext(EGL_NO_CONTEXT);
	if (E == EGL_NO_CONTEXT)
	{
		fprintf(stderr, "Platform: eglCreateContext failed (0x%X)\n", eglGetError());
		return nullptr;
	}
	auto C = std::make_unique<Context>();
	// Ids only count up, so the handle of a deleted context never comes to mean a newer one.
	C->Id = s_NextContextId++;
	C->Egl = E;
	C->PixelFormat = W->PixelFormat;
	// Every context starts in a share group of its own. Hook_wglShareLists reads the group's use
	// count to see whether a context already shares.
	C->Group = std::make_shared<ShareGroup>();
	// The handle must be taken before the move on the next line empties C.
	HGLRC H = ContextHandle(C.get());
	s_Contexts[C->Id] = std::move(C);
	return H;
}

HGLRC APIENTRY Hook_wglCreateLayerContext(HDC Dc, int Layer)
{
	if (Layer != 0)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	return Hook_wglCreateContext(Dc);
}

BOOL APIENTRY Hook_wglDeleteContext(HGLRC Rc)
{
	if (CallFails("wglDeleteContext"))
	{
		SetLastError(ERROR_BUSY);
		return FALSE;
	}
	Context* C = FindContext(Rc);
	if (!C)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	// The order matters: GL objects are freed and kept frames saved while the context still works,
	// then it is released if current, then EGL destroys it, and last the map entry is erased,
	// which frees C.
	WithContext(C, [&] { ReleaseContextObjects(C); });
	if (g_CurrentCtx == C)
		ReleaseCurrent();
	eglDestroyContext(s_Display, C->Egl);
	s_Contexts.erase(C->Id);
	return TRUE;
}

// Windows shares only into a context that owns no objects yet; the layer
// recreates that context's EGL context with the first as share context.
BOOL APIENTRY Hook_wglShareLists(HGLRC Rc1, HGLRC Rc2)
{
	if (CallFails("wglShareLists"))
	{
		SetLastError(ERROR_BUSY);
		return FALSE;
	}
	Context* A = FindContext(Rc1);
	Context* B = FindContext(Rc2);
	if (!A || !B || A == B)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	// B must own no objects and be alone in its group, because its EGL context is about to be
	// replaced and anything in it would be lost. A may already share with others.
	if (B->OwnsObjects || B->Group.use_count() > 1)
	{
		SetLastError(ERROR_BUSY);
		return FALSE;
	}
	// Created before B is touched, so a failure here leaves B working as it was.
	EGLContext E = CreateEglContext(A->Egl);
	if (E == EGL_NO_CONTEXT)
		return FALSE;
	const bool WasCurrent = g_CurrentCtx == B;
	// Saved because ReleaseCurrent clears g_CurrentWindow, and B must return to the same window at
	// the end.
	Window* CurrentWindow = g_CurrentWindow;
	WithContext(B, [&] { ReleaseContextObjects(B); });
	if (WasCurrent)
		ReleaseCurrent();
	eglDestroyContext(s_Display, B->Egl);
	// Only the EGL context is exchanged. B keeps its Id, so handles the application holds stay
	// valid.
	B->Egl = E;
	B->Group = A->Group;
	// The new EGL context starts with default state, so debug set-up and the first viewport must
	// be done again when it next becomes current.
	B->DebugReady = false;
	B->ViewportSet = false;
	if (WasCurrent && CurrentWindow)
		MakeCurrentInternal(B, CurrentWindow);
	return TRUE;
}

BOOL APIENTRY Hook_wglCopyContext(HGLRC, HGLRC, UINT)
{
	SetLastError(ERROR_INVALID_PARAMETER);
	return FALSE;
}

HGLRC APIENTRY Hook_wglGetCurrentContext()
{
	return g_CurrentCtx ? ContextHandle(g_CurrentCtx) : nullptr;
}

HDC APIENTRY Hook_wglGetCurrentDC()
{
	return g_CurrentCtx && g_CurrentWindow ? WindowDC(g_CurrentWindow) : nullptr;
}

void ResetContexts()
{
	ReleaseCurrent();
	// Handles are collected first, because each deletion erases from s_Contexts and would
	// invalidate the iterator of a loop over it.
	std::vector<HGLRC> All;
	for (auto& Entry : s_Contexts)
		All.push_back(ContextHandle(Entry.second.get()));
	for (HGLRC H : All)
		Hook_wglDeleteContext(H);
	s_SwapIntervals.clear();
}

/*-----------------------------------------------------------------------------
	Pixel formats.
-----------------------------------------------------------------------------*/

static bool MultisampleOffered()
{
	return g_WGLExtSet.count("WGL_ARB_multisample") != 0;
}

static void Describe(int Index, PIXELFORMATDESCRIPTOR& P)
{
	// Index is 1-based and not checked here; Hook_DescribePixelFormat tests the range before
	// calling.
	const PixelFormat& F = PixelFormats[Index - 1];
	memset(&P, 0, sizeof(P));
	P.nSize = sizeof(P);
	P.nVersion = 1;
	P.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE;
	P.iPixelType = PFD_TYPE_RGBA;
	// Colour bits are reported with alpha included, so the format with 24 colour and 8 alpha bits
	// says 32. Both choosing functions compare against the same sum.
	P.cColorBits = BYTE(F.ColorBits + F.AlphaBits);
	if (F.ColorBits == 16)
	{
		// The shifts follow the 5-6-5 layout: blue in bits 0 to 4, green from bit 5 and red from
		// bit 11.
		P.cRedBits = 5; P.cRedShift = 11; P.cGreenBits = 6; P.cGreenShift = 5; P.cBlueBits = 5; P.cBlueShift = 0;
	}
	else
	{
		P.cRedBits = 8; P.cRedShift = 16; P.cGreenBits = 8; P.cGreenShift = 8; P.cBlueBits = 8; P.cBlueShift = 0;
	}
	P.cAlphaBits = BYTE(F.AlphaBits);
	P.cAlphaShift = F.AlphaBits ? 24 : 0;
	P.cDepthBits = BYTE(F.DepthBits);
	P.cStencilBits = BYTE(F.StencilBits);
	P.iLayerType = PFD_MAIN_PLANE;
}

int APIENTRY Hook_ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("ChoosePixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	if (!WindowOfDC(Dc) || !Pfd)
	{
		SetLastError(WindowOfDC(Dc) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
		return 0;
	}
	if (Pfd->iPixelType != PFD_TYPE_RGBA || (Pfd->dwFlags & (PFD_STEREO | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI)))
		return 0;
	// A request of 0 colour bits counts as 24, and below 0 depth bits count as 16. An otherwise
	// empty RGBA request therefore scores 80 for format 1, with its 24-bit depth, and 0 for format
	// 2, which wins.
	const int WantColor = Pfd->cColorBits ? Pfd->cColorBits : 24;
	int Best = 0, BestScore = 1 << 30;
	for (int i = 1; i <= ClassicFormatCount(); ++i)
	{
		const PixelFormat& F = PixelFormats[i - 1];
		int Score = 10 * std::abs(F.ColorBits + F.AlphaBits - WantColor);
		if (!(Pfd->dwFlags & PFD_DEPTH_DONTCARE))
			Score += 10 * std::abs(F.DepthBits - (Pfd->cDepthBits ? Pfd->cDepthBits : 16));
		// A wanted but missing alpha or stencil costs 100, an unwanted one only 1. A request for
		// 32 colour, 24 depth and 8 stencil bits scores 180 for format 1 (80 for colour, 100 for
		// stencil) but 1 for format 5, which is chosen.
		Score += Pfd->cAlphaBits ? (F.AlphaBits ? 0 : 100) : (F.AlphaBits ? 1 : 0);
		Score += Pfd->cStencilBits ? (F.StencilBits ? 0 : 100) : (F.StencilBits ? 1 : 0);
		// The strict comparison keeps the earlier format on equal scores, so the table order
		// breaks ties.
		if (Score < BestScore)
		{
			Best = i;
			BestScore = Score;
		}
	}
	return Best;
}

int APIENTRY Hook_DescribePixelFormat(HDC Dc, int Index, UINT Bytes, PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("DescribePixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	if (!WindowOfDC(Dc))
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return 0;
	}
	const int Count = int(PixelFormats.size());
	// A null descriptor asks only for the number of formats, so Index is not checked in that case.
	// The count includes the multisampled formats.
	if (!Pfd)
		return Count;
	if (Index < 1 || Index > Count)
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	PIXELFORMATDESCRIPTOR P;
	Describe(Index, P);
	// Copies no more than the caller's buffer holds, so a smaller Bytes gives a shortened
	// descriptor.
	memcpy(Pfd, &P, std::min<size_t>(Bytes, sizeof(P)));
	return Count;
}

int APIENTRY Hook_GetPixelFormat(HDC Dc)
{
	Window* W = WindowOfDC(Dc);
	if (!W)
		SetLastError(ERROR_INVALID_HANDLE);
	return W ? W->PixelFormat : 0;
}

BOOL APIENTRY Hook_SetPixelFormat(HDC Dc, int Index, const PIXELFORMATDESCRIPTOR*)
{
	if (CallFails("SetPixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return FALSE;
	}
	Window* W = WindowOfDC(Dc);
	if (!W || W->Id == 1)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	// A window's format can be set once. Setting the same index again succeeds, while a different
	// one is refused, which keeps existing contexts and surfaces matched to the window.
	if (Index < 1 || Index > int(PixelFormats.size()) || (W->PixelFormat && W->PixelFormat != Index))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return FALSE;
	}
	W->PixelFormat = Index;
	return TRUE;
}

/*-----------------------------------------------------------------------------
	WGL extensions.
-----------------------------------------------------------------------------*/

const char* APIENTRY Hook_wglGetExtensionsStringARB(HDC)
{
	return g_WGLExtensions.c_str();
}

// One attribute of a format; false for an attribute the layer does not know.
static bool FormatAttribute(int Index, int Attribute, int& Value)
{
	// Index must be from 1 to the number of formats; callers check it or loop within that range.
	const PixelFormat& F = PixelFormats[Index - 1];
	switch (Attribute)
	{
	case WGL_NUMBER_PIXEL_FORMATS_ARB: Value = int(PixelFormats.size()); return true;
	case WGL_DRAW_TO_WINDOW_ARB: case WGL_SUPPORT_OPENGL_ARB: case WGL_DOUBLE_BUFFER_ARB: Value = 1; return true;
	case WGL_DRAW_TO_BITMAP_ARB: case WGL_SUPPORT_GDI_ARB: case WGL_STEREO_ARB: case WGL_NEED_PALETTE_ARB:
	case WGL_NEED_SYSTEM_PALETTE_ARB: case WGL_SWAP_LAYER_BUFFERS_ARB: case WGL_NUMBER_OVERLAYS_ARB:
	case WGL_NUMBER_UNDERLAYS_ARB: case WGL_TRANSPARENT_ARB: case WGL_SHARE_DEPTH_ARB: case WGL_SHARE_STENCIL_ARB:
	case WGL_SHARE_ACCUM_ARB: case WGL_ACCUM_BITS_ARB: case WGL_ACCUM_RED_BITS_ARB: case WGL_ACCUM_GREEN_BITS_ARB:
	case WGL_ACCUM_BLUE_BITS_ARB: case WGL_ACCUM_ALPHA_BITS_ARB: case WGL_AUX_BUFFERS_ARB:
		Value = 0; return true;
	case WGL_ACCELERATION_ARB: Value = WGL_FULL_ACCELERATION_ARB; return true;
	case WGL_SWAP_METHOD_ARB: Value = WGL_SWAP_EXCHANGE_ARB; return true;
	case WGL_PIXEL_TYPE_ARB: Value = WGL_TYPE_RGBA_ARB; return true;
	case WGL_COLOR_BITS_ARB: Value = F.ColorBits + F.AlphaBits; return true;
	case WGL_RED_BITS_ARB: case WGL_BLUE_BITS_ARB: Value = F.ColorBits == 16 ? 5 : 8; return true;
	case WGL_GREEN_BITS_ARB: Value = F.ColorBits == 16 ? 6 : 8; return true;
	case WGL_RED_SHIFT_ARB: Value = F.ColorBits == 16 ? 11 : 16; return true;
	case WGL_GREEN_SHIFT_ARB: Value = F.ColorBits == 16 ? 5 : 8; return true;
	case WGL_BLUE_SHIFT_ARB: Value = 0; return true;
	case WGL_ALPHA_BITS_ARB: Value = F.AlphaBits; return true;
	case WGL_ALPHA_SHIFT_ARB: Value = F.AlphaBits ? 24 : 0; return true;
	case WGL_DEPTH_BITS_ARB: Value = F.DepthBits; return true;
	case WGL_STENCIL_BITS_ARB: Value = F.StencilBits; return true;
	case WGL_SAMPLE_BUFFERS_ARB: Value = F.Samples ? 1 : 0; return true;
	case WGL_SAMPLES_ARB: Value = F.Samples; return true;
	}
	return false;
}

BOOL APIENTRY Hook_wglGetPixelFormatAttribivARB(HDC Dc, int Index, int Layer, UINT Count, const int* Attributes, int* Values)
{
	if (CallFails("wglGetPixelFormatAttribivARB"))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if (!WindowOfDC(Dc) || !Attributes || !Values || Layer != 0)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	for (UINT i = 0; i < Count; ++i)
	{
		// The number of formats does not depend on a format, so this query works with any Index
		// and looks up format 1 internally.
		const bool CountQuery = Attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB;
		if (!CountQuery && (Index < 1 || Index > int(PixelFormats.size())))
		{
			SetLastError(ERROR_INVALID_PIXEL_FORMAT);
			return FALSE;
		}
		// Values are written as the loop goes, so after a failure the entries before the offending
		// attribute are already filled in.
		if (!FormatAttribute(CountQuery ? 1 : Index, Attributes[i], Values[i]))
		{
			SetLastError(ERROR_INVALID_PARAMETER);
			return FALSE;
		}
	}
	return TRUE;
}

BOOL APIENTRY Hook_wglGetPixelFormatAttribfvARB(HDC Dc, int Index, int Layer, UINT Count, const int* Attributes, FLOAT* Values)
{
	std::vector<int> Ints(Count);
	// Converts the integer answers, so both queries accept the same attributes and fail alike. On
	// failure Values is left untouched.
	if (!Values || !Hook_wglGetPixelFormatAttribivARB(Dc, Index, Layer, Count, Attributes, Ints.data()))
		return FALSE;
	for (UINT i = 0; i < Count; ++i)
		Values[i] = FLOAT(Ints[i]);
	return TRUE;
}

// Formats meeting every attribute (booleans exact, sizes as minimums),
// closest first: sample count, then colour, then depth.
BOOL APIENTRY Hook_wglChoosePixelFormatARB(HDC Dc, const int* IAttribs, const FLOAT*, UINT MaxFormats, int* Formats, UINT* NumFormats)
{
	if (CallFails("wglChoosePixelFormatARB"))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if (!WindowOfDC(Dc) || !NumFormats || (MaxFormats && !Formats))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	struct Want { int Attribute, Value; };
	std::vector<Want> Wants;
	// The list is pairs of attribute and value ended by a 0 attribute. A null list gives no wants,
	// so every offered format matches. The float list is not read.
	for (const int* A = IAttribs; A && A[0]; A += 2)
		Wants.push_back({ A[0], A[1] });
	// Gives the first value listed for an attribute, or the default used for scoring when it was
	// not asked for.
	auto ValueOf = [&](int Attribute, int Default)
	{
		for (const Want& W : Wants)
			if (W.Attribute == Attribute) return W.Value;
		return Default;
	};
	std::vector<std::pair<int, int>> Matches;  // score, index
	for (int i = 1; i <= int(PixelFormats.size()); ++i)
	{
		const PixelFormat& F = PixelFormats[i - 1];
		if (F.Samples && !MultisampleOffered())
			continue;
		bool Ok = true;
		for (const Want& W : Wants)
		{
			int Have = 0;
			// An attribute FormatAttribute does not know is ignored and does not rule the format
			// out.
			if (!FormatAttribute(i, W.Attribute, Have))
				continue;
			switch (W.Attribute)
			{
			case WGL_COLOR_BITS_ARB: case WGL_RED_BITS_ARB: case WGL_GREEN_BITS_ARB: case WGL_BLUE_BITS_ARB:
			case WGL_ALPHA_BITS_ARB: case WGL_DEPTH_BITS_ARB: case WGL_STENCIL_BITS_ARB: case WGL_SAMPLES_ARB:
			case WGL_ACCUM_BITS_ARB: case WGL_AUX_BUFFERS_ARB:
				Ok = Ok && Have >= W.Value;
				break;
			case WGL_NUMBER_PIXEL_FORMATS_ARB:
				break;
			default:
				// Zero must meet zero and non-zero must meet non-zero. Two non-zero values must
				// also be equal unless one is 1, so asking for another acceleration value than
				// WGL_FULL_ACCELERATION_ARB rejects the format.
				Ok = Ok && (Have != 0) == (W.Value != 0) && (Have == W.Value || W.Value == 1 || Have == 1);
				break;
			}
		}
		if (!Ok)
			continue;
		// The weights rank samples over colour over depth. Asking for 4 samples and 24 depth bits
		// scores 0 for 24-bit colour with 4 samples, 800 for 16-bit colour with 4 samples and
		// 40000 for 24-bit colour with 8.
		const int Score = 10000 * std::abs(F.Samples - ValueOf(WGL_SAMPLES_ARB, 0))
			+ 100 * std::abs(F.ColorBits + F.AlphaBits - ValueOf(WGL_COLOR_BITS_ARB, 24))
			+ std::abs(F.DepthBits - ValueOf(WGL_DEPTH_BITS_ARB, 16));
		Matches.push_back({ Score, i });
	}
	// A stable sort keeps table order among equal scores, so the result is the same on every run.
	std::stable_sort(Matches.begin(), Matches.end(), [](auto& L, auto& R) { return L.first < R.first; });
	*NumFormats = UINT(std::min<size_t>(Matches.size(), MaxFormats));
	// Finding no match is still a success with a count of 0. When more match than MaxFormats, only
	// the closest are returned.
	for (UINT i = 0; i < *NumFormats; ++i)
		Formats[i] = Matches[i].second;
	return TRUE;
}

BOOL APIENTRY Hook_wglSwapIntervalEXT(int Interval)
{
	if (Interval < 0)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	// The interval is only recorded for SwapIntervals and the getter; nothing here waits for a
	// refresh.
	s_SwapIntervals.push_back(Interval);
	return TRUE;
}

int APIENTRY Hook_wglGetSwapIntervalEXT()
{
	// Before the first call the interval reads 1, which is the default WGL_EXT_swap_control
	// defines.
	return s_SwapIntervals.empty() ? 1 : s_SwapIntervals.back();
}

/*-----------------------------------------------------------------------------
	SwapBuffers.
-----------------------------------------------------------------------------*/

BOOL APIENTRY Hook_SwapBuffers(HDC Dc)
{
	Window* W = WindowOfDC(Dc);
	if (!W || !W->PixelFormat)
	{
		SetLastError(W ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
		return FALSE;
	}
	// Counted once the window and its format are found valid, and also for calls that then fail.
	// With FailSwapFrom 3 and FailSwapCount 2, calls 3 and 4 fail and call 5 works again.
	const int Call = ++g_SwapCalls;
	const DriverProfile& Prof = CurrentDriverProfile();
	if (Prof.FailSwapFrom > 0 && Call >= Prof.FailSwapFrom && (Prof.FailSwapCount < 0 || Call < Prof.FailSwapFrom + Prof.FailSwapCount))
		return FALSE;
	// The current context is preferred when the window is its target; otherwise the context last
	// made current on the window owns the newest back buffer.
	Context* C = g_CurrentWindow == W ? g_CurrentCtx : nullptr;
	if (!C)
	{
		auto It = s_Contexts.find(W->LastCtx);
		C = It == s_Contexts.end() ? nullptr : It->second.get();
	}
	if (!C || !W->Surfaces.count(C->Id))
	{
		++W->Swaps;
		return TRUE;  // nothing drawn yet
	}
	// The kept framebuffer belongs to the context that made it, so it has to be deleted there
	// before C can make its own. If that context is gone, only the stale names are cleared.
	if (W->KeptFbo && W->KeptCtx != C->Id)
	{
		auto It = s_Contexts.find(W->KeptCtx);
		if (It != s_Contexts.end())
			WithContext(It->second.get(), [&] { DeleteKept(W); });
		W->KeptFbo = W->KeptColor = 0;
	}
	WithContext(C, [&]
	{
		Surface& S = W->Surfaces[C->Id];
		// The bindings to restore, read before making the kept framebuffer binds its own.
		GLint PrevRead = 0, PrevDraw = 0, ReadBuffer = GL_NONE;
		Real.glGetIntegerv(KV_GL_READ_FRAMEBUFFER_BINDING, &PrevRead);
		Real.glGetIntegerv(KV_GL_DRAW_FRAMEBUFFER_BINDING, &PrevDraw);
		// Compared with the surface's size and not the window's, which may have changed since the
		// surface was made. A multisample resolve needs equal sizes on both sides.
		if (W->KeptFbo && (W->KeptW != S.W || W->KeptH != S.H))
			DeleteKept(W);
		if (!W->KeptFbo)
		{
			W->KeptColor = MakeRenderbuffer(0, ColorFormat(PixelFormats[W->PixelFormat - 1]), S.W, S.H);
			Real.glGenFramebuffers(1, &W->KeptFbo);
			Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, W->KeptFbo);
			Real.glFramebufferRenderbuffer(KV_GL_DRAW_FRAMEBUFFER, KV_GL_COLOR_ATTACHMENT0, KV_GL_RENDERBUFFER, W->KeptColor);
			W->KeptCtx = C->Id;
			W->KeptW = S.W;
			W->KeptH = S.H;
		}
		// The scissor test would cut the blit down to the application's scissor box, so it is off
		// during the copy and turned on again only if it was on.
		const GLboolean Scissor = Real.glIsEnabled(GL_SCISSOR_TEST);
		Real.glDisable(GL_SCISSOR_TEST);
		Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S.Fbo);
		// The read buffer is state of the framebuffer object, so it is read and later restored
		// while S.Fbo is the read framebuffer, before the old binding returns.
		Real.glGetIntegerv(GL_READ_BUFFER, &ReadBuffer);
		Real.glReadBuffer(KV_GL_COLOR_ATTACHMENT0);
		Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, W->KeptFbo);
		// Resolves the samples when the surface is multisampled and copies plainly otherwise. The
		// back buffer is only read, so its contents survive the swap.
		Real.glBlitFramebuffer(0, 0, S.W, S.H, 0, 0, S.W, S.H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
		Real.glReadBuffer(GLenum(ReadBuffer));
		Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, GLuint(PrevRead));
		Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, GLuint(PrevDraw));
		if (Scissor) Real.glEnable(GL_SCISSOR_TEST);
	});
	W->HasKept = true;
	// Marks any copy in KeptCpu as out of date, so GetWindowFrame reads the new frame from GL.
	W->KeptOnCpu = false;
	++W->Swaps;
	return TRUE;
}

}} // namespace Platform::Detail

/*-----------------------------------------------------------------------------
	Control interface: frames and debug messages.
-----------------------------------------------------------------------------*/

namespace Platform {
using namespace Detail;

bool GetWindowFrame(HWND Handle, Frame& Out)
{
	Window* W = FindWindow(Handle);
	if (!W || !W->HasKept)
		return false;
	// Taken when the context that held the frame was deleted or replaced and ReleaseContextObjects
	// had moved the frame to memory.
	if (W->KeptOnCpu)
	{
		Out = W->KeptCpu;
		return true;
	}
	auto It = s_Contexts.find(W->KeptCtx);
	if (It == s_Contexts.end() || !W->KeptFbo)
		return false;
	// The owning context need not be current; WithContext switches to it and back. The result is
	// not cached, so each call reads the pixels again.
	WithContext(It->second.get(), [&] { ReadKept(W, Out); });
	return true;
}

void ApplyGammaRamp(Frame& F, const GammaRamp& Ramp)
{
	// The bound i + 3 < size skips an incomplete last pixel and handles an empty frame without the
	// subtraction size - 3, which would wrap.
	for (size_t i = 0; i + 3 < F.Pixels.size(); i += 4)
	{
		// Ramp entries have 16 bits and the high byte is kept. The identity ramp changes nothing:
		// for 128 the entry is 128 * 257 = 32896, and 32896 >> 8 is 128 again. Alpha is left as it
		// is.
		F.Pixels[i + 0] = uint8_t(Ramp.Red[F.Pixels[i + 0]] >> 8);
		F.Pixels[i + 1] = uint8_t(Ramp.Green[F.Pixels[i + 1]] >> 8);
		F.Pixels[i + 2] = uint8_t(Ramp.Blue[F.Pixels[i + 2]] >> 8);
	}
}

int SwapCount(HWND Handle)
{
	Window* W = FindWindow(Handle);
	return W ? W->Swaps : 0;
}

const std::vector<int>& SwapIntervals() { return s_SwapIntervals; }

void* DriverProcAddress(const char* Name)
{
	// EnsureDisplay comes first because the lookup is meant to run on an initialised display. A
	// null name or a failed display gives nullptr.
	return EnsureDisplay() && Name ? (void*)eglGetProcAddress(Name) : nullptr;
}

const std::vector<DebugMessage>& DebugMessages() { return s_DebugMessages; }

std::vector<DebugMessage> DebugErrors()
{
	// Returns a copy, which stays valid when further messages arrive; the reference from
	// DebugMessages shows the live list.
	std::vector<DebugMessage> Out;
	for (const DebugMessage& M : s_DebugMessages)
		if (M.IsError())
			Out.push_back(M);
	return Out;
}

void ClearDebugMessages() { s_DebugMessages.clear(); }

void SetDebugMessageHandler(std::function<void(const DebugMessage&)> Handler) { s_DebugHandler = std::move(Handler); }

std::string DebugEnumName(GLenum Value)
{
	if (const char* Name = GLEnumName(Value))
		return Name;
	char Buf[16];
	// A value without a name is written in hex with at least four digits, so 0x12 becomes
	// "0x0012". The longest result is 10 characters plus the terminator, which fits in Buf.
	snprintf(Buf, sizeof(Buf), "0x%04X", Value);
	return Buf;
}

} // namespace Platform
