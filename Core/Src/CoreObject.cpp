/*=============================================================================
	CoreObject.cpp: objects, classes, class loading, properties.
=============================================================================*/

#include "Core.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#undef GetMessage
#include <stdio.h>
// Package modules are DLLs on Windows.
#define KV_MODULE_SUFFIX TEXT(".dll")
static void* OpenModule(const TCHAR* File) { return (void*)LoadLibraryW(File); }
static void* ModuleExport(void* Module, const char* Name) { return (void*)GetProcAddress((HMODULE)Module, Name); }
// Windows keeps just the last error code, so call this right after the failed load, before another
// system call replaces it.
static FString ModuleError()
{
	char Text[32];
	snprintf(Text, sizeof(Text), "error %lu", (unsigned long)GetLastError());
	return FString(appFromAnsi(Text));
}
#else
#include <dlfcn.h>
#define KV_MODULE_SUFFIX TEXT(".so")
// RTLD_NOW makes a module with unresolved functions fail here instead of at its first call.
// RTLD_LOCAL keeps its symbols out of the global scope, so several modules can each export a
// GPackage.
static void* OpenModule(const TCHAR* File) { return dlopen(appToAnsi(File), RTLD_NOW | RTLD_LOCAL); }
static void* ModuleExport(void* Module, const char* Name) { return dlsym(Module, Name); }
static FString ModuleError()
{
	// dlerror clears its message when read and returns null if there is none, hence the single
	// call and the fallback text.
	const char* Error = dlerror();
	return FString(appFromAnsi(Error ? Error : "unknown error"));
}
#endif

/*-----------------------------------------------------------------------------
	UObject.
-----------------------------------------------------------------------------*/

UObject::~UObject() {}

void* UObject::operator new(size_t Size)
{
	return appMallocZeroed((DWORD)Size, TEXT("UObject"));
}

void UObject::operator delete(void* Object, size_t /*Size*/)
{
	// Also fits objects from StaticConstructObject: they bypass operator new, but their memory
	// comes from appMallocZeroed as well.
	appFree(Object);
}

void UObject::LoadConfig(const TCHAR* Filename)
{
	if (Class)
		Class->ApplyConfig(this, Filename);
}

UClass* UObject::StaticClass()
{
	// Built on the first call, so another class can name it as its superclass whatever the order
	// of static initialisation. It has no instance constructor, so StaticInitialize would stop at
	// its check.
	static UClass Class(TEXT("Object"), TEXT("Core"), TEXT("System"), nullptr, nullptr, FGuid(),
		0, 0, sizeof(UObject), nullptr, nullptr);
	return &Class;
}

UClass* USubsystem::StaticClass()
{
	static UClass Class(TEXT("Subsystem"), TEXT("Core"), TEXT("System"), UObject::StaticClass(), UObject::StaticClass(), FGuid(),
		0, 0, sizeof(USubsystem), nullptr, nullptr);
	return &Class;
}

/*-----------------------------------------------------------------------------
	UClass.
-----------------------------------------------------------------------------*/

TArray<UClass*>& UClass::Registry()
{
	// A function-local static, so it exists before the first UClass constructor adds itself, in
	// whichever source file that class is defined.
	static TArray<UClass*> Classes;
	return Classes;
}

UClass::UClass(const TCHAR* InName, const TCHAR* InPackage, const TCHAR* InConfigName,
               UClass* InSuperClass, UClass* InOuterClass, FGuid InGuid,
               DWORD InClassFlags, DWORD InClassObjectFlags, DWORD InSize,
               FInstanceConstructor InConstructor, FStaticConstructor InStaticConstructor)
	: Name(InName)
	, Package(InPackage)
	, ConfigName(InConfigName)
	, SuperClass(InSuperClass)
	, OuterClass(InOuterClass)
	, Guid(InGuid)
	, ClassFlags(InClassFlags)
	, ClassObjectFlags(InClassObjectFlags)
	, PropertiesSize(InSize)
	, ClassConstructor(InConstructor)
	, ClassStaticConstructor(InStaticConstructor)
	, DefaultObject(nullptr)
	, StaticDefaults(nullptr)
	, StaticConstructed(0)
	, ObjectCount(0)
	, NativeDefaultsOffset(0)
	, NativeDefaultsSize(0)
	, Module(nullptr)
{
	Registry().AddItem(this);
}

UClass::~UClass()
{
	// Unregistered first, so FindClass can't return a class that is being torn down. The class
	// owns its properties and deletes them here.
	Registry().RemoveItem(this);
	for (UProperty* Property : Properties)
		delete Property;
	Properties.Empty();
	// The class default object stays: its module may already be gone.
	if (StaticDefaults)
		appFree(StaticDefaults);
}

FString UClass::GetPathName() const
{
	return FString::Printf(TEXT("%s.%s"), Package ? Package : TEXT(""), Name ? Name : TEXT(""));
}

UBOOL UClass::IsChildOf(const UClass* Other) const
{
	// The walk starts at this class, so a class counts as a child of itself.
	for (const UClass* C = this; C; C = C->SuperClass)
		if (C == Other)
			return 1;
	return 0;
}

UProperty* UClass::FindProperty(const TCHAR* PropName) const
{
	// The class's own properties are searched before those of its superclasses, so the most
	// derived one wins when names repeat. FString's == ignores case, so the lookup does too.
	for (const UClass* C = this; C; C = C->SuperClass)
		for (UProperty* Property : C->Properties)
			if (Property->Name == PropName)
				return Property;
	return nullptr;
}

UClass* UClass::FindClass(const TCHAR* InPackage, const TCHAR* InName)
{
	// A null InPackage matches a class of any package, and the first one found in the registry is
	// returned.
	for (UClass* C : Registry())
		if (C->Name && appStricmp(C->Name, InName) == 0 && (!InPackage || (C->Package && appStricmp(C->Package, InPackage) == 0)))
			return C;
	return nullptr;
}

void UClass::StaticInitialize()
{
	if (StaticConstructed)
		return;
	guard(UClass::StaticInitialize);
	check(ClassConstructor != nullptr);
	check(PropertiesSize >= sizeof(UObject));

	// The class default object: zeroed memory, then the instance constructor.
	void* Mem = appMallocZeroed(PropertiesSize, TEXT("ClassDefaultObject"));
	ClassConstructor(Mem);
	DefaultObject = (UObject*)Mem;
	DefaultObject->Class = this;
	DefaultObject->ObjectFlags = ClassObjectFlags;
	// Set before the static constructor and the config run. If either constructs an object of this
	// class, the nested StaticInitialize returns at once instead of building a second default
	// object.
	StaticConstructed = 1;

	if (ClassStaticConstructor)
		(DefaultObject->*ClassStaticConstructor)();

	// Keep what the static constructor wrote, for ReloadConfig.
	StaticDefaults = (BYTE*)appMalloc(PropertiesSize, TEXT("StaticDefaults"));
	// Must come before ApplyConfig: the snapshot holds the values set in code, without anything
	// from the ini file.
	memcpy(StaticDefaults, (BYTE*)DefaultObject, PropertiesSize);

	ApplyConfig(DefaultObject);
	unguard;
}

void UClass::ReloadConfig()
{
	// A first initialisation reads the config itself, so there is nothing to reset.
	if (!StaticConstructed)
	{
		StaticInitialize();
		return;
	}
	// Back to the code defaults first, so a key since removed from the ini file doesn't keep its
	// old value. Just the registered properties are copied. The rest of the default object, such
	// as its Class pointer, stays as it is.
	for (UClass* C = this; C; C = C->SuperClass)
		for (UProperty* Property : C->Properties)
			memcpy(Property->ValuePtr(DefaultObject), StaticDefaults + Property->Offset, Property->GetSize());
	ApplyConfig(DefaultObject);
}

void UClass::ApplyConfig(UObject* Object, const TCHAR* Filename)
{
	// The section is named after this class even for inherited properties. A class Foo in package
	// Bar reads [Bar.Foo] for the properties its superclasses declare too.
	FString Section = GetPathName();
	for (UClass* C = this; C; C = C->SuperClass)
		for (UProperty* Property : C->Properties)
			Property->ImportConfig(GConfig, *Section, Object, Filename ? Filename : ConfigName);
}

/*-----------------------------------------------------------------------------
	Loading classes and building objects.
-----------------------------------------------------------------------------*/

UClass* UObject::StaticLoadClass(const TCHAR* InName)
{
	guard(UObject::StaticLoadClass);
	FString Path(InName ? InName : TEXT(""));
	FString PackageName, ClassName;
	// A name without a dot fails the split, and one such as "Core." fails because its class part
	// is empty.
	if (!Path.Split(TEXT("."), &PackageName, &ClassName) || !PackageName.Len() || !ClassName.Len())
	{
		GLog->Logf(NAME_Warning, TEXT("Can't load class '%s': expected Package.ClassName"), *Path);
		return nullptr;
	}

	// A class already loaded (or built into the program) is used as it is.
	if (UClass* Existing = UClass::FindClass(*PackageName, *ClassName))
	{
		// A registered class may not have a default object yet. The call returns at once if it
		// has.
		Existing->StaticInitialize();
		return Existing;
	}

	// The package module: <Package>.so (.dll) in the executable's folder, then the working folder.
	FString ModuleFile = PackageName + KV_MODULE_SUFFIX;
	FString Candidates[2] = { FString(appBaseDir()) + ModuleFile, FString(TEXT("./")) + ModuleFile };
	void* Module = nullptr;
	FString Reason;
	for (const FString& Candidate : Candidates)
	{
		Module = OpenModule(*Candidate);
		if (Module)
			break;
		if (Reason.Len())
			Reason += TEXT("; ");
		// Read before the next attempt, whose own error would replace it. The final warning then
		// gives the reason for each folder tried.
		Reason += ModuleError();
	}
	if (!Module)
	{
		GLog->Logf(NAME_Warning, TEXT("Can't load module '%s' for class '%s': %s"), *ModuleFile, *Path, *Reason);
		return nullptr;
	}

	// The address of the export is used as the text itself, so GPackage must be a character array
	// in the module, not a pointer to one.
	const TCHAR* ModulePackage = (const TCHAR*)ModuleExport(Module, "GPackage");
	if (!ModulePackage)
	{
		GLog->Logf(NAME_Warning, TEXT("Module '%s' has no export GPackage"), *ModuleFile);
		return nullptr;
	}
	if (appStricmp(ModulePackage, *PackageName) != 0)
	{
		GLog->Logf(NAME_Warning, TEXT("Module '%s' is package '%s', not '%s'"), *ModuleFile, ModulePackage, *PackageName);
		return nullptr;
	}

	// Class Foo is looked up as autoclassUFoo. Export lookup is case sensitive, unlike FindClass,
	// so the name must be spelled as in the module until the class is registered.
	FString Export = FString(TEXT("autoclassU")) + ClassName;
	// The export is the UClass object itself. It lives in the module, which therefore has to stay
	// loaded as long as the class is used.
	UClass* Class = (UClass*)ModuleExport(Module, appToAnsi(*Export));
	if (!Class)
	{
		GLog->Logf(NAME_Warning, TEXT("Module '%s' has no export %s"), *ModuleFile, *Export);
		return nullptr;
	}
	if (!Class->Name || appStricmp(Class->Name, *ClassName) != 0)
	{
		GLog->Logf(NAME_Warning, TEXT("Class %s of module '%s' is named '%s', not '%s'"), *Export, *ModuleFile,
			Class->Name ? Class->Name : TEXT(""), *ClassName);
		return nullptr;
	}
	// Tested here so the caller gets a warning and null, where StaticInitialize would stop at its
	// check.
	if (!Class->ClassConstructor)
	{
		GLog->Logf(NAME_Warning, TEXT("Class '%s' has no constructor"), *Path);
		return nullptr;
	}
	Class->Module = Module;
	Class->StaticInitialize();
	return Class;
	unguard;
}

UObject* UObject::StaticConstructObject(UClass* Class)
{
	guard(UObject::StaticConstructObject);
	if (!Class)
		return nullptr;
	// Creates the default object on first use. DefaultObject is null until then, and the copies
	// below read from it.
	Class->StaticInitialize();
	UObject* Default = Class->DefaultObject;

	void* Mem = appMallocZeroed(Class->PropertiesSize, TEXT("Object"));
	Class->ClassConstructor(Mem);
	UObject* Object = (UObject*)Mem;
	Object->Class = Class;
	Object->ObjectFlags = Class->ClassObjectFlags;
	// Incremented before use, so the first object of a class gets 1.
	Object->Index = ++Class->ObjectCount;

	// Property values and native default words come from the class default object.
	for (UClass* C = Class; C; C = C->SuperClass)
	{
		// Runs after the instance constructor, so the defaults, including config values, replace
		// what the constructor wrote to these properties.
		for (UProperty* Property : C->GetProperties())
			Property->CopyValue(Object, Default);
		if (C->NativeDefaultsSize)
			memcpy((BYTE*)Object + C->NativeDefaultsOffset, (BYTE*)Default + C->NativeDefaultsOffset, C->NativeDefaultsSize);
	}
	return Object;
	unguard;
}

/*-----------------------------------------------------------------------------
	Properties.
-----------------------------------------------------------------------------*/

UProperty::UProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags)
	: OwnerClass(InClass)
	, Name(InName)
	, Category(InCategory)
	, Offset(InOffset)
	, PropertyFlags(InPropertyFlags)
{
	check(InClass != nullptr);
	// Keeps at least four bytes inside the object: in a 16-byte class offset 12 passes and offset
	// 13 fails.
	check(InOffset >= 0 && (DWORD)InOffset + 4 <= InClass->PropertiesSize);
	// The class deletes its properties in its destructor, so a property must be created with new
	// and not deleted elsewhere.
	InClass->AddProperty(this);
}

void UProperty::CopyValue(UObject* Dest, const UObject* Src) const
{
	memcpy(ValuePtr(Dest), ValuePtr(Src), GetSize());
}

UBoolProperty::UBoolProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags, DWORD InBitMask)
	: UProperty(InClass, InName, InOffset, InCategory, InPropertyFlags)
	, BitMask(InBitMask ? InBitMask : 1)
{
}

UBOOL UBoolProperty::ImportText(const TCHAR* Text, UObject* Object) const
{
	// Parsed into a local first, so text that isn't a bool leaves the property unchanged. The
	// store then writes the whole DWORD: with BitMask 4, true becomes 4 and false 0.
	UBOOL Value;
	if (!appParseBoolValue(Text, Value))
		return 0;
	*(DWORD*)ValuePtr(Object) = Value ? BitMask : 0;
	return 1;
}

FString UBoolProperty::ExportText(const UObject* Object) const
{
	// Tests the whole word against zero, not against BitMask.
	return FString(*(const DWORD*)ValuePtr(Object) ? TEXT("True") : TEXT("False"));
}

UBOOL UBoolProperty::ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const
{
	UBOOL Value;
	// A missing key returns before the store, so the value already in the object stands.
	if (!Config->GetBool(Section, *Name, Value, Filename))
		return 0;
	*(DWORD*)ValuePtr(Object) = Value ? BitMask : 0;
	return 1;
}

UIntProperty::UIntProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags)
	: UProperty(InClass, InName, InOffset, InCategory, InPropertyFlags)
{
}

UBOOL UIntProperty::ImportText(const TCHAR* Text, UObject* Object) const
{
	return appParseIntValue(Text, *(INT*)ValuePtr(Object));
}

FString UIntProperty::ExportText(const UObject* Object) const
{
	return FString::Printf(TEXT("%i"), *(const INT*)ValuePtr(Object));
}

UBOOL UIntProperty::ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const
{
	// The number needs no conversion like the bool's BitMask, so GetInt gets the property's own
	// storage to write to.
	return Config->GetInt(Section, *Name, *(INT*)ValuePtr(Object), Filename);
}

UFloatProperty::UFloatProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags)
	: UProperty(InClass, InName, InOffset, InCategory, InPropertyFlags)
{
}

UBOOL UFloatProperty::ImportText(const TCHAR* Text, UObject* Object) const
{
	return appParseFloatValue(Text, *(FLOAT*)ValuePtr(Object));
}

FString UFloatProperty::ExportText(const UObject* Object) const
{
	// %g keeps six significant digits, so 0.1234567 exports as 0.123457 and may not read back as
	// the same value.
	return FString::Printf(TEXT("%g"), (DOUBLE)*(const FLOAT*)ValuePtr(Object));
}

UBOOL UFloatProperty::ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const
{
	return Config->GetFloat(Section, *Name, *(FLOAT*)ValuePtr(Object), Filename);
}
