/*=============================================================================
	SystemWin32.h: the Win32 names. On Windows the system's own header (built
	with UNICODE, so its TCHAR is the engine's wide TCHAR, and NOMINMAX); on
	Linux the Platform module's declarations over EGL and Mesa.
=============================================================================*/
#pragma once

#ifdef _WIN32
#include <windows.h>
// The system renames GetMessage to GetMessageW; the engine's critical error
// has a member of that name.
#undef GetMessage
#else
#include "Win32.h"
#endif
