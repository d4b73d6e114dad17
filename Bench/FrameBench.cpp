/*=============================================================================
	FrameBench.cpp: the player's scene as a steady frame at 800x600, against
	the ideal submission of the same frame.

	The scene's frame is recorded once through a recording device (the
	player's own work, transforming and lighting meshes and refreshing the
	room, happens there) and replayed on the real device, so the time taken
	is the device's and the driver's alone. A replay with every GL entry
	point of the device hooked records the GL stream: a small analyser
	replays its state to count the redundant state calls, and builds the
	ideal submission from it (the stream regrouped into runs of equal state
	in the original order, each run one draw from client arrays, only the
	state that differs sent). Heap allocations made by the device's own code
	(not by the driver) are counted over a frame.

	Run without a driver named, the program runs itself twice: under Mesa's
	no-op driver (GALLIUM_NOOP=1, CPU time per frame) and on llvmpipe (frames
	per second; the pictures of the device and of the ideal are compared).
	--set Key=Value (repeatable) sets a device setting as an ini line would;
	KV_FRAME_DUMP=PREFIX writes both pictures and the ideal's calls.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"
#include "LevelFrame.h"
#include "Scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

/*-----------------------------------------------------------------------------
	Allocation counting: every malloc and operator new of the process, counted
	only while a device operation runs and the driver is not being called.
-----------------------------------------------------------------------------*/

namespace
{
	bool GCountAllocs = false;
	int GInDriver = 0;     // inside a GL call made by the device
	int GInBench = 0;      // inside the benchmark's own hook code
	long GDeviceAllocs = 0;
	inline void NoteAlloc()
	{
		if (GCountAllocs && GInDriver == 0 && GInBench == 0)
			++GDeviceAllocs;
	}
}

extern "C" void* malloc(size_t N) { NoteAlloc(); return __libc_malloc(N); }
extern "C" void* calloc(size_t A, size_t B) { NoteAlloc(); return __libc_calloc(A, B); }
extern "C" void* realloc(void* P, size_t N) { NoteAlloc(); return __libc_realloc(P, N); }
extern "C" void free(void* P) { __libc_free(P); }

namespace
{

/*-----------------------------------------------------------------------------
	The recording device: the engine's calls of one frame, kept for replay.
-----------------------------------------------------------------------------*/

struct FRecordedCall
{
	enum EKind { KLock, KUnlock, KSetSceneNode, KSurface, KGouraud, KTile, KLine3D, KLine2D, KClippedLine2D, KPoint2D, KClearZ, KEndFlash, KPushHit, KPopHit } Kind = KLock;
	FSceneNode* Scene = nullptr;
	FPlane P[3];
	DWORD Flags = 0;
	INT Count = 0;
	FSurfaceDraw* Surface = nullptr;
	FSurfaceGeometry* Geometry = nullptr;
	FTextureInfo* Info = nullptr;
	size_t FirstVertex = 0;
	FLOAT F[9] = {};
	FVector V1, V2;
	FMeshVertex** Pts = nullptr;
};

class FRecordingDevice : public URenderDevice
{
public:
	std::vector<FRecordedCall> Calls;
	std::deque<FMeshVertex> Vertices;
	std::vector<FMeshVertex*> PointerStore;
	// Copies of what the caller may reuse once a call returns (the level
	// draws from per-call pools and a scene node on its stack).
	std::deque<FSceneNode> Nodes;
	std::map<FSceneNode*, FSceneNode*> NodeCopy;
	std::deque<FSurfaceDraw> Surfaces;
	std::deque<FSurfaceGeometry> Geometries;
	std::deque<FSurfacePoly> Polys;
	std::deque<FTransform> Points;

	UBOOL Init(UViewport*, INT, INT, INT, UBOOL) override { return 1; }
	UBOOL SetRes(INT, INT, INT, UBOOL) override { return 1; }
	void Exit() override {}
	void Flush(UBOOL) override {}
	UBOOL Exec(const TCHAR*, FOutputDevice&) override { return 0; }
	void Lock(FPlane A, FPlane B, FPlane C, DWORD Mode, BYTE*, INT*) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KLock;
		R.P[0] = A; R.P[1] = B; R.P[2] = C; R.Flags = Mode;
		Calls.push_back(R);
	}
	void Unlock(UBOOL Present) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KUnlock;
		R.Flags = Present;
		Calls.push_back(R);
	}
	void SetSceneNode(FSceneNode* S) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KSetSceneNode;
		R.Scene = Node(S);
		Calls.push_back(R);
	}
	void DrawComplexSurface(FSceneNode* S, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KSurface;
		R.Scene = Node(S);
		Surfaces.push_back(Surface);
		Geometries.push_back(Geometry);
		R.Surface = &Surfaces.back();
		R.Geometry = &Geometries.back();
		FSurfacePoly** Link = &R.Geometry->FirstPoly;
		for (FSurfacePoly* P = Geometry.FirstPoly; P; P = P->Next)
		{
			Polys.push_back(*P);
			FSurfacePoly& C = Polys.back();
			for (INT i = 0; i < C.PointCount; i++)
			{
				Points.push_back(*P->Points[i]);
				C.Points[i] = &Points.back();
			}
			C.Next = nullptr;
			*Link = &C;
			Link = &C.Next;
		}
		Calls.push_back(R);
	}
	void DrawGouraudPolygon(FSceneNode* S, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer*) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KGouraud;
		R.Scene = Node(S); R.Info = &Info; R.Count = PointTotal; R.Flags = DrawFlags;
		R.FirstVertex = Vertices.size();
		for (INT i = 0; i < PointTotal; i++)
			Vertices.push_back(*Pts[i]);
		Calls.push_back(R);
	}
	void DrawTile(FSceneNode* S, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL, FLOAT U, FLOAT V, FLOAT UL, FLOAT VL,
	              FSpanBuffer*, FLOAT Z, FPlane Color, FPlane Fog, DWORD PolyFlags) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KTile;
		R.Scene = Node(S); R.Info = &Info; R.Flags = PolyFlags; R.P[0] = Color; R.P[1] = Fog;
		const FLOAT F[9] = { X, Y, XL, YL, U, V, UL, VL, Z };
		std::memcpy(R.F, F, sizeof(F));
		Calls.push_back(R);
	}
	void Draw3DLine(FSceneNode* S, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override { Line(FRecordedCall::KLine3D, S, Color, LineMode, P1, P2); }
	void Draw2DLine(FSceneNode* S, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override { Line(FRecordedCall::KLine2D, S, Color, LineMode, P1, P2); }
	void Draw2DClippedLine(FSceneNode* S, FPlane Color, DWORD LineMode, FVector P1, FVector P2) override { Line(FRecordedCall::KClippedLine2D, S, Color, LineMode, P1, P2); }
	void Draw2DPoint(FSceneNode* S, FPlane Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z) override
	{
		FRecordedCall R; R.Kind = FRecordedCall::KPoint2D;
		R.Scene = Node(S); R.P[0] = Color; R.Flags = LineMode;
		const FLOAT F[5] = { X1, Y1, X2, Y2, Z };
		std::memcpy(R.F, F, sizeof(F));
		Calls.push_back(R);
	}
	void ClearZ(FSceneNode* S) override { FRecordedCall R; R.Kind = FRecordedCall::KClearZ; R.Scene = Node(S); Calls.push_back(R); }
	void PushHit(const BYTE*, INT) override {}
	void PopHit(INT, UBOOL) override {}
	void GetStats(TCHAR* Result) override { Result[0] = 0; }
	void ReadPixels(FColor*) override {}
	void EndFlash() override { FRecordedCall R; R.Kind = FRecordedCall::KEndFlash; Calls.push_back(R); }
	void PrecacheTexture(FTextureInfo&, DWORD) override {}

	// Pointer arrays for the recorded polygons, once recording is over.
	void Finish()
	{
		PointerStore.resize(Vertices.size());
		for (size_t i = 0; i < Vertices.size(); i++)
			PointerStore[i] = &Vertices[i];
		for (FRecordedCall& R : Calls)
			if (R.Kind == FRecordedCall::KGouraud)
				R.Pts = &PointerStore[R.FirstVertex];
	}

private:
	// The node as it is now: a new copy whenever its contents changed.
	FSceneNode* Node(FSceneNode* S)
	{
		if (!S)
			return nullptr;
		auto It = NodeCopy.find(S);
		if (It != NodeCopy.end() && !std::memcmp(It->second, S, sizeof(FSceneNode)))
			return It->second;
		Nodes.push_back(*S);
		NodeCopy[S] = &Nodes.back();
		return &Nodes.back();
	}
	void Line(FRecordedCall::EKind Kind, FSceneNode* S, FPlane Color, DWORD LineMode, FVector P1, FVector P2)
	{
		FRecordedCall R; R.Kind = Kind;
		R.Scene = Node(S); R.P[0] = Color; R.Flags = LineMode; R.V1 = P1; R.V2 = P2;
		Calls.push_back(R);
	}
};

// The recorded frame on a real device, as the engine calls it.
void Replay(URenderDevice* D, const std::vector<FRecordedCall>& Calls, bool Present = true)
{
	for (const FRecordedCall& R : Calls)
		switch (R.Kind)
		{
		case FRecordedCall::KLock: D->Lock(R.P[0], R.P[1], R.P[2], R.Flags, nullptr, nullptr); break;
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

/*-----------------------------------------------------------------------------
	GL hooks: every entry point of the device's table wrapped, recording each
	call with its arguments (and the data behind the few pointer arguments
	that carry state) and a closure that makes the same call again.
-----------------------------------------------------------------------------*/

struct FGLCall
{
	const char* Name = "";
	std::vector<uint8_t> Bytes;           // the arguments, and the data of pointer arguments
	std::function<void()> Again;          // the same call through the layer
	INT Draw = -1;                        // index into the captured draws
	long Seq = 0;                         // order of recording
	bool Part = false;                    // one draw of a multi-draw call
};

long GSeq = 0;

// One draw's vertices, as the ideal draws them: triangle lists, line lists
// or point lists, each enabled array packed tightly.
struct FArrayFormat
{
	GLenum Kind;      // GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY_EXT, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY
	INT Unit;         // texture unit of a coordinate array
	GLint Size;
	GLenum Type;
	bool operator==(const FArrayFormat& O) const { return Kind == O.Kind && Unit == O.Unit && Size == O.Size && Type == O.Type; }
};

struct FCapturedDraw
{
	GLenum Mode;                            // GL_TRIANGLES, GL_LINES or GL_POINTS
	std::vector<FArrayFormat> Format;
	std::vector<std::vector<uint8_t>> Data;  // one per array
	INT Count = 0;
	bool PerVertexColor = false;
};

bool GRecording = false;
std::vector<FGLCall>* GCalls = nullptr;
std::vector<FCapturedDraw>* GDraws = nullptr;

INT PointerDataCount(const char* Name)
{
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
	T Value;
	FArg(T V, const char*) : Value(V) {}
	T Get() const { return Value; }
	void Append(std::vector<uint8_t>& B) const { const uint8_t* P = (const uint8_t*)&Value; B.insert(B.end(), P, P + sizeof(T)); }
};
template <typename T> struct FArg<const T*>
{
	const T* Raw;
	std::shared_ptr<std::vector<T>> Copy;
	FArg(const T* V, const char* Name) : Raw(V)
	{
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
		if (Copy)
			B.insert(B.end(), (const uint8_t*)Copy->data(), (const uint8_t*)(Copy->data() + Copy->size()));
		else
			B.insert(B.end(), (const uint8_t*)&Raw, (const uint8_t*)&Raw + sizeof(Raw));
	}
};

template <> struct FArg<const void*>
{
	const void* Value;
	FArg(const void* V, const char*) : Value(V) {}
	const void* Get() const { return Value; }
	void Append(std::vector<uint8_t>& B) const { B.insert(B.end(), (const uint8_t*)&Value, (const uint8_t*)&Value + sizeof(Value)); }
};

void CaptureDraw(FGLCall& C, GLenum Mode, GLint First, GLsizei Count, const void* Indices, GLenum IndexType);

template <int Id, typename Sig> struct FHook;
template <int Id, typename R, typename... A> struct FHook<Id, R (APIENTRY*)(A...)>
{
	static inline R (APIENTRY* Real)(A...) = nullptr;
	static inline const char* Called = "";
	static R APIENTRY Call(A... Args)
	{
		if (GRecording)
		{
			++GInBench;
			FGLCall C;
			C.Name = Called;
			C.Seq = ++GSeq;
			auto Kept = std::make_tuple(FArg<A>(Args, Called)...);
			std::apply([&](const auto&... K) { (K.Append(C.Bytes), ...); }, Kept);
			auto* Fn = Real;
			C.Again = [Fn, Kept]() { std::apply([&](const auto&... K) { Fn(K.Get()...); }, Kept); };
			if constexpr (sizeof...(A) >= 3)
			{
				if (!std::strcmp(Called, "glDrawArrays") || !std::strcmp(Called, "glDrawElements") || !std::strcmp(Called, "glMultiDrawArraysEXT"))
				{
					uint64_t V[sizeof...(A) > 4 ? sizeof...(A) : 4] = { (uint64_t)(uintptr_t)Args... };
					if (Called[6] == 'A')
						CaptureDraw(C, (GLenum)V[0], (GLint)V[1], (GLsizei)V[2], nullptr, 0);
					else if (Called[6] == 'E')
						CaptureDraw(C, (GLenum)V[0], 0, (GLsizei)V[1], (const void*)(uintptr_t)V[3], (GLenum)V[2]);
					else
					{
						const GLint* Firsts = (const GLint*)(uintptr_t)V[1];
						const GLsizei* Counts = (const GLsizei*)(uintptr_t)V[2];
						for (GLsizei k = 0; k < (GLsizei)V[3]; k++)
						{
							FGLCall Part;
							Part.Name = "glDrawArrays";
							Part.Part = true;
							Part.Seq = ++GSeq;
							CaptureDraw(Part, (GLenum)V[0], Firsts[k], Counts[k], nullptr, 0);
							GCalls->push_back(std::move(Part));
						}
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

enum
{
#define GL_PROC(Flag, Ret, Name, Params) Hook_##Name,
	KV_GL_PROCS(GL_PROC)
#undef GL_PROC
	Hook_Count
};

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

void RemoveHooks()
{
	for (const FHookRow& R : HookRows)
		if (*R.Slot == R.Call)
			*R.Slot = *R.Real;
}

/*-----------------------------------------------------------------------------
	Draw capture: the enabled arrays read back from the driver at the draw.
-----------------------------------------------------------------------------*/

template <typename F> F Driver(const char* Name) { return (F)Platform::DriverProcAddress(Name); }

INT TypeBytes(GLenum T)
{
	switch (T)
	{
	case GL_UNSIGNED_BYTE: case GL_BYTE: return 1;
	case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
	case GL_DOUBLE: return 8;
	default: return 4;
	}
}

void CaptureDraw(FGLCall& C, GLenum Mode, GLint First, GLsizei Count, const void* Indices, GLenum IndexType)
{
	typedef GLboolean (APIENTRY* TIsEnabled)(GLenum);
	typedef void (APIENTRY* TGetIntegerv)(GLenum, GLint*);
	typedef void (APIENTRY* TGetPointerv)(GLenum, void**);
	typedef void (APIENTRY* TClientActive)(GLenum);
	static auto IsEnabled = Driver<TIsEnabled>("glIsEnabled");
	static auto GetIntegerv = Driver<TGetIntegerv>("glGetIntegerv");
	static auto GetPointerv = Driver<TGetPointerv>("glGetPointerv");
	static auto ClientActive = Driver<TClientActive>("glClientActiveTextureARB");

	struct FSource { FArrayFormat F; const uint8_t* Ptr; INT Stride; };
	std::vector<FSource> Sources;
	auto Add = [&](GLenum Kind, INT Unit, GLenum SizeQ, GLenum TypeQ, GLenum StrideQ, GLenum PtrQ, GLint FixedSize)
	{
		if (!IsEnabled(Kind))
			return;
		GLint Size = FixedSize, Type = 0, Stride = 0;
		void* Ptr = nullptr;
		if (SizeQ)
			GetIntegerv(SizeQ, &Size);
		GetIntegerv(TypeQ, &Type);
		GetIntegerv(StrideQ, &Stride);
		GetPointerv(PtrQ, &Ptr);
		const INT Elem = Size * TypeBytes(Type);
		Sources.push_back({ { Kind, Unit, Size, (GLenum)Type }, (const uint8_t*)Ptr, Stride ? Stride : Elem });
	};
	Add(GL_VERTEX_ARRAY, 0, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER, 0);
	Add(GL_COLOR_ARRAY, 0, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER, 0);
	Add(GL_SECONDARY_COLOR_ARRAY_EXT, 0, GL_SECONDARY_COLOR_ARRAY_SIZE_EXT, GL_SECONDARY_COLOR_ARRAY_TYPE_EXT,
	    GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT, GL_SECONDARY_COLOR_ARRAY_POINTER_EXT, 0);
	Add(GL_NORMAL_ARRAY, 0, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER, 3);
	GLint Client = GL_TEXTURE0_ARB;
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
	case GL_LINES: Family = GL_LINES; for (INT i = 0; i + 1 < Count; i += 2) { Order.push_back(Index(i)); Order.push_back(Index(i + 1)); } break;
	case GL_LINE_STRIP: Family = GL_LINES; for (INT i = 0; i + 1 < Count; i++) { Order.push_back(Index(i)); Order.push_back(Index(i + 1)); } break;
	case GL_TRIANGLES: for (INT i = 0; i + 2 < Count; i += 3) for (INT k = 0; k < 3; k++) Order.push_back(Index(i + k)); break;
	case GL_TRIANGLE_STRIP:
		for (INT i = 0; i + 2 < Count; i++)
		{
			const INT a = Index(i), b = Index(i + 1), c = Index(i + 2);
			if (i & 1) { Order.push_back(b); Order.push_back(a); Order.push_back(c); }
			else { Order.push_back(a); Order.push_back(b); Order.push_back(c); }
		}
		break;
	case GL_QUADS:
		for (INT i = 0; i + 3 < Count; i += 4)
			for (INT k : { 0, 1, 2, 0, 2, 3 })
				Order.push_back(Index(i + k));
		break;
	default: // fans and polygons
		for (INT i = 1; i + 1 < Count; i++) { Order.push_back(Index(0)); Order.push_back(Index(i)); Order.push_back(Index(i + 1)); }
		break;
	}

	FCapturedDraw D;
	D.Mode = Family;
	D.Count = (INT)Order.size();
	for (const FSource& S : Sources)
	{
		D.Format.push_back(S.F);
		D.PerVertexColor |= S.F.Kind == GL_COLOR_ARRAY;
		// Elements padded to whole words, as any submission would lay them out:
		// llvmpipe copies arrays with unaligned elements before drawing.
		const INT Elem = S.F.Size * TypeBytes(S.F.Type), Padded = (Elem + 3) & ~3;
		std::vector<uint8_t> Data(Order.size() * Padded);
		for (size_t i = 0; i < Order.size(); i++)
			std::memcpy(&Data[i * Padded], S.Ptr + (size_t)Order[i] * S.Stride, Elem);
		D.Data.push_back(std::move(Data));
	}
	C.Draw = (INT)GDraws->size();
	GDraws->push_back(std::move(D));
}

/*-----------------------------------------------------------------------------
	The analyser: replays the recorded state, slot by slot.
-----------------------------------------------------------------------------*/

enum class ECallClass { State, ArrayState, Draw, Begin, End, InBegin, Barrier, Query };

struct FSlotCall
{
	std::string Slot;
	std::vector<uint8_t> Value;
	INT Unit = -1;          // the active unit the call needs
	INT MatrixMode = -1;    // the matrix mode the call needs
	GLuint Texture = 0;     // the texture a parameter call needs bound
	bool Never = false;     // never redundant (unknown calls)
	INT Matrix = 0;         // 1: a relative change, 2: push, 3: pop
};

template <typename T> T ArgAt(const std::vector<uint8_t>& B, size_t Offset)
{
	T V{};
	if (Offset + sizeof(T) <= B.size())
		std::memcpy(&V, &B[Offset], sizeof(T));
	return V;
}

bool Starts(const char* S, const char* P) { return !std::strncmp(S, P, std::strlen(P)); }
bool Is(const char* S, const char* P) { return !std::strcmp(S, P); }

struct FAnalyser
{
	std::map<std::string, std::vector<uint8_t>> State;
	std::map<std::string, std::vector<const FGLCall*>> Setter;   // slot -> the calls that set it
	std::map<std::string, std::vector<std::pair<std::vector<uint8_t>, std::vector<const FGLCall*>>>> MatrixStack;
	INT ActiveUnit = 0, ClientUnit = 0;
	GLenum MatrixMode = GL_MODELVIEW;
	GLuint Bound[4] = {};
	bool InBegin = false;

	ECallClass Classify(const FGLCall& C, FSlotCall& S)
	{
		const char* N = C.Name;
		const std::vector<uint8_t>& B = C.Bytes;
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
		static const char* Barriers[] = { "glClear", "glTexImage2D", "glTexSubImage2D", "glCompressedTexImage2DARB", "glCompressedTexSubImage2DARB",
			"glCopyTexSubImage2D", "glColorTableEXT", "glReadPixels", "SwapBuffers", "glGenTextures", "glDeleteTextures", "glProgramStringARB",
			"glGenProgramsARB", "glDeleteProgramsARB", "glSelectBuffer", "glRenderMode", "glInitNames", "glPushName", "glPopName",
			"glFlush", "glFinish", "glPixelMapfv", "glPixelTransferi", "glCopyPixels", "glDrawPixels" };
		for (const char* Bn : Barriers)
			if (Is(N, Bn))
				return ECallClass::Barrier;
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
			const bool PerUnit = Cap == GL_TEXTURE_2D || Cap == GL_TEXTURE_1D || (Cap >= GL_TEXTURE_GEN_S && Cap <= GL_TEXTURE_GEN_Q);
			S.Slot = "enable:" + std::to_string(Cap) + (PerUnit ? ":" + std::to_string(ActiveUnit) : "");
			S.Value = { (uint8_t)(Is(N, "glEnable") ? 1 : 0) };
			if (PerUnit) S.Unit = ActiveUnit;
		}
		else if (Is(N, "glBindTexture"))
		{
			S.Slot = "bind:" + std::to_string(ActiveUnit) + ":" + std::to_string(ArgAt<GLenum>(B, 0));
			S.Value.assign(B.begin() + 4, B.end());
			S.Unit = ActiveUnit;
		}
		else if (Starts(N, "glTexParameter"))
		{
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
			S.Slot = "matrix:" + std::to_string(MatrixMode) + (MatrixMode == GL_TEXTURE ? ":" + std::to_string(ActiveUnit) : "");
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
			S.Matrix = Is(N, "glPushMatrix") ? 2 : Is(N, "glPopMatrix") ? 3 : 1;
			S.Never = true;
			S.MatrixMode = (INT)MatrixMode;
		}
		else
		{
			static const char* ByFirstArg[] = { "glHint", "glPNTrianglesiATI", "glFogf", "glFogi", "glFogfv", "glBindProgramARB", "glClipPlane",
				"glVertexAttrib4fARB", "glLightfv", "glLightf" };
			INT KeyBytes = 0;
			for (const char* K : ByFirstArg)
				if (Is(N, K))
					KeyBytes = 4;
			if (Starts(N, "glProgramLocalParameter") || Starts(N, "glProgramEnvParameter"))
				KeyBytes = 8;
			S.Slot = std::string(N) + ":";
			for (INT i = 0; i < KeyBytes && i < (INT)B.size(); i++)
				S.Slot += std::to_string(B[i]) + ".";
			S.Value.assign(B.begin() + std::min<size_t>(KeyBytes, B.size()), B.end());
			if (Is(N, "glPushAttrib") || Is(N, "glPopAttrib"))
				S.Never = true;
		}
		return ECallClass::State;
	}

	// Applies a state call; true when the state already held its value.
	bool Apply(const FSlotCall& S, const FGLCall& C)
	{
		auto It = State.find(S.Slot);
		const bool Redundant = !S.Never && It != State.end() && It->second == S.Value;
		if (S.Matrix == 1)
		{
			State[S.Slot].insert(State[S.Slot].end(), S.Value.begin(), S.Value.end());
			Setter[S.Slot].push_back(&C);
		}
		else if (S.Matrix == 2)
			MatrixStack[S.Slot].push_back({ State[S.Slot], Setter[S.Slot] });
		else if (S.Matrix == 3)
		{
			auto& Stack = MatrixStack[S.Slot];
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
		if (Is(N, "glActiveTextureARB")) ActiveUnit = (INT)(ArgAt<GLenum>(C.Bytes, 0) - GL_TEXTURE0_ARB) & 3;
		else if (Is(N, "glClientActiveTextureARB")) ClientUnit = (INT)(ArgAt<GLenum>(C.Bytes, 0) - GL_TEXTURE0_ARB) & 3;
		else if (Is(N, "glMatrixMode")) MatrixMode = ArgAt<GLenum>(C.Bytes, 0);
		else if (Is(N, "glBindTexture")) Bound[ActiveUnit] = ArgAt<GLuint>(C.Bytes, 4);
		else if (Is(N, "glPopAttrib")) { State.clear(); Setter.clear(); }
		return Redundant;
	}

	// After a draw with per-vertex colour the current colour is not known.
	void AfterDraw(bool PerVertexColor)
	{
		if (PerVertexColor)
			State.erase("color");
	}
};

struct FFrameCounts
{
	long Calls = 0, StateCalls = 0, Redundant = 0, Draws = 0;
	std::map<std::string, long> RedundantByName;
};

/*-----------------------------------------------------------------------------
	The ideal submission.
-----------------------------------------------------------------------------*/

// Mesa's no-op driver (22.3) runs behind its threaded context, which takes
// every vertex buffer for a buffer object although the screen offers client
// memory ones: at each draw it writes its bookkeeping into the first bytes
// of every client array (about 150), past the end of small arrays, which
// corrupts the heap. The device's own arrays are large and refilled before
// their draws. The ideal's arrays start with this many unused vertices (256
// bytes at the smallest stride) and its draws begin after them: the driver
// writes only there, and reading from a later first vertex costs the same.
constexpr INT LeadVertices = 64;

struct FIdealRun
{
	GLenum Mode;
	std::vector<FArrayFormat> Format;
	std::vector<std::vector<uint8_t>> Data;
	INT Count = 0;
};

// One client array of the ideal: the vertices of every run of one array
// format, each run at its own place in it (the same index in every array
// the run draws from), after LeadVertices unused ones. Its pointer is set
// once, as the device's arrays are.
struct FIdealArray
{
	FArrayFormat Format;
	GLsizei Stride = 0;
	std::vector<uint8_t> Data;
};

// The ideal frame as a list of steps, each a call through the layer. The
// writing form (WriteSteps) also copies each run's vertices into its arrays
// before the run's draw, as the device must write its own every frame.
struct FIdealFrame
{
	std::vector<std::function<void()>> Steps, WriteSteps;
	std::deque<FIdealRun> Runs;
	INT Draws = 0;
	long Calls = 0;
	void Add(const std::function<void()>& F) { Steps.push_back(F); WriteSteps.push_back(F); }
	void Run(bool Write = false) const { for (const auto& S : Write ? WriteSteps : Steps) S(); }
};

// The state a draw depends on: every state slot but the arrays' (and the
// current colour where the vertices carry colours).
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

struct FIdealBuilder
{
	// What the ideal has sent so far (carried from frame to frame).
	std::map<std::string, std::vector<uint8_t>> Sent;
	INT Unit = -1, Matrix = -1, Client = -1;
	GLuint BoundOn[4] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
	std::vector<std::pair<GLenum, INT>> EnabledArrays;
	// The frame's arrays (shared by every frame this builder makes, so a
	// steady frame sets no pointer), the one each array points at, and the
	// next free vertex index.
	std::deque<FIdealArray> Arrays;
	std::map<std::pair<GLenum, INT>, FIdealArray*> Pointed;
	INT NextVertex = LeadVertices;

	FIdealArray& ArrayFor(const FArrayFormat& F)
	{
		for (FIdealArray& A : Arrays)
			if (A.Format == F)
				return A;
		Arrays.push_back(FIdealArray());
		Arrays.back().Format = F;
		Arrays.back().Stride = (F.Size * TypeBytes(F.Type) + 3) & ~3;
		return Arrays.back();
	}

	// The texture unit a state slot belongs to, or -1: a texture's
	// parameters go with the unit the run binds it on.
	static INT SlotUnit(const std::string& K, const std::map<std::string, std::vector<uint8_t>>& State)
	{
		const size_t a = K.find(':'), b = a == std::string::npos ? a : K.find(':', a + 1);
		if (K.rfind("bind:", 0) == 0 || K.rfind("texenv:", 0) == 0)
			return std::stoi(K.substr(a + 1, b - a - 1));
		if ((K.rfind("enable:", 0) == 0 || K.rfind("matrix:", 0) == 0) && b != std::string::npos)
			return std::stoi(K.substr(b + 1));
		if (K.rfind("texparam:", 0) == 0)
		{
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

	void Build(const std::vector<FGLCall>& Calls, std::vector<FCapturedDraw>& Draws, FAnalyser A, FIdealFrame& Out, bool Present)
	{
		typedef UOpenGLRenderDevice U;
		struct FPending
		{
			std::map<std::string, std::vector<uint8_t>> State;
			std::map<std::string, std::vector<const FGLCall*>> Setter;
			FIdealRun Run;
			bool Open = false;
		} P;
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
				if (It == Sent.end() || It->second != KV.second)
					if (!P.Setter[KV.first].empty())
					{
						const INT u = SlotUnit(KV.first, P.State);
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
				if (NeedMatrix >= 0 && NeedMatrix != Matrix)
				{
					Out.Add([NeedMatrix]() { U::glMatrixMode((GLenum)NeedMatrix); });
					Out.Calls++;
					Matrix = NeedMatrix;
				}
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
				FIdealArray* A = Targets[W - Want.begin()];
				if (!Enabled)
				{
					ClientUnitFor(Out, E);
					Out.Add([K]() { U::glEnableClientState(K); });
					Out.Calls++;
				}
				if (Pointed[E] == A)
					continue;
				ClientUnitFor(Out, E);
				Pointed[E] = A;
				const FArrayFormat F = A->Format;
				const GLsizei Stride = A->Stride;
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
			if (PerVertexColor)
				Sent.erase("color");
		};

		bool ImmOpen = false;
		FCapturedDraw Imm;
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
				if (S.Slot == "color")
					std::memcpy(CurColor, S.Value.data(), 16);
				continue;
			}
			if (K == ECallClass::Query)
				continue;
			if (K == ECallClass::Barrier)
			{
				CloseRun();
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
				std::vector<INT> Order;
				GLenum Family = GL_TRIANGLES;
				const INT N = Imm.Count;
				if (ImmMode == GL_POINTS) { Family = GL_POINTS; for (INT v = 0; v < N; v++) Order.push_back(v); }
				else if (ImmMode == GL_LINES) { Family = GL_LINES; for (INT v = 0; v + 1 < N; v += 2) { Order.push_back(v); Order.push_back(v + 1); } }
				else if (ImmMode == GL_LINE_STRIP) { Family = GL_LINES; for (INT v = 0; v + 1 < N; v++) { Order.push_back(v); Order.push_back(v + 1); } }
				else if (ImmMode == GL_TRIANGLES) { for (INT v = 0; v < N; v++) Order.push_back(v); }
				else if (ImmMode == GL_QUADS) { for (INT v = 0; v + 3 < N; v += 4) for (INT k : { 0, 1, 2, 0, 2, 3 }) Order.push_back(v + k); }
				else { for (INT v = 1; v + 1 < N; v++) { Order.push_back(0); Order.push_back(v); Order.push_back(v + 1); } }
				const INT Sizes[3] = { 12, 16, 8 };
				for (INT a = 0; a < 3; a++)
					for (INT v : Order)
						Flat.Data[a].insert(Flat.Data[a].end(), Imm.Data[a].begin() + v * Sizes[a], Imm.Data[a].begin() + (v + 1) * Sizes[a]);
				Flat.Mode = Family;
				Flat.Count = (INT)Order.size();
				Draws.push_back(std::move(Flat));
				D = &Draws.back();
			}
			if (K == ECallClass::Draw && C.Draw >= 0)
				D = &Draws[C.Draw];
			if (!D)
				continue;
			// One draw: continue the open run when the state and layout are the same.
			auto State = DrawState(A, D->PerVertexColor);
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
			if (K == ECallClass::Draw)
				A.AfterDraw(D->PerVertexColor);
		}
		CloseRun();
	}

	// From state the ideal did not make: every optional array off, so none
	// the device left enabled is read with the ideal's vertex counts.
	void Start(FIdealFrame& Out)
	{
		typedef UOpenGLRenderDevice U;
		for (INT u = 3; u >= 0; u--)
			Out.Add([u]() { U::glClientActiveTextureARB(GL_TEXTURE0_ARB + u); U::glDisableClientState(GL_TEXTURE_COORD_ARRAY); });
		Out.Add([]() {
			U::glDisableClientState(GL_COLOR_ARRAY);
			U::glDisableClientState(GL_NORMAL_ARRAY);
			if (U::glSecondaryColorPointerEXT)
				U::glDisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
		});
		Out.Calls += 11;
		Client = 0;
		EnabledArrays.clear();
		Pointed.clear();
	}

	void SelectUnit(FIdealFrame& Out, INT u)
	{
		if (u == Unit)
			return;
		Out.Add([u]() { UOpenGLRenderDevice::glActiveTextureARB(GL_TEXTURE0_ARB + u); });
		Out.Calls++;
		Unit = u;
	}
	void ClientUnitFor(FIdealFrame& Out, const std::pair<GLenum, INT>& E)
	{
		if (E.first != GL_TEXTURE_COORD_ARRAY || E.second == Client)
			return;
		const INT u = E.second;
		Out.Add([u]() { UOpenGLRenderDevice::glClientActiveTextureARB(GL_TEXTURE0_ARB + u); });
		Out.Calls++;
		Client = u;
	}
};

// Counts over one recorded frame, with the state carried in from before.
FFrameCounts CountFrame(const std::vector<FGLCall>& Calls, FAnalyser& A)
{
	FFrameCounts N;
	for (const FGLCall& C : Calls)
	{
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

/*-----------------------------------------------------------------------------
	The benchmark set-up: one device, the scene, the recorded frame, the
	analysis and the ideal frame, made once per process.
-----------------------------------------------------------------------------*/

struct FFrameSetup;
void ComparePictures(FFrameSetup& S);
std::vector<uint8_t> DevicePicture(FFrameSetup& S);
long CountDiffering(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B);
bool GNoop = false;
bool GLevel = false;   // the level's frame instead of the scene's
// The walk's frame the level's is taken from: 0 is the player start.
constexpr INT MidWalkFrame = 50;
INT GWalkFrame = 0;
std::vector<std::string> GSettings;   // --set Key=Value
bool GS3TCSet = false;

struct FFrameSetup
{
	UOpenGLRenderDevice* Device = nullptr;
	UViewport* Viewport = nullptr;
	std::unique_ptr<FScene> Scene;
	// The level: MAP01 of Freedoom 2 from the player start, its surfaces as
	// complex surfaces, with the status bar.
	Level::FWad Wad;
	Level::FMap Map;
	Level::FTextureSet Textures;
	Level::FWorld World;
	std::unique_ptr<Level::FLevelFrame> LevelFrame;
	std::unique_ptr<Level::FCameraWalk> Walk;
	FRecordingDevice Recorder;
	std::vector<FGLCall> Calls[2];
	std::vector<FCapturedDraw> Draws;
	FFrameCounts Counts;
	long TraceCalls = 0;
	long DeviceAllocs = 0;
	FIdealFrame Ideal, First;   // the steady ideal frame, and the one that leads to it
	FIdealBuilder Builder;
	std::string Error;
	INT MaxPictureDiff = -1;
	double PictureDiffShare = 0;
	std::vector<uint8_t> DeviceBefore;   // the device's picture before the ideal's
	long DeviceRedrawDiff = -1;          // channels of the device's later picture that differ from it

	void DrawLevelFrame(URenderDevice* D);

	FFrameSetup()
	{
		const INT W = 800, H = 600;
		Platform::ResetForTest();
		Platform::DriverProfile Profile;
		Platform::ParseDriverProfile("mesa", Profile, Error);
		Platform::SetDriverProfile(Profile);
		appInit(TEXT("-nolog -silent"));
		// Settings from the command line (--set Key=Value), as ini lines.
		std::string Ini = "[Korvenna.OpenGLRenderDevice]\n";
		for (const std::string& S : GSettings)
			Ini += S + "\n";
		std::vector<TCHAR> IniText(Ini.begin(), Ini.end());
		IniText.push_back(0);
		GConfig->LoadText(IniText.data(), TEXT("System.ini"));
		UClass* Class = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
		if (Class)
			Class->ReloadConfig();
		Device = Class ? ConstructObject<UOpenGLRenderDevice>(Class) : nullptr;
		Viewport = new UViewport(W, H);
		if (!Device)
		{
			Error = "no device class";
			return;
		}
		Device->DetailTexturesEnabled = 1;
		// Compressed textures are part of the scene, as the player shows it.
		if (!GS3TCSet)
			Device->UseS3TC = 1;
		if (!Device->Init(Viewport, W, H, 4, 0))
		{
			Error = "Init failed";
			Device = nullptr;
			return;
		}
		Viewport->Actor->ViewMode = VIEWMODE_Perspective;
		Viewport->Actor->FieldOfView = 90.f;
		if (GLevel)
		{
			const char* Path = std::getenv("KORVENNA_WAD");
			if (!Wad.LoadFile(Path ? Path : "build/cache/freedoom/freedoom2.wad", Error) || !Level::LoadMap(Wad, "MAP01", Map, Error) ||
			    !Textures.Load(Wad, Error))
			{
				Error = "no level: " + Error;
				Device = nullptr;
				return;
			}
			Level::OpenDoors(Map);
			World.Build(Map, Textures);
			LevelFrame.reset(new Level::FLevelFrame(World, Textures));
			Walk.reset(new Level::FCameraWalk(World));
			for (INT i = 0; i < GWalkFrame; i++)
				Walk->Step();
			for (INT i = 0; i < 3; i++)
				DrawLevelFrame(Device);
			DrawLevelFrame(&Recorder);
		}
		else
		{
			Scene.reset(new FScene(Device, Viewport, VIEWMODE_Perspective, "", false, W, H, &Platform::DriverProcAddress));
			// Warm frames: every texture uploaded, then a statistics line as the player shows it.
			TCHAR Stats[512] = {};
			for (INT i = 0; i < 3; i++)
				Scene->DrawFrame(Device, 1.f, 0.2f, "");
			Device->GetStats(Stats);
			const std::string StatsLine = appToAnsi(Stats);
			Scene->DrawFrame(&Recorder, 1.f, 0.2f, StatsLine);
		}
		Recorder.Finish();
		for (INT i = 0; i < 3; i++)
			Replay(Device, Recorder.Calls);

		// The GL stream of two steady frames; the second is analysed.
		InstallHooks();
		GDraws = &Draws;
		for (INT f = 0; f < 2; f++)
		{
			GCalls = &Calls[f];
			GRecording = true;
			Replay(Device, Recorder.Calls);
			GRecording = false;
		}
		RemoveHooks();

		if (const char* Dump = std::getenv("KV_FRAME_DUMP"))
		{
			// The device's GL calls of the analysed frame, by name.
			FILE* F = std::fopen((std::string(Dump) + "-device-calls.txt").c_str(), "w");
			for (const FGLCall& C : Calls[1])
				std::fprintf(F, "%s%s\n", C.Name, C.Part ? " (part)" : "");
			std::fclose(F);
		}
		FAnalyser A;
		CountFrame(Calls[0], A);
		Counts = CountFrame(Calls[1], A);

		// The ideal frame: built once from an empty record (what it then sent
		// carries over), then again, which is the steady frame timed.
		FAnalyser StartState;
		CountFrame(Calls[0], StartState);
		std::vector<FCapturedDraw> DrawsCopy = Draws;
		Builder.Start(First);
		Builder.Build(Calls[1], DrawsCopy, StartState, First, true);
		FAnalyser StartState2 = StartState;
		CountFrame(Calls[1], StartState2);
		Builder.Build(Calls[1], Draws, StartState2, Ideal, true);
		GDraws = nullptr;

		if (!GNoop)
		{
			// The pictures, device and ideal. The ideal leaves GL state the
			// device does not know of (its own array pointers among them), so
			// the device starts again after it in a new context: a SetRes to
			// the same size would keep the context, and the device would go
			// on drawing from the ideal's arrays. Its picture then must be
			// the one it drew before.
			ComparePictures(*this);
			Device->UnsetRes();
			Device->SetRes(W, H, 4, 0);
			for (INT i = 0; i < 3; i++)
				Replay(Device, Recorder.Calls);
			DeviceRedrawDiff = CountDiffering(DevicePicture(*this), DeviceBefore);
		}

		// Heap allocations made by the device itself in a frame.
		InstallHooks();
		GDeviceAllocs = 0;
		GCountAllocs = true;
		Replay(Device, Recorder.Calls);
		GCountAllocs = false;
		DeviceAllocs = GDeviceAllocs;
		RemoveHooks();

		// Calls per frame as the layer's trace counts them.
		Platform::ClearTrace();
		Platform::SetTraceFlags(Platform::TraceCount);
		Replay(Device, Recorder.Calls);
		Platform::SetTraceFlags(Platform::TraceOff);
		TraceCalls = (long)Platform::TotalCallCount();
		Platform::ClearTrace();
	}
};

void FFrameSetup::DrawLevelFrame(URenderDevice* D)
{
	D->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
	FSceneNode Node;
	std::memset(&Node, 0, sizeof(Node));
	Node.SetView(Viewport, 0, 0, 800, 600, 90.f);
	Level::SetCamera(Node, Walk->Camera);
	D->SetSceneNode(&Node);
	LevelFrame->DrawView(D, &Node, Walk->Camera, Level::ROUTE_Complex, false);
	LevelFrame->DrawStatusBar(D, &Node, "MAP01");
	D->Unlock(1);
}

FFrameSetup& Setup()
{
	static FFrameSetup S;
	return S;
}

void BM_SceneFrame_Device(benchmark::State& State)
{
	FFrameSetup& S = Setup();
	if (!S.Device)
	{
		State.SkipWithError(S.Error.c_str());
		return;
	}
	for (auto _ : State)
		Replay(S.Device, S.Recorder.Calls);
	State.counters["GLcalls"] = (double)S.TraceCalls;
	State.counters["draws"] = (double)S.Counts.Draws;
	State.counters["redundant"] = (double)S.Counts.Redundant;
	State.counters["allocs"] = (double)S.DeviceAllocs;
}

// The ideal frame, drawing from vertices written once (Write false), or
// writing them into its arrays every frame first, as the device must.
void IdealFrame(benchmark::State& State, bool Write)
{
	FFrameSetup& S = Setup();
	if (!S.Device)
	{
		State.SkipWithError(S.Error.c_str());
		return;
	}
	// The device's frames leave their own state: the ideal's first frame
	// sends what it needs from nothing, the timed ones only what differs.
	// The vertices as built, to see that no driver wrote into them.
	auto Vertices = [&S]()
	{
		std::vector<uint8_t> V;
		for (const FIdealArray& A : S.Builder.Arrays)
			V.insert(V.end(), A.Data.begin() + std::min(A.Data.size(), (size_t)LeadVertices * A.Stride), A.Data.end());
		return V;
	};
	const std::vector<uint8_t> Built = Vertices();
	S.First.Run();
	for (auto _ : State)
		S.Ideal.Run(Write);
	if (Vertices() != Built)
		State.SkipWithError("the driver wrote into the ideal's vertex arrays");
	State.counters["GLcalls"] = (double)S.Ideal.Calls;
	State.counters["draws"] = (double)S.Ideal.Draws;
}

void BM_SceneFrame_Ideal(benchmark::State& State) { IdealFrame(State, false); }
void BM_SceneFrame_IdealWriting(benchmark::State& State) { IdealFrame(State, true); }

/*-----------------------------------------------------------------------------
	One interleaved run: device and ideal frames taken in turn, each timed
	alone, so neither runs with the caches and branch history of a long
	series of its own frames. The ideal draws in a context of its own that
	shares the device's textures: neither disturbs the GL state the other
	relies on, and the context switches are not timed.
-----------------------------------------------------------------------------*/

struct FInterleaved
{
	INT Rounds = 0;
	double Device = 0, Ideal = 0, Writing = 0;   // medians, microseconds
	std::string Error;
};

FInterleaved RunInterleaved(FFrameSetup& S, double Seconds)
{
	typedef UOpenGLRenderDevice U;
	FInterleaved Out;
	const HDC DC = S.Device->m_hDC;
	const HGLRC DeviceRC = S.Device->m_hRC;
	const HGLRC IdealRC = U::wglCreateContext(DC);
	if (!IdealRC || !U::wglShareLists(DeviceRC, IdealRC) || !U::wglMakeCurrent(DC, IdealRC))
	{
		Out.Error = "no second context for the ideal";
		if (IdealRC)
			U::wglDeleteContext(IdealRC);
		U::wglMakeCurrent(DC, DeviceRC);
		return Out;
	}
	// The state the device's SetRes leaves, which the recorded frames take
	// for granted.
	U::glEnable(GL_DEPTH_TEST);
	U::glShadeModel(GL_SMOOTH);
	U::glEnable(GL_TEXTURE_2D);
	U::glAlphaFunc(GL_GREATER, 0.5f);
	U::glDepthMask(GL_TRUE);
	U::glDepthFunc(GL_LEQUAL);
	U::glPolygonOffset(-1.0f, -1.0f);
	U::glBlendFunc(GL_ONE, GL_ZERO);
	U::glDisable(GL_BLEND);
	U::glEnable(GL_DITHER);
	// The ideal of this context, from nothing sent and then steady.
	FIdealBuilder Builder;
	FIdealFrame First, Steady;
	FAnalyser Start;
	GDraws = &S.Draws;
	CountFrame(S.Calls[0], Start);
	std::vector<FCapturedDraw> Draws1 = S.Draws, Draws2 = S.Draws;
	Builder.Start(First);
	Builder.Build(S.Calls[1], Draws1, Start, First, true);
	FAnalyser Start2 = Start;
	CountFrame(S.Calls[1], Start2);
	Builder.Build(S.Calls[1], Draws2, Start2, Steady, true);
	GDraws = nullptr;
	First.Run();
	Steady.Run();

	typedef std::chrono::steady_clock FClock;
	auto Micro = [](FClock::time_point A, FClock::time_point B) { return std::chrono::duration<double, std::micro>(B - A).count(); };
	std::vector<double> Device, Ideal, Writing;
	const FClock::time_point End = FClock::now() + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Seconds));
	while (FClock::now() < End || Device.size() < 10)
	{
		for (INT Write = 0; Write < 2; Write++)
		{
			U::wglMakeCurrent(DC, DeviceRC);
			FClock::time_point T0 = FClock::now();
			Replay(S.Device, S.Recorder.Calls);
			FClock::time_point T1 = FClock::now();
			Device.push_back(Micro(T0, T1));
			U::wglMakeCurrent(DC, IdealRC);
			T0 = FClock::now();
			Steady.Run(Write != 0);
			T1 = FClock::now();
			(Write ? Writing : Ideal).push_back(Micro(T0, T1));
		}
	}
	U::wglMakeCurrent(DC, DeviceRC);
	U::wglDeleteContext(IdealRC);
	auto Median = [](std::vector<double> V)
	{
		std::sort(V.begin(), V.end());
		return V[V.size() / 2];
	};
	Out.Rounds = (INT)Ideal.size();
	Out.Device = Median(Device);
	Out.Ideal = Median(Ideal);
	Out.Writing = Median(Writing);
	return Out;
}

typedef void (APIENTRY* TReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

// The device's frame, read back before the swap (the device leaves its
// frame in the back buffer when it does not present).
std::vector<uint8_t> DevicePicture(FFrameSetup& S)
{
	std::vector<uint8_t> A(800 * 600 * 4);
	Replay(S.Device, S.Recorder.Calls, false);
	Driver<TReadPixels>("glReadPixels")(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, A.data());
	return A;
}

long CountDiffering(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B)
{
	long N = 0;
	for (size_t i = 0; i < A.size() && i < B.size(); i++)
		N += A[i] != B[i];
	return N;
}

// The device's picture and the ideal's, read back before the swap.
void ComparePictures(FFrameSetup& S)
{
	auto ReadPixels = Driver<TReadPixels>("glReadPixels");
	const INT W = 800, H = 600;
	std::vector<uint8_t> A = DevicePicture(S), B(W * H * 4);
	S.DeviceBefore = A;
	// The ideal from nothing sent, so it sends all the state it depends on.
	FIdealFrame NoSwap;
	FIdealBuilder Fresh;
	FAnalyser Start;
	GDraws = &S.Draws;
	CountFrame(S.Calls[0], Start);
	std::vector<FCapturedDraw> Draws = S.Draws;
	Fresh.Start(NoSwap);
	Fresh.Build(S.Calls[1], Draws, Start, NoSwap, false);
	GDraws = nullptr;
	if (std::getenv("KV_FRAME_DUMP"))
		Platform::SetTraceFlags(Platform::TraceAll);
	NoSwap.Run();
	if (std::getenv("KV_FRAME_DUMP"))
	{
		Platform::SetTraceFlags(Platform::TraceOff);
		FILE* F = std::fopen((std::string(std::getenv("KV_FRAME_DUMP")) + "-ideal.txt").c_str(), "w");
		for (const std::string& L : Platform::TraceLines())
			std::fprintf(F, "%s\n", L.c_str());
		for (const Platform::DebugMessage& M : Platform::DebugErrors())
			std::fprintf(F, "error: %s\n", M.Text.c_str());
		std::fclose(F);
		Platform::ClearTrace();
	}
	ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, B.data());
	if (const char* Dump = std::getenv("KV_FRAME_DUMP"))
	{
		// Both pictures as PPM files, for a look at what differs.
		for (INT k = 0; k < 2; k++)
		{
			FILE* F = std::fopen((std::string(Dump) + (k ? "-ideal.ppm" : "-device.ppm")).c_str(), "wb");
			if (!F)
				continue;
			std::fprintf(F, "P6 %d %d 255\n", W, H);
			const std::vector<uint8_t>& P = k ? B : A;
			for (INT y = H - 1; y >= 0; y--)
				for (INT x = 0; x < W; x++)
					std::fwrite(&P[(y * W + x) * 4], 1, 3, F);
			std::fclose(F);
		}
	}
	INT Max = 0;
	long Differ = 0;
	for (size_t i = 0; i < A.size(); i++)
	{
		const INT D = std::abs((INT)A[i] - (INT)B[i]);
		Max = std::max(Max, D);
		Differ += D != 0;
	}
	S.MaxPictureDiff = Max;
	S.PictureDiffShare = 100.0 * Differ / A.size();
}

// Collects the two runs' times for the ratio printed at the end.
class FRatioReporter : public benchmark::ConsoleReporter
{
public:
	double DeviceTime = 0, IdealTime = 0, WritingTime = 0;
	void ReportRuns(const std::vector<Run>& Runs) override
	{
		ConsoleReporter::ReportRuns(Runs);
		// With repetitions the median stands for the run; otherwise the one run.
		for (const Run& R : Runs)
		{
			if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "median")
				continue;
			const std::string Name = R.benchmark_name();
			if (Name.find("Frame_Device") != std::string::npos)
				DeviceTime = R.GetAdjustedRealTime();
			else if (Name.find("Frame_IdealWriting") != std::string::npos)
				WritingTime = R.GetAdjustedRealTime();
			else if (Name.find("Frame_Ideal") != std::string::npos)
				IdealTime = R.GetAdjustedRealTime();
		}
	}
};

} // namespace

int main(int argc, char** argv)
{
	// Without a frame or a driver named, run each: the scene, then the
	// level; each on the no-op driver first, then on llvmpipe.
	std::string Mode, Source;
	for (int i = 1; i < argc; i++)
	{
		if (!std::strncmp(argv[i], "--frame-driver=", 15))
			Mode = argv[i] + 15;
		else if (!std::strncmp(argv[i], "--frame=", 8))
			Source = argv[i] + 8;
		else if (!std::strncmp(argv[i], "--walk-frame=", 13))
			GWalkFrame = std::max(0, std::atoi(argv[i] + 13));
	}
	if (Mode.empty() || Source.empty())
	{
		std::string Rest;
		for (int i = 1; i < argc; i++)
			Rest += std::string(" '") + argv[i] + "'";
		const std::string Self = std::string("'") + argv[0] + "'";
		int Failed = 0;
		for (const char* F : { "scene", "level", "level-walk" })
			for (const char* M : { "noop", "llvmpipe" })
			{
				if ((!Source.empty() && Source != F) || (!Mode.empty() && Mode != M))
					continue;
				const std::string Env = std::string(M) == "noop" ? "GALLIUM_NOOP=1 " : "env -u GALLIUM_NOOP ";
				Failed |= std::system((Env + Self + (Mode.empty() ? std::string(" --frame-driver=") + M : "") +
				                       (Source.empty() ? std::string(" --frame=") + F : "") + Rest).c_str());
			}
		return Failed != 0;
	}
	GNoop = Mode == "noop";
	GLevel = Source == "level" || Source == "level-walk";
	if (Source != "level-walk")
		GWalkFrame = 0;
	else if (!GWalkFrame)
		GWalkFrame = MidWalkFrame;
	if (!GNoop && Mode != "llvmpipe")
	{
		std::fprintf(stderr, "--frame-driver is noop or llvmpipe\n");
		return 2;
	}
	if (!GLevel && Source != "scene")
	{
		std::fprintf(stderr, "--frame is scene, level or level-walk\n");
		return 2;
	}
	// The driver as named, whatever the environment says: Mesa reads this
	// when the first display opens, which is after this point.
	if (GNoop)
		setenv("GALLIUM_NOOP", "1", 1);
	else
		unsetenv("GALLIUM_NOOP");
	std::vector<char*> Args;
	for (int i = 0; i < argc; i++)
	{
		if (!std::strcmp(argv[i], "--set") && i + 1 < argc)
		{
			GSettings.push_back(argv[++i]);
			GS3TCSet |= GSettings.back().rfind("UseS3TC=", 0) == 0;
		}
		else if (std::strncmp(argv[i], "--frame-driver=", 15) && std::strncmp(argv[i], "--frame=", 8) && std::strncmp(argv[i], "--walk-frame=", 13))
			Args.push_back(argv[i]);
	}
	int Argc = (int)Args.size();
	if (GLevel)
		std::printf("MAP01 frame %d of the walk (%s)", GWalkFrame, GWalkFrame ? "mid-walk" : "the player start");
	else
		std::printf("Scene frame");
	std::printf(" at 800x600 on %s", GNoop ? "the no-op driver (GALLIUM_NOOP=1): time is CPU" : "llvmpipe");
	for (const std::string& S : GSettings)
		std::printf(", %s", S.c_str());
	std::printf("\n");
	// Ahead of the library's context lines on standard error, in a log too.
	std::fflush(stdout);
	const std::string Name = GLevel ? (GWalkFrame ? "LevelWalkFrame" : "LevelFrame") : "SceneFrame";
	benchmark::RegisterBenchmark((Name + "_Device").c_str(), BM_SceneFrame_Device)->Unit(benchmark::kMicrosecond)->MinTime(GNoop ? 0.5 : 1.0);
	benchmark::RegisterBenchmark((Name + "_Ideal").c_str(), BM_SceneFrame_Ideal)->Unit(benchmark::kMicrosecond)->MinTime(GNoop ? 0.5 : 1.0);
	benchmark::RegisterBenchmark((Name + "_IdealWriting").c_str(), BM_SceneFrame_IdealWriting)->Unit(benchmark::kMicrosecond)->MinTime(GNoop ? 0.5 : 1.0);
	benchmark::Initialize(&Argc, Args.data());
	FRatioReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	FFrameSetup& S = Setup();
	if (!S.Device && GLevel && S.Error.rfind("no level", 0) == 0)
	{
		// The level needs Freedoom's WAD (./run fetches it).
		std::printf("%s\n\n", S.Error.c_str());
		return 0;
	}
	if (!S.Device)
		return 1;
	long Surfaces = 0;
	for (const FRecordedCall& R : S.Recorder.Calls)
		Surfaces += R.Kind == FRecordedCall::KSurface;
	std::printf("\nper frame: %ld complex surfaces; device %ld GL calls (%ld state calls, %ld redundant), %ld draws, %ld heap allocations in the device; "
	            "ideal %ld GL calls, %d draws\n",
	            Surfaces, S.TraceCalls, S.Counts.StateCalls, S.Counts.Redundant, S.Counts.Draws, S.DeviceAllocs, S.Ideal.Calls, S.Ideal.Draws);
	for (const auto& KV : S.Counts.RedundantByName)
		std::printf("  redundant %-28s %ld\n", KV.first.c_str(), KV.second);
	if (S.MaxPictureDiff >= 0)
		std::printf("ideal picture against the device's: %.3f%% of channels differ, by at most %d\n", S.PictureDiffShare, S.MaxPictureDiff);
	if (S.DeviceRedrawDiff > 0)
	{
		std::printf("the device's picture after the ideal's differs from its first in %ld channels: its figures are not of this frame\n", S.DeviceRedrawDiff);
		return 1;
	}
	if (GNoop && Reporter.IdealTime > 0)
	{
		const FInterleaved I = RunInterleaved(S, 2.0);
		if (!I.Error.empty())
			std::printf("interleaved run: %s\n", I.Error.c_str());
		else
			std::printf("interleaved, %d rounds (medians): device %.1f us, ideal %.1f us, ideal writing its vertices %.1f us: "
			            "device / ideal %.2f, device / ideal writing %.2f\n",
			            I.Rounds, I.Device, I.Ideal, I.Writing, I.Device / I.Ideal, I.Device / I.Writing);
	}
	if (Reporter.IdealTime > 0)
	{
		// Frames per second from the wall-clock time (the rendering runs in
		// llvmpipe's threads, so the CPU time of this one says little).
		const double Scale = 1e6;  // the benchmarks report microseconds
		if (GNoop)
			std::printf("device %.1f us, ideal %.1f us, ideal writing its vertices %.1f us per frame: "
			            "device / ideal %.2f, device / ideal writing %.2f\n\n",
			            Reporter.DeviceTime, Reporter.IdealTime, Reporter.WritingTime,
			            Reporter.DeviceTime / Reporter.IdealTime, Reporter.DeviceTime / Reporter.WritingTime);
		else
			std::printf("device %.1f fps, ideal %.1f fps, ideal writing its vertices %.1f fps: ideal / device %.2f, ideal writing / device %.2f\n\n",
			            Scale / Reporter.DeviceTime, Scale / Reporter.IdealTime, Scale / Reporter.WritingTime,
			            Reporter.DeviceTime / Reporter.IdealTime, Reporter.DeviceTime / Reporter.WritingTime);
	}
	return 0;
}
