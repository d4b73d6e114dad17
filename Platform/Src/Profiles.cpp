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

static bool ParseInt(const std::string& S, int& Out)
{
	try
	{
		size_t Used = 0;
		Out = std::stoi(S, &Used);
		return Used == S.size();
	}
	catch (...) { return false; }
}

}} // namespace Platform::Detail

namespace Platform {
using namespace Detail;

const char* const BrokenPathNames[9] = { "combine", "combine3", "combine4", "palette", "s3tc", "vp", "fp", "multidraw", "cva" };

bool BuiltinProfile(const std::string& Name, DriverProfile& Out)
{
	Out = DriverProfile();
	Out.Name = Name;
	if (Name == "mesa")
		return true;
	if (Name == "full")
	{
		Out.ExtraExtensions = { "GL_EXT_paletted_texture", "GL_ATI_pn_triangles", "GL_NV_multisample_filter_hint" };
		return true;
	}
	return false;
}

bool ParseDriverProfile(const std::string& Text, DriverProfile& Out, std::string& Error)
{
	const size_t Comma = Text.find(',');
	const std::string Name = Text.substr(0, Comma);
	DriverProfile P;
	if (!BuiltinProfile(Name, P))
	{
		Error = "unknown driver profile '" + Name + "' (known: mesa, full)";
		return false;
	}
	std::string Rest = Comma == std::string::npos ? "" : Text.substr(Comma + 1);
	while (!Rest.empty())
	{
		std::string Item;
		if (Rest.compare(0, 4, "ext=") == 0)
		{
			Item = Rest;
			Rest.clear();
		}
		else
		{
			const size_t Next = Rest.find(',');
			Item = Rest.substr(0, Next);
			Rest = Next == std::string::npos ? "" : Rest.substr(Next + 1);
		}
		if (Item.empty())
			continue;
		const size_t Eq = Item.find('=');
		const std::string Key = Item.substr(0, Eq), Value = Eq == std::string::npos ? "" : Item.substr(Eq + 1);
		int N = 0;
		bool Ok = true;
		if (Item[0] == '+' || Item[0] == '-')
		{
			const std::string Ext = Item.substr(1);
			const bool Wgl = Ext.compare(0, 4, "WGL_") == 0;
			auto& Add = Wgl ? P.ExtraWglExtensions : P.ExtraExtensions;
			auto& Hide = Wgl ? P.HideWglExtensions : P.HideExtensions;
			auto& To = Item[0] == '+' ? Add : Hide;
			auto& From = Item[0] == '+' ? Hide : Add;
			From.erase(std::remove(From.begin(), From.end(), Ext), From.end());
			To.push_back(Ext);
			Ok = !Ext.empty();
		}
		else if (Key == "units") Ok = ParseInt(Value, P.TextureUnits) && P.TextureUnits > 0;
		else if (Key == "maxtex") Ok = ParseInt(Value, P.MaxTextureSize) && P.MaxTextureSize > 0;
		else if (Key == "aniso") { Ok = ParseInt(Value, N) && N > 0; P.MaxAnisotropy = float(N); }
		else if (Key == "refuse") { Ok = !Value.empty(); P.RefuseProcs.push_back(Value); }
		else if (Item == "nogl") P.NoOpenGL = true;
		else if (Item == "failgamma") P.FailGetGamma = P.FailSetGamma = true;
		else if (Item == "failgetgamma") P.FailGetGamma = true;
		else if (Item == "failsetgamma") P.FailSetGamma = true;
		else if (Key == "failswap")
		{
			const size_t Dash = Value.find('-');
			if (!Value.empty() && Value.back() == '+')
			{
				Ok = ParseInt(Value.substr(0, Value.size() - 1), P.FailSwapFrom);
				P.FailSwapCount = -1;
			}
			else if (Dash != std::string::npos)
			{
				int Last = 0;
				Ok = ParseInt(Value.substr(0, Dash), P.FailSwapFrom) && ParseInt(Value.substr(Dash + 1), Last) && Last >= P.FailSwapFrom;
				P.FailSwapCount = Last - P.FailSwapFrom + 1;
			}
			else
			{
				Ok = ParseInt(Value, P.FailSwapFrom);
				P.FailSwapCount = 1;
			}
			Ok = Ok && P.FailSwapFrom > 0;
		}
		else if (Key == "refusemode")
		{
			DisplayMode M;
			int Used = 0;
			const int Got = sscanf(Value.c_str(), "%dx%dx%d%n", &M.Width, &M.Height, &M.Bits, &Used);
			if (Got < 3)
			{
				M.Bits = 0;
				Used = 0;
				Ok = sscanf(Value.c_str(), "%dx%d%n", &M.Width, &M.Height, &Used) == 2;
			}
			Ok = Ok && size_t(Used) == Value.size() && M.Width > 0 && M.Height > 0;
			P.RefuseModes.push_back(M);
		}
		else if (Key == "refuserate") { Ok = ParseInt(Value, N) && N > 0; P.RefuseRates.push_back(N); }
		else if (Key == "rejectprog")
		{
			const size_t At = Value.rfind('@');
			ProgramRejection R;
			Ok = At != std::string::npos && ParseInt(Value.substr(At + 1), R.ErrorPosition);
			const std::string What = Value.substr(0, At);
			if (Ok && !What.empty() && What[0] == '#') Ok = ParseInt(What.substr(1), R.LoadIndex) && R.LoadIndex > 0;
			else R.Match = What;
			P.RejectPrograms.push_back(R);
		}
		else if (Key == "ext") { P.UseCustomExtensions = true; P.CustomExtensions = Value; }
		else if (Item == "nogdi") P.NoGDI = true;
		else if (Key == "fail" || Key == "failfirst")
		{
			static const char* const Known[] = { "GetDC", "ChoosePixelFormat", "SetPixelFormat", "DescribePixelFormat",
			                                     "wglCreateContext", "wglMakeCurrent", "wglDeleteContext", "wglShareLists",
			                                     "wglChoosePixelFormatARB", "wglGetPixelFormatAttribivARB",
			                                     "RegisterClassA", "CreateWindowExA" };
			Ok = std::find(std::begin(Known), std::end(Known), Value) != std::end(Known);
			(Key == "fail" ? P.FailCalls : P.FailFirstCalls).push_back(Value);
		}
		else if (Key == "break")
		{
			Ok = std::find_if(std::begin(BrokenPathNames), std::end(BrokenPathNames),
			                  [&](const char* N) { return Value == N; }) != std::end(BrokenPathNames);
			P.BrokenPaths.push_back(Value);
		}
		else if (Item == "noswapword")
		{
			P.HideWglExtensions.push_back("WGL_EXT_swap_control");
			P.SwapControlProcWithoutWord = true;
		}
		else Ok = false;
		if (!Ok)
		{
			Error = "bad driver override '" + Item + "'";
			return false;
		}
	}
	P.Name = Text;
	Out = P;
	return true;
}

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
