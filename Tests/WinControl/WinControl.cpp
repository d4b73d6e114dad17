/*=============================================================================
	WinControl.cpp: the tests' control interface (PlatformControl.h) on
	Windows, over the real system: frames read back from the window with
	glReadPixels, GL functions from wglGetProcAddress and opengl32.dll,
	debugger output caught on its way to the debugger, KHR_debug messages
	from the driver, and driver profiles and the GL trace through the test
	programs' opengl32.dll (WinShim) where it can give them. The Linux
	layer's other controls (the simulated display and gamma ramp, faults
	outside opengl32.dll) do not exist here: a test that needs one skips
	(LinuxLayer.h); one that reaches one anyway fails, naming it.
=============================================================================*/

#include "PlatformControl.h"
#include "LinuxLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Platform
{

static void Missing(ELinuxControl C, const char* Call)
{
	ADD_FAILURE() << Call << ": " << LinuxControlSkip(ELinuxControl(C))
	              << " (the test lacks KV_NEEDS_LINUX_LAYER)";
}

/*-----------------------------------------------------------------------------
	GL functions. The test programs' opengl32.dll is the shim (WinShim)
	when the run asks Wine for it; the tests' own lookups then go past its
	profile to the system's functions, as the Linux layer's do.
-----------------------------------------------------------------------------*/

typedef BOOL(WINAPI* FShimReadProfile)();
typedef void*(WINAPI* FShimSystemProc)(const char*);

static HMODULE OpenGLModule()
{
	static HMODULE Module = LoadLibraryA("opengl32.dll");
	return Module;
}

// A control function of the shim; with Load false only when the module is
// loaded already.
template<class F> static F ShimControl(const char* Name, bool Load = true)
{
	HMODULE GL = Load ? OpenGLModule() : GetModuleHandleA("opengl32.dll");
	return GL ? (F)(void*)GetProcAddress(GL, Name) : nullptr;
}

static FShimSystemProc ShimSystemProc()
{
	HMODULE GL = OpenGLModule();
	return GL ? (FShimSystemProc)(void*)GetProcAddress(GL, "KvShimSystemProc") : nullptr;
}

void* DriverProcAddress(const char* Name)
{
	HMODULE GL = OpenGLModule();
	if (!GL || !Name)
		return nullptr;
	if (FShimSystemProc System = ShimSystemProc())
		return System(Name);
	// GL 1.1 and WGL names come from the module, the rest from the current
	// context's driver.
	if (void* P = (void*)GetProcAddress(GL, Name))
		return P;
	typedef PROC(WINAPI * FGetProc)(LPCSTR);
	static FGetProc GetProc = (FGetProc)(void*)GetProcAddress(GL, "wglGetProcAddress");
	return GetProc ? (void*)GetProc(Name) : nullptr;
}

template<class F> static F GLFunc(const char* Name) { return (F)DriverProcAddress(Name); }

// Calls of the control's own (reading a frame back, asking for a window's
// format) stay out of the trace.
struct FQuietTrace
{
	unsigned Flags = GetTraceFlags();
	FQuietTrace() { if (Flags) SetTraceFlags(TraceOff); }
	~FQuietTrace() { if (Flags) SetTraceFlags(Flags); }
};

/*-----------------------------------------------------------------------------
	Debugger output: OutputDebugStringA raises DBG_PRINTEXCEPTION_C for a
	debugger to take; a vectored handler sees it first and lets it go on.
-----------------------------------------------------------------------------*/

static std::vector<std::string> s_DebuggerLines;
static bool s_DebuggerEcho = false;

static LONG CALLBACK DebuggerOutputHandler(EXCEPTION_POINTERS* E)
{
	const EXCEPTION_RECORD* R = E->ExceptionRecord;
	if (R->ExceptionCode != DBG_PRINTEXCEPTION_C || R->NumberParameters < 2)
		return EXCEPTION_CONTINUE_SEARCH;
	const char* Text = (const char*)R->ExceptionInformation[1];
	const size_t Length = (size_t)R->ExceptionInformation[0];
	std::string All(Text, Length && Text[Length - 1] == 0 ? Length - 1 : Length);
	if (s_DebuggerEcho)
		fprintf(stderr, "%s", All.c_str());
	// One line per call, split at line feeds (as the Linux layer keeps them).
	size_t Start = 0;
	while (Start < All.size())
	{
		size_t End = All.find('\n', Start);
		if (End == std::string::npos)
			End = All.size();
		s_DebuggerLines.push_back(All.substr(Start, End - Start));
		Start = End + 1;
	}
	return EXCEPTION_CONTINUE_SEARCH;
}

static struct FDebuggerHook
{
	FDebuggerHook() { AddVectoredExceptionHandler(1, DebuggerOutputHandler); }
} s_DebuggerHook;

const std::vector<std::string>& DebuggerLines() { return s_DebuggerLines; }
void ClearDebuggerOutput() { s_DebuggerLines.clear(); }
void SetDebuggerEcho(bool EchoToStderr) { s_DebuggerEcho = EchoToStderr; }

/*-----------------------------------------------------------------------------
	KHR_debug messages of the context current when EnableDebugOutput runs
	(the fixture calls it after the device's Init).
-----------------------------------------------------------------------------*/

static std::vector<DebugMessage> s_DebugMessages;
static std::function<void(const DebugMessage&)> s_DebugHandler;

static void APIENTRY DebugCallback(GLenum Source, GLenum Type, GLuint Id, GLenum Severity, GLsizei Length,
                                   const GLchar* Text, const void*)
{
	DebugMessage M;
	M.Source = Source;
	M.Type = Type;
	M.Id = Id;
	M.Severity = Severity;
	M.Text = Length >= 0 ? std::string(Text, Length) : std::string(Text);
	s_DebugMessages.push_back(M);
	if (s_DebugHandler)
		s_DebugHandler(M);
}

bool EnableDebugOutput()
{
	auto Callback = GLFunc<void(APIENTRY*)(GLDEBUGPROC, const void*)>("glDebugMessageCallback");
	auto Enable = GLFunc<void(APIENTRY*)(GLenum)>("glEnable");
	if (!Callback || !Enable)
		return false;
	Enable(GL_DEBUG_OUTPUT);
	Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
	Callback(DebugCallback, nullptr);
	return true;
}

const std::vector<DebugMessage>& DebugMessages() { return s_DebugMessages; }
std::vector<DebugMessage> DebugErrors()
{
	std::vector<DebugMessage> Out;
	for (const DebugMessage& M : s_DebugMessages)
		if (M.IsError())
			Out.push_back(M);
	return Out;
}
void ClearDebugMessages() { s_DebugMessages.clear(); }
void SetDebugMessageHandler(std::function<void(const DebugMessage&)> Handler) { s_DebugHandler = std::move(Handler); }
std::string DebugEnumName(GLenum Value)
{
	switch (Value)
	{
	case GL_DEBUG_TYPE_ERROR: return "GL_DEBUG_TYPE_ERROR";
	default:
		char Text[16];
		snprintf(Text, sizeof(Text), "0x%04X", (unsigned)Value);
		return Text;
	}
}

/*-----------------------------------------------------------------------------
	Driver profiles, through the shim: the profile text goes to the
	environment variable it reads (KV_GL_PROFILE), and a loaded shim reads it
	again at once. What lives outside opengl32.dll (GDI32's gamma calls and
	lookups, user32's windows and display modes) cannot be given.
-----------------------------------------------------------------------------*/

static DriverProfile s_Profile;

// What the system's gamma calls answer on the screen (the ramp read is
// written back as it was).
struct FSystemGamma
{
	bool GetFails = true, SetFails = true;
};
static const FSystemGamma& SystemGamma()
{
	static const FSystemGamma G = []
	{
		FSystemGamma Out;
		HDC Dc = GetDC(nullptr);
		WORD Ramp[3][256] = {};
		Out.GetFails = !Dc || !GetDeviceGammaRamp(Dc, Ramp);
		if (!Out.GetFails)
			Out.SetFails = !SetDeviceGammaRamp(Dc, Ramp);
		else
		{
			WORD Identity[3][256];
			for (int c = 0; c < 3; c++)
				for (int i = 0; i < 256; i++)
					Identity[c][i] = WORD(i * 257);
			Out.SetFails = !Dc || !SetDeviceGammaRamp(Dc, Identity);
		}
		if (Dc)
			ReleaseDC(nullptr, Dc);
		return Out;
	}();
	return G;
}

// The words of a profile the shim cannot give, with the control they need.
static bool OutsideTheShim(const DriverProfile& P, ELinuxControl& Control, std::string& Word)
{
	auto Named = [](const std::vector<std::string>& Names, std::initializer_list<const char*> Outside, std::string& Out)
	{
		for (const std::string& N : Names)
			for (const char* O : Outside)
				if (N == O)
				{
					Out = N;
					return true;
				}
		return false;
	};
	Control = ELinuxControl::FaultInjection;
	if (P.NoGDI) { Word = "nogdi: GDI32 itself"; return true; }
	// The gamma calls are GDI32's: a profile that makes them fail is given
	// only where the system answers so itself (Wine's display here keeps
	// no ramp of its own: Xvfb refuses SetDeviceGammaRamp).
	if (P.FailGetGamma || P.FailSetGamma)
	{
		const FSystemGamma& G = SystemGamma();
		if (P.FailGetGamma != G.GetFails || P.FailSetGamma != G.SetFails)
		{
			Word = std::string("the gamma calls are GDI32's, and the system's ") +
			       (G.GetFails ? "GetDeviceGammaRamp fails" : "GetDeviceGammaRamp works") + ", its " +
			       (G.SetFails ? "SetDeviceGammaRamp fails" : "SetDeviceGammaRamp works");
			return true;
		}
	}
	if (!P.RefuseModes.empty() || !P.RefuseRates.empty()) { Word = "display modes are user32's"; return true; }
	std::string Call;
	if (Named(P.FailCalls, { "GetDC", "RegisterClassA", "CreateWindowExA" }, Call) ||
	    Named(P.FailFirstCalls, { "GetDC", "RegisterClassA", "CreateWindowExA" }, Call))
	{
		Word = Call + " is user32's";
		return true;
	}
	Control = ELinuxControl::DriverProfiles;
	if (Named(P.RefuseProcs, { "ChoosePixelFormat", "DescribePixelFormat", "GetPixelFormat", "SetPixelFormat", "SwapBuffers" }, Call))
	{
		Word = "refuse=" + Call + ": a GDI32 lookup";
		return true;
	}
	return false;
}

bool ProfileGivenHere(const DriverProfile& P, std::string& Why)
{
	if (P.Name == "mesa")
		return true;
	ELinuxControl Control;
	std::string Word;
	if (OutsideTheShim(P, Control, Word))
	{
		Why = LinuxControlSkip(Control) + " (" + P.Name + "; " + Word + ")";
		return false;
	}
	HMODULE Loaded = GetModuleHandleA("opengl32.dll");
	if (P.NoOpenGL)
	{
		// The shim refuses to load; one loaded already stays.
		if (!Loaded)
			return true;
		Why = LinuxControlSkip(ELinuxControl::FaultInjection) + " (" + P.Name + "; opengl32.dll is loaded already)";
		return false;
	}
	HMODULE GL = OpenGLModule();
	if (!GL || !GetProcAddress(GL, "KvShimReadProfile"))
	{
		Why = LinuxControlSkip(ELinuxControl::DriverProfiles) + " (" + P.Name +
		      "; the system's opengl32.dll was loaded, not the test programs' shim: run with WINEDLLOVERRIDES=opengl32=n,b)";
		return false;
	}
	return true;
}

void SetDriverProfile(const DriverProfile& Profile)
{
	std::string Why;
	if (!ProfileGivenHere(Profile, Why))
	{
		ADD_FAILURE() << "SetDriverProfile: " << Why << " (the test lacks KV_NEEDS_DRIVER_PROFILE)";
		return;
	}
	SetEnvironmentVariableA("KV_GL_PROFILE", Profile.Name == "mesa" ? nullptr : Profile.Name.c_str());
	HMODULE Loaded = GetModuleHandleA("opengl32.dll");
	auto Read = Loaded ? (FShimReadProfile)(void*)GetProcAddress(Loaded, "KvShimReadProfile") : nullptr;
	if (Read && !Read())
		ADD_FAILURE() << "the opengl32 shim could not read the profile " << Profile.Name;
	s_Profile = Profile;
}
const DriverProfile& CurrentDriverProfile() { return s_Profile; }

void ResetForTest()
{
	if (auto Reset = ShimControl<void(WINAPI*)()>("KvShimResetTrace", false))
		Reset();
	if (s_Profile.Name != "mesa")
		SetDriverProfile(DriverProfile());
	s_Profile = DriverProfile();
	s_DebuggerLines.clear();
	s_DebugMessages.clear();
	s_DebugHandler = nullptr;
}

/*-----------------------------------------------------------------------------
	Window frames, read with the window's context current after SwapBuffers.
-----------------------------------------------------------------------------*/

// Under Wine the front buffer of a window is the X window, which the swap
// fills asynchronously: read at once (and with other processes drawing) it
// often still holds the frame before. A format that swaps by copying leaves
// the finished frame in the back buffer, which is read then; only a format
// that says it exchanges the buffers is read from the front. Wine's formats
// over Mesa say neither, and copy.
static bool SwapKeepsBackBuffer(HWND Window)
{
	HDC Dc = GetDC(Window);
	PIXELFORMATDESCRIPTOR Pfd = {};
	const int Format = Dc ? GetPixelFormat(Dc) : 0;
	const bool Exchange = Format > 0 && DescribePixelFormat(Dc, Format, sizeof(Pfd), &Pfd) &&
	                      (Pfd.dwFlags & PFD_SWAP_EXCHANGE);
	if (Dc)
		ReleaseDC(Window, Dc);
	return !Exchange;
}

bool GetWindowFrame(HWND Window, Frame& Out)
{
	FQuietTrace Quiet;
	RECT R;
	if (!Window || !GetClientRect(Window, &R) || R.right <= 0 || R.bottom <= 0)
		return false;
	auto GetIntegerv = GLFunc<void(APIENTRY*)(GLenum, GLint*)>("glGetIntegerv");
	auto ReadBuffer = GLFunc<void(APIENTRY*)(GLenum)>("glReadBuffer");
	auto ReadPixels = GLFunc<void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
	auto PixelStorei = GLFunc<void(APIENTRY*)(GLenum, GLint)>("glPixelStorei");
	typedef HGLRC(WINAPI * FCurrentContext)();
	auto CurrentContext = GLFunc<FCurrentContext>("wglGetCurrentContext");
	if (!GetIntegerv || !ReadBuffer || !ReadPixels || !PixelStorei || !CurrentContext || !CurrentContext())
		return false;
	// Another window's context may be current (several devices): the
	// current context reads this window's buffers while it is made current
	// on the window's DC, then goes back.
	typedef HDC(WINAPI * FCurrentDC)();
	typedef BOOL(WINAPI * FMakeCurrent)(HDC, HGLRC);
	auto CurrentDC = GLFunc<FCurrentDC>("wglGetCurrentDC");
	auto MakeCurrent = GLFunc<FMakeCurrent>("wglMakeCurrent");
	const HGLRC Context = CurrentContext();
	const HDC OldDc = CurrentDC ? CurrentDC() : nullptr;
	HDC WindowDc = nullptr;
	if (MakeCurrent && OldDc && WindowFromDC(OldDc) != Window)
	{
		WindowDc = GetDC(Window);
		if (!WindowDc || !MakeCurrent(WindowDc, Context))
		{
			if (WindowDc)
				ReleaseDC(Window, WindowDc);
			MakeCurrent(OldDc, Context);
			return false;
		}
	}
	struct FBack
	{
		FMakeCurrent MakeCurrent;
		HWND Window;
		HDC WindowDc, OldDc;
		HGLRC Context;
		~FBack()
		{
			if (!WindowDc)
				return;
			MakeCurrent(OldDc, Context);
			ReleaseDC(Window, WindowDc);
		}
	} Back{ MakeCurrent, Window, WindowDc, OldDc, Context };
	const int W = R.right, H = R.bottom;
	GLint OldRead = 0, OldAlign = 4, AlphaBits = 0;
	GetIntegerv(GL_READ_BUFFER, &OldRead);
	GetIntegerv(GL_PACK_ALIGNMENT, &OldAlign);
	GetIntegerv(GL_ALPHA_BITS, &AlphaBits);
	ReadBuffer(SwapKeepsBackBuffer(Window) ? GL_BACK : GL_FRONT);
	PixelStorei(GL_PACK_ALIGNMENT, 1);
	std::vector<uint8_t> Rows(size_t(W) * H * 4);
	ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Rows.data());
	PixelStorei(GL_PACK_ALIGNMENT, OldAlign);
	ReadBuffer((GLenum)OldRead);
	Out.Width = W;
	Out.Height = H;
	Out.Pixels.resize(Rows.size());
	// GL's rows are bottom first.
	for (int Y = 0; Y < H; Y++)
		memcpy(&Out.Pixels[size_t(Y) * W * 4], &Rows[size_t(H - 1 - Y) * W * 4], size_t(W) * 4);
	if (AlphaBits == 0)
		for (size_t i = 3; i < Out.Pixels.size(); i += 4)
			Out.Pixels[i] = 255;
	return true;
}

void ApplyGammaRamp(Frame& F, const GammaRamp& Ramp)
{
	for (size_t i = 0; i + 3 < F.Pixels.size(); i += 4)
	{
		F.Pixels[i + 0] = uint8_t(Ramp.Red[F.Pixels[i + 0]] >> 8);
		F.Pixels[i + 1] = uint8_t(Ramp.Green[F.Pixels[i + 1]] >> 8);
		F.Pixels[i + 2] = uint8_t(Ramp.Blue[F.Pixels[i + 2]] >> 8);
	}
}

/*-----------------------------------------------------------------------------
	The Linux layer's records and simulations: not here.
-----------------------------------------------------------------------------*/


static const std::vector<std::string> s_NoLines;
static const std::vector<int> s_NoIntervals;

void SetTraceFlags(unsigned Flags)
{
	if (auto Set = ShimControl<void(WINAPI*)(unsigned)>("KvShimSetTraceFlags"))
		Set(Flags);
	else if (Flags != TraceOff)
		Missing(ELinuxControl::GLTrace, "SetTraceFlags");
}
unsigned GetTraceFlags()
{
	auto Get = ShimControl<unsigned(WINAPI*)()>("KvShimTraceFlags");
	return Get ? Get() : TraceOff;
}
const std::vector<std::string>& TraceLines()
{
	if (auto Lines = ShimControl<const std::vector<std::string>*(WINAPI*)()>("KvShimTraceLines"))
		return *Lines();
	Missing(ELinuxControl::GLTrace, "TraceLines");
	return s_NoLines;
}
void ClearTrace()
{
	if (auto Clear = ShimControl<void(WINAPI*)()>("KvShimClearTrace"))
		Clear();
}
typedef BOOL(WINAPI* FShimCallCount)(int, const char**, uint64_t*);
std::vector<std::pair<std::string, uint64_t>> CallCounts()
{
	std::vector<std::pair<std::string, uint64_t>> Out;
	auto Count = ShimControl<FShimCallCount>("KvShimCallCount");
	if (!Count)
	{
		Missing(ELinuxControl::GLTrace, "CallCounts");
		return Out;
	}
	const char* Name = nullptr;
	uint64_t N = 0;
	for (int i = 0; Count(i, &Name, &N); i++)
		if (N)
			Out.emplace_back(Name, N);
	return Out;
}
uint64_t CallCount(const std::string& Name)
{
	for (const auto& C : CallCounts())
		if (C.first == Name)
			return C.second;
	return 0;
}
uint64_t TotalCallCount()
{
	uint64_t Total = 0;
	for (const auto& C : CallCounts())
		Total += C.second;
	return Total;
}
int SwapCount(HWND Window)
{
	if (auto Count = ShimControl<int(WINAPI*)(HWND)>("KvShimSwapCount"))
		return Count(Window);
	Missing(ELinuxControl::GLTrace, "SwapCount");
	return 0;
}
const std::vector<int>& SwapIntervals()
{
	if (auto Intervals = ShimControl<const std::vector<int>*(WINAPI*)()>("KvShimSwapIntervals"))
		return *Intervals();
	Missing(ELinuxControl::GLTrace, "SwapIntervals");
	return s_NoIntervals;
}


static const std::vector<DisplayMode> s_NoModes;
static const std::vector<DisplayChange> s_NoChanges;
std::vector<DisplayMode> DefaultDisplayModes() { Missing(ELinuxControl::DisplayModes, "DefaultDisplayModes"); return {}; }
const std::vector<DisplayMode>& DisplayModes() { Missing(ELinuxControl::DisplayModes, "DisplayModes"); return s_NoModes; }
void SetDisplayModes(const std::vector<DisplayMode>&) { Missing(ELinuxControl::DisplayModes, "SetDisplayModes"); }
DisplayMode DesktopDisplayMode() { Missing(ELinuxControl::DisplayModes, "DesktopDisplayMode"); return {}; }
void SetDesktopDisplayMode(const DisplayMode&) { Missing(ELinuxControl::DisplayModes, "SetDesktopDisplayMode"); }
DisplayMode CurrentDisplayMode() { Missing(ELinuxControl::DisplayModes, "CurrentDisplayMode"); return {}; }
const std::vector<DisplayChange>& DisplayChanges() { Missing(ELinuxControl::DisplayModes, "DisplayChanges"); return s_NoChanges; }
void ClearDisplayChanges() {}

GammaRamp IdentityGammaRamp()
{
	GammaRamp R;
	for (int i = 0; i < 256; i++)
		R.Red[i] = R.Green[i] = R.Blue[i] = WORD(i * 257);
	return R;
}
static const std::vector<GammaRamp> s_NoRamps;
GammaRamp CurrentGammaRamp() { Missing(ELinuxControl::GammaRamp, "CurrentGammaRamp"); return IdentityGammaRamp(); }
void SetCurrentGammaRamp(const GammaRamp&) { Missing(ELinuxControl::GammaRamp, "SetCurrentGammaRamp"); }
const std::vector<GammaRamp>& GammaRampHistory() { Missing(ELinuxControl::GammaRamp, "GammaRampHistory"); return s_NoRamps; }
int GammaGetCalls() { Missing(ELinuxControl::GammaRamp, "GammaGetCalls"); return 0; }
int GammaSetCalls() { Missing(ELinuxControl::GammaRamp, "GammaSetCalls"); return 0; }

} // namespace Platform

// The GL trace is the shim's; the other controls do not exist here.
bool LinuxControlGivenHere(ELinuxControl C)
{
	return C == ELinuxControl::GLTrace && Platform::ShimControl<void(WINAPI*)()>("KvShimResetTrace") != nullptr;
}
