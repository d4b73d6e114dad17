/*=============================================================================
	Screenshot.cpp: writing a frame read with ReadPixels as a PNG file.
=============================================================================*/

#include "Player.h"

#include <cstdio>
#include <vector>

#ifdef KV_OWN_PNG_WRITER
/*-----------------------------------------------------------------------------
	Where libpng is not available (Debian has no Windows build of it): an RGB
	PNG whose image data is zlib with stored (uncompressed) deflate blocks.
	The pixels are the same; only the file is larger.
-----------------------------------------------------------------------------*/

namespace
{
DWORD Crc32(DWORD Crc, const BYTE* Data, size_t Count)
{
	static DWORD Table[256];
	if (!Table[1])
		for (DWORD n = 0; n < 256; n++)
		{
			DWORD c = n;
			for (INT k = 0; k < 8; k++)
				c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			Table[n] = c;
		}
	Crc = ~Crc;
	for (size_t i = 0; i < Count; i++)
		Crc = Table[(Crc ^ Data[i]) & 0xFF] ^ (Crc >> 8);
	return ~Crc;
}

void PutBE32(std::vector<BYTE>& Out, DWORD V)
{
	Out.push_back((BYTE)(V >> 24)); Out.push_back((BYTE)(V >> 16));
	Out.push_back((BYTE)(V >> 8)); Out.push_back((BYTE)V);
}

void PutChunk(std::vector<BYTE>& Out, const char Type[4], const std::vector<BYTE>& Data)
{
	PutBE32(Out, (DWORD)Data.size());
	const size_t Start = Out.size();
	Out.insert(Out.end(), Type, Type + 4);
	Out.insert(Out.end(), Data.begin(), Data.end());
	PutBE32(Out, Crc32(0, &Out[Start], Out.size() - Start));
}
} // namespace

bool WriteScreenshotPng(const std::string& Name, INT W, INT H, const std::vector<FColor>& Pixels)
{
	// Filter byte 0 and R, G, B per row.
	std::vector<BYTE> Raw;
	Raw.reserve((size_t)H * (W * 3 + 1));
	for (INT y = 0; y < H; y++)
	{
		Raw.push_back(0);
		const BYTE* P = (const BYTE*)&Pixels[(size_t)y * W];
		for (INT x = 0; x < W; x++, P += 4)
		{
			Raw.push_back(P[2]);
			Raw.push_back(P[1]);
			Raw.push_back(P[0]);
		}
	}
	std::vector<BYTE> Z = { 0x78, 0x01 };
	DWORD A = 1, B = 0; // Adler-32
	for (size_t Pos = 0; Pos < Raw.size() || Pos == 0;)
	{
		const size_t Count = Raw.size() - Pos < 65535 ? Raw.size() - Pos : 65535;
		Z.push_back(Pos + Count == Raw.size() ? 1 : 0);
		Z.push_back((BYTE)Count); Z.push_back((BYTE)(Count >> 8));
		Z.push_back((BYTE)~Count); Z.push_back((BYTE)(~Count >> 8));
		for (size_t i = 0; i < Count; i++)
		{
			const BYTE V = Raw[Pos + i];
			Z.push_back(V);
			A = (A + V) % 65521;
			B = (B + A) % 65521;
		}
		Pos += Count;
		if (!Count)
			break;
	}
	PutBE32(Z, (B << 16) | A);

	std::vector<BYTE> Header;
	PutBE32(Header, (DWORD)W);
	PutBE32(Header, (DWORD)H);
	const BYTE Rest[5] = { 8, 2, 0, 0, 0 }; // 8 bits, RGB, deflate, no filter choice, no interlace
	Header.insert(Header.end(), Rest, Rest + 5);

	std::vector<BYTE> File = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	PutChunk(File, "IHDR", Header);
	PutChunk(File, "IDAT", Z);
	PutChunk(File, "IEND", std::vector<BYTE>());
	FILE* F = std::fopen(Name.c_str(), "wb");
	if (!F)
		return false;
	const bool Written = std::fwrite(File.data(), 1, File.size(), F) == File.size();
	return std::fclose(F) == 0 && Written;
}

#else
#include <png.h>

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
#endif
