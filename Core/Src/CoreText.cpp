/*=============================================================================
	CoreText.cpp: wide text, formatting, FString, parsing, math.
=============================================================================*/

#include "Core.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

/*-----------------------------------------------------------------------------
	Text.
-----------------------------------------------------------------------------*/

INT appStrlen(const TCHAR* S) { return (INT)wcslen(S); }
TCHAR* appStrcpy(TCHAR* Dest, const TCHAR* Src) { return wcscpy(Dest, Src); }
TCHAR* appStrcat(TCHAR* Dest, const TCHAR* Src) { return wcscat(Dest, Src); }
INT appStrcmp(const TCHAR* A, const TCHAR* B) { return wcscmp(A, B); }
const TCHAR* appStrstr(const TCHAR* Str, const TCHAR* Find) { return wcsstr(Str, Find); }
TCHAR appToUpper(TCHAR C) { return (TCHAR)towupper(C); }

// MaxLen counts the terminator, so at most MaxLen - 1 characters are copied and Dest always ends
// in 0; "Hello" with MaxLen 4 gives "Hel". Unlike wcsncpy, the rest of Dest is left unpadded.
TCHAR* appStrncpy(TCHAR* Dest, const TCHAR* Src, INT MaxLen)
{
	check(MaxLen > 0);
	INT i = 0;
	for (; i < MaxLen - 1 && Src[i]; i++)
		Dest[i] = Src[i];
	Dest[i] = 0;
	return Dest;
}

INT appStricmp(const TCHAR* A, const TCHAR* B)
{
	for (;; A++, B++)
	{
		TCHAR CA = appToUpper(*A), CB = appToUpper(*B);
		// If one string ends first, its 0 differs from the other's character, so the !CA test is
		// needed only to stop at a common end. "ab" against "ABC" returns 0 - 'C', which is
		// negative.
		if (CA != CB || !CA)
			return (INT)CA - (INT)CB;
	}
}

// Compares at most Count characters but also stops at a terminator, so neither string is read past
// its end. A Count of 0 compares equal.
INT appStrnicmp(const TCHAR* A, const TCHAR* B, INT Count)
{
	for (INT i = 0; i < Count; i++)
	{
		TCHAR CA = appToUpper(A[i]), CB = appToUpper(B[i]);
		if (CA != CB || !CA)
			return (INT)CA - (INT)CB;
	}
	return 0;
}

const TCHAR* appStrfind(const TCHAR* Str, const TCHAR* Find)
{
	INT Length = appStrlen(Find);
	if (!Length)
		return Str;
	for (; *Str; Str++)
		if (appStrnicmp(Str, Find, Length) == 0)
			return Str;
	return nullptr;
}

INT appAtoi(const TCHAR* S) { return (INT)wcstol(S, nullptr, 10); }
FLOAT appAtof(const TCHAR* S) { return (FLOAT)wcstod(S, nullptr); }

/*-----------------------------------------------------------------------------
	Formatting.

	The engine's format strings are wide and its %s takes wide text, %c a
	wide character, %S narrow text and %C a narrow character. The C
	libraries' wide printfs disagree on the bare letters (glibc reads %s as
	narrow and %S as wide, Microsoft's runtime the other way round), so each
	format is translated first into the forms both read alike: %s -> %ls,
	%c -> %lc, and %S, %C -> %s, %c on glibc or %hs, %hc (narrow in either
	of the runtime's modes) on Windows.
-----------------------------------------------------------------------------*/

#ifdef _WIN32
static const TCHAR NarrowMarker[] = TEXT("h");
#else
static const TCHAR NarrowMarker[] = TEXT("");
#endif

static void TranslateFormat(const TCHAR* Fmt, TArray<TCHAR>& Out)
{
	Out.Empty(appStrlen(Fmt) + 16);
	for (const TCHAR* P = Fmt; *P; )
	{
		if (*P != '%')
		{
			Out.AddItem(*P++);
			continue;
		}
		Out.AddItem(*P++);
		// "%%" is copied as a pair; otherwise its second percent sign would be taken for the start
		// of a new conversion.
		if (*P == '%')
		{
			Out.AddItem(*P++);
			continue;
		}
		// Flags, width, precision.
		while (*P && wcschr(L"-+ #0123456789.*", *P))
			Out.AddItem(*P++);
		// Length modifiers; an explicit 'l' before s/c is kept as it is.
		UBOOL Long = 0;
		while (*P && wcschr(L"hlLqjzt", *P))
		{
			if (*P == 'l')
				Long = 1;
			Out.AddItem(*P++);
		}
		if (*P == 's' || *P == 'c')
		{
			if (!Long)
				Out.AddItem('l');
			Out.AddItem(*P++);
		}
		else if (*P == 'S' || *P == 'C')
		{
			for (const TCHAR* M = NarrowMarker; *M; M++)
				Out.AddItem(*M);
			Out.AddItem(*P == 'S' ? 's' : 'c');
			P++;
		}
		else if (*P)
			Out.AddItem(*P++);
	}
	// Out is a plain array, so the terminator that vswprintf expects has to be added by hand.
	Out.AddItem(0);
}

FString appFormatV(const TCHAR* Fmt, va_list Args)
{
	TArray<TCHAR> Translated;
	TranslateFormat(Fmt, Translated);

	// Most texts fit on the stack; longer ones retry with a growing buffer.
	TCHAR Stack[1024];
	va_list Copy;
	// vswprintf uses up the va_list it is given. Each attempt therefore works on a fresh copy, and
	// the retries below start again at the first argument.
	va_copy(Copy, Args);
	// When the buffer is too small, vswprintf returns a negative value instead of the length
	// needed, so the retries can only guess larger sizes.
	INT Count = vswprintf(Stack, ARRAY_COUNT(Stack), Translated.GetData(), Copy);
	va_end(Copy);
	if (Count >= 0 && Count < ARRAY_COUNT(Stack) - 1)
		return FString(Stack, Count);

	// Tries 4096, 16384 and so on, up to 16777216 characters. A conversion error also returns a
	// negative count, so it runs through every size before the error text is returned.
	for (INT Size = 4 * ARRAY_COUNT(Stack); Size <= (1 << 24); Size *= 4)
	{
		TCHAR* Buffer = (TCHAR*)appMalloc(Size * sizeof(TCHAR), TEXT("Format"));
		va_copy(Copy, Args);
		Count = vswprintf(Buffer, Size, Translated.GetData(), Copy);
		va_end(Copy);
		if (Count >= 0 && Count < Size - 1)
		{
			FString Result(Buffer, Count);
			appFree(Buffer);
			return Result;
		}
		appFree(Buffer);
	}
	return FString(TEXT("<format error>"));
}

// The text is built in a temporary string before Dest is written, so Dest may itself be one of the
// arguments. Dest must have room for the whole result and its terminator.
INT appSprintf(TCHAR* Dest, const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Result = appFormatV(Fmt, Args);
	va_end(Args);
	appStrcpy(Dest, *Result);
	return Result.Len();
}

/*-----------------------------------------------------------------------------
	ANSI conversion: byte values map to the first 256 code points; wider
	characters become '?'. Results live in rotating buffers.
-----------------------------------------------------------------------------*/

enum { CONVERT_BUFFERS = 32 };

// The returned pointer holds for the next 31 calls; the 32nd reuses its buffer. Callers that keep
// the text longer must copy it. NULL gives NULL.
const TCHAR* appFromAnsi(const ANSICHAR* Str)
{
	static std::basic_string<TCHAR> Buffers[CONVERT_BUFFERS];
	static INT Next = 0;
	if (!Str)
		return nullptr;
	std::basic_string<TCHAR>& Out = Buffers[Next++ % CONVERT_BUFFERS];
	Out.clear();
	// The cast through BYTE keeps characters above 127 positive where char is signed: byte 0xE9
	// becomes 233, not a negative value.
	for (; *Str; Str++)
		Out.push_back((TCHAR)(BYTE)*Str);
	return Out.c_str();
}

const ANSICHAR* appToAnsi(const TCHAR* Str)
{
	static std::string Buffers[CONVERT_BUFFERS];
	static INT Next = 0;
	if (!Str)
		return nullptr;
	std::string& Out = Buffers[Next++ % CONVERT_BUFFERS];
	Out.clear();
	// The cast to DWORD makes a negative wide character a large number, so it fails the range test
	// and becomes '?' too.
	for (; *Str; Str++)
		Out.push_back((DWORD)*Str < 256 ? (ANSICHAR)*Str : '?');
	return Out.c_str();
}

/*-----------------------------------------------------------------------------
	FString.
-----------------------------------------------------------------------------*/

FString::FString(const TCHAR* In)
{
	if (In && *In)
		AppendChars(In, appStrlen(In));
}

FString::FString(const TCHAR* In, INT Count)
{
	if (In && Count > 0)
		AppendChars(In, Count);
}

FString& FString::operator=(const TCHAR* Other)
{
	// Other may point into this string, as in S = *S + 3. Emptying Data first would destroy the
	// source, so the text is copied out and then moved in.
	if (Data.Num() && Other >= Data.GetData() && Other < Data.GetData() + Data.Num())
	{
		FString Copy(Other);
		return *this = std::move(Copy);
	}
	Data.Empty();
	if (Other && *Other)
		AppendChars(Other, appStrlen(Other));
	return *this;
}

// Keeps the rule the class relies on: Data is either empty or holds the text plus exactly one
// terminator. Appending "cd" to "ab" drops the old terminator (3 items to 2), then adds 3, giving
// 5. Str needs no terminator, since Count alone sets the length.
FString& FString::AppendChars(const TCHAR* Str, INT Count)
{
	if (Count <= 0)
		return *this;
	TArray<TCHAR> Copy; // Str may point into this string
	if (Data.Num() && Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		Copy.Add(Count);
		memcpy(Copy.GetData(), Str, Count * sizeof(TCHAR));
		Str = Copy.GetData();
	}
	if (Data.Num())
		Data.Remove(Data.Num() - 1); // the terminator
	INT Index = Data.Add(Count + 1);
	memcpy(&Data(Index), Str, Count * sizeof(TCHAR));
	Data(Index + Count) = 0;
	return *this;
}

FString& FString::operator+=(const TCHAR* Str)
{
	return Str ? AppendChars(Str, appStrlen(Str)) : *this;
}

FString& FString::operator+=(TCHAR Ch)
{
	// A zero character is ignored, because storing it would put a terminator inside the text.
	return Ch ? AppendChars(&Ch, 1) : *this;
}

FString FString::Printf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Result = appFormatV(Fmt, Args);
	va_end(Args);
	return Result;
}

FString FString::Chr(TCHAR Ch)
{
	return FString(&Ch, Ch ? 1 : 0);
}

// Equality ignores case and treats NULL as an empty string. operator< ignores case as well, which
// keeps the two consistent for sorting and lookup.
UBOOL FString::operator==(const TCHAR* Other) const { return appStricmp(**this, Other ? Other : TEXT("")) == 0; }
UBOOL FString::operator<(const FString& Other) const { return appStricmp(**this, *Other) < 0; }
// Unlike the operators above, this is case-sensitive: "Foo" == "foo" holds, yet Compare returns
// nonzero.
INT FString::Compare(const FString& Other) const { return appStrcmp(**this, *Other); }

FString FString::Left(INT Count) const { return FString(**this, Clamp(Count, 0, Len())); }
FString FString::LeftChop(INT Count) const { return FString(**this, Clamp(Len() - Count, 0, Len())); }
FString FString::Right(INT Count) const
{
	Count = Clamp(Count, 0, Len());
	return FString(**this + Len() - Count, Count);
}
FString FString::Mid(INT Start, INT Count) const
{
	Start = Clamp(Start, 0, Len());
	// Count is compared with the remaining length before anything is added to Start, so a huge
	// Count cannot overflow. For "Hello", Mid(3, 100) has 2 characters left, so End is 5 and the
	// result is "lo".
	INT End = Count > Len() - Start ? Len() : Start + Clamp(Count, 0, Len() - Start);
	return FString(**this + Start, End - Start);
}

INT FString::InStr(const TCHAR* SubStr, UBOOL Right) const
{
	INT SubLen = appStrlen(SubStr);
	if (!Right)
	{
		const TCHAR* Found = appStrstr(**this, SubStr);
		return Found ? (INT)(Found - **this) : INDEX_NONE;
	}
	// Starts at the last place where SubStr still fits. If SubStr is longer than the text, i
	// starts negative and the loop is skipped. Searching "a.b.c" for "." gives 3 here and 1 from
	// the left.
	for (INT i = Len() - SubLen; i >= 0; i--)
		if (wcsncmp(**this + i, SubStr, SubLen) == 0)
			return i;
	return INDEX_NONE;
}

// Cuts at the first match, or at the last if Right is set, and drops the separator: "Key=Value" at
// "=" has Index 3, giving "Key" and "Value". Without a match neither output is touched, and either
// may be NULL.
UBOOL FString::Split(const FString& InS, FString* LeftS, FString* RightS, UBOOL Right) const
{
	INT Index = InStr(InS, Right);
	if (Index == INDEX_NONE)
		return 0;
	if (LeftS)  *LeftS = Left(Index);
	if (RightS) *RightS = Mid(Index + InS.Len());
	return 1;
}

FString FString::Caps() const
{
	FString R(*this);
	for (INT i = 0; i < R.Len(); i++) R.Data(i) = (TCHAR)towupper(R.Data(i));
	return R;
}

FString FString::Locs() const
{
	FString R(*this);
	for (INT i = 0; i < R.Len(); i++) R.Data(i) = (TCHAR)towlower(R.Data(i));
	return R;
}

FString FString::Trim() const
{
	INT Start = 0, End = Len();
	while (Start < End && iswspace((*this)[Start])) Start++;
	while (End > Start && iswspace((*this)[End - 1])) End--;
	// For text that is all blanks, Start has already reached End, so the result is empty.
	return Mid(Start, End - Start);
}

/*-----------------------------------------------------------------------------
	Parsing.
-----------------------------------------------------------------------------*/

static UBOOL IsWordChar(TCHAR C) { return iswalnum(C) || C == '_'; }

// Matches a whole word without regard to case: "Set" does not match "Settings". *Stream moves past
// the word and the blanks after it only on success, so a caller can try one command after another
// on the same text.
UBOOL ParseCommand(const TCHAR** Stream, const TCHAR* Match)
{
	const TCHAR* S = *Stream;
	while (*S == ' ' || *S == '\t')
		S++;
	INT Length = appStrlen(Match);
	if (appStrnicmp(S, Match, Length) == 0 && !IsWordChar(S[Length]))
	{
		S += Length;
		while (*S == ' ' || *S == '\t')
			S++;
		*Stream = S;
		return 1;
	}
	return 0;
}

// The text after Match in Stream, or NULL. Match must start the stream or follow a non-word character.
static const TCHAR* FindValue(const TCHAR* Stream, const TCHAR* Match)
{
	if (!Stream || !Match)
		return nullptr;
	INT Length = appStrlen(Match);
	// A hit inside a longer word is skipped and the search resumes one character on. With Match
	// "X=", "MAX=5 X=3" rejects the hit after 'A' and returns the text at "3".
	for (const TCHAR* S = Stream; (S = appStrfind(S, Match)) != nullptr; S++)
		if (S == Stream || !IsWordChar(S[-1]))
			return S + Length;
	return nullptr;
}

// A quoted value runs to the closing quote and may hold blanks and commas; a bare one ends at a
// blank, comma, closing bracket or line end. A value too long for MaxLen is cut short and still
// returns 1, as does an empty one.
UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, TCHAR* Value, INT MaxLen)
{
	const TCHAR* Found = FindValue(Stream, Match);
	if (!Found || MaxLen <= 0)
		return 0;
	INT i = 0;
	if (*Found == '"')
	{
		for (Found++; *Found && *Found != '"' && i < MaxLen - 1; )
			Value[i++] = *Found++;
	}
	else
	{
		while (*Found && *Found != ' ' && *Found != '\t' && *Found != ',' && *Found != ')' && *Found != '\r' && *Found != '\n' && i < MaxLen - 1)
			Value[i++] = *Found++;
	}
	Value[i] = 0;
	return 1;
}

UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, FString& Value)
{
	TCHAR Temp[4096];
	if (!Parse(Stream, Match, Temp, ARRAY_COUNT(Temp)))
		return 0;
	Value = Temp;
	return 1;
}

UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, INT& Value)
{
	const TCHAR* Found = FindValue(Stream, Match);
	if (!Found)
		return 0;
	TCHAR* End;
	long V = wcstol(Found, &End, 10);
	// No number could be read, so Value keeps what the caller put there, typically a default.
	if (End == Found)
		return 0;
	Value = (INT)V;
	return 1;
}

UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, DWORD& Value)
{
	const TCHAR* Found = FindValue(Stream, Match);
	if (!Found)
		return 0;
	TCHAR* End;
	// Base 0 takes the base from the prefix, so "0x10" reads as 16 and "010" as 8, while the INT
	// version reads decimal only.
	unsigned long V = wcstoul(Found, &End, 0);
	if (End == Found)
		return 0;
	Value = (DWORD)V;
	return 1;
}

UBOOL Parse(const TCHAR* Stream, const TCHAR* Match, FLOAT& Value)
{
	const TCHAR* Found = FindValue(Stream, Match);
	if (!Found)
		return 0;
	TCHAR* End;
	double V = wcstod(Found, &End);
	if (End == Found)
		return 0;
	Value = (FLOAT)V;
	return 1;
}

UBOOL ParseUBOOL(const TCHAR* Stream, const TCHAR* Match, UBOOL& OnOff)
{
	TCHAR Temp[16];
	if (!Parse(Stream, Match, Temp, ARRAY_COUNT(Temp)))
		return 0;
	return appParseBoolValue(Temp, OnOff)
		|| ((appStricmp(Temp, TEXT("On")) == 0 || appStricmp(Temp, TEXT("Yes")) == 0) && (OnOff = 1))
		|| ((appStricmp(Temp, TEXT("Off")) == 0 || appStricmp(Temp, TEXT("No")) == 0) && ((OnOff = 0), 1));
}

UBOOL ParseParam(const TCHAR* Stream, const TCHAR* Param)
{
	if (!Stream)
		return 0;
	INT Length = appStrlen(Param);
	for (const TCHAR* S = Stream; *S; S++)
	{
		// The switch must start the text or follow a blank, and must end there: "-log" is found in
		// "game -log" but not in "-logfile" or "-log=1". Param is passed without its dash or
		// slash.
		if ((*S == '-' || *S == '/') && (S == Stream || S[-1] == ' ' || S[-1] == '\t')
			&& appStrnicmp(S + 1, Param, Length) == 0 && !IsWordChar(S[1 + Length]) && S[1 + Length] != '=')
			return 1;
	}
	return 0;
}

// Moves Stream past each token, so repeated calls walk a line: open "My Map" 2 gives three tokens.
// An empty pair of quotes counts as a token and returns 1; only the end of the text returns 0.
UBOOL ParseToken(const TCHAR*& Stream, FString& Value)
{
	while (*Stream == ' ' || *Stream == '\t')
		Stream++;
	if (!*Stream)
		return 0;
	Value.Empty();
	if (*Stream == '"')
	{
		for (Stream++; *Stream && *Stream != '"'; Stream++)
			Value += *Stream;
		if (*Stream == '"')
			Stream++;
	}
	else
	{
		for (; *Stream && *Stream != ' ' && *Stream != '\t'; Stream++)
			Value += *Stream;
	}
	return 1;
}

/*-----------------------------------------------------------------------------
	Math.
-----------------------------------------------------------------------------*/

DOUBLE appPow(DOUBLE A, DOUBLE B) { return pow(A, B); }
DOUBLE appTan(DOUBLE A) { return tan(A); }
DOUBLE appSin(DOUBLE A) { return sin(A); }
DOUBLE appCos(DOUBLE A) { return cos(A); }
DOUBLE appSqrt(DOUBLE A) { return sqrt(A); }
DOUBLE appFloor(DOUBLE A) { return floor(A); }
DOUBLE appExp(DOUBLE A) { return exp(A); }
DOUBLE appLoge(DOUBLE A) { return log(A); }
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
INT appRound(FLOAT A) { return (INT)lroundf(A); }
// Rounds towards minus infinity, so -1.5 gives -2 where a plain cast would give -1.
INT appFloorInt(FLOAT A) { return (INT)floorf(A); }
UBOOL appIsNan(DOUBLE A) { return isnan(A) != 0; }

// qsort does not promise to keep the order of equal items, so Compare must break ties if that
// order matters. With fewer than two items Base is not touched.
void appQsort(void* Base, INT Num, INT Size, QSORT_COMPARE Compare)
{
	if (Num > 1)
		qsort(Base, Num, Size, Compare);
}
