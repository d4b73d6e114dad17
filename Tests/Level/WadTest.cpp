/*=============================================================================
	WadTest.cpp: the WAD reader, map records and composite textures against
	a WAD built in memory, and damaged files as one table.
=============================================================================*/

#include "Map.h"
#include "Textures.h"
#include "World.h"
#include "TestWad.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Level;
using namespace LevelTest;

namespace
{

// Walks one in-memory WAD through the directory, the map loader and the texture set in that order.
// The expected numbers are those of SmallWad, so a change to that builder must be matched here.
TEST(WadReader, ReadsDirectoryMapAndCompositeTexture)
{
	FWadBuilder B = SmallWad();
	B.Add("FLOOR1", std::vector<uint8_t>(16, 9));   // a later lump of the same name outside the flat range
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(B.Build("IWAD"), Error)) << Error;
	EXPECT_TRUE(Wad.IsIwad());
	// The reader must keep each lump, duplicates included, in file order. Fatal, because the next
	// check indexes the list.
	ASSERT_EQ(Wad.Lumps().size(), B.Lumps.size());
	EXPECT_EQ(Wad.Lumps()[1].Name, "PNAMES");
	EXPECT_EQ(Wad.Lump("PLAYPAL").Size, 768u);
	// The last lump of a name wins; a range search finds the one inside it.
	EXPECT_EQ(Wad.Lump("FLOOR1").Size, 16u);
	// Outside the markers the later 16-byte FLOOR1 wins. Limited to the range between F_START and
	// F_END, the search must give the 4096-byte flat (64 x 64) instead.
	int First = 0, Last = 0;
	ASSERT_TRUE(Wad.Between("F_START", "F_END", First, Last));
	EXPECT_EQ(Wad.Lump(Wad.Find("FLOOR1", First, Last)).Size, 4096u);
	EXPECT_EQ(Wad.Find("NOSUCH"), -1);

	EXPECT_EQ(MapNames(Wad), std::vector<std::string>{ "MAP01" });
	FMap Map;
	ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
	EXPECT_EQ(Map.Vertices.size(), 8u);
	EXPECT_EQ(Map.Lines.size(), 7u);
	EXPECT_EQ(Map.Lines[2].Side[1], 3);
	EXPECT_EQ(Map.Lines[0].Side[1], NO_SIDE);
	EXPECT_EQ(Map.Sides[5].Middle, "WALL24");
	EXPECT_EQ(Map.Sectors[1].CeilingFlat, "F_SKY1");
	EXPECT_EQ(Map.Sectors[1].Light, 96);
	EXPECT_EQ(Map.Segs[5].Offset, 64);
	// The top bit of a node's child marks a subsector and the rest is its index, so 0x8000 is
	// subsector 0 and not node 32768.
	EXPECT_EQ(Map.Nodes[1].Child[1], 0x8000);
	ASSERT_EQ(Map.Things.size(), 1u);
	EXPECT_EQ(Map.Things[0].Type, 1);
	EXPECT_EQ(Map.Things[0].X, 64);

	FTextureSet Set;
	ASSERT_TRUE(Set.Load(Wad, Error)) << Error;
	EXPECT_EQ(Set.Palette[7], FColor(7, 248, 3, 255));
	// In a masked texture index 0 means a hole, so artwork that really uses colour 0 needs another
	// index of the same colour. The checks below for 200 depend on this one.
	EXPECT_EQ(Set.Index0Twin, 200) << "entry 200 has entry 0's colour";
	FLevelTexture* T = Set.Wall("WALL24");
	ASSERT_NE(T, nullptr);
	EXPECT_TRUE(T->Masked);
	const FImage& I = T->Image;
	ASSERT_EQ(I.Width, 24);
	ASSERT_EQ(I.Height, 8);
	// Texels are stored row by row. The stride of 24 is written out, which is why the image's size
	// is asserted first.
	auto At = [&](int x, int y) { return (int)I.Texels[(size_t)y * 24 + x]; };
	EXPECT_EQ(At(3, 1), 0) << "above PATCHA's post: a hole";
	EXPECT_EQ(At(3, 2), 103);
	EXPECT_EQ(At(3, 5), 103);
	EXPECT_EQ(At(3, 6), 0);
	EXPECT_EQ(At(9, 4), 0) << "no patch covers column 9";
	EXPECT_EQ(At(12, 0), 200) << "the artwork's index 0 moves to its twin";
	EXPECT_EQ(At(15, 7), 3);
	EXPECT_EQ(At(22, 3), 0);
	// The engine record: 24 texels wide become 32, spanning 24 world units.
	EXPECT_EQ(T->Info.Width, 32);
	EXPECT_EQ(T->Info.Height, 8);
	EXPECT_FLOAT_EQ(T->Info.ScaleU, 0.75f);
	EXPECT_FLOAT_EQ(T->Info.ScaleV, 1.f);
	EXPECT_EQ(T->Info.TexFormat, TEXF_P8);
	EXPECT_EQ(T->Info.PaletteColors, Set.Palette);
	EXPECT_EQ(T->Info.MipCount, 6);   // 32x8 down to 1x1
	EXPECT_EQ(T->Mips[0].WidthLog2, 5);
	EXPECT_EQ(T->Mips[1].Width, 16);
	// Each level halves both sides but never goes below 1. Level 4 is 32 >> 4 = 2 wide, while 8 >>
	// 4 would be 0 and is held at 1.
	EXPECT_EQ(T->Mips[4].Height, 1);
	// Texel 16 of 32 samples artwork column 12.
	EXPECT_EQ(T->Mips[0].Texels[16], 200);

	FLevelTexture* F = Set.Flat("FLOOR1");
	ASSERT_NE(F, nullptr);
	EXPECT_FALSE(F->Masked) << "a flat's index 0 is a colour";
	EXPECT_EQ(F->Image.Texels[0], 200);
	// Row 5, column 3 of a 64-wide flat: an index other than 0 passes through unchanged, unlike
	// texel 0 above.
	EXPECT_EQ(F->Image.Texels[5 * 64 + 3], 3);
	EXPECT_EQ(F->Info.Width, 64);
	EXPECT_EQ(Set.Wall("NOSUCH"), nullptr);
	EXPECT_EQ(Set.Flat("NOSUCH"), nullptr);
}

// Rewrites a 32-bit or 16-bit field of a built WAD or of one of its lumps.
void Put32(std::vector<uint8_t>& B, size_t At, int32_t V) { for (int i = 0; i < 4; i++) B[At + i] = (uint8_t)(V >> (8 * i)); }
// Low byte first, as WAD fields are stored. It overwrites in place and never grows the buffer, so
// At + 1 must lie inside it. Negative values keep their low 16 bits: -2 is stored as FE FF.
void Put16(std::vector<uint8_t>& B, size_t At, int V) { B[At] = (uint8_t)V; B[At + 1] = (uint8_t)(V >> 8); }

// One kind of damage and the loader that must report it. Either edit may be null: lump edits go
// through the builder, which then writes a matching directory, while file edits reach the header
// and directory themselves.
struct FDamage
{
	const char* What;
	std::function<void(FWadBuilder&)> EditLumps;    // before building
	std::function<void(std::vector<uint8_t>&)> EditFile; // after building
	const char* Stage;                              // "wad", "map" or "textures": where it must fail
	const char* Expect;                             // part of the error text
};

// The loaders run in their real order for each case. Those before the named stage must succeed, so
// a case proves that its damage is caught there and not earlier.
TEST(WadReader, DamagedFilesFailWithAReason)
{
	// Offsets are record number times record size plus field: 14 bytes a line, 30 a side, 28 a
	// node. So 30 * 2 + 28 is the sector of side 2, and 28 + 26 the second child of node 1, where
	// 0x8009 names subsector 9. In TEXTURE1 the first record starts at 16 and has its width at +
	// 12. It takes 22 bytes and two 10-byte patches, so + 22 + 20 + 20 is the second record's
	// patch count.
	const FDamage Cases[] =
	{
		{ "empty file", nullptr, [](std::vector<uint8_t>& B) { B.clear(); }, "wad", "shorter than its 12-byte header" },
		{ "header cut", nullptr, [](std::vector<uint8_t>& B) { B.resize(11); }, "wad", "shorter than its 12-byte header" },
		{ "no signature", nullptr, [](std::vector<uint8_t>& B) { B[0] = 'X'; }, "wad", "no IWAD or PWAD signature" },
		{ "negative lump count", nullptr, [](std::vector<uint8_t>& B) { Put32(B, 4, -3); }, "wad", "negative lump count -3" },
		{ "huge lump count", nullptr, [](std::vector<uint8_t>& B) { Put32(B, 4, 0x7FFFFFFF); }, "wad", "past the end of the file" },
		{ "directory past the end", nullptr, [](std::vector<uint8_t>& B) { Put32(B, 8, (int32_t)B.size() - 8); }, "wad", "past the end of the file" },
		{ "negative directory offset", nullptr, [](std::vector<uint8_t>& B) { Put32(B, 8, -16); }, "wad", "past the end of the file" },
		{ "lump past the end", nullptr, [](std::vector<uint8_t>& B) { const int32_t Dir = B[8] | (B[9] << 8) | (B[10] << 16); Put32(B, Dir + 4, 1 << 30); }, "wad", "lies outside the file" },
		{ "negative lump size", nullptr, [](std::vector<uint8_t>& B) { const int32_t Dir = B[8] | (B[9] << 8) | (B[10] << 16); Put32(B, Dir + 4, -1); }, "wad", "lies outside the file" },
		{ "negative lump offset", nullptr, [](std::vector<uint8_t>& B) { const int32_t Dir = B[8] | (B[9] << 8) | (B[10] << 16); Put32(B, Dir, -100); }, "wad", "lies outside the file" },
		{ "no such map", [](FWadBuilder& W) { for (auto& L : W.Lumps) if (L.first == "MAP01") L.first = "MAP02"; }, nullptr, "map", "no map MAP01" },
		{ "missing SECTORS", [](FWadBuilder& W) { for (auto& L : W.Lumps) if (L.first == "SECTORS") L.first = "XSECTORS"; }, nullptr, "map", "SECTORS is missing" },
		{ "LINEDEFS not whole records", [](FWadBuilder& W) { W.Find("LINEDEFS")->pop_back(); }, nullptr, "map", "not a whole number of 14-byte records" },
		{ "line vertex out of range", [](FWadBuilder& W) { Put16(*W.Find("LINEDEFS"), 14 + 2, 40); }, nullptr, "map", "second vertex of line of record 1 is 40" },
		{ "line without front side", [](FWadBuilder& W) { Put16(*W.Find("LINEDEFS"), 10, 0xFFFF); }, nullptr, "map", "front side of line" },
		{ "side sector out of range", [](FWadBuilder& W) { Put16(*W.Find("SIDEDEFS"), 30 * 2 + 28, -2); }, nullptr, "map", "sector of side of record 2 is -2" },
		{ "seg on a missing side", [](FWadBuilder& W) { Put16(*W.Find("SEGS"), 8, 1); }, nullptr, "map", "missing side of line 0" },
		{ "subsector segs beyond", [](FWadBuilder& W) { Put16(*W.Find("SSECTORS"), 8, 60000); }, nullptr, "map", "subsector 2 has segs" },
		{ "node child loop", [](FWadBuilder& W) { Put16(*W.Find("NODES"), 24, 1); }, nullptr, "map", "not an earlier node" },
		{ "node child subsector beyond", [](FWadBuilder& W) { Put16(*W.Find("NODES"), 28 + 26, 0x8009); }, nullptr, "map", "beyond its subsectors" },
		{ "no PLAYPAL", [](FWadBuilder& W) { W.Find("PLAYPAL")->resize(700); }, nullptr, "textures", "no PLAYPAL" },
		{ "PNAMES count too big", [](FWadBuilder& W) { Put32(*W.Find("PNAMES"), 0, 1000); }, nullptr, "textures", "damaged PNAMES" },
		{ "TEXTURE1 negative count", [](FWadBuilder& W) { Put32(*W.Find("TEXTURE1"), 0, -1); }, nullptr, "textures", "damaged TEXTURE1" },
		{ "TEXTURE1 offset past the end", [](FWadBuilder& W) { Put32(*W.Find("TEXTURE1"), 4, 5000); }, nullptr, "textures", "lies past the end" },
		{ "TEXTURE1 texture too large", [](FWadBuilder& W) { Put16(*W.Find("TEXTURE1"), 16 + 12, 30000); }, nullptr, "textures", "is 30000x8" },
		{ "TEXTURE1 texture of no width", [](FWadBuilder& W) { Put16(*W.Find("TEXTURE1"), 16 + 12, 0); }, nullptr, "textures", "is 0x8" },
		{ "TEXTURE1 patches past the end", [](FWadBuilder& W) { Put16(*W.Find("TEXTURE1"), 16 + 22 + 20 + 20, 300); }, nullptr, "textures", "patches past the end" },
	};
	for (const FDamage& C : Cases)
	{
		SCOPED_TRACE(C.What);
		// A new WAD for each case, so that damage from one never reaches the next.
		FWadBuilder B = SmallWad();
		// Calling an empty std::function throws, so a null edit has to be skipped.
		if (C.EditLumps)
			C.EditLumps(B);
		std::vector<uint8_t> Bytes = B.Build();
		if (C.EditFile)
			C.EditFile(Bytes);
		FWad Wad;
		std::string Error;
		const bool WadOk = Wad.LoadBytes(Bytes, Error);
		// Held as a std::string so that == compares the text; two const char pointers would
		// compare addresses.
		const std::string Stage = C.Stage;
		if (Stage == "wad")
		{
			EXPECT_FALSE(WadOk);
			EXPECT_NE(Error.find(C.Expect), std::string::npos) << Error;
			// A failed load must leave no directory behind, not even the entries read before the
			// bad one.
			EXPECT_TRUE(Wad.Lumps().empty());
			continue;
		}
		// Fatal: a failure here ends the whole test, and the cases after it do not run.
		ASSERT_TRUE(WadOk) << Error;
		FMap Map;
		const bool MapOk = LoadMap(Wad, "MAP01", Map, Error);
		if (Stage == "map")
		{
			EXPECT_FALSE(MapOk);
			EXPECT_NE(Error.find(C.Expect), std::string::npos) << Error;
			continue;
		}
		ASSERT_TRUE(MapOk) << Error;
		FTextureSet Set;
		EXPECT_FALSE(Set.Load(Wad, Error));
		EXPECT_NE(Error.find(C.Expect), std::string::npos) << Error;
	}
}

// Damaged pictures do not fail the WAD: the texture counts as missing or
// loses the patch, with a note.
TEST(WadReader, DamagedPicturesAreNotedNotFatal)
{
	// A picture has an 8-byte header, then a 4-byte offset for each column. 8 + 4 * 3 is therefore
	// the offset of column 3. With 8 columns the first post begins at 8 + 8 * 4 = 40, and the byte
	// after its start is its length.
	const struct { const char* What; std::function<void(std::vector<uint8_t>&)> Edit; bool WallBuilt; } Cases[] =
	{
		{ "column offset past the end", [](std::vector<uint8_t>& P) { Put32(P, 8 + 4 * 3, 99999); }, true },
		{ "post longer than the lump", [](std::vector<uint8_t>& P) { P[8 + 8 * 4 + 1] = 250; }, true },
		{ "no end of column", [](std::vector<uint8_t>& P) { P.resize(P.size() - 1); }, true },
		{ "negative width", [](std::vector<uint8_t>& P) { Put16(P, 0, -8); }, true },
		{ "cut header", [](std::vector<uint8_t>& P) { P.resize(5); }, true },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		FWadBuilder B = SmallWad();
		// Edits the builder's own lump before Build, so the directory agrees with the shortened
		// ones and only the picture itself is bad.
		C.Edit(*B.Find("PATCHB"));
		FWad Wad;
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		FTextureSet Set;
		ASSERT_TRUE(Set.Load(Wad, Error)) << Error;
		FLevelTexture* T = Set.Wall("WALL24");
		ASSERT_NE(T, nullptr);
		// Row 3 of the 24-wide wall: column 15 lies in PATCHB's part, column 3 in PATCHA's. One
		// bad patch must leave a hole and not cost the wall its other patch.
		EXPECT_EQ(T->Image.Texels[3 * 24 + 15], 0) << "PATCHB is left out";
		EXPECT_EQ(T->Image.Texels[3 * 24 + 3], 103) << "PATCHA is still there";
		// Fatal, because the next line reads the first note.
		ASSERT_FALSE(Set.Problems().empty());
		EXPECT_NE(Set.Problems()[0].find("PATCHB"), std::string::npos);
		EXPECT_EQ(Set.Picture("PATCHB"), nullptr);
	}
}

} // namespace

namespace
{

// Posts of a picture column: a delta above the last post's start is a row
// of its own; one not above it (tall pictures) continues from that start.
// Column c of the 3 x 12 picture holds a post at row 2 of colour 10 + c, then
// a second post of colour 20 + c at the delta of the row below.
TEST(WadReader, TallPictureDeltasContinueFromTheLastStart)
{
	const struct { int Delta; int Row; } Columns[] =
	{
		{ 2, 4 },   // equal to the last start: 2 + 2
		{ 1, 3 },   // below it: 2 + 1
		{ 6, 6 },   // above it: a row of its own
	};
	FBytes P;
	P.S16(3).S16(12).S16(0).S16(0);
	for (int x = 0; x < 3; x++)
		P.S32(8 + 3 * 4 + x * 13);
	for (int x = 0; x < 3; x++)
	{
		P.Byte(2).Byte(2).Byte(0).Byte(10 + x).Byte(10 + x).Byte(0);
		P.Byte(Columns[x].Delta).Byte(2).Byte(0).Byte(20 + x).Byte(20 + x).Byte(0);
		P.Byte(0xFF);
	}
	FImage I;
	std::string Error;
	ASSERT_TRUE(DecodePicture(FLumpData{ P.B.data(), (uint32_t)P.B.size() }, I, Error, 1)) << Error;
	for (int x = 0; x < 3; x++)
	{
		SCOPED_TRACE("delta " + std::to_string(Columns[x].Delta));
		EXPECT_EQ(I.Texels[(size_t)2 * 3 + x], 10 + x);
		EXPECT_EQ(I.Texels[(size_t)Columns[x].Row * 3 + x], 20 + x);
		EXPECT_EQ(I.Texels[(size_t)(Columns[x].Row + 1) * 3 + x], 20 + x);
		EXPECT_EQ(I.Texels[(size_t)(Columns[x].Row + 2) * 3 + x], 0) << "a hole after the second post";
	}
}

// The artwork's index 0 (a colour in the palette, but the hole of a masked
// texture) moves to an entry of the same colour, or else to the nearest
// other one: never to index 0 itself.
TEST(WadReader, TheArtworksIndex0MovesToItsTwinOrTheNearestOtherColour)
{
	const struct { const char* What; bool Twin; int Want; } Cases[] =
	{
		{ "entry 200 repeats entry 0's colour", true, 200 },
		{ "no twin: entry 1 is nearest", false, 1 },
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		FWadBuilder B = SmallWad();
		if (!C.Twin)
			(*B.Find("PLAYPAL"))[200 * 3 + 1] = 55;
		FWad Wad;
		std::string Error;
		ASSERT_TRUE(Wad.LoadBytes(B.Build(), Error)) << Error;
		FTextureSet Set;
		ASSERT_TRUE(Set.Load(Wad, Error)) << Error;
		EXPECT_EQ(Set.Index0Twin, C.Want);
		FLevelTexture* T = Set.Wall("WALL24");
		ASSERT_NE(T, nullptr);
		EXPECT_EQ(T->Image.Texels[12], C.Want) << "PATCHB's index 0";
	}
}

// Two loads of artwork in one process never share a texture key, so a device
// that cached the first never draws it for the second.
TEST(WadReader, TextureKeysAreNewForEveryLoad)
{
	FWad Wad;
	std::string Error;
	ASSERT_TRUE(Wad.LoadBytes(SmallWad().Build(), Error)) << Error;
	// Both sets read the same WAD, so names and texels are equal and only the keys can tell them
	// apart.
	FTextureSet A, B;
	ASSERT_TRUE(A.Load(Wad, Error) && B.Load(Wad, Error)) << Error;
	FLevelTexture* Ta = A.Wall("BLOCKS");
	FLevelTexture* Tb = B.Wall("BLOCKS");
	ASSERT_TRUE(Ta && Tb);
	EXPECT_NE(Ta->Info.TextureKey, Tb->Info.TextureKey);
	EXPECT_NE(A.Flat("FLOOR1")->Info.TextureKey, B.Flat("FLOOR1")->Info.TextureKey);
	FMap Map;
	ASSERT_TRUE(LoadMap(Wad, "MAP01", Map, Error)) << Error;
	// Maps made while building a world need new keys as well. Each world is built from the same
	// map with its own texture set, and the light map and the detail texture are compared.
	FWorld Wa, Wb;
	Wa.Build(Map, A);
	Wb.Build(Map, B);
	// Fatal, since a surface may have no light map and the next line reads through both pointers.
	ASSERT_TRUE(Wa.Surfaces[0].LightMap && Wb.Surfaces[0].LightMap);
	EXPECT_NE(Wa.Surfaces[0].LightMap->Info.TextureKey, Wb.Surfaces[0].LightMap->Info.TextureKey);
	EXPECT_NE(Wa.Detail->Info.TextureKey, Wb.Detail->Info.TextureKey);
}

} // namespace
