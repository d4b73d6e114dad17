/*=============================================================================
	CoreConfigTest.cpp: the configuration cache and localised texts.
=============================================================================*/

#include "CoreTestSupport.h"
#include "TestSystem.h"

#include <stdio.h>

// Feeds ini text or single values to GConfig and reads them back through the typed getters, then
// looks up localised texts in a package file. A getter answers whether it found a usable value and
// writes it through its last reference argument. Broken lines are reported during loading, while a
// value of the wrong type is reported only when a getter asks for that type. The fixtures start
// and stop the engine around their cases; the ConfigFile case calls appInit itself because it has
// to choose the command line.
class Config : public FEngineTest {};

static const TCHAR* Section = TEXT("Korvenna.OpenGLRenderDevice");

TEST_F(Config, TypedValuesFromText)
{
	// The text mixes a comment, blanks around a key and its value, a hexadecimal number and a
	// quoted string. MaxTMUnits stands in two sections with different values, so a lookup that
	// ignored the section would show.
	GConfig->LoadText(
		TEXT("; comment\n")
		TEXT("[Korvenna.OpenGLRenderDevice]\n")
		TEXT("MaxTMUnits=2\n")
		TEXT("  SwapInterval = -1  \n")
		TEXT("Mask=0x20\n")
		TEXT("LODBias=0.75\n")
		TEXT("Name=\"quoted value\"\n")
		TEXT("[Other]\n")
		TEXT("MaxTMUnits=9\n"),
		TEXT("test.ini"));

	INT I = 0;
	EXPECT_TRUE(GConfig->GetInt(Section, TEXT("MaxTMUnits"), I));
	EXPECT_EQ(2, I);
	EXPECT_TRUE(GConfig->GetInt(TEXT("korvenna.openglrenderdevice"), TEXT("maxtmunits"), I)); // names ignore case
	EXPECT_TRUE(GConfig->GetInt(Section, TEXT("SwapInterval"), I));
	EXPECT_EQ(-1, I);
	// The 0x prefix is honoured by the integer getter: 0x20 is 2 * 16 = 32.
	EXPECT_TRUE(GConfig->GetInt(Section, TEXT("Mask"), I));
	EXPECT_EQ(32, I);
	EXPECT_TRUE(GConfig->GetInt(TEXT("Other"), TEXT("MaxTMUnits"), I));
	EXPECT_EQ(9, I);
	FLOAT F = 0;
	EXPECT_TRUE(GConfig->GetFloat(Section, TEXT("LODBias"), F));
	EXPECT_FLOAT_EQ(0.75f, F);
	FString S;
	EXPECT_TRUE(GConfig->GetString(Section, TEXT("Name"), S));
	EXPECT_TEXT_EQ(TEXT("quoted value"), *S);

	// 17 occurs nowhere in the loaded text. A missing key and a missing section must both leave
	// the variable alone, so a caller can preset its default and ignore the result.
	INT Untouched = 17;
	EXPECT_FALSE(GConfig->GetInt(Section, TEXT("DebugBits"), Untouched));
	EXPECT_FALSE(GConfig->GetInt(TEXT("Missing"), TEXT("MaxTMUnits"), Untouched));
	EXPECT_EQ(17, Untouched);
}

TEST_F(Config, BooleanSpellings)
{
	// Value counts only where Valid is 1. "2" and "Truely" show that neither a nonzero number nor
	// a word that merely begins like True is accepted.
	struct { const TCHAR* Text; UBOOL Valid; UBOOL Value; } Cases[] = {
		{ TEXT("True"), 1, 1 }, { TEXT("true"), 1, 1 }, { TEXT("TRUE"), 1, 1 }, { TEXT("1"), 1, 1 },
		{ TEXT("False"), 1, 0 }, { TEXT("false"), 1, 0 }, { TEXT("0"), 1, 0 },
		{ TEXT("Maybe"), 0, 0 }, { TEXT("2"), 0, 0 }, { TEXT(""), 0, 0 }, { TEXT("Truely"), 0, 0 },
	};
	for (const auto& C : Cases)
	{
		GConfig->SetString(TEXT("S"), TEXT("Flag"), C.Text);
		// 7 is neither 0 nor 1, so a getter that wrote either value after refusing the text would
		// be caught below.
		UBOOL Value = 7;
		EXPECT_EQ(C.Valid, GConfig->GetBool(TEXT("S"), TEXT("Flag"), Value)) << appToAnsi(C.Text);
		EXPECT_EQ(C.Valid ? C.Value : 7u, Value) << appToAnsi(C.Text);
	}
}

TEST_F(Config, NumberValidation)
{
	// Integer and float parsing are judged separately. "1.5" and "1e3" are floats but not
	// integers, and 99999999999 exceeds the largest 32-bit INT, 2147483647, so it is refused
	// instead of wrapping. "12abc" fails both ways: the whole text must be a number.
	struct { const TCHAR* Text; UBOOL IntValid; INT Int; UBOOL FloatValid; FLOAT Float; } Cases[] = {
		{ TEXT("12"), 1, 12, 1, 12.f },
		{ TEXT("-3"), 1, -3, 1, -3.f },
		{ TEXT("12abc"), 0, 0, 0, 0 },
		{ TEXT("1.5"), 0, 0, 1, 1.5f },
		{ TEXT("abc"), 0, 0, 0, 0 },
		{ TEXT("99999999999"), 0, 0, 1, 99999999999.f },
		{ TEXT("1e3"), 0, 0, 1, 1000.f },
	};
	for (const auto& C : Cases)
	{
		INT I = 0;
		FLOAT F = 0;
		EXPECT_EQ(C.IntValid, appParseIntValue(C.Text, I)) << appToAnsi(C.Text);
		if (C.IntValid) { EXPECT_EQ(C.Int, I); }
		EXPECT_EQ(C.FloatValid, appParseFloatValue(C.Text, F)) << appToAnsi(C.Text);
		if (C.FloatValid) { EXPECT_FLOAT_EQ(C.Float, F); }
	}
}

TEST_F(Config, MalformedLinesAndValuesAreReportedWithFileAndLineAndIgnored)
{
	// The capture must be open before LoadText, because the line errors are logged during that
	// call.
	FLogCapture Log;
	GConfig->LoadText(
		TEXT("[Korvenna.OpenGLRenderDevice]\n")   // 1
		TEXT("UseSSE=Maybe\n")                    // 2 bad boolean
		TEXT("this line has no equals sign\n")    // 3 malformed
		TEXT("MaxTMUnits=12abc\n")                // 4 bad integer
		TEXT("[Broken\n")                         // 5 malformed section
		TEXT("=nokey\n")                          // 6 malformed
		TEXT("DetailMax=2\n")                     // 7 good, still in the first section
		TEXT("LODBias=fast\n"),                   // 8 bad float
		TEXT("Bad.ini"));

	// Line errors are reported while reading, each one.
	EXPECT_TRUE(Log.Contains(TEXT("Bad.ini:3: malformed line (no '='): 'this line has no equals sign'; ignored"), NAME_Warning)) << appToAnsi(*Log.Dump());
	EXPECT_EQ(1, Log.CountContaining(TEXT("Bad.ini:5: malformed section header"), NAME_Warning));
	EXPECT_EQ(1, Log.CountContaining(TEXT("Bad.ini:6: malformed line (no key)"), NAME_Warning));

	INT DetailMax = 0;
	EXPECT_TRUE(GConfig->GetInt(Section, TEXT("DetailMax"), DetailMax));
	EXPECT_EQ(2, DetailMax);

	// Value errors are reported when a reader asks for the type.
	UBOOL UseSSE = 16;
	// The line number from loading is kept with the value: this later read can still name
	// Bad.ini:2.
	EXPECT_FALSE(GConfig->GetBool(Section, TEXT("UseSSE"), UseSSE));
	EXPECT_EQ(16u, UseSSE);
	EXPECT_TRUE(Log.Contains(TEXT("Bad.ini:2: value 'Maybe' of UseSSE in [Korvenna.OpenGLRenderDevice] is not a boolean (True, False, 1 or 0); ignored"), NAME_Warning)) << appToAnsi(*Log.Dump());
	INT Units = 4;
	EXPECT_FALSE(GConfig->GetInt(Section, TEXT("MaxTMUnits"), Units));
	EXPECT_EQ(4, Units);
	EXPECT_EQ(1, Log.CountContaining(TEXT("Bad.ini:4: value '12abc' of MaxTMUnits"), NAME_Warning));
	FLOAT Bias = 0;
	EXPECT_FALSE(GConfig->GetFloat(Section, TEXT("LODBias"), Bias));
	EXPECT_EQ(1, Log.CountContaining(TEXT("Bad.ini:8: value 'fast' of LODBias"), NAME_Warning));
}

TEST_F(Config, SetStringOverridesAndLaterLinesWin)
{
	// The second Key line replaces the first, giving 2, and SetString then replaces that with 5.
	// Key therefore remains one entry, and GetKeys answers two names, Key and New.
	GConfig->LoadText(TEXT("[S]\nKey=1\nKey=2\n"), TEXT("dup.ini"));
	INT V = 0;
	EXPECT_TRUE(GConfig->GetInt(TEXT("S"), TEXT("Key"), V));
	EXPECT_EQ(2, V);
	GConfig->SetString(TEXT("S"), TEXT("Key"), TEXT("5"));
	GConfig->SetString(TEXT("S"), TEXT("New"), TEXT("True"));
	EXPECT_TRUE(GConfig->GetInt(TEXT("S"), TEXT("Key"), V));
	EXPECT_EQ(5, V);
	UBOOL B = 0;
	EXPECT_TRUE(GConfig->GetBool(TEXT("S"), TEXT("New"), B));
	EXPECT_TRUE(B);
	TArray<FString> Keys = GConfig->GetKeys(TEXT("S"));
	ASSERT_EQ(2, Keys.Num());
	EXPECT_TEXT_EQ(TEXT("Key"), *Keys(0));
	// Removing the key takes the override and the file's values together; the next lookup fails
	// and does not fall back to 1 or 2.
	EXPECT_TRUE(GConfig->RemoveKey(TEXT("S"), TEXT("Key")));
	EXPECT_FALSE(GConfig->GetInt(TEXT("S"), TEXT("Key"), V));
}

TEST(ConfigFile, TheIniSwitchChoosesTheSystemFileAndAMissingFileIsEmpty)
{
	const std::string Name = KvTest::NewTempFile("kvconfig");
	ASSERT_FALSE(Name.empty());
	const char* Path = Name.c_str();
	// Binary mode keeps the \r\n pairs as written; a Windows text stream would turn each \n into
	// another \r\n.
	FILE* File = fopen(Path, "wb");
	ASSERT_NE(nullptr, File);
	const char Text[] = "[Korvenna.OpenGLRenderDevice]\r\nUseTrilinear=True\r\nMaxAnisotropy=8\r\n";
	// sizeof counts the terminating zero of the literal, which must stay out of the file.
	ASSERT_EQ(sizeof(Text) - 1, fwrite(Text, 1, sizeof(Text) - 1, File));
	fclose(File);

	appInit(*FString::Printf(TEXT("-nolog -silent -ini=%s"), appFromAnsi(Path)));
	EXPECT_TEXT_EQ(appFromAnsi(Path), GConfig->GetSystemPath());
	INT Aniso = 0;
	UBOOL Trilinear = 0;
	// This lookup names the System file outright, while the next one leaves the file out; both
	// must reach the file given by -ini.
	EXPECT_TRUE(GConfig->GetInt(Section, TEXT("MaxAnisotropy"), Aniso, TEXT("System")));
	EXPECT_EQ(8, Aniso);
	EXPECT_TRUE(GConfig->GetBool(Section, TEXT("UseTrilinear"), Trilinear));
	EXPECT_TRUE(Trilinear);
	std::remove(Path);

	// No appExit stands between the two starts, so the failing lookup also shows that
	// MaxAnisotropy=8 did not carry over from the first file.
	appInit(TEXT("-nolog -silent -ini=/nonexistent/System.ini"));
	EXPECT_FALSE(GConfig->GetInt(Section, TEXT("MaxAnisotropy"), Aniso));
	appExit();
}

/*-----------------------------------------------------------------------------
	Localised texts.
-----------------------------------------------------------------------------*/

class Localise : public FEngineTest {};

TEST_F(Localise, TextsFromThePackageFileInTheWorkingFolder)
{
	// The name is relative, so the case needs a working folder it may write to.
	FILE* File = fopen("KvLocTest.int", "w");
	ASSERT_NE(nullptr, File);
	fputs("[Errors]\nNoFindGL=Could not find %s.\n[Other]\nHello=World\n", File);
	fclose(File);
	// Flushed after the file is written and before the first lookup, so that no text kept from
	// earlier can answer for this package.
	appFlushLocalized();

	EXPECT_TEXT_EQ(TEXT("Could not find %s."), LocalizeError(TEXT("NoFindGL"), TEXT("KvLocTest")));
	EXPECT_TEXT_EQ(TEXT("Could not find OpenGL32.dll."),
		*FString::Printf(LocalizeError(TEXT("NoFindGL"), TEXT("KvLocTest")), TEXT("OpenGL32.dll")));
	EXPECT_TEXT_EQ(TEXT("World"), Localize(TEXT("Other"), TEXT("Hello"), TEXT("KvLocTest")));
	// The file exists but lacks the key. The answer is built as Package.Section.Key, with Errors
	// as the section LocalizeError implies.
	EXPECT_TEXT_EQ(TEXT("<KvLocTest.Errors.ResFailed?>"), LocalizeError(TEXT("ResFailed"), TEXT("KvLocTest")));
	std::remove("KvLocTest.int");
}

TEST_F(Localise, MissingFileFallsBackToAReadableText)
{
	const TCHAR* Text = LocalizeError(TEXT("NoFindGL"), TEXT("NoSuchPackage"));
	EXPECT_TEXT_EQ(TEXT("<NoSuchPackage.Errors.NoFindGL?>"), Text);
	// Formatting the fallback with an argument is harmless.
	EXPECT_TEXT_EQ(TEXT("<NoSuchPackage.Errors.NoFindGL?>"), *FString::Printf(Text, TEXT("OpenGL32.dll")));
}
