/*=============================================================================
	KorvennaFixture.h: the test fixture shared by the device's tests.

	Each test gets the engine, a driver profile, a viewport window and a
	device loaded by class name, plus the means to look at what the device
	did: the GL call trace, GL state on the device's context, the pixels of
	the last frame, the log lines with their events, the debugger output and
	the critical error an operation raised. Every KHR_debug message of type
	ERROR fails the test unless the test says it expects one.
=============================================================================*/

#pragma once

#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"
#include "LinuxLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A word of the engine's PF_ flags in a table of cases. The flags are an
// enumeration: int on Windows, where PF_Occlude and every word holding it
// is negative and may not be narrowed to a DWORD member in braces. The
// device takes flag words as DWORD; this takes them as its calls do.
struct FPolyFlagWord
{
	DWORD Bits;
	constexpr FPolyFlagWord(DWORD InBits) : Bits(InBits) {}
	constexpr operator DWORD() const { return Bits; }
};

// An 8 x 8 paletted texture; every texel uses palette index 1 unless the
// caller fills Texels differently. Its key is KeyLow with KeyHigh above it.
struct FTestTexture
{
	FTextureInfo Info;
	FMipLevel Mip;
	BYTE Texels[64];
	FColor Palette[256];

	explicit FTestTexture(DWORD KeyLow, FColor Color = FColor(255, 255, 255, 255), DWORD KeyHigh = 1)
	{
		Reset(KeyLow, Color, KeyHigh);
	}
	// Makes it again as the constructor does.
	void Reset(DWORD KeyLow, FColor Color, DWORD KeyHigh)
	{
		std::memset(&Info, 0, sizeof(Info));
		std::memset(&Mip, 0, sizeof(Mip));
		std::memset(Texels, 1, sizeof(Texels));
		for (INT i = 0; i < 256; i++)
			Palette[i] = FColor(0, 0, 0, 255);
		Palette[1] = Color;
		Mip.Texels = Texels;
		Mip.Width = Mip.Height = 8;
		Mip.WidthLog2 = Mip.HeightLog2 = 3;
		Info.TextureKey = (QWORD)KeyLow | ((QWORD)KeyHigh << 32);
		Info.TexFormat = TEXF_P8;
		Info.ScaleU = Info.ScaleV = 1.f;
		Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
		Info.MipCount = 1;
		Info.PaletteColors = Palette;
		Info.MipLevels[0] = &Mip;
	}
};

class KorvennaTest : public ::testing::Test
{
protected:
	// What a test can set before SetUp runs (in its constructor) or change
	// later with the setters below.
	std::string Driver = "mesa";   // driver profile, as the player's --driver takes it
	std::wstring Ini;              // System configuration text
	std::wstring CmdLine;          // appCmdLine of the engine
	INT WindowX = 320, WindowY = 240;
	bool AuditState = true;        // compare recorded GL state after each operation

	void SetUp() override;
	void TearDown() override;

	// Loads and builds another device of the class (for several devices).
	UOpenGLRenderDevice* NewDevice();
	// Init on the fixture's viewport; true on success.
	bool InitDevice(INT ColorBytes = 4, bool Fullscreen = false);
	// The number of the pixel format the system gives the device's usual
	// request (32-bit colour, 24-bit depth, double-buffered): 1 in the Linux
	// layer's list; under Wine the format the window got after Init, as
	// Wine numbers the formats of Mesa (81 with llvmpipe over Xvfb).
	INT StandardPixelFormat();

	// Sets a key of the device's section in the configuration and applies
	// it to the class defaults and the device (as the engine's property
	// editor would between frames).
	void SetConfig(const TCHAR* Key, const TCHAR* Value);
	void SetDriver(const std::string& ProfileText);

	// Frames.
	void LockFrame(FPlane ScreenFill = FPlane(0, 0, 0, 0), DWORD LockMode = 3);
	// Inside a frame, leaves the state as an earlier draw would: a
	// translucent blend (depth writes off), a red texture bound on unit 0
	// and, with two or more units, unit 1 enabled with the same texture and
	// its coordinate array. Everything a later operation needs otherwise it
	// must set itself. The device's records stay true to GL.
	void DirtyState();
	void UnlockFrame(UBOOL Present = 1);
	// A scene node covering the whole viewport with a 90 degree view.
	FSceneNode& Scene();
	// The last frame the viewport window kept (rows top first, RGBA). The
	// frame read stays until the test ends, so a pointer into it (as from
	// LastFrame().Pixel) stays valid.
	const Platform::Frame& LastFrame();

	// GL state of the device's (current) context, read with the driver's
	// own functions so the trace does not see them.
	GLint GetInteger(GLenum Name);
	GLfloat GetFloat(GLenum Name);
	bool IsEnabled(GLenum Cap);
	template<class F> static F GL(const char* Name) { return (F)Platform::DriverProcAddress(Name); }

	// The GL call trace.
	void StartTrace() { Platform::ClearTrace(); Platform::SetTraceFlags(Platform::TraceAll); }
	const std::vector<std::string>& StopTrace() { Platform::SetTraceFlags(Platform::TraceOff); return Platform::TraceLines(); }
	static bool TraceHas(const std::string& Line);
	static int TraceCountOf(const std::string& Line);
	static int TraceCountPrefix(const std::string& Prefix);

	// Log lines and debugger output.
	const FLogLine* FindLog(const TCHAR* Text, EName Event = NAME_Log) const { return Log->Find(Text, Event); }
	std::string LogDump() const;
	static bool DebuggerHas(const std::string& Line);

	// Runs F and returns the expression of the critical error it raised
	// ("" when none was raised).
	static std::string CriticalErrorOf(const std::function<void()>& F);

	// Lets KHR_debug ERROR messages pass for the rest of the test.
	void ExpectGLErrors() { GLErrorsExpected = true; }

	// Checks the device's recorded state against GL (when AuditState).
	void Audit(const char* Where);

	UOpenGLRenderDevice* Device = nullptr;
	UViewport* Viewport = nullptr;
	UClass* DeviceClass = nullptr;
	std::unique_ptr<FLogCapture> Log;
	std::vector<UOpenGLRenderDevice*> ExtraDevices;
	std::vector<UViewport*> ExtraViewports;

private:
	bool GLErrorsExpected = false;
	// The texture DirtyState binds: 8 x 8 texels of palette entry 1 (red).
	static constexpr DWORD DirtyKeyLow = 0x7E570000, DirtyKeyHigh = 0x7E57;
	FTestTexture Dirty{ DirtyKeyLow, FColor(255, 0, 0, 255), DirtyKeyHigh };
	std::unique_ptr<FSceneNode> SceneNode;
	std::deque<Platform::Frame> KeptFrames;
};

// An optional state audit, installed by the state-audit code when it is
// linked: compares the device's records with GL and returns a description
// of every difference ("" when they agree).
extern std::string (*GStateAudit)(UOpenGLRenderDevice* Device);
