/*=============================================================================
	Screenshot.cpp: writing a frame read with ReadPixels as a PNG file.
=============================================================================*/

#include "Player.h"

#include <png.h>

#include <cstdio>
#include <vector>

// Pixels from ReadPixels are bytes B, G, R, top row first.
bool WriteScreenshotPng(const std::string& Name, INT W, INT H, const std::vector<FColor>& Pixels)
{
	FILE* F = std::fopen(Name.c_str(), "wb");
	if (!F)
		return false;
	png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop Info = png_create_info_struct(Png);
	if (!Png || !Info || setjmp(png_jmpbuf(Png)))
	{
		png_destroy_write_struct(&Png, &Info);
		std::fclose(F);
		return false;
	}
	png_init_io(Png, F);
	png_set_IHDR(Png, Info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(Png, Info);
	std::vector<BYTE> Row(W * 3);
	for (INT y = 0; y < H; y++)
	{
		const BYTE* P = (const BYTE*)&Pixels[(size_t)y * W];
		for (INT x = 0; x < W; x++, P += 4)
		{
			Row[x * 3 + 0] = P[2];
			Row[x * 3 + 1] = P[1];
			Row[x * 3 + 2] = P[0];
		}
		png_write_row(Png, Row.data());
	}
	png_write_end(Png, nullptr);
	png_destroy_write_struct(&Png, &Info);
	return std::fclose(F) == 0;
}

