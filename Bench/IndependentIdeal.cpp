/*=============================================================================
	IndependentIdeal.cpp: the trace's ideal of a frame (IndependentIdeal.h).
=============================================================================*/

#include "IndependentIdeal.h"
#include "BenchDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Independent
{

// Reads a capture, replays one of its frames on a real device with GL tracing on, and rebuilds the
// traced calls as an ideal frame that leaves out state calls whose value is already set. Trace
// lines are parsed into calls with arguments and vertices, each state call is checked against a
// map of slots, and what remains becomes closures over the device's function table. The builder
// carries its state from the prelude through each later frame, so the built lists have to run on
// the ideal's context in the order they were built. The device's and the ideal's contexts share
// textures and one device context.
typedef UOpenGLRenderDevice U;

/*-----------------------------------------------------------------------------
	Reading trace lines.
-----------------------------------------------------------------------------*/

namespace
{

// Reads one argument as a double, which holds the enums, masks and 32-bit integers of a trace
// exactly. Fails on a name the trace's enum table does not know, and on a decimal that is empty or
// has text after it.
bool ParseValue(const std::string& T, double& V)
{
	if (T.rfind("GL_", 0) == 0)
	{
		// One name, or a mask of names joined by " | ".
		uint64_t Mask = 0;
		size_t Pos = 0;
		while (Pos <= T.size())
		{
			// Each round takes the text up to the next bar and ors it in. "GL_COLOR_BUFFER_BIT |
			// GL_DEPTH_BUFFER_BIT" gives 0x4000, then 0x4100, so V becomes 16640. A single name
			// finds no bar and leaves after one round.
			const size_t Bar = T.find(" | ", Pos);
			const std::string Name = T.substr(Pos, Bar == std::string::npos ? std::string::npos : Bar - Pos);
			uint32_t E = 0;
			if (Name.rfind("0x", 0) == 0)
				E = (uint32_t)std::strtoul(Name.c_str(), nullptr, 16);
			else if (!Platform::TraceEnumValue(Name, E))
				return false;
			Mask |= E;
			if (Bar == std::string::npos)
				break;
			Pos = Bar + 3;
		}
		V = (double)Mask;
		return true;
	}
	if (T.rfind("0x", 0) == 0)
	{
		V = (double)std::strtoull(T.c_str(), nullptr, 16);
		return true;
	}
	char* End = nullptr;
	V = std::strtod(T.c_str(), &End);
	return End && *End == 0 && End != T.c_str();
}

// Lower-case digits only; -1 for any other character, which the vertex reader turns into an error.
INT HexDigit(char C) { return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1; }

} // namespace

// Splits a line of the form Name(arguments), with an optional arrays{...} part after a draw. Out
// is reset first, so a failed parse leaves nothing of an earlier call in it, and Error then says
// which part was not read.
bool ParseTraceLine(const std::string& Line, FTraceCall& Out, std::string& Error)
{
	Out = FTraceCall();
	const size_t Open = Line.find('(');
	if (Open == std::string::npos || Open == 0)
		return Error = "not a call: " + Line.substr(0, 80), false;
	Out.Name = Line.substr(0, Open);
	// The arguments up to the matching parenthesis; lists in braces.
	size_t Pos = Open + 1, Close = std::string::npos;
	// Inside braces a comma or a closing parenthesis belongs to the token. In "(5, {0, 4}, {4, 4},
	// 2)" the split gives four arguments, two of them lists.
	INT Depth = 0;
	std::string Token;
	// Turns the collected token into an argument. An empty token adds none and succeeds, which
	// lets "glEnd()" pass with no arguments. On failure the token is kept so that the caller can
	// quote it.
	auto Finish = [&]() -> bool
	{
		while (!Token.empty() && Token.back() == ' ')
			Token.pop_back();
		if (Token.empty())
			return true;
		FTraceCall::FArg A;
		// Strings and pointers keep no value, since the trace gives nothing to rebuild them from.
		// A call with such an argument is refused later, when its parameters are bound.
		if (Token == "<ptr>" || Token == "NULL" || Token[0] == '"')
			A.IsPointer = true;
		else if (Token[0] == '{')
		{
			A.IsList = true;
			std::string Item;
			// Starts after the opening brace; a comma or the closing brace ends an item. "{0, 4}"
			// gives 0 and 4, and "{}" an empty list because empty items are passed over.
			for (size_t i = 1; i < Token.size(); i++)
			{
				if (Token[i] == ',' || Token[i] == '}')
				{
					double V = 0;
					if (!Item.empty() && !ParseValue(Item, V))
						return false;
					if (!Item.empty())
						A.List.push_back(V);
					Item.clear();
				}
				else if (Token[i] != ' ')
					Item += Token[i];
			}
		}
		else if (!ParseValue(Token, A.Value))
			return false;
		Out.Args.push_back(A);
		Token.clear();
		return true;
	};
	for (; Pos < Line.size(); Pos++)
	{
		const char C = Line[Pos];
		if (C == '{') Depth++;
		if (C == '}') Depth--;
		if (Depth == 0 && C == ')')
		{
			Close = Pos;
			break;
		}
		if (Depth == 0 && C == ',')
		{
			if (!Finish())
				return Error = "an argument of " + Out.Name + " not read: " + Token, false;
			continue;
		}
		if (!(Token.empty() && C == ' '))
			Token += C;
	}
	if (Close == std::string::npos || !Finish())
		return Error = "a call cut short: " + Line.substr(0, 80), false;
	// The drawn vertices after a draw call.
	const size_t Arr = Line.find(" arrays{", Close);
	if (Arr == std::string::npos)
		return true;
	// The searched text is eight characters long, so P lands on the first character after the
	// brace.
	size_t P = Arr + 8;
	while (P < Line.size() && Line[P] != '}')
	{
		const size_t End = std::min(Line.find(';', P), Line.find('}', P));
		const std::string Item = Line.substr(P, End - P);
		// Steps over "; " to the next array, or stays on the closing brace, which ends the loop.
		P = End + (Line[End] == ';' ? 2 : 0);
		char Kind[64], Type[64];
		FTraceCall::FArray A;
		int Used = 0;
		// The conversion %n stores how many characters were read and is not counted in the result,
		// hence the test against seven. The blank before it skips the space, so Used is the index
		// of the first hex digit. The widths of 63 leave room for the terminator in the 64-byte
		// buffers.
		if (std::sscanf(Item.c_str(), "%63s %d %d %63s %d %d %d %n", Kind, &A.Unit, &A.Size, Type, &A.ElementBytes, &A.First, &A.Count, &Used) < 7)
			return Error = "an array of " + Out.Name + " not read", false;
		uint32_t K = 0, Ty = 0;
		if (!Platform::TraceEnumValue(Kind, K) || !Platform::TraceEnumValue(Type, Ty))
			return Error = std::string("an array of unknown kind or type: ") + Kind + " " + Type, false;
		A.Kind = K;
		A.Type = Ty;
		// Two hex digits make a byte: three vertices of 12 bytes are 36 bytes and need 72 digits
		// after Used.
		const size_t Bytes = (size_t)A.ElementBytes * A.Count;
		if (Item.size() < Used + Bytes * 2)
			return Error = "the vertices of " + Out.Name + " are cut short", false;
		A.Bytes.resize(Bytes);
		for (size_t b = 0; b < Bytes; b++)
		{
			const INT Hi = HexDigit(Item[Used + 2 * b]), Lo = HexDigit(Item[Used + 2 * b + 1]);
			if (Hi < 0 || Lo < 0)
				return Error = "the vertices of " + Out.Name + " are not hex", false;
			A.Bytes[b] = (uint8_t)(Hi * 16 + Lo);
		}
		Out.Arrays.push_back(std::move(A));
	}
	return true;
}

/*-----------------------------------------------------------------------------
	Calls made again: the function from the device's table, the arguments
	from the line, converted to the parameter types.
-----------------------------------------------------------------------------*/

namespace
{

// Holds one parameter of a rebuilt call, converted to the type the entry point takes. This form is
// for plain values and refuses lists and pointers.
template <typename T> struct FParam
{
	T Value{};
	bool Set(const FTraceCall::FArg& A)
	{
		if (A.IsList || A.IsPointer)
			return false;
		// Integers go through int64_t because converting a negative double straight to an unsigned
		// type is undefined in C++. A traced -1 becomes 4294967295 in a 32-bit unsigned parameter.
		Value = (T)(typename std::conditional<std::is_floating_point<T>::value, double, int64_t>::type)A.Value;
		if constexpr (std::is_floating_point<T>::value)
			Value = (T)A.Value;
		return true;
	}
	T Get() const { return Value; }
};
// For parameters that point at constant data: the traced list is converted to the pointed-to type.
// The vector is shared because std::function copies its closure; every copy then points at the
// same elements, alive as long as one copy is.
template <typename T> struct FParam<const T*>
{
	std::shared_ptr<std::vector<T>> Values;
	bool Set(const FTraceCall::FArg& A)
	{
		if (!A.IsList)
			return false;
		Values = std::make_shared<std::vector<T>>();
		for (double V : A.List)
			Values->push_back((T)V);
		return true;
	}
	const T* Get() const { return Values->data(); }
};

template <typename R, typename... A, size_t... I>
std::function<void()> BindCall(R (APIENTRY** Slot)(A...), const FTraceCall& C, std::index_sequence<I...>, std::string& Error)
{
	std::tuple<FParam<A>...> Params;
	bool Ok = C.Args.size() == sizeof...(A);
	if (Ok)
		((Ok = Ok && std::get<I>(Params).Set(C.Args[I])), ...);
	if (!Ok)
	{
		Error = "the arguments of " + C.Name + " cannot be made again from the trace";
		return nullptr;
	}
	if (!*Slot)
	{
		Error = C.Name + " is not in the device's table";
		return nullptr;
	}
	// The closure keeps the address of the table's slot, not the function in it, so each run calls
	// whatever entry point the table holds then.
	return [Slot, Params]() { (void)Params; (*Slot)(std::get<I>(Params).Get()...); };
}

// Deduces the parameter types from the table slot. For glBlendFunc, A is two GLenum and the
// sequence is 0, 1.
template <typename R, typename... A>
std::function<void()> Bind(R (APIENTRY** Slot)(A...), const FTraceCall& C, std::string& Error)
{
	return BindCall(Slot, C, std::index_sequence_for<A...>(), Error);
}

typedef std::function<void()> (*TBinder)(const FTraceCall&, std::string&);

// Entry points the builder can repeat from their traced arguments, by the name the trace writes.
// Built once, at the first call. Array draws, pointer calls and SwapBuffers are handled by the
// builder itself; another call it should repeat needs an entry here, or Emit reports an error.
const std::map<std::string, TBinder>& Binders()
{
	static const std::map<std::string, TBinder> Table = []
	{
		std::map<std::string, TBinder> M;
// The lambda captures nothing, so it converts to the plain function pointer the table stores; the
// same macro argument gives both the key and the slot.
#define KV_BIND(Name) M[#Name] = [](const FTraceCall& C, std::string& E) { return Bind(&U::Name, C, E); };
		KV_BIND(glAlphaFunc) KV_BIND(glBegin) KV_BIND(glBindTexture) KV_BIND(glBlendFunc) KV_BIND(glClear)
		KV_BIND(glClearColor) KV_BIND(glClearDepth) KV_BIND(glClearStencil) KV_BIND(glClipPlane) KV_BIND(glColor3f)
		KV_BIND(glColor3fv) KV_BIND(glColor3ub) KV_BIND(glColor3ubv) KV_BIND(glColor4f) KV_BIND(glColor4fv) KV_BIND(glColor4ub)
		KV_BIND(glColor4ubv) KV_BIND(glColorMask) KV_BIND(glCullFace) KV_BIND(glDepthFunc) KV_BIND(glDepthMask)
		KV_BIND(glDepthRange) KV_BIND(glDisable) KV_BIND(glDisableClientState) KV_BIND(glDrawBuffer) KV_BIND(glEnable)
		KV_BIND(glEnableClientState) KV_BIND(glEnd) KV_BIND(glFinish) KV_BIND(glFlush) KV_BIND(glFrontFace) KV_BIND(glFrustum)
		KV_BIND(glHint) KV_BIND(glLineStipple) KV_BIND(glLineWidth) KV_BIND(glLoadIdentity) KV_BIND(glLoadMatrixf)
		KV_BIND(glMatrixMode) KV_BIND(glMultMatrixf) KV_BIND(glNormal3f) KV_BIND(glNormal3fv) KV_BIND(glOrtho)
		KV_BIND(glPixelStoref) KV_BIND(glPixelStorei) KV_BIND(glPixelTransferf) KV_BIND(glPixelTransferi) KV_BIND(glPixelZoom)
		KV_BIND(glPointSize) KV_BIND(glPolygonMode) KV_BIND(glPolygonOffset) KV_BIND(glPopMatrix) KV_BIND(glPushMatrix)
		KV_BIND(glReadBuffer) KV_BIND(glScalef) KV_BIND(glScissor) KV_BIND(glShadeModel) KV_BIND(glStencilFunc)
		KV_BIND(glStencilMask) KV_BIND(glStencilOp) KV_BIND(glTexCoord1f) KV_BIND(glTexCoord1fv) KV_BIND(glTexCoord2f)
		KV_BIND(glTexCoord2fv) KV_BIND(glTexCoord3f) KV_BIND(glTexCoord3fv) KV_BIND(glTexCoord4f) KV_BIND(glTexCoord4fv)
		KV_BIND(glTexEnvf) KV_BIND(glTexEnvfv) KV_BIND(glTexEnvi) KV_BIND(glTexEnviv) KV_BIND(glTexParameterf)
		KV_BIND(glTexParameterfv) KV_BIND(glTexParameteri) KV_BIND(glTexParameteriv) KV_BIND(glVertex2f) KV_BIND(glVertex2fv)
		KV_BIND(glVertex3f) KV_BIND(glVertex3fv) KV_BIND(glVertex4f) KV_BIND(glVertex4fv) KV_BIND(glViewport)
		KV_BIND(glLockArraysEXT) KV_BIND(glUnlockArraysEXT) KV_BIND(glMultiTexCoord1fARB) KV_BIND(glMultiTexCoord2fARB)
		KV_BIND(glMultiTexCoord3fARB) KV_BIND(glMultiTexCoord4fARB) KV_BIND(glMultiTexCoord1fvARB) KV_BIND(glMultiTexCoord2fvARB)
		KV_BIND(glMultiTexCoord3fvARB) KV_BIND(glMultiTexCoord4fvARB) KV_BIND(glActiveTextureARB) KV_BIND(glClientActiveTextureARB)
		KV_BIND(glBindProgramARB) KV_BIND(glProgramEnvParameter4fARB) KV_BIND(glProgramLocalParameter4fARB)
		KV_BIND(glVertexAttrib4fARB) KV_BIND(glPNTrianglesiATI) KV_BIND(glPNTrianglesfATI)
#undef KV_BIND
		return M;
	}();
	return Table;
}

bool Starts(const std::string& S, const char* P) { return S.rfind(P, 0) == 0; }

// Calls the ideal never makes: queries and the making of names and
// contexts; uploads (the textures and programs are the device's, made
// before) are counted apart.
bool IsQuery(const std::string& N)
{
	return Starts(N, "glGet") || Starts(N, "glIs") || N == "glAreTexturesResident" || Starts(N, "glGen") || Starts(N, "glDelete") ||
	       N == "glReadPixels" || N == "glPrioritizeTextures" || Starts(N, "wgl") || N == "ChoosePixelFormat" || N == "DescribePixelFormat" ||
	       N == "GetPixelFormat" || N == "SetPixelFormat" || N == "glSelectBuffer" || N == "glRenderMode" || N == "glFeedbackBuffer";
}

// Uploads are counted in steady frames and not repeated: the ideal's context shares the objects of
// the device's.
bool IsUpload(const std::string& N)
{
	return N == "glTexImage1D" || N == "glTexImage2D" || N == "glTexSubImage1D" || N == "glTexSubImage2D" || N == "glCompressedTexImage2DARB" ||
	       N == "glCompressedTexSubImage2DARB" || N == "glColorTableEXT" || N == "glColorSubTableEXT" || N == "glCopyTexImage1D" ||
	       N == "glCopyTexImage2D" || N == "glCopyTexSubImage1D" || N == "glCopyTexSubImage2D" || N == "glProgramStringARB";
}

// The device's pointer calls are dropped because their addresses mean nothing to the ideal, whose
// Draw sets pointers to its own stores.
bool IsPointer(const std::string& N)
{
	return N == "glVertexPointer" || N == "glColorPointer" || N == "glTexCoordPointer" || N == "glNormalPointer" || N == "glSecondaryColorPointerEXT";
}

// Capabilities held per texture unit.
bool PerUnit(GLenum Cap)
{
	return Cap == GL_TEXTURE_1D || Cap == GL_TEXTURE_2D || (Cap >= GL_TEXTURE_GEN_S && Cap <= GL_TEXTURE_GEN_Q);
}

// Flattens the arguments from index From on, with lists spliced in. The scalar and vector forms of
// a call then compare equal: glColor4f(1, 0, 0, 1) and glColor4fv({1, 0, 0, 1}) both give 1, 0, 0,
// 1.
std::vector<double> Values(const FTraceCall& C, size_t From)
{
	std::vector<double> V;
	for (size_t i = From; i < C.Args.size(); i++)
	{
		if (C.Args[i].IsList)
			V.insert(V.end(), C.Args[i].List.begin(), C.Args[i].List.end());
		else
			V.push_back(C.Args[i].Value);
	}
	return V;
}

// Writes an enum or object name as an integer for use in a slot key; a fraction would be cut off.
std::string Num(double V) { return std::to_string((int64_t)V); }

} // namespace

/*-----------------------------------------------------------------------------
	The builder.
-----------------------------------------------------------------------------*/

void FTraceIdealBuilder::NeedUnit(FTraceIdeal& Out, INT Unit)
{
	// IdealUnit is the unit selected at this point of the built list, not what GL has selected
	// now. The step is therefore left out only on the condition that the lists run in the order
	// they were built.
	if (IdealUnit == Unit)
		return;
	IdealUnit = Unit;
	Out.Steps.push_back([Unit]() { U::glActiveTextureARB(GL_TEXTURE0_ARB + Unit); });
	Out.WriteSteps.push_back(Out.Steps.back());
	Out.Calls++;
}

// The client unit is separate GL state from the active one: it chooses which texture coordinate
// array the pointer and client-state calls affect.
void FTraceIdealBuilder::NeedClient(FTraceIdeal& Out, INT Unit)
{
	if (IdealClient == Unit)
		return;
	IdealClient = Unit;
	Out.Steps.push_back([Unit]() { U::glClientActiveTextureARB(GL_TEXTURE0_ARB + Unit); });
	Out.WriteSteps.push_back(Out.Steps.back());
	Out.Calls++;
}

void FTraceIdealBuilder::NeedMatrix(FTraceIdeal& Out, GLenum Mode)
{
	if (IdealMatrix == Mode)
		return;
	IdealMatrix = Mode;
	Out.Steps.push_back([Mode]() { U::glMatrixMode(Mode); });
	Out.WriteSteps.push_back(Out.Steps.back());
	Out.Calls++;
}

// Appends the call unchanged to both step lists. On failure it adds nothing and reports through
// Error, which callers have to test since there is no return value.
void FTraceIdealBuilder::Emit(FTraceIdeal& Out, const FTraceCall& C, std::string& Error)
{
	if (C.Name == "SwapBuffers")
	{
		// The trace has no usable handle for the swap, so the builder's own device context is
		// copied into the closure.
		const HDC Dc = DC;
		Out.Steps.push_back([Dc]() { U::SwapBuffers(Dc); });
	}
	else
	{
		auto It = Binders().find(C.Name);
		if (It == Binders().end())
		{
			Error = "the trace's " + C.Name + " is not one the ideal can make again";
			return;
		}
		std::function<void()> F = It->second(C, Error);
		if (!F)
			return;
		Out.Steps.push_back(F);
	}
	Out.WriteSteps.push_back(Out.Steps.back());
	Out.Calls++;
}

// Finds or makes the store for one array format. Steps and Pointed keep the address of the
// returned store, so growing Stores must not move its elements. The stride is rounded up to four
// bytes: a 3-byte colour takes 4, a 12-byte position stays 12.
FTraceIdealBuilder::FArrayStore& FTraceIdealBuilder::StoreFor(const FTraceCall::FArray& A)
{
	for (FArrayStore& S : Stores)
		if (S.Kind == A.Kind && S.Unit == A.Unit && S.Size == A.Size && S.Type == A.Type)
			return S;
	Stores.emplace_back();
	FArrayStore& S = Stores.back();
	S.Kind = A.Kind;
	S.Unit = A.Unit;
	S.Size = A.Size;
	S.Type = A.Type;
	// Whole words a vertex, as any submission lays its arrays out.
	S.ElementBytes = (A.ElementBytes + 3) & ~3;
	// Reserved once at full size because GL is given the address of this data and is not told
	// again at later draws. A reallocation would leave the set pointers dangling.
	S.Data.reserve((size_t)RoomVertices * S.ElementBytes);
	return S;
}

// Rebuilds a draw from its traced vertices: chooses the vertex order, gives the draw its own range
// in the stores, sets pointers where the store in use changes, then adds the draw call. Only
// steady frames come here.
bool FTraceIdealBuilder::Draw(const FTraceCall& C, FTraceIdeal& Out, std::string& Error)
{
	if (C.Arrays.empty())
		return Error = "a draw without arrays in the trace: " + C.Name, false;
	// Order counts from the start of the traced data, while the call's own indices count from the
	// device's arrays. Subtracting Lo turns one into the other.
	INT Lo = C.Arrays[0].First, Count = C.Arrays[0].Count;
	// The vertex order, as the call gives it or as a list of its fans' triangles.
	std::vector<INT> Order;
	const bool AsList = FansAsLists && C.Enum(0) == GL_TRIANGLE_FAN;
	if (AsList)
	{
		// A fan of N vertices becomes N - 2 triangles round its first one. With First and Lo both
		// 10 and N = 5 the order is 0 1 2, 0 2 3, 0 3 4. Fewer than three vertices add nothing.
		// The fans of a multi-draw all go into one list, and so into one draw.
		auto Fan = [&](INT First, INT N)
		{
			for (INT i = 1; i + 1 < N; i++)
				Order.insert(Order.end(), { First - Lo, First - Lo + i, First - Lo + i + 1 });
		};
		if (C.Name == "glDrawArrays")
			Fan((INT)C.Num(1), (INT)C.Num(2));
		else if (C.Args.size() == 4 && C.Args[1].IsList && C.Args[2].IsList)
			for (size_t k = 0; k < C.Args[1].List.size() && k < C.Args[2].List.size(); k++)
				Fan((INT)C.Args[1].List[k], (INT)C.Args[2].List[k]);
	}
	else
		for (INT v = 0; v < Count; v++)
			Order.push_back(v);
	Count = (INT)Order.size();
	Out.Vertices += Count;
	// Mesa's no-op driver writes its bookkeeping into the first bytes of
	// every client array: no vertex of the ideal lies there.
	if (NextVertex == 0)
		NextVertex = 64;
	// One base serves all arrays of the draw, because GL reads every enabled array at the same
	// index. NextVertex is not reset between frames: each frame built gets its own range.
	const INT Base = NextVertex;
	NextVertex += Count;
	bool Color = false;
	for (const FTraceCall::FArray& A : C.Arrays)
	{
		FArrayStore& S = StoreFor(A);
		Color |= A.Kind == GL_COLOR_ARRAY;
		const size_t At = (size_t)Base * S.ElementBytes;
		// Refuses a draw past the reserved room, so the resize below cannot reallocate and move
		// data GL already points at.
		if (S.Data.capacity() < At + (size_t)Count * S.ElementBytes)
			return Error = "the ideal's arrays are full", false;
		if (S.Data.size() < At + (size_t)Count * S.ElementBytes)
			S.Data.resize(At + (size_t)Count * S.ElementBytes);
		// The source copy starts as zeros and each vertex is copied at its traced size, so padding
		// bytes stay zero. The copy step below keeps this vector's address, which has to stay
		// valid as long as Out is run.
		Out.Sources.emplace_back((size_t)Count * S.ElementBytes);
		std::vector<uint8_t>& Src = Out.Sources.back();
		for (INT v = 0; v < Count; v++)
			std::memcpy(&Src[(size_t)v * S.ElementBytes], &A.Bytes[(size_t)Order[v] * A.ElementBytes], A.ElementBytes);
		// Copied once while building, so Steps can draw without writing anything. WriteSteps
		// repeats the copy before each draw, to include the cost of filling the arrays; being no
		// GL call, it is not added to Calls.
		std::memcpy(S.Data.data() + At, Src.data(), Src.size());
		FArrayStore* P = &S;
		const std::vector<uint8_t>* From = &Src;
		Out.WriteSteps.push_back([P, At, From]() { std::memcpy(P->Data.data() + At, From->data(), From->size()); });
		// The pointer, only where this array is not the one in use.
		const std::pair<GLenum, INT> Key(A.Kind, A.Kind == GL_TEXTURE_COORD_ARRAY ? A.Unit : 0);
		// There is one pointer per array kind, and one per unit for texture coordinates. Two draws
		// of the same format share a store and send it once; a change of format points the array
		// at another store.
		if (Pointed[Key] == P)
			continue;
		Pointed[Key] = P;
		if (A.Kind == GL_TEXTURE_COORD_ARRAY)
			NeedClient(Out, A.Unit);
		std::function<void()> F;
		switch (A.Kind)
		{
		case GL_VERTEX_ARRAY: F = [P]() { U::glVertexPointer(P->Size, P->Type, P->ElementBytes, P->Data.data()); }; break;
		case GL_NORMAL_ARRAY: F = [P]() { U::glNormalPointer(P->Type, P->ElementBytes, P->Data.data()); }; break;
		case GL_COLOR_ARRAY: F = [P]() { U::glColorPointer(P->Size, P->Type, P->ElementBytes, P->Data.data()); }; break;
		case GL_SECONDARY_COLOR_ARRAY_EXT: F = [P]() { U::glSecondaryColorPointerEXT(P->Size, P->Type, P->ElementBytes, P->Data.data()); }; break;
		default: F = [P]() { U::glTexCoordPointer(P->Size, P->Type, P->ElementBytes, P->Data.data()); }; break;
		}
		Out.Steps.push_back(F);
		Out.WriteSteps.push_back(F);
		Out.Calls++;
	}
	std::function<void()> F;
	if (AsList)
		F = [Base, Count]() { U::glDrawArrays(GL_TRIANGLES, Base, Count); };
	else if (C.Name == "glDrawArrays")
	{
		const GLenum Mode = C.Enum(0);
		F = [Mode, Base, Count]() { U::glDrawArrays(Mode, Base, Count); };
	}
	else if (C.Name == "glMultiDrawArraysEXT" && C.Args.size() == 4 && C.Args[1].IsList && C.Args[2].IsList)
	{
		const GLenum Mode = C.Enum(0);
		auto Firsts = std::make_shared<std::vector<GLint>>(), Counts = std::make_shared<std::vector<GLsizei>>();
		// Moves the starts to the ideal's range and leaves the counts. With Lo 100 and Base 64,
		// starts of 100 and 104 become 64 and 68.
		for (size_t k = 0; k < C.Args[1].List.size() && k < C.Args[2].List.size(); k++)
		{
			Firsts->push_back(Base + (GLint)C.Args[1].List[k] - Lo);
			Counts->push_back((GLsizei)C.Args[2].List[k]);
		}
		F = [Mode, Firsts, Counts]() { U::glMultiDrawArraysEXT(Mode, Firsts->data(), Counts->data(), (GLsizei)Firsts->size()); };
	}
	else
		return Error = "the ideal does not make " + C.Name + " again", false;
	Out.Steps.push_back(F);
	Out.WriteSteps.push_back(F);
	Out.Calls++;
	Out.Draws++;
	// After a draw from a colour array the current colour is not known.
	if (Color)
		State.erase("color");
	return true;
}

// Sorts one traced call into dropped, tracked or sent. With Steady false, state calls are still
// sent but draws, clears and swaps are not, so that the list sets up state without drawing.
// Returns false with Error set when a call cannot be rebuilt.
bool FTraceIdealBuilder::Add(const FTraceCall& C, bool Steady, FTraceIdeal& Out, std::string& Error)
{
	const std::string& N = C.Name;
	// A colour set inside the pair is recorded as the single value -1, which equals no
	// four-component colour, so the next glColor outside is sent.
	if (InBegin)
	{
		// Between glBegin and glEnd every call is a vertex's; the last
		// colour stays the current one.
		if (N == "glEnd")
			InBegin = false;
		else if (Starts(N, "glColor"))
			State["color"] = { -1 };
		if (Steady)
			Emit(Out, C, Error);
		return Error.empty();
	}
	if (IsQuery(N) || IsPointer(N))
		return true;
	if (IsUpload(N))
	{
		Out.Uploads += Steady;
		return true;
	}
	// The device's selections are only noted here. The ideal selects a unit or matrix mode when a
	// call that it keeps needs one: if the device selects unit 1 and binds the texture already
	// bound there, both calls go.
	if (N == "glActiveTextureARB") { DeviceUnit = (INT)(C.Enum(0) - GL_TEXTURE0_ARB); return true; }
	if (N == "glClientActiveTextureARB") { DeviceClient = (INT)(C.Enum(0) - GL_TEXTURE0_ARB); return true; }
	if (N == "glMatrixMode") { DeviceMatrix = C.Enum(0); return true; }
	if (N == "glDrawArrays" || N == "glMultiDrawArraysEXT" || N == "glDrawElements" || N == "glMultiDrawElementsEXT")
	{
		if (Steady)
			return Draw(C, Out, Error);
		// A draw that is not repeated still makes the current colour unknown if it read a colour
		// array.
		for (const FTraceCall::FArray& A : C.Arrays)
			if (A.Kind == GL_COLOR_ARRAY)
				State.erase("color");
		return true;
	}
	if (N == "glBegin")
	{
		InBegin = true;
		if (Steady)
		{
			Out.Draws++;
			Emit(Out, C, Error);
		}
		return Error.empty();
	}
	if (N == "glClear" || N == "glFinish" || N == "glFlush" || N == "SwapBuffers")
	{
		if (Steady)
			Emit(Out, C, Error);
		return Error.empty();
	}
	if (N[0] != 'g' || N[1] != 'l')
		return true;   // the window system's and GDI's other calls

	// The state slot the call sets, and what it needs selected.
	std::string Slot;
	std::vector<double> Value;
	INT Unit = -1, Client = -1;
	GLenum Matrix = 0;
	bool Relative = false;
	// Each texture unit has its own texture matrix, so that key carries the unit; the other modes
	// have one slot each.
	const std::string MatrixSlot = "matrix:" + Num(DeviceMatrix) + (DeviceMatrix == GL_TEXTURE ? ":" + Num(DeviceUnit) : "");
	if (N == "glEnable" || N == "glDisable")
	{
		// Enable and disable share a slot, with 1 and 0 as its values. GL_TEXTURE_2D on unit 1 is
		// "enable:3553:1", a capability outside the units has no last part.
		const GLenum Cap = C.Enum(0);
		Slot = "enable:" + Num(Cap) + (PerUnit(Cap) ? ":" + Num(DeviceUnit) : "");
		Value = { N == "glEnable" ? 1.0 : 0.0 };
		if (PerUnit(Cap))
			Unit = DeviceUnit;
	}
	else if (N == "glEnableClientState" || N == "glDisableClientState")
	{
		const GLenum A = C.Enum(0);
		Slot = "client:" + Num(A) + (A == GL_TEXTURE_COORD_ARRAY ? ":" + Num(DeviceClient) : "");
		Value = { N == "glEnableClientState" ? 1.0 : 0.0 };
		if (A == GL_TEXTURE_COORD_ARRAY)
			Client = DeviceClient;
	}
	else if (N == "glBindTexture")
	{
		// Keyed by unit and target, since GL keeps one binding for each pair.
		Slot = "bind:" + Num(DeviceUnit) + ":" + Num(C.Num(0));
		Value = { C.Num(1) };
		Unit = DeviceUnit;
	}
	else if (Starts(N, "glTexParameter"))
	{
		// Parameters belong to the texture object, not to the unit, so the key takes the name
		// bound now. Setting the same filter again after rebinding that texture on another unit is
		// recognised as a repeat. With no recorded binding the slot stays empty and the call is
		// sent.
		auto Bound = State.find("bind:" + Num(DeviceUnit) + ":" + Num(C.Num(0)));
		if (Bound != State.end())
			Slot = "texparam:" + Num(Bound->second[0]) + ":" + Num(C.Num(1));
		Value = Values(C, 2);
		Unit = DeviceUnit;
	}
	else if (Starts(N, "glTexEnv"))
	{
		Slot = "texenv:" + Num(DeviceUnit) + ":" + Num(C.Num(0)) + ":" + Num(C.Num(1));
		Value = Values(C, 2);
		Unit = DeviceUnit;
	}
	else if (Starts(N, "glColor"))
	{
		// Every form as four floats.
		Value = Values(C, 0);
		const bool Bytes = N.find("ub") != std::string::npos;
		// Byte colours are scaled and a missing alpha is 1, so glColor3ub(255, 0, 0) and
		// glColor4f(1, 0, 0, 1) hold the same value.
		for (double& V : Value)
			V = Bytes ? V / 255.0 : V;
		if (Value.size() == 3)
			Value.push_back(1.0);
		Slot = "color";
	}
	else if (Starts(N, "glFog"))
	{
		Slot = "fog:" + Num(C.Num(0));
		Value = Values(C, 1);
	}
	else if (N == "glLoadMatrixf" || N == "glLoadIdentity")
	{
		Slot = MatrixSlot;
		// The identity is written out as 16 numbers, so a glLoadMatrixf of the same matrix counts
		// as a repeat of it.
		Value = N == "glLoadIdentity" ? std::vector<double>{ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } : Values(C, 0);
		Matrix = DeviceMatrix;
	}
	else if (N == "glPushMatrix" || N == "glPopMatrix" || N == "glMultMatrixf" || N == "glOrtho" || N == "glFrustum" || N == "glScalef")
	{
		// These depend on the matrix already there, so they are sent each time. Their result is
		// not computed; the slot is erased further down, and the next load of that matrix is sent
		// too.
		Matrix = DeviceMatrix;
		Relative = true;
	}
	else if (N == "glHint" || N == "glPixelStorei" || N == "glPixelStoref" || N == "glPixelTransferi" || N == "glPixelTransferf" ||
	         N == "glPolygonMode" || N == "glClipPlane" || N == "glVertexAttrib4fARB" || N == "glBindProgramARB")
	{
		// Nine characters join the integer and float forms: glPixelStorei and glPixelStoref both
		// give "glPixelSt". glBindProgramARB gives "glBindPro", the key the local program
		// parameters look up below, so the length cannot be changed alone.
		Slot = N.substr(0, 9) + ":" + Num(C.Num(0));
		Value = Values(C, 1);
		// A clip plane is kept in eye space: the same plane under another
		// model-view matrix is another value.
		if (N == "glClipPlane")
		{
			auto M = State.find("matrix:" + Num(GL_MODELVIEW));
			if (M == State.end())
				Slot.clear();
			else
				Value.insert(Value.end(), M->second.begin(), M->second.end());
		}
	}
	else if (N == "glProgramEnvParameter4fARB")
	{
		Slot = "progenv:" + Num(C.Num(0)) + ":" + Num(C.Num(1));
		Value = Values(C, 2);
	}
	else if (N == "glProgramLocalParameter4fARB")
	{
		// Local parameters belong to the program bound to the target, so they are keyed by its
		// name, as texture parameters are by their texture.
		auto Bound = State.find("glBindPro:" + Num(C.Num(0)));
		if (Bound != State.end())
			Slot = "proglocal:" + Num(Bound->second[0]) + ":" + Num(C.Num(1));
		Value = Values(C, 2);
	}
	else if (N == "glBlendFunc" || N == "glDepthFunc" || N == "glDepthMask" || N == "glAlphaFunc" || N == "glShadeModel" ||
	         N == "glPolygonOffset" || N == "glDepthRange" || N == "glViewport" || N == "glScissor" || N == "glCullFace" ||
	         N == "glFrontFace" || N == "glColorMask" || N == "glClearColor" || N == "glClearDepth" || N == "glClearStencil" ||
	         N == "glLineWidth" || N == "glPointSize" || N == "glStencilFunc" || N == "glStencilOp" || N == "glStencilMask" ||
	         N == "glDrawBuffer" || N == "glReadBuffer" || N == "glLineStipple" || N == "glPixelZoom" || Starts(N, "glPNTriangles"))
	{
		Slot = N;
		Value = Values(C, 0);
	}
	else if (Starts(N, "glNormal3") || Starts(N, "glTexCoord") || Starts(N, "glMultiTexCoord") || Starts(N, "glLockArrays") ||
	         Starts(N, "glUnlockArrays") || Starts(N, "glVertex"))
	{
		// Kept as they come (the current normal and coordinates are left to the draws).
	}
	else
		Unknown[N]++;

	if (!Slot.empty() && !Relative)
	{
		// The one place where a repeated state call is dropped: the slot holds exactly the same
		// numbers. Otherwise the new value is recorded before the call is sent. Calls without a
		// slot pass on to be sent.
		auto It = State.find(Slot);
		if (It != State.end() && It->second == Value)
		{
			Out.Dropped += Steady;
			return true;
		}
		State[Slot] = Value;
	}
	if (Relative)
		State.erase(MatrixSlot);
	// Selections come before the call they serve. A texture matrix needs both the matrix mode and
	// the unit.
	if (Matrix)
	{
		NeedMatrix(Out, Matrix);
		if (Matrix == GL_TEXTURE)
			NeedUnit(Out, DeviceUnit);
	}
	if (Unit >= 0)
		NeedUnit(Out, Unit);
	if (Client >= 0)
		NeedClient(Out, Client);
	// Not tied to Steady: this is how the prelude brings the ideal's context to the state the
	// steady frame starts from.
	Emit(Out, C, Error);
	return Error.empty();
}

// Builds the state calls of everything traced before the steady frame. Has to come before the
// first Frame, which compares its calls with the state recorded here.
bool FTraceIdealBuilder::Prelude(const std::vector<FTraceCall>& Calls, FTraceIdeal& Out, std::string& Error)
{
	// A new context: unit 0, client unit 0, the model-view matrix.
	IdealUnit = 0;
	IdealClient = 0;
	IdealMatrix = GL_MODELVIEW;
	for (const FTraceCall& C : Calls)
		if (!Add(C, false, Out, Error))
			return false;
	return true;
}

// Appends one steady frame. It may be called again for another list; each starts from the state
// the last one ended in, and takes further room in the stores.
bool FTraceIdealBuilder::Frame(const std::vector<FTraceCall>& Calls, bool Present, FTraceIdeal& Out, std::string& Error)
{
	for (const FTraceCall& C : Calls)
	{
		if (!Present && C.Name == "SwapBuffers")
			continue;
		if (!Add(C, true, Out, Error))
			return false;
	}
	return true;
}

/*-----------------------------------------------------------------------------
	The capture's frame on a device, traced.
-----------------------------------------------------------------------------*/

FCaptureDevice::~FCaptureDevice()
{
	// The device leaves before the viewport it was initialised with. After a refused Init the
	// pointer is null and there is nothing to exit.
	if (Device)
	{
		Device->Exit();
		delete Device;
	}
	delete Viewport;
}

namespace
{

// Keeps frame Wanted of the capture (every frame until the last when 0) in
// an engine recording, the texture records copied (their texels stay the
// reader's, alive until the reading ends), and runs the work at the end.
class FFrameKeeper : public FCaptureVisitor
{
public:
	FTracedFrame& T;
	INT Wanted, Warm;
	const std::function<void(FTracedFrame&)>& Work;
	INT Frame = 0;
	bool Recording = false, Kept = false, Started = false;
	std::string& Error;
	// The recording keeps the addresses of these records. Adding to the end of a deque leaves them
	// in place, where a vector could move them.
	std::deque<FTextureInfo> Infos;
	std::unique_ptr<GLStream::FRecordingDevice> Rec;
	FCaptureDriver Drv;

	FFrameKeeper(FTracedFrame& InT, INT InWanted, INT InWarm, const std::function<void(FTracedFrame&)>& InWork, std::string& InError)
		: T(InT), Wanted(InWanted), Warm(InWarm), Work(InWork), Error(InError) {}

	UViewport* SceneViewport() override { return T.Dev.Viewport; }
	bool Done() override { return !Error.empty(); }
	void Settings(const FCaptureSettings& S) override { T.Settings = S; }
	void Driver(const FCaptureDriver& D) override
	{
		Drv = D;
		// The first driver record starts the device, so the settings have to be read before it;
		// later ones only replace Drv.
		if (!Started)
			Start();
	}
	void Scene(const FCaptureScene& S) override
	{
		if (!T.Dev.Viewport)
			return;
		T.Dev.Viewport->Actor->ViewMode = S.ViewMode;
		T.Dev.Viewport->Actor->FieldOfView = S.FieldOfView;
		T.Dev.Viewport->Actor->FlatViewZoom = S.FlatViewZoom;
	}
	void Lock(FPlane A, FPlane B, FPlane C, DWORD Mode, UBOOL, INT) override
	{
		// Frames are counted from 1 by their locks. With Wanted 0 every frame is recorded over the
		// one before, which leaves the last. Nothing is recorded without a device.
		Frame++;
		Recording = T.Dev.Device && (Wanted == 0 || Frame == Wanted);
		if (Recording)
		{
			Rec.reset(new GLStream::FRecordingDevice());
			Infos.clear();
			Rec->Lock(A, B, C, Mode, nullptr, nullptr);
		}
	}
	void Unlock(UBOOL Present) override
	{
		if (!Recording)
			return;
		Rec->Unlock(Present);
		Recording = false;
		Kept = true;
	}
	void SetSceneNode(FSceneNode* S) override { if (Recording) Rec->SetSceneNode(S); }
	void ClearZ(FSceneNode* S) override { if (Recording) Rec->ClearZ(S); }
	void EndFlash() override { if (Recording) Rec->EndFlash(); }
	// Copies a texture record, since the reader's may change after the call; null stays null, for
	// surfaces without that layer. An error set here makes Done return true, though the copy is
	// still returned.
	FTextureInfo* Copy(FTextureInfo* I)
	{
		if (!I)
			return nullptr;
		// The device asserts on a texture form it does not take.
		if (I->TexFormat == TEXF_DXT1 && !T.Dev.Device->TextureCompressionSupported && Error.empty())
			Error = "the capture holds DXT1 textures, which this device does not take (UseS3TC off, or a driver without S3TC)";
		Infos.push_back(*I);
		return &Infos.back();
	}
	void DrawComplexSurface(FSceneNode* S, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) override
	{
		if (!Recording)
			return;
		FSurfaceDraw D = Surface;
		D.Texture = Copy(D.Texture);
		D.LightMapInfo = Copy(D.LightMapInfo);
		D.MacroTextureInfo = Copy(D.MacroTextureInfo);
		D.DetailTextureInfo = Copy(D.DetailTextureInfo);
		D.FogMapInfo = Copy(D.FogMapInfo);
		// The recorder copies the surface itself, so passing a local is enough; its texture
		// pointers go to Infos.
		Rec->DrawComplexSurface(S, D, Geometry);
	}
	void DrawGouraudPolygon(FSceneNode* S, FTextureInfo& Info, FMeshVertex** Pts, INT N, DWORD Flags) override
	{
		if (Recording)
			Rec->DrawGouraudPolygon(S, *Copy(&Info), Pts, N, Flags, nullptr);
	}
	void DrawTile(FSceneNode* S, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL, FLOAT U, FLOAT V, FLOAT UL, FLOAT VL,
	              FLOAT Z, FPlane Color, FPlane Fog, DWORD Flags) override
	{
		if (Recording)
			Rec->DrawTile(S, *Copy(&Info), X, Y, XL, YL, U, V, UL, VL, nullptr, Z, Color, Fog, Flags);
	}
	void Draw2DLine(FSceneNode* S, FPlane C, DWORD M, FVector A, FVector B) override { if (Recording) Rec->Draw2DLine(S, C, M, A, B); }
	void Draw3DLine(FSceneNode* S, FPlane C, DWORD M, FVector A, FVector B) override { if (Recording) Rec->Draw3DLine(S, C, M, A, B); }
	void Draw2DPoint(FSceneNode* S, FPlane C, DWORD M, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) override
	{
		if (Recording)
			Rec->Draw2DPoint(S, C, M, X1, Y1, X2, Y2, Z);
	}
	void End(INT) override
	{
		if (!T.Dev.Device || !Error.empty())
			return;
		if (!Kept)
		{
			Error = "the capture holds no such frame";
			return;
		}
		// Vertex pointers are taken only now, when no more vertices will be added. The frame is
		// then traced, the ideal built from the trace, and the work run while the reader's texels
		// are still alive.
		Rec->Finish();
		if (!Trace() || !BuildIdeal())
			return;
		Work(T);
		// The work may have left the ideal's context current; the device's is selected again
		// before that one is deleted.
		T.UseDevice();
		if (T.IdealRC)
			U::wglDeleteContext(T.IdealRC);
		T.IdealRC = nullptr;
	}

private:
	// The device, as the capture's settings describe it, traced from Init on.
	void Start()
	{
		Started = true;
		const FCaptureSettings& S = T.Settings;
		std::string Ini = "[Korvenna.OpenGLRenderDevice]\n";
		for (const auto& K : S.Keys)
			Ini += K.first + "=" + K.second + "\n";
		T.Dev.Device = ConstructBenchDevice(Ini);
		if (!T.Dev.Device)
		{
			Error = "no device class";
			return;
		}
		T.Dev.Viewport = new UViewport(S.SizeX, S.SizeY, S.ColorBytes, 0);
		T.Dev.Viewport->Client->Brightness = S.Brightness;
		T.Dev.Device->DetailTexturesEnabled = S.DetailTexturesEnabled;
		// Tracing starts on an empty trace just before Init, and the lines stay until Trace reads
		// them: the prelude needs the state Init sets up.
		Platform::ClearTrace();
		Platform::SetTraceFlags(Platform::TraceAll | Platform::TraceData);
		if (!T.Dev.Device->Init(T.Dev.Viewport, S.SizeX, S.SizeY, S.ColorBytes, 0))
		{
			Platform::SetTraceFlags(Platform::TraceOff);
			Error = "the device refused Init";
			delete T.Dev.Device;
			T.Dev.Device = nullptr;
			return;
		}
		// Set again after Init, so the capture's value holds even if Init changed it.
		T.Dev.Device->DetailTexturesEnabled = S.DetailTexturesEnabled;
		Platform::SetTraceFlags(Platform::TraceOff);
	}

	bool Trace()
	{
		T.Engine = std::move(Rec);
		Platform::SetTraceFlags(Platform::TraceAll | Platform::TraceData);
		for (INT i = 0; i < Warm; i++)
			GLStream::Replay(T.Dev.Device, T.Engine->Calls);
		// Lines before this index are Init and the warm frames, the ones from it on are the steady
		// frame. The split is by index since all replays share one trace.
		const size_t SteadyFrom = Platform::TraceLines().size();
		GLStream::Replay(T.Dev.Device, T.Engine->Calls);
		Platform::SetTraceFlags(Platform::TraceOff);
		const std::vector<std::string>& Lines = Platform::TraceLines();
		for (size_t i = 0; i < Lines.size(); i++)
		{
			FTraceCall C;
			if (!ParseTraceLine(Lines[i], C, Error))
				return false;
			if (i >= SteadyFrom)
			{
				T.DeviceCalls++;
				// A begin/end pair counts as one draw, at its glEnd. A multi-draw also counts as
				// one, as it does for the ideal.
				T.DeviceDraws += C.Name == "glDrawArrays" || C.Name == "glMultiDrawArraysEXT" || C.Name == "glDrawElements" || C.Name == "glEnd";
			}
			(i < SteadyFrom ? T.Before : T.Steady).push_back(std::move(C));
		}
		Platform::ClearTrace();
		return true;
	}

	// The ideal's context shares the device's textures; the ideal's first
	// frame follows the device's frames before the steady one, its second
	// follows its first: that one is timed.
	bool BuildIdeal()
	{
		UOpenGLRenderDevice* D = T.Dev.Device;
		T.IdealRC = U::wglCreateContext(D->m_hDC);
		// Sharing follows creation at once, because wglShareLists needs a second context that has
		// no objects of its own yet.
		if (!T.IdealRC || !U::wglShareLists(D->m_hRC, T.IdealRC))
		{
			Error = "no second context for the ideal";
			return false;
		}
		T.Builder.DC = D->m_hDC;
		// Room for the frames this builder makes: the first, the timed one
		// and one without a swap.
		INT Vertices = 0;
		for (const FTraceCall& C : T.Steady)
			if (!C.Arrays.empty())
				Vertices += C.Arrays[0].Count;
		// Three frames of vertices after the 64 unused ones. As a list, a fan of N vertices takes
		// 3(N - 2), so three times the count is enough: 1000 traced vertices reserve 64 + 3 * 1000
		// * 3 = 9064.
		T.Builder.RoomVertices = 64 + 3 * Vertices * (T.Builder.FansAsLists ? 3 : 1);
		if (!T.Builder.Prelude(T.Before, T.Prelude, Error) || !T.Builder.Frame(T.Steady, true, T.First, Error) ||
		    !T.Builder.Frame(T.Steady, true, T.Ideal, Error))
			return false;
		// Run in the order built, so GL really holds the state each list was built on. After this
		// the ideal can be run again by itself.
		T.UseIdeal();
		T.Prelude.Run();
		T.First.Run();
		T.Ideal.Run();
		T.UseDevice();
		return true;
	}
};

} // namespace

void FTracedFrame::UseDevice() { U::wglMakeCurrent(Dev.Device->m_hDC, Dev.Device->m_hRC); }
void FTracedFrame::UseIdeal() { U::wglMakeCurrent(Dev.Device->m_hDC, IdealRC); }
void FTracedFrame::DeviceFrame(bool Present) { GLStream::Replay(Dev.Device, Engine->Calls, Present); }
// Takes the third share of the room and follows the state at the end of Ideal, so it should be run
// after it.
bool FTracedFrame::BuildWithoutSwap(FTraceIdeal& Out) { return Builder.Frame(Steady, false, Out, Error); }

// Draws the frame both ways without a swap and reads each picture from the same window before the
// next is drawn. The ideal list passed in has to be one without a swap, so that the buffer read is
// the one just drawn.
FTracedFrame::FPictures FTracedFrame::ComparePictures(FTraceIdeal& NoSwap)
{
	typedef void (APIENTRY* TReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
	auto ReadPixels = GLStream::Driver<TReadPixels>("glReadPixels");
	const INT W = Settings.SizeX, H = Settings.SizeY;
	FPictures P;
	P.Device.resize((size_t)W * H * 4);
	P.Ideal.resize(P.Device.size());
	DeviceFrame(false);
	ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, P.Device.data());
	UseIdeal();
	NoSwap.Run();
	ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, P.Ideal.data());
	UseDevice();
	// Differ counts bytes, not pixels: a pixel wrong in three channels adds 3. Max is the largest
	// difference in one channel, 0 to 255.
	for (size_t i = 0; i < P.Device.size(); i++)
	{
		P.Differ += P.Device[i] != P.Ideal[i];
		P.Max = std::max(P.Max, std::abs((INT)P.Device[i] - (INT)P.Ideal[i]));
	}
	return P;
}
void FTracedFrame::IdealFrame(bool Write) { Ideal.Run(Write); }

// Runs Work on the wanted frame from inside the capture's reading. Data is declared first and so
// destroyed last, as the recorded textures still point into what the reader holds. FansAsLists is
// set before reading, because the room and the draws both depend on it.
bool WithTracedFrame(const std::string& File, INT Frame, INT Warm, const std::function<void(FTracedFrame&)>& Work, std::string& Error,
                     bool FansAsLists)
{
	std::vector<BYTE> Data;
	if (!LoadCaptureFile(File, Data, Error))
		return false;
	FTracedFrame T;
	T.Builder.FansAsLists = FansAsLists;
	FFrameKeeper Keeper(T, Frame, Warm, Work, Error);
	if (!ReadCapture(Data, &Keeper, Error))
		return false;
	// A capture without a driver record never starts a device and would otherwise end without an
	// error.
	if (Error.empty() && !T.Dev.Device)
		Error = "no device";
	return Error.empty();
}

} // namespace Independent
