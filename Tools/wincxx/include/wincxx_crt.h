/* Declarations of functions ucrtbase.dll exports that Wine's C headers leave out, which libc++'s Windows
   support and GoogleTest use. Included ahead of every source built with this kit (-include). */
#pragma once
/* What the shipped modules' builds declare already, then what only the kit needs. */
#include "UcrtExtra.h"
#include <stddef.h>
#include <wchar.h>
#include <time.h>
#ifdef __cplusplus
extern "C" {
#endif
int __cdecl _iswcntrl_l(wint_t, _locale_t);
int __cdecl _iswxdigit_l(wint_t, _locale_t);
size_t __cdecl _strftime_l(char*, size_t, const char*, const struct tm*, _locale_t);
unsigned int __cdecl _set_abort_behavior(unsigned int, unsigned int);
errno_t __cdecl wcrtomb_s(size_t*, char*, size_t, wchar_t, mbstate_t*);
long double __cdecl wcstold(const wchar_t*, wchar_t**);
const unsigned short* __cdecl __pctype_func(void);
int __cdecl ___mb_cur_max_l_func(_locale_t);
int* __cdecl __sys_nerr(void);
char** __cdecl __sys_errlist(void);
#ifndef _sys_nerr
#define _sys_nerr (*__sys_nerr())
#define _sys_errlist (__sys_errlist())
#endif
#ifdef __cplusplus
}
#endif
