/*=============================================================================
	WadBoundsTest.cpp: a WAD from a stranger. Every bound of the reader at
	its limit (accepted) and one past it (refused with one line); node trees
	that are graphs; artwork whose composing would take minutes.
=============================================================================*/

#include "Map.h"
#include "Textures.h"
#include "TestWad.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Level;
using namespace LevelTest;

namespace
{

void Set32(std::vector<uint8_t>& B, size_t At, int32_t V) { for (int i = 0; i < 4; i++) B[At + i] = (uint8_t)(V >> (8 * i)); }
void Set16(std::vector<uint8_t>& B, size_t At, int V) { B[At] = (uint8_t)V; B[At + 1] = (uint8_t)(V >> 8); }

struct FBound
{
	const char* What;
	std::function<void(FWadBuilder&)> EditLumps;          // before building
	std::function<void(std::vector<uint8_t>&)> EditFile;  // after building
	const char* Stage;     // "wad", "map" or "textures": where it is refused, or must pass
	const char* Refusal;   // part of the error line; null when the WAD must load
};

// SmallWad: 8 vertices, 7 lines, 8 sides, 2 sectors, 10 segs, 3
// subsectors (the last one segs 7 to 9), 2 nodes (node 1 the root: node 0
// and subsector 0; node 0: subsectors 1 and 2). TEXTURE1 ends with SKY1's
// one patch at byte 122.
TEST(WadBounds, EachBoundAtItsLimitAndOnePast)
{
	const FBound Rows[] =
	{
		// The directory and the lumps against the file's end.
		{ "directory ends at the file's end", nullptr, nullptr, "textures", nullptr },
		{ "directory one byte past the end", nullptr, [](std::vector<uint8_t>& B) { B.pop_back(); }, "wad", "lies past the end of the file" },
		{ "a lump ending at the file's end", nullptr, [](std::vector<uint8_t>& B)
			{
				const int32_t Dir = B[8] | (B[9] << 8) | (B[10] << 16);
				Set32(B, Dir + 4, (int32_t)B.size() - (B[Dir] | (B[Dir + 1] << 8)));
			}, "wad", nullptr },
		{ "a lump one byte past the file's end", nullptr, [](std::vector<uint8_t>& B)
			{
				const int32_t Dir = B[8] | (B[9] << 8) | (B[10] << 16);
				Set32(B, Dir + 4, (int32_t)B.size() - (B[Dir] | (B[Dir + 1] << 8)) + 1);
			}, "wad", "lies outside the file" },
		// A name in a message stays on the message's line.
		{ "a lump name holding a line break", nullptr, [](std::vector<uint8_t>& B)
			{
				const int32_t Dir = B[8] | (B[9] << 8) | (B[10] << 16);
				B[Dir + 8 + 1] = '\n';
				Set32(B, Dir + 4, 1 << 30);
			}, "wad", "lump 0 (P?AYPAL, 1073741824 bytes" },
		// Indices of the map's records.
		{ "line vertex 7 of 8", [](FWadBuilder& W) { Set16(*W.Find("LINEDEFS"), 14 + 2, 7); }, nullptr, "map", nullptr },
		{ "line vertex 8 of 8", [](FWadBuilder& W) { Set16(*W.Find("LINEDEFS"), 14 + 2, 8); }, nullptr, "map", "second vertex of line of record 1 is 8, beyond the 8" },
		{ "side sector 1 of 2", [](FWadBuilder& W) { Set16(*W.Find("SIDEDEFS"), 28, 1); }, nullptr, "map", nullptr },
		{ "side sector 2 of 2", [](FWadBuilder& W) { Set16(*W.Find("SIDEDEFS"), 28, 2); }, nullptr, "map", "sector of side of record 0 is 2, beyond the 2" },
		{ "seg line 6 of 7", [](FWadBuilder& W) { Set16(*W.Find("SEGS"), 6, 6); }, nullptr, "map", nullptr },
		{ "seg line 7 of 7", [](FWadBuilder& W) { Set16(*W.Find("SEGS"), 6, 7); }, nullptr, "map", "line of seg of record 0 is 7, beyond the 7" },
		// Seg sides: 0 or 1, never the 0xFFFF of a missing side.
		{ "seg side 1 of a two-sided line", [](FWadBuilder& W) { Set16(*W.Find("SEGS"), 2 * 12 + 8, 1); }, nullptr, "map", nullptr },
		{ "seg side 2", [](FWadBuilder& W) { Set16(*W.Find("SEGS"), 2 * 12 + 8, 2); }, nullptr, "map", "seg 2 names side 2" },
		{ "seg side 0xFFFF", [](FWadBuilder& W) { Set16(*W.Find("SEGS"), 2 * 12 + 8, 0xFFFF); }, nullptr, "map", "seg 2 names side 65535" },
		// Subsectors: at least one seg, the last one ending at the last seg.
		{ "subsector of 1 seg", [](FWadBuilder& W) { Set16(*W.Find("SSECTORS"), 0, 1); }, nullptr, "map", nullptr },
		{ "subsector of 0 segs", [](FWadBuilder& W) { Set16(*W.Find("SSECTORS"), 0, 0); }, nullptr, "map", "subsector 0 has segs" },
		{ "subsector one seg past the last", [](FWadBuilder& W) { Set16(*W.Find("SSECTORS"), 8, 4); }, nullptr, "map", "subsector 2 has segs 7 to 10 of 10" },
		// Node children: earlier nodes and existing subsectors only.
		{ "node child subsector 2 of 3", [](FWadBuilder& W) { Set16(*W.Find("NODES"), 28 + 26, 0x8002); Set16(*W.Find("NODES"), 26, 0x8000); }, nullptr, "map", nullptr },
		{ "node child subsector 3 of 3", [](FWadBuilder& W) { Set16(*W.Find("NODES"), 28 + 26, 0x8003); }, nullptr, "map", "child 3 beyond its subsectors" },
		{ "node naming itself", [](FWadBuilder& W) { Set16(*W.Find("NODES"), 28 + 24, 1); }, nullptr, "map", "node 1 has a child 1 that is not an earlier node" },
		{ "first node naming itself", [](FWadBuilder& W) { Set16(*W.Find("NODES"), 24, 0); }, nullptr, "map", "node 0 has a child 0 that is not an earlier node" },
		// Without nodes, one subsector only.
		{ "no nodes, one subsector", [](FWadBuilder& W) { W.Find("NODES")->clear(); W.Find("SSECTORS")->resize(4); }, nullptr, "map", nullptr },
		{ "no nodes, two subsectors", [](FWadBuilder& W) { W.Find("NODES")->clear(); W.Find("SSECTORS")->resize(8); }, nullptr, "map", "no nodes for 2 subsectors" },
		// A texture's patches against the end of its lump.
		{ "SKY1 with a second patch that fits", [](FWadBuilder& W)
			{
				std::vector<uint8_t>& T = *W.Find("TEXTURE1");
				Set16(T, 90 + 20, 2);
				FBytes P; P.S16(32).S16(0).S16(2).S16(1).S16(0);
				T.insert(T.end(), P.B.begin(), P.B.end());
			}, nullptr, "textures", nullptr },
		{ "SKY1 with a second patch one byte short", [](FWadBuilder& W)
			{
				std::vector<uint8_t>& T = *W.Find("TEXTURE1");
				Set16(T, 90 + 20, 2);
				T.resize(T.size() + 9);
			}, nullptr, "textures", "texture SKY1 has 2 patches past the end" },
	};
	for (const FBound& R : Rows)
	{
		SCOPED_TRACE(R.What);
		FWadBuilder B = SmallWad();
		if (R.EditLumps)
			R.EditLumps(B);
		std::vector<uint8_t> Bytes = B.Build();
		if (R.EditFile)
			R.EditFile(Bytes);
		const std::string Stage = R.Stage;
		FWad Wad;
		std::string Error;
		bool Ok = Wad.LoadBytes(Bytes, Error);
		if (Ok && Stage != "wad")
		{
			FMap Map;
			Ok = LoadMap(Wad, "MAP01", Map, Error);
			if (Ok && Stage != "map")
			{
				FTextureSet Set;
				Ok = Set.Load(Wad, Error);
			}
		}
		if (!R.Refusal)
		{
			EXPECT_TRUE(Ok) << Error;
			continue;
		}
		EXPECT_FALSE(Ok);
		EXPECT_NE(Error.find(R.Refusal), std::string::npos) << Error;
		EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
	}
}

TEST(WadBounds, LumpIndicesEndAtTheDirectory)
{
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(SmallWad().Build(), Error)) << Error;
	const int N = (int)Wad.Lumps().size();
	EXPECT_TRUE(Wad.Lump(N - 1));
	EXPECT_FALSE(Wad.Lump(N));
	EXPECT_FALSE(Wad.Lump(-1));
}

// A node tree in which nodes share children: each walk of the tree would
// go down a shared child once for every path to it.
TEST(WadBounds, ANodeTreeThatIsAGraphIsRefused)
{
	const struct { const char* What; std::function<void(FWadBuilder&)> Edit; const char* Refusal; } Rows[] =
	{
		{ "both children one node", [](FWadBuilder& W) { Set16(*W.Find("NODES"), 28 + 26, 0); }, "node 1 has node 0 as a child, which another node has too" },
		{ "a subsector under two nodes", [](FWadBuilder& W) { Set16(*W.Find("NODES"), 28 + 26, 0x8001); }, "has subsector 1 as a child, which another node has too" },
		{ "2000 nodes, each naming the one before twice", [](FWadBuilder& W)
			{
				// 2^2000 paths from the root to node 0.
				FBytes Nodes;
				for (int i = 0; i < 2000; i++)
				{
					Nodes.S16(128).S16(0).S16(0).S16(256);
					for (int k = 0; k < 8; k++) Nodes.S16(0);
					if (i == 0) Nodes.S16(0x8001).S16(0x8002);
					else Nodes.S16(i - 1).S16(i - 1);
				}
				*W.Find("NODES") = Nodes.B;
			}, "node 1999 has node 1998 as a child, which another node has too" },
	};
	for (const auto& R : Rows)
	{
		SCOPED_TRACE(R.What);
		FWadBuilder B = SmallWad();
		R.Edit(B);
		FWad Wad;
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		FMap Map;
		EXPECT_FALSE(LoadMap(Wad, "MAP01", Map, Error));
		EXPECT_NE(Error.find(R.Refusal), std::string::npos) << Error;
		EXPECT_NE(Error.find("the node tree is not a tree"), std::string::npos) << Error;
	}
}

// A picture of 8 x 8 whose last column holds one post from row 0 of Length texels.
std::vector<uint8_t> OnePostPicture(int Length)
{
	FBytes P;
	P.S16(8).S16(8).S16(0).S16(0);
	const int Table = 8 + 8 * 4;
	for (int x = 0; x < 7; x++)
		P.S32(Table);
	P.S32(Table + 1);
	P.Byte(0xFF);
	P.Byte(0).Byte(Length).Byte(0);
	for (int y = 0; y < Length; y++)
		P.Byte(50 + y);
	P.Byte(0).Byte(0xFF);
	return P.B;
}

// A post that runs past the picture's last row is cut there.
TEST(WadBounds, APostIsCutAtThePicturesHeight)
{
	for (const int Length : { 8, 9, 255 })
	{
		SCOPED_TRACE(Length);
		FImage Img;
		std::string Error;
		const std::vector<uint8_t> P = OnePostPicture(Length);
		FLumpData Lump;
		Lump.Data = P.data();
		Lump.Size = (uint32_t)P.size();
		ASSERT_TRUE(DecodePicture(Lump, Img, Error, 1)) << Error;
		ASSERT_EQ(Img.Texels.size(), 64u);
		for (int y = 0; y < 8; y++)
		{
			EXPECT_EQ(Img.Texels[(size_t)y * 8 + 7], 50 + y) << y;
			EXPECT_EQ(Img.Texels[(size_t)y * 8 + 6], 0) << y;
		}
	}
}

// A WAD of a palette, one patch of Width x Height texels (empty columns:
// the column table is all it holds) and the textures Make writes.
FWadBuilder ArtworkWad(int Width, int Height, const std::function<void(FBytes&)>& Make)
{
	FWadBuilder W;
	W.Add("PLAYPAL", TestPalette());
	FBytes Pnames; Pnames.S32(1).Name("BIG");
	W.Add("PNAMES", Pnames);
	FBytes Tex;
	Make(Tex);
	W.Add("TEXTURE1", Tex);
	FBytes Big;
	Big.S16(Width).S16(Height).S16(0).S16(0);
	for (int x = 0; x < Width; x++)
		Big.S32(8 + Width * 4);
	Big.Byte(0xFF);
	W.Add("BIG", Big);
	return W;
}

// The reproducer: one texture of 4096 x 4096 naming a patch of that size
// 30,000 times. Composing it is bounded: the texture is left out with one note.
TEST(WadBounds, ComposingArtworkIsBounded)
{
	const int Refs = 30000;
	FWadBuilder B = ArtworkWad(4096, 4096, [&](FBytes& T)
	{
		T.S32(1).S32(8);
		T.Name("HUGE").S32(0).S16(4096).S16(4096).S32(0).S16(Refs);
		for (int i = 0; i < Refs; i++)
			T.S16(0).S16(0).S16(0).S16(1).S16(0);
	});
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
	FTextureSet Set;
	ASSERT_TRUE(Set.Load(Wad, Error)) << Error;
	EXPECT_EQ(Set.Wall("HUGE"), nullptr);
	ASSERT_EQ(Set.Problems().size(), 1u);
	EXPECT_NE(Set.Problems()[0].find("wall texture HUGE and the artwork after it left out"), std::string::npos) << Set.Problems()[0];
	// Past the limit nothing more is built, and nothing more is said.
	EXPECT_EQ(Set.Wall("HUGE"), nullptr);
	EXPECT_EQ(Set.Problems().size(), 1u);
}

// Textures that share a patch share its decoding: 300 small textures naming
// one patch of 4096 x 128 texels (half a million) are all built, where
// decoding it for each would cost more than twice the artwork's limit.
TEST(WadBounds, EachPatchIsDecodedOnce)
{
	const int Textures = 300;
	FWadBuilder B = ArtworkWad(4096, 128, [&](FBytes& T)
	{
		T.S32(Textures);
		for (int i = 0; i < Textures; i++)
			T.S32(4 + Textures * 4 + i * 32);
		for (int i = 0; i < Textures; i++)
		{
			const std::string Name = "T" + std::to_string(i);
			T.Name(Name.c_str()).S32(0).S16(8).S16(8).S32(0).S16(1);
			T.S16(-8 * i).S16(0).S16(0).S16(1).S16(0);
		}
	});
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
	FTextureSet Set;
	ASSERT_TRUE(Set.Load(Wad, Error)) << Error;
	for (int i = 0; i < Textures; i++)
		EXPECT_NE(Set.Wall("T" + std::to_string(i)), nullptr) << i;
	EXPECT_TRUE(Set.Problems().empty()) << Set.Problems()[0];
}

} // namespace

namespace
{

// The nearest-index table is kept from one load to the next only for the
// same palette: a WAD of another palette gets its own.
TEST(WadBounds, ANewPaletteGetsItsOwnNearestIndices)
{
	// Grey everywhere but one red entry: 10 in one palette, 20 in the other.
	auto RedAt = [](int Red)
	{
		FBytes P;
		for (int i = 0; i < 256; i++)
			i == Red ? P.Byte(255).Byte(0).Byte(0) : P.Byte(128).Byte(128).Byte(128);
		return P;
	};
	const struct { const char* Name; int Red; } Loads[] =
	{
		{ "red at 10", 10 }, { "red at 20", 20 }, { "red at 10 again", 10 }, { "red at 20 again", 20 },
	};
	for (const auto& L : Loads)
	{
		SCOPED_TRACE(L.Name);
		FWadBuilder B = SmallWad();
		*B.Find("PLAYPAL") = RedAt(L.Red).B;
		FWad Wad;
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		FTextureSet Set;
		ASSERT_TRUE(Set.Load(Wad, Error)) << Error;
		EXPECT_EQ(Set.Nearest(255, 0, 0), L.Red);
	}
}

} // namespace
