/*=============================================================================
	TexEnv.cpp: texture-unit environments (the unit-mode words) and the
	unit resets of SetRes and Lock.
=============================================================================*/

#include "OpenGLRenderDevice.h"

/*-----------------------------------------------------------------------------
	Unit modes.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::SetUnitEnvAt(INT Unit, INT i, GLenum Name, GLint Value)
{
	devCheck((DWORD)Unit < KV_MAX_TEX_UNITS);
	check(i < KV_UNIT_ENV_VALUES);
	const DWORD Bit = 1u << i;
	if ((UnitEnvKnown[Unit] & Bit) && UnitEnvSent[Unit][i] == Value)
		return;
	if (Name == GL_RGB_SCALE_EXT)
		glTexEnvf(GL_TEXTURE_ENV, Name, (FLOAT)Value);
	else
		glTexEnvi(GL_TEXTURE_ENV, Name, Value);
	UnitEnvSent[Unit][i] = Value;
	UnitEnvKnown[Unit] |= Bit;
}

void UOpenGLRenderDevice::SetTexEnv(INT Unit, DWORD Mode)
{
	devCheck((DWORD)Unit < KV_MAX_TEX_UNITS);
	TexUnitModes[Unit] = Mode;

	if (Mode & PF_Modulated)
	{
		if ((Mode & PF_RenderFog) || (Unit != 0 && !OneXBlending))
		{
			// Modulate with the previous stage, scaled by 2.
			SetUnitEnv(Unit, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT);
			SetUnitEnv(Unit, GL_COMBINE_RGB_EXT, GL_MODULATE);
			SetUnitEnv(Unit, GL_COMBINE_ALPHA_EXT, GL_MODULATE);
			SetUnitEnv(Unit, GL_OPERAND1_RGB_EXT, GL_SRC_COLOR);
			SetUnitEnv(Unit, GL_SOURCE0_RGB_EXT, GL_TEXTURE);
			SetUnitEnv(Unit, GL_SOURCE1_RGB_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_SOURCE0_ALPHA_EXT, GL_TEXTURE);
			SetUnitEnv(Unit, GL_SOURCE1_ALPHA_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_RGB_SCALE_EXT, 2);
		}
		else
			SetUnitEnv(Unit, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	}
	else if (Mode & TEXENV_Interpolate)
	{
		// Texture and primary colour mixed by the previous stage's alpha.
		SetUnitEnv(Unit, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT);
		SetUnitEnv(Unit, GL_COMBINE_RGB_EXT, GL_INTERPOLATE_EXT);
		SetUnitEnv(Unit, GL_COMBINE_ALPHA_EXT, GL_REPLACE);
		SetUnitEnv(Unit, GL_OPERAND1_RGB_EXT, GL_SRC_COLOR);
		SetUnitEnv(Unit, GL_OPERAND2_RGB_EXT, GL_SRC_ALPHA);
		SetUnitEnv(Unit, GL_SOURCE0_RGB_EXT, GL_TEXTURE);
		SetUnitEnv(Unit, GL_SOURCE1_RGB_EXT, GL_PRIMARY_COLOR_EXT);
		SetUnitEnv(Unit, GL_SOURCE2_RGB_EXT, GL_PREVIOUS_EXT);
		SetUnitEnv(Unit, GL_SOURCE0_ALPHA_EXT, GL_TEXTURE);
		SetUnitEnv(Unit, GL_RGB_SCALE_EXT, 1);
	}
	else if (Mode & PF_Highlighted)
	{
		// Premultiplied add: previous * (1 - texture alpha) + texture.
		if (SUPPORTS_GL_ATI_texture_env_combine3)
		{
			SetUnitEnv(Unit, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT);
			SetUnitEnv(Unit, GL_COMBINE_RGB_EXT, GL_MODULATE_ADD_ATI);
			SetUnitEnv(Unit, GL_COMBINE_ALPHA_EXT, GL_REPLACE);
			SetUnitEnv(Unit, GL_OPERAND1_RGB_EXT, GL_SRC_COLOR);
			SetUnitEnv(Unit, GL_OPERAND2_RGB_EXT, GL_ONE_MINUS_SRC_ALPHA);
			SetUnitEnv(Unit, GL_SOURCE0_RGB_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_SOURCE1_RGB_EXT, GL_TEXTURE);
			SetUnitEnv(Unit, GL_SOURCE2_RGB_EXT, GL_TEXTURE);
			SetUnitEnv(Unit, GL_SOURCE0_ALPHA_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_RGB_SCALE_EXT, 1);
		}
		else
		{
			SetUnitEnv(Unit, GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
			SetUnitEnv(Unit, GL_COMBINE_RGB_EXT, GL_ADD);
			SetUnitEnv(Unit, GL_COMBINE_ALPHA_EXT, GL_ADD);
			SetUnitEnv(Unit, GL_OPERAND1_RGB_EXT, GL_ONE_MINUS_SRC_ALPHA);
			SetUnitEnv(Unit, GL_OPERAND2_RGB_EXT, GL_SRC_COLOR);
			SetUnitEnv(Unit, GL_SOURCE0_RGB_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_SOURCE1_RGB_EXT, GL_TEXTURE);
			SetUnitEnv(Unit, GL_SOURCE2_RGB_EXT, GL_TEXTURE);
			SetUnitEnv(Unit, GL_SOURCE0_ALPHA_EXT, GL_ZERO);
			SetUnitEnv(Unit, GL_SOURCE1_ALPHA_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_SOURCE2_ALPHA_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(Unit, GL_RGB_SCALE_EXT, 1);
			// Source 3 must be one (zero, inverted) for the sum to equal the
			// ATI form; drivers differ in its initial value (Mesa starts it
			// at the constant colour's alpha, zero), so it is sent.
			SetUnitEnv(Unit, GL_SOURCE3_RGB_NV, GL_ZERO);
			SetUnitEnv(Unit, GL_OPERAND3_RGB_NV, GL_ONE_MINUS_SRC_COLOR);
			SetUnitEnv(Unit, GL_SOURCE3_ALPHA_NV, GL_ZERO);
			SetUnitEnv(Unit, GL_OPERAND3_ALPHA_NV, GL_ONE_MINUS_SRC_ALPHA);
		}
	}
	// Any other word changes only the record.
}

void UOpenGLRenderDevice::ResetTexUnitModes()
{
	for (INT i = 0; i < KV_MAX_TEX_UNITS; i++)
		TexUnitModes[i] = 0;
	// Called where the context or the units changed: nothing sent is known.
	ForgetUnitEnv();
	if (SUPPORTS_GL_ARB_multitexture)
		SendActiveUnit(0);
	// Units 1 to 3 keep their GL state; the zeroed records make the next
	// caller set them.
	SetTexEnv(0, PF_Modulated);
}

void UOpenGLRenderDevice::InitCombineSources(INT UnitCount)
{
	devCheck(UnitCount <= KV_MAX_TEX_UNITS);
	for (INT i = 0; i < UnitCount; i++)
	{
		if (SUPPORTS_GL_ARB_multitexture)
			SendActiveUnit(i);
		if (SUPPORTS_GL_EXT_texture_env_combine || SUPPORTS_GL_ARB_texture_env_combine)
		{
			SetUnitEnv(i, GL_SOURCE0_RGB_EXT, GL_TEXTURE);
			SetUnitEnv(i, GL_SOURCE2_RGB_EXT, GL_PREVIOUS_EXT);
			SetUnitEnv(i, GL_SOURCE0_ALPHA_EXT, GL_TEXTURE);
			SetUnitEnv(i, GL_SOURCE1_ALPHA_EXT, GL_PREVIOUS_EXT);
		}
	}
	if (SUPPORTS_GL_ARB_multitexture)
		SendActiveUnit(0);
}

void UOpenGLRenderDevice::ApplyLODBias(INT UnitCount)
{
	devCheck(UnitCount <= KV_MAX_TEX_UNITS);
	for (INT i = 0; i < UnitCount; i++)
	{
		if (SUPPORTS_GL_ARB_multitexture)
			SendActiveUnit(i);
		glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, LODBias);
	}
	if (SUPPORTS_GL_ARB_multitexture)
		SendActiveUnit(0);
}
