/*=============================================================================
	Textures.cpp: palette, pictures, composite wall textures, flats.
=============================================================================*/

#include "Textures.h"

#include <algorithm>
#include <cstring>

namespace Level
{

// Index 0 stands for a transparent texel. Decoding replaces a painted 0 with the set's Index0Twin,
// so a 0 still present is a texel that nothing covered.
bool FImage::HasHoles() const
{
	return std::find(Texels.begin(), Texels.end(), 0) != Texels.end();
}

// Smallest power of two not below N: 64 stays 64, 65 gives 128, and 1 or less gives 1. Pictures
// and wall definitions are held to 4096 texels a side, so the shift cannot overflow for them.
int NextPow2(int N)
{
	int P = 1;
	while (P < N)
		P <<= 1;
	return P;
}

// Walks each column's chain of posts and paints them into a row-major image. A painted index 0 is
// stored as ZeroAs to keep it apart from the holes. On failure Out may already hold a size and
// some columns, so it is usable only when the result is true.
bool DecodePicture(const FLumpData& Lump, FImage& Out, std::string& Error, uint8_t ZeroAs)
{
	if (!Lump || Lump.Size < 8)
		return Error = "picture shorter than its header", false;
	const uint8_t* P = Lump.Data;
	const int W = ReadS16(P), H = ReadS16(P + 2);
	if (W <= 0 || H <= 0 || W > 4096 || H > 4096)
		return Error = "picture of " + std::to_string(W) + "x" + std::to_string(H) + " texels", false;
	if (8 + (uint64_t)W * 4 > Lump.Size)
		return Error = "picture column table past the end", false;
	Out.Width = W;
	Out.Height = H;
	Out.LeftOffset = ReadS16(P + 4);
	Out.TopOffset = ReadS16(P + 6);
	// Everything starts as a hole; texels that no post covers stay 0.
	Out.Texels.assign((size_t)W * H, 0);
	for (int x = 0; x < W; x++)
	{
		uint32_t At = (uint32_t)ReadS32(P + 8 + x * 4);
		// With -1 the first delta is taken as an absolute row. Afterwards a start of 200 followed
		// by delta 220 gives row 220, while delta 100 gives row 300.
		int Top = -1;
		for (int Posts = 0;; Posts++)
		{
			// A negative column offset turns into a huge unsigned one and fails here as well.
			if (At >= Lump.Size || Posts > 1024)
				return Error = "picture column " + std::to_string(x) + " runs past the end", false;
			const int Delta = P[At];
			if (Delta == 0xFF)
				break;
			if (At + 3 > Lump.Size)
				return Error = "picture post past the end", false;
			const int Len = P[At + 1];
			// Tall pictures: a delta not below the last start continues from it.
			Top = Delta <= Top ? Top + Delta : Delta;
			// A post is its start, its length, a padding byte, Len texels and another padding
			// byte. The texels therefore begin at At + 3 and the next post at At + 4 + Len.
			if (At + 4 + (uint64_t)Len > Lump.Size)
				return Error = "picture post past the end", false;
			// Rows below the picture's height are dropped rather than treated as damage.
			for (int i = 0; i < Len; i++)
				if (Top + i < H)
					Out.Texels[(size_t)(Top + i) * W + x] = P[At + 3 + i] ? P[At + 3 + i] : ZeroAs;
			At += 4 + Len;
		}
	}
	return true;
}

// The order matters: the lookup table needs the palette, and Index0Twin may need the table. Walls
// are only recorded here and are composed when first asked for. The set keeps a pointer to InWad,
// so the WAD must outlive it.
bool FTextureSet::Load(const FWad& InWad, std::string& Error)
{
	Wad = &InWad;
	const FLumpData Pal = InWad.Lump("PLAYPAL");
	if (!Pal || Pal.Size < 768)
		return Error = "no PLAYPAL palette", false;
	for (int i = 0; i < 256; i++)
		Palette[i] = FColor(Pal.Data[i * 3], Pal.Data[i * 3 + 1], Pal.Data[i * 3 + 2], 255);
	// The table depends on the palette alone, and a game's WADs share one:
	// it is built once for each palette the process meets in a row (the
	// player reads WADs on one thread).
	static std::vector<uint8_t> LastLut;
	static FColor LastPalette[256];
	// The size test makes the first call build the table, when LastPalette holds no real palette
	// yet.
	if (LastLut.size() == 32768 && !std::memcmp(LastPalette, Palette, sizeof(Palette)))
		Lut = LastLut;
	else
	{
		Lut.assign(32768, 0);
		for (int c = 0; c < 32768; c++)
		{
			// The table index packs five bits each of red, green and blue, widened here to 0..255:
			// 0x7C00 is R = 255, G = B = 0.
			const int R = ((c >> 10) & 31) * 255 / 31, G = ((c >> 5) & 31) * 255 / 31, B = (c & 31) * 255 / 31;
			// The search starts at entry 1, so the table never answers 0, which would punch a
			// hole. On a tie the lowest index wins.
			int Best = 1, BestD = 1 << 30;
			for (int i = 1; i < 256; i++)
			{
				const int dr = Palette[i].R - R, dg = Palette[i].G - G, db = Palette[i].B - B;
				const int D = dr * dr + dg * dg + db * db;
				if (D < BestD)
					BestD = D, Best = i;
			}
			Lut[(size_t)c] = (uint8_t)Best;
		}
		LastLut = Lut;
		std::memcpy(LastPalette, Palette, sizeof(Palette));
	}
	// The artwork's index 0 moves to an equal colour, or the nearest one.
	Index0Twin = 0;
	for (int i = 1; i < 256 && !Index0Twin; i++)
		if (Palette[i].R == Palette[0].R && Palette[i].G == Palette[0].G && Palette[i].B == Palette[0].B)
			Index0Twin = (uint8_t)i;
	// Index0Twin is nonzero from here on, since Nearest cannot return 0.
	if (!Index0Twin)
		Index0Twin = Nearest(Palette[0].R, Palette[0].G, Palette[0].B);

	// A WAD without PNAMES still loads; Wall then notes and skips every patch its textures name.
	const FLumpData Names = InWad.Lump("PNAMES");
	if (Names)
	{
		// A lump too short for its count gets -1 and fails the check below. The sum is done in 64
		// bits so that a huge count cannot wrap past it.
		const int32_t N = Names.Size >= 4 ? ReadS32(Names.Data) : -1;
		if (N < 0 || 4 + (uint64_t)N * 8 > Names.Size)
			return Error = "damaged PNAMES: " + std::to_string(N) + " names in " + std::to_string(Names.Size) + " bytes", false;
		for (int32_t i = 0; i < N; i++)
			PatchNames.push_back(ReadName8(Names.Data + 4 + i * 8));
	}
	for (const char* T : { "TEXTURE1", "TEXTURE2" })
	{
		const FLumpData D = InWad.Lump(T);
		if (D && !ReadTextureLump(D, T, Error))
			return false;
	}
	// A negative first index marks a missing section, which Flat and Sprite test before searching.
	InWad.Between("F_START", "F_END", FlatFirst, FlatLast);
	InWad.Between("S_START", "S_END", SpriteFirst, SpriteLast);
	return true;
}

// The lump is a count, a table of offsets, and at each offset a 22-byte header followed by 10-byte
// patch records. Patch numbers are stored unchecked; Wall checks them against PatchNames.
bool FTextureSet::ReadTextureLump(const FLumpData& D, const char* LumpName, std::string& Error)
{
	const std::string Where = std::string("damaged ") + LumpName + ": ";
	const int32_t N = D.Size >= 4 ? ReadS32(D.Data) : -1;
	if (N < 0 || 4 + (uint64_t)N * 4 > D.Size)
		return Error = Where + std::to_string(N) + " textures in " + std::to_string(D.Size) + " bytes", false;
	for (int32_t i = 0; i < N; i++)
	{
		const int32_t Off = ReadS32(D.Data + 4 + i * 4);
		if (Off < 0 || (uint64_t)Off + 22 > D.Size)
			return Error = Where + "texture " + std::to_string(i) + " at offset " + std::to_string(Off) + " lies past the end", false;
		const uint8_t* P = D.Data + Off;
		FWallDef Def;
		Def.Name = ReadName8(P);
		Def.Width = ReadS16(P + 12);
		Def.Height = ReadS16(P + 14);
		const int Count = ReadS16(P + 20);
		// Two patches need 22 + 20 = 42 bytes from the texture's offset.
		if (Count < 0 || (uint64_t)Off + 22 + (uint64_t)Count * 10 > D.Size)
			return Error = Where + "texture " + Def.Name + " has " + std::to_string(Count) + " patches past the end", false;
		if (Def.Width <= 0 || Def.Height <= 0 || Def.Width > 4096 || Def.Height > 4096)
			return Error = Where + "texture " + Def.Name + " is " + std::to_string(Def.Width) + "x" + std::to_string(Def.Height), false;
		for (int k = 0; k < Count; k++)
		{
			const uint8_t* Q = P + 22 + k * 10;
			Def.Patches.push_back({ ReadS16(Q), ReadS16(Q + 2), ReadS16(Q + 4) });
		}
		// The first definition of a name wins, within a lump and across both, as TEXTURE1 is read
		// before TEXTURE2.
		if (!WallDefs.count(Def.Name))
			WallDefs[Def.Name] = Def;
	}
	return true;
}

uint8_t FTextureSet::Nearest(int R, int G, int B) const
{
	auto C = [](int V) { return std::min(31, std::max(0, (V * 31 + 127) / 255)); };
	return Lut[(size_t)((C(R) << 10) | (C(G) << 5) | C(B))];
}

// Each patch is decoded once, however many textures name it.
const FTextureSet::FDecodedPatch& FTextureSet::Patch(int Index)
{
	auto It = Patches.find(Index);
	if (It != Patches.end())
		return It->second;
	// The entry is made before decoding, so a failure is remembered too and its work is not
	// charged again. Index must already be within PatchNames.
	FDecodedPatch& D = Patches[Index];
	const FLumpData Lump = Wad->Lump(PatchNames[(size_t)Index]);
	// The picture's texels are the work of decoding it (its header says how many).
	const uint64_t Texels = Lump && Lump.Size >= 8 ? (uint64_t)std::max(0, (int)ReadS16(Lump.Data)) * std::max(0, (int)ReadS16(Lump.Data + 2)) : 0;
	// A header that is too short or has a size of 0 or less costs nothing, and so reaches
	// DecodePicture, which gives the actual reason.
	if (!Spend(Texels, "patch " + PatchNames[(size_t)Index]))
		D.Error = "the artwork limit is reached";
	else
		D.Ok = DecodePicture(Lump, D.Image, D.Error, Index0Twin);
	return D;
}

// Charges work against the budget shared by the whole set. The first request that does not fit
// empties it: with 100 left, asking for 150 fails, and a later 50 fails too. Only the first
// refusal is noted.
bool FTextureSet::Spend(uint64_t Texels, const std::string& What)
{
	if (Texels <= WorkLeft)
	{
		WorkLeft -= Texels;
		return true;
	}
	WorkLeft = 0;
	if (!LimitNoted)
		Note(What + " and the artwork after it left out: the WAD's artwork asks for more than " +
		     std::to_string(ArtworkWork >> 20) + "M texels of work");
	LimitNoted = true;
	return false;
}

// Last step of each texture builder: charges for the levels, builds the engine's view and caches
// the result under Key. The two-character prefix of Key keeps the kinds apart and is cut off for
// the name.
FLevelTexture* FTextureSet::Finish(const std::string& Key, FImage Image, bool Mips)
{
	// The texture's levels: its artwork resampled to powers of two, a third more for the mips.
	const uint64_t Level0 = (uint64_t)std::min(1024, NextPow2(Image.Width)) * std::min(1024, NextPow2(Image.Height));
	// A 128x64 texture costs 8192 + 2730 texels. The third is charged even when Mips is false.
	if (!Spend(Level0 + Level0 / 3, Key.substr(2)))
	{
		Built[Key] = nullptr;
		return nullptr;
	}
	auto T = std::make_unique<FLevelTexture>();
	T->Name = Key.substr(2);
	T->Image = std::move(Image);
	// A new key for every texture made in the process, as the engine's are
	// per texture object.
	static DWORD NextKey = 0;
	// The image must be in T by now, as the levels are made from it. Info points into T itself, so
	// T lives on the heap and only its owning pointer moves into the cache.
	MakeEngineTexture(*T, Palette, ++NextKey, this, Mips);
	FLevelTexture* R = T.get();
	Built[Key] = std::move(T);
	return R;
}

// Composes a wall from its patches on first use. Failures are cached as null, so a missing texture
// is noted once and not retried.
FLevelTexture* FTextureSet::Wall(const std::string& Name)
{
	const std::string Key = "W:" + Name;
	auto It = Built.find(Key);
	if (It != Built.end())
		return It->second.get();
	auto Def = WallDefs.find(Name);
	if (Def == WallDefs.end())
	{
		Note("no wall texture " + Name);
		Built[Key] = nullptr;
		return nullptr;
	}
	FImage Img;
	Img.Width = Def->second.Width;
	Img.Height = Def->second.Height;
	// Charged before the texels are allocated, so a refused texture takes no memory for them.
	if (!Spend((uint64_t)Img.Width * Img.Height, "wall texture " + Name))
	{
		Built[Key] = nullptr;
		return nullptr;
	}
	Img.Texels.assign((size_t)Img.Width * Img.Height, 0);
	for (const FPatchRef& R : Def->second.Patches)
	{
		// A bad patch leaves its area as holes or earlier patches; the rest of the wall is still
		// composed.
		if (R.Patch < 0 || R.Patch >= (int)PatchNames.size())
		{
			Note("texture " + Name + " names patch " + std::to_string(R.Patch) + " of " + std::to_string(PatchNames.size()));
			continue;
		}
		const FDecodedPatch& D = Patch(R.Patch);
		if (!D.Ok)
		{
			Note("patch " + PatchNames[(size_t)R.Patch] + " of " + Name + ": " + D.Error);
			continue;
		}
		const FImage& P = D.Image;
		// Only the part of the patch that lies on the texture is composed.
		const int X0 = std::max(0, R.X), Y0 = std::max(0, R.Y);
		// A 64-wide patch at X = -8 on a 128-wide wall covers columns 0 to 55, taken from the
		// patch's columns 8 to 63.
		const int X1 = (int)std::min<int64_t>(Img.Width, (int64_t)R.X + P.Width), Y1 = (int)std::min<int64_t>(Img.Height, (int64_t)R.Y + P.Height);
		if (X0 >= X1 || Y0 >= Y1)
			continue;
		// Each patch is charged for the area it covers, so many patches stacked on one spot use up
		// the budget too.
		if (!Spend((uint64_t)(X1 - X0) * (Y1 - Y0), "wall texture " + Name))
		{
			Built[Key] = nullptr;
			return nullptr;
		}
		// Later patches cover earlier ones; their transparent texels do not.
		for (int ty = Y0; ty < Y1; ty++)
			for (int tx = X0; tx < X1; tx++)
			{
				const uint8_t C = P.Texels[(size_t)(ty - R.Y) * P.Width + (tx - R.X)];
				if (C)
					Img.Texels[(size_t)ty * Img.Width + tx] = C;
			}
	}
	return Finish(Key, std::move(Img));
}

FLevelTexture* FTextureSet::Flat(const std::string& Name)
{
	const std::string Key = "F:" + Name;
	auto It = Built.find(Key);
	if (It != Built.end())
		return It->second.get();
	// The search stays between the flat markers, so a lump of the same name elsewhere is not taken
	// for a flat.
	const int L = FlatFirst >= 0 ? Wad->Find(Name, FlatFirst, FlatLast) : -1;
	const FLumpData D = Wad->Lump(L);
	if (!D || D.Size < 4096)
	{
		Note("no flat " + Name);
		Built[Key] = nullptr;
		return nullptr;
	}
	FImage Img;
	Img.Width = Img.Height = 64;
	// Only the first 64 * 64 bytes are used; a longer lump's remainder is ignored.
	Img.Texels.assign(D.Data, D.Data + 4096);
	// Flats have no transparent texels: index 0 is a colour here.
	for (uint8_t& C : Img.Texels)
		if (!C)
			C = Index0Twin;
	return Finish(Key, std::move(Img));
}

// Finds the lump anywhere in the WAD and builds it without mips. The "P:" keys are shared with
// Sprite, so a lump that either has built is returned as it stands.
FLevelTexture* FTextureSet::Picture(const std::string& LumpName)
{
	const std::string Key = "P:" + LumpName;
	auto It = Built.find(Key);
	if (It != Built.end())
		return It->second.get();
	FImage Img;
	std::string Error;
	const int L = Wad->Find(LumpName);
	if (L < 0 || !DecodePicture(Wad->Lump(L), Img, Error, Index0Twin))
	{
		Note("picture " + LumpName + ": " + (L < 0 ? std::string("missing") : Error));
		Built[Key] = nullptr;
		return nullptr;
	}
	return Finish(Key, std::move(Img), false);
}

// Picks one view of a sprite frame. Prefix must have four characters, because prefix and frame
// together are compared with the first five of the lump name. A sprite that is not found gives
// null without a note.
FLevelTexture* FTextureSet::Sprite(const std::string& Prefix, char Frame)
{
	if (SpriteFirst < 0)
		return nullptr;
	const std::string Want = Prefix + Frame;
	int Found = -1;
	const std::vector<FLump>& Dir = Wad->Lumps();
	for (int i = SpriteFirst; i < SpriteLast && Found < 0; i++)
	{
		const std::string& N = Dir[(size_t)i].Name;
		// Rotation 0 serves all directions and 1 is the front view; the first of either in
		// directory order is taken.
		if (N.size() >= 6 && N.compare(0, 5, Want) == 0 && (N[5] == '0' || N[5] == '1'))
			Found = i;
	}
	if (Found < 0)
		return nullptr;
	const std::string Key = "P:" + Dir[(size_t)Found].Name;
	auto It = Built.find(Key);
	if (It != Built.end())
		return It->second.get();
	FImage Img;
	std::string Error;
	if (!DecodePicture(Wad->Lump(Found), Img, Error, Index0Twin))
	{
		Note("sprite " + Dir[(size_t)Found].Name + ": " + Error);
		Built[Key] = nullptr;
		return nullptr;
	}
	return Finish(Key, std::move(Img));
}

// Fills T's levels and engine records from T.Image, which must not be empty. Without a Set, a mip
// texel copies a source texel instead of averaging.
void MakeEngineTexture(FLevelTexture& T, FColor* Palette, DWORD Key, const FTextureSet* Set, bool Mips)
{
	FImage& Img = T.Image;
	T.Masked = Img.HasHoles();
	// Sides above 1024 are shrunk to it, others stretched up to a power of two. Sampling takes the
	// nearest lower texel: from 100 to 128 columns, column 127 reads 127 * 100 / 128 = 99.
	const int W = std::min(1024, NextPow2(Img.Width)), H = std::min(1024, NextPow2(Img.Height));
	std::vector<uint8_t> Level0((size_t)W * H);
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
			Level0[(size_t)y * W + x] = Img.Texels[(size_t)(y * Img.Height / H) * Img.Width + x * Img.Width / W];
	T.MipTexels.clear();
	T.MipTexels.push_back(std::move(Level0));
	int w = W, h = H;
	while (Mips && (w > 1 || h > 1) && T.MipTexels.size() < MAX_TEXTURE_MIPS)
	{
		const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
		const std::vector<uint8_t>& Src = T.MipTexels.back();
		std::vector<uint8_t> Dst((size_t)nw * nh);
		for (int y = 0; y < nh; y++)
			for (int x = 0; x < nw; x++)
			{
				int R = 0, G = 0, B = 0, N = 0, Holes = 0;
				for (int dy = 0; dy < 2; dy++)
					for (int dx = 0; dx < 2; dx++)
					{
						// The clamp matters once a side is down to one texel, where the second
						// sample would lie outside.
						const int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
						const uint8_t C = Src[(size_t)sy * w + sx];
						if (!C)
							Holes++;
						else
							R += Palette[C].R, G += Palette[C].G, B += Palette[C].B, N++;
					}
				// Two or more holes among the four samples make a hole; with one, the other three
				// are averaged. Holes stay out of the average, so masked edges do not pick up the
				// colour of index 0.
				Dst[(size_t)y * nw + x] = (Holes >= 2 || !N) ? 0 : Set ? Set->Nearest(R / N, G / N, B / N) : Src[(size_t)y * 2 * w + x * 2];
			}
		T.MipTexels.push_back(std::move(Dst));
		w = nw;
		h = nh;
	}
	std::memset(&T.Info, 0, sizeof(T.Info));
	std::memset(T.Mips, 0, sizeof(T.Mips));
	for (size_t i = 0; i < T.MipTexels.size(); i++)
	{
		FMipLevel& M = T.Mips[i];
		// The mip records point into MipTexels, so those buffers must stay unchanged while Info is
		// in use.
		M.Texels = T.MipTexels[i].data();
		M.Width = std::max(1, W >> i);
		M.Height = std::max(1, H >> i);
		// The sides are powers of two, so the logarithm is exact: 64 gives 6.
		int lw = 0, lh = 0;
		while ((1 << lw) < M.Width) lw++;
		while ((1 << lh) < M.Height) lh++;
		M.WidthLog2 = (BYTE)lw;
		M.HeightLog2 = (BYTE)lh;
		T.Info.MipLevels[i] = &M;
	}
	T.Info.TextureKey = (QWORD)Key | ((QWORD)0x1E7E1 << 32);
	T.Info.TexFormat = TEXF_P8;
	// One repetition of the texture spans its artwork size in world units.
	T.Info.ScaleU = (FLOAT)Img.Width / W;
	// An artwork height of 100 stretched to 128 gives 0.78125 units per texel, and 128 of those
	// are 100 again.
	T.Info.ScaleV = (FLOAT)Img.Height / H;
	T.Info.Width = T.Info.ClampWidth = W;
	T.Info.Height = T.Info.ClampHeight = H;
	T.Info.MipCount = (INT)T.MipTexels.size();
	// The palette is not copied; it must outlive the texture.
	T.Info.PaletteColors = Palette;
}

} // namespace Level
