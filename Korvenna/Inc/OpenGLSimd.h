/*=============================================================================
	OpenGLSimd.h: SSE, SSE2 and AVX2 intrinsics for the routine variants.

	On 32-bit builds only the functions marked KV_TARGET_SSE or
	KV_TARGET_SSE2 may use those units, so that the scalar variants still run
	on processors without them; Lock picks the variant for the processor.
	No build assumes AVX2: only functions marked KV_TARGET_AVX2 use it, and
	only when SetRes found the processor and the system running it.
=============================================================================*/

#pragma once

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <xmmintrin.h>
#include <emmintrin.h>
#include <immintrin.h>
// clang for the Microsoft target leaves the AVX parts out of <immintrin.h>
// unless the whole file is built for AVX; the AVX2 routines are marked with
// a target attribute instead.
#if defined(_MSC_VER) && defined(__clang__) && !defined(__AVX2__)
#include <smmintrin.h>
#include <avxintrin.h>
#include <avx2intrin.h>
#endif
#define KV_HAVE_X86 1
#else
#define KV_HAVE_X86 0
#endif

// clang for the Microsoft target defines _MSC_VER and not __GNUC__, and takes
// the attributes too.
#if KV_HAVE_X86 && (defined(__GNUC__) || defined(__clang__)) && !defined(__x86_64__)
#define KV_TARGET_SSE  __attribute__((target("sse")))
#define KV_TARGET_SSE2 __attribute__((target("sse2")))
#else
#define KV_TARGET_SSE
#define KV_TARGET_SSE2
#endif

#if KV_HAVE_X86 && (defined(__GNUC__) || defined(__clang__))
#define KV_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define KV_TARGET_AVX2
#endif
