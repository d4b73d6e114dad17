/*=============================================================================
	ActorTris.cpp: the routines that append mesh triangles to the actor
	batch in the shared vertex arrays, in scalar, SSE and SSE2 forms, and the
	choice of routines for a frame.

	Colour rules: colour mode packs Light x 255; fog mode packs
	Light x (1 - Fog.W) x 255 as primary and Fog x 255 as secondary colour.
	All forms round to nearest (ties to even, the processor's default mode).
	The scalar and SSE forms keep the low 8 bits of each rounded value; the
	SSE2 form saturates to 0..255. For inputs in 0..1 all forms agree.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cmath>
#include <cstring>

#include "OpenGLSimd.h"

/*-----------------------------------------------------------------------------
	Scalar helpers.
-----------------------------------------------------------------------------*/

// Nearest integer, low 8 bits kept (no saturation).
static inline BYTE LowByte(FLOAT F)
{
	return (BYTE)(long)std::lrintf(F);
}

static inline void WritePosTex(FLOAT* Pos, FLOAT* Tex, const FMeshVertex& V, FLOAT UMult, FLOAT VMult)
{
	Pos[0] = V.Position.X;
	Pos[1] = V.Position.Y;
	Pos[2] = V.Position.Z;
	Tex[0] = V.U * UMult;
	Tex[1] = V.V * VMult;
}

static inline void WriteColor(BYTE* C, const FMeshVertex& V)
{
	C[0] = LowByte(V.Light.X * 255.f);
	C[1] = LowByte(V.Light.Y * 255.f);
	C[2] = LowByte(V.Light.Z * 255.f);
	C[3] = 255;
}

static inline void WriteFogColor(BYTE* C, const FMeshVertex& V)
{
	const FLOAT S = (1.f - V.Fog.W) * 255.f;
	C[0] = LowByte(V.Light.X * S);
	C[1] = LowByte(V.Light.Y * S);
	C[2] = LowByte(V.Light.Z * S);
	C[3] = 255;
	C[4] = LowByte(V.Fog.X * 255.f);
	C[5] = LowByte(V.Fog.Y * 255.f);
	C[6] = LowByte(V.Fog.Z * 255.f);
	C[7] = 0;
}

// PN-triangle normals: overlong normals are brought to unit length, the
// same rule on the buffered and the immediate route.
static inline void WriteNormal(FLOAT* N, const FMeshVertex& V)
{
	FVector Normal = V.Normal;
	const FLOAT SizeSq = Normal.SizeSquared();
	if (SizeSq > 1.01f)
		Normal *= 1.f / std::sqrt(SizeSq);
	N[0] = Normal.X;
	N[1] = Normal.Y;
	N[2] = Normal.Z;
}

/*-----------------------------------------------------------------------------
	Scalar routines.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::BufferTriPlain(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, *Pts[i], UMult, VMult);
	}
	ActorVertexCount += 3;
}

void UOpenGLRenderDevice::BufferTriColor(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, *Pts[i], UMult, VMult);
		WriteColor(ColorArray + n * 4, *Pts[i]);
	}
	ActorVertexCount += 3;
}

void UOpenGLRenderDevice::BufferTriFog(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, *Pts[i], UMult, VMult);
		WriteFogColor(ColorArray + n * 8, *Pts[i]);
	}
	ActorVertexCount += 3;
}

void UOpenGLRenderDevice::BufferActorVertex(INT n, const FMeshVertex& V)
{
	WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, V, BoundTextures[0].UMult, BoundTextures[0].VMult);
	if (WantedArrays & 0x2)
		WriteFogColor(ColorArray + n * 8, V);
	else if (WantedArrays & 0x1)
		WriteColor(ColorArray + n * 4, V);
	if (UseTruForm)
		WriteNormal(NormalArray + n * 3, V);
}

void UOpenGLRenderDevice::BufferTriTruForm(FMeshVertex** Pts)
{
	for (INT i = 0; i < 3; i++)
		BufferActorVertex(ActorVertexCount + i, *Pts[i]);
	ActorVertexCount += 3;
}

/*-----------------------------------------------------------------------------
	SSE routines: packed multiplies, one scalar conversion per channel.
-----------------------------------------------------------------------------*/

#if KV_HAVE_X86

KV_TARGET_SSE static inline void PackLowBytes_SSE(BYTE* C, __m128 V, BYTE Fourth)
{
	C[0] = (BYTE)_mm_cvtss_si32(V);
	C[1] = (BYTE)_mm_cvtss_si32(_mm_shuffle_ps(V, V, _MM_SHUFFLE(1, 1, 1, 1)));
	C[2] = (BYTE)_mm_cvtss_si32(_mm_shuffle_ps(V, V, _MM_SHUFFLE(2, 2, 2, 2)));
	C[3] = Fourth;
}

KV_TARGET_SSE void UOpenGLRenderDevice::BufferTriColor_SSE(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	const __m128 Scale = _mm_set1_ps(255.f);
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		const FMeshVertex& V = *Pts[i];
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, V, UMult, VMult);
		PackLowBytes_SSE(ColorArray + n * 4, _mm_mul_ps(_mm_loadu_ps(&V.Light.X), Scale), 255);
	}
	ActorVertexCount += 3;
}

KV_TARGET_SSE void UOpenGLRenderDevice::BufferTriFog_SSE(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	const __m128 Scale = _mm_set1_ps(255.f);
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		const FMeshVertex& V = *Pts[i];
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, V, UMult, VMult);
		const __m128 S = _mm_set1_ps((1.f - V.Fog.W) * 255.f);
		PackLowBytes_SSE(ColorArray + n * 8, _mm_mul_ps(_mm_loadu_ps(&V.Light.X), S), 255);
		PackLowBytes_SSE(ColorArray + n * 8 + 4, _mm_mul_ps(_mm_loadu_ps(&V.Fog.X), Scale), 0);
	}
	ActorVertexCount += 3;
}

/*-----------------------------------------------------------------------------
	SSE2 routines: packed conversion and saturating packs.
-----------------------------------------------------------------------------*/

KV_TARGET_SSE2 void UOpenGLRenderDevice::BufferTriColor_SSE2(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	const __m128 Scale = _mm_set1_ps(255.f);
	const __m128i KeepRGB = _mm_set_epi32(0, -1, -1, -1);
	const __m128i Alpha = _mm_set_epi32(255, 0, 0, 0);
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		const FMeshVertex& V = *Pts[i];
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, V, UMult, VMult);
		__m128i C = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Light.X), Scale));
		C = _mm_or_si128(_mm_and_si128(C, KeepRGB), Alpha);
		C = _mm_packs_epi32(C, C);
		C = _mm_packus_epi16(C, C);
		const INT Packed = _mm_cvtsi128_si32(C);
		std::memcpy(ColorArray + n * 4, &Packed, 4);
	}
	ActorVertexCount += 3;
}

KV_TARGET_SSE2 void UOpenGLRenderDevice::BufferTriFog_SSE2(FMeshVertex** Pts)
{
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	const __m128 Scale = _mm_set1_ps(255.f);
	const __m128i KeepRGB = _mm_set_epi32(0, -1, -1, -1);
	const __m128i Alpha = _mm_set_epi32(255, 0, 0, 0);
	for (INT i = 0; i < 3; i++)
	{
		const INT n = ActorVertexCount + i;
		const FMeshVertex& V = *Pts[i];
		WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, V, UMult, VMult);
		const __m128 S = _mm_set1_ps((1.f - V.Fog.W) * 255.f);
		__m128i P = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Light.X), S));
		__m128i F = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Fog.X), Scale));
		P = _mm_or_si128(_mm_and_si128(P, KeepRGB), Alpha);
		F = _mm_and_si128(F, KeepRGB);
		const __m128i Bytes = _mm_packus_epi16(_mm_packs_epi32(P, F), _mm_setzero_si128());
		_mm_storel_epi64((__m128i*)(ColorArray + n * 8), Bytes);
	}
	ActorVertexCount += 3;
}

#else

// Without x86 vector units the variants are the scalar routines.
void UOpenGLRenderDevice::BufferTriColor_SSE(FMeshVertex** Pts)  { BufferTriColor(Pts); }
void UOpenGLRenderDevice::BufferTriFog_SSE(FMeshVertex** Pts)    { BufferTriFog(Pts); }
void UOpenGLRenderDevice::BufferTriColor_SSE2(FMeshVertex** Pts) { BufferTriColor(Pts); }
void UOpenGLRenderDevice::BufferTriFog_SSE2(FMeshVertex** Pts)   { BufferTriFog(Pts); }

#endif

/*-----------------------------------------------------------------------------
	Fans and the routine choice.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::BufferFanRest(FMeshVertex** Pts, INT PointTotal)
{
	// The polygon's first vertex is the first of the three just appended.
	const INT a = ActorVertexCount - 3;
	const INT ColorStride = (WantedArrays & 0x2) ? 8 : (WantedArrays & 0x1) ? 4 : 0;
	for (INT i = 3; i < PointTotal; i++)
	{
		const INT n = ActorVertexCount;
		const INT Prev = n - 1;
		for (INT k = 0; k < 2; k++)
		{
			const INT From = k ? Prev : a;
			std::memcpy(TexCoordArray[0] + (n + k) * 2, TexCoordArray[0] + From * 2, 8);
			if (ColorStride)
				std::memcpy(ColorArray + (n + k) * ColorStride, ColorArray + From * ColorStride, ColorStride);
			if (UseTruForm)
				std::memcpy(NormalArray + (n + k) * 3, NormalArray + From * 3, 12);
			std::memcpy(VertexArray + (n + k) * 3, VertexArray + From * 3, 12);
		}
		BufferActorVertex(n + 2, *Pts[i]);
		ActorVertexCount += 3;
	}
}

void UOpenGLRenderDevice::ChooseActorTriRoutines()
{
	if (UseTruForm)
	{
		ActorTriPlainSlot = ActorTriColorSlot = ActorTriFogSlot = &UOpenGLRenderDevice::BufferTriTruForm;
	}
	else
	{
		ActorTriPlainSlot = &UOpenGLRenderDevice::BufferTriPlain;
		if (UseSSE2)
		{
			ActorTriColorSlot = &UOpenGLRenderDevice::BufferTriColor_SSE2;
			ActorTriFogSlot = &UOpenGLRenderDevice::BufferTriFog_SSE2;
		}
		else if (UseSSE)
		{
			ActorTriColorSlot = &UOpenGLRenderDevice::BufferTriColor_SSE;
			ActorTriFogSlot = &UOpenGLRenderDevice::BufferTriFog_SSE;
		}
		else
		{
			ActorTriColorSlot = &UOpenGLRenderDevice::BufferTriColor;
			ActorTriFogSlot = &UOpenGLRenderDevice::BufferTriFog;
		}
	}
	CurrentActorTriRoutine = nullptr;
}

/*-----------------------------------------------------------------------------
	PN triangles.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SetupTruForm()
{
	guard(UOpenGLRenderDevice::SetupTruForm);
	glPNTrianglesiATI(GL_PN_TRIANGLES_NORMAL_MODE_ATI, GL_PN_TRIANGLES_NORMAL_MODE_LINEAR_ATI);
	glPNTrianglesiATI(GL_PN_TRIANGLES_POINT_MODE_ATI, GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI);
	SetTruFormLevel();
	glNormalPointer(GL_FLOAT, 12, NormalArray);
	unguard;
}

void UOpenGLRenderDevice::SetTruFormLevel()
{
	guard(UOpenGLRenderDevice::SetTruFormLevel);
	GLint MaxLevel = 0;
	glGetIntegerv(GL_MAX_PN_TRIANGLES_TESSELATION_LEVEL_ATI, &MaxLevel);
	INT Level = TruFormTessellation;
	if (Level < 0)
		Level = 0;
	if (Level > MaxLevel)
		Level = MaxLevel;
	glPNTrianglesiATI(GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, Level);
	unguard;
}
