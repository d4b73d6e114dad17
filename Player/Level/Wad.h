/*=============================================================================
	Wad.h: reading Doom-format WAD files (IWAD and PWAD): the header, the
	lump directory and bounds-checked access to the lumps.
=============================================================================*/

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Level
{

// Little-endian reads from a byte block whose bounds the caller checked.
inline int16_t ReadS16(const uint8_t* P) { return (int16_t)(P[0] | (P[1] << 8)); }
inline uint16_t ReadU16(const uint8_t* P) { return (uint16_t)(P[0] | (P[1] << 8)); }
inline int32_t ReadS32(const uint8_t* P) { return (int32_t)((uint32_t)P[0] | ((uint32_t)P[1] << 8) | ((uint32_t)P[2] << 16) | ((uint32_t)P[3] << 24)); }
// An 8-character lump or texture name: upper case, cut at the first NUL,
// bytes that are not printable as '?'.
std::string ReadName8(const uint8_t* P);

struct FLump
{
	std::string Name;
	uint32_t Offset = 0;
	uint32_t Size = 0;
};

// A lump's bytes: pointer and size (Data is null for an absent lump).
struct FLumpData
{
	const uint8_t* Data = nullptr;
	uint32_t Size = 0;
	explicit operator bool() const { return Data != nullptr; }
};

class FWad
{
public:
	// Reads a file or takes bytes; on failure Error says what is wrong and
	// the WAD is left empty.
	bool LoadFile(const std::string& Path, std::string& Error);
	bool LoadBytes(std::vector<uint8_t> Bytes, std::string& Error);

	const std::vector<FLump>& Lumps() const { return Directory; }
	// Index of the last lump of that name in [From, To), or -1. The last
	// one wins, as later lumps replace earlier ones.
	int Find(const std::string& Name, int From = 0, int To = -1) const;
	// The lumps strictly between a start and an end marker (F_START/F_END,
	// S_START/S_END, also their doubled forms FF_START, SS_START): false
	// when the markers are missing.
	bool Between(const std::string& Start, const std::string& End, int& First, int& Last) const;
	FLumpData Lump(int Index) const;
	FLumpData Lump(const std::string& Name) const { return Lump(Find(Name)); }
	bool IsIwad() const { return Iwad; }

private:
	std::vector<uint8_t> Bytes;
	std::vector<FLump> Directory;
	bool Iwad = false;
};

} // namespace Level
