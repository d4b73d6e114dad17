/*=============================================================================
	TestWad.h: WADs built in memory for the level tests, and a small map.

	The map: sector 0 is the square (0,0)-(128,256); sector 1 the trapezoid
	(128,0) (256,64) (256,192) (128,256), joined to sector 0 by the two-sided
	line at x = 128. The tree splits at x = 128 and then sector 1 at y = 128,
	so one subsector (sector 1, y > 128) is closed by a partition line, not
	by a seg.
=============================================================================*/

#pragma once

#include "Wad.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace LevelTest
{

struct FBytes
{
	std::vector<uint8_t> B;
	FBytes& S16(int V) { B.push_back((uint8_t)V); B.push_back((uint8_t)(V >> 8)); return *this; }
	FBytes& S32(int32_t V) { for (int i = 0; i < 4; i++) B.push_back((uint8_t)(V >> (8 * i))); return *this; }
	FBytes& Name(const char* N) { char T[8] = {}; std::memcpy(T, N, std::min<size_t>(8, std::strlen(N))); B.insert(B.end(), T, T + 8); return *this; }
	FBytes& Byte(int V) { B.push_back((uint8_t)V); return *this; }
};

struct FWadBuilder
{
	std::vector<std::pair<std::string, std::vector<uint8_t>>> Lumps;
	FWadBuilder& Add(const std::string& Name, const std::vector<uint8_t>& Data = {}) { Lumps.push_back({ Name, Data }); return *this; }
	FWadBuilder& Add(const std::string& Name, const FBytes& Data) { return Add(Name, Data.B); }
	std::vector<uint8_t>* Find(const std::string& Name)
	{
		for (auto& L : Lumps)
			if (L.first == Name)
				return &L.second;
		return nullptr;
	}
	// Header, lumps, then the directory.
	std::vector<uint8_t> Build(const char* Id = "PWAD") const
	{
		FBytes Out;
		Out.B.insert(Out.B.end(), Id, Id + 4);
		Out.S32((int32_t)Lumps.size()).S32(0);
		std::vector<uint32_t> Offsets;
		for (auto& L : Lumps)
		{
			Offsets.push_back((uint32_t)Out.B.size());
			Out.B.insert(Out.B.end(), L.second.begin(), L.second.end());
		}
		const int32_t Dir = (int32_t)Out.B.size();
		for (size_t i = 0; i < Lumps.size(); i++)
			Out.S32((int32_t)Offsets[i]).S32((int32_t)Lumps[i].second.size()).Name(Lumps[i].first.c_str());
		for (int i = 0; i < 4; i++)
			Out.B[8 + i] = (uint8_t)(Dir >> (8 * i));
		return Out.B;
	}
};

// A palette whose entry i is (i, 255 - i, i / 2); entry 200 repeats entry 0's colour.
inline FBytes TestPalette()
{
	FBytes P;
	for (int i = 0; i < 256; i++)
		P.Byte(i).Byte(255 - i).Byte(i / 2);
	P.B[200 * 3] = 0; P.B[200 * 3 + 1] = 255; P.B[200 * 3 + 2] = 0;
	return P;
}

// A picture of W x H where column x holds one post from Top to Bottom of
// colour Base + x (Base + x == 0 gives an artwork texel of index 0).
inline FBytes TestPicture(int W, int H, int Top, int Bottom, int Base)
{
	FBytes P;
	P.S16(W).S16(H).S16(W / 2).S16(H);
	const int Table = 8 + W * 4;
	for (int x = 0; x < W; x++)
		P.S32(Table + x * (Bottom - Top + 5));
	for (int x = 0; x < W; x++)
	{
		P.Byte(Top).Byte(Bottom - Top).Byte(0);
		for (int y = Top; y < Bottom; y++)
			P.Byte(Base + x);
		P.Byte(0).Byte(0xFF);
	}
	return P;
}

// A 64 x 64 picture of 16 x 16 blocks: block (bx, by) has colour 16 + bx + 4 * by.
inline FBytes BlockPicture()
{
	FBytes P;
	P.S16(64).S16(64).S16(0).S16(0);
	for (int x = 0; x < 64; x++)
		P.S32(8 + 64 * 4 + x * 69);
	for (int x = 0; x < 64; x++)
	{
		P.Byte(0).Byte(64).Byte(0);
		for (int y = 0; y < 64; y++)
			P.Byte(16 + x / 16 + 4 * (y / 16));
		P.Byte(0).Byte(0xFF);
	}
	return P;
}

// Map records.
inline FBytes Vertexes(std::initializer_list<std::pair<int, int>> V) { FBytes B; for (auto& p : V) B.S16(p.first).S16(p.second); return B; }

// The WAD of the header comment, with a palette, two patches, one
// composite texture and one flat.
inline FWadBuilder SmallWad()
{
	FWadBuilder W;
	W.Add("PLAYPAL", TestPalette());
	FBytes Pnames; Pnames.S32(3).Name("PATCHA").Name("PATCHB").Name("PATCHC");
	W.Add("PNAMES", Pnames);
	// WALL24: 24 x 8 from PATCHA (8 x 8, rows 2..6 filled) at (0,0) and
	// PATCHB (8 x 8 full, colours 0..7) at (12, 0); columns 8..11 stay holes.
	// BLOCKS and SKY1: 64 x 64, PATCHC alone.
	FBytes Tex;
	Tex.S32(3).S32(16).S32(16 + 22 + 20).S32(16 + 22 + 20 + 32);
	Tex.Name("WALL24").S32(0).S16(24).S16(8).S32(0).S16(2);
	Tex.S16(0).S16(0).S16(0).S16(1).S16(0);
	Tex.S16(12).S16(0).S16(1).S16(1).S16(0);
	Tex.Name("BLOCKS").S32(0).S16(64).S16(64).S32(0).S16(1);
	Tex.S16(0).S16(0).S16(2).S16(1).S16(0);
	Tex.Name("SKY1").S32(0).S16(64).S16(64).S32(0).S16(1);
	Tex.S16(0).S16(0).S16(2).S16(1).S16(0);
	W.Add("TEXTURE1", Tex);
	W.Add("PATCHA", TestPicture(8, 8, 2, 6, 100));
	W.Add("PATCHB", TestPicture(8, 8, 0, 8, 0));
	W.Add("PATCHC", BlockPicture());
	W.Add("F_START");
	std::vector<uint8_t> Flat(4096);
	for (int i = 0; i < 4096; i++)
		Flat[(size_t)i] = (uint8_t)(i % 64 + (i / 64 == 5 ? 0 : 64));
	Flat[0] = 0;
	W.Add("FLOOR1", Flat);
	W.Add("F_END");

	W.Add("MAP01");
	FBytes Things; Things.S16(64).S16(128).S16(0).S16(1).S16(7);
	W.Add("THINGS", Things);
	// Vertices: 0 (0,0) 1 (0,256) 2 (128,256) 3 (128,0) 4 (256,192) 5 (256,64) 6 (256,128) 7 (128,128)
	// Lines (v1, v2, flags, special, tag, front, back):
	FBytes Lines;
	auto Line = [&](int a, int b, int Flags, int Front, int Back) { Lines.S16(a).S16(b).S16(Flags).S16(0).S16(0).S16(Front).S16(Back); };
	Line(0, 1, 1, 0, 0xFFFF);     // 0 west wall, BLOCKS
	Line(1, 2, 1, 1, 0xFFFF);     // 1 north wall of sector 0
	Line(2, 3, 4, 2, 3);          // 2 the two-sided line: front sector 0, back sector 1
	Line(3, 0, 1, 4, 0xFFFF);     // 3 south wall of sector 0
	Line(2, 4, 1, 5, 0xFFFF);     // 4
	Line(4, 5, 1, 6, 0xFFFF);     // 5 east wall
	Line(5, 3, 1, 7, 0xFFFF);     // 6
	W.Add("LINEDEFS", Lines);
	FBytes Sides;
	auto Side = [&](int Sector, const char* Mid) { Sides.S16(0).S16(0).Name("-").Name("-").Name(Mid).S16(Sector); };
	Side(0, "BLOCKS"); Side(0, "WALL24"); Side(0, "-"); Side(1, "-"); Side(0, "WALL24");
	Side(1, "WALL24"); Side(1, "WALL24"); Side(1, "WALL24");
	W.Add("SIDEDEFS", Sides);
	W.Add("VERTEXES", Vertexes({ { 0, 0 }, { 0, 256 }, { 128, 256 }, { 128, 0 }, { 256, 192 }, { 256, 64 }, { 256, 128 }, { 128, 128 } }));
	// Segs (v1, v2, angle, line, side, offset).
	FBytes Segs;
	auto Seg = [&](int a, int b, int Line, int Side, int Offset) { Segs.S16(a).S16(b).S16(0).S16(Line).S16(Side).S16(Offset); };
	Seg(0, 1, 0, 0, 0); Seg(1, 2, 1, 0, 0); Seg(2, 3, 2, 0, 0); Seg(3, 0, 3, 0, 0);         // subsector 0: segs 0-3
	Seg(5, 3, 6, 0, 0); Seg(6, 5, 5, 0, 64); Seg(3, 7, 2, 1, 0);                             // subsector 1: segs 4-6
	Seg(2, 4, 4, 0, 0); Seg(4, 6, 5, 0, 0); Seg(7, 2, 2, 1, 128);                            // subsector 2: segs 7-9
	W.Add("SEGS", Segs);
	FBytes Subs; Subs.S16(4).S16(0).S16(3).S16(4).S16(3).S16(7);
	W.Add("SSECTORS", Subs);
	FBytes Nodes;
	// Node 0: y = 128 heading east; right (south) subsector 1, left subsector 2.
	Nodes.S16(128).S16(128).S16(128).S16(0);
	for (int i = 0; i < 8; i++) Nodes.S16(0);
	Nodes.S16(0x8001).S16(0x8002);
	// Node 1 (the root): x = 128 heading north; right (east) node 0, left subsector 0.
	Nodes.S16(128).S16(0).S16(0).S16(256);
	for (int i = 0; i < 8; i++) Nodes.S16(0);
	Nodes.S16(0).S16(0x8000);
	W.Add("NODES", Nodes);
	FBytes Sectors;
	Sectors.S16(0).S16(128).Name("FLOOR1").Name("FLOOR1").S16(160).S16(0).S16(0);
	Sectors.S16(16).S16(112).Name("FLOOR1").Name("F_SKY1").S16(96).S16(0).S16(0);
	W.Add("SECTORS", Sectors);
	W.Add("REJECT");
	W.Add("BLOCKMAP");
	return W;
}

} // namespace LevelTest
