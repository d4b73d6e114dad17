/*=============================================================================
	Trace.cpp: the GL call trace (counts and lines; TraceFormat.cpp writes
	the arguments), and its data mode: the values behind pointers and the
	drawn vertices.
=============================================================================*/
#include "Internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Platform { namespace Detail {

// Counts GL calls by function id and, when the flags ask for it, keeps each one as a line of text.
// TraceRecord is the way in: it counts, formats the arguments, and in data mode writes the values
// behind pointers and the vertices that draw calls use. A pointer tells neither its element type
// nor its length, so both are worked out from the function's name and its other arguments. Counts
// and lines stay in file-level storage until ClearTrace empties them, and the query functions at
// the end read them from there.
unsigned g_TraceFlags = 0;

// Indexed by function id. Counting goes on even while no flags are set.
static uint64_t s_Counts[Fn_Count];
static std::vector<std::string> s_Lines;

/*-----------------------------------------------------------------------------
	TraceData: the values behind pointer arguments, and the drawn vertices.
-----------------------------------------------------------------------------*/

// The element type behind pointer argument Index of a call and how many
// there are; 0 when the call does not tell.
static int PointerValues(const char* Name, const ArgVal* Args, int Count, int Index, char& Type)
{
	const size_t L = strlen(Name);
	auto Ends = [&](const char* Tail) { const size_t T = strlen(Tail); return L >= T && !strcmp(Name + L - T, Tail); };
	auto Enum = [&](int i) { return i < Count ? uint32_t(AsInt(Args[i])) : 0u; };
	// Both arrays hold one int per primitive. The count is clamped to 0 .. 1048576, so a negative
	// count reads nothing and the pointer is printed as a plain argument.
	if (!strcmp(Name, "glMultiDrawArraysEXT") && (Index == 1 || Index == 2))
		return Type = 'i', int(std::max<int64_t>(0, std::min<int64_t>(AsInt(Args[3]), 1 << 20)));
	if (!strcmp(Name, "glDrawElements") && Index == 3)
	{
		const uint32_t T = Enum(2);
		// The index type decides the element width. An unknown type gives 0, so no memory is read
		// through a guessed width.
		Type = T == GL_UNSIGNED_BYTE ? 'B' : T == GL_UNSIGNED_SHORT ? 'S' : T == GL_UNSIGNED_INT ? 'I' : 0;
		return Type ? int(std::max<int64_t>(0, std::min<int64_t>(AsInt(Args[1]), 1 << 20))) : 0;
	}
	if (!strcmp(Name, "glClipPlane"))
		return Type = 'd', 4;
	// These names end in their type letter without a 'v', so the vector rule further down would
	// miss them. A matrix is 16 values.
	if (strstr(Name, "Matrix") && (Ends("f") || Ends("fARB") || Ends("d") || Ends("dARB")))
		return Type = (Ends("d") || Ends("dARB")) ? 'd' : 'f', 16;
	// Parameter calls: four values for the colours, one for the rest.
	if (!strcmp(Name, "glTexEnvfv") || !strcmp(Name, "glTexEnviv"))
		return Type = Name[8] == 'f' ? 'f' : 'i', Enum(1) == GL_TEXTURE_ENV_COLOR ? 4 : 1;
	if (!strcmp(Name, "glFogfv") || !strcmp(Name, "glFogiv"))
		return Type = Name[5] == 'f' ? 'f' : 'i', Enum(0) == GL_FOG_COLOR ? 4 : 1;
	if (!strcmp(Name, "glTexParameterfv") || !strcmp(Name, "glTexParameteriv"))
		return Type = Name[14] == 'f' ? 'f' : 'i', Enum(1) == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
	// Vector forms: glColor4fv, glVertex3fv, glMultiTexCoord2fvARB, ...
	std::string N(Name);
	// Extension suffixes go first so that the 'v' becomes the last letter: glMultiTexCoord2fvARB
	// becomes glMultiTexCoord2fv, then glMultiTexCoord2f, which reads as two floats.
	for (const char* Suffix : { "ARB", "EXT", "NV" })
		if (N.size() > strlen(Suffix) && !N.compare(N.size() - strlen(Suffix), std::string::npos, Suffix))
			N.resize(N.size() - strlen(Suffix));
	if (N.size() < 4 || N.back() != 'v')
		return 0;
	N.pop_back();
	static const struct { const char* Tail; char Type; } Types[] = {
		{ "ub", 'B' }, { "us", 'S' }, { "ui", 'I' }, { "f", 'f' }, { "d", 'd' }, { "i", 'i' }, { "s", 's' }, { "b", 'b' } };
	for (const auto& T : Types)
	{
		const size_t TL = strlen(T.Tail);
		// The digit must stand directly before the type letters. That keeps "4ub" from matching as
		// "b", and names without a component count fall through to 0.
		if (N.size() > TL + 1 && !N.compare(N.size() - TL, TL, T.Tail) && N[N.size() - TL - 1] >= '1' && N[N.size() - TL - 1] <= '4')
			return Type = T.Type, N[N.size() - TL - 1] - '0';
	}
	return 0;
}

// Reads N tightly packed elements at P, so Type and N must describe what is really there. Floats
// are written in exact form, to read back unchanged.
static void AppendValues(std::string& S, const void* P, char Type, int N)
{
	char Buf[64];
	S += '{';
	for (int i = 0; i < N; ++i)
	{
		if (i) S += ", ";
		switch (Type)
		{
		case 'f': AppendFloat(S, ((const float*)P)[i], true); break;
		case 'd': AppendFloat(S, ((const double*)P)[i], true); break;
		case 'i': S += std::to_string(((const int32_t*)P)[i]); break;
		case 'I': S += std::to_string(((const uint32_t*)P)[i]); break;
		case 's': S += std::to_string(((const int16_t*)P)[i]); break;
		case 'S': S += std::to_string(((const uint16_t*)P)[i]); break;
		case 'b': S += std::to_string(((const int8_t*)P)[i]); break;
		default: snprintf(Buf, sizeof(Buf), "%u", unsigned(((const uint8_t*)P)[i])); S += Buf; break;
		}
	}
	S += '}';
}

static int TypeBytes(GLenum T)
{
	switch (T)
	{
	case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
	case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
	case GL_DOUBLE: return 8;
	default: return 4;
	}
}

// The vertices First .. First + Count - 1 of every enabled client array,
// read from the driver's array state.
static void AppendArrays(std::string& S, int64_t First, int64_t Count)
{
	// Array state can only be queried with a current context. The range limits also catch the
	// count of 0 that an empty indexed draw passes in.
	if (!g_CurrentCtx || First < 0 || Count <= 0 || Count > (1 << 22))
		return;
	InternalScope Scope;
	static const char Hex[] = "0123456789abcdef";
	S += " arrays{";
	bool Any = false;
	// Writes one array if it is enabled. SizeQ is 0 for normals, which have no size query because
	// they always have three components; FixedSize supplies the 3.
	auto One = [&](GLenum Kind, int Unit, GLenum SizeQ, GLenum TypeQ, GLenum StrideQ, GLenum PtrQ, GLint FixedSize)
	{
		if (!Real.glIsEnabled(Kind))
			return;
		GLint Size = FixedSize, Type = 0, Stride = 0;
		void* Ptr = nullptr;
		if (SizeQ)
			Real.glGetIntegerv(SizeQ, &Size);
		Real.glGetIntegerv(TypeQ, &Type);
		Real.glGetIntegerv(StrideQ, &Stride);
		Real.glGetPointerv(PtrQ, &Ptr);
		const int Elem = Size * TypeBytes(GLenum(Type));
		if (!Ptr || Elem <= 0)
			return;
		if (Any) S += "; ";
		Any = true;
		AppendEnum(S, Kind);
		// The header is unit, components, type, bytes per vertex, first and count. Two vertices of
		// three floats read "0 3 GL_FLOAT 12 0 2" after the array's name, followed by 48 hex
		// digits.
		S += ' ' + std::to_string(Unit) + ' ' + std::to_string(Size) + ' ';
		AppendEnum(S, uint32_t(Type));
		S += ' ' + std::to_string(Elem) + ' ' + std::to_string(First) + ' ' + std::to_string(Count) + ' ';
		// In GL a stride of 0 means tightly packed, so the element size takes its place. First 4
		// with 12-byte vertices starts 48 bytes in.
		const uint8_t* Base = (const uint8_t*)Ptr + First * (Stride ? Stride : Elem);
		for (int64_t v = 0; v < Count; ++v)
			for (int b = 0; b < Elem; ++b)
			{
				const uint8_t Byte = Base[v * (Stride ? Stride : Elem) + b];
				S += Hex[Byte >> 4];
				S += Hex[Byte & 15];
			}
	};
	One(GL_VERTEX_ARRAY, 0, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER, 0);
	One(GL_NORMAL_ARRAY, 0, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER, 3);
	One(GL_COLOR_ARRAY, 0, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER, 0);
	One(GL_SECONDARY_COLOR_ARRAY_EXT, 0, GL_SECONDARY_COLOR_ARRAY_SIZE_EXT, GL_SECONDARY_COLOR_ARRAY_TYPE_EXT,
	    GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT, GL_SECONDARY_COLOR_ARRAY_POINTER_EXT, 0);
	// Texture coordinate arrays are queried through the active client unit, which the loop
	// changes. The program's own unit is saved here and put back afterwards, or tracing would
	// alter its later calls.
	GLint Client = GL_TEXTURE0_ARB;
	Real.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &Client);
	for (int u = 0; u < 4; ++u)
	{
		Real.glClientActiveTextureARB(GL_TEXTURE0_ARB + u);
		One(GL_TEXTURE_COORD_ARRAY, u, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
		    GL_TEXTURE_COORD_ARRAY_POINTER, 0);
	}
	Real.glClientActiveTextureARB(GLenum(Client));
	S += '}';
}

void TraceRecord(int Id, const ArgVal* Args, int Count)
{
	++s_Counts[Id];
	// The flag needs its namespace: inside Detail the bare name means this function.
	if (!(g_TraceFlags & Platform::TraceRecord))
		return;
	const FnInfo& F = Functions[Id];
	const bool Data = (g_TraceFlags & Platform::TraceData) != 0;
	std::string Line = F.Name;
	Line += '(';
	for (int i = 0; i < Count; ++i)
	{
		if (i) Line += ", ";
		char Type = 0;
		// Only non-null pointers in data mode are followed. For the rest N is 0 and AppendArg
		// prints the argument.
		const int N = Data && F.Kinds[i] == 'p' && Args[i].P ? PointerValues(F.Name, Args, Count, i, Type) : 0;
		if (N > 0)
			AppendValues(Line, Args[i].P, Type, N);
		else
			AppendArg(Line, F.Kinds[i], Args[i], Data);
	}
	Line += ')';
	if (Data)
	{
		if (!strcmp(F.Name, "glDrawArrays"))
			AppendArrays(Line, AsInt(Args[1]), AsInt(Args[2]));
		else if (!strcmp(F.Name, "glMultiDrawArraysEXT") && Args[1].P && Args[2].P)
		{
			// One range covers all primitives: firsts {10, 0} with counts {4, 6} give vertices 0
			// to 13, including the undrawn 6 to 9. Without primitives Lo stays above Hi and
			// nothing is appended.
			int64_t Lo = INT64_MAX, Hi = 0;
			for (int64_t k = 0; k < std::min<int64_t>(AsInt(Args[3]), 1 << 20); ++k)
			{
				Lo = std::min<int64_t>(Lo, ((const GLint*)Args[1].P)[k]);
				Hi = std::max<int64_t>(Hi, int64_t(((const GLint*)Args[1].P)[k]) + ((const GLsizei*)Args[2].P)[k]);
			}
			if (Hi > Lo)
				AppendArrays(Line, Lo, Hi - Lo);
		}
		else if (!strcmp(F.Name, "glDrawElements") && Args[3].P)
		{
			const uint32_t T = uint32_t(AsInt(Args[2]));
			// Vertices are dumped from 0 up to the highest index, so the indices in the line
			// address the dump directly: {2, 5, 3} writes six vertices. Starting at -1 makes an
			// empty draw ask for none.
			int64_t Hi = -1;
			for (int64_t k = 0; k < std::min<int64_t>(AsInt(Args[1]), 1 << 20); ++k)
				Hi = std::max<int64_t>(Hi, T == GL_UNSIGNED_BYTE ? ((const uint8_t*)Args[3].P)[k]
				                         : T == GL_UNSIGNED_SHORT ? ((const uint16_t*)Args[3].P)[k] : ((const uint32_t*)Args[3].P)[k]);
			AppendArrays(Line, 0, Hi + 1);
		}
	}
	s_Lines.push_back(std::move(Line));
}

void ResetTrace()
{
	g_TraceFlags = 0;
	ClearTrace();
}

}} // namespace Platform::Detail

namespace Platform {
using namespace Detail;

// Bits outside the known flags are dropped.
void SetTraceFlags(unsigned Flags) { g_TraceFlags = Flags & (TraceAll | TraceData); }

bool TraceEnumValue(const std::string& Name, uint32_t& Value) { return GLEnumValue(Name, Value); }
unsigned GetTraceFlags() { return g_TraceFlags; }
// This is the live list, not a copy: recording appends to it and ClearTrace empties it.
const std::vector<std::string>& TraceLines() { return s_Lines; }

void ClearTrace()
{
	s_Lines.clear();
	memset(s_Counts, 0, sizeof(s_Counts));
}

// An unknown name gives 0, the same as a function that was not called.
uint64_t CallCount(const std::string& Name)
{
	const int Id = FindFunction(Name.c_str());
	return Id < 0 ? 0 : s_Counts[Id];
}

uint64_t TotalCallCount()
{
	uint64_t Total = 0;
	for (uint64_t C : s_Counts)
		Total += C;
	return Total;
}

// Lists only functions called since the last clear, in the order of the function table.
std::vector<std::pair<std::string, uint64_t>> CallCounts()
{
	std::vector<std::pair<std::string, uint64_t>> Out;
	for (int i = 0; i < Fn_Count; ++i)
		if (s_Counts[i])
			Out.emplace_back(Functions[i].Name, s_Counts[i]);
	return Out;
}

} // namespace Platform
