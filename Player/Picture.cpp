/*=============================================================================
	Picture.cpp: RGB pictures read from and written to PNG files, and how
	two pictures differ.
=============================================================================*/

#include "Capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <png.h>

// Moves tightly packed RGB pictures between memory and PNG files through libpng's simplified API,
// and measures how two differ. Device pixels are reordered into that same layout, so they compare
// byte for byte with a picture read from disk. The comparison also yields a difference picture,
// itself writable as a PNG.
bool ReadPicturePng(const std::string& Name, FPicture& Out)
{
	png_image Image;
	std::memset(&Image, 0, sizeof(Image));
	Image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&Image, Name.c_str()))
		return false;
	Image.format = PNG_FORMAT_RGB;
	Out.Width = (INT)Image.width;
	Out.Height = (INT)Image.height;
	// The size macro reads Image.format, so that is set first. Without a background colour, libpng
	// blends transparent pixels onto this buffer, hence onto black.
	Out.Rgb.assign(PNG_IMAGE_SIZE(Image), 0);
	if (!png_image_finish_read(&Image, nullptr, Out.Rgb.data(), 0, nullptr))
	{
		png_image_free(&Image);
		return false;
	}
	return true;
}

bool WritePicturePng(const std::string& Name, const FPicture& P)
{
	png_image Image;
	std::memset(&Image, 0, sizeof(Image));
	Image.version = PNG_IMAGE_VERSION;
	Image.width = (png_uint_32)P.Width;
	Image.height = (png_uint_32)P.Height;
	Image.format = PNG_FORMAT_RGB;
	// Row stride 0 means unpadded rows, so Rgb must hold Width * Height * 3 bytes.
	return png_image_write_to_file(&Image, Name.c_str(), 0, P.Rgb.data(), 0, nullptr) != 0;
}

FPicture PictureFromPixels(INT W, INT H, const std::vector<FColor>& Pixels)
{
	FPicture P;
	P.Width = W;
	P.Height = H;
	P.Rgb.resize((size_t)W * H * 3);
	for (size_t i = 0; i < (size_t)W * H; i++)
	{
		// Bytes lie as B, G, R: 10, 20, 30 becomes RGB 30, 20, 10; the fourth is dropped.
		const BYTE* B = (const BYTE*)&Pixels[i];
		P.Rgb[i * 3 + 0] = B[2];
		P.Rgb[i * 3 + 1] = B[1];
		P.Rgb[i * 3 + 2] = B[0];
	}
	return P;
}

FPictureDifference ComparePictures(const FPicture& A, const FPicture& B, INT Threshold)
{
	FPictureDifference D;
	D.SameSize = A.Width == B.Width && A.Height == B.Height && A.Rgb.size() == B.Rgb.size();
	if (!D.SameSize)
		return D;
	D.Total = A.Width * A.Height;
	D.Image.Width = A.Width;
	D.Image.Height = A.Height;
	D.Image.Rgb.assign(A.Rgb.size(), 0);
	for (INT i = 0; i < D.Total; i++)
	{
		INT Most = 0;
		for (INT c = 0; c < 3; c++)
		{
			const INT Diff = std::abs((INT)A.Rgb[i * 3 + c] - (INT)B.Rgb[i * 3 + c]);
			D.Image.Rgb[i * 3 + c] = (BYTE)Diff;
			Most = std::max(Most, Diff);
		}
		D.Largest = std::max(D.Largest, Most);
		// A pixel counts once, by its worst channel; with Threshold 2, a difference of 2 passes
		// and 3 counts.
		if (Most > Threshold)
			D.Differing++;
	}
	// Small differences are made visible: the largest becomes full brightness.
	if (D.Largest > 0)
		for (BYTE& V : D.Image.Rgb)
			V = (BYTE)((V * 255 + D.Largest - 1) / D.Largest);
	// Only the image is scaled, rounding up: with Largest 10, a 5 became (1275 + 9) / 10 = 128.
	return D;
}
