/*=============================================================================
	Tiles.cpp: screen-aligned textured rectangles. A tile becomes a quad in
	camera space at its own depth that projects exactly onto its pixels.
	With BufferTileQuads, runs of tiles sharing texture and poly flags are
	drawn with one glDrawArrays.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cmath>
#include <cstring>

#include "OpenGLSimd.h"

// A colour channel limited to 0..1 before it is used: values beyond the
// range saturate, and a NaN counts as full, on both paths alike (a
// conversion to integer of a huge value gives no usable result).
static inline FLOAT SaturateUnit(FLOAT F)
{
	return F >= 0.f ? (F <= 1.f ? F : 1.f) : (F < 0.f ? 0.f : 1.f);
}

// Nearest integer byte of a saturated channel.
static inline BYTE ClampByte(FLOAT F)
{
	return (BYTE)std::lrintf(SaturateUnit(F) * 255.f);
}

#if KV_HAVE_X86
// The same colour for four vertices with one aligned 16-byte store.
KV_TARGET_SSE2 static void StoreTileColor_SSE2(BYTE* Dest, DWORD Packed)
{
	_mm_store_si128((__m128i*)Dest, _mm_set1_epi32((INT)Packed));
}
#endif

void UOpenGLRenderDevice::SetTileBlendState(const FTextureInfo& Info, DWORD DrawFlags)
{
	// A palette whose entry 128 is not opaque holds premultiplied colours.
	if (Info.PaletteColors && Info.PaletteColors[128].A != 0xFF && !(DrawFlags & PF_Translucent))
		DrawFlags |= PF_Highlighted;
	SetBlendState(BlendStateForPolyFlags(DrawFlags));
}

void UOpenGLRenderDevice::DrawTile(FSceneNode* Scene, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
                                   FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FSpanBuffer* Span, FLOAT Z,
                                   FPlane Color, FPlane Fog, DWORD DrawFlags)
{
	guard(UOpenGLRenderDevice::DrawTile);
	KV_CAPTURE(DrawTile(Scene, Info, X, Y, XL, YL, U, V, UL, VL, Z, Color, Fog, DrawFlags));

	EndSurfaceStretch();
	if (ActorVertexCount > 0)
		FlushActorTris();

	// Keep tiles meant to sit just in front of the camera beyond the near
	// plane of 4 that this mode uses: depths 0.5..8 map onto 4..8.
	if (ZRangeHackActive && Z >= 0.5f && Z < 8.0f)
		Z = (Z - 0.5f) * 0.13333334f * 4.0f + 4.0f;

	const FLOAT PX = PixelScaleX * Z, PY = PixelScaleY * Z;
	const FLOAT X0 = PX * (X - Scene->CenterX);
	const FLOAT X1 = PX * (X + XL - Scene->CenterX);
	const FLOAT Y0 = PY * (Y - Scene->CenterY);
	const FLOAT Y1 = PY * (Y + YL - Scene->CenterY);

	if (BufferTileQuads)
	{
		DWORD KeyLow, KeyHigh, UploadFlags;
		BindKeyForTexture(Info, DrawFlags, KeyLow, KeyHigh, UploadFlags);
		if (!(DrawFlags == BatchPolyFlags
			&& KeyLow == BoundTextures[0].KeyLow && KeyHigh == BoundTextures[0].KeyHigh
			&& TileVertexCount > 0 && TileVertexCount < 1996))
		{
			if (TileVertexCount > 0)
				FlushTileQuads();
			BatchPolyFlags = DrawFlags;
			SetTileBlendState(Info, DrawFlags);
			BindTexture(0, Info, DrawFlags);
			WantColourArrays(DrawFlags, ARRAY_Color);
		}

		const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
		const FLOAT S0 = U * UMult, S1 = (U + UL) * UMult;
		const FLOAT T0 = V * VMult, T1 = (V + VL) * VMult;
		const INT n = TileVertexCount;
		FLOAT* P = VertexArray + n * 3;
		P[0] = X0; P[1]  = Y0; P[2]  = Z;
		P[3] = X1; P[4]  = Y0; P[5]  = Z;
		P[6] = X1; P[7]  = Y1; P[8]  = Z;
		P[9] = X0; P[10] = Y1; P[11] = Z;
		FLOAT* T = TexCoordArray[0] + n * 2;
		T[0] = S0; T[1] = T0;
		T[2] = S1; T[3] = T0;
		T[4] = S1; T[5] = T1;
		T[6] = S0; T[7] = T1;
		if (!(DrawFlags & PF_Modulated))
		{
			const BYTE C[4] = { ClampByte(Color.X), ClampByte(Color.Y), ClampByte(Color.Z), 255 };
			DWORD Packed;
			std::memcpy(&Packed, C, 4);
#if KV_HAVE_X86
			if (UseSSE2)
				StoreTileColor_SSE2(ColorArray + n * 4, Packed);
			else
#endif
				for (INT i = 0; i < 4; i++)
					std::memcpy(ColorArray + (n + i) * 4, &Packed, 4);
		}
		TileVertexCount += 4;
	}
	else
	{
		if (TileVertexCount > 0)
			FlushTileQuads();
		ClockStart(TileCycles);
		RestoreBaseState();
		SetTileBlendState(Info, DrawFlags);
		BindTexture(0, Info, DrawFlags);
		if (DrawFlags & PF_Modulated)
			SetColor3f(1.f, 1.f, 1.f);
		else
			SetColor3f(SaturateUnit(Color.X), SaturateUnit(Color.Y), SaturateUnit(Color.Z));

		const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
		const FLOAT S0 = U * UMult, S1 = (U + UL) * UMult;
		const FLOAT T0 = V * VMult, T1 = (V + VL) * VMult;
		glBegin(GL_TRIANGLE_FAN);
		glTexCoord2f(S0, T0); glVertex3f(X0, Y0, Z);
		glTexCoord2f(S1, T0); glVertex3f(X1, Y0, Z);
		glTexCoord2f(S1, T1); glVertex3f(X1, Y1, Z);
		glTexCoord2f(S0, T1); glVertex3f(X0, Y1, Z);
		glEnd();
		ClockStop(TileCycles);
	}

	unguard;
}

void UOpenGLRenderDevice::FlushTileQuads()
{
	guard(UOpenGLRenderDevice::FlushTileQuads);
	if (ActorDepthProjection)
		LoadPerspective(0);
	RestoreProgramsAndUnits();
	ClockStart(TileCycles);
	if (EnabledArrays != WantedArrays)
		SetOptionalArrays(WantedArrays);
	glDrawArrays(GL_QUADS, 0, TileVertexCount);
	TileVertexCount = 0;
	ClockStop(TileCycles);
	unguard;
}
