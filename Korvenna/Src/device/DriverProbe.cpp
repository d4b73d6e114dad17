/*=============================================================================
	DriverProbe.cpp: the driver checks of SetRes (CheckDriverPaths).

	A driver may offer an extension and draw it wrong. Once the settings are
	reconciled, every drawing path they enabled is drawn once into a 4 x 4
	cell at the lower left corner of the back buffer and read back; the
	pixels are compared with what the path must give, worked out here. A path
	drawn wrong loses its support flag for this context, exactly as if the
	driver lacked it, with one log line, and the rules of the settings then
	choose the fallback they have for a missing extension. Afterwards the
	back buffer is cleared and the state the checks touched is put back, so
	the rest of SetRes starts from what it would have found.

	Nothing is allocated: the textures and arrays are small and on the stack
	or constant, the GL names are given back at the end.
=============================================================================*/

#include "OpenGLRenderDevice.h"

namespace
{

enum { CELL = 4, CELL_TEXELS = CELL * CELL };

// The paths a device found drawn wrong (DriverPathsOff).
enum : DWORD
{
	PATH_Combine = 1 << 0, PATH_Combine3 = 1 << 1, PATH_Combine4 = 1 << 2, PATH_Palette = 1 << 3, PATH_S3TC = 1 << 4,
	PATH_VertexProgram = 1 << 5, PATH_FragmentProgram = 1 << 6, PATH_MultiDraw = 1 << 7, PATH_CVA = 1 << 8,
};

struct FProbeColor { BYTE R, G, B, A; };

// 4 x 4 texels with a different colour in every texel, row 0 first.
void PatternTexels(FProbeColor* Out, BYTE Alpha, INT Scale)
{
	for (INT y = 0; y < CELL; y++)
		for (INT x = 0; x < CELL; x++)
		{
			FProbeColor& C = Out[y * CELL + x];
			C.R = (BYTE)((60 + 40 * x) * Scale / 4);
			C.G = (BYTE)((60 + 40 * y) * Scale / 4);
			C.B = (BYTE)((200 - 25 * (x + y)) * Scale / 4);
			C.A = Alpha;
		}
}

BYTE Clamp255(INT V) { return (BYTE)(V < 0 ? 0 : V > 255 ? 255 : V); }
BYTE Mul255(INT A, INT B) { return (BYTE)((A * B + 127) / 255); }

// Two quads, the left and the right half of the cell, then the whole cell:
// 2D positions and colours for the array checks.
const FLOAT ProbeArrayPositions[12][2] =
{
	{ 0, 0 }, { 2, 0 }, { 2, 4 }, { 0, 4 },
	{ 2, 0 }, { 4, 0 }, { 4, 4 }, { 2, 4 },
	{ 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 },
};
const FProbeColor ArrayLeft = { 200, 60, 60, 255 }, ArrayRight = { 60, 200, 60, 255 };
const FProbeColor ProbeArrayColors[12] =
{
	ArrayLeft, ArrayLeft, ArrayLeft, ArrayLeft,
	ArrayRight, ArrayRight, ArrayRight, ArrayRight,
	ArrayLeft, ArrayLeft, ArrayLeft, ArrayLeft,
};

} // namespace

/*-----------------------------------------------------------------------------
	The cell: drawing and reading back.
-----------------------------------------------------------------------------*/

// A quad over the whole cell; texture coordinates 0 to 1 on unit 0 and, for
// Units above 1, on unit 1 as well.
void UOpenGLRenderDevice::DrawProbeQuad(INT Units)
{
	static const FLOAT Corner[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	glBegin(GL_TRIANGLE_FAN);
	for (INT i = 0; i < 4; i++)
	{
		glTexCoord2f(Corner[i][0], Corner[i][1]);
		for (INT Unit = 1; Unit < Units; Unit++)
			glMultiTexCoord2fARB(GL_TEXTURE0_ARB + Unit, Corner[i][0], Corner[i][1]);
		glVertex2f(Corner[i][0] * CELL, Corner[i][1] * CELL);
	}
	glEnd();
}

void UOpenGLRenderDevice::ClearProbeCell()
{
	glClear(GL_COLOR_BUFFER_BIT);
}

// Reads the cell back and compares red, green and blue with Expected (row
// 0 at the bottom, as drawn). A difference beyond the tolerance of the
// colour buffer is logged with the path's name and counts as broken.
UBOOL UOpenGLRenderDevice::ProbeCellMatches(const TCHAR* Path, const void* ExpectedTexels)
{
	FProbeColor Got[CELL_TEXELS];
	glReadPixels(0, 0, CELL, CELL, GL_RGBA, GL_UNSIGNED_BYTE, Got);
	ClearProbeCell();
	const FProbeColor* Expected = (const FProbeColor*)ExpectedTexels;
	for (INT i = 0; i < CELL_TEXELS; i++)
	{
		const FProbeColor& E = Expected[i];
		const FProbeColor& G = Got[i];
		if (Abs((INT)G.R - E.R) > ProbeTolerance || Abs((INT)G.G - E.G) > ProbeTolerance || Abs((INT)G.B - E.B) > ProbeTolerance)
		{
			GLog->Logf(NAME_Init, TEXT("Driver check: %s draws wrong (pixel %i,%i came back %i %i %i, expected %i %i %i): switched off"),
				Path, i % CELL, i / CELL, G.R, G.G, G.B, E.R, E.G, E.B);
			return 0;
		}
	}
	return 1;
}

void UOpenGLRenderDevice::UploadProbeTexture(GLuint Name, const void* Texels)
{
	glBindTexture(GL_TEXTURE_2D, Name);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, CELL, CELL, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Unit 0 with a plain environment of its own; the unit records start over.
void UOpenGLRenderDevice::SetProbeUnit0Env(GLint Mode)
{
	if (SUPPORTS_GL_ARB_multitexture)
		SendActiveUnit(0);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, Mode);
	for (INT i = 0; i < KV_MAX_TEX_UNITS; i++)
		TexUnitModes[i] = 0;
	ForgetUnitEnv();
}

/*-----------------------------------------------------------------------------
	The checks, one per path.
-----------------------------------------------------------------------------*/

// A unit mode of SetTexEnv over a known previous stage. With two units the
// mode runs on unit 1 over unit 0's texture; with one, on unit 0 over the
// primary colour. Returns whether the pixels were right.
UBOOL UOpenGLRenderDevice::ProbeUnitMode(const TCHAR* Path, DWORD Mode, GLuint* Names)
{
	const UBOOL TwoUnits = SUPPORTS_GL_ARB_multitexture && TMUnits >= 2;
	const INT Unit = TwoUnits ? 1 : 0;

	// The previous stage and the texture of the unit under test.
	const FProbeColor Prim = { 204, 153, 102, (BYTE)(TwoUnits ? 255 : 64) };
	const FProbeColor Solid = { 128, 128, 128, 64 };
	FProbeColor Under[CELL_TEXELS], SolidTexels[CELL_TEXELS];
	const UBOOL Premultiplied = (Mode & PF_Highlighted) && !(Mode & (PF_Modulated | TEXENV_Interpolate));
	PatternTexels(Under, Premultiplied ? 128 : 255, Premultiplied ? 2 : 4);
	for (INT i = 0; i < CELL_TEXELS; i++)
		SolidTexels[i] = Solid;
	const FProbeColor Prev = TwoUnits ? Solid : Prim;

	FProbeColor Expected[CELL_TEXELS];
	for (INT i = 0; i < CELL_TEXELS; i++)
	{
		const FProbeColor& T = Under[i];
		FProbeColor& E = Expected[i];
		if (Mode & PF_Modulated)
		{
			E.R = Clamp255(2 * Mul255(T.R, Prev.R));
			E.G = Clamp255(2 * Mul255(T.G, Prev.G));
			E.B = Clamp255(2 * Mul255(T.B, Prev.B));
		}
		else if (Mode & TEXENV_Interpolate)
		{
			E.R = Clamp255(Mul255(T.R, Prev.A) + Mul255(Prim.R, 255 - Prev.A));
			E.G = Clamp255(Mul255(T.G, Prev.A) + Mul255(Prim.G, 255 - Prev.A));
			E.B = Clamp255(Mul255(T.B, Prev.A) + Mul255(Prim.B, 255 - Prev.A));
		}
		else
		{
			E.R = Clamp255(Mul255(Prev.R, 255 - T.A) + T.R);
			E.G = Clamp255(Mul255(Prev.G, 255 - T.A) + T.G);
			E.B = Clamp255(Mul255(Prev.B, 255 - T.A) + T.B);
		}
		E.A = 255;
	}

	if (TwoUnits)
	{
		SetProbeUnit0Env(GL_REPLACE);
		glEnable(GL_TEXTURE_2D);
		UploadProbeTexture(Names[0], SolidTexels);
		SendActiveUnit(1);
		glEnable(GL_TEXTURE_2D);
	}
	else
	{
		SetProbeUnit0Env(GL_MODULATE);
		glEnable(GL_TEXTURE_2D);
	}
	UploadProbeTexture(Names[1], Under);
	SetTexEnv(Unit, Mode);
	glColor4ub(Prim.R, Prim.G, Prim.B, Prim.A);
	DrawProbeQuad(TwoUnits ? 2 : 1);

	if (TwoUnits)
	{
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		glDisable(GL_TEXTURE_2D);
		SendActiveUnit(0);
	}
	SetProbeUnit0Env(GL_MODULATE);
	return ProbeCellMatches(Path, Expected);
}

// The two modes of the combiner itself. With two units in one draw (a
// shader fewer for the driver to build): interpolation on unit 0, the
// doubled modulation of its result on unit 1.
UBOOL UOpenGLRenderDevice::ProbeCombine(GLuint* Names)
{
	const TCHAR* Path = TEXT("GL_EXT_texture_env_combine");
	if (!SUPPORTS_GL_ARB_multitexture || TMUnits < 2)
		return ProbeUnitMode(Path, PF_Modulated | PF_RenderFog, Names) && ProbeUnitMode(Path, TEXENV_Interpolate, Names);

	const FProbeColor Prim = { 204, 153, 102, 64 };
	FProbeColor First[CELL_TEXELS], Second[CELL_TEXELS], Expected[CELL_TEXELS];
	PatternTexels(First, 255, 4);
	PatternTexels(Second, 255, 2);
	for (INT i = 0; i < CELL_TEXELS; i++)
	{
		// Reversed, so each unit has its own colours.
		const FProbeColor& T0 = First[CELL_TEXELS - 1 - i];
		const FProbeColor& T1 = Second[i];
		const INT U0[3] =
		{
			Mul255(T0.R, Prim.A) + Mul255(Prim.R, 255 - Prim.A),
			Mul255(T0.G, Prim.A) + Mul255(Prim.G, 255 - Prim.A),
			Mul255(T0.B, Prim.A) + Mul255(Prim.B, 255 - Prim.A),
		};
		Expected[i].R = Clamp255(2 * Mul255(T1.R, U0[0]));
		Expected[i].G = Clamp255(2 * Mul255(T1.G, U0[1]));
		Expected[i].B = Clamp255(2 * Mul255(T1.B, U0[2]));
		Expected[i].A = 255;
	}
	FProbeColor Reversed[CELL_TEXELS];
	for (INT i = 0; i < CELL_TEXELS; i++)
		Reversed[i] = First[CELL_TEXELS - 1 - i];

	SetProbeUnit0Env(GL_MODULATE);
	glEnable(GL_TEXTURE_2D);
	UploadProbeTexture(Names[0], Reversed);
	SetTexEnv(0, TEXENV_Interpolate);
	SendActiveUnit(1);
	glEnable(GL_TEXTURE_2D);
	UploadProbeTexture(Names[1], Second);
	SetTexEnv(1, PF_Modulated | PF_RenderFog);
	glColor4ub(Prim.R, Prim.G, Prim.B, Prim.A);
	DrawProbeQuad(2);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glDisable(GL_TEXTURE_2D);
	SendActiveUnit(0);
	SetProbeUnit0Env(GL_MODULATE);
	return ProbeCellMatches(Path, Expected);
}

UBOOL UOpenGLRenderDevice::ProbePalette(GLuint Name)
{
	BYTE Palette[256 * 4];
	for (INT i = 0; i < 256; i++)
	{
		Palette[i * 4 + 0] = (BYTE)((i & 3) * 80 + 10);
		Palette[i * 4 + 1] = (BYTE)(((i >> 2) & 3) * 80 + 10);
		Palette[i * 4 + 2] = (BYTE)((i * 53) & 255);
		Palette[i * 4 + 3] = 255;
	}
	BYTE Indices[CELL_TEXELS];
	FProbeColor Expected[CELL_TEXELS];
	for (INT i = 0; i < CELL_TEXELS; i++)
	{
		Indices[i] = (BYTE)(i * 5 + 1);
		Expected[i] = *(const FProbeColor*)&Palette[Indices[i] * 4];
	}
	SetProbeUnit0Env(GL_REPLACE);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, Name);
	glColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, Palette);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, CELL, CELL, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, Indices);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	DrawProbeQuad(1);
	SetProbeUnit0Env(GL_MODULATE);
	return ProbeCellMatches(TEXT("GL_EXT_paletted_texture"), Expected);
}

// One DXT1 block: red and blue end points, every texel index different
// along the diagonals; sent as opaque and masked DXT1 and, when the
// device converts to it, as DXT3. With units enough the kinds are drawn
// at once, each modulating the one before (a shader fewer for each).
UBOOL UOpenGLRenderDevice::ProbeCompression(GLuint* Names)
{
	BYTE Block[16];
	for (INT i = 0; i < 8; i++)
		Block[i] = 0xFF;                            // DXT3: explicit alpha 15
	BYTE* Dxt1 = Block + 8;
	Dxt1[0] = 0x00; Dxt1[1] = 0xF8;                 // colour 0: red (5:6:5)
	Dxt1[2] = 0x1F; Dxt1[3] = 0x00;                 // colour 1: blue
	DWORD IndexWord = 0;
	INT Indices[CELL_TEXELS];
	static const FProbeColor Decoded[4] = { { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, { 170, 0, 85, 255 }, { 85, 0, 170, 255 } };
	for (INT y = 0; y < CELL; y++)
		for (INT x = 0; x < CELL; x++)
		{
			const INT Index = (x + 3 * y) & 3;
			IndexWord |= (DWORD)Index << (2 * (y * CELL + x));
			Indices[y * CELL + x] = Index;
		}
	for (INT i = 0; i < 4; i++)
		Dxt1[4 + i] = (BYTE)(IndexWord >> (8 * i));

	struct FKind { GLenum Format; const BYTE* Data; GLsizei Size; };
	const FKind All[3] =
	{
		{ GL_COMPRESSED_RGB_S3TC_DXT1_EXT, Dxt1, 8 },
		{ GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, Dxt1, 8 },
		{ GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, Block, 16 },
	};
	const UBOOL Wanted[3] = { 1, !NoMaskedS3TC, TexDXT1ToDXT3 };
	FKind Kinds[3];
	INT NumKinds = 0;
	for (INT i = 0; i < 3; i++)
		if (Wanted[i])
			Kinds[NumKinds++] = All[i];
	const INT PerDraw = (SUPPORTS_GL_ARB_multitexture && TMUnits >= NumKinds) ? NumKinds : 1;

	UBOOL Ok = 1;
	for (INT First = 0; First < NumKinds && Ok; First += PerDraw)
	{
		const INT Units = Min(PerDraw, NumKinds - First);
		FProbeColor Expected[CELL_TEXELS];
		for (INT i = 0; i < CELL_TEXELS; i++)
		{
			const FProbeColor& D = Decoded[Indices[i]];
			INT C[3] = { D.R, D.G, D.B };
			for (INT u = 1; u < Units; u++)
			{
				C[0] = Mul255(C[0], D.R);
				C[1] = Mul255(C[1], D.G);
				C[2] = Mul255(C[2], D.B);
			}
			Expected[i].R = (BYTE)C[0];
			Expected[i].G = (BYTE)C[1];
			Expected[i].B = (BYTE)C[2];
			Expected[i].A = 255;
		}
		for (INT u = Units - 1; u >= 0; u--)
		{
			const FKind& Kind = Kinds[First + u];
			if (SUPPORTS_GL_ARB_multitexture)
				SendActiveUnit(u);
			glEnable(GL_TEXTURE_2D);
			glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, u ? GL_MODULATE : GL_REPLACE);
			glBindTexture(GL_TEXTURE_2D, Names[u]);
			glCompressedTexImage2DARB(GL_TEXTURE_2D, 0, Kind.Format, CELL, CELL, 0, Kind.Size, Kind.Data);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		}
		DrawProbeQuad(Units);
		for (INT u = Units - 1; u > 0; u--)
		{
			SendActiveUnit(u);
			glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
			glDisable(GL_TEXTURE_2D);
		}
		SetProbeUnit0Env(GL_MODULATE);
		Ok = ProbeCellMatches(TEXT("GL_EXT_texture_compression_s3tc"), Expected);
	}
	return Ok;
}

// The single-texture surface program: map coordinates from the position,
// the pan and scale of unit 0, the colour passed through.
UBOOL UOpenGLRenderDevice::ProbeVertexProgram(GLuint Name)
{
	FProbeColor Texels[CELL_TEXELS];
	PatternTexels(Texels, 255, 4);
	SetProbeUnit0Env(GL_MODULATE);
	glEnable(GL_TEXTURE_2D);
	UploadProbeTexture(Name, Texels);
	glEnable(GL_VERTEX_PROGRAM_ARB);
	glBindProgramARB(GL_VERTEX_PROGRAM_ARB, VertexProgramNames[VP_Single]);
	glVertexAttrib4fARB(6, 1.0f, 0.0f, 0.0f, 0.0f);
	glVertexAttrib4fARB(7, 0.0f, 1.0f, 0.0f, 0.0f);
	glVertexAttrib4fARB(8, 0.0f, 0.0f, 1.0f / CELL, 1.0f / CELL);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	glBegin(GL_TRIANGLE_FAN);
	glVertex2f(0, 0);
	glVertex2f(CELL, 0);
	glVertex2f(CELL, CELL);
	glVertex2f(0, CELL);
	glEnd();
	glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
	glDisable(GL_VERTEX_PROGRAM_ARB);
	for (INT i = 6; i <= 8; i++)
		glVertexAttrib4fARB(i, 0.0f, 0.0f, 0.0f, 1.0f);
	return ProbeCellMatches(TEXT("GL_ARB_vertex_program"), Texels);
}

// The detail program halfway through its fade: half the primary colour,
// half the texture.
UBOOL UOpenGLRenderDevice::ProbeFragmentProgram(GLuint Name)
{
	FProbeColor Texels[CELL_TEXELS], Expected[CELL_TEXELS];
	PatternTexels(Texels, 255, 4);
	const FProbeColor Prim = { 200, 100, 40, 255 };
	// The fade of the texts: depth times 1/380, so 190 is one half.
	const UBOOL Fade = SUPPORTS_GL_ARB_multitexture && TMUnits >= 2;
	for (INT i = 0; i < CELL_TEXELS; i++)
	{
		const FProbeColor& T = Texels[i];
		Expected[i].R = Fade ? (BYTE)((Prim.R + T.R + 1) / 2) : T.R;
		Expected[i].G = Fade ? (BYTE)((Prim.G + T.G + 1) / 2) : T.G;
		Expected[i].B = Fade ? (BYTE)((Prim.B + T.B + 1) / 2) : T.B;
		Expected[i].A = 255;
	}
	SetProbeUnit0Env(GL_MODULATE);
	glEnable(GL_TEXTURE_2D);
	UploadProbeTexture(Name, Texels);
	glEnable(GL_FRAGMENT_PROGRAM_ARB);
	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, FragmentProgramNames[FP_Detail]);
	if (Fade)
		glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 0.0f, 0.0f, 190.0f, 1.0f);
	glColor4ub(Prim.R, Prim.G, Prim.B, Prim.A);
	DrawProbeQuad(1);
	if (Fade)
		glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 0.0f, 0.0f, 0.0f, 1.0f);
	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	return ProbeCellMatches(TEXT("GL_ARB_fragment_program"), Expected);
}

// Untextured fans from client arrays: the two halves with one multi-draw
// call, or the whole cell between a lock and an unlock.
UBOOL UOpenGLRenderDevice::ProbeArrays(UBOOL Multi)
{
	FProbeColor Expected[CELL_TEXELS];
	for (INT i = 0; i < CELL_TEXELS; i++)
		Expected[i] = (Multi && i % CELL >= CELL / 2) ? ArrayRight : ArrayLeft;
	if (SUPPORTS_GL_ARB_multitexture)
		SendActiveUnit(0);
	glDisable(GL_TEXTURE_2D);
	glVertexPointer(2, GL_FLOAT, 0, ProbeArrayPositions);
	glColorPointer(4, GL_UNSIGNED_BYTE, 0, ProbeArrayColors);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	if (Multi)
	{
		static const GLint First[2] = { 0, 4 };
		static const GLsizei Count[2] = { 4, 4 };
		glMultiDrawArraysEXT(GL_TRIANGLE_FAN, First, Count, 2);
	}
	else
	{
		glLockArraysEXT(0, 12);
		glDrawArrays(GL_TRIANGLE_FAN, 8, 4);
		glUnlockArraysEXT();
	}
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glEnable(GL_TEXTURE_2D);
	return ProbeCellMatches(Multi ? TEXT("GL_EXT_multi_draw_arrays") : TEXT("GL_EXT_compiled_vertex_array"), Expected);
}

/*-----------------------------------------------------------------------------
	The hook of SetRes.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::CheckDriverPathsAtSetRes()
{
	guard(UOpenGLRenderDevice::CheckDriverPathsAtSetRes);

	DriverPathsSwitchedOff = 0;
	if (!CheckDriverPaths)
		return;

	// The cell needs a back buffer and textures of at least its size.
	GLint Box[4] = { 0, 0, 0, 0 }, MaxSize = 0;
	glGetIntegerv(GL_VIEWPORT, Box);
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
	if (Box[2] < CELL || Box[3] < CELL || MaxSize < CELL)
		return;

	// What a channel of this colour buffer can be off by: the step of its
	// fewest bits, twice, and the rounding of the combiners.
	GLint Bits[3] = { 8, 8, 8 };
	glGetIntegerv(GL_RED_BITS, &Bits[0]);
	glGetIntegerv(GL_GREEN_BITS, &Bits[1]);
	glGetIntegerv(GL_BLUE_BITS, &Bits[2]);
	const GLint Fewest = Min(Bits[0], Min(Bits[1], Bits[2]));
	ProbeTolerance = 2 * (256 >> Clamp(Fewest, 1, 8)) + 4;

	// The state the checks change that the rest of SetRes does not set.
	GLint Scissor[4] = { 0, 0, 0, 0 };
	GLfloat ClearColor[4] = { 0, 0, 0, 0 };
	glGetIntegerv(GL_SCISSOR_BOX, Scissor);
	glGetFloatv(GL_COLOR_CLEAR_VALUE, ClearColor);

	glViewport(0, 0, CELL, CELL);
	glScissor(0, 0, CELL, CELL);
	glEnable(GL_SCISSOR_TEST);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_DITHER);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glOrtho(0, CELL, 0, CELL, -1, 1);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glClearColor(0, 0, 0, 0);
	ClearProbeCell();

	GLuint Names[3] = { 0, 0, 0 };
	glGenTextures(3, Names);

	// Texture-unit modes: the combine forms in use.
	if (SUPPORTS_GL_EXT_texture_env_combine)
	{
		if (!ProbeCombine(Names))
		{
			// The others are forms of the same combiner.
			SUPPORTS_GL_EXT_texture_env_combine = 0;
			SUPPORTS_GL_ARB_texture_env_combine = 0;
			SUPPORTS_GL_ATI_texture_env_combine3 = 0;
			SUPPORTS_GL_NV_texture_env_combine4 = 0;
			DriverPathsOff |= PATH_Combine;
			DriverPathsSwitchedOff++;
		}
	}
	if (SinglePassFog && SUPPORTS_GL_EXT_texture_env_combine && SUPPORTS_GL_ATI_texture_env_combine3 &&
	    !ProbeUnitMode(TEXT("GL_ATI_texture_env_combine3"), PF_Highlighted, Names))
	{
		SUPPORTS_GL_ATI_texture_env_combine3 = 0;
		DriverPathsOff |= PATH_Combine3;
		DriverPathsSwitchedOff++;
	}
	// Without the ATI form the same mode is built on the NV one.
	if (SinglePassFog && SUPPORTS_GL_EXT_texture_env_combine && !SUPPORTS_GL_ATI_texture_env_combine3 &&
	    SUPPORTS_GL_NV_texture_env_combine4 && !ProbeUnitMode(TEXT("GL_NV_texture_env_combine4"), PF_Highlighted, Names))
	{
		SUPPORTS_GL_NV_texture_env_combine4 = 0;
		DriverPathsOff |= PATH_Combine4;
		DriverPathsSwitchedOff++;
	}

	// Upload types.
	if (UsePalette && SUPPORTS_GL_EXT_paletted_texture && !ProbePalette(Names[0]))
	{
		SUPPORTS_GL_EXT_paletted_texture = 0;
		DriverPathsOff |= PATH_Palette;
		DriverPathsSwitchedOff++;
	}
	if (TextureCompressionSupported && !ProbeCompression(Names))
	{
		SUPPORTS_GL_EXT_texture_compression_s3tc = 0;
		TextureCompressionSupported = 0;
		// Only compression took UseTNT away.
		UseTNT = UseTNTAsConfigured;
		DriverPathsOff |= PATH_S3TC;
		DriverPathsSwitchedOff++;
	}

	// Programs, as loaded for this context.
	if (EffectiveUseVertexProgram && VertexProgramsAllocated && !ProbeVertexProgram(Names[0]))
	{
		SUPPORTS_GL_ARB_vertex_program = 0;
		SUPPORTS_GL_ARB_fragment_program = 0;
		DriverPathsOff |= PATH_VertexProgram;
		DriverPathsSwitchedOff++;
	}
	if (EffectiveUseFragmentProgram && FragmentProgramsAllocated && SUPPORTS_GL_ARB_fragment_program &&
	    !ProbeFragmentProgram(Names[1]))
	{
		SUPPORTS_GL_ARB_fragment_program = 0;
		DriverPathsOff |= PATH_FragmentProgram;
		DriverPathsSwitchedOff++;
	}

	// Array draws.
	if (UseMultiDrawArrays && SUPPORTS_GL_EXT_multi_draw_arrays && !ProbeArrays(1))
	{
		SUPPORTS_GL_EXT_multi_draw_arrays = 0;
		DriverPathsOff |= PATH_MultiDraw;
		DriverPathsSwitchedOff++;
	}
	if (UseCVA && SUPPORTS_GL_EXT_compiled_vertex_array && !ProbeArrays(0))
	{
		SUPPORTS_GL_EXT_compiled_vertex_array = 0;
		DriverPathsOff |= PATH_CVA;
		DriverPathsSwitchedOff++;
	}

	// Put back what the checks changed; nothing of them stays on screen.
	glDeleteTextures(3, Names);
	if (SUPPORTS_GL_ARB_multitexture)
		SendActiveUnit(0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	ForgetColor();
	glTexCoord2f(0.0f, 0.0f);
	for (INT Unit = 1; Unit < TMUnits && SUPPORTS_GL_ARB_multitexture; Unit++)
		glMultiTexCoord2fARB(GL_TEXTURE0_ARB + Unit, 0.0f, 0.0f);
	glDisable(GL_SCISSOR_TEST);
	glScissor(Scissor[0], Scissor[1], Scissor[2], Scissor[3]);
	glClear(GL_COLOR_BUFFER_BIT);
	glClearColor(ClearColor[0], ClearColor[1], ClearColor[2], ClearColor[3]);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glViewport(Box[0], Box[1], Box[2], Box[3]);

	// The rules take what is left as they would on a driver without it.
	if (DriverPathsSwitchedOff)
	{
		ApplyCapabilityLimits();
		ApplyUnitLimits();
		if (!EffectiveUseVertexProgram && VertexProgramsAllocated)
			ShutdownVertexPrograms();
		if (!EffectiveUseFragmentProgram && FragmentProgramsAllocated)
			ShutdownFragmentPrograms();
	}
	DEBUGLINE(TEXT("Driver checks: ") << (INT)DriverPathsSwitchedOff << TEXT(" path(s) switched off"));

	unguard;
}

// The support flags are the module's, and another device's SetRes finds
// them again for its own context: the rules of this device take back what
// its own checks found, before each use.
void UOpenGLRenderDevice::ReapplyDriverChecks()
{
	if (!DriverPathsOff)
		return;
	if (DriverPathsOff & PATH_Combine)
	{
		SUPPORTS_GL_EXT_texture_env_combine = 0;
		SUPPORTS_GL_ARB_texture_env_combine = 0;
		SUPPORTS_GL_ATI_texture_env_combine3 = 0;
		SUPPORTS_GL_NV_texture_env_combine4 = 0;
	}
	if (DriverPathsOff & PATH_Combine3)
		SUPPORTS_GL_ATI_texture_env_combine3 = 0;
	if (DriverPathsOff & PATH_Combine4)
		SUPPORTS_GL_NV_texture_env_combine4 = 0;
	if (DriverPathsOff & PATH_Palette)
		SUPPORTS_GL_EXT_paletted_texture = 0;
	if (DriverPathsOff & PATH_S3TC)
		SUPPORTS_GL_EXT_texture_compression_s3tc = 0;
	if (DriverPathsOff & PATH_VertexProgram)
		SUPPORTS_GL_ARB_vertex_program = 0;
	if (DriverPathsOff & (PATH_VertexProgram | PATH_FragmentProgram))
		SUPPORTS_GL_ARB_fragment_program = 0;
	if (DriverPathsOff & PATH_MultiDraw)
		SUPPORTS_GL_EXT_multi_draw_arrays = 0;
	if (DriverPathsOff & PATH_CVA)
		SUPPORTS_GL_EXT_compiled_vertex_array = 0;
}
