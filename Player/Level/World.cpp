/*=============================================================================
	World.cpp: walls, floors, ceilings, light and fog maps, things, and the
	tests the camera's walk needs.
=============================================================================*/

#include "World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Level
{

namespace
{

// Turns a parsed map into textured polygons with light, fog and detail maps, sprite things and
// light points, and answers the camera's collision queries. Build resets the lists, gets the
// subsector polygons, picks the fogged sectors and adds things, walls and flats; things must come
// before the light maps, which read the lights they add. Every surface has a map frame, an origin
// and two axes, in which its texture and its light and fog texels are laid out. Build keeps
// pointers to the map and the texture set, so both must outlive the world's use; SectorAt and
// Blocked read that map directly.
const char* const SkyFlat = "F_SKY1";

// Keys of light, fog and detail maps: new ones for every map made in the
// process, as the engine's are per texture object, so a device never takes
// one map for another that it cached before.
DWORD NextMapKey()
{
	// Counts up before returning, so the first key is 1.
	static DWORD Next = 0;
	return ++Next;
}

// Light is not about the sprite's look: AddThings puts a light 48 units above the floor for each
// type that sets it.
struct FThingSprite { int Type; const char* Sprite; bool Light; };
// Thing types of the format and the sprites that show them.
const FThingSprite ThingSprites[] =
{
	{ 3004, "POSS", false }, { 9, "SPOS", false }, { 65, "CPOS", false }, { 3001, "TROO", false },
	{ 3002, "SARG", false }, { 58, "SARG", false }, { 3006, "SKUL", false }, { 3005, "HEAD", false },
	{ 69, "BOS2", false }, { 3003, "BOSS", false }, { 68, "BSPI", false }, { 71, "PAIN", false },
	{ 66, "SKEL", false }, { 67, "FATT", false }, { 64, "VILE", false }, { 84, "SSWV", false },
	{ 16, "CYBR", false }, { 7, "SPID", false },
	{ 2001, "SHOT", false }, { 82, "SGN2", false }, { 2002, "MGUN", false }, { 2003, "LAUN", false },
	{ 2004, "PLAS", false }, { 2005, "CSAW", false }, { 2006, "BFUG", false },
	{ 2007, "CLIP", false }, { 2048, "AMMO", false }, { 2008, "SHEL", false }, { 2049, "SBOX", false },
	{ 2010, "ROCK", false }, { 2046, "BROK", false }, { 2047, "CELL", false }, { 17, "CELP", false },
	{ 8, "BPAK", false }, { 2011, "STIM", false }, { 2012, "MEDI", false }, { 2014, "BON1", false },
	{ 2015, "BON2", false }, { 2018, "ARM1", false }, { 2019, "ARM2", false }, { 83, "MEGA", false },
	{ 2013, "SOUL", false }, { 2022, "PINV", false }, { 2023, "PSTR", false }, { 2024, "PINS", false },
	{ 2025, "SUIT", false }, { 2026, "PMAP", false }, { 2045, "PVIS", false },
	{ 5, "BKEY", false }, { 6, "YKEY", false }, { 13, "RKEY", false }, { 38, "RSKU", false },
	{ 39, "YSKU", false }, { 40, "BSKU", false },
	{ 2035, "BAR1", false }, { 30, "COL1", false }, { 31, "COL2", false }, { 32, "COL3", false },
	{ 33, "COL4", false }, { 36, "COL5", false }, { 37, "COL6", false }, { 41, "CEYE", false },
	{ 42, "FSKU", false }, { 43, "TRE1", false }, { 47, "SMIT", false }, { 54, "TRE2", false },
	{ 24, "POL5", false }, { 25, "POL1", false }, { 26, "POL6", false }, { 27, "POL4", false },
	{ 28, "POL2", false }, { 29, "POL3", false }, { 10, "PLAY", false }, { 12, "PLAY", false },
	{ 15, "PLAY", false }, { 18, "POSS", false }, { 19, "SPOS", false }, { 20, "TROO", false },
	{ 21, "SARG", false }, { 23, "SKUL", false },
	// Light sources.
	{ 2028, "COLU", true }, { 85, "TLMP", true }, { 86, "TLP2", true }, { 34, "CAND", true },
	{ 35, "CBRA", true }, { 44, "TBLU", true }, { 45, "TGRN", true }, { 46, "TRED", true },
	{ 55, "SMBT", true }, { 56, "SMGT", true }, { 57, "SMRT", true }, { 70, "FCAN", true },
	{ 48, "ELEC", false },
};

FVector Lo(const FVector& A, const FVector& B) { return FVector(std::min(A.X, B.X), std::min(A.Y, B.Y), std::min(A.Z, B.Z)); }
FVector Hi(const FVector& A, const FVector& B) { return FVector(std::max(A.X, B.X), std::max(A.Y, B.Y), std::max(A.Z, B.Z)); }

// Distance from P to the segment AB in the plane.
double SegmentDistance(double Px, double Py, double Ax, double Ay, double Bx, double By)
{
	// L is the squared length and T the place of P's projection along AB, clamped to the segment.
	// For P (5, 3) and AB from (0, 0) to (4, 0), T is 20 / 16, cut to 1, so the distance is
	// measured to B: about 3.16. A segment of no length keeps T at 0 and measures to A.
	const double Dx = Bx - Ax, Dy = By - Ay, L = Dx * Dx + Dy * Dy;
	double T = L > 0 ? ((Px - Ax) * Dx + (Py - Ay) * Dy) / L : 0;
	T = std::max(0.0, std::min(1.0, T));
	return std::hypot(Px - (Ax + Dx * T), Py - (Ay + Dy * T));
}

// They cross when each segment's ends lie on different sides of the other's line, told by the
// signs of cross products. Zero counts as the non-positive side, so an end exactly on the other
// line counts as crossing only if its partner is on the positive side. Collinear segments give
// four zeros and do not cross.
bool SegmentsCross(double Ax, double Ay, double Bx, double By, double Cx, double Cy, double Dx, double Dy)
{
	auto Cross = [](double Ox, double Oy, double X1, double Y1, double X2, double Y2) { return (X1 - Ox) * (Y2 - Oy) - (Y1 - Oy) * (X2 - Ox); };
	const double D1 = Cross(Cx, Cy, Dx, Dy, Ax, Ay), D2 = Cross(Cx, Cy, Dx, Dy, Bx, By);
	const double D3 = Cross(Ax, Ay, Bx, By, Cx, Cy), D4 = Cross(Ax, Ay, Bx, By, Dx, Dy);
	return ((D1 > 0) != (D2 > 0)) && ((D3 > 0) != (D4 > 0));
}

} // namespace

// The first matching row wins. For an unknown type the result is null and EmitsLight is left
// untouched, so the caller must set its default first.
const char* SpriteForThing(int Type, bool* EmitsLight)
{
	for (const FThingSprite& T : ThingSprites)
		if (T.Type == Type)
		{
			if (EmitsLight)
				*EmitsLight = T.Light;
			return T.Sprite;
		}
	return nullptr;
}

// E2M3 gives SKY2 from its episode digit. MAP11 gives SKY1, MAP12 to MAP20 SKY2 and MAP21 upwards
// SKY3; names of another shape fall back to SKY1.
std::string SkyTextureFor(const std::string& MapName)
{
	if (MapName.size() == 4 && MapName[0] == 'E' && MapName[2] == 'M' && MapName[1] >= '1' && MapName[1] <= '9')
		return std::string("SKY") + MapName[1];
	if (MapName.size() == 5 && MapName.compare(0, 3, "MAP") == 0)
	{
		const int N = std::atoi(MapName.c_str() + 3);
		return N >= 21 ? "SKY3" : N >= 12 ? "SKY2" : "SKY1";
	}
	return "SKY1";
}

// Light 160 gives 144 / 255 (0.56) on a north or south wall and 176 / 255 (0.69) on an east or
// west one; slanted walls and flats keep 160 / 255. The 0.999 allows for rounding in the normal,
// and the clamp keeps the shift within 0 to 255.
float SectorBrightness(int Light, const FVector& Normal)
{
	int L = Light;
	// Walls facing north or south a little darker, east or west a little lighter.
	if (std::fabs(Normal.Z) < 0.5f)
	{
		if (std::fabs(Normal.Y) > 0.999f)
			L -= 16;
		else if (std::fabs(Normal.X) > 0.999f)
			L += 16;
	}
	return std::max(0, std::min(255, L)) / 255.f;
}

std::string FWorldSurface::Describe() const
{
	char Text[160];
	const std::string Name = Texture ? Texture->Name : "?";
	if (Kind == SURF_Wall)
		std::snprintf(Text, sizeof(Text), "wall of line %d side %d (%s, %s), sector %d", Line, Side, Part, Name.c_str(), Sector);
	else
		std::snprintf(Text, sizeof(Text), "%s of sector %d (%s)", Kind == SURF_Floor ? "floor" : "ceiling", Sector, Name.c_str());
	return Text;
}

std::string FWorldThing::Describe() const
{
	char Text[160];
	std::snprintf(Text, sizeof(Text), "thing %d of the map (type %d, %s), sector %d", MapThing, Type, Sprite ? Sprite->Name.c_str() : "?", Sector);
	return Text;
}

void FWorld::Build(const FMap& InMap, FTextureSet& Textures, bool WithLightMaps, bool WithFogMaps)
{
	Map = &InMap;
	Tex = &Textures;
	SkyTexture = SkyTextureFor(Map->Name);
	Surfaces.clear();
	Things.clear();
	Lights.clear();
	// The bounds start inside out, so that the first vertex sets both ends.
	Min = FVector(1e9f, 1e9f, 1e9f);
	Max = FVector(-1e9f, -1e9f, -1e9f);
	for (const FMapVertex& V : Map->Vertices)
	{
		Min = Lo(Min, FVector((float)V.X, (float)V.Y, 0));
		Max = Hi(Max, FVector((float)V.X, (float)V.Y, 0));
	}
	for (const FMapSector& S : Map->Sectors)
	{
		Min.Z = std::min(Min.Z, (float)S.FloorHeight);
		Max.Z = std::max(Max.Z, (float)S.CeilingHeight);
	}
	Subsectors = BuildSubsectorPolygons(*Map);

	// Fog in the darkest sectors: darkest first, until they make up an
	// eighth of the map's floor.
	FoggedSectors.clear();
	{
		// Floor area per sector, summed over its subsector polygons; polygons with no sector count
		// in neither the parts nor the total.
		std::vector<double> Area(Map->Sectors.size(), 0.0);
		double Total = 0;
		for (const FConvexPoly& P : Subsectors)
			if (P.Sector >= 0)
			{
				Area[(size_t)P.Sector] += PolygonArea(P.Points);
				Total += PolygonArea(P.Points);
			}
		std::vector<int> Order;
		for (size_t s = 0; s < Map->Sectors.size(); s++)
			Order.push_back((int)s);
		std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) { return Map->Sectors[(size_t)a].Light < Map->Sectors[(size_t)b].Light; });
		double Fogged = 0;
		// The eighth is tested only between light levels, so the fogged area may pass it. With a
		// total of 8000 the limit is 1000: if the darkest level covers 600 and the next 900, both
		// are taken, 1500 in all.
		for (size_t i = 0; i < Order.size() && Fogged < Total / 8; i++)
		{
			// Whole light levels at a time, so equally dark sectors are treated alike.
			const int Light = Map->Sectors[(size_t)Order[i]].Light;
			for (; i < Order.size() && Map->Sectors[(size_t)Order[i]].Light == Light; i++)
			{
				FoggedSectors.push_back(Order[i]);
				Fogged += Area[(size_t)Order[i]];
			}
			// The inner loop stopped on the first sector of the next level; this step back cancels
			// the outer loop's increment, which would skip that sector.
			i--;
		}
	}

	MakeDetailTexture();
	AddThings();
	AddWalls();
	AddFlats();
	// Runs once all surfaces are in place, as the bounds and the maps are worked out from finished
	// polygons.
	for (FWorldSurface& S : Surfaces)
	{
		S.BoundsMin = FVector(1e9f, 1e9f, 1e9f);
		S.BoundsMax = FVector(-1e9f, -1e9f, -1e9f);
		for (const auto& P : S.Polys)
			for (const FVector& V : P)
			{
				S.BoundsMin = Lo(S.BoundsMin, V);
				S.BoundsMax = Hi(S.BoundsMax, V);
			}
		if (WithLightMaps)
			MakeLightMap(S);
		if (WithFogMaps && std::find(FoggedSectors.begin(), FoggedSectors.end(), S.Sector) != FoggedSectors.end())
			MakeFogMap(S);
	}
}

void FWorld::AddThings()
{
	for (const FMapThing& T : Map->Things)
	{
		// A negative sector means the point has none; the thing then stands at height 0.
		const int Sector = SectorAt(T.X, T.Y);
		const float Floor = Sector >= 0 ? (float)Map->Sectors[(size_t)Sector].FloorHeight : 0.f;
		// Type 1 is the camera's start. It is handled before the flag test, so its flags do not
		// matter, and if there are several the last one wins.
		if (T.Type == 1)
		{
			Start = FVector((float)T.X, (float)T.Y, Floor);
			StartAngle = (float)(T.Angle * 3.14159265358979 / 180.0);
			continue;
		}
		// Multiplayer-only things, and things not present on the middle skill, are left out.
		if ((T.Flags & THING_Multiplayer) || !(T.Flags & THING_SkillMedium))
			continue;
		bool Light = false;
		const char* Name = SpriteForThing(T.Type, &Light);
		if (!Name)
			continue;
		FWorldThing W;
		W.Position = FVector((float)T.X, (float)T.Y, Floor);
		W.Type = T.Type;
		W.Sector = Sector;
		// The index comes from the element's address, so T must stay a reference into the map's
		// own vector, not a copy.
		W.MapThing = (int)(&T - Map->Things.data());
		W.EmitsLight = Light;
		W.Sprite = Tex->Sprite(Name);
		if (W.Sprite)
			Things.push_back(W);
		// Outside the sprite test: a lamp whose artwork is absent is not shown but still lights
		// its surroundings.
		if (Light)
			Lights.push_back(W.Position + FVector(0, 0, 48));
	}
}

// Adds one rectangle of a line's side. Bottom and Top bound the visible part, while TexTop is the
// height of the texture's first row before the side's YOffset, so a part can be clipped without
// shifting its texture. Nothing is added for the name "-", an empty height range, a texture that
// cannot be had or a line of no length.
void FWorld::AddWall(int Line, int Side, const char* Part, const std::string& TexName, double Bottom, double Top, double TexTop, bool Masked)
{
	if (TexName.empty() || TexName == "-" || Top <= Bottom)
		return;
	FLevelTexture* T = Tex->Wall(TexName);
	if (!T)
		return;
	const FMapLine& L = Map->Lines[(size_t)Line];
	const FMapSide& S = Map->Sides[(size_t)L.Side[Side]];
	// Side 1 runs from V2 to V1, so for either side the sector it faces lies to the right of A to
	// B.
	const FMapVertex& A = Map->Vertices[(size_t)(Side == 0 ? L.V1 : L.V2)];
	const FMapVertex& B = Map->Vertices[(size_t)(Side == 0 ? L.V2 : L.V1)];
	const double Len = std::hypot(B.X - A.X, B.Y - A.Y);
	if (Len <= 0)
		return;
	const FVector Dir((float)((B.X - A.X) / Len), (float)((B.Y - A.Y) / Len), 0);
	FWorldSurface W;
	W.Kind = SURF_Wall;
	W.Texture = T;
	// Needs both the caller's consent and real holes in the artwork, so one-sided, upper and lower
	// walls stay solid whatever their texture.
	W.PolyFlags = Masked && T->Masked ? (DWORD)PF_Masked : 0u;
	W.Sector = S.Sector;
	W.Line = Line;
	W.Side = Side;
	W.Part = Part;
	// Dir turned a quarter clockwise: a line running north (0, 1) gets the normal (1, 0), east,
	// towards its own sector.
	W.Normal = FVector(Dir.Y, -Dir.X, 0);
	// Texel (0, 0) sits at the side's offsets from the start of the line and the texture's top.
	W.MapOrigin = FVector((float)A.X, (float)A.Y, (float)(TexTop + S.YOffset)) - Dir * (float)S.XOffset;
	W.MapXAxis = Dir;
	// Texture rows count downwards, so the vertical axis points down: 16 units below the origin is
	// row 16.
	W.MapYAxis = FVector(0, 0, -1);
	W.Polys.push_back({ FVector((float)A.X, (float)A.Y, (float)Bottom), FVector((float)A.X, (float)A.Y, (float)Top),
	                    FVector((float)B.X, (float)B.Y, (float)Top), FVector((float)B.X, (float)B.Y, (float)Bottom) });
	Surfaces.push_back(std::move(W));
}

void FWorld::AddWalls()
{
	for (size_t l = 0; l < Map->Lines.size(); l++)
	{
		const FMapLine& L = Map->Lines[l];
		for (int s = 0; s < 2; s++)
		{
			if (L.Side[s] == NO_SIDE)
				continue;
			const FMapSide& Sd = Map->Sides[(size_t)L.Side[s]];
			const FMapSector& F = Map->Sectors[(size_t)Sd.Sector];
			// The sector across the line; negative when there is none, which makes this a
			// one-sided wall.
			const int BackIndex = Map->SideSector((int)l, 1 - s);
			// Asks the texture set for the artwork, which may build it here on first use. An
			// absent texture counts as height 0.
			auto Height = [&](const std::string& N) { FLevelTexture* T = N == "-" || N.empty() ? nullptr : Tex->Wall(N); return T ? T->Image.Height : 0; };
			if (BackIndex < 0)
			{
				// Normally the texture hangs from the ceiling. With the flag its bottom row stands
				// on the floor: floor 0 and height 128 put its top at 128, even under a ceiling of
				// 200.
				const double Top = (L.Flags & LINE_LowerUnpegged) ? F.FloorHeight + Height(Sd.Middle) : F.CeilingHeight;
				AddWall((int)l, s, "middle", Sd.Middle, F.FloorHeight, F.CeilingHeight, Top, false);
				continue;
			}
			const FMapSector& B = Map->Sectors[(size_t)BackIndex];
			// Between two sky ceilings the upper part is left out, so that no strip of wall cuts
			// through the sky.
			const bool BothSky = F.CeilingFlat == SkyFlat && B.CeilingFlat == SkyFlat;
			if (B.CeilingHeight < F.CeilingHeight && !BothSky)
			{
				// Without the flag the texture's bottom sits on the lower back ceiling: a back
				// ceiling of 96 and a height of 64 give a top of 160. With it the texture hangs
				// from the front ceiling.
				const double Top = (L.Flags & LINE_UpperUnpegged) ? F.CeilingHeight : B.CeilingHeight + Height(Sd.Upper);
				AddWall((int)l, s, "upper", Sd.Upper, B.CeilingHeight, F.CeilingHeight, Top, false);
			}
			if (B.FloorHeight > F.FloorHeight)
			{
				// With the flag the rows are counted from the front ceiling, so they line up with
				// a full-height wall beside the step; otherwise they start at the step's edge.
				const double Top = (L.Flags & LINE_LowerUnpegged) ? F.CeilingHeight : B.FloorHeight;
				AddWall((int)l, s, "lower", Sd.Lower, F.FloorHeight, B.FloorHeight, Top, false);
			}
			if (Sd.Middle != "-" && !Sd.Middle.empty())
			{
				// A two-sided middle texture is drawn once, not repeated upwards,
				// and only inside the opening between the two sectors.
				const double OpenBottom = std::max(F.FloorHeight, B.FloorHeight), OpenTop = std::min(F.CeilingHeight, B.CeilingHeight);
				const int H = Height(Sd.Middle);
				const double TexTop = (L.Flags & LINE_LowerUnpegged) ? OpenBottom + H : OpenTop;
				// YOffset moves the clip range here, and AddWall adds it to the texture origin, so
				// TexTop is passed on without it. In an opening from 0 to 128, a texture 72 high
				// with no offset covers 56 to 128. An offset that pushes it out of the opening
				// leaves Top at or below Bottom, and AddWall drops it.
				const double Top = std::min(OpenTop, TexTop + Sd.YOffset), Bottom = std::max(OpenBottom, TexTop + Sd.YOffset - H);
				AddWall((int)l, s, "middle", Sd.Middle, Bottom, Top, TexTop, true);
			}
		}
	}
}

void FWorld::AddFlats()
{
	// These point into Subsectors, which must not change while the flats are built.
	std::vector<std::vector<const FConvexPoly*>> BySector(Map->Sectors.size());
	for (const FConvexPoly& P : Subsectors)
		if (P.Sector >= 0)
			BySector[(size_t)P.Sector].push_back(&P);
	for (size_t s = 0; s < BySector.size(); s++)
	{
		const FMapSector& Sec = Map->Sectors[s];
		for (int Ceiling = 0; Ceiling < 2; Ceiling++)
		{
			const std::string& FlatName = Ceiling ? Sec.CeilingFlat : Sec.FloorFlat;
			// A sky flat makes no surface; it only records that the map has a sky to draw.
			if (FlatName == SkyFlat)
			{
				HasSky = true;
				continue;
			}
			FLevelTexture* T = Tex->Flat(FlatName);
			if (!T || BySector[s].empty())
				continue;
			const float Z = (float)(Ceiling ? Sec.CeilingHeight : Sec.FloorHeight);
			FWorldSurface W;
			W.Kind = Ceiling ? SURF_Ceiling : SURF_Floor;
			W.Texture = T;
			W.Sector = (int)s;
			W.Normal = FVector(0, 0, Ceiling ? -1.f : 1.f);
			// Flats lie on the world's 64-unit grid, north up.
			W.MapOrigin = FVector(0, 0, Z);
			// The origin is the world's own, not the sector's, so a flat runs on without a seam
			// into neighbouring sectors that use it.
			W.MapXAxis = FVector(1, 0, 0);
			W.MapYAxis = FVector(0, -1, 0);
			for (const FConvexPoly* P : BySector[s])
			{
				std::vector<FVector> Pts;
				for (const FVec2& V : P->Points)
					Pts.push_back(FVector((float)V.X, (float)V.Y, Z));
				// Counterclockwise from above for floors; ceilings face down.
				if (Ceiling)
					std::reverse(Pts.begin(), Pts.end());
				W.Polys.push_back(std::move(Pts));
			}
			Surfaces.push_back(std::move(W));
		}
	}
}

namespace
{

// Sets up a 7-bit BGRA map of the surface's map frame; Texel(i, j) returns
// the world point of texel (i, j) through the callback's argument.
template<class F>
std::unique_ptr<FSurfaceMap> MakeSurfaceMap(const FWorldSurface& S, DWORD Key, F&& Shade)
{
	// The surface's extent along its own two axes, measured from its map origin; FVector's | is
	// the dot product.
	float U0 = 1e9f, U1 = -1e9f, V0 = 1e9f, V1 = -1e9f;
	for (const auto& P : S.Polys)
		for (const FVector& Pt : P)
		{
			const FVector D = Pt - S.MapOrigin;
			U0 = std::min(U0, D | S.MapXAxis); U1 = std::max(U1, D | S.MapXAxis);
			V0 = std::min(V0, D | S.MapYAxis); V1 = std::max(V1, D | S.MapYAxis);
		}
	// Picks the texel spacing and count along one axis: 16 units apart, plus one texel so that the
	// far edge is covered. An extent of 256 gives 17 texels. Beyond 128 the spacing grows instead:
	// 4096 would need 257, so it gets 128 texels, 4096 / 127 or about 32.25 units apart.
	auto Texels = [](float Extent, float& Size)
	{
		Size = 16.f;
		int N = (int)std::ceil(Extent / Size) + 1;
		if (N > 128)
		{
			Size = Extent / 127.f;
			N = 128;
		}
		return std::max(N, 1);
	};
	float TU, TV;
	const int NU = Texels(U1 - U0, TU), NV = Texels(V1 - V0, TV);
	// Stored sizes are powers of two, so 17 texels take a row of 32. The rest stays zero, and
	// ClampWidth and ClampHeight below tell how much is filled.
	const int W = std::max(NextPow2(NU), 1), H = std::max(NextPow2(NV), 1);
	auto M = std::make_unique<FSurfaceMap>();
	M->Texels.assign((size_t)W * H * 4, 0);
	for (int j = 0; j < NV; j++)
		for (int i = 0; i < NU; i++)
		{
			// Each texel is sampled at its own world point, counted from the corner U0, V0 that
			// PanU and PanV hand to the engine.
			const FVector P = S.MapOrigin + S.MapXAxis * (U0 + i * TU) + S.MapYAxis * (V0 + j * TV);
			Shade(P, &M->Texels[((size_t)j * W + i) * 4]);
		}
	FTextureInfo& I = M->Info;
	std::memset(&I, 0, sizeof(I));
	std::memset(&M->Mip, 0, sizeof(M->Mip));
	// The info and mip records point into this same heap object, so it may change owners by its
	// unique_ptr but must not be copied or have its texels resized.
	M->Mip.Texels = M->Texels.data();
	M->Mip.Width = W;
	M->Mip.Height = H;
	int lw = 0, lh = 0;
	while ((1 << lw) < W) lw++;
	while ((1 << lh) < H) lh++;
	M->Mip.WidthLog2 = (BYTE)lw;
	M->Mip.HeightLog2 = (BYTE)lh;
	// The counter fills the low 32 bits; the constant above it keeps these keys apart from the
	// detail texture's.
	I.TextureKey = (QWORD)Key | ((QWORD)0x11C47 << 32);
	I.TexFormat = TEXF_RGBA7;
	I.PanU = U0;
	I.PanV = V0;
	I.ScaleU = TU;
	I.ScaleV = TV;
	I.Width = W;
	I.Height = H;
	I.ClampWidth = NU;
	I.ClampHeight = NV;
	I.MipCount = 1;
	I.MipLevels[0] = &M->Mip;
	return M;
}

} // namespace

// Each texel starts from the sector's brightness, shaded by the wall's direction, and adds every
// light within 320 units.
void FWorld::MakeLightMap(FWorldSurface& S)
{
	const float Base = SectorBrightness(Map->Sectors[(size_t)S.Sector].Light, S.Normal);
	const DWORD Key = NextMapKey();
	S.LightMap = MakeSurfaceMap(S, Key, [&](const FVector& P, uint8_t* Out)
	{
		float R = Base, G = Base, B = Base;
		for (const FVector& L : Lights)
		{
			const FVector D = L - P;
			const float Dist = std::sqrt(D.SizeSquared());
			if (Dist >= 320.f)
				continue;
			// The cosine between the normal and the direction to the light, 0 for lights behind
			// the surface. Within one unit it is taken as 1, which avoids dividing by a distance
			// near zero.
			const float Facing = Dist > 1.f ? std::max(0.f, (D | S.Normal) / Dist) : 1.f;
			// Squared falloff that reaches 0 at 320 units, so the cutoff above leaves no visible
			// edge. At 160 units a light straight ahead adds 0.25, one behind the surface 0.25 *
			// 0.35, about 0.09.
			const float F = (1.f - Dist / 320.f) * (1.f - Dist / 320.f) * (0.35f + 0.65f * Facing);
			R += 1.0f * F; G += 0.8f * F; B += 0.5f * F;
		}
		// The light map is doubled when it modulates: 64 of 127 leaves the texture as it is.
		auto Q = [](float V) { return (uint8_t)std::min(127.f, V * 63.5f + 0.5f); };
		// Bytes run blue, green, red, alpha. Brightness 1 becomes 64, and anything from 2 up stops
		// at 127, the top of the 7-bit range.
		Out[0] = Q(B); Out[1] = Q(G); Out[2] = Q(R); Out[3] = 127;
	});
}

void FWorld::MakeFogMap(FWorldSurface& S)
{
	const FMapSector& Sec = Map->Sectors[(size_t)S.Sector];
	const DWORD Key = NextMapKey();
	S.FogMap = MakeSurfaceMap(S, Key, [&](const FVector& P, uint8_t* Out)
	{
		// A ground fog: thick on the floor, thinning out over 96 units.
		const float Above = P.Z - (float)Sec.FloorHeight;
		// 0.55 at the floor, 0.30 at 48 units, and from 96 units up a constant 0.05, so a thin
		// haze remains on high walls and ceilings.
		const float Amount = 0.5f * std::max(0.f, std::min(1.f, 1.f - Above / 96.f)) + 0.05f;
		// Premultiplied: colour times amount, amount in alpha.
		auto Q = [](float V) { return (uint8_t)std::min(127.f, V * 127.f + 0.5f); };
		// At the floor alpha is 0.55 * 127, rounded to 70, and blue 0.60 of that amount, rounded
		// to 42.
		Out[0] = Q(0.60f * Amount); Out[1] = Q(0.50f * Amount); Out[2] = Q(0.35f * Amount); Out[3] = Q(Amount);
	});
}

void FWorld::MakeDetailTexture()
{
	// Fine grain around the neutral grey of a doubled modulation (64 of 127),
	// one repetition every 16 map units.
	Detail = std::make_unique<FSurfaceMap>();
	const int N = 64;
	Detail->Texels.assign((size_t)N * N * 4, 0);
	// A fixed seed, so the grain is the same in every run and for every map.
	uint32_t Seed = 12345;
	for (int i = 0; i < N * N; i++)
	{
		Seed = Seed * 1103515245u + 12345u;
		// Taken from the upper bits because the low bits of such a generator repeat quickly. The
		// range is 52 to 76, centred on 64, so the grain neither brightens nor darkens on average.
		const uint8_t V = (uint8_t)(52 + ((Seed >> 16) % 25));
		uint8_t* T = &Detail->Texels[(size_t)i * 4];
		T[0] = T[1] = T[2] = V;
		T[3] = 127;
	}
	FTextureInfo& I = Detail->Info;
	std::memset(&I, 0, sizeof(I));
	std::memset(&Detail->Mip, 0, sizeof(Detail->Mip));
	Detail->Mip.Texels = Detail->Texels.data();
	Detail->Mip.Width = Detail->Mip.Height = N;
	Detail->Mip.WidthLog2 = Detail->Mip.HeightLog2 = 6;
	I.TextureKey = (QWORD)NextMapKey() | ((QWORD)0xDE7A1 << 32);
	I.TexFormat = TEXF_RGBA7;
	// A quarter unit per texel: 64 texels span the 16 units of one repetition.
	I.ScaleU = I.ScaleV = 0.25f;
	I.Width = I.Height = I.ClampWidth = I.ClampHeight = N;
	I.MipCount = 1;
	I.MipLevels[0] = &Detail->Mip;
}

int FWorld::SectorAt(double X, double Y) const
{
	// A map without nodes has no tree to walk, so its first subsector, if there is one, answers
	// for every point.
	if (Map->Nodes.empty())
		return Map->Subsectors.empty() ? -1 : Map->SideSector(Map->Segs[(size_t)Map->Subsectors[0].FirstSeg].Line, Map->Segs[(size_t)Map->Subsectors[0].FirstSeg].Side);
	// The root is the last node; the walk goes down from there until a child carries the subsector
	// bit.
	int N = (int)Map->Nodes.size() - 1;
	for (;;)
	{
		const FMapNode& Node = Map->Nodes[(size_t)N];
		// The sign tells the side of the partition line. For one running north (DX 0, DY 1), a
		// point to the east gives a positive value and takes child 0, the right side; a point
		// exactly on the line takes child 1.
		const int Child = Node.Child[((X - Node.X) * Node.DY - (Y - Node.Y) * Node.DX) > 0 ? 0 : 1];
		if (Child & SUBSECTOR_BIT)
		{
			// The subsector's sector is the one its first seg faces; the bit must be masked off
			// before the number can serve as an index.
			const FMapSeg& G = Map->Segs[(size_t)Map->Subsectors[(size_t)(Child & ~SUBSECTOR_BIT)].FirstSeg];
			return Map->SideSector(G.Line, G.Side);
		}
		N = Child;
	}
}

// Tells whether a move from A to B must stop, judged in the plane: the heights come from the
// sectors, and the Z of A and B is not read.
bool FWorld::Blocked(FVector A, FVector B, float Radius) const
{
	const int Here = SectorAt(A.X, A.Y);
	for (const FMapLine& L : Map->Lines)
	{
		const FMapVertex& P = Map->Vertices[(size_t)L.V1];
		const FMapVertex& Q = Map->Vertices[(size_t)L.V2];
		// A line matters if B ends within Radius of it or the path crosses it. The crossing test
		// catches long steps: with a radius of 16, a step of 64 straight over a line can end 32
		// units beyond it.
		if (SegmentDistance(B.X, B.Y, P.X, P.Y, Q.X, Q.Y) >= Radius && !SegmentsCross(A.X, A.Y, B.X, B.Y, P.X, P.Y, Q.X, Q.Y))
			continue;
		if (L.Side[1] == NO_SIDE || (L.Flags & LINE_Blocking))
			return true;
		const int F = Map->SideSector((int)(&L - Map->Lines.data()), 0), K = Map->SideSector((int)(&L - Map->Lines.data()), 1);
		// Picks the sector on the far side of the line from the one the move starts in.
		const int There = F == Here ? K : F;
		if (Here < 0 || There < 0)
			return true;
		const FMapSector& H = Map->Sectors[(size_t)Here];
		const FMapSector& T = Map->Sectors[(size_t)There];
		// A rise of 24 units passes and 25 stops; drops have no limit. The opening shared by both
		// sectors and the far sector itself must each be at least 56 high: from a room of 0 to 128
		// into one of 24 to 79, only 55 remain and the move is blocked.
		if (T.FloorHeight - H.FloorHeight > 24 || std::min(H.CeilingHeight, T.CeilingHeight) - std::max(H.FloorHeight, T.FloorHeight) < 56 ||
		    T.CeilingHeight - T.FloorHeight < 56)
			return true;
	}
	return false;
}

} // namespace Level
