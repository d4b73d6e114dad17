/*=============================================================================
	NearMaskTest.cpp: the near-distance classification, scalar and SSE2, on
	a table of surfaces: identical masks and results, the first point in the
	highest bit, the strict comparison and polygons around the 32-bit limit.
=============================================================================*/

#include "KorvennaFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using FNearMaskTest = KorvennaTest;

struct FMaskCase
{
	const char* Name;
	std::vector<std::vector<FLOAT>> Polys;   // the depth of each point
	FLOAT Distance;
};

// The masks as the rule states them, computed independently of the device:
// the bit of point k of n is n-1-k when n <= 32; only the last 32 points count.
static DWORD ExpectedMask(const std::vector<FLOAT>& Z, FLOAT Distance)
{
	DWORD Mask = 0;
	const size_t N = Z.size();
	for (size_t k = N > 32 ? N - 32 : 0; k < N; k++)
		if (Z[k] < Distance)
			Mask |= 1u << (N - 1 - k);
	return Mask;
}

static std::vector<FLOAT> Points(INT Count, FLOAT Far, INT NearIndex, FLOAT Near = 10.f)
{
	std::vector<FLOAT> Z(Count, Far);
	if (NearIndex >= 0)
		Z[NearIndex] = Near;
	return Z;
}

TEST_F(FNearMaskTest, ScalarAndSSE2GiveTheSameMasks)
{
	ASSERT_TRUE(InitDevice());
	const FLOAT NaN = std::numeric_limits<FLOAT>::quiet_NaN();
	const FMaskCase Cases[] =
	{
		{ "empty surface", {}, 380.f },
		{ "all far", { { 400, 500, 600 }, { 380, 380, 380, 380 } }, 380.f },
		{ "exactly at the distance is far", { { 380.f, 379.9f, 380.0001f } }, 380.f },
		{ "first point highest", { { 10, 900, 900, 900 } }, 380.f },
		{ "last point lowest", { { 900, 900, 900, 10 } }, 380.f },
		{ "behind the viewer is near", { { -5, 0, 1e-30f } }, 380.f },
		{ "not a number is far", { { NaN, 10, NaN, 900 } }, 380.f },
		{ "infinities", { { -INFINITY, INFINITY, 10 } }, 380.f },
		{ "second layer distance", { { 89.f, 90.f, 89.98f, 100.f } }, 89.98f },
		{ "many polygons", { { 1, 2, 3 }, { 400, 10, 400 }, { 500, 500, 500 }, { 379, 381, 379, 381, 379 } }, 380.f },
		{ "31 points, first near", { Points(31, 900, 0) }, 380.f },
		{ "31 points, all near", { Points(31, 10, -1) }, 380.f },
		{ "32 points, first near", { Points(32, 900, 0) }, 380.f },
		{ "32 points, all near", { Points(32, 10, -1) }, 380.f },
		{ "33 points, first near drops out", { Points(33, 900, 0) }, 380.f },
		{ "33 points, second near", { Points(33, 900, 1) }, 380.f },
		{ "33 points, last near", { Points(33, 900, 32) }, 380.f },
		{ "64 points, all near", { Points(64, 10, -1) }, 380.f },
		{ "mixed sizes", { Points(3, 900, 2), Points(33, 10, -1), Points(31, 900, 30), Points(32, 900, 31) }, 380.f },
	};
	for (const FMaskCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		UOpenGLRenderDevice& D = *Device;
		INT Total = 0;
		D.NumSurfacePolys = 0;
		for (const auto& P : C.Polys)
		{
			D.SurfacePolyStart[D.NumSurfacePolys] = Total;
			D.SurfacePolyCount[D.NumSurfacePolys] = (INT)P.size();
			D.NumSurfacePolys++;
			for (FLOAT Z : P)
			{
				D.VertexArray[Total * 3 + 0] = 1.f;
				D.VertexArray[Total * 3 + 1] = 2.f;
				D.VertexArray[Total * 3 + 2] = Z;
				Total++;
			}
		}
		D.NumSurfaceVerts = Total;

		DWORD WantAll = 0;
		for (const auto& P : C.Polys)
			WantAll |= ExpectedMask(P, C.Distance);

		for (INT j = 0; j < UOpenGLRenderDevice::KV_MAX_SURFACE_POLYS; j++)
			D.SurfacePolyNearMask[j] = 0xDEADBEEF;
		const DWORD Scalar = D.BuildNearMasks(C.Distance);
		std::vector<DWORD> ScalarMasks(D.SurfacePolyNearMask, D.SurfacePolyNearMask + D.NumSurfacePolys);
		for (INT j = 0; j < UOpenGLRenderDevice::KV_MAX_SURFACE_POLYS; j++)
			D.SurfacePolyNearMask[j] = 0xDEADBEEF;
		const DWORD Sse2 = D.BuildNearMasks_SSE2(C.Distance);

		EXPECT_EQ(Scalar, WantAll);
		EXPECT_EQ(Sse2, Scalar);
		for (INT j = 0; j < D.NumSurfacePolys; j++)
		{
			EXPECT_EQ(ScalarMasks[j], ExpectedMask(C.Polys[j], C.Distance)) << "polygon " << j;
			EXPECT_EQ(D.SurfacePolyNearMask[j], ScalarMasks[j]) << "polygon " << j;
		}
		// Entries past the surface's polygons are left alone.
		EXPECT_EQ(D.SurfacePolyNearMask[D.NumSurfacePolys], 0xDEADBEEFu);
	}
}

// Lock picks the SSE2 variant with UseSSE2.
TEST_F(FNearMaskTest, LockChoosesTheVariantByUseSSE2)
{
	ASSERT_TRUE(InitDevice());
	for (const TCHAR* On : { TEXT("False"), TEXT("True") })
	{
		SetConfig(TEXT("UseSSE2"), On);
		LockFrame();
		const bool Sse2 = Device->UseSSE2 != 0;
		EXPECT_TRUE(Device->NearMaskSlot == (Sse2 ? &UOpenGLRenderDevice::BuildNearMasks_SSE2 : &UOpenGLRenderDevice::BuildNearMasks));
		UnlockFrame();
	}
}

} // namespace
