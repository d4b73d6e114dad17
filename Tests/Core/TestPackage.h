/*=============================================================================
	TestPackage.h: the class of the test package module KvTestPkg.
=============================================================================*/
#pragma once

#include "Core.h"

// Registered like the render device: booleans as single bits counting back
// along each run, ints and floats with their defaults.
class UTestDevice : public USubsystem
{
public:
	UTestDevice();
	~UTestDevice();
	void StaticConstructor();
	static void InternalConstructor(void* X);

	FLOAT Scale;
	UBOOL UseFoo;      // true, bit 2
	UBOOL UseBar;      // false, bit 1
	UBOOL UseBaz;      // true, bit 0
	INT   Level;       // 100
	INT   Limit;       // -1
	UBOOL Lonely;      // false, bit 0
	INT   Extra;       // not a property: the static constructor writes 77

	TArray<INT>* Owned; // built by the instance constructor
};

extern "C" int GTestDeviceStaticConstructions;
extern "C" int GTestDeviceLiveObjects;
