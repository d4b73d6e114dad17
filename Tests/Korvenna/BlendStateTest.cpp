/*=============================================================================
	BlendStateTest.cpp: the blend-state word, the GL calls ApplyBlendState
	sends for a change, and the pixels each word draws.
=============================================================================*/

#include "KorvennaFixture.h"
#include "StateAudit.h"

#include <cstdlib>

namespace
{

using D = UOpenGLRenderDevice;

/*-----------------------------------------------------------------------------
	Poly flags -> blend-state word.
-----------------------------------------------------------------------------*/

TEST(BlendStateWordTest, FromPolyFlags)
{
	const struct { DWORD Flags, State; } Cases[] = {
		{ 0x00000000, 0x80000000 },  // opaque: depth writes added
		{ 0x00000002, 0x80000002 },  // masked
		{ 0x00000004, 0x00000004 },  // translucent
		{ 0x00000006, 0x00000004 },  // translucent drops masked
		{ 0x00000040, 0x00000040 },  // modulated
		{ 0x00000042, 0x00000042 },  // modulated keeps masked
		{ 0x00000044, 0x00000044 },
		{ 0x80000004, 0x80000004 },  // the engine's depth write stays
		{ 0x80000042, 0x80000042 },
		{ 0x10000000, 0x90000000 },  // highlighted passes through
		{ 0x10000044, 0x10000044 },
		{ 0x00000001, 0x80000001 },  // invisible
		{ 0x40000802, 0x80000002 },  // bits outside the word are dropped
		{ 0x03000000, 0x80000000 },
		{ 0xFFFFFFFF, 0x90000045 },
	};
	for (const auto& C : Cases)
		EXPECT_EQ(D::BlendStateForPolyFlags(C.Flags), C.State) << std::hex << "flags 0x" << C.Flags;
}

/*-----------------------------------------------------------------------------
	Only differences are sent.
-----------------------------------------------------------------------------*/

struct FBlendChange
{
	DWORD Prev;
	DWORD SmoothBits;
	DWORD State;
	std::vector<std::string> Calls;
};

class BlendChangeTest : public KorvennaTest {};

TEST_F(BlendChangeTest, SendsOnlyTheChangedPieces)
{
	const std::string Enable = "glEnable(GL_BLEND)", Disable = "glDisable(GL_BLEND)";
	const std::string Translucent = "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)";
	const std::string Modulated = "glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR)";
	const std::string Premultiplied = "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)";
	const std::string Smooth = "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)";
	const std::string NoColour = "glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)";
	const std::string Colour = "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)";

	const FBlendChange Changes[] = {
		{ 0x80000000, 0, 0x80000004, { Enable, Translucent } },
		{ 0x80000000, 0, 0x00000004, { Enable, Translucent, "glDepthMask(GL_FALSE)" } },
		{ 0x00000004, 0, 0x00000040, { Modulated } },
		{ 0x00000004, 0, 0x80000000, { Disable, "glDepthMask(GL_TRUE)" } },
		{ 0x80000000, 0, 0x80000002, { "glEnable(GL_ALPHA_TEST)" } },
		{ 0x80000000, 2, 0x80000002, { Enable, Smooth, "glEnable(GL_ALPHA_TEST)" } },
		{ 0x80000002, 0, 0x00000004, { Enable, Translucent, "glDisable(GL_ALPHA_TEST)", "glDepthMask(GL_FALSE)" } },
		{ 0x80000000, 0, 0x80000001, { NoColour } },
		{ 0x80000001, 0, 0x80000000, { Colour } },
		{ 0x80000000, 0, 0x90000000, { Enable, Premultiplied } },
		{ 0x80000000, 0, 0x10000044, { Enable, Translucent, "glDepthMask(GL_FALSE)" } },
		{ 0x80000000, 0, 0x00000044, { Enable, Translucent, "glDepthMask(GL_FALSE)" } },
		{ 0x80000000, 0, 0x80000047, { Enable, Translucent, "glEnable(GL_ALPHA_TEST)", NoColour } },
		{ 0x00000040, 0, 0x90000000, { Premultiplied, "glDepthMask(GL_TRUE)" } },
		{ 0x00000004, 0, 0x00000004, {} },
		{ 0x80000000, 0, 0x80000000, {} },
	};

	ASSERT_TRUE(InitDevice()) << LogDump();
	for (const FBlendChange& C : Changes)
	{
		Device->ApplyBlendState(0x80000000);
		// Factors other than any a word asks for: each change below sends its own.
		Device->SetBlendFunc(GL_ONE, GL_ZERO);
		Device->SmoothMaskBits = C.SmoothBits;
		Device->ApplyBlendState(C.Prev);
		StartTrace();
		Device->ApplyBlendState(C.State);
		const std::vector<std::string> Got = StopTrace();
		EXPECT_EQ(Got, C.Calls) << std::hex << "0x" << C.Prev << " -> 0x" << C.State << " smooth " << C.SmoothBits;
		EXPECT_EQ(Device->CurrentBlendState, C.State);
		EXPECT_EQ(AuditDeviceState(Device), "") << std::hex << "0x" << C.Prev << " -> 0x" << C.State;
	}
	Device->ApplyBlendState(0x80000000);
	Device->SmoothMaskBits = 0;
}

// Blending turned off and on again with the same factors: the factors GL
// still holds are not sent again, other factors are.
TEST_F(BlendChangeTest, TheSameFactorsAreNotSentAgain)
{
	const struct { DWORD First, Between, Again; std::vector<std::string> Calls; } Cases[] = {
		{ 0x00000004, 0x80000000, 0x00000004, { "glEnable(GL_BLEND)", "glDepthMask(GL_FALSE)" } },
		{ 0x90000000, 0x80000002, 0x90000000, { "glEnable(GL_BLEND)", "glDisable(GL_ALPHA_TEST)" } },
		{ 0x00000040, 0x80000000, 0x00000004, { "glEnable(GL_BLEND)", "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)", "glDepthMask(GL_FALSE)" } },
		{ 0x00000004, 0x00000040, 0x00000004, { "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)" } },
	};
	ASSERT_TRUE(InitDevice()) << LogDump();
	for (const auto& C : Cases)
	{
		Device->ApplyBlendState(C.First);
		Device->ApplyBlendState(C.Between);
		StartTrace();
		Device->ApplyBlendState(C.Again);
		EXPECT_EQ(StopTrace(), C.Calls) << std::hex << "0x" << C.First << " -> 0x" << C.Between << " -> 0x" << C.Again;
		EXPECT_EQ(AuditDeviceState(Device), "");
	}
	Device->ApplyBlendState(0x80000000);
}

/*-----------------------------------------------------------------------------
	The pixels of each word.
-----------------------------------------------------------------------------*/

struct FBlendPixels
{
	const char* Name;
	DWORD SmoothBits;
	DWORD State;
	FColor Source;   // drawn over grey 128 with the white no-texture
	FColor Expected; // red, green, blue
};

class BlendPixelsTest : public KorvennaTest, public ::testing::WithParamInterface<FBlendPixels> {};

TEST_P(BlendPixelsTest, DrawsOverTheBackground)
{
	const FBlendPixels& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();

	// The recorded state is the reset state 0x80000000 here.
	D::glDisable(GL_DITHER);
	D::glClearColor(128 / 255.f, 128 / 255.f, 128 / 255.f, 1);
	D::glClearDepth(1);
	D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	Device->SmoothMaskBits = C.SmoothBits;
	Device->ApplyBlendState(C.State);
	// SetRes leaves the alpha ramp bound; draw with the white no-texture.
	if (Device->BoundTextures[0].KeyLow != 16)
		Device->SetNoTexture(0);

	D::glMatrixMode(GL_PROJECTION);
	D::glPushMatrix();
	D::glLoadIdentity();
	D::glMatrixMode(GL_MODELVIEW);
	D::glPushMatrix();
	D::glLoadIdentity();
	D::glColor4ub(C.Source.R, C.Source.G, C.Source.B, C.Source.A);
	D::glBegin(GL_QUADS);
	D::glTexCoord2f(0, 0); D::glVertex3f(-1, -1, 0);
	D::glTexCoord2f(1, 0); D::glVertex3f(1, -1, 0);
	D::glTexCoord2f(1, 1); D::glVertex3f(1, 1, 0);
	D::glTexCoord2f(0, 1); D::glVertex3f(-1, 1, 0);
	D::glEnd();
	D::glPopMatrix();
	D::glMatrixMode(GL_PROJECTION);
	D::glPopMatrix();
	D::glMatrixMode(GL_MODELVIEW);

	BYTE P[4] = {};
	GL<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels")(
		WindowX / 2, WindowY / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P);
	EXPECT_NEAR(P[0], C.Expected.R, 1);
	EXPECT_NEAR(P[1], C.Expected.G, 1);
	EXPECT_NEAR(P[2], C.Expected.B, 1);
	EXPECT_EQ(AuditDeviceState(Device), "");

	D::glEnable(GL_DITHER);
	Device->ApplyBlendState(0x80000000);
	Device->SmoothMaskBits = 0;
}

const FBlendPixels BlendPixelCases[] = {
	// source s = (128, 64, 0, 128), destination d = 128 grey
	{ "Opaque", 0, 0x80000000, FColor(128, 64, 0, 128), FColor(128, 64, 0) },
	// s + d (1 - s)
	{ "Translucent", 0, 0x00000004, FColor(128, 64, 0, 128), FColor(192, 160, 128) },
	// d s + s d
	{ "Modulated", 0, 0x00000040, FColor(128, 64, 0, 128), FColor(129, 64, 0) },
	{ "TranslucentBeatsModulated", 0, 0x00000044, FColor(128, 64, 0, 128), FColor(192, 160, 128) },
	// s + d (1 - a)
	{ "Premultiplied", 0, 0x90000000, FColor(128, 64, 0, 128), FColor(192, 128, 64) },
	{ "Invisible", 0, 0x80000001, FColor(128, 64, 0, 128), FColor(128, 128, 128) },
	// alpha test: 160/255 passes GL_GREATER 0.5, 100/255 does not
	{ "MaskedPasses", 0, 0x80000002, FColor(128, 64, 0, 160), FColor(128, 64, 0) },
	{ "MaskedRejects", 0, 0x80000002, FColor(128, 64, 0, 100), FColor(128, 128, 128) },
	// s a + d (1 - a)
	{ "SmoothMasked", 2, 0x80000002, FColor(128, 64, 0, 160), FColor(128, 88, 48) },
};

INSTANTIATE_TEST_SUITE_P(Words, BlendPixelsTest, ::testing::ValuesIn(BlendPixelCases),
	[](const ::testing::TestParamInfo<FBlendPixels>& I) { return std::string(I.param.Name); });

} // namespace
