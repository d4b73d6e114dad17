/*=============================================================================
	TexEnvTest.cpp: unit-mode words drawn on two units, the calls SetTexEnv
	sends, the unit resets and the built-in textures.
=============================================================================*/

#include "KorvennaFixture.h"
#include "StateAudit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using D = UOpenGLRenderDevice;

// Colour as fractions of one in double precision. Components may pass 1 while an expected value is
// worked out; the caller clamps them where GL would.
struct FRGBA { double R, G, B, A; };

FRGBA Norm(FColor C) { return { C.R / 255.0, C.G / 255.0, C.B / 255.0, C.A / 255.0 }; }

// A full-viewport quad with the primary colour and both units' coordinates.
void DrawQuad(FColor Primary)
{
	// Identity matrices on both stacks make the vertices clip coordinates, so corners at -1 and 1
	// span the viewport whatever view the device has loaded. The pushes keep the device's own
	// matrices for the pops below.
	D::glMatrixMode(GL_PROJECTION);
	D::glPushMatrix();
	D::glLoadIdentity();
	D::glMatrixMode(GL_MODELVIEW);
	D::glPushMatrix();
	D::glLoadIdentity();
	D::glColor4ub(Primary.R, Primary.G, Primary.B, Primary.A);
	const float V[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
	D::glBegin(GL_QUADS);
	for (const auto& P : V)
	{
		// Maps a corner from -1..1 to 0..1: the corner (-1, 1) gets S = 0, T = 1.
		const float S = (P[0] + 1) / 2, T = (P[1] + 1) / 2;
		// Colour and coordinates are current state that glVertex3f latches, so they have to be set
		// before the vertex.
		D::glMultiTexCoord2fARB(GL_TEXTURE0_ARB, S, T);
		D::glMultiTexCoord2fARB(GL_TEXTURE1_ARB, S, T);
		D::glVertex3f(P[0], P[1], 0);
	}
	D::glEnd();
	D::glPopMatrix();
	D::glMatrixMode(GL_PROJECTION);
	D::glPopMatrix();
	// Leaves the modelview stack selected, whatever the matrix mode was on entry.
	D::glMatrixMode(GL_MODELVIEW);
}

// Makes a one-texel texture of colour C and leaves it bound on whichever unit is active, so the
// caller selects the unit first. The calls go straight to GL and bypass the device's BoundTextures
// record; the caller deletes the name and puts the device's binding back.
GLuint SolidTexture(FColor C)
{
	GLuint Name = 0;
	D::glGenTextures(1, &Name);
	D::glBindTexture(GL_TEXTURE_2D, Name);
	D::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	D::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	// Written out in the order GL_RGBA reads, so the memory layout of FColor does not matter.
	const BYTE Texel[4] = { C.R, C.G, C.B, C.A };
	D::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texel);
	return Name;
}

// Reads the one pixel at X, Y, counted from the lower left corner, into the four bytes at P. The
// position is the caller's choice and need not be the centre.
void ReadCentre(INT X, INT Y, BYTE* P)
{
	auto Read = (void (APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))Platform::DriverProcAddress("glReadPixels");
	Read(X, Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P);
}

/*-----------------------------------------------------------------------------
	Modes drawn on two units.
-----------------------------------------------------------------------------*/

const FColor Tex0(204, 153, 102, 255);
// Alpha is well away from 0 and 1, here and in Primary, so a mode that takes its factor from the
// wrong alpha gives a visibly different colour. Tex0 is opaque, which makes the alpha after unit 0
// equal to Primary's, 128 / 255.
const FColor Tex1(102, 51, 153, 64);
const FColor Primary(255, 128, 64, 128);

// Fixed-function stages clamp their result to 0..1, and the expected values must do the same.
double Clamp01(double V) { return V < 0 ? 0 : V > 1 ? 1 : V; }

// One row of the drawing test: the driver and setting to run with, the words given to the two
// units, and a function for the colour that must come out.
struct FModeCase
{
	const char* Name;
	const char* Driver;
	UBOOL OneXBlending;
	DWORD Mode0, Mode1;
	// The combine arithmetic: previous stage p after unit 0, texture t of unit 1, primary c.
	std::function<FRGBA(FRGBA p, FRGBA t, FRGBA c)> Unit1;
	// Used for the expected value alone: it tells the test that Mode0 doubles the colour. It has
	// to agree with Mode0, since nothing derives it from there.
	bool Unit0Doubled;
	// The mode unit 1 held before Mode1, as an earlier pass leaves it: the
	// values the two share are not sent again.
	DWORD Before1 = 0;
};

class TexEnvModeTest : public KorvennaTest, public ::testing::WithParamInterface<FModeCase>
{
protected:
	// The driver has to be chosen in the constructor, before the test body calls InitDevice.
	TexEnvModeTest() { Driver = GetParam().Driver; }
};

// Draws one quad through both units and compares the middle pixel with the same arithmetic done in
// doubles. The textures are bound behind the device's back, so the test ends by restoring the
// bindings and auditing the state.
TEST_P(TexEnvModeTest, DrawsWhatTheArithmeticPromises)
{
	const FModeCase& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();
	// OneXBlending applied as the engine changes it: at the next Lock.
	SetConfig(TEXT("OneXBlending"), C.OneXBlending ? TEXT("True") : TEXT("False"));
	LockFrame();

	// Dithering could shift a channel by a step and blur the comparison.
	D::glDisable(GL_DITHER);
	D::glClearColor(0, 0, 0, 1);
	D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// Relies on unit 0 being the active unit here; T1 is made after the switch to unit 1.
	const GLuint T0 = SolidTexture(Tex0);
	D::glActiveTextureARB(GL_TEXTURE1_ARB);
	const GLuint T1 = SolidTexture(Tex1);
	D::glEnable(GL_TEXTURE_2D);
	if (C.Before1)
		Device->SetTexEnv(1, C.Before1);
	// SetTexEnv does not select the unit itself: its calls reach the active unit, and the number
	// names the record to update. Hence the glActiveTextureARB before each use.
	Device->SetTexEnv(1, C.Mode1);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	Device->SetTexEnv(0, C.Mode0);

	DrawQuad(Primary);

	BYTE P[4] = {};
	ReadCentre(WindowX / 2, WindowY / 2, P);

	const FRGBA t0 = Norm(Tex0), t1 = Norm(Tex1), c = Norm(Primary);
	const double k = C.Unit0Doubled ? 2 : 1;
	// The first stage is clamped before unit 1 sees it. With unit 0 doubled, red is 2 * 0.8 * 1 =
	// 1.6, cut to 1, and unit 1 then gives 2 * 1 * 0.4 = 0.8, or 204. Without the clamp the result
	// would be 1.28 and saturate to 255. Alpha is not doubled.
	const FRGBA p = { Clamp01(k * t0.R * c.R), Clamp01(k * t0.G * c.G), Clamp01(k * t0.B * c.B), t0.A * c.A };
	const FRGBA Want = C.Unit1(p, t1, c);
	// A tolerance of 2 in 255 leaves room for rounding in the two stages. The alpha channel is not
	// compared.
	EXPECT_NEAR(P[0], Clamp01(Want.R) * 255, 2) << "red";
	EXPECT_NEAR(P[1], Clamp01(Want.G) * 255, 2) << "green";
	EXPECT_NEAR(P[2], Clamp01(Want.B) * 255, 2) << "blue";

	// Back to the device's state between operations.
	D::glActiveTextureARB(GL_TEXTURE1_ARB);
	// Must come while unit 1 is still active; after the switch below it would turn off unit 0
	// instead.
	D::glDisable(GL_TEXTURE_2D);
	D::glDeleteTextures(1, &T1);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	D::glDeleteTextures(1, &T0);
	// Deleting a bound texture drops GL's binding to 0, so unit 0 is given a texture the device
	// knows again.
	Device->SetNoTexture(0);
	D::glEnable(GL_DITHER);
	// Unit 1's recorded mode is checked against what GL holds.
	EXPECT_EQ(Device->TexUnitModes[1], C.Mode1);
	EXPECT_EQ(AuditDeviceState(Device), "");
	UnlockFrame();
}

// The scale of two applies to the colour and leaves alpha alone. Red after a plain unit 0 is 0.8,
// so 2 * 0.8 * 0.4 = 0.64, about 163; Modulate1x gives 0.32, about 82.
const auto Modulate2x = [](FRGBA p, FRGBA t, FRGBA) { return FRGBA{ 2 * p.R * t.R, 2 * p.G * t.G, 2 * p.B * t.B, p.A * t.A }; };
const auto Modulate1x = [](FRGBA p, FRGBA t, FRGBA) { return FRGBA{ p.R * t.R, p.G * t.G, p.B * t.B, p.A * t.A }; };
// Texture and primary colour mixed by the previous stage's alpha.
const auto Interpolate = [](FRGBA p, FRGBA t, FRGBA c)
{
	// Red: 0.4 * 0.502 + 1 * 0.498 = 0.699, about 178.
	return FRGBA{ t.R * p.A + c.R * (1 - p.A), t.G * p.A + c.G * (1 - p.A), t.B * p.A + c.B * (1 - p.A), t.A };
};
// Previous times one minus texture alpha, plus texture.
const auto PremultipliedAdd = [](FRGBA p, FRGBA t, FRGBA)
{
	// Green: 0.301 * (1 - 0.251) + 0.2 = 0.426, about 109. The texture is added unscaled, as its
	// colour is taken to hold its alpha already.
	return FRGBA{ p.R * (1 - t.A) + t.R, p.G * (1 - t.A) + t.G, p.B * (1 - t.A) + t.B, p.A };
};

// OneXBlending turns the doubling of plain modulation off, and PF_RenderFog brings it back. The
// rows with a Before1 go through a mode change, where a value wrongly held to be already set would
// show as a wrong colour.
const FModeCase ModeCases[] = {
	{ "ModulateUnit1Doubled", "mesa", 0, PF_Modulated, PF_Modulated, Modulate2x, false },
	{ "ModulateUnit1OneX", "mesa", 1, PF_Modulated, PF_Modulated, Modulate1x, false },
	{ "ModulateForcedDoubleOneX", "mesa", 1, PF_Modulated, PF_Modulated | PF_RenderFog, Modulate2x, false },
	{ "ModulateUnit0ForcedDouble", "mesa", 0, PF_Modulated | PF_RenderFog, PF_Modulated, Modulate2x, true },
	{ "Interpolate", "mesa", 0, PF_Modulated, UOpenGLRenderDevice::TEXENV_Interpolate, Interpolate, false },
	{ "PremultipliedAddATI", "mesa", 0, PF_Modulated, PF_Highlighted, PremultipliedAdd, false },
	{ "PremultipliedAddNV", "mesa,-GL_ATI_texture_env_combine3", 0, PF_Modulated, PF_Highlighted, PremultipliedAdd, false },
	// Nothing sent: unit 1 keeps GL's default GL_MODULATE.
	{ "NoModeKeepsTheUnit", "mesa", 0, PF_Modulated, 0, Modulate1x, false },
	{ "ModulateWithoutCombine", "mesa,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine", 1, PF_Modulated, PF_Modulated, Modulate1x, false },
	{ "ModulateAfterInterpolate", "mesa", 0, PF_Modulated, PF_Modulated, Modulate2x, false, D::TEXENV_Interpolate },
	{ "InterpolateAfterModulate", "mesa", 0, PF_Modulated, D::TEXENV_Interpolate, Interpolate, false, PF_Modulated },
	{ "PremultipliedAddAfterInterpolate", "mesa", 0, PF_Modulated, PF_Highlighted, PremultipliedAdd, false, D::TEXENV_Interpolate },
	{ "PremultipliedAddNVAfterModulate", "mesa,-GL_ATI_texture_env_combine3", 0, PF_Modulated, PF_Highlighted, PremultipliedAdd, false, PF_Modulated },
	{ "ModulateOneXAfterInterpolate", "mesa", 1, PF_Modulated, PF_Modulated, Modulate1x, false, D::TEXENV_Interpolate },
};

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Modes, TexEnvModeTest, ::testing::ValuesIn(ModeCases),
	[](const ::testing::TestParamInfo<FModeCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Calls sent.
-----------------------------------------------------------------------------*/

class TexEnvCallsTest : public KorvennaTest {};

// Without the alpha ramp, SetRes leaves the no-texture bound on unit 0.
class NoTextureTest : public KorvennaTest
{
protected:
	NoTextureTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nUseDetailAlpha=False\n"; }
};

// One row of the call count test. Calls is the number of GL calls Mode takes when nothing is known
// of the unit, not the number a change from Before would need.
struct FCallsCase
{
	const char* Name;
	UBOOL OneXBlending;
	DWORD Before;   // the mode unit 1 held: every value the new mode needs differs
	DWORD Mode;
	size_t Calls;
};

class TexEnvCallsModeTest : public KorvennaTest, public ::testing::WithParamInterface<FCallsCase> {};

// Before puts differing values into GL, then the record of them is dropped while GL keeps them. A
// value that SetTexEnv failed to send would therefore still be the old one, and the audit would
// find it even if the count happened to match.
TEST_P(TexEnvCallsModeTest, SendsTheEnvironmentOfTheMode)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FCallsCase& C = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();
	SetConfig(TEXT("OneXBlending"), C.OneXBlending ? TEXT("True") : TEXT("False"));
	LockFrame();
	D::glActiveTextureARB(GL_TEXTURE1_ARB);
	Device->SetTexEnv(1, C.Before);
	// Nothing known of what was sent: the whole environment goes.
	Device->ForgetUnitEnv();
	// Started after the setup so that the count holds the calls of this one SetTexEnv.
	StartTrace();
	Device->SetTexEnv(1, C.Mode);
	StopTrace();
	EXPECT_EQ(Platform::TraceLines().size(), C.Calls) << ::testing::PrintToString(Platform::TraceLines());
	EXPECT_EQ(Device->TexUnitModes[1], C.Mode);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	// The audit checks every value of the environment the mode stands for.
	EXPECT_EQ(AuditDeviceState(Device), "");
	UnlockFrame();
}

// Plain modulation is a single environment mode. Doubling needs GL_RGB_SCALE_EXT, which belongs to
// the combine environment, so its operations and sources go along and the count rises to 9.
INSTANTIATE_TEST_SUITE_P(Modes, TexEnvCallsModeTest, ::testing::Values(
	FCallsCase{ "ModulateDoubled", 0, UOpenGLRenderDevice::TEXENV_Interpolate, PF_Modulated, 9 },
	FCallsCase{ "ModulateOneX", 1, PF_Highlighted, PF_Modulated, 1 },
	FCallsCase{ "ModulateForcedDouble", 1, PF_Highlighted, PF_Modulated | PF_RenderFog, 9 },
	FCallsCase{ "Interpolate", 0, PF_Highlighted, UOpenGLRenderDevice::TEXENV_Interpolate, 10 },
	FCallsCase{ "PremultipliedAdd", 0, UOpenGLRenderDevice::TEXENV_Interpolate, PF_Highlighted, 10 },
	// A word without a mode only changes the record.
	FCallsCase{ "NoMode", 0, PF_Modulated, 0, 0 }),
	[](const ::testing::TestParamInfo<FCallsCase>& I) { return std::string(I.param.Name); });

TEST_F(TexEnvCallsTest, PremultipliedAddUsesTheATICombine)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	D::glActiveTextureARB(GL_TEXTURE1_ARB);
	Device->SetTexEnv(1, PF_Highlighted);
	GLint Mode = 0;
	// Asks the driver what unit 1 really holds. Mode starts at 0, so a query that writes nothing
	// fails the comparison.
	GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, &Mode);
	EXPECT_EQ(Mode, GL_MODULATE_ADD_ATI);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	EXPECT_EQ(AuditDeviceState(Device), "");
}

class TexEnvNVTest : public KorvennaTest
{
protected:
	TexEnvNVTest() { Driver = "mesa,-GL_ATI_texture_env_combine3"; }
};

// The same blend as with the ATI extension, built from the combine4 form, which adds two products:
// previous * (1 - alpha) + texture * 1.
TEST_F(TexEnvNVTest, PremultipliedAddUsesCombine4WithoutATI)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	D::glActiveTextureARB(GL_TEXTURE1_ARB);
	Device->ForgetUnitEnv();
	StartTrace();
	Device->SetTexEnv(1, PF_Highlighted);
	StopTrace();
	// Source 3 is sent as well: one, whatever the driver starts it at.
	EXPECT_EQ(Platform::TraceLines().size(), 16u);
	// The factor of one is made by inverting a source of zero, hence the one-minus operand.
	EXPECT_TRUE(TraceHas("glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND3_RGB_NV, GL_ONE_MINUS_SRC_COLOR)")) << ::testing::PrintToString(Platform::TraceLines());
	GLint Mode = 0;
	GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Mode);
	EXPECT_EQ(Mode, GL_COMBINE4_NV);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	EXPECT_EQ(AuditDeviceState(Device), "");
}

TEST_F(TexEnvCallsTest, ResetLeavesUnitZeroModulatingAndForcesTheOthers)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	// Writes the record alone, with no GL call, so that the reset has something to change on units
	// 1 to 3.
	for (int u = 0; u < 4; u++)
		Device->TexUnitModes[u] = PF_Modulated;
	StartTrace();
	Device->ResetTexUnitModes();
	const std::vector<std::string> Lines = StopTrace();
	ASSERT_EQ(Lines.size(), 2u);
	// rfind with position 0 tests for a prefix; the part of the text after it is left open.
	EXPECT_EQ(Lines[0].rfind("glActiveTextureARB(GL_TEXTURE0", 0), 0u) << Lines[0];
	EXPECT_EQ(Lines[1].rfind("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, ", 0), 0u) << Lines[1];
	EXPECT_EQ(Device->TexUnitModes[0], (DWORD)PF_Modulated);
	// Zero differs from the PF_Modulated put in above, so the old word is no longer on record for
	// these units.
	for (int u = 1; u < 4; u++)
		EXPECT_EQ(Device->TexUnitModes[u], 0u);
	EXPECT_EQ(AuditDeviceState(Device), "");
}

TEST_F(TexEnvCallsTest, CombineSourcesOnEveryUnit)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	Device->ForgetUnitEnv();
	StartTrace();
	Device->InitCombineSources(3);
	StopTrace();
	// Three units at four values each. The selections below number one more than the units.
	EXPECT_EQ(TraceCountPrefix("glTexEnvi(GL_TEXTURE_ENV, "), 12);
	EXPECT_EQ(TraceCountPrefix("glActiveTextureARB("), 4);
	auto Active = GL<void (APIENTRY*)(GLenum)>("glActiveTexture");
	auto GetEnv = GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexEnviv");
	for (int u = 0; u < 3; u++)
	{
		Active(GL_TEXTURE0_ARB + u);
		GLint V = 0;
		GetEnv(GL_TEXTURE_ENV, GL_SOURCE2_RGB_EXT, &V);
		EXPECT_EQ(V, GL_PREVIOUS_EXT) << "unit " << u;
		GetEnv(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_EXT, &V);
		EXPECT_EQ(V, GL_PREVIOUS_EXT) << "unit " << u;
	}
	Active(GL_TEXTURE0_ARB);
	EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
}

// From the state a multi-texture pass leaves, a mode sends only the values
// that differ from those last sent on the unit.
TEST_F(TexEnvCallsTest, OnlyTheValuesThatDifferAreSent)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// Calls is compared whole, so both the set of calls and their order are fixed.
	const struct { const char* Name; DWORD First, Then; std::vector<std::string> Calls; } Cases[] = {
		{ "ModulateAfterInterpolate", D::TEXENV_Interpolate, PF_Modulated, {
			"glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, GL_MODULATE)",
			"glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_EXT, GL_MODULATE)",
			"glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_EXT, GL_PREVIOUS_EXT)",
			"glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_EXT, 2)" } },
		// Operand 2 still holds the alpha the case before sent.
		{ "InterpolateAfterModulate", PF_Modulated, D::TEXENV_Interpolate, {
			"glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, GL_INTERPOLATE_EXT)",
			"glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_EXT, GL_REPLACE)",
			"glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_EXT, GL_PRIMARY_COLOR_EXT)",
			"glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_EXT, 1)" } },
		// Another word standing for the same environment sends nothing.
		{ "ForcedDoubleAfterModulate", PF_Modulated, PF_Modulated | PF_RenderFog, {} },
		{ "ModulateAfterAWordWithoutMode", 0, PF_Modulated, {} },
	};
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_GE(Device->TMUnits, 2);
	DirtyState();
	// The cases share one device and its record of sent values, so their order matters: the second
	// row expects no operand 2 call because the first row already sent it.
	for (const auto& C : Cases)
	{
		D::glActiveTextureARB(GL_TEXTURE1_ARB);
		// Gives each case the same start. For the row whose First is 0, this sends the modulate
		// values, the 0 then changes the record only, and going back to PF_Modulated finds them in
		// place and sends nothing.
		Device->SetTexEnv(1, PF_Modulated);
		Device->SetTexEnv(1, C.First);
		StartTrace();
		Device->SetTexEnv(1, C.Then);
		EXPECT_EQ(StopTrace(), C.Calls) << C.Name;
		D::glActiveTextureARB(GL_TEXTURE0_ARB);
		EXPECT_EQ(AuditDeviceState(Device), "") << C.Name;
	}
}

// A new context at SetRes starts from GL's defaults: the values the old one
// held are sent again.
TEST_F(TexEnvCallsTest, ANewContextGetsTheValuesAgain)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_GE(Device->TMUnits, 2);
	// Fills the record of the old context. If it outlived UnsetRes, the SetTexEnv below would skip
	// values the new context has never received.
	DirtyState();
	Device->UnsetRes();
	ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0)) << LogDump();
	D::glActiveTextureARB(GL_TEXTURE1_ARB);
	StartTrace();
	Device->SetTexEnv(1, PF_Modulated);
	StopTrace();
	// SetRes sent the unit's constant sources; the mode's own values follow.
	EXPECT_EQ(TraceCountPrefix("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT)"), 1) << ::testing::PrintToString(Platform::TraceLines());
	EXPECT_EQ(TraceCountPrefix("glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_EXT, 2)"), 1);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	EXPECT_EQ(AuditDeviceState(Device), "");
}

/*-----------------------------------------------------------------------------
	Built-in textures.
-----------------------------------------------------------------------------*/

TEST_F(NoTextureTest, CreatedOnceAndDrawsWhite)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_NE(Device->NoTextureName, 0u);
	EXPECT_EQ(Device->AlphaTextureName, 0u);
	// The built-in textures have keys of their own, 16 here and 32 for the alpha ramp, with an
	// all-ones high word. Entry is null because they do not live in the texture cache.
	EXPECT_EQ(Device->BoundTextures[0].KeyLow, 16u);
	EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), (GLint)Device->NoTextureName);
	EXPECT_EQ(Device->BoundTextures[0].KeyHigh, 0xFFFFFFFFu);
	EXPECT_EQ(Device->BoundTextures[0].Entry, nullptr);

	StartTrace();
	// A second call must find the existing texture and generate no further name.
	Device->InitNoTexture();
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glGenTextures("), 0);

	D::glDisable(GL_DITHER);
	D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	DrawQuad(FColor(40, 80, 120, 255));
	BYTE P[4] = {};
	ReadCentre(10, 10, P);
	// Modulating with white multiplies by one, so with dithering off the primary colour must come
	// back exactly.
	EXPECT_EQ(P[0], 40);
	EXPECT_EQ(P[1], 80);
	EXPECT_EQ(P[2], 120);
	D::glEnable(GL_DITHER);
}

class AlphaTextureTest : public KorvennaTest
{
protected:
	// At 256 pixels wide, the centre of column x samples S = (x + 0.5) / 256, the middle of texel
	// x, where linear filtering returns that texel unmixed.
	AlphaTextureTest() { WindowX = 256; WindowY = 4; }
};

TEST_F(AlphaTextureTest, RampRunsFrom255To0)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_NE(Device->AlphaTextureName, 0u);  // UseDetailAlpha is on by default

	Device->SetAlphaTexture(0);
	EXPECT_EQ(Device->BoundTextures[0].KeyLow, 32u);
	EXPECT_EQ(Device->BoundTextures[0].KeyHigh, 0xFFFFFFFFu);
	EXPECT_EQ(Device->BoundTextures[0].Entry, nullptr);
	EXPECT_EQ(AuditDeviceState(Device), "");

	// White drawn with the ramp's alpha over black shows the alpha.
	D::glDisable(GL_DITHER);
	D::glClearColor(0, 0, 0, 1);
	D::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	Device->SmoothMaskBits = 2;
	Device->ApplyBlendState(PF_Masked | PF_Occlude);
	// Blending has to see the faint columns too: column 254 must read 1, and a fragment rejected
	// by the alpha test would leave the black background.
	D::glDisable(GL_ALPHA_TEST);
	DrawQuad(FColor(255, 255, 255, 255));
	D::glEnable(GL_ALPHA_TEST);
	Device->ApplyBlendState(PF_Occlude);
	Device->SmoothMaskBits = 0;

	for (int x : { 0, 1, 100, 254, 255 })
	{
		BYTE P[4] = {};
		ReadCentre(x, 1, P);
		// White times alpha over black: column 100 must read 155.
		EXPECT_EQ(P[0], 255 - x) << "texel " << x;
	}

	Device->SetNoTexture(0);
	EXPECT_EQ(Device->BoundTextures[0].KeyLow, 16u);
	D::glEnable(GL_DITHER);
	EXPECT_EQ(AuditDeviceState(Device), "");
}

TEST_F(AlphaTextureTest, FiltersAndWrap)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	Device->SetAlphaTexture(0);
	auto GetParam = GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexParameteriv");
	GLint V = 0;
	GetParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &V);
	EXPECT_EQ(V, GL_LINEAR);
	GetParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &V);
	EXPECT_EQ(V, GL_LINEAR);
	GetParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &V);
	EXPECT_EQ(V, GL_CLAMP_TO_EDGE);
	GetParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &V);
	EXPECT_EQ(V, GL_CLAMP_TO_EDGE);
	// The queries read the texture bound at the time, so from here they describe the no-texture.
	Device->SetNoTexture(0);
	GetParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &V);
	EXPECT_EQ(V, GL_NEAREST);
	GetParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &V);
	EXPECT_EQ(V, GL_NEAREST);
}

/*-----------------------------------------------------------------------------
	Two, three and four units: what SetRes gives each unit in use, and only
	those; a quad drawn through the last unit's array shows its texture.
-----------------------------------------------------------------------------*/

class UnitCountTest : public KorvennaTest, public ::testing::WithParamInterface<int>
{
protected:
	// These have to be in place before InitDevice. LODBias is set to 0.5 because GL's default is
	// 0, which lets the test tell a unit that was set up from one left alone.
	UnitCountTest()
	{
		WindowX = WindowY = 32;
		Driver = "mesa,units=" + std::to_string(GetParam());
		Ini = L"[Korvenna.OpenGLRenderDevice]\nLODBias=0.5\nUseVertexProgram=True\nUseDetailAlpha=False\nDebugBits=1\n";
	}
};

TEST_P(UnitCountTest, EveryUnitInUseAndNoOther)
{
	const int Units = GetParam();
	ASSERT_TRUE(InitDevice()) << LogDump();
	ASSERT_EQ(Device->TMUnits, Units);
	auto GetTexEnviv = GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexEnviv");
	auto GetTexEnvfv = GL<void (APIENTRY*)(GLenum, GLenum, GLfloat*)>("glGetTexEnvfv");
	auto GetPointerv = GL<void (APIENTRY*)(GLenum, void**)>("glGetPointerv");
	auto Active = GL<void (APIENTRY*)(GLenum)>("glActiveTexture");
	auto ClientActive = GL<void (APIENTRY*)(GLenum)>("glClientActiveTexture");
	// Runs over four units whatever the count, since units beyond it must still hold GL's
	// defaults: a null array pointer, a constant source 2 and no bias.
	for (int u = 0; u < 4; u++)
	{
		SCOPED_TRACE(u);
		const bool InUse = u < Units;
		// The server and client selectors are separate: the first picks the environment being
		// queried, the second the coordinate array.
		Active(GL_TEXTURE0_ARB + u);
		ClientActive(GL_TEXTURE0_ARB + u);
		void* Pointer = nullptr;
		GetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &Pointer);
		EXPECT_EQ(InUse ? (void*)Device->TexCoordArray[u] : nullptr, Pointer);
		GLint Source = 0;
		GetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE2_RGB_EXT, &Source);
		EXPECT_EQ(InUse ? GL_PREVIOUS_EXT : GL_CONSTANT_EXT, Source);
		// Starts at a value that neither outcome expects, so a failed query cannot pass.
		GLfloat Bias = -1;
		GetTexEnvfv(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, &Bias);
		EXPECT_EQ(InUse ? 0.5f : 0.0f, Bias);
	}
	Active(GL_TEXTURE0_ARB);
	ClientActive(GL_TEXTURE0_ARB);
	const char* PassPrograms[4] = { "single", "dual", "triple", "quad" };
	// Programs are loaded up to the unit count: with three units single, dual and triple, but not
	// quad.
	for (int k = 0; k < 4; k++)
		EXPECT_EQ(k < Units, DebuggerHas(std::string("tavok: Loading vertex program \"Complex surface ") + PassPrograms[k] + " texture\""))
			<< PassPrograms[k];

	// A red texture on the last unit, white on unit 0, drawn with the
	// device's arrays: the last unit's coordinates come from its own array.
	LockFrame(FPlane(0, 0, 1, 1), 1);
	Device->SetSceneNode(&Scene());
	Device->SetNoTexture(0);
	const int Last = Units - 1;
	D::glActiveTextureARB(GL_TEXTURE0_ARB + Last);
	D::glEnable(GL_TEXTURE_2D);
	const GLuint Red = SolidTexture(FColor(255, 0, 0, 255));
	D::glClientActiveTextureARB(GL_TEXTURE0_ARB + Last);
	// Enables the array of the last unit, which is the client unit selected just above; the
	// matching disable comes before the selector returns to unit 0.
	D::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	const float Quad[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
	for (int i = 0; i < 4; i++)
	{
		// Camera space at depth 1 of the 90 degree view covers the viewport.
		Device->VertexArray[i * 3 + 0] = Quad[i][0];
		Device->VertexArray[i * 3 + 1] = Quad[i][1];
		Device->VertexArray[i * 3 + 2] = 1;
		// All four corners share one coordinate, which is enough for a one-texel texture.
		Device->TexCoordArray[Last][i * 2 + 0] = 0.5f;
		Device->TexCoordArray[Last][i * 2 + 1] = 0.5f;
	}
	D::glDisable(GL_DEPTH_TEST);
	D::glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
	D::glEnable(GL_DEPTH_TEST);
	D::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	D::glClientActiveTextureARB(GL_TEXTURE0_ARB);
	// Unbinds while the last unit is still active, then deletes the name.
	D::glBindTexture(GL_TEXTURE_2D, 0);
	D::glDeleteTextures(1, &Red);
	// Texturing stays on for unit 0, as the device leaves it.
	if (Last)
		D::glDisable(GL_TEXTURE_2D);
	D::glActiveTextureARB(GL_TEXTURE0_ARB);
	Device->Unlock(1);
	const uint8_t* P = LastFrame().Pixel(16, 16);
	// Full red with no green or blue shows that the last unit's texture took part; white from unit
	// 0 alone would leave the other two channels equal to red.
	EXPECT_EQ(255, P[0]);
	EXPECT_EQ(0, P[1]);
	EXPECT_EQ(0, P[2]);
}

INSTANTIATE_TEST_SUITE_P(Units, UnitCountTest, ::testing::Values(2, 3, 4),
	[](const ::testing::TestParamInfo<int>& I) { return std::to_string(I.param); });

} // namespace
