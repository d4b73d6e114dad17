/*=============================================================================
	Internal.h: state shared by the Platform layer's sources.
=============================================================================*/
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "Win32.h"
#include "GLDefs.h"
#include "PlatformControl.h"
#include "GLFunctions.inl"
#include "TraceFormat.h"
#include "ProfileGL.h"

// Framebuffer values the layer uses for window back buffers; the device
// never sees these.
#define KV_GL_FRAMEBUFFER              0x8D40
#define KV_GL_READ_FRAMEBUFFER         0x8CA8
#define KV_GL_DRAW_FRAMEBUFFER         0x8CA9
#define KV_GL_READ_FRAMEBUFFER_BINDING 0x8CAA
#define KV_GL_DRAW_FRAMEBUFFER_BINDING 0x8CA6
#define KV_GL_RENDERBUFFER             0x8D41
#define KV_GL_COLOR_ATTACHMENT0        0x8CE0
#define KV_GL_DEPTH_ATTACHMENT         0x8D00
#define KV_GL_DEPTH_STENCIL_ATTACHMENT 0x821A
#define KV_GL_FRAMEBUFFER_COMPLETE     0x8CD5
#define KV_GL_DEPTH_COMPONENT16        0x81A5
#define KV_GL_DEPTH_COMPONENT24        0x81A6
#define KV_GL_DEPTH24_STENCIL8         0x88F0
#define KV_GL_MAX_SAMPLES              0x8D57
#define KV_GL_PIXEL_PACK_BUFFER_BINDING   0x88ED
#define KV_GL_PIXEL_UNPACK_BUFFER_BINDING 0x88EF
#define KV_GL_PIXEL_PACK_BUFFER        0x88EB
#define KV_GL_PIXEL_UNPACK_BUFFER      0x88EC

namespace Platform { namespace Detail {

// The driver's functions, fetched with eglGetProcAddress: the list's, and
// the framebuffer functions the layer uses itself.
struct DriverTable : FnTable
{
	void (APIENTRY* glGenFramebuffers)(GLsizei, GLuint*);
	void (APIENTRY* glDeleteFramebuffers)(GLsizei, const GLuint*);
	void (APIENTRY* glBindFramebuffer)(GLenum, GLuint);
	void (APIENTRY* glFramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
	GLenum (APIENTRY* glCheckFramebufferStatus)(GLenum);
	void (APIENTRY* glGenRenderbuffers)(GLsizei, GLuint*);
	void (APIENTRY* glDeleteRenderbuffers)(GLsizei, const GLuint*);
	void (APIENTRY* glBindRenderbuffer)(GLenum, GLuint);
	void (APIENTRY* glRenderbufferStorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
	void (APIENTRY* glBlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
	void (APIENTRY* glBindBuffer)(GLenum, GLuint);
};
extern DriverTable Real;

// Hooks: the layer's implementation of every H row.
#define KV_HOOK_DECL_R(Ret, Name, Params)
#define KV_HOOK_DECL_H(Ret, Name, Params) Ret APIENTRY Hook_##Name Params;
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) KV_HOOK_DECL_##Hook(Ret, Name, Params)
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN

/*-----------------------------------------------------------------------------
	Trace.
-----------------------------------------------------------------------------*/

extern unsigned g_TraceFlags;

void TraceRecord(int Id, const ArgVal* Args, int Count);

// Tracer(Id)(args...) records one call; written so the generated wrappers
// can pass their parenthesised argument list as it is.
struct Tracer
{
	int Id;
	
	template<class... A> void operator()(A... Args) const
	{
		ArgVal V[sizeof...(A) + 1] = { MakeArg(Args)... };
		TraceRecord(Id, V, int(sizeof...(A)));
	}
};


/*-----------------------------------------------------------------------------
	Profile-derived state.
-----------------------------------------------------------------------------*/

extern std::string g_MesaExtensions;       // the driver's own GL string
extern std::string g_WGLExtensions;
extern std::set<std::string> g_WGLExtSet;
void RebuildExtensions();

/*-----------------------------------------------------------------------------
	Windows, contexts, pixel formats.
-----------------------------------------------------------------------------*/

struct Surface
{
	GLuint Fbo = 0, Color = 0, Depth = 0;
	GLuint ResolveFbo = 0, ResolveColor = 0, ResolveDepth = 0;
	int W = 0, H = 0;
	int Samples = 0;
};

struct Window
{
	uintptr_t Id = 0;
	std::string ClassName;
	WNDPROC Proc = nullptr;
	DWORD Style = 0, ExStyle = 0;
	int X = 0, Y = 0, W = 0, H = 0;
	LONG_PTR UserData = 0;
	bool Visible = false;
	int PixelFormat = 0;
	std::map<int, Surface> Surfaces;  // by context id
	int LastCtx = 0;
	// The kept frame: a renderbuffer of the context that swapped last, or a
	// copy in memory once that context is gone.
	int KeptCtx = 0;
	GLuint KeptFbo = 0, KeptColor = 0;
	int KeptW = 0, KeptH = 0;
	bool HasKept = false;
	bool KeptOnCpu = false;
	Frame KeptCpu;
	int Swaps = 0;
};

struct Context : ContextState
{
	int Id = 0;
	EGLContext Egl = EGL_NO_CONTEXT;
	int PixelFormat = 0;
	bool OwnsObjects = false;
	bool DebugReady = false;
	bool ViewportSet = false;
	GLDEBUGPROC UserCallback = nullptr;
	const void* UserParam = nullptr;
};

struct PixelFormat
{
	int ColorBits, AlphaBits, DepthBits, StencilBits, Samples;
};
extern const std::vector<PixelFormat> PixelFormats;  // index 0 is format 1
int ClassicFormatCount();

extern Context* g_CurrentCtx;
extern Window*  g_CurrentWindow;
extern int g_Internal;  // > 0 while the layer itself calls GL (InternalScope)

bool EnsureDisplay();
Window* FindWindow(HWND H);
Window* WindowOfDC(HDC H);
Context* FindContext(HGLRC H);
Surface* CurrentSurface();
void EnsureSurface(Context* C, Window* W);
void ReleaseWindowGL(Window* W);   // before a window goes away
std::vector<Window*> AllWindows();
void ResetContexts();              // deletes every context
void ResetWindows();
void ResetDisplayAndGamma();
void ResetModules();
void ResetTrace();
void ResetDebugOutput();
HDC WindowDC(const Window* W);
HWND WindowHandle(const Window* W);

}} // namespace Platform::Detail
