/*=============================================================================
	NearMasks.cpp: the near-distance classification of a surface's vertices
	that decides which polygons get detail (NearMaskSlot picks the form).
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "OpenGLSimd.h"

// Per polygon, one bit per vertex (the first vertex highest) for vertices
// nearer than Distance; the result is the OR over the surface. A depth that
// is not a number is never near.
DWORD UOpenGLRenderDevice::BuildNearMasks(FLOAT Distance)
{
	DWORD Result = 0;
	INT i = 0;
	for (INT j = 0; j < NumSurfacePolys; j++)
	{
		DWORD Mask = 0;
		for (INT n = 0; n < SurfacePolyCount[j]; n++, i++)
			Mask = (Mask << 1) | (VertexArray[i * 3 + 2] < Distance ? 1u : 0u);
		SurfacePolyNearMask[j] = Mask;
		Result |= Mask;
	}
	return Result;
}

// The SSE2 variant of BuildNearMasks: the same comparison, made by the
// SSE2 unit; a depth that is not a number is never near.
KV_TARGET_SSE2 DWORD UOpenGLRenderDevice::BuildNearMasks_SSE2(FLOAT Distance)
{
#if KV_HAVE_X86
	DWORD All = 0;
	const FLOAT* Pos = VertexArray;
	const __m128 D = _mm_set_ss(Distance);
	for (INT j = 0; j < NumSurfacePolys; j++)
	{
		DWORD Mask = 0;
		const INT First = SurfacePolyStart[j], Count = SurfacePolyCount[j];
		for (INT i = First; i < First + Count; i++)
		{
			// All ones when below, zero otherwise (also for NaN).
			const __m128 Near = _mm_cmplt_ss(_mm_load_ss(&Pos[i * 3 + 2]), D);
			Mask = (Mask << 1) | ((DWORD)_mm_cvtsi128_si32(_mm_castps_si128(Near)) & 1u);
		}
		SurfacePolyNearMask[j] = Mask;
		All |= Mask;
	}
	return All;
#else
	return BuildNearMasks(Distance);
#endif
}
