/*=============================================================================
	TextureTestSupport.h: engine textures made to order for the texture
	cache, upload and conversion tests, and read-back of what GL holds.
=============================================================================*/

#pragma once

#include "KorvennaFixture.h"

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// An engine texture with any number of levels of P8, 7-bit BGRA or DXT1 data.
struct FTexMaker
{
	FTextureInfo Info;
	FMipLevel Mips[MAX_TEXTURE_MIPS];
	std::vector<BYTE> Data[MAX_TEXTURE_MIPS];
	FColor Palette[256];

	FTexMaker(DWORD KeyLow, DWORD KeyHigh, INT W, INT H, INT Levels, INT Format, bool WithPalette)
	{
		std::memset(&Info, 0, sizeof(Info));
		std::memset(Mips, 0, sizeof(Mips));
		for (INT i = 0; i < 256; i++)
			Palette[i] = FColor((BYTE)i, (BYTE)(255 - i), (BYTE)(i * 7), 255);
		Info.TextureKey = (QWORD)KeyLow | ((QWORD)KeyHigh << 32);
		Info.TexFormat = Format;
		Info.ScaleU = Info.ScaleV = 1.f;
		Info.Width = Info.ClampWidth = W;
		Info.Height = Info.ClampHeight = H;
		Info.MipCount = Levels;
		Info.PaletteColors = WithPalette ? Palette : nullptr;
		const INT Bpp = Format == TEXF_P8 ? 1 : 4;
		for (INT i = 0; i < Levels; i++)
		{
			INT LW = W >> i > 0 ? W >> i : 1, LH = H >> i > 0 ? H >> i : 1;
			FMipLevel& M = Mips[i];
			M.Width = LW;
			M.Height = LH;
			while ((1 << M.WidthLog2) < LW) M.WidthLog2++;
			while ((1 << M.HeightLog2) < LH) M.HeightLog2++;
			if (Format == TEXF_DXT1)
				Data[i].assign(((LW + 3) / 4) * ((LH + 3) / 4) * 8, 0);
			else
				Data[i].assign(LW * LH * Bpp, 0);
			M.Texels = Data[i].data();
			Info.MipLevels[i] = &M;
		}
	}
	// Fills every level's P8 indices from F(level, x, y).
	void FillP8(const std::function<BYTE(INT, INT, INT)>& F)
	{
		for (INT i = 0; i < Info.MipCount; i++)
			for (INT y = 0; y < Mips[i].Height; y++)
				for (INT x = 0; x < Mips[i].Width; x++)
					Data[i][y * Mips[i].Width + x] = F(i, x, y);
	}
	// Fills every level's 7-bit B, G, R, A words from F(level, x, y).
	void FillBGRA(const std::function<DWORD(INT, INT, INT)>& F)
	{
		for (INT i = 0; i < Info.MipCount; i++)
			for (INT y = 0; y < Mips[i].Height; y++)
				for (INT x = 0; x < Mips[i].Width; x++)
					{ DWORD V = F(i, x, y); std::memcpy(&Data[i][(y * Mips[i].Width + x) * 4], &V, 4); }
	}
};

// 7-bit channels in the engine's B, G, R, A word.
inline DWORD Bgra7(BYTE B, BYTE G, BYTE R, BYTE A) { return B | (G << 8) | (R << 16) | ((DWORD)A << 24); }

class TextureTest : public KorvennaTest
{
protected:
	void SetUp() override
	{
		KorvennaTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(InitDevice()) << LogDump();
	}

	// The size and RGBA texels of level Level of the texture bound on the active unit.
	struct FLevel { INT W = 0, H = 0; std::vector<FColor> Texels; FColor At(INT X, INT Y) const { return Texels[Y * W + X]; } };
	FLevel ReadLevel(INT Level)
	{
		FLevel L;
		auto LevelParam = GL<void (APIENTRY*)(GLenum, GLint, GLenum, GLint*)>("glGetTexLevelParameteriv");
		LevelParam(GL_TEXTURE_2D, Level, GL_TEXTURE_WIDTH, &L.W);
		LevelParam(GL_TEXTURE_2D, Level, GL_TEXTURE_HEIGHT, &L.H);
		L.Texels.resize(L.W * L.H);
		if (L.W && L.H)
			GL<void (APIENTRY*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage")(GL_TEXTURE_2D, Level, GL_RGBA, GL_UNSIGNED_BYTE, L.Texels.data());
		return L;
	}
	GLint TexParam(GLenum Name)
	{
		GLint V = 0;
		GL<void (APIENTRY*)(GLenum, GLenum, GLint*)>("glGetTexParameteriv")(GL_TEXTURE_2D, Name, &V);
		return V;
	}
	GLint LevelInternalFormat(INT Level)
	{
		GLint V = 0;
		GL<void (APIENTRY*)(GLenum, GLint, GLenum, GLint*)>("glGetTexLevelParameteriv")(GL_TEXTURE_2D, Level, GL_TEXTURE_INTERNAL_FORMAT, &V);
		return V;
	}
	FTexCacheEntry* Bind(FTexMaker& T, DWORD PolyFlags = 0, INT Unit = 0)
	{
		Device->BindTexture(Unit, T.Info, PolyFlags);
		return Device->BoundTextures[Unit].Entry;
	}
	static std::string Join(const std::vector<std::string>& L)
	{
		std::string S;
		for (const std::string& X : L)
			S += X + "\n";
		return S;
	}
};
