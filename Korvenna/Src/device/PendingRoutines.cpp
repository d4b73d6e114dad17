/*=============================================================================
	PendingRoutines.cpp: temporary empty bodies for routines whose real
	versions are still being written, each marked with its owner. Empty once
	every subsystem has landed.
=============================================================================*/

#include "OpenGLRenderDevice.h"

// Engine-facing operations not built yet raise a critical error naming
// themselves rather than pretend to work.
#define KV_PENDING(Ret, Name, Params) \
	Ret UOpenGLRenderDevice::Name Params { appErrorf(TEXT("UOpenGLRenderDevice::%s is not available in this build"), TEXT(#Name)); }

