/*=============================================================================
	CoreMemoryTest.cpp: GMalloc and the memory stack.
=============================================================================*/

#include "CoreTestSupport.h"

// Checks that a memory stack hands out aligned blocks from its top and that popping an FMemMark
// gives back everything pushed since, then checks the allocation count kept by GMalloc. Blocks are
// not freed one by one, so marks nest and the inner one is popped first.
class MemStack : public FEngineTest {};

TEST_F(MemStack, MarksReleaseEverythingPushedSince)
{
	BYTE* A = GMem.PushBytes(100, 8);
	memset(A, 0xAA, 100);
	FMemMark Mark(GMem);
	BYTE* Top = GMem.GetTop();
	INT Bytes = GMem.GetByteCount();

	BYTE* B = New<BYTE>(GMem, 5000, 16);
	EXPECT_EQ(0, (PTRINT)B % 16);
	EXPECT_GE(B, A + 100);
	{
		FMemMark Inner(GMem);
		for (INT i = 0; i < 40; i++)          // several chunks' worth
			memset(GMem.PushBytes(10000, 8), i, 10000);
		// 40 blocks of 10000 bytes make 400000, and A and B count too, so the total must be
		// larger.
		EXPECT_GT(GMem.GetByteCount(), 400000);
		Inner.Pop();
	}
	EXPECT_EQ(B + 5000, GMem.GetTop());
	Mark.Pop();
	EXPECT_EQ(Top, GMem.GetTop());
	EXPECT_EQ(Bytes, GMem.GetByteCount());
	for (INT i = 0; i < 100; i++)
		ASSERT_EQ(0xAA, A[i]);   // what was pushed before the mark is kept

	// After the pop the same space is handed out again.
	EXPECT_EQ(Align(Top, 8), GMem.PushBytes(8, 8));
}

TEST_F(MemStack, AlignmentAndLargeBlocks)
{
	FMemMark Mark(GMem);
	for (INT Alignment : { 1, 4, 8, 16, 64, 256 })
	{
		// Three bytes move the top off a multiple of 8 if it was on one, so the next push has to
		// pad.
		GMem.PushBytes(3, 1);
		BYTE* P = GMem.PushBytes(24, Alignment);
		EXPECT_EQ(0, (PTRINT)P % Alignment) << Alignment;
	}
	// A block larger than a chunk.
	BYTE* Big = GMem.PushBytes(1 << 20, 8);
	memset(Big, 1, 1 << 20);
	FLOAT* Floats = NewZeroed<FLOAT>(GMem, 64);
	for (INT i = 0; i < 64; i++)
		ASSERT_EQ(0.f, Floats[i]);
	Mark.Pop();
	EXPECT_EQ(0, GMem.GetByteCount());
}

TEST_F(MemStack, ChunksAreFreedAtExit)
{
	INT Before = GMalloc->OutstandingAllocations();
	{
		FMemStack Stack;
		Stack.Init(4096);
		FMemMark Mark(Stack);
		for (INT i = 0; i < 20; i++)
			Stack.PushBytes(3000, 8);
		EXPECT_GT(GMalloc->OutstandingAllocations(), Before);
		Mark.Pop();
	}
	// The count is compared after the scope has closed, because the chunks are given back when
	// Stack is destroyed.
	EXPECT_EQ(Before, GMalloc->OutstandingAllocations());
}

TEST(Malloc, ZeroedObjectsAndCounts)
{
	INT Before = GMalloc->OutstandingAllocations();
	BYTE* P = (BYTE*)appMallocZeroed(333, TEXT("Test"));
	for (INT i = 0; i < 333; i++)
		ASSERT_EQ(0, P[i]);
	P = (BYTE*)appRealloc(P, 100000, TEXT("Test"));
	P[99999] = 1;
	// A block that was reallocated still counts as one allocation, even if it moved.
	EXPECT_EQ(Before + 1, GMalloc->OutstandingAllocations());
	appFree(P);
	EXPECT_EQ(Before, GMalloc->OutstandingAllocations());
}
