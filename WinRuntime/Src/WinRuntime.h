/*=============================================================================
	WinRuntime.h: the start-up pieces the modules of the Windows build share.
=============================================================================*/
#pragma once

typedef void (__cdecl* KvInitFunc)(void);

// Runs this module's static constructors, in link order.
void KvRunInitializers();
// Runs this module's exit functions, last registered first.
void KvRunExits();
