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

	The profile's state and its GL hooks are the Linux layer's own
	(Platform/Src/ProfileGL.cpp, compiled in here); this file keeps what
	belongs to WGL and to being opengl32.dll.
=============================================================================*/
#include "ProfileGL.h"
#include "TraceFormat.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Platform::DriverProfile;
using Platform::CurrentDriverProfile;
using namespace Platform::Detail;

namespace
{

/*-----------------------------------------------------------------------------
	The system's functions.
-----------------------------------------------------------------------------*/

// The system's functions. GL and WGL rows come from its exports, GDI rows
// from its wgl-prefixed exports (GDI32 calls those), EXT and WEXT rows from
// its wglGetProcAddress when the device asks for them.
FnTable Real;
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

bool s_HaveExtensions = false;
std::string s_SystemExtensions;
std::map<std::string, std::string> s_WGLStrings;  // by the system's string
std::set<std::string> s_WGLExtSet;
bool s_HaveWGL = false;

void RebuildGLExtensions()
{
	if (s_HaveExtensions)
		ComposeGLExtensions(s_SystemExtensions);
}

// The system's extension string, once a context is current.
void ReadSystemExtensions()
{
	if (s_HaveExtensions || !Real.wglGetCurrentContext || !Real.wglGetCurrentContext())
		return;
	const char* S = (const char*)Real.glGetString(GL_EXTENSIONS);
	if (!S)
		return;
	s_SystemExtensions = S;
	s_HaveExtensions = true;
	RebuildGLExtensions();
}

bool HasGLExtension(const char* Name)
{
	ReadSystemExtensions();
	return g_GLExtSet.count(Name) != 0;
}

const char* ComposeWGL(const char* System)
{
	if (!System)
		return nullptr;
	std::string& Out = s_WGLStrings[System];
	Out = Compose(Words(System), CurrentDriverProfile().HideWglExtensions, CurrentDriverProfile().ExtraWglExtensions, s_WGLExtSet);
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
	SetProfileState(P);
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

struct FContext : ContextState
{
	FContext() { Group = std::make_shared<ShareGroup>(); }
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
		s_Lines.push_back(FormatCall(Functions[Id].Name, Functions[Id].Kinds, V, int(sizeof...(A))));
	}
};

} // namespace

/*-----------------------------------------------------------------------------
	What the profile's hooks (ProfileGL.cpp) take from the shim.
-----------------------------------------------------------------------------*/

namespace Platform { namespace Detail {

const FnInfo Functions[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) { #Name, Mod_##Module, Ext, Kinds, nullptr },
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};

FnTable& Driver = Real;
ContextState* CurrentState() { return Current(); }
void NeedExtensions() { ReadSystemExtensions(); }
bool* ArraysLockedFlag()
{
	FContext* C = Current();
	return C ? &C->ArraysLocked : nullptr;
}
// The system may have paletted textures or PN triangles of its own.
const bool g_SystemMayImplement = true;
void AdjustSystemQuery(GLenum, GLint*) {}
void AdjustSystemQuery(GLenum, GLfloat*) {}
void AdjustSystemQuery(GLenum, GLdouble*) {}
InternalScope::InternalScope() {}
InternalScope::~InternalScope() {}

}} // namespace Platform::Detail

/*-----------------------------------------------------------------------------
	The system's function under every name of the list, as Hook_<name>.
	The profile's hooks are in Platform::Detail and the shim's own in a
	namespace inside it, so a name finds the shim's hook first, then the
	profile's, then the system's function.
-----------------------------------------------------------------------------*/

namespace Platform
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	Ret APIENTRY Hook_##Name Params { return Real.Name Args; }
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
}

/*-----------------------------------------------------------------------------
	Hooks: the shim's own implementation of the entry points it changes.
-----------------------------------------------------------------------------*/

namespace Platform { namespace Detail { namespace ShimHooks
{

const GLubyte* APIENTRY Hook_glGetString(GLenum Name)
{
	if (Name == GL_EXTENSIONS)
	{
		ReadSystemExtensions();
		if (s_HaveExtensions)
			return (const GLubyte*)g_GLExtensions.c_str();
	}
	FContext* C = Current();
	if (Name == GL_PROGRAM_ERROR_STRING_ARB && C && C->ProgramErrorActive)
		return (const GLubyte*)C->ProgramErrorString.c_str();
	return Real.glGetString(Name);
}

/*-----------------------------------------------------------------------------
	WGL: lookups, failures, share groups.
-----------------------------------------------------------------------------*/

PROC APIENTRY Hook_wglGetProcAddress(LPCSTR Name);

HGLRC APIENTRY Hook_wglCreateContext(HDC Dc)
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
BOOL APIENTRY Hook_wglMakeCurrent(HDC Dc, HGLRC Rc)
{
	if (Rc && CallFails("wglMakeCurrent"))
	{
		SetLastError(ERROR_INVALID_OPERATION);
		return FALSE;
	}
	return Real.wglMakeCurrent(Dc, Rc);
}
BOOL APIENTRY Hook_wglDeleteContext(HGLRC Rc)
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
BOOL APIENTRY Hook_wglShareLists(HGLRC Rc1, HGLRC Rc2)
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
int APIENTRY Hook_ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("ChoosePixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	return Real.ChoosePixelFormat(Dc, Pfd);
}
int APIENTRY Hook_DescribePixelFormat(HDC Dc, int Format, UINT Bytes, PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("DescribePixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return 0;
	}
	return Real.DescribePixelFormat(Dc, Format, Bytes, Pfd);
}
BOOL APIENTRY Hook_SetPixelFormat(HDC Dc, int Format, const PIXELFORMATDESCRIPTOR* Pfd)
{
	if (CallFails("SetPixelFormat"))
	{
		SetLastError(ERROR_INVALID_PIXEL_FORMAT);
		return FALSE;
	}
	return Real.SetPixelFormat(Dc, Format, Pfd);
}
BOOL APIENTRY Hook_SwapBuffers(HDC Dc)
{
	const int Call = ++g_SwapCalls;
	const DriverProfile& P = CurrentDriverProfile();
	if (P.FailSwapFrom > 0 && Call >= P.FailSwapFrom && (P.FailSwapCount < 0 || Call < P.FailSwapFrom + P.FailSwapCount))
		return FALSE;
	const BOOL Ok = Real.SwapBuffers(Dc);
	if (Ok)
		++s_Swaps[WindowFromDC(Dc)];
	return Ok;
}

BOOL APIENTRY Hook_wglSwapIntervalEXT(int Interval)
{
	const BOOL Ok = Real.wglSwapIntervalEXT(Interval);
	if (Ok)
		s_SwapIntervals.push_back(Interval);
	return Ok;
}

const char* APIENTRY Hook_wglGetExtensionsStringARB(HDC Dc)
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
BOOL APIENTRY Hook_wglChoosePixelFormatARB(HDC Dc, const int* IAttribs, const FLOAT* FAttribs, UINT MaxFormats, int* Formats, UINT* NumFormats)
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
BOOL APIENTRY Hook_wglGetPixelFormatAttribivARB(HDC Dc, int Format, int Layer, UINT Count, const int* Attributes, int* Values)
{
	if (CallFails("wglGetPixelFormatAttribivARB"))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	return Real.wglGetPixelFormatAttribivARB(Dc, Format, Layer, Count, Attributes, Values);
}

}}} // namespace Platform::Detail::ShimHooks

/*-----------------------------------------------------------------------------
	wglGetProcAddress: NULL for a refused name and for an extension function
	the profile does not offer (or the system lacks and the shim does not
	emulate); the shim's own entry point for the other functions of the
	list, so that they are hooked and traced; the system's answer for any
	other name.
-----------------------------------------------------------------------------*/

namespace Platform { namespace Detail { namespace ShimHooks
{
PROC APIENTRY Hook_wglGetProcAddress(LPCSTR Name)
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
		const bool Emulated = (!strcmp(F.Extension, "GL_EXT_paletted_texture") && g_EmuPaletted) ||
		                      (!strcmp(F.Extension, "GL_ATI_pn_triangles") && g_EmuPNTriangles);
		if (!System && !Emulated)
			return nullptr;
		if (System)
			Slots[Id] = (void*)System;
	}
	else if (F.Module == Mod_WEXT)
	{
		const bool Offered = HasWGLExtension(F.Extension) ||
		                     (CurrentDriverProfile().SwapControlProcWithoutWord && !strcmp(F.Extension, "WGL_EXT_swap_control"));
		if (!Offered || !System)
			return nullptr;
		Slots[Id] = (void*)System;
	}
	else
		return System;
	return (PROC)ShimEntries[Id];
}
}}}

/*-----------------------------------------------------------------------------
	The entry points, named Shim_<name> and exported under <name> (the
	.def): each records the call when the trace is on, then calls the hook
	of its name where there is one, the system's function otherwise. The
	name is parenthesised: no argument-dependent lookup (Windows declares
	the WGL and GDI names globally), so the hook or the fallback is found.
-----------------------------------------------------------------------------*/
namespace Platform { namespace Detail { namespace ShimHooks
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) \
	extern "C" Ret APIENTRY Shim_##Name Params \
	{ \
		if (s_TraceFlags) \
			Tracer{ Fn_##Name } Args; \
		return (Hook_##Name) Args; \
	}
KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
}}}

namespace
{
void* const ShimEntries[Fn_Count] = {
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) (void*)&Platform::Detail::ShimHooks::Shim_##Name,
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
		if (CurrentDriverProfile().NoOpenGL)
			return FALSE;
		if (!LoadSystem())
		{
			fprintf(stderr, "opengl32 shim: could not load the system's opengl32.dll\n");
			return FALSE;
		}
	}
	return TRUE;
}
