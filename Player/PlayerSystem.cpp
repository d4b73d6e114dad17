/*=============================================================================
	PlayerSystem.cpp: what the player asks of the system beneath the device:
	the driver (a profile of the Win32 layer on Linux; the system's own on
	Windows), the debugger output, and the driver's own GL entry points.
=============================================================================*/

#include "Player.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

std::string PlayerFolderProblem(const std::string& Folder)
{
	struct stat S;
	if (stat(Folder.c_str(), &S) != 0)
		return "the folder " + Folder + " does not exist";
	if ((S.st_mode & S_IFMT) != S_IFDIR)
		return Folder + " is not a folder";
#ifdef _WIN32
	const bool Writable = _access(Folder.c_str(), 2) == 0;   // 2: write permission
#else
	const bool Writable = access(Folder.c_str(), W_OK) == 0;
#endif
	if (!Writable)
		return "the folder " + Folder + " cannot be written";
	return "";
}

#ifdef _WIN32
#include "SystemWin32.h"

bool PlayerSetDriver(const std::string& Description, std::string& Error)
{
	// Profiles belong to the Linux layer; Windows has the system's driver only.
	if (Description == "mesa")
		return true;
	Error = "driver profiles exist only in the Linux build; Windows uses the system's driver";
	return false;
}

void PlayerEchoDebugger()
{
	// OutputDebugStringA reaches the debugger (under Wine: WINEDEBUG=+debugstr).
}

void* PlayerGLProc(const char* Name)
{
	HMODULE GL = GetModuleHandleA("OpenGL32.dll");
	if (!GL)
		return nullptr;
	typedef PROC (WINAPI *TGetProcAddress)(LPCSTR);
	TGetProcAddress WglGetProcAddress = (TGetProcAddress)(void*)GetProcAddress(GL, "wglGetProcAddress");
	void* Proc = WglGetProcAddress ? (void*)WglGetProcAddress(Name) : nullptr;
	// Some drivers answer small numbers instead of null for names they lack.
	if ((UINT_PTR)Proc <= 3 || Proc == (void*)-1)
		Proc = (void*)GetProcAddress(GL, Name);
	return Proc;
}

#else
#include "PlatformControl.h"

bool PlayerSetDriver(const std::string& Description, std::string& Error)
{
	Platform::DriverProfile Profile;
	if (!Platform::ParseDriverProfile(Description, Profile, Error))
		return false;
	Platform::SetDriverProfile(Profile);
	return true;
}

void PlayerEchoDebugger()
{
	Platform::SetDebuggerEcho(true);
}

void* PlayerGLProc(const char* Name)
{
	return Platform::DriverProcAddress(Name);
}
#endif
