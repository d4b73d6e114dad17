/*=============================================================================
	EarlierReleases.cpp: configuration keys of the device's earlier
	releases, accepted as aliases so that old ini files keep working and
	say what became of them (their console words: Console.cpp).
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
