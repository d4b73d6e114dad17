/*=============================================================================
	SettingsTest.cpp: how SetRes settles the settings against the driver and
	the processor, the debug dump, the permanent state and the arrays.
=============================================================================*/

#include "KorvennaFixture.h"
#include "StateAudit.h"

#include <algorithm>
#include <cstring>
#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace
{

// Keys is a run of Name=Value lines, each ended by its own newline. The header comes first because
// a key counts for the section it stands under.
std::wstring Section(const std::wstring& Keys)
{
	return L"[Korvenna.OpenGLRenderDevice]\n" + Keys;
}

/*-----------------------------------------------------------------------------
	Configuration and driver cases.
-----------------------------------------------------------------------------*/

struct FSettingsCase
{
	// Becomes the last part of the generated test name, so it has to be unique in the table and
	// made of letters, digits and underscores.
	const char* Name;
	// A comma-separated driver description: a base name, then limits such as units=2, maxtex=2048
	// or aniso=8, and extensions to leave out, each written with a leading minus.
	const char* Driver;
	const wchar_t* Keys;
	// Runs after the device has come up. The checks inside use EXPECT, so one wrong value does not
	// hide the ones after it.
	std::function<void(UOpenGLRenderDevice& D, const FLogCapture& Log)> Check;
};

class SettingsCaseTest : public KorvennaTest, public ::testing::WithParamInterface<FSettingsCase>
{
protected:
	// GoogleTest sets the parameter before it constructs the fixture, so GetParam is valid here.
	// Driver and Ini have to be in place before the test body calls InitDevice.
	SettingsCaseTest()
	{
		Driver = GetParam().Driver;
		Ini = Section(GetParam().Keys);
	}
};

TEST_P(SettingsCaseTest, SetResSettles)
{
	// The engine switches detail textures on; the device may clear them.
	Device->DetailTexturesEnabled = 1;
	// An assertion rather than an expectation: Check reads settled values and may upload a
	// texture, which means nothing on a device that failed to start.
	ASSERT_TRUE(InitDevice()) << LogDump();
	GetParam().Check(*Device, *Log);
	// Runs after Check, so it also covers the state left by the texture uploads some cases make.
	// An empty string means the audit has nothing to report.
	EXPECT_EQ(AuditDeviceState(Device), "");
}

// Uploads a 64 x 64 P8 texture of four levels and returns the width GL holds
// for its level 0 (0 after a GL error).
GLint UploadedLevelZeroWidth(UOpenGLRenderDevice& D)
{
	// Static storage is zeroed, which is enough because the test asks for the width and not the
	// image. It also keeps 16 KB of texels off the stack and leaves the pointers in Info valid.
	static FColor Palette[256];
	static BYTE Texels[4][64 * 64];
	static FMipLevel Mips[4];
	FTextureInfo Info;
	std::memset(&Info, 0, sizeof(Info));
	Info.TextureKey = 0x1234;
	Info.TexFormat = TEXF_P8;
	Info.ScaleU = Info.ScaleV = 1.0f;
	Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 64;
	Info.MipCount = 4;
	Info.PaletteColors = Palette;
	// The levels are 64, 32, 16 and 8 texels wide, with logarithms 6, 5, 4 and 3. Even the
	// smallest is larger than the driver maximums of 4, 2 and 1 in the cases that call this, so no
	// supplied level fits there as it is.
	for (INT i = 0; i < 4; i++)
	{
		Mips[i].Texels = Texels[i];
		Mips[i].Width = Mips[i].Height = 64 >> i;
		Mips[i].WidthLog2 = Mips[i].HeightLog2 = (BYTE)(6 - i);
		Info.MipLevels[i] = &Mips[i];
	}
	// Binds on unit 0. The query below reads the texture bound to GL's active unit, so it relies
	// on unit 0 being the active one after this call.
	D.BindTexture(0, Info, 0);
	GLint W = 0;
	((void (APIENTRY*)(GLenum, GLint, GLenum, GLint*))Platform::DriverProcAddress("glGetTexLevelParameteriv"))(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &W);
	return W;
}

// Each case pairs a driver with a configuration and checks what SetRes makes of both. Sizes are
// base-2 logarithms: maxtex=2048 shows up as 11 and maxtex=4 as 2. Some options are cleared
// themselves, while others keep their stored word and lose just their Effective copy, so the
// checks name the member they mean.
const FSettingsCase SettingsCases[] = {
	{ "MaxTMUnitsZeroMeansFour", "mesa", L"MaxTMUnits=0\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.MaxTMUnits, 4);
		EXPECT_EQ(D.TMUnits, 4);
	} },
	{ "MaxTMUnitsSixMeansFour", "mesa", L"MaxTMUnits=6\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.MaxTMUnits, 4);
		EXPECT_EQ(D.TMUnits, 4);
	} },
	{ "MaxTMUnitsLimitsUnits", "mesa", L"MaxTMUnits=3\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.TMUnits, 3);
	} },
	{ "TwoUnitDriver", "mesa,units=2", L"MaxTMUnits=4\nSinglePassDetail=True\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		// The configuration allows four units and the driver has two; the lower number wins.
		EXPECT_EQ(D.TMUnits, 2);
		EXPECT_TRUE(Log.Contains(TEXT("2 Texture Mapping Units found")));
		EXPECT_NE(D.UseDetailAlpha, 0u);
		// Single-pass detail stays off with two or three units and on with four. The limit clears
		// the effective copy and leaves the configured SinglePassDetail set, so the user's choice
		// is not lost.
		EXPECT_EQ(D.EffectiveSinglePassDetail, 0u);
		EXPECT_NE(D.SinglePassDetail, 0u);
	} },
	{ "ThreeUnitDriver", "mesa,units=3", L"SinglePassDetail=True\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.TMUnits, 3);
		EXPECT_NE(D.UseDetailAlpha, 0u);
		EXPECT_EQ(D.EffectiveSinglePassDetail, 0u);
	} },
	{ "FourUnitsKeepSinglePassDetail", "mesa", L"SinglePassDetail=True\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.TMUnits, 4);
		EXPECT_NE(D.EffectiveSinglePassDetail, 0u);
	} },
	{ "NoMultiTexture", "mesa", L"UseMultiTexture=False\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_EQ(D.TMUnits, 1);
		EXPECT_EQ(D.UseDetailAlpha, 0u);
		// With multitexturing off the units are not counted from the driver, so the log line that
		// reports them must be absent.
		EXPECT_EQ(Log.CountContaining(TEXT("Texture Mapping Units found")), 0);
	} },
	{ "NoMultiTextureExtension", "mesa,-GL_ARB_multitexture", L"", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		// Here the option itself is cleared, because the driver lacks the extension behind it.
		EXPECT_EQ(D.UseMultiTexture, 0u);
		EXPECT_EQ(D.TMUnits, 1);
	} },
	{ "S3TCLimits", "mesa,maxtex=2048", L"UseS3TC=True\nMaxLogTextureSize=8\nMinLogTextureSize=4\nMaxLogUOverV=3\nUseTNT=True\n",
	  [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_NE(D.TextureCompressionSupported, 0u);
		// With S3TC in use the driver's 2048 (2 to the power 11) replaces the configured 8, the
		// minimum drops from 4 to 2, and both aspect limits follow the maximum, so the configured
		// 3 becomes 11.
		EXPECT_EQ(D.MaxLogTextureSize, 11);
		EXPECT_EQ(D.MinLogTextureSize, 2);
		EXPECT_EQ(D.MaxLogUOverV, 11);
		EXPECT_EQ(D.MaxLogVOverU, 11);
		EXPECT_EQ(D.UseTNT, 0u);
		EXPECT_TRUE(Log.Contains(TEXT("Trying to use S3TC extension.")));
		EXPECT_TRUE(Log.Contains(TEXT("MinLogTextureSize = 2")));
		EXPECT_TRUE(Log.Contains(TEXT("MaxLogTextureSize = 11")));
	} },
	{ "S3TCWithoutDriverSupport", "mesa,maxtex=2048,-GL_EXT_texture_compression_s3tc", L"UseS3TC=True\nUseTNT=True\n",
	  [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_EQ(D.TextureCompressionSupported, 0u);
		// Without the extension UseS3TC has no effect on the sizes: the configured 8 stands
		// although the driver would allow 11, and UseTNT is left on.
		EXPECT_EQ(D.MaxLogTextureSize, 8);
		EXPECT_NE(D.UseTNT, 0u);
		EXPECT_FALSE(Log.Contains(TEXT("Trying to use S3TC extension.")));
	} },
	{ "LargeSizeWithoutS3TC", "mesa,maxtex=2048", L"MaxLogTextureSize=12\nMinLogTextureSize=4\nMaxLogUOverV=3\nMaxLogVOverU=5\n",
	  [](UOpenGLRenderDevice& D, const FLogCapture&) {
		// A configured 12 is cut to the driver's 11, while the minimum of 4 is kept. The aspect
		// limits end at 8 here, neither the configured 3 and 5 nor the maximum of 11.
		EXPECT_EQ(D.MaxLogTextureSize, 11);
		EXPECT_EQ(D.MinLogTextureSize, 4);
		EXPECT_EQ(D.MaxLogUOverV, 8);
		EXPECT_EQ(D.MaxLogVOverU, 8);
	} },
	{ "DefaultSizeWithoutS3TC", "mesa,maxtex=2048", L"", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_EQ(D.MaxLogTextureSize, 8);
		EXPECT_EQ(D.MinLogTextureSize, 2);
		EXPECT_TRUE(Log.Contains(TEXT("MaxLogTextureSize = 8")));
	} },
	{ "AnisotropyLimitedByDriver", "mesa,aniso=8", L"MaxAnisotropy=16\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_EQ(D.MaxAnisotropy, 8);
		EXPECT_TRUE(Log.Contains(TEXT("MaxAnisotropy = 8")));
	} },
	{ "NegativeAnisotropy", "mesa,aniso=8", L"MaxAnisotropy=-3\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		// A negative value becomes 0, and at 0 the log line is left out altogether.
		EXPECT_EQ(D.MaxAnisotropy, 0);
		EXPECT_EQ(Log.CountContaining(TEXT("MaxAnisotropy = ")), 0);
	} },
	{ "RecycleLevelAtLeastTen", "mesa", L"DynamicTexIdRecycleLevel=5\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.DynamicTexIdRecycleLevel, 10);
	} },
	{ "NoCombineExtension", "mesa,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine", L"SinglePassDetail=True\n",
	  [](UOpenGLRenderDevice& D, const FLogCapture&) {
		// With both combine extensions gone the device falls back to OneXBlending and drops detail
		// textures, although the test body switched DetailTexturesEnabled on before SetRes.
		EXPECT_EQ(D.OneXBlending, 1u);
		EXPECT_EQ(D.UseDetailAlpha, 0u);
		EXPECT_EQ(D.DetailTexturesEnabled, 0u);
		EXPECT_EQ(D.EffectiveSinglePassDetail, 0u);
	} },
	{ "ARBCombineAlone", "mesa,-GL_EXT_texture_env_combine", L"", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		// The ARB extension stands in for the EXT one: it sets the EXT support flag, so detail
		// textures stay on as they would with EXT present.
		EXPECT_EQ(UOpenGLRenderDevice::SUPPORTS_GL_EXT_texture_env_combine, 1);
		EXPECT_EQ(D.OneXBlending, 0u);
		EXPECT_NE(D.DetailTexturesEnabled, 0u);
	} },
	{ "VertexProgramNeedsDetailAlpha", "full", L"UseVertexProgram=True\nUseFragmentProgram=True\nUseDetailAlpha=False\n",
	  [](UOpenGLRenderDevice& D, const FLogCapture&) {
		// UseDetailAlpha=False is enough to turn both programs off on a driver that has everything
		// else. As with single-pass detail, the stored option survives.
		EXPECT_EQ(D.EffectiveUseVertexProgram, 0u);
		EXPECT_EQ(D.EffectiveUseFragmentProgram, 0u);
		EXPECT_NE(D.UseVertexProgram, 0u);
	} },
	{ "NoSecondaryColor", "mesa,-GL_EXT_secondary_color", L"", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.SecondaryColorUsable, 0u);
		// Buffering actor triangles depends on a usable secondary colour; this case and the next
		// differ in that one extension.
		EXPECT_EQ(D.BufferActorTris, 0u);
	} },
	{ "SecondaryColor", "mesa", L"", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.SecondaryColorUsable, 1u);
		EXPECT_EQ(D.BufferActorTris, 1u);
	} },
	{ "MissingExtensionsSwitchOptionsOff", "mesa,-GL_EXT_bgra,-GL_EXT_texture_lod_bias,-GL_SGIS_generate_mipmap",
	  L"LODBias=0.5\nAutoGenerateMipmaps=True\nUseTruForm=True\nUsePalette=True\nAlwaysMipmap=True\n",
	  [](UOpenGLRenderDevice& D, const FLogCapture&) {
		// UseBGRATextures is not named in the keys, so this shows a default being switched off,
		// while the options below were all asked for in the configuration.
		EXPECT_EQ(D.UseBGRATextures, 0u);
		EXPECT_EQ(D.LODBias, 0.0f);
		EXPECT_EQ(D.AutoGenerateMipmaps, 0u);
		EXPECT_EQ(D.UseTruForm, 0u);
		EXPECT_EQ(D.UsePalette, 0u);
		EXPECT_EQ(D.AlwaysMipmap, 0u);
	} },
	{ "DetailMaxAtMostThree", "mesa", L"DetailMax=7\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.DetailMax, 3);
	} },
	// Configurations the assertions would reject are corrected with a line each.
	{ "NegativeMaxTMUnits", "mesa", L"MaxTMUnits=-2\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_TRUE(Log.Contains(TEXT("MaxTMUnits -2 is negative: using 4")));
		EXPECT_EQ(D.MaxTMUnits, 4);
		EXPECT_EQ(D.TMUnits, 4);
	} },
	{ "MinSizeNotBelowMax", "mesa", L"MinLogTextureSize=9\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		// The replacement is one less than the maximum: 9 against a maximum of 8 gives 7.
		EXPECT_TRUE(Log.Contains(TEXT("MinLogTextureSize 9 is not below MaxLogTextureSize 8: using 7")));
		EXPECT_EQ(D.MinLogTextureSize, 7);
		EXPECT_EQ(D.MaxLogTextureSize, 8);
	} },
	{ "NegativeMaxSize", "mesa", L"MaxLogTextureSize=-1\n", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		EXPECT_TRUE(Log.Contains(TEXT("MaxLogTextureSize -1 is negative: using 8")));
		EXPECT_EQ(D.MaxLogTextureSize, 8);
	} },
	// Drivers below the OpenGL minimum keep their maximum; the minimum goes
	// below it, and a 64 x 64 texture's level 0 fits what the driver allows.
	{ "DriverMaximumFour", "mesa,maxtex=4", L"", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		// A driver maximum of 4 gives logarithm 2. The default minimum is also 2, which is not
		// below it, so the minimum goes down to 1.
		EXPECT_EQ(D.MaxLogTextureSize, 2);
		EXPECT_EQ(D.MinLogTextureSize, 1);
		EXPECT_TRUE(Log.Contains(TEXT("MinLogTextureSize 2 is not below MaxLogTextureSize 2: using 1")));
		EXPECT_EQ(UploadedLevelZeroWidth(D), 4);
	} },
	{ "DriverMaximumTwo", "mesa,maxtex=2", L"", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.MaxLogTextureSize, 1);
		EXPECT_EQ(D.MinLogTextureSize, 0);
		EXPECT_EQ(UploadedLevelZeroWidth(D), 2);
	} },
	{ "DriverMaximumOne", "mesa,maxtex=1", L"", [](UOpenGLRenderDevice& D, const FLogCapture& Log) {
		// The maximum is 0 here, so the minimum cannot go below it. It stops at 0 instead of
		// turning negative, and the two are equal.
		EXPECT_EQ(D.MaxLogTextureSize, 0);
		EXPECT_EQ(D.MinLogTextureSize, 0);
		EXPECT_TRUE(Log.Contains(TEXT("MinLogTextureSize 2 is not below MaxLogTextureSize 0: using 0")));
		EXPECT_EQ(UploadedLevelZeroWidth(D), 1);
	} },
	{ "DriverMaximumFourWithS3TC", "mesa,maxtex=4", L"UseS3TC=True\n", [](UOpenGLRenderDevice& D, const FLogCapture&) {
		EXPECT_EQ(D.MaxLogTextureSize, 2);
		EXPECT_EQ(D.MinLogTextureSize, 1);
		// Under S3TC the aspect limit follows the maximum, here down to 2, and the minimum is
		// still held below the maximum.
		EXPECT_EQ(D.MaxLogUOverV, 2);
		EXPECT_EQ(UploadedLevelZeroWidth(D), 4);
	} },
};

// The generator uses the case name in place of an index, so a failure names its row and a single
// row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsCaseTest, ::testing::ValuesIn(SettingsCases),
	[](const ::testing::TestParamInfo<FSettingsCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	The debug dump.
-----------------------------------------------------------------------------*/

class SettingsDumpTest : public KorvennaTest
{
protected:
	// Bit zero of DebugBits asks for the dump. The value 0.25 is exact in binary and so prints
	// without rounding, and -1 shows that SwapInterval is printed as a signed number.
	SettingsDumpTest() { Ini = Section(L"DebugBits=1\nLODBias=0.25\nSwapInterval=-1\n"); }
};

TEST_F(SettingsDumpTest, DumpsEveryKeyInOrderWithStoredWords)
{
	ASSERT_TRUE(InitDevice()) << LogDump();

	// The table fixes the order as well as the names, so a key added in the middle of the dump has
	// to be added at the same place here. DebugBits has a line of its own outside this run and is
	// checked further down.
	static const char* Keys[] = {
		"LODBias", "GammaOffset", "GammaOffsetRed", "GammaOffsetGreen", "GammaOffsetBlue", "Brightness",
		"GammaCorrectScreenshots", "OneXBlending", "MaxLogUOverV", "MaxLogVOverU", "MinLogTextureSize",
		"MaxLogTextureSize", "MaxAnisotropy", "TMUnits", "MaxTMUnits", "RefreshRate", "UseZTrick",
		"UseBGRATextures", "UseMultiTexture", "UsePalette", "UsePrecache", "ShareLists", "AlwaysMipmap",
		"UseTrilinear", "AutoGenerateMipmaps", "UseAlphaPalette", "UseS3TC", "Use16BitTextures", "UseTNT",
		"UseCVA", "NoMaskedS3TC", "NoFiltering", "DetailMax", "UseDetailAlpha", "DetailClipping",
		"ColorizeDetailTextures", "SinglePassFog", "SinglePassDetail", "BufferClippedActorTris",
		"BufferTileQuads", "UseSSE", "UseSSE2", "UseTexIdPool", "UseTexPool", "CacheStaticMaps",
		"DynamicTexIdRecycleLevel", "TexDXT1ToDXT3", "UseMultiDrawArrays", "UseVertexProgram",
		"UseFragmentProgram", "SwapInterval", "FrameRateLimit", "SmoothMaskedTextures", "MaskedTextureHack",
		"RequestHighResolutionZ", "UseAA", "NumAASamples", "AAFilterHint", "ZRangeHack", "UseTruForm",
		"TruFormTessellation", "TruFormMinVertices",
	};

	// The dump is the run of lines starting at "tavok: LODBias = ".
	const auto& Lines = Platform::DebuggerLines();
	auto First = std::find(Lines.begin(), Lines.end(), "tavok: LODBias = 0.25");
	ASSERT_NE(First, Lines.end());
	// First is indexed below without a bounds check, so the run must be at least as long as the
	// table before the loop starts.
	ASSERT_GE(Lines.end() - First, (long)ARRAY_COUNT(Keys));
	for (INT i = 0; i < ARRAY_COUNT(Keys); i++)
	{
		// The " = " at the end keeps a key from matching a longer one that starts the same way,
		// such as UseSSE against UseSSE2.
		const std::string Prefix = std::string("tavok: ") + Keys[i] + " = ";
		EXPECT_EQ(First[i].compare(0, Prefix.size(), Prefix), 0) << "line " << i << ": " << First[i];
	}

	// Words as stored: a true default is its single bit.
	for (const char* Line : { "tavok: DebugBits = 1", "tavok: UseBGRATextures = 2048", "tavok: UseSSE = 16",
	                          "tavok: UseTexPool = 2", "tavok: RequestHighResolutionZ = 2", "tavok: UseDetailAlpha = 2048",
	                          "tavok: TMUnits = 0", "tavok: SwapInterval = -1", "tavok: DynamicTexIdRecycleLevel = 100",
	                          "tavok: TruFormTessellation = 3", "tavok: GammaOffset = 0" })
		EXPECT_TRUE(DebuggerHas(Line)) << Line;
}

// The dump is written before SetRes counts the units. The first SetRes therefore shows TMUnits =
// 0, as the test above expects, and the second shows the 4 that the first one found.
TEST_F(SettingsDumpTest, DumpsTheUnitsOfThePreviousSetRes)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	// Drops the lines of the first SetRes, so that the check below can be met by the second one
	// alone.
	Platform::ClearDebuggerOutput();
	// Fullscreen takes the whole way (a new context) with the same pixel format.
	ASSERT_TRUE(Device->SetRes(640, 480, 4, 1)) << LogDump();
	EXPECT_TRUE(DebuggerHas("tavok: TMUnits = 4"));
}

class SettingsDebugBitsTest : public KorvennaTest
{
protected:
	// The value 2 has bit zero clear but is not zero, which separates the two conditions: a
	// nonzero DebugBits prints its own line, and bit zero prints the dump.
	SettingsDebugBitsTest() { Ini = Section(L"DebugBits=2\nBrightness=7\n"); }
};

TEST_F(SettingsDebugBitsTest, DebugBitsLineWithoutBitZeroButNoDump)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_TRUE(DebuggerHas("tavok: DebugBits = 2"));
	EXPECT_EQ(Device->DebugBits, 2u);
	EXPECT_EQ(Device->Brightness, 7);
	for (const std::string& L : Platform::DebuggerLines())
		EXPECT_EQ(L.find("tavok: LODBias"), std::string::npos) << L;
}

TEST_F(KorvennaTest, MissingKeysReadAsZero)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Device->DebugBits, 0u);
	EXPECT_EQ(Device->Brightness, 0);
	for (const std::string& L : Platform::DebuggerLines())
		EXPECT_EQ(L.find("tavok: DebugBits"), std::string::npos) << L;
}

/*-----------------------------------------------------------------------------
	Permanent state, arrays and the applied settings.
-----------------------------------------------------------------------------*/

// Lines of the trace in order, each found after the one before.
static void ExpectInOrder(const std::vector<std::string>& Trace, const std::vector<std::string>& Want)
{
	// At moves past each match, so a line wanted twice must occur twice, while other calls may
	// stand between matches. The assertion leaves this helper but not the test that called it.
	auto At = Trace.begin();
	for (const std::string& W : Want)
	{
		auto Found = std::find(At, Trace.end(), W);
		ASSERT_NE(Found, Trace.end()) << "missing or out of order: " << W;
		At = Found + 1;
	}
}

TEST_F(KorvennaTest, SetResLoadsThePermanentState)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// SetRes runs inside InitDevice, so the trace has to start before it to catch these calls.
	StartTrace();
	ASSERT_TRUE(InitDevice()) << LogDump();
	const auto& Trace = StopTrace();

	// The identity has to be loaded before the scale, or the scale would multiply whatever was
	// there. The client unit goes through 1, 2 and 3 and ends on 0, so later array calls reach
	// unit 0.
	ExpectInOrder(Trace, {
		"glMatrixMode(GL_MODELVIEW)", "glLoadIdentity()", "glScalef(1, -1, -1)",
		"glEnable(GL_DEPTH_TEST)", "glShadeModel(GL_SMOOTH)", "glEnable(GL_TEXTURE_2D)",
		"glAlphaFunc(GL_GREATER, 0.5)", "glDepthMask(GL_TRUE)", "glDepthFunc(GL_LEQUAL)",
		"glPolygonOffset(-1, -1)", "glBlendFunc(GL_ONE, GL_ZERO)", "glDisable(GL_BLEND)", "glEnable(GL_DITHER)",
		"glEnableClientState(GL_VERTEX_ARRAY)", "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
		"glClientActiveTextureARB(GL_TEXTURE1_ARB)", "glClientActiveTextureARB(GL_TEXTURE2_ARB)",
		"glClientActiveTextureARB(GL_TEXTURE3_ARB)", "glClientActiveTextureARB(GL_TEXTURE0_ARB)",
	});
	// Matched by prefix because the last argument is an address that changes from run to run.
	EXPECT_EQ(TraceCountPrefix("glSecondaryColorPointerEXT(3, GL_UNSIGNED_BYTE, 8, "), 1);

	EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));
	EXPECT_TRUE(IsEnabled(GL_TEXTURE_2D));
	EXPECT_TRUE(IsEnabled(GL_DITHER));
	EXPECT_FALSE(IsEnabled(GL_BLEND));
	EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
	EXPECT_EQ(GetInteger(GL_ALPHA_TEST_FUNC), GL_GREATER);
	EXPECT_EQ(GetFloat(GL_ALPHA_TEST_REF), 0.5f);
	EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), -1.0f);
	EXPECT_EQ(GetInteger(GL_SHADE_MODEL), GL_SMOOTH);

	GLfloat M[16] = {};
	GL<void (APIENTRY*)(GLenum, GLfloat*)>("glGetFloatv")(GL_MODELVIEW_MATRIX, M);
	// GL stores matrices by column. A scale of 1, -1, -1 on the identity puts its factors at
	// elements 0, 5 and 10, with 1 at element 15.
	const GLfloat Want[16] = { 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1 };
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(M[i], Want[i]) << "model-view element " << i;

	EXPECT_EQ(Device->CurrentBlendState, (DWORD)PF_Occlude);
	EXPECT_EQ(Device->SmoothMaskBits, 0u);
	EXPECT_EQ(Device->TexUnitsEnabled, 1u);
	EXPECT_EQ(Device->TexCoordArraysEnabled, 1u);
	EXPECT_EQ(Device->TexUnitModes[0], 0x40u);
	EXPECT_EQ(Device->FrameCount, 0);
	EXPECT_EQ(AuditDeviceState(Device), "");
}

// The records the audit walks beside the blend and unit records: a record
// that drifts from GL is reported, one case a record.
TEST_F(KorvennaTest, TheAuditReportsDriftedUnitAndDepthRecords)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Device->DepthFunc, (GLenum)GL_LEQUAL);
	ASSERT_EQ(AuditDeviceState(Device), "");
	// Each Drift changes the device's record and makes no GL call, so record and GL disagree. The
	// last case leaves DepthFunc alone: the SurfaceDepthEqual flag by itself makes the audit
	// expect another depth function.
	struct { const char* Name; void (*Drift)(UOpenGLRenderDevice&); const char* Report; } Cases[] = {
		{ "active unit", [](UOpenGLRenderDevice& D) { D.ActiveUnit = 1; }, "active unit recorded as 1" },
		{ "client unit", [](UOpenGLRenderDevice& D) { D.ClientUnit = 2; }, "client unit recorded as 2" },
		{ "depth function", [](UOpenGLRenderDevice& D) { D.DepthFunc = GL_GEQUAL; }, "depth function is" },
		{ "surface depth", [](UOpenGLRenderDevice& D) { D.SurfaceDepthEqual = 1; }, "depth function is" },
	};
	for (const auto& C : Cases)
	{
		// Copies just the FGLStateRecord base of the device. The cast below assigns that base back
		// and leaves the rest of the device untouched, and the second audit shows that no drift
		// carries over into the next case.
		FGLStateRecord Saved = *Device;
		C.Drift(*Device);
		EXPECT_NE(AuditDeviceState(Device).find(C.Report), std::string::npos) << C.Name;
		static_cast<FGLStateRecord&>(*Device) = Saved;
		EXPECT_EQ(AuditDeviceState(Device), "") << C.Name;
	}
}

TEST_F(KorvennaTest, ArraysAreAlignedAndInstalled)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	struct { const void* Pointer; const BYTE* Storage; size_t Size; } Arrays[] = {
		{ Device->VertexArray, Device->VertexArrayStorage, sizeof(Device->VertexArrayStorage) },
		{ Device->NormalArray, Device->NormalArrayStorage, sizeof(Device->NormalArrayStorage) },
		{ Device->TexCoordArray[0], Device->TexCoordArrayStorage[0], sizeof(Device->TexCoordArrayStorage[0]) },
		{ Device->TexCoordArray[1], Device->TexCoordArrayStorage[1], sizeof(Device->TexCoordArrayStorage[1]) },
		{ Device->TexCoordArray[2], Device->TexCoordArrayStorage[2], sizeof(Device->TexCoordArrayStorage[2]) },
		{ Device->TexCoordArray[3], Device->TexCoordArrayStorage[3], sizeof(Device->TexCoordArrayStorage[3]) },
		{ Device->ColorArray, Device->ColorArrayStorage, sizeof(Device->ColorArrayStorage) },
		{ Device->MapCoordArray, Device->MapCoordArrayStorage, sizeof(Device->MapCoordArrayStorage) },
	};
	for (const auto& A : Arrays)
	{
		const BYTE* P = (const BYTE*)A.Pointer;
		// Each pointer is its storage rounded up to a multiple of 64, so it lies less than 64
		// bytes in. Storage that starts 16 bytes past a boundary, for example, is used from byte
		// 48. From there 2000 * 8 = 16000 bytes must still fit.
		EXPECT_EQ((PTRINT)P % 64, 0);
		EXPECT_GE(P, A.Storage);
		EXPECT_LT(P, A.Storage + 64);
		EXPECT_LE(P + 2000 * 8, A.Storage + A.Size);
	}

	auto GetPointer = GL<void (APIENTRY*)(GLenum, void**)>("glGetPointerv");
	void* P = nullptr;
	GetPointer(GL_VERTEX_ARRAY_POINTER, &P);
	EXPECT_EQ(P, (void*)Device->VertexArray);
	GetPointer(GL_TEXTURE_COORD_ARRAY_POINTER, &P);
	EXPECT_EQ(P, (void*)Device->TexCoordArray[0]);
	GetPointer(GL_COLOR_ARRAY_POINTER, &P);
	EXPECT_EQ(P, (void*)Device->ColorArray);
	// The primary colours start out packed at 4 bytes each. The secondary colours are interleaved
	// instead: they start 4 bytes into the same array and step by 8.
	EXPECT_EQ(GetInteger(GL_COLOR_ARRAY_STRIDE), 4);
	GetPointer(GL_SECONDARY_COLOR_ARRAY_POINTER_EXT, &P);
	EXPECT_EQ(P, (void*)(Device->ColorArray + 4));
	EXPECT_EQ(GetInteger(GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT), 8);

	auto ClientActive = GL<void (APIENTRY*)(GLenum)>("glClientActiveTexture");
	for (int u = 1; u < 4; u++)
	{
		// Texture coordinate pointers and their enables belong to the client unit, so each unit
		// has to be selected before it is asked. Units 1 to 3 have their pointers installed but
		// their arrays still off.
		ClientActive(GL_TEXTURE0_ARB + u);
		GetPointer(GL_TEXTURE_COORD_ARRAY_POINTER, &P);
		EXPECT_EQ(P, (void*)Device->TexCoordArray[u]) << "unit " << u;
		EXPECT_FALSE(IsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit " << u;
	}
	// The calls above go straight to GL and bypass the device's ClientUnit record, so unit 0 is
	// selected again to keep the two in step.
	ClientActive(GL_TEXTURE0_ARB);
}

class SettingsAppliedTest : public KorvennaTest
{
protected:
	SettingsAppliedTest()
	{
		Ini = Section(L"LODBias=0.5\nMaxAnisotropy=4\nUseTrilinear=True\nTruFormTessellation=5\nMaxLogUOverV=3\n");
	}
};

TEST_F(SettingsAppliedTest, RecordsTheValuesItApplied)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	const FAppliedSettings& A = Device->AppliedSettings;
	EXPECT_EQ(A.LODBias, 0.5f);
	EXPECT_EQ(A.MaxAnisotropy, 4);
	// An option word may hold its own bit instead of 1, so it is compared with the device's word
	// and then with zero.
	EXPECT_EQ(A.UseTrilinear, Device->UseTrilinear);
	EXPECT_NE(A.UseTrilinear, 0u);
	EXPECT_EQ(A.TruFormTessellation, 5);
	// The settled value is recorded, not the configured one: the 3 from the configuration has
	// become 8 by the time it is applied.
	EXPECT_EQ(A.MaxLogUOverV, 8);
	EXPECT_EQ(A.MinLogTextureSize, Device->MinLogTextureSize);
	EXPECT_EQ(A.MaxLogTextureSize, Device->MaxLogTextureSize);
	EXPECT_EQ(A.UseDetailAlpha, Device->UseDetailAlpha);
	EXPECT_EQ(A.OneXBlending, Device->OneXBlending);
	EXPECT_EQ(A.UseSSE, Device->UseSSE);
	EXPECT_EQ(A.EffectiveUseVertexProgram, Device->EffectiveUseVertexProgram);
}

TEST_F(SettingsAppliedTest, AppliesTheLODBiasToEveryUnit)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	StartTrace();
	ASSERT_TRUE(InitDevice()) << LogDump();
	StopTrace();
	// The bias is texture-unit state, so it takes one call for each of the four units. The loop
	// below reads it back from GL to show that each call reached a different unit.
	EXPECT_EQ(TraceCountOf("glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, 0.5)"), 4);
	auto Active = GL<void (APIENTRY*)(GLenum)>("glActiveTexture");
	auto GetEnv = GL<void (APIENTRY*)(GLenum, GLenum, GLfloat*)>("glGetTexEnvfv");
	for (int u = 0; u < 4; u++)
	{
		Active(GL_TEXTURE0_ARB + u);
		GLfloat Bias = 0;
		GetEnv(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, &Bias);
		EXPECT_EQ(Bias, 0.5f) << "unit " << u;
	}
	// Unit 0 is made active again because the raw calls above do not pass through the device's
	// ActiveUnit record.
	Active(GL_TEXTURE0_ARB);
}

/*-----------------------------------------------------------------------------
	The rule routines on their own, as Lock runs them.
-----------------------------------------------------------------------------*/

TEST_F(KorvennaTest, RulesSwitchOptionsOffAgainEveryTime)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,units=2");
	SetDriver("mesa,units=2");
	ASSERT_TRUE(InitDevice()) << LogDump();
	// These are written after SetRes, as settings changed on a running device would be, and bypass
	// the limits until the rule routines run again.
	Device->SinglePassDetail = 1;
	Device->UseVertexProgram = 1;
	Device->UseFragmentProgram = 1;
	Device->DetailMax = 9;
	// The refresh copies the stored options without looking at the units, so single-pass detail
	// comes back as 1 even on two units. The limits must run after it; in the opposite order the
	// refresh would undo them.
	Device->RefreshEffectiveSettings();
	EXPECT_EQ(Device->EffectiveSinglePassDetail, 1u);
	Device->ApplyCapabilityLimits();
	Device->ApplyUnitLimits();
	EXPECT_EQ(Device->EffectiveSinglePassDetail, 0u);  // two units
	EXPECT_EQ(Device->DetailMax, 3);
}

/*-----------------------------------------------------------------------------
	Processor tests.
-----------------------------------------------------------------------------*/

static void ProbeNothing() {}
static void ProbeIllegal()
{
#if defined(__i386__) || defined(__x86_64__)
	// The ud2 instruction is defined to raise an invalid-opcode fault, so the probe fails on every
	// x86 processor.
	__asm__ __volatile__("ud2");
#else
	raise(SIGILL);
#endif
}

// The process-wide handler an illegal instruction reaches outside the probe:
// the SIGILL handler on POSIX systems, the unhandled-exception filter on
// Windows (where the probe catches the fault in a frame of its own).
static const void* IllegalInstructionHandler()
{
#ifdef _WIN32
	// Windows returns the current filter only when a new one is set, so the filter is swapped out
	// and put straight back.
	LPTOP_LEVEL_EXCEPTION_FILTER Filter = SetUnhandledExceptionFilter(nullptr);
	SetUnhandledExceptionFilter(Filter);
	return (const void*)Filter;
#else
	struct sigaction Action;
	// A null new action makes this a pure read; the handler stays installed.
	sigaction(SIGILL, nullptr, &Action);
	return (const void*)Action.sa_handler;
#endif
}

TEST(ProcessorTest, GuardCatchesAnIllegalInstructionAndRestoresTheHandler)
{
	const void* Before = IllegalInstructionHandler();
	EXPECT_FALSE(UOpenGLRenderDevice::RunInstructionProbe(ProbeIllegal));
	EXPECT_TRUE(UOpenGLRenderDevice::RunInstructionProbe(ProbeNothing));
	// A second fault is caught too: the jump unblocked the signal.
	EXPECT_FALSE(UOpenGLRenderDevice::RunInstructionProbe(ProbeIllegal));
	// Compared after two caught faults and one clean run, so a probe that leaves its own handler
	// behind on either path is noticed.
	EXPECT_EQ(Before, IllegalInstructionHandler());
}

#if defined(__x86_64__)
// SSE and SSE2 are part of the base x86-64 instruction set, so these answers do not depend on the
// machine running the test.
TEST(ProcessorTest, SixtyFourBitProcessorsHaveSSEAndSSE2)
{
	EXPECT_TRUE(UOpenGLRenderDevice::CpuHasCPUID());
	EXPECT_TRUE(UOpenGLRenderDevice::CpuHasSSE());
	EXPECT_TRUE(UOpenGLRenderDevice::CpuHasSSE2());
}
#endif

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
// The compiler's runtime asks the processor and XCR0 the same question.
TEST(ProcessorTest, AVX2IsFoundWhereTheProcessorAndTheSystemRunIt)
{
	__builtin_cpu_init();
	// Both sides are reduced to a truth value, since either may return some other nonzero number
	// for yes.
	EXPECT_EQ(UOpenGLRenderDevice::CpuHasAVX2() != 0, __builtin_cpu_supports("avx2") != 0);
}
#endif

// SetRes records the processor's AVX2 for the conversions, whatever UseSSE2
// says (they take it only where UseSSE2 allows SSE2).
class ProcessorAVX2Test : public KorvennaTest
{
protected:
	ProcessorAVX2Test() { Ini = Section(L"UseSSE2=False\n"); }
};

TEST_F(ProcessorAVX2Test, SetResRecordsTheProcessorsAVX2)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	// Compared with the processor's own answer, so the test holds on machines with and without
	// AVX2.
	EXPECT_EQ(Device->ConvertAVX2, UOpenGLRenderDevice::CpuHasAVX2());
}

class ProcessorOffTest : public KorvennaTest
{
protected:
	ProcessorOffTest() { Ini = Section(L"UseSSE=False\nDebugBits=1\n"); }
};

TEST_F(ProcessorOffTest, TestsNeverSwitchAnOptionOn)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	// The processor tests can clear an option but not set it: UseSSE stays 0 even where the
	// processor has SSE.
	EXPECT_EQ(Device->UseSSE, 0u);
	// A working processor leaves the stored word as it was.
	EXPECT_EQ(Device->UseSSE2, UOpenGLRenderDevice::CpuHasSSE2() ? 8u : 0u);
	// The step's own lines follow the dump.
	const auto& L = Platform::DebuggerLines();
	// One line comes from the dump and the other from the processor step after it, so the count is
	// exactly two.
	EXPECT_EQ(std::count(L.begin(), L.end(), "tavok: UseSSE = 0"), 2);
}

} // namespace
