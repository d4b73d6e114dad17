/*=============================================================================
	Windows.cpp: window classes, windows and their DCs, the simulated display
	(modes, fullscreen changes, gamma ramp), debugger output, last error.
=============================================================================*/
#include "Internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Platform { namespace Detail {

// Simulates the Win32 window, display-mode, gamma and debugger-output calls in memory, with no
// real screen behind them. Window handles and DCs carry a window id, which FindWindow and
// WindowOfDC turn back into an entry of the window map; the extern "C" functions look the window
// up that way, change it and call its procedure directly. The display half keeps a desktop mode
// and a current mode and records mode changes and gamma ramps in lists. The Platform functions at
// the end read, replace or clear this shared state. ResetForTest puts it back to its start, with
// contexts reset before the windows.
static DWORD s_LastError = 0;

/*-----------------------------------------------------------------------------
	Window classes and windows. Handles are ids with a type tag in the low
	bits, never reused, so stale handles are recognised. Window 1 is the
	desktop.
-----------------------------------------------------------------------------*/

struct WindowClass
{
	// Own copy of the name, compared without regard to case. The name pointer inside Info is
	// cleared at registration.
	std::string Name;
	ATOM Atom = 0;
	WNDCLASSA Info = {};
};
static std::vector<WindowClass> s_Classes;
// Atoms are handed out upwards from here, so they fit in 16 bits and FindClass can tell them from
// string pointers.
static ATOM s_NextAtom = 0xC000;
// Ordered by id, and ids only grow, so a walk visits the desktop first, if it exists yet, and then
// the windows in order of creation. The map owns the windows.
static std::map<uintptr_t, std::unique_ptr<Window>> s_Windows;
// ResetWindows leaves this alone, so a handle from before a reset does not match a window made
// after it.
static uintptr_t s_NextWindowId = 2;

// The id sits above the four tag bits: window 2 has the handle 0x21 and the DC 0x22. FindWindow
// and WindowOfDC depend on this layout.
HWND WindowHandle(const Window* W) { return (HWND)(W->Id << 4 | 0x1); }
HDC WindowDC(const Window* W) { return (HDC)(W->Id << 4 | 0x2); }

// Makes the desktop on first use and refreshes its size on each call, so it follows mode changes.
// A pointer kept across a mode change shows the old size until the next call.
static Window* Desktop()
{
	auto& D = s_Windows[1];
	if (!D)
	{
		D = std::make_unique<Window>();
		D->Id = 1;
		D->ClassName = "#32769";
	}
	const DisplayMode M = CurrentDisplayMode();
	D->W = M.Width;
	D->H = M.Height;
	return D.get();
}

Window* FindWindow(HWND H)
{
	const uintptr_t V = uintptr_t(H);
	// A null handle has tag 0 and a DC has tag 2, so both stop here without a map lookup.
	if ((V & 0xF) != 0x1)
		return nullptr;
	// The desktop goes through Desktop() because it may not be in the map yet and its size may be
	// out of date.
	if (V >> 4 == 1)
		return Desktop();
	auto It = s_Windows.find(V >> 4);
	return It == s_Windows.end() ? nullptr : It->second.get();
}

Window* WindowOfDC(HDC H)
{
	const uintptr_t V = uintptr_t(H);
	if ((V & 0xF) != 0x2)
		return nullptr;
	// Swaps the DC tag for the window tag, 0x22 becoming 0x21, and lets FindWindow decide. A DC
	// therefore stops working as soon as its window is destroyed.
	return FindWindow((HWND)((V & ~uintptr_t(0xF)) | 0x1));
}

std::vector<Window*> AllWindows()
{
	std::vector<Window*> Out;
	for (auto& Entry : s_Windows)
		Out.push_back(Entry.second.get());
	return Out;
}

// Takes a name or an atom, as Win32 does: values below 0x10000 are atoms. A null name is looked up
// as atom 0. The result points into s_Classes, so registering or removing a class can invalidate
// it.
static WindowClass* FindClass(LPCSTR Name)
{
	for (WindowClass& C : s_Classes)
		if (uintptr_t(Name) < 0x10000 ? C.Atom == ATOM(uintptr_t(Name)) : (Name && strcasecmp(C.Name.c_str(), Name) == 0))
			return &C;
	return nullptr;
}

void ResetWindows()
{
	// Handles are gathered first because DestroyWindow erases from the map and runs window
	// procedures, either of which would upset a loop over s_Windows.
	std::vector<HWND> All;
	for (auto& Entry : s_Windows)
		if (Entry.first != 1)
			All.push_back(WindowHandle(Entry.second.get()));
	for (HWND H : All)
		DestroyWindow(H);
	// Removes the desktop as well, which DestroyWindow refuses to do. Desktop() makes it anew when
	// next asked.
	s_Windows.clear();
	s_Classes.clear();
}

/*-----------------------------------------------------------------------------
	Display and gamma.
-----------------------------------------------------------------------------*/

static std::vector<DisplayMode> s_Modes;
// Kept apart from s_Modes so that an empty list given to SetDisplayModes stays empty and is not
// replaced by the defaults.
static bool s_ModesSet = false;
// The mode that a change with no DEVMODE goes back to; s_Current is the mode in force.
static DisplayMode s_Desktop = { 1920, 1080, 32, 60 };
static DisplayMode s_Current = s_Desktop;
static std::vector<DisplayChange> s_Changes;
static GammaRamp s_Ramp = IdentityGammaRamp();
static std::vector<GammaRamp> s_RampHistory;
// Count calls, failed ones included, while s_RampHistory holds only ramps that were accepted.
static int s_GammaGets = 0, s_GammaSets = 0;

static const std::vector<DisplayMode>& Modes()
{
	if (!s_ModesSet)
	{
		s_Modes = DefaultDisplayModes();
		s_ModesSet = true;
	}
	return s_Modes;
}

void ResetDisplayAndGamma()
{
	// Clearing the flag is enough: Modes() overwrites the old list with the defaults on its next
	// call.
	s_ModesSet = false;
	s_Desktop = { 1920, 1080, 32, 60 };
	s_Current = s_Desktop;
	s_Changes.clear();
	s_Ramp = IdentityGammaRamp();
	s_RampHistory.clear();
	s_GammaGets = s_GammaSets = 0;
}

/*-----------------------------------------------------------------------------
	Debugger output.
-----------------------------------------------------------------------------*/

static std::vector<std::string> s_DebuggerLines;
// Read once at program start. SetDebuggerEcho can change it later, and ResetDebugOutput keeps it
// as it is.
static bool s_DebuggerEcho = getenv("KORVENNA_DEBUG_ECHO") != nullptr;

void ResetDebugOutput()
{
	s_DebuggerLines.clear();
	ClearDebugMessages();
}

}} // namespace Platform::Detail

using namespace Platform;
using namespace Platform::Detail;

/*-----------------------------------------------------------------------------
	Win32: errors and debugger output.
-----------------------------------------------------------------------------*/

extern "C" {

// One value shared by all threads. Successful calls here do not clear it, so it means something
// only after a call has reported failure.
DWORD WINAPI GetLastError(void) { return s_LastError; }
void WINAPI SetLastError(DWORD Code) { s_LastError = Code; }

void WINAPI OutputDebugStringA(LPCSTR Text)
{
	if (!Text)
		return;
	if (s_DebuggerEcho)
		fputs(Text, stderr);
	std::string S(Text);
	size_t Start = 0;
	// Splits the text at newlines. "a\nb" gives "a" and "b", "a\n\nb" has an empty line in
	// between, and "a\n" gives only "a" because the loop ends once Start reaches the size. Text
	// without a final newline is not joined to the next call's text.
	while (Start < S.size())
	{
		const size_t End = S.find('\n', Start);
		s_DebuggerLines.push_back(S.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
		if (End == std::string::npos)
			break;
		Start = End + 1;
	}
	// The loop does not run for empty text, so the call is recorded here as one empty line.
	if (S.empty())
		s_DebuggerLines.push_back(std::string());
}

/*-----------------------------------------------------------------------------
	Win32: classes and windows.
-----------------------------------------------------------------------------*/

ATOM WINAPI RegisterClassA(const WNDCLASSA* Info)
{
	if (CallFails("RegisterClassA"))
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return 0;
	}
	// A class name below 0x10000 would be an atom, not a string to copy, so it is refused. The
	// procedure must be there because CreateWindowExA calls it without a test.
	if (!Info || !Info->lpszClassName || uintptr_t(Info->lpszClassName) < 0x10000 || !Info->lpfnWndProc)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	if (FindClass(Info->lpszClassName))
	{
		SetLastError(ERROR_CLASS_ALREADY_EXISTS);
		return 0;
	}
	WindowClass C;
	C.Name = Info->lpszClassName;
	C.Atom = s_NextAtom++;
	C.Info = *Info;
	// The caller may free these strings after the call, so the stored copy keeps no pointer to
	// them.
	C.Info.lpszClassName = nullptr;
	C.Info.lpszMenuName = nullptr;
	s_Classes.push_back(C);
	return C.Atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR Name, HINSTANCE)
{
	WindowClass* C = FindClass(Name);
	if (!C)
	{
		SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
		return FALSE;
	}
	// Windows hold their class by name, not by pointer, so the names are compared here, without
	// regard to case as in FindClass.
	for (auto& Entry : s_Windows)
		if (strcasecmp(Entry.second->ClassName.c_str(), C->Name.c_str()) == 0)
		{
			SetLastError(ERROR_CLASS_HAS_WINDOWS);
			return FALSE;
		}
	// C points into the vector's storage, so its distance from data() is the index to erase.
	s_Classes.erase(s_Classes.begin() + (C - s_Classes.data()));
	return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD ExStyle, LPCSTR ClassName, LPCSTR WindowName, DWORD Style, int X, int Y, int Width,
                            int Height, HWND Parent, HMENU Menu, HINSTANCE Instance, LPVOID Param)
{
	if (CallFails("CreateWindowExA"))
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	WindowClass* C = FindClass(ClassName);
	if (!C)
	{
		SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
		return nullptr;
	}
	auto Owned = std::make_unique<Window>();
	Window* W = Owned.get();
	W->Id = s_NextWindowId++;
	// Name and procedure are copied into the window, so C is not needed once procedures start to
	// run. A WM_CREATE handler may register classes and move the vector.
	W->ClassName = C->Name;
	W->Proc = C->Info.lpfnWndProc;
	W->Style = Style;
	W->ExStyle = ExStyle;
	// CW_USEDEFAULT becomes position 0,0 and size 640 by 480, each value on its own. Negative
	// sizes become 0.
	W->X = X == CW_USEDEFAULT ? 0 : X;
	W->Y = Y == CW_USEDEFAULT ? 0 : Y;
	W->W = Width == CW_USEDEFAULT ? 640 : std::max(Width, 0);
	W->H = Height == CW_USEDEFAULT ? 480 : std::max(Height, 0);
	W->Visible = (Style & WS_VISIBLE) != 0;
	// The window goes into the map before WM_CREATE is sent, so that the handler can already use
	// its handle. W stays valid because the map takes over the same object.
	s_Windows[W->Id] = std::move(Owned);
	const HWND Handle = WindowHandle(W);

	// WM_CREATE is sent before CreateWindowExA returns; -1 refuses the window.
	CREATESTRUCTA Create = {};
	Create.lpCreateParams = Param;
	Create.hInstance = Instance;
	Create.hMenu = Menu;
	Create.hwndParent = Parent;
	// The handler sees the sizes and positions after defaults and clamping, not the raw arguments.
	Create.cx = W->W;
	Create.cy = W->H;
	Create.x = W->X;
	Create.y = W->Y;
	Create.style = LONG(Style);
	Create.lpszName = WindowName;
	Create.lpszClass = ClassName;
	Create.dwExStyle = ExStyle;
	if (W->Proc(Handle, WM_CREATE, 0, (LPARAM)&Create) == -1)
	{
		DestroyWindow(Handle);
		// Set after DestroyWindow, whose WM_DESTROY handler could leave another code behind.
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return nullptr;
	}
	// The WM_CREATE handler may have destroyed its own window. The lookup then fails and the
	// caller gets null instead of a stale handle.
	return FindWindow(Handle) ? Handle : nullptr;
}

BOOL WINAPI DestroyWindow(HWND Handle)
{
	Window* W = FindWindow(Handle);
	// The desktop has a valid handle but cannot be destroyed by this call.
	if (!W || W->Id == 1)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return FALSE;
	}
	// WM_DESTROY comes first, while the handle and DC still work. The GL side is released next
	// because it needs the Window object, which the erase then frees.
	if (W->Proc)
		W->Proc(Handle, WM_DESTROY, 0, 0);
	ReleaseWindowGL(W);
	s_Windows.erase(W->Id);
	return TRUE;
}

BOOL WINAPI IsWindow(HWND Handle) { return FindWindow(Handle) ? TRUE : FALSE; }

LRESULT WINAPI DefWindowProcA(HWND, UINT Msg, WPARAM, LPARAM)
{
	// The 0 for WM_CREATE lets creation go on, since only -1 refuses the window.
	return Msg == WM_NCCREATE ? TRUE : 0;
}

LRESULT WINAPI SendMessageA(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam)
{
	Window* W = FindWindow(Handle);
	// Calls the procedure directly, with no queue, so it has returned before SendMessageA does. An
	// unknown handle gives 0 and no error code.
	return W && W->Proc ? W->Proc(Handle, Msg, WParam, LParam) : 0;
}

// The largest window extent whose surfaces the layer can back; a larger
// size is refused as a system short of memory refuses it.
static const int MaxWindowExtent = 16384;

// The client area is the whole window (the layer draws no frame).
BOOL WINAPI SetWindowPos(HWND Handle, HWND, int X, int Y, int Cx, int Cy, UINT Flags)
{
	Window* W = FindWindow(Handle);
	if (!W || W->Id == 1)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return FALSE;
	}
	// Checked before anything is written, so a refused call leaves position, size and visibility
	// unchanged. The limit also keeps both sizes within the 16-bit halves of the WM_SIZE
	// parameter.
	if (!(Flags & SWP_NOSIZE) && (Cx > MaxWindowExtent || Cy > MaxWindowExtent))
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return FALSE;
	}
	if (!(Flags & SWP_NOMOVE)) { W->X = X; W->Y = Y; }
	// Must be worked out before the next line stores the new size. Setting the same size again
	// sends no WM_SIZE.
	const bool Resized = !(Flags & SWP_NOSIZE) && (W->W != std::max(Cx, 0) || W->H != std::max(Cy, 0));
	if (!(Flags & SWP_NOSIZE)) { W->W = std::max(Cx, 0); W->H = std::max(Cy, 0); }
	if (Flags & SWP_SHOWWINDOW) W->Visible = true;
	if (Flags & SWP_HIDEWINDOW) W->Visible = false;
	if (Resized)
	{
		// The surface is brought to the new size before WM_SIZE, so a handler that draws finds it
		// ready. This is done only for the window that is current with a context.
		if (g_CurrentWindow == W && g_CurrentCtx)
			EnsureSurface(g_CurrentCtx, W);
		if (W->Proc)
			W->Proc(Handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(W->W, W->H));
	}
	return TRUE;
}

BOOL WINAPI MoveWindow(HWND Handle, int X, int Y, int Width, int Height, BOOL)
{
	return SetWindowPos(Handle, nullptr, X, Y, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetClientRect(HWND Handle, LPRECT Rect)
{
	Window* W = FindWindow(Handle);
	if (!W || !Rect)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return FALSE;
	}
	*Rect = { 0, 0, W->W, W->H };
	return TRUE;
}

BOOL WINAPI GetWindowRect(HWND Handle, LPRECT Rect)
{
	Window* W = FindWindow(Handle);
	if (!W || !Rect)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return FALSE;
	}
	*Rect = { W->X, W->Y, W->X + W->W, W->Y + W->H };
	return TRUE;
}

BOOL WINAPI ShowWindow(HWND Handle, int Cmd)
{
	Window* W = FindWindow(Handle);
	if (!W)
		return FALSE;
	// Returns whether the window was visible before, not whether the call worked. Commands other
	// than SW_HIDE all show it, and the style bits are not changed.
	const BOOL WasVisible = W->Visible;
	W->Visible = Cmd != SW_HIDE;
	return WasVisible;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND Handle, int Index)
{
	Window* W = FindWindow(Handle);
	if (!W)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	switch (Index)
	{
	case GWLP_USERDATA: return W->UserData;
	case GWLP_WNDPROC: return (LONG_PTR)W->Proc;
	case GWL_STYLE: return LONG_PTR(W->Style);
	case GWL_EXSTYLE: return LONG_PTR(W->ExStyle);
	}
	SetLastError(ERROR_INVALID_PARAMETER);
	return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND Handle, int Index, LONG_PTR Value)
{
	Window* W = FindWindow(Handle);
	if (!W)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	// Reads the old value through the getter, which also sets the error for an unknown index. The
	// switch then matches nothing and 0 is returned.
	const LONG_PTR Old = GetWindowLongPtrA(Handle, Index);
	switch (Index)
	{
	case GWLP_USERDATA: W->UserData = Value; break;
	case GWLP_WNDPROC: W->Proc = (WNDPROC)Value; break;
	// Changes only the stored bits. Visible is kept separately and does not follow WS_VISIBLE
	// here.
	case GWL_STYLE: W->Style = DWORD(Value); break;
	case GWL_EXSTYLE: W->ExStyle = DWORD(Value); break;
	}
	return Old;
}

HWND WINAPI GetDesktopWindow(void) { return WindowHandle(Desktop()); }

// One DC per window for its whole life (as with CS_OWNDC); GetDC(NULL) is
// the screen's DC.
HDC WINAPI GetDC(HWND Handle)
{
	// The forced failure is asked about only for real windows, so the screen's DC is not affected
	// by it.
	if (Handle && CallFails("GetDC"))
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return nullptr;
	}
	Window* W = Handle ? FindWindow(Handle) : Desktop();
	if (!W)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return nullptr;
	}
	return WindowDC(W);
}

// Nothing is freed, because a DC is only another form of the window's id. The result just says
// whether the window still exists.
int WINAPI ReleaseDC(HWND, HDC Dc) { return WindowOfDC(Dc) ? 1 : 0; }

HWND WINAPI WindowFromDC(HDC Dc)
{
	Window* W = WindowOfDC(Dc);
	return W ? WindowHandle(W) : nullptr;
}

// The low tag 0x5 keeps cursors apart from windows and DCs. Names given as strings are not
// supported and give null.
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR Name)
{
	// System cursors only; any id gives a distinct non-null handle.
	return uintptr_t(Name) < 0x10000 ? (HCURSOR)(uintptr_t(Name) << 4 | 0x5) : nullptr;
}

/*-----------------------------------------------------------------------------
	Win32: display settings.
-----------------------------------------------------------------------------*/

static const size_t MinDevModeSize = offsetof(DEVMODEA, dmDisplayFrequency) + sizeof(DWORD);

static void FillMode(DEVMODEA* Dm, const DisplayMode& M)
{
	Dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
	Dm->dmBitsPerPel = DWORD(M.Bits);
	Dm->dmPelsWidth = DWORD(M.Width);
	Dm->dmPelsHeight = DWORD(M.Height);
	Dm->dmDisplayFlags = 0;
	Dm->dmDisplayFrequency = DWORD(M.Rate);
}

static bool KnownDevice(LPCSTR Name)
{
	return !Name || strcasecmp(Name, "\\\\.\\DISPLAY1") == 0 || !*Name;
}

BOOL WINAPI EnumDisplaySettingsA(LPCSTR Device, DWORD Index, DEVMODEA* Dm)
{
	// dmSize is the caller's word for how large the structure is. It must reach past
	// dmDisplayFrequency, the last field FillMode writes.
	if (!Dm || Dm->dmSize < MinDevModeSize || !KnownDevice(Device))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	const std::vector<DisplayMode>& List = Modes();
	// The two special indexes are tested before the list. An index past the end returns FALSE
	// without an error code, which is how a caller finds the end: with the default list of 48
	// modes, index 48 stops it.
	if (Index == ENUM_CURRENT_SETTINGS) FillMode(Dm, s_Current);
	else if (Index == ENUM_REGISTRY_SETTINGS) FillMode(Dm, s_Desktop);
	else if (Index < List.size()) FillMode(Dm, List[Index]);
	else return FALSE;
	return TRUE;
}

static bool Refused(const DisplayMode& M, DWORD Fields)
{
	const DriverProfile& P = CurrentDriverProfile();
	// A zero in a refusal pattern matches any value, so { 1600, 1200, 0, 85 } refuses that size at
	// 85 Hz in both depths.
	for (const DisplayMode& R : P.RefuseModes)
		if ((!R.Width || R.Width == M.Width) && (!R.Height || R.Height == M.Height) && (!R.Bits || R.Bits == M.Bits)
			&& (!R.Rate || R.Rate == M.Rate))
			return true;
	// Refused rates count only when the caller asked for a rate. A rate chosen by default can
	// still be refused by a pattern above.
	return (Fields & DM_DISPLAYFREQUENCY) && std::count(P.RefuseRates.begin(), P.RefuseRates.end(), M.Rate) != 0;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* Dm, DWORD Flags)
{
	DisplayChange Change;
	Change.Flags = Flags;
	// Every way out goes through here, so tests and failures are recorded too. Resulting is read
	// from s_Current, so a new mode must be stored before this is called.
	auto Record = [&](LONG Result)
	{
		Change.Result = Result;
		Change.Resulting = s_Current;
		s_Changes.push_back(Change);
		return Result;
	};
	if (!Dm)
	{
		Change.Reset = true;
		// With CDS_TEST the return to the desktop mode is recorded but not made.
		if (!(Flags & CDS_TEST))
			s_Current = s_Desktop;
		return Record(DISP_CHANGE_SUCCESSFUL);
	}
	// Checked before dmFields is read, since a shorter structure may not hold the fields used
	// below.
	if (Dm->dmSize < MinDevModeSize)
		return Record(DISP_CHANGE_BADMODE);
	Change.Fields = Dm->dmFields;
	if (Dm->dmFields & DM_PELSWIDTH) Change.Requested.Width = int(Dm->dmPelsWidth);
	if (Dm->dmFields & DM_PELSHEIGHT) Change.Requested.Height = int(Dm->dmPelsHeight);
	if (Dm->dmFields & DM_BITSPERPEL) Change.Requested.Bits = int(Dm->dmBitsPerPel);
	if (Dm->dmFields & DM_DISPLAYFREQUENCY) Change.Requested.Rate = int(Dm->dmDisplayFrequency);

	// Unflagged fields keep the current mode's values; without a rate the
	// current rate is kept when the mode has it, else the mode's first rate.
	DisplayMode Want = s_Current;
	// Zero means not given, so a field that is flagged but zero also keeps the current value.
	if (Change.Requested.Width) Want.Width = Change.Requested.Width;
	if (Change.Requested.Height) Want.Height = Change.Requested.Height;
	if (Change.Requested.Bits) Want.Bits = Change.Requested.Bits;
	const DisplayMode* Found = nullptr;
	for (const DisplayMode& M : Modes())
		if (M.Width == Want.Width && M.Height == Want.Height && M.Bits == Want.Bits)
		{
			// With the current mode at 75 Hz and 800x600 asked for without a rate, 60 is taken as
			// the first match, 75 replaces it and 85 does not. The loop must therefore run on,
			// while an exact rate can stop it at once.
			if (Change.Requested.Rate ? M.Rate == Change.Requested.Rate : (!Found || M.Rate == s_Current.Rate))
				Found = &M;
			if (Change.Requested.Rate && Found)
				break;
		}
	if (!Found)
		return Record(DISP_CHANGE_BADMODE);
	if (Refused(*Found, Dm->dmFields))
		return Record(DISP_CHANGE_FAILED);
	if (!(Flags & CDS_TEST))
		s_Current = *Found;
	return Record(DISP_CHANGE_SUCCESSFUL);
}

/*-----------------------------------------------------------------------------
	Win32: gamma ramp.
-----------------------------------------------------------------------------*/

BOOL WINAPI GetDeviceGammaRamp(HDC Dc, LPVOID Ramp)
{
	++s_GammaGets;
	// The DC only has to belong to a live window. There is one ramp for the whole display,
	// whichever window asks.
	if (!WindowOfDC(Dc) || !Ramp || CurrentDriverProfile().FailGetGamma)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	memcpy(Ramp, &s_Ramp, sizeof(s_Ramp));
	return TRUE;
}

BOOL WINAPI SetDeviceGammaRamp(HDC Dc, LPVOID Ramp)
{
	++s_GammaSets;
	if (!WindowOfDC(Dc) || !Ramp || CurrentDriverProfile().FailSetGamma)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	memcpy(&s_Ramp, Ramp, sizeof(s_Ramp));
	// Only accepted ramps get here. SetCurrentGammaRamp changes the ramp without adding to the
	// history or the counts.
	s_RampHistory.push_back(s_Ramp);
	return TRUE;
}

} // extern "C"

/*-----------------------------------------------------------------------------
	Control interface: display, gamma, debugger output, reset.
-----------------------------------------------------------------------------*/

namespace Platform {

std::vector<DisplayMode> DefaultDisplayModes()
{
	static const int Sizes[][2] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1152, 864 }, { 1280, 720 },
	                                { 1280, 1024 }, { 1600, 1200 }, { 1920, 1080 } };
	std::vector<DisplayMode> Out;
	// Depth is the outer loop and rate the inner: index 0 is 640x480, 16 bits, 60 Hz, and index 24
	// is the same size and rate at 32 bits.
	for (int Bits : { 16, 32 })
		for (const auto& S : Sizes)
			for (int Rate : { 60, 75, 85 })
				Out.push_back({ S[0], S[1], Bits, Rate });
	return Out;
}

const std::vector<DisplayMode>& DisplayModes() { return Modes(); }
// Replaces the list only. The current mode stays, even if the new list does not hold it.
void SetDisplayModes(const std::vector<DisplayMode>& List) { s_Modes = List; s_ModesSet = true; }
DisplayMode DesktopDisplayMode() { return s_Desktop; }
// Sets the current mode as well and records no display change.
void SetDesktopDisplayMode(const DisplayMode& M) { s_Desktop = s_Current = M; }
DisplayMode CurrentDisplayMode() { return s_Current; }
const std::vector<DisplayChange>& DisplayChanges() { return s_Changes; }
void ClearDisplayChanges() { s_Changes.clear(); }

GammaRamp IdentityGammaRamp()
{
	GammaRamp R;
	// Multiplying by 257 repeats the byte in both halves of the word: 1 gives 0x0101, 128 gives
	// 0x8080 and 255 gives exactly 65535.
	for (int i = 0; i < 256; ++i)
		R.Red[i] = R.Green[i] = R.Blue[i] = WORD(i * 257);
	return R;
}
GammaRamp CurrentGammaRamp() { return s_Ramp; }
void SetCurrentGammaRamp(const GammaRamp& Ramp) { s_Ramp = Ramp; }
const std::vector<GammaRamp>& GammaRampHistory() { return s_RampHistory; }
int GammaGetCalls() { return s_GammaGets; }
int GammaSetCalls() { return s_GammaSets; }

const std::vector<std::string>& DebuggerLines() { return s_DebuggerLines; }
void ClearDebuggerOutput() { s_DebuggerLines.clear(); }
void SetDebuggerEcho(bool Echo) { s_DebuggerEcho = Echo; }

void ResetForTest()
{
	// The mesa profile first: no call of the clean-up may fail.
	DriverProfile First;
	BuiltinProfile("mesa", First);
	SetDriverProfile(First);
	ResetContexts();
	ResetWindows();
	ResetDisplayAndGamma();
	ResetModules();
	ResetTrace();
	ResetDebugOutput();
	SetDebugMessageHandler(nullptr);
	DriverProfile Mesa;
	BuiltinProfile("mesa", Mesa);
	SetDriverProfile(Mesa);
	// Last, so that a code set by the clean-up calls does not carry over.
	SetLastError(0);
}

} // namespace Platform
