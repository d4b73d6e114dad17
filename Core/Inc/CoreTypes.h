/*=============================================================================
	CoreTypes.h: the engine's basic types, text, and the assertion and
	guard macros.
=============================================================================*/
#pragma once

#include <stddef.h>
#include <stdint.h>

/*-----------------------------------------------------------------------------
	Linkage.
-----------------------------------------------------------------------------*/

#if defined(_WIN32)
#define DLL_EXPORT __declspec(dllexport)
#define DLL_IMPORT __declspec(dllimport)
#else
#define DLL_EXPORT __attribute__((visibility("default")))
#define DLL_IMPORT __attribute__((visibility("default")))
#endif

#ifdef CORE_BUILD
#define CORE_API DLL_EXPORT
#else
#define CORE_API DLL_IMPORT
#endif

/*-----------------------------------------------------------------------------
	Scalar types: fixed sizes on every target.
-----------------------------------------------------------------------------*/

typedef unsigned char      BYTE;    // 8-bit unsigned
typedef unsigned short     _WORD;   // 16-bit unsigned
#if defined(_WIN32)
typedef unsigned long      DWORD;   // 32-bit unsigned (the system's own spelling)
#else
typedef unsigned int       DWORD;   // 32-bit unsigned (identical to the Win32 layer's)
#endif
typedef unsigned long long QWORD;   // 64-bit unsigned
typedef signed char        SBYTE;   // 8-bit signed
typedef signed short       SWORD;   // 16-bit signed
typedef int                INT;     // 32-bit signed
typedef long long          SQWORD;  // 64-bit signed
typedef DWORD              UBOOL;   // boolean, a whole 32-bit word
typedef DWORD              BITFIELD;
typedef float              FLOAT;
typedef double             DOUBLE;
typedef intptr_t           PTRINT;

typedef char               ANSICHAR;
typedef wchar_t            UNICHAR;
typedef wchar_t            TCHAR;   // all engine text is wide

#if defined(_WIN32)
// Spelled as the system header spells it under UNICODE, so that either may
// come first without a conflicting definition.
#ifndef __TEXT
#define __TEXT(quote) L##quote
#endif
#ifndef TEXT
#define TEXT(quote) __TEXT(quote)
#endif
#else
#ifdef TEXT
#undef TEXT
#endif
#define TEXT(s) L##s
#endif

static_assert(sizeof(BYTE) == 1 && sizeof(_WORD) == 2 && sizeof(DWORD) == 4 && sizeof(QWORD) == 8, "scalar sizes");
static_assert(sizeof(INT) == 4 && sizeof(SQWORD) == 8 && sizeof(FLOAT) == 4 && sizeof(DOUBLE) == 8, "scalar sizes");

#define ARRAY_COUNT(a) ((INT)(sizeof(a) / sizeof((a)[0])))
#define STRUCT_OFFSET(Struct, Member) ((INT)offsetof(Struct, Member))

enum { INDEX_NONE = -1 };
enum { MAXBYTE = 0xff, MAXWORD = 0xffffU, MAXDWORD = 0xffffffffU };

/*-----------------------------------------------------------------------------
	Assertions and guards.

	check(expr) raises the engine's critical error through appFailAssert with
	the expression text, the file and the line. guard/unguard bracket a
	routine: an engine error-string exception (TCHAR*) passes unrecorded,
	anything else records the routine's name in the unwind history and is
	rethrown, so the history lists the failing routines innermost first.
-----------------------------------------------------------------------------*/

[[noreturn]] CORE_API void appFailAssert(const ANSICHAR* Expr, const ANSICHAR* File, INT Line);
CORE_API void appUnwindf(const TCHAR* Fmt, ...);

#define check(expr)  do { if (!(expr)) appFailAssert(#expr, __FILE__, __LINE__); } while (0)
#define verify(expr) do { if (!(expr)) appFailAssert(#expr, __FILE__, __LINE__); } while (0)

#define guard(name) { static const TCHAR __FUNC_NAME__[] = TEXT(#name); try {
#define unguard } catch (TCHAR* Err) { throw Err; } catch (...) { appUnwindf(TEXT("%s"), __FUNC_NAME__); throw; } }
#define unguardf(msg) } catch (TCHAR* Err) { throw Err; } catch (...) { appUnwindf(TEXT("%s"), __FUNC_NAME__); appUnwindf msg; throw; } }

/*-----------------------------------------------------------------------------
	Small helpers.
-----------------------------------------------------------------------------*/

template<class T> inline T Abs(const T A) { return A >= (T)0 ? A : -A; }
template<class T> inline T Min(const T A, const T B) { return A <= B ? A : B; }
template<class T> inline T Max(const T A, const T B) { return A >= B ? A : B; }
template<class T> inline T Clamp(const T X, const T Lo, const T Hi) { return X < Lo ? Lo : X < Hi ? X : Hi; }
template<class T> inline T Square(const T A) { return A * A; }
template<class T> inline void Exchange(T& A, T& B) { T Tmp = A; A = B; B = Tmp; }
template<class T> inline T Align(const T Ptr, INT Alignment) { return (T)(((PTRINT)Ptr + Alignment - 1) & ~(PTRINT)(Alignment - 1)); }
