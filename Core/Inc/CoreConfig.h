/*=============================================================================
	CoreConfig.h: the configuration cache GConfig.

	Configurations are ini files read with libinih. Filename NULL (or
	"System") names the System configuration: System.ini in the working
	folder, or the file given with -ini=FILE. Other names are ini files
	loaded on first use. Section and key names ignore case. A malformed
	line, or a value that does not fit the type a reader asks for, is
	reported in the log as "FILE:LINE: ..." and otherwise ignored.
=============================================================================*/
#pragma once

#include "CoreTypes.h"
#include "CoreTemplates.h"

class CORE_API FConfigCache
{
public:
	virtual ~FConfigCache() {}

	// Each getter returns whether the key exists with a value of its type;
	// Value is left alone otherwise.
	virtual UBOOL GetInt(const TCHAR* Section, const TCHAR* Key, INT& Value, const TCHAR* Filename = nullptr) = 0;
	virtual UBOOL GetBool(const TCHAR* Section, const TCHAR* Key, UBOOL& Value, const TCHAR* Filename = nullptr) = 0;
	virtual UBOOL GetFloat(const TCHAR* Section, const TCHAR* Key, FLOAT& Value, const TCHAR* Filename = nullptr) = 0;
	virtual UBOOL GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const TCHAR* Filename = nullptr) = 0;
	// Sets a value in memory only (the file is never written).
	virtual void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const TCHAR* Filename = nullptr) = 0;
	virtual UBOOL RemoveKey(const TCHAR* Section, const TCHAR* Key, const TCHAR* Filename = nullptr) = 0;
	// Keys of a section in file order.
	virtual TArray<FString> GetKeys(const TCHAR* Section, const TCHAR* Filename = nullptr) = 0;

	// Replaces a configuration with the contents of a file or of a text
	// (Name is what messages call it). Returns false when the file cannot be read.
	virtual UBOOL LoadFile(const TCHAR* Path, const TCHAR* Filename = nullptr) = 0;
	virtual void LoadText(const TCHAR* Text, const TCHAR* Name, const TCHAR* Filename = nullptr) = 0;
	// Forgets every configuration (they are read again on next use).
	virtual void Empty() = 0;
	// The path of the System configuration.
	virtual const TCHAR* GetSystemPath() = 0;
	virtual void SetSystemPath(const TCHAR* Path) = 0;
};

CORE_API extern FConfigCache* GConfig;

// Value parsing shared by the configuration and the property objects:
// true when the whole text is a value of the type.
CORE_API UBOOL appParseIntValue(const TCHAR* Text, INT& Value);
CORE_API UBOOL appParseBoolValue(const TCHAR* Text, UBOOL& Value);   // True/False/1/0, any case
CORE_API UBOOL appParseFloatValue(const TCHAR* Text, FLOAT& Value);
