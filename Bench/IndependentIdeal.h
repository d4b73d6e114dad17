/*=============================================================================
	IndependentIdeal.h: a second, independent ideal of a frame, built from
	nothing but the Linux layer's GL trace of the device drawing it.

	A frame of a capture file (the device's own recorder wrote it) is played
	on a fresh device with the layer's trace on, values and drawn vertices
	included (Platform::TraceData), from Init on. The trace alone then gives
	the ideal submission of the steady frame: the same calls in the same
	order, with every state call that sets what the state already holds
	dropped, selectors (active texture unit, client unit, matrix mode) sent
	only where a call that is kept needs them, texture uploads left out (the
	textures are the device's, uploaded once before), and each draw made the
	same way (same primitive, same fans, same multi-draw) from arrays the
	ideal filled once, whose pointers it set once. It shares none of the
	code of bench_frame's ideal (GLStream's analyser and run builder).
=============================================================================*/

#pragma once

#include "Capture.h"
#include "GLStream.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Independent
{

// One line of the trace, parsed.
struct FTraceCall
{
	std::string Name;
	struct FArg
	{
		bool IsList = false;        // {a, b, ...}: the values behind a pointer
		bool IsPointer = false;     // a pointer the trace does not show
		double Value = 0;
		std::vector<double> List;
	};
	std::vector<FArg> Args;
	struct FArray
	{
		GLenum Kind = 0;
		INT Unit = 0, Size = 0, ElementBytes = 0;
		GLenum Type = 0;
		INT First = 0, Count = 0;
		std::vector<uint8_t> Bytes;
	};
	std::vector<FArray> Arrays;     // of a draw call
	double Num(size_t i) const { return i < Args.size() ? Args[i].Value : 0; }
	GLenum Enum(size_t i) const { return (GLenum)(int64_t)Num(i); }
};

// False with Error for a line that is not a call as the trace writes them.
bool ParseTraceLine(const std::string& Line, FTraceCall& Out, std::string& Error);

// The ideal frame: steps, each a GL call through the device's table.
struct FTraceIdeal
{
	std::vector<std::function<void()>> Steps;       // vertices written once
	std::vector<std::function<void()>> WriteSteps;  // the same, writing each draw's vertices first
	long Calls = 0, Draws = 0;                      // GL calls and draw calls of a frame
	long Vertices = 0;                              // vertices drawn from arrays
	long Dropped = 0, Uploads = 0;                  // redundant state calls and uploads left out
	std::deque<std::vector<uint8_t>> Sources;       // each draw's vertices, for the writing form
	void Run(bool Write = false) const { for (const auto& S : Write ? WriteSteps : Steps) S(); }
};

// The builder keeps what the GL state holds (as the device left it) and
// what the ideal's own context holds, from frame to frame.
class FTraceIdealBuilder
{
public:
	// The state calls of Lines (Init and the frames before the steady one)
	// as the ideal's context needs them: every call that sets state, in
	// order, except uploads, queries and array pointers. Run once.
	bool Prelude(const std::vector<FTraceCall>& Calls, FTraceIdeal& Out, std::string& Error);
	// The steady frame's ideal, from the state the calls before left.
	bool Frame(const std::vector<FTraceCall>& Calls, bool Present, FTraceIdeal& Out, std::string& Error);

	HDC DC = nullptr;      // for SwapBuffers
	// Room in every array for this many vertices: the pointers are set
	// once, so the arrays never move.
	INT RoomVertices = 0;
	// Fans drawn as triangle lists (one draw a device draw still), to
	// measure what the list form costs.
	bool FansAsLists = false;
	// Names of calls kept although the builder does not know them as state.
	std::map<std::string, long> Unknown;

private:
	struct FArrayStore
	{
		GLenum Kind = 0, Type = 0;
		INT Unit = 0, Size = 0, ElementBytes = 0;
		std::deque<uint8_t> Dummy;
		std::vector<uint8_t> Data;
	};
	std::map<std::string, std::vector<double>> State;   // the GL state, slot by slot
	INT DeviceUnit = 0, DeviceClient = 0;               // the device's selectors, as the trace goes
	GLenum DeviceMatrix = GL_MODELVIEW;
	INT IdealUnit = -1, IdealClient = -1;               // the ideal context's
	GLenum IdealMatrix = 0;
	std::map<std::pair<GLenum, INT>, const FArrayStore*> Pointed;
	std::deque<FArrayStore> Stores;
	INT NextVertex = 0;
	bool InBegin = false;

	bool Add(const FTraceCall& C, bool Steady, FTraceIdeal& Out, std::string& Error);
	void Emit(FTraceIdeal& Out, const FTraceCall& C, std::string& Error);
	void NeedUnit(FTraceIdeal& Out, INT Unit);
	void NeedClient(FTraceIdeal& Out, INT Unit);
	void NeedMatrix(FTraceIdeal& Out, GLenum Mode);
	bool Draw(const FTraceCall& C, FTraceIdeal& Out, std::string& Error);
	FArrayStore& StoreFor(const FTraceCall::FArray& A);
};

// A device started as the capture's settings say, on its own window.
struct FCaptureDevice
{
	UOpenGLRenderDevice* Device = nullptr;
	UViewport* Viewport = nullptr;
	std::string Error;
	~FCaptureDevice();
};

// Everything about one frame of a capture: the engine's calls (replayed on
// Device as often as wanted), the trace of the device drawing it, the two
// ideals (built for the ideal's context, sharing the device's textures).
struct FTracedFrame
{
	FCaptureSettings Settings;
	FCaptureDevice Dev;
	std::unique_ptr<GLStream::FRecordingDevice> Engine;
	std::vector<FTraceCall> Before, Steady;   // the trace before the steady frame, and of it
	long DeviceCalls = 0, DeviceDraws = 0;
	HGLRC IdealRC = nullptr;
	FTraceIdeal Prelude, First, Ideal;        // run once, once, then timed
	FTraceIdealBuilder Builder;
	std::string Error;
	// The device's frame and the ideal's (each in its context).
	void DeviceFrame(bool Present = true);
	void IdealFrame(bool Write = false);
	void UseDevice();
	void UseIdeal();
	// One more ideal frame that does not present (for its picture).
	bool BuildWithoutSwap(FTraceIdeal& Out);
	// The device's picture and NoSwap's (from BuildWithoutSwap), read back,
	// and how many channels differ, by at most how many steps.
	struct FPictures
	{
		std::vector<uint8_t> Device, Ideal;
		long Differ = 0;
		INT Max = 0;
	};
	FPictures ComparePictures(FTraceIdeal& NoSwap);
};

// Reads the capture File, starts a device for it with the driver named by
// Driver (a layer profile, e.g. "mesa"), keeps frame Frame (1 first; 0 the
// last), replays it Warm times and traces one more, builds the ideal in a
// second context, and calls Work while the capture's data is alive. False
// with Error when any of it fails. FansAsLists: see FTraceIdealBuilder.
bool WithTracedFrame(const std::string& File, INT Frame, INT Warm, const std::function<void(FTracedFrame&)>& Work, std::string& Error,
                     bool FansAsLists = false);

} // namespace Independent
