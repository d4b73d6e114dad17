/* The C library's <wchar.h> (Wine's msvcrt folder) in place of libc++'s,
   which refuses to be used without its wide-character parts. */
#pragma once
#include <../msvcrt/wchar.h>
