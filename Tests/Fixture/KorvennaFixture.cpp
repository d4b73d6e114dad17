/*=============================================================================
	KorvennaFixture.cpp: the device test fixture.
=============================================================================*/

#include "KorvennaFixture.h"

#include <algorithm>
#include <cstring>

// Builds the surroundings of a device test and takes them down again, in an order the parts depend
// on. The driver profile is set before the engine starts, the configuration is loaded before the
// device class reads it, and devices are deleted before the viewports they point to. In between,
// helpers take the device through Init, Lock and Unlock and have its recorded GL state audited
// after each. While this pointer is null, the audit does nothing.
std::string (*GStateAudit)(UOpenGLRenderDevice* Device) = nullptr;

static const TCHAR* DeviceSection = TEXT("Korvenna.OpenGLRenderDevice");

void KorvennaTest::SetUp()
{
	Platform::ResetForTest();
	SetDriver(Driver);

	std::wstring Cmd = L"-nolog -silent " + CmdLine;
	appInit(Cmd.c_str());
	GConfig->LoadText(Ini.c_str(), TEXT("System.ini"));
	// Capturing starts before the class is loaded, so that LogDump can explain a failed load.
	Log.reset(new FLogCapture);

	// The flag is read when a message arrives, so ExpectGLErrors takes effect in the middle of a
	// test.
	Platform::SetDebugMessageHandler([this](const Platform::DebugMessage& M)
	{
		if (M.IsError() && !GLErrorsExpected)
			ADD_FAILURE() << "OpenGL error message: " << M.Text;
	});

	Viewport = new UViewport(WindowX, WindowY);
	DeviceClass = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
	ASSERT_NE(DeviceClass, nullptr) << LogDump();
	// A class loaded earlier in this process takes the test's configuration.
	DeviceClass->ReloadConfig();
	Device = ConstructObject<UOpenGLRenderDevice>(DeviceClass);
	ASSERT_NE(Device, nullptr);
}

void KorvennaTest::TearDown()
{
	// Takes null as well, since SetUp can stop before the device exists. Exit runs only while the
	// device has a viewport and a device context, and what it throws is dropped so that the rest
	// of the teardown still happens.
	auto Shut = [](UOpenGLRenderDevice* D)
	{
		if (!D)
			return;
		try
		{
			if (D->Viewport && UOpenGLRenderDevice::NumDevices > 0 && D->m_hDC)
				D->Exit();
		}
		catch (...)
		{
		}
		delete D;
	};
	for (UOpenGLRenderDevice* D : ExtraDevices)
		Shut(D);
	ExtraDevices.clear();
	Shut(Device);
	Device = nullptr;
	for (UViewport* V : ExtraViewports)
		delete V;
	ExtraViewports.clear();
	delete Viewport;
	Viewport = nullptr;
	// The handler holds a pointer to this fixture and must not outlive it. It stays until the
	// devices are gone, so GL errors raised during Exit still fail the test.
	Platform::SetDebugMessageHandler(nullptr);
	KeptFrames.clear();
	Log.reset();
	Platform::ResetForTest();
	appExit();
}

UOpenGLRenderDevice* KorvennaTest::NewDevice()
{
	UOpenGLRenderDevice* D = ConstructObject<UOpenGLRenderDevice>(DeviceClass);
	// The fixture owns the device from here on: TearDown deletes it, so a test must not.
	ExtraDevices.push_back(D);
	return D;
}

bool KorvennaTest::InitDevice(INT ColorBytes, bool Fullscreen)
{
	Viewport->ColorBytes = ColorBytes;
	bool Ok = Device->Init(Viewport, WindowX, WindowY, ColorBytes, Fullscreen) != 0;
#ifdef _WIN32
	// The driver's debug output on the device's context (the Linux layer
	// turns it on for every context it makes).
	if (Ok)
		EXPECT_TRUE(Platform::EnableDebugOutput()) << "no KHR_debug";
#endif
	if (Ok)
		Audit("Init");
	return Ok;
}

INT KorvennaTest::StandardPixelFormat()
{
#ifdef _WIN32
	HWND Window = (HWND)Viewport->GetWindow();
	HDC Dc = GetDC(Window);
	// (The question stays out of the GL trace.)
	const unsigned Trace = Platform::GetTraceFlags();
	Platform::SetTraceFlags(Platform::TraceOff);
	const INT Format = GetPixelFormat(Dc);
	Platform::SetTraceFlags(Trace);
	ReleaseDC(Window, Dc);
	return Format;
#else
	return 1;
#endif
}

void KorvennaTest::SetConfig(const TCHAR* Key, const TCHAR* Value)
{
	GConfig->SetString(DeviceSection, Key, Value);
	DeviceClass->ReloadConfig();
	// Only this one property is copied from the class defaults to the live device; its other
	// values stay as they are. A key that names no property changes the configuration alone.
	UProperty* P = DeviceClass->FindProperty(Key);
	if (P)
		P->CopyValue(Device, DeviceClass->GetDefaultObject());
}

void KorvennaTest::SetDriver(const std::string& ProfileText)
{
	Platform::DriverProfile Parsed;
	std::string Error;
	// FAIL returns from this function only, so the profile set before stays in force and the
	// caller goes on.
	if (!Platform::ParseDriverProfile(ProfileText, Parsed, Error))
		FAIL() << "driver profile " << ProfileText << ": " << Error;
#ifdef _WIN32
	// Under Wine the test programs' opengl32.dll gives the profile where it
	// can. (A test skipped here in SetUp goes on to the end of SetUp; its
	// body does not run. One that sets its profile in its body says
	// KV_NEEDS_DRIVER_PROFILE first.)
	std::string Why;
	if (!Platform::ProfileGivenHere(Parsed, Why))
		GTEST_SKIP() << Why;
#endif
	Platform::SetDriverProfile(Parsed);
}

void KorvennaTest::LockFrame(FPlane ScreenFill, DWORD LockMode)
{
	Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), ScreenFill, LockMode, nullptr, nullptr);
	Audit("Lock");
}

void KorvennaTest::DirtyState()
{
	Dirty.Reset(DirtyKeyLow, FColor(255, 0, 0, 255), DirtyKeyHigh);

	using D = UOpenGLRenderDevice;
	if (Device->TMUnits >= 2)
	{
		// Unit 1 as a multi-texture pass leaves it.
		D::glActiveTextureARB(GL_TEXTURE1_ARB);
		Device->BindTexture(1, Dirty.Info, 0);
		Device->SetTexEnv(1, 0x40);
		D::glEnable(GL_TEXTURE_2D);
		// The GL calls here bypass the device, so its record is updated by hand. Bit 1, value 2,
		// stands for unit 1; without it the audit would report a difference.
		Device->TexUnitsEnabled |= 2;
		D::glClientActiveTextureARB(GL_TEXTURE1_ARB);
		D::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		Device->TexCoordArraysEnabled |= 2;
		// Both selectors go back to unit 0, which the bind below and later drawing expect.
		D::glClientActiveTextureARB(GL_TEXTURE0_ARB);
		D::glActiveTextureARB(GL_TEXTURE0_ARB);
	}
	Device->BindTexture(0, Dirty.Info, 0);
	Device->SetBlendState(UOpenGLRenderDevice::BlendStateForPolyFlags(PF_Translucent));
	EXPECT_FALSE(GetInteger(GL_DEPTH_WRITEMASK)) << "depth writes left on";
	EXPECT_TRUE(IsEnabled(GL_BLEND));
	Audit("DirtyState");
}

void KorvennaTest::UnlockFrame(UBOOL Present)
{
	Device->Unlock(Present);
	Audit("Unlock");
}

FSceneNode& KorvennaTest::Scene()
{
	// The node is allocated once and overwritten on each call, so a second call also changes the
	// scene that an earlier reference points to.
	if (!SceneNode)
		SceneNode.reset(new FSceneNode());
	*SceneNode = FSceneNode();
	SceneNode->SetView(Viewport, 0, 0, Viewport->SizeX, Viewport->SizeY, 90.0f);
	return *SceneNode;
}

const Platform::Frame& KorvennaTest::LastFrame()
{
	// A deque keeps references to its elements valid when it grows at the end; a vector could move
	// the earlier frames.
	KeptFrames.emplace_back();
	EXPECT_TRUE(Platform::GetWindowFrame(Viewport->GetWindow(), KeptFrames.back())) << "the window kept no frame";
	return KeptFrames.back();
}

GLint KorvennaTest::GetInteger(GLenum Name)
{
	// Some names return several values, up to 16 for a matrix. The array has room for them, and
	// only the first is returned.
	GLint V[16] = {};
	GL<void (APIENTRY*)(GLenum, GLint*)>("glGetIntegerv")(Name, V);
	return V[0];
}

GLfloat KorvennaTest::GetFloat(GLenum Name)
{
	GLfloat V[16] = {};
	GL<void (APIENTRY*)(GLenum, GLfloat*)>("glGetFloatv")(Name, V);
	return V[0];
}

bool KorvennaTest::IsEnabled(GLenum Cap)
{
	return GL<GLboolean (APIENTRY*)(GLenum)>("glIsEnabled")(Cap) != 0;
}

bool KorvennaTest::TraceHas(const std::string& Line)
{
	return TraceCountOf(Line) > 0;
}

int KorvennaTest::TraceCountOf(const std::string& Line)
{
	const auto& L = Platform::TraceLines();
	return (int)std::count(L.begin(), L.end(), Line);
}

int KorvennaTest::TraceCountPrefix(const std::string& Prefix)
{
	int N = 0;
	for (const std::string& L : Platform::TraceLines())
		N += L.compare(0, Prefix.size(), Prefix) == 0;
	return N;
}

std::string KorvennaTest::LogDump() const
{
	return Log ? std::string(appToAnsi(*Log->Dump())) : std::string();
}

bool KorvennaTest::DebuggerHas(const std::string& Line)
{
	const auto& L = Platform::DebuggerLines();
	return std::find(L.begin(), L.end(), Line) != L.end();
}

std::string KorvennaTest::CriticalErrorOf(const std::function<void()>& F)
{
	try
	{
		F();
	}
	catch (const FCriticalError& E)
	{
		// An error without an expression is reported by its message. Exceptions of other types
		// pass through to the caller.
		return E.Expr.empty() ? std::string(appToAnsi(E.GetMessage())) : E.Expr;
	}
	return std::string();
}

void KorvennaTest::Audit(const char* Where)
{
	// Without a GL context there is nothing to compare the records with.
	if (!AuditState || !GStateAudit || !Device || !Device->m_hRC)
		return;
	std::string Drift = GStateAudit(Device);
	if (!Drift.empty())
		ADD_FAILURE() << "recorded GL state differs after " << Where << ":\n" << Drift;
}
