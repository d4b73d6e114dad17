/*=============================================================================
	EngineTests.cpp: the viewport window, URenderDevice's slots, words and
	engine-side operations, the records.
=============================================================================*/

#include "CoreTestSupport.h"
#include "Engine.h"

#include <cstring>
#include <string>
#include <vector>

/*-----------------------------------------------------------------------------
	A device that records what the engine's own code calls.
-----------------------------------------------------------------------------*/

class URecordingDevice : public URenderDevice
{
public:
	struct FLine { FVector P1, P2; };
	std::vector<FLine> Lines;
	INT StatsCalls = 0;
	INT Quality;     // a configuration property

	static void InternalConstructor(void* X) { new (X) URecordingDevice(); }
	// Writes the defaults into one object and registers Quality at its byte offset within that
	// object. Objects built from the class later are expected to start with these words.
	void StaticConstructor()
	{
		Quality = 3;
		new UIntProperty(GetClass(), TEXT("Quality"), (INT)((BYTE*)&Quality - (BYTE*)this), TEXT("Options"), 0x4000);
		SpanBased = 0;
		FullscreenOnly = 0;
		SupportsFogMaps = 1;
		SupportsDistanceFog = 0;
		SupportsLazyTextures = 0;
		PrefersDeferredLoad = 0;
		DetailTexturesEnabled = 1;
	}

	// Init and SetRes report success without touching the viewport, so these tests need neither a
	// window nor a GL context.
	UBOOL Init(UViewport*, INT, INT, INT, UBOOL) override { return 1; }
	UBOOL SetRes(INT, INT, INT, UBOOL) override { return 1; }
	void Exit() override {}
	void Flush(UBOOL) override {}
	void Lock(FPlane, FPlane, FPlane, DWORD, BYTE*, INT*) override {}
	void Unlock(UBOOL) override {}
	void DrawComplexSurface(FSceneNode*, FSurfaceDraw&, FSurfaceGeometry&) override {}
	void DrawGouraudPolygon(FSceneNode*, FTextureInfo&, FMeshVertex**, INT, DWORD, FSpanBuffer*) override {}
	void DrawTile(FSceneNode*, FTextureInfo&, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FSpanBuffer*, FLOAT, FPlane, FPlane, DWORD) override {}
	void Draw3DLine(FSceneNode*, FPlane, DWORD, FVector, FVector) override {}
	// Keeps the end points in the order of the calls. Draw2DClippedLine ends here with what is
	// left of its line, which is how the test sees the clipping.
	void Draw2DLine(FSceneNode*, FPlane, DWORD, FVector P1, FVector P2) override { Lines.push_back({ P1, P2 }); }
	void Draw2DPoint(FSceneNode*, FPlane, DWORD, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT) override {}
	void ClearZ(FSceneNode*) override {}
	void PushHit(const BYTE*, INT) override {}
	void PopHit(INT, UBOOL) override {}
	// The format pads to four characters with zeros and keeps one decimal, so 1.5 becomes 01.5.
	// The count shows whether the text was fetched once.
	void GetStats(TCHAR* Result) override { StatsCalls++; appSprintf(Result, TEXT("OpenGL stats: Bind=%04.1f"), 1.5); }
	void ReadPixels(FColor*) override {}
	void EndFlash() override {}
	void SetSceneNode(FSceneNode*) override {}
	void PrecacheTexture(FTextureInfo&, DWORD) override {}
};

// Registered in this program under the package "KvEngineTest"; found by name without a module.
static UClass RecordingDeviceClass(
	TEXT("RecordingDevice"), TEXT("KvEngineTest"), TEXT("System"), URenderDevice::StaticClass(), UObject::StaticClass(),
	FGuid(), 4, 0x04084004, sizeof(URecordingDevice),
	&URecordingDevice::InternalConstructor, (void (UObject::*)())&URecordingDevice::StaticConstructor);

class EngineTest : public FEngineTest {};

/*-----------------------------------------------------------------------------
	URenderDevice.
-----------------------------------------------------------------------------*/

// The slot of a virtual member function (Itanium C++ ABI: 1 + byte offset in
// the table). Under the Microsoft ABI a pointer to a virtual member is the
// address of a call thunk that holds no slot number; there the slot order is
// checked on clang's own layout of the table (Tools/msvc-abi-check.sh slots).
#ifndef _WIN32
template<class F> static long VirtualSlot(F Member)
{
	// A member pointer is two words under this ABI: the function's entry and the adjustment of the
	// object pointer. The assertion below stops the build where the size differs.
	struct { long Ptr; long Adj; } Raw;
	static_assert(sizeof(F) == sizeof(Raw), "member pointer layout");
	std::memcpy(&Raw, &Member, sizeof(Raw));
	// An odd first word marks a virtual function. The expectation only reports a failure; the
	// function still returns a number, which then means nothing.
	EXPECT_EQ(1, Raw.Ptr & 1) << "not virtual";
	// With 8-byte pointers, a first word of 17 gives (17 - 1) / 8 = slot 2.
	return (Raw.Ptr - 1) / (long)sizeof(void*);
}

TEST(RenderDevice, VirtualSlotsFollowTheEngineOrder)
{
	// The order of this list is the order required of the virtual table. A new virtual function in
	// the middle of the class shifts the ones after it and breaks the comparison at that place.
	const long Slots[] = {
		VirtualSlot(&USubsystem::Tick),
		VirtualSlot(&URenderDevice::Placeholder),
		VirtualSlot(&URenderDevice::Init),
		VirtualSlot(&URenderDevice::SetRes),
		VirtualSlot(&URenderDevice::Exit),
		VirtualSlot(&URenderDevice::Flush),
		VirtualSlot(&URenderDevice::Lock),
		VirtualSlot(&URenderDevice::Unlock),
		VirtualSlot(&URenderDevice::DrawComplexSurface),
		VirtualSlot(&URenderDevice::DrawGouraudPolygon),
		VirtualSlot(&URenderDevice::DrawTile),
		VirtualSlot(&URenderDevice::Draw3DLine),
		VirtualSlot(&URenderDevice::Draw2DClippedLine),
		VirtualSlot(&URenderDevice::Draw2DLine),
		VirtualSlot(&URenderDevice::Draw2DPoint),
		VirtualSlot(&URenderDevice::ClearZ),
		VirtualSlot(&URenderDevice::PushHit),
		VirtualSlot(&URenderDevice::PopHit),
		VirtualSlot(&URenderDevice::GetStats),
		VirtualSlot(&URenderDevice::ReadPixels),
		VirtualSlot(&URenderDevice::EndFlash),
		VirtualSlot(&URenderDevice::DrawStats),
		VirtualSlot(&URenderDevice::SetSceneNode),
		VirtualSlot(&URenderDevice::PrecacheTexture),
		VirtualSlot(&URenderDevice::vtblPad0),
		VirtualSlot(&URenderDevice::vtblPad7),
	};
	// Each entry must lie one slot after the one before it. The loop leaves out the last entry,
	// because vtblPad7 does not directly follow vtblPad0.
	for (INT i = 1; i < ARRAY_COUNT(Slots) - 1; i++)
		EXPECT_EQ(Slots[i - 1] + 1, Slots[i]) << "slot " << i;
	// The first and the last pad are seven slots apart, which leaves six slots between them.
	EXPECT_EQ(Slots[ARRAY_COUNT(Slots) - 2] + 7, Slots[ARRAY_COUNT(Slots) - 1]);
	// The object's own slots come first: destructor and ShutdownAfterError are UObject's.
	EXPECT_LT(VirtualSlot(&UObject::ShutdownAfterError), Slots[0]);
}
#else
TEST(RenderDevice, VirtualSlotsFollowTheEngineOrder)
{
	GTEST_SKIP() << "the Microsoft ABI's member pointers are call thunks: ./run test checks the slot order "
	                "on clang's layout of the virtual table (Tools/msvc-abi-check.sh slots)";
}
#endif

TEST_F(EngineTest, DevicesBuiltByClassGetTheStaticConstructorsWords)
{
	UClass* Class = UObject::StaticLoadClass(TEXT("KvEngineTest.RecordingDevice"));
	// Comparing addresses shows that the lookup by name returned the record registered above and
	// not another class of the same name.
	ASSERT_EQ(&RecordingDeviceClass, Class);
	EXPECT_TRUE(Class->IsChildOf(URenderDevice::StaticClass()));
	// The configuration must hold the value before ReloadConfig reads it, and both must come
	// before the objects are built. Quality then arrives as 9 in place of the 3 from the static
	// constructor.
	GConfig->SetString(TEXT("KvEngineTest.RecordingDevice"), TEXT("Quality"), TEXT("9"));
	Class->ReloadConfig();

	URecordingDevice* A = ConstructObject<URecordingDevice>(Class);
	URecordingDevice* B = ConstructObject<URecordingDevice>(Class);
	// Two objects are checked, so a default that reached only the first one built would show.
	for (URecordingDevice* D : { A, B })
	{
		EXPECT_EQ(1u, D->SupportsFogMaps);
		EXPECT_EQ(1u, D->DetailTexturesEnabled);
		EXPECT_EQ(0u, D->SupportsLazyTextures);
		EXPECT_EQ(0u, D->PrecacheRequested);
		EXPECT_EQ(9, D->Quality);
	}
	// The engine's own render-device commands: none.
	FStringOutputDevice Ar;
	// The qualified name calls the base class's function directly, without virtual dispatch.
	EXPECT_FALSE(A->URenderDevice::Exec(TEXT("GetRes"), Ar));
	delete A;
	delete B;
}

TEST_F(EngineTest, DrawStatsFetchesTheDevicesText)
{
	URecordingDevice* D = ConstructObject<URecordingDevice>(UObject::StaticLoadClass(TEXT("KvEngineTest.RecordingDevice")));
	// The base class does the work here: it calls the GetStats override once and keeps the text in
	// LastStats. The override uses no scene node, and the test passes null for it.
	D->DrawStats(nullptr);
	EXPECT_EQ(1, D->StatsCalls);
	EXPECT_TEXT_EQ(TEXT("OpenGL stats: Bind=01.5"), *D->LastStats);
	delete D;
}

TEST_F(EngineTest, Draw2DClippedLineClipsToTheViewAndDrawsTheRest)
{
	URecordingDevice* D = ConstructObject<URecordingDevice>(UObject::StaticLoadClass(TEXT("KvEngineTest.RecordingDevice")));
	FSceneNode Scene{};
	Scene.SetView(nullptr, 0, 0, 100, 50, 90.f);

	// P1 and P2 go in; E1 and E2 are the end points expected back when Drawn is 1, for a view 100
	// wide and 50 high. The line from x = -50 to 150 is 200 long, so it is cut at a quarter (-50 +
	// 50 = 0) and at three quarters (-50 + 150 = 100); its depth is 2 at both ends and stays 2.
	struct { FVector P1, P2; UBOOL Drawn; FVector E1, E2; } Cases[] = {
		// inside: unchanged
		{ { 10, 10, 1 }, { 90, 40, 1 }, 1, { 10, 10, 1 }, { 90, 40, 1 } },
		// crossing the left and right edges
		{ { -50, 20, 2 }, { 150, 20, 2 }, 1, { 0, 20, 2 }, { 100, 20, 2 } },
		// crossing the bottom edge, depth follows 1/z: halfway between 1/1 and 1/3 is 1/1.5
		{ { 50, 0, 1 }, { 50, 100, 3 }, 1, { 50, 0, 1 }, { 50, 50, 1.5f } },
		// wholly outside
		{ { -10, -10, 1 }, { -1, -20, 1 }, 0, {}, {} },
		{ { 110, 10, 1 }, { 120, 40, 1 }, 0, {}, {} },
		// a vertical line outside the view
		{ { 200, 0, 1 }, { 200, 40, 1 }, 0, {}, {} },
	};
	for (const auto& C : Cases)
	{
		// The device adds to Lines on every call, so without this the count below would include
		// the lines of earlier cases.
		D->Lines.clear();
		D->Draw2DClippedLine(&Scene, FPlane(1, 1, 1, 1), 0, C.P1, C.P2);
		// This must be an assertion that ends the test, since the code below reads Lines[0].
		ASSERT_EQ(C.Drawn ? 1u : 0u, D->Lines.size());
		if (!C.Drawn)
			continue;
		for (INT k = 0; k < 2; k++)
		{
			const FVector& Got = k ? D->Lines[0].P2 : D->Lines[0].P1;
			const FVector& Want = k ? C.E2 : C.E1;
			EXPECT_NEAR(Want.X, Got.X, 1e-4);
			EXPECT_NEAR(Want.Y, Got.Y, 1e-4);
			EXPECT_NEAR(Want.Z, Got.Z, 1e-4);
		}
	}
	delete D;
}

/*-----------------------------------------------------------------------------
	The viewport.
-----------------------------------------------------------------------------*/

TEST_F(EngineTest, ViewportOpensAndResizesItsWindow)
{
	UViewport* Viewport = new UViewport(640, 480, 4);
	// The handle is copied out because it is needed once more after the viewport is deleted, to
	// see that the window went with it.
	HWND Window = Viewport->GetWindow();
	ASSERT_NE(nullptr, Window);
	RECT Rect;
	ASSERT_TRUE(GetClientRect(Window, &Rect));
	EXPECT_EQ(640, Rect.right - Rect.left);
	EXPECT_EQ(480, Rect.bottom - Rect.top);
	ASSERT_NE(nullptr, Viewport->Client);
	ASSERT_NE(nullptr, Viewport->Actor);
	EXPECT_FLOAT_EQ(0.5f, Viewport->Client->Brightness);
	EXPECT_FLOAT_EQ(90.f, Viewport->Actor->FieldOfView);

	EXPECT_TRUE(Viewport->ResizeViewport(0x180, 800, 600, 2));
	ASSERT_TRUE(GetClientRect(Window, &Rect));
	// A client rectangle starts at 0, 0, so right and bottom are the width and height themselves.
	EXPECT_EQ(800, Rect.right);
	EXPECT_EQ(600, Rect.bottom);
	EXPECT_EQ(800, Viewport->SizeX);
	EXPECT_EQ(600, Viewport->SizeY);
	EXPECT_EQ(2, Viewport->ColorBytes);
	EXPECT_FALSE(Viewport->Fullscreen);
	EXPECT_EQ(0x180u, Viewport->LastResizeFlags);

	EXPECT_TRUE(Viewport->ResizeViewport(0x81, 1024, 768, 4));
	EXPECT_TRUE(Viewport->Fullscreen);

	// The test switch refuses and changes nothing.
	Viewport->RefuseResize = 1;
	// After the refusal the viewport and its window both keep 1024 x 768. The call adds to the
	// count of refusals, while ResizeCount stays at 2 for the two resizes that succeeded.
	EXPECT_FALSE(Viewport->ResizeViewport(0x180, 320, 200, 4));
	EXPECT_EQ(1024, Viewport->SizeX);
	ASSERT_TRUE(GetClientRect(Window, &Rect));
	EXPECT_EQ(1024, Rect.right);
	EXPECT_EQ(1, Viewport->RefusedResizeCount);
	EXPECT_EQ(2, Viewport->ResizeCount);

	delete Viewport;
	EXPECT_FALSE(IsWindow(Window));
}

// A window wider or higher than every mode of the display is not asked of
// the system (some take one of 99999 x 99999 pixels and hang backing it):
// the viewport opens at the smallest size instead and refuses to grow past
// the display; a window of the largest mode's size is taken.
TEST_F(EngineTest, AWindowBeyondTheDisplayIsRefusedBeforeTheSystemIsAsked)
{
	// The display's largest extent: its current mode and the modes it lists.
	INT MaxX = 0, MaxY = 0;
	DEVMODEA Mode;
	// Pass 0 asks for the current mode and pass i for listed mode i - 1, so pass 1 reads mode 0. A
	// failure ends the loop except on pass 0, where the list is still worth reading. The limit of
	// 4096 ends the loop even if the list does not.
	for (DWORD i = 0; i < 4096; i++)
	{
		memset(&Mode, 0, sizeof(Mode));
		// The system reads dmSize to learn which layout of the structure it was given, so it must
		// be set again after each clearing.
		Mode.dmSize = sizeof(Mode);
		if (!EnumDisplaySettingsA(nullptr, i ? i - 1 : ENUM_CURRENT_SETTINGS, &Mode) && i)
			break;
		MaxX = Max(MaxX, (INT)Mode.dmPelsWidth);
		MaxY = Max(MaxY, (INT)Mode.dmPelsHeight);
	}
	// Without a known display size, the cases of one pixel more than the largest mode would test
	// nothing.
	ASSERT_GT(MaxX, 0);
	ASSERT_GT(MaxY, 0);

	UViewport* Huge = new UViewport(99999, 99999, 4);
	ASSERT_NE(nullptr, Huge->GetWindow());
	RECT Rect;
	ASSERT_TRUE(GetClientRect(Huge->GetWindow(), &Rect));
	EXPECT_LE(Rect.right - Rect.left, MaxX);
	EXPECT_LE(Rect.bottom - Rect.top, MaxY);
	EXPECT_FALSE(Huge->ResizeViewport(0x180, 0, 0, 4));   // the size asked for
	// The count is 1 after this call, so falling back to a smaller size in the constructor does
	// not count as a refusal.
	EXPECT_EQ(1, Huge->RefusedResizeCount);
	delete Huge;

	UViewport* Viewport = new UViewport(64, 48, 4);
	// The first two cases exceed the display in one direction only, so width and height are each
	// tested alone. The accepted case must stay last, because the refused ones expect the window
	// still at 64 x 48.
	const struct { INT X, Y; UBOOL Taken; } Cases[] =
	{
		{ MaxX + 1, 48, 0 }, { 64, MaxY + 1, 0 }, { 99999, 99999, 0 }, { MaxX, MaxY, 1 },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(std::to_string(C.X) + "x" + std::to_string(C.Y));
		EXPECT_EQ(C.Taken, Viewport->ResizeViewport(0x180, C.X, C.Y, 4));
		ASSERT_TRUE(GetClientRect(Viewport->GetWindow(), &Rect));
		EXPECT_EQ(C.Taken ? C.X : 64, Rect.right - Rect.left);
		EXPECT_EQ(C.Taken ? C.Y : 48, Rect.bottom - Rect.top);
	}
	EXPECT_EQ(3, Viewport->RefusedResizeCount);
	delete Viewport;
}

TEST_F(EngineTest, SeveralViewportsHaveTheirOwnWindows)
{
	UViewport* A = new UViewport(320, 200);
	UViewport* B = new UViewport(160, 100);
	ASSERT_NE(nullptr, A->GetWindow());
	ASSERT_NE(nullptr, B->GetWindow());
	// Both viewports are alive here, so the system cannot have given one handle to both in turn.
	EXPECT_NE(A->GetWindow(), B->GetWindow());
	delete A;
	delete B;
}

/*-----------------------------------------------------------------------------
	Records.
-----------------------------------------------------------------------------*/

TEST(Records, TimeIsFixedPointWith32FractionBits)
{
	FTime T(1.5);
	// 1.5 times 2^32 equals 3 times 2^31, or 6442450944.
	EXPECT_EQ((SQWORD)3 << 31, T.v);
	EXPECT_DOUBLE_EQ(1.5, T.GetDouble());
	EXPECT_DOUBLE_EQ(-0.25, FTime(-0.25).GetDouble());
	// 2.0, 0.5 and 1.5 are exact in binary, so the difference can be tested for equality. 0.1 and
	// 0.2 are not, and only their order is tested.
	EXPECT_TRUE(FTime(2.0) - FTime(0.5) == FTime(1.5));
	EXPECT_TRUE(FTime(0.1) < FTime(0.2));
	EXPECT_EQ(0, FTime().v * 0);
}

TEST(Records, SceneViewMapsScreenEdgesToTheFieldOfView)
{
	FSceneNode Scene{};
	Scene.SetView(nullptr, 10, 20, 800, 600, 90.f);
	EXPECT_EQ(800, Scene.ViewWidth);
	// The centre is half the view's size, 800 / 2 and 600 / 2; the view's origin of 10, 20 is not
	// added to it.
	EXPECT_FLOAT_EQ(400.f, Scene.CenterX);
	EXPECT_FLOAT_EQ(300.f, Scene.CenterY);
	// x / z = (screen x - CenterX) * InvProjDistance: the right edge lies at tan(45 degrees).
	EXPECT_NEAR(1.0, (800.f - Scene.CenterX) * Scene.InvProjDistance, 1e-6);
	// SetView leaves the camera without rotation or offset, so a point comes back unchanged.
	FVector P = Scene.ToCamera(FVector(1, 2, 3));
	EXPECT_EQ(FVector(1, 2, 3), P);
}

TEST(Records, TextureLoadAndUnloadAreCounted)
{
	FTextureInfo Info{};
	// The counters are global and other tests may have raised them, so only the change is
	// compared.
	INT Loads = GTextureLoadCount, Unloads = GTextureUnloadCount;
	Info.Load();
	Info.Unload();
	EXPECT_EQ(Loads + 1, GTextureLoadCount);
	EXPECT_EQ(Unloads + 1, GTextureUnloadCount);
	Info.TextureKey = 0x1122334455667788ull;
	EXPECT_EQ(0x55667788u, Info.KeyLow());
	EXPECT_EQ(0x11223344u, Info.KeyHigh());
}
