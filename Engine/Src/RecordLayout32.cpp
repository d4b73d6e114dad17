/*=============================================================================
	RecordLayout32.cpp: compiles the engine records and objects so a 32-bit
	syntax pass checks their byte offsets:
	  g++ -m32 -std=c++17 -fsyntax-only -ICore/Inc -IEngine/Inc -ICommon/Inc -IPlatform/Inc Engine/Src/RecordLayout32.cpp
	and, for 32-bit Windows, with clang for the Microsoft target and the
	Windows build's flags (Tools/msvc-abi-check.sh records, from ./run test)
=============================================================================*/

#include "Engine.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
// The render-device words follow the subsystem header and the FExec interface.
static_assert(sizeof(void*) != 4 || offsetof(URenderDevice, SpanBased) == 0x14, "URenderDevice::SpanBased at 0x14");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
