/*=============================================================================
	DriverProbeTest.cpp: the driver checks of SetRes. Drivers that draw a
	path wrong (profile knob break=PATH) lose that path, with one log line,
	and the scene then comes out as on a driver without the extension;
	drivers that draw right lose nothing; nothing of the checks is seen.
=============================================================================*/

#include "PrimitiveTest.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

typedef std::vector<std::pair<const TCHAR*, const TCHAR*>> FKeys;

// Every path the checks know, switched on.
const FKeys AllPaths =
{
	{ TEXT("UseS3TC"), TEXT("True") }, { TEXT("TexDXT1ToDXT3"), TEXT("True") }, { TEXT("UsePalette"), TEXT("True") },
	{ TEXT("UseVertexProgram"), TEXT("True") }, { TEXT("UseFragmentProgram"), TEXT("True") },
	{ TEXT("UseMultiDrawArrays"), TEXT("True") }, { TEXT("UseCVA"), TEXT("True") }, { TEXT("SinglePassFog"), TEXT("True") },
};

std::vector<std::wstring> DriverCheckLines(const FLogCapture& Log)
{
	std::vector<std::wstring> Out;
	for (const FLogLine& L : Log.Lines())
		if (std::wstring(*L.Text).compare(0, 13, L"Driver check:") == 0)
			Out.push_back(*L.Text);
	return Out;
}

std::string Narrow(const std::wstring& W) { return std::string(W.begin(), W.end()); }

class DriverProbeTest : public FPrimitiveTest
{
protected:
	// Layers of uniform colour but the base, which has a different palette
	// entry in each 2 x 2 block (so a shifted palette shows).
	FTestTexture Base{ 0x2100 };
	FTestTexture Light{ 0x2200, FColor(100, 120, 140, 255) };
	FTestTexture Fog{ 0x2300, FColor(40, 60, 80, 128) };
	FTestTexture Detail{ 0x2400, FColor(160, 128, 96, 255) };
	// The same base as DXT1 blocks, sent while the device takes S3TC.
	FTextureInfo BaseDxt;
	FMipLevel BaseDxtMip;
	BYTE DxtBlocks[4 * 8];
	FSceneNode S;

	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		for (INT y = 0; y < 8; y++)
			for (INT x = 0; x < 8; x++)
				Base.Texels[y * 8 + x] = (BYTE)(1 + (x / 2) + 4 * (y / 2));
		for (INT i = 1; i <= 16; i++)
			Base.Palette[i] = FColor((BYTE)(40 + 12 * i), (BYTE)(250 - 13 * i), (BYTE)((i & 1) ? 220 : 40), 255);
		// Four blocks: a colour over black, every texel index 0.
		static const _WORD Colors[4] = { 0xF800, 0x07E0, 0x001F, 0xFFFF };
		for (INT b = 0; b < 4; b++)
		{
			BYTE* B = DxtBlocks + 8 * b;
			B[0] = (BYTE)Colors[b]; B[1] = (BYTE)(Colors[b] >> 8);
			B[2] = B[3] = B[4] = B[5] = B[6] = B[7] = 0;
		}
		BaseDxt = Base.Info;
		BaseDxtMip = Base.Mip;
		BaseDxt.TextureKey = 0x2500 | ((QWORD)1 << 32);
		BaseDxt.TexFormat = TEXF_DXT1;
		BaseDxt.PaletteColors = nullptr;
		BaseDxtMip.Texels = DxtBlocks;
		BaseDxt.MipLevels[0] = &BaseDxtMip;
	}

	FVector Cam(FLOAT X, FLOAT Y, FLOAT Z) const
	{
		return FVector(Device->PixelScaleX * Z * (X - S.CenterX), Device->PixelScaleY * Z * (Y - S.CenterY), Z);
	}
	std::vector<FVector> Rect(FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z) const
	{
		return { Cam(X0, Y0, Z), Cam(X1, Y0, Z), Cam(X1, Y1, Z), Cam(X0, Y1, Z) };
	}
	// A surface of two polygons side by side, one texel per 8 pixels.
	void MakeSurface(FSurfaceMaker& M, FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z)
	{
		const FLOAT Mid = (X0 + X1) / 2;
		M.AddPoly(Rect(X0, Y0, Mid, Y1, Z));
		M.AddPoly(Rect(Mid, Y0, X1, Y1, Z));
		M.Geometry.MapOrigin = Cam(X0, Y0, Z);
		M.Geometry.MapXAxis = FVector(1.f / (8 * Device->PixelScaleX * Z), 0, 0);
		M.Geometry.MapYAxis = FVector(0, 1.f / (8 * Device->PixelScaleY * Z), 0);
		M.Draw.Texture = Device->TextureCompressionSupported ? &BaseDxt : &Base.Info;
		M.Draw.LightMapInfo = &Light.Info;
	}

	// One frame: a near surface with light map and detail, a fogged one.
	Platform::Frame DrawScene(bool Dirty = false)
	{
		LockFrame();
		S = Scene();
		if (Dirty)
			DirtyState();
		Device->SetSceneNode(&S);
		FSurfaceMaker Near, Fogged;
		MakeSurface(Near, 20, 20, 300, 110, 100);
		Near.Draw.DetailTextureInfo = &Detail.Info;
		MakeSurface(Fogged, 20, 130, 300, 220, 100);
		Fogged.Draw.FogMapInfo = &Fog.Info;
		Device->DrawComplexSurface(&S, Near.Draw, Near.Geometry);
		Audit("the near surface");
		Device->DrawComplexSurface(&S, Fogged.Draw, Fogged.Geometry);
		Audit("the fogged surface");
		UnlockFrame();
		return LastFrame();
	}

	void ApplyKeys(const FKeys& Keys)
	{
		for (const auto& K : Keys)
			SetConfig(K.first, K.second);
	}
	// A new context under another driver profile, as the engine's SetRes
	// at another colour depth makes one. The engine asks for detail again.
	void Reinit(const std::string& Profile, const FKeys& Keys)
	{
		SetDriver(Profile);
		ApplyKeys(Keys);
		Device->DetailTexturesEnabled = 1;
		Viewport->ColorBytes = 0;
		ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0)) << LogDump();
		Viewport->ColorBytes = 4;
		Audit("SetRes");
	}
	void Start(const std::string& Profile, const FKeys& Keys, INT ColorBytes = 4)
	{
		SetDriver(Profile);
		ApplyKeys(Keys);
		Device->DetailTexturesEnabled = 1;
		ASSERT_TRUE(InitDevice(ColorBytes)) << LogDump();
	}

	static int MaxDiff(const Platform::Frame& A, const Platform::Frame& B)
	{
		int D = 0;
		for (size_t i = 0; i < A.Pixels.size() && i < B.Pixels.size(); i++)
			if (i % 4 != 3)
				D = std::max(D, std::abs((int)A.Pixels[i] - (int)B.Pixels[i]));
		return D;
	}
};

/*-----------------------------------------------------------------------------
	Broken paths.
-----------------------------------------------------------------------------*/

struct FBrokenCase
{
	const char* Name;
	const char* Broken;                  // the driver that draws the path wrong
	const char* Lacking;                 // the same driver without the extension
	FKeys Keys;                          // what enables the path
	std::vector<const wchar_t*> Paths;   // the log lines, in order
	bool (*SwitchedOff)(const UOpenGLRenderDevice* D);
};
void PrintTo(const FBrokenCase& C, std::ostream* Os) { *Os << C.Name; }

const FBrokenCase BrokenCases[] =
{
	{ "CombineSourceIgnored", "full,break=combine",
	  "full,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine,-GL_ATI_texture_env_combine3,-GL_NV_texture_env_combine4",
	  {}, { L"GL_EXT_texture_env_combine" },
	  [](const UOpenGLRenderDevice* D) { return !D->SUPPORTS_GL_EXT_texture_env_combine && D->OneXBlending && !D->UseDetailAlpha; } },
	{ "CombineSourceIgnoredOneUnit", "full,units=1,break=combine",
	  "full,units=1,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine,-GL_ATI_texture_env_combine3,-GL_NV_texture_env_combine4",
	  {}, { L"GL_EXT_texture_env_combine" },
	  [](const UOpenGLRenderDevice* D) { return !D->SUPPORTS_GL_EXT_texture_env_combine && D->OneXBlending; } },
	// Opaque, masked and DXT3 blocks: drawn at once on four units, one by one on one.
	{ "CompressedUploadGarbledOneUnit", "mesa,units=1,break=s3tc", "mesa,units=1,-GL_EXT_texture_compression_s3tc",
	  { { TEXT("UseS3TC"), TEXT("True") }, { TEXT("TexDXT1ToDXT3"), TEXT("True") } }, { L"GL_EXT_texture_compression_s3tc" },
	  [](const UOpenGLRenderDevice* D) { return !D->TextureCompressionSupported; } },
	{ "ModulateAddAsModulate", "full,break=combine3", "full,-GL_ATI_texture_env_combine3",
	  { { TEXT("SinglePassFog"), TEXT("True") } }, { L"GL_ATI_texture_env_combine3" },
	  [](const UOpenGLRenderDevice* D) { return !D->SUPPORTS_GL_ATI_texture_env_combine3 && D->SUPPORTS_GL_NV_texture_env_combine4 && D->SinglePassFog; } },
	{ "BothFogCombinersWrong", "full,break=combine3,break=combine4", "full,-GL_ATI_texture_env_combine3,-GL_NV_texture_env_combine4",
	  { { TEXT("SinglePassFog"), TEXT("True") } }, { L"GL_ATI_texture_env_combine3", L"GL_NV_texture_env_combine4" },
	  [](const UOpenGLRenderDevice* D) { return !D->SinglePassFog; } },
	{ "PaletteShiftedByOne", "full,break=palette", "full,-GL_EXT_paletted_texture",
	  { { TEXT("UsePalette"), TEXT("True") } }, { L"GL_EXT_paletted_texture" },
	  [](const UOpenGLRenderDevice* D) { return !D->UsePalette; } },
	{ "CompressedUploadGarbled", "mesa,break=s3tc", "mesa,-GL_EXT_texture_compression_s3tc",
	  { { TEXT("UseS3TC"), TEXT("True") }, { TEXT("TexDXT1ToDXT3"), TEXT("True") } }, { L"GL_EXT_texture_compression_s3tc" },
	  [](const UOpenGLRenderDevice* D) { return !D->TextureCompressionSupported; } },
	// The rules take UseTNT away while compression is used: it comes back
	// with compression switched off, as without the extension.
	{ "CompressionOffKeepsUseTNT", "mesa,break=s3tc", "mesa,-GL_EXT_texture_compression_s3tc",
	  { { TEXT("UseS3TC"), TEXT("True") }, { TEXT("UseTNT"), TEXT("True") } }, { L"GL_EXT_texture_compression_s3tc" },
	  [](const UOpenGLRenderDevice* D) { return !D->TextureCompressionSupported && D->UseTNT; } },
	{ "VertexProgramWritesBlack", "mesa,break=vp", "mesa,-GL_ARB_vertex_program",
	  { { TEXT("UseVertexProgram"), TEXT("True") } }, { L"GL_ARB_vertex_program" },
	  [](const UOpenGLRenderDevice* D) { return !D->EffectiveUseVertexProgram && !D->VertexProgramsAllocated; } },
	{ "FragmentProgramWritesBlack", "mesa,break=fp", "mesa,-GL_ARB_fragment_program",
	  { { TEXT("UseVertexProgram"), TEXT("True") }, { TEXT("UseFragmentProgram"), TEXT("True") } }, { L"GL_ARB_fragment_program" },
	  [](const UOpenGLRenderDevice* D) { return D->EffectiveUseVertexProgram && !D->EffectiveUseFragmentProgram && !D->FragmentProgramsAllocated; } },
	{ "MultiDrawLeavesOutOne", "mesa,break=multidraw", "mesa,-GL_EXT_multi_draw_arrays",
	  { { TEXT("UseMultiDrawArrays"), TEXT("True") } }, { L"GL_EXT_multi_draw_arrays" },
	  [](const UOpenGLRenderDevice* D) { return !D->UseMultiDrawArrays; } },
	{ "LockedArraysLoseAVertex", "mesa,break=cva", "mesa,-GL_EXT_compiled_vertex_array",
	  { { TEXT("UseCVA"), TEXT("True") } }, { L"GL_EXT_compiled_vertex_array" },
	  [](const UOpenGLRenderDevice* D) { return !D->UseCVA; } },
};

class DriverProbeBrokenTest : public DriverProbeTest, public ::testing::WithParamInterface<FBrokenCase> {};

// The break shows without the checks; with them the path is found and
// logged, and the scene is what the driver without it draws.
TEST_P(DriverProbeBrokenTest, FoundSwitchedOffAndDrawnByTheFallback)
{
	const FBrokenCase& C = GetParam();
	KV_NEEDS_DRIVER_PROFILE(C.Broken);
	FKeys Off = C.Keys;
	Off.push_back({ TEXT("CheckDriverPaths"), TEXT("False") });
	FKeys On = C.Keys;
	On.push_back({ TEXT("CheckDriverPaths"), TEXT("True") });

	// The knob lies to the state queries of the combiners it breaks.
	AuditState = false;
	Start(C.Broken, Off);
	EXPECT_TRUE(DriverCheckLines(*Log).empty());
	const Platform::Frame Raw = DrawScene();
	AuditState = true;

	Log->Clear();
	Reinit(C.Broken, On);
	const std::vector<std::wstring> Lines = DriverCheckLines(*Log);
	ASSERT_EQ(Lines.size(), C.Paths.size()) << LogDump();
	for (size_t i = 0; i < Lines.size(); i++)
	{
		EXPECT_EQ(Lines[i].compare(0, 14 + std::wcslen(C.Paths[i]), std::wstring(L"Driver check: ") + C.Paths[i]), 0) << Narrow(Lines[i]);
		EXPECT_NE(Lines[i].find(L" draws wrong (pixel "), std::wstring::npos) << Narrow(Lines[i]);
		EXPECT_NE(Lines[i].find(L"): switched off"), std::wstring::npos) << Narrow(Lines[i]);
		EXPECT_TRUE(Log->Find(Lines[i].c_str(), NAME_Init)) << "logged under the initialisation event";
	}
	EXPECT_EQ(Device->DriverPathsSwitchedOff, (INT)C.Paths.size());
	EXPECT_TRUE(C.SwitchedOff(Device));
	const Platform::Frame Checked = DrawScene(true);
	// Lock runs the rules again: the path stays off for this context.
	EXPECT_TRUE(C.SwitchedOff(Device));

	Log->Clear();
	Reinit(C.Lacking, On);
	EXPECT_TRUE(DriverCheckLines(*Log).empty()) << LogDump();
	const Platform::Frame Reference = DrawScene();

	EXPECT_EQ(MaxDiff(Checked, Reference), 0) << "the fallback draws as the driver without the extension";
	EXPECT_GT(MaxDiff(Raw, Reference), 40) << "the broken path must show without the checks";
	// The scene is there at all.
	EXPECT_GT((int)Reference.Pixel(160, 60)[0] + Reference.Pixel(160, 60)[1] + Reference.Pixel(160, 60)[2], 60);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverProbeBrokenTest, ::testing::ValuesIn(BrokenCases),
	[](const ::testing::TestParamInfo<FBrokenCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Drivers that draw right.
-----------------------------------------------------------------------------*/

struct FSoundCase
{
	const char* Name;
	const char* Driver;
	INT ColorBytes;
	bool Programs;      // with one unit the rules leave no programs for detail
};
void PrintTo(const FSoundCase& C, std::ostream* Os) { *Os << C.Name; }

class DriverProbeSoundTest : public DriverProbeTest, public ::testing::WithParamInterface<FSoundCase> {};

TEST_P(DriverProbeSoundTest, EveryPathCheckedNothingSwitchedOff)
{
	const FSoundCase& C = GetParam();
	KV_NEEDS_DRIVER_PROFILE(C.Driver);
	FKeys Keys = AllPaths;
	Keys.push_back({ TEXT("DebugBits"), TEXT("1") });
	Start(C.Driver, Keys, C.ColorBytes);
	EXPECT_TRUE(DriverCheckLines(*Log).empty()) << LogDump();
	EXPECT_EQ(Device->DriverPathsSwitchedOff, 0);
	EXPECT_TRUE(DebuggerHas("tavok: Driver checks: 0 path(s) switched off"));
	EXPECT_TRUE(Device->SUPPORTS_GL_EXT_texture_env_combine);
	EXPECT_TRUE(Device->TextureCompressionSupported);
	EXPECT_EQ(Device->EffectiveUseVertexProgram != 0, C.Programs);
	EXPECT_EQ(Device->EffectiveUseFragmentProgram != 0, C.Programs);
	EXPECT_TRUE(Device->UseMultiDrawArrays);
	EXPECT_TRUE(Device->UseCVA);
	EXPECT_TRUE(Device->SinglePassFog);
	EXPECT_EQ(Device->UsePalette != 0, std::string(C.Driver).compare(0, 4, "full") == 0);
	// A second SetRes checks again and still finds nothing.
	Log->Clear();
	Reinit(C.Driver, Keys);
	EXPECT_TRUE(DriverCheckLines(*Log).empty()) << LogDump();
	DrawScene(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverProbeSoundTest, ::testing::Values(
	FSoundCase{ "Mesa", "mesa", 4, true },
	FSoundCase{ "Full", "full", 4, true },
	FSoundCase{ "FullSixteenBit", "full", 2, true },
	FSoundCase{ "FullOneUnit", "full,units=1", 4, false },
	FSoundCase{ "FullNvFogCombiner", "full,-GL_ATI_texture_env_combine3", 4, true }),
	[](const ::testing::TestParamInfo<FSoundCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Nothing of the checks is seen; switched off, none is made.
-----------------------------------------------------------------------------*/

TEST_F(DriverProbeTest, TheBackBufferIsClearedAfterwards)
{
	Start("full", AllPaths);
	// What a screenshot taken now would read: every pixel black.
	std::vector<FColor> Shot(WindowX * WindowY, FColor(1, 2, 3, 4));
	Device->ReadPixels(Shot.data());
	int Lit = 0;
	for (const FColor& P : Shot)
		Lit += (P.R | P.G | P.B) != 0;
	EXPECT_EQ(Lit, 0);
	// And the first frame shows only what was drawn in it.
	LockFrame(FPlane(0, 0, 0, 0));
	UnlockFrame();
	const Platform::Frame& F = LastFrame();
	for (INT y = WindowY - 8; y < WindowY; y++)
		for (INT x = 0; x < 8; x++)
			EXPECT_EQ(F.Pixel(x, y)[0] | F.Pixel(x, y)[1] | F.Pixel(x, y)[2], 0) << x << "," << y;
}

TEST_F(DriverProbeTest, SwitchedOffNothingIsDrawnOrRead)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FKeys Keys = AllPaths;
	Keys.push_back({ TEXT("CheckDriverPaths"), TEXT("False") });
	Start("full,break=combine,break=palette,break=vp", Keys);
	AuditState = false;
	StartTrace();
	Reinit("full,break=combine,break=palette,break=vp", Keys);
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glReadPixels("), 0);
	EXPECT_EQ(TraceCountPrefix("glBegin("), 0);
	EXPECT_TRUE(DriverCheckLines(*Log).empty());
	EXPECT_EQ(Device->DriverPathsSwitchedOff, 0);
	EXPECT_TRUE(Device->SUPPORTS_GL_EXT_texture_env_combine);
	EXPECT_TRUE(Device->UsePalette);
	EXPECT_TRUE(Device->EffectiveUseVertexProgram);
}

// The checks keep nothing: a SetRes with them holds as many of the
// engine's allocations as one without.
TEST_F(DriverProbeTest, NothingIsKeptAllocated)
{
	KV_NEEDS_DRIVER_PROFILE("full,break=palette");
	FKeys Off = AllPaths, On = AllPaths;
	Off.push_back({ TEXT("CheckDriverPaths"), TEXT("False") });
	On.push_back({ TEXT("CheckDriverPaths"), TEXT("True") });
	Start("full,break=palette", Off);
	AuditState = false;
	// What one SetRes keeps (the captured log lines let go each time).
	auto Kept = [&](const FKeys& Keys)
	{
		Log->Clear();
		const INT Before = GMalloc->OutstandingAllocations();
		Reinit("full,break=palette", Keys);
		Log->Clear();
		return GMalloc->OutstandingAllocations() - Before;
	};
	Kept(Off);
	const INT Unchecked = Kept(Off);
	const INT Checked = Kept(On);
	EXPECT_EQ(Device->DriverPathsSwitchedOff, 1);
	EXPECT_EQ(Checked, Unchecked);
}

// Another device's SetRes finds the module's support flags again; this
// device keeps what its own checks found.
TEST_F(DriverProbeTest, AnotherDevicesSetResDoesNotBringABrokenPathBack)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,break=vp");
	Start("mesa,break=vp", { { TEXT("UseVertexProgram"), TEXT("True") } });
	ASSERT_EQ(Device->DriverPathsSwitchedOff, 1);
	// The second device does not check (nor use) vertex programs.
	SetConfig(TEXT("UseVertexProgram"), TEXT("False"));
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	UOpenGLRenderDevice* Second = NewDevice();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();
	EXPECT_TRUE(Device->SUPPORTS_GL_ARB_vertex_program) << "found again for the second context";
	// The first device's frames go on without the program.
	Device->UseVertexProgram = 1;
	Device->MakeCurrent();
	LockFrame();
	UnlockFrame();
	EXPECT_FALSE(Device->EffectiveUseVertexProgram);
	EXPECT_FALSE(Device->VertexProgramsAllocated);
	DrawScene();
	EXPECT_FALSE(Device->EffectiveUseVertexProgram);
}

// A multisampled back buffer is read resolved: the cell's pixels are
// whole, so nothing is switched off there either.
TEST_F(DriverProbeTest, MultisampledBackBufferSwitchesNothingOff)
{
	FKeys Keys = AllPaths;
	Keys.push_back({ TEXT("UseAA"), TEXT("True") });
	Keys.push_back({ TEXT("NumAASamples"), TEXT("4") });
	Start("full", Keys);
	ASSERT_GT(GetInteger(GL_SAMPLE_BUFFERS_ARB), 0) << LogDump();
	EXPECT_TRUE(DriverCheckLines(*Log).empty()) << LogDump();
	EXPECT_EQ(Device->DriverPathsSwitchedOff, 0);
}

// The checks leave the state SetRes promises, from a dirty state as well:
// the next frame's first draw finds the records true.
TEST_F(DriverProbeTest, StateAfterTheChecksMatchesTheRecords)
{
	KV_NEEDS_DRIVER_PROFILE("full,break=combine");
	Start("full", AllPaths);
	LockFrame();
	DirtyState();
	UnlockFrame();
	Reinit("full,break=combine", AllPaths);
	EXPECT_EQ(Device->DriverPathsSwitchedOff, 1);
	EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE_ARB), (GLint)GL_TEXTURE0_ARB);
	EXPECT_EQ(GetInteger(GL_MATRIX_MODE), (GLint)GL_MODELVIEW);
	EXPECT_FALSE(IsEnabled(GL_SCISSOR_TEST));
	EXPECT_FALSE(IsEnabled(GL_VERTEX_PROGRAM_ARB));
	EXPECT_FALSE(IsEnabled(GL_FRAGMENT_PROGRAM_ARB));
	EXPECT_FALSE(IsEnabled(GL_COLOR_ARRAY));
	EXPECT_TRUE(IsEnabled(GL_DITHER));
	GLfloat Coord[4] = {};
	GL<void (APIENTRY*)(GLenum, GLfloat*)>("glGetFloatv")(GL_CURRENT_TEXTURE_COORDS, Coord);
	EXPECT_EQ(Coord[0], 0.f);
	EXPECT_EQ(Coord[1], 0.f);
	EXPECT_EQ(Coord[3], 1.f);
	GLint View[4] = {};
	GL<void (APIENTRY*)(GLenum, GLint*)>("glGetIntegerv")(GL_VIEWPORT, View);
	EXPECT_EQ(View[2], WindowX);
	EXPECT_EQ(View[3], WindowY);
	DrawScene();
}

} // namespace
