/*=============================================================================
	WorldPending.cpp: stand-in bodies of the pass building blocks the detail
	routines share with the world-surface passes, until those land; removed
	then in favour of theirs.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "OpenGLSimd.h"

// Prepares texture units for a pass and draws the buffered polygons, skipping most GL calls that
// the device's recorded state shows to be redundant. A unit is activated, given its mode and bound
// to its texture. Its pan and multipliers then either shape a coordinate array on the processor or
// go to a vertex program as an attribute. Binding must come before both, because they read what it
// leaves in BoundTextures.
void UOpenGLRenderDevice::SetPassBlend()
{
	SetBlendState(BlendStateForPolyFlags(RenderPasses[0].PassFlags));
}

void UOpenGLRenderDevice::ActivatePassUnit(INT Unit, UBOOL ClientArray)
{
	// Sent even for a unit already enabled, because the mode and bind steps that follow act on the
	// active unit.
	glActiveTextureARB(GL_TEXTURE0_ARB + Unit);
	if (!(TexUnitsEnabled & (1u << Unit)))
	{
		glEnable(GL_TEXTURE_2D);
		TexUnitsEnabled |= 1u << Unit;
	}
	if (ClientArray && !(TexCoordArraysEnabled & (1u << Unit)))
	{
		glClientActiveTextureARB(GL_TEXTURE0_ARB + Unit);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		TexCoordArraysEnabled |= 1u << Unit;
		ClientUnitMoved = 1;
	}
}

void UOpenGLRenderDevice::SetPassUnitMode(INT Unit, DWORD PassFlags)
{
	DWORD Mode = PassFlags & 0x51000040;
	// 0x40000000 passes the mask above but does not count here: flags of 0x40000000 alone become
	// 0x40000040, and flags of 0 become 0x40.
	if (!(Mode & 0x11000040))
		Mode |= 0x40;
	if (Mode != TexUnitModes[Unit])
		SetTexEnv(Unit, Mode);
}

void UOpenGLRenderDevice::BindPassTexture(INT Unit, FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias)
{
	BindTexture(Unit, Info, PassFlags);
	// Must follow BindTexture, which resets the pan to Info.PanU even when it skips the upload.
	// With PanBias -0.5, ScaleU 2 and PanU 10 the result is 9.
	BoundTextures[Unit].UPan = PanBias * Info.ScaleU + Info.PanU;
	BoundTextures[Unit].VPan = PanBias * Info.ScaleV + Info.PanV;
}

void UOpenGLRenderDevice::DisablePassUnitsFrom(INT FirstUnit, UBOOL ClientArrays)
{
	// The shift ends the walk past the highest enabled unit: from unit 2 with mask 0xB, unit 2 is
	// skipped, unit 3 is switched off and 0x3 remains.
	for (INT Unit = FirstUnit; (TexUnitsEnabled >> Unit) != 0 && Unit < KV_MAX_TEX_UNITS; Unit++)
		if (TexUnitsEnabled & (1u << Unit))
		{
			glActiveTextureARB(GL_TEXTURE0_ARB + Unit);
			glDisable(GL_TEXTURE_2D);
			TexUnitsEnabled &= ~(1u << Unit);
		}
	if (ClientArrays)
		DisableTexCoordArraysFrom(FirstUnit);
}

void UOpenGLRenderDevice::DisableTexCoordArraysFrom(INT FirstUnit)
{
	for (INT Unit = FirstUnit; (TexCoordArraysEnabled >> Unit) != 0 && Unit < KV_MAX_TEX_UNITS; Unit++)
		if (TexCoordArraysEnabled & (1u << Unit))
		{
			glClientActiveTextureARB(GL_TEXTURE0_ARB + Unit);
			glDisableClientState(GL_TEXTURE_COORD_ARRAY);
			TexCoordArraysEnabled &= ~(1u << Unit);
			// The client selector is left on the last unit handled, so SelectClientUnit0 must run
			// afterwards.
			ClientUnitMoved = 1;
		}
}

void UOpenGLRenderDevice::SelectClientUnit0()
{
	if (ClientUnitMoved)
	{
		glClientActiveTextureARB(GL_TEXTURE0_ARB);
		ClientUnitMoved = 0;
	}
}

void UOpenGLRenderDevice::WritePassTexCoords(INT Unit)
{
	const FBoundTexUnit& B = BoundTextures[Unit];
	FLOAT* Out = TexCoordArray[Unit];
	const FLOAT* Map = MapCoordArray;
	for (INT i = 0; i < NumSurfaceVerts; i++)
	{
		// For example, map coordinate 74 with pan 10 and multiplier 1/64 gives 1.
		Out[i * 2 + 0] = (Map[i * 2 + 0] - B.UPan) * B.UMult;
		Out[i * 2 + 1] = (Map[i * 2 + 1] - B.VPan) * B.VMult;
	}
}

KV_TARGET_SSE void UOpenGLRenderDevice::WritePassTexCoords_SSE(INT Unit)
{
	const FBoundTexUnit& B = BoundTextures[Unit];
	const __m128 Pan = _mm_setr_ps(B.UPan, B.VPan, B.UPan, B.VPan);
	const __m128 Mult = _mm_setr_ps(B.UMult, B.VMult, B.UMult, B.VMult);
	FLOAT* Out = TexCoordArray[Unit];
	const FLOAT* Map = MapCoordArray;
	// Five vertices take three rounds and write six pairs, so both arrays need 16-byte alignment
	// and room for the extra pair.
	for (INT Left = NumSurfaceVerts; Left > 0; Left -= 2, Out += 4, Map += 4)
		_mm_store_ps(Out, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(Map), Pan), Mult));
}

void UOpenGLRenderDevice::SetPassTexInfo(INT Unit, INT Attribute)
{
	const FBoundTexUnit& B = BoundTextures[Unit];
	glVertexAttrib4fARB(Attribute, B.UPan, B.VPan, B.UMult, B.VMult);
}

void UOpenGLRenderDevice::BindSurfaceVertexProgram(GLuint Name)
{
	if (!VertexProgramEnabled)
	{
		glEnable(GL_VERTEX_PROGRAM_ARB);
		VertexProgramEnabled = 1;
	}
	// Enabling and binding are recorded separately, so a program still bound after a disable is
	// not bound again.
	if (BoundVertexProgram != Name)
	{
		glBindProgramARB(GL_VERTEX_PROGRAM_ARB, Name);
		BoundVertexProgram = Name;
	}
}

void UOpenGLRenderDevice::DrawSurfacePolys()
{
	// Each polygon stays its own fan; an empty table draws nothing.
	if (UseMultiDrawArrays && NumSurfacePolys > 1)
		glMultiDrawArraysEXT(GL_TRIANGLE_FAN, SurfacePolyStart, SurfacePolyCount, NumSurfacePolys);
	else
		for (INT j = 0; j < NumSurfacePolys; j++)
			glDrawArrays(GL_TRIANGLE_FAN, SurfacePolyStart[j], SurfacePolyCount[j]);
}
