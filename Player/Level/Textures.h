/*=============================================================================
	Textures.h: the WAD's artwork as engine textures: the PLAYPAL palette,
	flats, wall textures composed from their patches, and pictures (sprites,
	status bar, font). Each becomes a paletted (P8) FTextureInfo whose sizes
	are powers of two, resampled when the artwork's are not, with a mip chain.
	Palette index 0 is kept for transparent texels: artwork texels of index 0
	are moved to an index of the same colour.
=============================================================================*/

#pragma once

#include "Engine.h"
#include "Wad.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Level
{

// Artwork in texels: row-major, index 0 transparent.
struct FImage
{
	int Width = 0, Height = 0;
	int LeftOffset = 0, TopOffset = 0;   // pictures: the origin's place in the picture
	std::vector<uint8_t> Texels;
	bool HasHoles() const;
};

// An image with its engine texture record.
struct FLevelTexture
{
	std::string Name;
	FImage Image;
	bool Masked = false;                 // has transparent texels
	FTextureInfo Info;
	FMipLevel Mips[MAX_TEXTURE_MIPS];
	std::vector<std::vector<uint8_t>> MipTexels;
};

// Decodes a lump in picture format (columns of posts); false when damaged.
// Texels of index 0 in the posts become ZeroAs, so that 0 marks holes only.
bool DecodePicture(const FLumpData& Lump, FImage& Out, std::string& Error, uint8_t ZeroAs);
// Smallest power of two not below N.
int NextPow2(int N);

class FTextureSet
{
public:
	// Reads PLAYPAL, PNAMES and TEXTURE1/TEXTURE2; false with a reason when
	// the palette is missing or the texture directory is damaged.
	bool Load(const FWad& Wad, std::string& Error);

	// Each is built on first use and kept; null when the WAD has no such
	// artwork or it is damaged (Problems() lists why).
	FLevelTexture* Wall(const std::string& Name);
	FLevelTexture* Flat(const std::string& Name);
	// Pictures for the screen (status bar, font) have no mip chain: drawn
	// at about their size, a resampled width would otherwise pick a
	// smaller, averaged level.
	FLevelTexture* Picture(const std::string& LumpName);
	// A sprite frame: the first lump of the sprite range named Prefix + Frame
	// with rotation 0 or 1 (or the first of its mirrored pairs).
	FLevelTexture* Sprite(const std::string& Prefix, char Frame = 'A');

	FColor Palette[256];
	uint8_t Index0Twin = 0;             // the index that stands for the artwork's index 0
	int TextureCount() const { return (int)Built.size(); }
	const std::vector<std::string>& Problems() const { return Notes; }
	// The palette index nearest to a colour (never 0).
	uint8_t Nearest(int R, int G, int B) const;

private:
	struct FPatchRef { int X, Y, Patch; };
	struct FWallDef { std::string Name; int Width, Height; std::vector<FPatchRef> Patches; };

	const FWad* Wad = nullptr;
	std::vector<std::string> PatchNames;
	struct FDecodedPatch { bool Ok = false; FImage Image; std::string Error; };
	std::map<int, FDecodedPatch> Patches;   // by index into PatchNames, decoded on first use
	// The texels the artwork may cost to decode, compose and turn into
	// textures: nine times what the costliest map of Freedoom's costs (7M),
	// so that a small WAD naming a large patch thousands of times stays
	// bounded in time and memory. Beyond it artwork is left out, one note.
	static constexpr uint64_t ArtworkWork = 1ull << 26;
	uint64_t WorkLeft = ArtworkWork;
	bool LimitNoted = false;
	const FDecodedPatch& Patch(int Index);
	bool Spend(uint64_t Texels, const std::string& What);
	std::map<std::string, FWallDef> WallDefs;
	std::map<std::string, std::unique_ptr<FLevelTexture>> Built;
	std::vector<std::string> Notes;
	std::vector<uint8_t> Lut;           // 15-bit colour to nearest index
	int FlatFirst = -1, FlatLast = -1, SpriteFirst = -1, SpriteLast = -1;

	bool ReadTextureLump(const FLumpData& Lump, const char* Name, std::string& Error);
	FLevelTexture* Finish(const std::string& Key, FImage Image, bool Mips = true);
	void Note(const std::string& Text) { if (Notes.size() < 50) Notes.push_back(Text); }
};

// Fills the mip chain (or level 0 alone) and FTextureInfo of a texture whose Image is set.
void MakeEngineTexture(FLevelTexture& T, FColor* Palette, DWORD Key, const FTextureSet* Set, bool Mips = true);

} // namespace Level
