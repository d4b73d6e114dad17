/* Adds localtime_s and gmtime_s, which Microsoft's <time.h> defines inline over the calls ucrtbase.dll
   exports; Wine's header has only the underscore forms. Note that Wine's headers make time_t 32 bits on
   32-bit Windows (Microsoft's make it 64 unless _USE_32BIT_TIME_T is defined). */
#pragma once
#include_next <time.h>
#ifdef __cplusplus
extern "C" {
#endif
errno_t __cdecl _gmtime32_s(struct tm*, const __time32_t*);
errno_t __cdecl _gmtime64_s(struct tm*, const __time64_t*);
#ifdef __cplusplus
}
#endif
#ifdef _USE_32BIT_TIME_T
static __inline errno_t localtime_s(struct tm* Out, const time_t* T) { return _localtime32_s(Out, T); }
static __inline errno_t gmtime_s(struct tm* Out, const time_t* T) { return _gmtime32_s(Out, T); }
#else
static __inline errno_t localtime_s(struct tm* Out, const time_t* T) { return _localtime64_s(Out, T); }
static __inline errno_t gmtime_s(struct tm* Out, const time_t* T) { return _gmtime64_s(Out, T); }
#endif
