/*=============================================================================
	TraceFormat.cpp: trace lines and the enum names they use.
=============================================================================*/
#include "TraceFormat.h"
#include "GLDefs.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace Platform { namespace Detail {

// Writes a GL call as text, with a kind letter choosing the form of each argument, and translates
// enum names to values and back. Both lookups build a hash map from the same rows on first use and
// keep it. FormatCall leaves each argument to AppendArg, which takes its integer value from AsInt
// and hands names and numbers to AppendEnum and AppendFloat. These pieces append to the caller's
// string, so a line can be built up from them.
struct EnumRow { uint32_t Value; const char* Name; };
static const EnumRow s_EnumRows[] = {
#include "GLEnumNames.inc"
};

const char* GLEnumName(uint32_t Value)
{
	static const std::unordered_map<uint32_t, const char*> Names = []
	{
		std::unordered_map<uint32_t, const char*> M;
		for (const EnumRow& R : s_EnumRows)
			M.emplace(R.Value, R.Name);  // the first name of a value wins
		return M;
	}();
	auto It = Names.find(Value);
	return It == Names.end() ? nullptr : It->second;
}

void AppendFloat(std::string& S, double V, bool Exact)
{
	char Buf[64];
	// Seventeen significant digits bring any double back to the same value: 0.1 prints as
	// 0.10000000000000001 in exact form and as 0.1 otherwise.
	snprintf(Buf, sizeof(Buf), Exact ? "%.17g" : "%g", V);
	S += Buf;
}

void AppendEnum(std::string& S, uint64_t V)
{
	if (const char* Name = GLEnumName(uint32_t(V)))
		S += Name;
	else
	{
		char Buf[32];
		snprintf(Buf, sizeof(Buf), "0x%04X", unsigned(V));
		S += Buf;
	}
}

int64_t AsInt(const ArgVal& A)
{
	// A double outside the 64-bit range (or NaN) has no integer value: 0.
	if (A.T == ArgVal::Dbl)
		return A.D > -9.2e18 && A.D < 9.2e18 ? int64_t(A.D) : 0;
	// Pointers have no integer value here and give 0.
	return A.T == ArgVal::Int ? A.I : A.T == ArgVal::UInt ? int64_t(A.U) : 0;
}

void AppendArg(std::string& S, char Kind, const ArgVal& A, bool Exact)
{
	char Buf[64];
	const int64_t I = AsInt(A);
	switch (Kind)
	{
	// Small values mean different things in different places: 0 is GL_NONE here, GL_ZERO for 'B'
	// and GL_POINTS for 'm'. The kind letter settles it before the shared table is asked.
	case 'e':
		if (I == 0) S += "GL_NONE"; else AppendEnum(S, uint64_t(I));
		break;
	case 'B':
		if (I == 0) S += "GL_ZERO"; else if (I == 1) S += "GL_ONE"; else AppendEnum(S, uint64_t(I));
		break;
	case 'm':
	{
		static const char* Modes[] = { "GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES",
		                               "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON" };
		if (I >= 0 && I < 10) S += Modes[I]; else AppendEnum(S, uint64_t(I));
		break;
	}
	case 'b':
		S += I == 0 ? "GL_FALSE" : I == 1 ? "GL_TRUE" : std::to_string(I);
		break;
	case 'x':
	{
		static const struct { uint32_t Bit; const char* Name; } Bits[] = {
			{ GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT" }, { GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT" },
			{ GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT" }, { GL_ACCUM_BUFFER_BIT, "GL_ACCUM_BUFFER_BIT" } };
		// Named bits are removed as they are printed and the remainder follows in hex: 0x4001
		// gives "GL_COLOR_BUFFER_BIT | 0x1". An empty mask prints "0x0".
		uint32_t Left = uint32_t(I);
		bool First = true;
		for (const auto& B : Bits)
			if (Left & B.Bit)
			{
				if (!First) S += " | ";
				S += B.Name;
				Left &= ~B.Bit;
				First = false;
			}
		if (Left || First)
		{
			snprintf(Buf, sizeof(Buf), "0x%X", Left);
			if (!First) S += " | ";
			S += Buf;
		}
		break;
	}
	case 'X':
		snprintf(Buf, sizeof(Buf), "0x%08X", unsigned(uint32_t(I)));
		S += Buf;
		break;
	// Parameters that may be a number or an enum. Below 256 they stay numbers; from there on a
	// name is used if the table has one.
	case 'E':
		if (I >= 0x100 && GLEnumName(uint32_t(I))) S += GLEnumName(uint32_t(I)); else S += std::to_string(I);
		break;
	case 'F':
		// The same choice for enums passed as floats. Only whole values qualify, so 9729.0 can
		// become a name while 300.5 stays a number.
		if (A.D >= 256.0 && A.D == std::floor(A.D) && GLEnumName(uint32_t(A.D))) S += GLEnumName(uint32_t(A.D));
		else AppendFloat(S, A.D, Exact);
		break;
	case 'f':
	case 'd':
		AppendFloat(S, A.T == ArgVal::Dbl ? A.D : double(I), Exact);
		break;
	case 'p':
		S += A.P ? "<ptr>" : "NULL";
		break;
	case 's':
		// An address below 0x10000 is taken for a small integer in a pointer's place and is not
		// read as text.
		if (A.P && uintptr_t(A.P) >= 0x10000) { S += '"'; S += (const char*)A.P; S += '"'; }
		else S += A.P ? "<ptr>" : "NULL";
		break;
	default:  // 'i', 'u'
		S += A.T == ArgVal::UInt ? std::to_string(A.U) : std::to_string(I);
		break;
	}
}

// Kinds must hold at least Count letters. Pointers appear as "<ptr>" or NULL, without the values
// behind them.
std::string FormatCall(const char* Name, const char* Kinds, const ArgVal* Args, int Count)
{
	std::string Line = Name;
	Line += '(';
	for (int i = 0; i < Count; ++i)
	{
		if (i) Line += ", ";
		AppendArg(Line, Kinds[i], Args[i], false);
	}
	Line += ')';
	return Line;
}

// Leaves Value untouched when the name is unknown.
bool GLEnumValue(const std::string& Name, uint32_t& Value)
{
	static const std::unordered_map<std::string, uint32_t> Values = []
	{
		std::unordered_map<std::string, uint32_t> M;
		for (const EnumRow& R : s_EnumRows)
			M.emplace(R.Name, R.Value);
		static const char* Modes[] = { "GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES",
		                               "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON" };
		// Assignment overwrites where emplace would keep an earlier row, so the names AppendArg
		// writes by itself read back to these values whatever the table holds.
		for (uint32_t i = 0; i < 10; ++i)
			M[Modes[i]] = i;
		M["GL_COLOR_BUFFER_BIT"] = GL_COLOR_BUFFER_BIT; M["GL_DEPTH_BUFFER_BIT"] = GL_DEPTH_BUFFER_BIT;
		M["GL_STENCIL_BUFFER_BIT"] = GL_STENCIL_BUFFER_BIT; M["GL_ACCUM_BUFFER_BIT"] = GL_ACCUM_BUFFER_BIT;
		M["GL_ZERO"] = 0; M["GL_ONE"] = 1; M["GL_NONE"] = 0; M["GL_FALSE"] = 0; M["GL_TRUE"] = 1;
		return M;
	}();
	auto It = Values.find(Name);
	if (It == Values.end())
		return false;
	Value = It->second;
	return true;
}

}} // namespace Platform::Detail
