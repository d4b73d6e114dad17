/*=============================================================================
	CoreMemory.cpp: GMalloc over the C heap and the memory stack GMem.
=============================================================================*/

#include "Core.h"

#include <stdlib.h>
#include <string.h>

/*-----------------------------------------------------------------------------
	FMallocAnsi.
-----------------------------------------------------------------------------*/

class FMallocAnsi : public FMalloc
{
public:
	constexpr FMallocAnsi() : Outstanding(0) {}
	void* Malloc(DWORD Count, const TCHAR* /*Tag*/) override
	{
		// The C library may return null for malloc(0), which would trip the check below, so an
		// empty request asks for one byte instead.
		void* Ptr = malloc(Count ? Count : 1);
		check(Ptr);
		Outstanding++;
		return Ptr;
	}
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override
	{
		if (!Original)
			return Count ? Malloc(Count, Tag) : nullptr;
		if (!Count)
		{
			// Freed here because what realloc does with size 0 differs between C libraries. Going
			// through Free also keeps Outstanding right.
			Free(Original);
			return nullptr;
		}
		// One block replaces another, so Outstanding stays as it is.
		void* Ptr = realloc(Original, Count);
		check(Ptr);
		return Ptr;
	}
	void Free(void* Original) override
	{
		if (Original)
		{
			Outstanding--;
			free(Original);
		}
	}
	INT OutstandingAllocations() override { return Outstanding; }

	INT Outstanding;
};

// Constant-initialised (the constructor is constexpr: on Windows it would
// otherwise run with this file's static initialisers, possibly after
// others that allocate), so objects built during any module's static
// initialisation can allocate.
static FMallocAnsi GMallocAnsi;
FMalloc* GMalloc = &GMallocAnsi;

void* appMalloc(DWORD Count, const TCHAR* Tag) { return GMalloc->Malloc(Count, Tag); }
void* appRealloc(void* Original, DWORD Count, const TCHAR* Tag) { return GMalloc->Realloc(Original, Count, Tag); }
void appFree(void* Original) { GMalloc->Free(Original); }

void* appMallocZeroed(DWORD Count, const TCHAR* Tag)
{
	void* Ptr = GMalloc->Malloc(Count, Tag);
	memset(Ptr, 0, Count);
	return Ptr;
}

void appMemzero(void* Dest, INT Count) { memset(Dest, 0, Count); }
void appMemcpy(void* Dest, const void* Src, INT Count) { memcpy(Dest, Src, Count); }

/*-----------------------------------------------------------------------------
	FMemStack: chunks in a list, the newest first. Popping to a mark moves
	the chunks pushed since onto the unused list for reuse.
-----------------------------------------------------------------------------*/

FMemStack GMem;

void FMemStack::Init(INT InChunkSize)
{
	Exit();
	ChunkSize = InChunkSize;
}

void FMemStack::Exit()
{
	// Moves the live chunks onto the unused list, so the loop below frees both kinds. Pointers
	// from earlier pushes are dead afterwards.
	FreeChunks(nullptr);
	while (UnusedChunks)
	{
		FChunk* Next = UnusedChunks->Next;
		appFree(UnusedChunks);
		UnusedChunks = Next;
	}
	Top = End = nullptr;
}

BYTE* FMemStack::PushBytes(INT Count, INT Align)
{
	check(Count >= 0);
	// Align must be a power of two: 8 & 7 is 0 and passes, 12 & 11 is 8 and fails.
	check(Align > 0 && (Align & (Align - 1)) == 0);
	BYTE* Result = Top ? ::Align(Top, Align) : nullptr;
	if (!Result || Result + Count > End)
	{
		// The extra Align bytes leave room for rounding up the start of the data. 100 bytes at
		// alignment 16 ask for 116, and rounding skips at most 15.
		AllocateNewChunk(Count + Align);
		Result = ::Align(Top, Align);
	}
	Top = Result + Count;
	return Result;
}

BYTE* FMemStack::AllocateNewChunk(INT MinSize)
{
	FChunk* Chunk = nullptr;
	// First fit. Link addresses the pointer that leads to each chunk, so unlinking the head needs
	// no special case.
	for (FChunk** Link = &UnusedChunks; *Link; Link = &(*Link)->Next)
	{
		if ((*Link)->DataSize >= MinSize)
		{
			Chunk = *Link;
			*Link = Chunk->Next;
			break;
		}
	}
	// Top is about to leave this chunk. Its fill level is saved here because GetByteCount can't
	// work it out later.
	if (TopChunk)
		TopChunk->Used = (INT)(Top - TopChunk->Data());
	if (!Chunk)
	{
		INT DataSize = Max(MinSize, ChunkSize - (INT)sizeof(FChunk));
		Chunk = (FChunk*)appMalloc(DataSize + sizeof(FChunk), TEXT("FMemStack"));
		Chunk->DataSize = DataSize;
	}
	Chunk->Next = TopChunk;
	TopChunk = Chunk;
	Top = Chunk->Data();
	End = Top + Chunk->DataSize;
	return Top;
}

void FMemStack::FreeChunks(FChunk* NewTopChunk)
{
	// NewTopChunk must be null or still in the list, since nothing else stops the walk. Marks must
	// therefore be popped newest first.
	while (TopChunk != NewTopChunk)
	{
		FChunk* Chunk = TopChunk;
		TopChunk = Chunk->Next;
		Chunk->Next = UnusedChunks;
		UnusedChunks = Chunk;
	}
	Top = End = nullptr;
}

INT FMemStack::GetByteCount() const
{
	INT Count = 0;
	for (FChunk* Chunk = TopChunk; Chunk; Chunk = Chunk->Next)
		Count += Chunk == TopChunk ? (INT)(Top - Chunk->Data()) : Chunk->Used;
	return Count;
}

void FMemMark::Pop()
{
	// FreeChunks clears Top and End, so both are restored after it, not before.
	Mem.FreeChunks(SavedChunk);
	Mem.Top = Top;
	if (SavedChunk)
		Mem.End = SavedChunk->Data() + SavedChunk->DataSize;
}
