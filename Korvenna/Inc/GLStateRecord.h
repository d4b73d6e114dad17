/*=============================================================================
	GLStateRecord.h: the device's record of the GL state it changes often.

	Every frequently changed piece of GL state has its recorded copy here, in
	one structure: blend, each texture unit, the active and client units, the
	optional arrays, the depth function and the programs. The rules:
	- Every GL call that changes this state writes its record beside it;
	  where a setter exists (declared together in the device header) it is
	  the only way. Callers compare with the record first where the setter
	  does not (SetTexEnv, SetNoTexture, SetAlphaTexture).
	- SetKnownState (Settings.cpp) sends the known state of SetRes and writes
	  every record beside the call that makes it true.
	- Between device operations unit 0 is the active and the client unit and
	  its 2D texturing and coordinate array are on.
	- The state audit of the tests walks this structure, field by field,
	  against what the driver reports.
=============================================================================*/

#pragma once

#include "Core.h"
#include "GLDefs.h"

enum
{
	KV_MAX_TEX_UNITS = 4
};

struct FTexCacheEntry;

// Bind keys no engine texture has: the key high word of the built-in
// textures, and the words a unit holds when it has forgotten its binding.
enum : DWORD
{
	TEXKEY_BuiltinHigh = 0xFFFFFFFFu,
	TEXKEY_NoTextureLow = 16,        // the white no-texture
	TEXKEY_AlphaTextureLow = 32,     // the detail alpha ramp
	TEXKEY_AtlasPageLow = 48,        // map atlas pages: 48 + the page number
	TEXKEY_NothingLow = 0xFFFFFFFFu, // after Flush: the next bind always sends
};

// What one texture unit has bound, compared by every draw before it binds.
struct FBoundTexUnit
{
	DWORD KeyLow;
	DWORD KeyHigh;
	DWORD NoSmooth; // poly flags & PF_NoSmooth of the last bind
	FTexCacheEntry* Entry;
	FLOAT UMult, VMult;
	FLOAT UPan, VPan;

	UBOOL Holds(DWORD Low, DWORD High) const { return KeyLow == Low && KeyHigh == High; }
	UBOOL HoldsNoTexture() const { return Holds(TEXKEY_NoTextureLow, TEXKEY_BuiltinHigh); }
	UBOOL HoldsAlphaTexture() const { return Holds(TEXKEY_AlphaTextureLow, TEXKEY_BuiltinHigh); }
	void Forget()
	{
		KeyLow = TEXKEY_NothingLow;
		KeyHigh = TEXKEY_BuiltinHigh;
	}
};

// The optional client arrays (EnabledArrays, WantedArrays), one bit each.
enum : BYTE
{
	ARRAY_Color = 0x1,     // per-vertex primary colour
	ARRAY_Secondary = 0x2, // secondary colour, interleaved with the primary
	ARRAY_Normals = 0x4,   // normals, with PN triangles on
};

struct FGLStateRecord
{
	// Each unit's texture-environment values the device records (UnitEnvSent).
	enum
	{
		KV_UNIT_ENV_VALUES = 16
	};
	static constexpr GLenum UnitEnvNames[] = {
		GL_TEXTURE_ENV_MODE, GL_COMBINE_RGB_EXT, GL_COMBINE_ALPHA_EXT, GL_RGB_SCALE_EXT,
		GL_OPERAND1_RGB_EXT, GL_OPERAND2_RGB_EXT, GL_OPERAND3_RGB_NV, GL_OPERAND3_ALPHA_NV,
		GL_SOURCE0_RGB_EXT, GL_SOURCE1_RGB_EXT, GL_SOURCE2_RGB_EXT, GL_SOURCE3_RGB_NV,
		GL_SOURCE0_ALPHA_EXT, GL_SOURCE1_ALPHA_EXT, GL_SOURCE2_ALPHA_EXT, GL_SOURCE3_ALPHA_NV
	};
	static_assert(sizeof(UnitEnvNames) / sizeof(UnitEnvNames[0]) == KV_UNIT_ENV_VALUES, "one name a recorded value");
	// Where Name stands in UnitEnvNames (KV_UNIT_ENV_VALUES when it does not):
	// the callers' names are constants, so this is worked out when compiled.
	static constexpr INT UnitEnvIndex(GLenum Name)
	{
		INT i = 0;
		while (i < KV_UNIT_ENV_VALUES && UnitEnvNames[i] != Name)
			i++;
		return i;
	}

	/*--- Blend -----------------------------------------------------------*/

	DWORD CurrentBlendState; // blend-state word last applied (ApplyBlendState)
	DWORD SmoothMaskBits;    // extra bits that count as blending: PF_Masked with SmoothMaskedTextures
	DWORD CurrentBlendFunc;  // the factors last sent: source << 16 | destination
	FLOAT CurrentColor[4];   // the current colour last sent, valid while CurrentColorKnown
	UBOOL CurrentColorKnown; // cleared where a colour array or another call may change it

	/*--- Texture units ---------------------------------------------------*/

	FBoundTexUnit BoundTextures[KV_MAX_TEX_UNITS]; // binding (BindTexture, SetTexture)
	DWORD TexUnitModes[KV_MAX_TEX_UNITS];          // unit-mode word (SetTexEnv); 0: none recorded
	// Environment values last sent (UnitEnvNames), valid where the unit's
	// bit in UnitEnvKnown is set (SetUnitEnv).
	GLint UnitEnvSent[KV_MAX_TEX_UNITS][KV_UNIT_ENV_VALUES];
	DWORD UnitEnvKnown[KV_MAX_TEX_UNITS];
	DWORD TexUnitsEnabled;       // bit per unit with GL_TEXTURE_2D enabled
	DWORD TexCoordArraysEnabled; // bit per unit with its texcoord array enabled
	INT ActiveUnit;              // unit of the last glActiveTextureARB (SelectTexUnit)
	INT ClientUnit;              // unit of the last glClientActiveTextureARB (SelectClientUnit)
	UBOOL ClientUnitMoved;       // a pass set-up left another client unit selected

	/*--- Optional arrays, depth, programs --------------------------------*/

	BYTE EnabledArrays;      // ARRAY_ bits enabled now (SetOptionalArrays)
	GLenum DepthFunc;        // GL_LEQUAL, or GL_GEQUAL in the Z trick's second half (Lock)
	UBOOL SurfaceDepthEqual; // GL_EQUAL is in force for the current surface
	UBOOL VertexProgramEnabled;
	UBOOL FragmentProgramEnabled;
	GLuint BoundVertexProgram; // 0: none bound
	GLuint BoundFragmentProgram;
};
