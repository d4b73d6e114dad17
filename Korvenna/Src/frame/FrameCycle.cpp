/*=============================================================================
	FrameCycle.cpp: the frame brackets Lock and Unlock, Flush, ClearZ,
	EndFlash, the error check and the steps every drawing operation takes
	before it draws.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <math.h>
#include <string.h>

/*-----------------------------------------------------------------------------
	Shared pre-draw steps.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::FlushBufferedPrimitives()
{
	// Surfaces held under BatchSurfaces: only when nothing else is pending.
	EndSurfaceStretch();
	FlushActorAndTileBatches();
}

void UOpenGLRenderDevice::FlushActorAndTileBatches()
{
	// Actor triangles first: the order is fixed.
	if (ActorVertexCount)
		FlushActorTris();
	if (TileVertexCount)
		FlushTileQuads();
}

// RestoreBaseState but the projection: optional arrays, programs, units.
void UOpenGLRenderDevice::RestoreBaseStateNoProjection()
{
	if (EnabledArrays)
		SetOptionalArrays(0);
	RestoreProgramsAndUnits();
}

// Programs off, texture units back to unit 0.
void UOpenGLRenderDevice::RestoreProgramsAndUnits()
{
	DisableProgram(GL_VERTEX_PROGRAM_ARB, VertexProgramEnabled);
	DisableFragmentProgram();
	if (TexUnitsEnabled != 1)
	{
		for (INT Unit = 1; Unit < KV_MAX_TEX_UNITS; Unit++)
		{
			if (TexUnitsEnabled & (1u << Unit))
			{
				SendActiveUnit(Unit);
				glDisable(GL_TEXTURE_2D);
				TexUnitsEnabled &= ~(1u << Unit);
			}
		}
		SendActiveUnit(0);
	}
	if (TexCoordArraysEnabled != 1)
	{
		UBOOL OtherClientUnit = 0;
		if (!(TexCoordArraysEnabled & 1))
		{
			SelectClientUnit(0);
			glEnableClientState(GL_TEXTURE_COORD_ARRAY);
			TexCoordArraysEnabled |= 1;
		}
		for (INT Unit = 1; Unit < KV_MAX_TEX_UNITS; Unit++)
		{
			if (TexCoordArraysEnabled & (1u << Unit))
			{
				SelectClientUnit(Unit);
				glDisableClientState(GL_TEXTURE_COORD_ARRAY);
				TexCoordArraysEnabled &= ~(1u << Unit);
				OtherClientUnit = 1;
			}
		}
		// Unit 0 is the active client unit between operations.
		if (OtherClientUnit)
			SelectClientUnit(0);
	}
}

void UOpenGLRenderDevice::RestoreBaseState()
{
	if (ActorDepthProjection)
		LoadPerspective(0);
	RestoreBaseStateNoProjection();
}

void UOpenGLRenderDevice::CheckGLError(const TCHAR* Context)
{
	guard(UOpenGLRenderDevice::CheckGLError);
	// One error per call; further queued errors wait for the next call.
	const GLenum Error = glGetError();
	if (Error != GL_NO_ERROR && (DebugBits & DEBUGBITS_GLErrors))
	{
		const TCHAR* Name;
		switch (Error)
		{
			case GL_INVALID_ENUM:      Name = TEXT("GL_INVALID_ENUM"); break;
			case GL_INVALID_VALUE:     Name = TEXT("GL_INVALID_VALUE"); break;
			case GL_INVALID_OPERATION: Name = TEXT("GL_INVALID_OPERATION"); break;
			case GL_STACK_OVERFLOW:    Name = TEXT("GL_STACK_OVERFLOW"); break;
			case GL_STACK_UNDERFLOW:   Name = TEXT("GL_STACK_UNDERFLOW"); break;
			case GL_OUT_OF_MEMORY:     Name = TEXT("GL_OUT_OF_MEMORY"); break;
			default:                   Name = TEXT("UNKNOWN"); break;
		}
		GLog->Logf(TEXT("OpenGL Error: %s (%s)"), Name, Context);
	}
	unguard;
}

/*-----------------------------------------------------------------------------
	Lock.
-----------------------------------------------------------------------------*/

// The bit of Lock's mode word that asks for the colour buffer cleared.
enum : DWORD
{
	LOCK_ClearScreen = 0x1
};

void UOpenGLRenderDevice::Lock(FPlane InFlashTint, FPlane InFlashAdd, FPlane ScreenFill, DWORD LockMode, BYTE* InHitBuffer, INT* InHitBufferSize)
{
	guard(UOpenGLRenderDevice::Lock);
	KV_CAPTURE(Lock(InFlashTint, InFlashAdd, ScreenFill, LockMode, InHitBuffer, InHitBufferSize));

	devCheck(LockCount == 0);
	if (InHitBuffer && !InHitBufferSize)
		appFailAssert("HitBufferSize != NULL (a hit buffer needs its size)", "OpenGL", __LINE__);
	BindCycles = ImageCycles = ComplexCycles = GouraudCycles = TileCycles = 0;
	LockCount++;
	MakeCurrent();

	// Depth and clearing. The Z trick alternates halves of the depth range
	// with opposite comparisons, so the last frame's depth never hides a
	// new fragment and no clear is needed.
	if (UseZTrick && !GIsEditor && !(LockMode & LOCK_ClearScreen))
	{
		if (ZTrickPhase)
		{
			ZTrickPhase = 0;
			glClearDepth(0.5);
			glDepthRange(0.0, 0.5);
			DepthFunc = GL_LEQUAL;
			glPolygonOffset(-1.0f, -1.0f);
		}
		else
		{
			ZTrickPhase = 1;
			glClearDepth(0.5);
			glDepthRange(1.0, 0.5);
			DepthFunc = GL_GEQUAL;
			glPolygonOffset(1.0f, 1.0f);
		}
		// Depth left by a normal frame (or none since SetRes) lies anywhere in
		// 0..1 and would hide this frame's fragments: start the alternation
		// from the boundary value once.
		if (!ZTrickDepthKept || FrameCount == 0)
		{
			SetBlendState(PF_Occlude);
			glClear(GL_DEPTH_BUFFER_BIT);
			ZTrickDepthKept = 1;
		}
	}
	else
	{
		glClearColor(ScreenFill.X, ScreenFill.Y, ScreenFill.Z, ScreenFill.W);
		glClearDepth(1.0);
		glDepthRange(0.0, 1.0);
		DepthFunc = GL_LEQUAL;
		glPolygonOffset(-1.0f, -1.0f);
		// Depth writes must be on for the clear to reach the depth buffer.
		SetBlendState(PF_Occlude);
		glClear(GL_DEPTH_BUFFER_BIT | ((LockMode & LOCK_ClearScreen) ? GL_COLOR_BUFFER_BIT : 0));
		ZTrickDepthKept = 0;
	}
	glDepthFunc(DepthFunc);

	const UBOOL FlushTextures = LockCheckSettings();
	LockChooseRoutines();

	FlashTint = InFlashTint;
	FlashAdd = InFlashAdd;
	HitBuffer = InHitBuffer;
	HitBufferSize = InHitBufferSize;
	HitNameStackMax = KV_MAX_HIT_NAMES;
	HitNamesPushed = HitRecordCount = HitRecordsDropped = 0;

	if (HitBuffer)
	{
		GLint DriverNames = 0;
		glGetIntegerv(GL_MAX_NAME_STACK_DEPTH, &DriverNames);
		HitNameStackMax = Clamp<INT>(DriverNames, 0, KV_MAX_HIT_NAMES);
		*HitBufferSize = 0;
		if (SelectBuffer.Num() == 0)
			SelectBuffer.AddZeroed(16384);
		glSelectBuffer(16384, &SelectBuffer(0));
		glRenderMode(GL_SELECT);
		glInitNames();
	}

	// Last, when everything else of the frame's start is in place.
	if (FlushTextures)
		Flush(1);

	unguard;
}

// Settings changed between frames take effect here, each exactly once.
// True when textures must be flushed: Lock does that once, as its last act.
UBOOL UOpenGLRenderDevice::LockCheckSettings()
{
	RefreshEffectiveSettings();
	ApplyCapabilityLimits();
	ApplyUnitLimits();

	FAppliedSettings& A = AppliedSettings;

	if (OneXBlending != A.OneXBlending)
	{
		A.OneXBlending = OneXBlending;
		ResetTexUnitModes();
	}

	// Resolved by SetRes; they cannot change between resolution changes.
	MaxLogUOverV = A.MaxLogUOverV;
	MaxLogVOverU = A.MaxLogVOverU;
	MinLogTextureSize = A.MinLogTextureSize;
	MaxLogTextureSize = A.MaxLogTextureSize;

	UBOOL FlushTextures = 0;
#define KV_TEXTURE_KEY(Key) if (Key != A.Key) { A.Key = Key; FlushTextures = 1; }
	KV_TEXTURE_KEY(NoMaskedS3TC)
	KV_TEXTURE_KEY(NoFiltering)
	KV_TEXTURE_KEY(AlwaysMipmap)
	KV_TEXTURE_KEY(UseTrilinear)
	KV_TEXTURE_KEY(Use16BitTextures)
	KV_TEXTURE_KEY(TexDXT1ToDXT3)
	KV_TEXTURE_KEY(AutoGenerateMipmaps)

	if (MaxAnisotropy < 0)
		MaxAnisotropy = 0;
	if (MaxAnisotropy != A.MaxAnisotropy)
	{
		if (MaxAnisotropy)
		{
			GLint DriverMax = 1;
			glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &DriverMax);
			if (MaxAnisotropy > DriverMax)
				MaxAnisotropy = DriverMax;
		}
		A.MaxAnisotropy = MaxAnisotropy;
		FlushTextures = 1;
	}

	KV_TEXTURE_KEY(UseTNT)

	if (SmoothMaskedTextures != A.SmoothMaskedTextures)
	{
		A.SmoothMaskedTextures = SmoothMaskedTextures;
		SetBlendState(PF_Occlude);
	}
	SmoothMaskBits = SmoothMaskedTextures ? (DWORD)PF_Masked : 0;

	KV_TEXTURE_KEY(MaskedTextureHack)

	// A NaN equals its recorded NaN: the bias is not sent again every frame.
	if (LODBias != A.LODBias && !(appIsNan(LODBias) && appIsNan(A.LODBias)))
	{
		A.LODBias = LODBias;
		ApplyLODBias(TMUnits);
	}

	KV_TEXTURE_KEY(UsePalette)
	KV_TEXTURE_KEY(UseAlphaPalette)
	KV_TEXTURE_KEY(DetailTexturesEnabled)
#undef KV_TEXTURE_KEY

	// Programs: a reload brings in the texts that newly apply.
	UBOOL ReloadVertexPrograms = 0;
	if (UseDetailAlpha != A.UseDetailAlpha)
	{
		A.UseDetailAlpha = UseDetailAlpha;
		if (UseDetailAlpha)
		{
			InitAlphaTexture();
			ReloadVertexPrograms = 1;
		}
	}
	if (EffectiveSinglePassDetail != A.EffectiveSinglePassDetail)
	{
		A.EffectiveSinglePassDetail = EffectiveSinglePassDetail;
		if (EffectiveSinglePassDetail)
			ReloadVertexPrograms = 1;
	}
	if (EffectiveUseFragmentProgram != A.EffectiveUseFragmentProgram && EffectiveUseFragmentProgram)
		ReloadVertexPrograms = 1;
	if (EffectiveUseVertexProgram != A.EffectiveUseVertexProgram)
	{
		A.EffectiveUseVertexProgram = EffectiveUseVertexProgram;
		if (EffectiveUseVertexProgram)
		{
			InitVertexPrograms();
			ReloadVertexPrograms = 0;
		}
		else
			ShutdownVertexPrograms();
	}
	if (EffectiveUseVertexProgram)
	{
		if (ReloadVertexPrograms)
		{
			InitVertexPrograms();
			if (!EffectiveUseVertexProgram)
				EffectiveUseFragmentProgram = 0;
		}
	}
	else
		EffectiveUseFragmentProgram = 0;
	if (EffectiveUseFragmentProgram != A.EffectiveUseFragmentProgram)
	{
		A.EffectiveUseFragmentProgram = EffectiveUseFragmentProgram;
		if (EffectiveUseFragmentProgram)
			InitFragmentPrograms();
		else
			ShutdownFragmentPrograms();
	}

	// Processor options.
	if (UseSSE != A.UseSSE)
	{
		if (UseSSE && !CpuHasSSE())
			UseSSE = 0;
		A.UseSSE = UseSSE;
	}
	if (UseSSE2 != A.UseSSE2)
	{
		if (UseSSE2 && !CpuHasSSE2())
			UseSSE2 = 0;
		A.UseSSE2 = UseSSE2;
	}

	// TruForm.
	if (UseTruForm != A.UseTruForm)
	{
		A.UseTruForm = UseTruForm;
		if (UseTruForm)
			SetupTruForm();
	}
	if (TruFormTessellation != A.TruFormTessellation)
	{
		A.TruFormTessellation = TruFormTessellation;
		if (UseTruForm)
			SetTruFormLevel();
	}

	return FlushTextures;
}

// The routine variants and derived values of this frame.
void UOpenGLRenderDevice::LockChooseRoutines()
{
	ChooseActorTriRoutines();

	// Complex surfaces.
	PassSetupSlot = EffectiveUseVertexProgram ? &UOpenGLRenderDevice::RenderPassesSetup_VP
		: UseSSE ? &UOpenGLRenderDevice::RenderPassesSetup_SSE
		: &UOpenGLRenderDevice::RenderPassesSetup;
	if (EffectiveUseVertexProgram)
		DualPassSetupSlot = EffectiveUseFragmentProgram
			? &UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture_FP
			: &UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture_VP;
	else
		DualPassSetupSlot = UseSSE
			? &UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture_SSE
			: &UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture;
	NearMaskSlot = UseSSE2 ? &UOpenGLRenderDevice::BuildNearMasks_SSE2 : &UOpenGLRenderDevice::BuildNearMasks;

	ActorBufferMaxPoints = !BufferActorTris ? 0 : BufferClippedActorTris ? 10 : 3;
	if (ColorizeDetailTextures)
	{
		DetailGrey[0] = 0.25f; DetailGrey[1] = 0.5f; DetailGrey[2] = 0.25f;
		const BYTE Bytes[4] = { 0x40, 0x80, 0x40, 0x00 };
		memcpy(&DetailGreyPacked, Bytes, 4);
	}
	else
	{
		DetailGrey[0] = DetailGrey[1] = DetailGrey[2] = 0.5f;
		const BYTE Bytes[4] = { 0x80, 0x80, 0x80, 0x00 };
		memcpy(&DetailGreyPacked, Bytes, 4);
	}
	MaskedTextureHackOn = MaskedTextureHack ? 1 : 0;
}

/*-----------------------------------------------------------------------------
	Unlock.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::Unlock(UBOOL Present)
{
	guard(UOpenGLRenderDevice::Unlock);
	KV_CAPTURE(Unlock(Present));

	FlushBufferedPrimitives();
	RestoreBaseState();

	devCheck(LockCount == 1);

	if (Present)
	{
		// Selection mode draws nothing, so there is no frame to correct.
		if (FrameGammaActive && !HitBuffer)
			ApplyFrameGamma();
		CheckGLError(TEXT("please report this bug"));
		// One failed swap is tolerated; two in a row are not.
		const UBOOL SwapBuffersStatus = SwapBuffers(m_hDC) ? 1 : 0;
		if (!SwapBuffersStatus && !LastSwapOk)
			appFailAssert("SwapBuffersStatus", "OpenGL", __LINE__);
		LastSwapOk = SwapBuffersStatus;
	}

	LockCount--;

	if (HitBuffer)
		ReadBackHits();

	if (UseTexIdPool)
		ScanForOldTextures();

	FrameCount++;

	LimitFrameRate();

	unguard;
}

// Now as an FTime: from the cycle counter while GTimestamp is set.
FTime UOpenGLRenderDevice::FrameClock()
{
	if (GTimestamp)
	{
		const QWORD Cycles = appCycles64();
		return FTime::FromRaw((SQWORD)llround((DOUBLE)Cycles * GSecondsPerCycle * 4294967296.0));
	}
	return FTime(appSecondsSlow());
}

void UOpenGLRenderDevice::LimitFrameRate()
{
	if (FrameRateLimit < 20)
		return;
	const FTime Now = FrameClock();
	const SQWORD Elapsed = (Now - FrameRateMark).v;
	FrameRateMark = Now;
	const DOUBLE ElapsedSeconds = (DOUBLE)Elapsed * (1.0 / 4294967296.0);
	const DOUBLE FrameSeconds = 1.0 / FrameRateLimit;
	if (ElapsedSeconds < FrameSeconds)
	{
		// A clock that went backwards (the cycle counter and the slow clock
		// start from different origins) gives a negative elapsed time: the
		// wait never exceeds one frame's period.
		appSleep((FLOAT)(FrameSeconds - Max(ElapsedSeconds, 0.0)));
		FrameRateMark = FrameClock();
	}
}

/*-----------------------------------------------------------------------------
	Flush, ClearZ, EndFlash.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::Flush(UBOOL AllowPrecache)
{
	guard(UOpenGLRenderDevice::Flush);
	KV_CAPTURE(Flush(AllowPrecache));
	// A batch pending in mid-frame is drawn while its textures still exist.
	FlushBufferedPrimitives();
	// Empties the map pages and the cache, forgets every unit's binding and
	// asks for precaching.
	FlushMapAtlas();
	FlushTextureCache(AllowPrecache);
	SetGamma(Viewport->Client->Brightness);
	unguard;
}

void UOpenGLRenderDevice::ClearZ(FSceneNode* Scene)
{
	guard(UOpenGLRenderDevice::ClearZ);
	KV_CAPTURE(ClearZ(Scene));
	FlushBufferedPrimitives();
	// Depth writes on; under the Z trick this clears to 0.5, the boundary.
	SetBlendState(PF_Occlude);
	glClear(GL_DEPTH_BUFFER_BIT);
	unguard;
}

static inline UBOOL BitsEqual(FLOAT A, FLOAT B)
{
	DWORD WA, WB;
	memcpy(&WA, &A, 4);
	memcpy(&WB, &B, 4);
	return WA == WB;
}

void UOpenGLRenderDevice::EndFlash()
{
	guard(UOpenGLRenderDevice::EndFlash);
	KV_CAPTURE(EndFlash());

	// The neutral flash: the tint's colour bit for bit 0.5, the rest zero
	// as floats (so -0.0 counts as zero and a NaN as different).
	if (BitsEqual(FlashTint.X, 0.5f) && BitsEqual(FlashTint.Y, 0.5f) && BitsEqual(FlashTint.Z, 0.5f)
		&& FlashTint.W == 0.0f
		&& FlashAdd.X == 0.0f && FlashAdd.Y == 0.0f && FlashAdd.Z == 0.0f && FlashAdd.W == 0.0f)
		return;

	FlushBufferedPrimitives();
	RestoreBaseState();

	// Blend ONE, ONE_MINUS_SRC_ALPHA: destination * s + FlashAdd.
	SetBlendState(PF_Occlude | PF_Highlighted);
	BindNoTexture(0);

	FLOAT S = 2.0f * FlashTint.X;
	if (!(S <= 1.0f))
		S = 1.0f;
	glColor4f(FlashAdd.X, FlashAdd.Y, FlashAdd.Z, 1.0f - S);
	ForgetColor();

	// A quad covering the view exactly at depth D, in camera space.
	const FLOAT T = TanHalfFov;
	const FLOAT D = ZRangeHackActive ? 64.0f / 15.0f : 1.0f;
	const FLOAT X = D * T;
	const FLOAT Y = D * Aspect * T;
	glBegin(GL_TRIANGLE_FAN);
	glVertex3f(-X, -Y, D);
	glVertex3f(X, -Y, D);
	glVertex3f(X, Y, D);
	glVertex3f(-X, Y, D);
	glEnd();

	unguard;
}
