/*=============================================================================
	Map.cpp: map lumps to records, and subsectors to convex polygons.
=============================================================================*/

#include "Map.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Level
{

// Turns the lumps behind a map marker into checked records and cuts the map's subsectors into
// convex polygons. LoadMap reads each kind of record before the kinds that point into it, so sides
// are checked against sectors and segs against lines already stored. The functions after it index
// the vectors without further tests and therefore need a map that LoadMap accepted. OpenDoors
// rewrites ceiling heights in place, so it has to run before anything that takes heights from the
// map. BuildSubsectorPolygons sends one large box down the node tree, halving it at each partition
// line, and trims what reaches a leaf by that leaf's segs.
std::vector<std::string> MapNames(const FWad& Wad)
{
	std::vector<std::string> Names;
	const std::vector<FLump>& L = Wad.Lumps();
	// Adding 2 to the index, rather than subtracting from the unsigned size, keeps a directory of
	// fewer than three lumps from wrapping round; it simply gives no names.
	for (size_t i = 0; i + 2 < L.size(); i++)
		if (L[i + 1].Name == "THINGS" && L[i + 2].Name == "LINEDEFS")
			Names.push_back(L[i].Name);
	return Names;
}

namespace
{

// The lumps of one map by their order after the marker.
const char* const MapLumpNames[] = { "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS" };

// The slots of Lumps follow MapLumpNames, so the same number picks the lump, its name in messages
// and its records: 3 is VERTEXES in all three.
struct FMapLoader
{
	const FWad& Wad;
	std::string& Error;
	FLumpData Lumps[8];

	// Returns false so that a check can store its reason and leave in one statement.
	bool Fail(const std::string& Text) { Error = Text; return false; }

	// The records of a lump: false when its size is not a whole number of them.
	bool Records(int Which, uint32_t RecordSize, uint32_t& Count, bool Required)
	{
		const FLumpData& D = Lumps[Which];
		if (!D)
			return Required ? Fail(std::string("map lump ") + MapLumpNames[Which] + " is missing") : (Count = 0, true);
		// For example, 30 bytes of 12-byte segs leave a remainder of 6 and are refused, while 36
		// bytes give a count of 3.
		if (D.Size % RecordSize)
			return Fail(std::string("damaged map lump ") + MapLumpNames[Which] + ": " + std::to_string(D.Size) +
			            " bytes is not a whole number of " + std::to_string(RecordSize) + "-byte records");
		Count = D.Size / RecordSize;
		return true;
	}
	bool Index(const char* What, size_t Record, int Value, size_t Limit)
	{
		// Limit is a count, so the last valid value is Limit - 1, and a Limit of 0 refuses
		// everything.
		if (Value < 0 || (size_t)Value >= Limit)
			return Fail(std::string("damaged map: ") + What + " of record " + std::to_string(Record) + " is " +
			            std::to_string(Value) + ", beyond the " + std::to_string(Limit) + " there are");
		return true;
	}
};

} // namespace

bool LoadMap(const FWad& Wad, const std::string& Name, FMap& Map, std::string& Error)
{
	Map = FMap();
	Map.Name = Name;
	const int Marker = Wad.Find(Name);
	if (Marker < 0)
	{
		Error = "no map " + Name + " in the WAD";
		return false;
	}
	FMapLoader L{ Wad, Error, {} };
	// The map's lumps follow its marker; look only until the next marker.
	const std::vector<FLump>& Dir = Wad.Lumps();
	for (int i = Marker + 1; i < (int)Dir.size() && i <= Marker + 11; i++)
	{
		bool Known = false;
		for (int k = 0; k < 8; k++)
			if (Dir[(size_t)i].Name == MapLumpNames[k])
			{
				if (!L.Lumps[k])
					L.Lumps[k] = Wad.Lump(i);
				Known = true;
			}
		if (!Known && Dir[(size_t)i].Name != "REJECT" && Dir[(size_t)i].Name != "BLOCKMAP")
			break;
	}
	uint32_t NThings, NLines, NSides, NVerts, NSegs, NSubs, NNodes, NSectors;
	if (!L.Records(0, 10, NThings, true) || !L.Records(1, 14, NLines, true) || !L.Records(2, 30, NSides, true) ||
	    !L.Records(3, 4, NVerts, true) || !L.Records(4, 12, NSegs, true) || !L.Records(5, 4, NSubs, true) ||
	    !L.Records(6, 28, NNodes, true) || !L.Records(7, 26, NSectors, true))
		return false;
	if (!NLines || !NVerts || !NSectors || !NSubs)
		return L.Fail("damaged map " + Name + ": no lines, vertices, sectors or subsectors");

	for (uint32_t i = 0; i < NVerts; i++)
	{
		const uint8_t* P = L.Lumps[3].Data + i * 4;
		Map.Vertices.push_back({ (double)ReadS16(P), (double)ReadS16(P + 2) });
	}
	for (uint32_t i = 0; i < NSectors; i++)
	{
		const uint8_t* P = L.Lumps[7].Data + i * 26;
		Map.Sectors.push_back({ ReadS16(P), ReadS16(P + 2), ReadName8(P + 4), ReadName8(P + 12), ReadS16(P + 20), ReadS16(P + 22), ReadS16(P + 24) });
	}
	for (uint32_t i = 0; i < NSides; i++)
	{
		const uint8_t* P = L.Lumps[2].Data + i * 30;
		FMapSide S{ ReadS16(P), ReadS16(P + 2), ReadName8(P + 4), ReadName8(P + 12), ReadName8(P + 20), ReadS16(P + 28) };
		if (!L.Index("the sector of side", i, S.Sector, NSectors))
			return false;
		Map.Sides.push_back(S);
	}
	for (uint32_t i = 0; i < NLines; i++)
	{
		const uint8_t* P = L.Lumps[1].Data + i * 14;
		FMapLine Ln{ ReadU16(P), ReadU16(P + 2), ReadU16(P + 4), ReadU16(P + 6), ReadU16(P + 8), { ReadU16(P + 10), ReadU16(P + 12) } };
		for (int s = 0; s < 2; s++)
			if (Ln.Side[s] == NO_SIDE_INDEX)
				Ln.Side[s] = NO_SIDE;
		if (!L.Index("the first vertex of line", i, Ln.V1, NVerts) || !L.Index("the second vertex of line", i, Ln.V2, NVerts) ||
		    !L.Index("the front side of line", i, Ln.Side[0], NSides) ||
		    (Ln.Side[1] != NO_SIDE && !L.Index("the back side of line", i, Ln.Side[1], NSides)))
			return false;
		Map.Lines.push_back(Ln);
	}
	for (uint32_t i = 0; i < NSegs; i++)
	{
		const uint8_t* P = L.Lumps[4].Data + i * 12;
		FMapSeg S{ ReadU16(P), ReadU16(P + 2), ReadS16(P + 4), ReadU16(P + 6), ReadU16(P + 8), ReadS16(P + 10) };
		if (!L.Index("the first vertex of seg", i, S.V1, NVerts) || !L.Index("the second vertex of seg", i, S.V2, NVerts) ||
		    !L.Index("the line of seg", i, S.Line, NLines))
			return false;
		if (S.Side != 0 && S.Side != 1)
			return L.Fail("damaged map: seg " + std::to_string(i) + " names side " + std::to_string(S.Side));
		if (Map.Lines[(size_t)S.Line].Side[S.Side] == NO_SIDE)
			return L.Fail("damaged map: seg " + std::to_string(i) + " lies on a missing side of line " + std::to_string(S.Line));
		Map.Segs.push_back(S);
	}
	for (uint32_t i = 0; i < NSubs; i++)
	{
		const uint8_t* P = L.Lumps[5].Data + i * 4;
		FMapSubsector S{ ReadU16(P), ReadU16(P + 2) };
		if (S.NumSegs == 0 || (size_t)S.FirstSeg + (size_t)S.NumSegs > NSegs)
			return L.Fail("damaged map: subsector " + std::to_string(i) + " has segs " + std::to_string(S.FirstSeg) + " to " +
			              std::to_string(S.FirstSeg + S.NumSegs - 1) + " of " + std::to_string(NSegs));
		Map.Subsectors.push_back(S);
	}
	for (uint32_t i = 0; i < NNodes; i++)
	{
		const uint8_t* P = L.Lumps[6].Data + i * 28;
		FMapNode N{ (double)ReadS16(P), (double)ReadS16(P + 2), (double)ReadS16(P + 4), (double)ReadS16(P + 6), { ReadU16(P + 24), ReadU16(P + 26) } };
		for (int c = 0; c < 2; c++)
		{
			// A child node must come earlier than its parent, which keeps the tree free of loops.
			const bool Ok = (N.Child[c] & SUBSECTOR_BIT) ? (uint32_t)(N.Child[c] & ~SUBSECTOR_BIT) < NSubs : (uint32_t)N.Child[c] < i;
			if (!Ok)
				return L.Fail("damaged map: node " + std::to_string(i) + " has a child " + std::to_string(N.Child[c] & ~SUBSECTOR_BIT) +
				              ((N.Child[c] & SUBSECTOR_BIT) ? " beyond its subsectors" : " that is not an earlier node"));
		}
		if (N.DX == 0 && N.DY == 0)
			return L.Fail("damaged map: node " + std::to_string(i) + " has a partition line of length 0");
		Map.Nodes.push_back(N);
	}
	if (Map.Nodes.empty() && NSubs != 1)
		return L.Fail("damaged map: no nodes for " + std::to_string(NSubs) + " subsectors");
	// Children come earlier than their parents, so the tree has no loops;
	// but two parents can share a child, and every walk of the tree would
	// then go down it again for each. Each node and subsector is reached
	// once from the root (the last node), or the map is refused.
	if (!Map.Nodes.empty())
	{
		std::vector<bool> NodeSeen(Map.Nodes.size(), false), SubSeen(NSubs, false);
		std::vector<int> Stack{ (int)Map.Nodes.size() - 1 };
		NodeSeen.back() = true;
		while (!Stack.empty())
		{
			const FMapNode& N = Map.Nodes[(size_t)Stack.back()];
			const int Parent = Stack.back();
			Stack.pop_back();
			for (int c = 0; c < 2; c++)
			{
				const bool Sub = (N.Child[c] & SUBSECTOR_BIT) != 0;
				const int Child = N.Child[c] & ~SUBSECTOR_BIT;
				std::vector<bool>& Seen = Sub ? SubSeen : NodeSeen;
				if (Seen[(size_t)Child])
					return L.Fail("damaged map: node " + std::to_string(Parent) + " has " + (Sub ? "subsector " : "node ") +
					              std::to_string(Child) + " as a child, which another node has too: the node tree is not a tree");
				Seen[(size_t)Child] = true;
				if (!Sub)
					Stack.push_back(Child);
			}
		}
	}
	for (uint32_t i = 0; i < NThings; i++)
	{
		const uint8_t* P = L.Lumps[0].Data + i * 10;
		Map.Things.push_back({ (double)ReadS16(P), (double)ReadS16(P + 2), ReadS16(P + 4), ReadU16(P + 6), ReadU16(P + 8) });
	}
	return true;
}

// Doors are marked in one pass and raised in another, so a sector behind several door lines is
// raised and counted once. Sectors are raised in index order, and a door next to an earlier one
// sees that one's new ceiling.
int OpenDoors(FMap& Map)
{
	static const int DoorSpecials[] = { 1, 26, 27, 28, 31, 32, 33, 34, 117, 118 };
	std::vector<bool> Door(Map.Sectors.size(), false);
	for (size_t l = 0; l < Map.Lines.size(); l++)
		if (std::find(std::begin(DoorSpecials), std::end(DoorSpecials), Map.Lines[l].Special) != std::end(DoorSpecials))
		{
			const int Back = Map.SideSector((int)l, 1);
			if (Back >= 0)
				Door[(size_t)Back] = true;
		}
	int Opened = 0;
	for (size_t s = 0; s < Map.Sectors.size(); s++)
	{
		if (!Door[s])
			continue;
		// The start value doubles as the sign that no neighbour was found.
		int Lowest = 1 << 30;
		for (size_t l = 0; l < Map.Lines.size(); l++)
		{
			const int A = Map.SideSector((int)l, 0), B = Map.SideSector((int)l, 1);
			// One-sided lines give -1, and a line with this sector on both sides gives the sector
			// itself; neither is a neighbour.
			const int Other = A == (int)s ? B : B == (int)s ? A : -1;
			if (Other >= 0 && Other != (int)s)
				Lowest = std::min(Lowest, Map.Sectors[(size_t)Other].CeilingHeight);
		}
		FMapSector& S = Map.Sectors[s];
		// With a ceiling at 0 and neighbours at 128 and 72, the door rises to 68. A ceiling
		// already at 68 or higher stays and is not counted.
		if (Lowest != (1 << 30) && Lowest - 4 > S.CeilingHeight)
		{
			S.CeilingHeight = Lowest - 4;
			Opened++;
		}
	}
	return Opened;
}

int RaiseStartFloors(FMap& Map)
{
	// Floor specials that raise the tagged sectors to the next higher floor
	// around them: switched (S1, SR) and crossed (W1, WR), plain, with a
	// change of texture, and fast.
	static const int RaiseSpecials[] = { 18, 20, 22, 68, 69, 95, 119, 128, 129, 130, 131, 132 };
	const FMapThing* Start = nullptr;
	for (const FMapThing& T : Map.Things)
		if (T.Type == 1)
			Start = &T;
	if (!Start)
		return 0;
	// The start's sector: the smallest one whose border a ray from the start
	// crosses an odd number of times.
	std::vector<int> Crossings(Map.Sectors.size(), 0);
	for (size_t l = 0; l < Map.Lines.size(); l++)
	{
		const FMapVertex& A = Map.Vertices[(size_t)Map.Lines[l].V1];
		const FMapVertex& B = Map.Vertices[(size_t)Map.Lines[l].V2];
		if ((A.Y > Start->Y) == (B.Y > Start->Y) || Start->X >= A.X + (Start->Y - A.Y) * (B.X - A.X) / (B.Y - A.Y))
			continue;
		const int F = Map.SideSector((int)l, 0), K = Map.SideSector((int)l, 1);
		if (F == K)
			continue;
		if (F >= 0)
			Crossings[(size_t)F]++;
		if (K >= 0)
			Crossings[(size_t)K]++;
	}
	int Here = -1;
	double HereArea = 0;
	for (size_t s = 0; s < Map.Sectors.size(); s++)
		if (Crossings[s] & 1)
		{
			const double A = SectorArea(Map, (int)s);
			if (Here < 0 || A < HereArea)
				Here = (int)s, HereArea = A;
		}
	const int Tag = Here >= 0 ? Map.Sectors[(size_t)Here].Tag : 0;
	if (Tag == 0)
		return 0;
	bool Pressed = false;
	for (size_t l = 0; l < Map.Lines.size() && !Pressed; l++)
	{
		const FMapLine& L = Map.Lines[l];
		Pressed = L.Tag == Tag && std::find(std::begin(RaiseSpecials), std::end(RaiseSpecials), L.Special) != std::end(RaiseSpecials) &&
		          (Map.SideSector((int)l, 0) == Here || Map.SideSector((int)l, 1) == Here);
	}
	if (!Pressed)
		return 0;
	// Every tagged sector rises at once, each to the lowest floor around it
	// above its own (of the floors before any rose).
	std::vector<int> Target;
	for (size_t s = 0; s < Map.Sectors.size(); s++)
	{
		int Next = 1 << 30;
		if (Map.Sectors[s].Tag == Tag)
			for (size_t l = 0; l < Map.Lines.size(); l++)
			{
				const int A = Map.SideSector((int)l, 0), B = Map.SideSector((int)l, 1);
				const int Other = A == (int)s ? B : B == (int)s ? A : -1;
				if (Other >= 0 && Map.Sectors[(size_t)Other].FloorHeight > Map.Sectors[s].FloorHeight)
					Next = std::min(Next, Map.Sectors[(size_t)Other].FloorHeight);
			}
		Target.push_back(Next);
	}
	int Raised = 0;
	for (size_t s = 0; s < Map.Sectors.size(); s++)
		if (Target[s] != (1 << 30))
		{
			Map.Sectors[s].FloorHeight = Target[s];
			Raised++;
		}
	return Raised;
}

/*-----------------------------------------------------------------------------
	Convex polygons.
-----------------------------------------------------------------------------*/

namespace
{

// Keeps the part of a convex polygon on the side of the line through O along
// D where (P - O) x D >= 0 (right of the direction) when Right, else <= 0.
std::vector<FVec2> ClipToLine(const std::vector<FVec2>& In, FVec2 O, FVec2 D, bool Right)
{
	std::vector<FVec2> Out;
	const double Len = std::sqrt(D.X * D.X + D.Y * D.Y);
	// Dividing by the length turns the cross product into a distance in map units, which is what
	// Eps is measured in. With O at the origin and D = (0, 2), the point (3, 5) gives 3, to the
	// right. For the left half the sign flips, so the rest of the code can keep the positive side
	// in both cases.
	auto Dist = [&](const FVec2& P) { const double S = ((P.X - O.X) * D.Y - (P.Y - O.Y) * D.X) / Len; return Right ? S : -S; };
	const double Eps = 1e-7;
	for (size_t i = 0; i < In.size(); i++)
	{
		const FVec2& A = In[i];
		const FVec2& B = In[(i + 1) % In.size()];
		const double Da = Dist(A), Db = Dist(B);
		// A point within Eps of the line counts as on it: it is kept for both halves and no
		// crossing is added beside it.
		if (Da >= -Eps)
			Out.push_back(A);
		if ((Da > Eps && Db < -Eps) || (Da < -Eps && Db > Eps))
		{
			// With distances 3 and -1 the crossing lies at 3 / 4 of the way from A to B.
			const double T = Da / (Da - Db);
			Out.push_back({ A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T });
		}
	}
	// Drop points that coincide with their neighbour.
	std::vector<FVec2> Clean;
	for (const FVec2& P : Out)
		if (Clean.empty() || std::fabs(P.X - Clean.back().X) + std::fabs(P.Y - Clean.back().Y) > 1e-6)
			Clean.push_back(P);
	// The loop above compares only consecutive points, so the closing pair is handled here. The
	// result can shrink below three points, which callers treat as no area.
	while (Clean.size() > 1 && std::fabs(Clean.front().X - Clean.back().X) + std::fabs(Clean.front().Y - Clean.back().Y) <= 1e-6)
		Clean.pop_back();
	return Clean;
}

// The wall line a seg lies on: its line's end points, in the seg's direction.
void SegWallLine(const FMap& Map, const FMapSeg& G, FVec2& A, FVec2& B)
{
	const FMapLine& L = Map.Lines[(size_t)G.Line];
	const FMapVertex& a = Map.Vertices[(size_t)(G.Side == 0 ? L.V1 : L.V2)];
	const FMapVertex& b = Map.Vertices[(size_t)(G.Side == 0 ? L.V2 : L.V1)];
	A = { a.X, a.Y };
	B = { b.X, b.Y };
}

} // namespace

double PolygonArea(const std::vector<FVec2>& P)
{
	// Sums the cross products of the edges. The square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1
	// + 0, halved to 1; the reverse order gives -1.
	double A = 0;
	for (size_t i = 0; i < P.size(); i++)
	{
		const FVec2& a = P[i];
		const FVec2& b = P[(i + 1) % P.size()];
		A += a.X * b.Y - b.X * a.Y;
	}
	return A * 0.5;
}

double SectorArea(const FMap& Map, int Sector)
{
	// Lines may come in any order, since each adds its own share. A line with the sector on both
	// sides adds and subtracts the same amount and cancels out.
	double A = 0;
	for (size_t i = 0; i < Map.Lines.size(); i++)
	{
		const FMapLine& L = Map.Lines[i];
		const FMapVertex& a = Map.Vertices[(size_t)L.V1];
		const FMapVertex& b = Map.Vertices[(size_t)L.V2];
		const double C = (a.X * b.Y - b.X * a.Y) * 0.5;
		// A sector lies on the right of its front lines: clockwise, negative.
		if (Map.SideSector((int)i, 0) == Sector)
			A -= C;
		if (Map.SideSector((int)i, 1) == Sector)
			A += C;
	}
	return A;
}

std::vector<FConvexPoly> BuildSubsectorPolygons(const FMap& Map)
{
	std::vector<FConvexPoly> Result;
	// Start from a box around every vertex, then cut it down along the tree.
	double MinX = 1e9, MinY = 1e9, MaxX = -1e9, MaxY = -1e9;
	for (const FMapVertex& V : Map.Vertices)
	{
		MinX = std::min(MinX, V.X); MinY = std::min(MinY, V.Y);
		MaxX = std::max(MaxX, V.X); MaxY = std::max(MaxY, V.Y);
	}
	MinX -= 64; MinY -= 64; MaxX += 64; MaxY += 64;
	// Clockwise box (the polygons stay clockwise while cut, and are turned at the end).
	const std::vector<FVec2> Box = { { MinX, MinY }, { MinX, MaxY }, { MaxX, MaxY }, { MaxX, MinY } };

	auto Leaf = [&](int Sub, std::vector<FVec2> Poly)
	{
		const FMapSubsector& S = Map.Subsectors[(size_t)Sub];
		for (int k = 0; k < S.NumSegs && Poly.size() >= 3; k++)
		{
			// A subsector lies on the right of its segs. The cut follows the
			// wall line the seg lies on (its linedef, in the seg's direction):
			// where the node builder split a line, the seg's own end points are
			// rounded to whole units, and a short seg can point degrees off its
			// wall, cutting a wedge out of the floor.
			FVec2 a, b;
			SegWallLine(Map, Map.Segs[(size_t)(S.FirstSeg + k)], a, b);
			if (a.X == b.X && a.Y == b.Y)
				continue;
			Poly = ClipToLine(Poly, a, { b.X - a.X, b.Y - a.Y }, true);
		}
		if (Poly.size() < 3)
			return;
		std::reverse(Poly.begin(), Poly.end());
		if (PolygonArea(Poly) <= 1e-6)
			return;
		const FMapSeg& First = Map.Segs[(size_t)S.FirstSeg];
		FConvexPoly C;
		C.Sector = Map.SideSector(First.Line, First.Side);
		C.Subsector = Sub;
		C.Points = std::move(Poly);
		Result.push_back(std::move(C));
	};
	if (Map.Nodes.empty())
	{
		Leaf(0, Box);
		return Result;
	}
	// Down the tree with a stack of its own.
	std::vector<std::pair<int, std::vector<FVec2>>> Stack;
	Stack.push_back({ (int)Map.Nodes.size() - 1, Box });
	while (!Stack.empty())
	{
		const int Node = Stack.back().first;
		const std::vector<FVec2> Poly = std::move(Stack.back().second);
		Stack.pop_back();
		const FMapNode& N = Map.Nodes[(size_t)Node];
		// Left first onto the stack, so the right (front) side is walked first.
		for (int c = 1; c >= 0; c--)
		{
			std::vector<FVec2> Part = ClipToLine(Poly, { N.X, N.Y }, { N.DX, N.DY }, c == 0);
			if (Part.size() < 3)
				continue;
			if (N.Child[c] & SUBSECTOR_BIT)
				Leaf(N.Child[c] & ~SUBSECTOR_BIT, std::move(Part));
			else
				Stack.push_back({ N.Child[c], std::move(Part) });
		}
	}
	return Result;
}

} // namespace Level
