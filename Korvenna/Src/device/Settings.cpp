/*=============================================================================
	Settings.cpp: the settings steps of SetRes. They settle what the device
	does on this driver and processor, put the new context into the
	permanent state with its vertex arrays and record the applied values
	that Lock compares with. The three rule routines run again every Lock.
=============================================================================*/

#include "OpenGLRenderDevice.h"

// The device's own configuration section: package, a point, script name.
static const TCHAR* DeviceSection()
{
	static TCHAR Section[64] = { 0 };
	if (!Section[0])
	{
		appStrcpy(Section, GPackage);
		appStrcat(Section, TEXT(".OpenGLRenderDevice"));
	}
	return Section;
}

static INT ReadSectionInt(const TCHAR* Key)
{
	INT Value = 0;
	if (!GConfig || !GConfig->GetInt(DeviceSection(), Key, Value))
		Value = 0;
	return Value;
}

/*-----------------------------------------------------------------------------
	The debug bits, read first at every SetRes.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::ReadDebugBits()
{
	guard(UOpenGLRenderDevice::ReadDebugBits);

	DebugBits = (DWORD)ReadSectionInt(TEXT("DebugBits"));
	// Written whatever DEBUGBITS_Trace says, so the value itself is always visible.
	if (DebugBits)
		DEBUGTEXT(TEXT("DebugBits = ") << (unsigned)DebugBits << FDebugStream::EndLine);

	unguard;
}

/*-----------------------------------------------------------------------------
	Once the depth bits are known: the fixed model-view, the brightness and
	the settings dump.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SetResAfterDepthBits()
{
	guard(UOpenGLRenderDevice::SetResAfterDepthBits);

	// Camera space (x right, y down, z forward) to OpenGL eye space.
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glScalef(1.0f, -1.0f, -1.0f);

	Brightness = ReadSectionInt(TEXT("Brightness"));

	if (DebugBits & DEBUGBITS_Trace)
		DumpSettings();

	if (DynamicTexIdRecycleLevel < 10)
		DynamicTexIdRecycleLevel = 10;

	unguard;
}

// Configured words as stored (a true default is a single set bit), not the
// effective values; TMUnits as the previous SetRes left it.
void UOpenGLRenderDevice::DumpSettings()
{
#define KV_DUMP_FLOAT(Name) DEBUGLINE(TEXT(#Name) TEXT(" = ") << Name);
#define KV_DUMP_WORD(Name) DEBUGLINE(TEXT(#Name) TEXT(" = ") << (INT)Name);
	KV_DUMP_FLOAT(LODBias)
	KV_DUMP_FLOAT(GammaOffset)
	KV_DUMP_FLOAT(GammaOffsetRed)
	KV_DUMP_FLOAT(GammaOffsetGreen)
	KV_DUMP_FLOAT(GammaOffsetBlue)
	KV_DUMP_WORD(Brightness)
	KV_DUMP_WORD(GammaCorrectScreenshots)
	KV_DUMP_WORD(OneXBlending)
	KV_DUMP_WORD(MaxLogUOverV)
	KV_DUMP_WORD(MaxLogVOverU)
	KV_DUMP_WORD(MinLogTextureSize)
	KV_DUMP_WORD(MaxLogTextureSize)
	KV_DUMP_WORD(MaxAnisotropy)
	KV_DUMP_WORD(TMUnits)
	KV_DUMP_WORD(MaxTMUnits)
	KV_DUMP_WORD(RefreshRate)
	KV_DUMP_WORD(UseZTrick)
	KV_DUMP_WORD(UseBGRATextures)
	KV_DUMP_WORD(UseMultiTexture)
	KV_DUMP_WORD(UsePalette)
	KV_DUMP_WORD(UsePrecache)
	KV_DUMP_WORD(ShareLists)
	KV_DUMP_WORD(AlwaysMipmap)
	KV_DUMP_WORD(UseTrilinear)
	KV_DUMP_WORD(AutoGenerateMipmaps)
	KV_DUMP_WORD(UseAlphaPalette)
	KV_DUMP_WORD(UseS3TC)
	KV_DUMP_WORD(Use16BitTextures)
	KV_DUMP_WORD(UseTNT)
	KV_DUMP_WORD(UseCVA)
	KV_DUMP_WORD(NoMaskedS3TC)
	KV_DUMP_WORD(NoFiltering)
	KV_DUMP_WORD(DetailMax)
	KV_DUMP_WORD(UseDetailAlpha)
	KV_DUMP_WORD(DetailClipping)
	KV_DUMP_WORD(ColorizeDetailTextures)
	KV_DUMP_WORD(SinglePassFog)
	KV_DUMP_WORD(SinglePassDetail)
	KV_DUMP_WORD(BufferClippedActorTris)
	KV_DUMP_WORD(BufferTileQuads)
	KV_DUMP_WORD(UseSSE)
	KV_DUMP_WORD(UseSSE2)
	KV_DUMP_WORD(UseTexIdPool)
	KV_DUMP_WORD(UseTexPool)
	KV_DUMP_WORD(CacheStaticMaps)
	KV_DUMP_WORD(DynamicTexIdRecycleLevel)
	KV_DUMP_WORD(TexDXT1ToDXT3)
	KV_DUMP_WORD(UseMultiDrawArrays)
	KV_DUMP_WORD(UseVertexProgram)
	KV_DUMP_WORD(UseFragmentProgram)
	KV_DUMP_WORD(SwapInterval)
	KV_DUMP_WORD(FrameRateLimit)
	KV_DUMP_WORD(SmoothMaskedTextures)
	KV_DUMP_WORD(MaskedTextureHack)
	KV_DUMP_WORD(RequestHighResolutionZ)
	KV_DUMP_WORD(UseAA)
	KV_DUMP_WORD(NumAASamples)
	KV_DUMP_WORD(AAFilterHint)
	KV_DUMP_WORD(ZRangeHack)
	KV_DUMP_WORD(UseTruForm)
	KV_DUMP_WORD(TruFormTessellation)
	KV_DUMP_WORD(TruFormMinVertices)
#undef KV_DUMP_FLOAT
#undef KV_DUMP_WORD
}

/*-----------------------------------------------------------------------------
	The rules (SetRes, and every Lock in this order).
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::RefreshEffectiveSettings()
{
	EffectiveSinglePassDetail = SinglePassDetail;
	EffectiveUseVertexProgram = UseVertexProgram;
	EffectiveUseFragmentProgram = UseFragmentProgram;
}

void UOpenGLRenderDevice::ApplyCapabilityLimits()
{
	ReapplyDriverChecks();
	if (!SUPPORTS_GL_ARB_fragment_program)
		EffectiveUseFragmentProgram = 0;
	if (!SUPPORTS_GL_ARB_vertex_program)
		EffectiveUseVertexProgram = 0;
	if (!SUPPORTS_GL_ATI_pn_triangles)
		UseTruForm = 0;
	if (!SUPPORTS_GL_EXT_bgra)
		UseBGRATextures = 0;
	if (!SUPPORTS_GL_EXT_compiled_vertex_array)
		UseCVA = 0;
	if (!SUPPORTS_GL_EXT_multi_draw_arrays)
		UseMultiDrawArrays = 0;
	if (!SUPPORTS_GL_EXT_paletted_texture)
		UsePalette = 0;
	if (!SUPPORTS_GL_EXT_texture_env_combine)
	{
		DetailTexturesEnabled = 0;
		UseDetailAlpha = 0;
	}
	if (!SUPPORTS_GL_EXT_texture_filter_anisotropic)
		MaxAnisotropy = 0;
	if (!SUPPORTS_GL_EXT_texture_lod_bias)
		LODBias = 0.0f;
	if (!SUPPORTS_GL_SGIS_generate_mipmap)
		AutoGenerateMipmaps = 0;
	if (!SUPPORTS_GL_ATI_texture_env_combine3 && !SUPPORTS_GL_NV_texture_env_combine4)
		SinglePassFog = 0;
	if (!SUPPORTS_GL_EXT_texture_env_combine)
		OneXBlending = 1;
}

void UOpenGLRenderDevice::ApplyUnitLimits()
{
	// Every per-unit record has room for KV_MAX_TEX_UNITS units.
	devCheck(TMUnits <= KV_MAX_TEX_UNITS);
	if (TMUnits < 2)
		UseDetailAlpha = 0;
	if (TMUnits < 4)
		EffectiveSinglePassDetail = 0;
	if (!UseDetailAlpha)
		EffectiveSinglePassDetail = 0;
	if (DetailMax > 3)
		DetailMax = 3;
	if (DetailTexturesEnabled && !UseDetailAlpha)
		EffectiveUseVertexProgram = 0;
	if (!EffectiveUseVertexProgram)
		EffectiveUseFragmentProgram = 0;
	if (TextureCompressionSupported)
		UseTNT = 0;
}

/*-----------------------------------------------------------------------------
	Settings resolution: the options reconciled with the processor and the
	driver, and the state that follows from them.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SetResResolveSettings()
{
	guard(UOpenGLRenderDevice::SetResResolveSettings);

	// Processor: the tests only ever switch an option off.
	if (UseSSE && !CpuHasSSE())
		UseSSE = 0;
	if (UseSSE2 && !CpuHasSSE2())
		UseSSE2 = 0;
	ConvertAVX2 = CpuHasAVX2();
	DEBUGLINE(TEXT("UseSSE = ") << (INT)UseSSE);
	DEBUGLINE(TEXT("UseSSE2 = ") << (INT)UseSSE2);

	// Gamma.
	SetGamma(Viewport && Viewport->Client ? Viewport->Client->Brightness : 0.5f);

	// Defaults that the checks below may take back.
	SecondaryColorUsable = 1;
	AlwaysMipmap = 0;
	TextureCompressionSupported = UseS3TC;

	// Every later test of "combine" means either form of the extension.
	if (SUPPORTS_GL_ARB_texture_env_combine)
		SUPPORTS_GL_EXT_texture_env_combine = 1;
	if (!SUPPORTS_GL_ARB_vertex_program)
		SUPPORTS_GL_ARB_fragment_program = 0;
	if (!SUPPORTS_GL_ARB_multitexture)
		UseMultiTexture = 0;
	if (!SUPPORTS_GL_EXT_secondary_color)
		SecondaryColorUsable = 0;
	if (!SUPPORTS_GL_EXT_texture_compression_s3tc || !SUPPORTS_GL_ARB_texture_compression)
		TextureCompressionSupported = 0;

	// The rules, as every Lock runs them again.
	UseTNTAsConfigured = UseTNT;
	DriverPathsOff = 0;
	RefreshEffectiveSettings();
	ApplyCapabilityLimits();

	// A negative limit is a user's setting: treated like 0, "no limit".
	if (MaxTMUnits < 0)
	{
		GLog->Logf(TEXT("MaxTMUnits %i is negative: using 4"), MaxTMUnits);
		MaxTMUnits = 4;
	}
	if (MaxTMUnits == 0 || MaxTMUnits > 4)
		MaxTMUnits = 4;

	// Texture units: what the driver has, at most MaxTMUnits.
	if (UseMultiTexture)
	{
		GLint Units = 0;
		glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &Units);
		TMUnits = Units;
		GLog->Logf(TEXT("%i Texture Mapping Units found"), TMUnits);
		if (TMUnits > MaxTMUnits)
			TMUnits = MaxTMUnits;
	}
	else
		TMUnits = 1;

	// The rules between options and the unit count.
	ApplyUnitLimits();

	// Vertex programs.
	VertexProgramEnabled = 0;
	BoundVertexProgram = 0;
	VertexProgramsAllocated = 0;
	if (EffectiveUseVertexProgram)
	{
		InitVertexPrograms();
		if (!EffectiveUseVertexProgram)
			EffectiveUseFragmentProgram = 0;
	}
	else
		EffectiveUseFragmentProgram = 0;

	// Fragment programs.
	FragmentProgramEnabled = 0;
	BoundFragmentProgram = 0;
	FragmentProgramsAllocated = 0;
	if (EffectiveUseFragmentProgram)
		InitFragmentPrograms();

	// The paths enabled so far, checked on this driver's pixels.
	CheckDriverPathsAtSetRes();

	// Anisotropy.
	if (MaxAnisotropy < 0)
		MaxAnisotropy = 0;
	if (MaxAnisotropy)
	{
		GLint DriverMax = 1;
		glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &DriverMax);
		GLog->Logf(TEXT("MaxAnisotropy = %i"), DriverMax);
		if (MaxAnisotropy > DriverMax)
			MaxAnisotropy = DriverMax;
	}

	// Actor triangles are buffered only with the secondary colour.
	BufferActorTris = SecondaryColorUsable;

	// Texture compression.
	if (TextureCompressionSupported)
		GLog->Logf(TEXT("Trying to use S3TC extension."));

	// Texture size limits.
	SetResTextureSizeLimits();

	// The shared vertex arrays.
	SetResArrayPointers();
	PrepareSurfaceBatch();

	// After the corrections above these hold for every configuration.
	devCheck(MinLogTextureSize >= 0);
	devCheck(MaxLogTextureSize >= 0);
	// Equal only for a driver of 1 x 1 textures.
	devCheck(MinLogTextureSize < MaxLogTextureSize || MaxLogTextureSize == 0);
	devCheck(MinLogTextureSize <= MaxLogTextureSize);

	// The built-in names belonged to the previous context.
	Flush(1);
	NoTextureName = 0;
	AlphaTextureName = 0;
	InitNoTexture();

	// The known GL state and its records.
	SetKnownState();

	// What the settings were at this SetRes, for Lock to compare with.
	RecordAppliedSettings();
	FrameCount = 0;

	unguard;
}

void UOpenGLRenderDevice::SetResTextureSizeLimits()
{
	guard(UOpenGLRenderDevice::SetResTextureSizeLimits);

	GLint MaxSize = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
	// A driver maximum below the OpenGL minimum of 64 is still the limit of
	// what it accepts: the size limits follow it, the minimum goes below.
	INT h = -1;
	for (DWORD Size = (DWORD)MaxSize; Size; Size >>= 1)
		h++;

	if (MaxLogTextureSize == 0)
		MaxLogTextureSize = 8;
	if (MaxLogTextureSize < 0)
	{
		GLog->Logf(TEXT("MaxLogTextureSize %i is negative: using 8"), MaxLogTextureSize);
		MaxLogTextureSize = 8;
	}
	if (MaxLogTextureSize > h || TextureCompressionSupported)
		MaxLogTextureSize = h;
	if (MinLogTextureSize < 2 || TextureCompressionSupported)
		MinLogTextureSize = 2;
	if (MinLogTextureSize >= MaxLogTextureSize && MaxLogTextureSize > 0)
	{
		GLog->Logf(TEXT("MinLogTextureSize %i is not below MaxLogTextureSize %i: using %i"),
			MinLogTextureSize, MaxLogTextureSize, MaxLogTextureSize - 1);
		MinLogTextureSize = MaxLogTextureSize - 1;
	}
	else if (MaxLogTextureSize == 0 && MinLogTextureSize != 0)
	{
		// A driver of 1 x 1 textures: both limits 0.
		GLog->Logf(TEXT("MinLogTextureSize %i is not below MaxLogTextureSize 0: using 0"), MinLogTextureSize);
		MinLogTextureSize = 0;
	}
	if (TextureCompressionSupported)
		MaxLogUOverV = MaxLogVOverU = MaxLogTextureSize;
	else
		MaxLogUOverV = MaxLogVOverU = 8;

	GLog->Logf(TEXT("MinLogTextureSize = %i"), MinLogTextureSize);
	GLog->Logf(TEXT("MaxLogTextureSize = %i"), MaxLogTextureSize);

	unguard;
}

void UOpenGLRenderDevice::SetResArrayPointers()
{
	VertexArray = (FLOAT*)Align(&VertexArrayStorage[0], 64);
	NormalArray = (FLOAT*)Align(&NormalArrayStorage[0], 64);
	for (INT i = 0; i < KV_MAX_TEX_UNITS; i++)
		TexCoordArray[i] = (FLOAT*)Align(&TexCoordArrayStorage[i][0], 64);
	ColorArray = Align(&ColorArrayStorage[0], 64);
	MapCoordArray = (FLOAT*)Align(&MapCoordArrayStorage[0], 64);
}

/*-----------------------------------------------------------------------------
	The known state: what SetRes leaves in GL, each call with the record that
	stands for it (FGLStateRecord) beside it.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SetKnownState()
{
	// Permanent state, never changed by drawing.
	glEnable(GL_DEPTH_TEST);
	glShadeModel(GL_SMOOTH);
	glEnable(GL_TEXTURE_2D);
	TexUnitsEnabled = 1;
	glAlphaFunc(GL_GREATER, 0.5f);
	glDepthMask(GL_TRUE);
	glDepthFunc(GL_LEQUAL);
	DepthFunc = GL_LEQUAL;
	SurfaceDepthEqual = 0;
	glPolygonOffset(-1.0f, -1.0f);
	glBlendFunc(GL_ONE, GL_ZERO);
	CurrentBlendFunc = (DWORD)GL_ONE << 16 | (DWORD)GL_ZERO;
	CurrentColorKnown = 0;
	glDisable(GL_BLEND);
	glEnable(GL_DITHER);

	// The LOD bias and the detail alpha ramp (bound on unit 0).
	if (LODBias != 0.0f)
		ApplyLODBias(TMUnits);
	if (UseDetailAlpha)
		InitAlphaTexture();

	// The client arrays: the pointers stay, the optional arrays are off.
	{
		guard(UOpenGLRenderDevice::SetResClientArrays);
		glEnableClientState(GL_VERTEX_ARRAY);
		glVertexPointer(3, GL_FLOAT, 12, VertexArray);
		if (UseTruForm)
			SetupTruForm();
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		TexCoordArraysEnabled = 1;
		glTexCoordPointer(2, GL_FLOAT, 8, TexCoordArray[0]);
		// A driver of one unit has no client unit 1 to select.
		if (UseMultiTexture && TMUnits > 1)
		{
			// Pointers only: the units' arrays are enabled by the passes.
			SendClientUnit(1);
			glTexCoordPointer(2, GL_FLOAT, 8, TexCoordArray[1]);
			if (TMUnits > 2)
			{
				SendClientUnit(2);
				glTexCoordPointer(2, GL_FLOAT, 8, TexCoordArray[2]);
			}
			if (TMUnits > 3)
			{
				SendClientUnit(3);
				glTexCoordPointer(2, GL_FLOAT, 8, TexCoordArray[3]);
			}
			SendClientUnit(0);
		}
		ClientUnitMoved = 0;
		glColorPointer(4, GL_UNSIGNED_BYTE, 4, ColorArray);
		// Primary and secondary colour interleaved, 8 bytes a vertex.
		if (SecondaryColorUsable)
			glSecondaryColorPointerEXT(3, GL_UNSIGNED_BYTE, 8, ColorArray + 4);
		EnabledArrays = 0;
		unguard;
	}

	// Depth writes on, blending, alpha test and colour masking off.
	CurrentBlendState = PF_Occlude;
	SmoothMaskBits = 0;
	// Unit 0 active, modulating; the other units' modes unknown.
	ResetTexUnitModes();
	InitCombineSources(TMUnits);

	// Nothing batched, the plain projection.
	ActorVertexCount = 0;
	TileVertexCount = 0;
	BatchPolyFlags = 0;
	WantedArrays = 0;
	ZRangeHackActive = 0;
	ActorDepthProjection = 0;
}

void UOpenGLRenderDevice::RecordAppliedSettings()
{
	FAppliedSettings& A = AppliedSettings;
	A.DetailTexturesEnabled = DetailTexturesEnabled;
	A.OneXBlending = OneXBlending;
	A.MaxLogUOverV = MaxLogUOverV;
	A.MaxLogVOverU = MaxLogVOverU;
	A.MinLogTextureSize = MinLogTextureSize;
	A.MaxLogTextureSize = MaxLogTextureSize;
	A.NoMaskedS3TC = NoMaskedS3TC;
	A.NoFiltering = NoFiltering;
	A.AlwaysMipmap = AlwaysMipmap;
	A.UseTrilinear = UseTrilinear;
	A.Use16BitTextures = Use16BitTextures;
	A.TexDXT1ToDXT3 = TexDXT1ToDXT3;
	A.AutoGenerateMipmaps = AutoGenerateMipmaps;
	A.MaxAnisotropy = MaxAnisotropy;
	A.UseTNT = UseTNT;
	A.SmoothMaskedTextures = SmoothMaskedTextures;
	A.MaskedTextureHack = MaskedTextureHack;
	A.LODBias = LODBias;
	A.UsePalette = UsePalette;
	A.UseAlphaPalette = UseAlphaPalette;
	A.UseDetailAlpha = UseDetailAlpha;
	A.EffectiveSinglePassDetail = EffectiveSinglePassDetail;
	A.EffectiveUseVertexProgram = EffectiveUseVertexProgram;
	A.EffectiveUseFragmentProgram = EffectiveUseFragmentProgram;
	A.UseSSE = UseSSE;
	A.UseSSE2 = UseSSE2;
	A.UseTruForm = UseTruForm;
	A.TruFormTessellation = TruFormTessellation;
}
