/*=============================================================================
	Capture.cpp: the recorder of what the engine asks of the device, and the
	console command that starts it. The file layout is in CaptureFormat.h.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <algorithm>
#include <cstdlib>

/*-----------------------------------------------------------------------------
	Console: "DGL CAPTURE [N] [FILE]".
-----------------------------------------------------------------------------*/

UBOOL UOpenGLRenderDevice::ExecCapture(const TCHAR* Str)
{
	guard(UOpenGLRenderDevice::ExecCapture);

	// N frames (1 when missing or not a positive number), then an optional name.
	while (*Str == ' ')
		Str++;
	// The first word is used up as the count even when it is not a number, so a file name has to
	// come second. "CAPTURE 5 my run.kvc" records 5 frames to "my run.kvc", since the rest of the
	// line is taken whole, inner spaces included. "CAPTURE my.kvc" records one frame under the
	// default name.
	INT Frames = appAtoi(Str);
	while (*Str && *Str != ' ')
		Str++;
	while (*Str == ' ')
		Str++;
	if (Frames < 1)
		Frames = 1;
	const std::string Name = *Str ? std::string(appToAnsi(Str)) : std::string();

	// One recording at a time: the running one goes on untouched. The return value is 1 here and
	// on failure too, because it tells the console that the command was recognised, not that it
	// worked.
	if (Capture)
	{
		GLog->Logf(TEXT("Capture already running to %s"), appFromAnsi(Capture->FileName().c_str()));
		return 1;
	}
	FCaptureRecorder* Recorder = new FCaptureRecorder(*this, Frames, Name);
	// A constructor returns no result, so a file that could not be opened is found here, before
	// the device gets to know the recorder.
	if (!Recorder->IsOpen())
	{
		GLog->Logf(TEXT("Capture: cannot write %s"), appFromAnsi(Recorder->FileName().c_str()));
		delete Recorder;
		return 1;
	}
	GLog->Logf(TEXT("Capturing %i frames to %s"), Frames, appFromAnsi(Recorder->FileName().c_str()));
	// From here the device owns the recorder. Nothing is recorded until the next Lock starts it,
	// and Finish clears this pointer when the recording ends.
	Capture = Recorder;
	return 1;

	unguard;
}

/*-----------------------------------------------------------------------------
	File and records.
-----------------------------------------------------------------------------*/

// A name beside the log: the log's name without its extension, then
// "-capture-N.kvc" with the first N not taken.
static std::string NameBesideLog()
{
	std::string Log = appLogFilename() ? appToAnsi(appLogFilename()) : "";
	if (Log.empty())
		Log = "Korvenna.log";
	const size_t Slash = Log.find_last_of("/\\");
	const size_t Dot = Log.find_last_of('.');
	// A dot counts as the start of an extension only when it comes after the last slash.
	// "logs/Game.log" has its slash at 4 and its dot at 9 and gives "logs/Game"; "logs.d/Game" has
	// its dot at 4 before the slash at 6 and stays whole.
	const std::string Stem = (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash)) ? Log.substr(0, Dot) : Log;
	for (INT i = 1; i < 100000; i++)
	{
		char Number[16];
		std::snprintf(Number, sizeof(Number), "%d", (int)i);
		std::string Try = Stem + "-capture-" + Number + ".kvc";
		// Opening for reading tests whether the name is taken without creating or changing
		// anything.
		FILE* F = std::fopen(Try.c_str(), "rb");
		if (!F)
			return Try;
		std::fclose(F);
	}
	// Reached when the numbers 1 to 99999 are all taken. This name is not tested, and the
	// constructor's "wb" replaces a file that already has it.
	return Stem + "-capture.kvc";
}

// Opens the file and writes its header at once, so that a name that cannot be written is known
// while the console command still runs. When the open fails, the constructor returns with File
// null and the buffers below are not set up.
FCaptureRecorder::FCaptureRecorder(UOpenGLRenderDevice& InDevice, INT InFrames, const std::string& FileName)
	: Device(InDevice)
	, FramesWanted(InFrames)
	, Name(FileName.empty() ? NameBesideLog() : FileName)
{
	std::memset(&LastScene, 0, sizeof(LastScene));
	File = std::fopen(Name.c_str(), "wb");
	if (!File)
		return;
	// Sixteen bytes: the magic in 0 to 7, the version in 8 to 11 and the flags in 12 to 15, both
	// with the lowest byte first. A version of 0x0102 would be stored as 02 01 00 00.
	BYTE Head[16];
	static const char Magic[] = KV_CAPTURE_MAGIC;
	std::copy(Magic, Magic + 8, Head);
	const DWORD Version = KV_CAPTURE_VERSION, Flags = 0;
	for (INT i = 0; i < 4; i++)
	{
		Head[8 + i] = (BYTE)(Version >> (8 * i));
		Head[12 + i] = (BYTE)(Flags >> (8 * i));
	}
	// A short write marks the recorder as failed, and Write then drops every record.
	Failed = std::fwrite(Head, 1, 16, File) != 16;
	BytesWritten = 16;
	Payload.Room.resize(1 << 16);
	// Write adds a record first and compares with PENDING_BYTES afterwards, so the block can pass
	// that limit by one record; the extra 64 KB is room for it.
	Pending.Room.resize(PENDING_BYTES + (1 << 16));
	VertexSlots.resize(VERTEX_SLOTS);
	// A slot counts only when its frame equals LockNumber, so a slot marked with frame 0 holds no
	// vertex of the frame being recorded.
	for (FVertexSlot& S : VertexSlots)
		S.Frame = 0;
}

// This only closes a file that is still open. Records gathered in Pending are written by Finish,
// which also sets File to null before it deletes the recorder.
FCaptureRecorder::~FCaptureRecorder()
{
	if (File)
		std::fclose(File);
}

// The device runs on little-endian x86 only: words go out as they are in memory.
void FCaptureRecorder::Put(DWORD V)
{
	std::memcpy(Payload.Grow(4), &V, 4);
}

void FCaptureRecorder::PutBytes(const void* Data, size_t Count)
{
	// Data is padded with zeros to whole words so that each later field starts on a multiple of
	// four: 5 bytes take (5 + 3) & ~3 = 8, 8 bytes stay 8, and 0 bytes take none. The padding is
	// not marked, so variable data needs its true length stored before it.
	const size_t Padded = (Count + 3) & ~(size_t)3;
	BYTE* P = Payload.Grow(Padded);
	// PushHit may come here with a null pointer and a count of 0, and memcpy must not be given a
	// null pointer even for no bytes.
	if (Count)
		std::memcpy(P, Data, Count);
	std::memset(P + Count, 0, Padded - Count);
}

// The length stored is the one before padding. "DebugBits" has 9 characters and takes 4 + 12 = 16
// bytes; an empty string is a single zero word.
void FCaptureRecorder::PutString(const std::string& S)
{
	Put((DWORD)S.size());
	PutBytes(S.data(), S.size());
}

// Turns the gathered payload into a record: type, payload size, payload. The size leaves out the 8
// bytes of type and size. On the early return the payload is not cleared, so each operation clears
// it before building its own.
void FCaptureRecorder::Write(DWORD Type)
{
	if (!File || Failed)
		return;
	// Records gather in a block that goes to the file when it is full.
	const DWORD Size = (DWORD)Payload.size();
	BYTE* P = Pending.Grow(8 + Size);
	std::memcpy(P, &Type, 4);
	std::memcpy(P + 4, &Size, 4);
	if (Size)
		std::memcpy(P + 8, Payload.data(), Size);
	BytesWritten += 8 + Size;
	Payload.clear();
	if (Pending.size() >= PENDING_BYTES)
		WritePending();
	// A scene or texture record written between two polygons ends the run, and the next polygon
	// then repeats its texture and flags in full.
	GouraudRun = Type == CAP_GouraudPolygon;
}

// The block is emptied whether or not the write worked. Failed stays set after the first error, so
// the message is logged once and nothing more is written.
void FCaptureRecorder::WritePending()
{
	if (File && !Failed && Pending.size() && std::fwrite(Pending.data(), 1, Pending.size(), File) != Pending.size())
	{
		Failed = 1;
		GLog->Logf(TEXT("Capture: writing %s failed; the rest of the capture is dropped"), appFromAnsi(Name.c_str()));
	}
	Pending.clear();
}

// Called by the first Lock. The other operations return while Running is 0, so the settings and
// driver records come first in the file and hold the values in force at the first recorded frame.
void FCaptureRecorder::Begin()
{
	Running = 1;
	WriteSettings();
	WriteDriver();
}

void FCaptureRecorder::WriteSettings()
{
	UViewport* Vp = Device.Viewport;
	Payload.clear();
	Put(Vp ? Vp->SizeX : 0);
	Put(Vp ? Vp->SizeY : 0);
	Put(Vp ? Vp->ColorBytes : 4);
	Put(Vp ? Vp->Fullscreen : 0);
	// Without a client the brightness is recorded as 0.5, the same stand-by value that Flush uses.
	PutF(Vp && Vp->Client ? Vp->Client->Brightness : 0.5f);
	Put(GIsEditor ? 1 : 0);
	// The engine's own word of the render-device base.
	Put(Device.DetailTexturesEnabled ? 1 : 0);

	// Every configuration key with the value in force, as configuration text.
	std::vector<std::pair<std::string, std::string>> Keys;
	char Text[64];
// These macros expand the device's own property list, so a property added there is recorded
// without a change here. A switch is stored as its bit, such as 4 for bit 2, and not as 1; it is
// therefore tested for being non-zero.
#define BOOLP(Name, DefaultOn, Bit) Keys.emplace_back(#Name, Device.Name ? "True" : "False");
#define INTP(Name, Default) std::snprintf(Text, sizeof(Text), "%d", (int)Device.Name); Keys.emplace_back(#Name, Text);
// Nine significant digits are enough to get exactly the same 32-bit float back from the text.
#define FLOATP(Name, Default) std::snprintf(Text, sizeof(Text), "%.9g", (double)Device.Name); Keys.emplace_back(#Name, Text);
	KV_DEVICE_PROPERTIES(BOOLP, INTP, FLOATP)
#undef BOOLP
#undef INTP
#undef FLOATP
	std::snprintf(Text, sizeof(Text), "%u", (unsigned)Device.DebugBits);
	// DebugBits and Brightness are added by hand, after the keys that come from the list.
	Keys.emplace_back("DebugBits", Text);
	std::snprintf(Text, sizeof(Text), "%d", (int)Device.Brightness);
	Keys.emplace_back("Brightness", Text);
	// The number of pairs goes before the pairs, which is why the keys are collected first and
	// written afterwards.
	Put((DWORD)Keys.size());
	for (const auto& K : Keys)
	{
		PutString(K.first);
		PutString(K.second);
	}
	Write(CAP_Settings);
}

void FCaptureRecorder::WriteDriver()
{
	// Gives an empty string when there is no context, when glGetString has not been found or when
	// it returns null, so the record keeps its four strings in any case.
	auto Str = [&](GLenum Which) -> std::string
	{
		const GLubyte* S = (Device.m_hRC && UOpenGLRenderDevice::glGetString) ? UOpenGLRenderDevice::glGetString(Which) : nullptr;
		return S ? std::string((const char*)S) : std::string();
	};
	Payload.clear();
	PutString(Str(GL_VENDOR));
	PutString(Str(GL_RENDERER));
	PutString(Str(GL_VERSION));
	PutString(Str(GL_EXTENSIONS));
	Put(Device.TMUnits);
	// A display that refused the hardware ramp: the frames were drawn
	// without it, or corrected by the brightness fallback.
	Put(Device.GammaSet ? 0 : 1);
	Write(CAP_Driver);
}

// An operation's record starts with whether it came with a scene node.
void FCaptureRecorder::StartSceneRecord(const FSceneNode* Scene)
{
	Payload.clear();
	Put(Scene ? 1 : 0);
}

// Writes the scene only when it differs from the last one written; the operation's own record then
// holds just a 0 or 1 for it. It builds its record in the same Payload as the operations do, so it
// has to run before StartSceneRecord, or it would wipe what the caller had gathered. The same
// holds for NoteTexture.
void FCaptureRecorder::NoteScene(const FSceneNode* S)
{
	if (!S)
		return;
	FCaptureScene C;
	// The whole structure is compared bit by bit below, so padding and the fields left unset
	// without a viewport or actor need a fixed value.
	std::memset(&C, 0, sizeof(C));
	C.iSurf = S->iSurf; C.ZoneNumber = S->ZoneNumber; C.Recursion = S->Recursion; C.Mirror = S->Mirror;
	C.NearClip = S->NearClip; C.CameraFrame = S->CameraFrame; C.Uncoords = S->Uncoords;
	C.ViewWidth = S->ViewWidth; C.ViewHeight = S->ViewHeight; C.ViewLeft = S->ViewLeft; C.ViewTop = S->ViewTop;
	C.ViewWidthF = S->ViewWidthF; C.ViewHeightF = S->ViewHeightF; C.HalfWidthF = S->HalfWidthF; C.HalfHeightF = S->HalfHeightF;
	C.CenterX = S->CenterX; C.CenterY = S->CenterY; C.OrthoScale = S->OrthoScale; C.ProjDistance = S->ProjDistance;
	std::memcpy(C.EngineData2, S->EngineData2, sizeof(C.EngineData2));
	C.InvProjDistance = S->InvProjDistance;
	// The scene's own viewport is used first, the device's only when the scene has none.
	const UViewport* Vp = S->Viewport ? S->Viewport : Device.Viewport;
	if (Vp)
	{
		if (Vp->Actor)
		{
			C.ViewMode = Vp->Actor->ViewMode;
			C.FieldOfView = Vp->Actor->FieldOfView;
			C.FlatViewZoom = Vp->Actor->FlatViewZoom;
		}
		C.HitLeft = Vp->HitRect.Left; C.HitTop = Vp->HitRect.Top;
		C.HitWidth = Vp->HitRect.Width; C.HitHeight = Vp->HitRect.Height;
		C.SizeX = Vp->SizeX; C.SizeY = Vp->SizeY;
	}
	DWORD Words[sizeof(C) / 4];
	std::memcpy(Words, &C, sizeof(C));
	// HaveScene covers the first scene: one made of zeros would otherwise match the cleared
	// LastScene and go unrecorded.
	if (HaveScene && std::equal(Words, Words + sizeof(C) / 4, LastScene))
		return;
	std::memcpy(LastScene, Words, sizeof(Words));
	HaveScene = 1;
	Payload.clear();
	PutBytes(&C, sizeof(C));
	Write(CAP_Scene);
}

// The insert runs on each call and succeeds only for a key not seen before. A new key is written,
// a known key is skipped, and a known key flagged as changed is written again. Flush does not
// empty the set.
void FCaptureRecorder::NoteTexture(const FTextureInfo& Info)
{
	if (!TexturesWritten.insert(Info.TextureKey).second && !(Info.StateBits & TEXSTATE_Changed))
		return;
	WriteTexture(Info);
}

void FCaptureRecorder::WriteTexture(const FTextureInfo& Info)
{
	Payload.clear();
	Put(Info.KeyLow());
	Put(Info.KeyHigh());
	Put(Info.TexFormat);
	Put(Info.Width);
	Put(Info.Height);
	Put(Info.ClampWidth);
	Put(Info.ClampHeight);
	// The count stored must be the number of levels the loop below writes, so it is brought into 0
	// to MAX_TEXTURE_MIPS first.
	const INT Mips = Info.MipCount < 0 ? 0 : Info.MipCount > MAX_TEXTURE_MIPS ? MAX_TEXTURE_MIPS : Info.MipCount;
	Put(Mips);
	Put(Info.PaletteColors ? 1 : 0);
	if (Info.PaletteColors)
		PutBytes(Info.PaletteColors, 256 * sizeof(FColor));
	for (INT i = 0; i < Mips; i++)
	{
		const FMipLevel* M = Info.MipLevels[i];
		if (!M)
		{
			// A missing level still takes five words, as many as the fixed part of a present one,
			// so later levels keep their index.
			Put(0); Put(0); Put(0); Put(0); Put(0);
			continue;
		}
		Put(M->Width);
		Put(M->Height);
		// Both logarithms share one word, the height's in the second byte: a 256 by 64 level gives
		// 8 | (6 << 8) = 1544.
		Put(M->WidthLog2 | (M->HeightLog2 << 8));
		// A level without texels, or with a size that is not positive, is recorded with its
		// dimensions but no data.
		const INT Bytes = M->Texels ? CaptureLevelBytes(Info.TexFormat, Info.PaletteColors != nullptr, M->Width, M->Height) : -1;
		Put(Bytes > 0 ? 1 : 0);
		Put(Bytes > 0 ? Bytes : 0);
		if (Bytes > 0)
			PutBytes(M->Texels, Bytes);
	}
	Write(CAP_Texture);
}

// Seven words that describe one use of a texture. The key refers to the texture record, while
// panning, scale and state bits can differ from one draw to the next. DrawGouraudPolygon counts on
// this length.
void FCaptureRecorder::PutTextureUse(const FTextureInfo& Info)
{
	Put(Info.KeyLow());
	Put(Info.KeyHigh());
	PutF(Info.PanU);
	PutF(Info.PanV);
	PutF(Info.ScaleU);
	PutF(Info.ScaleV);
	Put(Info.StateBits);
}

/*-----------------------------------------------------------------------------
	Operations.
-----------------------------------------------------------------------------*/

void FCaptureRecorder::Lock(const FPlane& FlashTint, const FPlane& FlashAdd, const FPlane& ScreenFill, DWORD LockMode, const BYTE* HitBuffer, const INT* HitBufferSize)
{
	if (!Running)
		Begin();
	// Vertex numbers start again at 0 in each frame. Raising LockNumber makes every slot of the
	// vertex table stale at once, without clearing the table.
	VerticesThisFrame = 0;
	LockNumber++;
	Payload.clear();
	PutPlane(FlashTint);
	PutPlane(FlashAdd);
	PutPlane(ScreenFill);
	Put(LockMode);
	Put(HitBuffer ? 1 : 0);
	Put(HitBuffer && HitBufferSize ? (DWORD)*HitBufferSize : 0);
	Write(CAP_Lock);
}

void FCaptureRecorder::Unlock(UBOOL Present)
{
	if (!Running)
		return;
	Payload.clear();
	Put(Present ? 1 : 0);
	Write(CAP_Unlock);
	// A frame counts whether or not it was presented. Finish deletes this object, so no member may
	// be touched after the call.
	if (++FramesDone >= FramesWanted)
		Finish();
}

// Ends the recording, either from Unlock when the frames are done or early from the device's Exit
// or destructor. The end record holds the number of frames completed, which can be lower than the
// number asked for.
void FCaptureRecorder::Finish()
{
	if (Running)
	{
		Payload.clear();
		Put(FramesDone);
		Write(CAP_End);
	}
	WritePending();
	const UBOOL Ok = File && !Failed && std::fclose(File) == 0;
	File = nullptr;
	if (!Running)
	{
		// No frame came: a file of a header alone would only mislead.
		std::remove(Name.c_str());
		GLog->Logf(TEXT("Capture: no frame was drawn; %s not written"), appFromAnsi(Name.c_str()));
	}
	else if (Ok)
		GLog->Logf(TEXT("Capture of %i frames written to %s (%i bytes)"), FramesDone, appFromAnsi(Name.c_str()), (INT)BytesWritten);
	else
		GLog->Logf(TEXT("Capture: writing %s failed"), appFromAnsi(Name.c_str()));
	// The device must lose its pointer before the object goes. The recorder deletes itself, so it
	// has to come from new, and a caller must not use it afterwards.
	Device.Capture = nullptr;
	delete this;
}

void FCaptureRecorder::Flush(UBOOL AllowPrecache)
{
	if (!Running)
		return;
	UViewport* Vp = Device.Viewport;
	Payload.clear();
	Put(AllowPrecache ? 1 : 0);
	// The brightness at this moment, which may no longer be the one in the settings record.
	PutF(Vp && Vp->Client ? Vp->Client->Brightness : 0.5f);
	Write(CAP_Flush);
}

// A record that carries its scene node and nothing else.
void FCaptureRecorder::WriteSceneOnly(const FSceneNode* Scene, DWORD Type)
{
	if (!Running)
		return;
	NoteScene(Scene);
	StartSceneRecord(Scene);
	Write(Type);
}

void FCaptureRecorder::SetSceneNode(const FSceneNode* Scene)
{
	WriteSceneOnly(Scene, CAP_SetSceneNode);
}

void FCaptureRecorder::ClearZ(const FSceneNode* Scene)
{
	WriteSceneOnly(Scene, CAP_ClearZ);
}

void FCaptureRecorder::EndFlash()
{
	if (!Running)
		return;
	Payload.clear();
	// A record without payload: only its type and a size of 0, 8 bytes in all.
	Write(CAP_EndFlash);
}

void FCaptureRecorder::DrawComplexSurface(const FSceneNode* Scene, const FSurfaceDraw& Surface, const FSurfaceGeometry& Geometry)
{
	if (!Running)
		return;
	NoteScene(Scene);
	FTextureInfo* const Uses[5] = { Surface.Texture, Surface.LightMapInfo, Surface.MacroTextureInfo, Surface.DetailTextureInfo, Surface.FogMapInfo };
	// Bit i of the mask stands for entry i of Uses, and only the entries present are written after
	// it. Texture, light map and fog map give 1 + 2 + 16 = 19, followed by three uses in that
	// order.
	DWORD Mask = 0;
	for (INT i = 0; i < 5; i++)
		if (Uses[i])
		{
			NoteTexture(*Uses[i]);
			Mask |= 1u << i;
		}
	StartSceneRecord(Scene);
	Put(Surface.SurfaceFlags);
	Put(Mask);
	for (INT i = 0; i < 5; i++)
		if (Uses[i])
			PutTextureUse(*Uses[i]);
	PutVector(Geometry.MapOrigin);
	PutVector(Geometry.MapXAxis);
	PutVector(Geometry.MapYAxis);
	// The number of polygons is known only after walking the list, so a zero holds its place. Its
	// position is kept as an offset because the payload grows in the meantime.
	const size_t CountAt = Payload.size();
	Put(0);
	DWORD Polys = 0;
	for (const FSurfacePoly* P = Geometry.FirstPoly; P && Polys < KV_CAPTURE_MAX_SURFACE_POLYS; P = P->Next, Polys++)
	{
		// The device reads at most the points a polygon holds.
		const INT N = P->PointCount <= 0 ? 0 : P->PointCount > FSurfacePoly::MAX_POINTS ? FSurfacePoly::MAX_POINTS : P->PointCount;
		Put(N);
		for (INT k = 0; k < N; k++)
			PutVector(P->Points[k]->Point);
	}
	// The count is put in byte by byte, lowest first, which matches the word order that Put leaves
	// in memory.
	for (INT i = 0; i < 4; i++)
		Payload[CountAt + i] = (BYTE)(Polys >> (8 * i));
	Write(CAP_ComplexSurface);
}

void FCaptureRecorder::DrawGouraudPolygon(const FSceneNode* Scene, const FTextureInfo& Info, FMeshVertex* const* Pts, INT PointTotal, DWORD DrawFlags)
{
	if (!Running)
		return;
	NoteScene(Scene);
	NoteTexture(Info);
	const INT N = PointTotal <= 0 ? 0 : PointTotal > KV_CAPTURE_MAX_MESH_POINTS ? KV_CAPTURE_MAX_MESH_POINTS : PointTotal;
	// Meshes come as runs of polygons with one texture and one set of flags.
	StartSceneRecord(Scene);
	PutTextureUse(Info);
	Put(DrawFlags);
	// Nine words: the scene flag, seven of the texture use and the draw flags. They are built in
	// Payload to use the same Put methods, copied out for the comparison and then cleared away.
	DWORD Words[9];
	std::memcpy(Words, Payload.data(), sizeof(Words));
	// Equal words are not enough: the record just before must also be a polygon, because this one
	// then stores only a 1 in place of the nine words.
	const UBOOL Same = GouraudRun && !std::memcmp(Words, GouraudWords, sizeof(Words));
	std::memcpy(GouraudWords, Words, sizeof(Words));
	Payload.clear();
	Put(Same ? 1 : 0);
	if (!Same)
		for (DWORD W : Words)
			Put(W);
	Put(N);
	for (INT k = 0; k < N; k++)
	{
		const FMeshVertex& V = *Pts[k];
		FLOAT W[KV_CAPTURE_VERTEX_WORDS] =
		{
			V.Position.X, V.Position.Y, V.Position.Z, V.Normal.X, V.Normal.Y, V.Normal.Z,
			V.Light.X, V.Light.Y, V.Light.Z, V.Light.W, V.Fog.X, V.Fog.Y, V.Fog.Z, V.Fog.W, V.U, V.V,
		};
		// Meshes share points between polygons: a point already written
		// this frame, at the same address with the same contents, is its index.
		FVertexSlot& Slot = VertexSlots[((size_t)Pts[k] / sizeof(FMeshVertex)) % VERTEX_SLOTS];
		// Compared by their bits, as they are written.
		DWORD Bits[KV_CAPTURE_VERTEX_WORDS];
		std::memcpy(Bits, W, sizeof(W));
		// The frame has to match because an index means something only within its frame. Comparing
		// bits keeps 0.0 and -0.0 apart and lets a NaN match itself. Triangles A B C and A C D
		// write A, B and C as new vertices 0, 1 and 2, then the indices 0 and 2, then D as vertex
		// 3.
		if (Slot.Address == Pts[k] && Slot.Frame == LockNumber && std::equal(Bits, Bits + KV_CAPTURE_VERTEX_WORDS, Slot.Words))
		{
			Put(Slot.Index);
			continue;
		}
		// Two addresses can fall on the same slot. The newer one takes it over, and the older
		// vertex, if it comes again, is written as new under another index; that costs space but
		// loses nothing.
		Slot.Address = Pts[k];
		Slot.Frame = LockNumber;
		Slot.Index = VerticesThisFrame++;
		std::memcpy(Slot.Words, Bits, sizeof(Bits));
		Put(KV_CAPTURE_NEW_VERTEX);
		for (FLOAT F : W)
			PutF(F);
	}
	Write(CAP_GouraudPolygon);
}

void FCaptureRecorder::DrawTile(const FSceneNode* Scene, const FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL,
                                FLOAT U, FLOAT V, FLOAT UL, FLOAT VL, FLOAT Z, const FPlane& Color, const FPlane& Fog, DWORD DrawFlags)
{
	if (!Running)
		return;
	NoteScene(Scene);
	NoteTexture(Info);
	StartSceneRecord(Scene);
	PutTextureUse(Info);
	const FLOAT F[9] = { X, Y, XL, YL, U, V, UL, VL, Z };
	for (FLOAT W : F)
		PutF(W);
	PutPlane(Color);
	PutPlane(Fog);
	Put(DrawFlags);
	Write(CAP_Tile);
}

void FCaptureRecorder::Draw2DLine(const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, const FVector& P1, const FVector& P2)
{
	Line(CAP_2DLine, Scene, Color, LineMode, P1, P2);
}

void FCaptureRecorder::Draw3DLine(const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, const FVector& P1, const FVector& P2)
{
	Line(CAP_3DLine, Scene, Color, LineMode, P1, P2);
}

// Both kinds of line are recorded alike, under their own operation.
void FCaptureRecorder::Line(DWORD Op, const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, const FVector& P1, const FVector& P2)
{
	if (!Running)
		return;
	NoteScene(Scene);
	StartSceneRecord(Scene);
	PutPlane(Color);
	Put(LineMode);
	PutVector(P1);
	PutVector(P2);
	Write(Op);
}

void FCaptureRecorder::Draw2DPoint(const FSceneNode* Scene, const FPlane& Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z)
{
	if (!Running)
		return;
	NoteScene(Scene);
	StartSceneRecord(Scene);
	PutPlane(Color);
	Put(LineMode);
	PutF(X1); PutF(Y1); PutF(X2); PutF(Y2); PutF(Z);
	Write(CAP_2DPoint);
}

void FCaptureRecorder::PushHit(const BYTE* Data, INT Count)
{
	if (!Running)
		return;
	// Count is stored as it was given and N as the number of bytes that follow. A count of 8 with
	// null data stores 8 and 0 and no bytes.
	const INT N = Data && Count > 0 ? Count : 0;
	Payload.clear();
	Put(Count);
	Put(N);
	PutBytes(Data, N);
	Write(CAP_PushHit);
}

void FCaptureRecorder::PopHit(INT Count, UBOOL bForce)
{
	if (!Running)
		return;
	Payload.clear();
	Put(Count);
	Put(bForce ? 1 : 0);
	Write(CAP_PopHit);
}

void FCaptureRecorder::PrecacheTexture(const FTextureInfo& Info, DWORD PolyFlags)
{
	if (!Running)
		return;
	// The texture's contents have to be in the file before the record that refers to them by key.
	NoteTexture(Info);
	Payload.clear();
	PutTextureUse(Info);
	Put(PolyFlags);
	Write(CAP_PrecacheTexture);
}

void FCaptureRecorder::Exec(const TCHAR* Cmd)
{
	if (!Running || !Cmd)
		return;
	// Only the commands a replay runs: a replay must not start captures of
	// its own, and the engine's own commands are not the device's.
	const std::string Text = appToAnsi(Cmd);
	if (!CaptureMayReplay(Text.c_str()))
		return;
	Payload.clear();
	PutString(Text);
	Write(CAP_Exec);
}

// The device calls this on entering its own SetRes, so the size is the one asked for, before a
// display mode is picked, and it is recorded even when the change then fails.
void FCaptureRecorder::SetRes(INT NewX, INT NewY, INT NewColorBytes, UBOOL Fullscreen)
{
	if (!Running)
		return;
	Payload.clear();
	Put(NewX);
	Put(NewY);
	Put(NewColorBytes);
	Put(Fullscreen ? 1 : 0);
	Write(CAP_SetRes);
}
