/*=============================================================================
	EarlierReleases.cpp: configuration keys and console words of the
	device's earlier releases, accepted as aliases so that old ini files
	and console habits keep working and say what became of them.
=============================================================================*/

#include "OpenGLRenderDevice.h"

/*-----------------------------------------------------------------------------
	Configuration keys.
-----------------------------------------------------------------------------*/

namespace
{
	// An earlier key that stands for a key of this release.
	struct FKeyAlias
	{
		const TCHAR* OldKey;
		const TCHAR* NewKey;
		UBOOL UOpenGLRenderDevice::* Member;
		const TCHAR* Remark;   // appended to the log line, or NULL
	};

	// An earlier key this release no longer has.
	struct FRetiredKey
	{
		const TCHAR* OldKey;
		const TCHAR* Reason;
	};

	const TCHAR* DeviceSectionName()
	{
		static TCHAR Section[64] = { 0 };
		if (!Section[0])
		{
			appStrcpy(Section, GPackage);
			appStrcat(Section, TEXT(".OpenGLRenderDevice"));
		}
		return Section;
	}

	const TCHAR* BoolText(UBOOL Value) { return Value ? TEXT("True") : TEXT("False"); }
}

static const FKeyAlias KeyAliases[] =
{
	{ TEXT("DoPrecache"), TEXT("UsePrecache"), &UOpenGLRenderDevice::UsePrecache, nullptr },
	{ TEXT("Use4444Textures"), TEXT("Use16BitTextures"), &UOpenGLRenderDevice::Use16BitTextures,
	  TEXT("16-bit textures are now stored as RGB5/RGB5_A1 rather than RGBA4") },
};

static const FRetiredKey RetiredKeys[] =
{
	{ TEXT("UseFilterSGIS"), TEXT("the four-tap filter no longer exists on current drivers") },
	{ TEXT("SupportsLazyTextures"), TEXT("this release always sets it to 0") },
	{ TEXT("PrefersDeferredLoad"), TEXT("this release always sets it to 0") },
};

void UOpenGLRenderDevice::ApplyEarlierReleaseKeys()
{
	guard(UOpenGLRenderDevice::ApplyEarlierReleaseKeys);

	if (!GConfig)
		return;
	const TCHAR* Section = DeviceSectionName();
	FString Text;

	for (const FKeyAlias& A : KeyAliases)
	{
		if (!GConfig->GetString(Section, A.OldKey, Text))
			continue;
		// A valid key of this release wins over its alias, wherever each
		// stands. (Its own reader has already reported a malformed value.)
		FString NewText;
		UBOOL NewValue;
		if (GConfig->GetString(Section, A.NewKey, NewText) && appParseBoolValue(*NewText, NewValue))
		{
			GLog->Logf(TEXT("Earlier key %s ignored: %s is also set"), A.OldKey, A.NewKey);
			continue;
		}
		// A malformed value is reported by the configuration reader itself.
		UBOOL OldValue;
		if (!GConfig->GetBool(Section, A.OldKey, OldValue))
			continue;
		this->*A.Member = OldValue ? 1 : 0;
		if (A.Remark)
			GLog->Logf(TEXT("Earlier key %s=%s read as %s=%s; %s"), A.OldKey, BoolText(OldValue), A.NewKey, BoolText(OldValue), A.Remark);
		else
			GLog->Logf(TEXT("Earlier key %s=%s read as %s=%s"), A.OldKey, BoolText(OldValue), A.NewKey, BoolText(OldValue));
	}

	for (const FRetiredKey& R : RetiredKeys)
		if (GConfig->GetString(Section, R.OldKey, Text))
			GLog->Logf(TEXT("Earlier key %s ignored: %s"), R.OldKey, R.Reason);

	unguard;
}

/*-----------------------------------------------------------------------------
	Console words.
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
