/*=============================================================================
	GLShim.cpp: an opengl32.dll for the Windows build's test programs. It
	sits beside them and forwards every entry point to the system's
	opengl32.dll (loaded by its full path), applying the driver profile the
	tests' control sets (Tests/WinControl): extensions hidden from or added
	to the GL and WGL strings and their entry points refused, entry points
	refused by name, the reported limits lowered, the extensions the Linux
	layer emulates emulated the same way, drawing paths broken, program
	texts rejected, and the failures of swaps and WGL calls; and it keeps
	the GL call trace of the calls that reach it. The profile is the text
	of the environment variable KV_GL_PROFILE, read when the module loads
	and whenever KvShimReadProfile is called.

	The shipped modules never see it: it is built beside the test programs
	only, and Wine takes it only where the test run asks for it
	(WINEDLLOVERRIDES opengl32=n,b).
=============================================================================*/
#include "PlatformControl.h"
#include "GLFunctions.inl"
#include "TraceFormat.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Platform::DriverProfile;
using Platform::ProgramRejection;

namespace
{

/*-----------------------------------------------------------------------------
	The function list and the system's functions.
-----------------------------------------------------------------------------*/

enum FnId
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) Fn_##Name,
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
	Fn_Count
};

enum FnModule { Mod_GL, Mod_WGL, Mod_GDI, Mod_EXT, Mod_WEXT };

struct FnInfo
{
	const char* Name;
	FnModule    Module;
	const char* Extension;
};

// One trace letter per parameter (GLFunctions.inl).
const char* const Kinds[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) Kinds,
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};

const FnInfo Functions[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) { #Name, Mod_##Module, Ext },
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
	if (!Name || uintptr_t(Name) < 0x10000)
		return -1;
	auto It = Index.find(Name);
	return It == Index.end() ? -1 : It->second;
}

// The system's functions. GL and WGL rows come from its exports, GDI rows
// from its wgl-prefixed exports (GDI32 calls those), EXT and WEXT rows from
// its wglGetProcAddress when the device asks for them.
struct FReal
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) Ret (APIENTRY* Name) Params;
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};
FReal Real;
HMODULE s_System = nullptr;
HMODULE s_Self = nullptr;

bool LoadSystem()
{
	char Path[MAX_PATH];
	const UINT Length = GetSystemDirectoryA(Path, MAX_PATH);
	if (!Length || Length + 16 >= MAX_PATH)
		return false;
	strcat(Path, "\\opengl32.dll");
	s_System = LoadLibraryA(Path);
	if (!s_System || s_System == s_Self)
		return false;
	void** Slots = (void**)&Real;
	for (int i = 0; i < Fn_Count; ++i)
	{
		const FnInfo& F = Functions[i];
		if (F.Module == Mod_GL || F.Module == Mod_WGL)
			Slots[i] = (void*)GetProcAddress(s_System, F.Name);
		else if (F.Module == Mod_GDI)
			Slots[i] = (void*)GetProcAddress(s_System, (std::string("wgl") + F.Name).c_str());
	}
	return true;
}

/*-----------------------------------------------------------------------------
	The profile and what follows from it.
-----------------------------------------------------------------------------*/

DriverProfile s_Profile;
std::set<std::string> s_FirstCallsMade;
int s_SwapCalls = 0;
int s_ProgramLoads = 0;

bool s_HaveExtensions = false;
std::string s_SystemExtensions;
std::string s_GLExtensions;
std::set<std::string> s_GLExtSet;
std::set<std::string> s_SystemExtSet;
std::map<std::string, std::string> s_WGLStrings;  // by the system's string
std::set<std::string> s_WGLExtSet;
bool s_HaveWGL = false;
bool s_EmuPaletted = false, s_EmuPNTriangles = false, s_EmuFilterHint = false;
unsigned s_Broken = 0;

enum BrokenPath
{
	Broken_Combine = 1 << 0, Broken_Combine3 = 1 << 1, Broken_Combine4 = 1 << 2, Broken_Palette = 1 << 3,
	Broken_S3TC = 1 << 4, Broken_VP = 1 << 5, Broken_FP = 1 << 6, Broken_MultiDraw = 1 << 7, Broken_CVA = 1 << 8,
};

std::vector<std::string> Words(const std::string& S)
{
	std::vector<std::string> Out;
	std::istringstream In(S);
	for (std::string W; In >> W;)
		Out.push_back(W);
	return Out;
}

// Base words minus hidden plus extra, in order, without duplicates.
std::string Compose(const std::vector<std::string>& Base, const std::vector<std::string>& Hide,
                    const std::vector<std::string>& Extra, std::set<std::string>& Set)
{
	std::string Out;
	Set.clear();
	auto Add = [&](const std::string& W)
	{
		if (std::find(Hide.begin(), Hide.end(), W) != Hide.end() || !Set.insert(W).second)
			return;
		if (!Out.empty())
			Out += ' ';
		Out += W;
	};
	for (const std::string& W : Base)
		Add(W);
	for (const std::string& W : Extra)
		Add(W);
	return Out;
}

void RebuildGLExtensions()
{
	if (!s_HaveExtensions)
		return;
	const DriverProfile& P = s_Profile;
	if (P.UseCustomExtensions)
	{
		s_GLExtensions = P.CustomExtensions;
		s_GLExtSet.clear();
		for (const std::string& W : Words(P.CustomExtensions))
			s_GLExtSet.insert(W);
	}
	else
		s_GLExtensions = Compose(Words(s_SystemExtensions), P.HideExtensions, P.ExtraExtensions, s_GLExtSet);
	// Emulated only where the system lacks them.
	auto Emulate = [&](const char* Name) { return s_GLExtSet.count(Name) && !s_SystemExtSet.count(Name); };
	s_EmuPaletted = Emulate("GL_EXT_paletted_texture");
	s_EmuPNTriangles = Emulate("GL_ATI_pn_triangles");
	s_EmuFilterHint = Emulate("GL_NV_multisample_filter_hint");
}

// The system's extension string, once a context is current.
void NeedExtensions()
{
	if (s_HaveExtensions || !Real.wglGetCurrentContext || !Real.wglGetCurrentContext())
		return;
	const char* S = (const char*)Real.glGetString(GL_EXTENSIONS);
	if (!S)
		return;
	s_SystemExtensions = S;
	for (const std::string& W : Words(s_SystemExtensions))
		s_SystemExtSet.insert(W);
	s_HaveExtensions = true;
	RebuildGLExtensions();
}

bool HasGLExtension(const char* Name)
{
	NeedExtensions();
	return s_GLExtSet.count(Name) != 0;
}

const char* ComposeWGL(const char* System)
{
	if (!System)
		return nullptr;
	std::string& Out = s_WGLStrings[System];
	Out = Compose(Words(System), s_Profile.HideWglExtensions, s_Profile.ExtraWglExtensions, s_WGLExtSet);
	s_HaveWGL = true;
	return Out.c_str();
}

bool HasWGLExtension(const char* Name)
{
	if (!s_HaveWGL && Real.wglGetCurrentContext && Real.wglGetCurrentContext())
	{
		typedef const char*(APIENTRY * FGetString)(HDC);
		FGetString Get = (FGetString)(void*)Real.wglGetProcAddress("wglGetExtensionsStringARB");
		if (Get)
			ComposeWGL(Get(Real.wglGetCurrentDC()));
	}
	return s_WGLExtSet.count(Name) != 0;
}

bool CallFails(const char* Name)
{
	const DriverProfile& P = s_Profile;
	if (std::find(P.FailCalls.begin(), P.FailCalls.end(), Name) != P.FailCalls.end())
		return true;
	if (std::find(P.FailFirstCalls.begin(), P.FailFirstCalls.end(), Name) == P.FailFirstCalls.end())
		return false;
	return s_FirstCallsMade.insert(Name).second;
}

bool ProcRefused(const char* Name)
{
	for (const std::string& R : s_Profile.RefuseProcs)
		if (R == Name)
			return true;
	return false;
}

/*-----------------------------------------------------------------------------
	Refused exports: GetProcAddress on this module reads its export table,
	so a refused GL 1.1 or WGL name has its entry cleared (the loader then
	answers "not found") until the profile no longer names it.
-----------------------------------------------------------------------------*/

std::map<DWORD*, DWORD> s_ClearedExports;

void ApplyRefusedExports()
{
	auto* Base = (BYTE*)s_Self;
	auto* Dos = (IMAGE_DOS_HEADER*)Base;
	auto* Nt = (IMAGE_NT_HEADERS*)(Base + Dos->e_lfanew);
	const IMAGE_DATA_DIRECTORY& Dir = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
	auto* Exports = (IMAGE_EXPORT_DIRECTORY*)(Base + Dir.VirtualAddress);
	auto* Names = (DWORD*)(Base + Exports->AddressOfNames);
	auto* Ordinals = (WORD*)(Base + Exports->AddressOfNameOrdinals);
	auto* Addresses = (DWORD*)(Base + Exports->AddressOfFunctions);
	auto Write = [](DWORD* Slot, DWORD Value)
	{
		DWORD Old = 0;
		if (VirtualProtect(Slot, sizeof(DWORD), PAGE_READWRITE, &Old))
		{
			*Slot = Value;
			VirtualProtect(Slot, sizeof(DWORD), Old, &Old);
		}
	};
	for (auto& Cleared : s_ClearedExports)
		Write(Cleared.first, Cleared.second);
	s_ClearedExports.clear();
	for (DWORD i = 0; i < Exports->NumberOfNames; ++i)
	{
		const char* Name = (const char*)(Base + Names[i]);
		if (!ProcRefused(Name))
			continue;
		DWORD* Slot = &Addresses[Ordinals[i]];
		s_ClearedExports[Slot] = *Slot;
		Write(Slot, 0);
	}
}

bool ReadProfile()
{
	char Text[8192];
	const DWORD Length = GetEnvironmentVariableA("KV_GL_PROFILE", Text, sizeof(Text));
	std::string ProfileText = Length > 0 && Length < sizeof(Text) ? Text : "mesa";
	DriverProfile P;
	std::string Error;
	if (!Platform::ParseDriverProfile(ProfileText, P, Error))
	{
		fprintf(stderr, "opengl32 shim: driver profile %s: %s\n", ProfileText.c_str(), Error.c_str());
		return false;
	}
	s_Profile = P;
	s_FirstCallsMade.clear();
	s_SwapCalls = 0;
	s_ProgramLoads = 0;
	s_Broken = 0;
	for (unsigned i = 0; i < sizeof(Platform::BrokenPathNames) / sizeof(Platform::BrokenPathNames[0]); i++)
		if (P.Breaks(Platform::BrokenPathNames[i]))
			s_Broken |= 1u << i;
	RebuildGLExtensions();
	s_WGLStrings.clear();
	s_WGLExtSet.clear();
	s_HaveWGL = false;
	if (s_Self)
		ApplyRefusedExports();
	return true;
}

/*-----------------------------------------------------------------------------
	Per-context state of the emulation: by context, with the palettes of
	textures by share group.
-----------------------------------------------------------------------------*/

struct FPalette
{
	uint8_t Rgba[256 * 4];
	int Width = 0;
	GLenum Format = GL_RGBA;
};
struct FShareGroup
{
	std::map<GLuint, FPalette> Palettes;
};
struct FContext
{
	std::shared_ptr<FShareGroup> Group = std::make_shared<FShareGroup>();
	bool ProgramErrorActive = false;
	int ProgramErrorPosition = -1;
	std::string ProgramErrorString;
	GLenum PendingError = GL_NO_ERROR;
	bool PNTrianglesEnabled = false;
	GLenum FilterHint = GL_DONT_CARE;
	bool ArraysLocked = false;
};
std::map<HGLRC, FContext> s_Contexts;

FContext* Current()
{
	HGLRC Rc = Real.wglGetCurrentContext ? Real.wglGetCurrentContext() : nullptr;
	if (!Rc)
		return nullptr;
	return &s_Contexts[Rc];
}

// The shim's own entry points, by function (defined at the end).
extern void* const ShimEntries[Fn_Count];

/*-----------------------------------------------------------------------------
	The GL call trace, as the Linux layer keeps it: the calls that reach
	the entry points (the shim's own calls to the system are not recorded),
	and the swaps and swap intervals.
-----------------------------------------------------------------------------*/

using Platform::Detail::ArgVal;
using Platform::Detail::MakeArg;

unsigned s_TraceFlags = 0;
uint64_t s_Counts[Fn_Count];
std::vector<std::string> s_Lines;
std::map<HWND, int> s_Swaps;
std::vector<int> s_SwapIntervals;

// Tracer{Id}(args...) records one call (the entry points pass their
// parenthesised argument list as it is).
struct Tracer
{
	int Id;
	template<class... A> void operator()(A... Args) const
	{
		++s_Counts[Id];
		if (!(s_TraceFlags & Platform::TraceRecord))
			return;
		ArgVal V[sizeof...(A) + 1] = { MakeArg(Args)... };
		s_Lines.push_back(Platform::Detail::FormatCall(Functions[Id].Name, Kinds[Id], V, int(sizeof...(A))));
	}
};

void SetError(GLenum E)
{
	FContext* C = Current();
	if (C && C->PendingError == GL_NO_ERROR)
		C->PendingError = E;
}

} // namespace

/*-----------------------------------------------------------------------------
	The system's function under every name of the list. The hooks below
	live in a namespace inside this one, so a name with a hook finds the
	hook first and every other name finds the system's function.
-----------------------------------------------------------------------------*/

namespace Fallbacks
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	Ret APIENTRY Name Params { return Real.Name Args; }
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
}

/*-----------------------------------------------------------------------------
	Hooks: the shim's own implementation of the entry points it changes.
-----------------------------------------------------------------------------*/

namespace Fallbacks { namespace Hooks
{

const GLubyte* APIENTRY glGetString(GLenum Name)
{
	if (Name == GL_EXTENSIONS)
	{
		NeedExtensions();
		if (s_HaveExtensions)
			return (const GLubyte*)s_GLExtensions.c_str();
	}
	FContext* C = Current();
	if (Name == GL_PROGRAM_ERROR_STRING_ARB && C && C->ProgramErrorActive)
		return (const GLubyte*)C->ProgramErrorString.c_str();
	return Real.glGetString(Name);
}

template<class T> bool EmulatedQuery(GLenum P, T* V)
{
	FContext* C = Current();
	if (!C || !V)
		return false;
	NeedExtensions();
	if (s_EmuPNTriangles)
		switch (P)
		{
		case GL_PN_TRIANGLES_ATI: *V = T(C->PNTrianglesEnabled); return true;
		case GL_MAX_PN_TRIANGLES_TESSELATION_LEVEL_ATI: *V = T(7); return true;
		case GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI: *V = T(1); return true;
		case GL_PN_TRIANGLES_POINT_MODE_ATI: *V = T(GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI); return true;
		case GL_PN_TRIANGLES_NORMAL_MODE_ATI: *V = T(GL_PN_TRIANGLES_NORMAL_MODE_QUADRATIC_ATI); return true;
		}
	if (s_EmuFilterHint && P == GL_MULTISAMPLE_FILTER_HINT_NV)
	{
		*V = T(C->FilterHint);
		return true;
	}
	return false;
}

// The system's answer lowered to the profile's limits.
template<class T> void AdjustQuery(GLenum P, T* V)
{
	const DriverProfile& Prof = s_Profile;
	FContext* C = Current();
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
	}
}

void APIENTRY glGetIntegerv(GLenum P, GLint* V)
{
	if (!EmulatedQuery(P, V)) { Real.glGetIntegerv(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY glGetFloatv(GLenum P, GLfloat* V)
{
	if (!EmulatedQuery(P, V)) { Real.glGetFloatv(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY glGetDoublev(GLenum P, GLdouble* V)
{
	if (!EmulatedQuery(P, V)) { Real.glGetDoublev(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY glGetBooleanv(GLenum P, GLboolean* V)
{
	GLint I = 0;
	if (V && EmulatedQuery(P, &I)) { *V = I ? GL_TRUE : GL_FALSE; return; }
	Real.glGetBooleanv(P, V);
}

GLenum APIENTRY glGetError()
{
	FContext* C = Current();
	if (C && C->PendingError != GL_NO_ERROR)
	{
		const GLenum E = C->PendingError;
		C->PendingError = GL_NO_ERROR;
		return E;
	}
	return Real.glGetError();
}

void APIENTRY glEnable(GLenum Cap)
{
	FContext* C = Current();
	if (Cap == GL_PN_TRIANGLES_ATI && C && (NeedExtensions(), s_EmuPNTriangles)) C->PNTrianglesEnabled = true;
	else Real.glEnable(Cap);
}
void APIENTRY glDisable(GLenum Cap)
{
	FContext* C = Current();
	if (Cap == GL_PN_TRIANGLES_ATI && C && (NeedExtensions(), s_EmuPNTriangles)) C->PNTrianglesEnabled = false;
	else Real.glDisable(Cap);
}
GLboolean APIENTRY glIsEnabled(GLenum Cap)
{
	FContext* C = Current();
	if (Cap == GL_PN_TRIANGLES_ATI && C && (NeedExtensions(), s_EmuPNTriangles)) return C->PNTrianglesEnabled;
	return Real.glIsEnabled(Cap);
}
void APIENTRY glHint(GLenum Target, GLenum Mode)
{
	FContext* C = Current();
	if (Target == GL_MULTISAMPLE_FILTER_HINT_NV && C && (NeedExtensions(), s_EmuFilterHint))
	{
		if (Mode == GL_FASTEST || Mode == GL_NICEST || Mode == GL_DONT_CARE) C->FilterHint = Mode;
		else C->PendingError = GL_INVALID_ENUM;
	}
	else
		Real.glHint(Target, Mode);
}
void APIENTRY glPNTrianglesiATI(GLenum P, GLint V) { if (Real.glPNTrianglesiATI) Real.glPNTrianglesiATI(P, V); }
void APIENTRY glPNTrianglesfATI(GLenum P, GLfloat V) { if (Real.glPNTrianglesfATI) Real.glPNTrianglesfATI(P, V); }

/*-----------------------------------------------------------------------------
	GL_EXT_paletted_texture, emulated: each texture's colour table is kept
	here and GL_COLOR_INDEX uploads are expanded through it into RGBA8.
-----------------------------------------------------------------------------*/

FPalette* BoundPalette(bool Create)
{
	FContext* C = Current();
	if (!C)
		return nullptr;
	GLint Tex = 0;
	Real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &Tex);
	auto It = C->Group->Palettes.find(GLuint(Tex));
	if (It != C->Group->Palettes.end())
		return &It->second;
	if (!Create)
		return nullptr;
	FPalette& P = C->Group->Palettes[GLuint(Tex)];
	memset(P.Rgba, 0, sizeof(P.Rgba));
	return &P;
}

bool IsIndexFormat(GLint F) { return F >= GL_COLOR_INDEX1_EXT && F <= GL_COLOR_INDEX16_EXT; }

bool ReadTable(uint8_t* Dst, int Count, GLenum Format, GLenum Type, const GLvoid* Data)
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

void APIENTRY glColorTableEXT(GLenum Target, GLenum InternalFormat, GLsizei Width, GLenum Format, GLenum Type, const GLvoid* Table)
{
	NeedExtensions();
	if (!s_EmuPaletted && Real.glColorTableEXT) { Real.glColorTableEXT(Target, InternalFormat, Width, Format, Type, Table); return; }
	if (Target != GL_TEXTURE_2D) { SetError(GL_INVALID_ENUM); return; }
	if (Width < 1 || Width > 256 || (Width & (Width - 1))) { SetError(GL_INVALID_VALUE); return; }
	FPalette* P = BoundPalette(true);
	uint8_t Rgba[256 * 4] = {};
	if (!P || !ReadTable(Rgba, Width, Format, Type, Table)) { SetError(GL_INVALID_ENUM); return; }
	if (InternalFormat == GL_RGB || InternalFormat == GL_RGB8)
		for (int i = 0; i < Width; ++i) Rgba[i * 4 + 3] = 255;
	if (s_Broken & Broken_Palette)
		memmove(Rgba, Rgba + 4, sizeof(Rgba) - 4);
	memcpy(P->Rgba, Rgba, sizeof(Rgba));
	P->Width = Width;
	P->Format = InternalFormat;
}

void APIENTRY glColorSubTableEXT(GLenum Target, GLsizei Start, GLsizei Count, GLenum Format, GLenum Type, const GLvoid* Data)
{
	NeedExtensions();
	if (!s_EmuPaletted && Real.glColorSubTableEXT) { Real.glColorSubTableEXT(Target, Start, Count, Format, Type, Data); return; }
	FPalette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	if (!P) { SetError(GL_INVALID_OPERATION); return; }
	if (Start < 0 || Count < 0 || Start + Count > P->Width) { SetError(GL_INVALID_VALUE); return; }
	if (!ReadTable(P->Rgba + Start * 4, Count, Format, Type, Data)) SetError(GL_INVALID_ENUM);
}

void APIENTRY glGetColorTableEXT(GLenum Target, GLenum Format, GLenum Type, GLvoid* Data)
{
	NeedExtensions();
	if (!s_EmuPaletted && Real.glGetColorTableEXT) { Real.glGetColorTableEXT(Target, Format, Type, Data); return; }
	FPalette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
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

template<class T> void GetTableParameter(GLenum Target, GLenum Name, T* V)
{
	FPalette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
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
void APIENTRY glGetColorTableParameterivEXT(GLenum T, GLenum N, GLint* V)
{
	NeedExtensions();
	if (!s_EmuPaletted && Real.glGetColorTableParameterivEXT) Real.glGetColorTableParameterivEXT(T, N, V);
	else GetTableParameter(T, N, V);
}
void APIENTRY glGetColorTableParameterfvEXT(GLenum T, GLenum N, GLfloat* V)
{
	NeedExtensions();
	if (!s_EmuPaletted && Real.glGetColorTableParameterfvEXT) Real.glGetColorTableParameterfvEXT(T, N, V);
	else GetTableParameter(T, N, V);
}

// Expands W x H indices (honouring the unpack row length, skips and
// alignment) through the palette, then calls Upload with tightly packed RGBA8
// and default unpack state.
template<class F> void UploadExpanded(const FPalette& P, GLsizei W, GLsizei H, const GLvoid* Pixels, F Upload)
{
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
	Limits and hidden extensions are enforced: a call beyond a reported
	limit, or one using a hidden extension's values, is handed to the driver
	with an invalid argument, so it gets the error a real driver gives.
-----------------------------------------------------------------------------*/

bool UnitBeyondLimit(GLenum Texture)
{
	const int Units = s_Profile.TextureUnits;
	return Units > 0 && Texture >= GL_TEXTURE0_ARB + GLenum(Units) && Texture < GL_TEXTURE0_ARB + 32;
}
void APIENTRY glActiveTextureARB(GLenum Texture)
{
	Real.glActiveTextureARB(UnitBeyondLimit(Texture) ? GL_TEXTURE0_ARB + 0x7FFF : Texture);
}
void APIENTRY glClientActiveTextureARB(GLenum Texture)
{
	Real.glClientActiveTextureARB(UnitBeyondLimit(Texture) ? GL_TEXTURE0_ARB + 0x7FFF : Texture);
}

bool SizeBeyondLimit(GLint Level, GLsizei W, GLsizei H)
{
	const int Max = s_Profile.MaxTextureSize;
	if (Max <= 0 || Level < 0 || Level > 30)
		return false;
	const GLsizei LevelMax = std::max(1, Max >> Level);
	return W > LevelMax || H > LevelMax;
}

bool CombineHidden()
{
	return !HasGLExtension("GL_EXT_texture_env_combine") && !HasGLExtension("GL_ARB_texture_env_combine");
}
bool IsCombineName(GLenum Pname) { return Pname >= GL_COMBINE_RGB_EXT && Pname <= 0x859B; }
bool CombineRefused(GLenum Target, GLenum Pname, GLfloat Param)
{
	if (Target != GL_TEXTURE_ENV || !CombineHidden())
		return false;
	return IsCombineName(Pname) || (Pname == GL_TEXTURE_ENV_MODE && Param == GLfloat(GL_COMBINE_EXT));
}
// A driver that draws a combine path wrong: the value it really uses.
GLint BrokenEnvValue(GLenum Target, GLenum Pname, GLint Param)
{
	if (!s_Broken || Target != GL_TEXTURE_ENV)
		return Param;
	if ((s_Broken & Broken_Combine) && Pname == GL_SOURCE1_RGB_EXT)
		return GL_CONSTANT_EXT;
	if ((s_Broken & Broken_Combine3) && Pname == GL_COMBINE_RGB_EXT && Param == GL_MODULATE_ADD_ATI)
		return GL_MODULATE;
	if ((s_Broken & Broken_Combine4) && Pname == GL_TEXTURE_ENV_MODE && Param == GL_COMBINE4_NV)
		return GL_COMBINE_EXT;
	return Param;
}
void APIENTRY glTexEnvi(GLenum Target, GLenum Pname, GLint Param)
{
	if (CombineRefused(Target, Pname, GLfloat(Param))) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	Real.glTexEnvi(Target, Pname, BrokenEnvValue(Target, Pname, Param));
}
void APIENTRY glTexEnvf(GLenum Target, GLenum Pname, GLfloat Param)
{
	if (CombineRefused(Target, Pname, Param)) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	if (s_Broken && GLfloat(GLint(Param)) == Param && BrokenEnvValue(Target, Pname, GLint(Param)) != GLint(Param))
	{
		Real.glTexEnvi(Target, Pname, BrokenEnvValue(Target, Pname, GLint(Param)));
		return;
	}
	Real.glTexEnvf(Target, Pname, Param);
}
void APIENTRY glTexEnviv(GLenum Target, GLenum Pname, const GLint* Params)
{
	if (Params && CombineRefused(Target, Pname, GLfloat(Params[0]))) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	if (Params && s_Broken)
	{
		GLint V[4] = { BrokenEnvValue(Target, Pname, Params[0]) };
		if (V[0] != Params[0]) { Real.glTexEnviv(Target, Pname, V); return; }
	}
	Real.glTexEnviv(Target, Pname, Params);
}
void APIENTRY glTexEnvfv(GLenum Target, GLenum Pname, const GLfloat* Params)
{
	if (Params && CombineRefused(Target, Pname, Params[0])) { Real.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	Real.glTexEnvfv(Target, Pname, Params);
}

void APIENTRY glCompressedTexImage2DARB(GLenum Target, GLint Level, GLenum InternalFormat, GLsizei W, GLsizei H,
                                        GLint Border, GLsizei ImageSize, const GLvoid* Data)
{
	if (Target == GL_TEXTURE_2D && SizeBeyondLimit(Level, W, H))
		W = -1;
	const bool Dxt1 = InternalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
	const bool Dxt3 = InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
	if ((s_Broken & Broken_S3TC) && (Dxt1 || Dxt3) && Data && ImageSize > 0)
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

void APIENTRY glTexImage2D(GLenum Target, GLint Level, GLint InternalFormat, GLsizei W, GLsizei H, GLint Border,
                           GLenum Format, GLenum Type, const GLvoid* Pixels)
{
	if (Target == GL_TEXTURE_2D && SizeBeyondLimit(Level, W, H))
	{
		Real.glTexImage2D(Target, Level, InternalFormat, -1, H, Border, Format, Type, Pixels);
		return;
	}
	NeedExtensions();
	if (s_EmuPaletted && Target == GL_TEXTURE_2D && IsIndexFormat(InternalFormat) && Format == GL_COLOR_INDEX && Type == GL_UNSIGNED_BYTE)
	{
		FPalette* P = BoundPalette(true);
		if (!P)
			return;
		UploadExpanded(*P, W, H, Pixels, [&](const void* Rgba)
		{
			Real.glTexImage2D(Target, Level, GL_RGBA8, W, H, Border, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
		});
		return;
	}
	Real.glTexImage2D(Target, Level, InternalFormat, W, H, Border, Format, Type, Pixels);
}

void APIENTRY glTexSubImage2D(GLenum Target, GLint Level, GLint XO, GLint YO, GLsizei W, GLsizei H,
                              GLenum Format, GLenum Type, const GLvoid* Pixels)
{
	NeedExtensions();
	if (s_EmuPaletted && Target == GL_TEXTURE_2D && Format == GL_COLOR_INDEX && Type == GL_UNSIGNED_BYTE)
		if (FPalette* P = BoundPalette(false))
		{
			UploadExpanded(*P, W, H, Pixels, [&](const void* Rgba)
			{
				Real.glTexSubImage2D(Target, Level, XO, YO, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
			});
			return;
		}
	Real.glTexSubImage2D(Target, Level, XO, YO, W, H, Format, Type, Pixels);
}

void APIENTRY glDeleteTextures(GLsizei N, const GLuint* T)
{
	FContext* C = Current();
	if (C && T)
		for (GLsizei i = 0; i < N; ++i)
			C->Group->Palettes.erase(T[i]);
	Real.glDeleteTextures(N, T);
}

/*-----------------------------------------------------------------------------
	Program texts the profile rejects, and the paths it breaks.
-----------------------------------------------------------------------------*/

void APIENTRY glProgramStringARB(GLenum Target, GLenum Format, GLsizei Len, const GLvoid* String)
{
	FContext* C = Current();
	if (!C)
		return;
	const int LoadIndex = ++s_ProgramLoads;
	const std::string Text(String ? (const char*)String : "", String && Len > 0 ? size_t(Len) : 0);
	for (const ProgramRejection& R : s_Profile.RejectPrograms)
		if ((R.LoadIndex == 0 || R.LoadIndex == LoadIndex) && Text.find(R.Match) != std::string::npos)
		{
			C->ProgramErrorActive = true;
			C->ProgramErrorPosition = R.ErrorPosition;
			C->ProgramErrorString = R.ErrorString;
			C->PendingError = GL_INVALID_OPERATION;
			return;
		}
	C->ProgramErrorActive = false;
	const bool Black = (Target == GL_VERTEX_PROGRAM_ARB && (s_Broken & Broken_VP)) ||
	                   (Target == GL_FRAGMENT_PROGRAM_ARB && (s_Broken & Broken_FP));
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

void APIENTRY glLockArraysEXT(GLint First, GLsizei Count)
{
	if (FContext* C = Current())
		C->ArraysLocked = true;
	Real.glLockArraysEXT(First, Count);
}
void APIENTRY glUnlockArraysEXT()
{
	if (FContext* C = Current())
		C->ArraysLocked = false;
	Real.glUnlockArraysEXT();
}
void APIENTRY glDrawArrays(GLenum Mode, GLint First, GLsizei Count)
{
	FContext* C = (s_Broken & Broken_CVA) ? Current() : nullptr;
	if (C && C->ArraysLocked && Count > 0)
	{
		Real.glDrawArrays(Mode, First + 1, Count - 1);
		return;
	}
	Real.glDrawArrays(Mode, First, Count);
}
void APIENTRY glMultiDrawArraysEXT(GLenum Mode, const GLint* First, const GLsizei* Count, GLsizei PrimCount)
{
	if ((s_Broken & Broken_MultiDraw) && PrimCount > 0)
		PrimCount--;
	Real.glMultiDrawArraysEXT(Mode, First, Count, PrimCount);
}

/*-----------------------------------------------------------------------------
	WGL: lookups, failures, share groups.
-----------------------------------------------------------------------------*/

PROC APIENTRY wglGetProcAddress(LPCSTR Name);

HGLRC APIENTRY wglCreateContext(HDC Dc)
{
	if (CallFails("wglCreateContext"))
	{
		SetLastError(ERROR_INVALID_OPERATION);
		return nullptr;
	}
	HGLRC Rc = Real.wglCreateContext(Dc);
	if (Rc)
		s_Contexts[Rc] = FContext();
	return Rc;
}
BOOL APIENTRY wglMakeCurrent(HDC Dc, HGLRC Rc)
{
	if (Rc && CallFails("wglMakeCurrent"))
	{
		SetLastError(ERROR_INVALID_OPERATION);
		return FALSE;
	}
	return Real.wglMakeCurrent(Dc, Rc);
}
BOOL APIENTRY wglDeleteContext(HGLRC Rc)
{
	if (CallFails("wglDeleteContext"))
	{
		SetLastError(ERROR_BUSY);
		return FALSE;
	}
	const BOOL Ok = Real.wglDeleteContext(Rc);
	if (Ok)
		s_Contexts.erase(Rc);
	return Ok;
}
BOOL APIENTRY wglShareLists(HGLRC Rc1, HGLRC Rc2)
{
	if (CallFails("wglShareLists"))
	{
		SetLastError(ERROR_BUSY);
		return FALSE;
	}
	const BOOL Ok = Real.wglShareLists(Rc1, Rc2);
	if (Ok)
		s_Contexts[Rc2].Group = s_Contexts[Rc1].Group;
	return Ok;
}

// The pixel-format functions GDI32 reaches through this module.
int APIENTRY ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("ChoosePixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	return Real.ChoosePixelFormat(Dc, Pfd);
}
int APIENTRY DescribePixelFormat(HDC Dc, int Format, UINT Bytes, PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("DescribePixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	return Real.DescribePixelFormat(Dc, Format, Bytes, Pfd);
}
BOOL APIENTRY SetPixelFormat(HDC Dc, int Format, const PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("SetPixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return FALSE;
	}
	return Real.SetPixelFormat(Dc, Format, Pfd);
}
BOOL APIENTRY SwapBuffers(HDC Dc)
{
	const int Call = ++s_SwapCalls;
	const DriverProfile& P = s_Profile;
	if (P.FailSwapFrom > 0 && Call >= P.FailSwapFrom && (P.FailSwapCount < 0 || Call < P.FailSwapFrom + P.FailSwapCount))
		return FALSE;
	const BOOL Ok = Real.SwapBuffers(Dc);
	if (Ok)
		++s_Swaps[WindowFromDC(Dc)];
	return Ok;
}

BOOL APIENTRY wglSwapIntervalEXT(int Interval)
{
	const BOOL Ok = Real.wglSwapIntervalEXT(Interval);
	if (Ok)
		s_SwapIntervals.push_back(Interval);
	return Ok;
}

const char* APIENTRY wglGetExtensionsStringARB(HDC Dc)
{
	return ComposeWGL(Real.wglGetExtensionsStringARB ? Real.wglGetExtensionsStringARB(Dc) : nullptr);
}

bool NamesSamples(const int* A)
{
	for (; A && A[0]; A += 2)
		if ((A[0] == WGL_SAMPLE_BUFFERS_ARB || A[0] == WGL_SAMPLES_ARB) && A[1] != 0)
			return true;
	return false;
}

int FormatSamples(HDC Dc, int Format)
{
	const int Attribute = WGL_SAMPLES_ARB;
	int Samples = 0;
	if (!Real.wglGetPixelFormatAttribivARB || !Real.wglGetPixelFormatAttribivARB(Dc, Format, 0, 1, &Attribute, &Samples))
		return 0;
	return Samples;
}

// Without WGL_ARB_multisample the multisampled formats are not offered.
BOOL APIENTRY wglChoosePixelFormatARB(HDC Dc, const int* IAttribs, const FLOAT* FAttribs, UINT MaxFormats, int* Formats, UINT* NumFormats)
{
	if (CallFails("wglChoosePixelFormatARB"))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if (HasWGLExtension("WGL_ARB_multisample") || !Formats || !NumFormats)
		return Real.wglChoosePixelFormatARB(Dc, IAttribs, FAttribs, MaxFormats, Formats, NumFormats);
	if (NamesSamples(IAttribs))
	{
		*NumFormats = 0;
		return TRUE;
	}
	std::vector<int> All(1024);
	UINT Count = 0;
	if (!Real.wglChoosePixelFormatARB(Dc, IAttribs, FAttribs, UINT(All.size()), All.data(), &Count))
		return FALSE;
	UINT Out = 0;
	for (UINT i = 0; i < Count && i < All.size() && Out < MaxFormats; ++i)
		if (FormatSamples(Dc, All[i]) == 0)
			Formats[Out++] = All[i];
	*NumFormats = Out;
	return TRUE;
}
BOOL APIENTRY wglGetPixelFormatAttribivARB(HDC Dc, int Format, int Layer, UINT Count, const int* Attributes, int* Values)
{
	if (CallFails("wglGetPixelFormatAttribivARB"))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	return Real.wglGetPixelFormatAttribivARB(Dc, Format, Layer, Count, Attributes, Values);
}

}} // namespace Fallbacks::Hooks

/*-----------------------------------------------------------------------------
	wglGetProcAddress: NULL for a refused name and for an extension function
	the profile does not offer (or the system lacks and the shim does not
	emulate); the shim's own entry point for the other functions of the
	list, so that they are hooked and traced; the system's answer for any
	other name.
-----------------------------------------------------------------------------*/

namespace Fallbacks { namespace Hooks
{
PROC APIENTRY wglGetProcAddress(LPCSTR Name)
{
	if (!Name)
		return nullptr;
	if (ProcRefused(Name))
		return nullptr;
	const int Id = FindFunction(Name);
	PROC System = Real.wglGetProcAddress(Name);
	if (Id < 0)
		return System;
	const FnInfo& F = Functions[Id];
	void** Slots = (void**)&Real;
	if (F.Module == Mod_EXT)
	{
		if (*F.Extension && !HasGLExtension(F.Extension))
			return nullptr;
		// A function the system lacks is offered only where it is emulated.
		const bool Emulated = (!strcmp(F.Extension, "GL_EXT_paletted_texture") && s_EmuPaletted) ||
		                      (!strcmp(F.Extension, "GL_ATI_pn_triangles") && s_EmuPNTriangles);
		if (!System && !Emulated)
			return nullptr;
		if (System)
			Slots[Id] = (void*)System;
	}
	else if (F.Module == Mod_WEXT)
	{
		const bool Offered = HasWGLExtension(F.Extension) ||
		                     (s_Profile.SwapControlProcWithoutWord && !strcmp(F.Extension, "WGL_EXT_swap_control"));
		if (!Offered || !System)
			return nullptr;
		Slots[Id] = (void*)System;
	}
	else
		return System;
	return (PROC)ShimEntries[Id];
}
}}

/*-----------------------------------------------------------------------------
	The entry points, named Shim_<name> and exported under <name> (the
	.def): each records the call when the trace is on, then calls the hook
	of its name where there is one, the system's function otherwise. The
	name is parenthesised: no argument-dependent lookup (Windows declares
	the WGL and GDI names globally), so the hook or the fallback is found.
-----------------------------------------------------------------------------*/
namespace Fallbacks { namespace Hooks
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	extern "C" Ret APIENTRY Shim_##Name Params \
	{ \
		if (s_TraceFlags) \
			Tracer{ Fn_##Name } Args; \
		return (Name) Args; \
	}
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
}}

namespace
{
void* const ShimEntries[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) (void*)&Fallbacks::Hooks::Shim_##Name,
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};
}

/*-----------------------------------------------------------------------------
	Control exports for the tests' control.
-----------------------------------------------------------------------------*/

// Reads KV_GL_PROFILE again; false when the text does not parse.
extern "C" BOOL WINAPI KvShimReadProfile()
{
	return ReadProfile();
}

// The system's own function for a name (no profile rules): GL 1.1 and WGL
// names from its exports, the rest from its wglGetProcAddress.
extern "C" void* WINAPI KvShimSystemProc(const char* Name)
{
	if (!s_System || !Name)
		return nullptr;
	if (void* P = (void*)GetProcAddress(s_System, Name))
		return P;
	return Real.wglGetProcAddress ? (void*)Real.wglGetProcAddress(Name) : nullptr;
}

extern "C" void WINAPI KvShimSetTraceFlags(unsigned Flags) { s_TraceFlags = Flags & Platform::TraceAll; }
extern "C" unsigned WINAPI KvShimTraceFlags() { return s_TraceFlags; }
extern "C" void WINAPI KvShimClearTrace()
{
	s_Lines.clear();
	memset(s_Counts, 0, sizeof(s_Counts));
}
// The lines (the test programs and the shim share one C++ library build).
extern "C" const std::vector<std::string>* WINAPI KvShimTraceLines() { return &s_Lines; }
// The count of the Index-th function of the list and its name; false past the end.
extern "C" BOOL WINAPI KvShimCallCount(int Index, const char** Name, uint64_t* Count)
{
	if (Index < 0 || Index >= Fn_Count)
		return FALSE;
	*Name = Functions[Index].Name;
	*Count = s_Counts[Index];
	return TRUE;
}
extern "C" int WINAPI KvShimSwapCount(HWND Window)
{
	auto It = s_Swaps.find(Window);
	return It == s_Swaps.end() ? 0 : It->second;
}
extern "C" const std::vector<int>* WINAPI KvShimSwapIntervals() { return &s_SwapIntervals; }
// Between tests: no trace, nothing recorded.
extern "C" void WINAPI KvShimResetTrace()
{
	s_TraceFlags = 0;
	KvShimClearTrace();
	s_Swaps.clear();
	s_SwapIntervals.clear();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID)
{
	if (Reason == DLL_PROCESS_ATTACH)
	{
		s_Self = Instance;
		if (!ReadProfile())
			return FALSE;
		// A profile without OpenGL: the library does not load.
		if (s_Profile.NoOpenGL)
			return FALSE;
		if (!LoadSystem())
		{
			fprintf(stderr, "opengl32 shim: could not load the system's opengl32.dll\n");
			return FALSE;
		}
	}
	return TRUE;
}
