/*=============================================================================
	ComplexSurfaceTest.cpp: world surfaces by their pixels. The layers of a
	surface combined on one, two and four units against a small model of the
	blend and combine arithmetic; the set-up variants and the ways of
	drawing against each other; masked surfaces, texture coordinates, bad
	geometry, the editor outline. Every surface is followed by the state
	audit, and most are drawn after other draws left their state behind.
=============================================================================*/

#include "PrimitiveTest.h"
#include "TextureTestSupport.h"
#include "MapAtlas.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct FRgb { FLOAT R, G, B; };

// The layers of the table and the colours of their (uniform) textures.
const FColor BaseColor(200, 100, 50, 255);
const FColor MacroColor(160, 128, 96, 255);
const FColor LightColor(100, 120, 140, 255);
const FColor FogColor(40, 60, 80, 128);

// What the card should make of the layers: the base texture, each
// modulated layer multiplied in with doubling, the premultiplied fog map
// added over the rest.
FRgb Model(bool Macro, bool Light, bool Fog)
{
	FLOAT C[3] = { BaseColor.R / 255.f, BaseColor.G / 255.f, BaseColor.B / 255.f };
	auto Modulate = [&](const FColor& M)
	{
		const FLOAT V[3] = { M.R / 255.f, M.G / 255.f, M.B / 255.f };
		for (INT i = 0; i < 3; i++)
			C[i] = std::min(1.f, 2.f * C[i] * V[i]);
	};
	if (Macro)
		Modulate(MacroColor);
	if (Light)
		Modulate(LightColor);
	if (Fog)
	{
		const FLOAT V[3] = { FogColor.R / 255.f, FogColor.G / 255.f, FogColor.B / 255.f }, A = FogColor.A / 255.f;
		for (INT i = 0; i < 3; i++)
			C[i] = std::min(1.f, C[i] * (1.f - A) + V[i]);
	}
	return { C[0] * 255.f, C[1] * 255.f, C[2] * 255.f };
}

class ComplexSurfaceTest : public FPrimitiveTest
{
protected:
	FTestTexture Base{ 0x1100, BaseColor };
	FTestTexture Macro{ 0x1200, MacroColor };
	FTestTexture Light{ 0x1300, LightColor };
	FTestTexture Fog{ 0x1400, FogColor };
	FTestTexture Other{ 0x1500, FColor(10, 250, 10, 255) };
	FSceneNode S;

	// One frame of the MULTITEX tests, after the console word when Toggle is
	// set: a light-mapped surface drawn from a dirty state; its draw calls.
	int DrawLightMappedFrame(bool Toggle)
	{
		FStringOutputDevice Out;
		if (Toggle)
		{
			EXPECT_TRUE(Device->Exec(TEXT("DGL MULTITEX"), Out));
		}
		BeginFrame();
		DirtyState();
		FSurfaceMaker M;
		MakeSurface(M, 100, 80, 220, 160, 10, false, true, false);
		StartTrace();
		Draw(M);
		StopTrace();
		const int Draws = DrawCalls();
		UnlockFrame();
		return Draws;
	}

	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(InitDevice()) << LogDump();
	}

	// A resolution change under another driver profile (units=N).
	void Reinit(const std::string& Profile)
	{
		SetDriver(Profile);
		// A windowed change at the same depth keeps the context and its
		// limits; another depth makes a new one.
		Viewport->ColorBytes = 0;
		ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0)) << LogDump();
		Viewport->ColorBytes = 4;
		Audit("SetRes");
	}

	void BeginFrame(FPlane Fill = FPlane(0, 0, 0, 0))
	{
		LockFrame(Fill);
		S = Scene();
		Device->SetSceneNode(&S);
	}

	FVector Cam(FLOAT X, FLOAT Y, FLOAT Z) const
	{
		return FVector(Device->PixelScaleX * Z * (X - S.CenterX), Device->PixelScaleY * Z * (Y - S.CenterY), Z);
	}
	// A quad over the pixel rectangle [X0, X1) x [Y0, Y1) at depth Z.
	std::vector<FVector> Rect(FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z) const
	{
		return { Cam(X0, Y0, Z), Cam(X1, Y0, Z), Cam(X1, Y1, Z), Cam(X0, Y1, Z) };
	}
	// Map frame: one unit per pixel, U right and V down from pixel (X0, Y0).
	void MapPixels(FSurfaceMaker& M, FLOAT X0, FLOAT Y0, FLOAT Z) const
	{
		M.Geometry.MapOrigin = Cam(X0, Y0, Z);
		M.Geometry.MapXAxis = FVector(1.f / (Device->PixelScaleX * Z), 0, 0);
		M.Geometry.MapYAxis = FVector(0, 1.f / (Device->PixelScaleY * Z), 0);
	}
	// A one-polygon surface over a rectangle with the layers asked for.
	void MakeSurface(FSurfaceMaker& M, FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z,
	                 bool WithMacro, bool WithLight, bool WithFog, DWORD Flags = 0)
	{
		M.AddPoly(Rect(X0, Y0, X1, Y1, Z));
		MapPixels(M, X0, Y0, Z);
		M.Draw.SurfaceFlags = Flags;
		M.Draw.Texture = &Base.Info;
		M.Draw.MacroTextureInfo = WithMacro ? &Macro.Info : nullptr;
		M.Draw.LightMapInfo = WithLight ? &Light.Info : nullptr;
		M.Draw.FogMapInfo = WithFog ? &Fog.Info : nullptr;
	}

	void Draw(FSurfaceMaker& M, const char* Where = "DrawComplexSurface")
	{
		Device->DrawComplexSurface(&S, M.Draw, M.Geometry);
		Audit(Where);
	}
	// Draw calls of the trace (each pass is one per polygon, or one multi-draw).
	static int DrawCalls() { return TraceCountPrefix("glDrawArrays(GL_TRIANGLE_FAN") + TraceCountPrefix("glMultiDrawArraysEXT(GL_TRIANGLE_FAN"); }
	static bool StartsWith(const std::string& L, const char* Prefix) { return L.compare(0, std::strlen(Prefix), Prefix) == 0; }

	// Leaves what earlier draws would: a four-layer pass elsewhere (units 1
	// to 3 on, their modes set), then a translucent mesh polygon without depth
	// writes and with another texture bound.
	void DirtyState()
	{
		FSurfaceMaker Four;
		Four.AddPoly(Rect(0, 0, 40, 30, 20));
		MapPixels(Four, 0, 0, 20);
		Four.Draw.Texture = &Other.Info;
		Four.Draw.MacroTextureInfo = &Macro.Info;
		Four.Draw.LightMapInfo = &Light.Info;
		Four.Draw.FogMapInfo = &Fog.Info;
		Draw(Four, "the dirtying surface");
		FScreenQuad Q(Device, S, 0, 210, 40, 240, 20);
		Device->DrawGouraudPolygon(&S, Other.Info, Q.P, 4, PF_Translucent, nullptr);
		// What any surface does first; done here so traces start clean.
		Device->FlushBufferedPrimitives();
		Audit("the dirtying mesh");
	}

	static void ExpectNear(const uint8_t* P, FRgb Want, FLOAT Tol, const std::string& What)
	{
		EXPECT_NEAR(P[0], Want.R, Tol) << What << " red";
		EXPECT_NEAR(P[1], Want.G, Tol) << What << " green";
		EXPECT_NEAR(P[2], Want.B, Tol) << What << " blue";
	}
	static FRgb Rgb(const uint8_t* P) { return { (FLOAT)P[0], (FLOAT)P[1], (FLOAT)P[2] }; }

	// Largest channel difference of two frames over a rectangle.
	static int MaxDiff(const Platform::Frame& A, const Platform::Frame& B, INT X0, INT Y0, INT X1, INT Y1)
	{
		int D = 0;
		for (INT y = Y0; y < Y1; y++)
			for (INT x = X0; x < X1; x++)
				for (INT c = 0; c < 3; c++)
					D = std::max(D, std::abs((int)A.Pixel(x, y)[c] - (int)B.Pixel(x, y)[c]));
		return D;
	}
};

/*-----------------------------------------------------------------------------
	Layer combinations.
-----------------------------------------------------------------------------*/

TEST_F(ComplexSurfaceTest, LayerCombinationsMatchTheModelOnOneTwoAndFourUnits)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const struct
	{
		const char* Name;
		bool Macro, Light, Fog, SinglePassFog;
		int Passes[3]; // on 1, 2 and 4 units
	} Rows[] =
	{
		{ "base",                        false, false, false, true,  { 1, 1, 1 } },
		{ "base, light map",             false, true,  false, true,  { 2, 1, 1 } },
		{ "base, macro, light map",      true,  true,  false, true,  { 3, 2, 1 } },
		{ "base, light map, fog map",    false, true,  true,  true,  { 3, 2, 1 } },
		{ "base, light map, fog map, fog in a pass of its own", false, true, true, false, { 3, 2, 2 } },
	};
	// The "full" profile has four units and the emulated extensions.
	const INT Units[4] = { 1, 2, 4, 4 };
	const char* Profiles[4] = { "mesa,units=1", "mesa,units=2", "mesa,units=4", "full" };
	for (const auto& Row : Rows)
	{
		FRgb Seen[4];
		for (INT u = 0; u < 4; u++)
		{
			const std::string What = std::string(Row.Name) + " on " + Profiles[u];
			Reinit(Profiles[u]);
			SetConfig(TEXT("SinglePassFog"), Row.SinglePassFog ? TEXT("True") : TEXT("False"));
			BeginFrame();
			ASSERT_EQ(Device->TMUnits, Units[u]) << What;
			ASSERT_EQ(Device->SinglePassFog != 0, Row.SinglePassFog) << What;
			DirtyState();
			FSurfaceMaker M;
			MakeSurface(M, 80, 60, 300, 220, 10, Row.Macro, Row.Light, Row.Fog);
			StartTrace();
			Draw(M);
			StopTrace();
			EXPECT_EQ(DrawCalls(), Row.Passes[std::min(u, 2)]) << What;
			EXPECT_EQ(Device->NumRenderPasses, 0) << What;
			UnlockFrame();
			Platform::Frame F = LastFrame();
			ExpectNear(F.Pixel(190, 140), Model(Row.Macro, Row.Light, Row.Fog), 3, What);
			Seen[u] = Rgb(F.Pixel(190, 140));
			// Outside the surface the background stays.
			EXPECT_EQ(F.Pixel(310, 230)[0], 0) << What;
		}
		for (INT u = 1; u < 4; u++)
		{
			EXPECT_NEAR(Seen[u].R, Seen[0].R, 2) << Row.Name << ": " << Profiles[u] << " against one unit";
			EXPECT_NEAR(Seen[u].G, Seen[0].G, 2) << Row.Name << ": " << Profiles[u] << " against one unit";
			EXPECT_NEAR(Seen[u].B, Seen[0].B, 2) << Row.Name << ": " << Profiles[u] << " against one unit";
		}
	}
}

// Every layer patterned, with its own pan and lopsided scale: each texel
// lies where the layer's pan (the macro, light and fog maps' moved back by
// half their scale) puts it, on one, two and four units, with coordinates
// written one or two at a time or made by the vertex program.
TEST_F(ComplexSurfaceTest, PatternedLayersLieWhereTheirPansSay)
{
	FTestTexture PBase{ 0x1600 }, PMacro{ 0x1601 }, PLight{ 0x1602 }, PFog{ 0x1603 };
	FillPattern(PBase, 40, 10);
	FillPattern(PMacro, 100, 10);
	FillPattern(PLight, 110, 9);
	FillPattern(PFog, 5, 7, 20, 12);
	const struct { FTestTexture* T; FLOAT ScaleU, ScaleV, PanU, PanV; } Setups[] =
	{
		{ &PBase, 4.f, 3.f, 1.5f, 2.f }, { &PMacro, 10.f, 7.f, 3.f, -4.f },
		{ &PLight, 6.f, 9.f, -2.f, 5.f }, { &PFog, 12.f, 5.f, 7.f, 1.f },
	};
	for (const auto& L : Setups)
	{
		L.T->Info.ScaleU = L.ScaleU;
		L.T->Info.ScaleV = L.ScaleV;
		L.T->Info.PanU = L.PanU;
		L.T->Info.PanV = L.PanV;
	}
	// The base, each further layer doubled onto it, the fog map added over.
	auto ModelAt = [&](double U, double V)
	{
		const auto B = SampleLayer(PBase, U, V), M = SampleLayer(PMacro, U, V, -0.5), L = SampleLayer(PLight, U, V, -0.5),
		           F = SampleLayer(PFog, U, V, -0.5);
		FRgb C;
		FLOAT* Out[3] = { &C.R, &C.G, &C.B };
		for (INT c = 0; c < 3; c++)
		{
			double X = std::min(1.0, 2 * B[c] * M[c]);
			X = std::min(1.0, 2 * X * L[c]);
			*Out[c] = (FLOAT)(std::min(1.0, X * (1 - F[3]) + F[c]) * 255);
		}
		return C;
	};
	const char* Profiles[] = { "mesa,units=1", "mesa,units=2", "mesa" };
	const struct { const char* Name; bool SSE, VertexProgram; } Ways[] = { { "plain", false, false }, { "SSE", true, false }, { "vertex program", true, true } };
	for (const char* Profile : Profiles)
		for (const auto& Way : Ways)
		{
			const std::string What = std::string(Way.Name) + " on " + Profile;
			SCOPED_TRACE(What);
			Reinit(Profile);
			SetConfig(TEXT("UseSSE"), Way.SSE ? TEXT("True") : TEXT("False"));
			SetConfig(TEXT("UseVertexProgram"), Way.VertexProgram ? TEXT("True") : TEXT("False"));
			BeginFrame();
			ASSERT_EQ(!!Device->EffectiveUseVertexProgram, Way.VertexProgram);
			DirtyState();
			FSurfaceMaker M;
			const INT X0 = 20, Y0 = 16, X1 = 300, Y1 = 224;
			MakeSurface(M, (FLOAT)X0, (FLOAT)Y0, (FLOAT)X1, (FLOAT)Y1, 10, true, true, true);
			M.Draw.Texture = &PBase.Info;
			M.Draw.MacroTextureInfo = &PMacro.Info;
			M.Draw.LightMapInfo = &PLight.Info;
			M.Draw.FogMapInfo = &PFog.Info;
			Draw(M);
			UnlockFrame();
			const Platform::Frame F = LastFrame();
			INT Wrong = 0;
			for (INT y = Y0 + 1; y < Y1 - 1; y++)
				for (INT x = X0 + 1; x < X1 - 1; x++)
				{
					const FRgb Want = ModelAt(x + 0.5 - X0, y + 0.5 - Y0);
					const uint8_t* P = F.Pixel(x, y);
					const FLOAT W[3] = { Want.R, Want.G, Want.B };
					for (INT c = 0; c < 3; c++)
						if (std::fabs(P[c] - W[c]) > 5 && Wrong++ < 4)
							ADD_FAILURE() << What << ": pixel " << x << "," << y << " channel " << c << " is " << (int)P[c] << ", model " << W[c];
				}
			EXPECT_EQ(Wrong, 0);
		}
	SetConfig(TEXT("UseVertexProgram"), TEXT("False"));
}

// Light maps and macro textures modulate the units below them, fog maps use
// the fog combine, and a layer without mode bits modulates; unit 0's mode
// is left as it is.
TEST_F(ComplexSurfaceTest, UnitModesFollowTheLayerFlags)
{
	Reinit("mesa,units=4");
	SetConfig(TEXT("SinglePassFog"), TEXT("True"));
	BeginFrame();
	const DWORD Unit0Mode = Device->TexUnitModes[0];
	FSurfaceMaker M;
	MakeSurface(M, 80, 60, 300, 220, 10, true, true, true);
	Draw(M);
	EXPECT_EQ(Device->TexUnitModes[0], Unit0Mode);
	EXPECT_EQ(Device->TexUnitModes[1], (DWORD)PF_Modulated);
	EXPECT_EQ(Device->TexUnitModes[2], (DWORD)PF_Modulated);
	EXPECT_EQ(Device->TexUnitModes[3], (DWORD)PF_Highlighted);
	// The macro texture goes before the light map.
	EXPECT_EQ(Device->BoundTextures[0].KeyLow, Base.Info.KeyLow());
	EXPECT_EQ(Device->BoundTextures[1].KeyLow, Macro.Info.KeyLow());
	EXPECT_EQ(Device->BoundTextures[2].KeyLow, Light.Info.KeyLow());
	EXPECT_EQ(Device->BoundTextures[3].KeyLow, Fog.Info.KeyLow());
	// Passes of their own: the blend comes from the layer's flags.
	Device->RenderPasses[0] = { &Base.Info, 0, 0.f };
	Device->RenderPasses[1] = { &Light.Info, PF_Modulated, -0.5f };
	Device->RenderPasses[2] = { &Macro.Info, PF_Modulated, -0.5f };
	Device->RenderPasses[3] = { &Fog.Info, 0, -0.5f };
	Device->NumRenderPasses = 4;
	Device->MaxRenderPasses = 4;
	Device->SurfaceMasked = Device->SurfacePassDrawn = Device->SurfaceDepthEqual = 0;
	Device->RenderPassesExec();
	EXPECT_EQ(Device->TexUnitModes[3], (DWORD)PF_Modulated);
	EXPECT_EQ(Device->CurrentBlendState, (DWORD)PF_Occlude);
	EXPECT_EQ(Device->TexUnitsEnabled, 0xFu);
	EXPECT_EQ(Device->TexCoordArraysEnabled, 0xFu);
	EXPECT_EQ(Device->NumRenderPasses, 0);
	EXPECT_EQ(Device->MaxRenderPasses, 1);
	Audit("a pass of four layers");
	UnlockFrame();
}

// A second surface like the first sends no state: textures, modes, blend,
// unit enables and programs are compared with the recorded state first.
TEST_F(ComplexSurfaceTest, ASurfaceLikeTheLastSendsNoStateAgain)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	for (const TCHAR* VP : { TEXT("False"), TEXT("True") })
		for (const char* Profile : { "mesa,units=1", "mesa,units=4" })
		{
			const std::string What = std::string(Profile) + (VP[0] == 'T' ? ", vertex program" : "");
			Reinit(Profile);
			SetConfig(TEXT("UseVertexProgram"), VP);
			BeginFrame();
			DirtyState();
			FSurfaceMaker A, B;
			MakeSurface(A, 80, 60, 190, 220, 10, false, true, false);
			MakeSurface(B, 190, 60, 300, 220, 10, false, true, false);
			Draw(A);
			StartTrace();
			Draw(B);
			StopTrace();
			// On one unit the two passes of a surface differ from each other.
			const bool OnePass = Device->TMUnits > 1;
			for (const char* Call : { "glBindTexture(", "glTexEnvi(", "glEnable(", "glDisable(", "glEnableClientState(",
			                          "glDisableClientState(", "glBindProgramARB(", "glClientActiveTextureARB(" })
			{
				if (OnePass || (std::strcmp(Call, "glBindTexture(") && std::strcmp(Call, "glEnable(") && std::strcmp(Call, "glDisable(")))
				{
					EXPECT_EQ(TraceCountPrefix(Call), 0) << What << ": " << Call;
				}
			}
			if (OnePass)
			{
				EXPECT_EQ(TraceCountPrefix("glBlendFunc("), 0) << What;
			}
			EXPECT_EQ(DrawCalls(), OnePass ? 1 : 2) << What;
			UnlockFrame();
			Platform::Frame F = LastFrame();
			ExpectNear(F.Pixel(130, 140), Model(false, true, false), 3, What + " first");
			ExpectNear(F.Pixel(250, 140), Model(false, true, false), 3, What + " second");
		}
}

// Buffered mesh triangles are drawn before the surface, and a surface after
// a mesh drawn with the actor depth scale gets the plain projection back.
TEST_F(ComplexSurfaceTest, PendingMeshesComeFirstAndTheActorDepthScaleGoes)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("ZRangeHack"), TEXT("True"));
	const DWORD SavedHack = GUglyHackFlags;
	BeginFrame();
	GLfloat Plain[16], Now[16];
	GL<void (APIENTRY*)(GLenum, GLfloat*)>("glGetFloatv")(GL_PROJECTION_MATRIX, Plain);
	FScreenQuad Q(Device, S, 0, 0, 40, 40, 20);
	FMeshVertex* T[3] = { Q.P[0], Q.P[1], Q.P[2] };
	GUglyHackFlags = 1;
	Device->DrawGouraudPolygon(&S, Other.Info, T, 3, 0, nullptr);
	GUglyHackFlags = SavedHack;
	ASSERT_GT(Device->ActorVertexCount, 0);
	FSurfaceMaker M;
	MakeSurface(M, 80, 60, 300, 220, 10, false, true, false);
	StartTrace();
	Draw(M);
	const std::vector<std::string> Trace = StopTrace();
	EXPECT_EQ(Device->ActorVertexCount, 0);
	EXPECT_EQ(Device->ActorDepthProjection, 0u);
	GL<void (APIENTRY*)(GLenum, GLfloat*)>("glGetFloatv")(GL_PROJECTION_MATRIX, Now);
	for (INT i = 0; i < 16; i++)
		EXPECT_EQ(Now[i], Plain[i]) << "projection entry " << i;
	int Mesh = -1, Fan = -1;
	for (size_t i = 0; i < Trace.size(); i++)
	{
		if (Mesh < 0 && StartsWith(Trace[i], "glDrawArrays(GL_TRIANGLES"))
			Mesh = (int)i;
		if (Fan < 0 && StartsWith(Trace[i], "glDrawArrays(GL_TRIANGLE_FAN"))
			Fan = (int)i;
	}
	EXPECT_GE(Mesh, 0);
	EXPECT_LT(Mesh, Fan);
	UnlockFrame();
	Platform::Frame F = LastFrame();
	EXPECT_GT(F.Pixel(30, 10)[1], 200) << "the mesh";
	ExpectNear(F.Pixel(190, 140), Model(false, true, false), 3, "the surface");
}

/*-----------------------------------------------------------------------------
	Set-up variants and ways of drawing.
-----------------------------------------------------------------------------*/

// A surface of a triangle and a hexagon (an odd vertex count) with a
// patterned base texture and light map, so that coordinates show.
struct FPatterned
{
	FTexMaker BaseTex{ 0x2100, 1, 8, 8, 1, TEXF_P8, true };
	FTexMaker LightTex{ 0x2200, 1, 8, 8, 1, TEXF_P8, true };
	FPatterned()
	{
		BaseTex.FillP8([](INT, INT X, INT Y) { return (BYTE)(X * 8 + Y); });
		LightTex.FillP8([](INT, INT X, INT Y) { return (BYTE)(100 + X * 8 + Y); });
		for (INT i = 0; i < 256; i++)
			BaseTex.Palette[i] = LightTex.Palette[i] = FColor((BYTE)(i * 3), (BYTE)(255 - i * 2), (BYTE)(60 + i), 255);
		BaseTex.Info.ScaleU = 4;
		BaseTex.Info.ScaleV = 2;
		BaseTex.Info.PanU = 3;
		LightTex.Info.ScaleU = 16;
		LightTex.Info.ScaleV = 16;
		LightTex.Info.PanV = 5;
	}
};

TEST_F(ComplexSurfaceTest, SetUpVariantsGiveTheSamePixelsAndPasses)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FPatterned P;
	const struct { const char* Name; const TCHAR* UseSSE; const TCHAR* UseVP; UOpenGLRenderDevice::FPassSetupRoutine Routine; } Variants[] =
	{
		{ "scalar", TEXT("False"), TEXT("False"), &UOpenGLRenderDevice::RenderPassesSetup },
		{ "SSE", TEXT("True"), TEXT("False"), &UOpenGLRenderDevice::RenderPassesSetup_SSE },
		{ "vertex program", TEXT("True"), TEXT("True"), &UOpenGLRenderDevice::RenderPassesSetup_VP },
	};
	for (const char* Profile : { "mesa,units=1", "mesa,units=2", "mesa,units=4" })
	{
		Reinit(Profile);
		std::vector<Platform::Frame> Frames;
		std::vector<std::vector<std::string>> Draws;
		for (const auto& V : Variants)
		{
			const std::string What = std::string(V.Name) + " on " + Profile;
			SetConfig(TEXT("UseSSE"), V.UseSSE);
			SetConfig(TEXT("UseVertexProgram"), V.UseVP);
			BeginFrame();
			EXPECT_TRUE(Device->PassSetupSlot == V.Routine) << What;
			DirtyState();
			FSurfaceMaker M;
			const FLOAT Z = 12;
			M.AddPoly({ Cam(60, 50, Z), Cam(180, 50, Z), Cam(60, 200, Z) });
			M.AddPoly({ Cam(180, 50, Z), Cam(300, 60, Z), Cam(310, 150, Z), Cam(280, 200, Z), Cam(240, 220, Z), Cam(60, 200, Z) });
			MapPixels(M, 70, 40, Z);
			M.Geometry.MapXAxis = M.Geometry.MapXAxis * 1.5f; // U runs faster than the pixels
			M.Draw.SurfaceFlags = 0;
			M.Draw.Texture = &P.BaseTex.Info;
			M.Draw.MacroTextureInfo = &Macro.Info;
			M.Draw.LightMapInfo = &P.LightTex.Info;
			StartTrace();
			Draw(M);
			StopTrace();
			EXPECT_EQ(Device->NumSurfaceVerts, 9) << What;
			std::vector<std::string> D;
			for (const std::string& L : Platform::TraceLines())
				if (StartsWith(L, "glDrawArrays(") || StartsWith(L, "glBlendFunc(") || StartsWith(L, "glDepthMask("))
					D.push_back(L);
			Draws.push_back(D);
			UnlockFrame();
			Frames.push_back(LastFrame());
		}
		for (size_t v = 1; v < Frames.size(); v++)
		{
			EXPECT_LE(MaxDiff(Frames[0], Frames[v], 60, 60, 300, 200), 2) << Variants[v].Name << " against scalar on " << Profile;
			EXPECT_EQ(Draws[v], Draws[0]) << Variants[v].Name << " against scalar on " << Profile;
		}
	}
}

TEST_F(ComplexSurfaceTest, PlainDrawsMultiDrawAndCompiledArraysAgree)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Reinit("mesa,units=2");
	const struct { const char* Name; bool Multi, CVA, VP; } Ways[] =
	{
		{ "plain draws", false, false, false },
		{ "multi-draw", true, false, false },
		{ "compiled arrays", false, true, false },
		{ "multi-draw and compiled arrays", true, true, false },
		{ "compiled arrays with a vertex program", false, true, true },
	};
	std::vector<Platform::Frame> Frames;
	for (const auto& W : Ways)
	{
		SetConfig(TEXT("UseMultiDrawArrays"), W.Multi ? TEXT("True") : TEXT("False"));
		SetConfig(TEXT("UseCVA"), W.CVA ? TEXT("True") : TEXT("False"));
		SetConfig(TEXT("UseVertexProgram"), W.VP ? TEXT("True") : TEXT("False"));
		BeginFrame();
		ASSERT_EQ(Device->UseMultiDrawArrays != 0, W.Multi) << W.Name;
		ASSERT_EQ(Device->UseCVA != 0, W.CVA) << W.Name;
		DirtyState();
		// Three polygons, with base, macro and light map: two passes on two units.
		FSurfaceMaker M;
		M.AddPoly(Rect(40, 40, 120, 200, 10));
		M.AddPoly(Rect(120, 40, 200, 200, 10));
		M.AddPoly({ Cam(200, 40, 10), Cam(280, 120, 10), Cam(200, 200, 10) });
		MapPixels(M, 40, 40, 10);
		M.Draw.Texture = &Base.Info;
		M.Draw.MacroTextureInfo = &Macro.Info;
		M.Draw.LightMapInfo = &Light.Info;
		StartTrace();
		Draw(M);
		const std::vector<std::string> T = StopTrace();
		EXPECT_EQ(TraceCountPrefix("glMultiDrawArraysEXT(GL_TRIANGLE_FAN"), W.Multi ? 2 : 0) << W.Name;
		EXPECT_EQ(TraceCountPrefix("glDrawArrays(GL_TRIANGLE_FAN"), W.Multi ? 0 : 6) << W.Name;
		if (!W.Multi)
		{
			// Table order, twice.
			EXPECT_EQ(TraceCountOf("glDrawArrays(GL_TRIANGLE_FAN, 0, 4)"), 2) << W.Name;
			EXPECT_EQ(TraceCountOf("glDrawArrays(GL_TRIANGLE_FAN, 4, 4)"), 2) << W.Name;
			EXPECT_EQ(TraceCountOf("glDrawArrays(GL_TRIANGLE_FAN, 8, 3)"), 2) << W.Name;
		}
		// The lock: once, around every pass, taken while no coordinate array is on.
		auto Index = [&](const std::string& Prefix, bool Last)
		{
			int Found = -1;
			for (size_t i = 0; i < T.size(); i++)
				if (T[i].compare(0, Prefix.size(), Prefix) == 0)
				{
					Found = (int)i;
					if (!Last)
						break;
				}
			return Found;
		};
		const int Lock = Index("glLockArraysEXT(", false), Unlock = Index("glUnlockArraysEXT(", false);
		const int FirstDraw = std::min(Index("glDrawArrays(", false) < 0 ? 1 << 30 : Index("glDrawArrays(", false),
		                               Index("glMultiDrawArraysEXT(", false) < 0 ? 1 << 30 : Index("glMultiDrawArraysEXT(", false));
		const int LastDraw = std::max(Index("glDrawArrays(", true), Index("glMultiDrawArraysEXT(", true));
		if (W.CVA)
		{
			EXPECT_EQ(TraceCountPrefix("glLockArraysEXT("), 1) << W.Name;
			EXPECT_EQ(TraceCountPrefix("glUnlockArraysEXT("), 1) << W.Name;
			EXPECT_TRUE(TraceHas("glLockArraysEXT(0, 11)")) << W.Name;
			EXPECT_LT(Lock, FirstDraw) << W.Name;
			EXPECT_GT(Unlock, LastDraw) << W.Name;
			// The arrays recorded on are off across the lock and on again after
			// it (with a vertex program none is on).
			if (!W.VP)
			{
			int On = 0;
			for (int i = 0; i < Lock; i++)
				On += T[i] == "glEnableClientState(GL_TEXTURE_COORD_ARRAY)" ? 1 : T[i] == "glDisableClientState(GL_TEXTURE_COORD_ARRAY)" ? -1 : 0;
			EXPECT_LT(On, 0) << W.Name << ": the lock is taken with coordinate arrays still on";
			if (Lock >= 1)
			{
				EXPECT_EQ(T[Lock - 1], "glDisableClientState(GL_TEXTURE_COORD_ARRAY)") << W.Name;
			}
			ASSERT_LT(Lock + 2, (int)T.size());
			EXPECT_EQ(T[Lock + 2], "glEnableClientState(GL_TEXTURE_COORD_ARRAY)") << W.Name;
			}
		}
		else
		{
			EXPECT_EQ(Lock, -1) << W.Name;
			EXPECT_EQ(Unlock, -1) << W.Name;
		}
		UnlockFrame();
		Frames.push_back(LastFrame());
	}
	for (size_t w = 1; w < Frames.size(); w++)
		EXPECT_LE(MaxDiff(Frames[0], Frames[w], 40, 40, 280, 200), 2) << Ways[w].Name << " against plain draws";
	ExpectNear(Frames[0].Pixel(100, 100), Model(true, true, false), 3, "the surface");
}

TEST_F(ComplexSurfaceTest, OnePolygonIsAPlainDrawEvenWithMultiDraw)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("UseMultiDrawArrays"), TEXT("True"));
	BeginFrame();
	FSurfaceMaker M;
	MakeSurface(M, 80, 60, 300, 220, 10, false, true, false);
	StartTrace();
	Draw(M);
	StopTrace();
	EXPECT_EQ(TraceCountOf("glDrawArrays(GL_TRIANGLE_FAN, 0, 4)"), 1);
	EXPECT_EQ(TraceCountPrefix("glMultiDrawArraysEXT("), 0);
	UnlockFrame();
	ExpectNear(LastFrame().Pixel(190, 140), Model(false, true, false), 3, "the surface");
}

/*-----------------------------------------------------------------------------
	Masked surfaces.
-----------------------------------------------------------------------------*/

TEST_F(ComplexSurfaceTest, LaterPassesOfAMaskedSurfaceOnlyTouchWhatTheFirstWrote)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// Columns of four pixels alternate between a hole (index 0) and colour.
	FTexMaker Grate(0x31E0, 1, 8, 8, 1, TEXF_P8, true);
	Grate.FillP8([](INT, INT X, INT) { return (BYTE)(X & 1); });
	Grate.Palette[1] = BaseColor;
	Grate.Info.ScaleU = Grate.Info.ScaleV = 4;
	for (const char* Profile : { "mesa,units=1", "mesa,units=2" })
	{
		Reinit(Profile);
		BeginFrame(FPlane(0.5f, 0.5f, 0.5f, 0));
		DirtyState();
		FSurfaceMaker M;
		MakeSurface(M, 80, 60, 304, 220, 10, true, true, false, PF_Masked | PF_NoSmooth);
		M.Draw.Texture = &Grate.Info;
		StartTrace();
		Draw(M);
		const std::vector<std::string> T = StopTrace();
		const int Passes = Device->TMUnits == 1 ? 3 : 2;
		EXPECT_EQ(DrawCalls(), Passes) << Profile;
		// GL_EQUAL once, after the first pass; the frame's function afterwards.
		EXPECT_EQ(TraceCountOf("glDepthFunc(GL_EQUAL)"), 1) << Profile;
		int FirstDraw = -1, Equal = -1;
		for (size_t i = 0; i < T.size(); i++)
		{
			if (FirstDraw < 0 && T[i].compare(0, 13, "glDrawArrays(") == 0)
				FirstDraw = (int)i;
			if (T[i] == "glDepthFunc(GL_EQUAL)")
				Equal = (int)i;
		}
		EXPECT_GT(Equal, FirstDraw) << Profile;
		EXPECT_EQ(T.back(), "glDepthFunc(GL_LEQUAL)") << Profile;
		EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), (GLint)Device->DepthFunc) << Profile;
		UnlockFrame();
		Platform::Frame F = LastFrame();
		// Pixel 80 + 4k + 2: odd k is colour, even k a hole.
		ExpectNear(F.Pixel(86, 140), Model(true, true, false), 3, std::string(Profile) + " colour");
		ExpectNear(F.Pixel(90, 140), { 128, 128, 128 }, 1, std::string(Profile) + " hole");
	}
}

// Under the Z trick the frames alternate GL_LEQUAL and GL_GEQUAL: after a
// masked surface's GL_EQUAL passes (and its detail pass) the frame's own
// comparison is back, so a farther surface drawn next stays hidden behind it.
TEST_F(ComplexSurfaceTest, MaskedSurfacesGiveTheFrameItsOwnDepthTestBack)
{
	FTexMaker Grate(0x31E1, 1, 8, 8, 1, TEXF_P8, true);
	Grate.FillP8([](INT, INT X, INT) { return (BYTE)(X & 1); });
	Grate.Palette[1] = BaseColor;
	Grate.Info.ScaleU = Grate.Info.ScaleV = 4;
	SetConfig(TEXT("UseZTrick"), TEXT("True"));
	for (const char* Profile : { "mesa,units=1", "mesa" })
	{
		Reinit(Profile);
		Device->DetailTexturesEnabled = 1;
		bool SawGreater = false;
		for (INT Frame = 0; Frame < 3; Frame++)
		{
			const std::string What = std::string(Profile) + ", frame " + std::to_string(Frame);
			LockFrame(FPlane(0, 0, 0, 0), 2);
			S = Scene();
			Device->SetSceneNode(&S);
			SawGreater |= Device->DepthFunc == GL_GEQUAL;
			DirtyState();
			FSurfaceMaker M;
			MakeSurface(M, 80, 60, 304, 220, 10, true, true, false, PF_Masked | PF_NoSmooth);
			M.Draw.Texture = &Grate.Info;
			M.Draw.DetailTextureInfo = &Light.Info;
			Draw(M);
			EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), (GLint)Device->DepthFunc) << What;
			FSurfaceMaker Behind;
			MakeSurface(Behind, 60, 40, 310, 230, 20, false, false, false);
			Behind.Draw.Texture = &Other.Info;
			Draw(Behind);
			UnlockFrame();
			const Platform::Frame F = LastFrame();
			// Pixel 80 + 4k + 2: odd k is the grate's colour, even k a hole.
			const uint8_t* Bar = F.Pixel(86, 140);
			EXPECT_LT(Bar[1], 200) << What << ": the farther surface shows through the grate's bar";
			EXPECT_EQ(F.Pixel(90, 140)[1], 250) << What << ": the farther surface behind a hole";
		}
		EXPECT_TRUE(SawGreater) << Profile;
	}
	SetConfig(TEXT("UseZTrick"), TEXT("False"));
}

/*-----------------------------------------------------------------------------
	Texture coordinates.
-----------------------------------------------------------------------------*/

TEST_F(ComplexSurfaceTest, TexelsLandWhereTheMapFramePanAndScalePutThem)
{
	// Each texel its own colour: red from x, green from y.
	auto Checker = [](DWORD Key) {
		auto T = std::make_unique<FTexMaker>(Key, 1, 8, 8, 1, TEXF_P8, true);
		T->FillP8([](INT, INT X, INT Y) { return (BYTE)(X + Y * 8); });
		for (INT i = 0; i < 64; i++)
			T->Palette[i] = FColor((BYTE)((i % 8) * 16 + 8), (BYTE)((i / 8) * 16 + 8), 64, 255);
		return T;
	};
	auto BaseTex = Checker(0x4100);
	auto LightTex = Checker(0x4200);
	FTestTexture White(0x4300, FColor(255, 255, 255, 255));
	// Base: two pixels per texel, pan (3, 1) texels' worth of map units.
	BaseTex->Info.ScaleU = BaseTex->Info.ScaleV = 2;
	BaseTex->Info.PanU = 6;
	BaseTex->Info.PanV = 2;
	// Light map: four pixels per texel; with the half-texel bias texel k is
	// centred on map coordinate PanU + 4k, which is pixel 4k here.
	LightTex->Info.ScaleU = LightTex->Info.ScaleV = 4;
	LightTex->Info.PanU = LightTex->Info.PanV = 0.5f;

	for (const TCHAR* VP : { TEXT("False"), TEXT("True") })
		for (const TCHAR* SSE : { TEXT("False"), TEXT("True") })
		{
			const std::string What = std::string("vertex program ") + (VP[0] == 'T' ? "on" : "off") + ", SSE " + (SSE[0] == 'T' ? "on" : "off");
			SetConfig(TEXT("UseVertexProgram"), VP);
			SetConfig(TEXT("UseSSE"), SSE);
			// The base layer, nearest sampling.
			BeginFrame();
			DirtyState();
			FSurfaceMaker M;
			M.AddPoly(Rect(100, 80, 164, 144, 10));
			MapPixels(M, 100, 80, 10);
			M.Draw.SurfaceFlags = PF_NoSmooth;
			M.Draw.Texture = &BaseTex->Info;
			Draw(M);
			UnlockFrame();
			Platform::Frame F = LastFrame();
			for (INT Py = 80; Py < 144; Py += 3)
				for (INT Px = 100; Px < 164; Px += 5)
				{
					// Map coordinate of the pixel centre, less the pan, in texels.
					const INT Tx = (((INT)std::floor((Px - 100 + 0.5f - 6) / 2)) % 8 + 8) % 8;
					const INT Ty = (((INT)std::floor((Py - 80 + 0.5f - 2) / 2)) % 8 + 8) % 8;
					ASSERT_EQ(F.Pixel(Px, Py)[0], Tx * 16 + 8) << What << " base at " << Px << "," << Py;
					ASSERT_EQ(F.Pixel(Px, Py)[1], Ty * 16 + 8) << What << " base at " << Px << "," << Py;
				}

			// The light map over a white base: twice the texel (filtered,
			// so read at texel centres).
			BeginFrame();
			DirtyState();
			FSurfaceMaker L;
			L.AddPoly(Rect(100, 80, 132, 112, 10));
			MapPixels(L, 100, 80, 10);
			L.Draw.Texture = &White.Info;
			L.Draw.LightMapInfo = &LightTex->Info;
			Draw(L);
			UnlockFrame();
			F = LastFrame();
			for (INT k = 1; k < 7; k++)
			{
				const uint8_t* P = F.Pixel(100 + 4 * k, 80 + 4 * (7 - k));
				EXPECT_NEAR(P[0], 2 * (k * 16 + 8), 3) << What << " light map texel " << k;
				EXPECT_NEAR(P[1], 2 * ((7 - k) * 16 + 8), 3) << What << " light map texel " << k;
			}
		}
}

/*-----------------------------------------------------------------------------
	Bad geometry.
-----------------------------------------------------------------------------*/

TEST_F(ComplexSurfaceTest, BadGeometryDrawsNothingAndKeepsTheClockBalanced)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// Polygons of up to 64 points around the centre of the view; a fan of
	// the first points of a circle, so whatever is drawn covers the centre.
	auto Circle = [&](INT N) {
		std::vector<FVector> P;
		for (INT i = 0; i < N; i++)
		{
			const FLOAT A = 6.2831853f * i / std::max(N, 3);
			P.push_back(Cam(160 + 60 * std::cos(A), 120 + 60 * std::sin(A), 10));
		}
		return P;
	};
	const struct
	{
		const char* Name;
		std::vector<INT> Counts; // point counts of the polygons, in order
		bool Drawn;
	} Cases[] =
	{
		{ "no polygons", {}, false },
		{ "only polygons without points", { 0, 0, 0 }, false },
		{ "polygons without points between others", { 0, 5, 0, 4, -1, 6 }, true },
		{ "2000 vertices", std::vector<INT>(31, 64), true },   // 1984 + 16 below
		{ "2001 vertices", std::vector<INT>(31, 64), false },  // 1984 + 17 below
		{ "666 polygons", std::vector<INT>(666, 3), true },
		{ "667 polygons", std::vector<INT>(667, 2), false },
	};
	const UBOOL SavedTimestamp = GTimestamp;
	GTimestamp = 1;
	for (const auto& C0 : Cases)
	{
		std::vector<INT> Counts = C0.Counts;
		if (std::string(C0.Name) == "2000 vertices")
			Counts.push_back(16);
		if (std::string(C0.Name) == "2001 vertices")
			Counts.push_back(17);
		BeginFrame();
		DirtyState();
		FSurfaceMaker M;
		for (INT N : Counts)
			M.AddPoly(N > 0 ? Circle(N) : std::vector<FVector>(), N);
		MapPixels(M, 100, 60, 10);
		M.Draw.Texture = &Base.Info;
		M.Draw.LightMapInfo = &Light.Info;
		// The arrays and the table sit inside the device, out of the
		// sanitizer's sight: marks just past their last entries must stay.
		const FLOAT Mark = -12345.f;
		Device->VertexArray[2000 * 3] = Device->MapCoordArray[2000 * 2] = Mark;
		Device->ComplexCycles = 0;
		StartTrace();
		const DWORD Before = appCycles();
		Draw(M, C0.Name);
		const DWORD After = appCycles();
		StopTrace();
		// Balanced: the section's own cycles less the reading cost, never
		// a lone reading.
		EXPECT_LE((DWORD)(Device->ComplexCycles + 34), After - Before) << C0.Name;
		EXPECT_EQ(Device->VertexArray[2000 * 3], Mark) << C0.Name;
		EXPECT_EQ(Device->MapCoordArray[2000 * 2], Mark) << C0.Name;
		EXPECT_LE(Device->NumSurfacePolys, 666) << C0.Name;
		INT Total = 0, Polys = 0;
		for (INT N : Counts)
			if (N > 0)
				Total += N, Polys++;
		if (C0.Drawn)
		{
			EXPECT_EQ(Device->NumSurfaceVerts, Total) << C0.Name;
			EXPECT_EQ(Device->NumSurfacePolys, Polys) << C0.Name;
			for (INT j = 1; j < Device->NumSurfacePolys; j++)
				ASSERT_EQ(Device->SurfacePolyStart[j], Device->SurfacePolyStart[j - 1] + Device->SurfacePolyCount[j - 1]) << C0.Name;
			EXPECT_EQ(DrawCalls(), Polys) << C0.Name;
		}
		else
			EXPECT_EQ(DrawCalls(), 0) << C0.Name;
		UnlockFrame();
		Platform::Frame F = LastFrame();
		if (C0.Drawn)
			ExpectNear(F.Pixel(160, 120), Model(false, true, false), 3, C0.Name);
		else
			EXPECT_EQ(F.Pixel(160, 120)[0], 0) << C0.Name;
	}
	GTimestamp = SavedTimestamp;
}

TEST_F(ComplexSurfaceTest, ANullBaseTextureIsAnAssertion)
{
	BeginFrame();
	FSurfaceMaker M;
	MakeSurface(M, 80, 60, 300, 220, 10, false, true, false);
	M.Draw.Texture = nullptr;
	EXPECT_EQ(CriticalErrorOf([&] { Device->DrawComplexSurface(&S, M.Draw, M.Geometry); }), "Surface.Texture");
	UnlockFrame();
}

/*-----------------------------------------------------------------------------
	Editor outline.
-----------------------------------------------------------------------------*/

TEST_F(ComplexSurfaceTest, TheEditorOverdrawsASelectedSurfaceInTranslucentBlue)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const UBOOL SavedEditor = GIsEditor;
	for (const TCHAR* VP : { TEXT("False"), TEXT("True") })
		for (bool Editor : { false, true })
			for (DWORD Selected : { DWORD(0), DWORD(PF_Selected) })
			{
				const std::string What = std::string(Editor ? "editor" : "game") + (Selected ? ", selected" : "") + (VP[0] == 'T' ? ", vertex program" : "");
				SetConfig(TEXT("UseVertexProgram"), VP);
				GIsEditor = Editor;
				BeginFrame();
				DirtyState();
				FSurfaceMaker M;
				MakeSurface(M, 80, 60, 300, 220, 10, false, true, false, Selected);
				M.AddPoly(Rect(20, 100, 60, 140, 10));
				StartTrace();
				Draw(M);
				StopTrace();
				const bool Outline = Editor && Selected;
				EXPECT_EQ(TraceCountOf("glBegin(GL_TRIANGLE_FAN)"), Outline ? 2 : 0) << What;
				if (Outline)
				{
					EXPECT_EQ(Device->VertexProgramEnabled, 0u) << What;
					EXPECT_EQ(Device->TexUnitsEnabled, 1u) << What;
				}
				UnlockFrame();
				GIsEditor = SavedEditor;
				const FRgb L = Model(false, true, false);
				const FRgb Want = Outline ? FRgb{ L.R * 0.5f, L.G * 0.5f, L.B * 0.5f + 127.5f } : L;
				Platform::Frame F = LastFrame();
				ExpectNear(F.Pixel(190, 140), Want, 3, What);
				ExpectNear(F.Pixel(40, 120), Want, 3, What + " second polygon");
			}
	GIsEditor = SavedEditor;
}

/*-----------------------------------------------------------------------------
	Slots and near masks.
-----------------------------------------------------------------------------*/

TEST_F(ComplexSurfaceTest, LockChoosesTheSetUpRoutineFromTheEffectiveSettings)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,-GL_ARB_vertex_program");
	const struct { const TCHAR* SSE; const TCHAR* VP; UOpenGLRenderDevice::FPassSetupRoutine Routine; } Rows[] =
	{
		{ TEXT("False"), TEXT("False"), &UOpenGLRenderDevice::RenderPassesSetup },
		{ TEXT("True"), TEXT("False"), &UOpenGLRenderDevice::RenderPassesSetup_SSE },
		{ TEXT("False"), TEXT("True"), &UOpenGLRenderDevice::RenderPassesSetup_VP },
		{ TEXT("True"), TEXT("True"), &UOpenGLRenderDevice::RenderPassesSetup_VP },
	};
	for (const auto& R : Rows)
	{
		SetConfig(TEXT("UseSSE"), R.SSE);
		SetConfig(TEXT("UseVertexProgram"), R.VP);
		LockFrame();
		EXPECT_TRUE(Device->PassSetupSlot == R.Routine);
		UnlockFrame();
	}
	// Without the extension the vertex-program routine is not chosen.
	Reinit("mesa,-GL_ARB_vertex_program");
	LockFrame();
	EXPECT_TRUE(Device->PassSetupSlot == &UOpenGLRenderDevice::RenderPassesSetup_SSE);
	UnlockFrame();
}

// A surface that wants its detail texture is classified (near masks) and
// its near polygon gets a detail pass; one with a fog map is not classified.
TEST_F(ComplexSurfaceTest, DetailIsClassifiedAndDrawnOnNearPolygons)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTestTexture Detail(0x5100, FColor(255, 0, 255, 255));
	const struct { const char* Name; FLOAT Z0, Z1; bool WithFog; DWORD Masks[2]; } Cases[] =
	{
		{ "near", 379.9f, 500.f, false, { 0x8, 0x0 } },     // first point only of the first polygon
		{ "exactly 380", 380.f, 500.f, false, { 0x0, 0x0 } },
		{ "near but fogged", 10.f, 10.f, true, { 0xDEAD, 0xBEEF } },
	};
	for (const auto& C : Cases)
	{
		Device->DetailTexturesEnabled = 1;
		BeginFrame();
		Device->SurfacePolyNearMask[0] = 0xDEAD;
		Device->SurfacePolyNearMask[1] = 0xBEEF;
		FSurfaceMaker M;
		// Two quads; the first point of the first at Z0, all others at Z1.
		std::vector<FVector> A = Rect(80, 60, 190, 220, C.Z1), B = Rect(190, 60, 300, 220, C.Z1);
		A[0] = Cam(80, 60, C.Z0);
		M.AddPoly(A);
		M.AddPoly(B);
		MapPixels(M, 80, 60, C.Z1);
		M.Draw.Texture = &Base.Info;
		M.Draw.LightMapInfo = &Light.Info;
		M.Draw.DetailTextureInfo = &Detail.Info;
		M.Draw.FogMapInfo = C.WithFog ? &Fog.Info : nullptr;
		StartTrace();
		Draw(M);
		StopTrace();
		EXPECT_EQ(Device->SurfacePolyNearMask[0], C.Masks[0]) << C.Name;
		EXPECT_EQ(Device->SurfacePolyNearMask[1], C.Masks[1]) << C.Name;
		// The layers, and the detail pass on the near polygon only.
		EXPECT_EQ(DrawCalls(), C.WithFog ? 2 * 2 : 2 + (C.Masks[0] ? 1 : 0)) << C.Name;
		UnlockFrame();
		if (!C.WithFog)
			ExpectNear(LastFrame().Pixel(250, 140), Model(false, true, false), 3, C.Name);
	}
}

} // namespace

namespace
{

// The earlier releases' console word MULTITEX: multitexturing off puts each
// layer in a pass of its own, on again combines them; the picture stays.
TEST_F(ComplexSurfaceTest, MultiTexFromTheConsoleChangesPassesNotPixels)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const FRgb Want = Model(false, true, false);
	const struct { bool Toggle; int Passes; } Steps[] = { { false, 1 }, { true, 2 }, { true, 1 } };
	for (const auto& Step : Steps)
	{
		const int Passes = Step.Passes;
		EXPECT_EQ(DrawLightMappedFrame(Step.Toggle), Passes);
		ExpectNear(LastFrame().Pixel(160, 120), Want, 3, std::to_string(Passes) + " passes");
	}
	EXPECT_EQ(Device->TMUnits, 4);
}

} // namespace

namespace
{

class SingleUnitProgramTest : public ComplexSurfaceTest
{
protected:
	SingleUnitProgramTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nUseMultiTexture=False\nUseVertexProgram=True\n"; }
	static bool IsProgram(GLuint Name) { return GL<GLboolean (APIENTRY*)(GLuint)>("glIsProgramARB")(Name) != 0; }
};

// MULTITEX under vertex programs after a one-unit start: switched on, the
// programs of two to four layers are loaded and a light-mapped surface takes
// one programmed pass; switched off, they are freed and it takes two again.
TEST_F(SingleUnitProgramTest, MultiTexLoadsAndFreesTheLayerPrograms)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(Device->EffectiveUseVertexProgram);
	const FRgb Want = Model(false, true, false);
	const struct { bool Toggle; int Passes; bool Loaded; } Steps[] = { { false, 2, false }, { true, 1, true }, { true, 2, false } };
	for (const auto& Step : Steps)
	{
		SCOPED_TRACE(Step.Passes);
		EXPECT_EQ(DrawLightMappedFrame(Step.Toggle), Step.Passes);
		EXPECT_TRUE(Device->EffectiveUseVertexProgram);
		ExpectNear(LastFrame().Pixel(160, 120), Want, 3, std::to_string(Step.Passes) + " passes");
		for (INT i = UOpenGLRenderDevice::VP_Dual; i <= UOpenGLRenderDevice::VP_Quad; i++)
			EXPECT_EQ(IsProgram(Device->VertexProgramNames[i]), Step.Loaded) << i;
		EXPECT_TRUE(IsProgram(Device->VertexProgramNames[UOpenGLRenderDevice::VP_Single]));
	}
}

/*-----------------------------------------------------------------------------
	BatchSurfaces: light and fog maps from shared pages.
-----------------------------------------------------------------------------*/

// A row of surfaces, each with a patterned light map and fog map of its own
// (so that neighbours in a page differ), drawn with the maps in textures of
// their own and then from the shared pages: the pictures agree, on every
// unit count and set-up variant. The maps' coordinates reach their last
// texel and beyond it by the half texel of the layer pan, so the border
// must give what a texture's own wrap-round gives. A changed map is sent
// again into its place; after Flush the pages are made again.
TEST_F(ComplexSurfaceTest, SharedMapPagesDrawWhatTheMapsOwnTexturesDraw)
{
	enum { Count = 6 };
	std::deque<FTestTexture> Bases, Lights, Fogs;
	for (INT i = 0; i < Count; i++)
	{
		Bases.emplace_back(0x2100 + i);
		Lights.emplace_back(0x2200 + i);
		Fogs.emplace_back(0x2300 + i);
		FillPattern(Bases.back(), 60 + 10 * i, 12);
		FillPattern(Lights.back(), 90 + 7 * i, 11);
		FillPattern(Fogs.back(), 5 + 3 * i, 6, 30 + 8 * i, 9);
		// Scales and pans that make the surface below cover each map from its
		// second texel to one past its last: 8 texels of 6 and 5 units on
		// 48 x 40 pixels.
		Lights.back().Info.ScaleU = 6.f;
		Lights.back().Info.ScaleV = 5.f;
		Lights.back().Info.PanU = 1.f + i;
		Lights.back().Info.PanV = -2.f;
		Fogs.back().Info.ScaleU = 6.f;
		Fogs.back().Info.ScaleV = 5.f;
		Fogs.back().Info.PanU = Lights.back().Info.PanU;
		Fogs.back().Info.PanV = Lights.back().Info.PanV;
	}
	auto DrawRow = [&]()
	{
		for (INT i = 0; i < Count; i++)
		{
			FSurfaceMaker M;
			const FLOAT X0 = 4.f + 52.f * i, Y0 = 40.f + 30.f * (i & 1), Z = 10.f + i;
			M.AddPoly(Rect(X0, Y0, X0 + 48, Y0 + 40, Z));
			MapPixels(M, X0 - Lights[i].Info.PanU - 0.5f * 6.f, Y0 - Lights[i].Info.PanV - 0.5f * 5.f, Z);
			M.Draw.SurfaceFlags = 0;
			M.Draw.Texture = &Bases[i].Info;
			M.Draw.LightMapInfo = &Lights[i].Info;
			M.Draw.FogMapInfo = i % 3 ? &Fogs[i].Info : nullptr;
			Draw(M);
		}
	};
	const struct { const char* Name; const TCHAR* UseSSE; const TCHAR* UseVP; } Ways[] =
	{
		{ "scalar", TEXT("False"), TEXT("False") }, { "SSE", TEXT("True"), TEXT("False") }, { "vertex program", TEXT("True"), TEXT("True") },
	};
	// The unit counts come from driver profiles and the pages made and sent
	// from the trace: both need the Linux layer. Elsewhere (Wine) the
	// pictures are compared on the driver as it is.
	const std::vector<const char*> Profiles = LinuxLayerHere ? std::vector<const char*>{ "mesa,units=1", "mesa,units=2", "mesa" }
	                                                         : std::vector<const char*>{ "mesa" };
	for (const char* Profile : Profiles)
		for (const auto& Way : Ways)
		{
			const std::string What = std::string(Way.Name) + " on " + Profile;
			SCOPED_TRACE(What);
			Reinit(Profile);
			SetConfig(TEXT("UseSSE"), Way.UseSSE);
			SetConfig(TEXT("UseVertexProgram"), Way.UseVP);
			Platform::Frame Want[3], Got[3];
			for (INT Batch = 0; Batch < 2; Batch++)
			{
				SetConfig(TEXT("BatchSurfaces"), Batch ? TEXT("True") : TEXT("False"));
				Device->Flush(0);
				for (INT Round = 0; Round < 3; Round++)
				{
					// Round 1 changes two maps' texels; round 2 follows a Flush.
					if (Round == 1)
						for (INT i : { 1, 4 })
						{
							Lights[i].Palette[2 + 9] = FColor(250, 10, 120, 255);
							Lights[i].Info.StateBits |= TEXSTATE_Changed;
						}
					if (Round == 2)
						Device->Flush(0);
					BeginFrame(FPlane(0.1f, 0.2f, 0.3f, 0));
					if (LinuxLayerHere)
						StartTrace();
					DirtyState();
					DrawRow();
					// The device's record of its pages: every map of the row
					// (six light maps, four fog maps) and the two of the
					// dirty state's surface in one page.
					const FMapAtlas* Atlas = Device->MapAtlas;
					EXPECT_EQ(Atlas ? Atlas->NumPages : 0, Batch ? 1 : 0) << "round " << Round;
					EXPECT_EQ(Atlas ? Atlas->NumMaps : 0, Batch ? 12 : 0) << "round " << Round;
					if (LinuxLayerHere)
					{
						StopTrace();
						const int Pages = TraceCountPrefix("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, ");
						const int Refreshes = TraceCountPrefix("glTexSubImage2D(GL_TEXTURE_2D, 0, ");
						if (Batch)
						{
							// Every map of the row goes into the first page, made
							// again after Flush; a changed map goes back into its place.
							EXPECT_EQ(Pages, Round == 1 ? 0 : 1) << "round " << Round;
							if (Round == 1)
							{
								EXPECT_EQ(Refreshes, 2);
							}
						}
						else
							EXPECT_EQ(Pages, 0);
					}
					UnlockFrame();
					(Batch ? Got : Want)[Round] = LastFrame();
					for (INT i : { 1, 4 })
						EXPECT_EQ(Lights[i].Info.StateBits & TEXSTATE_Changed, 0u);
				}
				// Back to the first texels for the next pass.
				for (INT i : { 1, 4 })
				{
					FillPattern(Lights[i], 90 + 7 * i, 11);
					Lights[i].Info.StateBits |= TEXSTATE_Changed;
				}
			}
			for (INT Round = 0; Round < 3; Round++)
			{
				EXPECT_LE(MaxDiff(Want[Round], Got[Round], 0, 32, WindowX, 200), 1) << "round " << Round;
			}
			// The changed texels show.
			EXPECT_GT(MaxDiff(Want[0], Want[1], 0, 32, WindowX, 200), 20);
		}
	SetConfig(TEXT("BatchSurfaces"), TEXT("False"));
	SetConfig(TEXT("UseVertexProgram"), TEXT("False"));
}

// Maps the pages cannot hold as their own texture would be (mipmapped, or
// filtered without smoothing) keep a texture of their own: no page is made
// and the picture is the default path's.
TEST_F(ComplexSurfaceTest, MapsThePagesDoNotTakeKeepTexturesOfTheirOwn)
{
	FTestTexture PBase{ 0x2400 }, PLight{ 0x2401 };
	FillPattern(PBase, 60, 12);
	FillPattern(PLight, 90, 11);
	PLight.Info.ScaleU = 6.f;
	PLight.Info.ScaleV = 5.f;
	const struct { const TCHAR* Key; } Cases[] = { { TEXT("AlwaysMipmap") }, { TEXT("NoFiltering") } };
	for (const auto& C : Cases)
	{
		const std::string What = appToAnsi(C.Key);
		SCOPED_TRACE(What);
		SetConfig(C.Key, TEXT("True"));
		Platform::Frame Frames[2];
		for (INT Batch = 0; Batch < 2; Batch++)
		{
			SetConfig(TEXT("BatchSurfaces"), Batch ? TEXT("True") : TEXT("False"));
			Device->Flush(0);
			BeginFrame();
			DirtyState();
			FSurfaceMaker M;
			MakeSurface(M, 40, 40, 88, 80, 10, false, true, false);
			MapPixels(M, 40 - 3.f, 40 - 2.5f, 10);
			M.Draw.Texture = &PBase.Info;
			M.Draw.LightMapInfo = &PLight.Info;
			Draw(M);
			// No page made, in the device's record of its pages.
			EXPECT_EQ(Device->MapAtlas ? Device->MapAtlas->NumPages : 0, 0);
			UnlockFrame();
			Frames[Batch] = LastFrame();
		}
		EXPECT_EQ(MaxDiff(Frames[0], Frames[1], 0, 0, WindowX, WindowY), 0);
		SetConfig(C.Key, TEXT("False"));
	}
	SetConfig(TEXT("BatchSurfaces"), TEXT("False"));
}

/*-----------------------------------------------------------------------------
	BatchSurfaces: surfaces held back and drawn by groups.
-----------------------------------------------------------------------------*/

class SurfaceBatchTest : public ComplexSurfaceTest
{
protected:
	std::deque<FTestTexture> Bases, Lights, Fogs;
	FTestTexture Holes{ 0x2600 };  // masked: entry 0 where x + y is odd
	FTestTexture Detail{ 0x2601 };

	void SetUp() override
	{
		ComplexSurfaceTest::SetUp();
		if (HasFatalFailure())
			return;
		for (INT i = 0; i < 4; i++)
		{
			Bases.emplace_back(0x2500 + i);
			Lights.emplace_back(0x2510 + i);
			Fogs.emplace_back(0x2520 + i);
			FillPattern(Bases.back(), 40 + 20 * i, 13);
			FillPattern(Lights.back(), 100 + 9 * i, 10);
			FillPattern(Fogs.back(), 10 + 4 * i, 7, 60 + 10 * i, 12);
			// Each map covers its surface as the engine's do (the pages
			// repeat a map only as far as its border).
			Lights.back().Info.ScaleU = Fogs.back().Info.ScaleU = 12.f;
			Lights.back().Info.ScaleV = Fogs.back().Info.ScaleV = 11.f;
			Lights.back().Info.PanU = Fogs.back().Info.PanU = 1.f + 2.f * i;
		}
		FillPattern(Holes, 230, -20);
		for (INT i = 0; i < 64; i++)
			if ((i % 8 + i / 8) & 1)
				Holes.Texels[i] = 0;
		FillPattern(Detail, 120, 8);
		Device->DetailTexturesEnabled = 1;
	}
	void TearDown() override
	{
		SetConfig(TEXT("BatchSurfaces"), TEXT("False"));
		SetConfig(TEXT("SinglePassFog"), TEXT("False"));
		ComplexSurfaceTest::TearDown();
	}

	// Surface i of the row: a lopsided rectangle at its own depth, patterned
	// base and light map; surfaces 1 and 4 also fogged (a second pass without the
	// single-pass fog combine).
	void MakeRowSurface(FSurfaceMaker& M, INT i, FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z, INT Tex)
	{
		M.AddPoly(Rect(X0, Y0, X1, Y1, Z));
		// A second polygon beside the first: one group draws both.
		M.AddPoly(Rect(X1, Y0, X1 + 9, Y0 + 13, Z));
		MapPixels(M, X0, Y0, Z);
		M.Draw.SurfaceFlags = 0;
		M.Draw.Texture = &Bases[Tex].Info;
		M.Draw.LightMapInfo = &Lights[Tex].Info;
		M.Draw.FogMapInfo = (Tex == 1 || Tex == 3) ? &Fogs[Tex].Info : nullptr;
	}
	void DrawRowSurface(INT i, FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z, INT Tex)
	{
		FSurfaceMaker M;
		MakeRowSurface(M, i, X0, Y0, X1, Y1, Z, Tex);
		Draw(M);
	}
	// Two surfaces, then the operation under test, then three more: one
	// farther behind the first (hidden unless the depth is cleared), one
	// with the first's textures, one nearer over the fogged one.
	void DrawStretch(const std::function<void()>& Between)
	{
		DrawRowSurface(0, 20, 40, 92, 100, 12, 0);
		DrawRowSurface(1, 70, 60, 150, 130, 9, 1);
		if (Between)
			Between();
		DrawRowSurface(2, 40, 70, 130, 150, 30, 2);
		DrawRowSurface(3, 160, 30, 230, 90, 14, 0);
		DrawRowSurface(4, 110, 100, 200, 170, 7, 3);
	}
	Platform::Frame Frame(const std::function<void()>& Between, bool Warm = true)
	{
		// A frame before, so that every texture is on the card, also those
		// of the surfaces drawn between.
		if (Warm)
		{
			BeginFrame();
			DrawStretch(nullptr);
			for (INT i = 0; i < 2; i++)
			{
				FSurfaceMaker M;
				M.AddPoly(Rect(250, 150 + 40 * i, 300, 180 + 40 * i, 12));
				MapPixels(M, 250, 150, 12);
				M.Draw.SurfaceFlags = i ? 0u : (DWORD)PF_Masked;
				M.Draw.Texture = i ? &Other.Info : &Holes.Info;
				M.Draw.LightMapInfo = i ? nullptr : &Lights[2].Info;
				M.Draw.DetailTextureInfo = i ? &Detail.Info : nullptr;
				Draw(M);
			}
			UnlockFrame();
		}
		BeginFrame(FPlane(0.1f, 0.2f, 0.3f, 0));
		DirtyState();
		DrawStretch(Between);
		UnlockFrame();
		return LastFrame();
	}
	void SetBatch(bool On, const char* Profile)
	{
		SetConfig(TEXT("BatchSurfaces"), On ? TEXT("True") : TEXT("False"));
		// The store is made by SetRes.
		Reinit(Profile);
	}
};

// Each operation between held surfaces finds them drawn first: the
// picture is the default path's wherever the order shows (a translucent
// tile or mesh over the first surface, a masked or detailed surface on its
// plane, a depth clear before a farther surface, a new view, texels changed
// or uploaded in between, the cache emptied, a console command), and no
// surface is left waiting after it. On one, two and four units, with and
// without the single-pass fog combine.
TEST_F(SurfaceBatchTest, HeldSurfacesAreDrawnBeforeAnyOtherOperation)
{
	std::vector<FColor> Read(WindowX * WindowY);
	auto ChangeTexels = [](FTestTexture& T)
	{
		T.Palette[2 + 9] = FColor(250, 10, 120, 255);
		T.Palette[2 + 27] = FColor(5, 240, 30, 255);
		T.Info.StateBits |= TEXSTATE_Changed;
	};
	// Over the first surface, on its plane or just before it.
	auto Over = [this](FLOAT Z, DWORD Flags, FTextureInfo* LightInfo, FTextureInfo* DetailInfo)
	{
		FSurfaceMaker M;
		M.AddPoly(Rect(20, 40, 92, 100, Z));
		MapPixels(M, 25, 41, Z);
		M.Draw.SurfaceFlags = Flags;
		M.Draw.Texture = (Flags & PF_Masked) ? &Holes.Info : &Other.Info;
		M.Draw.LightMapInfo = LightInfo;
		M.Draw.DetailTextureInfo = DetailInfo;
		Draw(M, "a surface over the first");
	};
	const struct
	{
		const char* Name;
		std::function<void()> Between;
		bool Operation; // a device operation: the store is empty after it
	} Cases[] = {
		{ "nothing", nullptr, false },
		{ "a translucent tile", [&] { Device->DrawTile(&S, Other.Info, 30, 50, 40, 30, 0, 0, 8, 8, nullptr, 5.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Translucent); }, true },
		{ "a translucent mesh", [&] { FScreenQuad Q(Device, S, 40, 60, 110, 110, 6); Device->DrawGouraudPolygon(&S, Other.Info, Q.P, 4, PF_Translucent, nullptr); }, true },
		{ "a line and a point", [&] { Device->Draw2DLine(&S, FPlane(1, 1, 0, 1), 0, FVector(5, 45, 5), FVector(300, 52, 5)); Device->Draw2DPoint(&S, FPlane(1, 0, 1, 1), 0, 50, 50, 53, 54, 5); }, true },
		{ "a masked surface on the first's plane", [&] { Over(12, PF_Masked, nullptr, nullptr); }, true },
		// On one unit its light map is a second pass over what its first wrote.
		{ "a light-mapped masked surface before the first", [&] { Over(11, PF_Masked, &Lights[2].Info, nullptr); }, true },
		{ "a detailed surface on the first's plane", [&] { Over(12, 0, nullptr, &Detail.Info); }, true },
		{ "a depth clear", [&] { Device->ClearZ(&S); }, true },
		{ "another view", [&] { FSceneNode Half = S; Half.SetView(Viewport, 37, 11, WindowX / 2, WindowY / 2 + 7, 70.f); Device->SetSceneNode(&Half); }, true },
		{ "base texels changed", [&] { ChangeTexels(Bases[0]); }, false },
		{ "a shared map changed", [&] { ChangeTexels(Lights[0]); }, false },
		{ "a changed texture precached", [&] { ChangeTexels(Bases[0]); Device->PrecacheTexture(Bases[0].Info, 0); }, true },
		{ "Flush", [&] { Device->Flush(0); }, true },
		{ "a console command", [&] { FStringOutputDevice Out; Device->Exec(TEXT("DGL DETAILALPHA"), Out); Device->Exec(TEXT("DGL DETAILALPHA"), Out); }, true },
		{ "ReadPixels", [&] { Device->ReadPixels(Read.data()); }, true },
	};
	const struct { const char* Profile; const TCHAR* SinglePassFog; } Configs[] = {
		{ "mesa,units=1", TEXT("False") }, { "mesa,units=2", TEXT("False") }, { "mesa", TEXT("False") }, { "mesa", TEXT("True") },
	};
	for (const auto& Config : Configs)
	{
		SCOPED_TRACE(std::string(Config.Profile) + (Config.SinglePassFog[0] == 'T' ? ", single-pass fog" : ""));
		SetConfig(TEXT("SinglePassFog"), Config.SinglePassFog);
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			Platform::Frame Frames[2];
			std::vector<FColor> Reads[2];
			int Draws[2] = {};
			for (INT Batch = 0; Batch < 2; Batch++)
			{
				SetBatch(Batch != 0, Config.Profile);
				StartTrace();
				Frames[Batch] = Frame([&] {
					if (!Case.Between)
						return;
					Case.Between();
					if (Case.Operation)
					{
						EXPECT_FALSE(Device->SurfaceBatchPending());
					}
				});
				StopTrace();
				Draws[Batch] = DrawCalls();
				Reads[Batch] = Read;
				for (FTestTexture* T : { &Bases[0], &Lights[0] })
				{
					FillPattern(*T, T == &Bases[0] ? 40 : 100, T == &Bases[0] ? 13 : 10);
					T->Info.StateBits |= TEXSTATE_Changed;
				}
			}
			// Below the dirtying surface, whose maps the pages do not repeat.
			EXPECT_LE(MaxDiff(Frames[0], Frames[1], 0, 32, WindowX, 200), 1);
			if (Case.Between == nullptr)
			{
				EXPECT_LT(Draws[1], Draws[0]) << "the held surfaces are drawn by groups";
			}
			// What ReadPixels found (top row first) below the dirtying surface.
			EXPECT_TRUE(std::equal(Reads[0].begin() + 32 * WindowX, Reads[0].begin() + 200 * WindowX, Reads[1].begin() + 32 * WindowX,
			                       [](const FColor& A, const FColor& B) { return std::abs(A.R - B.R) <= 1 && std::abs(A.G - B.G) <= 1 && std::abs(A.B - B.B) <= 1; }));
		}
	}
}

// Hit testing: each held surface is hit under the record in force when
// the engine drew it, also when a later surface of another record joins
// its group.
TEST_F(SurfaceBatchTest, HeldSurfacesAreHitUnderTheirOwnRecords)
{
	SetBatch(true, "mesa");
	Frame(nullptr);
	// Inside surface 0 only.
	Viewport->SetHitRect(38, 58, 4, 4);
	const DWORD First = 0xA0A0A0A0, Second = 0xB0B0B0B0;
	// Surface 0 under the first record, or under none; then a surface of
	// the same textures elsewhere under the second.
	for (INT Recorded = 0; Recorded < 2; Recorded++)
	{
		SCOPED_TRACE(Recorded ? "under a record" : "under none");
		BYTE Hits[64];
		INT HitSize = -1;
		std::memset(Hits, 0xEE, sizeof(Hits));
		Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, Hits, &HitSize);
		S = Scene();
		Device->SetSceneNode(&S);
		if (Recorded)
			Device->PushHit((const BYTE*)&First, 4);
		DrawRowSurface(0, 20, 40, 92, 100, 12, 0);
		if (Recorded)
			Device->PopHit(4, 0);
		Device->PushHit((const BYTE*)&Second, 4);
		DrawRowSurface(3, 160, 30, 230, 90, 14, 0);
		Device->PopHit(4, 0);
		Device->Unlock(1);
		ASSERT_EQ(HitSize, Recorded ? 4 : 0);
		if (Recorded)
		{
			DWORD Got;
			std::memcpy(&Got, Hits, 4);
			EXPECT_EQ(Got, First);
		}
	}
}

// A cache that keeps nothing a frame did not use: every frame a new
// texture takes the storage evicted at the end of the last, between
// surfaces held with textures the last frame used. The pictures are the
// default path's, frame after frame.
TEST_F(SurfaceBatchTest, StorageEvictedAndTakenAgainBetweenHeldSurfaces)
{
	SetConfig(TEXT("DynamicTexIdRecycleLevel"), TEXT("0"));
	std::deque<FTestTexture> Stream;
	for (INT i = 0; i < 7; i++)
	{
		Stream.emplace_back(0x2700 + i);
		FillPattern(Stream.back(), 30 + 25 * i, 9);
	}
	auto Surface = [&](INT Tex, FLOAT X0, FLOAT Y0, FLOAT Z)
	{
		FSurfaceMaker M;
		M.AddPoly(Rect(X0, Y0, X0 + 60, Y0 + 45, Z));
		MapPixels(M, X0 + 1, Y0 + 2, Z);
		M.Draw.Texture = &Stream[Tex].Info;
		Draw(M);
	};
	std::vector<Platform::Frame> Frames[2];
	for (INT Batch = 0; Batch < 2; Batch++)
	{
		SetBatch(Batch != 0, "mesa");
		for (INT k = 0; k < 5; k++)
		{
			BeginFrame(FPlane(0.1f, 0.2f, 0.3f, 0));
			Surface(k, 10, 40, 20);
			Surface(k + 1, 50, 60, 15);   // new: the storage of texture k - 1
			Surface(k, 120, 50, 18);
			Surface(k + 1, 150, 100, 25);
			UnlockFrame();
			Frames[Batch].push_back(LastFrame());
		}
	}
	for (INT k = 0; k < 5; k++)
	{
		EXPECT_EQ(MaxDiff(Frames[0][k], Frames[1][k], 0, 0, WindowX, WindowY), 0) << "frame " << k;
	}
	SetConfig(TEXT("DynamicTexIdRecycleLevel"), TEXT("100"));
}

// The store is made by SetRes (one that keeps the context and its
// textures here): the first frame that holds surfaces, and every one after
// it, asks the engine's allocator for nothing.
struct FCountingMalloc : FMalloc
{
	FMalloc* Inner;
	INT Calls = 0;
	explicit FCountingMalloc(FMalloc* In) : Inner(In) {}
	void* Malloc(DWORD Count, const TCHAR* Tag) override { Calls++; return Inner->Malloc(Count, Tag); }
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override { Calls++; return Inner->Realloc(Original, Count, Tag); }
	void Free(void* Original) override { Inner->Free(Original); }
	INT OutstandingAllocations() override { return Inner->OutstandingAllocations(); }
};

TEST_F(SurfaceBatchTest, HeldSurfacesAllocateNothingInAFrame)
{
	auto DrawBases = [&]()
	{
		for (INT i = 0; i < 4; i++)
		{
			FSurfaceMaker M;
			MakeRowSurface(M, i, 20.f + 50 * i, 40.f + 7 * i, 60.f + 50 * i, 90.f + 9 * i, 10.f + i, i);
			M.Draw.LightMapInfo = M.Draw.FogMapInfo = nullptr;
			Draw(M);
		}
	};
	SetBatch(false, "mesa");
	BeginFrame();
	DrawBases();
	UnlockFrame();
	SetConfig(TEXT("BatchSurfaces"), TEXT("True"));
	ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0));
	for (INT Round = 0; Round < 2; Round++)
	{
		BeginFrame();
		FCountingMalloc Counting(GMalloc);
		GMalloc = &Counting;
		StartTrace();
		DrawBases();
		Device->FlushBufferedPrimitives();
		StopTrace();
		GMalloc = Counting.Inner;
		UnlockFrame();
		EXPECT_EQ(Counting.Calls, 0) << "round " << Round;
		EXPECT_EQ(TraceCountPrefix("glMultiDrawArraysEXT(GL_TRIANGLE_FAN"), 4) << "the surfaces were held";
	}
}

// A stretch larger than the store: more polygons and vertices than it
// holds, then more draw states than it has groups. What is held is drawn
// when the store fills, and the picture is the default path's.
TEST_F(SurfaceBatchTest, AStretchBeyondTheStoreIsDrawnInFull)
{
	enum { Columns = 40, Rows = 40, Kinds = 600 };
	std::deque<FTestTexture> Kinds_;
	for (INT i = 0; i < Kinds; i++)
	{
		Kinds_.emplace_back(0x3000 + i * 16, FColor((BYTE)(i * 7), (BYTE)(255 - i * 3), (BYTE)(i * 13), 255));
	}
	// Every cell of 8 x 6 pixels a surface of four quads (1600 surfaces,
	// 6400 polygons, 25600 vertices); its texture one of all or one of Kinds.
	auto DrawCells = [&](bool ManyStates)
	{
		for (INT r = 0; r < Rows; r++)
			for (INT c = 0; c < Columns; c++)
			{
				const FLOAT X = 8.f * c, Y = 6.f * r, Z = 10.f + (FLOAT)((r * 7 + c * 3) % 11);
				FSurfaceMaker M;
				for (INT q = 0; q < 4; q++)
				{
					const FLOAT QX = X + 4.f * (q & 1), QY = Y + 3.f * (q >> 1);
					M.AddPoly(Rect(QX, QY, QX + 4, QY + 3, Z));
				}
				MapPixels(M, X, Y, Z);
				const INT Cell = r * Columns + c;
				M.Draw.Texture = &(ManyStates ? Kinds_[Cell % Kinds] : Bases[Cell % 2]).Info;
				Device->DrawComplexSurface(&S, M.Draw, M.Geometry);
			}
	};
	for (bool ManyStates : { false, true })
	{
		SCOPED_TRACE(ManyStates ? "600 draw states" : "two draw states");
		Platform::Frame Frames[2];
		for (INT Batch = 0; Batch < 2; Batch++)
		{
			SetBatch(Batch != 0, "mesa");
			for (INT Round = 0; Round < 2; Round++)
			{
				BeginFrame();
				DrawCells(ManyStates);
				UnlockFrame();
			}
			Frames[Batch] = LastFrame();
		}
		EXPECT_EQ(MaxDiff(Frames[0], Frames[1], 0, 0, WindowX, WindowY), 0);
	}
}

} // namespace
