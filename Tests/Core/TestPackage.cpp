/*=============================================================================
	TestPackage.cpp: the package module KvTestPkg.
=============================================================================*/

#include "TestPackage.h"

#ifdef _WIN32
// The counters are declared in TestPackage.h for the tests, which read them
// from the loaded module; only the module's own definition exports them.
#pragma clang diagnostic ignored "-Wdll-attribute-on-redeclaration"
#define TEST_API __declspec(dllexport)
#else
#define TEST_API __attribute__((visibility("default")))
#endif

// Supplies a loader with two class records built on the same subsystem class: one whose text name
// matches its symbol and one whose name differs. Each record passes on two functions, one that
// constructs an object in memory given to it and one that writes the defaults into an object and
// registers its properties on that object's class. The exported counters follow both paths, so a
// test can tell how often each ran.
extern "C" TEST_API const TCHAR GPackage[] = TEXT("KvTestPkg");
extern "C" {
TEST_API int GTestDeviceStaticConstructions = 0;
TEST_API int GTestDeviceLiveObjects = 0;
}

extern "C" TEST_API UClass autoclassUTestDevice;
UClass autoclassUTestDevice(
	TEXT("TestDevice"), GPackage, TEXT("System"), USubsystem::StaticClass(), UObject::StaticClass(),
	FGuid(0, 0, 0, 0), 4, 0x04084004, sizeof(UTestDevice),
	&UTestDevice::InternalConstructor, (void (UObject::*)())&UTestDevice::StaticConstructor);

// A record whose name does not match its export.
extern "C" TEST_API UClass autoclassUMisnamed;
UClass autoclassUMisnamed(
	TEXT("SomethingElse"), GPackage, TEXT("System"), USubsystem::StaticClass(), UObject::StaticClass(),
	FGuid(0, 0, 0, 0), 4, 0, sizeof(UTestDevice),
	&UTestDevice::InternalConstructor, (void (UObject::*)())&UTestDevice::StaticConstructor);

UTestDevice::UTestDevice() : Owned(new TArray<INT>) { GTestDeviceLiveObjects++; }
UTestDevice::~UTestDevice() { delete Owned; GTestDeviceLiveObjects--; }

// Placement new allocates nothing: X must point to at least sizeof(UTestDevice) bytes, suitably
// aligned.
void UTestDevice::InternalConstructor(void* X) { new (X) UTestDevice(); }

void UTestDevice::StaticConstructor()
{
	GTestDeviceStaticConstructions++;
	UClass* C = GetClass();
#define OFS(m) (INT)((BYTE*)&m - (BYTE*)this)
	Scale = 0.f;   new UFloatProperty(C, TEXT("Scale"), OFS(Scale), TEXT("Options"), 0x4000);
	// The last argument is the boolean's bit mask, 4, 2 and 1 along this run. A true default is
	// stored as the mask itself, so UseFoo holds 4 and not 1.
	UseFoo = 4;    new UBoolProperty(C, TEXT("UseFoo"), OFS(UseFoo), TEXT("Options"), 0x4000, 4);
	UseBar = 0;    new UBoolProperty(C, TEXT("UseBar"), OFS(UseBar), TEXT("Options"), 0x4000, 2);
	UseBaz = 1;    new UBoolProperty(C, TEXT("UseBaz"), OFS(UseBaz), TEXT("Options"), 0x4000, 1);
	Level = 100;   new UIntProperty(C, TEXT("Level"), OFS(Level), TEXT("Options"), 0x4000);
	Limit = -1;    new UIntProperty(C, TEXT("Limit"), OFS(Limit), TEXT("Options"), 0x4000);
	// Two ints separate this boolean from the run above, so its mask is 1 again.
	Lonely = 0;    new UBoolProperty(C, TEXT("Lonely"), OFS(Lonely), TEXT("Options"), 0x4000, 1);
#undef OFS
	Extra = 77;
}
