/*=============================================================================
	PrimitiveTest.h: small helpers shared by the mesh, tile and line tests:
	mesh vertices, a frame with one scene.
=============================================================================*/

#pragma once

#include "KorvennaFixture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

using FPrimitiveTest = KorvennaTest;

// An FTestTexture of 8 x 8 texels, no two alike: channel values From + k *
// Step by column (red), row (green) and a mix of both (blue); alpha from
// Alpha + k * AlphaStep by a second mix.
inline void FillPattern(FTestTexture& T, INT From, INT Step, INT Alpha = 255, INT AlphaStep = 0)
{
	for (INT i = 0; i < 64; i++)
	{
		const INT x = i % 8, y = i / 8;
		T.Texels[i] = (BYTE)(2 + i);
		T.Palette[2 + i] = FColor((BYTE)(From + x * Step), (BYTE)(From + y * Step), (BYTE)(From + ((x * 3 + y * 5) % 8) * Step),
		                          (BYTE)(Alpha + ((x * 5 + y * 3) % 8) * AlphaStep));
	}
}

// The 8 x 8 texture as linear filtering samples it (bilinear, repeating) at
// texture coordinates (S, T): red, green, blue, alpha in 0 to 1.
inline std::array<double, 4> SampleBilinear(const FTestTexture& Tex, double S, double T)
{
	const double X = S * 8 - 0.5, Y = T * 8 - 0.5;
	const double X0 = std::floor(X), Y0 = std::floor(Y), FX = X - X0, FY = Y - Y0;
	std::array<double, 4> C = { 0, 0, 0, 0 };
	for (INT j = 0; j < 2; j++)
		for (INT i = 0; i < 2; i++)
		{
			const FColor& P = Tex.Palette[Tex.Texels[(((INT)Y0 + j) & 7) * 8 + (((INT)X0 + i) & 7)]];
			const double W = (i ? FX : 1 - FX) * (j ? FY : 1 - FY);
			C[0] += W * P.R / 255;
			C[1] += W * P.G / 255;
			C[2] += W * P.B / 255;
			C[3] += W * P.A / 255;
		}
	return C;
}

// Where a layer's texture is sampled at map coordinates (U, V): the
// texture's pan moved by PanBias of its scale, over the texture's size in
// map units.
inline std::array<double, 4> SampleLayer(const FTestTexture& Tex, double U, double V, double PanBias = 0)
{
	const FTextureInfo& I = Tex.Info;
	return SampleBilinear(Tex, (U - (PanBias * I.ScaleU + I.PanU)) / (8 * I.ScaleU), (V - (PanBias * I.ScaleV + I.PanV)) / (8 * I.ScaleV));
}

// A mesh vertex in camera space with light, fog and texel coordinates.
inline FMeshVertex MeshVertex(FLOAT X, FLOAT Y, FLOAT Z, FPlane Light = FPlane(1, 1, 1, 1),
                              FPlane Fog = FPlane(0, 0, 0, 0), FLOAT U = 0, FLOAT V = 0)
{
	FMeshVertex M;
	std::memset(&M, 0, sizeof(M));
	M.Position = FVector(X, Y, Z);
	M.Light = Light;
	M.Fog = Fog;
	M.U = U;
	M.V = V;
	return M;
}

// A polygon that covers the pixel rectangle [X0, X1) x [Y0, Y1) at depth Z
// of the fixture's 90-degree scene, as a fan of four points.
struct FScreenQuad
{
	FMeshVertex V[4];
	FMeshVertex* P[4];
	FScreenQuad(UOpenGLRenderDevice* D, const FSceneNode& S, FLOAT X0, FLOAT Y0, FLOAT X1, FLOAT Y1, FLOAT Z,
	            FPlane Light = FPlane(1, 1, 1, 1), FPlane Fog = FPlane(0, 0, 0, 0))
	{
		auto Cam = [&](FLOAT X, FLOAT Y) { return FVector(D->PixelScaleX * Z * (X - S.CenterX), D->PixelScaleY * Z * (Y - S.CenterY), Z); };
		const FVector C[4] = { Cam(X0, Y0), Cam(X1, Y0), Cam(X1, Y1), Cam(X0, Y1) };
		const FLOAT UV[4][2] = { {0, 0}, {8, 0}, {8, 8}, {0, 8} };
		for (INT i = 0; i < 4; i++)
		{
			V[i] = MeshVertex(C[i].X, C[i].Y, C[i].Z, Light, Fog, UV[i][0], UV[i][1]);
			P[i] = &V[i];
		}
	}
};

// A surface made to order: polygons of camera-space points, their map frame
// and the layers.
struct FSurfaceMaker
{
	std::deque<FTransform> Points;
	std::deque<FSurfacePoly> Polys;
	FSurfaceGeometry Geometry;
	FSurfaceDraw Draw;

	FSurfaceMaker()
	{
		std::memset(&Geometry, 0, sizeof(Geometry));
		std::memset(&Draw, 0, sizeof(Draw));
	}
	FSurfacePoly& AddPoly(const std::vector<FVector>& P, INT PointCount = -1)
	{
		Polys.emplace_back();
		FSurfacePoly& Poly = Polys.back();
		std::memset(&Poly, 0, sizeof(Poly));
		Poly.PointCount = PointCount >= 0 ? PointCount : (INT)P.size();
		for (size_t i = 0; i < P.size(); i++)
		{
			Points.emplace_back();
			std::memset(&Points.back(), 0, sizeof(FTransform));
			Points.back().Point = P[i];
			Poly.Points[i] = &Points.back();
		}
		if (Polys.size() == 1)
			Geometry.FirstPoly = &Poly;
		else
			Polys[Polys.size() - 2].Next = &Poly;
		return Poly;
	}
};
