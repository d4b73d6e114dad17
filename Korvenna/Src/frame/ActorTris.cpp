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
#include <cstddef>
#include <cstring>

#include "OpenGLSimd.h"

/*-----------------------------------------------------------------------------
	Scalar helpers.
-----------------------------------------------------------------------------*/

// A value rounded to single precision, as the SSE forms compute every
// product. Where float arithmetic runs on the x87 unit (32-bit x86 code
// without SSE maths, which the scalar forms must run on) the compiler keeps
// intermediate values in extended precision, and a product such as
// 1e7 x 25.500006 keeps low bits a float does not have: a store to memory
// rounds it. Elsewhere a float already is single precision.
#if (defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0) || (defined(_M_IX86_FP) && _M_IX86_FP == 0)
static inline FLOAT Single(FLOAT F)
{
	volatile FLOAT Stored = F;
	return Stored;
}
#else
static inline FLOAT Single(FLOAT F)
{
	return F;
}
#endif

// Nearest integer of a single-precision value, in the processor's rounding
// mode. This file is built without errno from the maths functions, so
// lrintf is one instruction inline: the scalar conversion on x86-64, the
// x87 store on 32-bit x86.
static inline DWORD RoundSingle(FLOAT F)
{
	return (DWORD)std::lrintf(Single(F));
}

// The same with the low 8 bits kept (no saturation).
static inline DWORD LowByte(FLOAT F)
{
	return RoundSingle(F) & 0xFF;
}

// Four bytes in memory order as one word (the device runs on little-endian
// x86 only), so that each colour is one store.
static inline DWORD PackBytes(DWORD B0, DWORD B1, DWORD B2, DWORD B3)
{
	return B0 | (B1 << 8) | (B2 << 16) | (B3 << 24);
}

static inline void StoreWord(BYTE* C, DWORD W)
{
	std::memcpy(C, &W, 4);
}

static inline DWORD ColorWord(const FMeshVertex& V)
{
	return PackBytes(LowByte(V.Light.X * 255.f), LowByte(V.Light.Y * 255.f), LowByte(V.Light.Z * 255.f), 255);
}

static inline void WriteColor(BYTE* C, const FMeshVertex& V)
{
	StoreWord(C, ColorWord(V));
}

// Rounded values as the low bytes of a word: B0, B1, B2, then 0 or 255. For
// the 255 the third value is shifted up with the fourth byte's bits above it,
// so the 32-bit shift drops its high bits and it needs no mask.
static inline DWORD PackLow3(DWORD B0, DWORD B1, DWORD B2)
{
	return (B0 & 0xFF) | ((B1 & 0xFF) << 8) | ((B2 & 0xFF) << 16);
}

static inline DWORD PackLow3Opaque(DWORD B0, DWORD B1, DWORD B2)
{
	return (B0 & 0xFF) | ((B1 & 0xFF) << 8) | ((B2 | 0xFF00) << 16);
}

// Primary and secondary colour as two word stores (cheaper than joining
// them into one 8-byte store).
static inline void WriteFogColor(BYTE* C, const FMeshVertex& V)
{
	const FLOAT S = Single(Single(1.f - V.Fog.W) * 255.f);
	StoreWord(C, PackLow3Opaque(RoundSingle(V.Light.X * S), RoundSingle(V.Light.Y * S), RoundSingle(V.Light.Z * S)));
	StoreWord(C + 4, PackLow3(RoundSingle(V.Fog.X * 255.f), RoundSingle(V.Fog.Y * 255.f), RoundSingle(V.Fog.Z * 255.f)));
}

static inline void WritePosTex(FLOAT* Pos, FLOAT* Tex, const FMeshVertex& V, FLOAT UMult, FLOAT VMult)
{
	Pos[0] = V.Position.X;
	Pos[1] = V.Position.Y;
	Pos[2] = V.Position.Z;
	Tex[0] = V.U * UMult;
	Tex[1] = V.V * VMult;
}

// A triangle's positions in four stores: the first two vertices are copied
// 16 bytes at a time (the word after the position, overwritten by the next
// vertex's X), the third in 12 bytes, so nothing past the triangle is written.
static_assert(offsetof(FMeshVertex, Position) == 0 && offsetof(FMeshVertex, Flags) == 12, "position first, then a word");
static inline void WritePositions3(FLOAT* Pos, const FMeshVertex* const V[3])
{
	std::memcpy(Pos, V[0], 16);
	std::memcpy(Pos + 3, V[1], 16);
	std::memcpy(Pos + 6, V[2], 12);
}

static inline void WriteTex(FLOAT* Tex, const FMeshVertex& V, FLOAT UMult, FLOAT VMult)
{
	const FLOAT UV[2] = { V.U * UMult, V.V * VMult };
	std::memcpy(Tex, UV, 8);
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
	WritePositions3(T.Pos, T.V);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
		WriteTex(T.Tex + i * 2, *T.V[i], T.UMult, T.VMult);
}

void UOpenGLRenderDevice::BufferTriColor(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 4)
	WritePositions3(T.Pos, T.V);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
		WriteTex(T.Tex + i * 2, *T.V[i], T.UMult, T.VMult);
	// The first two colours in one store.
	const QWORD First2 = ColorWord(*T.V[0]) | ((QWORD)ColorWord(*T.V[1]) << 32);
	std::memcpy(T.Color, &First2, 8);
	StoreWord(T.Color + 8, ColorWord(*T.V[2]));
}

void UOpenGLRenderDevice::BufferTriFog(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 8)
	WritePositions3(T.Pos, T.V);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		WriteTex(T.Tex + i * 2, *T.V[i], T.UMult, T.VMult);
		WriteFogColor(T.Color + i * 8, *T.V[i]);
	}
}

void UOpenGLRenderDevice::BufferActorVertex(INT n, const FMeshVertex& V)
{
	WritePosTex(VertexArray + n * 3, TexCoordArray[0] + n * 2, V, BoundTextures[0].UMult, BoundTextures[0].VMult);
	if (WantedArrays & ARRAY_Secondary)
		WriteFogColor(ColorArray + n * 8, V);
	else if (WantedArrays & ARRAY_Color)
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
	SSE routines (SSE1 only): coordinates multiplied as pairs, colour
	channels multiplied and converted one at a time.
-----------------------------------------------------------------------------*/

#if KV_HAVE_X86

// The texture coordinates of three vertices: U and V multiplied as pairs,
// two vertices in one register.
KV_TARGET_SSE static inline void WriteTex3_SSE(const FTriTarget& T)
{
	const __m128 Mult = _mm_setr_ps(T.UMult, T.VMult, T.UMult, T.VMult);
	__m128 UV01 = _mm_loadl_pi(_mm_setzero_ps(), (const __m64*)&T.V[0]->U);
	UV01 = _mm_loadh_pi(UV01, (const __m64*)&T.V[1]->U);
	const __m128 UV2 = _mm_loadl_pi(_mm_setzero_ps(), (const __m64*)&T.V[2]->U);
	_mm_storeu_ps(T.Tex, _mm_mul_ps(UV01, Mult));
	_mm_storel_pi((__m64*)(T.Tex + 4), _mm_mul_ps(UV2, Mult));
}

// (1 - Fog.W) x 255 in every lane, from the fog colour as loaded.
KV_TARGET_SSE static inline __m128 FogScale_SSE(__m128 Fog)
{
	return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.f), _mm_shuffle_ps(Fog, Fog, _MM_SHUFFLE(3, 3, 3, 3))), _mm_set1_ps(255.f));
}

// Three channels from memory times a scale, each rounded with one scalar
// conversion, low bytes kept, the fourth byte 255 or 0: scalar multiplies
// need no lane moves (whole-colour multiplies with lane shuffles measured
// slower).
KV_TARGET_SSE static inline DWORD ScaledLowBytes_SSE(const FLOAT* C, __m128 S, bool Opaque)
{
	const DWORD B0 = (DWORD)_mm_cvtss_si32(_mm_mul_ss(_mm_load_ss(C), S));
	const DWORD B1 = (DWORD)_mm_cvtss_si32(_mm_mul_ss(_mm_load_ss(C + 1), S));
	const DWORD B2 = (DWORD)_mm_cvtss_si32(_mm_mul_ss(_mm_load_ss(C + 2), S));
	return Opaque ? PackLow3Opaque(B0, B1, B2) : PackLow3(B0, B1, B2);
}

KV_TARGET_SSE void UOpenGLRenderDevice::BufferTriColor_SSE(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 4)
	WritePositions3(T.Pos, T.V);
	WriteTex3_SSE(T);
	const __m128 Scale = _mm_set_ss(255.f);
	const QWORD First2 = ScaledLowBytes_SSE(&T.V[0]->Light.X, Scale, true) | ((QWORD)ScaledLowBytes_SSE(&T.V[1]->Light.X, Scale, true) << 32);
	std::memcpy(T.Color, &First2, 8);
	StoreWord(T.Color + 8, ScaledLowBytes_SSE(&T.V[2]->Light.X, Scale, true));
}

KV_TARGET_SSE void UOpenGLRenderDevice::BufferTriFog_SSE(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 8)
	WritePositions3(T.Pos, T.V);
	WriteTex3_SSE(T);
	const __m128 Scale = _mm_set_ss(255.f);
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		const FMeshVertex& V = *T.V[i];
		const __m128 S = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(1.f), _mm_load_ss(&V.Fog.W)), Scale);
		StoreWord(T.Color + i * 8, ScaledLowBytes_SSE(&V.Light.X, S, true));
		StoreWord(T.Color + i * 8 + 4, ScaledLowBytes_SSE(&V.Fog.X, Scale, false));
	}
}

/*-----------------------------------------------------------------------------
	SSE2 routines: packed conversion and saturating packs.
-----------------------------------------------------------------------------*/

KV_TARGET_SSE2 void UOpenGLRenderDevice::BufferTriColor_SSE2(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 4)
	WritePositions3(T.Pos, T.V);
	WriteTex3_SSE(T);
	const __m128 Scale = _mm_set1_ps(255.f);
	__m128i C[3];
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
		C[i] = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&T.V[i]->Light.X), Scale));
	// The three colours packed together, alpha set once: 12 bytes in two stores.
	const __m128i Bytes = _mm_or_si128(_mm_packus_epi16(_mm_packs_epi32(C[0], C[1]), _mm_packs_epi32(C[2], C[2])),
	                                   _mm_set1_epi32((INT)0xFF000000));
	_mm_storel_epi64((__m128i*)T.Color, Bytes);
	const INT Third = _mm_cvtsi128_si32(_mm_srli_si128(Bytes, 8));
	std::memcpy(T.Color + 8, &Third, 4);
}

KV_TARGET_SSE2 void UOpenGLRenderDevice::BufferTriFog_SSE2(FMeshVertex** Pts)
{
	KV_TRI_TARGET(T, 8)
	WritePositions3(T.Pos, T.V);
	WriteTex3_SSE(T);
	const __m128 Scale = _mm_set1_ps(255.f);
	__m128i W[3];
	KV_UNROLL3
	for (INT i = 0; i < 3; i++)
	{
		const FMeshVertex& V = *T.V[i];
		const __m128 Fog = _mm_loadu_ps(&V.Fog.X);
		const __m128i P = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&V.Light.X), FogScale_SSE(Fog)));
		const __m128i F = _mm_cvtps_epi32(_mm_mul_ps(Fog, Scale));
		W[i] = _mm_packs_epi32(P, F);
	}
	// Per vertex primary R, G, B, 255 then secondary R, G, B, 0: the fourth
	// bytes are set once for all three vertices.
	const __m128i Keep = _mm_set1_epi64x(0x00FFFFFF00FFFFFFll);
	const __m128i Alpha = _mm_set1_epi64x(0x00000000FF000000ll);
	const __m128i B01 = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(W[0], W[1]), Keep), Alpha);
	const __m128i B2 = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(W[2], W[2]), Keep), Alpha);
	_mm_storeu_si128((__m128i*)T.Color, B01);
	_mm_storel_epi64((__m128i*)(T.Color + 16), B2);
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
	INT ColorStride = 0;
	if (WantedArrays & ARRAY_Secondary)
		ColorStride = 8;
	else if (WantedArrays & ARRAY_Color)
		ColorStride = 4;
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
