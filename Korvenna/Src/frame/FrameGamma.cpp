/*=============================================================================
	FrameGamma.cpp: brightness for displays whose gamma ramp cannot be set.
	With FrameGammaFallback on and the ramp refused, the finished frame is
	copied into a texture through the ramp's curve and drawn back over
	itself just before the swap: through a fragment program where the
	driver has one, otherwise through the GL 1.x pixel maps, which apply
	the curve while the frame is copied. Screenshots then read the frame
	as shown.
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

void UOpenGLRenderDevice::CreateFrameGammaObjects(INT Width, INT Height)
{
	guard(UOpenGLRenderDevice::CreateFrameGammaObjects);

	const INT TexW = PowerOfTwoAtLeast(Width), TexH = PowerOfTwoAtLeast(Height);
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

	// The program needs a second unit for its table.
	if (!FrameGammaProgramTried)
	{
		FrameGammaProgramTried = 1;
		if (SUPPORTS_GL_ARB_fragment_program && SUPPORTS_GL_ARB_multitexture)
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
			FrameGammaLookupStale = 1;
		}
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

	glBindTexture(GL_TEXTURE_2D, FrameGammaTexture);
	if (FrameGammaProgram)
	{
		glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, W, H);
		glActiveTextureARB(GL_TEXTURE1_ARB);
		glBindTexture(GL_TEXTURE_2D, FrameGammaLookupTexture);
		// The curve changes only in SetGamma: sent again only then.
		if (FrameGammaLookupStale)
		{
			BYTE Texels[768];
			for (INT i = 0; i < 256; i++)
			{
				Texels[i * 3 + 0] = FrameGammaTable[i];
				Texels[i * 3 + 1] = FrameGammaTable[256 + i];
				Texels[i * 3 + 2] = FrameGammaTable[512 + i];
			}
			glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_BYTE, Texels);
			FrameGammaLookupStale = 0;
		}
		glActiveTextureARB(GL_TEXTURE0_ARB);
		glEnable(GL_FRAGMENT_PROGRAM_ARB);
		glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, FrameGammaProgram);
	}
	else
	{
		// The pixel maps apply the curve while the frame is copied.
		GLfloat Maps[3][256];
		for (INT c = 0; c < 3; c++)
			for (INT i = 0; i < 256; i++)
				Maps[c][i] = FrameGammaTable[c * 256 + i] * (1.0f / 255.0f);
		glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 256, Maps[0]);
		glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 256, Maps[1]);
		glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 256, Maps[2]);
		glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
		glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, W, H);
		glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
		glEnable(GL_TEXTURE_2D);
	}

	// One quad over the whole window, nothing but the copy.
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

	const FLOAT S = (FLOAT)W / FrameGammaTextureSize[0], T = (FLOAT)H / FrameGammaTextureSize[1];
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f); glVertex2f(0.0f, 0.0f);
	glTexCoord2f(S, 0.0f);    glVertex2f((FLOAT)W, 0.0f);
	glTexCoord2f(S, T);       glVertex2f((FLOAT)W, (FLOAT)H);
	glTexCoord2f(0.0f, T);    glVertex2f(0.0f, (FLOAT)H);
	glEnd();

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
