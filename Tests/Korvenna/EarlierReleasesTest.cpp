/*=============================================================================
	EarlierReleasesTest.cpp: configuration keys and console words of the
	earlier releases, read as aliases of this release's settings.
=============================================================================*/

#include "TextureTestSupport.h"

#include <array>
#include <functional>

typedef UOpenGLRenderDevice D;

namespace
{

/*-----------------------------------------------------------------------------
	Old ini files.
-----------------------------------------------------------------------------*/

struct FIniCase
{
	const char* Name;
	const wchar_t* Keys;                  // lines of the device's section
	DWORD UsePrecache, Use16BitTextures;  // as the device has them after Init
	std::vector<const TCHAR*> Lines;      // log lines that must be there
	std::vector<const TCHAR*> Absent;     // parts of lines that must not
};

inline void PrintTo(const FIniCase& C, std::ostream* Os) { *Os << C.Name; }

class EarlierKeysTest : public KorvennaTest, public ::testing::WithParamInterface<FIniCase>
{
protected:
	EarlierKeysTest() { Ini = std::wstring(L"[Korvenna.OpenGLRenderDevice]\n") + GetParam().Keys; }
};

TEST_P(EarlierKeysTest, BecomeTheirKeysOfThisRelease)
{
	const FIniCase& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Device->UsePrecache != 0, C.UsePrecache != 0);
	EXPECT_EQ(Device->Use16BitTextures != 0, C.Use16BitTextures != 0);
	for (const TCHAR* L : C.Lines)
		EXPECT_TRUE(Log->Find(L) || Log->Find(L, NAME_Warning)) << appToAnsi(L) << "\n" << LogDump();
	for (const TCHAR* A : C.Absent)
		EXPECT_EQ(Log->CountContaining(A) + Log->CountContaining(A, NAME_Warning), 0) << appToAnsi(A) << "\n" << LogDump();
	// Words the engine reads stay 0 whatever an old file says.
	EXPECT_EQ(Device->SupportsLazyTextures, 0u);
	EXPECT_EQ(Device->PrefersDeferredLoad, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, EarlierKeysTest, ::testing::Values(
	FIniCase{ "DoPrecache", L"DoPrecache=True\n", 1, 0,
	          { TEXT("Earlier key DoPrecache=True read as UsePrecache=True") }, {} },
	FIniCase{ "Use4444Textures", L"Use4444Textures=1\n", 0, 1,
	          { TEXT("Earlier key Use4444Textures=True read as Use16BitTextures=True; 16-bit textures are now stored as RGB5/RGB5_A1 rather than RGBA4") }, {} },
	FIniCase{ "NewKeyAfterAlias", L"DoPrecache=True\nUsePrecache=False\n", 0, 0,
	          { TEXT("Earlier key DoPrecache ignored: UsePrecache is also set") }, { TEXT("read as") } },
	FIniCase{ "NewKeyBeforeAlias", L"Use16BitTextures=True\nUse4444Textures=False\n", 0, 1,
	          { TEXT("Earlier key Use4444Textures ignored: Use16BitTextures is also set") }, { TEXT("read as") } },
	FIniCase{ "MalformedAlias", L"DoPrecache=perhaps\n", 0, 0,
	          { TEXT("System.ini:2: value 'perhaps' of DoPrecache in [Korvenna.OpenGLRenderDevice] is not a boolean (True, False, 1 or 0); ignored") },
	          { TEXT("Earlier key") } },
	// A malformed key of this release sets nothing, so its alias still counts.
	FIniCase{ "MalformedNewKey", L"UsePrecache=perhaps\nDoPrecache=True\n", 1, 0,
	          { TEXT("Earlier key DoPrecache=True read as UsePrecache=True") }, { TEXT("ignored: UsePrecache") } },
	FIniCase{ "RetiredKeys", L"UseFilterSGIS=True\nSupportsLazyTextures=True\nPrefersDeferredLoad=1\n", 0, 0,
	          { TEXT("Earlier key UseFilterSGIS ignored: the four-tap filter no longer exists on current drivers"),
	            TEXT("Earlier key SupportsLazyTextures ignored: this release always sets it to 0"),
	            TEXT("Earlier key PrefersDeferredLoad ignored: this release always sets it to 0") }, {} },
	FIniCase{ "NoOldKeys", L"UsePrecache=True\n", 1, 0, {}, { TEXT("Earlier key") } }));

/*-----------------------------------------------------------------------------
	Old console words.
-----------------------------------------------------------------------------*/

// The toggle words in the order they are tried, with the word each toggles.
struct FToggleWord
{
	const TCHAR* Word;
	UBOOL D::* Member;
};

const FToggleWord ToggleWords[] =
{
	{ TEXT("BUFFERTRIS"), &D::BufferActorTris },
	{ TEXT("CVA"), &D::UseCVA },
	{ TEXT("TRILINEAR"), &D::UseTrilinear },
	{ TEXT("RGBA4444"), &D::Use16BitTextures },
	{ TEXT("TNTFIX"), &D::UseTNT },
	{ TEXT("MULTITEX"), &D::UseMultiTexture },
	{ TEXT("DETAILTEX"), &D::DetailTexturesEnabled },
	{ TEXT("DETAILALPHA"), &D::UseDetailAlpha },
};

struct FDglCase
{
	const char* Name;
	std::string Driver;
	const TCHAR* Command;
	std::vector<const TCHAR*> Toggled;   // words that toggle, in reply order
	std::vector<const TCHAR*> Forced;    // of those, words that come out 0 whatever they were
	bool Build;                          // the build line is written too
	const wchar_t* Keys = L"";           // lines of the device's section
};

inline void PrintTo(const FDglCase& C, std::ostream* Os) { *Os << C.Name; }

class EarlierConsoleTest : public KorvennaTest, public ::testing::WithParamInterface<FDglCase>
{
protected:
	EarlierConsoleTest()
	{
		Driver = GetParam().Driver;
		Ini = std::wstring(L"[Korvenna.OpenGLRenderDevice]\n") + GetParam().Keys;
	}
};

TEST_P(EarlierConsoleTest, TogglesInTableOrderAndReplies)
{
	const FDglCase& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();
	DWORD Before[8];
	for (INT i = 0; i < 8; i++)
		Before[i] = Device->*ToggleWords[i].Member;
	Log->Clear();
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(C.Command, Out));
	EXPECT_TRUE(Out.Lines.empty());

	std::vector<FString> Expected;
	for (INT i = 0; i < 8; i++)
	{
		const FToggleWord& W = ToggleWords[i];
		auto Has = [&](const std::vector<const TCHAR*>& L) { for (const TCHAR* T : L) if (!appStrcmp(T, W.Word)) return true; return false; };
		DWORD Want = Before[i];
		if (Has(C.Toggled))
		{
			Want = Has(C.Forced) ? 0 : !Before[i];
			Expected.push_back(FString::Printf(TEXT("%s [%i]"), W.Word, (INT)Want));
		}
		EXPECT_EQ(Device->*W.Member != 0, Want != 0) << appToAnsi(W.Word);
	}
	if (C.Build)
		Expected.push_back(TEXT("OpenGL renderer built: KASPEX FIXME"));
	ASSERT_EQ(Log->Lines().size(), Expected.size()) << LogDump();
	for (size_t i = 0; i < Expected.size(); i++)
		EXPECT_STREQ(appToAnsi(*Log->Lines()[i].Text), appToAnsi(*Expected[i]));
}

INSTANTIATE_TEST_SUITE_P(Words, EarlierConsoleTest, ::testing::Values(
	FDglCase{ "BufferTris", "mesa", TEXT("DGL BUFFERTRIS"), { TEXT("BUFFERTRIS") }, {}, false },
	FDglCase{ "Cva", "mesa", TEXT("DGL CVA"), { TEXT("CVA") }, {}, false },
	FDglCase{ "Trilinear", "mesa", TEXT("dgl trilinear"), { TEXT("TRILINEAR") }, {}, false },
	FDglCase{ "Rgba4444", "mesa", TEXT("DGL RGBA4444"), { TEXT("RGBA4444") }, {}, false },
	FDglCase{ "TntFix", "mesa", TEXT("DGL TNTFIX"), { TEXT("TNTFIX") }, {}, false },
	FDglCase{ "MultiTex", "mesa", TEXT("DGL MULTITEX"), { TEXT("MULTITEX") }, {}, false },
	FDglCase{ "DetailTex", "mesa", TEXT("DGL DETAILTEX"), { TEXT("DETAILTEX") }, {}, false },
	FDglCase{ "DetailAlpha", "mesa", TEXT("DGL DETAILALPHA"), { TEXT("DETAILALPHA") }, {}, false },
	// Several words in table order: each toggles once, replies in that order.
	FDglCase{ "InOrder", "mesa", TEXT("DGL CVA TRILINEAR TNTFIX DETAILALPHA BUILD"),
	          { TEXT("CVA"), TEXT("TRILINEAR"), TEXT("TNTFIX"), TEXT("DETAILALPHA") }, {}, true },
	// Out of order: a word already passed in the table is not tried again.
	FDglCase{ "OutOfOrder", "mesa", TEXT("DGL TRILINEAR CVA"), { TEXT("TRILINEAR") }, {}, false },
	FDglCase{ "BuildThenWord", "mesa", TEXT("DGL BUILD CVA"), {}, {}, true },
	// Words whose extension the driver lacks come out 0.
	FDglCase{ "NoCva", "mesa,-GL_EXT_compiled_vertex_array", TEXT("DGL CVA"), { TEXT("CVA") }, { TEXT("CVA") }, false },
	FDglCase{ "NoMultiTexture", "mesa,-GL_ARB_multitexture", TEXT("DGL MULTITEX"), { TEXT("MULTITEX") }, { TEXT("MULTITEX") }, false },
	FDglCase{ "NoCombine", "mesa,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine", TEXT("DGL DETAILTEX DETAILALPHA"),
	          { TEXT("DETAILTEX"), TEXT("DETAILALPHA") }, { TEXT("DETAILTEX"), TEXT("DETAILALPHA") }, false },
	FDglCase{ "NoSecondaryColor", "mesa,-GL_EXT_secondary_color", TEXT("DGL BUFFERTRIS"), { TEXT("BUFFERTRIS") }, { TEXT("BUFFERTRIS") }, false },
	// Where every Lock would switch them off again, the reply already says 0.
	FDglCase{ "TntFixUnderCompression", "mesa", TEXT("DGL TNTFIX"), { TEXT("TNTFIX") }, { TEXT("TNTFIX") }, false, L"UseS3TC=True\n" },
	FDglCase{ "DetailAlphaOnOneUnit", "mesa,units=1", TEXT("DGL DETAILALPHA"), { TEXT("DETAILALPHA") }, { TEXT("DETAILALPHA") }, false }));

class EarlierConsoleDrawTest : public TextureTest {};

// A texture whose levels have their own colours, drawn where the level of
// detail falls between levels 1 and 2: trilinear filtering mixes them.
TEST_F(EarlierConsoleDrawTest, TrilinearMixesMipLevelsOnceToggled)
{
	FTexMaker T(0x900, 1, 64, 64, 7, TEXF_RGBA7, false);
	T.FillBGRA([](INT Level, INT, INT) { return Level == 1 ? Bgra7(0, 127, 0, 127) : Level == 2 ? Bgra7(127, 0, 0, 127) : Bgra7(0, 0, 127, 127); });
	ASSERT_EQ(Device->UseTrilinear, 0u);
	auto Draw = [&]()
	{
		LockFrame();
		FSceneNode S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, T.Info, 100, 100, 22, 22, 0, 0, 64, 64, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
		UnlockFrame();
		Platform::Frame F = LastFrame();
		const uint8_t* P = F.Pixel(111, 111);
		return std::array<int, 3>{ P[0], P[1], P[2] };
	};
	const auto Nearest = Draw();
	EXPECT_LT(Nearest[1], 12);     // level 2 alone: blue
	EXPECT_GT(Nearest[2], 240);
	FStringOutputDevice Out;
	ASSERT_TRUE(Device->Exec(TEXT("DGL TRILINEAR"), Out));
	const auto Mixed = Draw();
	EXPECT_GT(Mixed[1], 60);       // green of level 1 mixed in
	EXPECT_GT(Mixed[2], 60);
	EXPECT_NEAR(Mixed[1] + Mixed[2], 255, 6);
}

class SingleUnitStartTest : public TextureTest
{
protected:
	SingleUnitStartTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nUseMultiTexture=False\n"; }
};

// Multitexturing switched on at the console after a SetRes without it: the
// extra units get their array pointers, so a multi-unit pass can use them.
TEST_F(SingleUnitStartTest, MultiTexOnFindsTheUnits)
{
	ASSERT_EQ(Device->TMUnits, 1);
	FStringOutputDevice Out;
	ASSERT_TRUE(Device->Exec(TEXT("DGL MULTITEX"), Out));
	EXPECT_EQ(Device->TMUnits, 4);
	EXPECT_NE(FindLog(TEXT("MULTITEX [1]")), nullptr) << LogDump();
	for (INT Unit = 1; Unit < 4; Unit++)
	{
		GL<void (APIENTRY*)(GLenum)>("glClientActiveTextureARB")(GL_TEXTURE0_ARB + Unit);
		void* Pointer = nullptr;
		GL<void (APIENTRY*)(GLenum, void**)>("glGetPointerv")(GL_TEXTURE_COORD_ARRAY_POINTER, &Pointer);
		EXPECT_EQ(Pointer, (void*)Device->TexCoordArray[Unit]) << Unit;
	}
	GL<void (APIENTRY*)(GLenum)>("glClientActiveTextureARB")(GL_TEXTURE0_ARB);
	// The combine sources SetRes gives each unit: the third one is the
	// previous stage, not GL's constant colour.
	for (INT Unit = 1; Unit < 4; Unit++)
	{
		GL<void (APIENTRY*)(GLenum)>("glActiveTextureARB")(GL_TEXTURE0_ARB + Unit);
		GLint Source = 0;
		GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_SOURCE2_RGB_EXT, &Source);
		EXPECT_EQ(Source, GL_PREVIOUS_EXT) << Unit;
	}
	GL<void (APIENTRY*)(GLenum)>("glActiveTextureARB")(GL_TEXTURE0_ARB);
}

// MaxTMUnits raised between frames on a driver with eight units: the count
// still fits the device's four unit records, and frames go on.
TEST_F(SingleUnitStartTest, MultiTexOnStaysWithinTheDeviceUnits)
{
	GLint DriverUnits = 0;
	GL<void (APIENTRY*)(GLenum, GLint*)>("glGetIntegerv")(GL_MAX_TEXTURE_UNITS_ARB, &DriverUnits);
	ASSERT_GT(DriverUnits, 4);
	for (const INT Max : { 8, 0, -2, 3 })
	{
		SCOPED_TRACE(Max);
		Device->MaxTMUnits = Max;
		FStringOutputDevice Out;
		ASSERT_TRUE(Device->Exec(TEXT("DGL MULTITEX"), Out));
		EXPECT_EQ(Device->TMUnits, Max == 3 ? 3 : 4);
		LockFrame();
		UnlockFrame();
		EXPECT_TRUE(Platform::DebugErrors().empty());
		ASSERT_TRUE(Device->Exec(TEXT("DGL MULTITEX"), Out));
		EXPECT_EQ(Device->TMUnits, 1);
	}
}

} // namespace

namespace
{

class NoContextConsoleTest : public KorvennaTest {};

// Before Init (and after Exit) there is no context: the words that switch
// units or textures change only the settings and reply, touching no GL.
TEST_F(NoContextConsoleTest, WordsWithoutAContextOnlyReply)
{
	ASSERT_EQ(Device->m_hRC, nullptr);
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(TEXT("DGL CVA TRILINEAR RGBA4444 TNTFIX MULTITEX DETAILTEX DETAILALPHA"), Out));
	EXPECT_NE(FindLog(TEXT("MULTITEX [0]")), nullptr) << LogDump();
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_TRUE(Device->Exec(TEXT("DGL MULTITEX"), Out));
	EXPECT_NE(FindLog(TEXT("MULTITEX [1]")), nullptr) << LogDump();
}

} // namespace
