/*=============================================================================
	OpenGL.cpp: the device class, its registration with the engine, its
	configuration properties, construction and destruction.
=============================================================================*/

#include "OpenGLRenderDevice.h"

/*-----------------------------------------------------------------------------
	Module-wide state.
-----------------------------------------------------------------------------*/

#define GL_PROC(Flag, Ret, Name, Params) Ret (APIENTRY* UOpenGLRenderDevice::Name) Params = nullptr;
KV_GL_PROCS(GL_PROC)
#undef GL_PROC

#define GL_GROUP(Flag, Name) BYTE UOpenGLRenderDevice::SUPPORTS_##Flag = 0;
KV_GL_GROUPS(GL_GROUP)
#undef GL_GROUP

HMODULE UOpenGLRenderDevice::hModuleGl = nullptr;
HMODULE UOpenGLRenderDevice::hModuleGlGdi = nullptr;
INT UOpenGLRenderDevice::NumDevices = 0;
INT UOpenGLRenderDevice::LockCount = 0;

static HINSTANCE hInstance = nullptr;

/*-----------------------------------------------------------------------------
	Registration.
-----------------------------------------------------------------------------*/

extern "C" {

const TCHAR GPackage[] = TEXT("Korvenna");

UClass autoclassUOpenGLRenderDevice(
	TEXT("OpenGLRenderDevice"),              // script name
	GPackage,                                // package
	TEXT("System"),                          // configuration name
	URenderDevice::StaticClass(),            // base class
	UObject::StaticClass(),                  // outer class
	FGuid(0, 0, 0, 0),
	4,                                       // class flags
	0x04084004,                              // object flags
	sizeof(UOpenGLRenderDevice),
	&UOpenGLRenderDevice::InternalConstructor,
	static_cast<UClass::FStaticConstructor>(&UOpenGLRenderDevice::StaticConstructor));

} // extern "C"

// The engine builds the device in a block of GMalloc: an over-aligned member
// would let the compiler emit aligned stores into a block that is not.
static_assert(alignof(UOpenGLRenderDevice) <= GMallocAlignment,
              "the device needs more alignment than the engine's allocator gives");

void UOpenGLRenderDevice::InternalConstructor(void* X)
{
	new (X) UOpenGLRenderDevice();
}

/*-----------------------------------------------------------------------------
	Construction and destruction.
-----------------------------------------------------------------------------*/

UOpenGLRenderDevice::UOpenGLRenderDevice()
	: DebugStreamBuf(new FDebugStreamBuf), DebugStream(DebugStreamBuf), SurfaceLightMap(nullptr), SurfaceFogMap(nullptr), MapAtlas(nullptr), SurfaceBatch(nullptr), SurfaceStretchOpen(0)
{
}

UOpenGLRenderDevice::~UOpenGLRenderDevice()
{
	// A capture still running ends with what it has.
	KV_CAPTURE(Finish());
	// A device deleted without Exit must not stay among the devices whose
	// units the shared texture cache touches and resets.
	LeaveSharedTextureCache();
	FreeMapAtlas();
	FreeSurfaceBatch();
	// Whatever text is left reaches the debugger too.
	DebugStreamBuf->Sync();
	delete DebugStreamBuf;
	DebugStreamBuf = nullptr;
}

void UOpenGLRenderDevice::StaticConstructor()
{
	guard(UOpenGLRenderDevice::StaticConstructor);

	UClass* Class = GetClass();
#define KV_OFFSET(Name) (INT)((BYTE*)&Name - (BYTE*)this)
#define BOOLP(Name, DefaultOn, Bit) \
	Name = (DefaultOn) ? (1u << (Bit)) : 0u; \
	new UBoolProperty(Class, TEXT(#Name), KV_OFFSET(Name), TEXT("Options"), 0x4000, 1u << (Bit));
#define INTP(Name, Default) \
	Name = (Default); \
	new UIntProperty(Class, TEXT(#Name), KV_OFFSET(Name), TEXT("Options"), 0x4000);
#define FLOATP(Name, Default) \
	Name = (Default); \
	new UFloatProperty(Class, TEXT(#Name), KV_OFFSET(Name), TEXT("Options"), 0x4000);
	KV_DEVICE_PROPERTIES(BOOLP, INTP, FLOATP)
#undef BOOLP
#undef INTP
#undef FLOATP
#undef KV_OFFSET

	NoTextureName = 0;
	AlphaTextureName = 0;
	VertexProgramsAllocated = 0;
	FragmentProgramsAllocated = 0;

	// Words of the render-device base that the engine reads.
	SpanBased = 0;
	FullscreenOnly = 0;
	SupportsFogMaps = 1;
	SupportsDistanceFog = 0;
	SupportsLazyTextures = 0;
	PrefersDeferredLoad = 0;

	unguard;
}

/*-----------------------------------------------------------------------------
	Module entry.
-----------------------------------------------------------------------------*/

extern "C" KORVENNA_API BOOL WINAPI DllMain(HINSTANCE hInInstance, DWORD Reason, void* Reserved)
{
	hInstance = hInInstance;
	return TRUE;
}

#if !defined(_WIN32)
// Shared objects have no entry point of their own: call it at load.
static struct FModuleEntry
{
	FModuleEntry() { DllMain(GetModuleHandleA(nullptr), 1, nullptr); }
} GModuleEntry;
#endif
