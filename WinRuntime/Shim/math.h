/* Over Wine's <math.h> for libc++ on the Microsoft target: long double is
   double there, and the header declares no long double functions. */
#pragma once
#include_next <math.h>
#ifdef __cplusplus
/* Declared ahead of the wrappers because erfcl and erfcf below both call it; C linkage binds it to
   the C library's function. */
extern "C" double __cdecl erfc(double);
extern "C++" {
/* Pastes an l onto the name, so KV_LONG1(acos) defines acosl, which calls acos. The cast makes the
   argument an exact match for the double function, whatever overloads are visible. */
#define KV_LONG1(f) inline long double f##l(long double x) { return f((double)x); }
#define KV_LONG2(f) inline long double f##l(long double x, long double y) { return f((double)x, (double)y); }
KV_LONG1(acos) KV_LONG1(asin) KV_LONG1(atan) KV_LONG2(atan2) KV_LONG1(ceil) KV_LONG1(cos) KV_LONG1(cosh)
KV_LONG1(exp) KV_LONG1(fabs) KV_LONG1(floor) KV_LONG2(fmod) KV_LONG1(log) KV_LONG1(log10) KV_LONG2(pow)
KV_LONG1(sin) KV_LONG1(sinh) KV_LONG1(sqrt) KV_LONG1(tan) KV_LONG1(tanh)
KV_LONG1(acosh) KV_LONG1(asinh) KV_LONG1(atanh) KV_LONG1(cbrt) KV_LONG1(erf) KV_LONG1(erfc) KV_LONG1(exp2)
KV_LONG1(expm1) KV_LONG1(log1p) KV_LONG1(log2) KV_LONG1(logb) KV_LONG1(lgamma) KV_LONG1(nearbyint)
KV_LONG1(tgamma) KV_LONG2(fdim) KV_LONG2(fmax) KV_LONG2(fmin) KV_LONG2(hypot) KV_LONG2(nextafter)
KV_LONG2(remainder)
#undef KV_LONG1
#undef KV_LONG2
inline long double frexpl(long double x, int* e) { return frexp((double)x, e); }
inline long double ldexpl(long double x, int e) { return ldexp((double)x, e); }
/* A long double pointer is a distinct type from the double pointer modf takes, even at equal size,
   so the whole part goes through d. For -3.25 it stores -3.0 and returns -0.25; i must not be
   null. */
inline long double modfl(long double x, long double* i) { double d; double r = modf((double)x, &d); *i = d; return r; }
inline int ilogbl(long double x) { return ilogb((double)x); }
/* nexttoward differs from nextafter only in the type of y, which makes no difference here. */
inline long double nexttowardl(long double x, long double y) { return nextafter((double)x, (double)y); }
inline float nexttowardf(float x, long double y) { return nextafterf(x, (float)y); }
inline float erfcf(float x) { return (float)erfc(x); }
inline long double remquol(long double x, long double y, int* q) { return remquo((double)x, (double)y, q); }
inline long double scalbnl(long double x, int n) { return scalbn((double)x, n); }
inline long double scalblnl(long double x, long n) { return scalbln((double)x, n); }
}
#endif
