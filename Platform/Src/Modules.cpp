/*=============================================================================
	Modules.cpp: LoadLibraryA and the two lookups. "OpenGL32.dll" exports
	the GL 1.1 and WGL functions, "GDI32.dll" the pixel-format functions and
	SwapBuffers; extension functions come only from wglGetProcAddress, with
	a current context, as on Windows.
=============================================================================*/
#include "Internal.h"

#include <dlfcn.h>
#include <strings.h>

namespace Platform { namespace Detail {

// Module handles: small tagged values for the system modules the layer
// provides; anything else is a dlopen handle.
static const uintptr_t ProcessModule = 0x10 | 0x4;
static const uintptr_t OpenGLModule  = 0x20 | 0x4;
static const uintptr_t GdiModule     = 0x30 | 0x4;
static const uintptr_t UserModule    = 0x40 | 0x4;
static const uintptr_t KernelModule  = 0x50 | 0x4;
static int s_OpenGLRefs = 0, s_GdiRefs = 0;

void ResetModules()
{
	s_OpenGLRefs = s_GdiRefs = 0;
}

// "opengl32", "OpenGL32.DLL", "C:\\Windows\\System32\\opengl32.dll" all name
// the same module.
static bool ModuleNameIs(LPCSTR Name, const char* Base)
{
	std::string S(Name);
	const size_t Slash = S.find_last_of("\\/");
	if (Slash != std::string::npos)
		S = S.substr(Slash + 1);
	if (S.size() > 4 && strcasecmp(S.c_str() + S.size() - 4, ".dll") == 0)
		S.resize(S.size() - 4);
	return strcasecmp(S.c_str(), Base) == 0;
}

static uintptr_t SystemModule(LPCSTR Name)
{
	if (ModuleNameIs(Name, "opengl32")) return OpenGLModule;
	if (ModuleNameIs(Name, "gdi32")) return GdiModule;
	if (ModuleNameIs(Name, "user32")) return UserModule;
	if (ModuleNameIs(Name, "kernel32")) return KernelModule;
	return 0;
}

}} // namespace Platform::Detail

using namespace Platform;
using namespace Platform::Detail;

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR Name)
{
	if (!Name || !*Name)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	const uintptr_t System = SystemModule(Name);
	if (System == OpenGLModule)
	{
		if (CurrentDriverProfile().NoOpenGL || !EnsureDisplay())
		{
			SetLastError(ERROR_MOD_NOT_FOUND);
			return nullptr;
		}
		++s_OpenGLRefs;
	}
	else if (System == GdiModule)
	{
		if (CurrentDriverProfile().NoGDI)
		{
			SetLastError(ERROR_MOD_NOT_FOUND);
			return nullptr;
		}
		++s_GdiRefs;
	}
	if (System)
		return (HMODULE)System;
	void* Handle = dlopen(Name, RTLD_NOW | RTLD_LOCAL);
	if (!Handle)
		SetLastError(ERROR_MOD_NOT_FOUND);
	return (HMODULE)Handle;
}

BOOL WINAPI FreeLibrary(HMODULE Module)
{
	const uintptr_t V = uintptr_t(Module);
	if (V == OpenGLModule) { if (s_OpenGLRefs <= 0) return FALSE; --s_OpenGLRefs; return TRUE; }
	if (V == GdiModule) { if (s_GdiRefs <= 0) return FALSE; --s_GdiRefs; return TRUE; }
	if (V == ProcessModule || V == UserModule || V == KernelModule) return TRUE;
	return Module && dlclose(Module) == 0;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR Name)
{
	if (!Name)
		return (HMODULE)ProcessModule;
	const uintptr_t System = SystemModule(Name);
	if (System == OpenGLModule) return s_OpenGLRefs ? (HMODULE)OpenGLModule : nullptr;
	if (System == GdiModule) return (HMODULE)GdiModule;  // always mapped in a GUI process
	if (System) return (HMODULE)System;
	void* Handle = dlopen(Name, RTLD_NOW | RTLD_NOLOAD);
	if (Handle)
		dlclose(Handle);
	else
		SetLastError(ERROR_MOD_NOT_FOUND);
	return (HMODULE)Handle;
}

FARPROC WINAPI GetProcAddress(HMODULE Module, LPCSTR Name)
{
	const uintptr_t V = uintptr_t(Module);
	if (!Module || !Name || uintptr_t(Name) < 0x10000)  // no lookups by ordinal
	{
		SetLastError(ERROR_PROC_NOT_FOUND);
		return nullptr;
	}
	if (V == OpenGLModule || V == GdiModule)
	{
		const int Id = FindFunction(Name);
		const bool Exported = Id >= 0 && (V == OpenGLModule
			? (Functions[Id].Module == Mod_GL || Functions[Id].Module == Mod_WGL)
			: Functions[Id].Module == Mod_GDI);
		if (!Exported || ProcRefused(Name) || (V == OpenGLModule && !s_OpenGLRefs))
		{
			SetLastError(ERROR_PROC_NOT_FOUND);
			return nullptr;
		}
		return (FARPROC)Functions[Id].Wrapper;
	}
	if (V == ProcessModule || V == UserModule || V == KernelModule)
	{
		SetLastError(ERROR_PROC_NOT_FOUND);
		return nullptr;
	}
	void* Sym = dlsym(Module, Name);
	if (!Sym)
		SetLastError(ERROR_PROC_NOT_FOUND);
	return (FARPROC)Sym;
}

} // extern "C"

namespace Platform { namespace Detail {

// Extension functions only, with a context current; NULL for GL 1.1 names,
// for extensions the profile does not offer and for refused names.
PROC APIENTRY Hook_wglGetProcAddress(LPCSTR Name)
{
	if (!g_CurrentCtx || !Name)
		return nullptr;
	const int Id = FindFunction(Name);
	if (Id < 0 || ProcRefused(Name))
		return nullptr;
	const FnInfo& F = Functions[Id];
	if (F.Module == Mod_EXT)
	{
		if (*F.Extension && !g_GLExtSet.count(F.Extension))
			return nullptr;
		// A driver function Mesa lacks is offered only when the layer emulates it.
		const bool Emulated = std::string(F.Extension) == "GL_EXT_paletted_texture" || std::string(F.Extension) == "GL_ATI_pn_triangles";
		void* Driver = (void*)eglGetProcAddress(Name);
		if (!Driver && !Emulated)
			return nullptr;
		return (PROC)F.Wrapper;
	}
	if (F.Module == Mod_WEXT)
	{
		if (CurrentDriverProfile().SwapControlProcWithoutWord && std::string(F.Extension) == "WGL_EXT_swap_control")
			return (PROC)F.Wrapper;
		return g_WGLExtSet.count(F.Extension) ? (PROC)F.Wrapper : nullptr;
	}
	return nullptr;
}

}} // namespace Platform::Detail
