/*=============================================================================
	FrameGamma.cpp: brightness for displays whose gamma ramp cannot be set.
	With FrameGammaFallback on and the ramp refused, the finished frame is
	copied into a texture through the ramp's curve and drawn back over
	itself just before the swap, in tiles within the driver's texture
	limit: through a fragment program where the driver has one (and room
	for its 256-entry table), otherwise through the GL 1.x pixel maps,
	which apply the curve while the frame is copied. Screenshots then read
	the frame as shown.
=============================================================================*/

#include "OpenGLRenderDevice.h"

// Looks up each channel of the frame copy in the 256 x 1 table: the texel
// centre of entry v is (v * 255 + 0.5) / 256.
static const ANSICHAR FrameGammaProgramText[] =
	"!!ARBfp1.0\n"
	"TEMP c, r, o;\n"
	"TEX c, fragment.texcoord[0], texture[0], 2D;\n"
	"MAD c, c, 0.99609375, 0.001953125;\n"
	"TEX r, c.xxxx, texture[1], 2D;\n"
	"MOV o.x, r.x;\n"
	"TEX r, c.yyyy, texture[1], 2D;\n"
	"MOV o.y, r.y;\n"
	"TEX r, c.zzzz, texture[1], 2D;\n"
	"MOV o.z, r.z;\n"
	"MOV o.w, 1.0;\n"
	"MOV result.color, o;\n"
	"END\n";

static INT PowerOfTwoAtLeast(INT N)
{
	INT P = 1;
	while (P < N)
		P <<= 1;
	return P;
}

// The largest power of two within the driver's texture limit; the frame is
// copied and drawn back in tiles of at most that size.
static INT PowerOfTwoWithin(INT Limit)
{
	INT P = 1;
	while (P <= Limit / 2)
		P <<= 1;
	return P;
}

void UOpenGLRenderDevice::CreateFrameGammaObjects(INT Width, INT Height)
{
	guard(UOpenGLRenderDevice::CreateFrameGammaObjects);

	if (!FrameGammaSizeLimit)
	{
		GLint Limit = 64;
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &Limit);
		FrameGammaSizeLimit = PowerOfTwoWithin(Limit > 0 ? Limit : 1);
	}
	const INT TexW = Min(PowerOfTwoAtLeast(Width), FrameGammaSizeLimit);
	const INT TexH = Min(PowerOfTwoAtLeast(Height), FrameGammaSizeLimit);
	if (!FrameGammaTexture)
		glGenTextures(1, &FrameGammaTexture);
	if (FrameGammaTextureSize[0] != TexW || FrameGammaTextureSize[1] != TexH)
	{
		glBindTexture(GL_TEXTURE_2D, FrameGammaTexture);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, TexW, TexH, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
		FrameGammaTextureSize[0] = TexW;
		FrameGammaTextureSize[1] = TexH;
	}

	// The program needs a second unit and a 256 x 1 texture for its table;
	// a driver without either uses the pixel maps.
	if (!FrameGammaProgramTried)
	{
		FrameGammaProgramTried = 1;
		if (SUPPORTS_GL_ARB_fragment_program && SUPPORTS_GL_ARB_multitexture && FrameGammaSizeLimit >= 256)
		{
			GLuint Name = 0;
			glGenProgramsARB(1, &Name);
			const FProgramText Text = { FrameGammaProgramText, (INT)sizeof(FrameGammaProgramText) - 1, TEXT("Frame gamma") };
			if (LoadFragmentProgram(Name, Text))
				FrameGammaProgram = Name;
			else
			{
				GLog->Logf(TEXT("Frame gamma program rejected: using the pixel maps"));
				glDeleteProgramsARB(1, &Name);
			}
			glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, BoundFragmentProgram);
		}
		if (FrameGammaProgram)
		{
			glGenTextures(1, &FrameGammaLookupTexture);
			glBindTexture(GL_TEXTURE_2D, FrameGammaLookupTexture);
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
		}
		// Neither the lookup texture nor the pixel maps of this context hold the curve yet.
		FrameGammaLookupStale = 1;
	}

	unguard;
}

void UOpenGLRenderDevice::DeleteFrameGammaObjects()
{
	if (FrameGammaTexture)
		glDeleteTextures(1, &FrameGammaTexture);
	if (FrameGammaLookupTexture)
		glDeleteTextures(1, &FrameGammaLookupTexture);
	if (FrameGammaProgram)
		glDeleteProgramsARB(1, &FrameGammaProgram);
	FrameGammaTexture = FrameGammaLookupTexture = FrameGammaProgram = 0;
	FrameGammaTextureSize[0] = FrameGammaTextureSize[1] = 0;
	FrameGammaSizeLimit = 0;
	FrameGammaProgramTried = 0;
}

// Runs in Unlock after the base state is back. Every GL state it touches
// is pushed and popped, so the device's recorded state stays true.
void UOpenGLRenderDevice::ApplyFrameGamma()
{
	guard(UOpenGLRenderDevice::ApplyFrameGamma);

	const INT W = Viewport->SizeX, H = Viewport->SizeY;
	if (W <= 0 || H <= 0)
		return;

	glPushAttrib(GL_ALL_ATTRIB_BITS);
	// Built with the frame's texture state still saved: the pop restores the bindings.
	CreateFrameGammaObjects(W, H);

	// The curve changes only in SetGamma: the table is sent again only then.
	const UBOOL SendCurve = FrameGammaLookupStale;
	FrameGammaLookupStale = 0;
	if (FrameGammaProgram)
	{
		SendActiveUnit(1);
		glBindTexture(GL_TEXTURE_2D, FrameGammaLookupTexture);
		if (SendCurve)
		{
			BYTE Texels[768];
			for (INT i = 0; i < 256; i++)
			{
				Texels[i * 3 + 0] = FrameGammaTable[i];
				Texels[i * 3 + 1] = FrameGammaTable[256 + i];
				Texels[i * 3 + 2] = FrameGammaTable[512 + i];
			}
			glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_BYTE, Texels);
		}
		SendActiveUnit(0);
		glEnable(GL_FRAGMENT_PROGRAM_ARB);
		glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, FrameGammaProgram);
	}
	else
	{
		// The pixel maps apply the curve while the frame is copied. They
		// are context state that no attribute push saves: they stay sent.
		if (SendCurve)
		{
			GLfloat Maps[3][256];
			for (INT c = 0; c < 3; c++)
				for (INT i = 0; i < 256; i++)
					Maps[c][i] = FrameGammaTable[c * 256 + i] * (1.0f / 255.0f);
			glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 256, Maps[0]);
			glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 256, Maps[1]);
			glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 256, Maps[2]);
		}
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
		glEnable(GL_TEXTURE_2D);
	}
	glBindTexture(GL_TEXTURE_2D, FrameGammaTexture);

	// Quads over the window, nothing but the copy.
	glDisable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_FOG);
	glDisable(GL_CULL_FACE);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_POLYGON_OFFSET_FILL);
	glDisable(GL_LIGHTING);
	for (INT i = 0; i < 4; i++)
		glDisable(GL_CLIP_PLANE0 + i);
	glDepthMask(GL_FALSE);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glViewport(0, 0, W, H);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glOrtho(0.0, W, 0.0, H, -1.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

	// Tile by tile, each within the texture limit: a tile is copied before
	// it is drawn over, and no tile's drawing reaches another's source.
	const INT TexW = FrameGammaTextureSize[0], TexH = FrameGammaTextureSize[1];
	if (!FrameGammaProgram)
		glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
	for (INT Y = 0; Y < H; Y += TexH)
		for (INT X = 0; X < W; X += TexW)
		{
			const INT TileW = Min(TexW, W - X), TileH = Min(TexH, H - Y);
			glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, X, Y, TileW, TileH);
			const FLOAT S = (FLOAT)TileW / TexW, T = (FLOAT)TileH / TexH;
			const FLOAT X0 = (FLOAT)X, Y0 = (FLOAT)Y, X1 = (FLOAT)(X + TileW), Y1 = (FLOAT)(Y + TileH);
			glBegin(GL_QUADS);
			glTexCoord2f(0.0f, 0.0f); glVertex2f(X0, Y0);
			glTexCoord2f(S, 0.0f);    glVertex2f(X1, Y0);
			glTexCoord2f(S, T);       glVertex2f(X1, Y1);
			glTexCoord2f(0.0f, T);    glVertex2f(X0, Y1);
			glEnd();
		}
	if (!FrameGammaProgram)
		glPixelTransferi(GL_MAP_COLOR, GL_FALSE);

	glPopMatrix();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	if (FrameGammaProgram)
		glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, BoundFragmentProgram);
	glPopAttrib();
	ForgetColor();
	ForgetUnitEnv();

	unguard;
}
