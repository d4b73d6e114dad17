/*=============================================================================
	TextureUploadTest.cpp: SetTexture's size and format choice, filters,
	the level loop, sub-image refreshes and the memory stack.
=============================================================================*/

#include "TextureTestSupport.h"

class TextureUploadTest : public TextureTest {};

TEST_F(TextureUploadTest, ResolvedLimitsAreTheOnesTheseCasesAssume)
{
	EXPECT_EQ(8, Device->MaxLogTextureSize);
	EXPECT_EQ(2, Device->MinLogTextureSize);
	EXPECT_EQ(8, Device->MaxLogUOverV);
	EXPECT_EQ(8, Device->MaxLogVOverU);
}

TEST_F(TextureUploadTest, SizeAndAspectChoice)
{
	struct FCase
	{
		INT W, H, Levels; UBOOL TNT;
		INT Base, ULog, VLog, Top;
		FLOAT UDiv, VDiv;           // multipliers are 1 / this
		INT GLW0, GLH0, GLLevels;   // GL level 0 and the levels uploaded
	} Cases[] = {
		{ 256, 256, 9, 0,  0, 8, 8, 6,  256, 256,  256, 256, 7 },
		{ 256, 256, 9, 1,  0, 8, 8, 8,  256, 256,  256, 256, 9 },
		{ 512, 64, 10, 0,  1, 8, 5, 3,  512, 64,   256, 32, 4 },
		{ 256, 1, 9, 0,    0, 8, 2, 0,  256, 4,    256, 4, 1 },
		{ 1, 1, 1, 0,      0, 2, 2, 0,  4, 4,      4, 4, 1 },
		// The clamp takes the smaller side below the minimum: chain to 1 x 1.
		{ 512, 4, 10, 0,   1, 8, 1, 8,  512, 4,    256, 2, 9 },
		// Taller than wide: the width stops at 1 while the height halves on.
		{ 4, 64, 7, 1,     0, 2, 6, 6,  4, 64,     4, 64, 7 },
		{ 4, 64, 7, 0,     0, 2, 6, 0,  4, 64,     4, 64, 1 },
		// 1 x 512: widened twice (aspect, then minimum), then the top level
		// skipped; the chain runs to 1 x 1.
		{ 1, 512, 10, 0,   1, 1, 8, 8,  4, 512,    2, 256, 9 },
	};
	DWORD Key = 0x1000;
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " TNT " << C.TNT);
		Device->UseTNT = C.TNT;
		Device->AlwaysMipmap = 1; // the single-level rule is a case of its own
		FTexMaker T(Key++, 1, C.W, C.H, C.Levels, TEXF_P8, true);
		T.FillP8([](INT l, INT x, INT y) { return (BYTE)(l * 16 + (x & 3) + (y & 3) * 4); });
		FTexCacheEntry* E = Bind(T);
		ASSERT_NE(E, nullptr);
		EXPECT_EQ(C.Base, E->BaseLevel);
		EXPECT_EQ(C.ULog, E->ULog);
		EXPECT_EQ(C.VLog, E->VLog);
		EXPECT_EQ(C.Top, E->TopLevel);
		EXPECT_FLOAT_EQ(1.f / C.UDiv, E->UMult);
		EXPECT_FLOAT_EQ(1.f / C.VDiv, E->VMult);
		FLevel L0 = ReadLevel(0);
		EXPECT_EQ(C.GLW0, L0.W);
		EXPECT_EQ(C.GLH0, L0.H);
		EXPECT_GT(ReadLevel(C.GLLevels - 1).W, 0);
		EXPECT_EQ(0, ReadLevel(C.GLLevels).W) << "no level past the last";
		EXPECT_EQ(C.TNT ? 1000 : C.Top, TexParam(GL_TEXTURE_MAX_LEVEL));
		// GL level 0 comes from engine level Base, repeated where widened.
		const INT SrcW = T.Mips[std::min(C.Base, C.Levels - 1)].Width;
		const INT SrcH = T.Mips[std::min(C.Base, C.Levels - 1)].Height;
		for (INT y = 0; y < L0.H; y += std::max(1, L0.H / 4))
			for (INT x = 0; x < L0.W; x += std::max(1, L0.W / 4))
				ASSERT_EQ(T.Palette[C.Base * 16 + ((x & (SrcW - 1)) & 3) + ((y & (SrcH - 1)) & 3) * 4], L0.At(x, y)) << x << "," << y;
	}
}

TEST_F(TextureUploadTest, SingleLevelWithAndWithoutAlwaysMipmap)
{
	for (UBOOL Always : { 0, 1 })
	{
		Device->AlwaysMipmap = Always;
		FTexMaker T(0x2000 + Always, 1, 16, 16, 1, TEXF_P8, true);
		T.FillP8([](INT, INT x, INT y) { return (BYTE)(y * 16 + x); });
		Bind(T);
		EXPECT_EQ(GL_LINEAR, TexParam(GL_TEXTURE_MAG_FILTER));
		if (!Always)
		{
			EXPECT_EQ(GL_LINEAR, TexParam(GL_TEXTURE_MIN_FILTER));
			EXPECT_EQ(1000, TexParam(GL_TEXTURE_MAX_LEVEL));
			EXPECT_EQ(0, ReadLevel(1).W);
		}
		else
		{
			EXPECT_EQ(GL_LINEAR_MIPMAP_NEAREST, TexParam(GL_TEXTURE_MIN_FILTER));
			EXPECT_EQ(2, TexParam(GL_TEXTURE_MAX_LEVEL));
			// Levels 1 and 2 point-sample the single engine level.
			FLevel L1 = ReadLevel(1), L2 = ReadLevel(2);
			ASSERT_EQ(8, L1.W);
			ASSERT_EQ(4, L2.W);
			EXPECT_EQ(T.Palette[6 * 16 + 10], L1.At(5, 3));
			EXPECT_EQ(T.Palette[12 * 16 + 4], L2.At(1, 3));
		}
	}
}

TEST_F(TextureUploadTest, SixteenBitRequestsChooseRGB5OrRGB5A1)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Device->Use16BitTextures = 1;
	struct { DWORD KeyLow; BYTE Alpha128; DWORD Flags; GLenum Want; DWORD KeyBits; } Cases[] = {
		{ 0x30E0, 255, 0x0, GL_RGB5,    0x2 },
		{ 0x31E0, 255, 0x2, GL_RGB5_A1, 0x2 },
		{ 0x32E0, 254, 0x0, GL_RGBA8,   0x0 },   // entry 128 not opaque
		{ 0x33E1, 255, 0x0, GL_RGBA8,   0x0 },   // low byte not 0xE0
	};
	for (auto& C : Cases)
	{
		FTexMaker T(C.KeyLow, 1, 8, 8, 1, TEXF_P8, true);
		T.Palette[128].A = C.Alpha128;
		StartTrace();
		FTexCacheEntry* E = Bind(T, C.Flags);
		StopTrace();
		EXPECT_EQ(C.Want, E->InternalFormat) << std::hex << C.KeyLow;
		EXPECT_EQ(C.KeyLow | C.KeyBits, Device->BoundTextures[0].KeyLow);
		EXPECT_EQ(1, TraceCountPrefix("glTexImage2D(GL_TEXTURE_2D, 0, ")) << Join(Platform::TraceLines());
		// What the driver keeps: a 5-bit format for the 16-bit requests.
		GLint RedBits = 0;
		GL<void (APIENTRY*)(GLenum, GLint, GLenum, GLint*)>("glGetTexLevelParameteriv")(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &RedBits);
		EXPECT_EQ(C.Want == GL_RGBA8 ? 8 : 5, RedBits);
	}
}

TEST_F(TextureUploadTest, FiltersFollowSmoothingWithoutReupload)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTexMaker T(0x4000, 1, 16, 16, 5, TEXF_P8, true);
	Bind(T);
	EXPECT_EQ(GL_LINEAR_MIPMAP_NEAREST, TexParam(GL_TEXTURE_MIN_FILTER));
	EXPECT_EQ(GL_LINEAR, TexParam(GL_TEXTURE_MAG_FILTER));

	struct { DWORD Flags; GLint Min, Mag; std::vector<std::string> Calls; } Steps[] = {
		{ 0x800, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, {
			"glBindTexture(GL_TEXTURE_2D, %)",
			"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)",
			"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)" } },
		{ 0x800, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, {} },
		{ 0x000, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, {
			"glBindTexture(GL_TEXTURE_2D, %)",
			"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST)",
			"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)" } },
	};
	const std::string Name = std::to_string(Device->BoundTextures[0].Entry->GLName);
	for (auto& S : Steps)
	{
		StartTrace();
		Bind(T, S.Flags);
		std::vector<std::string> Got = StopTrace();
		std::vector<std::string> Want;
		for (std::string L : S.Calls)
		{
			size_t P = L.find('%');
			if (P != std::string::npos)
				L.replace(P, 1, Name);
			Want.push_back(L);
		}
		EXPECT_EQ(Want, Got);
		EXPECT_EQ(S.Min, TexParam(GL_TEXTURE_MIN_FILTER));
		EXPECT_EQ(S.Mag, TexParam(GL_TEXTURE_MAG_FILTER));
	}
}

TEST_F(TextureUploadTest, NoFilteringIsNearestForEveryTexture)
{
	Device->NoFiltering = 1;
	FTexMaker A(0x4100, 1, 16, 16, 5, TEXF_P8, true), B(0x4101, 1, 16, 16, 1, TEXF_RGBA7, false);
	for (FTexMaker* T : { &A, &B })
	{
		Bind(*T);
		EXPECT_EQ(GL_NEAREST, TexParam(GL_TEXTURE_MIN_FILTER));
		EXPECT_EQ(GL_NEAREST, TexParam(GL_TEXTURE_MAG_FILTER));
	}
}

TEST_F(TextureUploadTest, ChangedContentsAreRefreshedWithSubImages)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTexMaker T(0x5000, 1, 8, 8, 2, TEXF_P8, true);
	T.FillP8([](INT, INT, INT) { return (BYTE)3; });
	Bind(T);
	T.FillP8([](INT, INT, INT) { return (BYTE)9; });
	T.Info.StateBits = 0x10 | 0x1;
	StartTrace();
	Bind(T);
	StopTrace();
	EXPECT_EQ(0, TraceCountPrefix("glTexImage2D"));
	EXPECT_EQ(2, TraceCountPrefix("glTexSubImage2D(GL_TEXTURE_2D, "));
	EXPECT_EQ(0x1u, T.Info.StateBits);
	EXPECT_EQ(T.Palette[9], ReadLevel(0).At(7, 7));
	EXPECT_EQ(T.Palette[9], ReadLevel(1).At(3, 3));
}

// The conversions write from a 64-byte boundary: their vector stores then
// never cross a cache line. Small levels go to the device's buffer, large
// ones to the memory stack.
TEST_F(TextureUploadTest, ConversionsWriteFromACacheLineBoundary)
{
	const struct { INT Size; bool InDevice; } Cases[] = { { 16, true }, { 64, true }, { 128, false } };
	DWORD Key = 0x6100;
	for (const auto& C : Cases)
	{
		FMemMark Outer(GMem);
		FTexMaker T(Key++, 1, C.Size, C.Size, 1, TEXF_P8, true);
		Bind(T);
		const BYTE* Target = Device->ConvertTarget;
		EXPECT_EQ(0u, (size_t)Target % 64) << C.Size;
		const bool InDevice = Target >= Device->UploadScratch && Target < Device->UploadScratch + sizeof(Device->UploadScratch);
		EXPECT_EQ(C.InDevice, InDevice) << C.Size;
		Outer.Pop();
	}
}

TEST_F(TextureUploadTest, LargeLevelsUseTheMemoryStackAndGiveItBack)
{
	// 128 x 128 at four bytes does not fit the 16 KB buffer.
	std::memset(Device->UploadScratch, 0xA5, sizeof(Device->UploadScratch));
	FMemMark Outer(GMem);
	BYTE* Top = GMem.GetTop();
	const INT Bytes = GMem.GetByteCount();
	FTexMaker T(0x6000, 1, 128, 128, 1, TEXF_P8, true);
	T.FillP8([](INT, INT x, INT y) { return (BYTE)(x ^ y); });
	Bind(T);
	EXPECT_EQ(Top, GMem.GetTop());
	EXPECT_EQ(Bytes, GMem.GetByteCount());
	for (BYTE B : Device->UploadScratch)
		ASSERT_EQ(0xA5, B) << "the device's buffer was not used";
	FLevel L = ReadLevel(0);
	ASSERT_EQ(128, L.W);
	EXPECT_EQ(T.Palette[(100 ^ 37) & 0xFF], L.At(100, 37));
	Outer.Pop();
}

TEST_F(TextureUploadTest, NullLevelIsSkippedAndLaterLevelsKeepTheirSizes)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTexMaker T(0x6100, 1, 16, 16, 3, TEXF_P8, true);
	T.Mips[1].Texels = nullptr;
	StartTrace();
	Bind(T);
	StopTrace();
	EXPECT_EQ(0, TraceCountPrefix("glTexImage2D(GL_TEXTURE_2D, 1, "));
	EXPECT_EQ(1, TraceCountPrefix("glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 4, 4, ")) << Join(Platform::TraceLines());
}

/*-----------------------------------------------------------------------------
	Paletted upload (the "full" profile emulates GL_EXT_paletted_texture).
-----------------------------------------------------------------------------*/

class PalettedUploadTest : public TextureTest
{
protected:
	PalettedUploadTest()
	{
		Driver = "full";
		Ini = L"[Korvenna.OpenGLRenderDevice]\nUsePalette=True\n";
	}
};

TEST_F(PalettedUploadTest, IndicesAndColourTableReachGL)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(Device->UsePalette);
	FTexMaker T(0x7000, 1, 8, 8, 1, TEXF_P8, true);
	T.FillP8([](INT, INT x, INT y) { return (BYTE)(y * 8 + x); });
	StartTrace();
	FTexCacheEntry* E = Bind(T);
	StopTrace();
	EXPECT_EQ(2, E->UploadType);
	EXPECT_EQ(1, TraceCountPrefix("glColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, ")) << Join(Platform::TraceLines());
	EXPECT_EQ(1, TraceCountPrefix("glTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 8, 8, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, "));
	FLevel L = ReadLevel(0);
	ASSERT_EQ(8, L.W);
	EXPECT_EQ(T.Palette[5 * 8 + 3], L.At(3, 5));

	// A masked draw of a palette whose entry 0 is opaque falls back to RGBA.
	FTexMaker M(0x7001, 1, 8, 8, 1, TEXF_P8, true);
	EXPECT_EQ(3, Bind(M, 0x2)->UploadType);
}

/*-----------------------------------------------------------------------------
	Pixels: masking and smoothing as drawn.
-----------------------------------------------------------------------------*/

/*-----------------------------------------------------------------------------
	Malformed texture records: the assertion that names the broken rule,
	before anything past the record is read.
-----------------------------------------------------------------------------*/

struct FMalformedCase
{
	const char* Name;
	const wchar_t* Keys;
	INT W, H, Levels, Format; bool Palette;
	std::function<void(FTexMaker&)> Break;
	bool Refresh;             // broken after a sound first upload
	const char* Assertion;
};

class MalformedRecordTest : public TextureTest, public ::testing::WithParamInterface<FMalformedCase>
{
protected:
	MalformedRecordTest() { Ini = std::wstring(L"[Korvenna.OpenGLRenderDevice]\n") + GetParam().Keys; }
};

TEST_P(MalformedRecordTest, EndsInTheAssertion)
{
	const FMalformedCase& C = GetParam();
	FTexMaker T(0x00700001, 1, C.W, C.H, C.Levels, C.Format, C.Palette);
	if (C.Refresh)
	{
		Bind(T);
		C.Break(T);
		T.Info.StateBits |= TEXSTATE_Changed;
	}
	else
		C.Break(T);
	EXPECT_EQ(C.Assertion, CriticalErrorOf([&] { Bind(T); }));
}

const FMalformedCase MalformedCases[] = {
	{ "MipCountZeroWithANullFirstLevel", L"", 8, 8, 1, TEXF_P8, true,
	  [](FTexMaker& T) { T.Info.MipCount = 0; T.Info.MipLevels[0] = nullptr; }, false,
	  "Info.MipCount > 0 && Info.MipCount <= MAX_TEXTURE_MIPS" },
	{ "MipCountAboveTheLevelArray", L"", 8, 8, 4, TEXF_P8, true,
	  [](FTexMaker& T) { T.Info.MipCount = MAX_TEXTURE_MIPS + 1; }, false,
	  "Info.MipCount > 0 && Info.MipCount <= MAX_TEXTURE_MIPS" },
	{ "NullFirstLevel", L"", 8, 8, 2, TEXF_P8, true,
	  [](FTexMaker& T) { T.Info.MipLevels[0] = nullptr; }, false,
	  "Level0 != nullptr" },
	{ "FirstLevelOfWidthZero", L"", 8, 8, 1, TEXF_RGBA7, false,
	  [](FTexMaker& T) { T.Mips[0].Width = 0; }, false,
	  "LevelSizeMatchesLog2(Level0->Width, Level0->WidthLog2)" },
	{ "FirstLevelSmallerThanItsLog2", L"", 8, 8, 1, TEXF_RGBA7, false,
	  [](FTexMaker& T) { T.Mips[0].HeightLog2 = 200; }, false,
	  "LevelSizeMatchesLog2(Level0->Height, Level0->HeightLog2)" },
	{ "LowerLevelOfHeightZero", L"", 16, 16, 3, TEXF_P8, true,
	  [](FTexMaker& T) { T.Mips[1].Height = 0; }, false,
	  "Mip->Width > 0 && Mip->Height > 0" },
	{ "PalettedTexelsWithoutAPalette", L"", 8, 8, 1, TEXF_P8, false,
	  [](FTexMaker&) {}, false,
	  "Info.TexFormat != TEXF_P8 || Info.PaletteColors != nullptr" },
	{ "TwoByteTexelsWithoutAPalette", L"", 8, 8, 1, TEXF_RGB16, false,
	  [](FTexMaker&) {}, false,
	  "Info.PaletteColors || Info.TexFormat == TEXF_DXT1 || Info.TexFormat == TEXF_RGBA7 || Info.TexFormat == TEXF_RGBA8" },
	{ "DXT1WhileCompressionIsOff", L"", 8, 8, 1, TEXF_DXT1, false,
	  [](FTexMaker&) {}, false,
	  "Info.TexFormat != TEXF_DXT1 || TextureCompressionSupported" },
	{ "DXT1LevelOfFewerBlocksThanItsGLLevel", L"UseS3TC=True\n", 16, 16, 3, TEXF_DXT1, false,
	  [](FTexMaker& T) { T.Mips[1].Width = T.Mips[1].Height = 4; T.Data[1].resize(8); T.Mips[1].Texels = T.Data[1].data(); }, false,
	  "LevelBlocks >= UploadBlocks" },
	{ "RefreshOfAPaletteUploadWithoutThePalette", L"", 8, 8, 1, TEXF_RGBA7, true,
	  [](FTexMaker& T) { T.Info.PaletteColors = nullptr; }, true,
	  "(E.UploadType != UPLOADTYPE_Paletted && E.UploadType != UPLOADTYPE_PaletteRGBA) || Info.PaletteColors != nullptr" },
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedRecordTest, ::testing::ValuesIn(MalformedCases),
	[](const ::testing::TestParamInfo<FMalformedCase>& I) { return std::string(I.param.Name); });

class TextureDrawTest : public TextureTest
{
protected:
	// Draws T as a 64 x 64 tile at (32, 32) over a blue screen and returns the frame.
	Platform::Frame DrawTile(FTexMaker& T, DWORD Flags)
	{
		LockFrame(FPlane(0, 0, 1, 1));
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, T.Info, 32, 32, 64, 64, 0, 0, (FLOAT)T.Info.Width, (FLOAT)T.Info.Height,
		                 nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), Flags);
		UnlockFrame();
		return LastFrame();
	}
	static FColor At(const Platform::Frame& F, INT X, INT Y)
	{
		const uint8_t* P = F.Pixel(X, Y);
		return FColor(P[0], P[1], P[2], P[3]);
	}
};

TEST_F(TextureDrawTest, MaskedTextureDrawsIndexZeroTransparent)
{
	FTexMaker T(0x8000, 1, 2, 2, 1, TEXF_P8, true);
	T.Palette[0] = FColor(255, 0, 0, 255);
	T.Palette[1] = FColor(0, 255, 0, 255);
	T.FillP8([](INT, INT x, INT y) { return (BYTE)(x == y ? 0 : 1); });
	T.Info.Width = T.Info.Height = T.Info.ClampWidth = T.Info.ClampHeight = 2;
	Platform::Frame F = DrawTile(T, 0x2 | 0x800);
	// Texel (0, 0) is index 0: the blue screen shows; texel (1, 0) is green.
	EXPECT_EQ(FColor(0, 0, 255, 255), At(F, 40, 40));
	EXPECT_EQ(FColor(0, 255, 0, 255), At(F, 88, 40));
	EXPECT_EQ(FColor(255, 0, 0, 255), T.Palette[0]);
}

TEST_F(TextureDrawTest, SmoothingChangesWhatIsDrawnWithoutReupload)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTexMaker T(0x8100, 1, 4, 4, 1, TEXF_P8, true);
	T.Palette[0] = FColor(0, 0, 0, 255);
	T.Palette[1] = FColor(255, 255, 255, 255);
	T.FillP8([](INT, INT x, INT y) { return (BYTE)((x + y) & 1); });
	// One frame: a no-smoothing tile at x 32..95, a smoothed one at 160..223.
	LockFrame(FPlane(0, 0, 1, 1));
	FSceneNode& S = Scene();
	Device->SetSceneNode(&S);
	auto Tile = [&](FLOAT X, DWORD Flags)
	{
		Device->DrawTile(&S, T.Info, X, 32, 64, 64, 0, 0, 4, 4, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), Flags);
	};
	Tile(32, 0x800);
	StartTrace();
	Tile(160, 0);
	StopTrace();
	UnlockFrame();
	EXPECT_EQ(0, TraceCountPrefix("glTexImage2D"));
	EXPECT_EQ(0, TraceCountPrefix("glTexSubImage2D"));
	Platform::Frame F = LastFrame();
	auto Distinct = [&](INT X0)
	{
		std::set<int> Levels;
		for (INT x = X0; x < X0 + 64; x++)
			Levels.insert(F.Pixel(x, 50)[0]);
		return Levels.size();
	};
	EXPECT_EQ(2u, Distinct(32)) << "nearest: black and white only";
	EXPECT_GT(Distinct(160), 8u) << "linear: a ramp between texels";
}

// A level the first upload skipped (no texels) has no storage: when it comes,
// it takes a full image while the other levels are refreshed in place; the
// same for sized storage taken over from an evicted texture that skipped it.
TEST_F(TextureDrawTest, ALevelWithoutStorageTakesAFullImage)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	for (const bool Pooled : { false, true })
	{
		SCOPED_TRACE(Pooled ? "storage of an evicted texture" : "refresh");
		Device->DynamicTexIdRecycleLevel = 0;
		FTexMaker First(Pooled ? 0x00810001 : 0x00810002, 1, 16, 16, 3, TEXF_RGBA7, false);
		First.FillBGRA([](INT l, INT, INT) { return Bgra7(0, (BYTE)(l * 40), 0, 127); });
		First.Mips[1].Texels = nullptr;
		Device->FrameCount = 0;
		Bind(First);
		FTexMaker Second(0x00810003, 1, 16, 16, 3, TEXF_RGBA7, false);
		FTexMaker& Drawn = Pooled ? Second : First;
		if (Pooled)
		{
			for (FBoundTexUnit& U : Device->BoundTextures)
				U.KeyLow = U.KeyHigh = 0xFFFFFFFF, U.Entry = nullptr;
			Device->FrameCount = 1;
			Device->ScanForOldTextures();
			ASSERT_EQ(1u, Device->TexCache->SizedPool.size());
		}
		else
		{
			First.Mips[1].Texels = First.Data[1].data();
			First.Info.StateBits |= TEXSTATE_Changed;
		}
		// Level 0 red, level 1 green, level 2 blue.
		Drawn.FillBGRA([](INT l, INT, INT) { return l == 0 ? Bgra7(0, 0, 127, 127) : l == 1 ? Bgra7(0, 127, 0, 127) : Bgra7(127, 0, 0, 127); });

		// An 8 x 8 tile of the 16 x 16 texture minifies to level 1; before it,
		// a translucent tile leaves blending on and another texture bound.
		LockFrame(FPlane(0, 0, 0, 1));
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		FTexMaker Other(0x8104, 0, 8, 8, 1, TEXF_RGBA7, false);   // permanent: a name of its own
		Device->DrawTile(&S, Other.Info, 0, 0, 8, 8, 0, 0, 8, 8, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0x4);
		StartTrace();
		Device->DrawTile(&S, Drawn.Info, 32, 32, 8, 8, 0, 0, 16, 16, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
		UnlockFrame();
		StopTrace();
		EXPECT_EQ(1, TraceCountPrefix("glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8, ")) << Join(Platform::TraceLines());
		EXPECT_EQ(1, TraceCountPrefix("glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, "));
		EXPECT_EQ(1, TraceCountPrefix("glTexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, 4, 4, "));
		EXPECT_EQ(0, TraceCountPrefix("glTexSubImage2D(GL_TEXTURE_2D, 1, "));
		EXPECT_EQ(FColor(0, 254, 0, 255), At(LastFrame(), 35, 35)) << "level 1 drawn";
		Device->FlushTextureCache(0);
	}
}

// Size limits changed between frames wait for the next SetRes: a texture
// precached before the next Lock is not widened to the new minimum (it would
// read past the engine's levels), nor is one bound in the frame after.
TEST_F(TextureUploadTest, SizeLimitsChangedBetweenFramesWaitForSetRes)
{
	SetConfig(TEXT("MinLogTextureSize"), TEXT("6"));
	FTexMaker Small(0x7100, 1, 16, 16, 1, TEXF_P8, true);
	Device->PrecacheTexture(Small.Info, 0);
	EXPECT_EQ(ReadLevel(0).W, 16);
	LockFrame();
	FTexMaker Other(0x7200, 1, 16, 16, 1, TEXF_P8, true);
	Bind(Other);
	EXPECT_EQ(ReadLevel(0).W, 16);
	UnlockFrame();
}
