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

// Nearest integer, low 8 bits kept (no saturation), in the processor's
// rounding mode as lrintf rounds, without a call per channel: the SSE
// conversion where every x86-64 processor has it, the x87 store on 32-bit
// x86 (whose scalar forms must run without SSE).
static inline BYTE LowByte(FLOAT F)
{
#if defined(__x86_64__) || defined(_M_X64)
	// lrintf's result is a long: 64 bits where long has them.
	if (sizeof(long) == 8)
		return (BYTE)_mm_cvtss_si64(_mm_set_ss(F));
	return (BYTE)_mm_cvtss_si32(_mm_set_ss(F));
#elif defined(__i386__) && defined(__GNUC__)
	long I;
	__asm__("fistpl %0" : "=m"(I) : "t"(F) : "st");
	return (BYTE)I;
#else
	return (BYTE)(long)std::lrintf(F);
#endif
}

// Four bytes in memory order, stored with one write.
static inline void StoreBytes(BYTE* C, BYTE B0, BYTE B1, BYTE B2, BYTE B3)
{
	const BYTE Packed[4] = { B0, B1, B2, B3 };
	std::memcpy(C, Packed, 4);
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
	StoreBytes(C, LowByte(V.Light.X * 255.f), LowByte(V.Light.Y * 255.f), LowByte(V.Light.Z * 255.f), 255);
}

static inline void WriteFogColor(BYTE* C, const FMeshVertex& V)
{
	const FLOAT S = (1.f - V.Fog.W) * 255.f;
	StoreBytes(C, LowByte(V.Light.X * S), LowByte(V.Light.Y * S), LowByte(V.Light.Z * S), 255);
	StoreBytes(C + 4, LowByte(V.Fog.X * 255.f), LowByte(V.Fog.Y * 255.f), LowByte(V.Fog.Z * 255.f), 0);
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

// One triangle's destinations, read once from the device: the colour
// stores would otherwise make the compiler read the members again.
struct FTriTarget
{
	FLOAT* Pos;
	FLOAT* Tex;
	BYTE* Color;
	const FMeshVertex* V[3];
	FLOAT UMult, VMult;
};

#define KV_TRI_TARGET(T, ColorStride) \
	FTriTarget T; \
	{ \
		const INT First = ActorVertexCount; \
		T.Pos = VertexArray + First * 3; \
		T.Tex = TexCoordArray[0] + First * 2; \
		T.Color = ColorArray + First * (ColorStride); \
		T.V[0] = Pts[0]; T.V[1] = Pts[1]; T.V[2] = Pts[2]; \
		T.UMult = BoundTextures[0].UMult; \
		T.VMult = BoundTextures[0].VMult; \
		ActorVertexCount = First + 3; \
	}

// The three vertices of a triangle written in straight-line code.
#if defined(__GNUC__)
#define KV_UNROLL3 _Pragma("GCC unroll 3")
#else
#define KV_UNROLL3
#endif

/*-----------------------------------------------------------------------------
	Scalar routines.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::BufferTriPlain(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 0)
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, *T.V[i], T.UMult, T.VMult);
}

void UOpenGLRenderDevice::BufferTriColor(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 4)
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, *T.V[i], T.UMult, T.VMult);
		WriteColor(T.Color + i * 4, *T.V[i]);
	}
}

void UOpenGLRenderDevice::BufferTriFog(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 8)
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, *T.V[i], T.UMult, T.VMult);
		WriteFogColor(T.Color + i * 8, *T.V[i]);
	}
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
	const BYTE B0 = (BYTE)_mm_cvtss_si32(V);
	const BYTE B1 = (BYTE)_mm_cvtss_si32(_mm_shuffle_ps(V, V, _MM_SHUFFLE(1, 1, 1, 1)));
	const BYTE B2 = (BYTE)_mm_cvtss_si32(_mm_shuffle_ps(V, V, _MM_SHUFFLE(2, 2, 2, 2)));
	StoreBytes(C, B0, B1, B2, Fourth);
}

KV_TARGET_SSE void UOpenGLRenderDevice::BufferTriColor_SSE(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 4)
	const __m128 Scale = _mm_set1_ps(255.f);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		const FMeshVertex& V = *T.V[i];
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, V, T.UMult, T.VMult);
		PackLowBytes_SSE(T.Color + i * 4, _mm_mul_ps(_mm_loadu_ps(&V.Light.X), Scale), 255);
	}
}

KV_TARGET_SSE void UOpenGLRenderDevice::BufferTriFog_SSE(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 8)
	const __m128 Scale = _mm_set1_ps(255.f);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		const FMeshVertex& V = *T.V[i];
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, V, T.UMult, T.VMult);
		const __m128 S = _mm_set1_ps((1.f - V.Fog.W) * 255.f);
		PackLowBytes_SSE(T.Color + i * 8, _mm_mul_ps(_mm_loadu_ps(&V.Light.X), S), 255);
		PackLowBytes_SSE(T.Color + i * 8 + 4, _mm_mul_ps(_mm_loadu_ps(&V.Fog.X), Scale), 0);
	}
}

/*-----------------------------------------------------------------------------
	SSE2 routines: packed conversion and saturating packs.
-----------------------------------------------------------------------------*/

KV_TARGET_SSE2 void UOpenGLRenderDevice::BufferTriColor_SSE2(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 4)
	const __m128 Scale = _mm_set1_ps(255.f);
	const __m128i KeepRGB = _mm_set_epi32(0, -1, -1, -1);
	const __m128i Alpha = _mm_set_epi32(255, 0, 0, 0);
	__m128i C[3];
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		const FMeshVertex& V = *T.V[i];
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, V, T.UMult, T.VMult);
		C[i] = _mm_or_si128(_mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Light.X), Scale)), KeepRGB), Alpha);
	}
	// The three colours packed together: 12 bytes in two stores.
	const __m128i Words = _mm_packs_epi32(C[0], C[1]);
	const __m128i Bytes = _mm_packus_epi16(Words, _mm_packs_epi32(C[2], C[2]));
	_mm_storel_epi64((__m128i*)T.Color, Bytes);
	const INT Third = _mm_cvtsi128_si32(_mm_srli_si128(Bytes, 8));
	std::memcpy(T.Color + 8, &Third, 4);
}

KV_TARGET_SSE2 void UOpenGLRenderDevice::BufferTriFog_SSE2(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 8)
	const __m128 Scale = _mm_set1_ps(255.f);
	const __m128i KeepRGB = _mm_set_epi32(0, -1, -1, -1);
	const __m128i Alpha = _mm_set_epi32(255, 0, 0, 0);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		const FMeshVertex& V = *T.V[i];
		WritePosTex(T.Pos + i * 3, T.Tex + i * 2, V, T.UMult, T.VMult);
		const __m128 S = _mm_set1_ps((1.f - V.Fog.W) * 255.f);
		__m128i P = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Light.X), S));
		__m128i F = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Fog.X), Scale));
		P = _mm_or_si128(_mm_and_si128(P, KeepRGB), Alpha);
		F = _mm_and_si128(F, KeepRGB);
		const __m128i Bytes = _mm_packus_epi16(_mm_packs_epi32(P, F), _mm_setzero_si128());
		_mm_storel_epi64((__m128i*)(T.Color + i * 8), Bytes);
	}
}

#else

// Without x86 vector units the variants are the scalar routines.
void UOpenGLRenderDevice::BufferTriColor_SSE(FMeshVertex** Pts)  { BufferTriColor(Pts); }
void UOpenGLRenderDevice::BufferTriFog_SSE(FMeshVertex** Pts)    { BufferTriFog(Pts); }
void UOpenGLRenderDevice::BufferTriColor_SSE2(FMeshVertex** Pts) { BufferTriColor(Pts); }
void UOpenGLRenderDevice::BufferTriFog_SSE2(FMeshVertex** Pts)   { BufferTriFog(Pts); }

#endif

#undef KV_TRI_TARGET
#undef KV_UNROLL3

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
