/*=============================================================================
	RecordLayoutWindows.cpp: only the engine records, so that a syntax pass
	for 32-bit Windows checks their byte offsets under Windows' alignment
	rules (8-byte members 8-aligned unless packed) with no system headers or
	C++ library at all:
	  clang++ --target=i686-pc-windows-msvc -ffreestanding -std=c++17 -fsyntax-only \
	      -ICore/Inc -IEngine/Inc Engine/Src/RecordLayoutWindows.cpp
=============================================================================*/

#include "EngineRecords.h"
