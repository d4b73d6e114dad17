/* Sits between libc++'s <math.h> and Wine's: on this target long double is double, and Wine's header
   declares none of the long double functions (Microsoft's header defines them inline). They are defined
   here the same way, with the few double and float functions ucrtbase.dll exports but Wine leaves out. */
#pragma once
#include_next <math.h>
#ifdef __cplusplus
extern "C" {
#endif
/* C linkage and __cdecl keep these names in the plain form the C runtime exports. They come before
   the wrappers because erfcl and fmal call erfc and fma. */
double __cdecl erfc(double);
float __cdecl erfcf(float);
double __cdecl fma(double, double, double);
float __cdecl fmaf(float, float, float);
double __cdecl nexttoward(double, long double);
float __cdecl nexttowardf(float, long double);
#ifdef __cplusplus
}
#endif
/* The ## pastes an l onto the name, so WINCXX_LD1(acos) defines acosl, which returns
   acos((double)x). The cast loses no precision here, and static gives each source its own copy, so
   the definitions don't clash at link time. */
#define WINCXX_LD1(f) static inline long double f##l(long double x) { return f((double)x); }
#define WINCXX_LD2(f) static inline long double f##l(long double x, long double y) { return f((double)x, (double)y); }
/* Choose LD1 or LD2 by the number of arguments. Functions with an int, pointer or third argument,
   or an integer result, don't fit either macro and are written out below. */
WINCXX_LD1(acos) WINCXX_LD1(asin) WINCXX_LD1(atan) WINCXX_LD2(atan2) WINCXX_LD1(ceil) WINCXX_LD1(cos)
WINCXX_LD1(cosh) WINCXX_LD1(exp) WINCXX_LD1(fabs) WINCXX_LD1(floor) WINCXX_LD2(fmod) WINCXX_LD1(log)
WINCXX_LD1(log10) WINCXX_LD2(pow) WINCXX_LD1(sin) WINCXX_LD1(sinh) WINCXX_LD1(sqrt) WINCXX_LD1(tan)
WINCXX_LD1(tanh) WINCXX_LD1(acosh) WINCXX_LD1(asinh) WINCXX_LD1(atanh) WINCXX_LD1(cbrt) WINCXX_LD2(copysign)
WINCXX_LD1(erf) WINCXX_LD1(erfc) WINCXX_LD1(exp2) WINCXX_LD1(expm1) WINCXX_LD2(fdim) WINCXX_LD2(fmax)
WINCXX_LD2(fmin) WINCXX_LD2(hypot) WINCXX_LD1(lgamma) WINCXX_LD1(log1p) WINCXX_LD1(log2) WINCXX_LD1(logb)
WINCXX_LD1(nearbyint) WINCXX_LD2(nextafter) WINCXX_LD2(remainder) WINCXX_LD1(rint) WINCXX_LD1(round)
WINCXX_LD1(tgamma) WINCXX_LD1(trunc)
#undef WINCXX_LD1
#undef WINCXX_LD2
static inline long double fmal(long double x, long double y, long double z) { return fma((double)x, (double)y, (double)z); }
static inline long double frexpl(long double x, int* e) { return frexp((double)x, e); }
static inline long double ldexpl(long double x, int e) { return ldexp((double)x, e); }
/* modf needs a double*, and long double* is a distinct type even at the same size, so the whole
   part goes through d: 2.75 stores 2 and returns 0.75. */
static inline long double modfl(long double x, long double* i) { double d; double r = modf((double)x, &d); *i = d; return r; }
/* nextafter is enough because y has no extra precision to lose; a wider y could round to x and
   lose the direction. */
static inline long double nexttowardl(long double x, long double y) { return nextafter((double)x, (double)y); }
static inline long double remquol(long double x, long double y, int* q) { return remquo((double)x, (double)y, q); }
static inline long double scalbnl(long double x, int n) { return scalbn((double)x, n); }
static inline long double scalblnl(long double x, long n) { return scalbln((double)x, n); }
static inline int ilogbl(long double x) { return ilogb((double)x); }
/* Follows the current rounding mode, so 2.5 gives 2 by default, while lroundl gives 3. */
static inline long lrintl(long double x) { return lrint((double)x); }
static inline long long llrintl(long double x) { return llrint((double)x); }
static inline long lroundl(long double x) { return lround((double)x); }
static inline long long llroundl(long double x) { return llround((double)x); }
