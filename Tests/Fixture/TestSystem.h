/*=============================================================================
	TestSystem.h: the few system services tests use beyond the standard
	library (scratch files, other programs, loaded modules), the same on
	POSIX systems and on Windows.
=============================================================================*/
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The file-name suffix of a loadable module, as the engine's loader names it.
#ifdef _WIN32
#define KV_MODULE_SUFFIX TEXT(".dll")
#else
#define KV_MODULE_SUFFIX TEXT(".so")
#endif

namespace KvTest
{

inline int ProcessId()
{
#ifdef _WIN32
	return (int)GetCurrentProcessId();
#else
	return (int)getpid();
#endif
}

// A new empty file of a unique name in the system's scratch folder; "" on
// failure. The caller removes it (std::remove).
inline std::string NewTempFile(const char* Prefix)
{
#ifdef _WIN32
	char Folder[MAX_PATH], Name[MAX_PATH];
	if (!GetTempPathA(MAX_PATH, Folder) || !GetTempFileNameA(Folder, Prefix, 0, Name))
		return std::string();
	return Name;
#else
	std::string Path = std::string("/tmp/") + Prefix + "XXXXXX";
	const int Fd = mkstemp(&Path[0]);
	if (Fd < 0)
		return std::string();
	close(Fd);
	return Path;
#endif
}

// The exit code of a program that std::system or ClosePipe waited for; for
// a program ended by a signal, 128 + the signal (as a shell reports it).
inline int ExitCode(int Status)
{
#ifdef _WIN32
	return Status;
#else
	return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + (WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
#endif
}

// A program's path as the system's command processor takes it, quoted.
inline std::string CommandPath(const std::string& Path)
{
#ifdef _WIN32
	// A path of the Linux file system is drive Z: under Wine.
	std::string Native = Path;
	if (!Native.empty() && Native[0] == '/')
		Native = "Z:" + Native;
	for (char& C : Native)
		if (C == '/')
			C = '\\';
	return "\"" + Native + "\"";
#else
	return "'" + Path + "'";
#endif
}

// The player of this build as found in the working folder (the tests run
// in the build's bin folder).
inline std::string PlayerInWorkingFolder()
{
#ifdef _WIN32
	return "korvenna.exe";
#else
	return "./korvenna";
#endif
}

// The system's file that discards what is written to it.
inline std::string NullDevice()
{
#ifdef _WIN32
	return "NUL";
#else
	return "/dev/null";
#endif
}

// Runs Command with the system's command processor, as std::system does,
// and gives its status for ExitCode. On Windows the processor (cmd /c)
// drops the first and the last quote of a line that starts with one, so
// the line is quoted once more there.
inline int RunCommand(const std::string& Command)
{
#ifdef _WIN32
	return std::system(("\"" + Command + "\"").c_str());
#else
	return std::system(Command.c_str());
#endif
}

// Command run in in the system's scratch folder.
inline std::string InScratchFolder(const std::string& Command)
{
#ifdef _WIN32
	return "cd /d \"%TEMP%\" && " + Command;
#else
	return "cd \"${TMPDIR:-/tmp}\" && " + Command;
#endif
}

// Runs Command with its standard output (and whatever it redirects there)
// to read; ClosePipe returns the status for ExitCode.
inline FILE* OpenPipe(const std::string& Command)
{
#ifdef _WIN32
	// Text mode: the programs' CR LF line ends read as line feeds.
	return _popen(Command.c_str(), "rt");
#else
	return popen(Command.c_str(), "r");
#endif
}

inline int ClosePipe(FILE* Pipe)
{
#ifdef _WIN32
	return _pclose(Pipe);
#else
	return pclose(Pipe);
#endif
}

// A variable of a module that is already loaded (null when the module or
// the name is not there). Module is the name without its suffix.
inline void* LoadedModuleSymbol(const std::string& Module, const std::string& BaseDir, const char* Name)
{
#ifdef _WIN32
	HMODULE M = GetModuleHandleA((Module + ".dll").c_str());
	return M ? (void*)GetProcAddress(M, Name) : nullptr;
#else
	void* M = dlopen((Module + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (!M)
		M = dlopen((BaseDir + Module + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
	return M ? dlsym(M, Name) : nullptr;
#endif
}

} // namespace KvTest
