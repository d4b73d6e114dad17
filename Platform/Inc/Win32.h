/*=============================================================================
	Win32.h: the Windows types, constants and functions the device, the
	engine stand-in and the player use. On Windows this is the system's own
	header; on Linux the Platform module declares and implements the same
	names over EGL and Mesa.

	The GL 1.1, WGL and pixel-format functions are deliberately not declared
	here: as on Windows they are reached only through GetProcAddress on the
	modules LoadLibraryA returns for "OpenGL32.dll" and "GDI32.dll", and
	extension functions through wglGetProcAddress.
=============================================================================*/
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include <stddef.h>
#include <stdint.h>

#if defined(PLATFORM_BUILD)
// Only the module that defines PLATFORM_BUILD marks its functions as visible exports. Code that
// merely includes the header sees plain declarations and resolves them at link time.
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API
#endif

/*-----------------------------------------------------------------------------
	Calling conventions (the 32-bit Windows build uses __stdcall).
-----------------------------------------------------------------------------*/

#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINAPIV
#define WINGDIAPI
#define FAR
#define NEAR

/*-----------------------------------------------------------------------------
	Scalar types (Windows sizes: LONG and DWORD are 32 bits everywhere).
-----------------------------------------------------------------------------*/

typedef int            BOOL;
typedef unsigned char  BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits because long is 64 bits wide on 64-bit Linux. With a plain long, the records
// below would grow and fail their layout checks.
typedef uint32_t       DWORD;
typedef unsigned int   UINT;
typedef int32_t        LONG;
typedef uint32_t       ULONG;
typedef int            INT;
typedef short          SHORT;
typedef unsigned short USHORT;
typedef char           CHAR;
typedef unsigned char  UCHAR;
typedef float          FLOAT;
typedef WORD           ATOM;
typedef BYTE*          LPBYTE;
typedef WORD*          LPWORD;
typedef DWORD*         LPDWORD;
typedef BOOL*          LPBOOL;
typedef int*           LPINT;
typedef void           VOID;
typedef void*          LPVOID;
typedef const void*    LPCVOID;
typedef char*          LPSTR;
typedef const char*    LPCSTR;

// These follow the pointer size, so a pointer can be cast to one and back without loss. LONG and
// DWORD would cut it to 32 bits on a 64-bit build.
typedef intptr_t       INT_PTR;
typedef uintptr_t      UINT_PTR;
typedef intptr_t       LONG_PTR;
typedef uintptr_t      ULONG_PTR;
typedef uintptr_t      DWORD_PTR;
typedef UINT_PTR       WPARAM;
typedef LONG_PTR       LPARAM;
typedef LONG_PTR       LRESULT;

#ifndef TRUE
#define TRUE  1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

/*-----------------------------------------------------------------------------
	Handles: distinct pointer types, as with STRICT on Windows.
-----------------------------------------------------------------------------*/

typedef void* HANDLE;
// Each handle points to a struct type of its own, so passing an HWND where an HDC is wanted does
// not compile. The structs are never meant to be read through the handle: the context handles of
// Context.cpp, for instance, hold a tagged number, not an address.
#define KV_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
KV_DECLARE_HANDLE(HINSTANCE);
KV_DECLARE_HANDLE(HWND);
KV_DECLARE_HANDLE(HDC);
KV_DECLARE_HANDLE(HGLRC);
KV_DECLARE_HANDLE(HICON);
KV_DECLARE_HANDLE(HBRUSH);
KV_DECLARE_HANDLE(HMENU);
#undef KV_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
typedef HICON     HCURSOR;

// Windows declares these as INT_PTR (WINAPI *)(); the layer uses the
// function type GCC treats as generic, so casts to the real entry-point
// types stay clean under -Wextra (-Wcast-function-type).
typedef void (WINAPI *FARPROC)(void);
typedef void (WINAPI *PROC)(void);
typedef LRESULT (CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Carries a 16-bit number in a pointer argument, so 32512 becomes the pointer value 0x7F00. A
// receiver has to recognise such small values before it treats the argument as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTATOM(i)      ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Low word first, high word second: MAKELONG(640, 480) is 0x01E00280. The high half becomes a
// DWORD before the shift, so a value of 0x8000 or more does not overflow a signed int.
#define MAKELONG(a, b)      ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD stops sign extension on 64-bit builds: MAKELPARAM(0, 0x8000) is
// 0x80000000, without ones in the upper half.
#define MAKELPARAM(l, h)    ((LPARAM)(DWORD)MAKELONG(l, h))
// LOWORD and HIWORD undo MAKELONG: 0x01E00280 gives 640 and 480. Both results are unsigned, so a
// packed -5 comes back as 65531 until it is cast to short.
#define LOWORD(l)           ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l)           ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))

/*-----------------------------------------------------------------------------
	Records.
-----------------------------------------------------------------------------*/

typedef struct tagPOINT { LONG x; LONG y; } POINT, *LPPOINT;
typedef struct _POINTL  { LONG x; LONG y; } POINTL;
// By the Windows convention right and bottom lie just outside the area, so the width is right -
// left with no + 1.
typedef struct tagRECT  { LONG left; LONG top; LONG right; LONG bottom; } RECT, *LPRECT;

typedef struct tagWNDCLASSA
{
	UINT      style;
	WNDPROC   lpfnWndProc;
	int       cbClsExtra;
	int       cbWndExtra;
	HINSTANCE hInstance;
	HICON     hIcon;
	HCURSOR   hCursor;
	HBRUSH    hbrBackground;
	LPCSTR    lpszMenuName;
	LPCSTR    lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;

// The fields run in the reverse order of CreateWindowExA's parameters, from lpParam back to
// dwExStyle. That puts cy before cx and y before x, which is easy to get wrong in a positional
// initialiser.
typedef struct tagCREATESTRUCTA
{
	LPVOID    lpCreateParams;
	HINSTANCE hInstance;
	HMENU     hMenu;
	HWND      hwndParent;
	int       cy;
	int       cx;
	int       y;
	int       x;
	LONG      style;
	LPCSTR    lpszName;
	LPCSTR    lpszClass;
	DWORD     dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

// Both lengths are part of the DEVMODEA layout. Changing either one moves the fields behind it and
// breaks the offset checks below.
#define CCHDEVICENAME 32
#define CCHFORMNAME   32

// The display-mode record in its 148-byte form (without the panning fields).
typedef struct _devicemodeA
{
	BYTE  dmDeviceName[CCHDEVICENAME];
	WORD  dmSpecVersion;
	WORD  dmDriverVersion;
	// On Windows the caller stores sizeof(DEVMODEA) here before a call, so that the callee knows
	// which form of the record it was given.
	WORD  dmSize;
	WORD  dmDriverExtra;
	// A mask of DM_* bits naming the fields that hold meaningful values. A width stored without
	// DM_PELSWIDTH does not count as a request.
	DWORD dmFields;
	// Printer fields; for displays these 16 bytes hold dmPosition (POINTL),
	// dmDisplayOrientation and dmDisplayFixedOutput.
	short dmOrientation;
	short dmPaperSize;
	short dmPaperLength;
	short dmPaperWidth;
	short dmScale;
	short dmCopies;
	short dmDefaultSource;
	short dmPrintQuality;
	short dmColor;
	short dmDuplex;
	short dmYResolution;
	short dmTTOption;
	short dmCollate;
	BYTE  dmFormName[CCHFORMNAME];
	// Ends the run of smaller fields at byte 104, so the DWORD that follows is aligned without
	// hidden padding.
	WORD  dmLogPixels;
	DWORD dmBitsPerPel;
	DWORD dmPelsWidth;
	DWORD dmPelsHeight;
	DWORD dmDisplayFlags;
	DWORD dmDisplayFrequency;
	DWORD dmICMMethod;
	DWORD dmICMIntent;
	DWORD dmMediaType;
	DWORD dmDitherType;
	DWORD dmReserved1;
	DWORD dmReserved2;
} DEVMODEA, *LPDEVMODEA, *PDEVMODEA;

// Two WORDs and a DWORD fill 8 bytes, the twenty BYTE fields reach byte 28, and three DWORDs end
// the record at 40. No padding is involved, so inserting a field shifts all that follow it.
typedef struct tagPIXELFORMATDESCRIPTOR
{
	WORD  nSize;
	WORD  nVersion;
	DWORD dwFlags;
	BYTE  iPixelType;
	BYTE  cColorBits;
	BYTE  cRedBits;
	// A shift is the position of a channel's lowest bit in the pixel. A 5-6-5 pixel has red at 11,
	// green at 5 and blue at 0.
	BYTE  cRedShift;
	BYTE  cGreenBits;
	BYTE  cGreenShift;
	BYTE  cBlueBits;
	BYTE  cBlueShift;
	BYTE  cAlphaBits;
	BYTE  cAlphaShift;
	BYTE  cAccumBits;
	BYTE  cAccumRedBits;
	BYTE  cAccumGreenBits;
	BYTE  cAccumBlueBits;
	BYTE  cAccumAlphaBits;
	BYTE  cDepthBits;
	BYTE  cStencilBits;
	BYTE  cAuxBuffers;
	BYTE  iLayerType;
	BYTE  bReserved;
	DWORD dwLayerMask;
	DWORD dwVisibleMask;
	DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *PPIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

#ifdef __cplusplus
// These checks stop the build if a type or field change moves anything. They sit under __cplusplus
// because static_assert is a keyword in C++ but not in older C.
static_assert(sizeof(DEVMODEA) == 148, "DEVMODEA must have its 148-byte layout");
static_assert(offsetof(DEVMODEA, dmSize) == 36, "DEVMODEA layout");
static_assert(offsetof(DEVMODEA, dmFields) == 40, "DEVMODEA layout");
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == 104, "DEVMODEA layout");
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) == 120, "DEVMODEA layout");
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR must be 40 bytes");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cDepthBits) == 23, "PIXELFORMATDESCRIPTOR layout");
#endif

/*-----------------------------------------------------------------------------
	Constants.
-----------------------------------------------------------------------------*/

// Pixel format descriptor flags and types.
#define PFD_DOUBLEBUFFER          0x00000001
#define PFD_STEREO                0x00000002
#define PFD_DRAW_TO_WINDOW        0x00000004
#define PFD_DRAW_TO_BITMAP        0x00000008
#define PFD_SUPPORT_GDI           0x00000010
#define PFD_SUPPORT_OPENGL        0x00000020
#define PFD_GENERIC_FORMAT        0x00000040
#define PFD_NEED_PALETTE          0x00000080
#define PFD_NEED_SYSTEM_PALETTE   0x00000100
#define PFD_SWAP_EXCHANGE         0x00000200
#define PFD_SWAP_COPY             0x00000400
#define PFD_SWAP_LAYER_BUFFERS    0x00000800
#define PFD_GENERIC_ACCELERATED   0x00001000
#define PFD_SUPPORT_DIRECTDRAW    0x00002000
// The DONTCARE bits are requests to ChoosePixelFormat, not properties of a format. This one makes
// Hook_ChoosePixelFormat leave the depth difference out of its score.
#define PFD_DEPTH_DONTCARE        0x20000000
#define PFD_DOUBLEBUFFER_DONTCARE 0x40000000
#define PFD_STEREO_DONTCARE       0x80000000
// The pixel types are plain values, not bits, so they are compared with ==. RGBA is 0, which means
// a zeroed descriptor already asks for it.
#define PFD_TYPE_RGBA             0
#define PFD_TYPE_COLORINDEX       1
#define PFD_MAIN_PLANE            0
#define PFD_OVERLAY_PLANE         1
// Turns into 255 when stored in the BYTE field iLayerType, so comparing that field directly with
// this constant fails.
#define PFD_UNDERLAY_PLANE        (-1)

// Window class styles.
#define CS_VREDRAW     0x0001
#define CS_HREDRAW     0x0002
#define CS_DBLCLKS     0x0008
#define CS_OWNDC       0x0020
#define CS_CLASSDC     0x0040
#define CS_PARENTDC    0x0080
#define CS_NOCLOSE     0x0200
#define CS_SAVEBITS    0x0800
#define CS_GLOBALCLASS 0x4000

// Window styles.
#define WS_OVERLAPPED   0x00000000L
#define WS_POPUP        0x80000000L
#define WS_CHILD        0x40000000L
#define WS_MINIMIZE     0x20000000L
#define WS_VISIBLE      0x10000000L
#define WS_DISABLED     0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE     0x01000000L
// Equals WS_BORDER | WS_DLGFRAME. Testing for a caption therefore needs (style & WS_CAPTION) ==
// WS_CAPTION, since a bordered window without one has half of the bits.
#define WS_CAPTION      0x00C00000L
#define WS_BORDER       0x00800000L
#define WS_DLGFRAME     0x00400000L
#define WS_VSCROLL      0x00200000L
#define WS_HSCROLL      0x00100000L
#define WS_SYSMENU      0x00080000L
#define WS_THICKFRAME   0x00040000L
#define WS_MINIMIZEBOX  0x00020000L
#define WS_MAXIMIZEBOX  0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST   0x00000008L
#define WS_EX_APPWINDOW 0x00040000L
// The cast makes this the lowest int, so it can be passed for a position or size without a
// narrowing warning and cannot be confused with a real coordinate.
#define CW_USEDEFAULT   ((int)0x80000000)

// Window messages.
#define WM_NULL      0x0000
#define WM_CREATE    0x0001
#define WM_DESTROY   0x0002
#define WM_MOVE      0x0003
#define WM_SIZE      0x0005
#define WM_PAINT     0x000F
#define WM_CLOSE     0x0010
// On Windows WM_NCCREATE arrives before WM_CREATE and WM_NCDESTROY after WM_DESTROY. Data tied to
// a window is therefore usually attached in the first and freed in the last.
#define WM_NCCREATE  0x0081
#define WM_NCDESTROY 0x0082
#define SIZE_RESTORED 0

// SetWindowPos.
#define HWND_TOP        ((HWND)0)
// The NO bits switch parts of the call off. With no flags, SetWindowPos moves, resizes and
// reorders the window, so a caller that wants only a resize passes SWP_NOMOVE | SWP_NOZORDER.
#define SWP_NOSIZE      0x0001
#define SWP_NOMOVE      0x0002
#define SWP_NOZORDER    0x0004
#define SWP_NOREDRAW    0x0008
#define SWP_NOACTIVATE  0x0010
#define SWP_SHOWWINDOW  0x0040
#define SWP_HIDEWINDOW  0x0080

// Get/SetWindowLongPtrA.
#define GWLP_WNDPROC   (-4)
// The predefined slots have negative indexes because on Windows the indexes from 0 up address the
// cbWndExtra bytes of the window.
#define GWLP_USERDATA  (-21)
#define GWL_STYLE      (-16)
#define GWL_EXSTYLE    (-20)

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOW 5

// Cursors.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Display settings.
#define DM_BITSPERPEL       0x00040000L
#define DM_PELSWIDTH        0x00080000L
#define DM_PELSHEIGHT       0x00100000L
#define DM_DISPLAYFLAGS     0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define CDS_UPDATEREGISTRY  0x00000001
#define CDS_TEST            0x00000002
#define CDS_FULLSCREEN      0x00000004
// Success is 0 and the other results are non-zero, including the positive DISP_CHANGE_RESTART.
// Compare with this constant instead of testing the result as a BOOL.
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART    1
#define DISP_CHANGE_FAILED     (-1)
#define DISP_CHANGE_BADMODE    (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS   (-4)
#define DISP_CHANGE_BADPARAM   (-5)
// Passed as iModeNum in place of a mode index. As a DWORD it is 0xFFFFFFFF, far beyond the index
// of a listed mode.
#define ENUM_CURRENT_SETTINGS  ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

// Last-error codes the layer sets.
#define ERROR_SUCCESS               0
#define ERROR_INVALID_HANDLE        6
#define ERROR_NOT_ENOUGH_MEMORY     8
#define ERROR_INVALID_PARAMETER     87
#define ERROR_MOD_NOT_FOUND         126
#define ERROR_PROC_NOT_FOUND        127
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CLASS_ALREADY_EXISTS  1410
#define ERROR_CLASS_DOES_NOT_EXIST  1411
#define ERROR_CLASS_HAS_WINDOWS     1412
#define ERROR_INVALID_PIXEL_FORMAT  2000
#define ERROR_BUSY                  170
#define ERROR_INVALID_OPERATION     4317

/*-----------------------------------------------------------------------------
	Functions.
-----------------------------------------------------------------------------*/

#ifdef __cplusplus
extern "C" {
#endif

// Modules.
PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
PLATFORM_API BOOL    WINAPI FreeLibrary(HMODULE hLibModule);
// Worth reading only straight after a call that reported failure. The WGL and GDI hooks in
// Context.cpp set a code on many failing paths and do not clear it on success.
PLATFORM_API DWORD   WINAPI GetLastError(void);
PLATFORM_API void    WINAPI SetLastError(DWORD dwErrCode);
PLATFORM_API void    WINAPI OutputDebugStringA(LPCSTR lpOutputString);

// Display settings.
PLATFORM_API BOOL WINAPI EnumDisplaySettingsA(LPCSTR lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode);
PLATFORM_API LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags);

// Windows and device contexts.
PLATFORM_API ATOM    WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
PLATFORM_API BOOL    WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
PLATFORM_API HWND    WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                            HINSTANCE hInstance, LPVOID lpParam);
PLATFORM_API BOOL    WINAPI DestroyWindow(HWND hWnd);
PLATFORM_API BOOL    WINAPI IsWindow(HWND hWnd);
PLATFORM_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL    WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
PLATFORM_API BOOL    WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
PLATFORM_API BOOL    WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
PLATFORM_API BOOL    WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
PLATFORM_API BOOL    WINAPI ShowWindow(HWND hWnd, int nCmdShow);
PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
PLATFORM_API HWND    WINAPI GetDesktopWindow(void);
PLATFORM_API HDC     WINAPI GetDC(HWND hWnd);
// Pairs with GetDC: by the Windows rules each DC obtained there is handed back here with the same
// window.
PLATFORM_API int     WINAPI ReleaseDC(HWND hWnd, HDC hDC);
PLATFORM_API HWND    WINAPI WindowFromDC(HDC hDC);
PLATFORM_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);

// Gamma ramp (3 x 256 WORDs: red, green, blue).
PLATFORM_API BOOL WINAPI GetDeviceGammaRamp(HDC hDC, LPVOID lpRamp);
// The pointer is untyped, so the compiler cannot check the size. The caller has to supply all 3 x
// 256 x 2 = 1536 bytes.
PLATFORM_API BOOL WINAPI SetDeviceGammaRamp(HDC hDC, LPVOID lpRamp);

#ifdef __cplusplus
}
#endif

#endif // _WIN32
