/*=============================================================================
	GLWrappers.cpp: the exported GL functions. Each is a thin wrapper made
	from the function list: one branch for the trace, then the driver's
	function or the layer's hook. The GL hooks (back-buffer mapping, profile
	limits, emulated extensions, program rejection) follow.
=============================================================================*/
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Platform { namespace Detail {

DriverTable Real;

/*-----------------------------------------------------------------------------
	Wrappers and the function table.
-----------------------------------------------------------------------------*/

template<class F> struct Arity;
template<class R, class... A> struct Arity<R (*)(A...)> { static constexpr size_t Value = sizeof...(A); };

#define KV_CALL_R(Name, Args) Real.Name Args
#define KV_CALL_H(Name, Args) Hook_##Name Args
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	static Ret APIENTRY Wrap_##Name Params \
	{ \
		if (__builtin_expect(g_TraceFlags != 0, 0)) \
			Tracer{Fn_##Name} Args; \
		return KV_CALL_##Hook(Name, Args); \
	} \
	static_assert(sizeof(Kinds) - 1 == Arity<decltype(&Wrap_##Name)>::Value, "one trace kind per parameter: " #Name);
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN

const FnInfo Functions[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) { #Name, Mod_##Module, Ext, Kinds, (void*)&Wrap_##Name },
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};

int FindFunction(const char* Name)
{
	static const std::map<std::string, int> Index = []
	{
		std::map<std::string, int> M;
		for (int i = 0; i < Fn_Count; ++i)
			M.emplace(Functions[i].Name, i);
		return M;
	}();
	if (!Name)
		return -1;
	auto It = Index.find(Name);
	return It == Index.end() ? -1 : It->second;
}

/*-----------------------------------------------------------------------------
	Back buffer: GL_BACK/GL_FRONT name the window's colour attachment, and
	reads of a multisampled back buffer go through a resolved copy.
-----------------------------------------------------------------------------*/

static bool IsWindowBuffer(GLenum Mode)
{
	switch (Mode)
	{
	case GL_FRONT: case GL_BACK: case GL_FRONT_LEFT: case GL_BACK_LEFT: case GL_LEFT: case GL_FRONT_AND_BACK:
		return true;
	default:
		return false;
	}
}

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
	Surface* S = nullptr;
	explicit ResolvedRead(bool WithDepth)
	{
		Surface* Cur = CurrentSurface();
		if (!Cur || !Cur->Samples)
			return;
		InternalScope Scope;
		S = Cur;
		if (!S->ResolveFbo)
		{
			const PixelFormat& PF = PixelFormats[g_CurrentWindow->PixelFormat - 1];
			Real.glGenFramebuffers(1, &S->ResolveFbo);
			Real.glGenRenderbuffers(1, &S->ResolveColor);
			Real.glGenRenderbuffers(1, &S->ResolveDepth);
			Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, S->ResolveColor);
			Real.glRenderbufferStorageMultisample(KV_GL_RENDERBUFFER, 0,
				PF.ColorBits == 16 ? GL_RGB565 : PF.AlphaBits ? GL_RGBA8 : GL_RGB8, S->W, S->H);
			Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, S->ResolveDepth);
			Real.glRenderbufferStorageMultisample(KV_GL_RENDERBUFFER, 0,
				PF.StencilBits ? KV_GL_DEPTH24_STENCIL8 : PF.DepthBits == 16 ? KV_GL_DEPTH_COMPONENT16 : KV_GL_DEPTH_COMPONENT24,
				S->W, S->H);
			Real.glBindRenderbuffer(KV_GL_RENDERBUFFER, 0);
			Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, S->ResolveFbo);
			Real.glFramebufferRenderbuffer(KV_GL_DRAW_FRAMEBUFFER, KV_GL_COLOR_ATTACHMENT0, KV_GL_RENDERBUFFER, S->ResolveColor);
			Real.glFramebufferRenderbuffer(KV_GL_DRAW_FRAMEBUFFER,
				PF.StencilBits ? KV_GL_DEPTH_STENCIL_ATTACHMENT : KV_GL_DEPTH_ATTACHMENT, KV_GL_RENDERBUFFER, S->ResolveDepth);
		}
		const GLboolean Scissor = Real.glIsEnabled(GL_SCISSOR_TEST);
		GLboolean DepthMask = GL_TRUE;
		Real.glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthMask);
		Real.glDisable(GL_SCISSOR_TEST);
		Real.glDepthMask(GL_TRUE);
		Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S->Fbo);
		Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, S->ResolveFbo);
		Real.glBlitFramebuffer(0, 0, S->W, S->H, 0, 0, S->W, S->H,
			GL_COLOR_BUFFER_BIT | (WithDepth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
		Real.glBindFramebuffer(KV_GL_DRAW_FRAMEBUFFER, S->Fbo);
		Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S->ResolveFbo);
		if (Scissor) Real.glEnable(GL_SCISSOR_TEST);
		Real.glDepthMask(DepthMask);
	}
	~ResolvedRead()
	{
		if (S)
			Real.glBindFramebuffer(KV_GL_READ_FRAMEBUFFER, S->Fbo);
	}
};

void APIENTRY Hook_glReadPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Format, GLenum Type, GLvoid* Pixels)
{
	ResolvedRead R(Format == GL_DEPTH_COMPONENT);
	Real.glReadPixels(X, Y, W, H, Format, Type, Pixels);
}
void APIENTRY Hook_glCopyPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Type)
{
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
	Queries: extension string, profile limits, emulated state.
-----------------------------------------------------------------------------*/

const GLubyte* APIENTRY Hook_glGetString(GLenum Name)
{
	if (!g_CurrentCtx)
		return nullptr;
	if (Name == GL_EXTENSIONS)
		return (const GLubyte*)g_GLExtensions.c_str();
	if (Name == GL_PROGRAM_ERROR_STRING_ARB && g_CurrentCtx->ProgramErrorActive)
		return (const GLubyte*)g_CurrentCtx->ProgramErrorString.c_str();
	return Real.glGetString(Name);
}

// Answers the layer gives without asking Mesa (emulated extensions).
template<class T> static bool EmulatedQuery(GLenum P, T* V)
{
	Context* C = g_CurrentCtx;
	if (!C)
		return false;
	if (g_EmuPNTriangles)
		switch (P)
		{
		case GL_PN_TRIANGLES_ATI: *V = T(C->PNTrianglesEnabled); return true;
		case GL_MAX_PN_TRIANGLES_TESSELATION_LEVEL_ATI: *V = T(7); return true;
		case GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI: *V = T(1); return true;
		case GL_PN_TRIANGLES_POINT_MODE_ATI: *V = T(GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI); return true;
		case GL_PN_TRIANGLES_NORMAL_MODE_ATI: *V = T(GL_PN_TRIANGLES_NORMAL_MODE_QUADRATIC_ATI); return true;
		}
	if (g_EmuFilterHint && P == GL_MULTISAMPLE_FILTER_HINT_NV)
	{
		*V = T(C->FilterHint);
		return true;
	}
	return false;
}

// Mesa's answer adjusted to the profile and to the window back buffer.
template<class T> static void AdjustQuery(GLenum P, T* V)
{
	const DriverProfile& Prof = CurrentDriverProfile();
	Context* C = g_CurrentCtx;
	switch (P)
	{
	case GL_MAX_TEXTURE_UNITS:
		if (Prof.TextureUnits > 0 && *V > T(Prof.TextureUnits)) *V = T(Prof.TextureUnits);
		break;
	case GL_MAX_TEXTURE_SIZE:
		if (Prof.MaxTextureSize > 0 && *V > T(Prof.MaxTextureSize)) *V = T(Prof.MaxTextureSize);
		break;
	case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT:
		if (Prof.MaxAnisotropy > 0 && *V > T(Prof.MaxAnisotropy)) *V = T(Prof.MaxAnisotropy);
		break;
	case GL_PROGRAM_ERROR_POSITION_ARB:
		if (C && C->ProgramErrorActive) *V = T(C->ProgramErrorPosition);
		break;
	case GL_DRAW_BUFFER:
	case GL_READ_BUFFER:
		if (CurrentSurface() && *V == T(KV_GL_COLOR_ATTACHMENT0)) *V = T(GL_BACK);
		break;
	case GL_DOUBLEBUFFER:
		if (CurrentSurface()) *V = T(1);
		break;
	}
}

void APIENTRY Hook_glGetIntegerv(GLenum P, GLint* V)
{
	if (!EmulatedQuery(P, V)) { Real.glGetIntegerv(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY Hook_glGetFloatv(GLenum P, GLfloat* V)
{
	if (!EmulatedQuery(P, V)) { Real.glGetFloatv(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY Hook_glGetDoublev(GLenum P, GLdouble* V)
{
	if (!EmulatedQuery(P, V)) { Real.glGetDoublev(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY Hook_glGetBooleanv(GLenum P, GLboolean* V)
{
	GLint I = 0;
	if (EmulatedQuery(P, &I)) { *V = I ? GL_TRUE : GL_FALSE; return; }
	Real.glGetBooleanv(P, V);
}

GLenum APIENTRY Hook_glGetError()
{
	Context* C = g_CurrentCtx;
	if (C && C->PendingError != GL_NO_ERROR)
	{
		const GLenum E = C->PendingError;
		C->PendingError = GL_NO_ERROR;
		return E;
	}
	return Real.glGetError();
}

/*-----------------------------------------------------------------------------
	Capabilities and hints of the emulated extensions.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glEnable(GLenum Cap)
{
	if (Cap == GL_PN_TRIANGLES_ATI && g_EmuPNTriangles && g_CurrentCtx) g_CurrentCtx->PNTrianglesEnabled = true;
	else Real.glEnable(Cap);
}
void APIENTRY Hook_glDisable(GLenum Cap)
{
	if (Cap == GL_PN_TRIANGLES_ATI && g_EmuPNTriangles && g_CurrentCtx) g_CurrentCtx->PNTrianglesEnabled = false;
	else Real.glDisable(Cap);
}
GLboolean APIENTRY Hook_glIsEnabled(GLenum Cap)
{
	if (Cap == GL_PN_TRIANGLES_ATI && g_EmuPNTriangles && g_CurrentCtx) return g_CurrentCtx->PNTrianglesEnabled;
	return Real.glIsEnabled(Cap);
}
void APIENTRY Hook_glHint(GLenum Target, GLenum Mode)
{
	if (Target == GL_MULTISAMPLE_FILTER_HINT_NV && g_EmuFilterHint && g_CurrentCtx)
	{
		if (Mode == GL_FASTEST || Mode == GL_NICEST || Mode == GL_DONT_CARE) g_CurrentCtx->FilterHint = Mode;
		else g_CurrentCtx->PendingError = GL_INVALID_ENUM;
	}
	else
		Real.glHint(Target, Mode);
}
void APIENTRY Hook_glPNTrianglesiATI(GLenum, GLint) {}
void APIENTRY Hook_glPNTrianglesfATI(GLenum, GLfloat) {}

/*-----------------------------------------------------------------------------
	Object creation: wglShareLists needs to know whether a context owns
	objects yet.
-----------------------------------------------------------------------------*/

static inline void MarkObjects()
{
	if (g_CurrentCtx) g_CurrentCtx->OwnsObjects = true;
}
void APIENTRY Hook_glGenTextures(GLsizei N, GLuint* T) { MarkObjects(); Real.glGenTextures(N, T); }
void APIENTRY Hook_glBindTexture(GLenum Target, GLuint T) { if (T) MarkObjects(); Real.glBindTexture(Target, T); }
GLuint APIENTRY Hook_glGenLists(GLsizei Range) { MarkObjects(); return Real.glGenLists(Range); }
void APIENTRY Hook_glNewList(GLuint List, GLenum Mode) { MarkObjects(); Real.glNewList(List, Mode); }
void APIENTRY Hook_glGenProgramsARB(GLsizei N, GLuint* P) { MarkObjects(); Real.glGenProgramsARB(N, P); }
void APIENTRY Hook_glBindProgramARB(GLenum Target, GLuint P) { if (P) MarkObjects(); Real.glBindProgramARB(Target, P); }

/*-----------------------------------------------------------------------------
	GL_EXT_paletted_texture, emulated: each texture's colour table is kept by
	the layer and GL_COLOR_INDEX uploads are expanded through it into RGBA8.
-----------------------------------------------------------------------------*/

static ShareGroup::Palette* BoundPalette(bool Create)
{
	Context* C = g_CurrentCtx;
	if (!C)
		return nullptr;
	GLint Tex = 0;
	Real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &Tex);
	auto It = C->Group->Palettes.find(GLuint(Tex));
	if (It != C->Group->Palettes.end())
		return &It->second;
	if (!Create)
		return nullptr;
	ShareGroup::Palette& P = C->Group->Palettes[GLuint(Tex)];
	memset(P.Rgba, 0, sizeof(P.Rgba));
	return &P;
}

static bool IsIndexFormat(GLint F)
{
	return F >= GL_COLOR_INDEX1_EXT && F <= GL_COLOR_INDEX16_EXT;
}

static void SetError(GLenum E)
{
	if (g_CurrentCtx && g_CurrentCtx->PendingError == GL_NO_ERROR) g_CurrentCtx->PendingError = E;
}

// Reads table entries in Format/Type into RGBA8.
static bool ReadTable(uint8_t* Dst, int Count, GLenum Format, GLenum Type, const GLvoid* Data)
{
	if (Type != GL_UNSIGNED_BYTE || !Data)
		return false;
	const uint8_t* S = (const uint8_t*)Data;
	for (int i = 0; i < Count; ++i, Dst += 4)
		switch (Format)
		{
		case GL_RGBA: Dst[0] = S[0]; Dst[1] = S[1]; Dst[2] = S[2]; Dst[3] = S[3]; S += 4; break;
		case GL_BGRA: Dst[0] = S[2]; Dst[1] = S[1]; Dst[2] = S[0]; Dst[3] = S[3]; S += 4; break;
		case GL_RGB:  Dst[0] = S[0]; Dst[1] = S[1]; Dst[2] = S[2]; Dst[3] = 255; S += 3; break;
		case GL_BGR:  Dst[0] = S[2]; Dst[1] = S[1]; Dst[2] = S[0]; Dst[3] = 255; S += 3; break;
		default: return false;
		}
	return true;
}

void APIENTRY Hook_glColorTableEXT(GLenum Target, GLenum InternalFormat, GLsizei Width, GLenum Format, GLenum Type, const GLvoid* Table)
{
	if (Target != GL_TEXTURE_2D) { SetError(GL_INVALID_ENUM); return; }
	if (Width < 1 || Width > 256 || (Width & (Width - 1))) { SetError(GL_INVALID_VALUE); return; }
	InternalScope Scope;
	ShareGroup::Palette* P = BoundPalette(true);
	uint8_t Rgba[256 * 4] = {};
	if (!P || !ReadTable(Rgba, Width, Format, Type, Table)) { SetError(GL_INVALID_ENUM); return; }
	if (InternalFormat == GL_RGB || InternalFormat == GL_RGB8)
		for (int i = 0; i < Width; ++i) Rgba[i * 4 + 3] = 255;
	if (g_Broken & Broken_Palette)
		memmove(Rgba, Rgba + 4, sizeof(Rgba) - 4);
	memcpy(P->Rgba, Rgba, sizeof(Rgba));
	P->Width = Width;
	P->Format = InternalFormat;
}

void APIENTRY Hook_glColorSubTableEXT(GLenum Target, GLsizei Start, GLsizei Count, GLenum Format, GLenum Type, const GLvoid* Data)
{
	InternalScope Scope;
	ShareGroup::Palette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	if (!P) { SetError(GL_INVALID_OPERATION); return; }
	if (Start < 0 || Count < 0 || Start + Count > P->Width) { SetError(GL_INVALID_VALUE); return; }
	if (!ReadTable(P->Rgba + Start * 4, Count, Format, Type, Data)) SetError(GL_INVALID_ENUM);
}

void APIENTRY Hook_glGetColorTableEXT(GLenum Target, GLenum Format, GLenum Type, GLvoid* Data)
{
	InternalScope Scope;
	ShareGroup::Palette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	if (!P || Type != GL_UNSIGNED_BYTE || !Data) { SetError(GL_INVALID_OPERATION); return; }
	uint8_t* D = (uint8_t*)Data;
	for (int i = 0; i < P->Width; ++i)
	{
		const uint8_t* S = P->Rgba + i * 4;
		if (Format == GL_RGBA) { memcpy(D, S, 4); D += 4; }
		else if (Format == GL_RGB) { memcpy(D, S, 3); D += 3; }
		else { SetError(GL_INVALID_ENUM); return; }
	}
}

template<class T> static void GetTableParameter(GLenum Target, GLenum Name, T* V)
{
	InternalScope Scope;
	ShareGroup::Palette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	switch (Name)
	{
	case GL_COLOR_TABLE_WIDTH_EXT: *V = T(P ? P->Width : 0); break;
	case GL_COLOR_TABLE_FORMAT_EXT: *V = T(P ? P->Format : GL_RGBA); break;
	case GL_COLOR_TABLE_RED_SIZE_EXT: case GL_COLOR_TABLE_GREEN_SIZE_EXT:
	case GL_COLOR_TABLE_BLUE_SIZE_EXT: case GL_COLOR_TABLE_ALPHA_SIZE_EXT: *V = T(P ? 8 : 0); break;
	case GL_COLOR_TABLE_LUMINANCE_SIZE_EXT: case GL_COLOR_TABLE_INTENSITY_SIZE_EXT: *V = T(0); break;
	default: SetError(GL_INVALID_ENUM); break;
	}
}
void APIENTRY Hook_glGetColorTableParameterivEXT(GLenum T, GLenum N, GLint* V) { GetTableParameter(T, N, V); }
void APIENTRY Hook_glGetColorTableParameterfvEXT(GLenum T, GLenum N, GLfloat* V) { GetTableParameter(T, N, V); }

// Expands W x H indices (honouring the unpack row length, skips and
// alignment) through the palette, then calls Upload with tightly packed RGBA8
// and default unpack state.
template<class F> static void UploadExpanded(const ShareGroup::Palette& P, GLsizei W, GLsizei H, const GLvoid* Pixels, F Upload)
{
	InternalScope Scope;
	GLint RowLength = 0, SkipRows = 0, SkipPixels = 0, Alignment = 4;
	Real.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &RowLength);
	Real.glGetIntegerv(GL_UNPACK_SKIP_ROWS, &SkipRows);
	Real.glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &SkipPixels);
	Real.glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
	std::vector<uint8_t> Rgba;
	if (Pixels && W > 0 && H > 0)
	{
		const size_t Row = size_t(RowLength > 0 ? RowLength : W);
		const size_t Stride = (Row + Alignment - 1) / Alignment * Alignment;
		const uint8_t* Src = (const uint8_t*)Pixels + size_t(SkipRows) * Stride + SkipPixels;
		Rgba.resize(size_t(W) * H * 4);
		for (GLsizei y = 0; y < H; ++y)
			for (GLsizei x = 0; x < W; ++x)
				memcpy(&Rgba[(size_t(y) * W + x) * 4], P.Rgba + Src[y * Stride + x] * 4, 4);
	}
	Real.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	Real.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
	Real.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
	Real.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	Upload(Rgba.empty() ? nullptr : Rgba.data());
	Real.glPixelStorei(GL_UNPACK_ROW_LENGTH, RowLength);
	Real.glPixelStorei(GL_UNPACK_SKIP_ROWS, SkipRows);
	Real.glPixelStorei(GL_UNPACK_SKIP_PIXELS, SkipPixels);
	Real.glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
}

/*-----------------------------------------------------------------------------
	The profile's limits and hidden extensions are enforced: a call beyond
	a reported limit, or one using a hidden extension's values, gets the
	error a real driver gives (the driver is handed an invalid argument, so
	the error comes with its KHR_debug message).
-----------------------------------------------------------------------------*/

static bool UnitBeyondLimit(GLenum Texture)
{
	const int Units = CurrentDriverProfile().TextureUnits;
	return Units > 0 && Texture >= GL_TEXTURE0_ARB + GLenum(Units) && Texture < GL_TEXTURE0_ARB + 32;
}
void APIENTRY Hook_glActiveTextureARB(GLenum Texture)
{
	Real.glActiveTextureARB(UnitBeyondLimit(Texture) ? GL_TEXTURE0_ARB + 0x7FFF : Texture);
}
void APIENTRY Hook_glClientActiveTextureARB(GLenum Texture)
{
	Real.glClientActiveTextureARB(UnitBeyondLimit(Texture) ? GL_TEXTURE0_ARB + 0x7FFF : Texture);
}

// A level larger than the reported maximum for its index.
static bool SizeBeyondLimit(GLint Level, GLsizei W, GLsizei H)
{
	const int Max = CurrentDriverProfile().MaxTextureSize;
	if (Max <= 0 || Level < 0 || Level > 30)
		return false;
	const GLsizei LevelMax = std::max(1, Max >> Level);
	return W > LevelMax || H > LevelMax;
}

// The texture-environment values of GL_EXT/ARB_texture_env_combine, refused
// while both extensions are hidden.
static bool CombineHidden()
{
	return !g_GLExtSet.count("GL_EXT_texture_env_combine") && !g_GLExtSet.count("GL_ARB_texture_env_combine");
}
static bool IsCombineName(GLenum Pname) { return Pname >= GL_COMBINE_RGB_EXT && Pname <= 0x859B; }
static bool CombineRefused(GLenum Target, GLenum Pname, GLfloat Param)
{
	if (Target != GL_TEXTURE_ENV || !CombineHidden())
		return false;
	return IsCombineName(Pname) || (Pname == GL_TEXTURE_ENV_MODE && Param == GLfloat(GL_COMBINE_EXT));
}
// A driver that draws a combine path wrong: the value it really uses.
static GLint BrokenEnvValue(GLenum Target, GLenum Pname, GLint Param)
{
	if (!g_Broken || Target != GL_TEXTURE_ENV)
		return Param;
	if ((g_Broken & Broken_Combine) && Pname == GL_SOURCE1_RGB_EXT)
		return GL_CONSTANT_EXT;
	if ((g_Broken & Broken_Combine3) && Pname == GL_COMBINE_RGB_EXT && Param == GL_MODULATE_ADD_ATI)
		return GL_MODULATE;
	if ((g_Broken & Broken_Combine4) && Pname == GL_TEXTURE_ENV_MODE && Param == GL_COMBINE4_NV)
		return GL_COMBINE_EXT;
	return Param;
}
void APIENTRY Hook_glTexEnvi(GLenum Target, GLenum Pname, GLint Param)
{
	if (CombineRefused(Target, Pname, GLfloat(Param))) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	Real.glTexEnvi(Target, Pname, BrokenEnvValue(Target, Pname, Param));
}
void APIENTRY Hook_glTexEnvf(GLenum Target, GLenum Pname, GLfloat Param)
{
	if (CombineRefused(Target, Pname, Param)) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	if (g_Broken && GLfloat(GLint(Param)) == Param && BrokenEnvValue(Target, Pname, GLint(Param)) != GLint(Param))
	{
		Real.glTexEnvi(Target, Pname, BrokenEnvValue(Target, Pname, GLint(Param)));
		return;
	}
	Real.glTexEnvf(Target, Pname, Param);
}
void APIENTRY Hook_glTexEnviv(GLenum Target, GLenum Pname, const GLint* Params)
{
	if (Params && CombineRefused(Target, Pname, GLfloat(Params[0]))) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	if (Params && g_Broken)
	{
		GLint V[4] = { BrokenEnvValue(Target, Pname, Params[0]) };
		if (V[0] != Params[0]) { Real.glTexEnviv(Target, Pname, V); return; }
	}
	Real.glTexEnviv(Target, Pname, Params);
}
void APIENTRY Hook_glTexEnvfv(GLenum Target, GLenum Pname, const GLfloat* Params)
{
	if (Params && CombineRefused(Target, Pname, Params[0])) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	Real.glTexEnvfv(Target, Pname, Params);
}
void APIENTRY Hook_glCompressedTexImage2DARB(GLenum Target, GLint Level, GLenum InternalFormat, GLsizei W, GLsizei H,
                                             GLint Border, GLsizei ImageSize, const GLvoid* Data)
{
	if (Target == GL_TEXTURE_2D && SizeBeyondLimit(Level, W, H))
		W = -1;
	const bool Dxt1 = InternalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
	const bool Dxt3 = InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
	if ((g_Broken & Broken_S3TC) && (Dxt1 || Dxt3) && Data && ImageSize > 0)
	{
		// Garbled: every texel index of the colour half swaps 0 with 1 and 2 with 3.
		std::vector<uint8_t> Copy((const uint8_t*)Data, (const uint8_t*)Data + ImageSize);
		const size_t Block = Dxt1 ? 8 : 16, Indices = Dxt1 ? 4 : 12;
		for (size_t b = 0; b + Block <= Copy.size(); b += Block)
			for (size_t i = 0; i < 4; i++)
				Copy[b + Indices + i] ^= 0x55;
		Real.glCompressedTexImage2DARB(Target, Level, InternalFormat, W, H, Border, ImageSize, Copy.data());
		return;
	}
	Real.glCompressedTexImage2DARB(Target, Level, InternalFormat, W, H, Border, ImageSize, Data);
}

void APIENTRY Hook_glTexImage2D(GLenum Target, GLint Level, GLint InternalFormat, GLsizei W, GLsizei H, GLint Border,
                                GLenum Format, GLenum Type, const GLvoid* Pixels)
{
	if (Target == GL_TEXTURE_2D && SizeBeyondLimit(Level, W, H))
	{
		Real.glTexImage2D(Target, Level, InternalFormat, -1, H, Border, Format, Type, Pixels);
		return;
	}
	if (g_EmuPaletted && Target == GL_TEXTURE_2D && IsIndexFormat(InternalFormat) && Format == GL_COLOR_INDEX && Type == GL_UNSIGNED_BYTE)
	{
		ShareGroup::Palette* P;
		{
			InternalScope Scope;
			P = BoundPalette(true);
		}
		if (!P) return;
		UploadExpanded(*P, W, H, Pixels, [&](const void* Rgba)
		{
			Real.glTexImage2D(Target, Level, GL_RGBA8, W, H, Border, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
		});
		return;
	}
	Real.glTexImage2D(Target, Level, InternalFormat, W, H, Border, Format, Type, Pixels);
}

void APIENTRY Hook_glTexSubImage2D(GLenum Target, GLint Level, GLint XO, GLint YO, GLsizei W, GLsizei H,
                                   GLenum Format, GLenum Type, const GLvoid* Pixels)
{
	if (g_EmuPaletted && Target == GL_TEXTURE_2D && Format == GL_COLOR_INDEX && Type == GL_UNSIGNED_BYTE)
	{
		ShareGroup::Palette* P;
		{
			InternalScope Scope;
			P = BoundPalette(false);
		}
		if (P)
		{
			UploadExpanded(*P, W, H, Pixels, [&](const void* Rgba)
			{
				Real.glTexSubImage2D(Target, Level, XO, YO, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
			});
			return;
		}
	}
	Real.glTexSubImage2D(Target, Level, XO, YO, W, H, Format, Type, Pixels);
}

void APIENTRY Hook_glDeleteTextures(GLsizei N, const GLuint* T)
{
	if (g_CurrentCtx && T)
		for (GLsizei i = 0; i < N; ++i)
			g_CurrentCtx->Group->Palettes.erase(T[i]);
	Real.glDeleteTextures(N, T);
}

/*-----------------------------------------------------------------------------
	Program texts the profile rejects.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glProgramStringARB(GLenum Target, GLenum Format, GLsizei Len, const GLvoid* String)
{
	Context* C = g_CurrentCtx;
	if (!C)
		return;
	const int LoadIndex = ++g_ProgramLoads;
	const std::string Text(String ? (const char*)String : "", String && Len > 0 ? size_t(Len) : 0);
	for (const ProgramRejection& R : CurrentDriverProfile().RejectPrograms)
		if ((R.LoadIndex == 0 || R.LoadIndex == LoadIndex) && Text.find(R.Match) != std::string::npos)
		{
			C->ProgramErrorActive = true;
			C->ProgramErrorPosition = R.ErrorPosition;
			C->ProgramErrorString = R.ErrorString;
			C->PendingError = GL_INVALID_OPERATION;
			return;
		}
	C->ProgramErrorActive = false;
	const bool Black = (Target == GL_VERTEX_PROGRAM_ARB && (g_Broken & Broken_VP)) ||
	                   (Target == GL_FRAGMENT_PROGRAM_ARB && (g_Broken & Broken_FP));
	const size_t End = Text.rfind("END");
	if (Black && End != std::string::npos)
	{
		// Accepted, but the colour it writes is black.
		const std::string Broken = Text.substr(0, End) + "MOV result.color, { 0, 0, 0, 1 };\n" + Text.substr(End);
		Real.glProgramStringARB(Target, Format, GLsizei(Broken.size()), Broken.data());
		return;
	}
	Real.glProgramStringARB(Target, Format, Len, String);
}

/*-----------------------------------------------------------------------------
	Array draws the profile breaks.
-----------------------------------------------------------------------------*/

static bool s_ArraysLocked = false;

void APIENTRY Hook_glLockArraysEXT(GLint First, GLsizei Count)
{
	s_ArraysLocked = true;
	Real.glLockArraysEXT(First, Count);
}
void APIENTRY Hook_glUnlockArraysEXT()
{
	s_ArraysLocked = false;
	Real.glUnlockArraysEXT();
}
void APIENTRY Hook_glDrawArrays(GLenum Mode, GLint First, GLsizei Count)
{
	if ((g_Broken & Broken_CVA) && s_ArraysLocked && Count > 0)
	{
		Real.glDrawArrays(Mode, First + 1, Count - 1);
		return;
	}
	Real.glDrawArrays(Mode, First, Count);
}
void APIENTRY Hook_glMultiDrawArraysEXT(GLenum Mode, const GLint* First, const GLsizei* Count, GLsizei PrimCount)
{
	if ((g_Broken & Broken_MultiDraw) && PrimCount > 0)
		PrimCount--;
	Real.glMultiDrawArraysEXT(Mode, First, Count, PrimCount);
}

/*-----------------------------------------------------------------------------
	KHR_debug: the layer keeps its own callback installed and forwards.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glDebugMessageCallback(GLDEBUGPROC Callback, const void* UserParam)
{
	if (g_CurrentCtx)
	{
		g_CurrentCtx->UserCallback = Callback;
		g_CurrentCtx->UserParam = UserParam;
	}
}

}} // namespace Platform::Detail
