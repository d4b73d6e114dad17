/*=============================================================================
	TraceFormat.h: one GL call as a trace line. Shared by the Linux layer's
	trace and the Windows test programs' opengl32.dll (WinShim).
=============================================================================*/
#pragma once

#include <cstdint>
#include <string>

namespace Platform { namespace Detail {

struct ArgVal
{
	enum Type { Int, UInt, Dbl, Ptr } T;
	union { int64_t I; uint64_t U; double D; const void* P; };
};
inline ArgVal MakeArg(int V)            { ArgVal A; A.T = ArgVal::Int; A.I = V; return A; }
inline ArgVal MakeArg(short V)          { ArgVal A; A.T = ArgVal::Int; A.I = V; return A; }
inline ArgVal MakeArg(signed char V)    { ArgVal A; A.T = ArgVal::Int; A.I = V; return A; }
inline ArgVal MakeArg(unsigned int V)   { ArgVal A; A.T = ArgVal::UInt; A.U = V; return A; }
inline ArgVal MakeArg(unsigned short V) { ArgVal A; A.T = ArgVal::UInt; A.U = V; return A; }
inline ArgVal MakeArg(unsigned char V)  { ArgVal A; A.T = ArgVal::UInt; A.U = V; return A; }
inline ArgVal MakeArg(float V)          { ArgVal A; A.T = ArgVal::Dbl; A.D = V; return A; }
inline ArgVal MakeArg(double V)         { ArgVal A; A.T = ArgVal::Dbl; A.D = V; return A; }
template<class T> inline ArgVal MakeArg(T* V) { ArgVal A; A.T = ArgVal::Ptr; A.P = (const void*)V; return A; }

// "Name(arg, arg)": one letter of Kinds per argument (GLFunctions.inl).
std::string FormatCall(const char* Name, const char* Kinds, const ArgVal* Args, int Count);

const char* GLEnumName(uint32_t Value);  // NULL when unnamed
bool GLEnumValue(const std::string& Name, uint32_t& Value);  // the trace's names read back

// The pieces of a line, for the Linux layer's data mode: Exact prints every
// number so that it reads back to the same value.
void AppendArg(std::string& S, char Kind, const ArgVal& A, bool Exact);
void AppendEnum(std::string& S, uint64_t V);
void AppendFloat(std::string& S, double V, bool Exact);
int64_t AsInt(const ArgVal& A);  // 0 for a double outside the 64-bit range

}} // namespace Platform::Detail
