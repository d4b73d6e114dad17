/*=============================================================================
	Profiles.cpp: setting the driver profile, and the extension strings it
	makes of Mesa's (the profile's state itself is ProfileGL.cpp's).
=============================================================================*/
#include "Internal.h"


namespace Platform { namespace Detail {

std::string g_MesaExtensions;
std::string g_WGLExtensions;
std::set<std::string> g_WGLExtSet;

void RebuildExtensions()
{
	const DriverProfile& P = CurrentDriverProfile();
	ComposeGLExtensions(g_MesaExtensions);
	g_WGLExtensions = Compose({ "WGL_ARB_extensions_string", "WGL_ARB_pixel_format", "WGL_ARB_multisample", "WGL_EXT_swap_control" },
	                          P.HideWglExtensions, P.ExtraWglExtensions, g_WGLExtSet);
}

}} // namespace Platform::Detail

namespace Platform {
using namespace Detail;

void SetDriverProfile(const DriverProfile& Profile)
{
	SetProfileState(Profile);
	RebuildExtensions();
}

} // namespace Platform
