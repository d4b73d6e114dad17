/*=============================================================================
	GLStream.h: the GL stream of a frame and what it tells. The engine's
	calls of a frame recorded and replayed on a device; the device's GL
	entry points hooked, each call kept with its arguments; an analyser that
	replays the recorded state slot by slot and counts the redundant state
	calls; and the ideal submission of the same frame (its runs of equal
	state in the original order, each run one draw from client arrays, only
	the state that differs sent). bench_frame times the device against the
	ideal; the tests hold the redundant calls to a bound.
=============================================================================*/

#pragma once

#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GLStream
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
void Replay(URenderDevice* D, const std::vector<FRecordedCall>& Calls, bool Present = true);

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

// While GRecording is set, the hooks append every call to *GCalls and every
// draw's arrays to *GDraws (which the analysis reads too).
extern bool GRecording;
extern std::vector<FGLCall>* GCalls;
extern std::vector<FCapturedDraw>* GDraws;
// Inside a GL call made by the device, and inside the hooks' own code:
// what a counter of the device's heap allocations leaves out.
extern int GInDriver;
extern int GInBench;

// The hooks in the device's table, and the real entry points back.
void InstallHooks();
void RemoveHooks();

// A driver entry point, past the hooks.
template <typename F> F Driver(const char* Name) { return (F)Platform::DriverProcAddress(Name); }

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

struct FAnalyser
{
	std::map<std::string, std::vector<uint8_t>> State;
	std::map<std::string, std::vector<const FGLCall*>> Setter;   // slot -> the calls that set it
	std::map<std::string, std::vector<std::pair<std::vector<uint8_t>, std::vector<const FGLCall*>>>> MatrixStack;
	INT ActiveUnit = 0, ClientUnit = 0;
	GLenum MatrixMode = GL_MODELVIEW;
	GLuint Bound[4] = {};
	bool InBegin = false;

	ECallClass Classify(const FGLCall& C, FSlotCall& S);

	// Applies a state call; true when the state already held its value.
	bool Apply(const FSlotCall& S, const FGLCall& C);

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
std::map<std::string, std::vector<uint8_t>> DrawState(const FAnalyser& A, bool PerVertexColor);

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

	FIdealArray& ArrayFor(const FArrayFormat& F);

	// The texture unit a state slot belongs to, or -1: a texture's
	// parameters go with the unit the run binds it on.
	static INT SlotUnit(const std::string& K, const std::map<std::string, std::vector<uint8_t>>& State);

	void Build(const std::vector<FGLCall>& Calls, std::vector<FCapturedDraw>& Draws, FAnalyser A, FIdealFrame& Out, bool Present);

	// From state the ideal did not make: every optional array off, so none
	// the device left enabled is read with the ideal's vertex counts.
	void Start(FIdealFrame& Out);

	void SelectUnit(FIdealFrame& Out, INT u);
	void ClientUnitFor(FIdealFrame& Out, const std::pair<GLenum, INT>& E);
};

// Counts over one recorded frame, with the state carried in from before.
FFrameCounts CountFrame(const std::vector<FGLCall>& Calls, FAnalyser& A);

// The GL stream of two replays of a steady frame on the device (into Calls
// and Draws) and the counts of the second, with the state of the first
// carried in. GDraws is left at Draws for the analysis that follows.
FFrameCounts RecordSteadyFrames(URenderDevice* Device, const std::vector<FRecordedCall>& Frame,
                                std::vector<FGLCall> (&Calls)[2], std::vector<FCapturedDraw>& Draws);

} // namespace GLStream
