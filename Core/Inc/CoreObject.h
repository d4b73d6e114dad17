/*=============================================================================
	CoreObject.h: objects, classes, configuration properties, subsystems.

	A class lives in a package module: the class "Pkg.Name" is the record
	autoclassUName exported (extern "C") by the module Pkg.so, together with
	the package name GPackage. Loading the class runs its StaticConstructor
	once on the class default object and applies the configuration section
	"Pkg.Name" over the defaults; objects are built from those defaults.
=============================================================================*/
#pragma once

#include "CoreTypes.h"
#include "CoreTemplates.h"
#include "CoreLog.h"

class UClass;
class UProperty;
class FConfigCache;

struct CORE_API FGuid
{
	DWORD A, B, C, D;
	FGuid() : A(0), B(0), C(0), D(0) {}
	FGuid(DWORD InA, DWORD InB, DWORD InC, DWORD InD) : A(InA), B(InB), C(InC), D(InD) {}
	UBOOL operator==(const FGuid& X) const { return A == X.A && B == X.B && C == X.C && D == X.D; }
	UBOOL operator!=(const FGuid& X) const { return !(*this == X); }
};

// Console commands.
class CORE_API FExec
{
public:
	virtual UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) = 0;
};

/*-----------------------------------------------------------------------------
	UObject.
-----------------------------------------------------------------------------*/

class CORE_API UObject
{
public:
	UObject() {}
	virtual ~UObject();

	// Virtual slots, in order.
	virtual void PostLoad() {}
	virtual void Destroy() {}
	virtual void ShutdownAfterError() {}
	virtual void Serialize(FOutputDevice& /*Ar*/) {}

	UClass* GetClass() const { return Class; }
	DWORD GetFlags() const { return ObjectFlags; }
	// Applies the configured values of the class's section to this object's properties.
	void LoadConfig(const TCHAR* Filename = nullptr);

	// Objects live in zeroed memory from GMalloc and are freed with their size.
	static void* operator new(size_t Size);
	static void* operator new(size_t /*Size*/, void* Mem) { return Mem; }
	static void operator delete(void* Object, size_t Size);
	static void operator delete(void* /*Object*/, void* /*Mem*/) {}

	static UClass* StaticClass();
	// Finds or loads the class "Package.Name"; logs the reason and returns NULL on failure.
	static UClass* StaticLoadClass(const TCHAR* Name);
	// Builds an object of the class from its class default object.
	static UObject* StaticConstructObject(UClass* Class);

	UClass* Class;
	DWORD ObjectFlags;
	INT Index;
};

template<class T> inline T* ConstructObject(UClass* Class)
{
	return (T*)UObject::StaticConstructObject(Class);
}

/*-----------------------------------------------------------------------------
	UClass.
-----------------------------------------------------------------------------*/

class CORE_API UClass : public UObject
{
public:
	typedef void (*FInstanceConstructor)(void* Mem);
	typedef void (UObject::*FStaticConstructor)();

	UClass(const TCHAR* InName, const TCHAR* InPackage, const TCHAR* InConfigName,
	       UClass* InSuperClass, UClass* InOuterClass, FGuid InGuid,
	       DWORD InClassFlags, DWORD InClassObjectFlags, DWORD InSize,
	       FInstanceConstructor InConstructor, FStaticConstructor InStaticConstructor);
	~UClass();

	const TCHAR* GetName() const { return Name; }
	const TCHAR* GetPackageName() const { return Package; }
	// "Package.Name": the configuration section of the class.
	FString GetPathName() const;
	UBOOL IsChildOf(const UClass* Other) const;

	// The class default object (NULL until the class is loaded).
	UObject* GetDefaultObject() const { return DefaultObject; }
	// Builds the class default object and runs the static constructor (once).
	void StaticInitialize();
	// Puts back the defaults the static constructor wrote and applies the configuration over them.
	void ReloadConfig();
	// Applies the configuration section to the properties of an object of the class.
	void ApplyConfig(UObject* Object, const TCHAR* Filename = nullptr);

	// Properties of this class in registration order (the super class's are not included).
	const TArray<UProperty*>& GetProperties() const { return Properties; }
	UProperty* FindProperty(const TCHAR* PropName) const;
	void AddProperty(UProperty* Property) { Properties.AddItem(Property); }

	const TCHAR* Name;
	const TCHAR* Package;
	const TCHAR* ConfigName;
	UClass* SuperClass;
	UClass* OuterClass;
	FGuid Guid;
	DWORD ClassFlags;
	DWORD ClassObjectFlags;
	DWORD PropertiesSize;
	FInstanceConstructor ClassConstructor;
	FStaticConstructor ClassStaticConstructor;
	UObject* DefaultObject;
	BYTE* StaticDefaults;     // copy of the default object after the static constructor
	UBOOL StaticConstructed;
	INT ObjectCount;          // objects built by StaticConstructObject
	// Native (non-property) members copied from the class default object into
	// every new object, for words the static constructor writes.
	INT NativeDefaultsOffset;
	INT NativeDefaultsSize;
	void* Module;             // the package module the class came from, if any

	// Every class record alive in the process, in registration order.
	static TArray<UClass*>& Registry();
	static UClass* FindClass(const TCHAR* Package, const TCHAR* Name);

private:
	TArray<UProperty*> Properties;
};

/*-----------------------------------------------------------------------------
	Properties: values of an object's members, read from the configuration.
-----------------------------------------------------------------------------*/

class CORE_API UProperty : public UObject
{
public:
	UProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags);

	virtual const TCHAR* GetTypeName() const = 0;         // "Bool", "Int", "Float"
	virtual INT GetSize() const { return 4; }
	// Reads Text into the member of Object; false when Text is not a value of the type.
	virtual UBOOL ImportText(const TCHAR* Text, UObject* Object) const = 0;
	virtual FString ExportText(const UObject* Object) const = 0;
	// Reads the member's key from the configuration; true when it was set.
	virtual UBOOL ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const = 0;
	void CopyValue(UObject* Dest, const UObject* Src) const;
	BYTE* ValuePtr(UObject* Object) const { return (BYTE*)Object + Offset; }
	const BYTE* ValuePtr(const UObject* Object) const { return (const BYTE*)Object + Offset; }

	UClass* OwnerClass;
	FString Name;
	FString Category;
	INT Offset;
	DWORD PropertyFlags;
};

// A boolean held as a whole 32-bit word: True writes BitMask, False writes 0,
// and any non-zero word reads as true.
class CORE_API UBoolProperty : public UProperty
{
public:
	UBoolProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags, DWORD InBitMask);
	const TCHAR* GetTypeName() const override { return TEXT("Bool"); }
	UBOOL ImportText(const TCHAR* Text, UObject* Object) const override;
	FString ExportText(const UObject* Object) const override;
	UBOOL ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const override;
	DWORD BitMask;
};

class CORE_API UIntProperty : public UProperty
{
public:
	UIntProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags);
	const TCHAR* GetTypeName() const override { return TEXT("Int"); }
	UBOOL ImportText(const TCHAR* Text, UObject* Object) const override;
	FString ExportText(const UObject* Object) const override;
	UBOOL ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const override;
};

class CORE_API UFloatProperty : public UProperty
{
public:
	UFloatProperty(UClass* InClass, const TCHAR* InName, INT InOffset, const TCHAR* InCategory, DWORD InPropertyFlags);
	const TCHAR* GetTypeName() const override { return TEXT("Float"); }
	UBOOL ImportText(const TCHAR* Text, UObject* Object) const override;
	FString ExportText(const UObject* Object) const override;
	UBOOL ImportConfig(FConfigCache* Config, const TCHAR* Section, UObject* Object, const TCHAR* Filename) const override;
};

/*-----------------------------------------------------------------------------
	USubsystem.
-----------------------------------------------------------------------------*/

class CORE_API USubsystem : public UObject
{
public:
	virtual void Tick(FLOAT /*DeltaTime*/) {}
	static UClass* StaticClass();
};
