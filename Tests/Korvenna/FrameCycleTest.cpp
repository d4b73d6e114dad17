/*=============================================================================
	FrameCycleTest.cpp: Lock and Unlock, the Z trick, the settings re-check,
	EndFlash, the swap rule, the frame-rate limiter and the error check.
=============================================================================*/

#include "KorvennaFixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <string>

namespace
{

// Drives the render device through whole frames in a 64 by 48 window and checks what Lock,
// EndFlash and Unlock leave behind in the GL call trace, the presented pixels, the log and the
// device's own fields. A typical test calls InitDevice first, then changes a setting or field,
// brackets the call under test with StartTrace and StopTrace, and closes the frame before reading
// pixels with LastFrame. State carries over between frames (depth phase, applied settings, last
// swap result, frame-rate mark), so many tests run settling frames first and the order of frames
// matters. Parameterized fixtures derived from this class or from KorvennaTest run one body over a
// table of cases.
class FrameCycleTest : public KorvennaTest
{
protected:
	// The small window fixes the coordinates used below: the last column is 63, the last row is 47
	// and the centre is (32, 24).
	FrameCycleTest() { WindowX = 64; WindowY = 48; }

	// One frame: Lock with the flash, the scene, EndFlash, Unlock.
	void FlashFrame(FPlane Fill, FPlane Tint, FPlane Add)
	{
		// Lock takes tint, add, then fill, while this helper takes the fill first; swapping them
		// would still compile, since all three are FPlane.
		Device->Lock(Tint, Add, Fill, 1, nullptr, nullptr);
		Device->SetSceneNode(&Scene());
		Device->EndFlash();
		Audit("EndFlash");
		UnlockFrame();
	}

	static int Channel(const Platform::Frame& F, int X, int Y, int C) { return F.Pixel(X, Y)[C]; }
};

/*-----------------------------------------------------------------------------
	Depth and clearing.
-----------------------------------------------------------------------------*/

TEST_F(FrameCycleTest, ZTrickAlternatesAndAClearingFrameKeepsThePhase)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("UseZTrick"), TEXT("True"));
	ASSERT_TRUE(InitDevice());

	// PhaseAfter is the phase once Lock returns, so it belongs to the frame just begun. Clears
	// counts a glClear of any kind, including a depth clear made although bit 0 of LockMode is 0.
	struct Step { DWORD LockMode; const char* Range; const char* Func; bool Clears; INT PhaseAfter; };
	// The two phases use opposite halves of the depth buffer. After a frame in 0 to 0.5, the next
	// maps near to 1 and far to 0.5 with GEQUAL, so whatever it draws beats the old depths without
	// a clear. The LockMode 1 frame uses the full range 0 to 1 and leaves the phase at 1. Its
	// depths fit neither half, so the LockMode 0 frame after it clears once, and the one after
	// that does not.
	const Step Steps[] =
	{
		// The first Z-trick frame starts from the boundary depth once.
		{ 0, "glDepthRange(1, 0.5)", "glDepthFunc(GL_GEQUAL)", true,  1 },
		{ 0, "glDepthRange(0, 0.5)", "glDepthFunc(GL_LEQUAL)", false, 0 },
		{ 0, "glDepthRange(1, 0.5)", "glDepthFunc(GL_GEQUAL)", false, 1 },
		{ 1, "glDepthRange(0, 1)",   "glDepthFunc(GL_LEQUAL)", true,  1 },
		{ 0, "glDepthRange(0, 0.5)", "glDepthFunc(GL_LEQUAL)", true,  0 },
		{ 0, "glDepthRange(1, 0.5)", "glDepthFunc(GL_GEQUAL)", false, 1 },
	};
	int i = 0;
	for (const Step& S : Steps)
	{
		SCOPED_TRACE(i++);
		StartTrace();
		// The trace covers Lock alone, so the clear count cannot pick up calls made while the
		// frame is finished.
		LockFrame(FPlane(0, 0, 0, 0), S.LockMode);
		StopTrace();
		EXPECT_TRUE(TraceHas(S.Range));
		EXPECT_TRUE(TraceHas(S.Func));
		EXPECT_EQ(TraceCountPrefix("glClear("), S.Clears ? 1 : 0);
		if (S.LockMode & 1)
		{
			EXPECT_TRUE(TraceHas("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)"));
		}
		EXPECT_EQ(Device->ZTrickPhase, S.PhaseAfter);
		UnlockFrame();
	}
}

TEST_F(FrameCycleTest, EveryZTrickFrameDrawsWhateverTheFrameBefore)
{
	// A flash with tint 0 replaces the view by its colour, so each frame's
	// red shows whether its quad passed the depth test of that frame.
	SetConfig(TEXT("UseZTrick"), TEXT("True"));
	ASSERT_TRUE(InitDevice());
	// The sequence puts clearing frames before, after and next to Z-trick frames, including two
	// clearing frames in a row and a run of three without a clear.
	const DWORD Modes[] = { 1, 0, 0, 1, 0, 0, 0, 1, 1, 0 };
	int i = 0;
	for (DWORD Mode : Modes)
	{
		SCOPED_TRACE(i);
		// Red climbs from 40 to 220 in steps of 20. A quad rejected by the depth test would leave
		// another value, such as the previous frame's red, which is well outside the tolerance of
		// 1.
		const int Red = 40 + 20 * i++;
		Device->Lock(FPlane(0, 0, 0, 0), FPlane(Red / 255.f, 0, 0, 0), FPlane(0, 0, 0, 0), Mode, nullptr, nullptr);
		Device->SetSceneNode(&Scene());
		Device->EndFlash();
		UnlockFrame();
		Platform::Frame F = LastFrame();
		EXPECT_NEAR(Channel(F, 32, 24, 0), Red, 1);
	}
}

TEST_F(FrameCycleTest, NormalClearUsesTheScreenFillAndClearsDepthToOne)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice());
	StartTrace();
	LockFrame(FPlane(0.25f, 0.5f, 0.75f, 1.0f), 1);
	StopTrace();
	EXPECT_TRUE(TraceHas("glClearColor(0.25, 0.5, 0.75, 1)"));
	EXPECT_TRUE(TraceHas("glClearDepth(1)"));
	EXPECT_TRUE(TraceHas("glDepthRange(0, 1)"));
	UnlockFrame();
	Platform::Frame F = LastFrame();
	// The fill scaled to bytes: 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 = 191.25,
	// with a tolerance of 1 for the rounding.
	EXPECT_NEAR(Channel(F, 5, 5, 0), 64, 1);
	EXPECT_NEAR(Channel(F, 5, 5, 1), 128, 1);
	EXPECT_NEAR(Channel(F, 5, 5, 2), 191, 1);

	// LockMode bit 0 clear: only depth is cleared.
	StartTrace();
	LockFrame(FPlane(1, 1, 1, 1), 0);
	StopTrace();
	EXPECT_TRUE(TraceHas("glClear(GL_DEPTH_BUFFER_BIT)"));
	UnlockFrame();
}

TEST_F(FrameCycleTest, UnbalancedLockAndUnlockAreCriticalErrors)
{
	ASSERT_TRUE(InitDevice());
	// No frame is open here, so the check inside Unlock fires. It must leave the count at 0, or
	// the LockFrame that follows would fail as well.
	EXPECT_EQ(CriticalErrorOf([&] { Device->Unlock(1); }), "LockCount == 1");
	LockFrame();
	// The frame opened just above is still locked, so this second Lock trips the opposite check.
	EXPECT_EQ(CriticalErrorOf([&] { LockFrame(); }), "LockCount == 0");
}

/*-----------------------------------------------------------------------------
	Settings re-check.
-----------------------------------------------------------------------------*/

struct SettingCase
{
	const TCHAR* Key;
	const TCHAR* Value;
	// Expected number of gamma ramp loads at the next Lock, which stands for the number of
	// flushes.
	int Flushes;
	const char* Call;  // a call the change must make ("" for none)
};

class FrameCycleSettingsTest : public FrameCycleTest, public ::testing::WithParamInterface<SettingCase> {};

// Three Locks are compared: one to settle the start values, one right after the change that must
// act on it, and one more that must do nothing about it.
TEST_P(FrameCycleSettingsTest, AChangedSettingActsOnceAtTheNextLock)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	const SettingCase& C = GetParam();
	ASSERT_TRUE(InitDevice());
	LockFrame();
	UnlockFrame();

	SetConfig(C.Key, C.Value);
	// Taken after SetConfig and before Lock, so the difference counts what Lock itself does.
	const int GammaBefore = Platform::GammaSetCalls();
	StartTrace();
	LockFrame();
	StopTrace();
	// Flush reloads the gamma ramp: one ramp per flush.
	EXPECT_EQ(Platform::GammaSetCalls() - GammaBefore, C.Flushes);
	// Rows with an empty call are judged by the gamma count alone.
	if (*C.Call)
	{
		EXPECT_TRUE(TraceHas(C.Call));
	}
	UnlockFrame();

	// Acted on exactly once.
	const int GammaAfter = Platform::GammaSetCalls();
	StartTrace();
	LockFrame();
	StopTrace();
	UnlockFrame();
	// An unchanged count shows that the first Lock recorded the new value as applied; otherwise
	// the texture cache would be emptied again on the following frame.
	EXPECT_EQ(Platform::GammaSetCalls(), GammaAfter);
	if (*C.Call)
	{
		EXPECT_FALSE(TraceHas(C.Call)) << "sent again";
	}
}

// Two rows test the comparison itself. MaxAnisotropy -5 is limited to 0 before it is compared, so
// it causes no flush. LODBias NaN never equals itself, so a plain float comparison would see a
// change at each Lock and send the value again; the second half of the test rules that out.
INSTANTIATE_TEST_SUITE_P(Keys, FrameCycleSettingsTest, ::testing::Values(
	SettingCase{ TEXT("UseTrilinear"), TEXT("True"), 1, "" },
	SettingCase{ TEXT("NoFiltering"), TEXT("True"), 1, "" },
	SettingCase{ TEXT("Use16BitTextures"), TEXT("True"), 1, "" },
	SettingCase{ TEXT("MaxAnisotropy"), TEXT("4"), 1, "" },
	SettingCase{ TEXT("MaxAnisotropy"), TEXT("-5"), 0, "" },
	SettingCase{ TEXT("LODBias"), TEXT("0.5"), 0, "glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, 0.5)" },
	SettingCase{ TEXT("LODBias"), TEXT("NaN"), 0, "glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, nan)" }),
	[](const testing::TestParamInfo<SettingCase>& I)
	{
		// Test names may hold only letters, digits and underscores and must be unique. The value
		// is appended because two keys occur twice, and its other characters become underscores:
		// LODBias with 0.5 gives LODBias0_5.
		std::string N = appToAnsi(I.param.Key);
		for (const char* c = appToAnsi(I.param.Value); *c; c++)
			N += isalnum((unsigned char)*c) ? *c : '_';
		return N;
	});

/*-----------------------------------------------------------------------------
	What Lock does about OneXBlending, SmoothMaskedTextures, MaxAnisotropy
	and TruForm changes, seen in the state and the frame after it.
-----------------------------------------------------------------------------*/

// An 8 x 8 paletted texture whose entry 0 is see-through when masked.
struct FLockTexture
{
	// Info points to Mip and Palette, and Mip points to Texels, all inside this object. A copy
	// would still point into the original, so pass it by reference and keep it alive while the
	// device may read it.
	FTextureInfo Info;
	FMipLevel Mip;
	BYTE Texels[64];
	FColor Palette[256];
	FLockTexture()
	{
		std::memset(&Info, 0, sizeof(Info));
		std::memset(&Mip, 0, sizeof(Mip));
		// Odd columns get index 1 and even columns index 0, so a masked draw has both solid and
		// see-through texels.
		for (INT i = 0; i < 64; i++)
			Texels[i] = (BYTE)(i & 1);
		// The whole palette is opaque white, so transparency can come only from the masking of
		// index 0, not from the palette's alpha.
		for (FColor& C : Palette)
			C = FColor(255, 255, 255, 255);
		Mip.Texels = Texels; Mip.Width = Mip.Height = 8; Mip.WidthLog2 = Mip.HeightLog2 = 3;
		Info.TextureKey = 0x100000abc; Info.TexFormat = TEXF_P8; Info.ScaleU = Info.ScaleV = 1;
		Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
		Info.MipCount = 1; Info.PaletteColors = Palette; Info.MipLevels[0] = &Mip;
	}
};

struct FLockReactionCase
{
	const char* Name;
	const char* Driver;
	// Extra settings lines put under the device's section heading, in force before the device is
	// made; Key and Value are the later change.
	const wchar_t* Ini;
	const TCHAR* Key;
	const TCHAR* Value;
	// Runs in the frame before the change and in the frame after it (After
	// true), and checks what must hold there.
	void (*Frame)(KorvennaTest& T, UOpenGLRenderDevice* D, FLockTexture& Tex, bool After);
	const char* Calls;   // a call the change makes at the next Lock, once ("" for none)
};

// Builds its own scene node over the whole viewport, because the table's plain functions have the
// device but not the fixture's scene. The node is set before the tile is drawn with it.
void DrawTileOf(UOpenGLRenderDevice* D, FLockTexture& Tex, DWORD Flags)
{
	FSceneNode S;
	S.SetView(D->Viewport, 0, 0, D->Viewport->SizeX, D->Viewport->SizeY, 90.0f);
	D->SetSceneNode(&S);
	D->DrawTile(&S, Tex.Info, 0, 0, 16, 16, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), Flags);
}

// Asks the driver about the texture bound to the active unit, so it must directly follow the draw
// that bound the texture. V starts at 0, so a query that writes nothing matches neither expected
// value, 1 or 4.
GLfloat BoundAnisotropy()
{
	GLfloat V = 0;
	((void (APIENTRY*)(GLenum, GLenum, GLfloat*))Platform::DriverProcAddress("glGetTexParameterfv"))(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &V);
	return V;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in the row;
// all they need comes in as arguments. Rows whose effect is entirely a GL call use an empty lambda
// and leave the check to Calls.
const FLockReactionCase LockReactionCases[] =
{
	{ "OneXBlending", "mesa", L"", TEXT("OneXBlending"), TEXT("True"),
	  [](KorvennaTest&, UOpenGLRenderDevice* D, FLockTexture&, bool After)
	  {
		  // The first pass only plants state for the change to undo. Unit 0 is made active again
		  // afterwards, so the rest of the frame does not work on unit 1.
		  if (!After)
		  {
			  // Unit 1 left modulating at the doubled scale.
			  UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE1_ARB);
			  D->SetTexEnv(1, 0x40);
			  UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE0_ARB);
			  return;
		  }
		  // The modes chosen under the old value are forgotten, so the next
		  // pass sends unit 1's mode with the new scale.
		  for (INT u = 1; u < KV_MAX_TEX_UNITS; u++)
			  EXPECT_EQ(D->TexUnitModes[u], 0u) << "unit " << u;
		  // Unit 0 keeps its recorded mode through the change; only the units above it are
		  // forgotten.
		  EXPECT_EQ(D->TexUnitModes[0], 0x40u);
		  EXPECT_EQ(D->AppliedSettings.OneXBlending, 1u);
	  }, "" },
	{ "SmoothMaskedTextures", "mesa", L"UseZTrick=True\n", TEXT("SmoothMaskedTextures"), TEXT("True"),
	  [](KorvennaTest&, UOpenGLRenderDevice* D, FLockTexture& Tex, bool After)
	  {
		  // Z-trick frames do not clear, so the masked state of the last
		  // frame is still recorded when Lock sees the change.
		  DrawTileOf(D, Tex, PF_Masked);
		  // Buffered drawing is flushed before GL is asked, so the blend state read is the one the
		  // tile was really drawn with.
		  if (After)
		  {
			  D->FlushBufferedPrimitives();
			  EXPECT_EQ(D->SmoothMaskBits, 2u);
			  GLboolean Blend = ((GLboolean (APIENTRY*)(GLenum))Platform::DriverProcAddress("glIsEnabled"))(GL_BLEND);
			  EXPECT_TRUE(Blend) << "a smoothed masked tile draws without blending";
		  }
	  }, "" },
	{ "MaxAnisotropy", "mesa,aniso=8", L"", TEXT("MaxAnisotropy"), TEXT("4"),
	  [](KorvennaTest&, UOpenGLRenderDevice* D, FLockTexture& Tex, bool After)
	  {
		  // The tile is drawn first because the draw binds the texture that BoundAnisotropy then
		  // reads. The value 1 before the change is GL's default for a texture with no anisotropy
		  // set.
		  DrawTileOf(D, Tex, 0);
		  // The texture is made again with the new anisotropy.
		  EXPECT_EQ(BoundAnisotropy(), After ? 4.0f : 1.0f);
	  }, "" },
	{ "UseTruFormOn", "full", L"", TEXT("UseTruForm"), TEXT("True"),
	  [](KorvennaTest&, UOpenGLRenderDevice* D, FLockTexture&, bool After)
	  {
		  // One comparison serves both passes: the slot must not hold the TruForm function before
		  // the change and must hold it after. The row that turns the option off negates After.
		  EXPECT_EQ(D->ActorTriColorSlot == &UOpenGLRenderDevice::BufferTriTruForm, After);
	  }, "glPNTrianglesiATI(GL_PN_TRIANGLES_POINT_MODE_ATI, GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI)" },
	{ "UseTruFormOff", "full", L"UseTruForm=True\n", TEXT("UseTruForm"), TEXT("False"),
	  [](KorvennaTest&, UOpenGLRenderDevice* D, FLockTexture&, bool After)
	  {
		  EXPECT_EQ(D->ActorTriColorSlot == &UOpenGLRenderDevice::BufferTriTruForm, !After);
	  }, "" },
	{ "TruFormTessellation", "full", L"UseTruForm=True\n", TEXT("TruFormTessellation"), TEXT("5"),
	  [](KorvennaTest&, UOpenGLRenderDevice*, FLockTexture&, bool) {},
	  "glPNTrianglesiATI(GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, 5)" },
	{ "TruFormTessellationWithoutTruForm", "full", L"", TEXT("TruFormTessellation"), TEXT("5"),
	  [](KorvennaTest&, UOpenGLRenderDevice* D, FLockTexture&, bool After)
	  {
		  // With TruForm off the new level is still recorded as applied, but no glPNTrianglesiATI
		  // call may go out; the test body checks that for rows with empty Calls.
		  if (After)
		  {
			  EXPECT_EQ(D->AppliedSettings.TruFormTessellation, 5);
		  }
	  }, "" },
};

class LockReactionTest : public KorvennaTest, public ::testing::WithParamInterface<FLockReactionCase>
{
protected:
	// The parameter is already available in the constructor, which runs before SetUp and the test
	// body, so the driver profile and the start settings are in place before any device exists.
	LockReactionTest()
	{
		WindowX = 64; WindowY = 48;
		Driver = GetParam().Driver;
		Ini = std::wstring(L"[Korvenna.OpenGLRenderDevice]\n") + GetParam().Ini;
	}
};

TEST_P(LockReactionTest, ActsOnTheChangeAtTheNextLock)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FLockReactionCase& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();
	FLockTexture Tex;
	// Two frames come before the change for the sake of the Z-trick row. A LockMode 0 frame right
	// after a clearing one still clears, so the change has to fall on the third frame, which does
	// not clear and keeps the masked state of the second.
	LockFrame(FPlane(0, 0, 0, 0), 1);
	UnlockFrame();
	LockFrame(FPlane(0, 0, 0, 0), 0);
	C.Frame(*this, Device, Tex, false);
	UnlockFrame();

	SetConfig(C.Key, C.Value);
	StartTrace();
	LockFrame(FPlane(0, 0, 0, 0), 0);
	StopTrace();
	// Rows with a call demand it exactly once. The others demand that no PN triangles call is
	// made, which matters for the rows that switch TruForm off or change its level while it is
	// off.
	if (*C.Calls)
	{
		EXPECT_EQ(TraceCountOf(C.Calls), 1) << ::testing::PrintToString(Platform::TraceLines());
	}
	else
	{
		EXPECT_EQ(TraceCountPrefix("glPNTrianglesiATI"), 0);
	}
	// Runs after the trace has stopped, so GL calls made by the row's own drawing are not counted
	// as Lock's.
	C.Frame(*this, Device, Tex, true);
	UnlockFrame();

	// Once: the frame after does nothing about it.
	StartTrace();
	LockFrame(FPlane(0, 0, 0, 0), 0);
	StopTrace();
	if (*C.Calls)
	{
		EXPECT_EQ(TraceCountOf(C.Calls), 0);
	}
	UnlockFrame();
}

INSTANTIATE_TEST_SUITE_P(Changes, LockReactionTest, ::testing::ValuesIn(LockReactionCases),
	[](const testing::TestParamInfo<FLockReactionCase>& I) { return std::string(I.param.Name); });

// Lock has to gather the changes and flush at the end; flushing per option would load three ramps
// here instead of one.
TEST_F(FrameCycleTest, SeveralTextureOptionsFlushOnce)
{
	KV_NEEDS_LINUX_LAYER(GammaRamp);
	ASSERT_TRUE(InitDevice());
	SetConfig(TEXT("UseTrilinear"), TEXT("True"));
	SetConfig(TEXT("AlwaysMipmap"), TEXT("True"));
	SetConfig(TEXT("UseAlphaPalette"), TEXT("True"));
	const int GammaBefore = Platform::GammaSetCalls();
	LockFrame();
	EXPECT_EQ(Platform::GammaSetCalls() - GammaBefore, 1);
	UnlockFrame();
}

TEST_F(FrameCycleTest, TheSettingsFlushComesLastInLock)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// A texture on the card, so the flush shows as glDeleteTextures.
	ASSERT_TRUE(InitDevice());
	FTestTexture Tex(0x777, FColor(0, 0, 0, 0));
	FTextureInfo& Info = Tex.Info;
	LockFrame();
	Device->SetSceneNode(&Scene());
	// Drawing the tile makes the device upload the texture; with an empty cache the flush would
	// have no name to delete and nothing would show in the trace.
	Device->DrawTile(&Scene(), Info, 0, 0, 8, 8, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	UnlockFrame();

	SetConfig(TEXT("UseTrilinear"), TEXT("True"));
	BYTE Hits[64];
	INT HitSize = 0;
	StartTrace();
	// Lock is called directly to pass a hit buffer. That starts hit testing, whose glInitNames
	// call marks the point the flush must come after.
	Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, Hits, &HitSize);
	const std::vector<std::string> Lines = StopTrace();
	// Matched by prefix because the call's arguments, such as the texture names, vary; glInitNames
	// takes none and is matched whole.
	const auto Delete = std::find_if(Lines.begin(), Lines.end(), [](const std::string& L) { return L.rfind("glDeleteTextures", 0) == 0; });
	const auto Names = std::find(Lines.begin(), Lines.end(), "glInitNames()");
	// Both calls must be found before their positions are compared, since an end iterator would
	// give a meaningless order.
	ASSERT_NE(Delete, Lines.end());
	ASSERT_NE(Names, Lines.end());
	EXPECT_GT(Delete - Lines.begin(), Names - Lines.begin()) << "the cache was emptied before hit testing began";
	Device->SetSceneNode(&Scene());
	Device->Unlock(1);
}

TEST_F(FrameCycleTest, MaxAnisotropyIsLimitedToTheDriverMaximum)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,aniso=8");
	SetDriver("mesa,aniso=8");
	ASSERT_TRUE(InitDevice());
	SetConfig(TEXT("MaxAnisotropy"), TEXT("16"));
	LockFrame();
	// The request for 16 is cut to the profile's 8 in the setting and in its applied copy alike,
	// so the two agree at the next Lock and no further change is seen. Below zero the limit is 0.
	EXPECT_EQ(Device->MaxAnisotropy, 8);
	EXPECT_EQ(Device->AppliedSettings.MaxAnisotropy, 8);
	UnlockFrame();
	SetConfig(TEXT("MaxAnisotropy"), TEXT("-5"));
	LockFrame();
	EXPECT_EQ(Device->MaxAnisotropy, 0);
	UnlockFrame();
}

TEST_F(FrameCycleTest, DerivedValuesFollowTheirOptions)
{
	ASSERT_TRUE(InitDevice());
	LockFrame();
	EXPECT_EQ(Device->DetailGrey[0], 0.5f);
	// Each channel is 0.5 * 255 = 127.5, packed as 0x80. The mask leaves the top byte out of the
	// comparison.
	EXPECT_EQ(Device->DetailGreyPacked & 0xFFFFFF, (DWORD)(0x80 | 0x80 << 8 | 0x80 << 16));
	EXPECT_EQ(Device->MaskedTextureHackOn, 0u);
	EXPECT_TRUE(Device->PassSetupSlot == &UOpenGLRenderDevice::RenderPassesSetup_SSE);
	UnlockFrame();

	SetConfig(TEXT("ColorizeDetailTextures"), TEXT("True"));
	SetConfig(TEXT("MaskedTextureHack"), TEXT("True"));
	SetConfig(TEXT("SmoothMaskedTextures"), TEXT("True"));
	LockFrame();
	EXPECT_EQ(Device->DetailGrey[0], 0.25f);
	EXPECT_EQ(Device->DetailGrey[1], 0.5f);
	// Reads the packed colour byte by byte in memory order, the order in which GL reads a colour
	// given as bytes. 0.25 * 255 = 63.75 gives 0x40 and 0.5 gives 0x80, so green is the strong
	// channel.
	const BYTE* G = (const BYTE*)&Device->DetailGreyPacked;
	EXPECT_EQ(G[0], 0x40);
	EXPECT_EQ(G[1], 0x80);
	EXPECT_EQ(G[2], 0x40);
	EXPECT_EQ(Device->MaskedTextureHackOn, 1u);
	EXPECT_EQ(Device->SmoothMaskBits, 2u);
	UnlockFrame();
}

/*-----------------------------------------------------------------------------
	EndFlash.
-----------------------------------------------------------------------------*/

struct FlashCase
{
	const char* Name;
	FPlane Tint, Add;
	int R, G, B;   // expected over a fill of (200, 100, 50)
	// False when the flash would change nothing; EndFlash must then skip its triangle fan
	// altogether, not just draw one without effect.
	bool Draws;
};

class EndFlashTest : public FrameCycleTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(EndFlashTest, BlendsTheFlashOverTheView)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FlashCase& C = GetParam();
	ASSERT_TRUE(InitDevice());
	StartTrace();
	FlashFrame(FPlane(200 / 255.f, 100 / 255.f, 50 / 255.f, 1), C.Tint, C.Add);
	StopTrace();
	EXPECT_EQ(TraceHas("glBegin(GL_TRIANGLE_FAN)"), C.Draws);
	Platform::Frame F = LastFrame();
	// Corners, edge midpoints and centre are all sampled, so a quad that stops one pixel short on
	// any side fails.
	for (int Y : { 0, 24, 47 })
		for (int X : { 0, 32, 63 })
		{
			SCOPED_TRACE(testing::Message() << C.Name << " at " << X << "," << Y);
			// The tolerance of 2 allows for rounding both when the fill is stored in bytes and
			// when the flash is blended over it.
			EXPECT_NEAR(Channel(F, X, Y, 0), C.R, 2);
			EXPECT_NEAR(Channel(F, X, Y, 1), C.G, 2);
			EXPECT_NEAR(Channel(F, X, Y, 2), C.B, 2);
		}
}

// The expected colour is view * min(2 * Tint.X, 1) + Add * 255. Halved: 2 * 0.25 = 0.5 turns 200
// into 100, and green and blue follow the same X. Red raised: 200 + 25.5 is about 226. Tint above
// one: 2 * 0.9 = 1.8 is held at 1, so red stays 200 and green becomes 100 + 51 = 151. Negative
// zero compares equal to zero, so that row counts as neutral and draws nothing.
INSTANTIATE_TEST_SUITE_P(Flashes, EndFlashTest, ::testing::Values(
	FlashCase{ "neutral", FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), 200, 100, 50, false },
	FlashCase{ "negative zero", FPlane(0.5f, 0.5f, 0.5f, -0.0f), FPlane(-0.0f, 0, 0, 0), 200, 100, 50, false },
	FlashCase{ "halved", FPlane(0.25f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), 100, 50, 25, true },
	FlashCase{ "red raised", FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0.1f, 0, 0, 0), 226, 100, 50, true },
	FlashCase{ "tint above one", FPlane(0.9f, 0, 0, 0), FPlane(0, 0.2f, 0, 0), 200, 151, 50, true },
	FlashCase{ "black", FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 0, 0, 0, true }),
	[](const testing::TestParamInfo<FlashCase>& I)
	{
		// Spaces are not allowed in test names, so they become underscores; the readable form
		// stays in the trace message.
		std::string N = I.param.Name;
		for (char& c : N) if (c == ' ') c = '_';
		return N;
	});

TEST_F(FrameCycleTest, EndFlashCoversTheViewUnderTheZRangeHack)
{
	SetConfig(TEXT("ZRangeHack"), TEXT("True"));
	ASSERT_TRUE(InitDevice());
	// Over a black fill the neutral tint changes nothing and the add puts full blue everywhere, so
	// a corner that is not 255 was not covered by the quad.
	FlashFrame(FPlane(0, 0, 0, 1), FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 1, 0));
	Platform::Frame F = LastFrame();
	for (int Y : { 0, 47 })
		for (int X : { 0, 63 })
			EXPECT_EQ(Channel(F, X, Y, 2), 255) << X << "," << Y;
}

/*-----------------------------------------------------------------------------
	Unlock: swap rule, presentation, error check.
-----------------------------------------------------------------------------*/

TEST_F(FrameCycleTest, OneFailedSwapIsToleratedTwoAreNot)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,failswap=2-3");
	SetDriver("mesa,failswap=2-3");
	ASSERT_TRUE(InitDevice());
	LockFrame();
	UnlockFrame();            // swap 1 succeeds
	EXPECT_TRUE(Device->LastSwapOk);
	LockFrame();
	UnlockFrame();            // swap 2 fails: remembered
	EXPECT_FALSE(Device->LastSwapOk);
	LockFrame();
	// The third swap fails while LastSwapOk is still false from the second. Two failures in a row
	// raise the critical error, where a single one is merely remembered.
	EXPECT_EQ(CriticalErrorOf([&] { Device->Unlock(1); }), "SwapBuffersStatus");
}

TEST_F(FrameCycleTest, UnlockWithoutPresentSkipsCheckAndSwapButCountsTheFrame)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice());
	const INT Frames = Device->FrameCount;
	LockFrame();
	// Started after Lock, so the two zero counts below speak for Unlock alone.
	StartTrace();
	UnlockFrame(0);
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("SwapBuffers"), 0);
	EXPECT_EQ(TraceCountPrefix("glGetError"), 0);
	EXPECT_EQ(Device->FrameCount, Frames + 1);
	EXPECT_EQ(UOpenGLRenderDevice::LockCount, 0);
}

TEST_F(FrameCycleTest, UnlockWithoutPresentStillEndsHitTestingRecyclesAndLimits)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTestClock Clock(100.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	// A limit of 25 gives 1 / 25 = 0.04 s per frame. The frame below advances the clock by 0.01 s,
	// which leaves 0.03 s to sleep even though nothing is presented.
	Device->FrameRateLimit = 25;
	LockFrame();
	UnlockFrame();
	Clock.ClearSleeps();
	const INT SwapsBefore = Platform::SwapCount(Viewport->GetWindow());

	// A hit-testing frame with a textured tile over the hit rectangle.
	Viewport->SetHitRect(30, 20, 4, 4);
	BYTE Hits[64];
	// Starts at -1, so a size that Unlock never writes cannot pass for a result.
	INT HitSize = -1;
	Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, Hits, &HitSize);
	FSceneNode S = Scene();
	Device->SetSceneNode(&S);
	FTestTexture Tex(0x999, FColor(0, 0, 0, 0));
	FTextureInfo& Info = Tex.Info;
	const DWORD Record = 0x4242;
	// The tile is drawn between PushHit and PopHit, which ties its hit to the four bytes of
	// Record; PopHit takes the same size.
	Device->PushHit((const BYTE*)&Record, 4);
	Device->DrawTile(&S, Info, 0, 0, 64, 48, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	Device->PopHit(4, 0);
	FTexCacheEntry* Held = Device->BoundTextures[0].Entry;
	ASSERT_NE(Held, nullptr);
	const INT Frames = Device->FrameCount;
	// As if last bound long ago: the recycling scan touches what a unit holds.
	Held->LastUsedFrame = 0;
	Clock.Advance(0.01);
	UnlockFrame(0);

	EXPECT_EQ(Platform::SwapCount(Viewport->GetWindow()), SwapsBefore) << "swapped";
	EXPECT_EQ(GetInteger(GL_RENDER_MODE), GL_RENDER) << "hit testing not ended";
	// Asserted rather than expected, because the bytes in Hits mean something only if a whole
	// record was written.
	ASSERT_EQ(HitSize, 4);
	EXPECT_EQ(std::memcmp(Hits, &Record, 4), 0);
	EXPECT_FALSE(IsEnabled(GL_CLIP_PLANE0));
	// The stamp equals the count from before Unlock, so the recycling scan runs before FrameCount
	// is raised.
	EXPECT_EQ(Held->LastUsedFrame, (DWORD)Frames) << "texture names not recycled";
	EXPECT_EQ(Device->FrameCount, Frames + 1);
	ASSERT_EQ(Clock.Sleeps().size(), 1u);
	EXPECT_NEAR(Clock.Sleeps()[0], 0.03, 1e-5);
}

TEST_F(FrameCycleTest, CheckGLErrorLogsOneErrorOnlyWithDebugBitOne)
{
	ASSERT_TRUE(InitDevice());
	ExpectGLErrors();

	Device->DebugBits = 0;
	UOpenGLRenderDevice::glEnable(0xFFFF);        // GL_INVALID_ENUM
	Device->CheckGLError(TEXT("quiet"));
	EXPECT_EQ(Log->CountContaining(TEXT("OpenGL Error")), 0);

	// The value 2 is bit 1, the one that turns the error log on; with 0 the same GL error left no
	// line.
	Device->DebugBits = 2;
	UOpenGLRenderDevice::glEnable(0xFFFF);
	Device->CheckGLError(TEXT("first"));
	EXPECT_TRUE(Log->Contains(TEXT("OpenGL Error: GL_INVALID_ENUM (first)"))) << LogDump();
	UOpenGLRenderDevice::glLineWidth(-1.0f);      // GL_INVALID_VALUE
	Device->CheckGLError(TEXT("second"));
	EXPECT_TRUE(Log->Contains(TEXT("OpenGL Error: GL_INVALID_VALUE (second)"))) << LogDump();
	Device->CheckGLError(TEXT("none"));
	// The check named "none" found no pending error and added no line, so the total stays at the
	// two provoked errors.
	EXPECT_EQ(Log->CountContaining(TEXT("OpenGL Error")), 2);
}

TEST_F(FrameCycleTest, UnlockReportsAnErrorWithTheBugText)
{
	ASSERT_TRUE(InitDevice());
	ExpectGLErrors();
	Device->DebugBits = 2;
	LockFrame();
	// Raised between Lock and Unlock, so the error is still pending when Unlock makes its own
	// check and supplies the text in brackets.
	UOpenGLRenderDevice::glEnable(0xFFFF);
	UnlockFrame();
	EXPECT_TRUE(Log->Contains(TEXT("OpenGL Error: GL_INVALID_ENUM (please report this bug)"))) << LogDump();
}

/*-----------------------------------------------------------------------------
	Frame-rate limiter (under the engine's test clock: nothing waits).
-----------------------------------------------------------------------------*/

struct LimitCase { INT Limit; DOUBLE FrameSeconds; DOUBLE ExpectedSleep; };

class FrameRateLimitTest : public FrameCycleTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FrameRateLimitTest, SleepsTheRestOfTheFrameTime)
{
	const LimitCase& C = GetParam();
	FTestClock Clock(100.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	Device->FrameRateLimit = C.Limit;

	// The first measured frame only sets the mark.
	LockFrame();
	UnlockFrame();
	Clock.ClearSleeps();

	for (int Frame = 0; Frame < 3; Frame++)
	{
		Clock.Advance(C.FrameSeconds);
		LockFrame();
		UnlockFrame();
	}
	// A row expecting 0 allows no sleep call at all; the others need one sleep in each of the
	// three frames.
	if (C.ExpectedSleep <= 0)
		EXPECT_TRUE(Clock.Sleeps().empty());
	else
	{
		ASSERT_EQ(Clock.Sleeps().size(), 3u);
		for (FLOAT S : Clock.Sleeps())
			EXPECT_NEAR(S, C.ExpectedSleep, 1e-5);
	}
}

// The sleep is 1 / Limit less the time already spent: limit 20 gives 0.05 - 0.01 = 0.04 s, and
// limit 50 gives 0.02 - 0.005 = 0.015 s. A frame of 0.06 s is already over 0.05, so nothing is
// left to sleep. Limit 19 marks the lower edge: limits below 20 act as off, like 0.
INSTANTIATE_TEST_SUITE_P(Limits, FrameRateLimitTest, ::testing::Values(
	LimitCase{ 0, 0.01, 0 },
	LimitCase{ 19, 0.01, 0 },
	LimitCase{ 20, 0.01, 0.04 },
	LimitCase{ 20, 0.06, 0 },
	LimitCase{ 50, 0.005, 0.015 }),
	[](const testing::TestParamInfo<LimitCase>& I)
	{
		// The frame time is part of the name because limit 20 occurs twice, as limit20_frame10ms
		// and limit20_frame60ms.
		return "limit" + std::to_string(I.param.Limit) + "_frame" + std::to_string((int)(I.param.FrameSeconds * 1000)) + "ms";
	});

TEST_F(FrameCycleTest, FrameRateLimiterWorksWithoutTheCycleCounter)
{
	FTestClock Clock(50.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	// Switches the timing to the slow clock; the result must match the cycle counter's: 1 / 25 -
	// 0.01 = 0.03 s.
	GTimestamp = 0;
	Device->FrameRateLimit = 25;
	LockFrame();
	UnlockFrame();
	Clock.ClearSleeps();
	Clock.Advance(0.01);
	LockFrame();
	UnlockFrame();
	ASSERT_EQ(Clock.Sleeps().size(), 1u);
	EXPECT_NEAR(Clock.Sleeps()[0], 0.03, 1e-5);
}

TEST_F(FrameCycleTest, FrameRateLimiterNeverSleepsLongerThanOneFrameWhenTheClockGoesBack)
{
	FTestClock Clock(100.0, 1e-9);
	ASSERT_TRUE(InitDevice());
	Device->FrameRateLimit = 25;
	LockFrame();
	UnlockFrame();
	Clock.ClearSleeps();
	// The mark lies ahead of the clock, as when the time source changes
	// between the cycle counter and the slow clock.
	for (UBOOL Timestamp : { 1, 0 })
	{
		// Elapsed time becomes negative here, and subtracting it from 0.04 would ask for a very
		// long sleep; the limiter must stop at one frame, 0.04 s. The cast comes before the shift
		// because shifting a 32-bit int by 32 is undefined. The mark is moved again on each pass,
		// since the previous frame has set it anew.
		Device->FrameRateMark = FTime::FromRaw(Device->FrameRateMark.v + ((SQWORD)1000 << 32));
		GTimestamp = Timestamp;
		LockFrame();
		UnlockFrame();
	}
	ASSERT_EQ(Clock.Sleeps().size(), 2u);
	for (FLOAT S : Clock.Sleeps())
		EXPECT_NEAR(S, 0.04, 1e-5);
}

/*-----------------------------------------------------------------------------
	Base state.
-----------------------------------------------------------------------------*/

TEST_F(FrameCycleTest, RestoreBaseStateReturnsToUnitZeroAndPlainProjection)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice());
	// The state built below needs a second texture unit, so a driver with one unit skips the test.
	if (Device->TMUnits < 2)
		GTEST_SKIP() << "one texture unit";
	LockFrame();
	Device->SetSceneNode(&Scene());
	// Unit 1 enabled with its coordinate array, the actor projection loaded.
	UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE1_ARB);
	UOpenGLRenderDevice::glEnable(GL_TEXTURE_2D);
	UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE0_ARB);
	UOpenGLRenderDevice::glClientActiveTextureARB(GL_TEXTURE1_ARB);
	UOpenGLRenderDevice::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	// Bit 0 stands for unit 0 and bit 1 for unit 1. The GL calls above bypass the device, so its
	// records are set by hand to agree with GL; otherwise RestoreBaseState would not know that
	// unit 1 has to be switched off.
	Device->TexUnitsEnabled = 3;
	Device->TexCoordArraysEnabled = 3;
	Device->LoadPerspective(1);

	StartTrace();
	Device->RestoreBaseState();
	StopTrace();
	// The scale by 1/64 belongs to the actor projection, so it must not be sent while the plain
	// one is restored.
	EXPECT_TRUE(TraceHas("glScalef(1, 1, 0.015625)") == false);
	EXPECT_EQ(Device->ActorDepthProjection, 0u);
	EXPECT_EQ(Device->TexUnitsEnabled, 1u);
	EXPECT_EQ(Device->TexCoordArraysEnabled, 1u);
	EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
	Audit("RestoreBaseState");

	// Nothing left to do: no calls.
	StartTrace();
	// The device's records now match the base state, so a second call must find nothing to change
	// and send no GL call at all.
	Device->RestoreBaseState();
	StopTrace();
	EXPECT_TRUE(Platform::TraceLines().empty());
	UnlockFrame();
}

} // namespace
