/* The C library's <wctype.h> in place of libc++'s (see wchar.h here). */
#pragma once
#include <../msvcrt/wctype.h>
