/*=============================================================================
	HitTest.cpp: the editor's hit testing, end to end on Mesa's selection
	mode: records pushed around geometry, the clip planes of the hit
	rectangle and the read-back of the nearest hit.
=============================================================================*/

#include "PrimitiveTest.h"

#include <cstring>
#include <vector>

namespace
{

class HitTest : public KorvennaTest
{
protected:
	HitTest() { WindowX = 320; WindowY = 240; }

	BYTE Hits[256];
	INT HitSize = -1;

	void SetUp() override
	{
		KorvennaTest::SetUp();
		ASSERT_TRUE(InitDevice());
		std::memset(Hits, 0xEE, sizeof(Hits));
		// Around pixel (160, 120).
		Viewport->SetHitRect(158, 118, 4, 4);
	}

	void BeginHitFrame()
	{
		Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, Hits, &HitSize);
		S = Scene();
		Device->SetSceneNode(&S);
	}
	FSceneNode S;

	// A quad over the pixel rectangle [X0, X1) x [Y0, Y1) at camera depth Z.
	void DrawQuad(FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z)
	{
		const FSceneNode& S = Scene();
		auto Cx = [&](FLOAT X) { return (X - S.CenterX) * S.InvProjDistance * Z; };
		auto Cy = [&](FLOAT Y) { return (Y - S.CenterY) * S.InvProjDistance * Z; };
		UOpenGLRenderDevice::glBegin(GL_TRIANGLE_FAN);
		UOpenGLRenderDevice::glVertex3f(Cx(X0), Cy(Y0), Z);
		UOpenGLRenderDevice::glVertex3f(Cx(X1), Cy(Y0), Z);
		UOpenGLRenderDevice::glVertex3f(Cx(X1), Cy(Y1), Z);
		UOpenGLRenderDevice::glVertex3f(Cx(X0), Cy(Y1), Z);
		UOpenGLRenderDevice::glEnd();
	}
	void DrawInside(FLOAT Z) { DrawQuad(150, 110, 170, 130, Z); }
	void DrawOutside(FLOAT Z) { DrawQuad(10, 10, 60, 60, Z); }

	template<class T> void Push(const T& Record) { Device->PushHit((const BYTE*)&Record, sizeof(T)); }
	template<class T> void Pop(const T&) { Device->PopHit(sizeof(T), 0); }

	std::vector<DWORD> Words() const
	{
		std::vector<DWORD> W(HitSize / 4);
		std::memcpy(W.data(), Hits, W.size() * 4);
		return W;
	}
};

struct FTwoWords { DWORD A, B; };
struct FOneWord { DWORD A; };

TEST_F(HitTest, ObjectInsideTheRectangleIsReturnedAndOneOutsideIsNot)
{
	BeginHitFrame();
	const FOneWord Outside = { 0x0BAD };
	Push(Outside); DrawOutside(10); Pop(Outside);
	const FTwoWords Inside = { 0x1111, 0x2222 };
	Push(Inside); DrawInside(20); Pop(Inside);
	Push(Outside); DrawOutside(5); Pop(Outside);
	Device->Unlock(1);
	EXPECT_EQ(HitSize, 8);
	EXPECT_EQ(Words(), (std::vector<DWORD>{ 0x1111, 0x2222 }));
	EXPECT_EQ(Hits[8], 0xEE) << "wrote beyond the record";
}

TEST_F(HitTest, NestedRecordsConcatenateInStackOrder)
{
	BeginHitFrame();
	const FTwoWords A = { 0xA0, 0xA1 };
	const FOneWord B = { 0xB0 };
	Push(A);
	Push(B);
	DrawInside(10);
	Pop(B);
	Pop(A);
	Device->Unlock(1);
	EXPECT_EQ(HitSize, 12);
	EXPECT_EQ(Words(), (std::vector<DWORD>{ 0xA0, 0xA1, 0xB0 }));
}

struct DepthCase
{
	const char* Name;
	FLOAT FirstZ, SecondZ;
	DWORD Expected;   // the record that must win: 1 first, 2 second
};

class HitDepthTest : public HitTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(HitDepthTest, TheNearestRecordWinsAndALaterOneAtEqualDepth)
{
	const DepthCase& C = GetParam();
	BeginHitFrame();
	const FOneWord First = { 1 }, Second = { 2 };
	Push(First); DrawInside(C.FirstZ); Pop(First);
	Push(Second); DrawInside(C.SecondZ); Pop(Second);
	Device->Unlock(1);
	ASSERT_EQ(HitSize, 4);
	EXPECT_EQ(Words()[0], C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, HitDepthTest, ::testing::Values(
	DepthCase{ "equal", 30, 30, 2 },
	DepthCase{ "first_nearer", 10, 30, 1 },
	DepthCase{ "second_nearer", 30, 10, 2 }),
	[](const testing::TestParamInfo<DepthCase>& I) { return std::string(I.param.Name); });

TEST_F(HitTest, NothingInsideGivesSizeZero)
{
	BeginHitFrame();
	const FOneWord R = { 7 };
	Push(R); DrawOutside(10); Pop(R);
	Device->Unlock(1);
	EXPECT_EQ(HitSize, 0);
	EXPECT_EQ(Hits[0], 0xEE);
}

TEST_F(HitTest, NearestGeometryWithoutARecordGivesSizeZero)
{
	BeginHitFrame();
	const FOneWord R = { 7 };
	Push(R); DrawInside(30); Pop(R);
	DrawInside(10);
	Device->Unlock(1);
	EXPECT_EQ(HitSize, 0);
}

TEST_F(HitTest, RecordsOfOddSizeDeliverExactlyTheirBytes)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	BeginHitFrame();
	const BYTE Odd[6] = { 1, 2, 3, 4, 5, 6 };
	const BYTE Three[3] = { 7, 8, 9 };
	StartTrace();
	Device->PushHit(Odd, 6);
	Device->PushHit(Three, 3);
	StopTrace();
	// Size, then the words; the tail word is padded with zeros.
	const std::vector<std::string> Pushed =
	{
		"glPushName(6)", "glPushName(67305985)", "glPushName(1541)",
		"glPushName(3)", "glPushName(591879)",
	};
	EXPECT_EQ(Platform::TraceLines(), Pushed);
	DrawInside(10);
	Device->PopHit(3, 0);
	Device->PopHit(6, 0);
	Device->Unlock(1);
	ASSERT_EQ(HitSize, 9);
	const BYTE Expected[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
	EXPECT_EQ(std::memcmp(Hits, Expected, 9), 0);
	EXPECT_EQ(Hits[9], 0xEE);
	EXPECT_EQ(Hits[10], 0xEE);
}

TEST_F(HitTest, PushAndPopOfEightBytesUseThreeNames)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	BeginHitFrame();
	const FTwoWords R = { 5, 6 };
	StartTrace();
	Push(R);
	Pop(R);
	StopTrace();
	const std::vector<std::string> Expected =
	{
		"glPushName(8)", "glPushName(5)", "glPushName(6)",
		"glPopName()", "glPopName()", "glPopName()",
	};
	EXPECT_EQ(Platform::TraceLines(), Expected);
	Device->Unlock(1);
}

TEST_F(HitTest, AHandMadeNameStackIsReported)
{
	BeginHitFrame();
	// A size of 8 followed by one word only.
	UOpenGLRenderDevice::glPushName(8);
	UOpenGLRenderDevice::glPushName(1);
	DrawInside(10);
	EXPECT_EQ(CriticalErrorOf([&] { Device->Unlock(1); }), "CurName == NameCount");
}

TEST_F(HitTest, TheSelectionBufferIsMadeOnceAndNormalFramesAreUntouched)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	BeginHitFrame();
	Device->Unlock(1);
	ASSERT_EQ(Device->SelectBuffer.Num(), 16384);
	const GLuint* First = &Device->SelectBuffer(0);
	BeginHitFrame();
	Device->Unlock(1);
	EXPECT_EQ(&Device->SelectBuffer(0), First);

	// A frame without a hit buffer enters no selection mode.
	StartTrace();
	LockFrame();
	Device->SetSceneNode(&Scene());
	UnlockFrame();
	StopTrace();
	EXPECT_EQ(TraceCountPrefix("glRenderMode"), 0);
	EXPECT_EQ(TraceCountPrefix("glClipPlane"), 0);
	EXPECT_EQ(GetInteger(GL_RENDER_MODE), GL_RENDER);
}

/*-----------------------------------------------------------------------------
	Hit testing through the device's own drawing routines.
-----------------------------------------------------------------------------*/

struct HitDrawCase
{
	const char* Name;
	bool Mesh;        // mesh polygons, else tiles
	bool Buffered;
	bool FullBuffer;  // the record's objects overflow one batch first
};

class HitDrawTest : public HitTest, public ::testing::WithParamInterface<HitDrawCase>
{
protected:
	FTestTexture Tex{ 0x4100 };

	// One object over the pixel rectangle [X0, X1) x [Y0, Y1) at depth Z.
	void Object(FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z)
	{
		if (GetParam().Mesh)
		{
			FScreenQuad Q(Device, S, X0, Y0, X1, Y1, Z);
			Device->DrawGouraudPolygon(&S, Tex.Info, Q.P, 3, 0, nullptr);
		}
		else
			Device->DrawTile(&S, Tex.Info, X0, Y0, X1 - X0, Y1 - Y0, 0, 0, 8, 8, nullptr, Z, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	}
};

TEST_P(HitDrawTest, EveryObjectIsHitUnderTheRecordInForceWhenItWasDrawn)
{
	const HitDrawCase& C = GetParam();
	SetConfig(TEXT("BufferTileQuads"), C.Buffered ? TEXT("True") : TEXT("False"));
	Device->BufferActorTris = C.Buffered;
	const FOneWord A = { 0xA }, B = { 0xB }, Far = { 0xF };
	for (bool InsideFirst : { true, false })
	{
		SCOPED_TRACE(InsideFirst ? "inside first" : "inside after the fill");
		std::memset(Hits, 0xEE, sizeof(Hits));
		BeginHitFrame();
		// A farther object of another record inside the rectangle, so that
		// an object drawn under no names cannot win by default either.
		Push(Far); Object(150, 110, 170, 130, 60); Pop(Far);
		Push(A);
		if (InsideFirst)
			Object(150, 110, 170, 130, 20);
		if (C.FullBuffer)
			for (INT i = 0; i < 700; i++)
				Object(10, 10, 14, 14, 30);
		if (!InsideFirst)
			Object(150, 110, 170, 130, 20);
		Pop(A);
		// Same texture and flags: it would join a batch still pending.
		Push(B); Object(10, 10, 60, 60, 10); Pop(B);
		Device->Unlock(1);
		ASSERT_EQ(HitSize, 4);
		EXPECT_EQ(Words()[0], 0xAu);
	}
}

INSTANTIATE_TEST_SUITE_P(Routines, HitDrawTest, ::testing::Values(
	HitDrawCase{ "tile_immediate", false, false, false },
	HitDrawCase{ "tile_buffered", false, true, false },
	HitDrawCase{ "tile_full_buffer", false, true, true },
	HitDrawCase{ "mesh_immediate", true, false, false },
	HitDrawCase{ "mesh_buffered", true, true, false },
	HitDrawCase{ "mesh_full_buffer", true, true, true }),
	[](const testing::TestParamInfo<HitDrawCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Records the name stack cannot hold.
-----------------------------------------------------------------------------*/

TEST_F(HitTest, RecordsBeyondTheNameStackAreCutWithALogLineAndPopBalanced)
{
	const INT StackNames = GetInteger(GL_MAX_NAME_STACK_DEPTH);
	ASSERT_GE(StackNames, 8);
	std::vector<DWORD> Long(4096);
	for (size_t i = 0; i < Long.size(); i++)
		Long[i] = 0x1000 + (DWORD)i;
	const FOneWord Outer = { 0x77 }, After = { 0x99 };

	struct Case { const char* Name; INT Count; INT KeptBytes; bool Logged; };
	const Case Cases[] =
	{
		// Outer takes two names: the rest of the stack is for this record.
		{ "longer than the stack", (INT)Long.size() * 4, (StackNames - 3) * 4, true },
		{ "huge size", 0x7FFFFFFF, (StackNames - 3) * 4, true },
		{ "negative size", -8, 0, true },
		{ "fits", 16, 16, false },
	};
	for (const Case& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		Log->Clear();
		std::memset(Hits, 0xEE, sizeof(Hits));
		BeginHitFrame();
		Push(Outer);
		Device->PushHit((const BYTE*)Long.data(), C.Count);
		DrawInside(20);
		Device->PopHit(C.Count, 0);
		Pop(Outer);
		// Balanced again: a later record stands alone.
		Push(After); DrawInside(30); Pop(After);
		Device->Unlock(1);
		// The nearest hit holds Outer and what was kept of the record.
		ASSERT_EQ(HitSize, 4 + C.KeptBytes) << LogDump();
		std::vector<DWORD> Want = { 0x77 };
		Want.insert(Want.end(), Long.begin(), Long.begin() + C.KeptBytes / 4);
		EXPECT_EQ(Words(), Want);
		EXPECT_EQ(Log->CountContaining(TEXT("hit record of")), C.Logged ? 1 : 0) << LogDump();
	}
}

TEST_F(HitTest, RecordsPushedOnAFullStackAreDroppedAndTheirPopsIgnored)
{
	const INT StackNames = GetInteger(GL_MAX_NAME_STACK_DEPTH);
	BeginHitFrame();
	const FOneWord R = { 0x55 };
	// Each record takes two names: half the stack fills it.
	for (INT i = 0; i < StackNames / 2 + 3; i++)
		Push(R);
	EXPECT_GE(Log->CountContaining(TEXT("dropped, the name stack is full")), 3);
	for (INT i = 0; i < StackNames / 2 + 3; i++)
		Pop(R);
	const FTwoWords Last = { 0x1, 0x2 };
	Push(Last); DrawInside(10); Pop(Last);
	Device->Unlock(1);
	ASSERT_EQ(HitSize, 8);
	EXPECT_EQ(Words(), (std::vector<DWORD>{ 0x1, 0x2 }));
}

TEST_F(HitTest, AHitBufferWithoutASizeIsACriticalError)
{
	EXPECT_EQ(CriticalErrorOf([&] { Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 1, Hits, nullptr); }),
	          "HitBufferSize != NULL (a hit buffer needs its size)");
	// The device is not left locked.
	EXPECT_EQ(UOpenGLRenderDevice::LockCount, 0);
}

} // namespace
