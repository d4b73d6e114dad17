/*=============================================================================
	The device object: registration, configuration properties with their
	defaults, construction and the debug stream.
=============================================================================*/

#include "KorvennaFixture.h"

#include <cstring>

namespace
{

// One row of the expected registration table. PropertiesInOrderWithSingleBitDefaults matches rows
// to the class's properties by index, so a row's position is part of what it asserts.
struct FExpectedProperty
{
	const TCHAR* Key;
	const TCHAR* Type;
	// Selects how the default is read back. A nonzero value compares the storage as a FLOAT
	// against 0.0f and ignores Word, so a float default other than zero can't be expressed in this
	// table.
	UBOOL IsFloat;
	INT Word;      // default word (ints and bools)
};

// The full registration order with default words; true booleans are one bit.
const FExpectedProperty ExpectedProperties[] =
{
	{ TEXT("LODBias"), TEXT("Float"), 1, 0 },
	{ TEXT("GammaOffset"), TEXT("Float"), 1, 0 },
	{ TEXT("GammaOffsetRed"), TEXT("Float"), 1, 0 },
	{ TEXT("GammaOffsetGreen"), TEXT("Float"), 1, 0 },
	{ TEXT("GammaOffsetBlue"), TEXT("Float"), 1, 0 },
	{ TEXT("GammaCorrectScreenshots"), TEXT("Bool"), 0, 0 },
	{ TEXT("OneXBlending"), TEXT("Bool"), 0, 0 },
	{ TEXT("MaxLogUOverV"), TEXT("Int"), 0, 8 },
	{ TEXT("MaxLogVOverU"), TEXT("Int"), 0, 8 },
	{ TEXT("MinLogTextureSize"), TEXT("Int"), 0, 0 },
	{ TEXT("MaxLogTextureSize"), TEXT("Int"), 0, 8 },
	{ TEXT("UseZTrick"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseBGRATextures"), TEXT("Bool"), 0, 2048 },
	{ TEXT("UseMultiTexture"), TEXT("Bool"), 0, 1024 },
	{ TEXT("UsePalette"), TEXT("Bool"), 0, 0 },
	{ TEXT("ShareLists"), TEXT("Bool"), 0, 0 },
	{ TEXT("AlwaysMipmap"), TEXT("Bool"), 0, 0 },
	{ TEXT("UsePrecache"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseTrilinear"), TEXT("Bool"), 0, 0 },
	{ TEXT("AutoGenerateMipmaps"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseAlphaPalette"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseS3TC"), TEXT("Bool"), 0, 0 },
	{ TEXT("Use16BitTextures"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseTNT"), TEXT("Bool"), 0, 0 },
	{ TEXT("MaxAnisotropy"), TEXT("Int"), 0, 0 },
	{ TEXT("NoMaskedS3TC"), TEXT("Bool"), 0, 0 },
	{ TEXT("NoFiltering"), TEXT("Bool"), 0, 0 },
	{ TEXT("MaxTMUnits"), TEXT("Int"), 0, 0 },
	{ TEXT("RefreshRate"), TEXT("Int"), 0, 0 },
	{ TEXT("DetailMax"), TEXT("Int"), 0, 0 },
	{ TEXT("UseDetailAlpha"), TEXT("Bool"), 0, 2048 },
	{ TEXT("DetailClipping"), TEXT("Bool"), 0, 0 },
	{ TEXT("ColorizeDetailTextures"), TEXT("Bool"), 0, 0 },
	{ TEXT("SinglePassFog"), TEXT("Bool"), 0, 0 },
	{ TEXT("SinglePassDetail"), TEXT("Bool"), 0, 0 },
	{ TEXT("BufferClippedActorTris"), TEXT("Bool"), 0, 64 },
	{ TEXT("BufferTileQuads"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseSSE"), TEXT("Bool"), 0, 16 },
	{ TEXT("UseSSE2"), TEXT("Bool"), 0, 8 },
	{ TEXT("UseTexIdPool"), TEXT("Bool"), 0, 4 },
	{ TEXT("UseTexPool"), TEXT("Bool"), 0, 2 },
	{ TEXT("CacheStaticMaps"), TEXT("Bool"), 0, 0 },
	{ TEXT("DynamicTexIdRecycleLevel"), TEXT("Int"), 0, 100 },
	{ TEXT("TexDXT1ToDXT3"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseMultiDrawArrays"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseCVA"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseVertexProgram"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseFragmentProgram"), TEXT("Bool"), 0, 0 },
	{ TEXT("SwapInterval"), TEXT("Int"), 0, -1 },
	{ TEXT("FrameRateLimit"), TEXT("Int"), 0, 0 },
	{ TEXT("SmoothMaskedTextures"), TEXT("Bool"), 0, 0 },
	{ TEXT("MaskedTextureHack"), TEXT("Bool"), 0, 0 },
	{ TEXT("RequestHighResolutionZ"), TEXT("Bool"), 0, 2 },
	{ TEXT("UseAA"), TEXT("Bool"), 0, 0 },
	{ TEXT("NumAASamples"), TEXT("Int"), 0, 0 },
	{ TEXT("AAFilterHint"), TEXT("Int"), 0, 0 },
	{ TEXT("ZRangeHack"), TEXT("Bool"), 0, 0 },
	{ TEXT("UseTruForm"), TEXT("Bool"), 0, 0 },
	{ TEXT("TruFormTessellation"), TEXT("Int"), 0, 3 },
	{ TEXT("TruFormMinVertices"), TEXT("Int"), 0, 0 },
	// Added in this release, after the sixty of the earlier ones.
	{ TEXT("FrameGammaFallback"), TEXT("Bool"), 0, 0 },
	{ TEXT("CheckDriverPaths"), TEXT("Bool"), 0, 1 },
	{ TEXT("BatchSurfaces"), TEXT("Bool"), 0, 0 },
};

} // namespace

using DeviceObjectTest = KorvennaTest;

// Pins the identity under which the class is registered. The flag words are compared whole, so
// gaining or losing a single flag fails the test.
TEST_F(DeviceObjectTest, ClassIsRegisteredWithTheEngine)
{
	UClass* C = DeviceClass;
	EXPECT_STREQ(C->GetName(), TEXT("OpenGLRenderDevice"));
	EXPECT_STREQ(C->GetPackageName(), TEXT("Korvenna"));
	EXPECT_STREQ(C->ConfigName, TEXT("System"));
	EXPECT_EQ(C->SuperClass, URenderDevice::StaticClass());
	EXPECT_EQ(C->OuterClass, UObject::StaticClass());
	EXPECT_EQ(C->Guid, FGuid(0, 0, 0, 0));
	EXPECT_EQ(C->ClassFlags, 4u);
	EXPECT_EQ(C->ClassObjectFlags, 0x04084004u);
	EXPECT_STREQ(GPackage, TEXT("Korvenna"));
	// Compares addresses, not contents: the fixture's class must be the very object that was
	// registered statically.
	EXPECT_EQ(C, &autoclassUOpenGLRenderDevice);
}

// Walks the table and the registered properties in step. A property inserted in the middle shifts
// every later one against its row, so the table has to change at the same position.
TEST_F(DeviceObjectTest, PropertiesInOrderWithSingleBitDefaults)
{
	const TArray<UProperty*>& Props = DeviceClass->GetProperties();
	const INT Expected = (INT)(sizeof(ExpectedProperties) / sizeof(ExpectedProperties[0]));
	// The count is written out so that dropping a row and its property together still fails: sixty
	// earlier rows plus the three added last. Both checks are ASSERTs because the loop indexes
	// Props up to Expected and must not run past its end.
	ASSERT_EQ(Expected, 63);
	ASSERT_EQ(Props.Num(), Expected);
	for (INT i = 0; i < Expected; i++)
	{
		const FExpectedProperty& E = ExpectedProperties[i];
		const UProperty* P = Props(i);
		// Adds the key to any failure message, since the expectations below would otherwise not
		// say which row they belong to.
		SCOPED_TRACE(appToAnsi(E.Key));
		EXPECT_STREQ(*P->Name, E.Key);
		EXPECT_STREQ(P->GetTypeName(), E.Type);
		EXPECT_STREQ(*P->Category, TEXT("Options"));
		EXPECT_EQ(P->PropertyFlags, 0x4000u);
		// Points at the property's storage inside this device. For a Bool the whole word is
		// compared, so a true UseBGRATextures must read 2048, not 1, and a stray bit from a
		// neighbouring flag would show up.
		const BYTE* Word = P->ValuePtr(Device);
		if (E.IsFloat)
			EXPECT_EQ(*(const FLOAT*)Word, 0.0f);
		else
			EXPECT_EQ(*(const INT*)Word, E.Word);
	}
	// The named members are the property words.
	EXPECT_EQ(Device->UseSSE, 16u);
	EXPECT_EQ(Device->UseBGRATextures, 2048u);
	EXPECT_EQ(Device->SwapInterval, -1);
	EXPECT_EQ(Device->DynamicTexIdRecycleLevel, 100);
	EXPECT_FALSE(Device->SinglePassDetail || Device->UseVertexProgram || Device->UseFragmentProgram);
	// The Effective members have no rows in the table, so the loop above doesn't cover their
	// initial state.
	EXPECT_FALSE(Device->EffectiveSinglePassDetail || Device->EffectiveUseVertexProgram || Device->EffectiveUseFragmentProgram);
}

// Checks the state straight after construction: both context handles are null, the texture names
// are zero and no display modes are listed. NumDevices is still 0 although a device object exists,
// so construction alone doesn't count as a device in use.
TEST_F(DeviceObjectTest, BaseClassWordsAndFreshMembers)
{
	EXPECT_EQ(Device->SpanBased, 0u);
	EXPECT_EQ(Device->FullscreenOnly, 0u);
	EXPECT_EQ(Device->SupportsFogMaps, 1u);
	EXPECT_EQ(Device->SupportsDistanceFog, 0u);
	EXPECT_EQ(Device->SupportsLazyTextures, 0u);
	EXPECT_EQ(Device->PrefersDeferredLoad, 0u);
	EXPECT_EQ(Device->m_hRC, nullptr);
	EXPECT_EQ(Device->m_hDC, nullptr);
	EXPECT_EQ(Device->NoTextureName, 0u);
	EXPECT_EQ(Device->AlphaTextureName, 0u);
	EXPECT_EQ(Device->DisplayModes.Num(), 0);
	EXPECT_EQ(UOpenGLRenderDevice::NumDevices, 0);
}

// Supplies configuration text before the device is built. This constructor's body runs after the
// base constructor, so the text can only affect a device that is created later than that.
class ConfiguredDeviceTest : public KorvennaTest
{
protected:
	ConfiguredDeviceTest()
	{
		// The section is the package name and class name joined by a dot. The adjacent literals
		// form one string, so each entry needs its own line end. The entries mix True, False and 1
		// as boolean spellings, and Maybe is deliberately not an integer.
		Ini = L"[Korvenna.OpenGLRenderDevice]\n"
		      L"UseSSE=False\n"
		      L"UseTrilinear=True\n"
		      L"UseTNT=1\n"
		      L"MaxAnisotropy=4\n"
		      L"LODBias=0.5\n"
		      L"SwapInterval=Maybe\n";
	}
};

TEST_F(ConfiguredDeviceTest, ConfiguredValuesOverrideDefaults)
{
	// The default is 16, so this shows that False clears the bit. UseSSE2, the next row in the
	// table, must still read 8 below.
	EXPECT_EQ(Device->UseSSE, 0u);
	// A configured true takes the default's bit.
	EXPECT_EQ(Device->UseTrilinear, 32u);
	// This flag's own bit is 1, so the result looks like a plain true. UseTrilinear, five rows
	// earlier in the table, reads 32 for the same setting.
	EXPECT_EQ(Device->UseTNT, 1u);
	EXPECT_EQ(Device->MaxAnisotropy, 4);
	EXPECT_EQ(Device->LODBias, 0.5f);
	// A malformed value leaves the default.
	EXPECT_EQ(Device->SwapInterval, -1);
	// Untouched keys keep their defaults.
	EXPECT_EQ(Device->UseSSE2, 8u);
}

// The stream's number formats: decimal integers (unsigned as unsigned),
// floats in six significant digits, booleans as 0 or 1; a line that only
// flushes goes out without a line end of its own.
TEST_F(DeviceObjectTest, DebugStreamWritesNumbersAsTheDumpsExpect)
{
	// Drops whatever was written earlier, so the matches below can only come from this test's own
	// lines.
	Platform::ClearDebuggerOutput();
	// 4000000000 is above the signed 32-bit maximum of 2147483647; formatted as signed it would
	// come out as -294967296.
	Device->DebugStream << TEXT("tavok: ints ") << -42 << TEXT(" ") << 4000000000u << TEXT(" ") << (DWORD)2048
		<< TEXT(" ") << (INT)0 << FDebugStream::EndLine;
	// One third is cut to 0.333333, 1e10 needs more than six digits and so switches to exponent
	// form, and 100.0f loses its decimal point and trailing zeros.
	Device->DebugStream << TEXT("tavok: floats ") << 1.0f / 3.0f << TEXT(" ") << 1e10f << TEXT(" ") << -0.5f
		<< TEXT(" ") << 100.0f << TEXT(" ") << false << FDebugStream::EndLine;
	Device->DebugStream << TEXT("tavok: flushed") << FDebugStream::Flush;
	EXPECT_TRUE(DebuggerHas("tavok: ints -42 4000000000 2048 0"));
	EXPECT_TRUE(DebuggerHas("tavok: floats 0.333333 1e+10 -0.5 100 0"));
	EXPECT_TRUE(DebuggerHas("tavok: flushed"));
}

// Covers both ways text leaves the stream: a line goes out once EndLine completes it, and a
// partial line is held until the device is destroyed.
TEST_F(DeviceObjectTest, DebugStreamSendsCompletedLinesAndTheRestAtDestruction)
{
	Platform::ClearDebuggerOutput();
	Device->DebugStream << TEXT("tavok: DebugBits = ") << 3u << FDebugStream::EndLine;
	Device->DebugStream << TEXT("tavok: LODBias = ") << 0.25f << TEXT(" ") << true << FDebugStream::EndLine;
	EXPECT_TRUE(DebuggerHas("tavok: DebugBits = 3"));
	EXPECT_TRUE(DebuggerHas("tavok: LODBias = 0.25 1"));

	// No EndLine or Flush follows, so the text stays in the stream. Its absence has to be checked
	// before the delete, which is what sends it out.
	Device->DebugStream << TEXT("unfinished");
	EXPECT_FALSE(DebuggerHas("unfinished"));
	delete Device;
	// Leaves no dangling pointer in the fixture's member once the test has destroyed the device
	// itself.
	Device = nullptr;
	EXPECT_TRUE(DebuggerHas("unfinished"));
}
