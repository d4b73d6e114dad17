/*=============================================================================
	CaptureRecorder.h: records what the engine asks of the device, for
	replay outside the engine ("DGL CAPTURE N").

	The device holds a recorder only while a capture is asked for or
	running; every engine-facing operation calls it first through
	KV_CAPTURE, which is one test of a null pointer when capture is off.
	The recorder copies the records it is handed (scene nodes, surfaces and
	their polygons, mesh points, tiles, lines, hit names, textures once each
	by cache key) and writes them in the format of CaptureFormat.h.
=============================================================================*/

#pragma once

#include "CaptureFormat.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <vector>

class UOpenGLRenderDevice;

#ifndef KORVENNA_API
#if defined(_WIN32)
#define KORVENNA_API __declspec(dllexport)
#else
#define KORVENNA_API __attribute__((visibility("default")))
#endif
#endif

class KORVENNA_API FCaptureRecorder
{
public:
	// Asks for a capture of the next Frames frames, starting at the next
	// Lock, into FileName (ANSI; empty: a new name beside the log).
	FCaptureRecorder(UOpenGLRenderDevice& InDevice, INT InFrames, const std::string& FileName);
	~FCaptureRecorder();

	// The engine's operations, recorded before the device acts on them.
	void Lock(const FPlane& FlashTint, const FPlane& FlashAdd, const FPlane& ScreenFill, DWORD LockMode, const BYTE* HitBuffer, const INT* HitBufferSize);
	void Unlock(UBOOL Present);   // ends the capture after the last frame
	void Flush(UBOOL AllowPrecache);
	void SetSceneNode(const FSceneNode* Scene);
	void ClearZ(const FSceneNode* Scene);
	void EndFlash();
	void DrawComplexSurface(const FSceneNode* Scene, const FSurfaceDraw& Surface, const FSurfaceGeometry& Geometry);
	void DrawGouraudPolygon(const FSceneNode* Scene, const FTextureInfo& Info, FMeshVertex* const* Pts, INT PointTotal, DWORD DrawFlags);
	void DrawTile(const FSceneNode* Scene, const FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
	              FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FLOAT Z, const FPlane& Color, const FPlane& Fog, DWORD DrawFlags);
	void Draw2DLine(const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, const FVector& P1, const FVector& P2);
	void Draw3DLine(const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, const FVector& P1, const FVector& P2);
	void Draw2DPoint(const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z);
	void PushHit(const BYTE* Data, INT Count);
	void PopHit(INT Count, UBOOL bForce);
	void PrecacheTexture(const FTextureInfo& Info, DWORD PolyFlags);
	void Exec(const TCHAR* Cmd);
	void SetRes(INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen);
	// Writes the end of the file (also for a capture cut short by Exit),
	// logs it and leaves the device without a recorder. Deletes this.
	void Finish();

	// The name of the file (ANSI), chosen when the recorder is made.
	const std::string& FileName() const { return Name; }
	// False when the file could not be made.
	UBOOL IsOpen() const { return File != nullptr; }

private:
	UOpenGLRenderDevice& Device;
	INT FramesWanted;
	INT FramesDone = 0;
	std::string Name;
	FILE* File = nullptr;
	UBOOL Failed = 0;           // a write failed: the rest is dropped
	UBOOL Running = 0;          // the first Lock has come
	size_t BytesWritten = 0;

	// A growing block of bytes that keeps its room when emptied.
	struct FBlock
	{
		std::vector<BYTE> Room;
		size_t Used = 0;
		BYTE* Grow(size_t Count)
		{
			if (Used + Count > Room.size())
				Room.resize((Used + Count) * 2);
			BYTE* P = &Room[Used];
			Used += Count;
			return P;
		}
		void clear() { Used = 0; }
		size_t size() const { return Used; }
		BYTE* data() { return Room.data(); }
		BYTE& operator[](size_t i) { return Room[i]; }
	};
	FBlock Payload;             // the record being built
	FBlock Pending;             // whole records not yet in the file
	enum { PENDING_BYTES = 1 << 20 };
	void WritePending();
	// An ordered set: its tree lives in the headers alone (the hashed set
	// needs the C++ library binary, which the Windows build does not link).
	std::set<QWORD> TexturesWritten;
	// The last scene record's words: a scene is written again when a bit differs
	// (compared as words, so that a float's sign and NaN bits count too).
	DWORD LastScene[sizeof(FCaptureScene) / 4];
	UBOOL HaveScene = 0;

	// Mesh points written this frame, looked up by address and contents.
	enum { VERTEX_SLOTS = 8192 };
	struct FVertexSlot
	{
		const FMeshVertex* Address;
		DWORD Frame, Index;
		DWORD Words[KV_CAPTURE_VERTEX_WORDS];
	};
	std::vector<FVertexSlot> VertexSlots;
	DWORD VerticesThisFrame = 0;
	DWORD LockNumber = 0;       // slots of earlier frames carry other numbers

	// The last record was a Gouraud polygon with these scene, texture-use
	// and flag words: the next one with the same words leaves them out.
	UBOOL GouraudRun = 0;
	DWORD GouraudWords[9];

	void Begin();
	void Put(DWORD V);
	void PutF(FLOAT V) { DWORD D; std::memcpy(&D, &V, 4); Put(D); }
	void PutPlane(const FPlane& P) { PutF(P.X); PutF(P.Y); PutF(P.Z); PutF(P.W); }
	void PutVector(const FVector& V) { PutF(V.X); PutF(V.Y); PutF(V.Z); }
	void PutBytes(const void* Data, size_t Count);
	void PutString(const std::string& S);
	void Write(DWORD Type);
	// Records an operation depends on, written before its own record: the
	// scene when it differs from the last written, a texture when its key
	// is new or it changed.
	void NoteScene(const FSceneNode* Scene);
	void StartSceneRecord(const FSceneNode* Scene);
	void WriteSceneOnly(const FSceneNode* Scene, DWORD Type);
	void Line(DWORD Op, const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, const FVector& P1, const FVector& P2);
	void NoteTexture(const FTextureInfo& Info);
	// A texture's use inside an operation: key, pan, scale, state bits.
	void PutTextureUse(const FTextureInfo& Info);
	void WriteTexture(const FTextureInfo& Info);
	void WriteSettings();
	void WriteDriver();
};

// Called first by every engine-facing operation of the device.
#define KV_CAPTURE(Call) do { if (Capture) Capture->Call; } while (0)
