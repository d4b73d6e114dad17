/*=============================================================================
	GouraudTest.cpp: mesh polygons by their pixels on both routes: fog
	(secondary colour when buffered, a second pass when immediate),
	modulated and translucent blending, large fans.
=============================================================================*/

#include "PrimitiveTest.h"

#include <cmath>

namespace
{

// Draws polygons through DrawGouraudPolygon and compares the pixels read back from the finished
// frame with values worked out by hand. DrawQuad sets the route, locks a frame, draws one quad,
// unlocks and hands back the centre pixel, which ExpectNear checks channel by channel. Other tests
// lock frames themselves, to count GL calls, sample a whole outline or flush halfway. In each
// frame the scene node is set after the lock and before drawing, and pending vertex counts are
// read before the unlock.
struct FRgb { FLOAT R, G, B; };

class GouraudTest : public FPrimitiveTest
{
protected:
	// Three different channel values, so that swapped channels or a missing texture show up in the
	// results.
	FTestTexture Tex{ 0x300, FColor(200, 100, 50, 255) };
	FSceneNode S;

	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		ASSERT_TRUE(InitDevice());
	}

	// Draws one polygon over the middle of the view on the chosen route and
	// returns the pixel at the centre.
	const uint8_t* DrawQuad(bool Buffered, DWORD Flags, FPlane Light, FPlane Fog, FPlane Fill, Platform::Frame& F)
	{
		Device->BufferActorTris = Buffered;
		LockFrame(Fill);
		S = Scene();
		Device->SetSceneNode(&S);
		// The rectangle covers the centre pixel (160, 120) but not (10, 10), which the blending
		// test reads as untouched background.
		FScreenQuad Q(Device, S, 40, 40, 280, 200, 10, Light, Fog);
		if (Buffered)
		{
			// Two triangles of the batch.
			FMeshVertex* A[3] = { Q.P[0], Q.P[1], Q.P[2] };
			// Shares points 0 and 2 with the first triangle, so the pair covers the same area as
			// the four-point fan of the immediate route.
			FMeshVertex* B[3] = { Q.P[0], Q.P[2], Q.P[3] };
			Device->DrawGouraudPolygon(&S, Tex.Info, A, 3, Flags, nullptr);
			Device->DrawGouraudPolygon(&S, Tex.Info, B, 3, Flags, nullptr);
			// Two triangles of three vertices are still pending here; the count has to be read
			// before the frame is unlocked.
			EXPECT_EQ(Device->ActorVertexCount, 6);
		}
		else
		{
			Device->DrawGouraudPolygon(&S, Tex.Info, Q.P, 4, Flags, nullptr);
			EXPECT_EQ(Device->ActorVertexCount, 0);
		}
		UnlockFrame();
		F = LastFrame();
		// F belongs to the caller, so the frame behind the returned pixel is still alive when the
		// pixel is compared.
		return F.Pixel(160, 120);
	}

	static void ExpectNear(const uint8_t* P, FRgb Want, FLOAT Tol, const char* What)
	{
		EXPECT_NEAR(P[0], Want.R, Tol) << What << " red";
		EXPECT_NEAR(P[1], Want.G, Tol) << What << " green";
		EXPECT_NEAR(P[2], Want.B, Tol) << What << " blue";
	}
};

TEST_F(GouraudTest, FoggedMeshIsTextureTimesLightTimesOneMinusFogPlusFogColour)
{
	const FPlane Light(0.8f, 0.6f, 0.4f, 1), Fog(0.1f, 0.2f, 0.05f, 0.25f);
	// 200 x 0.8 x 0.75 + 25.5, 100 x 0.6 x 0.75 + 51, 50 x 0.4 x 0.75 + 12.75
	const FRgb Want = { 145.5f, 96.f, 27.75f };
	// One frame per route, because the last loop needs both pixels at once.
	Platform::Frame FB, FI;
	const uint8_t* Buffered = DrawQuad(true, PF_RenderFog, Light, Fog, FPlane(0, 0, 0, 0), FB);
	ExpectNear(Buffered, Want, 3, "buffered");
	const uint8_t* Immediate = DrawQuad(false, PF_RenderFog, Light, Fog, FPlane(0, 0, 0, 0), FI);
	ExpectNear(Immediate, Want, 3, "immediate");
	// Tighter than the checks above: two routes each 3 off in opposite directions would pass those
	// while lying 6 apart.
	for (INT c = 0; c < 3; c++)
		EXPECT_NEAR(Buffered[c], Immediate[c], 2) << "channel " << c;
}

TEST_F(GouraudTest, ImmediateFogIsASecondBlendedPass)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Device->BufferActorTris = 0;
	LockFrame();
	S = Scene();
	Device->SetSceneNode(&S);
	FScreenQuad Q(Device, S, 40, 40, 280, 200, 10, FPlane(1, 1, 1, 1), FPlane(0.1f, 0.2f, 0.3f, 0.5f));
	StartTrace();
	Device->DrawGouraudPolygon(&S, Tex.Info, Q.P, 4, PF_RenderFog, nullptr);
	StopTrace();
	EXPECT_EQ(TraceCountOf("glDrawArrays(GL_TRIANGLE_FAN, 0, 4)"), 2);
	// The fog colour is added unscaled, while what the first pass drew is multiplied by one minus
	// the fog's W, here by 0.5.
	EXPECT_TRUE(TraceHas("glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)"));
	// Translucent fogged meshes get no fog pass.
	StartTrace();
	Device->DrawGouraudPolygon(&S, Tex.Info, Q.P, 4, PF_RenderFog | PF_Translucent, nullptr);
	StopTrace();
	EXPECT_EQ(TraceCountOf("glDrawArrays(GL_TRIANGLE_FAN, 0, 4)"), 1);
	UnlockFrame();
}

TEST_F(GouraudTest, ModulatedAndTranslucentMeshesBlendAsTheirFlagsSay)
{
	// Background grey 0.5 (128); texture (200, 100, 50); light 1.
	const FPlane Grey(0.5f, 0.5f, 0.5f, 0);
	const FLOAT D = 128.f / 255.f;
	// The translucent case, for example, expects about 227.6, 177.8 and 152.9.
	const struct { DWORD Flags; FRgb Want; } Cases[] =
	{
		// GL_DST_COLOR, GL_SRC_COLOR: 2 x texture x destination.
		{ PF_Modulated, { 2 * 200 * D, 2 * 100 * D, 2 * 50 * D } },
		// GL_ONE, GL_ONE_MINUS_SRC_COLOR: texture + destination x (1 - texture).
		{ PF_Translucent, { 200 + 128 * 55 / 255.f, 100 + 128 * 155 / 255.f, 50 + 128 * 205 / 255.f } },
		// Opaque: the texture.
		{ 0, { 200, 100, 50 } },
	};
	for (const auto& C : Cases)
		for (bool Buffered : { true, false })
		{
			Platform::Frame F;
			const uint8_t* P = DrawQuad(Buffered, C.Flags, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), Grey, F);
			ExpectNear(P, C.Want, 2.5f, Buffered ? "buffered" : "immediate");
			// Outside the polygon the background is untouched.
			EXPECT_NEAR(F.Pixel(10, 10)[0], 128, 1);
		}
}

TEST_F(GouraudTest, LargePolygonsFillTheirOutlineOnEitherRoute)
{
	// A 12-point polygon (immediate) and a 10-point one (buffered), both a
	// circle of radius 60 pixels around the view centre.
	for (INT N : { 10, 12 })
	{
		LockFrame();
		S = Scene();
		Device->SetSceneNode(&S);
		FMeshVertex V[12];
		FMeshVertex* P[12];
		for (INT i = 0; i < N; i++)
		{
			const FLOAT A = 6.2831853f * i / N;
			const FLOAT X = 160 + 60 * std::cos(A), Y = 120 + 60 * std::sin(A);
			// Undoes the projection: the pixel's offset from the view centre, times the pixel
			// scale and the depth of 5, gives the camera position. The light is green only, so
			// inside pixels should show the texture's green of 100.
			V[i] = MeshVertex(Device->PixelScaleX * 5 * (X - S.CenterX), Device->PixelScaleY * 5 * (Y - S.CenterY), 5, FPlane(0, 1, 0, 1));
			P[i] = &V[i];
		}
		Device->DrawGouraudPolygon(&S, Tex.Info, P, N, 0, nullptr);
		// A buffered fan of N points becomes N - 2 separate triangles: 10 points give 24 vertices.
		// The 12-point polygon must leave nothing pending.
		EXPECT_EQ(Device->ActorVertexCount, N <= 10 ? (N - 2) * 3 : 0) << N;
		UnlockFrame();
		Platform::Frame F = LastFrame();
		for (INT y = 0; y < 240; y += 4)
			for (INT x = 0; x < 320; x += 4)
			{
				const FLOAT R = std::sqrt((x + 0.5f - 160) * (x + 0.5f - 160) + (y + 0.5f - 120) * (y + 0.5f - 120));
				// The edges run inside the circle: halfway between two points the 10-sided outline
				// is only 60 x cos(18 degrees), about 57 pixels, from the centre. Pixels between
				// 54 and 61 are therefore not judged.
				if (R < 54)
				{
					ASSERT_NEAR(F.Pixel(x, y)[1], 100, 2) << N << " points, inside at " << x << "," << y;
				}
				else if (R > 61)
				{
					ASSERT_EQ(F.Pixel(x, y)[1], 0) << N << " points, outside at " << x << "," << y;
				}
			}
	}
}

TEST_F(GouraudTest, AFlushInMidFrameDrawsThePendingBatchWithItsTexture)
{
	FTestTexture Red{ 0x310, FColor(255, 0, 0, 255) };
	SetConfig(TEXT("BufferTileQuads"), TEXT("True"));
	Device->BufferActorTris = 1;
	for (bool Mesh : { true, false })
	{
		SCOPED_TRACE(Mesh ? "mesh" : "tile");
		LockFrame();
		S = Scene();
		Device->SetSceneNode(&S);
		FScreenQuad Q(Device, S, 0, 0, 320, 240, 10);
		if (Mesh)
		{
			Device->DrawGouraudPolygon(&S, Red.Info, Q.P, 4, 0, nullptr);
			// Without pending vertices the flush below would have nothing to draw and the case
			// would prove nothing.
			ASSERT_GT(Device->ActorVertexCount, 0);
		}
		else
		{
			Device->DrawTile(&S, Red.Info, 0, 0, 320, 240, 0, 0, 8, 8, nullptr, 10, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
			ASSERT_GT(Device->TileVertexCount, 0);
		}
		// Comes before the unlock, so the batch has to be drawn by the flush itself or survive it
		// with its texture.
		Device->Flush(0);
		UnlockFrame();
		Platform::Frame F = LastFrame();
		EXPECT_EQ(F.Pixel(160, 120)[0], 255);
		EXPECT_EQ(F.Pixel(160, 120)[1], 0) << "drawn untextured";
	}
}

// Uses the base fixture and never locks a frame, so the device is initialised but the first Lock
// has not happened when the polygon arrives.
TEST_F(FPrimitiveTest, AMeshPolygonBeforeTheFirstLockIsACriticalError)
{
	ASSERT_TRUE(InitDevice());
	FTestTexture T{ 0x320 };
	FSceneNode S = Scene();
	FScreenQuad Q(Device, S, 0, 0, 10, 10, 2);
	EXPECT_EQ(CriticalErrorOf([&] { Device->DrawGouraudPolygon(&S, T.Info, Q.P, 3, 0, nullptr); }),
	          "ActorTriPlainSlot != NULL (a mesh polygon before the first Lock)");
}

} // namespace
