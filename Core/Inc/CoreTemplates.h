/*=============================================================================
	CoreTemplates.h: the engine's growable array TArray and its string
	FString. Storage comes from GMalloc; elements are constructed and
	destroyed properly, so any copyable type may be stored.
=============================================================================*/
#pragma once

#include "CoreTypes.h"

#include <new>
#include <string.h>
#include <utility>

// Keeps elements in one contiguous block, of which the first ArrayNum slots hold live objects and
// the rest up to ArrayMax is raw memory. Adding and inserting go through Reserve, which calls
// Reallocate only when the block is too small; Empty and Shrink also call Reallocate to reduce it.
// A reallocation moves the elements, so pointers and references into an array do not survive it.
// FString builds on this by holding its characters and their terminator in a TArray, so its length
// is one less than the element count.
CORE_API void* appMalloc(DWORD Count, const TCHAR* Tag);
CORE_API void* appRealloc(void* Original, DWORD Count, const TCHAR* Tag);
CORE_API void  appFree(void* Original);

/*-----------------------------------------------------------------------------
	TArray.
-----------------------------------------------------------------------------*/

template<class T> class TArray
{
public:
	typedef T ElementType;

	TArray() : Data(nullptr), ArrayNum(0), ArrayMax(0) {}
	// InNum is a number of live elements, not a capacity: Num() equals InNum afterwards.
	explicit TArray(INT InNum) : Data(nullptr), ArrayNum(0), ArrayMax(0) { AddZeroed(InNum); }
	// The members are nulled first because the assignment calls Empty, which reads them.
	TArray(const TArray& Other) : Data(nullptr), ArrayNum(0), ArrayMax(0) { *this = Other; }
	TArray(TArray&& Other) noexcept : Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		Other.Data = nullptr; Other.ArrayNum = Other.ArrayMax = 0;
	}
	~TArray() { Empty(); }

	TArray& operator=(const TArray& Other)
	{
		if (this != &Other)
		{
			// Destroys the old elements and leaves a block of exactly Other.ArrayNum slots, so the
			// copies below are constructed in raw memory without further growth.
			Empty(Other.ArrayNum);
			for (INT i = 0; i < Other.ArrayNum; i++)
				new (&Data[i]) T(Other.Data[i]);
			ArrayNum = Other.ArrayNum;
		}
		return *this;
	}
	TArray& operator=(TArray&& Other) noexcept
	{
		if (this != &Other)
		{
			Empty();
			Data = Other.Data; ArrayNum = Other.ArrayNum; ArrayMax = Other.ArrayMax;
			// The source gives up the block, so its destructor frees nothing and it can be used
			// again as an empty array.
			Other.Data = nullptr; Other.ArrayNum = Other.ArrayMax = 0;
		}
		return *this;
	}

	INT Num() const { return ArrayNum; }
	T* GetData() { return Data; }
	const T* GetData() const { return Data; }
	UBOOL IsValidIndex(INT i) const { return i >= 0 && i < ArrayNum; }

	T& operator()(INT i) { check(i >= 0 && i < ArrayNum); return Data[i]; }
	const T& operator()(INT i) const { check(i >= 0 && i < ArrayNum); return Data[i]; }
	// Counts back from the end: with 5 elements, c = 0 gives index 4 and c = 1 gives index 3.
	T& Last(INT c = 0) { check(c >= 0 && c < ArrayNum); return Data[ArrayNum - c - 1]; }
	const T& Last(INT c = 0) const { check(c >= 0 && c < ArrayNum); return Data[ArrayNum - c - 1]; }

	// Adds Count default-constructed (zeroed for plain data) elements; returns the first index.
	INT AddZeroed(INT Count = 1)
	{
		INT Index = Add(Count);
		for (INT i = Index; i < Index + Count; i++)
		{
			// Add has already constructed this element, so it is destroyed before its bytes are
			// cleared and then built again.
			Data[i].~T();
			memset((void*)&Data[i], 0, sizeof(T));
			new (&Data[i]) T();
		}
		return Index;
	}
	// Adds Count value-initialised elements; returns the first index.
	INT Add(INT Count = 1)
	{
		check(Count >= 0);
		INT Index = ArrayNum;
		Reserve(ArrayNum + Count);
		for (INT i = 0; i < Count; i++)
			new (&Data[ArrayNum + i]) T();
		ArrayNum += Count;
		return Index;
	}
	INT AddItem(const T& Item)
	{
		T Copy(Item); // Item may live inside this array
		// Growing frees the old block, which would leave a reference into this array dangling; the
		// copy above stays valid.
		Reserve(ArrayNum + 1);
		new (&Data[ArrayNum]) T(std::move(Copy));
		return ArrayNum++;
	}
	INT AddUniqueItem(const T& Item)
	{
		INT Index = FindItem(Item);
		return Index != INDEX_NONE ? Index : AddItem(Item);
	}
	void Insert(INT Index, INT Count = 1)
	{
		check(Index >= 0 && Index <= ArrayNum && Count >= 0);
		Reserve(ArrayNum + Count);
		// Runs from the last element down so that each one moves into a slot that is raw or
		// already vacated.
		for (INT i = ArrayNum - 1; i >= Index; i--)
		{
			new (&Data[i + Count]) T(std::move(Data[i]));
			Data[i].~T();
		}
		for (INT i = Index; i < Index + Count; i++)
			new (&Data[i]) T();
		ArrayNum += Count;
	}
	void InsertItem(INT Index, const T& Item)
	{
		T Copy(Item);
		Insert(Index, 1);
		Data[Index] = std::move(Copy);
	}
	void Remove(INT Index, INT Count = 1)
	{
		check(Index >= 0 && Count >= 0 && Index + Count <= ArrayNum);
		for (INT i = Index; i + Count < ArrayNum; i++)
			Data[i] = std::move(Data[i + Count]);
		// After the shift the last Count slots hold moved-from objects, which still need their
		// destructors run.
		for (INT i = ArrayNum - Count; i < ArrayNum; i++)
			Data[i].~T();
		ArrayNum -= Count;
	}
	// Removes every element equal to Item; returns how many were removed.
	INT RemoveItem(const T& Item)
	{
		// Remove shifts elements, so an Item inside this array could change value during the loop.
		T Copy(Item);
		INT Removed = 0;
		// Going backwards, a removal shifts only elements already examined. Removing 7 from {7, 7,
		// 3} tests 3, removes index 1, then index 0, and returns 2.
		for (INT i = ArrayNum - 1; i >= 0; i--)
			if (Data[i] == Copy) { Remove(i); Removed++; }
		return Removed;
	}
	INT FindItem(const T& Item) const
	{
		for (INT i = 0; i < ArrayNum; i++)
			if (Data[i] == Item)
				return i;
		return INDEX_NONE;
	}
	UBOOL FindItem(const T& Item, INT& Index) const
	{
		Index = FindItem(Item);
		return Index != INDEX_NONE;
	}
	UBOOL ContainsItem(const T& Item) const { return FindItem(Item) != INDEX_NONE; }
	// Destroys all elements; keeps room for Slack elements.
	void Empty(INT Slack = 0)
	{
		for (INT i = 0; i < ArrayNum; i++)
			Data[i].~T();
		ArrayNum = 0;
		// With the default Slack of 0 this releases the block.
		if (Slack != ArrayMax)
			Reallocate(Slack);
	}
	void Shrink() { if (ArrayMax != ArrayNum) Reallocate(ArrayNum); }
	// Spare room grows with the size, so repeated adds rarely reallocate: needing 1 slot gives 1 +
	// 0 + 4 = 5, and needing 6 gives 6 + 1 + 4 = 11.
	void Reserve(INT Count) { if (Count > ArrayMax) Reallocate(Count + Count / 4 + 4); }

	// Range-for support.
	T* begin() { return Data; }
	T* end() { return Data + ArrayNum; }
	const T* begin() const { return Data; }
	const T* end() const { return Data + ArrayNum; }

protected:
	// NewMax must be at least ArrayNum, since every live element is moved across. Zero leaves Data
	// null.
	void Reallocate(INT NewMax)
	{
		T* NewData = NewMax ? (T*)appMalloc((DWORD)(NewMax * sizeof(T)), TEXT("TArray")) : nullptr;
		for (INT i = 0; i < ArrayNum; i++)
		{
			new (&NewData[i]) T(std::move(Data[i]));
			Data[i].~T();
		}
		if (Data)
			appFree(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}

	T* Data;
	INT ArrayNum;
	INT ArrayMax;
};

/*-----------------------------------------------------------------------------
	FString: a wide string held as a null-terminated TArray<TCHAR>.
-----------------------------------------------------------------------------*/

class CORE_API FString
{
public:
	FString() {}
	FString(const TCHAR* In);
	FString(const TCHAR* In, INT Count);
	FString(const FString& Other) = default;
	FString(FString&& Other) noexcept = default;
	FString& operator=(const FString& Other) = default;
	FString& operator=(FString&& Other) noexcept = default;
	FString& operator=(const TCHAR* Other);

	// Formats with the engine's wide rules: %s takes a TCHAR*, %c a TCHAR.
	static FString Printf(const TCHAR* Fmt, ...);
	static FString Chr(TCHAR Ch);

	// A string without storage yields an empty literal, so the result is never null.
	const TCHAR* operator*() const { return Data.Num() ? Data.GetData() : TEXT(""); }
	// "abc" is stored as 4 elements and has length 3; an empty string may have no elements at all.
	INT Len() const { return Data.Num() ? Data.Num() - 1 : 0; }
	UBOOL IsEmpty() const { return Len() == 0; }
	void Empty() { Data.Empty(); }
	TCHAR& operator[](INT i) { check(i >= 0 && i < Len()); return Data(i); }
	TCHAR operator[](INT i) const { check(i >= 0 && i < Len()); return Data(i); }
	// Gives direct access to the storage, terminator included; a caller that changes it must leave
	// the terminator last.
	TArray<TCHAR>& GetCharArray() { return Data; }

	FString& operator+=(const TCHAR* Str);
	FString& operator+=(const FString& Str) { return *this += *Str; }
	FString& operator+=(TCHAR Ch);
	FString operator+(const TCHAR* Str) const { FString R(*this); R += Str; return R; }
	FString operator+(const FString& Str) const { FString R(*this); R += *Str; return R; }
	FString& AppendChars(const TCHAR* Str, INT Count);

	// Comparisons: == and != ignore case (the engine's rule); Compare is exact.
	UBOOL operator==(const TCHAR* Other) const;
	// TArray searches compare with ==, so AddUniqueItem on an array of FString treats "Log" and
	// "log" as duplicates.
	UBOOL operator==(const FString& Other) const { return *this == *Other; }
	UBOOL operator!=(const TCHAR* Other) const { return !(*this == Other); }
	UBOOL operator!=(const FString& Other) const { return !(*this == *Other); }
	UBOOL operator<(const FString& Other) const;
	INT Compare(const FString& Other) const;

	FString Left(INT Count) const;
	FString LeftChop(INT Count) const;
	FString Right(INT Count) const;
	FString Mid(INT Start, INT Count = 0x7fffffff) const;
	// Index of SubStr (case-sensitive), or INDEX_NONE; Right searches from the end.
	INT InStr(const TCHAR* SubStr, UBOOL Right = 0) const;
	INT InStr(const FString& SubStr, UBOOL Right = 0) const { return InStr(*SubStr, Right); }
	UBOOL Split(const FString& InS, FString* LeftS, FString* RightS, UBOOL Right = 0) const;
	FString Caps() const;
	FString Locs() const;
	FString Trim() const;

private:
	TArray<TCHAR> Data;
};

// Allows a plain text on the left, which the member operators cannot take.
inline FString operator+(const TCHAR* A, const FString& B) { return FString(A) + B; }
