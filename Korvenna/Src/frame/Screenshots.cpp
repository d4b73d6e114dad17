/*=============================================================================
	Screenshots.cpp: ReadPixels, the frame read back top row first as B, G,
	R bytes, gamma corrected on request with the ramp in force.
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::ReadPixels(FColor* Pixels)
{
	guard(UOpenGLRenderDevice::ReadPixels);

	// With several devices another one's context may be current.
	MakeCurrent();
	// Surfaces still held belong to the frame read.
	EndSurfaceStretch();

	const INT W = Viewport->SizeX;
	const INT H = Viewport->SizeY;
	BYTE* P = (BYTE*)Pixels;

	glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, P);

	// Rows arrive bottom-up as R, G, B: flip them and swap red and blue.
	for (INT r = 0; r < H / 2; r++)
	{
		BYTE* A = P + (size_t)r * W * 4;
		BYTE* B = P + (size_t)(H - 1 - r) * W * 4;
		for (INT x = 0; x < W; x++, A += 4, B += 4)
		{
			const BYTE A0 = A[0], A1 = A[1], A2 = A[2];
			A[0] = B[2];
			A[1] = B[1];
			A[2] = B[0];
			B[0] = A2;
			B[1] = A1;
			B[2] = A0;
		}
	}
	if (H & 1)
	{
		BYTE* M = P + (size_t)(H / 2) * W * 4;
		for (INT x = 0; x < W; x++, M += 4)
			Exchange(M[0], M[2]);
	}

	if (GammaCorrectScreenshots && GammaSet)
	{
		// The per-channel offsets are not applied to screenshots.
		BYTE Table[768];
		BuildGammaTable(CurrentGamma, CurrentGamma, CurrentGamma, Brightness, Table);
		BYTE* Q = P;
		for (INT i = 0; i < W * H; i++, Q += 4)
		{
			Q[0] = Table[Q[0]];
			Q[1] = Table[256 + Q[1]];
			Q[2] = Table[512 + Q[2]];
		}
	}

	unguard;
}
