/*=============================================================================
	Extensions.cpp: the entry-point table lookup and extension detection.

	The table and the support flags are module-wide: a pointer once found
	stays for the life of the process, and every SetRes detects the flags
	again for its own context.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <string.h>

/*-----------------------------------------------------------------------------
	The rows of the table, made from the one list of entry points.
-----------------------------------------------------------------------------*/

namespace
{
	enum EGLGroup
	{
#define GL_GROUP(Flag, Name) KV_GROUP_##Flag,
		KV_GL_GROUPS(GL_GROUP)
#undef GL_GROUP
		KV_GROUP_Count
	};

	struct FGroupRow
	{
		BYTE* Supports;
		const ANSICHAR* ExtensionName;
		const ANSICHAR* SupportName;  // shown in the missing-function line
	};

	struct FProcRow
	{
		INT Group;
		void** Slot;
		const ANSICHAR* Name;
	};

	const FGroupRow GroupRows[] =
	{
#define GL_GROUP(Flag, Name) { &UOpenGLRenderDevice::SUPPORTS_##Flag, Name, "_" Name },
		KV_GL_GROUPS(GL_GROUP)
#undef GL_GROUP
	};
	static_assert(ARRAY_COUNT(GroupRows) == KV_GROUP_Count, "one row per support group");

	const FProcRow ProcRows[] =
	{
#define GL_PROC(Flag, Ret, Name, Params) { KV_GROUP_##Flag, (void**)&UOpenGLRenderDevice::Name, #Name },
		KV_GL_PROCS(GL_PROC)
#undef GL_PROC
	};
}

/*-----------------------------------------------------------------------------
	Extension strings.
-----------------------------------------------------------------------------*/

UBOOL UOpenGLRenderDevice::HasExtensionWord(const ANSICHAR* List, const ANSICHAR* Word)
{
	if (!List || !Word || !*Word)
		return 0;
	const size_t Len = strlen(Word);
	for (const ANSICHAR* At = strstr(List, Word); At; At = strstr(At + Len, Word))
	{
		// A longer name that merely starts or ends with Word does not count.
		const UBOOL Starts = At == List || At[-1] == ' ';
		const UBOOL Ends = At[Len] == ' ' || At[Len] == '\0';
		if (Starts && Ends)
			return 1;
	}
	return 0;
}

UBOOL UOpenGLRenderDevice::FindExt(const ANSICHAR* Name)
{
	guard(UOpenGLRenderDevice::FindExt);

	if (!strcmp(Name, "GL"))
		return 1;

	const UBOOL Found = HasExtensionWord((const ANSICHAR*)glGetString(GL_EXTENSIONS), Name);
	if (Found)
		GLog->Logf(NAME_Init, TEXT("Device supports: %s"), appFromAnsi(Name));
	DEBUGLINE(TEXT("GL_EXT: ") << appFromAnsi(Name) << TEXT(" = ") << (Found ? 1 : 0));
	return Found;

	unguard;
}

/*-----------------------------------------------------------------------------
	Entry points.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::FindProc(void*& ProcAddress, const ANSICHAR* Name, const ANSICHAR* SupportName, BYTE& Supports, UBOOL AllowWglLookup)
{
	guard(UOpenGLRenderDevice::FindProc);

	if (ProcAddress)
		return;

	ProcAddress = (void*)GetProcAddress(hModuleGl, Name);
	if (!ProcAddress && hModuleGlGdi)
		ProcAddress = (void*)GetProcAddress(hModuleGlGdi, Name);
	// Extension functions exist only for a current context.
	if (!ProcAddress && Supports && AllowWglLookup && wglGetProcAddress)
		ProcAddress = (void*)wglGetProcAddress(Name);
	if (!ProcAddress)
	{
		if (Supports)
		{
			// Two conversions in one call: both rotating buffers stay valid.
			const TCHAR* WideName = appFromAnsi(Name);
			const TCHAR* WideSupport = appFromAnsi(SupportName);
			GLog->Logf(TEXT("   Missing function '%s' for '%s' support"), WideName, WideSupport);
		}
		Supports = 0;
	}

	unguard;
}

void UOpenGLRenderDevice::FindProcs(UBOOL AllowWglLookup)
{
	guard(UOpenGLRenderDevice::FindProcs);

	// The core group comes first in both lists, so walking the groups in
	// order and their entry points in list order keeps the lookup order.
	for (INT Group = 0; Group < KV_GROUP_Count; Group++)
	{
		const FGroupRow& G = GroupRows[Group];
		if (AllowWglLookup)
			*G.Supports = FindExt(G.ExtensionName) ? 1 : 0;
		for (const FProcRow& P : ProcRows)
			if (P.Group == Group)
				FindProc(*P.Slot, P.Name, G.SupportName, *G.Supports, AllowWglLookup);
	}

	unguard;
}
