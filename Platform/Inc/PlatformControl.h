/*=============================================================================
	PlatformControl.h: the control interface of the Linux platform layer for
	tests, benchmarks and the player: driver profiles, the GL call trace,
	debugger output, KHR_debug messages, the simulated display and gamma
	ramp, and the frames windows keep at SwapBuffers.

	The device never includes this file. The Windows build of the tests has
	its own implementation over the real system (Tests/WinControl): frames,
	GL lookups, debugger output, KHR_debug messages, and the driver profiles
	that the test programs' opengl32.dll (WinShim) can give; the rest exists
	only here (see Tests/Fixture/LinuxLayer.h).
=============================================================================*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SystemWin32.h"
#include "GLDefs.h"

// The control interface is exported from libPlatform.so.
#ifndef _WIN32
#pragma GCC visibility push(default)
#endif

namespace Platform
{

/*-----------------------------------------------------------------------------
	Driver profiles.
-----------------------------------------------------------------------------*/

// A display mode of the simulated display. In a refusal, 0 matches any value.
struct DisplayMode
{
	int Width = 0;
	int Height = 0;
	int Bits = 0;
	int Rate = 0;
	bool operator==(const DisplayMode& O) const
	{
		return Width == O.Width && Height == O.Height && Bits == O.Bits && Rate == O.Rate;
	}
};

// A program text the driver rejects. glProgramStringARB fails for the text
// when it contains Match (an empty Match matches every text) and, when
// LoadIndex is not 0, only for the LoadIndex-th glProgramStringARB call
// (1-based, counted since the profile was set). The text is not handed to
// the driver; GL_PROGRAM_ERROR_POSITION_ARB then reads ErrorPosition,
// GL_PROGRAM_ERROR_STRING_ARB reads ErrorString, and the next glGetError
// answers GL_INVALID_OPERATION (without a KHR_debug message).
struct ProgramRejection
{
	std::string Match;
	int LoadIndex = 0;
	int ErrorPosition = 0;
	std::string ErrorString = "rejected by driver profile";
};

struct DriverProfile
{
	std::string Name = "mesa";

	// GL extension string: names removed (their entry points are refused too)
	// and names added. Added names the layer emulates are
	// GL_EXT_paletted_texture, GL_ATI_pn_triangles and
	// GL_NV_multisample_filter_hint; other added names are listed only.
	std::vector<std::string> HideExtensions;
	std::vector<std::string> ExtraExtensions;
	// When UseCustomExtensions is set, glGetString(GL_EXTENSIONS) answers
	// CustomExtensions word for word (for extension-matching tests); the
	// entry points offered follow the names it contains.
	bool UseCustomExtensions = false;
	std::string CustomExtensions;

	// WGL extension string (wglGetExtensionsStringARB): hidden and extra names.
	// Hiding WGL_ARB_pixel_format or WGL_EXT_swap_control refuses their entry
	// points; hiding WGL_ARB_multisample removes the multisampled formats.
	std::vector<std::string> HideWglExtensions;
	std::vector<std::string> ExtraWglExtensions;

	// Limits the driver reports; 0 keeps Mesa's answer, otherwise the answer
	// is min(Mesa, limit).
	int TextureUnits = 0;     // GL_MAX_TEXTURE_UNITS(_ARB)
	int MaxTextureSize = 0;   // GL_MAX_TEXTURE_SIZE
	float MaxAnisotropy = 0;  // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT

	// Entry-point names that GetProcAddress and wglGetProcAddress refuse.
	std::vector<std::string> RefuseProcs;

	std::vector<ProgramRejection> RejectPrograms;

	// SwapBuffers calls that fail, 1-based and counted since the profile was
	// set: calls FailSwapFrom .. FailSwapFrom + FailSwapCount - 1, or every
	// call from FailSwapFrom on when FailSwapCount is negative. 0 = none.
	int FailSwapFrom = 0;
	int FailSwapCount = 1;

	bool FailGetGamma = false;
	bool FailSetGamma = false;

	// LoadLibraryA("OpenGL32.dll") returns NULL.
	bool NoOpenGL = false;

	// ChangeDisplaySettingsA refuses (DISP_CHANGE_FAILED) these modes and any
	// request that names one of these refresh rates.
	std::vector<DisplayMode> RefuseModes;
	std::vector<int> RefuseRates;

	// LoadLibraryA("GDI32.dll") returns NULL.
	bool NoGDI = false;

	// Window-system calls that fail as the system reports failure (NULL, 0
	// or FALSE, with a last error): every call of the names in FailCalls,
	// and only the first call (since the profile was set) of the names in
	// FailFirstCalls. Names: GetDC, ChoosePixelFormat, SetPixelFormat,
	// DescribePixelFormat, wglCreateContext, wglMakeCurrent (making a
	// context current; releasing always works), wglDeleteContext,
	// wglShareLists, wglChoosePixelFormatARB, wglGetPixelFormatAttribivARB,
	// RegisterClassA, CreateWindowExA.
	std::vector<std::string> FailCalls;
	std::vector<std::string> FailFirstCalls;

	// wglGetProcAddress("wglSwapIntervalEXT") answers even though the WGL
	// string lacks WGL_EXT_swap_control.
	bool SwapControlProcWithoutWord = false;

	// Drawing paths the driver offers but draws wrong (names in
	// BrokenPathNames): the calls are accepted and the pixels come out wrong.
	std::vector<std::string> BrokenPaths;
	bool Breaks(const std::string& Path) const
	{
		for (const std::string& B : BrokenPaths)
			if (B == Path)
				return true;
		return false;
	}
};

// What each broken path does:
//   combine    texture-environment combine source 1 (RGB) reads the constant
//              colour (black) whatever it is set to
//   combine3   GL_MODULATE_ADD_ATI combines as GL_MODULATE
//   combine4   GL_COMBINE4_NV combines as GL_COMBINE (source 3 ignored)
//   palette    the emulated colour table is shifted: index i reads entry i + 1
//   s3tc       compressed S3TC images are garbled (texel indices swapped)
//   vp         vertex programs write black as the colour
//   fp         fragment programs write black
//   multidraw  glMultiDrawArraysEXT leaves out its last primitive
//   cva        while arrays are locked, glDrawArrays leaves out the first vertex
extern const char* const BrokenPathNames[9];

// The built-in profiles: "mesa" (what Mesa offers) and "full" (adds the
// emulated extensions so every device path can run). Returns false for an
// unknown name.
bool BuiltinProfile(const std::string& Name, DriverProfile& Out);

// Parses NAME[,override...] as given to the player's --driver. Overrides:
//   +EXT / -EXT        add / hide a GL extension (a name starting "WGL_"
//                      goes to the WGL string instead)
//   units=N            maximum texture units
//   maxtex=N           maximum texture size
//   aniso=F            maximum anisotropy
//   refuse=PROC        refuse an entry point in both lookups
//   nogl               no OpenGL library
//   failswap=N         the N-th SwapBuffers call fails;
//   failswap=N-M       calls N to M fail; failswap=N+ every call from N fails
//   failgamma          Get and SetDeviceGammaRamp fail
//   failgetgamma / failsetgamma   only one of them fails
//   refusemode=WxH[xB] refuse a display mode (any rate; any depth without B)
//   refuserate=HZ      refuse a refresh rate
//   rejectprog=TEXT@POS  reject program texts containing TEXT at POS;
//   rejectprog=#N@POS    reject the N-th program load at POS
//   nogdi              no GDI32 library
//   fail=CALL          every call of a window-system function fails
//   failfirst=CALL     its first call fails
//   noswapword         WGL_EXT_swap_control left out of the WGL string while
//                      wglSwapIntervalEXT is still offered
//   break=PATH         a path drawn wrong (BrokenPathNames)
//   ext=A B C          custom GL extension string (must be the last override;
//                      the rest of the text, commas included, is the string)
// Returns false with a message for an unknown name or override.
bool ParseDriverProfile(const std::string& Text, DriverProfile& Out, std::string& Error);

// Makes the profile current. Live contexts see it at once (the extension
// string is rebuilt, lookups and limits follow it); swap and program-load
// counters restart.
void SetDriverProfile(const DriverProfile& Profile);
const DriverProfile& CurrentDriverProfile();
#ifdef _WIN32
// Windows: whether the test programs' opengl32.dll (WinShim) can give the
// profile; otherwise Why names the control the profile needs and the word
// the shim cannot give.
bool ProfileGivenHere(const DriverProfile& Profile, std::string& Why);
#endif

// Resets the whole layer between tests: destroys every window, class and
// context, restores profile "mesa", the default display and the identity
// gamma ramp, and clears trace, debugger output and debug messages.
void ResetForTest();

/*-----------------------------------------------------------------------------
	GL call trace.
-----------------------------------------------------------------------------*/

// What the exported GL/WGL/GDI functions record. Off costs one predictable
// branch per call.
enum TraceFlags : unsigned
{
	TraceOff    = 0,
	TraceCount  = 1,  // per-name call counts
	TraceRecord = 2,  // one text line per call (implies counts)
	TraceAll    = 3,
	// With TraceRecord: numbers written to round-trip (%.17g), the values
	// behind pointer arguments whose length the call tells ("{1, 0, 0, 1}"
	// for glColor4fv, 16 for a matrix, the firsts and counts of a multi-draw,
	// the indices of glDrawElements), and after each draw call the drawn
	// vertices of every enabled client array:
	//   " arrays{GL_VERTEX_ARRAY 0 3 GL_FLOAT 12 0 4 <hex>; ...}"
	// (array, texture unit, size, type, bytes an element, first vertex,
	// vertex count, the elements packed, two hex digits a byte).
	TraceData   = 4,
};
void SetTraceFlags(unsigned Flags);
unsigned GetTraceFlags();

// Lines read like C calls: "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)".
// Enums are named (the first name GLDefs.h gives a value), bitmasks of
// glClear as "GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT", other integers in
// decimal, floats with %g, GLboolean as GL_TRUE/GL_FALSE, strings quoted,
// pointers and handles as "<ptr>" (or "NULL").
const std::vector<std::string>& TraceLines();
void ClearTrace();  // lines and counts
// The value of a GL enum name as the trace writes it ("GL_TEXTURE_2D",
// also "GL_ZERO", "GL_ONE", "GL_NONE", "GL_TRUE", "GL_FALSE" and the
// primitive modes); false for a name it does not know.
bool TraceEnumValue(const std::string& Name, uint32_t& Value);

uint64_t CallCount(const std::string& Name);
uint64_t TotalCallCount();
std::vector<std::pair<std::string, uint64_t>> CallCounts();  // non-zero counts

// The driver's own function for a GL name (no wrapper, no trace, no profile
// rules), for benchmarks. Needs the layer's display (any LoadLibraryA of
// "OpenGL32.dll" sets it up). NULL when Mesa has no such function.
void* DriverProcAddress(const char* Name);

/*-----------------------------------------------------------------------------
	Debugger output (OutputDebugStringA).
-----------------------------------------------------------------------------*/

// Every call's text, split at line feeds; a call's text is a line of its own
// whether or not it ends with a line feed.
const std::vector<std::string>& DebuggerLines();
void ClearDebuggerOutput();
void SetDebuggerEcho(bool EchoToStderr);

/*-----------------------------------------------------------------------------
	KHR_debug messages of every context the layer creates (debug context,
	synchronous output). The layer's own set-up calls are not recorded.
-----------------------------------------------------------------------------*/

struct DebugMessage
{
	GLenum Source = 0;
	GLenum Type = 0;
	GLenum Severity = 0;
	GLuint Id = 0;
	std::string Text;
	bool IsError() const { return Type == GL_DEBUG_TYPE_ERROR; }
};
const std::vector<DebugMessage>& DebugMessages();
std::vector<DebugMessage> DebugErrors();
void ClearDebugMessages();
// Called for every recorded message (e.g. to fail a test at the call).
void SetDebugMessageHandler(std::function<void(const DebugMessage&)> Handler);
std::string DebugEnumName(GLenum Value);  // "GL_DEBUG_TYPE_ERROR", ...
#ifdef _WIN32
// Windows: turns the driver's debug output on for the current context
// (the Linux layer does it for every context it creates).
bool EnableDebugOutput();
#endif

/*-----------------------------------------------------------------------------
	Simulated display.
-----------------------------------------------------------------------------*/

// Default list: 640x480, 800x600, 1024x768, 1152x864, 1280x720, 1280x1024,
// 1600x1200, 1920x1080, each at 16 and 32 bits and 60, 75 and 85 Hz
// (enumerated by depth, then size, then rate). Desktop: 1920x1080x32, 60 Hz.
std::vector<DisplayMode> DefaultDisplayModes();
const std::vector<DisplayMode>& DisplayModes();
void SetDisplayModes(const std::vector<DisplayMode>& Modes);
DisplayMode DesktopDisplayMode();
void SetDesktopDisplayMode(const DisplayMode& Mode);  // also the current mode
DisplayMode CurrentDisplayMode();

// One ChangeDisplaySettingsA call.
struct DisplayChange
{
	bool Reset = false;       // null record: back to the desktop mode
	DisplayMode Requested;    // fields as passed (0 when not flagged)
	DWORD Fields = 0;
	DWORD Flags = 0;
	LONG Result = 0;
	DisplayMode Resulting;    // the current mode afterwards
};
const std::vector<DisplayChange>& DisplayChanges();
void ClearDisplayChanges();

/*-----------------------------------------------------------------------------
	Gamma ramp (one for the display; every DC reads and writes it).
-----------------------------------------------------------------------------*/

struct GammaRamp
{
	WORD Red[256];
	WORD Green[256];
	WORD Blue[256];
};
GammaRamp IdentityGammaRamp();  // entry i = i * 257
GammaRamp CurrentGammaRamp();
void SetCurrentGammaRamp(const GammaRamp& Ramp);  // test hook, not recorded
const std::vector<GammaRamp>& GammaRampHistory(); // successful SetDeviceGammaRamp calls
int GammaGetCalls();
int GammaSetCalls();

/*-----------------------------------------------------------------------------
	Window frames.
-----------------------------------------------------------------------------*/

// A frame as SwapBuffers kept it: RGBA8 (alpha 255 for formats without
// alpha), rows top first, Width * 4 bytes per row.
struct Frame
{
	int Width = 0;
	int Height = 0;
	std::vector<uint8_t> Pixels;
	const uint8_t* Pixel(int X, int Y) const { return &Pixels[(size_t(Y) * Width + X) * 4]; }
};

// Reads the window's last kept frame (resolved, multisampling included).
// False when the window is unknown or has not swapped yet. The pixels are
// read back only here, never at SwapBuffers.
bool GetWindowFrame(HWND Window, Frame& Out);
// The frame with the current gamma ramp applied to red, green and blue.
void ApplyGammaRamp(Frame& InOut, const GammaRamp& Ramp);
// Successful SwapBuffers calls for the window (0 for unknown windows).
int SwapCount(HWND Window);
// wglSwapIntervalEXT values, in call order.
const std::vector<int>& SwapIntervals();

} // namespace Platform

#ifndef _WIN32
#pragma GCC visibility pop
#endif
