/*=============================================================================
	DetailTest.cpp: detail textures by their pixels. A floor seen at a slant
	against a CPU model of the fade, for every detail form (separate pass by
	alpha ramp, by vertex colours, clipped, with the vertex program, with the
	fragment programs, single pass on four units with each set-up routine),
	grey and colourised, with DetailMax layers counted in the trace; the
	distance limit, fog maps, masked surfaces, clipping at the fade distance
	and at the arrays' limits; each also after a dirty earlier draw.
=============================================================================*/

#include "PrimitiveTest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

// A complex surface whose map frame runs along x and z (a floor).
struct FTestSurface : FSurfaceMaker
{
	FTestSurface()
	{
		Geometry.MapXAxis = FVector(1, 0, 0);
		Geometry.MapYAxis = FVector(0, 0, 1);
	}
};

// Floor below the viewer (camera y points down), from depth Z[0] to the
// last, one polygon between each pair of depths.
static void AddFloor(FTestSurface& S, const std::vector<FLOAT>& Z, FLOAT Height = 14.f, FLOAT HalfWidth = 2000.f)
{
	for (size_t i = 0; i + 1 < Z.size(); i++)
		S.AddPoly({ FVector(-HalfWidth, Height, Z[i]), FVector(HalfWidth, Height, Z[i]),
		            FVector(HalfWidth, Height, Z[i + 1]), FVector(-HalfWidth, Height, Z[i + 1]) });
}

// Depths at which the strip floor is cut: just beyond every layer
// distance (380, 89.983, 21.308), so that vertex-colour fades are exact
// within each polygon and every polygon is near or far for each layer.
static const std::vector<FLOAT> StripDepths = { 12.f, 21.31f, 40.f, 89.99f, 150.f, 250.f, 380.f, 600.f, 1200.f, 5000.f };

struct FRgbF { double R, G, B; double operator[](int i) const { return i == 0 ? R : i == 1 ? G : B; } };

// Where a form draws layer i: on every polygon with a vertex nearer than
// the layer's distance; everywhere its first layer draws (one draw for all
// layers); on the whole surface (single pass); or only nearer than the
// layer's distance (clipped).
enum EDrawn { Drawn_PerLayer, Drawn_WithFirst, Drawn_Always, Drawn_Clipped };

// What the fade arithmetic gives at depth Z of a floor whose polygon there
// starts at depth Start: per layer the detail texel faded towards the grey
// by a = 1 - z / d (clamped), multiplied onto the framebuffer doubled.
static double ModelChannel(double Base, double Texel, double Grey, double Z, double Start, INT Layers, EDrawn Drawn)
{
	double V = Base, D = 380.0;
	for (INT i = 0; i < Layers; i++, D *= 0.23679848)
	{
		const double LayerD = Drawn == Drawn_WithFirst ? 380.0 : D;
		if (Drawn != Drawn_Always && (Drawn == Drawn_Clipped ? Z >= LayerD : Start >= LayerD))
			continue;
		const double A = std::min(1.0, std::max(0.0, 1.0 - Z / D));
		V = std::min(255.0, V * 2.0 * (Texel * A + Grey * (1.0 - A)));
	}
	return V;
}

// Every case runs on the "mesa" and the "full" driver profile.
class DetailTest : public FPrimitiveTest, public ::testing::WithParamInterface<const char*>
{
protected:
	DetailTest() { Driver = GetParam(); }

	// Base 80, the light map a neutral grey (its unit doubles), detail texel
	// per channel below white so that three layers stay unsaturated.
	FTestTexture Base{ 0x500, FColor(80, 80, 80, 255) };
	FTestTexture Light{ 0x501, FColor(128, 128, 128, 255) };
	FTestTexture DetailTex{ 0x502, FColor(179, 100, 40, 255) };
	FTestTexture Fog{ 0x503, FColor(0, 0, 0, 0) };
	FSceneNode S;

	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		Device->DetailTexturesEnabled = 1;
		ASSERT_TRUE(InitDevice());
		ASSERT_EQ(Device->TMUnits, 4);
	}
	void Begin(FPlane Fill = FPlane(0, 0, 0, 0), DWORD LockMode = 3)
	{
		LockFrame(Fill, LockMode);
		S = Scene();
		Device->SetSceneNode(&S);
	}
	void Draw(FTestSurface& Surf)
	{
		Device->DrawComplexSurface(&S, Surf.Draw, Surf.Geometry);
		Audit("DrawComplexSurface");
	}
	Platform::Frame End()
	{
		UnlockFrame();
		return LastFrame();
	}
	// The state an earlier scene leaves: every unit on with its own mode,
	// the alpha ramp and other textures bound, a translucent blend without
	// depth writes, programs as the settings have them. Drawn behind the
	// viewer, so no pixel changes.
	void DrawDirt()
	{
		FTestSurface Dirt;
		Dirt.AddPoly({ FVector(-10, 0, -50), FVector(10, 0, -50), FVector(10, 10, -50) });
		Dirt.Draw.Texture = &Fog.Info;
		Dirt.Draw.MacroTextureInfo = &Light.Info;
		Dirt.Draw.LightMapInfo = &Base.Info;
		Dirt.Draw.DetailTextureInfo = &Base.Info;
		Dirt.Draw.SurfaceFlags = PF_Translucent;
		Draw(Dirt);
		FTestSurface Dirt2;
		Dirt2.AddPoly({ FVector(-10, 0, -50), FVector(10, 0, -50), FVector(10, 10, -50) });
		Dirt2.Draw.Texture = &Light.Info;
		Dirt2.Draw.LightMapInfo = &Fog.Info;
		Dirt2.Draw.DetailTextureInfo = &DetailTex.Info;
		Dirt2.Draw.SurfaceFlags = PF_Modulated | PF_Masked;
		Draw(Dirt2);
		FScreenQuad Q(Device, S, 0, 0, 10, 10, -20, FPlane(1, 1, 1, 1), FPlane(0.5f, 0.2f, 0.1f, 0.5f));
		Device->DrawGouraudPolygon(&S, Light.Info, Q.P, 4, PF_RenderFog, nullptr);
		Device->DrawGouraudPolygon(&S, Light.Info, Q.P, 4, PF_Translucent | PF_Masked, nullptr);
	}
	// The surface that gets detail: base and light map, detail texture.
	void Layers(FTestSurface& Surf, bool Detail = true)
	{
		Surf.Draw.Texture = &Base.Info;
		Surf.Draw.LightMapInfo = &Light.Info;
		Surf.Draw.DetailTextureInfo = Detail ? &DetailTex.Info : nullptr;
	}
	// The depth seen through the centre of pixel row Y on the floor.
	FLOAT FloorDepth(INT Y, FLOAT Height = 14.f) const
	{
		return Height / (Device->PixelScaleY * (Y + 0.5f - S.CenterY));
	}
	// Rows of the centre column whose colour is off the model by more than
	// Tol in some channel; the first few are reported.
	INT CompareFloor(const Platform::Frame& F, const std::vector<FLOAT>& Strips, INT Layers, EDrawn Drawn, const FRgbF& Grey,
	                 const std::string& What, bool Report = true, bool OneX = false, double Tol = 4.0)
	{
		const double Texel[3] = { 179, 100, 40 };
		INT Wrong = 0;
		for (INT y = (INT)S.CenterY + 1; y < F.Height; y++)
		{
			const double Z = FloorDepth(y);
			if (Z > Strips.back() * 0.9)
				continue;
			double Start = Strips.front();
			for (FLOAT B : Strips)
				if (B <= Z)
					Start = B;
			const uint8_t* P = F.Pixel(F.Width / 2, y);
			for (INT c = 0; c < 3; c++)
			{
				// The layers: base times the light map, doubled on its unit
				// unless OneXBlending.
				const double Layered = 80.0 * (OneX ? 1 : 2) * 128 / 255;
				const double Want = ModelChannel(Layered, Texel[c] / 255, Grey[c], Z, Start, Layers, Drawn);
				if (std::fabs(P[c] - Want) > Tol && Wrong++ < 4 && Report)
					ADD_FAILURE() << What << ": row " << y << " (z " << Z << ") channel " << c << " is " << (int)P[c]
					              << ", model " << Want;
			}
		}
		return Wrong;
	}
	void Set(const TCHAR* Key, bool On) { SetConfig(Key, On ? TEXT("True") : TEXT("False")); }
	void Apply(const struct FDetailForm& Form);
};

// One detail form: the settings that select it, what the table of layers
// says it draws for DetailMax 0 to 3, and which routine draws it.
struct FDetailForm
{
	const char* Name;
	bool DetailAlpha, Clipping, VertexProgram, FragmentProgram, SinglePass, SSE;
	INT Layers[4];
	EDrawn Drawn;
	INT DrawsPerLayer;      // draw calls for the one-polygon surface beyond the base pass
	bool SinglePassDraw;    // base, light map and detail in one draw
};

static const FDetailForm Forms[] =
{
	{ "alpha ramp",              true,  false, false, false, false, true,  { 1, 1, 2, 3 }, Drawn_PerLayer, 1, false },
	{ "vertex colours",          false, false, false, false, false, true,  { 1, 1, 2, 3 }, Drawn_PerLayer, 1, false },
	{ "clipped",                 true,  true,  false, false, false, true,  { 1, 1, 2, 3 }, Drawn_Clipped, 1, false },
	{ "vertex program",          true,  false, true,  false, false, true,  { 1, 1, 1, 1 }, Drawn_PerLayer, 1, false },
	{ "fragment program",        true,  false, true,  true,  false, true,  { 1, 1, 2, 2 }, Drawn_WithFirst, 0, false },
	{ "single pass",             true,  false, false, false, true,  false, { 1, 1, 1, 1 }, Drawn_Always, 0, true },
	{ "single pass SSE",         true,  false, false, false, true,  true,  { 1, 1, 1, 1 }, Drawn_Always, 0, true },
	{ "single pass VP",          true,  false, true,  false, true,  true,  { 1, 1, 1, 1 }, Drawn_Always, 0, true },
	{ "single pass FP",          true,  false, true,  true,  true,  true,  { 1, 1, 2, 2 }, Drawn_Always, 0, true },
};

void DetailTest::Apply(const FDetailForm& Form)
{
	Set(TEXT("UseDetailAlpha"), Form.DetailAlpha);
	Set(TEXT("DetailClipping"), Form.Clipping);
	Set(TEXT("UseVertexProgram"), Form.VertexProgram);
	Set(TEXT("UseFragmentProgram"), Form.FragmentProgram);
	Set(TEXT("SinglePassDetail"), Form.SinglePass);
	Set(TEXT("UseSSE"), Form.SSE);
}

// A detail texture of grey 0.5 leaves the surface as it is, in every form.
TEST_P(DetailTest, GreyDetailLeavesTheSurfaceUnchanged)
{
	std::memset(DetailTex.Palette, 0, sizeof(DetailTex.Palette));
	DetailTex.Palette[1] = FColor(128, 128, 128, 255);
	for (const FDetailForm& Form : Forms)
	{
		SCOPED_TRACE(Form.Name);
		Apply(Form);
		SetConfig(TEXT("DetailMax"), TEXT("3"));
		Platform::Frame Frames[2];
		for (INT WithDetail = 0; WithDetail < 2; WithDetail++)
		{
			Begin();
			FTestSurface Floor;
			AddFloor(Floor, { 12.f, 1200.f });
			Layers(Floor, WithDetail != 0);
			Draw(Floor);
			Frames[WithDetail] = End();
		}
		INT Wrong = 0;
		for (size_t i = 0; i < Frames[0].Pixels.size(); i++)
			Wrong += std::abs((INT)Frames[0].Pixels[i] - (INT)Frames[1].Pixels[i]) > 3;
		EXPECT_EQ(Wrong, 0);
	}
}

// Every form against the fade model: full near the viewer, falling to
// nothing at 380, with grey and colourised fades and each DetailMax; and
// the number of draws that gives the layers. Every case also runs after a
// dirty earlier draw.
TEST_P(DetailTest, EveryFormMatchesTheFadeModel)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FRgbF Grey = { 128.0 / 255, 128.0 / 255, 128.0 / 255 }, Green = { 64.0 / 255, 128.0 / 255, 64.0 / 255 };
	for (const FDetailForm& Form : Forms)
		for (bool Colourise : { false, true })
			for (INT DetailMax : { 0, 2, 3 })
				for (INT Variant = 0; Variant < 3; Variant++)
				{
					// Clean, after a dirty earlier draw, and with OneXBlending
					// (the single pass then still doubles the base layer).
					const bool Dirty = Variant == 1, OneX = Variant == 2;
					const std::string What = std::string(Form.Name) + (Colourise ? ", colourised" : "") +
					                         ", DetailMax " + std::to_string(DetailMax) + (Dirty ? ", dirty" : "") +
					                         (OneX ? ", OneXBlending" : "");
					SCOPED_TRACE(What);
					Apply(Form);
					Set(TEXT("ColorizeDetailTextures"), Colourise);
					SetConfig(TEXT("DetailMax"), std::to_wstring(DetailMax).c_str());
					Set(TEXT("OneXBlending"), OneX);

					// The strip floor against the model.
					Begin();
					ASSERT_EQ(Device->EffectiveUseVertexProgram != 0, Form.VertexProgram);
					ASSERT_EQ(Device->EffectiveUseFragmentProgram != 0, Form.FragmentProgram);
					ASSERT_EQ(Device->EffectiveSinglePassDetail != 0, Form.SinglePass);
					if (Dirty)
						DrawDirt();
					FTestSurface Floor;
					AddFloor(Floor, StripDepths);
					Layers(Floor);
					Draw(Floor);
					Platform::Frame F = End();
					EXPECT_EQ(CompareFloor(F, StripDepths, Form.Layers[DetailMax], Form.Drawn, Colourise ? Green : Grey, What, true, OneX), 0);

					// One polygon reaching nearer than every layer distance:
					// the draws the layers take.
					Begin();
					if (Dirty)
					{
						DrawDirt();
						Device->FlushBufferedPrimitives();
					}
					FTestSurface One;
					AddFloor(One, { 12.f, 1200.f });
					Layers(One);
					StartTrace();
					Draw(One);
					StopTrace();
					const INT Draws = TraceCountPrefix("glDrawArrays(") + TraceCountPrefix("glDrawElements(") +
					                  TraceCountPrefix("glMultiDrawArraysEXT(");
					const INT Want = Form.SinglePassDraw ? 1 : 1 + (Form.DrawsPerLayer ? Form.Layers[DetailMax] : 1);
					EXPECT_EQ(Draws, Want);
					if (Form.FragmentProgram)
					{
						const INT Program = Form.SinglePass
							? (DetailMax >= 2 ? UOpenGLRenderDevice::FP_DualDetailTwoLayer : UOpenGLRenderDevice::FP_DualDetail)
							: (DetailMax >= 2 ? UOpenGLRenderDevice::FP_DetailTwoLayer : UOpenGLRenderDevice::FP_Detail);
						EXPECT_EQ(Device->BoundFragmentProgram, Device->FragmentProgramNames[Program]);
					}
					End();
				}
}

// Multi-draw and compiled arrays change nothing in the picture; the arrays
// are unlocked before a separate detail pass writes its own vertices.
TEST_P(DetailTest, MultiDrawAndCompiledArraysGiveTheSamePicture)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	for (const FDetailForm& Form : Forms)
	{
		SCOPED_TRACE(Form.Name);
		Apply(Form);
		SetConfig(TEXT("DetailMax"), TEXT("3"));
		Platform::Frame Frames[3];
		for (INT Way = 0; Way < 3; Way++)
		{
			Set(TEXT("UseMultiDrawArrays"), Way == 1);
			Set(TEXT("UseCVA"), Way == 2);
			Begin();
			FTestSurface Floor;
			AddFloor(Floor, StripDepths);
			Layers(Floor);
			StartTrace();
			Draw(Floor);
			const std::vector<std::string> Trace = StopTrace();
			Frames[Way] = End();
			if (Way == 1)
			{
				EXPECT_GE(TraceCountPrefix("glMultiDrawArraysEXT("), 1);
			}
			if (Way == 2)
			{
				// The detail pass draws after the unlock; the single pass before.
				const auto Unlock = std::find(Trace.begin(), Trace.end(), "glUnlockArraysEXT()");
				ASSERT_NE(Unlock, Trace.end());
				EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "glUnlockArraysEXT()"), 1);
				const auto After = std::count_if(Unlock, Trace.end(), [](const std::string& L) { return L.rfind("glDraw", 0) == 0; });
				if (Form.SinglePassDraw)
					EXPECT_EQ(After, 0);
				else
					EXPECT_GT(After, 0);
			}
		}
		EXPECT_EQ(Frames[1].Pixels, Frames[0].Pixels);
		EXPECT_EQ(Frames[2].Pixels, Frames[0].Pixels);
	}
}

// Lock's choice of the single-pass set-up routine.
TEST_P(DetailTest, LockChoosesTheSinglePassRoutine)
{
	typedef UOpenGLRenderDevice D;
	const struct { bool VP, FP, SSE; D::FDualPassSetupRoutine Want; } Cases[] =
	{
		{ false, false, false, &D::RenderPassesSetup_DualTextureAndDetailTexture },
		{ false, false, true,  &D::RenderPassesSetup_DualTextureAndDetailTexture_SSE },
		{ true,  false, true,  &D::RenderPassesSetup_DualTextureAndDetailTexture_VP },
		{ true,  false, false, &D::RenderPassesSetup_DualTextureAndDetailTexture_VP },
		{ true,  true,  false, &D::RenderPassesSetup_DualTextureAndDetailTexture_FP },
		{ false, true,  true,  &D::RenderPassesSetup_DualTextureAndDetailTexture_SSE }, // no fragment programs without vertex programs
	};
	for (const auto& C : Cases)
	{
		Set(TEXT("UseVertexProgram"), C.VP);
		Set(TEXT("UseFragmentProgram"), C.FP);
		Set(TEXT("UseSSE"), C.SSE);
		LockFrame();
		EXPECT_TRUE(Device->DualPassSetupSlot == C.Want) << C.VP << C.FP << C.SSE;
		UnlockFrame();
	}
}

// With the fragment-program single pass, the colour's alpha tells the
// program whether to double the layers.
TEST_P(DetailTest, FragmentProgramSinglePassDoublesUnlessOneXBlending)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Set(TEXT("UseVertexProgram"), true);
	Set(TEXT("UseFragmentProgram"), true);
	Set(TEXT("SinglePassDetail"), true);
	for (bool OneX : { false, true })
	{
		Set(TEXT("OneXBlending"), OneX);
		Begin();
		FTestSurface Floor;
		AddFloor(Floor, { 12.f, 1200.f });
		Layers(Floor);
		StartTrace();
		Draw(Floor);
		StopTrace();
		EXPECT_EQ(Device->DetailGrey[3], OneX ? 0.f : 1.f);
		Platform::Frame F = End();
		// Far away only the layers remain: base 80 times the light map's
		// 128, doubled unless OneXBlending.
		const uint8_t* P = F.Pixel(F.Width / 2, (INT)S.CenterY + 2);
		EXPECT_NEAR(P[0], OneX ? 80 * 128 / 255.0 : 80 * 2 * 128 / 255.0, 3) << OneX;
	}
}

// The distance limit is strict, and fog-mapped surfaces never get detail.
TEST_P(DetailTest, WhichSurfacesGetDetail)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Set(TEXT("DetailClipping"), false);
	const struct { const char* Name; FLOAT NearZ; bool Fogged; bool Detail; } Cases[] =
	{
		{ "one vertex at 379.9", 379.9f, false, true },
		{ "nearest vertex at exactly 380", 380.f, false, false },
		{ "near, fog-mapped", 20.f, true, false },
		{ "near", 20.f, false, true },
	};
	for (bool Dirty : { false, true })
		for (const auto& C : Cases)
		{
			SCOPED_TRACE(std::string(C.Name) + (Dirty ? ", dirty" : ""));
			FTestSurface Wall, Plain;
			for (FTestSurface* W : { &Wall, &Plain })
			{
				W->AddPoly({ FVector(-1000, -1000, C.NearZ), FVector(1000, -1000, 380.f), FVector(1000, 1000, 380.f), FVector(-1000, 1000, 380.f) });
				Layers(*W, W == &Wall);
				W->Draw.FogMapInfo = C.Fogged ? &Fog.Info : nullptr;
			}

			// A frame of one surface: its draw calls and what it shows.
			auto Frame = [&](FTestSurface& Surf, INT& DrawCalls)
			{
				Begin();
				if (Dirty)
					DrawDirt();
				StartTrace();
				Draw(Surf);
				DrawCalls = TraceCountPrefix("glDrawArrays(");
				StopTrace();
				return End();
			};
			INT PlainDraws = 0, Draws = 0;
			const Platform::Frame Without = Frame(Plain, PlainDraws);
			const Platform::Frame With = Frame(Wall, Draws);
			EXPECT_EQ(Draws, PlainDraws + (C.Detail ? 1 : 0));
			if (!C.Detail)
			{
				EXPECT_EQ(With.Pixels, Without.Pixels);
			}
		}
}

// Clipping cuts exactly at 380: the clipped floor follows the model on both
// sides, the unclipped vertex-colour floor smears detail beyond; polygons of
// 31 points are clipped, 32 and more drawn whole.
TEST_P(DetailTest, ClippingCutsAtTheFadeDistance)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Set(TEXT("UseDetailAlpha"), false);
	const FRgbF Grey = { 128.0 / 255, 128.0 / 255, 128.0 / 255 };
	for (bool Dirty : { false, true })
	{
		// One polygon from 12 to 1200: with clipping it matches the model
		// everywhere, without it the far vertices' zero alpha is spread.
		for (bool Clip : { true, false })
		{
			SCOPED_TRACE(std::string(Clip ? "clipped" : "unclipped") + (Dirty ? ", dirty" : ""));
			Set(TEXT("DetailClipping"), Clip);
			Begin();
			if (Dirty)
				DrawDirt();
			FTestSurface Floor;
			AddFloor(Floor, { 12.f, 1200.f });
			Layers(Floor);
			StartTrace();
			Draw(Floor);
			StopTrace();
			EXPECT_EQ(TraceCountPrefix("glDrawElements(GL_TRIANGLE_FAN, 4,"), Clip ? 1 : 0);
			if (Clip)
			{
				EXPECT_TRUE(TraceHas("glEnable(GL_POLYGON_OFFSET_FILL)"));
				EXPECT_TRUE(TraceHas("glDisable(GL_POLYGON_OFFSET_FILL)"));
			}
			Platform::Frame F = End();
			const INT Wrong = CompareFloor(F, { 12.f, 1200.f }, 1, Drawn_Clipped, Grey, Clip ? "clipped" : "unclipped", Clip);
			if (Clip)
				EXPECT_EQ(Wrong, 0);
			else
				EXPECT_GT(Wrong, 0) << "the unclipped fade should differ from the model";
		}
	}

	// Under the Z trick the frames alternate depth halves and comparisons;
	// the clipped pieces still lie on the surface in both.
	Set(TEXT("DetailClipping"), true);
	Set(TEXT("UseZTrick"), true);
	for (INT Frame = 0; Frame < 3; Frame++)
	{
		SCOPED_TRACE("Z trick frame " + std::to_string(Frame));
		Begin(FPlane(0, 0, 0, 0), 2);
		FTestSurface Floor;
		AddFloor(Floor, { 12.f, 1200.f });
		Layers(Floor);
		Draw(Floor);
		Platform::Frame F = End();
		EXPECT_EQ(CompareFloor(F, { 12.f, 1200.f }, 1, Drawn_Clipped, Grey, "Z trick"), 0);
	}
	Set(TEXT("UseZTrick"), false);

	// The quad of the rule: two vertices at 100, two at 600; the created
	// ones lie at 380 with alpha 0, 280/500 of the way along their edges.
	Set(TEXT("DetailClipping"), true);
	Begin();
	FTestSurface Quad;
	Quad.AddPoly({ FVector(-50, 14, 100), FVector(50, 14, 100), FVector(70, 24, 600), FVector(-70, 24, 600) });
	Layers(Quad);
	Draw(Quad);
	End();
	const FLOAT* V = Device->VertexArray;
	const DWORD* Colour = (const DWORD*)Device->ColorArray;
	const FLOAT T = 280.f / 500.f;
	// Entering on the edge from point 0 back to point 3, leaving on 1 to 2.
	EXPECT_FLOAT_EQ(V[4 * 3 + 0], -50 + T * -20);
	EXPECT_FLOAT_EQ(V[4 * 3 + 1], 14 + T * 10);
	EXPECT_EQ(V[4 * 3 + 2], 380.f);
	EXPECT_FLOAT_EQ(V[5 * 3 + 0], 50 + T * 20);
	EXPECT_EQ(V[5 * 3 + 2], 380.f);
	EXPECT_EQ(Colour[4] >> 24, 0u);
	EXPECT_EQ(Colour[5] >> 24, 0u);
	EXPECT_EQ(Colour[0] >> 24, (DWORD)lrintf((1.f - 100.f * 0.002631579f) * 255.f));
}

// Vertex-colour edge cases: a clipped edge whose depths differ by no more
// than 0.001 gets its created vertex at the far end (pulled to 380), and a
// depth that is not a number fades as a depth of 0 does.
TEST_P(DetailTest, ClipEpsilonAndNaNDepths)
{
	Set(TEXT("UseDetailAlpha"), false);
	Set(TEXT("DetailClipping"), true);
	Begin();
	FTestSurface Quad;
	// Entering at point 0 from point 3, 0.0005 apart in depth; leaving from 1 to 2.
	Quad.AddPoly({ FVector(-50, 14, 379.9997f), FVector(50, 14, 100), FVector(70, 24, 600), FVector(-70, 24, 380.0002f) });
	Layers(Quad);
	Draw(Quad);
	End();
	const FLOAT* V = Device->VertexArray;
	EXPECT_EQ(V[4 * 3 + 0], -70.f);
	EXPECT_EQ(V[4 * 3 + 1], 24.f);
	EXPECT_EQ(V[4 * 3 + 2], 380.f);
	// The other cut, far enough apart, lies along its edge.
	const FLOAT T = 280.f / 500.f;
	EXPECT_FLOAT_EQ(V[5 * 3 + 0], 50 + T * 20);

	Set(TEXT("DetailClipping"), false);
	Begin();
	FTestSurface WithNaN;
	WithNaN.AddPoly({ FVector(-50, 14, 100), FVector(50, 14, 100), FVector(70, 24, NAN), FVector(-70, 24, -5) });
	Layers(WithNaN);
	Draw(WithNaN);
	End();
	const DWORD* Colour = (const DWORD*)Device->ColorArray;
	EXPECT_EQ(Colour[2] >> 24, 255u);
	EXPECT_EQ(Colour[3] >> 24, 255u);
	EXPECT_EQ(Colour[0] >> 24, (DWORD)lrintf((1.f - 100.f * 0.002631579f) * 255.f));
}

// Polygons of 31 points are clipped; from 32 points they are drawn whole.
TEST_P(DetailTest, PolygonsOf32PointsOrMoreAreDrawnUnclipped)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Set(TEXT("UseDetailAlpha"), false);
	Set(TEXT("DetailClipping"), true);
	for (INT N : { 31, 32, 33 })
	{
		SCOPED_TRACE(N);
		// A fan of N points over the floor, half of them beyond 380.
		FTestSurface Floor;
		std::vector<FVector> P;
		for (INT i = 0; i < N; i++)
		{
			const double A = 2 * 3.14159265358979 * i / N;
			P.push_back(FVector((FLOAT)(400 * std::cos(A)), 14.f, (FLOAT)(400 + 350 * std::sin(A))));
		}
		Floor.AddPoly(P);
		Layers(Floor);
		Begin();
		StartTrace();
		Draw(Floor);
		StopTrace();
		EXPECT_EQ(TraceCountPrefix("glDrawElements("), N < 32 ? 1 : 0);
		EXPECT_EQ(TraceCountPrefix("glDrawArrays(GL_TRIANGLE_FAN, 0, " + std::to_string(N) + ")"), N < 32 ? 1 : 2);
		End();
	}

	// A 33-point polygon whose only near point is its first, which its mask
	// cannot hold, beside a near triangle: it still gets its detail.
	FTestSurface Two;
	Two.AddPoly({ FVector(-10, 14, 50), FVector(10, 14, 50), FVector(0, 14, 900) });
	std::vector<FVector> P;
	for (INT i = 0; i < 33; i++)
	{
		const double A = 2 * 3.14159265358979 * i / 33;
		P.push_back(FVector((FLOAT)(100 + 40 * std::sin(A)), 14.f, i == 0 ? 300.f : (FLOAT)(800 + 300 * std::cos(A))));
	}
	Two.AddPoly(P);
	Layers(Two);
	Begin();
	StartTrace();
	Draw(Two);
	StopTrace();
	EXPECT_EQ(Device->SurfacePolyNearMask[1], 0u);
	EXPECT_EQ(TraceCountPrefix("glDrawArrays(GL_TRIANGLE_FAN, 3, 33)"), 2);
	End();
}

// The fullest surface the arrays allow: 666 polygons and 2000 vertices,
// every polygon cut at 380. The created vertices fit; nothing after the
// arrays' capacity is written.
TEST_P(DetailTest, FullestSurfaceClipsWithinTheArrays)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Set(TEXT("UseDetailAlpha"), false);
	Set(TEXT("DetailClipping"), true);
	FTestSurface Floor;
	// 664 triangles and 2 quads, each straddling 380, in thin slices
	// across the view.
	for (INT j = 0; j < UOpenGLRenderDevice::KV_MAX_SURFACE_POLYS; j++)
	{
		const FLOAT X0 = -300.f + j * (600.f / 666), X1 = X0 + 600.f / 666;
		if (j < 664)
			Floor.AddPoly({ FVector(X0, 14, 100), FVector(X1, 14, 100), FVector((X0 + X1) / 2, 14, 900) });
		else
			Floor.AddPoly({ FVector(X0, 14, 100), FVector(X1, 14, 100), FVector(X1, 14, 900), FVector(X0, 14, 900) });
	}
	Layers(Floor);
	// Sentinels behind the capacity of the three arrays clipping writes.
	const INT Cap = UOpenGLRenderDevice::KV_DETAIL_VERTEX_CAPACITY;
	const INT Room = KV_ARRAY_VERTICES - Cap;
	auto Fill = [&](BYTE* P, INT Bytes) { std::memset(P, 0xA5, Bytes); };
	auto Clean = [&](const BYTE* P, INT Bytes) { for (INT i = 0; i < Bytes; i++) if (P[i] != 0xA5) return false; return true; };
	Fill((BYTE*)(Device->VertexArray + Cap * 3), Room * 12);
	Fill((BYTE*)(Device->TexCoordArray[0] + Cap * 2), Room * 8);
	Fill(Device->ColorArray + Cap * 4, Room * 4);
	Begin();
	StartTrace();
	Draw(Floor);
	StopTrace();
	Platform::Frame F = End();
	EXPECT_EQ(Device->NumSurfaceVerts, 2000);
	EXPECT_EQ(Device->NumSurfacePolys, 666);
	EXPECT_EQ(TraceCountPrefix("glDrawElements("), 666);
	// The last polygon's created vertices are the last the arrays hold.
	EXPECT_EQ(Device->VertexArray[(Cap - 1) * 3 + 2], 380.f);
	EXPECT_TRUE(Clean((const BYTE*)(Device->VertexArray + Cap * 3), Room * 12));
	EXPECT_TRUE(Clean((const BYTE*)(Device->TexCoordArray[0] + Cap * 2), Room * 8));
	EXPECT_TRUE(Clean(Device->ColorArray + Cap * 4, Room * 4));
	// Detail near the viewer on the floor's rows.
	const uint8_t* Near = F.Pixel(F.Width / 2, F.Height - 20);
	EXPECT_GT(std::abs(Near[2] - (INT)(80 * 2 * 128 / 255.0)), 10);
}

// Bad data: polygons whose points zigzag across 380 cross it at every edge,
// more than the arrays have room for. Clipping stops when the next polygon's
// created vertices would not fit; those polygons are drawn unclipped.
TEST_P(DetailTest, ZigzagPolygonsNeverWritePastTheArrays)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Set(TEXT("UseDetailAlpha"), false);
	Set(TEXT("DetailClipping"), true);
	FTestSurface Floor;
	const INT Polys = 333, Points = 6; // 1998 vertices, six crossings each
	for (INT j = 0; j < Polys; j++)
	{
		std::vector<FVector> P;
		const FLOAT X0 = -300.f + j * (600.f / Polys);
		for (INT i = 0; i < Points; i++)
			P.push_back(FVector(X0 + i * 0.1f, 14, (i & 1) ? 600.f : 100.f));
		Floor.AddPoly(P);
	}
	Layers(Floor);
	const INT Cap = UOpenGLRenderDevice::KV_DETAIL_VERTEX_CAPACITY;
	const INT Room = KV_ARRAY_VERTICES - Cap;
	std::memset(Device->VertexArray + Cap * 3, 0xA5, Room * 12);
	std::memset(Device->TexCoordArray[0] + Cap * 2, 0xA5, Room * 8);
	std::memset(Device->ColorArray + Cap * 4, 0xA5, Room * 4);
	Begin();
	StartTrace();
	Draw(Floor);
	StopTrace();
	End();
	// (Cap - 1998) / 6 polygons fit; the rest are drawn whole.
	const INT Clipped = (Cap - Polys * Points) / Points;
	EXPECT_EQ(TraceCountPrefix("glDrawElements("), Clipped);
	EXPECT_EQ(TraceCountPrefix("glDrawArrays("), Polys + (Polys - Clipped));
	auto Clean = [&](const void* P, INT Bytes) { for (INT i = 0; i < Bytes; i++) if (((const BYTE*)P)[i] != 0xA5) return false; return true; };
	EXPECT_TRUE(Clean(Device->VertexArray + Cap * 3, Room * 12));
	EXPECT_TRUE(Clean(Device->TexCoordArray[0] + Cap * 2, Room * 8));
	EXPECT_TRUE(Clean(Device->ColorArray + Cap * 4, Room * 4));
}

// A masked surface: detail only where the layers drew (GL_EQUAL), never
// clipped, and the frame's depth function back afterwards.
TEST_P(DetailTest, MaskedSurfaceDetailOnlyWhereItDrew)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// Half the texels are the masked colour.
	for (INT i = 0; i < 64; i++)
		Base.Texels[i] = (i % 8) < 4 ? 0 : 1;
	Set(TEXT("UseDetailAlpha"), false);
	Set(TEXT("DetailClipping"), true);
	const FPlane Fill(0.6f, 0.6f, 0.6f, 0);
	for (bool Dirty : { false, true })
	{
		SCOPED_TRACE(Dirty ? "dirty" : "clean");
		FTestSurface Wall, Plain;
		for (FTestSurface* W : { &Wall, &Plain })
		{
			W->AddPoly({ FVector(-300, -300, 100), FVector(300, -300, 100), FVector(300, 300, 600), FVector(-300, 300, 600) });
			Layers(*W, W == &Wall);
			W->Draw.SurfaceFlags = PF_Masked;
		}
		Begin(Fill);
		if (Dirty)
			DrawDirt();
		Draw(Plain);
		Platform::Frame Without = End();

		Begin(Fill);
		if (Dirty)
			DrawDirt();
		StartTrace();
		Draw(Wall);
		const std::vector<std::string> Trace = StopTrace();
		EXPECT_EQ(TraceCountPrefix("glDrawElements("), 0);
		EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), (GLint)Device->DepthFunc);
		// GL_EQUAL before the detail draw, the frame's function after.
		const auto Equal = std::find(Trace.begin(), Trace.end(), "glDepthFunc(GL_EQUAL)");
		ASSERT_NE(Equal, Trace.end());
		EXPECT_NE(std::find_if(Equal, Trace.end(), [](const std::string& L) { return L.rfind("glDrawArrays(", 0) == 0; }), Trace.end());
		Platform::Frame With = End();

		INT Holes = 0, Detailed = 0;
		for (INT y = 0; y < With.Height; y++)
			for (INT x = 0; x < With.Width; x++)
			{
				const uint8_t* A = Without.Pixel(x, y);
				const uint8_t* B = With.Pixel(x, y);
				if (A[0] == 153 && A[1] == 153 && A[2] == 153)
				{
					Holes++;
					if (B[0] != 153 || B[1] != 153 || B[2] != 153)
						Detailed = -1000000;
				}
				else if (std::abs(B[2] - A[2]) > 8)
					Detailed++;
			}
		EXPECT_GT(Holes, 1000);
		EXPECT_GT(Detailed, 1000) << "detail must show where the surface drew, and never in its holes";
	}
}

/*-----------------------------------------------------------------------------
	Where the detail texels land: patterned textures with pans and lopsided
	scales, against the coordinate rule.
-----------------------------------------------------------------------------*/

class DetailCoordsTest : public DetailTest
{
protected:
	FTestTexture PatBase{ 0x510 }, PatLight{ 0x511, FColor(150, 130, 110, 255) }, PatDetail{ 0x512 }, PatMacro{ 0x513 };
	DetailCoordsTest()
	{
		FillPattern(PatMacro, 110, 8);
		PatMacro.Info.ScaleU = 5.f;
		PatMacro.Info.ScaleV = 7.f;
		PatMacro.Info.PanU = 2.f;
		PatMacro.Info.PanV = 3.f;
		FillPattern(PatBase, 40, 10);
		PatBase.Info.ScaleU = 3.f;
		PatBase.Info.ScaleV = 2.5f;
		PatBase.Info.PanU = 1.25f;
		PatBase.Info.PanV = 4.5f;
		FillPattern(PatDetail, 50, 17);
		PatDetail.Info.ScaleU = 32.f;
		PatDetail.Info.ScaleV = 24.f;
		PatDetail.Info.PanU = 37.5f;
		PatDetail.Info.PanV = -11.25f;
	}
	// A surface facing the viewer at depth Z over pixels [X0, X1) x [Y0, Y1),
	// one map unit a pixel from its top left corner.
	void Wall(FTestSurface& W, FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z, bool Detail, bool Macro = false, bool LightMap = true)
	{
		auto Cam = [&](FLOAT X, FLOAT Y) { return FVector(Device->PixelScaleX * Z * (X - S.CenterX), Device->PixelScaleY * Z * (Y - S.CenterY), Z); };
		W.AddPoly({ Cam(X0, Y0), Cam(X1, Y0), Cam(X1, Y1), Cam(X0, Y1) });
		W.Geometry.MapOrigin = Cam(X0, Y0);
		W.Geometry.MapXAxis = FVector(1.f / (Device->PixelScaleX * Z), 0, 0);
		W.Geometry.MapYAxis = FVector(0, 1.f / (Device->PixelScaleY * Z), 0);
		W.Draw.Texture = &PatBase.Info;
		W.Draw.LightMapInfo = LightMap ? &PatLight.Info : nullptr;
		W.Draw.MacroTextureInfo = Macro ? &PatMacro.Info : nullptr;
		W.Draw.DetailTextureInfo = Detail ? &PatDetail.Info : nullptr;
	}
	// The rule: the base at ((U - pan) / (8 scale)), times the light map
	// doubled; then per detail layer i the detail texel at ((U - pan) /
	// (8 scale)) times 4.223^i, faded towards the grey by 1 - z / (380 /
	// 4.223^i), multiplied in doubled.
	FRgbF Model(double U, double V, double Z, INT Layers, bool Macro = false, bool LightMap = true) const
	{
		const auto B = SampleLayer(PatBase, U, V), M = SampleLayer(PatMacro, U, V, -0.5);
		const double Light[3] = { 150 / 255.0, 130 / 255.0, 110 / 255.0 };
		double C[3];
		for (INT c = 0; c < 3; c++)
		{
			C[c] = Macro ? std::min(1.0, B[c] * 2 * M[c]) : B[c];
			C[c] = LightMap ? std::min(1.0, C[c] * 2 * Light[c]) : C[c];
		}
		double Scale = 1, R = 1 / 380.0;
		for (INT i = 0; i < Layers; i++, Scale *= 4.223, R *= 4.223)
		{
			const auto T = SampleBilinear(PatDetail, (U - PatDetail.Info.PanU) / (8 * PatDetail.Info.ScaleU) * Scale,
			                              (V - PatDetail.Info.PanV) / (8 * PatDetail.Info.ScaleV) * Scale);
			const double A = std::min(1.0, std::max(0.0, 1 - Z * R));
			for (INT c = 0; c < 3; c++)
				C[c] = std::min(1.0, C[c] * 2 * (T[c] * A + 0.5 * (1 - A)));
		}
		return { C[0] * 255, C[1] * 255, C[2] * 255 };
	}
	// Pixels of [X0, X1) x [Y0, Y1) (one pixel in from the edges) off the
	// model by more than Tol, the first few reported.
	template<class F> INT Compare(const Platform::Frame& Frame, INT X0, INT Y0, INT X1, INT Y1, F ModelAt, const std::string& What)
	{
		INT Wrong = 0;
		for (INT y = Y0 + 1; y < Y1 - 1; y++)
			for (INT x = X0 + 1; x < X1 - 1; x++)
			{
				const FRgbF Want = ModelAt(x + 0.5, y + 0.5);
				const uint8_t* P = Frame.Pixel(x, y);
				for (INT c = 0; c < 3; c++)
					if (std::fabs(P[c] - Want[c]) > 5 && Wrong++ < 4)
						ADD_FAILURE() << What << ": pixel " << x << "," << y << " channel " << c << " is " << (int)P[c] << ", rule " << Want[c];
			}
		return Wrong;
	}
};

// Every form puts the texels where the rule says, layer by layer: a wall
// seen straight on nearer than every layer distance, and beside it a plain
// surface drawn next that must keep its own layers. Clean and dirty.
TEST_P(DetailCoordsTest, TexelsLieWhereTheCoordinateRuleSays)
{
	const FLOAT Z = 15.f;
	for (const FDetailForm& Form : Forms)
		for (INT DetailMax : { 0, 2, 3 })
			for (bool Dirty : { false, true })
			{
				const std::string What = std::string(Form.Name) + ", DetailMax " + std::to_string(DetailMax) + (Dirty ? ", dirty" : "");
				SCOPED_TRACE(What);
				Apply(Form);
				SetConfig(TEXT("DetailMax"), std::to_wstring(DetailMax).c_str());
				Begin();
				ASSERT_EQ(Device->EffectiveUseFragmentProgram != 0, Form.FragmentProgram);
				ASSERT_EQ(Device->EffectiveSinglePassDetail != 0, Form.SinglePass);
				if (Dirty)
					DrawDirt();
				FTestSurface Detailed, Plain;
				Wall(Detailed, 16, 12, 236, 228, Z, true);
				Draw(Detailed);
				Wall(Plain, 244, 12, 308, 228, Z, false);
				Draw(Plain);
				const Platform::Frame F = End();
				const INT Layers = Form.Layers[DetailMax];
				EXPECT_EQ(Compare(F, 16, 12, 236, 228, [&](double X, double Y) { return Model(X - 16, Y - 12, Z, Layers); }, What + ", detailed"), 0);
				EXPECT_EQ(Compare(F, 244, 12, 308, 228, [&](double X, double Y) { return Model(X - 244, Y - 12, Z, 0); }, What + ", plain"), 0);
			}
}

// The single pass takes exactly two pending layers: with one or three the
// layers are drawn in their own pass and the detail in another, and every
// layer still shows.
TEST_P(DetailCoordsTest, SinglePassOnlyWithExactlyTwoLayers)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FLOAT Z = 15.f;
	const struct { const char* Name; bool Macro, LightMap; INT Draws; } Cases[] =
	{
		{ "base", false, false, 2 }, { "base, light map", false, true, 1 }, { "base, macro, light map", true, true, 2 },
	};
	for (const FDetailForm& Form : Forms)
	{
		if (!Form.SinglePass)
			continue;
		for (const auto& C : Cases)
		{
			const std::string What = std::string(Form.Name) + ", " + C.Name;
			SCOPED_TRACE(What);
			Apply(Form);
			SetConfig(TEXT("DetailMax"), TEXT("1"));
			Begin();
			DrawDirt();
			Device->FlushBufferedPrimitives();
			FTestSurface W;
			Wall(W, 16, 12, 236, 228, Z, true, C.Macro, C.LightMap);
			StartTrace();
			Draw(W);
			StopTrace();
			EXPECT_EQ(TraceCountPrefix("glDrawArrays(") + TraceCountPrefix("glMultiDrawArraysEXT("), C.Draws);
			const Platform::Frame F = End();
			EXPECT_EQ(Compare(F, 16, 12, 236, 228, [&](double X, double Y) { return Model(X - 16, Y - 12, Z, 1, C.Macro, C.LightMap); }, What), 0);
		}
	}
}

// A floor from 12 to 1200 in one polygon, seen at a slant: the texels keep
// their places up to the fade distance in every form that fades per pixel
// or clips there (the clipped form's created vertices carry coordinates
// interpolated along their edges).
TEST_P(DetailCoordsTest, TexelsFollowTheRuleAlongASlantedFloor)
{
	const FLOAT Height = 14.f;
	for (const FDetailForm& Form : Forms)
	{
		if (!Form.DetailAlpha && !Form.Clipping)
			continue;     // the vertex-colour fade without clipping spreads past 380
		SCOPED_TRACE(Form.Name);
		Apply(Form);
		SetConfig(TEXT("DetailMax"), TEXT("1"));
		Begin();
		DrawDirt();
		// Widening away from the viewer, so that U changes along the edges cut.
		FTestSurface Floor;
		const FLOAT Near = 12.f, Far = 1200.f, NearHalf = 150.f, FarHalf = 2500.f;
		auto HalfWidth = [&](double Z) { return NearHalf + (Z - Near) / (Far - Near) * (FarHalf - NearHalf); };
		Floor.AddPoly({ FVector(-NearHalf, Height, Near), FVector(NearHalf, Height, Near), FVector(FarHalf, Height, Far), FVector(-FarHalf, Height, Far) });
		Floor.Draw.Texture = &PatBase.Info;
		Floor.Draw.LightMapInfo = &PatLight.Info;
		Floor.Draw.DetailTextureInfo = &PatDetail.Info;
		Draw(Floor);
		const Platform::Frame F = End();
		// Rows from depth 20 to 300 (a texel of the base stays over a pixel there).
		INT Y0 = F.Height, Y1 = 0;
		for (INT y = (INT)S.CenterY + 1; y < F.Height; y++)
		{
			const FLOAT Z = FloorDepth(y, Height);
			if (Z >= 20.f && Z <= 300.f)
			{
				Y0 = std::min(Y0, y);
				Y1 = std::max(Y1, y + 1);
			}
		}
		ASSERT_GT(Y1 - Y0, 20);
		EXPECT_EQ(Compare(F, 0, Y0 - 1, F.Width, Y1 + 1, [&](double X, double Y)
		{
			const double Z = Height / (Device->PixelScaleY * (Y - S.CenterY));
			const double U = Device->PixelScaleX * Z * (X - S.CenterX);
			// Two pixels in from the sides; outside, nothing to compare.
			if (std::fabs(U) > HalfWidth(Z) - 2 * Device->PixelScaleX * Z)
				return FRgbF{ NAN, NAN, NAN };
			return Model(U, Z, Z, 1);
		}, Form.Name), 0);
	}
}

INSTANTIATE_TEST_SUITE_P(Profiles, DetailCoordsTest, ::testing::Values("mesa", "full"),
                         [](const ::testing::TestParamInfo<const char*>& I) { return std::string(I.param); });

INSTANTIATE_TEST_SUITE_P(Profiles, DetailTest, ::testing::Values("mesa", "full"),
                         [](const ::testing::TestParamInfo<const char*>& I) { return std::string(I.param); });

} // namespace
