/*=============================================================================
	TexturePoolBoundTest.cpp: textures that come and go every frame keep the
	cache's pools bounded, for every upload path: evicted names are taken
	again by the new textures instead of piling up until the next Flush.
=============================================================================*/

#include "PrimitiveTest.h"
#include "TextureCache.h"

#include <memory>
#include <vector>

namespace
{

size_t PooledNodes(const FTexCacheContainers& C)
{
	size_t N = 0;
	for (const FTexCacheNode* P = C.NamePool; P; P = P->Next)
		N++;
	for (const auto& S : C.SizedPool)
		for (const FTexCacheNode* P = S.second; P; P = P->Next)
			N++;
	return N;
}

struct FPoolCase { const char* Name; bool Paletted; };

class TexturePoolBoundTest : public FPrimitiveTest, public ::testing::WithParamInterface<FPoolCase>
{
protected:
	TexturePoolBoundTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nDynamicTexIdRecycleLevel=2\n"; }
};

TEST_P(TexturePoolBoundTest, NewTexturesEveryFrameReuseTheEvictedOnes)
{
	ASSERT_TRUE(InitDevice());
	std::vector<std::unique_ptr<FTestTexture>> Made;
	size_t MostPooled = 0;
	for (INT Frame = 0; Frame < 60; Frame++)
	{
		// An idle texture leaves the cache after two frames.
		Made.emplace_back(new FTestTexture(0x100000 + Frame * 16, FColor(0, 255, (BYTE)Frame)));
		FTestTexture& T = *Made.back();
		T.Info.TextureKey |= (QWORD)2 << 32;
		if (!GetParam().Paletted)
		{
			// The same texels as 7-bit colour words, without a palette.
			static DWORD Words[64];
			for (DWORD& W : Words) W = 0x7F7F7F7F;
			T.Mip.Texels = (BYTE*)Words;
			T.Info.PaletteColors = nullptr;
			T.Info.TexFormat = TEXF_RGBA7;
		}
		LockFrame();
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, T.Info, 0, 0, 16, 16, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
		UnlockFrame();
		MostPooled = std::max(MostPooled, PooledNodes(*Device->TexCache));
	}
	EXPECT_LE(MostPooled, 4u);
	EXPECT_GE(LastFrame().Pixel(8, 8)[1], 250) << "the last new texture draws";
}

INSTANTIATE_TEST_SUITE_P(Paths, TexturePoolBoundTest,
                         ::testing::Values(FPoolCase{ "Paletted", true }, FPoolCase{ "SevenBitColour", false }),
                         [](const ::testing::TestParamInfo<FPoolCase>& I) { return std::string(I.param.Name); });

} // namespace
