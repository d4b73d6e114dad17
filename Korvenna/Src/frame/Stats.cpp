/*=============================================================================
	Stats.cpp: the statistics line of GetStats (the cycle accumulators of
	the timed sections).
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::GetStats(TCHAR* Result)
{
	guard(UOpenGLRenderDevice::GetStats);
	const DOUBLE Ms = GSecondsPerCycle * 1000.0;
	appSprintf(Result, TEXT("OpenGL stats: Bind=%04.1f Image=%04.1f Complex=%04.1f Gouraud=%04.1f Tile=%04.1f"),
		(DOUBLE)BindCycles * Ms, (DOUBLE)ImageCycles * Ms, (DOUBLE)ComplexCycles * Ms,
		(DOUBLE)GouraudCycles * Ms, (DOUBLE)TileCycles * Ms);
	unguard;
}
