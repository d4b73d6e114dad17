/*=============================================================================
	ProfileGL.h: the GL-level behaviour of a driver profile, shared by the
	Linux layer and the Windows test programs' opengl32.dll (WinShim): the
	function list, the profile's state (extension string, emulated
	extensions, broken paths, failing calls), and the GL hooks that apply
	it. Each side gives the few things tied to its own context system
	(the functions under the hooks, the current context, when the system's
	extension string is known).
=============================================================================*/
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GLDefs.h"
#include "PlatformControl.h"
#include "GLFunctions.inl"

namespace Platform { namespace Detail {

/*-----------------------------------------------------------------------------
	The function list.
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
	const char* Kinds;    // one trace letter per parameter
	void*       Wrapper;  // the side's entry point
};
extern const FnInfo Functions[Fn_Count];
int FindFunction(const char* Name);  // -1 when not in the list (or an ordinal)

// The functions under the hooks, one per row of the list.
struct FnTable
{
#define KV_FN(Module, Ext, Hook, Ret, Name, Params, Args, Kinds) Ret (APIENTRY* Name) Params;
	KV_GL_FUNCTIONS(KV_FN)
#undef KV_FN
};
extern FnTable& Driver;  // given by the side

/*-----------------------------------------------------------------------------
	Profile-derived state.
-----------------------------------------------------------------------------*/

extern std::string g_GLExtensions;  // what glGetString answers
extern std::set<std::string> g_GLExtSet;
extern bool g_EmuPaletted, g_EmuPNTriangles, g_EmuFilterHint;
// The profile's broken paths, one bit per BrokenPathNames entry.
enum BrokenPath
{
	Broken_Combine = 1 << 0, Broken_Combine3 = 1 << 1, Broken_Combine4 = 1 << 2, Broken_Palette = 1 << 3,
	Broken_S3TC = 1 << 4, Broken_VP = 1 << 5, Broken_FP = 1 << 6, Broken_MultiDraw = 1 << 7, Broken_CVA = 1 << 8,
};
extern unsigned g_Broken;
extern int g_SwapCalls;     // since the profile was set
extern int g_ProgramLoads;  // since the profile was set

std::vector<std::string> Words(const std::string& S);
// Base words minus hidden plus extra, in order, without duplicates.
std::string Compose(const std::vector<std::string>& Base, const std::vector<std::string>& Hide,
                    const std::vector<std::string>& Extra, std::set<std::string>& Set);

// Makes the profile current: counters and first calls restart, broken paths
// follow it (the extension string is the side's to rebuild).
void SetProfileState(const DriverProfile& Profile);
// The GL extension string and the emulated extensions, from the system's
// own string.
void ComposeGLExtensions(const std::string& System);
// True when the profile makes this call of the named window-system function fail.
bool CallFails(const char* Name);
bool ProcRefused(const char* Name);

/*-----------------------------------------------------------------------------
	Per-context state of the hooks; the side's context types derive from it.
-----------------------------------------------------------------------------*/

struct ShareGroup
{
	struct Palette { uint8_t Rgba[256 * 4]; int Width = 0; GLenum Format = GL_RGBA; };
	std::map<GLuint, Palette> Palettes;  // by texture name
};

struct ContextState
{
	std::shared_ptr<ShareGroup> Group;
	bool ProgramErrorActive = false;
	int ProgramErrorPosition = -1;
	std::string ProgramErrorString;
	GLenum PendingError = GL_NO_ERROR;
	bool PNTrianglesEnabled = false;
	GLenum FilterHint = GL_DONT_CARE;
};

/*-----------------------------------------------------------------------------
	What each side gives.
-----------------------------------------------------------------------------*/

ContextState* CurrentState();  // null without a current context
// Makes sure the system's extension string has been read (the shim can
// only read it once a context is current).
void NeedExtensions();
// The array lock the locked-arrays break follows; null when there is none.
bool* ArraysLockedFlag();
// True where the system may implement the emulated extensions itself: their
// calls go to it unless the profile has them emulated.
extern const bool g_SystemMayImplement;
// The side's own changes to a query's answer, after the profile's limits.
void AdjustSystemQuery(GLenum P, GLint* V);
void AdjustSystemQuery(GLenum P, GLfloat* V);
void AdjustSystemQuery(GLenum P, GLdouble* V);

// While alive, GL calls are the layer's own (the Linux layer keeps their
// debug messages from the device).
struct InternalScope
{
	InternalScope();
	~InternalScope();
};

// Records E for the next glGetError unless an error is already pending.
void SetError(GLenum E);

/*-----------------------------------------------------------------------------
	The hooks.
-----------------------------------------------------------------------------*/

#define KV_PROFILE_HOOKS(X) \
	X(void, glGetIntegerv, (GLenum P, GLint* V)) \
	X(void, glGetFloatv, (GLenum P, GLfloat* V)) \
	X(void, glGetDoublev, (GLenum P, GLdouble* V)) \
	X(void, glGetBooleanv, (GLenum P, GLboolean* V)) \
	X(GLenum, glGetError, ()) \
	X(void, glEnable, (GLenum Cap)) \
	X(void, glDisable, (GLenum Cap)) \
	X(GLboolean, glIsEnabled, (GLenum Cap)) \
	X(void, glHint, (GLenum Target, GLenum Mode)) \
	X(void, glPNTrianglesiATI, (GLenum P, GLint V)) \
	X(void, glPNTrianglesfATI, (GLenum P, GLfloat V)) \
	X(void, glColorTableEXT, (GLenum Target, GLenum InternalFormat, GLsizei Width, GLenum Format, GLenum Type, const GLvoid* Table)) \
	X(void, glColorSubTableEXT, (GLenum Target, GLsizei Start, GLsizei Count, GLenum Format, GLenum Type, const GLvoid* Data)) \
	X(void, glGetColorTableEXT, (GLenum Target, GLenum Format, GLenum Type, GLvoid* Data)) \
	X(void, glGetColorTableParameterivEXT, (GLenum T, GLenum N, GLint* V)) \
	X(void, glGetColorTableParameterfvEXT, (GLenum T, GLenum N, GLfloat* V)) \
	X(void, glActiveTextureARB, (GLenum Texture)) \
	X(void, glClientActiveTextureARB, (GLenum Texture)) \
	X(void, glTexEnvi, (GLenum Target, GLenum Pname, GLint Param)) \
	X(void, glTexEnvf, (GLenum Target, GLenum Pname, GLfloat Param)) \
	X(void, glTexEnviv, (GLenum Target, GLenum Pname, const GLint* Params)) \
	X(void, glTexEnvfv, (GLenum Target, GLenum Pname, const GLfloat* Params)) \
	X(void, glCompressedTexImage2DARB, (GLenum Target, GLint Level, GLenum InternalFormat, GLsizei W, GLsizei H, GLint Border, GLsizei ImageSize, const GLvoid* Data)) \
	X(void, glTexImage2D, (GLenum Target, GLint Level, GLint InternalFormat, GLsizei W, GLsizei H, GLint Border, GLenum Format, GLenum Type, const GLvoid* Pixels)) \
	X(void, glTexSubImage2D, (GLenum Target, GLint Level, GLint XO, GLint YO, GLsizei W, GLsizei H, GLenum Format, GLenum Type, const GLvoid* Pixels)) \
	X(void, glDeleteTextures, (GLsizei N, const GLuint* T)) \
	X(void, glProgramStringARB, (GLenum Target, GLenum Format, GLsizei Len, const GLvoid* String)) \
	X(void, glLockArraysEXT, (GLint First, GLsizei Count)) \
	X(void, glUnlockArraysEXT, ()) \
	X(void, glDrawArrays, (GLenum Mode, GLint First, GLsizei Count)) \
	X(void, glMultiDrawArraysEXT, (GLenum Mode, const GLint* First, const GLsizei* Count, GLsizei PrimCount))

#define KV_PROFILE_HOOK_DECL(Ret, Name, Params) Ret APIENTRY Hook_##Name Params;
KV_PROFILE_HOOKS(KV_PROFILE_HOOK_DECL)
#undef KV_PROFILE_HOOK_DECL

}} // namespace Platform::Detail
