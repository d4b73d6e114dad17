/*=============================================================================
	ProfileText.cpp: the built-in driver profiles and the parser of profile
	texts ("mesa,-GL_ARB_multitexture,maxtex=512"). Shared by the Linux
	layer and, in the Windows build of the tests, by their control and the
	test programs' opengl32.dll (WinShim), which read the same texts.
=============================================================================*/
#include "PlatformControl.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace Platform {

// Turns a profile text into a DriverProfile. The word before the first comma picks a built-in
// base, and the items after it are applied to that base from left to right. The work happens on a
// local copy, so the caller's profile changes only once the whole text is accepted; a failure sets
// just the error string. Branches that can fail clear one flag, which is tested at the end of each
// item. Numbers count as valid only when std::stoi consumes the whole string.
static bool ParseInt(const std::string& S, int& Out)
{
	try
	{
		size_t Used = 0;
		// stoi throws on empty, non-numeric and out-of-range text, which the catch turns into
		// false. "12x" stores 12 but still returns false, so Out means nothing after a failure.
		Out = std::stoi(S, &Used);
		return Used == S.size();
	}
	catch (...) { return false; }
}

const char* const BrokenPathNames[9] = { "combine", "combine3", "combine4", "palette", "s3tc", "vp", "fp", "multidraw", "cva" };

// Resets Out before looking at the name, so an unknown name still leaves a default profile
// carrying that name. "mesa" is the plain defaults.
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
	// Without a comma, find gives npos and substr takes the whole text as the name.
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
		// An extension list may hold commas itself, so "ext=" takes everything that is left and
		// has to be the last override.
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
		// An item without '=' is all key and has an empty value, so a bare "units" fails in
		// ParseInt. The plain switches compare the whole item instead, which makes "nogl=1" an
		// error.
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
			// The last mention wins: "+X,-X" leaves X only in the hide list.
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
			// Three forms: "5+" gives from 5 with count -1, "3-6" gives from 3 with count 4 (6 - 3
			// + 1), and "7" gives from 7 with count 1.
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
			// %n is not counted in sscanf's result, so 3 means width, height and depth were all
			// read. "640x480" yields 2 and is scanned again without a depth, leaving Bits at 0.
			const int Got = sscanf(Value.c_str(), "%dx%dx%d%n", &M.Width, &M.Height, &M.Bits, &Used);
			if (Got < 3)
			{
				M.Bits = 0;
				Used = 0;
				Ok = sscanf(Value.c_str(), "%dx%d%n", &M.Width, &M.Height, &Used) == 2;
			}
			// The consumed length must match the whole value, which rejects a tail such as the
			// last x of "640x480x".
			Ok = Ok && size_t(Used) == Value.size() && M.Width > 0 && M.Height > 0;
			P.RefuseModes.push_back(M);
		}
		else if (Key == "refuserate") { Ok = ParseInt(Value, N) && N > 0; P.RefuseRates.push_back(N); }
		else if (Key == "rejectprog")
		{
			// The last '@' splits the value, so the text to match may contain one. "#2@15" sets
			// LoadIndex 2 and ErrorPosition 15; "DP3@40" sets Match to "DP3".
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
			// Checking against this list makes a misspelled call name an error instead of an
			// override that silently does nothing.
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
	// The profile is named after the full text, overrides included, replacing the base name set by
	// BuiltinProfile.
	P.Name = Text;
	Out = P;
	return true;
}

} // namespace Platform
