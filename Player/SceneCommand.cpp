/*=============================================================================
	SceneCommand.cpp: the demonstration scene, the player's default command.
	About two seconds in a room of complex surfaces (light maps from point
	lights, a macro-textured wall, a fogged corner, a masked grate, a floor of
	many small polygons; Room.cpp) with turning, lit, textured meshes (a torus, a sphere, a
	rippling sheet of small triangles, a ring of 4- to 10-point polygons; one
	fogged, one modulated, one translucent), a head-up display of tiles (text
	from a font the player builds, a translucent panel, a crosshair, the
	statistics of the previous frame, one tile per texture upload type),
	editor lines and points, and a flash at the end. The last frame is
	written as a PNG. --view top|front|side draws the flat editor views;
	--editor draws with the engine's editor flag on and the ceiling selected.
=============================================================================*/

#include "Player.h"
#include "GLDefs.h"
#include "Room.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

/*-----------------------------------------------------------------------------
	Textures made by the player.
-----------------------------------------------------------------------------*/

struct FSceneTexture
{
	FTextureInfo Info;
	FMipLevel Mip;
	std::vector<BYTE> Texels;
	FColor Palette[256];

	FSceneTexture(DWORD KeyLow, INT W, INT H, INT Format, bool HasPalette)
	{
		std::memset(&Info, 0, sizeof(Info));
		std::memset(&Mip, 0, sizeof(Mip));
		for (FColor& C : Palette)
			C = FColor(0, 0, 0, 255);
		INT Bytes = Format == TEXF_P8 ? W * H : Format == TEXF_DXT1 ? (W / 4) * (H / 4) * 8 : W * H * 4;
		Texels.assign(Bytes, 0);
		Mip.Texels = Texels.data();
		Mip.Width = W;
		Mip.Height = H;
		Mip.WidthLog2 = (BYTE)std::lround(std::log2((double)W));
		Mip.HeightLog2 = (BYTE)std::lround(std::log2((double)H));
		Info.TextureKey = (QWORD)KeyLow | ((QWORD)0x5CE0 << 32);
		Info.TexFormat = Format;
		Info.ScaleU = Info.ScaleV = 1.f;
		Info.Width = Info.ClampWidth = W;
		Info.Height = Info.ClampHeight = H;
		Info.MipCount = 1;
		Info.PaletteColors = HasPalette ? Palette : nullptr;
		Info.MipLevels[0] = &Mip;
	}
};

// A checker with a soft gradient, paletted.
void MakeChecker(FSceneTexture& T, FColor A, FColor B)
{
	for (INT i = 0; i < 128; i++)
	{
		const FLOAT F = 0.6f + 0.4f * i / 127.f;
		T.Palette[i] = FColor((BYTE)(A.R * F), (BYTE)(A.G * F), (BYTE)(A.B * F), 255);
		T.Palette[128 + i] = FColor((BYTE)(B.R * F), (BYTE)(B.G * F), (BYTE)(B.B * F), 255);
	}
	const INT W = T.Mip.Width, H = T.Mip.Height;
	for (INT y = 0; y < H; y++)
		for (INT x = 0; x < W; x++)
			T.Texels[y * W + x] = (BYTE)((((x / 8) + (y / 8)) & 1) * 128 + (x + y) * 127 / (W + H - 2));
}

// 3 x 5 glyphs, rows top first, '#' set.
struct FGlyph { char C; const char* Rows; };
const FGlyph Glyphs[] =
{
	{ '0', "###" "#.#" "#.#" "#.#" "###" }, { '1', ".#." "##." ".#." ".#." "###" },
	{ '2', "###" "..#" "###" "#.." "###" }, { '3', "###" "..#" ".##" "..#" "###" },
	{ '4', "#.#" "#.#" "###" "..#" "..#" }, { '5', "###" "#.." "###" "..#" "###" },
	{ '6', "###" "#.." "###" "#.#" "###" }, { '7', "###" "..#" ".#." ".#." ".#." },
	{ '8', "###" "#.#" "###" "#.#" "###" }, { '9', "###" "#.#" "###" "..#" "###" },
	{ 'A', ".#." "#.#" "###" "#.#" "#.#" }, { 'B', "##." "#.#" "##." "#.#" "##." },
	{ 'C', ".##" "#.." "#.." "#.." ".##" }, { 'D', "##." "#.#" "#.#" "#.#" "##." },
	{ 'E', "###" "#.." "##." "#.." "###" }, { 'F', "###" "#.." "##." "#.." "#.." },
	{ 'G', ".##" "#.." "#.#" "#.#" ".##" }, { 'H', "#.#" "#.#" "###" "#.#" "#.#" },
	{ 'I', "###" ".#." ".#." ".#." "###" }, { 'J', "..#" "..#" "..#" "#.#" ".#." },
	{ 'K', "#.#" "#.#" "##." "#.#" "#.#" }, { 'L', "#.." "#.." "#.." "#.." "###" },
	{ 'M', "#.#" "###" "###" "#.#" "#.#" }, { 'N', "##." "#.#" "#.#" "#.#" "#.#" },
	{ 'O', ".#." "#.#" "#.#" "#.#" ".#." }, { 'P', "##." "#.#" "##." "#.." "#.." },
	{ 'Q', ".#." "#.#" "#.#" "##." ".##" }, { 'R', "##." "#.#" "##." "#.#" "#.#" },
	{ 'S', ".##" "#.." ".#." "..#" "##." }, { 'T', "###" ".#." ".#." ".#." ".#." },
	{ 'U', "#.#" "#.#" "#.#" "#.#" "###" }, { 'V', "#.#" "#.#" "#.#" "#.#" ".#." },
	{ 'W', "#.#" "#.#" "###" "###" "#.#" }, { 'X', "#.#" "#.#" ".#." "#.#" "#.#" },
	{ 'Y', "#.#" "#.#" ".#." ".#." ".#." }, { 'Z', "###" "..#" ".#." "#.." "###" },
	{ '.', "..." "..." "..." "..." ".#." }, { ':', "..." ".#." "..." ".#." "..." },
	{ '=', "..." "###" "..." "###" "..." }, { '-', "..." "..." "###" "..." "..." },
	{ '/', "..#" "..#" ".#." "#.." "#.." }, { '%', "#.#" "..#" ".#." "#.." "#.#" },
	{ '(', ".#." "#.." "#.." "#.." ".#." }, { ')', ".#." "..#" "..#" "..#" ".#." },
	{ '+', "..." ".#." "###" ".#." "..." }, { ',', "..." "..." "..." ".#." "#.." },
};
const INT NumGlyphs = sizeof(Glyphs) / sizeof(Glyphs[0]);

// One cell of 4 x 8 texels per glyph in a 256 x 8 paletted texture; index 0
// is transparent when drawn masked.
void MakeFont(FSceneTexture& T)
{
	T.Palette[0] = FColor(0, 0, 0, 0);
	T.Palette[1] = FColor(255, 255, 255, 255);
	T.Palette[2] = FColor(255, 220, 90, 255);
	for (INT g = 0; g < NumGlyphs; g++)
		for (INT r = 0; r < 5; r++)
			for (INT c = 0; c < 3; c++)
				if (Glyphs[g].Rows[r * 3 + c] == '#')
					T.Texels[(r + 1) * 256 + g * 4 + c] = r < 2 ? 1 : 2;
}

INT GlyphIndex(char C)
{
	C = (char)std::toupper((unsigned char)C);
	for (INT g = 0; g < NumGlyphs; g++)
		if (Glyphs[g].C == C)
			return g;
	return -1;
}

/*-----------------------------------------------------------------------------
	Meshes made by the player: object-space polygons, turned and lit each frame.
-----------------------------------------------------------------------------*/

struct FMeshPoly { INT First, Count; };
struct FMesh
{
	std::vector<FVector> Points, Normals;
	std::vector<FLOAT> U, V;
	std::vector<FMeshPoly> Polys;
	std::vector<INT> Index;

	INT AddPoint(FVector P, FVector N, FLOAT InU, FLOAT InV)
	{
		Points.push_back(P); Normals.push_back(N); U.push_back(InU); V.push_back(InV);
		return (INT)Points.size() - 1;
	}
	void AddPoly(std::initializer_list<INT> Ids)
	{
		Polys.push_back({ (INT)Index.size(), (INT)Ids.size() });
		Index.insert(Index.end(), Ids);
	}
	void AddGridQuads(INT Cols, INT Rows, bool Triangles)
	{
		for (INT j = 0; j < Rows; j++)
			for (INT i = 0; i < Cols; i++)
			{
				INT a = j * (Cols + 1) + i, b = a + 1, c = a + Cols + 2, d = a + Cols + 1;
				if (Triangles) { AddPoly({ a, b, c }); AddPoly({ a, c, d }); }
				else AddPoly({ a, b, c, d });
			}
	}
};

FMesh MakeTorus(FLOAT R, FLOAT r, INT Seg, INT Sides)
{
	FMesh M;
	for (INT j = 0; j <= Sides; j++)
		for (INT i = 0; i <= Seg; i++)
		{
			const FLOAT A = 6.2831853f * i / Seg, B = 6.2831853f * j / Sides;
			const FVector N(std::cos(A) * std::cos(B), std::sin(B), std::sin(A) * std::cos(B));
			const FVector P(std::cos(A) * (R + r * std::cos(B)), r * std::sin(B), std::sin(A) * (R + r * std::cos(B)));
			M.AddPoint(P, N, 64.f * i / Seg * 4, 64.f * j / Sides);
		}
	M.AddGridQuads(Seg, Sides, true);
	return M;
}

FMesh MakeSphere(FLOAT R, INT Seg, INT Rings)
{
	FMesh M;
	for (INT j = 0; j <= Rings; j++)
		for (INT i = 0; i <= Seg; i++)
		{
			const FLOAT A = 6.2831853f * i / Seg, B = 3.1415927f * j / Rings;
			const FVector N(std::sin(B) * std::cos(A), -std::cos(B), std::sin(B) * std::sin(A));
			M.AddPoint(N * R, N, 64.f * i / Seg * 2, 64.f * j / Rings);
		}
	M.AddGridQuads(Seg, Rings, false);   // quads: 4-point polygons
	return M;
}

// A sheet of many small triangles, rippled in Animate.
FMesh MakeSheet(FLOAT Size, INT N)
{
	FMesh M;
	for (INT j = 0; j <= N; j++)
		for (INT i = 0; i <= N; i++)
			M.AddPoint(FVector((i / (FLOAT)N - 0.5f) * Size, 0, (j / (FLOAT)N - 0.5f) * Size), FVector(0, -1, 0),
			           64.f * i / N * 2, 64.f * j / N * 2);
	M.AddGridQuads(N, N, true);
	return M;
}

// Flat regular polygons of 4 to 10 points around a ring, both sides drawn.
FMesh MakePolygonRing(FLOAT Radius)
{
	FMesh M;
	for (INT k = 4; k <= 10; k++)
	{
		const FLOAT A = 6.2831853f * (k - 4) / 7;
		const FVector C(std::cos(A) * Radius, std::sin(A) * Radius, 0);
		std::vector<INT> Ids;
		for (INT i = 0; i < k; i++)
		{
			const FLOAT B = 6.2831853f * i / k;
			Ids.push_back(M.AddPoint(C + FVector(std::cos(B) * 0.45f, std::sin(B) * 0.45f, 0), FVector(0, 0, -1),
			                         32 + 28 * std::cos(B), 32 + 28 * std::sin(B)));
		}
		M.Polys.push_back({ (INT)M.Index.size(), k });
		M.Index.insert(M.Index.end(), Ids.begin(), Ids.end());
	}
	return M;
}

FVector Rotate(const FVector& P, FLOAT Yaw, FLOAT Pitch)
{
	const FLOAT cy = std::cos(Yaw), sy = std::sin(Yaw), cp = std::cos(Pitch), sp = std::sin(Pitch);
	const FVector A(P.X * cy + P.Z * sy, P.Y, -P.X * sy + P.Z * cy);
	return FVector(A.X, A.Y * cp - A.Z * sp, A.Y * sp + A.Z * cp);
}

struct FDrawnMesh
{
	const FMesh* Mesh;
	FSceneTexture* Tex;
	DWORD Flags;
	FVector Where;
	FLOAT Yaw, Pitch;
	bool Fogged, Cull;
};

// Transforms, lights and draws one mesh; the bounds of its camera-space
// points come back for the editor box.
void DrawMesh(URenderDevice* Dev, FSceneNode* S, const FDrawnMesh& D, std::vector<FMeshVertex>& Verts, FVector& Min, FVector& Max)
{
	const FMesh& M = *D.Mesh;
	Verts.resize(M.Points.size());
	const FVector LightDir = FVector(-0.4f, 0.5f, 0.75f).SafeNormal();
	Min = FVector(1e9f, 1e9f, 1e9f);
	Max = FVector(-1e9f, -1e9f, -1e9f);
	for (size_t i = 0; i < M.Points.size(); i++)
	{
		FMeshVertex& V = Verts[i];
		std::memset(&V, 0, sizeof(V));
		V.Position = Rotate(M.Points[i], D.Yaw, D.Pitch) + D.Where;
		V.Normal = Rotate(M.Normals[i], D.Yaw, D.Pitch);
		const FLOAT Diffuse = std::max(0.f, -(V.Normal | LightDir));
		const FLOAT L = 0.25f + 0.85f * Diffuse;
		V.Light = FPlane(std::min(1.f, L), std::min(1.f, L * 0.95f), std::min(1.f, L * 0.9f), 1);
		if (D.Fogged)
		{
			// Fog thickens with depth; the colour is premultiplied by the amount.
			const FLOAT Amount = std::min(0.85f, std::max(0.f, (V.Position.Z - 6.f) / 8.f));
			V.Fog = FPlane(0.35f * Amount, 0.45f * Amount, 0.6f * Amount, Amount);
		}
		V.U = M.U[i];
		V.V = M.V[i];
		Min = FVector(std::min(Min.X, V.Position.X), std::min(Min.Y, V.Position.Y), std::min(Min.Z, V.Position.Z));
		Max = FVector(std::max(Max.X, V.Position.X), std::max(Max.Y, V.Position.Y), std::max(Max.Z, V.Position.Z));
	}
	FMeshVertex* Pts[16];
	for (const FMeshPoly& P : M.Polys)
	{
		for (INT k = 0; k < P.Count; k++)
			Pts[k] = &Verts[M.Index[P.First + k]];
		if (D.Cull)
		{
			// The engine culls back faces before it hands polygons over.
			const FVector E1 = Pts[1]->Position - Pts[0]->Position, E2 = Pts[2]->Position - Pts[0]->Position;
			if (((E1 ^ E2) | Pts[0]->Position) <= 0.f)
				continue;
		}
		Dev->DrawGouraudPolygon(S, D.Tex->Info, Pts, P.Count, D.Flags, nullptr);
	}
}

/*-----------------------------------------------------------------------------
	Head-up display and editor drawing.
-----------------------------------------------------------------------------*/

void DrawText(URenderDevice* Dev, FSceneNode* S, FSceneTexture& Font, const std::string& Text, FLOAT X, FLOAT Y, FLOAT Scale)
{
	for (char C : Text)
	{
		const INT g = GlyphIndex(C);
		if (g >= 0)
			Dev->DrawTile(S, Font.Info, X, Y, 4 * Scale, 7 * Scale, (FLOAT)(g * 4), 0, 4, 7, nullptr, 1.f,
			              FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Masked | PF_NoSmooth);
		X += 4 * Scale;
	}
}

void DrawBox(URenderDevice* Dev, FSceneNode* S, const FVector& A, const FVector& B, FPlane Color)
{
	const FVector C[8] =
	{
		FVector(A.X, A.Y, A.Z), FVector(B.X, A.Y, A.Z), FVector(B.X, B.Y, A.Z), FVector(A.X, B.Y, A.Z),
		FVector(A.X, A.Y, B.Z), FVector(B.X, A.Y, B.Z), FVector(B.X, B.Y, B.Z), FVector(A.X, B.Y, B.Z),
	};
	const INT E[12][2] = { {0,1},{1,2},{2,3},{3,0},{4,5},{5,6},{6,7},{7,4},{0,4},{1,5},{2,6},{3,7} };
	for (const auto& e : E)
		Dev->Draw3DLine(S, Color, 0, C[e[0]], C[e[1]]);
}

void DrawEditorLines(URenderDevice* Dev, FSceneNode* S)
{
	// A floor grid under the meshes, 1 unit spacing.
	for (INT i = -10; i <= 10; i++)
	{
		const FPlane C = i == 0 ? FPlane(0.9f, 0.3f, 0.3f, 1) : FPlane(0.25f, 0.45f, 0.3f, 1);
		Dev->Draw3DLine(S, C, 0, FVector((FLOAT)i, 2.5f, 2), FVector((FLOAT)i, 2.5f, 22));
		Dev->Draw3DLine(S, C, 0, FVector(-10, 2.5f, 12.f + i), FVector(10, 2.5f, 12.f + i));
	}
}


// DXT1 blocks from Mesa's own compressor: upload RGBA with a DXT1 internal
// format and read the blocks back. Leaves unit 0 unbound; the caller makes
// the device forget its bindings.
bool CompressDXT1(FSceneTexture& T, const std::vector<BYTE>& Rgba, INT W, INT H)
{
	typedef void (APIENTRY *TGen)(GLsizei, GLuint*);
	typedef void (APIENTRY *TBind)(GLenum, GLuint);
	typedef void (APIENTRY *TImage)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
	typedef void (APIENTRY *TGetLevel)(GLenum, GLint, GLenum, GLint*);
	typedef void (APIENTRY *TGetCompressed)(GLenum, GLint, void*);
	typedef void (APIENTRY *TDelete)(GLsizei, const GLuint*);
	auto Gen = (TGen)PlayerGLProc("glGenTextures");
	auto Bind = (TBind)PlayerGLProc("glBindTexture");
	auto Image = (TImage)PlayerGLProc("glTexImage2D");
	auto GetLevel = (TGetLevel)PlayerGLProc("glGetTexLevelParameteriv");
	auto GetCompressed = (TGetCompressed)PlayerGLProc("glGetCompressedTexImage");
	auto Delete = (TDelete)PlayerGLProc("glDeleteTextures");
	if (!Gen || !Bind || !Image || !GetLevel || !GetCompressed || !Delete)
		return false;
	GLuint Name = 0;
	Gen(1, &Name);
	Bind(GL_TEXTURE_2D, Name);
	Image(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
	GLint Compressed = 0, Size = 0;
	GetLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &Compressed);
	GetLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &Size);
	const bool Ok = Compressed && Size == (GLint)T.Texels.size();
	if (Ok)
		GetCompressed(GL_TEXTURE_2D, 0, T.Texels.data());
	Bind(GL_TEXTURE_2D, 0);
	Delete(1, &Name);
	return Ok;
}

} // namespace

/*-----------------------------------------------------------------------------
	The command.
-----------------------------------------------------------------------------*/

int RunScene(FPlayerArgs& Args)
{
	// Compressed textures are part of the show unless the user says otherwise.
	bool S3tcSet = false;
	for (const std::string& S : Args.Sets)
		S3tcSet |= S.rfind("UseS3TC=", 0) == 0;
	if (!S3tcSet)
		Args.Sets.insert(Args.Sets.begin(), "UseS3TC=True");

	INT ViewMode = VIEWMODE_Perspective;
	if (Args.View == "top") ViewMode = VIEWMODE_OrthoTop;
	else if (Args.View == "front") ViewMode = VIEWMODE_OrthoFront;
	else if (Args.View == "side") ViewMode = VIEWMODE_OrthoSide;
	else if (!Args.View.empty())
	{
		std::fprintf(stderr, "korvenna: --view wants top, front or side\n");
		return 2;
	}

	FPlayerSession Session;
	if (!Session.Start(Args, true))
		return 1;
	if (Args.Editor)
		GIsEditor = 1;
	URenderDevice* Dev = Session.Device;
	UViewport* Vp = Session.Viewport;
	Vp->Actor->ViewMode = ViewMode;
	Vp->Actor->FlatViewZoom = 800.f;
	Vp->Actor->FieldOfView = 90.f;

	// Textures.
	FSceneTexture Stone(0x1010, 64, 64, TEXF_P8, true), Gold(0x1020, 64, 64, TEXF_P8, true);
	FSceneTexture Glass(0x1030, 64, 64, TEXF_P8, true), Shade(0x1040, 64, 64, TEXF_P8, true);
	MakeChecker(Stone, FColor(200, 190, 170), FColor(120, 90, 70));
	MakeChecker(Gold, FColor(255, 200, 60), FColor(170, 90, 30));
	MakeChecker(Glass, FColor(60, 160, 255), FColor(20, 60, 140));
	MakeChecker(Shade, FColor(180, 180, 180), FColor(90, 90, 110));
	FSceneTexture Font(0x1050, 256, 8, TEXF_P8, true);
	MakeFont(Font);
	FSceneTexture Panel(0x1060, 8, 8, TEXF_P8, true);
	for (INT i = 0; i < 256; i++)
		Panel.Palette[i] = FColor(40, 60, 90, 255);
	FSceneTexture White(0x1070, 8, 8, TEXF_P8, true);
	White.Palette[0] = FColor(255, 255, 255, 255);

	// One tile per upload type: paletted, 7-bit colour, DXT1.
	FSceneTexture Paletted(0x1080, 32, 32, TEXF_P8, true);
	for (INT i = 0; i < 256; i++)
		Paletted.Palette[i] = FColor((BYTE)i, (BYTE)(255 - i), (BYTE)(i * 3), 255);
	for (INT y = 0; y < 32; y++)
		for (INT x = 0; x < 32; x++)
			Paletted.Texels[y * 32 + x] = (BYTE)((x * 8) ^ (y * 8));
	FSceneTexture Rgba7(0x1090, 32, 32, TEXF_RGBA7, false);
	for (INT y = 0; y < 32; y++)
		for (INT x = 0; x < 32; x++)
		{
			BYTE* T = &Rgba7.Texels[(y * 32 + x) * 4];
			T[0] = (BYTE)(y * 4); T[1] = (BYTE)(127 - x * 4); T[2] = (BYTE)(x * 4); T[3] = 127; // B, G, R, A
		}
	FSceneTexture Dxt1(0x10A0, 32, 32, TEXF_DXT1, false);
	std::vector<BYTE> Source(32 * 32 * 4);
	for (INT y = 0; y < 32; y++)
		for (INT x = 0; x < 32; x++)
		{
			const bool Ring = std::fabs(std::hypot(x - 15.5f, y - 15.5f) - 10.f) < 3.f;
			BYTE* P = &Source[(y * 32 + x) * 4];
			P[0] = Ring ? 250 : 30; P[1] = Ring ? 120 : 30; P[2] = Ring ? 20 : 60; P[3] = 255;
		}
	// Like the engine, DXT1 textures only for a device that takes them.
	const bool HaveDxt1 = Dev->TextureCompressionSupported && CompressDXT1(Dxt1, Source, 32, 32);
	// The device must not trust its record of unit 0 after that.
	Dev->Flush(0);

	// --light: the same meshes with fewer polygons (small captures).
	const bool Fine = Args.Light;
	const FMesh Torus = Fine ? MakeTorus(1.1f, 0.4f, 16, 8) : MakeTorus(1.1f, 0.4f, 40, 16);
	const FMesh Sphere = Fine ? MakeSphere(1.1f, 12, 7) : MakeSphere(1.1f, 24, 14);
	const FMesh Sheet = MakeSheet(5.f, Fine ? 10 : 40);
	FMesh Sheet2 = Sheet;
	const FMesh Ring = MakePolygonRing(1.3f);
	std::vector<FMeshVertex> Verts;

	// The world: textures, light maps and fog maps are made here, once.
	FRoom Room;
	if (Args.Editor)
		Room.Options.Selected = Room.CeilingIndex();

	const INT W = Args.Width, H = Args.Height;
	FSceneNode Scene;
	Scene.SetView(Vp, 0, 0, W, H, 90.f);
	if (ViewMode != VIEWMODE_Perspective)
	{
		// Flat views look at the middle of the scene along a world axis.
		Scene.OrthoScale = 16.f / W;
		const FVector O(0, 0, 12);
		if (ViewMode == VIEWMODE_OrthoTop)
			Scene.CameraFrame = FCoords{ O - FVector(0, 20, 0), FVector(1, 0, 0), FVector(0, 0, -1), FVector(0, 1, 0) };
		else if (ViewMode == VIEWMODE_OrthoFront)
			Scene.CameraFrame = FCoords{ O - FVector(0, 0, 20), FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1) };
		else
			Scene.CameraFrame = FCoords{ O - FVector(20, 0, 0), FVector(0, 0, -1), FVector(0, 1, 0), FVector(1, 0, 0) };
	}

	// The frames go to a capture file: all of them, to the end of the run.
	if (!Args.Capture.empty())
		Dev->Exec(*FString::Printf(TEXT("DGL CAPTURE %i %s"), Args.Frames > 0 ? Args.Frames : 1000000, appFromAnsi(Args.Capture.c_str())), *GLog);

	const DOUBLE Start = appSeconds();
	const DOUBLE Duration = 2.0;
	INT Frame = 0;
	std::string LastStats = "";
	TCHAR StatsText[512] = {};
	for (;; Frame++)
	{
		const DOUBLE Now = appSeconds() - Start;
		const bool Last = Args.Frames > 0 ? Frame + 1 >= Args.Frames : Now >= Duration;
		const FLOAT T = Args.Frames > 0 ? Frame / 60.f : (FLOAT)Now;
		// The flash builds up over the last half second (or the last frames).
		const FLOAT Flash = Args.Frames > 0 ? std::max(0.f, 1.f - (Args.Frames - 1 - Frame) / 15.f)
		                                    : std::max(0.f, (FLOAT)(Now - (Duration - 0.5)) / 0.5f);
		const FLOAT F = std::min(1.f, Flash) * 0.4f;
		Dev->Lock(FPlane(0.5f - 0.3f * F, 0.5f, 0.5f, 0), FPlane(F * 0.9f, F * 0.8f, F * 0.5f, 0),
		          FPlane(0.04f, 0.05f, 0.08f, 0), 3, nullptr, nullptr);
		Dev->SetSceneNode(&Scene);

		FVector Min(0, 0, 0), Max(0, 0, 0), BoxMin(0, 0, 0), BoxMax(0, 0, 0);
		if (ViewMode == VIEWMODE_Perspective)
		{
			Room.Draw(Dev, &Scene);

			// Ripple the sheet.
			for (size_t i = 0; i < Sheet2.Points.size(); i++)
			{
				FVector P = Sheet.Points[i];
				P.Y = 0.25f * std::sin(P.X * 2.f + T * 3.f) * std::cos(P.Z * 1.5f + T * 2.f);
				Sheet2.Points[i] = P;
			}
			const FDrawnMesh Meshes[] =
			{
				{ &Torus,  &Gold,  0,               FVector(-2.6f, -1.0f, 7.5f), T * 0.9f, 0.6f, false, true },
				{ &Sphere, &Stone, PF_RenderFog,    FVector(2.7f, -0.9f, 10.5f), T * 0.7f, 0.3f, true, true },
				{ &Sheet2, &Shade, PF_Modulated,    FVector(0.f, 2.0f, 12.0f), T * 0.2f, 0.f, false, false },
				{ &Torus,  &Glass, PF_Translucent,  FVector(0.3f, -0.4f, 9.0f), -T * 0.6f, 1.2f + T * 0.4f, false, false },
				{ &Ring,   &Gold,  0,               FVector(-0.2f, -2.2f, 8.5f), 0.f, 0.f, false, false },
			};
			for (size_t m = 0; m < sizeof(Meshes) / sizeof(Meshes[0]); m++)
			{
				FDrawnMesh D = Meshes[m];
				if (D.Mesh == &Ring)
					D.Pitch = 0.35f + 0.3f * std::sin(T);  // the ring rocks, facing the viewer
				DrawMesh(Dev, &Scene, D, Verts, Min, Max);
				if (m == 0)
				{
					BoxMin = Min;
					BoxMax = Max;
				}
			}
		}

		// Editor drawing: grid, a bounding box, points.
		DrawEditorLines(Dev, &Scene);
		if (ViewMode == VIEWMODE_Perspective)
		{
			DrawBox(Dev, &Scene, BoxMin, BoxMax, FPlane(1, 1, 0.3f, 1));
			for (INT i = 0; i < 12; i++)
			{
				const FVector P = Rotate(Sphere.Points[i * 30 % Sphere.Points.size()], T * 0.7f, 0.3f) + FVector(2.7f, -0.9f, 10.5f);
				const FLOAT Sx = Scene.CenterX + P.X / P.Z * Scene.ProjDistance, Sy = Scene.CenterY + P.Y / P.Z * Scene.ProjDistance;
				Dev->Draw2DPoint(&Scene, FPlane(1, 0.2f, 0.9f, 1), 0, Sx - 2, Sy - 2, Sx + 2, Sy + 2, 1.f);
			}
		}
		else
		{
			// Boxes around where the meshes stand.
			DrawBox(Dev, &Scene, FVector(-4, -2.5f, 6), FVector(-1.2f, 0.5f, 9), FPlane(1, 1, 0.3f, 1));
			DrawBox(Dev, &Scene, FVector(1.5f, -2, 9.3f), FVector(3.9f, 0.2f, 11.7f), FPlane(0.4f, 0.8f, 1, 1));
			DrawBox(Dev, &Scene, FVector(-2.5f, 1.7f, 9.5f), FVector(2.5f, 2.3f, 14.5f), FPlane(0.6f, 0.6f, 0.6f, 1));
			for (INT i = -10; i <= 10; i += 2)
				Dev->Draw3DLine(&Scene, FPlane(1, 0.3f, 0.9f, 1), 0, FVector((FLOAT)i, 0, 12), FVector((FLOAT)i, 0, 12));
		}

		// Head-up display.
		const FLOAT Sc = std::max(2.f, H / 200.f);
		Dev->DrawTile(&Scene, Panel.Info, 8, H - 16 * Sc, W - 16.f, 12 * Sc, 0, 0, 8, 8, nullptr, 1.f,
		              FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_Translucent);
		const FLOAT Cx = W * 0.5f, Cy = H * 0.5f;
		Dev->DrawTile(&Scene, White.Info, Cx - 10, Cy - 1, 20, 2, 0, 0, 8, 8, nullptr, 1.f, FPlane(0.3f, 1, 0.3f, 1), FPlane(0, 0, 0, 0), 0);
		Dev->DrawTile(&Scene, White.Info, Cx - 1, Cy - 10, 2, 20, 0, 0, 8, 8, nullptr, 1.f, FPlane(0.3f, 1, 0.3f, 1), FPlane(0, 0, 0, 0), 0);
		DrawText(Dev, &Scene, Font, "KORVENNA SCENE  " + std::string(ViewMode == VIEWMODE_Perspective ? "PERSPECTIVE" : Args.View), 10, 10, Sc);
		DrawText(Dev, &Scene, Font, LastStats, 14, H - 13 * Sc, Sc * 0.75f);
		const FLOAT TS = 32 * Sc * 0.5f;
		FSceneTexture* Uploads[3] = { &Paletted, &Rgba7, HaveDxt1 ? &Dxt1 : nullptr };
		const char* Names[3] = { "P8", "RGBA7", "DXT1" };
		for (INT i = 0; i < 3; i++)
		{
			const FLOAT X = W - (3 - i) * (TS + 8), Y = 10 + 7 * Sc;
			if (Uploads[i])
				Dev->DrawTile(&Scene, Uploads[i]->Info, X, Y, TS, TS, 0, 0, 32, 32, nullptr, 1.f, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
			DrawText(Dev, &Scene, Font, Names[i], X, Y + TS + 2, Sc * 0.5f);
		}

		Dev->EndFlash();
		Dev->Unlock(1);
		Dev->GetStats(StatsText);
		LastStats = appToAnsi(StatsText);
		if (Last)
			break;
	}
	const DOUBLE Elapsed = appSeconds() - Start;
	const INT Frames = Frame + 1;

	std::vector<FColor> Pixels(W * H);
	Dev->ReadPixels(Pixels.data());
	const std::string Shot = Args.Shot.empty() ? (ViewMode == VIEWMODE_Perspective ? "korvenna-scene.png" : "korvenna-scene-" + Args.View + ".png") : Args.Shot;
	const bool Written = WriteScreenshotPng(Shot, W, H, Pixels);

	std::printf("%d frames in %.2f s: %.1f frames per second\n", Frames, Elapsed, Frames / std::max(Elapsed, 1e-6));
	std::printf("%s\n", LastStats.c_str());
	if (Written)
		std::printf("last frame written to %s\n", Shot.c_str());
	else
		std::fprintf(stderr, "korvenna: could not write %s\n", Shot.c_str());

	Dev->Exit();
	Session.Close();
	return Written ? 0 : 1;
}
