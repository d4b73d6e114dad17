/*=============================================================================
	CoreConfig.cpp: the configuration cache over libinih.

	libinih parses; it reads through our line reader, which counts lines and
	checks each one's shape first. A malformed line is reported with its file
	and line and handed on as a blank line, so every bad line is reported
	(libinih itself only returns the first) and none reaches the handler.
	Values are typed when read: a value that does not fit is reported with
	the line it came from and ignored.
=============================================================================*/

#include "Core.h"
#include "CorePrivate.h"

#ifndef KV_OWN_INI_READER
#include <ini.h>
#endif
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <string>
#include <vector>

/*-----------------------------------------------------------------------------
	Value parsing.
-----------------------------------------------------------------------------*/

UBOOL appParseIntValue(const TCHAR* Text, INT& Value)
{
	FString T = FString(Text).Trim();
	if (!T.Len())
		return 0;
	const TCHAR* S = *T;
	TCHAR* End = nullptr;
	errno = 0;
	long long V;
	if ((S[0] == '0' && (S[1] == 'x' || S[1] == 'X')))
		V = (long long)wcstoull(S + 2, &End, 16);
	else
		V = wcstoll(S, &End, 10);
	if (End == S || *End || errno == ERANGE || V < -2147483648LL || V > 4294967295LL)
		return 0;
	Value = (INT)V;
	return 1;
}

UBOOL appParseBoolValue(const TCHAR* Text, UBOOL& Value)
{
	FString T = FString(Text).Trim();
	if (T == TEXT("True") || T.Compare(FString(TEXT("1"))) == 0)
		Value = 1;
	else if (T == TEXT("False") || T.Compare(FString(TEXT("0"))) == 0)
		Value = 0;
	else
		return 0;
	return 1;
}

UBOOL appParseFloatValue(const TCHAR* Text, FLOAT& Value)
{
	FString T = FString(Text).Trim();
	if (!T.Len())
		return 0;
	TCHAR* End = nullptr;
	double V = wcstod(*T, &End);
	if (End == *T || *End)
		return 0;
	Value = (FLOAT)V;
	return 1;
}

/*-----------------------------------------------------------------------------
	Parsing ini text.
-----------------------------------------------------------------------------*/

#ifdef KV_OWN_INI_READER
// Where libinih is not available (Debian has no Windows build of it): a reader
// with libinih's interface and its rules as built here: whole-line comments
// start with ';' or '#', an inline comment is a ';' after white space,
// "[Section]", "Key=Value" or "Key: Value" with the white space around key
// and value removed, no continuation lines. Returns the first bad line or 0.
typedef char* (*ini_reader)(char* Str, int Num, void* Stream);
typedef int (*ini_handler)(void* User, const char* Section, const char* Name, const char* Value);
static bool ini_allow_multiline = false;

namespace
{
enum { INI_MAX_LINE = 200 };

char* IniStrip(char* S)
{
	while (*S && isspace((unsigned char)*S))
		S++;
	char* End = S + strlen(S);
	while (End > S && isspace((unsigned char)End[-1]))
		*--End = 0;
	return S;
}

// The first of Chars (any of them; none: only a comment) or an inline comment, or the end.
char* IniFind(char* S, const char* Chars)
{
	bool WasSpace = false;
	while (*S && (!Chars || !strchr(Chars, *S)) && !(WasSpace && *S == ';'))
	{
		WasSpace = isspace((unsigned char)*S) != 0;
		S++;
	}
	return S;
}
} // namespace

static int ini_parse_stream(ini_reader Reader, void* Stream, ini_handler Handler, void* User)
{
	char Line[INI_MAX_LINE];
	char Section[INI_MAX_LINE] = "";
	int LineNumber = 0, Error = 0;
	while (Reader(Line, sizeof(Line), Stream))
	{
		LineNumber++;
		char* Start = Line;
		if (LineNumber == 1 && (unsigned char)Start[0] == 0xEF && (unsigned char)Start[1] == 0xBB && (unsigned char)Start[2] == 0xBF)
			Start += 3;
		Start = IniStrip(Start);
		if (!*Start || *Start == ';' || *Start == '#')
			continue;
		if (*Start == '[')
		{
			char* End = IniFind(Start + 1, "]");
			if (*End == ']')
			{
				*End = 0;
				strcpy(Section, Start + 1);
			}
			else if (!Error)
				Error = LineNumber;
			continue;
		}
		char* End = IniFind(Start, "=:");
		if (*End != '=' && *End != ':')
		{
			if (!Error)
				Error = LineNumber;
			continue;
		}
		*End = 0;
		char* Name = IniStrip(Start);
		char* Value = End + 1;
		*IniFind(Value, nullptr) = 0;
		Value = IniStrip(Value);
		if (!Handler(User, Section, Name, Value) && !Error)
			Error = LineNumber;
	}
	return Error;
}
#endif

namespace
{
struct FIniReader
{
	const ANSICHAR* Pos;
	INT Line;
	const TCHAR* Name;
	TArray<FIniEntry>* Out;
};

void ReportLine(const TCHAR* Name, INT Line, const TCHAR* What, const std::string& Text)
{
	GLog->Logf(NAME_Warning, TEXT("%s:%i: %s: '%s'; ignored"), Name, Line, What, appFromAnsi(Text.c_str()));
}

// Whether a line is blank, a comment, a [section] or a key=value / key:value pair.
const TCHAR* CheckLine(const std::string& Raw)
{
	size_t Start = Raw.find_first_not_of(" \t\r");
	if (Start == std::string::npos)
		return nullptr;
	std::string L = Raw.substr(Start);
	while (!L.empty() && (L.back() == ' ' || L.back() == '\t' || L.back() == '\r'))
		L.pop_back();
	if (L[0] == ';' || L[0] == '#')
		return nullptr;
	if (L[0] == '[')
	{
		size_t Close = L.find(']');
		if (Close == std::string::npos || Close == 1)
			return TEXT("malformed section header");
		return nullptr;
	}
	size_t Sep = L.find_first_of("=:");
	if (Sep == std::string::npos)
		return TEXT("malformed line (no '=')");
	if (L.find_first_not_of(" \t", 0) == Sep)
		return TEXT("malformed line (no key)");
	return nullptr;
}

char* ReadLine(char* Str, int Num, void* Stream)
{
	FIniReader& R = *(FIniReader*)Stream;
	if (!*R.Pos)
		return nullptr;
	const ANSICHAR* Eol = strchr(R.Pos, '\n');
	size_t Length = Eol ? (size_t)(Eol - R.Pos) : strlen(R.Pos);
	std::string Raw(R.Pos, Length);
	R.Pos += Length + (Eol ? 1 : 0);
	R.Line++;

	const TCHAR* Problem = CheckLine(Raw);
	if (!Problem && (int)Length + 2 > Num)
		Problem = TEXT("line too long");
	if (Problem)
	{
		ReportLine(R.Name, R.Line, Problem, Raw);
		Raw.clear();
	}
	memcpy(Str, Raw.c_str(), Raw.size());
	Str[Raw.size()] = '\n';
	Str[Raw.size() + 1] = 0;
	return Str;
}

int Handle(void* User, const char* Section, const char* Key, const char* Value)
{
	FIniReader& R = *(FIniReader*)User;
	FIniEntry Entry;
	Entry.Section = appFromAnsi(Section);
	Entry.Key = appFromAnsi(Key);
	Entry.Value = appFromAnsi(Value ? Value : "");
	Entry.Line = R.Line;
	R.Out->AddItem(Entry);
	return 1;
}
} // namespace

void appParseIni(const ANSICHAR* Text, const TCHAR* Name, TArray<FIniEntry>& Out)
{
	// One line is one entry: no continuation lines.
	ini_allow_multiline = false;
	FIniReader Reader{ Text, 0, Name, &Out };
	int Result = ini_parse_stream(ReadLine, &Reader, Handle, &Reader);
	if (Result > 0 && Result <= Reader.Line)
	{
		// A line the shape check passed but the parser refused.
		GLog->Logf(NAME_Warning, TEXT("%s:%i: malformed line; ignored"), Name, Result);
	}
}

/*-----------------------------------------------------------------------------
	FConfigCacheIni.
-----------------------------------------------------------------------------*/

namespace
{
struct FConfigFile
{
	FString Key;        // the name callers use ("" for the System configuration)
	FString Path;       // the file it is read from
	FString Name;       // what messages call it
	UBOOL Loaded = 0;
	TArray<FIniEntry> Entries;
};

UBOOL ReadWholeFile(const TCHAR* Path, std::string& Out)
{
	FILE* File = fopen(appToAnsi(Path), "rb");
	if (!File)
		return 0;
	char Buffer[65536];
	size_t Count;
	Out.clear();
	while ((Count = fread(Buffer, 1, sizeof(Buffer), File)) > 0)
		Out.append(Buffer, Count);
	fclose(File);
	// A file is text: stop at an embedded zero.
	Out = std::string(Out.c_str());
	return 1;
}

class FConfigCacheIni : public FConfigCache
{
public:
	UBOOL GetInt(const TCHAR* Section, const TCHAR* Key, INT& Value, const TCHAR* Filename) override
	{
		FConfigFile* File;
		const FIniEntry* Entry = Find(Section, Key, Filename, File);
		if (!Entry)
			return 0;
		INT V;
		if (!appParseIntValue(*Entry->Value, V))
			return BadValue(*File, *Entry, TEXT("an integer"));
		Value = V;
		return 1;
	}
	UBOOL GetBool(const TCHAR* Section, const TCHAR* Key, UBOOL& Value, const TCHAR* Filename) override
	{
		FConfigFile* File;
		const FIniEntry* Entry = Find(Section, Key, Filename, File);
		if (!Entry)
			return 0;
		UBOOL V;
		if (!appParseBoolValue(*Entry->Value, V))
			return BadValue(*File, *Entry, TEXT("a boolean (True, False, 1 or 0)"));
		Value = V;
		return 1;
	}
	UBOOL GetFloat(const TCHAR* Section, const TCHAR* Key, FLOAT& Value, const TCHAR* Filename) override
	{
		FConfigFile* File;
		const FIniEntry* Entry = Find(Section, Key, Filename, File);
		if (!Entry)
			return 0;
		FLOAT V;
		if (!appParseFloatValue(*Entry->Value, V))
			return BadValue(*File, *Entry, TEXT("a number"));
		Value = V;
		return 1;
	}
	UBOOL GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const TCHAR* Filename) override
	{
		FConfigFile* File;
		const FIniEntry* Entry = Find(Section, Key, Filename, File);
		if (!Entry)
			return 0;
		FString V = Entry->Value.Trim();
		if (V.Len() >= 2 && V[0] == '"' && V[V.Len() - 1] == '"')
			V = V.Mid(1, V.Len() - 2);
		Value = V;
		return 1;
	}
	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const TCHAR* Filename) override
	{
		FConfigFile& File = GetFile(Filename);
		for (INT i = File.Entries.Num() - 1; i >= 0; i--)
		{
			FIniEntry& E = File.Entries(i);
			if (E.Section == Section && E.Key == Key)
			{
				E.Value = Value;
				E.Line = 0;
				return;
			}
		}
		FIniEntry Entry;
		Entry.Section = Section;
		Entry.Key = Key;
		Entry.Value = Value;
		Entry.Line = 0;
		File.Entries.AddItem(Entry);
	}
	UBOOL RemoveKey(const TCHAR* Section, const TCHAR* Key, const TCHAR* Filename) override
	{
		FConfigFile& File = GetFile(Filename);
		UBOOL Removed = 0;
		for (INT i = File.Entries.Num() - 1; i >= 0; i--)
			if (File.Entries(i).Section == Section && File.Entries(i).Key == Key)
			{
				File.Entries.Remove(i);
				Removed = 1;
			}
		return Removed;
	}
	TArray<FString> GetKeys(const TCHAR* Section, const TCHAR* Filename) override
	{
		FConfigFile& File = GetFile(Filename);
		TArray<FString> Keys;
		for (const FIniEntry& E : File.Entries)
			if (E.Section == Section)
				Keys.AddUniqueItem(E.Key);
		return Keys;
	}
	UBOOL LoadFile(const TCHAR* Path, const TCHAR* Filename) override
	{
		FConfigFile& File = GetFile(Filename, 0);
		File.Path = Path;
		File.Name = Path;
		File.Loaded = 1;
		File.Entries.Empty();
		std::string Text;
		if (!ReadWholeFile(Path, Text))
			return 0;
		appParseIni(Text.c_str(), Path, File.Entries);
		return 1;
	}
	void LoadText(const TCHAR* Text, const TCHAR* Name, const TCHAR* Filename) override
	{
		FConfigFile& File = GetFile(Filename, 0);
		File.Name = Name;
		File.Loaded = 1;
		File.Entries.Empty();
		appParseIni(appToAnsi(Text), Name, File.Entries);
	}
	void Empty() override
	{
		Files.clear();
	}
	const TCHAR* GetSystemPath() override { return *SystemPath; }
	void SetSystemPath(const TCHAR* Path) override
	{
		SystemPath = Path && *Path ? Path : TEXT("System.ini");
		for (size_t i = 0; i < Files.size(); i++)
			if (!Files[i].Key.Len())
			{
				Files.erase(Files.begin() + i);
				break;
			}
	}

private:
	std::vector<FConfigFile> Files;
	FString SystemPath = TEXT("System.ini");

	static FString FileKey(const TCHAR* Filename)
	{
		if (!Filename || !*Filename || appStricmp(Filename, TEXT("System")) == 0)
			return FString();
		return FString(Filename);
	}

	FConfigFile& GetFile(const TCHAR* Filename, UBOOL Load = 1)
	{
		FString Key = FileKey(Filename);
		FConfigFile* File = nullptr;
		for (FConfigFile& F : Files)
			if (F.Key == Key)
				File = &F;
		if (!File)
		{
			Files.emplace_back();
			File = &Files.back();
			File->Key = Key;
			if (!Key.Len())
				File->Path = SystemPath;
			else
				File->Path = Key.InStr(TEXT(".")) == INDEX_NONE ? Key + TEXT(".ini") : Key;
			File->Name = File->Path;
		}
		if (Load && !File->Loaded)
		{
			File->Loaded = 1;
			std::string Text;
			if (ReadWholeFile(*File->Path, Text))
				appParseIni(Text.c_str(), *File->Name, File->Entries);
			else
				GLog->Logf(NAME_Init, TEXT("Configuration %s not found; using defaults"), *File->Path);
		}
		return *File;
	}

	// The last entry for the key wins, as later lines override earlier ones.
	const FIniEntry* Find(const TCHAR* Section, const TCHAR* Key, const TCHAR* Filename, FConfigFile*& File)
	{
		File = &GetFile(Filename);
		for (INT i = File->Entries.Num() - 1; i >= 0; i--)
		{
			const FIniEntry& E = File->Entries(i);
			if (E.Section == Section && E.Key == Key)
				return &E;
		}
		return nullptr;
	}

	static UBOOL BadValue(const FConfigFile& File, const FIniEntry& Entry, const TCHAR* Expected)
	{
		if (Entry.Line > 0)
			GLog->Logf(NAME_Warning, TEXT("%s:%i: value '%s' of %s in [%s] is not %s; ignored"),
				*File.Name, Entry.Line, *Entry.Value, *Entry.Key, *Entry.Section, Expected);
		else
			GLog->Logf(NAME_Warning, TEXT("%s: value '%s' of %s in [%s] (set in memory) is not %s; ignored"),
				*File.Name, *Entry.Value, *Entry.Key, *Entry.Section, Expected);
		return 0;
	}
};
} // namespace

static FConfigCacheIni& ConfigInstance()
{
	static FConfigCacheIni Instance;
	return Instance;
}

FConfigCache* GConfig = &ConfigInstance();
