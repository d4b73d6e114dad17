/* Declarations that ucrtbase.dll exports and Wine's headers leave out, which
   libc++'s Windows support uses. Included before every C++ source. */
#pragma once
#include <stdlib.h>
#include <ctype.h>
#include <locale.h>
#ifdef __cplusplus
extern "C" {
#endif
float __cdecl _strtof_l(const char*, char**, _locale_t);
double __cdecl _strtod_l(const char*, char**, _locale_t);
int __cdecl _isupper_l(int, _locale_t);
int __cdecl _islower_l(int, _locale_t);
int __cdecl _isxdigit_l(int, _locale_t);
int __cdecl _isdigit_l(int, _locale_t);
#ifndef MB_CUR_MAX
#define MB_CUR_MAX ((int)___mb_cur_max_func())
#endif
#ifndef _TIMESPEC_DEFINED
#define _TIMESPEC_DEFINED
struct timespec { long long tv_sec; long tv_nsec; };
#endif
#ifdef __cplusplus
}
#endif
