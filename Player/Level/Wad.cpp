/*=============================================================================
	Wad.cpp: the WAD header and directory, checked against the file size.
=============================================================================*/

#include "Wad.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Level
{

// Holds a WAD in memory and hands out its lumps by index or name. LoadFile collects the file's
// bytes and passes them to LoadBytes, which checks the header and each directory entry against the
// size before it keeps them, so Lump can form pointers from stored offsets without checking again.
// ReadName8 puts directory names in upper case and Find compares them exactly, so searches must be
// in upper case too. Pointers from Lump reach into the WAD's own bytes and hold only until the
// next load or its destruction.
std::string ReadName8(const uint8_t* P)
{
	std::string S;
	// Bytes that are not printable (no real name holds one) become '?', so
	// that a name in a message stays on its line.
	for (int i = 0; i < 8 && P[i]; i++)
		S += P[i] < 0x20 || P[i] >= 0x7F ? '?' : (char)std::toupper(P[i]);
	return S;
}

bool FWad::LoadFile(const std::string& Path, std::string& Error)
{
	FILE* F = std::fopen(Path.c_str(), "rb");
	if (!F)
	{
		Error = Path + ": cannot open the file";
		return false;
	}
	std::vector<uint8_t> Data;
	uint8_t Buffer[65536];
	size_t Got;
	while ((Got = std::fread(Buffer, 1, sizeof(Buffer), F)) > 0)
		Data.insert(Data.end(), Buffer, Buffer + Got);
	const bool ReadError = std::ferror(F) != 0;
	std::fclose(F);
	if (ReadError)
	{
		Error = Path + ": read error";
		return false;
	}
	if (!LoadBytes(std::move(Data), Error))
	{
		Error = Path + ": " + Error;
		return false;
	}
	return true;
}

bool FWad::LoadBytes(std::vector<uint8_t> InBytes, std::string& Error)
{
	// Cleared before the checks, so a failed load also drops the WAD held before and ends its lump
	// pointers.
	Bytes.clear();
	Directory.clear();
	const uint64_t Size = InBytes.size();
	if (Size < 12)
	{
		Error = "not a WAD file (shorter than its 12-byte header)";
		return false;
	}
	const uint8_t* P = InBytes.data();
	const bool IsI = !std::memcmp(P, "IWAD", 4), IsP = !std::memcmp(P, "PWAD", 4);
	if (!IsI && !IsP)
	{
		Error = "not a WAD file (no IWAD or PWAD signature)";
		return false;
	}
	const int32_t Count = ReadS32(P + 4), DirOffset = ReadS32(P + 8);
	if (Count < 0)
	{
		Error = "damaged WAD: negative lump count " + std::to_string(Count);
		return false;
	}
	// Summed in 64 bits, since 268435456 entries of 16 bytes come to 2^32, which would wrap to 0
	// in 32 bits.
	if (DirOffset < 0 || (uint64_t)DirOffset + (uint64_t)Count * 16 > Size)
	{
		Error = "damaged WAD: the directory (" + std::to_string(Count) + " lumps at offset " +
		        std::to_string(DirOffset) + ") lies past the end of the file (" + std::to_string(Size) + " bytes)";
		return false;
	}
	std::vector<FLump> Dir((size_t)Count);
	for (int32_t i = 0; i < Count; i++)
	{
		const uint8_t* E = P + DirOffset + (size_t)i * 16;
		const int32_t Offset = ReadS32(E), LumpSize = ReadS32(E + 4);
		FLump& L = Dir[(size_t)i];
		L.Name = ReadName8(E + 8);
		if (Offset < 0 || LumpSize < 0 || (uint64_t)Offset + (uint64_t)LumpSize > Size)
		{
			Error = "damaged WAD: lump " + std::to_string(i) + " (" + L.Name + ", " + std::to_string(LumpSize) +
			        " bytes at offset " + std::to_string(Offset) + ") lies outside the file";
			return false;
		}
		L.Offset = (uint32_t)Offset;
		L.Size = (uint32_t)LumpSize;
	}
	Bytes = std::move(InBytes);
	Directory = std::move(Dir);
	Iwad = IsI;
	return true;
}

int FWad::Find(const std::string& Name, int From, int To) const
{
	if (To < 0 || To > (int)Directory.size())
		To = (int)Directory.size();
	for (int i = To - 1; i >= From && i >= 0; i--)
		if (Directory[(size_t)i].Name == Name)
			return i;
	return -1;
}

bool FWad::Between(const std::string& Start, const std::string& End, int& First, int& Last) const
{
	int S = Find(Start), E = Find(End);
	// The doubled form is only a fallback: F_START is tried first, then FF_START.
	if (S < 0)
		S = Find(std::string(1, Start[0]) + Start);
	if (E < 0)
		E = Find(std::string(1, End[0]) + End);
	if (S < 0 || E < 0 || E <= S)
		return false;
	// The first start marker, so every lump between the outermost pair counts.
	for (int i = 0; i < S; i++)
		if (Directory[(size_t)i].Name == Start)
		{
			S = i;
			break;
		}
	// First and Last form a half-open range. Adjacent markers give First == Last, an empty range
	// that still returns true.
	First = S + 1;
	Last = E;
	return true;
}

FLumpData FWad::Lump(int Index) const
{
	FLumpData D;
	if (Index < 0 || Index >= (int)Directory.size())
		return D;
	static const uint8_t Empty = 0;
	// An empty lump points at a static byte rather than null, because FLumpData's bool conversion
	// takes null to mean absent.
	D.Data = Directory[(size_t)Index].Size ? Bytes.data() + Directory[(size_t)Index].Offset : &Empty;
	D.Size = Directory[(size_t)Index].Size;
	return D;
}

} // namespace Level
