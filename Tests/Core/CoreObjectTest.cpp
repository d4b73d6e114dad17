/*=============================================================================
	CoreObjectTest.cpp: loading a class by name from its package module,
	its properties and the configuration, building objects.
=============================================================================*/

#include "CoreTestSupport.h"
#include "TestPackage.h"

#include "TestSystem.h"

// Loads the TestDevice class from its package module by name and follows its property values from
// the static defaults, through the configuration, into the default object and on to constructed
// objects. SetUp brings a class that is already loaded back to a known state, so the cases work in
// one shared process or in separate ones. Counters exported by the module show how often the
// static constructor ran and how many objects are alive.
class ClassLoading : public FEngineTest
{
protected:
	void SetUp() override
	{
		// The base fixture starts the engine and must run before GConfig is used.
		FEngineTest::SetUp();
		GConfig->LoadText(TEXT(""), TEXT("System.ini"));
		// Each case normally runs in a process of its own; run together, a
		// class loaded by an earlier case returns to its static defaults.
		Loaded = UClass::FindClass(TEXT("KvTestPkg"), TEXT("TestDevice"));
		if (Loaded)
			Loaded->ReloadConfig();
	}
	// Null when this case is the first to load the class. ConfiguredValuesOverrideTheDefaults uses
	// it to decide whether the configuration must be applied by hand.
	UClass* Loaded = nullptr;
	static int& Counter(const char* Name)
	{
		// The counters live in the module, which the loader opened.
		void* Variable = KvTest::LoadedModuleSymbol("KvTestPkg", std::string(appToAnsi(appBaseDir())), Name);
		// Static because the function returns a reference, which must outlive the call. A counter
		// that can't be found reads as -1, a value none of the expected counts has.
		static int Missing = -1;
		return Variable ? *(int*)Variable : Missing;
	}
	// The cast is unchecked, so Class must be the TestDevice class.
	static UTestDevice* Default(UClass* Class) { return (UTestDevice*)Class->GetDefaultObject(); }
};

TEST_F(ClassLoading, DefaultsAreWrittenAsBitsAndPropertiesKeepRegistrationOrder)
{
	UClass* Class = UObject::StaticLoadClass(TEXT("KvTestPkg.TestDevice"));
	ASSERT_NE(nullptr, Class);
	EXPECT_TEXT_EQ(TEXT("TestDevice"), Class->GetName());
	EXPECT_TEXT_EQ(TEXT("KvTestPkg.TestDevice"), *Class->GetPathName());
	EXPECT_TRUE(Class->IsChildOf(USubsystem::StaticClass()));

	UTestDevice* D = Default(Class);
	ASSERT_NE(nullptr, D);
	EXPECT_EQ(Class, D->GetClass());
	// A true flag is stored as its own bit, here 4, and not as 1; ExportText still prints it as
	// True. Compare these members with zero, never with 1.
	EXPECT_EQ(4u, D->UseFoo);
	EXPECT_EQ(0u, D->UseBar);
	EXPECT_EQ(1u, D->UseBaz);
	EXPECT_EQ(100, D->Level);
	EXPECT_EQ(-1, D->Limit);
	EXPECT_EQ(0.f, D->Scale);
	EXPECT_NE(nullptr, D->Owned); // built by the instance constructor first

	// Three parallel arrays in registration order: entry i of each describes property i. A
	// property added to the device needs an entry in all three.
	const TCHAR* Names[] = { TEXT("Scale"), TEXT("UseFoo"), TEXT("UseBar"), TEXT("UseBaz"), TEXT("Level"), TEXT("Limit"), TEXT("Lonely") };
	const TCHAR* Types[] = { TEXT("Float"), TEXT("Bool"), TEXT("Bool"), TEXT("Bool"), TEXT("Int"), TEXT("Int"), TEXT("Bool") };
	const TCHAR* Texts[] = { TEXT("0"), TEXT("True"), TEXT("False"), TEXT("True"), TEXT("100"), TEXT("-1"), TEXT("False") };
	const TArray<UProperty*>& Props = Class->GetProperties();
	// Must stop the case on a mismatch, since the loop runs to Props.Num() and would read past the
	// arrays if the class had more properties.
	ASSERT_EQ(ARRAY_COUNT(Names), Props.Num());
	for (INT i = 0; i < Props.Num(); i++)
	{
		EXPECT_TEXT_EQ(Names[i], *Props(i)->Name);
		EXPECT_TEXT_EQ(Types[i], Props(i)->GetTypeName());
		EXPECT_TEXT_EQ(Texts[i], *Props(i)->ExportText(D));
		EXPECT_TEXT_EQ(TEXT("Options"), *Props(i)->Category);
		EXPECT_EQ(0x4000u, Props(i)->PropertyFlags);
	}
}

TEST_F(ClassLoading, ConfiguredValuesOverrideTheDefaults)
{
	// Opened before the class is loaded, because the warnings counted below come when the
	// configuration is applied to it.
	FLogCapture Log;
	GConfig->LoadText(
		TEXT("[KvTestPkg.TestDevice]\n")
		TEXT("UseFoo=False\n")
		TEXT("UseBar=True\n")
		TEXT("UseBaz=maybe\n")
		TEXT("Level=12abc\n")
		TEXT("Limit=3\n")
		TEXT("Scale=2.5\n")
		TEXT("Lonely=1\n"),
		TEXT("System.ini"));
	UClass* Class = UObject::StaticLoadClass(TEXT("KvTestPkg.TestDevice"));
	ASSERT_NE(nullptr, Class);
	// A first load applies the configuration by itself. A class loaded earlier is returned as it
	// stands and needs the reload. Either way it is applied once, which the counts of 1 below rely
	// on.
	if (Loaded)
		Class->ReloadConfig();
	UTestDevice* D = Default(Class);
	EXPECT_EQ(0u, D->UseFoo);
	EXPECT_EQ(2u, D->UseBar);   // True writes the property's bit
	EXPECT_EQ(1u, D->UseBaz);   // a malformed value keeps the default
	EXPECT_EQ(100, D->Level);
	EXPECT_EQ(3, D->Limit);
	EXPECT_FLOAT_EQ(2.5f, D->Scale);
	EXPECT_EQ(1u, D->Lonely);
	EXPECT_EQ(1, Log.CountContaining(TEXT("System.ini:4: value 'maybe' of UseBaz in [KvTestPkg.TestDevice]"), NAME_Warning)) << appToAnsi(*Log.Dump());
	EXPECT_EQ(1, Log.CountContaining(TEXT("System.ini:5: value '12abc' of Level"), NAME_Warning));
}

TEST_F(ClassLoading, StaticConstructorRunsOnceAndObjectsCopyPropertyDefaults)
{
	// Taken before the class is loaded. The class and its default object outlive the case, so the
	// closing check can only ask that the count has not dropped below this.
	INT Outstanding = GMalloc->OutstandingAllocations();
	UClass* Class = UObject::StaticLoadClass(TEXT("KvTestPkg.TestDevice"));
	ASSERT_NE(nullptr, Class);
	// The path ignores case, and a second load answers the same class without running the static
	// constructor again.
	EXPECT_EQ(Class, UObject::StaticLoadClass(TEXT("kvtestpkg.testdevice")));
	EXPECT_EQ(1, Counter("GTestDeviceStaticConstructions"));

	UTestDevice* A = ConstructObject<UTestDevice>(Class);
	UTestDevice* B = ConstructObject<UTestDevice>(Class);
	ASSERT_NE(nullptr, A);
	ASSERT_NE(nullptr, B);
	EXPECT_NE(A, B);
	EXPECT_EQ(1, Counter("GTestDeviceStaticConstructions"));
	EXPECT_EQ(Class, A->GetClass());
	EXPECT_EQ(4u, A->UseFoo);
	EXPECT_EQ(100, B->Level);
	EXPECT_EQ(0, A->Extra);        // not a property: not copied
	EXPECT_NE(A->Owned, B->Owned); // each object built by the instance constructor
	A->Level = 5;
	EXPECT_EQ(100, B->Level);

	EXPECT_EQ(3, Counter("GTestDeviceLiveObjects")); // the default object and two
	delete A;
	delete B;
	EXPECT_EQ(1, Counter("GTestDeviceLiveObjects"));
	// Deleting freed the objects through GMalloc; the class keeps its defaults.
	EXPECT_GE(GMalloc->OutstandingAllocations(), Outstanding);
}

TEST_F(ClassLoading, ConfigurationCanBeAppliedAgain)
{
	UClass* Class = UObject::StaticLoadClass(TEXT("KvTestPkg.TestDevice"));
	ASSERT_NE(nullptr, Class);
	EXPECT_EQ(100, Default(Class)->Level);

	// SetString changes the cache; ReloadConfig carries the value into the default object, and an
	// object built afterwards copies 7 from there.
	GConfig->SetString(TEXT("KvTestPkg.TestDevice"), TEXT("Level"), TEXT("7"));
	GConfig->SetString(TEXT("KvTestPkg.TestDevice"), TEXT("UseBaz"), TEXT("False"));
	Class->ReloadConfig();
	EXPECT_EQ(7, Default(Class)->Level);
	EXPECT_EQ(0u, Default(Class)->UseBaz);
	UTestDevice* A = ConstructObject<UTestDevice>(Class);
	EXPECT_EQ(7, A->Level);

	// A key removed from the configuration returns to the static default.
	GConfig->RemoveKey(TEXT("KvTestPkg.TestDevice"), TEXT("Level"));
	Class->ReloadConfig();
	EXPECT_EQ(100, Default(Class)->Level);
	// Only the key of Level was removed. UseBaz is still configured as False, so it stays 0 and
	// does not return to 1.
	EXPECT_EQ(0u, Default(Class)->UseBaz);

	// An existing object reads the configuration directly.
	GConfig->SetString(TEXT("KvTestPkg.TestDevice"), TEXT("Limit"), TEXT("44"));
	A->LoadConfig();
	EXPECT_EQ(44, A->Limit);
	// Going back to the static default of 100 did not take another run of the static constructor.
	EXPECT_EQ(1, Counter("GTestDeviceStaticConstructions"));
	delete A;
}

TEST_F(ClassLoading, PropertyTextImport)
{
	UClass* Class = UObject::StaticLoadClass(TEXT("KvTestPkg.TestDevice"));
	ASSERT_NE(nullptr, Class);
	UTestDevice* A = ConstructObject<UTestDevice>(Class);
	UProperty* Bar = Class->FindProperty(TEXT("UseBar"));
	ASSERT_NE(nullptr, Bar);
	// The value goes into the object passed in, in the form the property stores: True becomes bit
	// 2. The refused "Maybe" below leaves that bit as it was.
	EXPECT_TRUE(Bar->ImportText(TEXT("true"), A));
	EXPECT_EQ(2u, A->UseBar);
	EXPECT_FALSE(Bar->ImportText(TEXT("Maybe"), A));
	EXPECT_EQ(2u, A->UseBar);
	EXPECT_TRUE(Class->FindProperty(TEXT("Scale"))->ImportText(TEXT("-0.25"), A));
	EXPECT_FLOAT_EQ(-0.25f, A->Scale);
	EXPECT_FALSE(Class->FindProperty(TEXT("Level"))->ImportText(TEXT("7x"), A));
	EXPECT_EQ(nullptr, Class->FindProperty(TEXT("NoSuchKey")));
	delete A;
}

TEST_F(ClassLoading, FailuresAreLoggedAndAnswerNull)
{
	// The cases fail at different stages: no module, no class export, a class whose own name
	// differs from its export, a module without GPackage, and a name without a dot.
	// KV_MODULE_SUFFIX joins the neighbouring literals, so each text holds the module's full file
	// name.
	struct { const TCHAR* Name; const TCHAR* LogPart; } Cases[] = {
		{ TEXT("NoSuchPackage.OpenGLRenderDevice"), TEXT("Can't load module 'NoSuchPackage") KV_MODULE_SUFFIX TEXT("' for class 'NoSuchPackage.OpenGLRenderDevice'") },
		{ TEXT("KvTestPkg.NoSuchClass"),            TEXT("Module 'KvTestPkg") KV_MODULE_SUFFIX TEXT("' has no export autoclassUNoSuchClass") },
		{ TEXT("KvTestPkg.Misnamed"),               TEXT("Class autoclassUMisnamed of module 'KvTestPkg") KV_MODULE_SUFFIX TEXT("' is named 'SomethingElse', not 'Misnamed'") },
		{ TEXT("KvBadPkg.Orphan"),                  TEXT("Module 'KvBadPkg") KV_MODULE_SUFFIX TEXT("' has no export GPackage") },
		{ TEXT("NoDotInName"),                      TEXT("expected Package.ClassName") },
	};
	for (const auto& C : Cases)
	{
		// A fresh capture for each case keeps the warnings of earlier ones out of the count.
		FLogCapture Log;
		EXPECT_EQ(nullptr, UObject::StaticLoadClass(C.Name)) << appToAnsi(C.Name);
		EXPECT_EQ(1, Log.CountContaining(C.LogPart, NAME_Warning)) << appToAnsi(*Log.Dump());
	}
	EXPECT_EQ(nullptr, UObject::StaticConstructObject(nullptr));
}
