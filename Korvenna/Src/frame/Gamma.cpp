/*=============================================================================
	Gamma.cpp: brightness through the display's gamma ramp, the one-time
	save of the desktop ramp, and screenshots read back from the frame.
=============================================================================*/

#include "OpenGLRenderDevice.h"

_WORD UOpenGLRenderDevice::SavedDesktopRamp[768];
UBOOL UOpenGLRenderDevice::DesktopRampPending = 0;
UBOOL UOpenGLRenderDevice::DesktopRampSaved = 0;

/*-----------------------------------------------------------------------------
	The curve.
-----------------------------------------------------------------------------*/

// Curve value of entry i of one channel, scaled to Scale and rounded first as
// a float, then to the nearest integer. Out-of-range values (per-channel
// gammas at or below zero give infinite or negative exponents) are held to
// 0..Scale so that the conversion stays defined.
static INT GammaCurveEntry(FLOAT Exponent, INT Offset, INT i, FLOAT Scale)
{
	const INT Index = Clamp(Offset + i, 0, 255);
	const FLOAT X = (FLOAT)Index * 0.003921569f;
	const FLOAT Y = (FLOAT)appPow(X, Exponent);
	FLOAT Scaled = Y * Scale;
	if (!(Scaled >= 0.0f))
		Scaled = 0.0f;
	if (Scaled > Scale)
		Scaled = Scale;
	return appRound(Scaled);
}

// Both builders walk the same curve: 256 entries per channel, red first.
template<class T>
static void BuildGammaCurve(FLOAT RedGamma, FLOAT GreenGamma, FLOAT BlueGamma, INT Offset, FLOAT Scale, T* Out)
{
	const INT o = Clamp(Offset, -50, 50);
	const FLOAT Gammas[3] = { RedGamma, GreenGamma, BlueGamma };
	for (INT c = 0; c < 3; c++)
	{
		const FLOAT Exponent = 1.0f / (Gammas[c] * 2.5f);
		for (INT i = 0; i < 256; i++)
			Out[c * 256 + i] = (T)GammaCurveEntry(Exponent, o, i, Scale);
	}
}

void UOpenGLRenderDevice::BuildGammaRamp(FLOAT RedGamma, FLOAT GreenGamma, FLOAT BlueGamma, INT Offset, _WORD* Ramp)
{
	BuildGammaCurve(RedGamma, GreenGamma, BlueGamma, Offset, 65535.0f, Ramp);
}

void UOpenGLRenderDevice::BuildGammaTable(FLOAT RedGamma, FLOAT GreenGamma, FLOAT BlueGamma, INT Offset, BYTE* Table)
{
	BuildGammaCurve(RedGamma, GreenGamma, BlueGamma, Offset, 255.0f, Table);
}

/*-----------------------------------------------------------------------------
	SetGamma.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SetGamma(FLOAT InBrightness)
{
	guard(UOpenGLRenderDevice::SetGamma);

	const FLOAT a = InBrightness + GammaOffset;
	if (!(a > 0.0f))
		return;

	_WORD Ramp[768];
	BuildGammaRamp(a + GammaOffsetRed, a + GammaOffsetGreen, a + GammaOffsetBlue, Brightness, Ramp);

	// The save is tried once per arming, whether it works or not.
	if (DesktopRampPending)
	{
		if (GetDeviceGammaRamp(m_hDC, SavedDesktopRamp))
			DesktopRampSaved = 1;
		DesktopRampPending = 0;
	}

	GammaSet = 0;
	if (SetDeviceGammaRamp(m_hDC, Ramp))
	{
		GammaSet = 1;
		CurrentGamma = a;
	}

	// Where the display refuses the ramp, the same curve can go onto the frame.
	FrameGammaActive = !GammaSet && FrameGammaFallback;
	if (FrameGammaActive)
	{
		BuildGammaTable(a + GammaOffsetRed, a + GammaOffsetGreen, a + GammaOffsetBlue, Brightness, FrameGammaTable);
		FrameGammaLookupStale = 1;
	}

	unguard;
}

/*-----------------------------------------------------------------------------
	ReadPixels.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::ReadPixels(FColor* Pixels)
{
	guard(UOpenGLRenderDevice::ReadPixels);

	// With several devices another one's context may be current.
	MakeCurrent();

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
			A[0] = B[2]; A[1] = B[1]; A[2] = B[0];
			B[0] = A2;   B[1] = A1;   B[2] = A0;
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
