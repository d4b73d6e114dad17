/*=============================================================================
	Gouraud.cpp: mesh polygons. Triangles and small fans are collected into
	the actor batch while texture, poly flags and depth mode stay the same;
	larger polygons, and every polygon while buffering is off, are drawn at
	once with a second blended pass for fog.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cmath>

// Nearest integer, low 8 bits kept (as the scalar batch routines do).
static inline BYTE LowByte(FLOAT F)
{
	// Values wrap instead of saturating: a light of 1.01 gives 257.55, rounds to 258 and is stored
	// as 2.
	return (BYTE)(long)std::lrintf(F);
}

/*-----------------------------------------------------------------------------
	DrawGouraudPolygon.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::DrawGouraudPolygon(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer* Span)
{
	guard(UOpenGLRenderDevice::DrawGouraudPolygon);
	KV_CAPTURE(DrawGouraudPolygon(Scene, Info, Pts, PointTotal, DrawFlags));

	// The batch routines are chosen by Lock.
	if (!ActorTriPlainSlot)
		appFailAssert("ActorTriPlainSlot != NULL (a mesh polygon before the first Lock)", "OpenGL", __LINE__);

	EndSurfaceStretch();
	// Tiles still queued were asked for earlier, so they are drawn before this polygon can join a
	// batch.
	if (TileVertexCount > 0)
		FlushTileQuads();
	if (PointTotal < 3)
		return;

	if (PointTotal > ActorBufferMaxPoints)
	{
		// The immediate route fills the vertex arrays from index 0, so whatever is still batched
		// has to be drawn first.
		FlushBufferedPrimitives();
		RestoreProgramsAndUnits();
		DrawGouraudPolygonOld(Scene, Info, Pts, PointTotal, DrawFlags, Span);
		return;
	}

	DWORD KeyLow, KeyHigh, UploadFlags;
	// Works out the texture's key without binding it, so the test below can compare it with what
	// unit 0 holds.
	BindKeyForTexture(Info, DrawFlags, KeyLow, KeyHigh, UploadFlags);
	const UBOOL ActorScale = ZRangeHackActive && (GUglyHackFlags & 1);

	// An empty batch fails this test on purpose, since blend, texture and arrays may have changed
	// since the last flush. The limit keeps room in the arrays: at 1980 vertices a triangle still
	// joins (1983), at 1983 it starts a new batch (1986).
	if (!(DrawFlags == BatchPolyFlags
		&& ActorScale == BatchActorScale
		&& KeyLow == BoundTextures[0].KeyLow && KeyHigh == BoundTextures[0].KeyHigh
		&& ActorVertexCount + PointTotal < 1986
		&& ActorVertexCount > 0))
	{
		// The flush reads BatchActorScale and WantedArrays, so it must run before they are
		// replaced and before blend and texture change.
		if (ActorVertexCount > 0)
			FlushActorTris();
		SetBlendState(BlendStateForPolyFlags(DrawFlags));
		BindTexture(0, Info, DrawFlags);

		WantColourArrays(DrawFlags, IsFogged(DrawFlags) && SecondaryColorUsable ? ARRAY_Color | ARRAY_Secondary : ARRAY_Color);
		BatchPolyFlags = DrawFlags;
		BatchActorScale = ActorScale;
		// The secondary bit is tested first because a fogged batch asks for both colour bits.
		if (WantedArrays & ARRAY_Secondary)
			CurrentActorTriRoutine = ActorTriFogSlot;
		else if (WantedArrays & ARRAY_Color)
			CurrentActorTriRoutine = ActorTriColorSlot;
		else
			CurrentActorTriRoutine = ActorTriPlainSlot;
	}

	(this->*CurrentActorTriRoutine)(Pts);
	if (PointTotal > 3)
		BufferFanRest(Pts, PointTotal);

	unguard;
}

/*-----------------------------------------------------------------------------
	FlushActorTris.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::FlushActorTris()
{
	guard(UOpenGLRenderDevice::FlushActorTris);
	RestoreProgramsAndUnits();
	ClockStart(GouraudCycles);
	// Depth mode is only recorded while collecting; the projection is reloaded here if it differs.
	// Flat views keep their orthographic matrix, as both values are 0 there.
	if (BatchActorScale != ActorDepthProjection)
		LoadPerspective(BatchActorScale);
	if (UseTruForm)
	{
		// The batch's final size decides about normals, so the bit is also cleared, in case an
		// earlier draw left it set.
		if (ActorVertexCount >= TruFormMinVertices)
			WantedArrays |= ARRAY_Normals;
		else
			WantedArrays &= ~ARRAY_Normals;
	}
	if (EnabledArrays != WantedArrays)
		SetOptionalArrays(WantedArrays);
	glDrawArrays(GL_TRIANGLES, 0, ActorVertexCount);
	// A zero count makes the next polygon set up its state afresh.
	ActorVertexCount = 0;
	ClockStop(GouraudCycles);
	unguard;
}

/*-----------------------------------------------------------------------------
	DrawGouraudPolygonOld: the immediate route.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::DrawGouraudPolygonOld(FSceneNode* Scene, FTextureInfo& Info, FMeshVertex** Pts, INT PointTotal, DWORD DrawFlags, FSpanBuffer* Span)
{
	guard(UOpenGLRenderDevice::DrawGouraudPolygonOld);
	ClockStart(GouraudCycles);

	// The arrays hold 2000 vertices; a larger fan would overrun them.
	if (PointTotal > 2000)
		PointTotal = 2000;

	const UBOOL ActorScale = ZRangeHackActive && (GUglyHackFlags & 1);
	if (ActorScale != ActorDepthProjection)
		LoadPerspective(ActorScale);

	SetBlendState(BlendStateForPolyFlags(DrawFlags));
	BindTexture(0, Info, DrawFlags);

	// No secondary colour is requested, because fog gets its own pass below.
	WantColourArrays(DrawFlags, ARRAY_Color);
	if (UseTruForm)
		WantedArrays |= ARRAY_Normals;
	if (EnabledArrays != WantedArrays)
		SetOptionalArrays(WantedArrays);

	// Read after BindTexture, so that the multipliers belong to this texture.
	const FLOAT UMult = BoundTextures[0].UMult, VMult = BoundTextures[0].VMult;
	for (INT i = 0; i < PointTotal; i++)
	{
		const FMeshVertex& P = *Pts[i];
		TexCoordArray[0][i * 2 + 0] = P.U * UMult;
		TexCoordArray[0][i * 2 + 1] = P.V * VMult;
		if (WantedArrays & ARRAY_Color)
		{
			BYTE* C = ColorArray + i * 4;
			C[0] = LowByte(P.Light.X * 255.f);
			C[1] = LowByte(P.Light.Y * 255.f);
			C[2] = LowByte(P.Light.Z * 255.f);
			C[3] = 255;
		}
		if (UseTruForm)
		{
			FVector N = P.Normal;
			const FLOAT SizeSq = N.SizeSquared();
			// Only overlong normals are rescaled: (0, 0, 2) has squared length 4 and is halved,
			// while shorter ones stay as they are.
			if (SizeSq > 1.01f)
				N *= 1.f / std::sqrt(SizeSq);
			NormalArray[i * 3 + 0] = N.X;
			NormalArray[i * 3 + 1] = N.Y;
			NormalArray[i * 3 + 2] = N.Z;
		}
		VertexArray[i * 3 + 0] = P.Position.X;
		VertexArray[i * 3 + 1] = P.Position.Y;
		VertexArray[i * 3 + 2] = P.Position.Z;
	}
	glDrawArrays(GL_TRIANGLE_FAN, 0, PointTotal);

	// Fog: a second pass blending destination x (1 - amount) + fog colour.
	if (IsFogged(DrawFlags))
	{
		// Positions and normals stay in the arrays from the first pass, so both passes cover the
		// same surface. Only the colours are rewritten.
		WantedArrays = ARRAY_Color | (UseTruForm ? ARRAY_Normals : 0);
		if (EnabledArrays != WantedArrays)
			SetOptionalArrays(WantedArrays);
		BindNoTexture(0);
		SetBlendState(PF_Occlude | PF_Highlighted);
		for (INT i = 0; i < PointTotal; i++)
		{
			const FMeshVertex& P = *Pts[i];
			BYTE* C = ColorArray + i * 4;
			C[0] = LowByte(P.Fog.X * 255.f);
			C[1] = LowByte(P.Fog.Y * 255.f);
			C[2] = LowByte(P.Fog.Z * 255.f);
			// Alpha carries the fog amount: 0.25 is stored as 64, which leaves about three
			// quarters of the destination.
			C[3] = LowByte(P.Fog.W * 255.f);
		}
		glDrawArrays(GL_TRIANGLE_FAN, 0, PointTotal);
	}

	ClockStop(GouraudCycles);
	unguard;
}
