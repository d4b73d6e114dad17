/*=============================================================================
	CaptureFuzzer.cpp: a libFuzzer target for the capture reader and the
	replay. The input is a capture file (uncompressed). What the reader
	refuses ends the input; what it accepts is replayed, as "korvenna
	replay" does, into a device started with the captured window and
	settings on the default driver.

	The reader's promise is that a file it accepts is one the engine could
	have sent: a critical error of the device, a sanitizer report, a crash
	or a KHR_debug error message is a finding.
=============================================================================*/

#include "Capture.h"
#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct FSummary : FCaptureVisitor
{
	FCaptureSettings Set;
	INT Frames = 0;
	void Settings(const FCaptureSettings& S) override { Set = S; }
	void End(INT Count) override { Frames = Count; }
};

void Report(const Platform::DebugMessage& M)
{
	if (!M.IsError())
		return;
	fprintf(stderr, "GL error in a replay: %s\n", M.Text.c_str());
	abort();
}

// Replays at most this many pixels: the windows a capture may ask for are
// larger, but cost only the rasteriser's time, not other paths.
constexpr INT MaxSide = 256;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
	const std::vector<BYTE> Data(Bytes, Bytes + Size);
	std::string Error;
	FSummary Summary;
	if (!ReadCapture(Data, &Summary, Error))
	{
		// One line, always.
		if (Error.empty() || Error.find('\n') != std::string::npos)
		{
			fprintf(stderr, "refusal is not one line: '%s'\n", Error.c_str());
			abort();
		}
		return 0;
	}
	if (Summary.Frames < 1)
		return 0;

	Platform::ResetForTest();
	appInit(TEXT("-nolog -silent"));
	Platform::SetDebugMessageHandler(Report);
	Platform::DriverProfile P;
	if (!Platform::ParseDriverProfile("mesa", P, Error))
		abort();
	Platform::SetDriverProfile(P);
	// The captured settings, as the player applies them; the frame-rate
	// limit sleeps, which a fuzzer cannot wait for.
	std::wstring Ini = L"[Korvenna.OpenGLRenderDevice]\n";
	for (const auto& K : Summary.Set.Keys)
		Ini += std::wstring(appFromAnsi(K.first.c_str())) + L"=" + appFromAnsi(K.second.c_str()) + L"\n";
	Ini += L"FrameRateLimit=0\n";
	GConfig->LoadText(Ini.c_str(), TEXT("System.ini"));
	GIsEditor = Summary.Set.Editor;

	const INT W = Summary.Set.SizeX < MaxSide ? Summary.Set.SizeX : MaxSide;
	const INT H = Summary.Set.SizeY < MaxSide ? Summary.Set.SizeY : MaxSide;
	UViewport* Viewport = new UViewport(W, H, Summary.Set.ColorBytes);
	Viewport->Client->Brightness = Summary.Set.Brightness;
	UClass* Class = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
	if (!Class)
		abort();
	Class->ReloadConfig();
	UOpenGLRenderDevice* Device = ConstructObject<UOpenGLRenderDevice>(Class);
	Device->DetailTexturesEnabled = Summary.Set.DetailTexturesEnabled;
	try
	{
		if (Device->Init(Viewport, W, H, Summary.Set.ColorBytes, 0))
		{
			Device->DetailTexturesEnabled = Summary.Set.DetailTexturesEnabled;
			FCaptureReplayer Replayer(Device, Viewport, Summary.Frames);
			if (!ReadCapture(Data, &Replayer, Error))
			{
				fprintf(stderr, "the second reading refused what the first accepted: %s\n", Error.c_str());
				abort();
			}
			Device->Exit();
		}
	}
	catch (const FCriticalError& E)
	{
		fprintf(stderr, "critical error in a replay of an accepted capture: %s\n", appToAnsi(E.GetMessage()));
		abort();
	}
	delete Device;
	UOpenGLRenderDevice::NumDevices = 0;
	UOpenGLRenderDevice::AllContexts.Empty();
	delete Viewport;
	Platform::SetDebugMessageHandler(nullptr);
	Platform::ResetForTest();
	appExit();
	return 0;
}
