/*=============================================================================
	CoreLocalize.cpp: localised texts from <Package>.int files.
=============================================================================*/

#include "Core.h"
#include "CorePrivate.h"

#include <stdio.h>

#include <string>
#include <vector>

namespace
{
// Looks up translated texts by section and key, reading each package's .int file on first request
// and keeping its entries in a shared list until appFlushLocalized clears it. Localize asks
// LoadPackage for the entries, searches them, and returns either the value or a visible
// placeholder. LocalizeError is the same lookup fixed to the "Errors" section.
struct FLocalizedPackage
{
	FString Package;
	UBOOL Found;
	TArray<FIniEntry> Entries;
};

std::vector<FLocalizedPackage>& Packages()
{
	static std::vector<FLocalizedPackage> List;
	return List;
}

UBOOL ReadText(const FString& Path, std::string& Out)
{
	FILE* File = fopen(appToAnsi(*Path), "rb");
	if (!File)
		return 0;
	char Buffer[16384];
	size_t Count;
	while ((Count = fread(Buffer, 1, sizeof(Buffer), File)) > 0)
		Out.append(Buffer, Count);
	fclose(File);
	// Cuts the text at the first embedded zero, since the parser takes a zero-terminated string.
	Out = std::string(Out.c_str());
	return 1;
}

// A package whose file is missing is cached too, with no entries, so the disk is not searched
// again until a flush. The reference returned is good only until another package is added, as the
// vector may then move its elements.
FLocalizedPackage& LoadPackage(const TCHAR* Package)
{
	for (FLocalizedPackage& P : Packages())
		if (P.Package == Package)
			return P;
	Packages().emplace_back();
	FLocalizedPackage& P = Packages().back();
	P.Package = Package;
	P.Found = 0;
	// The folder of the executable first, then the working folder.
	FString Candidates[2] = { FString(appBaseDir()) + Package + TEXT(".int"), FString(Package) + TEXT(".int") };
	for (const FString& Path : Candidates)
	{
		std::string Text;
		if (ReadText(Path, Text))
		{
			appParseIni(Text.c_str(), *Path, P.Entries);
			P.Found = 1;
			// The first file that opens is used alone; the two folders are not merged.
			break;
		}
	}
	return P;
}
} // namespace

const TCHAR* Localize(const TCHAR* Section, const TCHAR* Key, const TCHAR* Package)
{
	static FString Results[16];
	static INT Next = 0;
	// Results rotate through 16 strings, so a returned pointer holds its text for the next 15
	// calls and is overwritten by the 16th.
	FString& Result = Results[Next++ % ARRAY_COUNT(Results)];

	FLocalizedPackage& P = LoadPackage(Package);
	// Searching backwards lets a later line override an earlier one; empty values are passed over.
	for (INT i = P.Entries.Num() - 1; i >= 0; i--)
	{
		const FIniEntry& E = P.Entries(i);
		if (E.Section == Section && E.Key == Key && E.Value.Len())
		{
			Result = E.Value;
			return *Result;
		}
	}
	Result = FString::Printf(TEXT("<%s.%s.%s?>"), Package, Section, Key);
	return *Result;
}

const TCHAR* LocalizeError(const TCHAR* Key, const TCHAR* Package)
{
	return Localize(TEXT("Errors"), Key, Package);
}

void appFlushLocalized()
{
	Packages().clear();
}
