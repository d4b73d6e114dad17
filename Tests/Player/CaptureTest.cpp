/*=============================================================================
	CaptureTest.cpp: captures of what the engine asks of the device.

	The player's scene captured and replayed into a fresh device gives the
	frame it drew, pixel for pixel; a capture replayed under other settings
	or another driver gives the picture those give live; the records the
	device writes read back as the engine sent them; damaged and foreign
	files give one line of error and never a crash.
=============================================================================*/

#include "KorvennaFixture.h"
#include "Capture.h"

#include "TestSystem.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

/*-----------------------------------------------------------------------------
	Running the player.
-----------------------------------------------------------------------------*/

struct FRun
{
	// Stays outside the range of real exit codes, 0 to 255, for a run that did not exit normally.
	int Code = -1;
	std::string Out, Err;
};

// A text file as the program wrote it, its line ends as '\n' (the player
// ends its lines with CR LF on Windows).
std::string ReadText(const std::string& Name)
{
	std::ifstream F(Name);
	std::stringstream S;
	S << F.rdbuf();
	return S.str();
}

// A folder of its own for one test, removed at the end of the test
// unless it failed (its pictures and outputs then stay for a look).
struct FFolder
{
	std::string Path;
	explicit FFolder(const std::string& Name)
		: Path(::testing::TempDir() + "kvcapture-" + Name + "-" + std::to_string(KvTest::ProcessId()))
	{
		std::error_code Ignored;
		std::filesystem::create_directory(Path, Ignored);
	}
	~FFolder()
	{
		std::error_code Ignored;
		if (!::testing::Test::HasFailure())
			std::filesystem::remove_all(Path, Ignored);
	}
	operator const std::string&() const { return Path; }
};

// The player of this build with Args, its log in Dir.
FRun Player(const std::string& Dir, const std::string& Args)
{
	FRun R;
	const std::string Out = Dir + "/out.txt", Err = Dir + "/err.txt";
	const std::string Cmd = KvTest::CommandPath(KV_PLAYER_PATH) + " " + Args + " -log=" + Dir + "/k.log >" + Out + " 2>" + Err;
	R.Code = KvTest::ExitCode(KvTest::RunCommand(Cmd));
	R.Out = ReadText(Out);
	R.Err = ReadText(Err);
	return R;
}

// A picture that cannot be read is a nonfatal failure, because ASSERT cannot be used in a function
// that returns a value. The caller goes on with whatever P holds.
FPicture Picture(const std::string& Name)
{
	FPicture P;
	EXPECT_TRUE(ReadPicturePng(Name, P)) << Name;
	return P;
}

// Tests that use this rely on its numbers: three frames for the replays by frame, and 160 * 120 =
// 19200 pixels for the count the compare test looks for.
const char* SceneArgs = "scene --frames 3 --size 160x120";

/*-----------------------------------------------------------------------------
	Capture and replay of the scene.
-----------------------------------------------------------------------------*/

struct FSceneCase
{
	// Becomes part of the test's name and of its folder's name, so it must be unique in the table
	// and made of letters and digits.
	const char* Name;
	const char* Command;        // what is drawn and captured
	// The count the player has to report, which need not be the number after --frames: the pick
	// case asks for 2 and expects 4, because picking adds two frames.
	INT Frames;                 // frames it draws
	// Needed where the capture does not bring the condition along. The two-unit driver is named
	// again for the replay, while UseZTrick is not, since the settings are in the file.
	const char* ReplayOptions;  // what the replay needs besides the file
};

// The level's WAD, fetched by ./run into the build's cache.
const std::string LevelWad = std::string(KV_PLAYER_PATH).substr(0, std::string(KV_PLAYER_PATH).rfind('/')) + "/../cache/freedoom/freedoom2.wad";

class CaptureReplayTest : public ::testing::TestWithParam<FSceneCase> {};

// The player's options that need the Linux layer (the Windows build has the
// system's driver only): a driver other than the plain one, or the faults a
// driver profile makes.
std::string DriverOption(const std::string& Options)
{
	const size_t At = Options.find("--driver ");
	return At == std::string::npos ? "" : Options.substr(At + 9, Options.find(' ', At + 9) - (At + 9));
}
bool NeedsProfiles(const std::string& Options) { return !DriverOption(Options).empty() && DriverOption(Options) != "mesa"; }
bool NeedsFaults(const std::string& Options) { return DriverOption(Options).find(",fail") != std::string::npos; }

TEST_P(CaptureReplayTest, ReplayGivesTheCapturedFramePixelForPixel)
{
	const FSceneCase& C = GetParam();
	if (NeedsFaults(C.Command))
		KV_NEEDS_LINUX_LAYER(FaultInjection);
	if (NeedsProfiles(C.Command))
		KV_NEEDS_LINUX_LAYER(DriverProfiles);
	std::string Command = C.Command;
	if (Command.rfind("level", 0) == 0)
	{
		if (!std::ifstream(LevelWad))
			GTEST_SKIP() << "no WAD at " << LevelWad << " (./run fetches it)";
		Command += " --wad " + LevelWad;
	}
	const FFolder Folder(C.Name);
	const std::string& Dir = Folder.Path;
	const std::string File = Dir + "/capture.kvc";
	const FRun Live = Player(Dir, Command + " --capture " + File + " --shot " + Dir + "/live.png");
	ASSERT_EQ(Live.Code, 0) << Live.Err;
	// The device says where the capture goes and what it wrote.
	const std::string Frames = std::to_string(C.Frames);
	EXPECT_NE(Live.Out.find(" frames to " + File), std::string::npos) << Live.Out;
	EXPECT_NE(Live.Out.find("Capture of " + Frames + " frames written to " + File), std::string::npos) << Live.Out;

	const FRun Replay = Player(Dir, "replay " + File + " " + C.ReplayOptions + " --shot " + Dir + "/replay.png");
	ASSERT_EQ(Replay.Code, 0) << Replay.Err;
	EXPECT_NE(Replay.Out.find("frame " + Frames + " of " + Frames + " replayed"), std::string::npos) << Replay.Out;

	const FPictureDifference D = ComparePictures(Picture(Dir + "/live.png"), Picture(Dir + "/replay.png"), 0);
	ASSERT_TRUE(D.SameSize);
	EXPECT_EQ(D.Differing, 0) << "largest difference " << D.Largest;
}

INSTANTIATE_TEST_SUITE_P(Scenes, CaptureReplayTest, ::testing::Values(
	FSceneCase{ "Perspective", "scene --frames 3 --size 160x120", 3, "" },
	FSceneCase{ "Editor", "scene --frames 3 --size 160x120 --editor", 3, "" },
	FSceneCase{ "TopView", "scene --frames 3 --size 160x120 --view top", 3, "" },
	FSceneCase{ "FullDriverTwoUnits", "scene --frames 3 --size 160x120 --driver full,units=2", 3, "--driver full,units=2" },
	FSceneCase{ "ZTrick", "scene --frames 3 --size 160x120 --set UseZTrick=True", 3, "" },
	// Captured where the display refused the ramp, with the brightness fallback correcting the frames.
	FSceneCase{ "BrightnessFallback", "scene --frames 3 --size 160x120 --driver mesa,failsetgamma --set FrameGammaFallback=True", 3, "" },
	FSceneCase{ "Level", "level --frames 4 --size 160x120", 4, "" },
	// The hit-testing frame and the frame with the picked surface selected.
	FSceneCase{ "LevelEditorPick", "level --frames 2 --size 160x120 --editor --pick 80,60", 4, "" }),
	[](const ::testing::TestParamInfo<FSceneCase>& I) { return std::string(I.param.Name); });

TEST(CaptureReplayFrameTest, FrameKStopsAfterTheKthFrame)
{
	const FFolder Folder("frames");
	const std::string& Dir = Folder.Path;
	const std::string File = Dir + "/scene.kvc";
	ASSERT_EQ(Player(Dir, std::string(SceneArgs) + " --capture " + File + " --shot " + Dir + "/three.png").Code, 0);
	// The same file serves the replays of frames 2, 3 and 4, so differences between them come from
	// --frame alone.
	const FRun Two = Player(Dir, "replay " + File + " --frame 2 --shot " + Dir + "/replay2.png");
	ASSERT_EQ(Two.Code, 0) << Two.Err;
	EXPECT_NE(Two.Out.find("frame 2 of 3 replayed"), std::string::npos) << Two.Out;
	ASSERT_EQ(Player(Dir, "replay " + File + " --frame 3 --shot " + Dir + "/replay3.png").Code, 0);

	// The flash and the turning meshes make frame 2 another picture than frame 3.
	const FPicture Replay2 = Picture(Dir + "/replay2.png"), Replay3 = Picture(Dir + "/replay3.png");
	// Frame 3 is the last one captured and must equal the live picture. Frame 2 must differ from
	// it in more than 100 pixels, which a replay that ignored --frame and ran to the end would not
	// do.
	EXPECT_EQ(ComparePictures(Picture(Dir + "/three.png"), Replay3, 0).Differing, 0);
	EXPECT_GT(ComparePictures(Replay3, Replay2, 0).Differing, 100);

	// Asking past the end gives exit code 2, as a wrong request. A damaged or missing file gives
	// 1.
	const FRun Beyond = Player(Dir, "replay " + File + " --frame 4");
	EXPECT_EQ(Beyond.Code, 2);
	EXPECT_NE(Beyond.Err.find("holds 3 frames"), std::string::npos) << Beyond.Err;
}

/*-----------------------------------------------------------------------------
	Replays under other settings and drivers.
-----------------------------------------------------------------------------*/

struct FSettingsCase
{
	const char* Name;
	const char* Options;   // given live and to the replay alike
	// False makes no claim that the picture equals the default one; the test then checks just that
	// replay and live agree.
	bool Changes;          // the picture differs from the default one
};

class CaptureSettingsTest : public ::testing::TestWithParam<FSettingsCase> {};

TEST_P(CaptureSettingsTest, ReplayUnderOtherSettingsGivesThePictureTheyGiveLive)
{
	const FSettingsCase& C = GetParam();
	if (NeedsProfiles(C.Options))
		KV_NEEDS_LINUX_LAYER(DriverProfiles);
	const FFolder Folder(std::string("settings-") + C.Name);
	const std::string& Dir = Folder.Path;
	const std::string File = Dir + "/scene.kvc";
	// Captured with the defaults, drawn live with the case's options.
	ASSERT_EQ(Player(Dir, std::string(SceneArgs) + " --capture " + File + " --shot " + Dir + "/default.png").Code, 0);
	ASSERT_EQ(Player(Dir, std::string(SceneArgs) + " " + C.Options + " --shot " + Dir + "/live.png").Code, 0);
	const FRun Replay = Player(Dir, "replay " + File + " " + C.Options + " --shot " + Dir + "/replay.png");
	ASSERT_EQ(Replay.Code, 0) << Replay.Err;

	FPicture Live = Picture(Dir + "/live.png"), Replayed = Picture(Dir + "/replay.png");
	// The head-up display's statistics line shows the timings of the run
	// that drew it (the capture's run here, not the live one): left out.
	for (FPicture* P : { &Live, &Replayed })
		for (INT y = P->Height - 32; y < P->Height - 8; y++)
			std::memset(&P->Rgb[(size_t)y * P->Width * 3], 0, (size_t)P->Width * 3);
	const FPictureDifference D = ComparePictures(Live, Replayed, 0);
	ASSERT_TRUE(D.SameSize);
	EXPECT_EQ(D.Differing, 0) << "largest difference " << D.Largest;
	if (C.Changes)
	{
		EXPECT_GT(ComparePictures(Picture(Dir + "/default.png"), Replayed, 0).Differing, 100) << "the options did not reach the replay";
	}
}

INSTANTIATE_TEST_SUITE_P(Options, CaptureSettingsTest, ::testing::Values(
	FSettingsCase{ "NoFiltering", "--set NoFiltering=True", true },
	FSettingsCase{ "OneXBlending", "--set OneXBlending=True", true },
	FSettingsCase{ "SixteenBitTextures", "--set Use16BitTextures=True", true },
	FSettingsCase{ "OneUnitDriver", "--driver mesa,units=1", false },
	FSettingsCase{ "VertexPrograms", "--set UseVertexProgram=True --set UseFragmentProgram=True", false }),
	[](const ::testing::TestParamInfo<FSettingsCase>& I) { return std::string(I.param.Name); });

// Surfaces held back and drawn by groups (BatchSurfaces) against the
// default path: the kept regression captures, the scene at 800 x 600 and
// frames of a MAP01 walk, each replayed both ways. Opaque surfaces drawn
// in another order give the same picture but where two lie at one depth;
// the pictures show none. The scene's few pixels two steps apart come
// from the shared map pages (each coordinate computed in another order:
// llvmpipe's rounded bilinear weights flip, and the light map's doubling
// makes one step two), not from the order.
TEST(CaptureBatchSurfacesTest, HeldSurfacesGiveTheDefaultPathsPictures)
{
	const bool HaveWad = std::ifstream(LevelWad).good();
	const FFolder Folder("batch-surfaces");
	const std::string& Dir = Folder.Path;
	if (HaveWad)
	{
		ASSERT_EQ(Player(Dir, "level --frames 60 --size 320x240 --wad " + LevelWad + " --capture " + Dir + "/walk.kvc").Code, 0);
	}
	ASSERT_EQ(Player(Dir, "scene --frames 3 --size 800x600 --capture " + Dir + "/scene.kvc").Code, 0);
	const std::string Pictures = std::string(KV_SOURCE_DIR) + "/Tests/Pictures/";
	const struct
	{
		std::string File;
		INT Frame;    // 0: the last
		INT Beyond;   // pixels allowed to differ by more than one step
		bool NeedsWad;
	} Cases[] = {
		{ Pictures + "level.kvc.gz", 0, 0, false },
		{ Pictures + "scene.kvc.gz", 0, 0, false },
		{ Pictures + "scene-top.kvc.gz", 0, 0, false },
		{ Dir + "/scene.kvc", 0, 48, false },
		{ Dir + "/walk.kvc", 1, 0, true },
		{ Dir + "/walk.kvc", 20, 0, true },
		{ Dir + "/walk.kvc", 50, 0, true },
		{ Dir + "/walk.kvc", 60, 0, true },
	};
	for (const auto& C : Cases)
	{
		if (C.NeedsWad && !HaveWad)
			continue;
		SCOPED_TRACE(C.File + " frame " + std::to_string(C.Frame));
		const std::string Frame = C.Frame ? " --frame " + std::to_string(C.Frame) : std::string();
		ASSERT_EQ(Player(Dir, "replay " + C.File + Frame + " --shot " + Dir + "/default.png").Code, 0);
		ASSERT_EQ(Player(Dir, "replay " + C.File + Frame + " --set BatchSurfaces=True --shot " + Dir + "/held.png").Code, 0);
		const FPicture Default = Picture(Dir + "/default.png"), Held = Picture(Dir + "/held.png");
		const FPictureDifference D = ComparePictures(Default, Held, 1);
		ASSERT_TRUE(D.SameSize);
		EXPECT_LE(D.Differing, C.Beyond) << "largest difference " << D.Largest;
		EXPECT_LE(D.Largest, 2);
	}
}

TEST(CaptureCompareTest, ComparePrintsHowTwoDescriptionsDifferAndWritesTheDifference)
{
	const FFolder Folder("compare");
	const std::string& Dir = Folder.Path;
	const std::string File = Dir + "/scene.kvc";
	ASSERT_EQ(Player(Dir, std::string(SceneArgs) + " --capture " + File + " --shot " + Dir + "/live.png").Code, 0);

	// Two descriptions that draw alike, and two that do not. The Windows
	// build has the system's driver only (no profiles): its descriptions
	// differ by their settings alone.
#ifdef _WIN32
	const std::string Alike = "mesa mesa", Unlike = "mesa \"mesa NoFiltering=True\"";
#else
	const std::string Alike = "mesa full", Unlike = "mesa \"full,units=2 NoFiltering=True\"";
#endif
	const FRun Same = Player(Dir, "compare " + File + " " + Alike + " --shot " + Dir + "/same.png");
	ASSERT_EQ(Same.Code, 0) << Same.Err;
	EXPECT_NE(Same.Out.find("pixels differing: 0 of 19200"), std::string::npos) << Same.Out;
	EXPECT_NE(Same.Out.find("largest difference: 0"), std::string::npos) << Same.Out;

	const FRun Other = Player(Dir, "compare " + File + " " + Unlike + " --shot " + Dir + "/other.png");
	ASSERT_EQ(Other.Code, 0) << Other.Err;
	EXPECT_EQ(Other.Out.find("pixels differing: 0 "), std::string::npos) << Other.Out;
	// The difference image is bright where the pictures differ and black elsewhere.
	const FPicture A = Picture(Dir + "/other-a.png"), B = Picture(Dir + "/other-b.png"), Diff = Picture(Dir + "/other.png");
	ASSERT_EQ(Diff.Rgb.size(), A.Rgb.size());
	INT Lit = 0, Wrong = 0;
	for (size_t i = 0; i < A.Rgb.size(); i += 3)
	{
		const bool Differs = A.Rgb[i] != B.Rgb[i] || A.Rgb[i + 1] != B.Rgb[i + 1] || A.Rgb[i + 2] != B.Rgb[i + 2];
		const bool Bright = Diff.Rgb[i] || Diff.Rgb[i + 1] || Diff.Rgb[i + 2];
		Lit += Bright;
		Wrong += Differs != Bright;
	}
	EXPECT_GT(Lit, 100);
	EXPECT_EQ(Wrong, 0);
}

/*-----------------------------------------------------------------------------
	The records, as the device writes them and the reader gives them back.
-----------------------------------------------------------------------------*/

// Where each record of a capture starts, its type and its size.
struct FRecordAt { size_t Offset; DWORD Type, Size; };

// Overwrites the 4 bytes at At in the machine's byte order, without a check that they lie inside
// D.
void Poke(std::vector<BYTE>& D, size_t At, DWORD V) { std::memcpy(&D[At], &V, 4); }
DWORD Peek(const std::vector<BYTE>& D, size_t At) { DWORD V; std::memcpy(&V, &D[At], 4); return V; }

// Walks the bytes without the reader under test. A 16 byte file header comes first, then records
// of 4 bytes type, 4 bytes payload size and the payload: a record at 16 with 20 payload bytes puts
// the next at 16 + 8 + 20 = 44. Sizes are not checked against the data, so a record that claims
// too much is still listed and ends the walk.
std::vector<FRecordAt> Records(const std::vector<BYTE>& D)
{
	std::vector<FRecordAt> R;
	for (size_t P = 16; P + 8 <= D.size();)
	{
		DWORD T, S;
		// memcpy reads the word whatever the alignment of its place in the byte array.
		std::memcpy(&T, &D[P], 4);
		std::memcpy(&S, &D[P + 4], 4);
		R.push_back({ P, T, S });
		P += 8 + S;
	}
	return R;
}


// Receives a capture from ReadCapture, counts the calls and copies out the points, texels and
// palette entry the test compares. The copies let the checks run after the reader is done without
// following its pointers.
struct FHeard : FCaptureVisitor
{
	FCaptureSettings Set;
	// Frames starts at -1, so an End that did not arrive can be told from one that reported no
	// frames.
	INT Locks = 0, Unlocks = 0, Scenes = 0, SetScenes = 0, Tiles = 0, Meshes = 0, Lines = 0, Surfaces = 0, Frames = -1;
	std::vector<FMeshVertex> MeshPoints;
	// Each DrawTile overwrites the tile fields, so after reading they describe the last tile. The
	// test uses that to see the changed texture.
	FTextureInfo Tile;
	std::vector<BYTE> TileTexels;
	FColor TilePalette3;
	FLOAT TileX = 0, TileZ = 0;
	FPlane LineColor;
	FCaptureScene Scene0;
	std::vector<FVector> SurfacePoints;
	std::vector<std::string> Commands;

	void Settings(const FCaptureSettings& S) override { Set = S; }
	// The counter is still 0 on the first call, so Scene0 keeps the first scene and later ones are
	// just counted.
	void Scene(const FCaptureScene& S) override { if (!Scenes++) Scene0 = S; }
	void Lock(FPlane, FPlane, FPlane, DWORD, UBOOL, INT) override { Locks++; }
	void Unlock(UBOOL) override { Unlocks++; }
	void SetSceneNode(FSceneNode*) override { SetScenes++; }
	void DrawTile(FSceneNode*, FTextureInfo& Info, FLOAT X, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT Z, FPlane, FPlane, DWORD) override
	{
		Tiles++;
		Tile = Info;
		// One byte a texel, which holds for the paletted texture of this test: 8 * 8 = 64 bytes.
		TileTexels.assign(Info.MipLevels[0]->Texels, Info.MipLevels[0]->Texels + Info.Width * Info.Height);
		TilePalette3 = Info.PaletteColors[3];
		TileX = X;
		TileZ = Z;
	}
	void DrawGouraudPolygon(FSceneNode*, FTextureInfo&, FMeshVertex** Pts, INT N, DWORD) override
	{
		Meshes++;
		for (INT i = 0; i < N; i++)
			MeshPoints.push_back(*Pts[i]);
	}
	void Draw3DLine(FSceneNode*, FPlane C, DWORD, FVector, FVector) override { Lines++; LineColor = C; }
	void DrawComplexSurface(FSceneNode*, FSurfaceDraw& S, FSurfaceGeometry& G) override
	{
		Surfaces++;
		// The polygons form a linked list that ends at a null Next.
		for (FSurfacePoly* P = G.FirstPoly; P; P = P->Next)
			for (INT i = 0; i < P->PointCount; i++)
				SurfacePoints.push_back(P->Points[i]->Point);
	}
	void Exec(const std::string& C) override { Commands.push_back(C); }
	void End(INT N) override { Frames = N; }
};

class CaptureRecordTest : public KorvennaTest {};

TEST_F(CaptureRecordTest, RecordsReadBackAsTheEngineSentThemAndTheRecorderGoesAway)
{
	ASSERT_TRUE(InitDevice());
	const std::string File = ::testing::TempDir() + "kvcapture-records-" + std::to_string(KvTest::ProcessId()) + ".kvc";
	FStringOutputDevice Out;
	EXPECT_TRUE(Device->Exec(appFromAnsi(("DGL CAPTURE 1 " + File).c_str()), Out));
	ASSERT_NE(Device->Capture, nullptr);

	// A paletted texture, a mesh whose polygons share points, a line, a
	// one-polygon surface, and a console command inside the frame.
	FTextureInfo Info;
	FMipLevel Mip;
	std::memset(&Info, 0, sizeof(Info));
	std::memset(&Mip, 0, sizeof(Mip));
	BYTE Texels[8 * 8];
	FColor Palette[256];
	for (INT i = 0; i < 64; i++)
		Texels[i] = (BYTE)(i * 3);
	for (INT i = 0; i < 256; i++)
		Palette[i] = FColor((BYTE)i, (BYTE)(255 - i), 7, 255);
	Mip.Texels = Texels; Mip.Width = Mip.Height = 8; Mip.WidthLog2 = Mip.HeightLog2 = 3;
	Info.TextureKey = 0x123456789ABCull;
	Info.TexFormat = TEXF_P8;
	Info.Width = Info.Height = Info.ClampWidth = Info.ClampHeight = 8;
	Info.MipCount = 1;
	Info.ScaleU = Info.ScaleV = 1.f;
	Info.PaletteColors = Palette;
	Info.MipLevels[0] = &Mip;

	FMeshVertex V[4];
	std::memset(V, 0, sizeof(V));
	for (INT i = 0; i < 4; i++)
	{
		V[i].Position = FVector(-1.f + 2.f * (i & 1), -1.f + 2.f * (i >> 1), 5.f + i);
		V[i].Light = FPlane(0.25f * i, 0.5f, 0.75f, 1.f);
		V[i].Fog = FPlane(0.1f, 0.f, 0.f, 0.1f * i);
		V[i].U = 8.f * i;
		V[i].V = 4.f * i;
	}
	FMeshVertex* Tri1[3] = { &V[0], &V[1], &V[2] };
	FMeshVertex* Tri2[3] = { &V[2], &V[1], &V[3] };

	FTransform T[3];
	std::memset(T, 0, sizeof(T));
	T[0].Point = FVector(-1, -1, 4); T[1].Point = FVector(1, -1, 4); T[2].Point = FVector(0, 1, 4);
	FSurfacePoly Poly;
	std::memset(&Poly, 0, sizeof(Poly));
	Poly.PointCount = 3;
	for (INT i = 0; i < 3; i++)
		Poly.Points[i] = &T[i];
	FSurfaceGeometry Geometry;
	std::memset(&Geometry, 0, sizeof(Geometry));
	Geometry.MapXAxis = FVector(1, 0, 0);
	Geometry.MapYAxis = FVector(0, 1, 0);
	Geometry.FirstPoly = &Poly;
	FSurfaceDraw Surface;
	std::memset(&Surface, 0, sizeof(Surface));
	Surface.Texture = &Info;
	Surface.SurfaceFlags = PF_Occlude;

	LockFrame();
	Device->SetSceneNode(&Scene());
	Device->DrawComplexSurface(&Scene(), Surface, Geometry);
	Device->DrawGouraudPolygon(&Scene(), Info, Tri1, 3, 0, nullptr);
	Device->DrawGouraudPolygon(&Scene(), Info, Tri2, 3, 0, nullptr);
	Device->Exec(TEXT("DGL BUFFERTRIS"), Out);
	// Commands a replay does not run are not written: another capture, the engine's own.
	Device->Exec(TEXT("DGL CAPTURE 3 elsewhere.kvc"), Out);
	Device->Exec(TEXT("OPEN SomeLevel"), Out);
	Device->DrawTile(&Scene(), Info, 10, 20, 30, 40, 0, 0, 8, 8, nullptr, 2.5f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Masked);
	// The engine changes the texture and says so: it is written again.
	Texels[5] = 200;
	Info.StateBits |= TEXSTATE_Changed;
	Device->DrawTile(&Scene(), Info, 50, 20, 30, 40, 0, 0, 8, 8, nullptr, 2.5f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Masked);
	Device->Draw3DLine(&Scene(), FPlane(0.2f, 0.4f, 0.6f, 1), 0, FVector(0, 0, 2), FVector(1, 1, 3));
	UnlockFrame();
	// After its last frame the device holds no recorder: capture is off again.
	EXPECT_EQ(Device->Capture, nullptr);
	EXPECT_NE(LogDump().find("Capture of 1 frames written to " + File), std::string::npos) << LogDump();

	std::vector<BYTE> Data;
	std::string Error;
	ASSERT_TRUE(LoadCaptureFile(File, Data, Error)) << Error;
	FHeard H;
	ASSERT_TRUE(ReadCapture(Data, &H, Error)) << Error;
	EXPECT_EQ(H.Frames, 1);
	EXPECT_EQ(H.Locks, 1);
	EXPECT_EQ(H.Unlocks, 1);
	EXPECT_EQ(H.SetScenes, 1);
	EXPECT_EQ(H.Scenes, 1);  // one scene record: every operation saw the same scene
	EXPECT_EQ(H.Scene0.ViewWidth, WindowX);
	EXPECT_EQ(H.Scene0.ViewHeight, WindowY);
	EXPECT_EQ(H.Scene0.ViewMode, Viewport->Actor->ViewMode);
	EXPECT_EQ(H.Set.SizeX, WindowX);

	ASSERT_EQ(H.Meshes, 2);
	ASSERT_EQ(H.MeshPoints.size(), 6u);
	const FMeshVertex* Sent[6] = { &V[0], &V[1], &V[2], &V[2], &V[1], &V[3] };
	for (INT i = 0; i < 6; i++)
	{
		SCOPED_TRACE(i);
		EXPECT_TRUE(H.MeshPoints[i].Position == Sent[i]->Position);
		EXPECT_TRUE(H.MeshPoints[i].Light == Sent[i]->Light);
		EXPECT_TRUE(H.MeshPoints[i].Fog == Sent[i]->Fog);
		EXPECT_EQ(H.MeshPoints[i].U, Sent[i]->U);
		EXPECT_EQ(H.MeshPoints[i].V, Sent[i]->V);
	}
	// One texture record for the surface, the mesh and the first tile, one
	// more for the change.
	INT TextureRecords = 0;
	for (const auto& R : Records(Data))
		TextureRecords += R.Type == CAP_Texture;
	EXPECT_EQ(TextureRecords, 2);
	ASSERT_EQ(H.Tiles, 2);
	EXPECT_EQ(H.Tile.TextureKey, Info.TextureKey);
	EXPECT_EQ(H.TileX, 50.f);
	EXPECT_EQ(H.TileZ, 2.5f);
	EXPECT_EQ(std::memcmp(H.TileTexels.data(), Texels, 64), 0);
	EXPECT_EQ(H.TileTexels[5], 200);
	// Entry 3 as the engine holds it (the device clears entry 0 only while it uploads).
	EXPECT_TRUE(H.TilePalette3 == Palette[3]);
	ASSERT_EQ(H.Lines, 1);
	EXPECT_TRUE(H.LineColor == FPlane(0.2f, 0.4f, 0.6f, 1));
	ASSERT_EQ(H.Surfaces, 1);
	ASSERT_EQ(H.SurfacePoints.size(), 3u);
	EXPECT_TRUE(H.SurfacePoints[2] == FVector(0, 1, 4));
	ASSERT_EQ(H.Commands.size(), 1u);
	EXPECT_EQ(H.Commands[0], "DGL BUFFERTRIS");
	// The settings say what was in force, as configuration text.
	bool SawTrilinear = false;
	for (const auto& K : H.Set.Keys)
		if (K.first == "UseTrilinear")
			SawTrilinear = K.second == (Device->UseTrilinear ? "True" : "False");
	EXPECT_TRUE(SawTrilinear);
	std::remove(File.c_str());
}

TEST_F(CaptureRecordTest, WithoutANameTheFileGoesBesideTheLogAndACaptureWithoutFramesWritesNothing)
{
	ASSERT_TRUE(InitDevice());
	const FFolder Folder("besidelog");
	const std::string& Dir = Folder.Path;
	// The default capture name comes from the open log: Game.log in Dir leads to
	// Game-capture-1.kvc beside it.
	ASSERT_TRUE(appLogOpenFile(appFromAnsi((Dir + "/Game.log").c_str())));
	FStringOutputDevice Out;
	// Without a number the device captures one frame, which the log line below confirms.
	EXPECT_TRUE(Device->Exec(TEXT("DGL CAPTURE"), Out));
	ASSERT_NE(Device->Capture, nullptr);
	const std::string Expected = Dir + "/Game-capture-1.kvc";
	EXPECT_EQ(Device->Capture->FileName(), Expected);
	EXPECT_NE(LogDump().find("Capturing 1 frames to " + Expected), std::string::npos) << LogDump();
	// A second request while one runs leaves the first alone.
	EXPECT_TRUE(Device->Exec(TEXT("DGL CAPTURE 5"), Out));
	EXPECT_EQ(Device->Capture->FileName(), Expected);
	EXPECT_NE(LogDump().find("Capture already running to " + Expected), std::string::npos) << LogDump();

	// Exit before any frame: the file is removed, not left as a header alone.
	Device->Exit();
	EXPECT_EQ(Device->Capture, nullptr);
	// Opening for reading serves as the test that the file exists; the handle is closed if it
	// does.
	FILE* F = std::fopen(Expected.c_str(), "rb");
	EXPECT_EQ(F, nullptr);
	if (F)
		std::fclose(F);
	appLogOpenFile(nullptr);
}

TEST_F(CaptureRecordTest, AFileThatCannotBeMadeIsSaidAndCaptureStaysOff)
{
	ASSERT_TRUE(InitDevice());
	FStringOutputDevice Out;
	// Exec answers true although no file could be made: the result says that the command was
	// recognised. The failure is told by the log line and the null Capture.
	EXPECT_TRUE(Device->Exec(TEXT("DGL CAPTURE 2 /nonexistent-folder/c.kvc"), Out));
	EXPECT_EQ(Device->Capture, nullptr);
	EXPECT_NE(LogDump().find("Capture: cannot write /nonexistent-folder/c.kvc"), std::string::npos) << LogDump();
	// Other words after DGL still reach their commands.
	EXPECT_TRUE(Device->Exec(TEXT("DGL BUFFERTRIS"), Out));
	// The command is matched as a whole word, so a longer word that begins with CAPTURE is not
	// taken for it.
	EXPECT_FALSE(Device->Exec(TEXT("DGL CAPTUREX"), Out));
}

// What the recorder writes of records beyond what a file holds: clamped
// to the file's limits, so that the capture stays readable.
struct FRecorderHeard : FCaptureVisitor
{
	INT Mips = -1, Polys = -1, Frames = -1;
	std::vector<std::vector<FVector>> FramePoints;   // mesh points, per frame
	void Lock(FPlane, FPlane, FPlane, DWORD, UBOOL, INT) override { FramePoints.emplace_back(); }
	void PrecacheTexture(FTextureInfo& Info, DWORD) override { Mips = Info.MipCount; }
	void DrawComplexSurface(FSceneNode*, FSurfaceDraw&, FSurfaceGeometry& G) override
	{
		Polys = 0;
		for (FSurfacePoly* P = G.FirstPoly; P; P = P->Next)
			Polys++;
	}
	void DrawGouraudPolygon(FSceneNode*, FTextureInfo&, FMeshVertex** Pts, INT N, DWORD) override
	{
		for (INT i = 0; i < N; i++)
			FramePoints.back().push_back(Pts[i]->Position);
	}
	void End(INT N) override { Frames = N; }
};

TEST_F(CaptureRecordTest, RecordsBeyondTheFilesLimitsAreClampedAndPointsBelongToTheirFrame)
{
	ASSERT_TRUE(InitDevice());
	const std::string File = ::testing::TempDir() + "kvcapture-clamped-" + std::to_string(KvTest::ProcessId()) + ".kvc";
	// The recorder alone: the device would refuse some of these records.
	FCaptureRecorder* Recorder = new FCaptureRecorder(*Device, 2, File);
	ASSERT_TRUE(Recorder->IsOpen());
	Device->Capture = Recorder;

	FTextureInfo Info;
	std::memset(&Info, 0, sizeof(Info));
	FMipLevel Mips[MAX_TEXTURE_MIPS];
	BYTE Texels[4096 * 2];
	std::memset(Texels, 1, sizeof(Texels));
	for (INT i = 0; i < MAX_TEXTURE_MIPS; i++)
	{
		Mips[i].Texels = Texels;
		Mips[i].WidthLog2 = (BYTE)(MAX_TEXTURE_MIPS - 1 - i);
		Mips[i].HeightLog2 = 0;
		Mips[i].Width = 1 << Mips[i].WidthLog2;
		Mips[i].Height = 1;
		Info.MipLevels[i] = &Mips[i];
	}
	Info.TextureKey = 0xC0FFEE;
	Info.TexFormat = TEXF_RGBA7;
	Info.Width = Info.ClampWidth = 1 << (MAX_TEXTURE_MIPS - 1);
	Info.Height = Info.ClampHeight = 1;
	Info.ScaleU = Info.ScaleV = 1.f;
	// One more level than a texture holds (the count alone; the array holds no more).
	Info.MipCount = MAX_TEXTURE_MIPS + 1;

	// One polygon more than a file's surface holds, all sharing three points.
	FTransform T[3];
	std::memset(T, 0, sizeof(T));
	T[0].Point = FVector(0, 0, 4); T[1].Point = FVector(1, 0, 4); T[2].Point = FVector(0, 1, 4);
	std::vector<FSurfacePoly> Polys(KV_CAPTURE_MAX_SURFACE_POLYS + 1);
	for (size_t p = 0; p < Polys.size(); p++)
	{
		std::memset(&Polys[p], 0, sizeof(FSurfacePoly));
		Polys[p].PointCount = 3;
		for (INT k = 0; k < 3; k++)
			Polys[p].Points[k] = &T[k];
		Polys[p].Next = p + 1 < Polys.size() ? &Polys[p + 1] : nullptr;
	}
	FSurfaceGeometry Geometry;
	std::memset(&Geometry, 0, sizeof(Geometry));
	Geometry.FirstPoly = &Polys[0];
	FSurfaceDraw Surface;
	std::memset(&Surface, 0, sizeof(Surface));
	Surface.Texture = &Info;

	// Mesh points: frame 2 draws a new point first, then frame 1's point A
	// again at the same address with the same contents. Its index of
	// frame 1 would name the new point.
	FMeshVertex V[4];
	std::memset(V, 0, sizeof(V));
	for (INT i = 0; i < 4; i++)
		V[i].Position = FVector((FLOAT)i, 10.f + i, 20.f + i);
	FMeshVertex* Frame1[3] = { &V[0], &V[1], &V[2] };
	FMeshVertex* Frame2[3] = { &V[3], &V[0], &V[1] };
	FTextureInfo MeshInfo = Info;
	MeshInfo.MipCount = 1;

	const FPlane Zero(0, 0, 0, 0);
	const FSceneNode& S = Scene();
	Recorder->Lock(Zero, Zero, Zero, 3, nullptr, nullptr);
	Recorder->SetSceneNode(&S);
	Recorder->PrecacheTexture(Info, 0);
	Recorder->DrawComplexSurface(&S, Surface, Geometry);
	Recorder->DrawGouraudPolygon(&S, MeshInfo, Frame1, 3, 0);
	// A hit record the engine could not have pushed: a count without its bytes.
	Recorder->PushHit(nullptr, 8);
	Recorder->Unlock(1);
	Recorder->Lock(Zero, Zero, Zero, 3, nullptr, nullptr);
	Recorder->SetSceneNode(&S);
	Recorder->DrawGouraudPolygon(&S, MeshInfo, Frame2, 3, PF_Translucent);
	Recorder->Unlock(1);   // the last frame: the recorder finishes and goes
	EXPECT_EQ(Device->Capture, nullptr);

	std::vector<BYTE> Data;
	std::string Error;
	ASSERT_TRUE(LoadCaptureFile(File, Data, Error)) << Error;
	// The hit record without bytes is written as the count and no bytes, which
	// the reader refuses; without it the file reads.
	for (const FRecordAt& R : Records(Data))
		if (R.Type == CAP_PushHit)
		{
			EXPECT_EQ(Peek(Data, R.Offset + 8), 8u);
			EXPECT_EQ(Peek(Data, R.Offset + 12), 0u);
			Data.erase(Data.begin() + R.Offset, Data.begin() + R.Offset + 8 + R.Size);
			break;
		}
	FRecorderHeard H;
	ASSERT_TRUE(ReadCapture(Data, &H, Error)) << Error;
	EXPECT_EQ(H.Frames, 2);
	EXPECT_EQ(H.Mips, MAX_TEXTURE_MIPS);
	EXPECT_EQ(H.Polys, KV_CAPTURE_MAX_SURFACE_POLYS);
	ASSERT_EQ(H.FramePoints.size(), 2u);
	ASSERT_EQ(H.FramePoints[1].size(), 3u);
	for (INT i = 0; i < 3; i++)
		EXPECT_TRUE(H.FramePoints[1][i] == Frame2[i]->Position) << i;
	std::remove(File.c_str());
}

/*-----------------------------------------------------------------------------
	Damaged and foreign files.
-----------------------------------------------------------------------------*/

const FRecordAt& First(const std::vector<BYTE>& D, DWORD Type)
{
	// All is static so that the returned reference outlives the call. The next call to First
	// refills it and makes earlier references invalid, so callers that need two records copy them.
	static std::vector<FRecordAt> All;
	All = Records(D);
	for (const FRecordAt& R : All)
		if (R.Type == Type)
			return R;
	// With no such record the test fails but goes on with the first record, which requires that D
	// holds at least one.
	ADD_FAILURE() << "no record of type " << Type;
	return All[0];
}


// Payload offsets of the first texture's first level size, and of the
// first surface's polygon count.
size_t FirstLevelBytesAt(const std::vector<BYTE>& D)
{
	const size_t P = First(D, CAP_Texture).Offset + 8;
	// After 36 fixed bytes comes a palette of 256 * 4 = 1024 bytes if the word at 32 is not zero,
	// then 16 more bytes before the size. With a palette that is P + 1076, without one P + 52.
	return P + 36 + (Peek(D, P + 32) ? 1024 : 0) + 16;
}
size_t SurfacePolyCountAt(const std::vector<BYTE>& D)
{
	const size_t P = First(D, CAP_ComplexSurface).Offset + 8;
	INT Uses = 0;
	// Each set bit of the mask adds a block of 28 bytes ahead of the count. A mask of 5 has two
	// bits, which gives P + 12 + 56 + 36 = P + 104.
	for (DWORD Mask = Peek(D, P + 8); Mask; Mask >>= 1)
		Uses += Mask & 1;
	return P + 12 + 28 * Uses + 36;
}

// A record put into a capture before the record at Offset.
void InsertRecord(std::vector<BYTE>& D, size_t Offset, DWORD Type, const std::vector<BYTE>& Payload)
{
	std::vector<BYTE> R(8);
	const DWORD Size = (DWORD)Payload.size();
	std::memcpy(&R[0], &Type, 4);
	std::memcpy(&R[4], &Size, 4);
	R.insert(R.end(), Payload.begin(), Payload.end());
	D.insert(D.begin() + Offset, R.begin(), R.end());
}
std::vector<BYTE> StringPayload(const std::string& S)
{
	std::vector<BYTE> P(4 + ((S.size() + 3) & ~(size_t)3), 0);
	const DWORD N = (DWORD)S.size();
	std::memcpy(&P[0], &N, 4);
	std::memcpy(&P[4], S.data(), S.size());
	return P;
}
// An Exec record of Command inside the first frame (after its first SetSceneNode).
void InsertExec(std::vector<BYTE>& D, const std::string& Command)
{
	const FRecordAt& S = First(D, CAP_SetSceneNode);
	InsertRecord(D, S.Offset + 8 + S.Size, CAP_Exec, StringPayload(Command));
}
// The value of a key of the settings record, rewritten in place (same length).
void PokeSetting(std::vector<BYTE>& D, const std::string& Key, const std::string& Value)
{
	const size_t P = First(D, CAP_Settings).Offset + 8;
	size_t At = P + 32;
	for (DWORD k = 0, n = Peek(D, P + 28); k < n; k++)
	{
		const DWORD KL = Peek(D, At);
		const std::string K((const char*)&D[At + 4], KL);
		At += 4 + ((KL + 3) & ~3u);
		const DWORD VL = Peek(D, At);
		if (K == Key)
		{
			ASSERT_EQ(VL, Value.size()) << Key;
			std::memcpy(&D[At + 4], Value.data(), VL);
			return;
		}
		At += 4 + ((VL + 3) & ~3u);
	}
	ADD_FAILURE() << "no key " << Key;
}
// The first texture record's first level: its width, height and log2 words.
size_t FirstLevelAt(const std::vector<BYTE>& D) { return FirstLevelBytesAt(D) - 16; }
// The first record of Type after the first SetSceneNode of the capture.
const FRecordAt& FirstDrawn(const std::vector<BYTE>& D, DWORD Type)
{
	static std::vector<FRecordAt> All;
	All = Records(D);
	bool Set = false;
	for (const FRecordAt& R : All)
	{
		Set = Set || R.Type == CAP_SetSceneNode;
		if (Set && R.Type == Type)
			return R;
	}
	ADD_FAILURE() << "no record of type " << Type << " after a SetSceneNode";
	return All[0];
}

// The kept capture of the scene, read once. The cases that damage it stop
// at once when it cannot be read: with no data they have nothing to damage.
void KeptCapture(std::vector<BYTE>& Out)
{
	static std::vector<BYTE> Data;
	if (Data.empty())
	{
		const char* Name = KV_SOURCE_DIR "/Tests/Pictures/scene.kvc.gz";
		std::vector<BYTE> Read;
		std::string Error;
		ASSERT_TRUE(LoadCaptureFile(Name, Read, Error)) << "the kept capture " << Name << " cannot be read: " << Error;
		ASSERT_TRUE(ReadCapture(Read, nullptr, Error)) << "the kept capture " << Name << " does not read as one: " << Error;
		Data = std::move(Read);
	}
	Out = Data;
}

struct FDamage
{
	const char* Name;
	std::function<void(std::vector<BYTE>&)> Apply;
	// Chosen to tell this damage from the others, so that a file refused for another reason fails
	// the test.
	const char* Says;    // part of the error line
};

TEST(CaptureDamageTest, EachDamageGivesOneLineNamingIt)
{
	const FDamage Cases[] =
	{
		{ "empty file", [](std::vector<BYTE>& D) { D.clear(); }, "not a capture file" },
		{ "a picture instead", [](std::vector<BYTE>& D) { D.assign({ 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0 }); }, "not a capture file" },
		{ "later version", [](std::vector<BYTE>& D) { Poke(D, 8, KV_CAPTURE_VERSION + 1); }, "capture version 3; this player reads versions 1 to 2" },
		{ "version 0", [](std::vector<BYTE>& D) { Poke(D, 8, 0); }, "capture version 0; this player reads versions 1 to 2" },
		{ "cut in half", [](std::vector<BYTE>& D) { D.resize(D.size() / 2); }, "damaged capture at byte" },
		{ "end record missing", [](std::vector<BYTE>& D) { D.resize(D.size() - 12); }, "ends without its end record" },
		{ "data after the end", [](std::vector<BYTE>& D) { D.insert(D.end(), 8, 0); }, "data follows the end record" },
		{ "unknown record", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Lock).Offset, 99); }, "unknown type 99" },
		{ "length past the end", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Texture).Offset + 4, 0x7FFFFFF0); }, "claims 2147483632 bytes" },
		{ "length not whole words", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Tile).Offset + 4, First(D, CAP_Tile).Size - 2); }, "claims" },
		{ "short record", [](std::vector<BYTE>& D) { const FRecordAt R = First(D, CAP_Lock); Poke(D, R.Offset + 4, R.Size - 4); }, "Lock record 2 is cut short" },
		{ "settings not first", [](std::vector<BYTE>& D) { Poke(D, 16, CAP_Driver); }, "does not start with its settings" },
		{ "texture of 2^30 texels", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Texture).Offset + 8 + 12, 1u << 30); }, "texture sizes out of range" },
		{ "thirteen mips", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Texture).Offset + 8 + 28, 13); }, "bad mip count" },
		{ "level size against its format", [](std::vector<BYTE>& D) { Poke(D, FirstLevelBytesAt(D), 64); }, "does not fit its format" },
		{ "padding of a string not zeros", [](std::vector<BYTE>& D)
			{
				// A key of the settings record whose length is not a whole number of words.
				const size_t P = First(D, CAP_Settings).Offset + 8;
				size_t At = P + 32;
				for (DWORD k = 0, n = Peek(D, P + 28); k < 2 * n; k++)
				{
					const DWORD L = Peek(D, At);
					if (L & 3)
					{
						D[At + 4 + L] = 'x';
						return;
					}
					At += 4 + ((L + 3) & ~3u);
				}
				ADD_FAILURE() << "no string with padding";
			}, "settings record 0 pads with other bytes than zeros" },
		{ "texture never written", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Tile).Offset + 8 + 4, 0xDEAD); }, "used before its record" },
		{ "polygon of 65 points", [](std::vector<BYTE>& D) { Poke(D, SurfacePolyCountAt(D) + 4, 65); }, "more points than it can hold" },
		{ "millions of polygons", [](std::vector<BYTE>& D) { Poke(D, SurfacePolyCountAt(D), 50000000); }, "more polygons than the record holds" },
		{ "point index ahead", [](std::vector<BYTE>& D)
			{
				// The second polygon of a run refers to its points by index.
				for (const FRecordAt& R : Records(D))
				{
					DWORD Same, Tag;
					std::memcpy(&Same, &D[R.Offset + 8], 4);
					std::memcpy(&Tag, &D[R.Offset + 16], 4);
					if (R.Type == CAP_GouraudPolygon && Same == 1 && Tag != KV_CAPTURE_NEW_VERTEX)
					{
						Poke(D, R.Offset + 16, 1000000);
						return;
					}
				}
				ADD_FAILURE() << "no polygon with a point index";
			}, "refers to one not yet written" },
		{ "repeat without a polygon before", [](std::vector<BYTE>& D)
			{
				const FRecordAt R = First(D, CAP_GouraudPolygon);
				Poke(D, R.Offset + 8, 1);
			}, "a polygon that is not there" },
		{ "frame count", [](std::vector<BYTE>& D) { Poke(D, D.size() - 4, 7); }, "frame count does not match" },
		{ "drawing outside a frame", [](std::vector<BYTE>& D)
			{
				const FRecordAt L = First(D, CAP_Lock);
				D.erase(D.begin() + L.Offset, D.begin() + L.Offset + 8 + L.Size);
			}, "drawing outside a frame" },
		// Console commands beyond the device's toggles: a replay would run them.
		{ "capture command", [](std::vector<BYTE>& D) { InsertExec(D, "DGL CAPTURE 1 /tmp/overwritten"); }, "a console command that a capture does not hold" },
		{ "engine command", [](std::vector<BYTE>& D) { InsertExec(D, "EXIT"); }, "a console command that a capture does not hold" },
		{ "toggle with more", [](std::vector<BYTE>& D) { InsertExec(D, "DGL BUFFERTRIS CAPTURE"); }, "a console command that a capture does not hold" },
		// No scene where the engine always passes one (the device reads it).
		{ "SetSceneNode without a scene", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_SetSceneNode).Offset + 8, 0); }, "has no scene node" },
		{ "tile without a scene", [](std::vector<BYTE>& D) { Poke(D, FirstDrawn(D, CAP_Tile).Offset + 8, 0); }, "has no scene node" },
		{ "line without a scene", [](std::vector<BYTE>& D) { Poke(D, FirstDrawn(D, CAP_3DLine).Offset + 8, 0); }, "has no scene node" },
		{ "point without a scene", [](std::vector<BYTE>& D) { Poke(D, FirstDrawn(D, CAP_2DPoint).Offset + 8, 0); }, "has no scene node" },
		{ "surface without a scene", [](std::vector<BYTE>& D) { Poke(D, FirstDrawn(D, CAP_ComplexSurface).Offset + 8, 0); }, "has no scene node" },
		{ "drawing before SetSceneNode", [](std::vector<BYTE>& D)
			{
				const FRecordAt S = First(D, CAP_SetSceneNode);
				Poke(D, S.Offset, CAP_ClearZ);
			}, "draws before the frame's SetSceneNode" },
		// Views the engine does not make: the device's projection is then no projection.
		{ "field of view 0", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Scene).Offset + 8 + 50 * 4, 0); }, "field of view outside 1 to 179" },
		{ "field of view of the smallest float", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Scene).Offset + 8 + 50 * 4, 2); }, "field of view outside 1 to 179" },
		{ "field of view 180", [](std::vector<BYTE>& D) { const FLOAT F = 180.f; DWORD W; std::memcpy(&W, &F, 4); Poke(D, First(D, CAP_Scene).Offset + 8 + 50 * 4, W); }, "field of view outside 1 to 179" },
		{ "view of width 0", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Scene).Offset + 8 + 32 * 4, 0); }, "a view the engine does not make" },
		{ "float width not the width", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Scene).Offset + 8 + 36 * 4, 0); }, "a view the engine does not make" },
		{ "view far left", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Scene).Offset + 8 + 34 * 4, 0x80000000u); }, "a view the engine does not make" },
		{ "hit rectangle beyond a window", [](std::vector<BYTE>& D) { Poke(D, First(D, CAP_Scene).Offset + 8 + 54 * 4, 0x7FFFFFFF); }, "a hit rectangle" },
		// What a capture may ask for, one past each limit.
		{ "window of 16384 x 16384", [](std::vector<BYTE>& D) { Poke(D, 16 + 8, 16384); Poke(D, 16 + 12, 16384); }, "window size" },
		{ "window one wider than 8192", [](std::vector<BYTE>& D) { Poke(D, 16 + 8, 8193); Poke(D, 16 + 12, 100); }, "window size" },
		{ "window one row past 8192 x 4608", [](std::vector<BYTE>& D) { Poke(D, 16 + 8, 8192); Poke(D, 16 + 12, 4609); }, "window size" },
		{ "MinLogTextureSize 7", [](std::vector<BYTE>& D) { PokeSetting(D, "MinLogTextureSize", "7"); }, "MinLogTextureSize 7 is beyond 6" },
		// The device's texture rules.
		{ "level 0 size against its log2", [](std::vector<BYTE>& D) { Poke(D, FirstLevelAt(D) + 8, Peek(D, FirstLevelAt(D) + 8) + 1); }, "level 0's size disagrees" },
		{ "P8 without a palette", [](std::vector<BYTE>& D)
			{
				// The first paletted texture loses its palette (and the level its texels).
				for (const FRecordAt& R : Records(D))
					if (R.Type == CAP_Texture && Peek(D, R.Offset + 8 + 8) == TEXF_P8 && Peek(D, R.Offset + 8 + 32))
					{
						Poke(D, R.Offset + 8 + 32, 0);
						D.erase(D.begin() + R.Offset + 8 + 36, D.begin() + R.Offset + 8 + 36 + 1024);
						Poke(D, R.Offset + 4, R.Size - 1024);
						return;
					}
				ADD_FAILURE() << "no paletted texture";
			}, "needs a palette" },
		{ "level 1 not half of level 0", [](std::vector<BYTE>& D)
			{
				for (const FRecordAt& R : Records(D))
				{
					const size_t P = R.Offset + 8;
					if (R.Type != CAP_Texture || Peek(D, P + 28) < 2 || Peek(D, P + 8) == TEXF_DXT1)
						continue;
					const size_t L0 = P + 36 + (Peek(D, P + 32) ? 1024 : 0);
					const size_t L1 = L0 + 20 + ((Peek(D, L0 + 16) + 3) & ~3u);
					if (!Peek(D, L1 + 12) || Peek(D, L1) < 2 || Peek(D, L1 + 4) < 2)
						continue;
					// Level 1 claims to be twice as wide and half as high, with as many texels.
					Poke(D, L1, Peek(D, L1) * 2);
					Poke(D, L1 + 4, Peek(D, L1 + 4) / 2);
					Poke(D, L1 + 8, (Peek(D, L1 + 8) & 0xFF) + 1 + (((Peek(D, L1 + 8) >> 8) - 1) << 8));
					return;
				}
				ADD_FAILURE() << "no texture with a level 1";
			}, "is not level 0 halved 1 times" },
		{ "second Lock", [](std::vector<BYTE>& D)
			{
				// The first Unlock becomes a Lock of the same size: a Lock inside a frame.
				const FRecordAt L = First(D, CAP_Lock), U = First(D, CAP_Unlock);
				std::vector<BYTE> Lock(D.begin() + L.Offset, D.begin() + L.Offset + 8 + L.Size);
				D.erase(D.begin() + U.Offset, D.begin() + U.Offset + 8 + U.Size);
				D.insert(D.begin() + U.Offset, Lock.begin(), Lock.end());
			}, "Lock inside a frame" },
	};
	for (const FDamage& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		std::vector<BYTE> D;
		ASSERT_NO_FATAL_FAILURE(KeptCapture(D));
		C.Apply(D);
		std::string Error;
		EXPECT_FALSE(ReadCapture(D, nullptr, Error));
		EXPECT_NE(Error.find(C.Says), std::string::npos) << Error;
		EXPECT_FALSE(Error.empty());
		EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
	}
}

TEST(CaptureCommandTest, OnlyTheDeviceTogglesAndGetResAreReplayed)
{
	const struct { const char* Command; bool Replayed; } Cases[] =
	{
		{ "DGL BUFFERTRIS", true },
		{ "dgl cva  Trilinear", true },
		{ "DGL\tRGBA4444 TNTFIX MULTITEX DETAILTEX DETAILALPHA BUILD", true },
		{ "GetRes", true },
		{ "  GETRES  ", true },
		{ "DGL", false },
		{ "DGL CAPTURE", false },
		{ "DGL CAPTURE 1 /tmp/x.kvc", false },
		{ "DGL BUFFERTRIS CAPTURE 1", false },
		{ "DGL BUFFERTRISX", false },
		{ "DGLX BUFFERTRIS", false },
		{ "GetRes 640x480", false },
		{ "EXIT", false },
		{ "", false },
	};
	for (const auto& C : Cases)
		EXPECT_EQ(CaptureMayReplay(C.Command), C.Replayed) << C.Command;
}

// Each limit itself is what a capture may hold.
TEST(CaptureDamageTest, ValuesAtEachLimitAreAccepted)
{
	const struct { const char* Name; std::function<void(std::vector<BYTE>&)> Apply; } Cases[] =
	{
		{ "window of 8192 x 4608", [](std::vector<BYTE>& D) { Poke(D, 16 + 8, 8192); Poke(D, 16 + 12, 4608); } },
		{ "window of 4608 x 8192", [](std::vector<BYTE>& D) { Poke(D, 16 + 8, 4608); Poke(D, 16 + 12, 8192); } },
		{ "MinLogTextureSize 6", [](std::vector<BYTE>& D) { PokeSetting(D, "MinLogTextureSize", "6"); } },
		{ "a toggle command", [](std::vector<BYTE>& D) { InsertExec(D, "DGL TRILINEAR"); } },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		std::vector<BYTE> D;
		ASSERT_NO_FATAL_FAILURE(KeptCapture(D));
		C.Apply(D);
		std::string Error;
		EXPECT_TRUE(ReadCapture(D, nullptr, Error)) << Error;
	}
}

std::string WriteFile(const std::string& Name, const std::vector<BYTE>& D)
{
	std::ofstream F(Name, std::ios::binary);
	F.write((const char*)D.data(), (std::streamsize)D.size());
	return Name;
}

bool Exists(const std::string& Name)
{
	struct stat S;
	return stat(Name.c_str(), &S) == 0;
}

// A stranger's capture that asks the device to capture into a file of the
// user's: refused before any device starts, and the file is not made.
TEST(CaptureDamageTest, ReplayOfACaptureCommandWritesNoFile)
{
	const FFolder Folder("nowrite");
	const std::string& Dir = Folder.Path;
	std::vector<BYTE> D;
	ASSERT_NO_FATAL_FAILURE(KeptCapture(D));
	InsertExec(D, "DGL CAPTURE 1 " + Dir + "/written.kvc");
	const std::string File = WriteFile(Dir + "/hostile.kvc", D);
	const FRun R = Player(Dir, "replay " + File + " --shot " + Dir + "/never.png");
	EXPECT_EQ(R.Code, 1);
	EXPECT_NE(R.Err.find("a console command that a capture does not hold"), std::string::npos) << R.Err;
	EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
	EXPECT_FALSE(Exists(Dir + "/written.kvc"));
	EXPECT_FALSE(Exists(Dir + "/never.png"));
}

// The engine sends DXT1 blocks only to a device that takes them; a replay
// on one that does not stops with one line instead of the device's assertion.
TEST(CaptureDamageTest, DXT1TexturesOnADeviceWithoutCompressionStopTheReplay)
{
	const FFolder Folder("dxt1");
	const std::string& Dir = Folder.Path;
	const std::string File = Dir + "/s3tc.kvc";
	ASSERT_EQ(Player(Dir, "scene --frames 1 --size 80x60 --set UseS3TC=True --capture " + File + " --shot " + Dir + "/live.png").Code, 0);
	std::vector<BYTE> D;
	std::string Error;
	ASSERT_TRUE(LoadCaptureFile(File, D, Error)) << Error;
	bool Dxt1 = false;
	for (const FRecordAt& R : Records(D))
		Dxt1 = Dxt1 || (R.Type == CAP_Texture && Peek(D, R.Offset + 8 + 8) == TEXF_DXT1);
	if (!Dxt1)
		GTEST_SKIP() << "the driver offers no S3TC";
	ASSERT_EQ(Player(Dir, "replay " + File + " --shot " + Dir + "/with.png").Code, 0);
	const FRun R = Player(Dir, "replay " + File + " --set UseS3TC=False --shot " + Dir + "/without.png");
	EXPECT_EQ(R.Code, 1);
	EXPECT_EQ(R.Err, "korvenna: " + File + ": the capture holds DXT1 textures, which this device does not take (UseS3TC off, or a driver without S3TC)\n");
	EXPECT_FALSE(Exists(Dir + "/without.png"));
}

TEST(CaptureDamageTest, AFileInflatingPastTheLimitIsRefused)
{
	const FFolder Folder("inflate");
	const std::string Name = Folder.Path + "/zeros.kvc.gz";
	{
		gzFile F = gzopen(Name.c_str(), "wb");
		ASSERT_NE(F, nullptr);
		const std::vector<BYTE> Zeros(100000, 0);
		gzwrite(F, Zeros.data(), (unsigned)Zeros.size());
		gzclose(F);
	}
	std::vector<BYTE> Data;
	std::string Error;
	EXPECT_TRUE(LoadCaptureFile(Name, Data, Error, 100000)) << Error;
	EXPECT_EQ(Data.size(), 100000u);
	EXPECT_FALSE(LoadCaptureFile(Name, Data, Error, 99999));
	EXPECT_EQ(Error, "the capture is larger than 99999 bytes (inflated): not one a player replays");
	EXPECT_TRUE(Data.empty());
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_UNDER_ASAN 1
#endif
#endif

// Memory that runs out while a file is read: one line and exit 1, not an
// uncaught exception. (The sanitizer build reserves more address space
// than the limit leaves.)
TEST(CaptureDamageTest, RunningOutOfMemoryGivesOneLine)
{
#if defined(KV_UNDER_ASAN)
	GTEST_SKIP() << "address limits do not apply under AddressSanitizer";
#elif defined(_WIN32)
	GTEST_SKIP() << "the case limits the player's memory with the shell's ulimit, which Windows has not";
#else
	const FFolder Folder("memory");
	const std::string& Dir = Folder.Path;
	const std::string Name = Dir + "/large.kvc.gz";
	{
		// 900 MB of zeros, within the size a capture may have.
		gzFile F = gzopen(Name.c_str(), "wb1");
		ASSERT_NE(F, nullptr);
		const std::vector<BYTE> Zeros(1 << 20, 0);
		for (INT i = 0; i < 900; i++)
			gzwrite(F, Zeros.data(), (unsigned)Zeros.size());
		gzclose(F);
	}
	const std::string Cmd = "ulimit -v 600000; " + std::string(KV_PLAYER_PATH) + " replay " + Name + " -log=" + Dir + "/k.log >" +
	                        Dir + "/out.txt 2>" + Dir + "/err.txt";
	const int Status = std::system(("sh -c '" + Cmd + "'").c_str());
	EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1) << Status;
	EXPECT_EQ(ReadText(Dir + "/err.txt"), "korvenna: out of memory\n");
#endif
}

class CaptureDamageReplayTest : public KorvennaTest {};

TEST_F(CaptureDamageReplayTest, RandomDamageNeverCrashesAndWhatIsAcceptedReplays)
{
	ASSERT_TRUE(InitDevice());
	std::vector<BYTE> Good;
	ASSERT_NO_FATAL_FAILURE(KeptCapture(Good));
	const std::vector<FRecordAt> All = Records(Good);
	std::mt19937 Random(17);
	INT Refused = 0, Replayed = 0;
	for (INT Round = 0; Round < 400; Round++)
	{
		std::vector<BYTE> D = Good;
		if (Round % 2)
			D.resize(Random() % D.size());
		else
		{
			// A few bytes of one record, header or payload, changed at random.
			const FRecordAt& R = All[Random() % All.size()];
			for (INT k = 0; k < 3; k++)
				D[R.Offset + Random() % (8 + R.Size)] ^= (BYTE)(1 + Random() % 255);
		}
		std::string Error;
		if (!ReadCapture(D, nullptr, Error))
		{
			Refused++;
			EXPECT_FALSE(Error.empty());
			EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
			continue;
		}
		// What the reader accepts, the device takes: replayed in full, no
		// critical error, no sanitizer report. The engine flushes between
		// levels, so keys of one variant meet no textures of another.
		SCOPED_TRACE(Round);
		FCaptureReplayer Replayer(Device, Viewport, 1 << 30);
		bool Read = false;
		EXPECT_EQ(CriticalErrorOf([&] { Read = ReadCapture(D, &Replayer, Error); }), "");
		// A texture made DXT1 stops the replay on a device that takes none.
		const bool Dxt1 = Replayer.Error.find("DXT1") != std::string::npos;
		EXPECT_TRUE(Read) << Error;
		EXPECT_TRUE(Replayer.Error.empty() || Dxt1) << Replayer.Error;
		Device->Flush(0);
		Replayed++;
	}
	// Every cut is refused; changed floats may still read as a capture.
	EXPECT_GE(Refused, 200);
	EXPECT_GE(Replayed, 20);
}

TEST(CaptureDamageTest, ReplayOfADamagedFileExitsWithOneErrorLine)
{
	const FFolder Folder("damaged");
	const std::string& Dir = Folder.Path;
	std::vector<BYTE> D;
	ASSERT_NO_FATAL_FAILURE(KeptCapture(D));
	D.resize(D.size() * 2 / 3);
	const std::string File = Dir + "/damaged.kvc";
	{
		std::ofstream F(File, std::ios::binary);
		F.write((const char*)D.data(), (std::streamsize)D.size());
	}
	const FRun R = Player(Dir, "replay " + File + " --shot " + Dir + "/never.png");
	EXPECT_EQ(R.Code, 1);
	EXPECT_EQ(R.Err.rfind("korvenna: " + File + ": damaged capture at byte ", 0), 0u) << R.Err;
	EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
	FILE* Shot = std::fopen((Dir + "/never.png").c_str(), "rb");
	EXPECT_EQ(Shot, nullptr);  // no device was started, no picture made
	if (Shot)
		std::fclose(Shot);

	const FRun Missing = Player(Dir, "replay " + Dir + "/none.kvc");
	EXPECT_EQ(Missing.Code, 1);
	EXPECT_EQ(Missing.Err, "korvenna: " + Dir + "/none.kvc: cannot open the file\n");
}

} // namespace
