/*=============================================================================
	FrameGammaTest.cpp: brightness on the finished frame where the display
	refuses the gamma ramp (FrameGammaFallback), by the pixels it leaves:
	grey levels against the curve, a lopsided frame pixel by pixel on each
	path and texture limit, what is sent to the card and when.
=============================================================================*/

#include "PrimitiveTest.h"
#include "TextureTestSupport.h"

#include <array>
#include <cmath>
#include <tuple>

namespace
{

// The ramp's curve for one channel, in bytes: index v + o held to 0..255
// (o held to -50..50), raised to 1 / (g * 2.5).
int CurveByte(float Gamma, int Offset, int V)
{
	const int o = std::max(-50, std::min(50, Offset));
	const int Index = std::max(0, std::min(255, V + o));
	const double Y = std::pow(Index / 255.0, 1.0 / (Gamma * 2.5));
	return (int)std::lround(std::max(0.0, std::min(1.0, Y)) * 255.0);
}

struct FCurveCase
{
	const char* Name;
	const wchar_t* Keys;
	float Brightness;               // the client's
	float RedGamma, GreenGamma, BlueGamma;
	int Offset;                     // the Brightness key, as the ramp uses it
};

inline void PrintTo(const FCurveCase& C, std::ostream* Os) { *Os << C.Name; }

const char* const ProgramDriver = "mesa,failsetgamma";
const char* const PixelMapDriver = "mesa,failsetgamma,-GL_ARB_fragment_program";

class FrameGammaTest : public FPrimitiveTest
{
protected:
	FrameGammaTest(const std::string& InDriver, const std::wstring& Keys)
	{
		Driver = InDriver;
		Ini = L"[Korvenna.OpenGLRenderDevice]\n" + Keys;
	}
	void Start(float Brightness)
	{
		Viewport->Client->Brightness = Brightness;
		ASSERT_TRUE(InitDevice()) << LogDump();
	}
	// One frame cleared to grey V; returns the pixel at X, Y as shown.
	std::array<int, 3> Grey(int V, int X = 160, int Y = 120)
	{
		LockFrame(FPlane(V / 255.f, V / 255.f, V / 255.f, 0));
		UnlockFrame();
		Platform::Frame F = LastFrame();
		const uint8_t* P = F.Pixel(X, Y);
		return { P[0], P[1], P[2] };
	}
};

class FrameGammaCurveTest : public FrameGammaTest, public ::testing::WithParamInterface<std::tuple<FCurveCase, const char*>>
{
protected:
	FrameGammaCurveTest() : FrameGammaTest(std::get<1>(GetParam()), std::wstring(L"FrameGammaFallback=True\n") + std::get<0>(GetParam()).Keys) {}
};

TEST_P(FrameGammaCurveTest, GreyComesOutAsTheRampSays)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FCurveCase& C = std::get<0>(GetParam());
	Start(C.Brightness);
	ASSERT_FALSE(Device->GammaSet);
	StartTrace();
	for (int V : { 0, 32, 128, 224, 255 })
	{
		const auto P = Grey(V);
		EXPECT_NEAR(P[0], CurveByte(C.RedGamma, C.Offset, V), 1) << "red of " << V;
		EXPECT_NEAR(P[1], CurveByte(C.GreenGamma, C.Offset, V), 1) << "green of " << V;
		EXPECT_NEAR(P[2], CurveByte(C.BlueGamma, C.Offset, V), 1) << "blue of " << V;
		// The top of the curve is exact: white stays white.
		const float Gammas[3] = { C.RedGamma, C.GreenGamma, C.BlueGamma };
		for (int c = 0; c < 3; c++)
			if (CurveByte(Gammas[c], C.Offset, V) == 255)
			{
				EXPECT_EQ(P[c], 255) << "channel " << c << " of " << V;
			}
	}
	StopTrace();
	// The driver decides the path: a program where there is one, else the pixel maps.
	const bool Program = std::string(std::get<1>(GetParam())) == ProgramDriver;
	EXPECT_EQ(TraceCountPrefix("glPixelMapfv(") > 0, !Program);
	EXPECT_EQ(TraceHas("glEnable(GL_FRAGMENT_PROGRAM_ARB)"), Program);
}

const FCurveCase CurveCases[] =
{
	{ "Bright", L"", 0.8f, 0.8f, 0.8f, 0.8f, 0 },
	{ "Dark", L"", 0.25f, 0.25f, 0.25f, 0.25f, 0 },
	{ "ChannelOffsets", L"GammaOffset=0.1\nGammaOffsetRed=0.3\nGammaOffsetBlue=-0.2\n", 0.5f, 0.9f, 0.6f, 0.4f, 0 },
	{ "PositiveIndexOffset", L"Brightness=20\n", 0.4f, 0.4f, 0.4f, 0.4f, 20 },
	{ "NegativeIndexOffset", L"Brightness=-30\n", 0.6f, 0.6f, 0.6f, 0.6f, -30 },
};

INSTANTIATE_TEST_SUITE_P(Curves, FrameGammaCurveTest,
	::testing::Combine(::testing::ValuesIn(CurveCases), ::testing::Values(ProgramDriver, PixelMapDriver)),
	[](const ::testing::TestParamInfo<std::tuple<FCurveCase, const char*>>& I)
	{
		return std::string(std::get<0>(I.param).Name) + (std::string(std::get<1>(I.param)) == ProgramDriver ? "Program" : "PixelMaps");
	});

/*-----------------------------------------------------------------------------
	When it applies, screenshots, and its life across SetRes and Flush.
-----------------------------------------------------------------------------*/

struct FWhenCase
{
	const char* Name;
	const char* Driver;
	const wchar_t* Keys;
	bool Applied;
};

inline void PrintTo(const FWhenCase& C, std::ostream* Os) { *Os << C.Name; }

class FrameGammaWhenTest : public FrameGammaTest, public ::testing::WithParamInterface<FWhenCase>
{
protected:
	FrameGammaWhenTest() : FrameGammaTest(GetParam().Driver, GetParam().Keys) {}
};

TEST_P(FrameGammaWhenTest, OnlyWhereTheRampIsRefusedAndTheSettingIsOn)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	const FWhenCase& C = GetParam();
	Start(0.8f);
	const auto P = Grey(64);
	const int Want = C.Applied ? CurveByte(0.8f, 0, 64) : 64;
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(P[c], Want, 1) << c;
	// A working ramp is set as always; the fallback never touches it.
	if (std::string(C.Driver) == "mesa")
	{
		EXPECT_TRUE(Device->GammaSet);
		EXPECT_EQ(Platform::CurrentGammaRamp().Red[64], 32832);
	}
	else
		EXPECT_TRUE(Platform::GammaRampHistory().empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameGammaWhenTest, ::testing::Values(
	FWhenCase{ "RefusedRampSettingOn", "mesa,failsetgamma", L"FrameGammaFallback=True\n", true },
	FWhenCase{ "RefusedRampSettingOff", "mesa,failsetgamma", L"", false },
	FWhenCase{ "WorkingRampSettingOn", "mesa", L"FrameGammaFallback=True\n", false }),
	[](const ::testing::TestParamInfo<FWhenCase>& I) { return std::string(I.param.Name); });

class FrameGammaLifeTest : public FrameGammaTest
{
protected:
	FrameGammaLifeTest() : FrameGammaTest(ProgramDriver, L"FrameGammaFallback=True\n") {}
};

// Screenshots read the frame as shown, and the screenshot correction (a
// ramp's) is not applied over the frame's a second time.
TEST_F(FrameGammaLifeTest, ScreenshotsLookLikeTheScreen)
{
	Start(0.8f);
	for (const TCHAR* Correct : { TEXT("False"), TEXT("True") })
	{
		SetConfig(TEXT("GammaCorrectScreenshots"), Correct);
		Grey(100);
		std::vector<FColor> Shot(Viewport->SizeX * Viewport->SizeY);
		Device->ReadPixels(Shot.data());
		const BYTE* P = (const BYTE*)&Shot[120 * Viewport->SizeX + 160];
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(P[c], CurveByte(0.8f, 0, 100), 1) << appToAnsi(Correct) << " " << c;
	}
}

// Each Flush reloads the curve from the client's brightness, and a new
// resolution keeps the fallback on the whole of the new window.
TEST_F(FrameGammaLifeTest, FollowsFlushAndSetRes)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Start(0.8f);
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.8f, 0, 64), 1);
	Viewport->Client->Brightness = 0.3f;
	Device->Flush(1);
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.3f, 0, 64), 1);

	Viewport->SizeX = 200;
	Viewport->SizeY = 150;
	ASSERT_TRUE(Device->SetRes(200, 150, 4, 0)) << LogDump();
	for (auto XY : { std::pair<int, int>{ 0, 0 }, { 199, 149 }, { 100, 75 } })
		EXPECT_NEAR(Grey(64, XY.first, XY.second)[1], CurveByte(0.3f, 0, 64), 1) << XY.first << "," << XY.second;

	// Only wider: the copy grows in one direction, still one copy a frame.
	Viewport->SizeX = 600;
	ASSERT_TRUE(Device->SetRes(600, 150, 4, 0)) << LogDump();
	StartTrace();
	for (auto XY : { std::pair<int, int>{ 0, 0 }, { 599, 149 }, { 520, 75 } })
		EXPECT_NEAR(Grey(64, XY.first, XY.second)[1], CurveByte(0.3f, 0, 64), 1) << XY.first << "," << XY.second;
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glCopyTexSubImage2D("), 3);
}

// A new context (another colour depth) gets the program path again.
TEST_F(FrameGammaLifeTest, ANewContextTakesTheProgramAgain)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Start(0.8f);
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.8f, 0, 64), 1);
	Viewport->ColorBytes = 0;
	ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0)) << LogDump();
	Viewport->ColorBytes = 4;
	StartTrace();
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.8f, 0, 64), 1);
	StopTrace();
	EXPECT_TRUE(TraceHas("glEnable(GL_FRAGMENT_PROGRAM_ARB)"));
	EXPECT_EQ(TraceCountPrefix("glPixelMapfv("), 0);
}

// From the state a frame's drawing leaves (a translucent textured tile:
// blend on, a texture bound, depth writes off, another unit enabled), the
// frame is corrected and the recorded state still matches GL after Unlock.
TEST_F(FrameGammaLifeTest, CorrectsWhateverTheFrameLeft)
{
	Start(0.8f);
	FTestTexture Red(0x700, FColor(255, 0, 0, 255));
	LockFrame(FPlane(0.25f, 0.25f, 0.25f, 0));
	FSceneNode S = Scene();
	Device->SetSceneNode(&S);
	Device->DrawTile(&S, Red.Info, 0, 0, 320, 240, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Translucent);
	// A second unit left enabled and modulating, as a light-mapped pass would.
	UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE1_ARB);
	Device->SetTexEnv(1, PF_Modulated);
	UOpenGLRenderDevice::glEnable(GL_TEXTURE_2D);
	Device->TexUnitsEnabled |= 2;
	UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE0_ARB);
	UnlockFrame();
	Platform::Frame F = LastFrame();
	const uint8_t* P = F.Pixel(50, 50);
	// Translucent red over grey 64: red saturates, green and blue keep 64.
	EXPECT_NEAR(P[0], 255, 1);
	EXPECT_NEAR(P[1], CurveByte(0.8f, 0, 64), 1);
	EXPECT_NEAR(P[2], CurveByte(0.8f, 0, 64), 1);
	// The next frame draws as before: nothing of the pass lingers.
	EXPECT_NEAR(Grey(64)[2], CurveByte(0.8f, 0, 64), 1);
}

/*-----------------------------------------------------------------------------
	The picture: every pixel where it was, tile by tile within the driver's
	texture limit, and the curve sent only when it changes.
-----------------------------------------------------------------------------*/

struct FPictureCase
{
	const char* Name;
	const char* Driver;
	INT Width, Height;
	bool Program;        // the fragment program corrects, not the pixel maps
	int Tiles;           // copies a frame: as few as the limit allows
};

inline void PrintTo(const FPictureCase& C, std::ostream* Os) { *Os << C.Name; }

class FrameGammaPictureTest : public FrameGammaTest, public ::testing::WithParamInterface<FPictureCase>
{
protected:
	FrameGammaPictureTest() : FrameGammaTest(GetParam().Driver, L"FrameGammaFallback=True\n")
	{
		WindowX = GetParam().Width;
		WindowY = GetParam().Height;
	}
	// A frame of 8 x 8 coloured blocks, no two alike, drawn near the viewer
	// with depth writes (nearer than the correcting quads would be drawn).
	Platform::Frame Blocks(FTexMaker& T)
	{
		LockFrame(FPlane(0, 0, 0, 0));
		FSceneNode S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, T.Info, 0, 0, (FLOAT)WindowX, (FLOAT)WindowY, 0, 0, 8, 8, nullptr, 0.6f,
		                 FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Occlude | PF_NoSmooth);
		UnlockFrame();
		return LastFrame();
	}
};

TEST_P(FrameGammaPictureTest, EveryPixelIsCorrectedInPlace)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FPictureCase& C = GetParam();
	Start(0.8f);
	ASSERT_TRUE(Device->FrameGammaActive);
	FTexMaker T(0x7100, 0, 8, 8, 1, TEXF_RGBA7, false);
	T.FillBGRA([](INT, INT x, INT y) { return Bgra7((BYTE)(x * 16 + 8), (BYTE)(y * 16 + 4), (BYTE)(((x * 3 + y * 5) % 8) * 16 + 12), 127); });

	// The same frame uncorrected, then corrected.
	Device->FrameGammaActive = 0;
	const Platform::Frame Plain = Blocks(T);
	Device->FrameGammaActive = 1;
	StartTrace();
	const Platform::Frame Shown = Blocks(T);
	StopTrace();
	EXPECT_EQ(TraceHas("glEnable(GL_FRAGMENT_PROGRAM_ARB)"), C.Program);
	EXPECT_EQ(TraceCountPrefix("glPixelMapfv(") > 0, !C.Program);
	EXPECT_EQ(TraceCountPrefix("glCopyTexSubImage2D("), C.Tiles);
	ASSERT_EQ(Shown.Width, WindowX);
	ASSERT_EQ(Shown.Height, WindowY);
	INT Wrong = 0;
	for (INT y = 0; y < WindowY; y++)
		for (INT x = 0; x < WindowX; x++)
			for (INT c = 0; c < 3; c++)
			{
				const int Want = CurveByte(0.8f, 0, Plain.Pixel(x, y)[c]);
				if (std::abs(Shown.Pixel(x, y)[c] - Want) > 1 && Wrong++ < 5)
					ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << (int)Shown.Pixel(x, y)[c]
					              << " for " << (int)Plain.Pixel(x, y)[c] << ", want " << Want;
			}
	EXPECT_EQ(Wrong, 0);
	// The blocks differ: a picture drawn back shifted or flipped is caught.
	EXPECT_NE(Plain.Pixel(0, 0)[0], Plain.Pixel(WindowX - 1, 0)[0]);
	EXPECT_NE(Plain.Pixel(0, 0)[1], Plain.Pixel(0, WindowY - 1)[1]);
	EXPECT_TRUE(Platform::DebugErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, FrameGammaPictureTest, ::testing::Values(
	FPictureCase{ "Program", "mesa,failsetgamma", 320, 240, true, 1 },
	FPictureCase{ "PixelMaps", "mesa,failsetgamma,-GL_ARB_fragment_program", 320, 240, false, 1 },
	// The window's power-of-two copy (1024 x 512) beyond the limit.
	FPictureCase{ "ProgramBeyondTheLimit", "mesa,failsetgamma,maxtex=512", 640, 480, true, 2 },
	FPictureCase{ "PixelMapsInTiles", "mesa,failsetgamma,-GL_ARB_fragment_program,maxtex=128", 300, 170, false, 6 },
	// A limit below the program's 256-entry table: the pixel maps serve.
	FPictureCase{ "LimitBelowTheTable", "mesa,failsetgamma,maxtex=128", 300, 170, false, 6 }),
	[](const ::testing::TestParamInfo<FPictureCase>& I) { return std::string(I.param.Name); });

class FrameGammaSendTest : public FrameGammaTest, public ::testing::WithParamInterface<const char*>
{
protected:
	FrameGammaSendTest() : FrameGammaTest(GetParam(), L"FrameGammaFallback=True\n") {}
	static int CurveSends() { return TraceCountPrefix("glTexSubImage2D(") + TraceCountPrefix("glPixelMapfv("); }
};

// The lookup texture or the three pixel maps go to the card with the first
// frame and after a change of the curve, not with every frame.
TEST_P(FrameGammaSendTest, TheCurveIsSentOnlyWhenItChanges)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const bool Program = std::string(GetParam()) == ProgramDriver;
	Start(0.8f);
	StartTrace();
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.8f, 0, 64), 1);
	StopTrace();
	EXPECT_EQ(CurveSends(), Program ? 1 : 3);
	StartTrace();
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.8f, 0, 64), 1);
	EXPECT_NEAR(Grey(200)[1], CurveByte(0.8f, 0, 200), 1);
	StopTrace();
	EXPECT_EQ(CurveSends(), 0);
	Viewport->Client->Brightness = 0.3f;
	Device->Flush(1);
	StartTrace();
	EXPECT_NEAR(Grey(64)[1], CurveByte(0.3f, 0, 64), 1);
	StopTrace();
	EXPECT_EQ(CurveSends(), Program ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameGammaSendTest, ::testing::Values(ProgramDriver, PixelMapDriver),
	[](const ::testing::TestParamInfo<const char*>& I) { return std::string(I.param) == ProgramDriver ? "Program" : "PixelMaps"; });

} // namespace
