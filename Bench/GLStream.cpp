/*=============================================================================
	GLStream.cpp: the hooks, the draw capture, the analyser and the ideal
	submission declared in GLStream.h.
=============================================================================*/

#include "GLStream.h"

#include <memory>
#include <tuple>
#include <type_traits>

namespace GLStream
{

// Recording state shared by the hooks. While GRecording is true, a hooked call is appended to
// *GCalls and a captured draw to *GDraws, so both pointers must be set before it goes true. The
// two vectors belong to the caller.
bool GRecording = false;
std::vector<FGLCall>* GCalls = nullptr;
std::vector<FCapturedDraw>* GDraws = nullptr;
// Nesting depths, raised and lowered by the hooks: GInDriver around the real GL call, recording or
// not, and GInBench around the recording work that precedes it.
int GInDriver = 0;
int GInBench = 0;

// Makes the recorded render device calls again in their order. The fields P, F, V1 and V2 mean
// something different for each kind, so a case must unpack them exactly as the recorder packed
// them.
void Replay(URenderDevice* D, const std::vector<FRecordedCall>& Calls, bool Present)
{
	for (const FRecordedCall& R : Calls)
		switch (R.Kind)
		{
		case FRecordedCall::KLock: D->Lock(R.P[0], R.P[1], R.P[2], R.Flags, nullptr, nullptr); break;
		// Without Present the flags are dropped and Unlock gets 0, whatever was recorded.
		case FRecordedCall::KUnlock: D->Unlock(Present ? R.Flags : 0); break;
		case FRecordedCall::KSetSceneNode: D->SetSceneNode(R.Scene); break;
		case FRecordedCall::KSurface: D->DrawComplexSurface(R.Scene, *R.Surface, *R.Geometry); break;
		case FRecordedCall::KGouraud: D->DrawGouraudPolygon(R.Scene, *R.Info, R.Pts, R.Count, R.Flags, nullptr); break;
		case FRecordedCall::KTile:
			D->DrawTile(R.Scene, *R.Info, R.F[0], R.F[1], R.F[2], R.F[3], R.F[4], R.F[5], R.F[6], R.F[7], nullptr, R.F[8], R.P[0], R.P[1], R.Flags);
			break;
		case FRecordedCall::KLine3D: D->Draw3DLine(R.Scene, R.P[0], R.Flags, R.V1, R.V2); break;
		case FRecordedCall::KLine2D: D->Draw2DLine(R.Scene, R.P[0], R.Flags, R.V1, R.V2); break;
		case FRecordedCall::KClippedLine2D: D->Draw2DClippedLine(R.Scene, R.P[0], R.Flags, R.V1, R.V2); break;
		case FRecordedCall::KPoint2D: D->Draw2DPoint(R.Scene, R.P[0], R.Flags, R.F[0], R.F[1], R.F[2], R.F[3], R.F[4]); break;
		case FRecordedCall::KClearZ: D->ClearZ(R.Scene); break;
		case FRecordedCall::KEndFlash: D->EndFlash(); break;
		default: break;
		}
}

namespace
{

/*-----------------------------------------------------------------------------
	GL hooks.
-----------------------------------------------------------------------------*/

long GSeq = 0;

// Tells how many elements a pointer argument refers to, judged by the function's name alone. 0
// means the length is unknown, and FArg then keeps the bare pointer instead of the data. A count
// larger than the caller's array would make FArg read past its end.
INT PointerDataCount(const char* Name)
{
	// A matrix is 16 elements, so glLoadMatrixf and glMultMatrixf are kept by content. Two loads
	// from one reused buffer then differ when the numbers in it differ.
	if (std::strstr(Name, "Matrix"))
		return 16;
	if (!std::strcmp(Name, "glClipPlane"))
		return 4;
	const size_t L = std::strlen(Name);
	if (L > 3 && !std::strcmp(Name + L - 3, "3fv"))
		return 3;
	if (L > 3 && (!std::strcmp(Name + L - 3, "4fv") || !std::strcmp(Name + L - 5, "4fvARB")))
		return 4;
	if (!std::strcmp(Name, "glTexEnvfv") || !std::strcmp(Name, "glFogfv"))
		return 4;
	return 0;
}

// An argument kept for the call's repetition and its bytes.
template <typename T> struct FArg
{
	// A plain value is copied. Append adds its raw bytes, so a call's Bytes hold the arguments
	// back to back and the analyser can read them by offset.
	T Value;
	FArg(T V, const char*) : Value(V) {}
	T Get() const { return Value; }
	void Append(std::vector<uint8_t>& B) const { const uint8_t* P = (const uint8_t*)&Value; B.insert(B.end(), P, P + sizeof(T)); }
};
// Pointers to const data are kept by content where the length is known. The caller's memory may be
// a local that is gone by the time the call is repeated.
template <typename T> struct FArg<const T*>
{
	const T* Raw;
	// Shared rather than owned, because the arguments are copied into the closure stored in
	// FGLCall::Again and travel with it. Null when the length is unknown or the pointer was null.
	std::shared_ptr<std::vector<T>> Copy;
	FArg(const T* V, const char* Name) : Raw(V)
	{
		// Only number types can be copied by element count, so other pointees stay raw pointers.
		if constexpr (std::is_arithmetic_v<T>)
		{
			const INT N = PointerDataCount(Name);
			if (N && V)
				Copy = std::make_shared<std::vector<T>>(V, V + N);
		}
	}
	const T* Get() const { return Copy ? Copy->data() : Raw; }
	void Append(std::vector<uint8_t>& B) const
	{
		// With a copy, calls compare equal when their data is equal, wherever it was stored.
		// Without one, the address itself is what gets compared.
		if (Copy)
			B.insert(B.end(), (const uint8_t*)Copy->data(), (const uint8_t*)(Copy->data() + Copy->size()));
		else
			B.insert(B.end(), (const uint8_t*)&Raw, (const uint8_t*)&Raw + sizeof(Raw));
	}
};

// A separate case because the general pointer form would need a std::vector<void>. Only the
// address is kept, so a repeated call reads whatever is stored there at that later time.
template <> struct FArg<const void*>
{
	const void* Value;
	FArg(const void* V, const char*) : Value(V) {}
	const void* Get() const { return Value; }
	void Append(std::vector<uint8_t>& B) const { B.insert(B.end(), (const uint8_t*)&Value, (const uint8_t*)&Value + sizeof(Value)); }
};

void CaptureDraw(FGLCall& C, GLenum Mode, GLint First, GLsizei Count, const void* Indices, GLenum IndexType);

// One hook per entry point. Id keeps two functions of the same signature apart: each gets its own
// Real, Called and Call, which matters because Call receives nothing that tells which function it
// stands for.
template <int Id, typename Sig> struct FHook;
template <int Id, typename R, typename... A> struct FHook<Id, R (APIENTRY*)(A...)>
{
	static inline R (APIENTRY* Real)(A...) = nullptr;
	static inline const char* Called = "";
	// Takes the place of the GL function in the device's slot. It records the call first and makes
	// the real one afterwards, so a draw is captured with the arrays as they stand before the
	// driver sees it.
	static R APIENTRY Call(A... Args)
	{
		if (GRecording)
		{
			++GInBench;
			FGLCall C;
			C.Name = Called;
			C.Seq = ++GSeq;
			auto Kept = std::make_tuple(FArg<A>(Args, Called)...);
			// Appends the arguments in declaration order. For glBindTexture that puts the target
			// at byte 0 and the texture at byte 4, the offsets Classify and Apply rely on.
			std::apply([&](const auto&... K) { (K.Append(C.Bytes), ...); }, Kept);
			auto* Fn = Real;
			// Repeats the call through the real function's pointer, copied here, so a repetition
			// is not recorded and still works after RemoveHooks.
			C.Again = [Fn, Kept]() { std::apply([&](const auto&... K) { Fn(K.Get()...); }, Kept); };
			// The three draw functions take at least three arguments, so shorter signatures skip
			// this code at compile time.
			if constexpr (sizeof...(A) >= 3)
			{
				if (!std::strcmp(Called, "glDrawArrays") || !std::strcmp(Called, "glDrawElements") || !std::strcmp(Called, "glMultiDrawArraysEXT"))
				{
					// Arguments widened to integers so that one body compiles for all signatures.
					// There are at least four elements because V[3] below must exist even for a
					// function of three arguments.
					uint64_t V[sizeof...(A) > 4 ? sizeof...(A) : 4] = { (uint64_t)(uintptr_t)Args... };
					// The seventh letter tells the three names apart: A in glDrawArrays, E in
					// glDrawElements, i in glMultiDrawArraysEXT.
					if (Called[6] == 'A')
						CaptureDraw(C, (GLenum)V[0], (GLint)V[1], (GLsizei)V[2], nullptr, 0);
					else if (Called[6] == 'E')
						CaptureDraw(C, (GLenum)V[0], 0, (GLsizei)V[1], (const void*)(uintptr_t)V[3], (GLenum)V[2]);
					else
					{
						const GLint* Firsts = (const GLint*)(uintptr_t)V[1];
						const GLsizei* Counts = (const GLsizei*)(uintptr_t)V[2];
						// A multi-draw is split into one entry per range, each with its own
						// captured draw. With counts 4 and 3 the list gets two parts followed by
						// the closing entry, three entries for one GL call.
						for (GLsizei k = 0; k < (GLsizei)V[3]; k++)
						{
							FGLCall Part;
							Part.Name = "glDrawArrays";
							Part.Part = true;
							Part.Seq = ++GSeq;
							CaptureDraw(Part, (GLenum)V[0], Firsts[k], Counts[k], nullptr, 0);
							GCalls->push_back(std::move(Part));
						}
						// The closing entry carries no draw of its own. Classify still takes it
						// for a draw by the start of its name, so CountFrame counts it once while
						// Build passes over it.
						C.Name = "glMultiDrawArraysEXT:done";
					}
				}
			}
			GCalls->push_back(std::move(C));
			--GInBench;
		}
		++GInDriver;
		if constexpr (std::is_void_v<R>)
		{
			Real(Args...);
			--GInDriver;
		}
		else
		{
			R Result = Real(Args...);
			--GInDriver;
			return Result;
		}
	}
};

// Numbers the entry points through the same list that fills HookRows, which gives each FHook its
// distinct Id.
enum
{
#define GL_PROC(Flag, Ret, Name, Params) Hook_##Name,
	KV_GL_PROCS(GL_PROC)
#undef GL_PROC
	Hook_Count
};

// A row with the types erased, so that one loop can handle functions of any signature. Slot is the
// device's function pointer; Call, Real and HookName point into the matching FHook.
struct FHookRow
{
	const char* Name;
	void** Slot;
	void* Call;
	void** Real;
	const char** HookName;
};

const FHookRow HookRows[] =
{
#define GL_PROC(Flag, Ret, Name, Params) \
	{ #Name, (void**)&UOpenGLRenderDevice::Name, (void*)&FHook<Hook_##Name, decltype(UOpenGLRenderDevice::Name)>::Call, \
	  (void**)&FHook<Hook_##Name, decltype(UOpenGLRenderDevice::Name)>::Real, &FHook<Hook_##Name, decltype(UOpenGLRenderDevice::Name)>::Called },
	KV_GL_PROCS(GL_PROC)
#undef GL_PROC
};

} // namespace

// Swaps the hooks into the device's function pointers. These must already be loaded, since an
// empty slot is left empty and is not hooked later by itself.
void InstallHooks()
{
	for (const FHookRow& R : HookRows)
		if (*R.Slot && *R.Slot != R.Call)
		{
			*R.Real = *R.Slot;
			*R.HookName = R.Name;
			*R.Slot = R.Call;
		}
}

// Puts the real functions back. A slot that no longer holds its hook is left alone, so a pointer
// reloaded in the meantime is not overwritten with the old one.
void RemoveHooks()
{
	for (const FHookRow& R : HookRows)
		if (*R.Slot == R.Call)
			*R.Slot = *R.Real;
}

namespace
{

/*-----------------------------------------------------------------------------
	Draw capture: the enabled arrays read back from the driver at the draw.
-----------------------------------------------------------------------------*/

INT TypeBytes(GLenum T)
{
	// Size of one component. The default of 4 covers floats and 32-bit integers; a type of another
	// size would need its own case, or strides and copies come out wrong.
	switch (T)
	{
	case GL_UNSIGNED_BYTE: case GL_BYTE: return 1;
	case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
	case GL_DOUBLE: return 8;
	default: return 4;
	}
}

// Copies the vertices of a draw out of the enabled arrays, in drawing order and without indices,
// and stores its index in C.Draw. Strips, fans and quads become plain lists, because lists of
// separate draws can be joined end to end and strips cannot. The array pointers are read as client
// memory, so they must be valid at the call.
void CaptureDraw(FGLCall& C, GLenum Mode, GLint First, GLsizei Count, const void* Indices, GLenum IndexType)
{
	typedef GLboolean (APIENTRY* TIsEnabled)(GLenum);
	typedef void (APIENTRY* TGetIntegerv)(GLenum, GLint*);
	typedef void (APIENTRY* TGetPointerv)(GLenum, void**);
	typedef void (APIENTRY* TClientActive)(GLenum);
	// Looked up once, at the first capture, and kept for the later ones.
	static auto IsEnabled = Driver<TIsEnabled>("glIsEnabled");
	static auto GetIntegerv = Driver<TGetIntegerv>("glGetIntegerv");
	static auto GetPointerv = Driver<TGetPointerv>("glGetPointerv");
	static auto ClientActive = Driver<TClientActive>("glClientActiveTextureARB");

	struct FSource { FArrayFormat F; const uint8_t* Ptr; INT Stride; };
	std::vector<FSource> Sources;
	// Asks GL for one array's layout and pointer. An array that is off adds no source and so does
	// not appear in the draw's format.
	auto Add = [&](GLenum Kind, INT Unit, GLenum SizeQ, GLenum TypeQ, GLenum StrideQ, GLenum PtrQ, GLint FixedSize)
	{
		if (!IsEnabled(Kind))
			return;
		GLint Size = FixedSize, Type = 0, Stride = 0;
		void* Ptr = nullptr;
		// SizeQ is 0 for normals, which GL fixes at three components and gives no size query for;
		// FixedSize is used instead.
		if (SizeQ)
			GetIntegerv(SizeQ, &Size);
		GetIntegerv(TypeQ, &Type);
		GetIntegerv(StrideQ, &Stride);
		GetPointerv(PtrQ, &Ptr);
		const INT Elem = Size * TypeBytes(Type);
		// GL uses stride 0 for tightly packed elements, so the real distance is put in its place:
		// three floats with stride 0 step by 12 bytes.
		Sources.push_back({ { Kind, Unit, Size, (GLenum)Type }, (const uint8_t*)Ptr, Stride ? Stride : Elem });
	};
	Add(GL_VERTEX_ARRAY, 0, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER, 0);
	Add(GL_COLOR_ARRAY, 0, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER, 0);
	Add(GL_SECONDARY_COLOR_ARRAY_EXT, 0, GL_SECONDARY_COLOR_ARRAY_SIZE_EXT, GL_SECONDARY_COLOR_ARRAY_TYPE_EXT,
	    GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT, GL_SECONDARY_COLOR_ARRAY_POINTER_EXT, 0);
	Add(GL_NORMAL_ARRAY, 0, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER, 3);
	GLint Client = GL_TEXTURE0_ARB;
	// The loop below changes the client unit in order to query each one. The old unit is put back
	// after it, or the renderer's next glTexCoordPointer would land on the wrong unit.
	GetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &Client);
	for (INT u = 0; u < 4; u++)
	{
		ClientActive(GL_TEXTURE0_ARB + u);
		Add(GL_TEXTURE_COORD_ARRAY, u, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
		    GL_TEXTURE_COORD_ARRAY_POINTER, 0);
	}
	ClientActive(Client);

	// The vertex order as a list of the mode's family.
	std::vector<INT> Order;
	// Turns a position in the draw into a vertex number: First + i for glDrawArrays, otherwise the
	// element of the index array, read at the width the draw named.
	auto Index = [&](INT i) -> INT
	{
		if (!Indices)
			return First + i;
		if (IndexType == GL_UNSIGNED_BYTE) return ((const uint8_t*)Indices)[i];
		if (IndexType == GL_UNSIGNED_SHORT) return ((const uint16_t*)Indices)[i];
		return (INT)((const uint32_t*)Indices)[i];
	};
	GLenum Family = GL_TRIANGLES;
	switch (Mode)
	{
	case GL_POINTS: Family = GL_POINTS; for (INT i = 0; i < Count; i++) Order.push_back(Index(i)); break;
	// The loop bounds here and below drop an incomplete last primitive, as GL does: five vertices
	// of GL_LINES give two lines.
	case GL_LINES: Family = GL_LINES; for (INT i = 0; i + 1 < Count; i += 2) { Order.push_back(Index(i)); Order.push_back(Index(i + 1)); } break;
	case GL_LINE_STRIP: Family = GL_LINES; for (INT i = 0; i + 1 < Count; i++) { Order.push_back(Index(i)); Order.push_back(Index(i + 1)); } break;
	case GL_TRIANGLES: for (INT i = 0; i + 2 < Count; i += 3) for (INT k = 0; k < 3; k++) Order.push_back(Index(i + k)); break;
	case GL_TRIANGLE_STRIP:
		for (INT i = 0; i + 2 < Count; i++)
		{
			const INT a = Index(i), b = Index(i + 1), c = Index(i + 2);
			// Every second triangle of a strip has its first two vertices swapped to keep the
			// winding, or culling would drop half of them. Four vertices give 0 1 2 and 2 1 3.
			if (i & 1) { Order.push_back(b); Order.push_back(a); Order.push_back(c); }
			else { Order.push_back(a); Order.push_back(b); Order.push_back(c); }
		}
		break;
	case GL_QUADS:
		// A quad becomes two triangles on the diagonal from 0 to 2, so 4 vertices become 6 and 8
		// become 12.
		for (INT i = 0; i + 3 < Count; i += 4)
			for (INT k : { 0, 1, 2, 0, 2, 3 })
				Order.push_back(Index(i + k));
		break;
	default: // fans and polygons
		// Triangles share the first vertex: five vertices give 0 1 2, 0 2 3 and 0 3 4.
		for (INT i = 1; i + 1 < Count; i++) { Order.push_back(Index(0)); Order.push_back(Index(i)); Order.push_back(Index(i + 1)); }
		break;
	}

	FCapturedDraw D;
	D.Mode = Family;
	// The number of vertices after expansion, not the count passed to GL.
	D.Count = (INT)Order.size();
	for (const FSource& S : Sources)
	{
		D.Format.push_back(S.F);
		D.PerVertexColor |= S.F.Kind == GL_COLOR_ARRAY;
		// Elements padded to whole words, as any submission would lay them out:
		// llvmpipe copies arrays with unaligned elements before drawing.
		const INT Elem = S.F.Size * TypeBytes(S.F.Type), Padded = (Elem + 3) & ~3;
		// The vector starts zeroed, so padding bytes have a fixed value. Three unsigned bytes take
		// 3 of 4 bytes, three shorts 6 of 8.
		std::vector<uint8_t> Data(Order.size() * Padded);
		for (size_t i = 0; i < Order.size(); i++)
			std::memcpy(&Data[i * Padded], S.Ptr + (size_t)Order[i] * S.Stride, Elem);
		D.Data.push_back(std::move(Data));
	}
	// An index, not a pointer, because GDraws moves its elements as it grows.
	C.Draw = (INT)GDraws->size();
	GDraws->push_back(std::move(D));
}

// Reads one argument out of a call's bytes. A read past the end yields zero, and memcpy is used
// because the offset need not be aligned for T.
template <typename T> T ArgAt(const std::vector<uint8_t>& B, size_t Offset)
{
	T V{};
	if (Offset + sizeof(T) <= B.size())
		std::memcpy(&V, &B[Offset], sizeof(T));
	return V;
}

bool Starts(const char* S, const char* P) { return !std::strncmp(S, P, std::strlen(P)); }
bool Is(const char* S, const char* P) { return !std::strcmp(S, P); }

} // namespace

/*-----------------------------------------------------------------------------
	The analyser.
-----------------------------------------------------------------------------*/

ECallClass FAnalyser::Classify(const FGLCall& C, FSlotCall& S)
{
	const char* N = C.Name;
	const std::vector<uint8_t>& B = C.Bytes;
	// Comes first because the same names mean something else between glBegin and glEnd: a glColor
	// there belongs to the vertices that follow it.
	if (InBegin)
	{
		if (Is(N, "glEnd")) return ECallClass::End;
		return ECallClass::InBegin;
	}
	if (Is(N, "glBegin")) return ECallClass::Begin;
	if (C.Draw >= 0 || Starts(N, "glMultiDrawArraysEXT")) return ECallClass::Draw;
	// Queries, and calls that write into memory of the moment they were
	// made (names, feedback, pixels): never made again by the ideal.
	if (Starts(N, "glGet") || Starts(N, "glIs") || Starts(N, "wgl") || Is(N, "glAreTexturesResident") || Starts(N, "glGen")
	    || Starts(N, "glDelete") || Is(N, "glSelectBuffer") || Is(N, "glReadPixels") || Is(N, "glRenderMode"))
		return ECallClass::Query;
	// Compared by whole name, so glClear is a barrier while glClearColor goes on to be a state
	// call.
	static const char* Barriers[] = { "glClear", "glTexImage2D", "glTexSubImage2D", "glCompressedTexImage2DARB", "glCompressedTexSubImage2DARB",
		"glCopyTexSubImage2D", "glColorTableEXT", "glReadPixels", "SwapBuffers", "glGenTextures", "glDeleteTextures", "glProgramStringARB",
		"glGenProgramsARB", "glDeleteProgramsARB", "glSelectBuffer", "glRenderMode", "glInitNames", "glPushName", "glPopName",
		"glFlush", "glFinish", "glPixelMapfv", "glPixelTransferi", "glCopyPixels", "glDrawPixels" };
	for (const char* Bn : Barriers)
		if (Is(N, Bn))
			return ECallClass::Barrier;
	// Reached after the draw test above, so the name part ArraysEXT no longer matches the
	// multi-draw.
	if (std::strstr(N, "Pointer") || std::strstr(N, "ClientState") || Is(N, "glClientActiveTextureARB") || std::strstr(N, "ArraysEXT"))
	{
		if (Is(N, "glClientActiveTextureARB"))
		{
			S.Slot = "clientactive";
			S.Value = B;
		}
		else if (std::strstr(N, "ClientState"))
		{
			const GLenum A = ArgAt<GLenum>(B, 0);
			// Texture coordinate arrays exist once per client unit, the other arrays once. With
			// client unit 1, enabling GL_TEXTURE_COORD_ARRAY gives the slot client:32888:1 and the
			// value 1; disabling it gives the same slot and 0.
			S.Slot = "client:" + std::to_string(A) + (A == GL_TEXTURE_COORD_ARRAY ? ":" + std::to_string(ClientUnit) : "");
			S.Value = { (uint8_t)(Starts(N, "glEnable") ? 1 : 0) };
		}
		else if (std::strstr(N, "Pointer"))
		{
			S.Slot = std::string(N) + (Starts(N, "glTexCoord") ? ":" + std::to_string(ClientUnit) : "");
			S.Value = B;
		}
		else
			S.Never = true, S.Slot = "cva";
		return ECallClass::ArrayState;
	}
	S.Unit = -1;
	if (Is(N, "glActiveTextureARB")) { S.Slot = "active"; S.Value = B; }
	else if (Is(N, "glMatrixMode")) { S.Slot = "matrixmode"; S.Value = B; }
	else if (Is(N, "glEnable") || Is(N, "glDisable"))
	{
		const GLenum Cap = ArgAt<GLenum>(B, 0);
		// These capabilities belong to the active texture unit. On unit 1, GL_TEXTURE_2D becomes
		// enable:3553:1, while GL_BLEND is enable:3042 on any unit. The GL_TEXTURE_GEN values are
		// consecutive, hence the range.
		const bool PerUnit = Cap == GL_TEXTURE_2D || Cap == GL_TEXTURE_1D || (Cap >= GL_TEXTURE_GEN_S && Cap <= GL_TEXTURE_GEN_Q);
		S.Slot = "enable:" + std::to_string(Cap) + (PerUnit ? ":" + std::to_string(ActiveUnit) : "");
		S.Value = { (uint8_t)(Is(N, "glEnable") ? 1 : 0) };
		if (PerUnit) S.Unit = ActiveUnit;
	}
	else if (Is(N, "glBindTexture"))
	{
		S.Slot = "bind:" + std::to_string(ActiveUnit) + ":" + std::to_string(ArgAt<GLenum>(B, 0));
		// The target went into the slot's name, so the value is only the texture: the four bytes
		// after it.
		S.Value.assign(B.begin() + 4, B.end());
		S.Unit = ActiveUnit;
	}
	else if (Starts(N, "glTexParameter"))
	{
		// Parameters belong to the texture object, not to the unit. The slot therefore names the
		// texture bound now, and setting the same parameter on two textures fills two slots.
		S.Slot = "texparam:" + std::to_string(Bound[ActiveUnit & 3]) + ":" + std::to_string(ArgAt<GLenum>(B, 4));
		S.Value.assign(B.begin() + 8, B.end());
		S.Unit = ActiveUnit;
		S.Texture = Bound[ActiveUnit & 3];
	}
	else if (Starts(N, "glTexEnv"))
	{
		S.Slot = "texenv:" + std::to_string(ActiveUnit) + ":" + std::to_string(ArgAt<GLenum>(B, 0)) + ":" + std::to_string(ArgAt<GLenum>(B, 4));
		S.Value.assign(B.begin() + 8, B.end());
		if (Is(N, "glTexEnvi"))
		{
			// glTexEnvi and glTexEnvf of the same whole value set the same state.
			const FLOAT F = (FLOAT)ArgAt<GLint>(B, 8);
			S.Value.assign((const uint8_t*)&F, (const uint8_t*)&F + 4);
		}
		S.Unit = ActiveUnit;
	}
	else if (Starts(N, "glColor"))
	{
		// Colours are brought to four floats so that different forms compare equal: glColor3f(1,
		// 0, 0) and glColor4ub(255, 0, 0, 255) both give 1, 0, 0, 1. Alpha is 1 when the call has
		// none.
		FLOAT F[4] = { 0, 0, 0, 1 };
		const bool Four = N[7] == '4';
		const bool Bytes = std::strstr(N, "ub") != nullptr;
		for (INT i = 0; i < (Four ? 4 : 3); i++)
			F[i] = Bytes ? ArgAt<uint8_t>(B, i) / 255.f : ArgAt<FLOAT>(B, i * 4);
		S.Slot = "color";
		S.Value.assign((const uint8_t*)F, (const uint8_t*)F + 16);
	}
	else if (Is(N, "glLoadIdentity") || Is(N, "glLoadMatrixf"))
	{
		// Each matrix mode has its own matrix, and the texture matrix exists once per unit, so
		// only that slot carries the unit.
		S.Slot = "matrix:" + std::to_string(MatrixMode) + (MatrixMode == GL_TEXTURE ? ":" + std::to_string(ActiveUnit) : "");
		// The name is part of the value because glLoadIdentity has no argument bytes, and because
		// calls appended later must stay distinguishable by function.
		S.Value.assign(N, N + std::strlen(N));
		S.Value.insert(S.Value.end(), B.begin(), B.end());
		S.MatrixMode = (INT)MatrixMode;
		if (MatrixMode == GL_TEXTURE) S.Unit = ActiveUnit;
	}
	else if (Is(N, "glOrtho") || Is(N, "glFrustum") || Is(N, "glMultMatrixf") || Is(N, "glScalef") || Is(N, "glTranslatef") || Is(N, "glRotatef") || Is(N, "glPushMatrix") || Is(N, "glPopMatrix"))
	{
		// Relative changes: the matrix is the sequence of calls since its last load.
		S.Slot = "matrix:" + std::to_string(MatrixMode) + (MatrixMode == GL_TEXTURE ? ":" + std::to_string(ActiveUnit) : "");
		S.Value.assign(N, N + std::strlen(N));
		S.Value.insert(S.Value.end(), B.begin(), B.end());
		// Tells Apply how to treat the slot: 1 appends the call, 2 saves the matrix, 3 restores
		// it. The default covers a load or a plain value, which replaces what was there.
		S.Matrix = Is(N, "glPushMatrix") ? 2 : Is(N, "glPopMatrix") ? 3 : 1;
		// Making the same relative change twice moves the matrix twice, so it is not redundant
		// even with equal arguments.
		S.Never = true;
		S.MatrixMode = (INT)MatrixMode;
	}
	else
	{
		// For these functions the first argument selects what is set, so it belongs in the slot's
		// name. On a little-endian machine glHint with GL_PERSPECTIVE_CORRECTION_HINT gets the
		// slot glHint:80.12.0.0. and the value is the mode.
		static const char* ByFirstArg[] = { "glHint", "glPNTrianglesiATI", "glFogf", "glFogi", "glFogfv", "glBindProgramARB", "glClipPlane",
			"glVertexAttrib4fARB", "glLightfv", "glLightf" };
		INT KeyBytes = 0;
		for (const char* K : ByFirstArg)
			if (Is(N, K))
				KeyBytes = 4;
		// Program parameters are addressed by target and index, two arguments of four bytes.
		if (Starts(N, "glProgramLocalParameter") || Starts(N, "glProgramEnvParameter"))
			KeyBytes = 8;
		S.Slot = std::string(N) + ":";
		for (INT i = 0; i < KeyBytes && i < (INT)B.size(); i++)
			S.Slot += std::to_string(B[i]) + ".";
		// With no key bytes, all the arguments are the value and the name alone is the slot, as
		// for glBlendFunc.
		S.Value.assign(B.begin() + std::min<size_t>(KeyBytes, B.size()), B.end());
		if (Is(N, "glPushAttrib") || Is(N, "glPopAttrib"))
			S.Never = true;
	}
	return ECallClass::State;
}

// Puts a state call into effect in the analyser and tells whether the slot already held that
// value. Besides the value it keeps the calls that produced it in Setter. These are pointers into
// the caller's list, which must neither move nor die while the analyser or a copy of it is in use.
bool FAnalyser::Apply(const FSlotCall& S, const FGLCall& C)
{
	auto It = State.find(S.Slot);
	// Must be worked out before the slot is overwritten. A slot not seen before is not redundant,
	// since its value in GL is unknown.
	const bool Redundant = !S.Never && It != State.end() && It->second == S.Value;
	if (S.Matrix == 1)
	{
		// The matrix's value grows with each relative call. After glLoadIdentity and glScalef it
		// holds both, so another glLoadIdentity is not redundant, while two loads in a row make
		// the second one so.
		State[S.Slot].insert(State[S.Slot].end(), S.Value.begin(), S.Value.end());
		Setter[S.Slot].push_back(&C);
	}
	else if (S.Matrix == 2)
		MatrixStack[S.Slot].push_back({ State[S.Slot], Setter[S.Slot] });
	else if (S.Matrix == 3)
	{
		auto& Stack = MatrixStack[S.Slot];
		// A pop without a recorded push leaves the slot as it was.
		if (!Stack.empty())
		{
			State[S.Slot] = Stack.back().first;
			Setter[S.Slot] = Stack.back().second;
			Stack.pop_back();
		}
	}
	else
	{
		State[S.Slot] = S.Value;
		Setter[S.Slot] = { &C };
	}
	const char* N = C.Name;
	// The selectors change only after the slot has been stored, so they take effect from the next
	// call on. Units are masked to the four that are tracked.
	if (Is(N, "glActiveTextureARB")) ActiveUnit = (INT)(ArgAt<GLenum>(C.Bytes, 0) - GL_TEXTURE0_ARB) & 3;
	else if (Is(N, "glClientActiveTextureARB")) ClientUnit = (INT)(ArgAt<GLenum>(C.Bytes, 0) - GL_TEXTURE0_ARB) & 3;
	else if (Is(N, "glMatrixMode")) MatrixMode = ArgAt<GLenum>(C.Bytes, 0);
	else if (Is(N, "glBindTexture")) Bound[ActiveUnit] = ArgAt<GLuint>(C.Bytes, 4);
	else if (Is(N, "glPopAttrib")) { State.clear(); Setter.clear(); }
	return Redundant;
}

/*-----------------------------------------------------------------------------
	The ideal submission.
-----------------------------------------------------------------------------*/

std::map<std::string, std::vector<uint8_t>> DrawState(const FAnalyser& A, bool PerVertexColor)
{
	std::map<std::string, std::vector<uint8_t>> S;
	for (const auto& KV : A.State)
	{
		const std::string& K = KV.first;
		const bool Arrays = K.rfind("client", 0) == 0 || K.find("Pointer") != std::string::npos || K == "cva";
		if (!Arrays && !(PerVertexColor && K == "color"))
			S.insert(KV);
	}
	return S;
}

// Finds the frame array for a format or adds one, with the same word padding as CaptureDraw: three
// unsigned bytes give stride 4, three floats 12. Recorded steps keep pointers to the result, so
// Arrays must not move its elements when it grows.
FIdealArray& FIdealBuilder::ArrayFor(const FArrayFormat& F)
{
	for (FIdealArray& A : Arrays)
		if (A.Format == F)
			return A;
	Arrays.push_back(FIdealArray());
	Arrays.back().Format = F;
	Arrays.back().Stride = (F.Size * TypeBytes(F.Type) + 3) & ~3;
	return Arrays.back();
}

// Reads the texture unit out of a slot's name: bind:1:3553 gives 1, enable:3042 has no unit and
// gives -1. The formats are those written by Classify and have to change together with it.
INT FIdealBuilder::SlotUnit(const std::string& K, const std::map<std::string, std::vector<uint8_t>>& State)
{
	const size_t a = K.find(':'), b = a == std::string::npos ? a : K.find(':', a + 1);
	if (K.rfind("bind:", 0) == 0 || K.rfind("texenv:", 0) == 0)
		return std::stoi(K.substr(a + 1, b - a - 1));
	if ((K.rfind("enable:", 0) == 0 || K.rfind("matrix:", 0) == 0) && b != std::string::npos)
		return std::stoi(K.substr(b + 1));
	if (K.rfind("texparam:", 0) == 0)
	{
		// A texture parameter names a texture, so the unit is the first one that has it bound in
		// the given state. A texture bound nowhere gives -1.
		const GLuint Tex = (GLuint)std::stoul(K.substr(a + 1, b - a - 1));
		for (INT u = 0; u < 4; u++)
		{
			auto It = State.find("bind:" + std::to_string(u) + ":" + std::to_string(GL_TEXTURE_2D));
			if (It != State.end() && ArgAt<GLuint>(It->second, 0) == Tex)
				return u;
		}
	}
	return -1;
}

// Turns a recorded frame into the steps of the ideal submission. State calls only update A; draws
// collect in an open run, and CloseRun emits the state that changed, the arrays and one
// glDrawArrays. A is a copy, so the caller's analyser is not advanced, but Draws grows by one
// entry for each glBegin and glEnd pair.
void FIdealBuilder::Build(const std::vector<FGLCall>& Calls, std::vector<FCapturedDraw>& Draws, FAnalyser A, FIdealFrame& Out, bool Present)
{
	typedef UOpenGLRenderDevice U;
	// The run being collected: the state its draws share, the calls that set that state, and the
	// joined vertices. State and setters are taken when the run opens.
	struct FPending
	{
		std::map<std::string, std::vector<uint8_t>> State;
		std::map<std::string, std::vector<const FGLCall*>> Setter;
		FIdealRun Run;
		bool Open = false;
	} P;
	// Emits the pending run. It does nothing when no run is open, so it can be called before each
	// barrier and at the end.
	auto CloseRun = [&]()
	{
		if (!P.Open)
			return;
		P.Open = false;
		// State: every slot that differs. The slots of no unit first, in
		// the order they were set; then unit by unit (the active one first,
		// so each unit is selected once), each unit's binding before the
		// parameters of the texture bound and its other slots.
		struct FDiff { INT Group; INT Rank; long Seq; std::string Slot; };
		std::vector<FDiff> Order;
		for (const auto& KV : P.State)
		{
			auto It = Sent.find(KV.first);
			// Compared with what the ideal has sent, not with the recorded calls, so a value
			// changed and changed back between two runs costs nothing. A slot without setters has
			// no call to repeat and is skipped.
			if (It == Sent.end() || It->second != KV.second)
				if (!P.Setter[KV.first].empty())
				{
					const INT u = SlotUnit(KV.first, P.State);
					// With unit 1 selected, slots of no unit get -1, those of unit 1 get 0, of
					// unit 0 get 1 and of unit 2 get 3.
					const INT Group = u < 0 ? -1 : u == Unit ? 0 : 1 + u;
					const INT Rank = KV.first.rfind("bind:", 0) == 0 ? 0 : KV.first.rfind("texparam:", 0) == 0 ? 1 : 2;
					Order.push_back({ Group, Rank, P.Setter[KV.first].front()->Seq, KV.first });
				}
		}
		std::sort(Order.begin(), Order.end(), [](const FDiff& A, const FDiff& B)
		          { return std::tie(A.Group, A.Rank, A.Seq) < std::tie(B.Group, B.Rank, B.Seq); });
		std::vector<std::pair<long, std::string>> Diff;
		for (const FDiff& D : Order)
			Diff.push_back({ D.Seq, D.Slot });
		for (const auto& D : Diff)
		{
			if (D.second == "active" || D.second == "matrixmode")
				continue;  // selectors follow the calls that need them
			const std::vector<const FGLCall*>& Setters = P.Setter[D.second];
			const FGLCall& C = *Setters.back();
			// The call's needs, from the slot's name.
			INT NeedUnit = -1, NeedMatrix = -1;
			GLuint NeedTex = 0;
			if (D.second.rfind("enable:", 0) == 0 || D.second.rfind("bind:", 0) == 0 || D.second.rfind("texenv:", 0) == 0 || D.second.rfind("texparam:", 0) == 0
			    || D.second.rfind("matrix:", 0) == 0)
			{
				const std::string& K = D.second;
				const size_t a = K.find(':'), b = K.find(':', a + 1);
				if (K.rfind("bind:", 0) == 0 || K.rfind("texenv:", 0) == 0)
					NeedUnit = std::stoi(K.substr(a + 1, b - a - 1));
				else if (K.rfind("enable:", 0) == 0 && b != std::string::npos)
					NeedUnit = std::stoi(K.substr(b + 1));
				else if (K.rfind("texparam:", 0) == 0)
					NeedTex = (GLuint)std::stoul(K.substr(a + 1, b - a - 1));
				else if (K.rfind("matrix:", 0) == 0)
				{
					NeedMatrix = std::stoi(K.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
					if (b != std::string::npos)
						NeedUnit = std::stoi(K.substr(b + 1));
				}
			}
			if (NeedTex)
			{
				if (Unit < 0) NeedUnit = 0;
				const INT u = NeedUnit >= 0 ? NeedUnit : Unit;
				if (BoundOn[u & 3] != NeedTex)
				{
					NeedUnit = u;
					SelectUnit(Out, u);
					Out.Add([NeedTex]() { U::glBindTexture(GL_TEXTURE_2D, NeedTex); });
					Out.Calls++;
					BoundOn[u & 3] = NeedTex;
					Sent.erase("bind:" + std::to_string(u) + ":" + std::to_string(GL_TEXTURE_2D));
				}
			}
			if (NeedUnit >= 0)
				SelectUnit(Out, NeedUnit);
			// The matrix mode is set when a matrix call needs it and remembered in Matrix, so
			// several changes to one matrix cost one glMatrixMode.
			if (NeedMatrix >= 0 && NeedMatrix != Matrix)
			{
				Out.Add([NeedMatrix]() { U::glMatrixMode((GLenum)NeedMatrix); });
				Out.Calls++;
				Matrix = NeedMatrix;
			}
			// A plain slot has one setter. A matrix has the whole sequence since its load, such as
			// glLoadIdentity then glOrtho, and must be repeated in full and in order.
			for (const FGLCall* Call : Setters)
			{
				Out.Add(Call->Again);
				Out.Calls++;
			}
			Sent[D.second] = P.State[D.second];
			if (D.second.rfind("bind:", 0) == 0)
				BoundOn[NeedUnit & 3] = ArgAt<GLuint>(C.Bytes, 4);
		}
		// The run's vertices in the frame's arrays, at one index in each.
		Out.Runs.push_back(std::move(P.Run));
		FIdealRun& R = Out.Runs.back();
		// The run takes the same vertex range in all its arrays, since glDrawArrays has one First
		// for them all. After runs of 6 and 3 vertices the next starts at 9, and an array not used
		// by a run simply has a gap there.
		const INT First = NextVertex;
		NextVertex += R.Count;
		std::vector<FIdealArray*> Targets;
		for (size_t i = 0; i < R.Format.size(); i++)
		{
			FIdealArray& A = ArrayFor(R.Format[i]);
			const size_t At = (size_t)First * A.Stride;
			if (A.Data.size() < At + R.Data[i].size())
				A.Data.resize(At + R.Data[i].size());
			std::memcpy(A.Data.data() + At, R.Data[i].data(), R.Data[i].size());
			Targets.push_back(&A);
			// The writing form copies them again every frame.
			const uint8_t* From = R.Data[i].data();
			const size_t Bytes = R.Data[i].size();
			FIdealArray* To = &A;
			Out.WriteSteps.push_back([To, At, From, Bytes]() { std::memcpy(To->Data.data() + At, From, Bytes); });
		}
		// Arrays on and off, and a pointer only where the array's format
		// changed: the arrays of no unit first, then the coordinate arrays
		// with the selected client unit first.
		std::vector<std::pair<GLenum, INT>> Want;
		for (const FArrayFormat& F : R.Format)
			Want.push_back({ F.Kind, F.Unit });
		auto ClientOrder = [this](const std::pair<GLenum, INT>& E)
		{
			return E.first != GL_TEXTURE_COORD_ARRAY ? -1 : E.second == Client ? 0 : 1 + E.second;
		};
		// Arrays to switch off are listed before the wanted ones, and the stable sort keeps that
		// order within a client unit. Wanted arrays are listed even if unchanged; the loop below
		// emits nothing for them.
		std::vector<std::pair<INT, std::pair<GLenum, INT>>> Changes;
		for (const auto& E : EnabledArrays)
			if (std::find(Want.begin(), Want.end(), E) == Want.end())
				Changes.push_back({ ClientOrder(E), E });
		for (const auto& E : Want)
			Changes.push_back({ ClientOrder(E), E });
		std::stable_sort(Changes.begin(), Changes.end(),
		                 [](const auto& A, const auto& B) { return A.first < B.first; });
		for (const auto& Change : Changes)
		{
			const std::pair<GLenum, INT> E = Change.second;
			const GLenum K = E.first;
			const auto W = std::find(Want.begin(), Want.end(), E);
			const bool Enabled = std::find(EnabledArrays.begin(), EnabledArrays.end(), E) != EnabledArrays.end();
			if (W == Want.end())
			{
				ClientUnitFor(Out, E);
				Out.Add([K]() { U::glDisableClientState(K); });
				Out.Calls++;
				continue;
			}
			// Targets was filled in the order of R.Format, as Want was, so one position serves
			// both.
			FIdealArray* A = Targets[W - Want.begin()];
			if (!Enabled)
			{
				ClientUnitFor(Out, E);
				Out.Add([K]() { U::glEnableClientState(K); });
				Out.Calls++;
			}
			// The pointer is unchanged even though the vertices differ, because runs of one format
			// share an array and are told apart by First. An entry not seen before starts as null
			// and therefore always gets its pointer.
			if (Pointed[E] == A)
				continue;
			ClientUnitFor(Out, E);
			Pointed[E] = A;
			const FArrayFormat F = A->Format;
			const GLsizei Stride = A->Stride;
			// The steps fetch Data.data() when they are played, not now: later runs may still
			// enlarge the array and move its storage.
			switch (F.Kind)
			{
			case GL_VERTEX_ARRAY: Out.Add([F, A, Stride]() { U::glVertexPointer(F.Size, F.Type, Stride, A->Data.data()); }); break;
			case GL_COLOR_ARRAY: Out.Add([F, A, Stride]() { U::glColorPointer(F.Size, F.Type, Stride, A->Data.data()); }); break;
			case GL_SECONDARY_COLOR_ARRAY_EXT: Out.Add([F, A, Stride]() { U::glSecondaryColorPointerEXT(F.Size, F.Type, Stride, A->Data.data()); }); break;
			case GL_NORMAL_ARRAY: Out.Add([F, A, Stride]() { U::glNormalPointer(F.Type, Stride, A->Data.data()); }); break;
			default: Out.Add([F, A, Stride]() { U::glTexCoordPointer(F.Size, F.Type, Stride, A->Data.data()); }); break;
			}
			Out.Calls++;
		}
		EnabledArrays = Want;
		const GLenum Mode = R.Mode;
		const INT Count = R.Count;
		Out.Add([Mode, First, Count]() { U::glDrawArrays(Mode, First, Count); });
		Out.Calls++;
		Out.Draws++;
		bool PerVertexColor = false;
		for (const FArrayFormat& F : R.Format)
			PerVertexColor |= F.Kind == GL_COLOR_ARRAY;
		// GL leaves the current colour undefined after a draw with the colour array on. Forgetting
		// it makes the next run that needs a constant colour send it again.
		if (PerVertexColor)
			Sent.erase("color");
	};

	bool ImmOpen = false;
	FCapturedDraw Imm;
	// Current colour and texture coordinate for immediate vertices. They live outside the loop
	// because they carry over from one glBegin to the next.
	FLOAT CurColor[4] = { 1, 1, 1, 1 }, CurTex[2] = { 0, 0 };
	GLenum ImmMode = 0;
	for (size_t i = 0; i < Calls.size(); i++)
	{
		const FGLCall& C = Calls[i];
		FSlotCall S;
		const ECallClass K = A.Classify(C, S);
		FCapturedDraw* D = nullptr;
		if (K == ECallClass::State || K == ECallClass::ArrayState)
		{
			A.Apply(S, C);
			// A colour set before glBegin applies to its vertices until another one is given
			// inside.
			if (S.Slot == "color")
				std::memcpy(CurColor, S.Value.data(), 16);
			continue;
		}
		if (K == ECallClass::Query)
			continue;
		if (K == ECallClass::Barrier)
		{
			// Emits the collected draws first, so that they stay on their side of a clear or an
			// upload instead of being joined with later ones.
			CloseRun();
			// The run is closed even when the swap itself is left out.
			if (!Present && Is(C.Name, "SwapBuffers"))
				continue;
			Out.Add(C.Again);
			Out.Calls++;
			continue;
		}
		if (K == ECallClass::Begin)
		{
			A.InBegin = true;
			ImmMode = ArgAt<GLenum>(C.Bytes, 0);
			Imm = FCapturedDraw();
			// Immediate vertices are stored in one fixed layout of position, colour and
			// coordinate, 12 + 16 + 8 bytes, so that they can join runs like captured arrays.
			Imm.Format = { { GL_VERTEX_ARRAY, 0, 3, GL_FLOAT }, { GL_COLOR_ARRAY, 0, 4, GL_FLOAT }, { GL_TEXTURE_COORD_ARRAY, 0, 2, GL_FLOAT } };
			Imm.Data.resize(3);
			Imm.PerVertexColor = true;
			ImmOpen = true;
			continue;
		}
		if (K == ECallClass::InBegin)
		{
			const char* N = C.Name;
			if (Starts(N, "glColor"))
			{
				FSlotCall T;
				// A fresh analyser is not between glBegin and glEnd, so it decodes the colour as
				// ordinary state. A itself would answer InBegin and leave T empty.
				FAnalyser Tmp;
				Tmp.Classify(C, T);
				std::memcpy(CurColor, T.Value.data(), 16);
				// The current colour stays what the last vertex had.
				A.State["color"] = T.Value;
				A.Setter["color"] = { &C };
			}
			else if (Is(N, "glTexCoord2f"))
				std::memcpy(CurTex, C.Bytes.data(), 8);
			else if (Starts(N, "glVertex"))
			{
				FLOAT Pos[3] = { 0, 0, 0 };
				// glVertex3fv's bytes are the three floats it pointed at.
				std::memcpy(Pos, C.Bytes.data(), std::min<size_t>(C.Bytes.size(), Is(N, "glVertex2f") ? 8 : 12));
				auto Push = [](std::vector<uint8_t>& V, const void* P, size_t N) { V.insert(V.end(), (const uint8_t*)P, (const uint8_t*)P + N); };
				Push(Imm.Data[0], Pos, 12);
				Push(Imm.Data[1], CurColor, 16);
				Push(Imm.Data[2], CurTex, 8);
				Imm.Count++;
			}
			continue;
		}
		if (K == ECallClass::End)
		{
			A.InBegin = false;
			if (!ImmOpen)
				continue;
			ImmOpen = false;
			// Reorder the immediate vertices into the family's list.
			FCapturedDraw Flat;
			Flat.Format = Imm.Format;
			Flat.PerVertexColor = true;
			Flat.Data.resize(3);
			// The same expansion as in CaptureDraw, here over positions in Imm: four vertices of
			// GL_QUADS become 0 1 2 0 2 3.
			std::vector<INT> Order;
			GLenum Family = GL_TRIANGLES;
			const INT N = Imm.Count;
			if (ImmMode == GL_POINTS) { Family = GL_POINTS; for (INT v = 0; v < N; v++) Order.push_back(v); }
			else if (ImmMode == GL_LINES) { Family = GL_LINES; for (INT v = 0; v + 1 < N; v += 2) { Order.push_back(v); Order.push_back(v + 1); } }
			else if (ImmMode == GL_LINE_STRIP) { Family = GL_LINES; for (INT v = 0; v + 1 < N; v++) { Order.push_back(v); Order.push_back(v + 1); } }
			else if (ImmMode == GL_TRIANGLES) { for (INT v = 0; v < N; v++) Order.push_back(v); }
			else if (ImmMode == GL_QUADS) { for (INT v = 0; v + 3 < N; v += 4) for (INT k : { 0, 1, 2, 0, 2, 3 }) Order.push_back(v + k); }
			else { for (INT v = 1; v + 1 < N; v++) { Order.push_back(0); Order.push_back(v); Order.push_back(v + 1); } }
			// Bytes per vertex in the three arrays, in the order of Imm.Format. The two must be
			// changed together.
			const INT Sizes[3] = { 12, 16, 8 };
			for (INT a = 0; a < 3; a++)
				for (INT v : Order)
					Flat.Data[a].insert(Flat.Data[a].end(), Imm.Data[a].begin() + v * Sizes[a], Imm.Data[a].begin() + (v + 1) * Sizes[a]);
			Flat.Mode = Family;
			Flat.Count = (INT)Order.size();
			Draws.push_back(std::move(Flat));
			// Used within this pass of the loop only, as a later push_back may move the element.
			D = &Draws.back();
		}
		if (K == ECallClass::Draw && C.Draw >= 0)
			D = &Draws[C.Draw];
		// The closing entry of a multi-draw arrives here without a draw; its parts have already
		// been added.
		if (!D)
			continue;
		// One draw: continue the open run when the state and layout are the same.
		auto State = DrawState(A, D->PerVertexColor);
		// Mode, layout and state must all match. Two triangle draws of 6 and 3 vertices that do
		// become a single glDrawArrays of 9.
		if (!(P.Open && P.Run.Mode == D->Mode && P.Run.Format == D->Format && P.State == State))
		{
			CloseRun();
			P.State = State;
			P.Setter = A.Setter;
			P.Run = FIdealRun();
			P.Run.Mode = D->Mode;
			P.Run.Format = D->Format;
			P.Run.Data.resize(D->Format.size());
			P.Open = true;
		}
		for (size_t a = 0; a < D->Data.size(); a++)
			P.Run.Data[a].insert(P.Run.Data[a].end(), D->Data[a].begin(), D->Data[a].end());
		P.Run.Count += D->Count;
		// Not done for glEnd: after immediate vertices the current colour is still known, namely
		// the last one given.
		if (K == ECallClass::Draw)
			A.AfterDraw(D->PerVertexColor);
	}
	// The last run has no later draw or barrier to close it.
	CloseRun();
}

// Brings the client arrays to a known state before the first run: all off but the vertex array,
// with client unit 0 selected. The builder's own record is reset to match, so the first run
// enables its arrays and sets their pointers anew.
void FIdealBuilder::Start(FIdealFrame& Out)
{
	typedef UOpenGLRenderDevice U;
	// Counts down so that unit 0 is selected last, which is what Client = 0 below states.
	for (INT u = 3; u >= 0; u--)
		Out.Add([u]() { U::glClientActiveTextureARB(GL_TEXTURE0_ARB + u); U::glDisableClientState(GL_TEXTURE_COORD_ARRAY); });
	Out.Add([]() {
		U::glDisableClientState(GL_COLOR_ARRAY);
		U::glDisableClientState(GL_NORMAL_ARRAY);
		if (U::glSecondaryColorPointerEXT)
			U::glDisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
	});
	// Two calls for each of four units and three more for the other arrays.
	Out.Calls += 11;
	Client = 0;
	EnabledArrays.clear();
	Pointed.clear();
}

// Adds a unit switch only when the unit differs from the one selected at this point of the steps.
// Unit follows the order in which steps are added, so a step that switches units by itself would
// put it out of line.
void FIdealBuilder::SelectUnit(FIdealFrame& Out, INT u)
{
	if (u == Unit)
		return;
	Out.Add([u]() { UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE0_ARB + u); });
	Out.Calls++;
	Unit = u;
}

// The client unit matters to texture coordinate arrays only; for any other array no switch is
// added.
void FIdealBuilder::ClientUnitFor(FIdealFrame& Out, const std::pair<GLenum, INT>& E)
{
	if (E.first != GL_TEXTURE_COORD_ARRAY || E.second == Client)
		return;
	const INT u = E.second;
	Out.Add([u]() { UOpenGLRenderDevice::glClientActiveTextureARB(GL_TEXTURE0_ARB + u); });
	Out.Calls++;
	Client = u;
}

// Counts calls, draws and redundant state in one recorded frame. A keeps its state on return, so
// passing it to the next frame finds redundancy across the frame boundary too. GDraws must still
// be the list the calls were recorded into, because C.Draw indexes it.
FFrameCounts CountFrame(const std::vector<FGLCall>& Calls, FAnalyser& A)
{
	FFrameCounts N;
	for (const FGLCall& C : Calls)
	{
		// Parts are not calls the renderer made, so they are not counted. They still pass their
		// effect on the current colour to the analyser.
		if (C.Part)
		{
			A.AfterDraw((*GDraws)[C.Draw].PerVertexColor);
			continue;
		}
		FSlotCall S;
		const ECallClass K = A.Classify(C, S);
		N.Calls++;
		if (K == ECallClass::State || K == ECallClass::ArrayState)
		{
			N.StateCalls++;
			if (A.Apply(S, C))
			{
				N.Redundant++;
				N.RedundantByName[C.Name]++;
			}
		}
		else if (K == ECallClass::Begin)
			A.InBegin = true;
		else if (K == ECallClass::End)
		{
			A.InBegin = false;
			// A glBegin and glEnd pair is one draw, counted at its end, while each call between
			// them adds to Calls.
			N.Draws++;
		}
		else if (K == ECallClass::InBegin && Starts(C.Name, "glColor"))
		{
			// Colours between glBegin and glEnd set the current colour too.
			FSlotCall T;
			FAnalyser Tmp;
			Tmp.Classify(C, T);
			A.State["color"] = T.Value;
			A.Setter["color"] = { &C };
		}
		else if (K == ECallClass::Draw)
		{
			N.Draws++;
			const bool PerVertexColor = C.Draw >= 0 && (*GDraws)[C.Draw].PerVertexColor;
			A.AfterDraw(PerVertexColor);
		}
	}
	return N;
}

// Plays the same frame twice with the hooks in and returns the counts of the second. Draws of both
// frames go into one list, so the indices in Calls[1] continue after those of Calls[0]. GDraws is
// left pointing at Draws, which CountFrame needs.
FFrameCounts RecordSteadyFrames(URenderDevice* Device, const std::vector<FRecordedCall>& Frame,
                                std::vector<FGLCall> (&Calls)[2], std::vector<FCapturedDraw>& Draws)
{
	InstallHooks();
	GDraws = &Draws;
	for (INT f = 0; f < 2; f++)
	{
		GCalls = &Calls[f];
		GRecording = true;
		Replay(Device, Frame);
		GRecording = false;
	}
	RemoveHooks();
	FAnalyser A;
	// The counts of the first frame are dropped. This pass fills the analyser, so that the second
	// frame is judged against the state the first one left behind.
	CountFrame(Calls[0], A);
	return CountFrame(Calls[1], A);
}

} // namespace GLStream
