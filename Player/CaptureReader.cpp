/*=============================================================================
	CaptureReader.cpp: reading and checking capture files.
=============================================================================*/

#include "Capture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <zlib.h>

namespace
{

// Walks a capture held in memory record by record, checks it against the format's rules and hands
// each decoded operation to a visitor. ReadCapture builds an FReader, whose Run reads the header,
// then bounds each payload with an FCursor and lets Record choose the reader for its type. Those
// readers share state: textures and the scene node come from earlier records, while frame flags
// and mesh points follow Lock and Unlock. Draws are therefore accepted only after the records they
// depend on. LoadCaptureFile fills the byte vector beforehand, from a plain or gzip file, up to a
// size limit.
const char* RecordName(DWORD Type)
{
	switch (Type)
	{
	case CAP_Settings: return "settings";
	case CAP_Driver: return "driver";
	case CAP_Texture: return "texture";
	case CAP_Scene: return "scene";
	case CAP_Lock: return "Lock";
	case CAP_Unlock: return "Unlock";
	case CAP_Flush: return "Flush";
	case CAP_SetSceneNode: return "SetSceneNode";
	case CAP_ClearZ: return "ClearZ";
	case CAP_EndFlash: return "EndFlash";
	case CAP_ComplexSurface: return "DrawComplexSurface";
	case CAP_GouraudPolygon: return "DrawGouraudPolygon";
	case CAP_Tile: return "DrawTile";
	case CAP_2DLine: return "Draw2DLine";
	case CAP_3DLine: return "Draw3DLine";
	case CAP_2DPoint: return "Draw2DPoint";
	case CAP_PushHit: return "PushHit";
	case CAP_PopHit: return "PopHit";
	case CAP_PrecacheTexture: return "PrecacheTexture";
	case CAP_Exec: return "Exec";
	case CAP_SetRes: return "SetRes";
	case CAP_End: return "end";
	}
	return nullptr;
}

// Reads words from one record's payload; reading past its end clears Ok
// and gives zeros.
struct FCursor
{
	const BYTE* P;
	// Bytes not yet read. A failed read sets this to 0, so later word reads fail as well; callers
	// can read a batch of fields and test Ok once afterwards.
	size_t Left;
	bool Ok = true;
	bool BadPadding = false;   // the bytes after a string or block are not the zeros that pad it

	DWORD U()
	{
		if (Left < 4) { Ok = false; Left = 0; return 0; }
		// Assembles the word from its lowest byte up, so the result does not depend on the
		// machine's byte order or on the alignment of P. The top byte is widened to DWORD first
		// because shifting it as an int could reach the sign bit.
		const DWORD V = P[0] | (P[1] << 8) | (P[2] << 16) | ((DWORD)P[3] << 24);
		P += 4; Left -= 4;
		return V;
	}
	INT I() { return (INT)U(); }
	// Copies the bits instead of converting the number, so a NaN in the file arrives as a NaN; a
	// reader that needs a range has to test for it.
	FLOAT F() { const DWORD D = U(); FLOAT V; std::memcpy(&V, &D, 4); return V; }
	// One statement a component fixes the reading order; as arguments of a single constructor call
	// the reads could run in any order.
	FVector Vec() { FVector V; V.X = F(); V.Y = F(); V.Z = F(); return V; }
	FPlane Plane() { FPlane V; V.X = F(); V.Y = F(); V.Z = F(); V.W = F(); return V; }
	// Count bytes, padded to a multiple of 4; null when they are not there.
	const BYTE* Bytes(size_t Count)
	{
		// Rounds up to whole words: a Count of 5 gives (5 + 3) & ~3 = 8, so three padding bytes
		// follow the data.
		const size_t Padded = (Count + 3) & ~(size_t)3;
		// Count is tested as well as Padded because adding 3 to a huge Count can wrap round and
		// leave Padded small.
		if (Count > Left || Padded > Left) { Ok = false; Left = 0; return nullptr; }
		const BYTE* R = P;
		// Other padding than zeros does not stop the read; it is only noted here, and Run refuses
		// the record once its reader has returned.
		for (size_t i = Count; i < Padded; i++)
			BadPadding = BadPadding || P[i] != 0;
		P += Padded; Left -= Padded;
		return R;
	}
	bool String(std::string& S)
	{
		const DWORD N = U();
		// The length is tested before the bytes are fetched. A string that is too long clears Ok
		// without a Problem text, so Run reports the record as cut short.
		if (!Ok || N > KV_CAPTURE_MAX_STRING) { Ok = false; return false; }
		const BYTE* B = Bytes(N);
		if (!B) return false;
		S.assign((const char*)B, N);
		return true;
	}
};

// Works on its own copy and returns it, for comparing configuration keys without regard to case.
// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string S)
{
	for (char& C : S)
		C = (char)std::tolower((unsigned char)C);
	return S;
}

// A texture as its record gave it, kept for later draws. It owns its palette and texels;
// Levels[i].Texels points into Texels[i], so copying or moving the struct means those pointers
// must be set again.
struct FStoredTexture
{
	INT Format = 0, Width = 0, Height = 0, ClampWidth = 0, ClampHeight = 0, MipCount = 0;
	bool HasPalette = false;
	FColor Palette[256];
	FMipLevel Levels[MAX_TEXTURE_MIPS];
	// Stays empty for a level that came without texels, whose pointer in Levels is then null.
	std::vector<BYTE> Texels[MAX_TEXTURE_MIPS];
};

// Holds the state for one pass over one capture. Data is kept by reference and must outlive the
// reader; Visitor may be null, in which case the records are checked and nothing is reported.
class FReader
{
public:
	FReader(const std::vector<BYTE>& InData, FCaptureVisitor* InVisitor) : Data(InData), Visitor(InVisitor) {}

	bool Run(std::string& Error)
	{
		if (Data.size() < 16 || std::memcmp(Data.data(), KV_CAPTURE_MAGIC, 8))
			return Fail(Error, "not a capture file (no capture magic at its start)");
		// Bytes 8 to 15 hold the version and the flags, after the eight bytes of magic; the first
		// record therefore starts at byte 16.
		FCursor Head{ Data.data() + 8, 8 };
		const DWORD Version = Head.U();
		Head.U(); // flags
		if (Version < KV_CAPTURE_OLDEST_VERSION || Version > KV_CAPTURE_VERSION)
		{
			char Text[128];
			std::snprintf(Text, sizeof(Text), "capture version %u; this player reads versions %d to %d", (unsigned)Version,
			              (int)KV_CAPTURE_OLDEST_VERSION, (int)KV_CAPTURE_VERSION);
			return Fail(Error, Text);
		}
		FileVersion = Version;
		size_t Pos = 16;
		INT Index = 0;
		for (;; Index++)
		{
			// Pos never passes the end, because a record's size is checked before Pos moves over
			// it; the unsigned subtraction cannot wrap. Exactly at the end means that no end
			// record came, while 1 to 7 bytes left are a partial header.
			if (Data.size() - Pos < 8)
				return Fail(Error, Pos == Data.size() ? "the capture ends without its end record (cut short?)" : "a record header is cut short", Pos);
			FCursor RecordHead{ Data.data() + Pos, 8 };
			const DWORD Type = RecordHead.U(), Size = RecordHead.U();
			const char* Name = RecordName(Type);
			char What[160];
			if (!Name)
			{
				std::snprintf(What, sizeof(What), "record %d has the unknown type %u", Index, (unsigned)Type);
				return Fail(Error, What, Pos);
			}
			// Compares with what is left instead of adding Size to Pos, which could overflow where
			// size_t has 32 bits. Payloads are whole words, so a size such as 10 is refused even
			// when the bytes are there.
			if (Size > Data.size() - Pos - 8 || (Size & 3))
			{
				std::snprintf(What, sizeof(What), "%s record %d claims %u bytes; %u are left", Name, Index, (unsigned)Size, (unsigned)(Data.size() - Pos - 8));
				return Fail(Error, What, Pos);
			}
			// Each comparison works both ways: record 0 must be the settings and settings may
			// stand nowhere else, and likewise for record 1 and the driver. A second settings
			// record at index 5 gives false != true and fails.
			if ((Index == 0) != (Type == CAP_Settings) || (Index == 1) != (Type == CAP_Driver))
				return Fail(Error, "the capture does not start with its settings and driver records", Pos);
			// The cursor covers this payload alone, so a reader cannot run on into the next
			// record.
			FCursor C{ Data.data() + Pos + 8, Size };
			std::string Problem;
			const bool Ok = Record(Type, C, Problem);
			// Set after Record, so that the Gouraud reader still sees what kind the previous
			// record was. A record of another kind in between, even a texture, ends the run.
			GouraudRun = Type == CAP_GouraudPolygon;
			// A reader that fails with a text in Problem found bad contents; a failure without one
			// means that the payload ran out, which the next test reports.
			if (!Ok && !Problem.empty())
			{
				// Problem can contain text from the capture, such as a configuration value;
				// snprintf cuts the message to the size of What.
				std::snprintf(What, sizeof(What), "%s record %d: %s", Name, Index, Problem.c_str());
				return Fail(Error, What, Pos);
			}
			// Some readers return true without testing the cursor after their last fields, so C.Ok
			// has to be tested here too.
			if (!Ok || !C.Ok)
			{
				std::snprintf(What, sizeof(What), "%s record %d is cut short", Name, Index);
				return Fail(Error, What, Pos);
			}
			if (C.BadPadding)
			{
				std::snprintf(What, sizeof(What), "%s record %d pads with other bytes than zeros", Name, Index);
				return Fail(Error, What, Pos);
			}
			// A payload must be used up exactly. This also gives records without fields, such as
			// EndFlash, their required size of 0. The reader has already run by now, so the
			// visitor may have had the call before the record is refused.
			if (C.Left)
			{
				std::snprintf(What, sizeof(What), "%s record %d has %u bytes left over", Name, Index, (unsigned)C.Left);
				return Fail(Error, What, Pos);
			}
			Pos += 8 + Size;
			if (Type == CAP_End)
			{
				if (Pos != Data.size())
					return Fail(Error, "data follows the end record", Pos);
				return true;
			}
			// Lets a visitor stop early with success. The records after this point are then not
			// checked, and the end record's frame count is not compared.
			if (Visitor && Visitor->Done())
				return true;
		}
	}

private:
	const std::vector<BYTE>& Data;
	FCaptureVisitor* Visitor;
	// Map entries keep their addresses when others are added, so the palette and level pointers
	// handed out by TextureUse survive later texture records with other keys.
	std::map<QWORD, FStoredTexture> Textures;
	// The one scene node, refilled by each scene record. Operations pass its address, so a visitor
	// that keeps the pointer sees the next scene's values after that record.
	FSceneNode Node;
	bool HaveScene = false;
	DWORD FileVersion = KV_CAPTURE_VERSION;
	bool InFrame = false;
	bool SceneSet = false;                  // a SetSceneNode came in this frame
	// Complete frames, counted at Unlock and compared with the number in the end record.
	INT Frames = 0;
	std::vector<FMeshVertex> Vertices;      // mesh points of this frame
	BYTE GouraudWords[36];                  // scene, texture use and flags of the last polygon
	bool GouraudRun = false;                // the record before was a Gouraud polygon
	// Points and polygons of the current surface, kept as members so their memory is reused. The
	// geometry passed to the visitor points into both, which holds until the next surface is read.
	std::vector<FTransform> SurfacePoints;
	std::vector<FSurfacePoly> SurfacePolys;
	// Texture descriptions for the current operation: a complex surface can use all five, the
	// other readers use the first. Each use overwrites the slot.
	FTextureInfo Uses[5];

	static bool Fail(std::string& Error, const char* What, size_t Pos = (size_t)-1)
	{
		char Text[256];
		// The default Pos marks an error in the file header, where no record offset is worth
		// reporting.
		if (Pos == (size_t)-1)
			std::snprintf(Text, sizeof(Text), "%s", What);
		else
			std::snprintf(Text, sizeof(Text), "damaged capture at byte %u: %s", (unsigned)Pos, What);
		Error = Text;
		return false;
	}

	// The scene word of an operation. The engine passes a scene node with
	// every one of them (the device reads it), and draws only after a
	// SetSceneNode of the frame.
	bool SceneOf(FCursor& C, FSceneNode*& Out, std::string& Problem, DWORD Type)
	{
		const DWORD Has = C.U();
		if (!C.Ok)
			return false;
		if (Has > 1) { Problem = "bad scene word"; return false; }
		if (!Has) { Problem = "has no scene node, which the engine always passes"; return false; }
		if (!HaveScene) { Problem = "uses a scene before any scene record"; return false; }
		// Applies only inside a frame. Outside one the test is passed over, and NeedFrame, which
		// the callers run next, refuses the record with a message that fits better. SetSceneNode
		// is exempt because it is the record that sets SceneSet.
		if (Type != CAP_SetSceneNode && InFrame && !SceneSet) { Problem = "draws before the frame's SetSceneNode"; return false; }
		Out = &Node;
		// Set on each use, because ReadScene clears the node and a capture holds no viewport of
		// its own.
		Node.Viewport = Visitor ? Visitor->SceneViewport() : nullptr;
		return true;
	}

	bool TextureUse(FCursor& C, FTextureInfo& Info, std::string& Problem)
	{
		const DWORD Low = C.U(), High = C.U();
		const FLOAT PanU = C.F(), PanV = C.F(), ScaleU = C.F(), ScaleV = C.F();
		const DWORD StateBits = C.U();
		if (!C.Ok)
			return false;
		// Joins the two words with the high one on top: Low 5 and High 1 make 0x100000005.
		const QWORD Key = (QWORD)Low | ((QWORD)High << 32);
		auto It = Textures.find(Key);
		if (It == Textures.end())
		{
			char Text[96];
			std::snprintf(Text, sizeof(Text), "texture %08X:%08X is used before its record", (unsigned)High, (unsigned)Low);
			Problem = Text;
			return false;
		}
		FStoredTexture& T = It->second;
		// Clears the whole description first, so that level slots past MipCount stay null and
		// nothing remains from the slot's last use.
		std::memset(&Info, 0, sizeof(Info));
		Info.TextureKey = Key;
		Info.PanU = PanU; Info.PanV = PanV; Info.ScaleU = ScaleU; Info.ScaleV = ScaleV;
		Info.TexFormat = T.Format;
		Info.Width = T.Width; Info.Height = T.Height;
		Info.ClampWidth = T.ClampWidth; Info.ClampHeight = T.ClampHeight;
		Info.MipCount = T.MipCount;
		// Palette and levels are lent from the stored texture, not copied; they stay valid while
		// the reader lives and no later record replaces the same key.
		Info.PaletteColors = T.HasPalette ? T.Palette : nullptr;
		Info.StateBits = StateBits;
		for (INT i = 0; i < T.MipCount; i++)
			Info.MipLevels[i] = &T.Levels[i];
		return true;
	}

	bool NeedFrame(DWORD Type, std::string& Problem)
	{
		if (InFrame)
			return true;
		Problem = "drawing outside a frame (no Lock before it)";
		(void)Type;
		return false;
	}

	// One reader a record kind, in the order of the kinds.
	bool Record(DWORD Type, FCursor& C, std::string& Problem);
	bool ReadSettings(FCursor& C, std::string& Problem);
	bool ReadDriver(FCursor& C, std::string& Problem);
	bool ReadTexture(FCursor& C, std::string& Problem);
	bool ReadScene(FCursor& C, std::string& Problem);
	bool ReadLock(FCursor& C, std::string& Problem);
	bool ReadUnlock(FCursor& C, std::string& Problem);
	bool ReadFlush(FCursor& C, std::string& Problem);
	bool ReadSetSceneNode(FCursor& C, std::string& Problem);
	bool ReadClearZ(FCursor& C, std::string& Problem);
	bool ReadEndFlash(FCursor& C, std::string& Problem);
	bool ReadComplexSurface(FCursor& C, std::string& Problem);
	bool ReadGouraudPolygon(FCursor& C, std::string& Problem);
	bool ReadTile(FCursor& C, std::string& Problem);
	bool ReadLine(DWORD Type, FCursor& C, std::string& Problem);
	bool Read2DPoint(FCursor& C, std::string& Problem);
	bool ReadPushHit(FCursor& C, std::string& Problem);
	bool ReadPopHit(FCursor& C, std::string& Problem);
	bool ReadPrecacheTexture(FCursor& C, std::string& Problem);
	bool ReadExec(FCursor& C, std::string& Problem);
	bool ReadSetRes(FCursor& C, std::string& Problem);
	bool ReadEnd(FCursor& C, std::string& Problem);
};

// Builds the texture in a local and stores it only after each check has passed, so a refused
// record leaves the map as it was.
bool FReader::ReadTexture(FCursor& C, std::string& Problem)
{
	const DWORD Low = C.U(), High = C.U();
	FStoredTexture T;
	T.Format = C.I();
	T.Width = C.I(); T.Height = C.I();
	T.ClampWidth = C.I(); T.ClampHeight = C.I();
	T.MipCount = C.I();
	const DWORD HasPalette = C.U();
	if (!C.Ok)
		return false;
	if (T.Width <= 0 || T.Height <= 0 || T.Width > KV_CAPTURE_MAX_TEXTURE_SIZE || T.Height > KV_CAPTURE_MAX_TEXTURE_SIZE
	    || T.ClampWidth < 0 || T.ClampHeight < 0 || T.ClampWidth > T.Width || T.ClampHeight > T.Height)
	{
		Problem = "texture sizes out of range";
		return false;
	}
	if (T.MipCount < 1 || T.MipCount > MAX_TEXTURE_MIPS) { Problem = "bad mip count"; return false; }
	if (HasPalette > 1) { Problem = "bad palette word"; return false; }
	T.HasPalette = HasPalette != 0;
	// The device's rules for the format: a palette for P8, 32-bit texels or
	// blocks without one.
	if ((T.Format == TEXF_P8 && !T.HasPalette) ||
	    (!T.HasPalette && T.Format != TEXF_DXT1 && T.Format != TEXF_RGBA7 && T.Format != TEXF_RGBA8))
	{
		Problem = "a texture format that needs a palette, or texels the device cannot read without one";
		return false;
	}
	if (T.HasPalette)
	{
		const BYTE* P = C.Bytes(sizeof(T.Palette));
		if (!P)
			return false;
		std::memcpy(T.Palette, P, sizeof(T.Palette));
	}
	for (INT i = 0; i < T.MipCount; i++)
	{
		FMipLevel& M = T.Levels[i];
		std::memset(&M, 0, sizeof(M));
		M.Width = C.I();
		M.Height = C.I();
		const DWORD Logs = C.U();
		const DWORD HasTexels = C.U(), Bytes = C.U();
		if (!C.Ok)
			return false;
		// The word holds the width's log2 in its low byte and the height's in the next: 0x0708
		// means 8 and 7, a level of 256 by 128. The upper half must be zero, and the limit of 12
		// keeps the shifts below in range.
		M.WidthLog2 = (BYTE)Logs;
		M.HeightLog2 = (BYTE)(Logs >> 8);
		if ((Logs >> 16) || M.WidthLog2 > 12 || M.HeightLog2 > 12 || HasTexels > 1)
		{
			Problem = "bad level header";
			return false;
		}
		// Such a level keeps the null pointer from the memset and must claim no bytes. The halving
		// check further down passes over it, but level 0 has its sizes checked with or without
		// texels.
		if (!HasTexels)
		{
			if (Bytes) { Problem = "a level without texels has a size"; return false; }
			continue;
		}
		// The size is worked out from format and dimensions and must match the record exactly. The
		// test for zero or less comes first because a negative result would turn into a large
		// number in the cast.
		const INT Expected = CaptureLevelBytes(T.Format, T.HasPalette, M.Width, M.Height);
		if (Expected <= 0 || (DWORD)Expected != Bytes)
		{
			Problem = "a level's texel size does not fit its format and sizes";
			return false;
		}
		const BYTE* P = C.Bytes(Bytes);
		if (!P)
			return false;
		T.Texels[i].assign(P, P + Bytes);
		M.Texels = T.Texels[i].data();
	}
	// The device's rules for level 0: the power-of-two sizes its log2 says.
	// The levels after it halve level 0 (DXT1 uploads read at least the
	// blocks of that chain).
	const FMipLevel& L0 = T.Levels[0];
	if (L0.Width != (1 << L0.WidthLog2) || L0.Height != (1 << L0.HeightLog2))
	{
		Problem = "level 0's size disagrees with its log2 sizes";
		return false;
	}
	for (INT i = 1; i < T.MipCount; i++)
	{
		const FMipLevel& M = T.Levels[i];
		// Each side halves down to 1 and stays there. With level 0 at 256 by 4 (log2 8 and 2),
		// level 3 wants log2 5 and 0, so 32 by 1.
		const INT WantU = L0.WidthLog2 > i ? L0.WidthLog2 - i : 0, WantV = L0.HeightLog2 > i ? L0.HeightLog2 - i : 0;
		if (M.Texels && (M.WidthLog2 != WantU || M.HeightLog2 != WantV || M.Width != (1 << WantU) || M.Height != (1 << WantV)))
		{
			Problem = "level " + std::to_string(i) + " is not level 0 halved " + std::to_string(i) + " times";
			return false;
		}
	}
	const QWORD Key = (QWORD)Low | ((QWORD)High << 32);
	// Makes a new entry or finds the one with this key; in the second case the assignment replaces
	// the earlier texture and its texels.
	FStoredTexture& Stored = Textures[Key];
	Stored = std::move(T);
	// The moved vectors keep their blocks; point the levels at them again all the same.
	for (INT i = 0; i < Stored.MipCount; i++)
		Stored.Levels[i].Texels = Stored.Texels[i].empty() ? nullptr : Stored.Texels[i].data();
	return true;
}

bool FReader::ReadSettings(FCursor& C, std::string& Problem)
{
	FCaptureSettings Set;
	Set.SizeX = C.I(); Set.SizeY = C.I(); Set.ColorBytes = C.I();
	Set.Fullscreen = C.U(); Set.Brightness = C.F(); Set.Editor = C.U();
	Set.DetailTexturesEnabled = C.U();
	const DWORD Count = C.U();
	if (!C.Ok)
		return false;
	if (!CaptureWindowFits(Set.SizeX, Set.SizeY) || (Set.ColorBytes != 2 && Set.ColorBytes != 4))
	{
		Problem = "window size or colour depth out of range";
		return false;
	}
	// A pair takes at least two length words, 8 bytes, so with 40 bytes left a Count above 5
	// cannot be true. This bounds the loop before it starts.
	if (Count > C.Left / 8) { Problem = "more keys than the record holds"; return false; }
	for (DWORD i = 0; i < Count; i++)
	{
		std::string K, V;
		if (!C.String(K) || !C.String(V))
			return false;
		// A key must not be empty or contain an equals sign or a line end. A value may be empty
		// and may contain equals signs, but no line ends.
		if (K.empty() || K.find_first_of("=\r\n") != std::string::npos || V.find_first_of("\r\n") != std::string::npos)
		{
			Problem = "a configuration key is not a key";
			return false;
		}
		// Every texture widened to 2^N texels a side: memory beyond any real configuration.
		if (Lower(K) == "minlogtexturesize" && std::atoi(V.c_str()) > KV_CAPTURE_MAX_MIN_LOG_TEXTURE_SIZE)
		{
			Problem = "MinLogTextureSize " + V + " is beyond " + std::to_string(KV_CAPTURE_MAX_MIN_LOG_TEXTURE_SIZE);
			return false;
		}
		Set.Keys.emplace_back(K, V);
	}
	if (Visitor) Visitor->Settings(Set);
	return true;
}

bool FReader::ReadDriver(FCursor& C, std::string& Problem)
{
	FCaptureDriver D;
	if (!C.String(D.Vendor) || !C.String(D.Renderer) || !C.String(D.Version) || !C.String(D.Extensions))
		return false;
	D.Units = C.I();
	// The word exists from version 2 on. Reading it from an older capture would run past the
	// payload, so those get 0, meaning not refused.
	const DWORD Gamma = FileVersion >= 2 ? C.U() : 0;
	if (!C.Ok)
		return false;
	if (Gamma > 1) { Problem = "bad gamma word"; return false; }
	D.GammaRampRefused = Gamma != 0;
	if (Visitor) Visitor->Driver(D);
	return true;
}

bool FReader::ReadScene(FCursor& C, std::string& Problem)
{
	// The payload is the memory image of FCaptureScene, so changing that struct's layout changes
	// the file format.
	const BYTE* B = C.Bytes(sizeof(FCaptureScene));
	if (!B)
		return false;
	FCaptureScene Sc;
	std::memcpy(&Sc, B, sizeof(Sc));
	if (Sc.ViewWidth < 0 || Sc.ViewHeight < 0 || Sc.SizeX < 0 || Sc.SizeY < 0)
	{
		Problem = "negative view sizes";
		return false;
	}
	// The engine's views lie in a window: at least a pixel, their float
	// sizes their whole ones, a field of view that opens forwards, hit
	// rectangles within a window's reach.
	auto InWindow = [](INT V) { return V >= 0 && V <= KV_CAPTURE_MAX_WINDOW_SIDE; };
	if (Sc.ViewWidth < 1 || Sc.ViewHeight < 1 || !InWindow(Sc.ViewWidth) || !InWindow(Sc.ViewHeight) ||
	    !InWindow(Sc.ViewLeft) || !InWindow(Sc.ViewTop) ||
	    Sc.ViewWidthF != (FLOAT)Sc.ViewWidth || Sc.ViewHeightF != (FLOAT)Sc.ViewHeight)
	{
		Problem = "a view the engine does not make";
		return false;
	}
	// Written as a negated range so that NaN, which fails both comparisons, is refused as well.
	if (!(Sc.FieldOfView >= 1.f && Sc.FieldOfView <= 179.f))
	{
		Problem = "a field of view outside 1 to 179 degrees";
		return false;
	}
	if (!InWindow(Sc.HitLeft) || !InWindow(Sc.HitTop) || !InWindow(Sc.HitWidth) || !InWindow(Sc.HitHeight) ||
	    !InWindow(Sc.SizeX) || !InWindow(Sc.SizeY))
	{
		Problem = "a hit rectangle or viewport size beyond a window";
		return false;
	}
	// Only now is the shared node touched, after the checks have passed. The field of view and hit
	// rectangle are not copied into it here; the visitor gets them through Sc.
	std::memset(&Node, 0, sizeof(Node));
	Node.iSurf = Sc.iSurf; Node.ZoneNumber = Sc.ZoneNumber; Node.Recursion = Sc.Recursion; Node.Mirror = Sc.Mirror;
	Node.NearClip = Sc.NearClip; Node.CameraFrame = Sc.CameraFrame; Node.Uncoords = Sc.Uncoords;
	Node.ViewWidth = Sc.ViewWidth; Node.ViewHeight = Sc.ViewHeight; Node.ViewLeft = Sc.ViewLeft; Node.ViewTop = Sc.ViewTop;
	Node.ViewWidthF = Sc.ViewWidthF; Node.ViewHeightF = Sc.ViewHeightF; Node.HalfWidthF = Sc.HalfWidthF; Node.HalfHeightF = Sc.HalfHeightF;
	Node.CenterX = Sc.CenterX; Node.CenterY = Sc.CenterY; Node.OrthoScale = Sc.OrthoScale; Node.ProjDistance = Sc.ProjDistance;
	std::memcpy(Node.EngineData2, Sc.EngineData2, sizeof(Node.EngineData2));
	Node.InvProjDistance = Sc.InvProjDistance;
	HaveScene = true;
	if (Visitor) Visitor->Scene(Sc);
	return true;
}

bool FReader::ReadLock(FCursor& C, std::string& Problem)
{
	const FPlane Tint = C.Plane(), Add = C.Plane(), Fill = C.Plane();
	const DWORD Mode = C.U(), Hit = C.U();
	const INT HitSize = C.I();
	if (!C.Ok)
		return false;
	if (InFrame) { Problem = "Lock inside a frame"; return false; }
	if (Hit > 1 || HitSize < 0 || HitSize > (1 << 20)) { Problem = "bad hit-buffer words"; return false; }
	InFrame = true;
	// Each frame needs a SetSceneNode of its own, even when the scene record is still the one from
	// an earlier frame.
	SceneSet = false;
	// Mesh points are numbered from 0 again in each frame, so tags cannot refer to points of an
	// earlier one.
	Vertices.clear();
	if (Visitor) Visitor->Lock(Tint, Add, Fill, Mode, Hit, HitSize);
	return true;
}

bool FReader::ReadUnlock(FCursor& C, std::string& Problem)
{
	const DWORD Present = C.U();
	if (!C.Ok)
		return false;
	if (!InFrame) { Problem = "Unlock outside a frame"; return false; }
	InFrame = false;
	Frames++;
	if (Visitor) Visitor->Unlock(Present);
	return true;
}

bool FReader::ReadFlush(FCursor& C, std::string& Problem)
{
	const DWORD Allow = C.U();
	const FLOAT Brightness = C.F();
	// No frame is needed for a Flush. A short payload is not reported here: the call is skipped
	// and Run finds C.Ok cleared.
	if (C.Ok && Visitor) Visitor->Flush(Allow, Brightness);
	return true;
}

bool FReader::ReadSetSceneNode(FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	if (!SceneOf(C, S, Problem, CAP_SetSceneNode) || !NeedFrame(CAP_SetSceneNode, Problem))
		return false;
	// Set only after both checks, and it opens the frame to the draws that SceneOf would refuse
	// until now.
	SceneSet = true;
	if (Visitor) Visitor->SetSceneNode(S);
	return true;
}

bool FReader::ReadClearZ(FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	if (!SceneOf(C, S, Problem, CAP_ClearZ) || !NeedFrame(CAP_ClearZ, Problem))
		return false;
	if (Visitor) Visitor->ClearZ(S);
	return true;
}

bool FReader::ReadEndFlash(FCursor& C, std::string& Problem)
{
	if (!NeedFrame(CAP_EndFlash, Problem))
		return false;
	if (Visitor) Visitor->EndFlash();
	return true;
}

bool FReader::ReadComplexSurface(FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	if (!SceneOf(C, S, Problem, CAP_ComplexSurface) || !NeedFrame(CAP_ComplexSurface, Problem))
		return false;
	FSurfaceDraw Surface;
	std::memset(&Surface, 0, sizeof(Surface));
	Surface.SurfaceFlags = C.U();
	const DWORD Mask = C.U();
	if (!C.Ok)
		return false;
	// The base texture is required, and no bits above the five slots may be set.
	if (!(Mask & CAPTEX_Base) || Mask >= 32) { Problem = "bad texture mask"; return false; }
	// The order of this table is part of the format: bit i of Mask fills Uses[i] and the pointer
	// in Slots[i], so bit 3 sets DetailTextureInfo. The pointers of absent textures stay null from
	// the memset.
	FTextureInfo** Slots[5] = { &Surface.Texture, &Surface.LightMapInfo, &Surface.MacroTextureInfo, &Surface.DetailTextureInfo, &Surface.FogMapInfo };
	for (INT i = 0; i < 5; i++)
		if (Mask & (1u << i))
		{
			if (!TextureUse(C, Uses[i], Problem))
				return false;
			*Slots[i] = &Uses[i];
		}
	FSurfaceGeometry Geometry;
	std::memset(&Geometry, 0, sizeof(Geometry));
	Geometry.MapOrigin = C.Vec();
	Geometry.MapXAxis = C.Vec();
	Geometry.MapYAxis = C.Vec();
	const DWORD Polys = C.U();
	if (!C.Ok)
		return false;
	// Each polygon has at least its count word, so Polys cannot exceed the words left. The test
	// comes before memory is sized by it.
	if (Polys > KV_CAPTURE_MAX_SURFACE_POLYS || Polys > C.Left / 4) { Problem = "more polygons than the record holds"; return false; }
	// Points first, so that their addresses stay put while polygons point at them.
	const BYTE* Start = C.P;
	const size_t StartLeft = C.Left;
	size_t TotalPoints = 0;
	for (DWORD p = 0; p < Polys; p++)
	{
		const DWORD N = C.U();
		if (!C.Ok)
			return false;
		if (N > KV_CAPTURE_MAX_POLY_POINTS) { Problem = "a polygon has more points than it can hold"; return false; }
		// Skips the points, three floats of 4 bytes each, and proves that they are present; N is
		// already limited, so the product stays small.
		if (!C.Bytes(N * 12))
			return false;
		TotalPoints += N;
	}
	// Goes back to the first polygon. The second pass reads the same bytes, so its counts and
	// points need no new checks.
	C.P = Start;
	C.Left = StartLeft;
	SurfacePoints.resize(TotalPoints);
	SurfacePolys.resize(Polys);
	size_t Next = 0;
	for (DWORD p = 0; p < Polys; p++)
	{
		FSurfacePoly& Poly = SurfacePolys[p];
		std::memset(&Poly, 0, sizeof(Poly));
		Poly.PointCount = C.I();
		for (INT k = 0; k < Poly.PointCount; k++)
		{
			// Next runs on across the polygons, so their points lie one after another in
			// SurfacePoints: counts of 4 and 3 take entries 0 to 3 and 4 to 6.
			FTransform& T = SurfacePoints[Next++];
			std::memset(&T, 0, sizeof(T));
			T.Point = C.Vec();
			Poly.Points[k] = &T;
		}
		// Links the polygons in file order and ends the list with null. A surface without polygons
		// gets a null FirstPoly.
		Poly.Next = p + 1 < Polys ? &SurfacePolys[p + 1] : nullptr;
	}
	Geometry.FirstPoly = Polys ? &SurfacePolys[0] : nullptr;
	if (Visitor) Visitor->DrawComplexSurface(S, Surface, Geometry);
	return true;
}

bool FReader::ReadGouraudPolygon(FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	// Either the words of the polygon before (the record before was one) or its own.
	const DWORD Same = C.U();
	if (!C.Ok)
		return false;
	// A repeat is accepted only directly after another Gouraud record, since GouraudWords holds
	// nothing usable before the first one.
	if (Same > 1 || (Same && !GouraudRun)) { Problem = "repeats the words of a polygon that is not there"; return false; }
	if (!Same)
	{
		const BYTE* W = C.Bytes(sizeof(GouraudWords));
		if (!W)
			return false;
		std::memcpy(GouraudWords, W, sizeof(GouraudWords));
	}
	// Nine words: one for the scene, seven for the texture use and one for the flags, 36 bytes in
	// all. They are parsed again for a repeated polygon too, so the scene and texture are looked
	// up in the present state.
	FCursor Words{ GouraudWords, sizeof(GouraudWords) };
	if (!SceneOf(Words, S, Problem, CAP_GouraudPolygon) || !NeedFrame(CAP_GouraudPolygon, Problem) || !TextureUse(Words, Uses[0], Problem))
		return false;
	const DWORD Flags = Words.U(), N = C.U();
	if (!C.Ok)
		return false;
	if (N > KV_CAPTURE_MAX_MESH_POINTS || N > C.Left / 4) { Problem = "more points than the record holds"; return false; }
	// Collects positions instead of addresses, because push_back below may move the whole of
	// Vertices.
	DWORD Index[KV_CAPTURE_MAX_MESH_POINTS];
	for (DWORD k = 0; k < N; k++)
	{
		const DWORD Tag = C.U();
		if (!C.Ok)
			return false;
		if (Tag == KV_CAPTURE_NEW_VERTEX)
		{
			// The words in order are position (3), normal (3), light (4), fog (4), U and V, 16 in
			// all. Reading them into an array first keeps the file's order.
			FLOAT W[KV_CAPTURE_VERTEX_WORDS];
			for (FLOAT& F : W)
				F = C.F();
			if (!C.Ok)
				return false;
			FMeshVertex V;
			std::memset(&V, 0, sizeof(V));
			V.Position = FVector(W[0], W[1], W[2]);
			V.Normal = FVector(W[3], W[4], W[5]);
			V.Light = FPlane(W[6], W[7], W[8], W[9]);
			V.Fog = FPlane(W[10], W[11], W[12], W[13]);
			V.U = W[14];
			V.V = W[15];
			// The size before the append is the new point's number. In a fresh frame three new
			// points become 0, 1 and 2; a next polygon with tags 2, 1 and new uses 2, 1 and 3.
			Index[k] = (DWORD)Vertices.size();
			Vertices.push_back(V);
		}
		else if (Tag < Vertices.size())
			Index[k] = Tag;
		else
		{
			Problem = "a point refers to one not yet written this frame";
			return false;
		}
	}
	// Addresses are taken once all points are in place. They hold for the visitor's call, as the
	// next new point can move the vector.
	FMeshVertex* Pts[KV_CAPTURE_MAX_MESH_POINTS];
	for (DWORD k = 0; k < N; k++)
		Pts[k] = &Vertices[Index[k]];
	if (Visitor) Visitor->DrawGouraudPolygon(S, Uses[0], Pts, (INT)N, Flags);
	return true;
}

bool FReader::ReadTile(FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	if (!SceneOf(C, S, Problem, CAP_Tile) || !NeedFrame(CAP_Tile, Problem) || !TextureUse(C, Uses[0], Problem))
		return false;
	// Nine floats in the order of DrawTile's parameters, followed by colour, fog and flags.
	FLOAT F[9];
	for (FLOAT& W : F)
		W = C.F();
	const FPlane Color = C.Plane(), Fog = C.Plane();
	const DWORD Flags = C.U();
	if (C.Ok && Visitor)
		Visitor->DrawTile(S, Uses[0], F[0], F[1], F[2], F[3], F[4], F[5], F[6], F[7], F[8], Color, Fog, Flags);
	return true;
}

// Reads both line kinds, whose payloads are alike; Type picks the visitor's call and is passed on
// to the scene check.
bool FReader::ReadLine(DWORD Type, FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	if (!SceneOf(C, S, Problem, Type) || !NeedFrame(Type, Problem))
		return false;
	const FPlane Color = C.Plane();
	const DWORD Mode = C.U();
	const FVector P1 = C.Vec(), P2 = C.Vec();
	if (C.Ok && Visitor)
	{
		if (Type == CAP_2DLine) Visitor->Draw2DLine(S, Color, Mode, P1, P2);
		else Visitor->Draw3DLine(S, Color, Mode, P1, P2);
	}
	return true;
}

bool FReader::Read2DPoint(FCursor& C, std::string& Problem)
{
	FSceneNode* S = nullptr;
	if (!SceneOf(C, S, Problem, CAP_2DPoint) || !NeedFrame(CAP_2DPoint, Problem))
		return false;
	const FPlane Color = C.Plane();
	const DWORD Mode = C.U();
	FLOAT F[5];
	for (FLOAT& W : F)
		W = C.F();
	if (C.Ok && Visitor) Visitor->Draw2DPoint(S, Color, Mode, F[0], F[1], F[2], F[3], F[4]);
	return true;
}

bool FReader::ReadPushHit(FCursor& C, std::string& Problem)
{
	const INT Count = C.I();
	const DWORD N = C.U();
	if (!C.Ok)
		return false;
	// A positive Count must equal the number of bytes stored. With a Count of 0 or less the two
	// may differ, and the visitor gets Count as it was recorded.
	if (N > C.Left || (Count > 0 && N != (DWORD)Count)) { Problem = "hit data size does not fit"; return false; }
	const BYTE* B = C.Bytes(N);
	if (!C.Ok || !NeedFrame(CAP_PushHit, Problem))
		return false;
	static const BYTE None = 0;
	if (Visitor) Visitor->PushHit(B ? B : &None, Count);
	return true;
}

bool FReader::ReadPopHit(FCursor& C, std::string& Problem)
{
	const INT Count = C.I();
	const DWORD Force = C.U();
	if (!C.Ok || !NeedFrame(CAP_PopHit, Problem))
		return false;
	if (Visitor) Visitor->PopHit(Count, Force);
	return true;
}

bool FReader::ReadPrecacheTexture(FCursor& C, std::string& Problem)
{
	// Needs the texture's record but neither a scene nor a frame, so precaching may come before
	// the first Lock.
	if (!TextureUse(C, Uses[0], Problem))
		return false;
	const DWORD Flags = C.U();
	if (C.Ok && Visitor) Visitor->PrecacheTexture(Uses[0], Flags);
	return true;
}

bool FReader::ReadExec(FCursor& C, std::string& Problem)
{
	std::string Cmd;
	if (!C.String(Cmd))
		return false;
	// The next check takes a C string and would see only the part before a zero byte, while the
	// visitor gets the whole string; refusing zeros makes both the same text.
	if (Cmd.find('\0') != std::string::npos) { Problem = "the command holds a zero byte"; return false; }
	// The recorder writes only the commands a replay may run.
	if (!CaptureMayReplay(Cmd.c_str())) { Problem = "a console command that a capture does not hold"; return false; }
	if (Visitor) Visitor->Exec(Cmd);
	return true;
}

bool FReader::ReadSetRes(FCursor& C, std::string& Problem)
{
	const INT X = C.I(), Y = C.I(), Bytes = C.I();
	const DWORD Full = C.U();
	if (!C.Ok)
		return false;
	// A resolution change is accepted only between frames, with the same window and colour depth
	// limits as the settings record.
	if (InFrame) { Problem = "SetRes inside a frame"; return false; }
	if (!CaptureWindowFits(X, Y) || (Bytes != 2 && Bytes != 4)) { Problem = "sizes out of range"; return false; }
	if (Visitor) Visitor->SetRes(X, Y, Bytes, Full);
	return true;
}

bool FReader::ReadEnd(FCursor& C, std::string& Problem)
{
	const INT Count = C.I();
	if (!C.Ok)
		return false;
	// The last Lock must have had its Unlock; otherwise the frame would be missing from Frames.
	if (InFrame) { Problem = "the capture ends inside a frame"; return false; }
	if (Count != Frames) { Problem = "the frame count does not match the frames recorded"; return false; }
	if (Visitor) Visitor->End(Count);
	return true;
}

bool FReader::Record(DWORD Type, FCursor& C, std::string& Problem)
{
	switch (Type)
	{
	case CAP_Settings:
		return ReadSettings(C, Problem);
	case CAP_Driver:
		return ReadDriver(C, Problem);
	case CAP_Texture:
		return ReadTexture(C, Problem);
	case CAP_Scene:
		return ReadScene(C, Problem);
	case CAP_Lock:
		return ReadLock(C, Problem);
	case CAP_Unlock:
		return ReadUnlock(C, Problem);
	case CAP_Flush:
		return ReadFlush(C, Problem);
	case CAP_SetSceneNode:
		return ReadSetSceneNode(C, Problem);
	case CAP_ClearZ:
		return ReadClearZ(C, Problem);
	case CAP_EndFlash:
		return ReadEndFlash(C, Problem);
	case CAP_ComplexSurface:
		return ReadComplexSurface(C, Problem);
	case CAP_GouraudPolygon:
		return ReadGouraudPolygon(C, Problem);
	case CAP_Tile:
		return ReadTile(C, Problem);
	case CAP_2DLine:
	case CAP_3DLine:
		return ReadLine(Type, C, Problem);
	case CAP_2DPoint:
		return Read2DPoint(C, Problem);
	case CAP_PushHit:
		return ReadPushHit(C, Problem);
	case CAP_PopHit:
		return ReadPopHit(C, Problem);
	case CAP_PrecacheTexture:
		return ReadPrecacheTexture(C, Problem);
	case CAP_Exec:
		return ReadExec(C, Problem);
	case CAP_SetRes:
		return ReadSetRes(C, Problem);
	case CAP_End:
		return ReadEnd(C, Problem);
	}
	// Run refuses types that RecordName does not know, so the listed kinds do not get here. A new
	// kind needs an entry in both switches: named there but not here, it would be reported as cut
	// short.
	return false;
}

} // namespace

// Each call uses a fresh reader, so nothing carries over between captures. Error is written on
// failure only; a null Visitor just checks the data.
bool ReadCapture(const std::vector<BYTE>& Data, FCaptureVisitor* Visitor, std::string& Error)
{
	FReader Reader(Data, Visitor);
	return Reader.Run(Error);
}

// A file that reads (or inflates) past the largest capture is refused
// before it takes more memory.
static bool RefuseTooLarge(std::string& Error, std::vector<BYTE>& Data, size_t MaxBytes)
{
	// clear alone keeps the allocated block; shrink_to_fit asks for it to be given back.
	Data.clear();
	Data.shrink_to_fit();
	Error = "the capture is larger than " + std::to_string(MaxBytes) + " bytes (inflated): not one a player replays";
	return false;
}

bool LoadCaptureFile(const std::string& Name, std::vector<BYTE>& Data, std::string& Error, size_t MaxBytes)
{
	// Plain files, or files compressed with gzip (as the repository keeps them).
	gzFile F = gzopen(Name.c_str(), "rb");
	// gzopen also opens files without a gzip header, and gzread then gives their bytes unchanged,
	// so one loop serves both kinds.
	if (!F)
	{
		Error = "cannot open the file";
		return false;
	}
	Data.clear();
	BYTE Block[65536];
	int Got;
	bool TooLarge = false;
	// The limit is tested before the block is added, so Data never exceeds MaxBytes. With a limit
	// of 100000, a first block of 65536 is kept and a second full one, making 131072, ends the
	// loop.
	while ((Got = gzread(F, Block, sizeof(Block))) > 0 && !(TooLarge = Data.size() + Got > MaxBytes))
		Data.insert(Data.end(), Block, Block + Got);
	// The loop ends with Got at 0 for the end of the data, below 0 for a read error, or above 0
	// when the limit was hit.
	const bool Bad = Got < 0;
	gzclose(F);
	if (TooLarge)
		return RefuseTooLarge(Error, Data, MaxBytes);
	if (Bad)
	{
		Error = "cannot read the file (damaged compression?)";
		return false;
	}
	return true;
}
