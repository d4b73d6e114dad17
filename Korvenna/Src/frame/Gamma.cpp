/*=============================================================================
	Gamma.cpp: brightness through the display's gamma ramp and the one-time
	save of the desktop ramp (screenshots: Screenshots.cpp).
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
