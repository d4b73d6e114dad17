/*=============================================================================
	SurfaceGeometry.cpp: a complex surface's polygons copied out of the
	engine's list into the shared arrays and the polygon table, once per
	surface; every pass then draws from them.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cstddef>

// Each shared array keeps its entries from its first 64-byte boundary
// (SetResArrayPointers); whatever the rounding costs, a surface of the
// largest size plus the pair the two-at-a-time routines write past an odd
// last vertex must still fit.
static_assert((sizeof(((UOpenGLRenderDevice*)0)->VertexArrayStorage) - 63) / 12 >= UOpenGLRenderDevice::KV_MAX_SURFACE_VERTS + 6,
	"vertex array too small");
static_assert((sizeof(((UOpenGLRenderDevice*)0)->MapCoordArrayStorage) - 63) / 8 >= UOpenGLRenderDevice::KV_MAX_SURFACE_VERTS + 9,
	"map coordinate array too small");
static_assert((sizeof(((UOpenGLRenderDevice*)0)->TexCoordArrayStorage[0]) - 63) / 8 >= UOpenGLRenderDevice::KV_MAX_SURFACE_VERTS + 9,
	"texture coordinate array too small");
static_assert((sizeof(((UOpenGLRenderDevice*)0)->ColorArrayStorage) - 63) / 8 >= UOpenGLRenderDevice::KV_MAX_SURFACE_VERTS + 9,
	"colour array too small");

// Shared by both routines: walks the list, records the polygons and hands
// each point to Store. Returns the vertex total, or 0 when the surface must
// not be drawn (no points, more vertices than the arrays take, or more
// polygons than the table holds).
template<class FStore>
static inline INT BufferSurfacePolys(UOpenGLRenderDevice& D, const FSurfaceGeometry& Geometry, FStore Store)
{
	D.NumSurfacePolys = 0;
	INT Total = 0;
	for (const FSurfacePoly* Poly = Geometry.FirstPoly; Poly; Poly = Poly->Next)
	{
		const INT N = Poly->PointCount;
		if (N <= 0)
			continue;
		if (N > UOpenGLRenderDevice::KV_MAX_SURFACE_VERTS - Total)
			return 0;
		// Only one- and two-point polygons can overrun the table.
		if (D.NumSurfacePolys >= UOpenGLRenderDevice::KV_MAX_SURFACE_POLYS)
			return 0;
		D.SurfacePolyStart[D.NumSurfacePolys] = Total;
		D.SurfacePolyCount[D.NumSurfacePolys] = N;
		D.NumSurfacePolys++;
		for (INT p = 0; p < N; p++)
			Store(Total + p, Poly->Points[p]->Point);
		Total += N;
	}
	return Total;
}

INT UOpenGLRenderDevice::BufferComplexSurfaceGeometry(FSurfaceGeometry& Geometry)
{
	const FVector XAxis = Geometry.MapXAxis, YAxis = Geometry.MapYAxis;
	const FLOAT BaseU = MapBaseU, BaseV = MapBaseV;
	FLOAT* const Pos = VertexArray;
	FLOAT* const Map = MapCoordArray;
	return BufferSurfacePolys(*this, Geometry, [&](INT i, const FVector& P)
	{
		Map[i * 2 + 0] = (FLOAT)((DOUBLE)XAxis.X * P.X + (DOUBLE)XAxis.Y * P.Y + (DOUBLE)XAxis.Z * P.Z - BaseU);
		Map[i * 2 + 1] = (FLOAT)((DOUBLE)YAxis.X * P.X + (DOUBLE)YAxis.Y * P.Y + (DOUBLE)YAxis.Z * P.Z - BaseV);
		Pos[i * 3 + 0] = P.X;
		Pos[i * 3 + 1] = P.Y;
		Pos[i * 3 + 2] = P.Z;
	});
}

// Vertex programs compute the map coordinates on the card.
INT UOpenGLRenderDevice::BufferComplexSurfaceGeometry_VP(FSurfaceGeometry& Geometry)
{
	FLOAT* const Pos = VertexArray;
	return BufferSurfacePolys(*this, Geometry, [&](INT i, const FVector& P)
	{
		Pos[i * 3 + 0] = P.X;
		Pos[i * 3 + 1] = P.Y;
		Pos[i * 3 + 2] = P.Z;
	});
}
