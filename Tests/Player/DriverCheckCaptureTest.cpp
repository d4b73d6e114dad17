/*=============================================================================
	DriverCheckCaptureTest.cpp: the driver checks of a SetRes made while a
	capture is recorded leave nothing in it but the engine's own calls.
=============================================================================*/

#include "KorvennaFixture.h"
#include "Capture.h"

#include "TestSystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Every operation the capture holds, by kind.
struct FCounted : FCaptureVisitor
{
	INT SetResCalls = 0, Locks = 0, Unlocks = 0, Draws = 0, Textures = 0, Frames = -1;
	void Lock(FPlane, FPlane, FPlane, DWORD, UBOOL, INT) override { Locks++; }
	void Unlock(UBOOL) override { Unlocks++; }
	void SetRes(INT, INT, INT, UBOOL) override { SetResCalls++; }
	void DrawComplexSurface(FSceneNode*, FSurfaceDraw&, FSurfaceGeometry&) override { Draws++; }
	void DrawGouraudPolygon(FSceneNode*, FTextureInfo&, FMeshVertex**, INT, DWORD) override { Draws++; }
	void DrawTile(FSceneNode*, FTextureInfo&, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FPlane, FPlane, DWORD) override { Draws++; }
	void Draw2DLine(FSceneNode*, FPlane, DWORD, FVector, FVector) override { Draws++; }
	void Draw3DLine(FSceneNode*, FPlane, DWORD, FVector, FVector) override { Draws++; }
	void Draw2DPoint(FSceneNode*, FPlane, DWORD, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT) override { Draws++; }
	void PrecacheTexture(FTextureInfo&, DWORD) override { Textures++; }
	void End(INT N) override { Frames = N; }
};

class DriverCheckCaptureTest : public KorvennaTest
{
protected:
	DriverCheckCaptureTest()
	{
		Driver = "full,break=palette";
		Ini = L"[Korvenna.OpenGLRenderDevice]\nUsePalette=True\n";
	}
};

TEST_F(DriverCheckCaptureTest, ASetResDuringACaptureRecordsOnlyTheEngineCalls)
{
	ASSERT_TRUE(InitDevice()) << LogDump();
	const std::string File = ::testing::TempDir() + "kvcapture-checks-" + std::to_string(KvTest::ProcessId()) + ".kvc";
	FStringOutputDevice Out;
	ASSERT_TRUE(Device->Exec(appFromAnsi(("DGL CAPTURE 2 " + File).c_str()), Out));
	ASSERT_NE(Device->Capture, nullptr);

	// Recording starts with a frame; then a new context (another colour
	// depth), whose checks run and find the palette.
	LockFrame();
	UnlockFrame();
	Log->Clear();
	// The first SetRes took the option away; it is asked for again.
	SetConfig(TEXT("UsePalette"), TEXT("True"));
	Viewport->ColorBytes = 0;
	ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0)) << LogDump();
	Viewport->ColorBytes = 4;
	EXPECT_EQ(Log->CountContaining(TEXT("Driver check: GL_EXT_paletted_texture draws wrong"), NAME_Init), 1) << LogDump();
	LockFrame();
	UnlockFrame();
	ASSERT_EQ(Device->Capture, nullptr);

	std::vector<BYTE> Data;
	std::string Error;
	ASSERT_TRUE(LoadCaptureFile(File, Data, Error)) << Error;
	FCounted C;
	ASSERT_TRUE(ReadCapture(Data, &C, Error)) << Error;
	EXPECT_EQ(C.SetResCalls, 1);
	EXPECT_EQ(C.Locks, 2);
	EXPECT_EQ(C.Unlocks, 2);
	EXPECT_EQ(C.Draws, 0);
	EXPECT_EQ(C.Textures, 0);
	EXPECT_EQ(C.Frames, 2);
	// No texture record either: the checks' textures are not the engine's.
	for (size_t P = 16; P + 8 <= Data.size();)
	{
		DWORD Type, Size;
		std::memcpy(&Type, &Data[P], 4);
		std::memcpy(&Size, &Data[P + 4], 4);
		EXPECT_NE(Type, (DWORD)CAP_Texture) << "at " << P;
		P += 8 + Size;
	}
	std::remove(File.c_str());
}

} // namespace
