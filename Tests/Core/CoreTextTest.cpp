/*=============================================================================
	CoreTextTest.cpp: formatting, conversions, FString, TArray, parsing.
=============================================================================*/

#include "CoreTestSupport.h"

#include <string>

/*-----------------------------------------------------------------------------
	Formatting with the engine's wide rules.
-----------------------------------------------------------------------------*/

TEST(Format, WideStringsCharactersAndNumbers)
{
	EXPECT_TEXT_EQ(TEXT("GL_VENDOR     : Mesa"), *FString::Printf(TEXT("GL_VENDOR     : %s"), TEXT("Mesa")));
	EXPECT_TEXT_EQ(TEXT("[x]"), *FString::Printf(TEXT("[%c]"), (TCHAR)'x'));
	// A width pads on the left and a minus sign on the right: "abc" in 5 places gets two blanks.
	EXPECT_TEXT_EQ(TEXT("[  abc|abc  ]"), *FString::Printf(TEXT("[%5s|%-5s]"), TEXT("abc"), TEXT("abc")));
	EXPECT_TEXT_EQ(TEXT("[ab]"), *FString::Printf(TEXT("[%.2s]"), TEXT("abcdef")));
	// -7 as an unsigned 32-bit value is 4294967296 - 7 = 4294967289.
	EXPECT_TEXT_EQ(TEXT("-7 -7 4294967289 ff FF 0x1f"), *FString::Printf(TEXT("%i %d %u %x %X %#x"), -7, -7, (DWORD)-7, 255, 255, 31));
	EXPECT_TEXT_EQ(TEXT("00042|  42|42  "), *FString::Printf(TEXT("%05i|%4i|%-4i"), 42, 42, 42));
	EXPECT_TEXT_EQ(TEXT("100%"), *FString::Printf(TEXT("%i%%"), 100));
	// An explicit wide marker stays as it is; %S takes narrow text, %C a
	// narrow character, with widths and precisions as the wide ones.
	EXPECT_TEXT_EQ(TEXT("wide narrow"), *FString::Printf(TEXT("%ls %S"), TEXT("wide"), "narrow"));
	EXPECT_TEXT_EQ(TEXT("[  abc|ab|n|  m]"), *FString::Printf(TEXT("[%5S|%.2S|%C|%3C]"), "abc", "abcdef", 'n', 'm'));
	EXPECT_TEXT_EQ(TEXT("wide, narrow, w, n"), *FString::Printf(TEXT("%s, %S, %c, %C"), TEXT("wide"), "narrow", (TCHAR)'w', 'n'));
}

TEST(Format, FloatsWithFlagsWidthAndPrecision)
{
	// The width counts every character, the point included: 3.14159 rounds to "3.1", three
	// characters, and gets one zero. 123.456 gives "123.5", which is longer than 4 and is not cut.
	struct { const TCHAR* Fmt; DOUBLE Value; const TCHAR* Expected; } Cases[] = {
		{ TEXT("%04.1f"), 3.14159, TEXT("03.1") },
		{ TEXT("%04.1f"), 0.0,     TEXT("00.0") },
		{ TEXT("%04.1f"), 123.456, TEXT("123.5") },
		{ TEXT("%f"),     0.5,     TEXT("0.500000") },
		{ TEXT("%g"),     0.0001,  TEXT("0.0001") },
		{ TEXT("%e"),     1500.0,  TEXT("1.500000e+03") },
		{ TEXT("%+.2f"),  2.0,     TEXT("+2.00") },
	};
	for (const auto& C : Cases)
		EXPECT_TEXT_EQ(C.Expected, *FString::Printf(C.Fmt, C.Value)) << appToAnsi(C.Fmt);
}

TEST(Format, StatisticsLineAndLongOutput)
{
	TCHAR Buffer[256];
	INT Count = appSprintf(Buffer, TEXT("OpenGL stats: Bind=%04.1f Image=%04.1f Complex=%04.1f Gouraud=%04.1f Tile=%04.1f"),
		1.25, 0.0, 12.0, 3.33, 100.0);
#ifdef _WIN32
	// 1.25 lies halfway between two results: glibc rounds it to even, Wine's
	// C runtime (as Microsoft's before Windows 10) away from zero. The text
	// is the system printf's either way.
	const std::wstring Got(Buffer);
	EXPECT_TRUE(Got == TEXT("OpenGL stats: Bind=01.2 Image=00.0 Complex=12.0 Gouraud=03.3 Tile=100.0") ||
	            Got == TEXT("OpenGL stats: Bind=01.3 Image=00.0 Complex=12.0 Gouraud=03.3 Tile=100.0"))
		<< appToAnsi(Buffer);
#else
	EXPECT_TEXT_EQ(TEXT("OpenGL stats: Bind=01.2 Image=00.0 Complex=12.0 Gouraud=03.3 Tile=100.0"), Buffer);
#endif
	// The returned count leaves out the terminating zero.
	EXPECT_EQ(Count, appStrlen(Buffer));

	// Output longer than any first guess of a buffer.
	std::wstring Long(5000, L'q');
	// 5000 letters and two brackets make 5002 characters, so the closing bracket is at index 5001.
	// Finding it there shows that the end was not cut off.
	FString Result = FString::Printf(TEXT("<%s>"), Long.c_str());
	EXPECT_EQ(5002, Result.Len());
	EXPECT_EQ('>', Result[5001]);
}

TEST(Format, AnsiConversionsRoundTripAnyLengthAndRotate)
{
	// The marker at the end would be lost if either conversion stopped at a fixed size. The inner
	// result must also stay valid while the outer call reads it.
	std::string Long(10000, 'a');
	Long += "end";
	EXPECT_STREQ(Long.c_str(), appToAnsi(appFromAnsi(Long.c_str())));

	// Several results stay valid at once.
	const TCHAR* A = appFromAnsi("first");
	// With one shared buffer this call would overwrite the text A points to.
	const TCHAR* B = appFromAnsi("second");
	const ANSICHAR* C = appToAnsi(TEXT("third"));
	EXPECT_TEXT_EQ(TEXT("first"), A);
	EXPECT_TEXT_EQ(TEXT("second"), B);
	EXPECT_STREQ("third", C);
	// Characters beyond one byte have no ANSI form.
	EXPECT_STREQ("a?b", appToAnsi(L"a\x263a" L"b"));
	// Null passes through as null and is not turned into an empty text.
	EXPECT_EQ(nullptr, appToAnsi(nullptr));
}

/*-----------------------------------------------------------------------------
	FString.
-----------------------------------------------------------------------------*/

TEST(FStringTest, SlicesAndSearch)
{
	// 3 letters, a blank and 10 letters make 14, with BUFFERTRIS starting at index 4. LeftChop
	// drops characters from the end, and a count beyond the length, such as 99, gives an empty
	// string.
	FString S(TEXT("DGL BUFFERTRIS"));
	EXPECT_EQ(14, S.Len());
	EXPECT_TEXT_EQ(TEXT("DGL"), *S.Left(3));
	EXPECT_TEXT_EQ(TEXT("DGL BUFFER"), *S.LeftChop(4));
	EXPECT_TEXT_EQ(TEXT(""), *S.LeftChop(99));
	EXPECT_TEXT_EQ(TEXT("BUFF"), *S.Mid(4, 4));
	EXPECT_TEXT_EQ(TEXT("BUFFERTRIS"), *S.Mid(4));
	EXPECT_TEXT_EQ(TEXT("TRIS"), *S.Right(4));
	EXPECT_EQ(4, S.InStr(TEXT("BUFF")));
	EXPECT_EQ(INDEX_NONE, S.InStr(TEXT("buff")));  // case matters in searches
	// The second argument makes the search run from the end: the dots are at 1, 3, 5, 7 and 9, and
	// the last one is found.
	EXPECT_EQ(9, FString(TEXT("a.b.c.d.e.f")).InStr(TEXT("."), 1));
	EXPECT_TEXT_EQ(TEXT(""), *FString());
}

TEST(FStringTest, AppendingAndComparing)
{
	FString S;
	S += TEXT("640x480");
	S += ' ';
	S += FString(TEXT("800x600"));
	// The right side is built completely before the assignment, so Left(3) still reads the old
	// text.
	S = S + TEXT(" ") + S.Left(3); // appending a part of itself
	EXPECT_TEXT_EQ(TEXT("640x480 800x600 640"), *S);
	// The source is the string's own buffer, which may move as it grows from 19 to 38 characters;
	// appending has to cope with that.
	S += *S;  // itself
	EXPECT_EQ(38, S.Len());

	// The operator and Compare disagree here on purpose: swapping one for the other changes
	// whether GetRes and GETRES are equal.
	EXPECT_TRUE(FString(TEXT("GetRes")) == TEXT("GETRES"));  // the engine's comparison ignores case
	EXPECT_NE(0, FString(TEXT("GetRes")).Compare(FString(TEXT("GETRES"))));
	EXPECT_TRUE(FString(TEXT("a")) != TEXT("b"));
}

/*-----------------------------------------------------------------------------
	TArray.
-----------------------------------------------------------------------------*/

TEST(TArrayTest, AddInsertRemoveFind)
{
	TArray<INT> A;
	for (INT i = 0; i < 100; i++)
		EXPECT_EQ(i, A.AddItem(i % 10));
	EXPECT_EQ(100, A.Num());
	// The array holds each digit from 0 to 9 ten times. RemoveItem takes out every match and
	// answers how many there were, so 90 remain; with no match it answers 0.
	EXPECT_EQ(10, A.RemoveItem(3));
	EXPECT_EQ(90, A.Num());
	EXPECT_EQ(INDEX_NONE, A.FindItem(3));
	EXPECT_EQ(0, A.RemoveItem(3));

	// Two elements go in at index 1: 0 1 2 becomes 0 0 0 1 2. Removing three from the front then
	// leaves 1 and 2 first.
	A.Insert(1, 2);
	EXPECT_EQ(0, A(0));
	EXPECT_EQ(0, A(1));   // inserted elements are zero
	EXPECT_EQ(0, A(2));
	EXPECT_EQ(1, A(3));
	A.Remove(0, 3);
	EXPECT_EQ(1, A(0));
	EXPECT_EQ(2, A(1));

	// For a value already present, AddUniqueItem answers the existing index and adds nothing.
	EXPECT_EQ(A.FindItem(9), A.AddUniqueItem(9));
	INT Before = A.Num();
	A.AddUniqueItem(1234);
	EXPECT_EQ(Before + 1, A.Num());

	// Answers the index of the first new element; the others follow it.
	INT First = A.AddZeroed(3);
	EXPECT_EQ(0, A(First) + A(First + 1) + A(First + 2));
	A.Empty();
	EXPECT_EQ(0, A.Num());
	// After Empty and Shrink no buffer is left, so GetData answers null.
	A.Shrink();
	EXPECT_EQ(nullptr, A.GetData());
}

TEST(TArrayTest, HoldsStringsAndFreesTheirMemory)
{
	// Taken outside the inner block, so that both arrays and their strings are destroyed before
	// the counts are compared.
	INT Outstanding = GMalloc->OutstandingAllocations();
	{
		TArray<FString> Names;
		for (INT i = 0; i < 50; i++)
			Names.AddItem(FString::Printf(TEXT("Name%i"), i));
		// The argument refers to an element in the array's own storage, which may move when the
		// array grows; the copy must still read Name0.
		Names.AddItem(Names(0)); // an element of itself
		Names.Insert(0);
		Names.Remove(10, 5);
		// 50 names, one repeated and one inserted, less 5 removed, make 47.
		EXPECT_EQ(47, Names.Num());
		EXPECT_TEXT_EQ(TEXT(""), *Names(0));
		EXPECT_TEXT_EQ(TEXT("Name0"), *Names(1));
		// The insertion moved each name up by one, so indices 10 to 14 held Name9 to Name13. With
		// those removed, Name14 follows at 10.
		EXPECT_TEXT_EQ(TEXT("Name14"), *Names(10));
		EXPECT_TEXT_EQ(TEXT("Name0"), *Names.Last());
		// Items are matched with the string's own comparison, which ignores case, so the first
		// Name0 and its copy at the end both go.
		EXPECT_EQ(2, Names.RemoveItem(FString(TEXT("NAME0"))));
		TArray<FString> Copy = Names;
		EXPECT_EQ(Names.Num(), Copy.Num());
	}
	EXPECT_EQ(Outstanding, GMalloc->OutstandingAllocations());
}

TEST(TArrayTest, OutOfRangeIndexRaisesTheCriticalError)
{
	TArray<INT> A;
	A.AddItem(1);
	// With one element only index 0 is valid; 1 is the first index past the end.
	EXPECT_THROW(A(1), FCriticalError);
	EXPECT_THROW(A(-1), FCriticalError);
}

/*-----------------------------------------------------------------------------
	Parsing.
-----------------------------------------------------------------------------*/

TEST(ParseTest, ValuesFromACommandLine)
{
	// The searched names include their equals sign, and a leading dash, as in -ini=, does not hide
	// a key. Quotes let a value contain a blank.
	const TCHAR* Cmd = TEXT("-silent PIXELFORMAT=7 Rate=85.5 Name=\"two words\" Mask=0x10 -ini=Test.ini");
	INT Format = 0;
	EXPECT_TRUE(Parse(Cmd, TEXT("PIXELFORMAT="), Format));
	EXPECT_EQ(7, Format);
	EXPECT_TRUE(Parse(Cmd, TEXT("pixelformat="), Format));  // ignoring case
	FLOAT Rate = 0;
	EXPECT_TRUE(Parse(Cmd, TEXT("RATE="), Rate));
	EXPECT_FLOAT_EQ(85.5f, Rate);
	FString Name;
	EXPECT_TRUE(Parse(Cmd, TEXT("NAME="), Name));
	EXPECT_TEXT_EQ(TEXT("two words"), *Name);
	DWORD Mask = 0;
	EXPECT_TRUE(Parse(Cmd, TEXT("MASK="), Mask));
	EXPECT_EQ(16u, Mask);
	EXPECT_TRUE(Parse(Cmd, TEXT("INI="), Name));
	EXPECT_TEXT_EQ(TEXT("Test.ini"), *Name);

	INT Untouched = 5;
	// Three ways to fail: a different key, the key as the tail of a longer word, and the right key
	// with a value that is no number. None of them may touch the variable.
	EXPECT_FALSE(Parse(TEXT("FORMAT=9"), TEXT("PIXELFORMAT="), Untouched));
	EXPECT_FALSE(Parse(TEXT("XPIXELFORMAT=9"), TEXT("PIXELFORMAT="), Untouched)); // not a whole key
	EXPECT_FALSE(Parse(TEXT("PIXELFORMAT=abc"), TEXT("PIXELFORMAT="), Untouched));
	EXPECT_EQ(5, Untouched);
}

TEST(ParseTest, CommandsAdvanceAndSwitchesAreWholeWords)
{
	// ParseCommand moves this pointer past the matched word and the blanks after it. A failed
	// match must leave it usable: "DG" is refused as part of a word, and DGL still matches next.
	const TCHAR* Cmd = TEXT("  dgl   BufferTris now");
	EXPECT_FALSE(ParseCommand(&Cmd, TEXT("DG")));
	EXPECT_TRUE(ParseCommand(&Cmd, TEXT("DGL")));
	EXPECT_TEXT_EQ(TEXT("BufferTris now"), Cmd);
	EXPECT_FALSE(ParseCommand(&Cmd, TEXT("BUFFER")));
	EXPECT_TRUE(ParseCommand(&Cmd, TEXT("BUFFERTRIS")));
	EXPECT_TEXT_EQ(TEXT("now"), Cmd);

	// A switch needs a dash or slash at the start of a word and must fill that word: -silently,
	// x-silent and -log=foo are all refused.
	EXPECT_TRUE(ParseParam(TEXT("-a -silent -b"), TEXT("SILENT")));
	EXPECT_TRUE(ParseParam(TEXT("/silent"), TEXT("silent")));
	EXPECT_FALSE(ParseParam(TEXT("-silently"), TEXT("silent")));
	EXPECT_FALSE(ParseParam(TEXT("x-silent"), TEXT("silent")));
	EXPECT_FALSE(ParseParam(TEXT("-log=foo"), TEXT("log")));
}

TEST(QsortTest, SortsRecordsWithTheEngineComparison)
{
	struct FMode { FLOAT Width, Height; };
	FMode Modes[] = { { 1024, 768 }, { 640, 480 }, { 1024, 600 }, { 800, 600 } };
	appQsort(Modes, ARRAY_COUNT(Modes), sizeof(FMode), [](const void* A, const void* B) -> INT
	{
		const FMode& X = *(const FMode*)A;
		const FMode& Y = *(const FMode*)B;
		// Width decides, and height breaks a tie, so 1024x600 comes before 1024x768. The cast
		// drops fractions, so the order holds for whole sizes; a difference below 1 would count as
		// equal.
		return X.Width != Y.Width ? (INT)(X.Width - Y.Width) : (INT)(X.Height - Y.Height);
	});
	EXPECT_EQ(640.f, Modes[0].Width);
	EXPECT_EQ(800.f, Modes[1].Width);
	EXPECT_EQ(600.f, Modes[2].Height);
	EXPECT_EQ(768.f, Modes[3].Height);
}
