/*=============================================================================
	ExtensionsTest.cpp: entry-point lookup, missing functions and the
	detection of extensions in the driver's extension string.
=============================================================================*/

#include "KorvennaFixture.h"

#include <string>

// Starts devices on driver profiles that lack the OpenGL library, some entry points or some
// extensions, and checks what Init leaves behind. Each fixture only sets Driver or Ini in its
// constructor, because the test body then calls InitDevice, which has to find them already set.
// Results are read from the SUPPORTS_ flags and entry-point pointers, which are statics reached
// through D, and from the log and debugger lines. One test needs no device and calls the word
// matcher directly.
typedef UOpenGLRenderDevice D;

namespace
{
	// A device on a driver profile given by the test case.
	class DriverTest : public KorvennaTest, public ::testing::WithParamInterface<const char*>
	{
	protected:
		DriverTest() { Driver = GetParam(); }
	};

	// Widens char by char without decoding, so it is right only for ASCII text, which function and
	// extension names are.
	std::wstring Wide(const std::string& S) { return std::wstring(S.begin(), S.end()); }
}

/*-----------------------------------------------------------------------------
	No library, missing core entry points.
-----------------------------------------------------------------------------*/

class NoOpenGLTest : public KorvennaTest
{
protected:
	NoOpenGLTest() { Driver = "mesa,nogl"; }
};

TEST_F(NoOpenGLTest, InitFailsWithTheLocalisedMessageAndCountsNoDevice)
{
	// The Device object outlives a failed Init, so its members can still be read below.
	EXPECT_FALSE(InitDevice());
	EXPECT_NE(FindLog(TEXT("Could not find the OpenGL library OpenGL32.dll."), NAME_Init), nullptr) << LogDump();
	EXPECT_EQ(D::NumDevices, 0);
	EXPECT_EQ(D::hModuleGl, nullptr);
	EXPECT_EQ(Device->m_hRC, nullptr);
	EXPECT_EQ(D::AllContexts.Num(), 0);
}

struct FMissingCoreCase
{
	const char* Driver;
	const char* Logged;  // the first refused name in lookup order
};

// GoogleTest finds this overload by the argument's type and prints the profile for a failing case
// instead of the struct's raw bytes.
inline void PrintTo(const FMissingCoreCase& C, std::ostream* Os) { *Os << C.Driver; }

class MissingCoreTest : public KorvennaTest, public ::testing::WithParamInterface<FMissingCoreCase>
{
protected:
	MissingCoreTest() { Driver = GetParam().Driver; }
};

TEST_P(MissingCoreTest, InitFailsAfterTheMissingFunctionLine)
{
	EXPECT_FALSE(InitDevice());
	EXPECT_EQ(D::SUPPORTS_GL, 0);
	EXPECT_EQ(D::NumDevices, 0);
	std::wstring Line = L"   Missing function '" + Wide(GetParam().Logged) + L"' for '_GL' support";
	EXPECT_NE(FindLog(Line.c_str()), nullptr) << LogDump();
	// Once the first missing name has cleared the flag, later ones are not reported.
	EXPECT_EQ(Log->CountContaining(TEXT("   Missing function '")), 1) << LogDump();
	// The core group is checked before any resolution is set, so a failed Init must not get as far
	// as SetRes.
	EXPECT_EQ(FindLog(TEXT("Enter SetRes()")), nullptr) << "no SetRes without the core entry points";
}

// Lookup order decides which name is logged, not the order in the profile: the last row refuses
// SwapBuffers first and glVertexPointer second, yet glVertexPointer is the one reported.
INSTANTIATE_TEST_SUITE_P(Refused, MissingCoreTest, ::testing::Values(
	FMissingCoreCase{ "mesa,refuse=glAccum", "glAccum" },
	FMissingCoreCase{ "mesa,refuse=wglShareLists", "wglShareLists" },
	FMissingCoreCase{ "mesa,refuse=SwapBuffers", "SwapBuffers" },
	FMissingCoreCase{ "mesa,refuse=SwapBuffers,refuse=glVertexPointer", "glVertexPointer" }));

/*-----------------------------------------------------------------------------
	Missing extension entry points.
-----------------------------------------------------------------------------*/

struct FMissingExtCase
{
	const char* Driver;
	// Written as the driver advertises it; the missing-function line puts an underscore in front,
	// as in '_GL_ARB_multitexture'.
	const char* Extension;
	// Names expected in the log, once each. A refused name that is not reported must be left out,
	// since the total is compared with this list's size.
	std::vector<std::string> Missing;
	// Points at the static flag itself. The address is taken when the suite is set up, but the
	// value is read only after InitDevice, so it shows the outcome of that Init.
	BYTE* Flag;
};

inline void PrintTo(const FMissingExtCase& C, std::ostream* Os) { *Os << C.Driver; }

class MissingExtTest : public KorvennaTest, public ::testing::WithParamInterface<FMissingExtCase>
{
protected:
	MissingExtTest() { Driver = GetParam().Driver; }
};

TEST_P(MissingExtTest, ClearsTheFlagWithOneLinePerName)
{
	const FMissingExtCase& C = GetParam();
	// Unlike a missing core function, a missing extension function must not stop Init.
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(*C.Flag, 0);
	// The extension is advertised; only its entry points are missing.
	std::wstring Supported = L"Device supports: " + Wide(C.Extension);
	EXPECT_NE(FindLog(Supported.c_str(), NAME_Init), nullptr) << LogDump();
	for (const std::string& Name : C.Missing)
	{
		std::wstring Line = L"   Missing function '" + Wide(Name) + L"' for '_" + Wide(C.Extension) + L"' support";
		EXPECT_EQ(Log->CountContaining(Line.c_str()), 1) << Name << "\n" << LogDump();
	}
	// Counts over all groups, so a stray report for another extension fails the case too.
	EXPECT_EQ(Log->CountContaining(TEXT("   Missing function '")), (INT)C.Missing.size()) << LogDump();
	// The core group is untouched.
	EXPECT_EQ(D::SUPPORTS_GL, 1);
}

// The last row needs the full profile: mesa does not offer GL_ATI_pn_triangles, and names of an
// extension that is not offered are not reported.
INSTANTIATE_TEST_SUITE_P(Refused, MissingExtTest, ::testing::Values(
	FMissingExtCase{ "mesa,refuse=glActiveTextureARB", "GL_ARB_multitexture", { "glActiveTextureARB" }, &D::SUPPORTS_GL_ARB_multitexture },
	FMissingExtCase{ "mesa,refuse=glUnlockArraysEXT", "GL_EXT_compiled_vertex_array",
	                 { "glUnlockArraysEXT" }, &D::SUPPORTS_GL_EXT_compiled_vertex_array },
	// The first missing name clears the flag; the second is not reported.
	FMissingExtCase{ "mesa,refuse=glLockArraysEXT,refuse=glUnlockArraysEXT", "GL_EXT_compiled_vertex_array",
	                 { "glLockArraysEXT" }, &D::SUPPORTS_GL_EXT_compiled_vertex_array },
	FMissingExtCase{ "full,refuse=glPNTrianglesfATI", "GL_ATI_pn_triangles", { "glPNTrianglesfATI" }, &D::SUPPORTS_GL_ATI_pn_triangles }));

// Sets no Driver, so its tests run on the fixture's default profile.
class MesaTest : public KorvennaTest {};

TEST_F(MesaTest, AMissingExtensionLogsNoMissingFunctions)
{
	// Mesa lacks GL_ATI_pn_triangles: its flag is clear and its entry points
	// are not reported as missing.
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(D::SUPPORTS_GL_ATI_pn_triangles, 0);
	EXPECT_EQ(D::glPNTrianglesiATI, nullptr);
	EXPECT_EQ(Log->CountContaining(TEXT("Missing function")), 0) << LogDump();
	EXPECT_EQ(FindLog(TEXT("Device supports: GL_ATI_pn_triangles"), NAME_Init), nullptr);
	// Extension entry points come from wglGetProcAddress once a context exists.
	EXPECT_NE(D::glActiveTextureARB, nullptr);
	EXPECT_EQ(D::SUPPORTS_GL_ARB_multitexture, 1);
}

/*-----------------------------------------------------------------------------
	Whole-word matching.
-----------------------------------------------------------------------------*/

struct FWordCase
{
	const char* Extensions;
	bool Found;
};

inline void PrintTo(const FWordCase& C, std::ostream* Os) { *Os << "\"" << C.Extensions << "\""; }

class WholeWordTest : public KorvennaTest, public ::testing::WithParamInterface<FWordCase>
{
protected:
	// Names within the list are separated by spaces, because commas separate the options of a
	// profile.
	WholeWordTest() { Driver = std::string("mesa,ext=") + GetParam().Extensions; }
};

// The flag, a direct FindExt call and the log line must all give the same answer.
TEST_P(WholeWordTest, FindsOnlyWholeWords)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	const bool Found = GetParam().Found;
	EXPECT_EQ(D::SUPPORTS_GL_EXT_bgra, Found ? 1 : 0);
	EXPECT_EQ(Device->FindExt("GL_EXT_bgra") != 0, Found);
	EXPECT_EQ(FindLog(TEXT("Device supports: GL_EXT_bgra"), NAME_Init) != nullptr, Found) << LogDump();
	// The core group is always offered.
	EXPECT_TRUE(Device->FindExt("GL"));
}

// A search must go on after a partial hit. In "GL_EXT_bgra_extended GL_EXT_bgra" the hit at offset
// 0 is followed by '_' and does not count, while the one at offset 21 ends the string and does. In
// the last row the hit at 3 fails on its left side and the one at 15 on its right, so nothing is
// found.
INSTANTIATE_TEST_SUITE_P(Strings, WholeWordTest, ::testing::Values(
	FWordCase{ "GL_EXT_bgra", true },
	FWordCase{ "GL_EXT_bgra_extended GL_EXT_bgra", true },
	FWordCase{ "GL_ARB_multitexture GL_EXT_bgra", true },
	FWordCase{ "GL_EXT_bgra GL_ARB_multitexture", true },
	FWordCase{ "GL_EXT_bgra_extended", false },
	FWordCase{ "XGL_EXT_bgra", false },
	FWordCase{ "MY_GL_EXT_bgra GL_EXT_bgrax GL_ARB_multitexture", false }));

TEST(ExtensionWords, MatchRules)
{
	// A null or empty list holds no words, and doubled or trailing spaces must not hide a word
	// next to them.
	struct { const char* List; const char* Word; bool Found; } Cases[] =
	{
		{ "WGL_ARB_multisample WGL_EXT_swap_control", "WGL_EXT_swap_control", true },
		{ "WGL_EXT_swap_control_tear", "WGL_EXT_swap_control", false },
		{ "WGL_EXT_swap_control_tear WGL_EXT_swap_control ", "WGL_EXT_swap_control", true },
		{ "", "WGL_EXT_swap_control", false },
		{ nullptr, "WGL_EXT_swap_control", false },
		{ "A  B", "B", true },
	};
	for (auto& C : Cases)
		EXPECT_EQ(D::HasExtensionWord(C.List, C.Word) != 0, C.Found) << (C.List ? C.List : "(null)") << " / " << C.Word;
}

/*-----------------------------------------------------------------------------
	Detection per SetRes.
-----------------------------------------------------------------------------*/

class FullDriverTest : public KorvennaTest
{
protected:
	FullDriverTest() { Driver = "full"; }
};

TEST_F(FullDriverTest, DetectsAllNineteenExtensions)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	// KV_GL_GROUPS expands to one entry per group, such as the name "GL_EXT_bgra" with
	// D::SUPPORTS_GL_EXT_bgra. The flags are copied by value, so the array has to be built after
	// InitDevice.
	struct { const TCHAR* Name; BYTE Flag; } Groups[] =
	{
#define GL_GROUP(Flag, Name) { TEXT(Name), D::SUPPORTS_##Flag },
		KV_GL_GROUPS(GL_GROUP)
#undef GL_GROUP
	};
	INT Extensions = 0;
	for (auto& G : Groups)
	{
		EXPECT_EQ(G.Flag, 1) << appToAnsi(G.Name);
		// The core group must have its flag set but is not an extension, so it stays out of the
		// count.
		if (appStrcmp(G.Name, TEXT("GL")) == 0)
			continue;
		Extensions++;
		FString Line = FString(TEXT("Device supports: ")) + G.Name;
		EXPECT_EQ(Log->CountContaining(*Line, NAME_Init), 1) << appToAnsi(*Line) << "\n" << LogDump();
	}
	// Adding a group to KV_GL_GROUPS or removing one changes this number and the 19 in the next
	// test.
	EXPECT_EQ(Extensions, 19);
	EXPECT_EQ(Log->CountContaining(TEXT("Missing function")), 0) << LogDump();
}

TEST_F(FullDriverTest, EverySetResDetectsAgain)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	// Drops the 19 lines Init has already written; with them the count below would be 38.
	Log->Clear();
	// A fullscreen change takes the full path with a new context.
	ASSERT_TRUE(Device->SetRes(640, 480, 4, 1)) << LogDump();
	EXPECT_EQ(Log->CountContaining(TEXT("Device supports: "), NAME_Init), 19) << LogDump();
	EXPECT_EQ(Log->CountContaining(TEXT("Device supports: GL_EXT_bgra"), NAME_Init), 1);
}

class DebugLinesTest : public KorvennaTest
{
protected:
	DebugLinesTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nDebugBits=1\n"; }
};

// A line is written for an extension that is absent as well as for one that is found, with 0 or 1
// as its value.
TEST_F(DebugLinesTest, WritesOneLinePerDetectedFlag)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_TRUE(DebuggerHas("tavok: GL_EXT: GL_EXT_bgra = 1"));
	EXPECT_TRUE(DebuggerHas("tavok: GL_EXT: GL_ATI_pn_triangles = 0"));
	// "GL" answers before any line is written.
	EXPECT_FALSE(DebuggerHas("tavok: GL_EXT: GL = 1"));
}

// Other debugger output is allowed; only the detection lines must be absent when DebugBits is not
// set.
TEST_F(MesaTest, NoDebugLinesWithoutDebugBits)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	for (const std::string& L : Platform::DebuggerLines())
		EXPECT_EQ(L.find("tavok: GL_EXT:"), std::string::npos) << L;
}
