/*=============================================================================
	SceneTest.cpp: SetSceneNode's viewport and projections, the per-scene
	values, the hit clip planes and the optional-array switch.
=============================================================================*/

#include "KorvennaFixture.h"

#include <string>

namespace
{

// Checks the state the device sets up for a scene: viewport and projection, the depth-scaled actor
// projection, the hit clip planes and the optional vertex arrays. Two tables hold the expected GL
// calls as trace text. Each test locks a frame first, records the calls of one step and compares
// them with the expected text, then checks that the device's own fields or the GL state agree.
struct ViewCase
{
	const char* Name;
	INT WindowX, WindowY;
	INT Left, Top, Width, Height;
	FLOAT Fov;
	bool ZRangeHack;
	INT ViewMode;
	const char* Viewport;
	const char* Projection;
	bool ZRangeHackActive;
};

class SceneTest : public KorvennaTest, public ::testing::WithParamInterface<ViewCase>
{
protected:
	SceneTest()
	{
		// The window takes its size from the row before the test body starts the device.
		WindowX = GetParam().WindowX;
		WindowY = GetParam().WindowY;
	}
};

TEST_P(SceneTest, SetsViewportAndProjection)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const ViewCase& C = GetParam();
	if (C.ZRangeHack)
		SetConfig(TEXT("ZRangeHack"), TEXT("True"));
	ASSERT_TRUE(InitDevice());
	Viewport->Actor->FieldOfView = C.Fov;
	Viewport->Actor->ViewMode = C.ViewMode;

	FSceneNode Node;
	Node.SetView(Viewport, C.Left, C.Top, C.Width, C.Height, C.Fov);
	LockFrame();
	StartTrace();
	Device->SetSceneNode(&Node);
	StopTrace();
	Audit("SetSceneNode");
	// GL counts from the bottom edge while Top counts from the top, so the lower edge is WindowY -
	// Top - Height: 768 - 100 - 480 = 188 for the lowered view and 240 - 20 - 50 = 170 for the
	// inset.
	EXPECT_TRUE(TraceHas(C.Viewport)) << C.Viewport;
	// At 90 degrees the half width equals the near distance and the half height is that times the
	// aspect. Near 0.5 with 480 / 640 gives 0.375; the range hack moves near to 4 and gives 4 and
	// 3.
	EXPECT_TRUE(TraceHas(C.Projection)) << C.Projection;
	EXPECT_EQ(TraceCountPrefix("glFrustum") + TraceCountPrefix("glOrtho"), 1);
	EXPECT_EQ(Device->ZRangeHackActive, C.ZRangeHackActive ? 1u : 0u);
	EXPECT_EQ(Device->ActorDepthProjection, 0u);
	EXPECT_FLOAT_EQ(Device->Aspect, (FLOAT)C.Height / C.Width);
	// The scale is the width of one pixel at depth 1, for example 2 * 1 / 640 = 0.003125. The
	// vertical scale is the same because pixels are square.
	EXPECT_FLOAT_EQ(Device->PixelScaleX, 2.0f * Device->TanHalfFov / C.Width);
	EXPECT_EQ(Device->PixelScaleY, Device->PixelScaleX);
	// No hit testing this frame: no clip planes.
	EXPECT_EQ(TraceCountPrefix("glClipPlane"), 0);
	UnlockFrame();
}

// The flat row sets ZRangeHack and still expects it inactive, since the hack applies to
// perspective views only. Names become part of the test name, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Views, SceneTest, ::testing::Values(
	ViewCase{ "whole", 640, 480, 0, 0, 640, 480, 90, false, VIEWMODE_Perspective,
		"glViewport(0, 0, 640, 480)", "glFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 32768)", false },
	ViewCase{ "lowered", 640, 768, 0, 100, 640, 480, 90, false, VIEWMODE_Perspective,
		"glViewport(0, 188, 640, 480)", "glFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 32768)", false },
	ViewCase{ "zrangehack", 640, 480, 0, 0, 640, 480, 90, true, VIEWMODE_Perspective,
		"glViewport(0, 0, 640, 480)", "glFrustum(-4, 4, -3, 3, 4, 32768)", true },
	ViewCase{ "inset", 320, 240, 10, 20, 100, 50, 90, false, VIEWMODE_Perspective,
		"glViewport(10, 170, 100, 50)", "glFrustum(-0.5, 0.5, -0.25, 0.25, 0.5, 32768)", false },
	ViewCase{ "flat", 640, 480, 0, 0, 640, 480, 90, true, VIEWMODE_OrthoFront,
		"glViewport(0, 0, 640, 480)", "glOrtho(-1, 1, -0.75, 0.75, 0.5, 32768)", false },
	ViewCase{ "top", 640, 480, 0, 0, 640, 480, 90, false, VIEWMODE_OrthoTop,
		"glViewport(0, 0, 640, 480)", "glOrtho(-1, 1, -0.75, 0.75, 0.5, 32768)", false }),
	[](const testing::TestParamInfo<ViewCase>& I) { return std::string(I.param.Name); });

class SceneStateTest : public KorvennaTest
{
protected:
	SceneStateTest() { WindowX = 640; WindowY = 480; }
};

TEST_F(SceneStateTest, ActorProjectionCarriesTheDepthScale)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("ZRangeHack"), TEXT("True"));
	ASSERT_TRUE(InitDevice());
	LockFrame();
	Device->SetSceneNode(&Scene());
	StartTrace();
	Device->LoadPerspective(1);
	StopTrace();
	const std::vector<std::string> Expected =
	{
		"glMatrixMode(GL_PROJECTION)",
		"glLoadIdentity()",
		"glScalef(1, 1, 0.015625)",
		"glFrustum(-4, 4, -3, 3, 4, 32768)",
	};
	// Compares the whole trace, so an extra call or another order fails. GL multiplies from the
	// right, so the scale issued before glFrustum acts on the projected depth: it shrinks to 1/64
	// while x and y stay.
	EXPECT_EQ(Platform::TraceLines(), Expected);
	EXPECT_EQ(Device->ActorDepthProjection, 1u);

	// Any other drawing step returns to the plain projection first.
	StartTrace();
	Device->RestoreBaseState();
	StopTrace();
	EXPECT_TRUE(TraceHas("glFrustum(-4, 4, -3, 3, 4, 32768)"));
	EXPECT_FALSE(TraceHas("glScalef(1, 1, 0.015625)"));
	EXPECT_EQ(Device->ActorDepthProjection, 0u);
	UnlockFrame();
}

TEST_F(SceneStateTest, HitClipPlanesBoundTheHitRectangle)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(InitDevice());
	Viewport->SetHitRect(100, 200, 4, 6);
	BYTE Hits[64];
	// Starts at -1 so that the zero below proves that Lock wrote it.
	INT HitSize = -1;
	FSceneNode& Node = Scene();
	// Locks directly because the hit buffer and its size have to be passed; a frame with them
	// turns on hit testing.
	Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, Hits, &HitSize);
	EXPECT_EQ(HitSize, 0);
	StartTrace();
	Device->SetSceneNode(&Node);
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glClipPlane(GL_CLIP_PLANE"), 4);
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(IsEnabled(GL_CLIP_PLANE0 + i)) << i;

	// The planes are kept in eye space: eye = camera scaled by (1, -1, -1).
	auto Eval = [&](int Plane, FLOAT Sx, FLOAT Sy)
	{
		GLdouble Eq[4];
		GL<void (APIENTRY*)(GLenum, GLdouble*)>("glGetClipPlane")(GL_CLIP_PLANE0 + Plane, Eq);
		const FLOAT Z = 10.0f;
		// Undoes the projection: the offset from the centre times InvProjDistance and the depth
		// gives the camera-space point behind a screen position.
		const FLOAT X = (Sx - Node.CenterX) * Node.InvProjDistance * Z;
		const FLOAT Y = (Sy - Node.CenterY) * Node.InvProjDistance * Z;
		return Eq[0] * X + Eq[1] * -Y + Eq[2] * -Z + Eq[3];
	};
	// Each plane is probed half a pixel to either side of its edge, with positive meaning inside.
	// The rectangle starts at (100, 200) and is 4 by 6, so the edges are 100 and 104 across, 200
	// and 206 down.
	EXPECT_LT(Eval(0, 99.5f, 203), 0);
	EXPECT_GT(Eval(0, 100.5f, 203), 0);
	EXPECT_GT(Eval(1, 103.5f, 203), 0);
	EXPECT_LT(Eval(1, 104.5f, 203), 0);
	EXPECT_LT(Eval(2, 102, 199.5f), 0);
	EXPECT_GT(Eval(2, 102, 200.5f), 0);
	EXPECT_GT(Eval(3, 102, 205.5f), 0);
	EXPECT_LT(Eval(3, 102, 206.5f), 0);

	Device->Unlock(1);
	for (int i = 0; i < 4; i++)
		EXPECT_FALSE(IsEnabled(GL_CLIP_PLANE0 + i)) << i;
}

struct ArraysCase
{
	// Bit sets of the ARRAY_ flags: 1 is colour, 2 secondary colour and 4 normals.
	BYTE From, To;
	std::vector<std::string> Calls;
};

class WantedArraysTest : public KorvennaTest, public ::testing::WithParamInterface<ArraysCase>
{
protected:
	WantedArraysTest() { Driver = "full"; }
};

TEST_P(WantedArraysTest, TouchesOnlyTheBitsThatDiffer)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const ArraysCase& C = GetParam();
	ASSERT_TRUE(InitDevice());
	LockFrame();
	// Reaches the starting state outside the trace, so only the change from From to To is
	// compared.
	Device->SetOptionalArrays(C.From);
	StartTrace();
	Device->SetOptionalArrays(C.To);
	StopTrace();
	EXPECT_EQ(Platform::TraceLines(), C.Calls);
	EXPECT_EQ(Device->EnabledArrays, C.To);
	EXPECT_EQ(IsEnabled(GL_COLOR_ARRAY), (C.To & ARRAY_Color) != 0);
	EXPECT_EQ(IsEnabled(GL_SECONDARY_COLOR_ARRAY_EXT), (C.To & ARRAY_Secondary) != 0);
	EXPECT_EQ(IsEnabled(GL_COLOR_SUM_EXT), (C.To & ARRAY_Secondary) != 0);
	EXPECT_EQ(IsEnabled(GL_NORMAL_ARRAY), (C.To & ARRAY_Normals) != 0);
	// With secondary colour each vertex holds two four-byte colours side by side, so the stride is
	// 8; with colour alone it is 4.
	EXPECT_EQ(GetInteger(GL_COLOR_ARRAY_STRIDE), (C.To & ARRAY_Secondary) ? 8 : 4);
	Audit("SetOptionalArrays");

	// Switching everything off again, in the order normals, secondary, colour.
	if (Device->EnabledArrays)
		Device->SetOptionalArrays(0);
	EXPECT_EQ(Device->EnabledArrays, 0);
	EXPECT_FALSE(IsEnabled(GL_COLOR_ARRAY));
	EXPECT_FALSE(IsEnabled(GL_NORMAL_ARRAY));
	// The stride must return to 4 as well, or a later colour-only draw would skip every other
	// colour.
	EXPECT_EQ(GetInteger(GL_COLOR_ARRAY_STRIDE), 4);
	UnlockFrame();
}

// When secondary colour changes, the colour pointer is set again for the new stride, even in the
// row where the colour array itself stays on. The last row changes nothing and expects no calls.
INSTANTIATE_TEST_SUITE_P(Arrays, WantedArraysTest, ::testing::Values(
	ArraysCase{ 0x3, 0x1, {
		"glDisable(GL_COLOR_SUM_EXT)",
		"glDisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT)",
		"glColorPointer(4, GL_UNSIGNED_BYTE, 4, <ptr>)" } },
	ArraysCase{ 0x0, 0x3, {
		"glEnable(GL_COLOR_SUM_EXT)",
		"glEnableClientState(GL_SECONDARY_COLOR_ARRAY_EXT)",
		"glColorPointer(4, GL_UNSIGNED_BYTE, 8, <ptr>)",
		"glEnableClientState(GL_COLOR_ARRAY)" } },
	ArraysCase{ 0x1, 0x5, {
		"glEnable(GL_PN_TRIANGLES_ATI)",
		"glEnableClientState(GL_NORMAL_ARRAY)" } },
	ArraysCase{ 0x7, 0x0, {
		"glDisable(GL_PN_TRIANGLES_ATI)",
		"glDisableClientState(GL_NORMAL_ARRAY)",
		"glDisable(GL_COLOR_SUM_EXT)",
		"glDisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT)",
		"glColorPointer(4, GL_UNSIGNED_BYTE, 4, <ptr>)",
		"glDisableClientState(GL_COLOR_ARRAY)" } },
	ArraysCase{ 0x1, 0x1, {} }),
	[](const testing::TestParamInfo<ArraysCase>& I)
	{
		// Builds names such as from3_to1, as a test name may hold only letters, digits and
		// underscores.
		return "from" + std::to_string(I.param.From) + "_to" + std::to_string(I.param.To);
	});

} // namespace
