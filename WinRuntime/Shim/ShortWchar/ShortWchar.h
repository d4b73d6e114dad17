/* For an engine built with wchar_t as unsigned short (/Zc:wchar_t-): with
   clang's -fno-wchar the type is the system's typedef, as the Microsoft
   compiler makes it. libc++ then goes without its wide-character parts
   (they would name unsigned short twice); the C library's wide functions
   stay. Included before every C++ source of such a build. */
#pragma once
#if defined(__cplusplus) && !defined(_NATIVE_WCHAR_T_DEFINED)
typedef unsigned short wchar_t;
/* libc++ looks for mbstate_t only where it keeps its wide parts: the C
   library's <wchar.h> declares it. */
#define _LIBCPP___MBSTATE_T_H
#include <wchar.h>
#endif
