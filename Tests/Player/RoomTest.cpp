/*=============================================================================
	RoomTest.cpp: the player's room. Its records stay within what the device
	accepts (vertex and polygon limits, convex polygons wound one way, map
	axes with the intended texel density under a turned camera), its light
	maps hold the light of the points the device samples them at, and a frame
	of the room drawn by the device shows the lighting, the fog, the grate and,
	in the editor, the selected surface.
=============================================================================*/

#include "KorvennaFixture.h"
#include "Room.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// A camera away from the origin, turned about two axes.
FSceneNode TurnedCamera()
{
	FSceneNode S;
	std::memset(&S, 0, sizeof(S));
	const FLOAT Yaw = 0.6f, Pitch = -0.3f;
	const FVector Z(std::sin(Yaw) * std::cos(Pitch), std::sin(Pitch), std::cos(Yaw) * std::cos(Pitch));
	const FVector X = (FVector(0, 1, 0) ^ Z).SafeNormal();
	const FVector Y = Z ^ X;
	S.CameraFrame = FCoords{ FVector(1.5f, -0.5f, 3.f), X, Y, Z };
	return S;
}

TEST(RoomRecordsTest, SurfacesStayWithinTheDeviceLimitsAndAreWellFormed)
{
	FRoom Room;
	const FSceneNode S = TurnedCamera();
	Room.Prepare(S);
	ASSERT_FALSE(Room.Surfaces().empty());
	INT MostPolys = 0;
	for (const FRoomSurface& R : Room.Surfaces())
	{
		SCOPED_TRACE(R.Name);
		// What the device accepts: at most 2000 vertices and 666 polygons.
		EXPECT_LE(R.Points.size(), 2000u);
		EXPECT_LE(R.Polys.size(), 666u);
		MostPolys = std::max(MostPolys, (INT)R.Polys.size());

		const FSurfaceGeometry& G = R.Geometry;
		const FVector Nc(R.Normal | S.CameraFrame.XAxis, R.Normal | S.CameraFrame.YAxis, R.Normal | S.CameraFrame.ZAxis);
		// The map axes: the intended density, at right angles, in the plane.
		EXPECT_NEAR(std::sqrt(G.MapXAxis.SizeSquared()), R.Density, 1e-3f);
		EXPECT_NEAR(std::sqrt(G.MapYAxis.SizeSquared()), R.Density, 1e-3f);
		EXPECT_NEAR(G.MapXAxis | G.MapYAxis, 0.f, 1e-3f);
		EXPECT_NEAR(G.MapXAxis | Nc, 0.f, 1e-3f);

		INT Polys = 0, Points = 0;
		for (const FSurfacePoly* P = G.FirstPoly; P; P = P->Next, Polys++)
		{
			ASSERT_GE(P->PointCount, 3);
			ASSERT_LE(P->PointCount, (INT)FSurfacePoly::MAX_POINTS);
			for (INT k = 0; k < P->PointCount; k++, Points++)
			{
				const FVector A = P->Points[k]->Point;
				const FVector B = P->Points[(k + 1) % P->PointCount]->Point;
				const FVector C = P->Points[(k + 2) % P->PointCount]->Point;
				// Convex and wound one way: every turn goes against the normal.
				EXPECT_LT(((B - A) ^ (C - B)) | Nc, 0.f) << "polygon " << Polys << " corner " << k;
				// In the surface's plane.
				EXPECT_NEAR((A - P->Points[0]->Point) | Nc, 0.f, 1e-3f);
				// The device's map coordinates of the camera-space point are
				// those of the world point: the frame follows the camera.
				const FVector& W = R.WorldPoints[Points];
				EXPECT_NEAR(G.MapXAxis | (A - G.MapOrigin), R.MapU(W), 0.02f);
				EXPECT_NEAR(G.MapYAxis | (A - G.MapOrigin), R.MapV(W), 0.02f);
			}
		}
		EXPECT_EQ(Polys, (INT)R.Polys.size());
		EXPECT_EQ(Points, (INT)R.Points.size());
	}
	// One surface is made of many small polygons.
	EXPECT_GE(MostPolys, 300);
}

// The device samples a light or fog map at s = (U - (PanU - 0.5 ScaleU)) /
// (Width ScaleU), likewise t: texel x is met at the centre of its own
// sampling cell, at U = PanU + x ScaleU. Every texel must hold the light (or
// fog) of the point where it is met, and the surface must stay between the
// centres of the first and the last valid texels (past them the filter
// blends in repeated edge texels).
TEST(RoomRecordsTest, LightAndFogMapsHoldTheValueOfThePointsWhereTheyAreSampled)
{
	FRoom Room;
	INT Fogged = 0;
	for (const FRoomSurface& R : Room.Surfaces())
	{
		SCOPED_TRACE(R.Name);
		ASSERT_NE(R.LightMap, nullptr);
		for (const FRoomTexture* T : { R.LightMap, R.FogMap })
		{
			if (!T)
				continue;
			const FTextureInfo& I = T->Info;
			EXPECT_EQ(I.Width & (I.Width - 1), 0) << "power of two";
			EXPECT_EQ(I.Height & (I.Height - 1), 0) << "power of two";
			EXPECT_LE(I.Width, 256);
			EXPECT_LE(I.Height, 256);
			EXPECT_LE(I.ClampWidth, I.Width);
			EXPECT_LE(I.ClampHeight, I.Height);
			EXPECT_EQ(I.MipCount, 1);
			EXPECT_EQ(I.TexFormat, TEXF_RGBA7);
			for (const FVector& P : R.WorldPoints)
			{
				const FLOAT X = (R.MapU(P) - (I.PanU - 0.5f * I.ScaleU)) / (I.Width * I.ScaleU) * I.Width;
				const FLOAT Y = (R.MapV(P) - (I.PanV - 0.5f * I.ScaleV)) / (I.Height * I.ScaleV) * I.Height;
				EXPECT_GE(X, 0.5f - 1e-3f);
				EXPECT_LE(X, I.ClampWidth - 0.5f + 1e-3f);
				EXPECT_GE(Y, 0.5f - 1e-3f);
				EXPECT_LE(Y, I.ClampHeight - 0.5f + 1e-3f);
			}
			FLOAT Worst = 0;
			for (INT y = 0; y < I.ClampHeight; y++)
				for (INT x = 0; x < I.ClampWidth; x++)
				{
					// Where the device's s is (x + 0.5) / Width and t is (y + 0.5) / Height.
					const FLOAT U = (x + 0.5f) / I.Width * (I.Width * I.ScaleU) + (I.PanU - 0.5f * I.ScaleU);
					const FLOAT V = (y + 0.5f) / I.Height * (I.Height * I.ScaleV) + (I.PanV - 0.5f * I.ScaleV);
					const FVector P = R.At(U, V);
					const BYTE* Texel = &T->Texels[0][(y * I.Width + x) * 4];   // B, G, R, A
					if (T == R.LightMap)
					{
						const FVector L = Room.LightAt(P, R.Normal);
						Worst = std::max(Worst, std::fabs(Texel[2] - std::min(127.f, L.X * 63.5f)));
						Worst = std::max(Worst, std::fabs(Texel[0] - std::min(127.f, L.Z * 63.5f)));
					}
					else
					{
						const FPlane F = Room.FogAt(P);
						Worst = std::max(Worst, std::fabs(Texel[3] - F.W * 127.f));
						Worst = std::max(Worst, std::fabs(Texel[1] - F.Y * F.W * 127.f));
					}
				}
			EXPECT_LE(Worst, 1.f) << (T == R.LightMap ? "light map" : "fog map");
		}
		Fogged += R.FogMap != nullptr;
		// Base textures: power-of-two levels halving down to one texel.
		const FTextureInfo& B = R.Base->Info;
		EXPECT_EQ(B.MipLevels[B.MipCount - 1]->Width, 1);
		for (INT l = 1; l < B.MipCount; l++)
			EXPECT_EQ(B.MipLevels[l]->Width, B.MipLevels[l - 1]->Width / 2);
	}
	EXPECT_GE(Fogged, 2) << "the corner's fog reaches the walls around it";
	const FRoomSurface* Grate = Room.Find("grate");
	ASSERT_NE(Grate, nullptr);
	EXPECT_TRUE(Grate->Flags & PF_Masked);
	EXPECT_EQ(Grate->Base->Palette[0].A, 0);
	EXPECT_NE(Room.Find("right wall")->Macro, nullptr);
}

/*-----------------------------------------------------------------------------
	The room drawn by the device.
-----------------------------------------------------------------------------*/

struct RoomCase
{
	const char* Name;
	const char* Driver;
	const TCHAR* Key;     // a setting switched on, or null
	const TCHAR* Value;
	INT Units;            // the texture units the device draws with
	bool VertexProgram;   // vertex programs in use
};

class RoomDrawTest : public KorvennaTest, public ::testing::WithParamInterface<RoomCase>
{
protected:
	FRoom Room;

	RoomDrawTest()
	{
		Driver = GetParam().Driver;
		WindowX = 800;
		WindowY = 600;
	}

	// One frame of the room after a translucent, masked tile in a corner has
	// left blending, alpha test and a texture behind; the frame's pixels.
	Platform::Frame Render()
	{
		LockFrame(FPlane(0, 0, 0, 0));
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, Room.Find("grate")->Base->Info, 0, 0, 8, 8, 0, 0, 64, 64, nullptr, 1.f,
		                 FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Translucent | PF_Masked);
		Room.Draw(Device, &S);
		Audit("the room");
		UnlockFrame();
		return LastFrame();
	}

	// The pixel a world point lands on (the camera is the scene's, at the origin).
	static const uint8_t* At(const Platform::Frame& F, const FSceneNode& S, const FVector& P)
	{
		const INT X = (INT)std::floor(S.CenterX + P.X / P.Z * S.ProjDistance);
		const INT Y = (INT)std::floor(S.CenterY + P.Y / P.Z * S.ProjDistance);
		EXPECT_TRUE(X >= 8 && Y >= 8 && X < F.Width && Y < F.Height) << X << ", " << Y;
		return F.Pixel(std::min(std::max(X, 0), F.Width - 1), std::min(std::max(Y, 0), F.Height - 1));
	}
};

TEST_P(RoomDrawTest, ShowsLightFogGrateAndSelection)
{
	if (GetParam().Key)
		SetConfig(GetParam().Key, GetParam().Value);
	ASSERT_TRUE(InitDevice());
	const FSceneNode S = Scene();

	const Platform::Frame Full = Render();
	EXPECT_EQ(Device->TMUnits, GetParam().Units);
	EXPECT_EQ(!!Device->EffectiveUseVertexProgram, GetParam().VertexProgram);
	Room.Options.LightMaps = false;
	Room.Options.FogMaps = false;
	const Platform::Frame Plain = Render();
	Room.Options.LightMaps = true;
	const Platform::Frame Unfogged = Render();
	Room.Options.FogMaps = true;
	Room.Options.Grate = false;
	const Platform::Frame NoGrate = Render();
	// The editor's view: the ceiling selected.
	Room.Options.Grate = true;
	Room.Options.Selected = Room.CeilingIndex();
	GIsEditor = 1;
	const Platform::Frame Editor = Render();
	GIsEditor = 0;

	// Lighting: the light map scales the base texture by the light there (the
	// device doubles light maps, so 64 of 127 leaves it as painted).
	const FRoomSurface& Left = *Room.Find("left wall");
	const FVector Lit(-8.f, -1.2f, 9.2f), Dark(-8.f, -4.f, 20.5f);
	const FVector LitLight = Room.LightAt(Lit, Left.Normal), DarkLight = Room.LightAt(Dark, Left.Normal);
	ASSERT_GT(LitLight.X, 1.5f);
	ASSERT_LT(DarkLight.X, 0.4f);
	for (const auto& Case : { std::make_pair(Lit, LitLight), std::make_pair(Dark, DarkLight) })
	{
		const uint8_t* A = At(Full, S, Case.first);
		const uint8_t* B = At(Plain, S, Case.first);
		const FLOAT Light[3] = { Case.second.X, Case.second.Y, Case.second.Z };
		for (INT c = 0; c < 3; c++)
		{
			const FLOAT Want = std::min(255.f, B[c] * std::min(Light[c], 127.f / 63.5f));
			EXPECT_NEAR(A[c], Want, 4.f + 0.1f * Want) << "channel " << c << " at z " << Case.first.Z << " (unlit " << (INT)B[c] << ")";
		}
	}

	// Fog: near the corner the fog colour covers its amount of the lit wall;
	// away from it nothing changes.
	const FVector Misty(-7.f, 1.5f, 22.f);
	const FPlane Fog = Room.FogAt(Misty);
	ASSERT_GT(Fog.W, 0.4f);
	{
		const uint8_t* A = At(Full, S, Misty);
		const uint8_t* B = At(Unfogged, S, Misty);
		const FLOAT FogColor[3] = { Fog.X, Fog.Y, Fog.Z };
		for (INT c = 0; c < 3; c++)
		{
			const FLOAT Want = B[c] * (1.f - Fog.W) + 255.f * FogColor[c] * Fog.W;
			EXPECT_NEAR(A[c], Want, 6.f) << "channel " << c << " (unfogged " << (INT)B[c] << ")";
		}
		const uint8_t* C = At(Full, S, Lit);
		const uint8_t* D = At(Unfogged, S, Lit);
		for (INT c = 0; c < 3; c++)
			EXPECT_NEAR(C[c], D[c], 2) << "channel " << c << " away from the fog";
	}

	// The grate: its holes show the wall behind, its bars hide it. Holes are
	// texels 4..15 of every 16 in both directions, bars the rest.
	const FRoomSurface& Grate = *Room.Find("grate");
	const FVector Hole = Grate.At(16 * 5 + 9.5f, 16 * 5 + 9.5f), Bar = Grate.At(16 * 5 + 1.5f, 16 * 5 + 9.5f);
	const uint8_t* H1 = At(Full, S, Hole);
	const uint8_t* H2 = At(NoGrate, S, Hole);
	const uint8_t* B1 = At(Full, S, Bar);
	const uint8_t* B2 = At(NoGrate, S, Bar);
	INT HoleDiff = 0, BarDiff = 0;
	for (INT c = 0; c < 3; c++)
	{
		HoleDiff = std::max(HoleDiff, std::abs(H1[c] - H2[c]));
		BarDiff += std::abs(B1[c] - B2[c]);
	}
	EXPECT_LE(HoleDiff, 2) << "a hole of the grate shows the wall";
	EXPECT_GE(BarDiff, 30) << "a bar of the grate hides the wall";

	// In the editor the selected ceiling is overlaid in translucent blue;
	// the rest of the room is as before.
	const FVector Up(-2.f, -4.5f, 12.f), Down(-2.f, 2.6f, 12.f);
	const uint8_t* E = At(Editor, S, Up);
	const uint8_t* F = At(Full, S, Up);
	EXPECT_NEAR(E[0], F[0] * 0.5f, 2.f);
	EXPECT_NEAR(E[1], F[1] * 0.5f, 2.f);
	EXPECT_NEAR(E[2], F[2] * 0.5f + 127.5f, 2.f);
	const uint8_t* E2 = At(Editor, S, Down);
	const uint8_t* F2 = At(Full, S, Down);
	for (INT c = 0; c < 3; c++)
		EXPECT_EQ(E2[c], F2[c]) << "channel " << c << " of the unselected floor";
}

// Surfaces held back and drawn by groups (BatchSurfaces) give the default
// path's room on every profile: within one step but for a few pixels that
// the shared map pages round otherwise (two steps at most).
TEST_P(RoomDrawTest, HeldSurfacesDrawTheDefaultPathsRoom)
{
	if (GetParam().Key)
		SetConfig(GetParam().Key, GetParam().Value);
	ASSERT_TRUE(InitDevice());
	// The room, then the editor's view of it with the ceiling selected.
	Platform::Frame Frames[2][2];
	for (INT Batch = 0; Batch < 2; Batch++)
	{
		SetConfig(TEXT("BatchSurfaces"), Batch ? TEXT("True") : TEXT("False"));
		// A SetRes that keeps the context and its textures makes the store.
		ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0));
		for (INT i = 0; i < 3; i++)
			Frames[0][Batch] = Render();
		Room.Options.Selected = Room.CeilingIndex();
		GIsEditor = 1;
		Frames[1][Batch] = Render();
		GIsEditor = 0;
		Room.Options.Selected = -1;
	}
	SetConfig(TEXT("BatchSurfaces"), TEXT("False"));
	for (INT View = 0; View < 2; View++)
	{
		SCOPED_TRACE(View ? "the editor's view" : "the room");
		const Platform::Frame* F = Frames[View];
		INT Beyond = 0, Largest = 0;
		for (INT y = 0; y < WindowY; y++)
			for (INT x = 0; x < WindowX; x++)
			{
				INT D = 0;
				for (INT c = 0; c < 3; c++)
					D = std::max(D, std::abs((INT)F[0].Pixel(x, y)[c] - (INT)F[1].Pixel(x, y)[c]));
				Beyond += D > 1;
				Largest = std::max(Largest, D);
			}
		EXPECT_LE(Beyond, 64);
		EXPECT_LE(Largest, 2);
	}
}

const char NoMultitexture[] = "mesa,-GL_ARB_multitexture,refuse=glClientActiveTextureARB,refuse=glActiveTextureARB";

const RoomCase RoomCases[] =
{
	{ "Mesa",              "mesa",         nullptr, nullptr, 4, false },
	{ "Full",              "full",         nullptr, nullptr, 4, false },
	{ "VertexProgram",     "mesa",         TEXT("UseVertexProgram"), TEXT("True"), 4, true },
	{ "MultiDrawArrays",   "mesa",         TEXT("UseMultiDrawArrays"), TEXT("True"), 4, false },
	{ "CompiledArrays",    "mesa",         TEXT("UseCVA"), TEXT("True"), 4, false },
	{ "SinglePassFogOff",  "mesa",         TEXT("SinglePassFog"), TEXT("False"), 4, false },
	{ "OneUnit",           "mesa,units=1", nullptr, nullptr, 1, false },
	{ "TwoUnits",          "mesa,units=2", nullptr, nullptr, 2, false },
	// Windows' own OpenGL library: no multitexturing, no unit to select.
	{ "NoMultitexture",    NoMultitexture, nullptr, nullptr, 1, false },
	{ "NoMultitextureCVA", NoMultitexture, TEXT("UseCVA"), TEXT("True"), 1, false },
	{ "NoMultitextureVertexProgram", NoMultitexture, TEXT("UseVertexProgram"), TEXT("True"), 1, true },
};

INSTANTIATE_TEST_SUITE_P(Profiles, RoomDrawTest, ::testing::ValuesIn(RoomCases),
                         [](const ::testing::TestParamInfo<RoomCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Detail textures.
-----------------------------------------------------------------------------*/

// The floor and the right wall carry a detail texture; a fog-mapped
// surface never does (the device would not draw it).
TEST(RoomDetailRecordsTest, OnTheFloorAndTheRightWallNeverWithFog)
{
	FRoom Room;
	for (const FRoomSurface& R : Room.Surfaces())
	{
		const bool Wanted = !std::strcmp(R.Name, "floor") || !std::strcmp(R.Name, "right wall");
		EXPECT_EQ(R.Detail != nullptr, Wanted) << R.Name;
		if (R.Detail)
		{
			EXPECT_EQ(R.FogMap, nullptr) << R.Name;
		}
	}
	EXPECT_NE(Room.Find("far floor")->FogMap, nullptr);
}

class RoomDetailTest : public KorvennaTest, public ::testing::WithParamInterface<const TCHAR*>
{
protected:
	FRoom Room;
	RoomDetailTest() { WindowX = 800; WindowY = 600; }
	Platform::Frame Render()
	{
		LockFrame(FPlane(0, 0, 0, 0));
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Room.Draw(Device, &S);
		Audit("the room");
		UnlockFrame();
		return LastFrame();
	}
	// Mean and largest channel difference of two frames over rows Y0 to Y1.
	static void Compare(const Platform::Frame& A, const Platform::Frame& B, INT Y0, INT Y1, double& Mean, int& Most)
	{
		double Sum = 0;
		Most = 0;
		INT N = 0;
		for (INT y = Y0; y < Y1; y++)
			for (INT x = 0; x < A.Width; x++, N++)
				for (INT c = 0; c < 3; c++)
				{
					const int D = (int)A.Pixel(x, y)[c] - (int)B.Pixel(x, y)[c];
					Sum += D;
					Most = std::max(Most, std::abs(D));
				}
		Mean = Sum / (3.0 * N);
	}
};

class RoomDetailFormsTest : public RoomDetailTest {};

// Near the camera the floor shows the grain of its detail texture, which
// averages out (grey-centred); the fogged far end and the ceiling do not change.
TEST_P(RoomDetailTest, GrainOnTheNearFloorOnly)
{
	if (GetParam())
		SetConfig(GetParam(), TEXT("True"));
	Device->DetailTexturesEnabled = 1;
	ASSERT_TRUE(InitDevice()) << LogDump();
	const Platform::Frame With = Render();
	Room.Options.Detail = false;
	const Platform::Frame Without = Render();

	double Mean;
	int Most;
	Compare(With, Without, 480, 560, Mean, Most);
	EXPECT_GE(Most, 12) << "no grain on the near floor";
	EXPECT_LE(std::fabs(Mean), 6.0) << "the grain should average out";
	// The ceiling, above the walls' detail, stays as it was.
	Compare(With, Without, 0, 40, Mean, Most);
	EXPECT_EQ(Most, 0);
}

// Every form gives the plain form's picture of the room, grain for grain.
TEST_F(RoomDetailFormsTest, EveryFormDrawsThePlainFormsPicture)
{
	Device->DetailTexturesEnabled = 1;
	ASSERT_TRUE(InitDevice()) << LogDump();
	const Platform::Frame Plain = Render();
	Room.Options.Detail = false;
	const Platform::Frame Bare = Render();
	Room.Options.Detail = true;
	double Mean;
	int Most;
	Compare(Plain, Bare, 480, 560, Mean, Most);
	ASSERT_GE(Most, 12) << "the plain form shows grain";
	// The single pass multiplies the same layers in another order, rounding
	// differently at each unit.
	const struct { const char* Name; const TCHAR* Keys[3]; int Most; bool NoSSE; } Forms[] =
	{
		{ "vertex program", { TEXT("UseVertexProgram") }, 3, false },
		{ "fragment program", { TEXT("UseVertexProgram"), TEXT("UseFragmentProgram") }, 3, false },
		{ "single pass", { TEXT("SinglePassDetail") }, 8, false },
		{ "single pass without SSE", { TEXT("SinglePassDetail") }, 8, true },
		{ "single pass with vertex programs", { TEXT("SinglePassDetail"), TEXT("UseVertexProgram") }, 8, false },
		{ "single pass with fragment programs", { TEXT("SinglePassDetail"), TEXT("UseVertexProgram"), TEXT("UseFragmentProgram") }, 8, false },
	};
	for (const auto& Form : Forms)
	{
		SCOPED_TRACE(Form.Name);
		for (const TCHAR* Key : { TEXT("UseVertexProgram"), TEXT("UseFragmentProgram"), TEXT("SinglePassDetail") })
			SetConfig(Key, TEXT("False"));
		for (const TCHAR* Key : Form.Keys)
			if (Key)
				SetConfig(Key, TEXT("True"));
		SetConfig(TEXT("UseSSE"), Form.NoSSE ? TEXT("False") : TEXT("True"));
		const Platform::Frame F = Render();
		Compare(F, Plain, 0, F.Height, Mean, Most);
		EXPECT_LE(Most, Form.Most);
		EXPECT_LE(std::fabs(Mean), 0.05);
	}
}

INSTANTIATE_TEST_SUITE_P(Forms, RoomDetailTest, ::testing::Values(nullptr, TEXT("UseVertexProgram"), TEXT("SinglePassDetail")),
                         [](const ::testing::TestParamInfo<const TCHAR*>& I) { return I.param ? std::string(appToAnsi(I.param)) : std::string("Plain"); });

} // namespace
