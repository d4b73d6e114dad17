/*=============================================================================
	PlayerSession.cpp: starting the engine, the driver profile, a viewport
	window and the device for the player's commands.
=============================================================================*/

#include "Player.h"

#include <cstdio>
#include <string>

static std::basic_string<TCHAR> Widen(const std::string& S)
{
	return std::basic_string<TCHAR>(appFromAnsi(S.c_str()));
}

bool FPlayerSession::Open(const FPlayerArgs& Args)
{
	std::string Error;
	if (!PlayerSetDriver(Args.Driver, Error))
	{
		std::fprintf(stderr, "korvenna: --driver %s: %s\n", Args.Driver.c_str(), Error.c_str());
		return false;
	}

	// --set and --debugbits are configuration values, applied like ini lines.
	const TCHAR* Section = TEXT("Korvenna.OpenGLRenderDevice");
	for (const std::string& Set : Args.Sets)
	{
		size_t Eq = Set.find('=');
		if (Eq == std::string::npos || Eq == 0)
		{
			std::fprintf(stderr, "korvenna: --set wants Key=Value, not %s\n", Set.c_str());
			return false;
		}
		GConfig->SetString(Section, Widen(Set.substr(0, Eq)).c_str(), Widen(Set.substr(Eq + 1)).c_str());
	}
	if (Args.DebugBits >= 0)
	{
		GConfig->SetString(Section, TEXT("DebugBits"), Widen(std::to_string(Args.DebugBits)).c_str());
		PlayerEchoDebugger();
	}

	DeviceClass = UObject::StaticLoadClass(KV_DEVICE_CLASS);
	if (!DeviceClass)
	{
		std::fprintf(stderr, "korvenna: could not load the device class\n");
		return false;
	}
	// A key the device does not have would be ignored without a word. Besides
	// its properties the device reads two keys of its own and, at Init, the
	// keys of its earlier releases.
	static const TCHAR* const ExtraKeys[] = { TEXT("DebugBits"), TEXT("Brightness"), TEXT("DoPrecache"), TEXT("Use4444Textures"),
	                                          TEXT("UseFilterSGIS"), TEXT("SupportsLazyTextures"), TEXT("PrefersDeferredLoad") };
	for (const std::string& Set : Args.Sets)
	{
		const std::basic_string<TCHAR> Key = Widen(Set.substr(0, Set.find('=')));
		bool Known = DeviceClass->FindProperty(Key.c_str()) != nullptr;
		for (const TCHAR* Extra : ExtraKeys)
			Known = Known || !appStricmp(Key.c_str(), Extra);
		if (!Known)
		{
			std::fprintf(stderr, "korvenna: warning: --set %s: the device has no key %s\n", Set.c_str(), appToAnsi(Key.c_str()));
			return false;
		}
	}
	Device = ConstructObject<URenderDevice>(DeviceClass);
	if (!Device)
	{
		std::fprintf(stderr, "korvenna: could not create the device\n");
		return false;
	}
	Viewport = new UViewport(Args.Width, Args.Height, Args.Bits / 8, Args.Fullscreen);
	return true;
}

bool FPlayerSession::InitDevice(const FPlayerArgs& Args)
{
	return Device->Init(Viewport, Args.Width, Args.Height, Args.Bits / 8, Args.Fullscreen) != 0;
}

bool FPlayerSession::Start(const FPlayerArgs& Args, bool DetailTextures)
{
	if (!Open(Args))
		return false;
	Device->DetailTexturesEnabled = DetailTextures ? 1 : 0;
	if (!InitDevice(Args))
	{
		std::fprintf(stderr, "korvenna: the device refused Init\n");
		Close();
		return false;
	}
	return true;
}

void FPlayerSession::Close()
{
	delete Device;
	Device = nullptr;
	delete Viewport;
	Viewport = nullptr;
}
