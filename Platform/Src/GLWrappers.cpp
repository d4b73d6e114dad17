/*=============================================================================
	GLWrappers.cpp: the exported GL functions. Each is a thin wrapper made
	from the function list: one branch for the trace, then the driver's
	function or the layer's hook. The layer's own GL hooks (back-buffer
	mapping, object ownership, debug output) follow; the profile's are
	ProfileGL.cpp's.
=============================================================================*/
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Platform { namespace Detail {

DriverTable Real;
FnTable& Driver = Real;

/*-----------------------------------------------------------------------------
	Wrappers and the function table.
-----------------------------------------------------------------------------*/

template<class F> struct Arity;
// Counts the parameters of a function pointer type at compile time. The primary template has no
// definition, so a type that is not a function pointer fails to compile instead of giving a wrong
// count.
template<class R, class... A> struct Arity<R (*)(A...)> { static constexpr size_t Value = sizeof...(A); };

// The Hook column of the list is the letter R or H, pasted onto KV_CALL_ to choose the target.
// Args carries its own parentheses, so placing it after the name forms the call.
#define KV_CALL_R(Name, Args) Real.Name Args
#define KV_CALL_H(Name, Args) Hook_##Name Args
// The trace runs before the call, so it sees arguments as the application passed them, before a
// hook alters them or the driver fills output buffers. Kinds is a string literal with one
// character per parameter: "ab" has sizeof 3, less the terminator gives 2, which must equal the
// arity or the build stops.
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	static Ret APIENTRY Wrap_##Name Params \
	{ \
		if (__builtin_expect(g_TraceFlags != 0, 0)) \
			Tracer{Fn_##Name} Args; \
		return KV_CALL_##Hook(Name, Args); \
	} \
	static_assert(sizeof(Kinds) - 1 == Arity<decltype(&Wrap_##Name)>::Value, "one trace kind per parameter: " #Name);
// First expansion of the list: defines the wrappers. It has to precede the Functions table, whose
// rows take their addresses.
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN

const FnInfo Functions[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) { #Name, Mod_##Module, Ext, Kinds, (void*)&Wrap_##Name },
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};

/*-----------------------------------------------------------------------------
	Back buffer: GL_BACK/GL_FRONT name the window's colour attachment, and
	reads of a multisampled back buffer go through a resolved copy.
-----------------------------------------------------------------------------*/

static bool IsWindowBuffer(GLenum Mode)
{
	// Names outside this set, such as GL_NONE or an explicit colour attachment, are passed on
	// unchanged by the callers.
	switch (Mode)
	{
	case GL_FRONT: case GL_BACK: case GL_FRONT_LEFT: case GL_BACK_LEFT: case GL_LEFT: case GL_FRONT_AND_BACK:
		return true;
	default:
		return false;
	}
}

// A framebuffer object does not accept names such as GL_BACK as its draw buffer, so they become
// the first colour attachment while a surface is current. Without a surface the mode goes through
// as given. AdjustQuery does the reverse translation when the application asks for the setting.
void APIENTRY Hook_glDrawBuffer(GLenum Mode)
{
	Real.glDrawBuffer(CurrentSurface() && IsWindowBuffer(Mode) ? KV_GL_COLOR_ATTACHMENT0 : Mode);
}

void APIENTRY Hook_glReadBuffer(GLenum Mode)
{
	Real.glReadBuffer(CurrentSurface() && IsWindowBuffer(Mode) ? KV_GL_COLOR_ATTACHMENT0 : Mode);
}

// While alive, the read framebuffer is the resolved copy of a multisampled
// back buffer (colour, and depth when asked).
struct ResolvedRead
{
	// Stays null when no resolve was needed; the destructor uses that to know whether there is a
	// binding to put back.
	Surface* S = nullptr;
	explicit ResolvedRead(bool WithDepth)
	{
		Surface* Cur = CurrentSurface();
		// With no surface, or one without samples, the driver can read the current framebuffer
		// directly.
		if (!Cur || !Cur->Samples)
			return;
		InternalScope Scope;
		S = Cur;
		// The resolve target is made on first use and kept in the surface, so later reads only pay
		// for the blit.
		if (!S->ResolveFbo)
		{
			// Pixel format numbers start at 1, the table at 0: format 1 is PixelFormats[0].
			const PixelFormat& PF = PixelFormats[g_CurrentWindow->PixelFormat - 1];
			Real.glGenFramebuffers(1, &S->ResolveFbo);
			Real.glGenRenderbuffers(1, &S->ResolveColor);
			Real.glGenRenderbuffers(1, &S->ResolveDepth);
			Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, S->ResolveColor);
			// A sample count of 0 gives single-sampled storage, which is what makes the blit below
			// a resolve. 16 colour bits choose RGB565 whatever the alpha; otherwise alpha bits
			// choose between RGBA8 and RGB8.
			Real.glRenderbufferStorageMultisample(KV_GL_RENDERBUFFER, 0,
				PF.ColorBits == 16 ? GL_RGB565 : PF.AlphaBits ? GL_RGBA8 : GL_RGB8, S->W, S->H);
			Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, S->ResolveDepth);
			// A depth blit requires the same depth format on both sides, so this choice must agree
			// with the format of the depth buffer attached to S->Fbo.
			Real.glRenderbufferStorageMultisample(KV_GL_RENDERBUFFER, 0,
				PF.StencilBits ? KV_GL_DEPTH24_STENCIL8 : PF.DepthBits == 16 ? KV_GL_DEPTH_COMPONENT16 : KV_GL_DEPTH_COMPONENT24,
				S->W, S->H);
			Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, 0);
			Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, S->ResolveFbo);
			Real.glFramebufferRenderbuffer(KV_GL_DRAW_FRAMEBUFFER, KV_GL_COLOR_ATTACHMENT0, KV_GL_RENDERBUFFER, S->ResolveColor);
			// With stencil bits the storage is a packed depth-stencil format, so it is attached to
			// the combined point; otherwise to depth alone.
			Real.glFramebufferRenderbuffer(KV_GL_DRAW_FRAMEBUFFER,
				PF.StencilBits ? KV_GL_DEPTH_STENCIL_ATTACHMENT : KV_GL_DEPTH_ATTACHMENT, KV_GL_RENDERBUFFER, S->ResolveDepth);
		}
		// The scissor test also clips blits, so left enabled it would leave stale pixels in the
		// copy. Its state and the depth mask are saved here, forced to cover everything, and
		// restored after the blit.
		const GLboolean Scissor = Real.glIsEnabled(GL_SCISSOR_TEST);
		GLboolean DepthMask = GL_TRUE;
		Real.glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthMask);
		Real.glDisable(GL_SCISSOR_TEST);
		Real.glDepthMask(GL_TRUE);
		Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S->Fbo);
		Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, S->ResolveFbo);
		// Source and destination rectangles are equal because a multisample resolve cannot scale,
		// and GL_NEAREST is the only filter allowed when depth is included.
		Real.glBlitFramebuffer(0, 0, S->W, S->H, 0, 0, S->W, S->H,
			GL_COLOR_BUFFER_BIT | (WithDepth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
		// Only the read binding stays on the copy. Drawing goes back to the multisampled buffer at
		// once, which glCopyPixels relies on: it reads the copy and draws into the real back
		// buffer.
		Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, S->Fbo);
		Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S->ResolveFbo);
		if (Scissor) Real.glEnable(GL_SCISSOR_TEST);
		Real.glDepthMask(DepthMask);
	}
	// Returns the read binding to the surface's own framebuffer, so the redirection lasts exactly
	// as long as the object.
	~ResolvedRead()
	{
		if (S)
			Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S->Fbo);
	}
};

void APIENTRY Hook_glReadPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Format, GLenum Type, GLvoid* Pixels)
{
	// Must be a named local: an unnamed temporary would be destroyed at the end of this statement,
	// before the driver reads. The same holds for the copy hooks below.
	ResolvedRead R(Format == GL_DEPTH_COMPONENT);
	Real.glReadPixels(X, Y, W, H, Format, Type, Pixels);
}
void APIENTRY Hook_glCopyPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Type)
{
	// glCopyPixels names the depth buffer GL_DEPTH, unlike the GL_DEPTH_COMPONENT format used by
	// the other reads.
	ResolvedRead R(Type == GL_DEPTH);
	Real.glCopyPixels(X, Y, W, H, Type);
}
void APIENTRY Hook_glCopyTexImage1D(GLenum T, GLint L, GLenum F, GLint X, GLint Y, GLsizei W, GLint B)
{
	ResolvedRead R(F == GL_DEPTH_COMPONENT);
	Real.glCopyTexImage1D(T, L, F, X, Y, W, B);
}
void APIENTRY Hook_glCopyTexImage2D(GLenum T, GLint L, GLenum F, GLint X, GLint Y, GLsizei W, GLsizei H, GLint B)
{
	ResolvedRead R(F == GL_DEPTH_COMPONENT);
	Real.glCopyTexImage2D(T, L, F, X, Y, W, H, B);
}
void APIENTRY Hook_glCopyTexSubImage1D(GLenum T, GLint L, GLint XO, GLint X, GLint Y, GLsizei W)
{
	ResolvedRead R(false);
	Real.glCopyTexSubImage1D(T, L, XO, X, Y, W);
}
void APIENTRY Hook_glCopyTexSubImage2D(GLenum T, GLint L, GLint XO, GLint YO, GLint X, GLint Y, GLsizei W, GLsizei H)
{
	ResolvedRead R(false);
	Real.glCopyTexSubImage2D(T, L, XO, YO, X, Y, W, H);
}

/*-----------------------------------------------------------------------------
	Queries: extension string, program errors, the window back buffer.
-----------------------------------------------------------------------------*/

const GLubyte* APIENTRY Hook_glGetString(GLenum Name)
{
	// Without a current context the answer is null, and the driver is not asked.
	if (!g_CurrentCtx)
		return nullptr;
	if (Name == GL_EXTENSIONS)
		return (const GLubyte*)g_GLExtensions.c_str();
	// The pointer refers to the context's own string, so it holds only until a later rejected
	// program replaces that text.
	if (Name == GL_PROGRAM_ERROR_STRING_ARB && g_CurrentCtx->ProgramErrorActive)
		return (const GLubyte*)g_CurrentCtx->ProgramErrorString.c_str();
	return Real.glGetString(Name);
}

// A window back buffer answers as GL_BACK of a double-buffered window.
template<class T> static void AdjustForSurface(GLenum P, T* V)
{
	switch (P)
	{
	case GL_DRAW_BUFFER:
	case GL_READ_BUFFER:
		if (CurrentSurface() && *V == T(KV_GL_COLOR_ATTACHMENT0)) *V = T(GL_BACK);
		break;
	case GL_DOUBLEBUFFER:
		if (CurrentSurface()) *V = T(1);
		break;
	}
}
void AdjustSystemQuery(GLenum P, GLint* V) { AdjustForSurface(P, V); }
void AdjustSystemQuery(GLenum P, GLfloat* V) { AdjustForSurface(P, V); }
void AdjustSystemQuery(GLenum P, GLdouble* V) { AdjustForSurface(P, V); }

/*-----------------------------------------------------------------------------
	Object creation: wglShareLists needs to know whether a context owns
	objects yet.
-----------------------------------------------------------------------------*/

static inline void MarkObjects()
{
	// The flag is only ever set here, before the driver call and whether or not that call
	// succeeds.
	if (g_CurrentCtx) g_CurrentCtx->OwnsObjects = true;
}
void APIENTRY Hook_glGenTextures(GLsizei N, GLuint* T) { MarkObjects(); Real.glGenTextures(N, T); }
// Binding a nonzero name can create the texture even if glGenTextures never returned it, so it
// counts as owning objects. Name 0 is the default texture and creates nothing. glBindProgramARB
// follows the same rule.
void APIENTRY Hook_glBindTexture(GLenum Target, GLuint T) { if (T) MarkObjects(); Real.glBindTexture(Target, T); }
GLuint APIENTRY Hook_glGenLists(GLsizei Range) { MarkObjects(); return Real.glGenLists(Range); }
void APIENTRY Hook_glNewList(GLuint List, GLenum Mode) { MarkObjects(); Real.glNewList(List, Mode); }
void APIENTRY Hook_glGenProgramsARB(GLsizei N, GLuint* P) { MarkObjects(); Real.glGenProgramsARB(N, P); }
void APIENTRY Hook_glBindProgramARB(GLenum Target, GLuint P) { if (P) MarkObjects(); Real.glBindProgramARB(Target, P); }

/*-----------------------------------------------------------------------------
	What the profile's hooks (ProfileGL.cpp) take from the layer.
-----------------------------------------------------------------------------*/

ContextState* CurrentState() { return g_CurrentCtx; }
// Mesa's string is read when the display comes up.
void NeedExtensions() {}
// Mesa has neither paletted textures nor PN triangles: the hooks emulate.
const bool g_SystemMayImplement = false;
// One lock for the layer, whichever context is current.
static bool s_ArraysLocked = false;
bool* ArraysLockedFlag() { return &s_ArraysLocked; }

/*-----------------------------------------------------------------------------
	KHR_debug: the layer keeps its own callback installed and forwards.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glDebugMessageCallback(GLDEBUGPROC Callback, const void* UserParam)
{
	// The callback is stored per context and the driver is not told of it; without a current
	// context the call does nothing.
	if (g_CurrentCtx)
	{
		g_CurrentCtx->UserCallback = Callback;
		g_CurrentCtx->UserParam = UserParam;
	}
}

}} // namespace Platform::Detail
