/*=============================================================================
	EngineRecords.cpp: helpers of the engine records.
=============================================================================*/

#include "Engine.h"

// Implements vector length and normalising, the default camera setup of a scene node, and texture
// load and unload calls that only count themselves.
INT GTextureLoadCount = 0;
INT GTextureUnloadCount = 0;

FLOAT FVector::Size() const
{
	return (FLOAT)appSqrt(X * X + Y * Y + Z * Z);
}

FVector FVector::SafeNormal() const
{
	// Compares the squared length, so vectors shorter than about 0.0001 give zero instead of a
	// division by almost nothing.
	FLOAT SquareSum = SizeSquared();
	if (SquareSum < 1e-8f)
		return FVector(0, 0, 0);
	FLOAT Scale = 1.f / (FLOAT)appSqrt(SquareSum);
	return FVector(X * Scale, Y * Scale, Z * Scale);
}

void FSceneNode::SetView(UViewport* InViewport, INT Left, INT Top, INT Width, INT Height, FLOAT FovDegrees)
{
	Viewport         = InViewport;
	Mirror           = 1.f;
	CameraFrame      = FCoords{ FVector(0, 0, 0), FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1) };
	Uncoords         = CameraFrame;
	ViewLeft         = Left;
	ViewTop          = Top;
	ViewWidth        = Width;
	ViewHeight       = Height;
	ViewWidthF       = (FLOAT)Width;
	ViewHeightF      = (FLOAT)Height;
	HalfWidthF       = ViewWidthF * 0.5f;
	HalfHeightF      = ViewHeightF * 0.5f;
	CenterX          = HalfWidthF;
	CenterY          = HalfHeightF;
	OrthoScale       = 1.f;
	// Half the width subtends half the field of view.
	ProjDistance     = HalfWidthF / (FLOAT)appTan(FovDegrees * 3.1415927 / 360.0);
	// For a width of 640 and 90 degrees, ProjDistance is 320 / tan(45 degrees) = 320, so a pixel
	// 320 right of CenterX has x / z = 1. A zero width or field of view breaks these divisions.
	InvProjDistance  = 1.f / ProjDistance;
}

void FTextureInfo::Load()
{
	GTextureLoadCount++;
}

void FTextureInfo::Unload()
{
	GTextureUnloadCount++;
}
