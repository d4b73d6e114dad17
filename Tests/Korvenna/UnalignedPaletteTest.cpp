/*=============================================================================
	UnalignedPaletteTest.cpp: the engine's palette is an array of FColor,
	four bytes at any address; the expansion into RGBA reads it bytewise
	(the sanitizer build reports a misaligned word load otherwise).
=============================================================================*/

#include "PrimitiveTest.h"

#include <cstring>

TEST(UnalignedPalette, FColorHasNoWordAlignment)
{
	EXPECT_EQ(alignof(FColor), 1u);
}

TEST_F(FPrimitiveTest, APaletteAtAnOddAddressExpandsToItsColours)
{
	ASSERT_TRUE(InitDevice());
	FTestTexture T(0x500, FColor(0, 0, 0, 255));
	alignas(4) BYTE Storage[1 + 256 * sizeof(FColor)];
	FColor* Odd = (FColor*)(Storage + 1);
	for (INT i = 0; i < 256; i++)
		Odd[i] = FColor(0, 0, 0, 255);
	Odd[1] = FColor(40, 200, 120, 255);
	T.Info.PaletteColors = Odd;
	LockFrame();
	FSceneNode& S = Scene();
	Device->SetSceneNode(&S);
	Device->DrawTile(&S, T.Info, 0, 0, 16, 16, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	UnlockFrame();
	const Platform::Frame F = LastFrame();
	EXPECT_EQ(F.Pixel(8, 8)[0], 40);
	EXPECT_EQ(F.Pixel(8, 8)[1], 200);
	EXPECT_EQ(F.Pixel(8, 8)[2], 120);
}
