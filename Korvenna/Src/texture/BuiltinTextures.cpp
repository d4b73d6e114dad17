/*=============================================================================
	BuiltinTextures.cpp: the device's two textures of its own, the white
	no-texture of untextured drawing and the alpha ramp of detail texturing,
	bound under their reserved keys (TEXKEY_NoTextureLow, TEXKEY_AlphaTextureLow).
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::InitNoTexture()
{
	guard(UOpenGLRenderDevice::InitNoTexture);

	if (NoTextureName)
		return;

	BYTE Buffer[64];
	for (INT i = 0; i < 64; i++)
		Buffer[i] = 0xFF;

	glGenTextures(1, &NoTextureName);
	BindNoTexture(0);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	// White all over: a driver whose maximum size is below 4 gets it smaller.
	GLint MaxSize = 4;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
	INT Size = 1;
	if (MaxSize >= 4)
		Size = 4;
	else if (MaxSize >= 2)
		Size = 2;
	glTexImage2D(GL_TEXTURE_2D, 0, 4, Size, Size, 0, GL_RGBA, GL_UNSIGNED_BYTE, Buffer);

	unguard;
}

void UOpenGLRenderDevice::InitAlphaTexture()
{
	guard(UOpenGLRenderDevice::InitAlphaTexture);

	if (AlphaTextureName)
		return;

	// The ramp from 255 down to 0 over 256 texels; a driver whose maximum
	// texture size is smaller gets the same ramp point-sampled to fit.
	GLint MaxSize = 256;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
	INT Width = 256;
	while (Width > 1 && Width > MaxSize)
		Width >>= 1;
	BYTE Buffer[256];
	for (INT i = 0; i < Width; i++)
		Buffer[i] = (BYTE)(255 - i * (256 / Width));

	glGenTextures(1, &AlphaTextureName);
	if (!BoundTextures[0].HoldsAlphaTexture())
		SetAlphaTexture(0);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, Width, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, Buffer);

	unguard;
}

// The built-in textures carry reserved keys in the unit's record.
void UOpenGLRenderDevice::BindBuiltinTexture(INT Unit, GLuint Name, DWORD KeyLow)
{
	devCheck((DWORD)Unit < KV_MAX_TEX_UNITS);
	ClockStart(BindCycles);
	glBindTexture(GL_TEXTURE_2D, Name);
	BoundTextures[Unit].KeyLow = KeyLow;
	BoundTextures[Unit].KeyHigh = TEXKEY_BuiltinHigh;
	BoundTextures[Unit].Entry = nullptr;
	ClockStop(BindCycles);
}

void UOpenGLRenderDevice::SetNoTexture(INT Unit)
{
	guard(UOpenGLRenderDevice::SetNoTexture);
	BindBuiltinTexture(Unit, NoTextureName, TEXKEY_NoTextureLow);
	unguard;
}

void UOpenGLRenderDevice::SetAlphaTexture(INT Unit)
{
	guard(UOpenGLRenderDevice::SetAlphaTexture);
	BindBuiltinTexture(Unit, AlphaTextureName, TEXKEY_AlphaTextureLow);
	unguard;
}
