/*=============================================================================
	TestBadPackage.cpp: a module with a class record but no GPackage export.
=============================================================================*/

#include "Core.h"

// Builds one exported UClass record for package KvBadPkg, whose constructor callback places a
// UOrphan in memory the caller supplies. The package name is written as a literal because there is
// no GPackage here to share.
class UOrphan : public UObject
{
public:
	static void InternalConstructor(void* X) { new (X) UOrphan(); }
};

extern "C" __attribute__((visibility("default"))) UClass autoclassUOrphan;
UClass autoclassUOrphan(
	TEXT("Orphan"), TEXT("KvBadPkg"), TEXT("System"), UObject::StaticClass(), UObject::StaticClass(),
	FGuid(), 0, 0, sizeof(UOrphan), &UOrphan::InternalConstructor, nullptr);
