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
	// PF_Occlude is added only when neither PF_Translucent nor PF_Modulated is set, and
	// PF_Translucent removes PF_Masked. In the ~0u row translucent drops masked, and PF_Occlude is
	// in the result only because the input already carried it.
	const struct { FPolyFlagWord Flags, State; } Cases[] = {
		{ 0, PF_Occlude },  // opaque: depth writes added
		{ PF_Masked, PF_Masked | PF_Occlude },  // masked
		{ PF_Translucent, PF_Translucent },  // translucent
		{ PF_Masked | PF_Translucent, PF_Translucent },  // translucent drops masked
		{ PF_Modulated, PF_Modulated },  // modulated
		{ PF_Masked | PF_Modulated, PF_Masked | PF_Modulated },  // modulated keeps masked
		{ PF_Translucent | PF_Modulated, PF_Translucent | PF_Modulated },
		{ PF_Translucent | PF_Occlude, PF_Translucent | PF_Occlude },  // the engine's depth write stays
		{ PF_Masked | PF_Modulated | PF_Occlude, PF_Masked | PF_Modulated | PF_Occlude },
		{ PF_Highlighted, PF_Highlighted | PF_Occlude },  // highlighted passes through
		{ PF_Translucent | PF_Modulated | PF_Highlighted, PF_Translucent | PF_Modulated | PF_Highlighted },
		{ PF_Invisible, PF_Invisible | PF_Occlude },  // invisible
		{ PF_Masked | PF_NoSmooth | PF_RenderFog, PF_Masked | PF_Occlude },  // bits outside the word are dropped
		{ UOpenGLRenderDevice::UPLOAD_16BitRequest | PF_Selected, PF_Occlude },
		{ ~0u, PF_Invisible | PF_Translucent | PF_Modulated | PF_Highlighted | PF_Occlude },
	};
	for (const auto& C : Cases)
		EXPECT_EQ(D::BlendStateForPolyFlags(C.Flags), C.State) << std::hex << "flags 0x" << C.Flags;
}

/*-----------------------------------------------------------------------------
	Only differences are sent.
-----------------------------------------------------------------------------*/

struct FBlendChange
{
	FPolyFlagWord Prev;
	// Copied to SmoothMaskBits before either word is applied. With 2 a masked word blends by
	// source alpha as well as alpha testing; with 0 it only alpha tests.
	FPolyFlagWord SmoothBits;
	FPolyFlagWord State;
	// The exact calls in the order they are sent; an empty list means the change must send
	// nothing.
	std::vector<std::string> Calls;
};

class BlendChangeTest : public KorvennaTest {};

// Each row brings the device to Prev untraced, then records only the step from Prev to State, so
// the list holds the difference between the two words.
TEST_F(BlendChangeTest, SendsOnlyTheChangedPieces)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// These strings are compared whole with the trace lines, so spelling and spacing must match
	// the trace's own format.
	const std::string Enable = "glEnable(GL_BLEND)", Disable = "glDisable(GL_BLEND)";
	const std::string Translucent = "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)";
	const std::string Modulated = "glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR)";
	const std::string Premultiplied = "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)";
	const std::string Smooth = "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)";
	const std::string NoColour = "glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)";
	const std::string Colour = "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)";

	// Blend enable comes first, then factors, alpha test, and last the depth or colour mask.
	// Translucent to PF_Occlude sends no factors because blending goes off. Where several blend
	// bits are set, translucent wins. The row with both PF_Masked and PF_Translucent still turns
	// the alpha test on: masked is dropped when the word is made from poly flags, not when it is
	// applied.
	const FBlendChange Changes[] = {
		{ PF_Occlude, 0, PF_Translucent | PF_Occlude, { Enable, Translucent } },
		{ PF_Occlude, 0, PF_Translucent, { Enable, Translucent, "glDepthMask(GL_FALSE)" } },
		{ PF_Translucent, 0, PF_Modulated, { Modulated } },
		{ PF_Translucent, 0, PF_Occlude, { Disable, "glDepthMask(GL_TRUE)" } },
		{ PF_Occlude, 0, PF_Masked | PF_Occlude, { "glEnable(GL_ALPHA_TEST)" } },
		{ PF_Occlude, 2, PF_Masked | PF_Occlude, { Enable, Smooth, "glEnable(GL_ALPHA_TEST)" } },
		{ PF_Masked | PF_Occlude, 0, PF_Translucent, { Enable, Translucent, "glDisable(GL_ALPHA_TEST)", "glDepthMask(GL_FALSE)" } },
		{ PF_Occlude, 0, PF_Invisible | PF_Occlude, { NoColour } },
		{ PF_Invisible | PF_Occlude, 0, PF_Occlude, { Colour } },
		{ PF_Occlude, 0, PF_Highlighted | PF_Occlude, { Enable, Premultiplied } },
		{ PF_Occlude, 0, PF_Translucent | PF_Modulated | PF_Highlighted, { Enable, Translucent, "glDepthMask(GL_FALSE)" } },
		{ PF_Occlude, 0, PF_Translucent | PF_Modulated, { Enable, Translucent, "glDepthMask(GL_FALSE)" } },
		{ PF_Occlude, 0, PF_Invisible | PF_Masked | PF_Translucent | PF_Modulated | PF_Occlude, { Enable, Translucent, "glEnable(GL_ALPHA_TEST)", NoColour } },
		{ PF_Modulated, 0, PF_Highlighted | PF_Occlude, { Premultiplied, "glDepthMask(GL_TRUE)" } },
		{ PF_Translucent, 0, PF_Translucent, {} },
		{ PF_Occlude, 0, PF_Occlude, {} },
	};

	ASSERT_TRUE(InitDevice()) << LogDump();
	for (const FBlendChange& C : Changes)
	{
		// Passing through opaque keeps rows independent. The smooth row ends in PF_Masked |
		// PF_Occlude with blending on, and the next row starts from that same word with smooth
		// bits 0 and expects glEnable(GL_BLEND); without this step the word could look unchanged
		// and leave blending on.
		Device->ApplyBlendState(PF_Occlude);
		// Factors other than any a word asks for: each change below sends its own.
		Device->SetBlendFunc(GL_ONE, GL_ZERO);
		// Changed while the device is opaque, so that Prev and State are both applied under the
		// row's own value.
		Device->SmoothMaskBits = C.SmoothBits;
		Device->ApplyBlendState(C.Prev);
		StartTrace();
		Device->ApplyBlendState(C.State);
		// The trace ends before the checks, so no GL call made by the audit can enter the list.
		const std::vector<std::string> Got = StopTrace();
		EXPECT_EQ(Got, C.Calls) << std::hex << "0x" << C.Prev << " -> 0x" << C.State << " smooth " << C.SmoothBits;
		EXPECT_EQ(Device->CurrentBlendState, C.State);
		EXPECT_EQ(AuditDeviceState(Device), "") << std::hex << "0x" << C.Prev << " -> 0x" << C.State;
	}
	// The opaque word goes first, so no masked state set up under the old smooth bits is still in
	// force when they are cleared.
	Device->ApplyBlendState(PF_Occlude);
	Device->SmoothMaskBits = 0;
}

// Blending turned off and on again with the same factors: the factors GL
// still holds are not sent again, other factors are.
TEST_F(BlendChangeTest, TheSameFactorsAreNotSentAgain)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// In the third row modulated leaves its factors in GL and opaque only turns blending off, so
	// translucent must send its own. In the last row blending stays on and depth writes stay off
	// throughout, which leaves the factors as the only difference. The masked word in the second
	// row needs smooth bits of 0, or it would send factors of its own.
	const struct { FPolyFlagWord First, Between, Again; std::vector<std::string> Calls; } Cases[] = {
		{ PF_Translucent, PF_Occlude, PF_Translucent, { "glEnable(GL_BLEND)", "glDepthMask(GL_FALSE)" } },
		{ PF_Highlighted | PF_Occlude, PF_Masked | PF_Occlude, PF_Highlighted | PF_Occlude, { "glEnable(GL_BLEND)", "glDisable(GL_ALPHA_TEST)" } },
		{ PF_Modulated, PF_Occlude, PF_Translucent, { "glEnable(GL_BLEND)", "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)", "glDepthMask(GL_FALSE)" } },
		{ PF_Translucent, PF_Modulated, PF_Translucent, { "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR)" } },
	};
	ASSERT_TRUE(InitDevice()) << LogDump();
	for (const auto& C : Cases)
	{
		// Rows need no reset between them: First sets the factors that matter, whatever the row
		// before left behind.
		Device->ApplyBlendState(C.First);
		Device->ApplyBlendState(C.Between);
		StartTrace();
		Device->ApplyBlendState(C.Again);
		EXPECT_EQ(StopTrace(), C.Calls) << std::hex << "0x" << C.First << " -> 0x" << C.Between << " -> 0x" << C.Again;
		EXPECT_EQ(AuditDeviceState(Device), "");
	}
	Device->ApplyBlendState(PF_Occlude);
}

/*-----------------------------------------------------------------------------
	The pixels of each word.
-----------------------------------------------------------------------------*/

struct FBlendPixels
{
	// Becomes part of the test's name, so it must be unique in the table and made of characters
	// GoogleTest accepts there.
	const char* Name;
	FPolyFlagWord SmoothBits;
	FPolyFlagWord State;
	FColor Source;   // drawn over grey 128 with the white no-texture
	FColor Expected; // red, green, blue
};

class BlendPixelsTest : public KorvennaTest, public ::testing::WithParamInterface<FBlendPixels> {};

// Draws one quad over the whole view under the word being tested and reads back the centre pixel,
// so the result depends on source colour, background and blend state alone.
TEST_P(BlendPixelsTest, DrawsOverTheBackground)
{
	const FBlendPixels& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();

	// The recorded state is the reset state PF_Occlude here.
	D::glDisable(GL_DITHER);
	// Dividing by 255 makes the clear land on 128 in an 8-bit channel, the destination value the
	// expected colours are worked out from.
	D::glClearColor(128 / 255.f, 128 / 255.f, 128 / 255.f, 1);
	D::glClearDepth(1);
	// Must come before the word is applied: glClear obeys the colour and depth masks, so an
	// invisible word would keep the grey out and a translucent one would keep the old depth.
	D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// Set before ApplyBlendState, which picks the masked word's blending from it.
	Device->SmoothMaskBits = C.SmoothBits;
	Device->ApplyBlendState(C.State);
	// SetRes leaves the alpha ramp bound; draw with the white no-texture.
	if (Device->BoundTextures[0].KeyLow != 16)
		Device->SetNoTexture(0);

	// With both matrices at identity the corners at -1 and 1 fill the viewport. The old matrices
	// are pushed here and popped after the quad, because the device goes on using them.
	D::glMatrixMode(GL_PROJECTION);
	D::glPushMatrix();
	D::glLoadIdentity();
	D::glMatrixMode(GL_MODELVIEW);
	D::glPushMatrix();
	D::glLoadIdentity();
	// The white texture leaves this colour unchanged, so its alpha is also what the alpha test and
	// the alpha factors see.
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
	GL<void (APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels")(
		WindowX / 2, WindowY / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P);
	// One step of tolerance covers rounding: modulated red is 2 * 128 * 128 / 255 = 128.5, which
	// may be stored as 128 or 129. The alpha read back is not compared.
	EXPECT_NEAR(P[0], C.Expected.R, 1);
	EXPECT_NEAR(P[1], C.Expected.G, 1);
	EXPECT_NEAR(P[2], C.Expected.B, 1);
	EXPECT_EQ(AuditDeviceState(Device), "");

	D::glEnable(GL_DITHER);
	Device->ApplyBlendState(PF_Occlude);
	Device->SmoothMaskBits = 0;
}

// Worked for SmoothMasked: a = 160 / 255 = 0.627, so green is 64 * 0.627 + 128 * 0.373 = 88 and
// blue is 0 + 48. For Premultiplied the source is not scaled again: a = 0.502 gives green 64 + 128
// * 0.498 = 128.
const FBlendPixels BlendPixelCases[] = {
	// source s = (128, 64, 0, 128), destination d = 128 grey
	{ "Opaque", 0, PF_Occlude, FColor(128, 64, 0, 128), FColor(128, 64, 0) },
	// s + d (1 - s)
	{ "Translucent", 0, PF_Translucent, FColor(128, 64, 0, 128), FColor(192, 160, 128) },
	// d s + s d
	{ "Modulated", 0, PF_Modulated, FColor(128, 64, 0, 128), FColor(129, 64, 0) },
	{ "TranslucentBeatsModulated", 0, PF_Translucent | PF_Modulated, FColor(128, 64, 0, 128), FColor(192, 160, 128) },
	// s + d (1 - a)
	{ "Premultiplied", 0, PF_Highlighted | PF_Occlude, FColor(128, 64, 0, 128), FColor(192, 128, 64) },
	{ "Invisible", 0, PF_Invisible | PF_Occlude, FColor(128, 64, 0, 128), FColor(128, 128, 128) },
	// alpha test: 160/255 passes GL_GREATER 0.5, 100/255 does not
	{ "MaskedPasses", 0, PF_Masked | PF_Occlude, FColor(128, 64, 0, 160), FColor(128, 64, 0) },
	{ "MaskedRejects", 0, PF_Masked | PF_Occlude, FColor(128, 64, 0, 100), FColor(128, 128, 128) },
	// s a + d (1 - a)
	{ "SmoothMasked", 2, PF_Masked | PF_Occlude, FColor(128, 64, 0, 160), FColor(128, 88, 48) },
};

// The lambda names each instance after its row, so a failure shows Opaque or MaskedRejects instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Words, BlendPixelsTest, ::testing::ValuesIn(BlendPixelCases),
	[](const ::testing::TestParamInfo<FBlendPixels>& I) { return std::string(I.param.Name); });

} // namespace
