/*=============================================================================
	GammaTest.cpp: the gamma ramp, the saved desktop ramp and screenshots.
=============================================================================*/

#include "KorvennaFixture.h"

#include <cmath>
#include <cstring>

namespace
{

// Checks the gamma curve the device builds, how it loads that curve into the display and puts the
// desktop's ramp back, and how screenshots follow it. The curve tests compare built entries with
// worked values. The ramp tests set up a desktop ramp and brightness before InitDevice, because
// init may both save the one and replace it. The screenshot tests paint known rows after init,
// read them back with ReadPixels and compare bytes. Fixture constructors choose the ini text,
// driver and window size, so these are fixed before a device starts.
std::wstring Section(const std::wstring& Keys)
{
	return L"[Korvenna.OpenGLRenderDevice]\n" + Keys;
}

// Each channel has its own slope, so swapped channels show up, and none matches the identity ramp.
// The largest products, 255 * 200 = 51000 and 255 * 100 = 25500, still fit a 16-bit WORD.
Platform::GammaRamp TestRamp()
{
	Platform::GammaRamp R;
	for (int i = 0; i < 256; i++)
	{
		R.Red[i] = (WORD)(i * 200);
		R.Green[i] = (WORD)(i * 100);
		R.Blue[i] = (WORD)(65535 - i * 50);
	}
	return R;
}

bool SameRamp(const Platform::GammaRamp& A, const Platform::GammaRamp& B)
{
	return std::memcmp(&A, &B, sizeof(A)) == 0;
}

/*-----------------------------------------------------------------------------
	The curve.
-----------------------------------------------------------------------------*/

struct FRampCase
{
	const char* Name;
	FLOAT Gamma;
	INT Offset;
	INT Entry;
	INT Expected;
};

// Every case passes one gamma for all three channels, so the same expected value must appear at
// Entry, 256 + Entry and 512 + Entry.
class GammaRampTest : public KorvennaTest, public ::testing::WithParamInterface<FRampCase> {};

TEST_P(GammaRampTest, Entry)
{
	const FRampCase& C = GetParam();
	_WORD Ramp[768];
	Device->BuildGammaRamp(C.Gamma, C.Gamma, C.Gamma, C.Offset, Ramp);
	for (int Channel = 0; Channel < 3; Channel++)
		EXPECT_EQ(Ramp[Channel * 256 + C.Entry], C.Expected) << "channel " << Channel;
}

// The exponent is 0.4 / gamma, so 0.4 is linear and 0.8 a square root: entry 64 gives sqrt(64 /
// 255) = 0.50098, times 65535 = 32832. The offset moves the result in steps of 257, one 8-bit
// level: with 10, entry 244 gives 254 * 257 and entry 245 is the first to reach 65535. With -20,
// entry 20 reaches 0 and entry 21 gives 257.
const FRampCase RampCases[] = {
	{ "LinearAt04First", 0.4f, 0, 0, 0 },
	{ "LinearAt04Middle", 0.4f, 0, 128, 128 * 257 },
	{ "LinearAt04Last", 0.4f, 0, 255, 65535 },
	{ "SquareRootAt08", 0.8f, 0, 64, 32832 },
	{ "Brightness10ShiftsUp", 0.4f, 10, 0, 10 * 257 },
	{ "Brightness10TopClamped245", 0.4f, 10, 245, 65535 },
	{ "Brightness10TopClamped255", 0.4f, 10, 255, 65535 },
	{ "Brightness10Below", 0.4f, 10, 244, 254 * 257 },
	{ "Brightness80UsedAs50", 0.4f, 80, 0, 50 * 257 },
	{ "Brightness80UsedAs50Top", 0.4f, 80, 205, 65535 },
	{ "Brightness80UsedAs50Below", 0.4f, 80, 204, 254 * 257 },
	{ "NegativeOffsetDarkens", 0.4f, -20, 20, 0 },
	{ "NegativeOffsetShifts", 0.4f, -20, 21, 257 },
	// Channel gammas at or below zero (an offset beyond the brightness) give
	// infinite or negative exponents: the entries are held to the range.
	{ "ZeroGammaFirst", 0.f, 0, 0, 0 },
	{ "ZeroGammaMiddle", 0.f, 0, 128, 0 },
	{ "ZeroGammaLast", 0.f, 0, 255, 65535 },
	{ "NegativeGammaFirstSaturates", -0.1f, 0, 0, 65535 },
	{ "NegativeGammaMiddleSaturates", -0.1f, 0, 128, 65535 },
};

INSTANTIATE_TEST_SUITE_P(Cases, GammaRampTest, ::testing::ValuesIn(RampCases),
	[](const ::testing::TestParamInfo<FRampCase>& I) { return std::string(I.param.Name); });

TEST_F(KorvennaTest, LinearRampAndTable)
{
	_WORD Ramp[768];
	BYTE Table[768];
	Device->BuildGammaRamp(0.4f, 0.4f, 0.4f, 0, Ramp);
	Device->BuildGammaTable(0.4f, 0.4f, 0.4f, 0, Table);
	for (int i = 0; i < 768; i++)
	{
		// 65535 / 255 is exactly 257, so a linear ramp has no rounding: entry 1 is 257 in the ramp
		// and 1 in the byte table.
		EXPECT_EQ(Ramp[i], (i % 256) * 257) << i;
		EXPECT_EQ(Table[i], i % 256) << i;
	}
}

TEST_F(KorvennaTest, ChannelsTakeTheirOwnGamma)
{
	_WORD Ramp[768];
	// Only red leaves the linear curve. Entry 64 tells them apart: 32832 for red against 64 * 257
	// = 16448 for green and blue.
	Device->BuildGammaRamp(0.8f, 0.4f, 0.4f, 0, Ramp);
	EXPECT_EQ(Ramp[64], 32832);
	EXPECT_EQ(Ramp[256 + 64], 64 * 257);
	EXPECT_EQ(Ramp[512 + 64], 64 * 257);
}

/*-----------------------------------------------------------------------------
	SetGamma and the desktop ramp.
-----------------------------------------------------------------------------*/

TEST_F(KorvennaTest, SetResLoadsTheClientBrightnessAndSavesTheDesktopRamp)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	const Platform::GammaRamp Desktop = TestRamp();
	Platform::SetCurrentGammaRamp(Desktop);
	Viewport->Client->Brightness = 0.4f;
	ASSERT_TRUE(InitDevice()) << LogDump();

	EXPECT_TRUE(SameRamp(Platform::CurrentGammaRamp(), Platform::IdentityGammaRamp()));
	EXPECT_EQ(Device->GammaSet, 1u);
	EXPECT_EQ(Device->CurrentGamma, 0.4f);
	EXPECT_EQ(UOpenGLRenderDevice::DesktopRampSaved, 1u);
	EXPECT_EQ(UOpenGLRenderDevice::DesktopRampPending, 0u);
	EXPECT_EQ(std::memcmp(UOpenGLRenderDevice::SavedDesktopRamp, &Desktop, sizeof(Desktop)), 0);

	// Saved once: the next change does not read the ramp again.
	const int Gets = Platform::GammaGetCalls();
	Device->SetGamma(0.8f);
	EXPECT_EQ(Platform::GammaGetCalls(), Gets);
	EXPECT_EQ(Platform::CurrentGammaRamp().Red[64], 32832);

	Device->Exit();
	EXPECT_TRUE(SameRamp(Platform::CurrentGammaRamp(), Desktop));
}

TEST_F(KorvennaTest, OnlyTheFirstInitOfTheProcessSavesTheDesktopRamp)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	const Platform::GammaRamp Desktop = TestRamp();
	Platform::SetCurrentGammaRamp(Desktop);
	Viewport->Client->Brightness = 0.8f;
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_EQ(Platform::GammaGetCalls(), 1);

	// A second device while the first one's ramp is on the display: that
	// ramp is not the desktop's and must not replace the saved one.
	UViewport* V2 = new UViewport(WindowX, WindowY);
	ExtraViewports.push_back(V2);
	V2->Client->Brightness = 0.6f;
	UOpenGLRenderDevice* Second = NewDevice();
	ASSERT_TRUE(Second->Init(V2, WindowX, WindowY, 4, 0)) << LogDump();
	EXPECT_EQ(Platform::GammaGetCalls(), 1);
	EXPECT_EQ(std::memcmp(UOpenGLRenderDevice::SavedDesktopRamp, &Desktop, sizeof(Desktop)), 0);

	Second->Exit();
	Device->Exit();
	EXPECT_TRUE(SameRamp(Platform::CurrentGammaRamp(), Desktop));
}

class GammaOffsetTest : public KorvennaTest
{
protected:
	GammaOffsetTest() { Ini = Section(L"GammaOffset=-0.5\n"); }
};

TEST_F(GammaOffsetTest, NoRampWhenBrightnessAndOffsetAreNotPositive)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	const Platform::GammaRamp Before = TestRamp();
	Platform::SetCurrentGammaRamp(Before);
	Viewport->Client->Brightness = 0.5f;
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Platform::GammaSetCalls(), 0);
	EXPECT_EQ(Platform::GammaGetCalls(), 0);
	EXPECT_TRUE(SameRamp(Platform::CurrentGammaRamp(), Before));
	EXPECT_EQ(Device->GammaSet, 0u);
	// The save stays armed for a later change.
	EXPECT_EQ(UOpenGLRenderDevice::DesktopRampPending, 1u);
}

class GammaFailGetTest : public KorvennaTest
{
protected:
	GammaFailGetTest() { Driver = "mesa,failgetgamma"; }
};

TEST_F(GammaFailGetTest, AFailedSaveIsNotRetried)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	Viewport->Client->Brightness = 0.4f;
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(UOpenGLRenderDevice::DesktopRampSaved, 0u);
	EXPECT_EQ(UOpenGLRenderDevice::DesktopRampPending, 0u);
	EXPECT_EQ(Device->GammaSet, 1u);
	Device->SetGamma(0.6f);
	EXPECT_EQ(Platform::GammaGetCalls(), 1);
}

/*-----------------------------------------------------------------------------
	Screenshots.
-----------------------------------------------------------------------------*/

// GL row y (bottom first) of column x as painted by PaintRows.
FColor Painted(int x, int y)
{
	// Rows differ in red on the left half (10, 70, 130) and in green and blue on the right (100,
	// 150, 200 and 5, 6, 7), so a wrong row or half is noticed.
	return x < 320 ? FColor((BYTE)(10 + 60 * y), 20, 200) : FColor(30, (BYTE)(100 + 50 * y), (BYTE)(5 + y));
}

class ScreenshotTest : public KorvennaTest
{
protected:
	// Three rows give an odd height: the middle row has to stay in place when the image is turned
	// over.
	ScreenshotTest() { WindowX = 640; WindowY = 3; }

	// Each GL row and each half of it in a colour of its own.
	void PaintRows()
	{
		using D = UOpenGLRenderDevice;
		// Dithering could alter the cleared colours, and the tests compare exact bytes.
		D::glDisable(GL_DITHER);
		// glClear honours the scissor box, so each clear fills just one half of one row.
		D::glEnable(GL_SCISSOR_TEST);
		for (int y = 0; y < 3; y++)
			for (int Half = 0; Half < 2; Half++)
			{
				const FColor C = Painted(Half * 320, y);
				D::glScissor(Half * 320, y, 320, 1);
				D::glClearColor(C.R / 255.f, C.G / 255.f, C.B / 255.f, 1.f);
				D::glClear(GL_COLOR_BUFFER_BIT);
			}
		D::glDisable(GL_SCISSOR_TEST);
		D::glEnable(GL_DITHER);
	}

	std::vector<FColor> Shot()
	{
		// Sized for the three-row window. A test with another height needs a buffer of its own.
		std::vector<FColor> P(640 * 3);
		Device->ReadPixels(P.data());
		return P;
	}

	// The rows painted and read back: the first pixel of the screenshot (the
	// top row's left half) as painted, without gamma correction.
	void ExpectFirstPixelUncorrected()
	{
		PaintRows();
		const std::vector<FColor> P = Shot();
		const FColor Want = Painted(0, 2);
		// Read as raw bytes, because the order in memory is what is tested: blue, green, red. The
		// pixel painted as (130, 20, 200) must arrive as 200, 20, 130.
		const BYTE* Got = (const BYTE*)&P[0];
		EXPECT_EQ(Got[0], Want.B);
		EXPECT_EQ(Got[1], Want.G);
		EXPECT_EQ(Got[2], Want.R);
	}
};

TEST_F(ScreenshotTest, TopRowFirstInBlueGreenRed)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	PaintRows();
	const std::vector<FColor> P = Shot();
	for (int r = 0; r < 3; r++)
		for (int x : { 0, 319, 320, 639 })
		{
			// GL counts rows from the bottom, so screenshot row 0 is GL row 2. The columns 319 and
			// 320 lie on either side of the colour change.
			const FColor Want = Painted(x, 2 - r);
			const BYTE* Got = (const BYTE*)&P[r * 640 + x];
			EXPECT_EQ(Got[0], Want.B) << "row " << r << " x " << x;
			EXPECT_EQ(Got[1], Want.G) << "row " << r << " x " << x;
			EXPECT_EQ(Got[2], Want.R) << "row " << r << " x " << x;
		}
}

class CorrectedScreenshotTest : public ScreenshotTest
{
protected:
	CorrectedScreenshotTest() { Ini = Section(L"GammaCorrectScreenshots=True\nGammaOffsetRed=0.3\n"); }
};

static BYTE Corrected(BYTE V)
{
	// The curve at gamma 0.8: exponent 0.5.
	const FLOAT Y = (FLOAT)std::pow(V * 0.003921569f, 0.5f);
	// For V = 64 the root is 0.50098, times 255 = 127.75, rounded to 128. Truncating would give
	// 127.
	return (BYTE)std::lround(Y * 255.0f);
}

TEST_F(CorrectedScreenshotTest, GammaCorrectedWhenAsked)
{
	Viewport->Client->Brightness = 0.8f;
	ASSERT_TRUE(InitDevice()) << LogDump();
#ifdef _WIN32
	// A display without a gamma ramp (Wine's on an X server without the
	// video-mode extension, such as Xvfb) refuses every ramp: the device
	// then leaves screenshots uncorrected, as after any refused ramp. The
	// correction is then checked with the ramp taken as loaded.
	WORD Probe[3 * 256];
	HDC Dc = GetDC((HWND)Viewport->GetWindow());
	const bool DisplayHasRamp = GetDeviceGammaRamp(Dc, Probe) != 0;
	ReleaseDC((HWND)Viewport->GetWindow(), Dc);
	if (!DisplayHasRamp)
	{
		EXPECT_EQ(Device->GammaSet, 0u);
		ExpectFirstPixelUncorrected();
		Device->GammaSet = 1;
		Device->CurrentGamma = 0.8f;
	}
#endif
	ASSERT_EQ(Device->GammaSet, 1u);
	PaintRows();
	const std::vector<FColor> P = Shot();
	EXPECT_EQ(Corrected(64), 128);
	for (int r = 0; r < 3; r++)
		for (int x : { 0, 639 })
		{
			// The per-channel offsets are not applied to screenshots.
			const FColor Want = Painted(x, 2 - r);
			const BYTE* Got = (const BYTE*)&P[r * 640 + x];
			EXPECT_EQ(Got[0], Corrected(Want.B)) << "row " << r << " x " << x;
			EXPECT_EQ(Got[1], Corrected(Want.G)) << "row " << r << " x " << x;
			EXPECT_EQ(Got[2], Corrected(Want.R)) << "row " << r << " x " << x;
		}
}

class FailedGammaScreenshotTest : public CorrectedScreenshotTest
{
protected:
	// The base constructor has already asked for corrected screenshots, so an uncorrected one can
	// come only from the refused ramp.
	FailedGammaScreenshotTest() { Driver = "mesa,failsetgamma"; }
};

TEST_F(FailedGammaScreenshotTest, UncorrectedWhenTheRampFailed)
{
	Viewport->Client->Brightness = 0.8f;
	ASSERT_TRUE(InitDevice()) << LogDump();
	EXPECT_EQ(Device->GammaSet, 0u);
	ExpectFirstPixelUncorrected();
}

TEST_F(CorrectedScreenshotTest, ALaterFailedRampLeavesScreenshotsUncorrected)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,failsetgamma");
	Viewport->Client->Brightness = 0.8f;
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_EQ(Device->GammaSet, 1u);
	// The display refuses the next ramp: the one in force is no longer known.
	SetDriver("mesa,failsetgamma");
	Device->SetGamma(0.6f);
	EXPECT_EQ(Device->GammaSet, 0u);
	ExpectFirstPixelUncorrected();
}

class EvenScreenshotTest : public ScreenshotTest
{
protected:
	// Runs after the base constructor and so replaces its height of 3. PaintRows still loops over
	// three rows, but the third lies outside the window and paints nothing.
	EvenScreenshotTest() { WindowX = 640; WindowY = 2; }
};

TEST_F(EvenScreenshotTest, EvenHeightSwapsEveryRow)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	PaintRows();
	std::vector<FColor> P(640 * 2);
	Device->ReadPixels(P.data());
	for (int r = 0; r < 2; r++)
	{
		// Only red tells the rows apart on the left half: screenshot row 0 wants 70 and row 1
		// wants 10.
		const FColor Want = Painted(0, 1 - r);
		const BYTE* Got = (const BYTE*)&P[r * 640];
		EXPECT_EQ(Got[0], Want.B) << r;
		EXPECT_EQ(Got[2], Want.R) << r;
	}
}

} // namespace
