/*=============================================================================
	ProfileGL.cpp: the driver profile's state and its GL hooks (limits,
	hidden extensions, emulated extensions, broken paths, rejected program
	texts), compiled into the Linux layer and into WinShim alike.
=============================================================================*/
#include "ProfileGL.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace Platform { namespace Detail {

/*-----------------------------------------------------------------------------
	The function list.
-----------------------------------------------------------------------------*/

int FindFunction(const char* Name)
{
	// The index is built on the first call and kept for the life of the process. emplace keeps the
	// first entry it is given for a key, so if two rows had the same name the lower id would win.
	static const std::map<std::string, int> Index = []
	{
		std::map<std::string, int> M;
		for (int i = 0; i < Fn_Count; ++i)
			M.emplace(Functions[i].Name, i);
		return M;
	}();
	// Windows lets a caller pass an ordinal, a value below 0x10000, where a name is expected. It
	// must be turned away here, since the map lookup would read it as a string.
	if (!Name || uintptr_t(Name) < 0x10000)
		return -1;
	auto It = Index.find(Name);
	return It == Index.end() ? -1 : It->second;
}

/*-----------------------------------------------------------------------------
	The profile and what follows from it.
-----------------------------------------------------------------------------*/

std::string g_GLExtensions;
// Holds the words of g_GLExtensions for membership tests. ComposeGLExtensions rebuilds both
// together, so they have to change together.
std::set<std::string> g_GLExtSet;
// Each flag is true when the profile offers the extension and the system lacks it. Hooks call
// NeedExtensions before reading them, because the system's string may not have been read yet.
bool g_EmuPaletted = false, g_EmuPNTriangles = false, g_EmuFilterHint = false;
// Bit i stands for BrokenPathNames[i], so that array and the BrokenPath enum must keep the same
// order.
unsigned g_Broken = 0;
int g_SwapCalls = 0;
int g_ProgramLoads = 0;

static DriverProfile s_Profile;
// Names from FailFirstCalls whose one failure has already been handed out; CallFails adds them.
static std::set<std::string> s_FirstCallsMade;

// Splits on whitespace, so repeated, leading or trailing blanks never produce an empty word.
std::vector<std::string> Words(const std::string& S)
{
	std::vector<std::string> Out;
	std::istringstream In(S);
	for (std::string W; In >> W;)
		Out.push_back(W);
	return Out;
}

// Hide applies to Extra as well as to Base. Base A B A with Hide B and Extra C B gives "A C", and
// Set ends up as A and C.
std::string Compose(const std::vector<std::string>& Base, const std::vector<std::string>& Hide,
                    const std::vector<std::string>& Extra, std::set<std::string>& Set)
{
	std::string Out;
	Set.clear();
	auto Add = [&](const std::string& W)
	{
		// The hide test comes first so that a hidden word never enters Set. After it, insert
		// reports false for a word already taken, which drops the duplicate.
		if (std::find(Hide.begin(), Hide.end(), W) != Hide.end() || !Set.insert(W).second)
			return;
		if (!Out.empty()) Out += ' ';
		Out += W;
	};
	for (const std::string& W : Base) Add(W);
	for (const std::string& W : Extra) Add(W);
	return Out;
}

// Leaves the extension string, its set and the emulation flags as they were. ComposeGLExtensions
// reads s_Profile, so it has to run after this for them to match the new profile.
void SetProfileState(const DriverProfile& Profile)
{
	s_Profile = Profile;
	s_FirstCallsMade.clear();
	g_SwapCalls = 0;
	g_ProgramLoads = 0;
	g_Broken = 0;
	// A profile that breaks only entries 0 and 3 gives 1 | 8 = 9, which is Broken_Combine |
	// Broken_Palette.
	for (unsigned i = 0; i < sizeof(BrokenPathNames) / sizeof(BrokenPathNames[0]); i++)
		if (Profile.Breaks(BrokenPathNames[i]))
			g_Broken |= 1u << i;
}

void ComposeGLExtensions(const std::string& System)
{
	const DriverProfile& P = s_Profile;
	if (P.UseCustomExtensions)
	{
		// A custom string is answered exactly as written, with its own order and spacing; the hide
		// and extra lists play no part. Only the set drops repeated words.
		g_GLExtensions = P.CustomExtensions;
		g_GLExtSet.clear();
		for (const std::string& W : Words(P.CustomExtensions))
			g_GLExtSet.insert(W);
	}
	else
		g_GLExtensions = Compose(Words(System), P.HideExtensions, P.ExtraExtensions, g_GLExtSet);
	// The system may grow these one day: emulate only what it lacks.
	const std::vector<std::string> Own = Words(System);
	// Built from the system's own words, before any hiding. An extension the system has is
	// therefore never emulated, even when a custom string names it.
	const std::set<std::string> SystemSet(Own.begin(), Own.end());
	auto Emulate = [&](const char* Name) { return g_GLExtSet.count(Name) && !SystemSet.count(Name); };
	g_EmuPaletted = Emulate("GL_EXT_paletted_texture");
	g_EmuPNTriangles = Emulate("GL_ATI_pn_triangles");
	g_EmuFilterHint = Emulate("GL_NV_multisample_filter_hint");
}

// Asking has a side effect: for a name in FailFirstCalls the first question returns true and uses
// up the failure, and later ones return false until SetProfileState clears the record. Ask once
// per real call. A name in FailCalls fails each time.
bool CallFails(const char* Name)
{
	const DriverProfile& P = s_Profile;
	if (std::find(P.FailCalls.begin(), P.FailCalls.end(), Name) != P.FailCalls.end())
		return true;
	if (std::find(P.FailFirstCalls.begin(), P.FailFirstCalls.end(), Name) == P.FailFirstCalls.end())
		return false;
	// insert reports true only when the name was not there yet, which is exactly the first call.
	return s_FirstCallsMade.insert(Name).second;
}

// The comparison is exact, including case, and Name must not be null.
bool ProcRefused(const char* Name)
{
	for (const std::string& R : s_Profile.RefuseProcs)
		if (R == Name)
			return true;
	return false;
}

// Without a current context there is nowhere to keep the error and it is dropped. Hook_glGetError
// hands a kept one out.
void SetError(GLenum E)
{
	ContextState* C = CurrentState();
	if (C && C->PendingError == GL_NO_ERROR)
		C->PendingError = E;
}

/*-----------------------------------------------------------------------------
	Queries: profile limits, emulated state.
-----------------------------------------------------------------------------*/

// Answers given without asking the system (emulated extensions).
template<class T> static bool EmulatedQuery(GLenum P, T* V)
{
	// Returns false when the query is not an emulated one, and the caller then asks the driver.
	// True means V has been filled and the driver must not be asked, since it may not know the
	// enum.
	ContextState* C = CurrentState();
	if (!C || !V)
		return false;
	NeedExtensions();
	// A value not listed here leaves the switch and still reaches the filter hint test below.
	if (g_EmuPNTriangles)
		switch (P)
		{
		case GL_PN_TRIANGLES_ATI: *V = T(C->PNTrianglesEnabled); return true;
		case GL_MAX_PN_TRIANGLES_TESSELATION_LEVEL_ATI: *V = T(7); return true;
		// Level, point mode and normal mode are constants because the emulated setters store
		// nothing; only the enable flag is real state.
		case GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI: *V = T(1); return true;
		case GL_PN_TRIANGLES_POINT_MODE_ATI: *V = T(GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI); return true;
		case GL_PN_TRIANGLES_NORMAL_MODE_ATI: *V = T(GL_PN_TRIANGLES_NORMAL_MODE_QUADRATIC_ATI); return true;
		}
	if (g_EmuFilterHint && P == GL_MULTISAMPLE_FILTER_HINT_NV)
	{
		*V = T(C->FilterHint);
		return true;
	}
	return false;
}

// The system's answer lowered to the profile's limits, then the side's own.
template<class T> static void AdjustQuery(GLenum P, T* V)
{
	// Limits only ever lower an answer, and a limit of zero or less means none. With TextureUnits
	// 4, a driver answer of 8 becomes 4, while a driver answer of 2 stays 2.
	const DriverProfile& Prof = s_Profile;
	ContextState* C = CurrentState();
	switch (P)
	{
	case GL_MAX_TEXTURE_UNITS:
		if (Prof.TextureUnits > 0 && *V > T(Prof.TextureUnits)) *V = T(Prof.TextureUnits);
		break;
	case GL_MAX_TEXTURE_SIZE:
		if (Prof.MaxTextureSize > 0 && *V > T(Prof.MaxTextureSize)) *V = T(Prof.MaxTextureSize);
		break;
	case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT:
		if (Prof.MaxAnisotropy > 0 && *V > T(Prof.MaxAnisotropy)) *V = T(Prof.MaxAnisotropy);
		break;
	case GL_PROGRAM_ERROR_POSITION_ARB:
		// After a profile rejection the driver never saw the text, so its own error position would
		// not describe it. Hook_glProgramStringARB clears the flag on the next accepted program,
		// and the driver's answer shows again.
		if (C && C->ProgramErrorActive) *V = T(C->ProgramErrorPosition);
		break;
	}
	// Runs last, so the side's changes see the lowered value and have the final word.
	AdjustSystemQuery(P, V);
}

void APIENTRY Hook_glGetIntegerv(GLenum P, GLint* V)
{
	if (!EmulatedQuery(P, V)) { Driver.glGetIntegerv(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY Hook_glGetFloatv(GLenum P, GLfloat* V)
{
	if (!EmulatedQuery(P, V)) { Driver.glGetFloatv(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY Hook_glGetDoublev(GLenum P, GLdouble* V)
{
	if (!EmulatedQuery(P, V)) { Driver.glGetDoublev(P, V); if (V) AdjustQuery(P, V); }
}
void APIENTRY Hook_glGetBooleanv(GLenum P, GLboolean* V)
{
	// Emulated answers are fetched as an integer and reduced to true or false, as GL does for
	// boolean queries: a tessellation level of 7 reads as GL_TRUE.
	GLint I = 0;
	if (V && EmulatedQuery(P, &I)) { *V = I ? GL_TRUE : GL_FALSE; return; }
	Driver.glGetBooleanv(P, V);
}

GLenum APIENTRY Hook_glGetError()
{
	// The layer's own error is returned and cleared first. An error waiting in the driver is not
	// lost; the next call fetches it.
	ContextState* C = CurrentState();
	if (C && C->PendingError != GL_NO_ERROR)
	{
		const GLenum E = C->PendingError;
		C->PendingError = GL_NO_ERROR;
		return E;
	}
	return Driver.glGetError();
}

/*-----------------------------------------------------------------------------
	Capabilities and hints of the emulated extensions.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glEnable(GLenum Cap)
{
	ContextState* C = CurrentState();
	// The comma operator refreshes the extension state just before the flag is read, and the tests
	// ahead of it keep that work off every other capability. When emulated, the enable lives in
	// the context state and the driver never sees the enum.
	if (Cap == GL_PN_TRIANGLES_ATI && C && (NeedExtensions(), g_EmuPNTriangles)) C->PNTrianglesEnabled = true;
	else Driver.glEnable(Cap);
}
void APIENTRY Hook_glDisable(GLenum Cap)
{
	ContextState* C = CurrentState();
	if (Cap == GL_PN_TRIANGLES_ATI && C && (NeedExtensions(), g_EmuPNTriangles)) C->PNTrianglesEnabled = false;
	else Driver.glDisable(Cap);
}
GLboolean APIENTRY Hook_glIsEnabled(GLenum Cap)
{
	ContextState* C = CurrentState();
	// Answers from the same flag that Hook_glEnable and Hook_glDisable set, so the three have to
	// choose between emulation and driver by the same test.
	if (Cap == GL_PN_TRIANGLES_ATI && C && (NeedExtensions(), g_EmuPNTriangles)) return C->PNTrianglesEnabled;
	return Driver.glIsEnabled(Cap);
}
void APIENTRY Hook_glHint(GLenum Target, GLenum Mode)
{
	ContextState* C = CurrentState();
	if (Target == GL_MULTISAMPLE_FILTER_HINT_NV && C && (NeedExtensions(), g_EmuFilterHint))
	{
		// Only these three modes are stored. Any other leaves the previous hint in place and
		// raises GL_INVALID_ENUM.
		if (Mode == GL_FASTEST || Mode == GL_NICEST || Mode == GL_DONT_CARE) C->FilterHint = Mode;
		else C->PendingError = GL_INVALID_ENUM;
	}
	else
		Driver.glHint(Target, Mode);
}
// Emulated, the tessellation settings are accepted and have no effect.
void APIENTRY Hook_glPNTrianglesiATI(GLenum P, GLint V)
{
	if (g_SystemMayImplement && Driver.glPNTrianglesiATI) Driver.glPNTrianglesiATI(P, V);
}
void APIENTRY Hook_glPNTrianglesfATI(GLenum P, GLfloat V)
{
	if (g_SystemMayImplement && Driver.glPNTrianglesfATI) Driver.glPNTrianglesfATI(P, V);
}

/*-----------------------------------------------------------------------------
	GL_EXT_paletted_texture, emulated: each texture's colour table is kept
	here and GL_COLOR_INDEX uploads are expanded through it into RGBA8.
-----------------------------------------------------------------------------*/

static ShareGroup::Palette* BoundPalette(bool Create)
{
	ContextState* C = CurrentState();
	if (!C)
		return nullptr;
	// The binding is read from the driver instead of being tracked here. Callers hold an
	// InternalScope around this function because of that query. Texture 0 is a usable key like any
	// other name.
	GLint Tex = 0;
	Driver.glGetIntegerv(GL_TEXTURE_BINDING_2D, &Tex);
	auto It = C->Group->Palettes.find(GLuint(Tex));
	if (It != C->Group->Palettes.end())
		return &It->second;
	if (!Create)
		return nullptr;
	// A new entry has width 0 and an all-zero table, so every index gives transparent black until
	// a table is set. Map nodes do not move, so the returned pointer stays good until the
	// texture's entry is erased.
	ShareGroup::Palette& P = C->Group->Palettes[GLuint(Tex)];
	memset(P.Rgba, 0, sizeof(P.Rgba));
	return &P;
}

static bool IsIndexFormat(GLint F)
{
	// The range test works because the index formats from GL_COLOR_INDEX1_EXT to
	// GL_COLOR_INDEX16_EXT have consecutive values.
	return F >= GL_COLOR_INDEX1_EXT && F <= GL_COLOR_INDEX16_EXT;
}

// The system's own paletted textures, where it has them and the profile
// does not have them emulated.
static bool SystemPalettes(void* SystemFunction)
{
	NeedExtensions();
	return g_SystemMayImplement && !g_EmuPaletted && SystemFunction;
}

// Reads table entries in Format/Type into RGBA8.
static bool ReadTable(uint8_t* Dst, int Count, GLenum Format, GLenum Type, const GLvoid* Data)
{
	// Unsigned bytes are the one component type understood. Callers report false as
	// GL_INVALID_ENUM.
	if (Type != GL_UNSIGNED_BYTE || !Data)
		return false;
	const uint8_t* S = (const uint8_t*)Data;
	// Dst moves four bytes per entry whatever the source format, while S moves by the source's own
	// size of four or three. Formats without alpha get 255, fully opaque.
	for (int i = 0; i < Count; ++i, Dst += 4)
		switch (Format)
		{
		case GL_RGBA: Dst[0] = S[0]; Dst[1] = S[1]; Dst[2] = S[2]; Dst[3] = S[3]; S += 4; break;
		case GL_BGRA: Dst[0] = S[2]; Dst[1] = S[1]; Dst[2] = S[0]; Dst[3] = S[3]; S += 4; break;
		case GL_RGB:  Dst[0] = S[0]; Dst[1] = S[1]; Dst[2] = S[2]; Dst[3] = 255; S += 3; break;
		case GL_BGR:  Dst[0] = S[2]; Dst[1] = S[1]; Dst[2] = S[0]; Dst[3] = 255; S += 3; break;
		default: return false;
		}
	return true;
}

void APIENTRY Hook_glColorTableEXT(GLenum Target, GLenum InternalFormat, GLsizei Width, GLenum Format, GLenum Type, const GLvoid* Table)
{
	if (SystemPalettes((void*)Driver.glColorTableEXT)) { Driver.glColorTableEXT(Target, InternalFormat, Width, Format, Type, Table); return; }
	if (Target != GL_TEXTURE_2D) { SetError(GL_INVALID_ENUM); return; }
	// Width & (Width - 1) is zero only for powers of two: 256 & 255 is 0 and passes, 100 & 99 is
	// 96 and is refused.
	if (Width < 1 || Width > 256 || (Width & (Width - 1))) { SetError(GL_INVALID_VALUE); return; }
	InternalScope Scope;
	ShareGroup::Palette* P = BoundPalette(true);
	// The table is decoded into a zeroed local copy first, so a bad format or type leaves the
	// stored colours alone. Copying the whole array afterwards also zeroes the entries past Width
	// that an earlier, longer table had filled.
	uint8_t Rgba[256 * 4] = {};
	if (!P || !ReadTable(Rgba, Width, Format, Type, Table)) { SetError(GL_INVALID_ENUM); return; }
	// An RGB table has no alpha of its own, so alpha from RGBA source data is replaced by opaque.
	if (InternalFormat == GL_RGB || InternalFormat == GL_RGB8)
		for (int i = 0; i < Width; ++i) Rgba[i * 4 + 3] = 255;
	// The broken path shifts the table down one entry, so index 5 draws with the colour meant for
	// index 6. The ranges overlap, hence memmove.
	if (g_Broken & Broken_Palette)
		memmove(Rgba, Rgba + 4, sizeof(Rgba) - 4);
	memcpy(P->Rgba, Rgba, sizeof(Rgba));
	P->Width = Width;
	P->Format = InternalFormat;
}

void APIENTRY Hook_glColorSubTableEXT(GLenum Target, GLsizei Start, GLsizei Count, GLenum Format, GLenum Type, const GLvoid* Data)
{
	if (SystemPalettes((void*)Driver.glColorSubTableEXT)) { Driver.glColorSubTableEXT(Target, Start, Count, Format, Type, Data); return; }
	InternalScope Scope;
	// Another target and a texture without a table both end as a null P, and so as the same
	// GL_INVALID_OPERATION.
	ShareGroup::Palette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	if (!P) { SetError(GL_INVALID_OPERATION); return; }
	// The range must lie inside the width set by Hook_glColorTableEXT. With width 16, Start 12 and
	// Count 4 fit exactly; Count 5 is refused.
	if (Start < 0 || Count < 0 || Start + Count > P->Width) { SetError(GL_INVALID_VALUE); return; }
	// Writes straight into the stored table. Texels are expanded at upload time, so the new
	// colours show in later uploads.
	if (!ReadTable(P->Rgba + Start * 4, Count, Format, Type, Data)) SetError(GL_INVALID_ENUM);
}

void APIENTRY Hook_glGetColorTableEXT(GLenum Target, GLenum Format, GLenum Type, GLvoid* Data)
{
	if (SystemPalettes((void*)Driver.glGetColorTableEXT)) { Driver.glGetColorTableEXT(Target, Format, Type, Data); return; }
	InternalScope Scope;
	ShareGroup::Palette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	if (!P || Type != GL_UNSIGNED_BYTE || !Data) { SetError(GL_INVALID_OPERATION); return; }
	uint8_t* D = (uint8_t*)Data;
	// Entries are written tightly packed, so the caller's buffer needs Width times 4 bytes for
	// GL_RGBA or Width times 3 for GL_RGB.
	for (int i = 0; i < P->Width; ++i)
	{
		const uint8_t* S = P->Rgba + i * 4;
		if (Format == GL_RGBA) { memcpy(D, S, 4); D += 4; }
		else if (Format == GL_RGB) { memcpy(D, S, 3); D += 3; }
		else { SetError(GL_INVALID_ENUM); return; }
	}
}

template<class T> static void GetTableParameter(GLenum Target, GLenum Name, T* V)
{
	InternalScope Scope;
	// A texture without a table is not an error here: it reports width 0, format GL_RGBA and
	// component sizes of 0.
	ShareGroup::Palette* P = Target == GL_TEXTURE_2D ? BoundPalette(false) : nullptr;
	switch (Name)
	{
	case GL_COLOR_TABLE_WIDTH_EXT: *V = T(P ? P->Width : 0); break;
	case GL_COLOR_TABLE_FORMAT_EXT: *V = T(P ? P->Format : GL_RGBA); break;
	case GL_COLOR_TABLE_RED_SIZE_EXT: case GL_COLOR_TABLE_GREEN_SIZE_EXT:
	// Components are 8 bits whatever internal format was asked for, because every table is stored
	// as RGBA8.
	case GL_COLOR_TABLE_BLUE_SIZE_EXT: case GL_COLOR_TABLE_ALPHA_SIZE_EXT: *V = T(P ? 8 : 0); break;
	case GL_COLOR_TABLE_LUMINANCE_SIZE_EXT: case GL_COLOR_TABLE_INTENSITY_SIZE_EXT: *V = T(0); break;
	default: SetError(GL_INVALID_ENUM); break;
	}
}
void APIENTRY Hook_glGetColorTableParameterivEXT(GLenum T, GLenum N, GLint* V)
{
	if (SystemPalettes((void*)Driver.glGetColorTableParameterivEXT)) Driver.glGetColorTableParameterivEXT(T, N, V);
	else GetTableParameter(T, N, V);
}
void APIENTRY Hook_glGetColorTableParameterfvEXT(GLenum T, GLenum N, GLfloat* V)
{
	if (SystemPalettes((void*)Driver.glGetColorTableParameterfvEXT)) Driver.glGetColorTableParameterfvEXT(T, N, V);
	else GetTableParameter(T, N, V);
}

// Expands W x H indices (honouring the unpack row length, skips and
// alignment) through the palette, then calls Upload with tightly packed RGBA8
// and default unpack state.
template<class F> static void UploadExpanded(const ShareGroup::Palette& P, GLsizei W, GLsizei H, const GLvoid* Pixels, F Upload)
{
	// Open until the function returns, so the state queries, the upload and the restore all count
	// as the layer's own calls.
	InternalScope Scope;
	GLint RowLength = 0, SkipRows = 0, SkipPixels = 0, Alignment = 4;
	Driver.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &RowLength);
	Driver.glGetIntegerv(GL_UNPACK_SKIP_ROWS, &SkipRows);
	Driver.glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &SkipPixels);
	Driver.glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
	std::vector<uint8_t> Rgba;
	if (Pixels && W > 0 && H > 0)
	{
		// A row length of zero means rows are W pixels long, as in GL. One index is one byte, so
		// pixel counts serve as byte counts below.
		const size_t Row = size_t(RowLength > 0 ? RowLength : W);
		// Rounds the row up to the alignment: 5 indices at alignment 4 give (5 + 3) / 4 * 4 = 8
		// bytes. With 2 skipped rows and 3 skipped pixels, reading then starts at byte 2 * 8 + 3 =
		// 19.
		const size_t Stride = (Row + Alignment - 1) / Alignment * Alignment;
		const uint8_t* Src = (const uint8_t*)Pixels + size_t(SkipRows) * Stride + SkipPixels;
		Rgba.resize(size_t(W) * H * 4);
		// A byte index cannot exceed 255 and the table always has 256 entries, so no lookup leaves
		// it, even when Width is smaller.
		for (GLsizei y = 0; y < H; ++y)
			for (GLsizei x = 0; x < W; ++x)
				memcpy(&Rgba[(size_t(y) * W + x) * 4], P.Rgba + Src[y * Stride + x] * 4, 4);
	}
	// The skips and row length were already applied while expanding; left set, the driver would
	// apply them again to the packed copy. Alignment 4 adds no padding, since RGBA8 rows are
	// multiples of four bytes.
	Driver.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	Driver.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
	Driver.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
	Driver.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	// Null pixels stay null, so glTexImage2D still allocates a texture without contents.
	Upload(Rgba.empty() ? nullptr : Rgba.data());
	// Puts back the application's unpack state, which its later uploads rely on.
	Driver.glPixelStorei(GL_UNPACK_ROW_LENGTH, RowLength);
	Driver.glPixelStorei(GL_UNPACK_SKIP_ROWS, SkipRows);
	Driver.glPixelStorei(GL_UNPACK_SKIP_PIXELS, SkipPixels);
	Driver.glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
}

/*-----------------------------------------------------------------------------
	The profile's limits and hidden extensions are enforced: a call beyond
	a reported limit, or one using a hidden extension's values, gets the
	error a real driver gives (the driver is handed an invalid argument, so
	the error comes with its KHR_debug message).
-----------------------------------------------------------------------------*/

static bool UnitBeyondLimit(GLenum Texture)
{
	const int Units = s_Profile.TextureUnits;
	// With TextureUnits 4, units 4 to 31 count as beyond the limit. Values outside the 32 unit
	// enums go to the driver unchanged, which judges them itself.
	return Units > 0 && Texture >= GL_TEXTURE0_ARB + GLenum(Units) && Texture < GL_TEXTURE0_ARB + 32;
}
void APIENTRY Hook_glActiveTextureARB(GLenum Texture)
{
	Driver.glActiveTextureARB(UnitBeyondLimit(Texture) ? GL_TEXTURE0_ARB + 0x7FFF : Texture);
}
void APIENTRY Hook_glClientActiveTextureARB(GLenum Texture)
{
	Driver.glClientActiveTextureARB(UnitBeyondLimit(Texture) ? GL_TEXTURE0_ARB + 0x7FFF : Texture);
}

// A level larger than the reported maximum for its index.
static bool SizeBeyondLimit(GLint Level, GLsizei W, GLsizei H)
{
	const int Max = s_Profile.MaxTextureSize;
	// Levels outside 0 to 30 are left to the driver, which also keeps the shift below within the
	// width of an int.
	if (Max <= 0 || Level < 0 || Level > 30)
		return false;
	// With a maximum of 2048, level 1 allows 1024. Level 12 would shift down to 0 and is raised to
	// 1, the smallest a mip level can be.
	const GLsizei LevelMax = std::max(1, Max >> Level);
	return W > LevelMax || H > LevelMax;
}

// The texture-environment values of GL_EXT/ARB_texture_env_combine, refused
// while both extensions are hidden.
static bool CombineHidden()
{
	NeedExtensions();
	return !g_GLExtSet.count("GL_EXT_texture_env_combine") && !g_GLExtSet.count("GL_ARB_texture_env_combine");
}
static bool IsCombineName(GLenum Pname) { return Pname >= GL_COMBINE_RGB_EXT && Pname <= 0x859B; }
static bool CombineRefused(GLenum Target, GLenum Pname, GLfloat Param)
{
	if (Target != GL_TEXTURE_ENV || !CombineHidden())
		return false;
	// Param is compared as a float so the integer and float entry points can share this test. GL
	// enum values of this size are exact in a float.
	return IsCombineName(Pname) || (Pname == GL_TEXTURE_ENV_MODE && Param == GLfloat(GL_COMBINE_EXT));
}
// A driver that draws a combine path wrong: the value it really uses.
static GLint BrokenEnvValue(GLenum Target, GLenum Pname, GLint Param)
{
	// Returns Param itself when nothing is to be changed. Hook_glTexEnvf and Hook_glTexEnviv
	// compare the result with the input to find out whether to replace the call.
	if (!g_Broken || Target != GL_TEXTURE_ENV)
		return Param;
	if ((g_Broken & Broken_Combine) && Pname == GL_SOURCE1_RGB_EXT)
		return GL_CONSTANT_EXT;
	if ((g_Broken & Broken_Combine3) && Pname == GL_COMBINE_RGB_EXT && Param == GL_MODULATE_ADD_ATI)
		return GL_MODULATE;
	if ((g_Broken & Broken_Combine4) && Pname == GL_TEXTURE_ENV_MODE && Param == GL_COMBINE4_NV)
		return GL_COMBINE_EXT;
	return Param;
}
void APIENTRY Hook_glTexEnvi(GLenum Target, GLenum Pname, GLint Param)
{
	// Zero is not a valid environment mode, so the driver raises the error and leaves the texture
	// environment as it was.
	if (CombineRefused(Target, Pname, GLfloat(Param))) { Driver.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	Driver.glTexEnvi(Target, Pname, BrokenEnvValue(Target, Pname, Param));
}
void APIENTRY Hook_glTexEnvf(GLenum Target, GLenum Pname, GLfloat Param)
{
	if (CombineRefused(Target, Pname, Param)) { Driver.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	// Only whole numbers can be enum values. 0.5 converts to 0, which no longer equals it, so
	// fractional parameters such as scales go through untouched.
	if (g_Broken && GLfloat(GLint(Param)) == Param && BrokenEnvValue(Target, Pname, GLint(Param)) != GLint(Param))
	{
		Driver.glTexEnvi(Target, Pname, BrokenEnvValue(Target, Pname, GLint(Param)));
		return;
	}
	Driver.glTexEnvf(Target, Pname, Param);
}
void APIENTRY Hook_glTexEnviv(GLenum Target, GLenum Pname, const GLint* Params)
{
	if (Params && CombineRefused(Target, Pname, GLfloat(Params[0]))) { Driver.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	if (Params && g_Broken)
	{
		// The replacement array is sent only if the first value changed, which happens just for
		// parameters that take a single value. Colours keep all four of the caller's components.
		GLint V[4] = { BrokenEnvValue(Target, Pname, Params[0]) };
		if (V[0] != Params[0]) { Driver.glTexEnviv(Target, Pname, V); return; }
	}
	Driver.glTexEnviv(Target, Pname, Params);
}
void APIENTRY Hook_glTexEnvfv(GLenum Target, GLenum Pname, const GLfloat* Params)
{
	if (Params && CombineRefused(Target, Pname, Params[0])) { Driver.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0); return; }
	Driver.glTexEnvfv(Target, Pname, Params);
}

void APIENTRY Hook_glCompressedTexImage2DARB(GLenum Target, GLint Level, GLenum InternalFormat, GLsizei W, GLsizei H,
                                             GLint Border, GLsizei ImageSize, const GLvoid* Data)
{
	// A negative width makes the driver reject the call with its own error. The substitution comes
	// first, so it holds for the garbled path below too.
	if (Target == GL_TEXTURE_2D && SizeBeyondLimit(Level, W, H))
		W = -1;
	const bool Dxt1 = InternalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
	const bool Dxt3 = InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
	if ((g_Broken & Broken_S3TC) && (Dxt1 || Dxt3) && Data && ImageSize > 0)
	{
		// Garbled: every texel index of the colour half swaps 0 with 1 and 2 with 3.
		std::vector<uint8_t> Copy((const uint8_t*)Data, (const uint8_t*)Data + ImageSize);
		// A DXT1 block is two 2-byte colours followed by 4 index bytes. DXT3 puts 8 bytes of alpha
		// in front, which moves the indices from offset 4 to 12.
		const size_t Block = Dxt1 ? 8 : 16, Indices = Dxt1 ? 4 : 12;
		// XOR with 0x55 flips the low bit of each 2-bit index: 0xE4, holding 3 2 1 0, becomes
		// 0xB1, holding 2 3 0 1. A trailing partial block is left as it is.
		for (size_t b = 0; b + Block <= Copy.size(); b += Block)
			for (size_t i = 0; i < 4; i++)
				Copy[b + Indices + i] ^= 0x55;
		Driver.glCompressedTexImage2DARB(Target, Level, InternalFormat, W, H, Border, ImageSize, Copy.data());
		return;
	}
	Driver.glCompressedTexImage2DARB(Target, Level, InternalFormat, W, H, Border, ImageSize, Data);
}

void APIENTRY Hook_glTexImage2D(GLenum Target, GLint Level, GLint InternalFormat, GLsizei W, GLsizei H, GLint Border,
                                GLenum Format, GLenum Type, const GLvoid* Pixels)
{
	// Checked before the palette path, so an oversized indexed image is refused as well and never
	// expanded.
	if (Target == GL_TEXTURE_2D && SizeBeyondLimit(Level, W, H))
	{
		Driver.glTexImage2D(Target, Level, InternalFormat, -1, H, Border, Format, Type, Pixels);
		return;
	}
	NeedExtensions();
	if (g_EmuPaletted && Target == GL_TEXTURE_2D && IsIndexFormat(InternalFormat) && Format == GL_COLOR_INDEX && Type == GL_UNSIGNED_BYTE)
	{
		// The inner braces end this scope before UploadExpanded opens its own, so the two are not
		// nested.
		ShareGroup::Palette* P;
		{
			InternalScope Scope;
			P = BoundPalette(true);
		}
		if (!P)
			return;
		UploadExpanded(*P, W, H, Pixels, [&](const void* Rgba)
		{
			// The driver is given RGBA8 in place of the index format. The colours are fixed into
			// the texels at this moment, taken from the table as it stands now.
			Driver.glTexImage2D(Target, Level, GL_RGBA8, W, H, Border, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
		});
		return;
	}
	Driver.glTexImage2D(Target, Level, InternalFormat, W, H, Border, Format, Type, Pixels);
}

void APIENTRY Hook_glTexSubImage2D(GLenum Target, GLint Level, GLint XO, GLint YO, GLsizei W, GLsizei H,
                                   GLenum Format, GLenum Type, const GLvoid* Pixels)
{
	NeedExtensions();
	if (g_EmuPaletted && Target == GL_TEXTURE_2D && Format == GL_COLOR_INDEX && Type == GL_UNSIGNED_BYTE)
	{
		ShareGroup::Palette* P;
		{
			InternalScope Scope;
			// No entry is created here: a texture without a table has nothing to expand through,
			// and the call goes on to the driver as it came.
			P = BoundPalette(false);
		}
		if (P)
		{
			UploadExpanded(*P, W, H, Pixels, [&](const void* Rgba)
			{
				Driver.glTexSubImage2D(Target, Level, XO, YO, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
			});
			return;
		}
	}
	Driver.glTexSubImage2D(Target, Level, XO, YO, W, H, Format, Type, Pixels);
}

void APIENTRY Hook_glDeleteTextures(GLsizei N, const GLuint* T)
{
	// The table must go with its texture, because GL may hand the same name out again and the new
	// texture would start with the old colours. Names without a table are simply not found, and a
	// negative N skips the loop and is left to the driver.
	ContextState* C = CurrentState();
	if (C && T)
		for (GLsizei i = 0; i < N; ++i)
			C->Group->Palettes.erase(T[i]);
	Driver.glDeleteTextures(N, T);
}

/*-----------------------------------------------------------------------------
	Program texts the profile rejects.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glProgramStringARB(GLenum Target, GLenum Format, GLsizei Len, const GLvoid* String)
{
	ContextState* C = CurrentState();
	if (!C)
		return;
	// Counts every load made with a context, rejected ones included, starting at 1 after
	// SetProfileState. A rejection with LoadIndex 3 can only hit the third load; LoadIndex 0
	// applies to any.
	const int LoadIndex = ++g_ProgramLoads;
	// Program text comes with a length and need not end in a zero, so exactly Len bytes are
	// copied.
	const std::string Text(String ? (const char*)String : "", String && Len > 0 ? size_t(Len) : 0);
	// The first matching rule wins and the driver is not called. The application sees the failure
	// through Hook_glGetError and the error position query.
	for (const ProgramRejection& R : s_Profile.RejectPrograms)
		if ((R.LoadIndex == 0 || R.LoadIndex == LoadIndex) && Text.find(R.Match) != std::string::npos)
		{
			C->ProgramErrorActive = true;
			C->ProgramErrorPosition = R.ErrorPosition;
			C->ProgramErrorString = R.ErrorString;
			C->PendingError = GL_INVALID_OPERATION;
			return;
		}
	// Ends the effect of an earlier rejection, so position queries go back to the driver's answer
	// for this load.
	C->ProgramErrorActive = false;
	const bool Black = (Target == GL_VERTEX_PROGRAM_ARB && (g_Broken & Broken_VP)) ||
	                   (Target == GL_FRAGMENT_PROGRAM_ARB && (g_Broken & Broken_FP));
	// The last END is the closing statement. Inserted right before it, the extra MOV runs after
	// the program's own colour writes and so overrides them. Text without END is passed on
	// unchanged.
	const size_t End = Text.rfind("END");
	if (Black && End != std::string::npos)
	{
		// Accepted, but the colour it writes is black.
		const std::string Broken = Text.substr(0, End) + "MOV result.color, { 0, 0, 0, 1 };\n" + Text.substr(End);
		Driver.glProgramStringARB(Target, Format, GLsizei(Broken.size()), Broken.data());
		return;
	}
	Driver.glProgramStringARB(Target, Format, Len, String);
}

/*-----------------------------------------------------------------------------
	Array draws the profile breaks.
-----------------------------------------------------------------------------*/

void APIENTRY Hook_glLockArraysEXT(GLint First, GLsizei Count)
{
	// The flag is recorded whether or not the lock path is broken; Hook_glDrawArrays alone decides
	// if it matters.
	if (bool* Locked = ArraysLockedFlag())
		*Locked = true;
	Driver.glLockArraysEXT(First, Count);
}
void APIENTRY Hook_glUnlockArraysEXT()
{
	if (bool* Locked = ArraysLockedFlag())
		*Locked = false;
	Driver.glUnlockArraysEXT();
}
void APIENTRY Hook_glDrawArrays(GLenum Mode, GLint First, GLsizei Count)
{
	const bool* Locked = (g_Broken & Broken_CVA) ? ArraysLockedFlag() : nullptr;
	if (Locked && *Locked && Count > 0)
	{
		// Drops the first vertex: First 0 and Count 4 become 1 and 3. The Count test above keeps
		// the reduced count from going negative.
		Driver.glDrawArrays(Mode, First + 1, Count - 1);
		return;
	}
	Driver.glDrawArrays(Mode, First, Count);
}
void APIENTRY Hook_glMultiDrawArraysEXT(GLenum Mode, const GLint* First, const GLsizei* Count, GLsizei PrimCount)
{
	// The last array of the batch goes missing, so a batch of one draws nothing.
	if ((g_Broken & Broken_MultiDraw) && PrimCount > 0)
		PrimCount--;
	Driver.glMultiDrawArraysEXT(Mode, First, Count, PrimCount);
}

}} // namespace Platform::Detail

// Returns a reference to the stored profile, not a copy: a caller that keeps it sees the new
// values after the next SetProfileState.
const Platform::DriverProfile& Platform::CurrentDriverProfile() { return Detail::s_Profile; }
