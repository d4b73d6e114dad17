/*=============================================================================
	Console.cpp: the device's console commands, tried after the engine's
	own render-device commands: GetRes, and the "DGL" words (the toggles
	of earlier releases, BUILD, CAPTURE).
=============================================================================*/

#include "OpenGLRenderDevice.h"

namespace
{
	struct FResolution
	{
		FLOAT Width, Height;
	};

	// Orders by width, then height: 800x600 against 1024x768 gives -224, so the smaller mode comes
	// first.
	INT CompareResolutions(const void* A, const void* B)
	{
		const FResolution& L = *(const FResolution*)A;
		const FResolution& R = *(const FResolution*)B;
		if (L.Width != R.Width)
			return (INT)(L.Width - R.Width);
		return (INT)(L.Height - R.Height);
	}
}

UBOOL UOpenGLRenderDevice::Exec(const TCHAR* Cmd, FOutputDevice& Ar)
{
	guard(UOpenGLRenderDevice::Exec);
	KV_CAPTURE(Exec(Cmd));
	// A command may change what held surfaces are drawn with.
	EndSurfaceStretch();

	if (URenderDevice::Exec(Cmd, Ar))
		return 1;

	const TCHAR* Str = Cmd;
	if (ParseCommand(&Str, TEXT("DGL")))
		return ParseCommand(&Str, TEXT("CAPTURE")) ? ExecCapture(Str) : ExecDGL(Str);

	if (ParseCommand(&Str, TEXT("GetRes")))
	{
		const FLOAT Bits = (FLOAT)((Viewport ? Viewport->ColorBytes : 0) * 8);
		TArray<FResolution> Found;
		for (const FDisplayMode& M : DisplayModes)
		{
			if (M.BitsPerPixel != Bits)
				continue;
			if ((M.Width == 320 && M.Height == 200) || (M.Width == 640 && M.Height == 400))
				continue;
			// Modes that differ only in refresh rate appear once.
			UBOOL Known = 0;
			for (const FResolution& R : Found)
				if (R.Width == M.Width && R.Height == M.Height)
					Known = 1;
			if (!Known)
			{
				FResolution R = { M.Width, M.Height };
				Found.AddItem(R);
			}
		}
		if (Found.Num())
			appQsort(Found.GetData(), Found.Num(), sizeof(FResolution), CompareResolutions);

		FString Reply;
		for (const FResolution& R : Found)
			Reply += *FString::Printf(TEXT("%ix%i "), (INT)R.Width, (INT)R.Height);
		Reply = Reply.LeftChop(1);
		Ar.Log(Reply);
		return 1;
	}

	return 0;

	unguard;
}

/*-----------------------------------------------------------------------------
	"DGL" and its words.
-----------------------------------------------------------------------------*/

// One toggle word after "DGL": the words are tried in table order, each
// consuming its word, so several can follow one "DGL" in that order.
void UOpenGLRenderDevice::ToggleAndReply(UBOOL& Word, UBOOL Allowed, const TCHAR* Reply)
{
	Word = Word ? 0 : 1;
	if (!Allowed)
		Word = 0;
	GLog->Logf(TEXT("%s [%i]"), Reply, (INT)Word);
}

UBOOL UOpenGLRenderDevice::ExecDGL(const TCHAR* Str)
{
	guard(UOpenGLRenderDevice::ExecDGL);

	// Texture flushes and unit queries need this device's context.
	if (m_hRC)
		MakeCurrent();

	UBOOL Handled = 0;

	if (ParseCommand(&Str, TEXT("BUFFERTRIS")))
	{
		// Buffered actor triangles need the interleaved secondary colour.
		ToggleAndReply(BufferActorTris, SecondaryColorUsable, TEXT("BUFFERTRIS"));
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("CVA")))
	{
		ToggleAndReply(UseCVA, SUPPORTS_GL_EXT_compiled_vertex_array, TEXT("CVA"));
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("TRILINEAR")))
	{
		ToggleAndReply(UseTrilinear, 1, TEXT("TRILINEAR"));
		if (m_hRC)
			Flush(1);
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("RGBA4444")))
	{
		ToggleAndReply(Use16BitTextures, 1, TEXT("RGBA4444"));
		if (m_hRC)
			Flush(1);
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("TNTFIX")))
	{
		// Compressed textures leave no room for the fix (as at every Lock).
		ToggleAndReply(UseTNT, !TextureCompressionSupported, TEXT("TNTFIX"));
		if (m_hRC)
			Flush(1);
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("MULTITEX")))
	{
		const UBOOL Was = UseMultiTexture;
		UseMultiTexture = UseMultiTexture ? 0 : 1;
		if (!SUPPORTS_GL_ARB_multitexture || !m_hRC)
			UseMultiTexture = 0;
		// Without a context there are no units to set up: SetRes finds them.
		if (UseMultiTexture != Was && m_hRC)
			ApplyMultiTextureToggle();
		GLog->Logf(TEXT("MULTITEX [%i]"), (INT)UseMultiTexture);
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("DETAILTEX")))
	{
		ToggleAndReply(DetailTexturesEnabled, SUPPORTS_GL_EXT_texture_env_combine, TEXT("DETAILTEX"));
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("DETAILALPHA")))
	{
		// The alpha ramp needs a second unit to interpolate on (as at every Lock).
		ToggleAndReply(UseDetailAlpha, SUPPORTS_GL_EXT_texture_env_combine && TMUnits >= 2, TEXT("DETAILALPHA"));
		Handled = 1;
	}
	if (ParseCommand(&Str, TEXT("BUILD")))
	{
		GLog->Logf(TEXT("OpenGL renderer built: KASPEX FIXME"));
		Handled = 1;
	}
	return Handled;

	unguard;
}

// Multitexturing switched at the console: the unit count is found again
// (within MaxTMUnits and the device's own unit records) and the extra units
// get the array pointers and combine sources that SetRes gives them, so the
// passes can use them at once.
void UOpenGLRenderDevice::ApplyMultiTextureToggle()
{
	guard(UOpenGLRenderDevice::ApplyMultiTextureToggle);

	FlushBufferedPrimitives();
	RestoreProgramsAndUnits();
	if (UseMultiTexture)
	{
		GLint Units = 0;
		glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &Units);
		// MaxTMUnits may have changed since SetRes limited it: the same limit here.
		const INT Limit = (MaxTMUnits > 0 && MaxTMUnits < KV_MAX_TEX_UNITS) ? MaxTMUnits : KV_MAX_TEX_UNITS;
		TMUnits = Units;
		if (TMUnits > Limit)
			TMUnits = Limit;
		if (TMUnits < 1)
			TMUnits = 1;
		for (INT Unit = 1; Unit < TMUnits; Unit++)
		{
			SendClientUnit(Unit);
			glTexCoordPointer(2, GL_FLOAT, 8, TexCoordArray[Unit]);
		}
		SendClientUnit(0);
		ResetTexUnitModes();
		InitCombineSources(TMUnits);
		if (LODBias != 0.0f)
			ApplyLODBias(TMUnits);
	}
	else
		TMUnits = 1;
	devCheck(TMUnits <= KV_MAX_TEX_UNITS);

	// The pass programs depend on the unit count: loaded again from fresh
	// names, so the new count's programs are there and those it no longer
	// uses are freed.
	if (EffectiveUseVertexProgram)
	{
		ShutdownVertexPrograms();
		InitVertexPrograms();
		if (!EffectiveUseVertexProgram)
		{
			EffectiveUseFragmentProgram = 0;
			AppliedSettings.EffectiveUseFragmentProgram = 0;
			ShutdownFragmentPrograms();
		}
	}

	unguard;
}
