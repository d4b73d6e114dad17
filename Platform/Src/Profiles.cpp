/*=============================================================================
	Profiles.cpp: driver profiles, the --driver parser, and the extension
	strings a profile makes of Mesa's.
=============================================================================*/
#include "Internal.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace Platform { namespace Detail {

std::string g_MesaExtensions;
std::string g_GLExtensions;
std::set<std::string> g_GLExtSet;
std::string g_WGLExtensions;
std::set<std::string> g_WGLExtSet;
bool g_EmuPaletted = false, g_EmuPNTriangles = false, g_EmuFilterHint = false;
unsigned g_Broken = 0;
int g_SwapCalls = 0;
int g_ProgramLoads = 0;

static DriverProfile s_Profile;
static std::set<std::string> s_FirstCallsMade;

bool CallFails(const char* Name)
{
	const DriverProfile& P = s_Profile;
	if (std::find(P.FailCalls.begin(), P.FailCalls.end(), Name) != P.FailCalls.end())
		return true;
	if (std::find(P.FailFirstCalls.begin(), P.FailFirstCalls.end(), Name) == P.FailFirstCalls.end())
		return false;
	return s_FirstCallsMade.insert(Name).second;
}

static std::vector<std::string> Words(const std::string& S)
{
	std::vector<std::string> Out;
	std::istringstream In(S);
	for (std::string W; In >> W;)
		Out.push_back(W);
	return Out;
}

// Base words minus hidden plus extra, in order, without duplicates.
static std::string Compose(const std::vector<std::string>& Base, const std::vector<std::string>& Hide,
                           const std::vector<std::string>& Extra, std::set<std::string>& Set)
{
	std::string Out;
	Set.clear();
	auto Add = [&](const std::string& W)
	{
		if (std::find(Hide.begin(), Hide.end(), W) != Hide.end() || !Set.insert(W).second)
			return;
		if (!Out.empty()) Out += ' ';
		Out += W;
	};
	for (const std::string& W : Base) Add(W);
	for (const std::string& W : Extra) Add(W);
	return Out;
}

void RebuildExtensions()
{
	const DriverProfile& P = s_Profile;
	if (P.UseCustomExtensions)
	{
		g_GLExtensions = P.CustomExtensions;
		g_GLExtSet.clear();
		for (const std::string& W : Words(P.CustomExtensions))
			g_GLExtSet.insert(W);
	}
	else
		g_GLExtensions = Compose(Words(g_MesaExtensions), P.HideExtensions, P.ExtraExtensions, g_GLExtSet);
	// Mesa may grow these one day: emulate only what it lacks.
	const std::set<std::string> Mesa = [] { auto W = Words(g_MesaExtensions); return std::set<std::string>(W.begin(), W.end()); }();
	auto Emulate = [&](const char* Name) { return g_GLExtSet.count(Name) && !Mesa.count(Name); };
	g_EmuPaletted = Emulate("GL_EXT_paletted_texture");
	g_EmuPNTriangles = Emulate("GL_ATI_pn_triangles");
	g_EmuFilterHint = Emulate("GL_NV_multisample_filter_hint");
	g_Broken = 0;
	for (unsigned i = 0; i < sizeof(BrokenPathNames) / sizeof(BrokenPathNames[0]); i++)
		if (P.Breaks(BrokenPathNames[i]))
			g_Broken |= 1u << i;
	g_WGLExtensions = Compose({ "WGL_ARB_extensions_string", "WGL_ARB_pixel_format", "WGL_ARB_multisample", "WGL_EXT_swap_control" },
	                          P.HideWglExtensions, P.ExtraWglExtensions, g_WGLExtSet);
}

}} // namespace Platform::Detail

namespace Platform {
using namespace Detail;

void SetDriverProfile(const DriverProfile& Profile)
{
	s_Profile = Profile;
	s_FirstCallsMade.clear();
	g_SwapCalls = 0;
	g_ProgramLoads = 0;
	RebuildExtensions();
}

const DriverProfile& CurrentDriverProfile() { return s_Profile; }

} // namespace Platform
