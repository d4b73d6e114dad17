/*=============================================================================
	RenderPasses.cpp: the pending layers of a complex surface drawn in one
	pass, one layer per texture unit. The set-up routine of the frame (plain,
	SSE or vertex program, chosen by Lock) binds textures, unit modes and the
	framebuffer blend and writes or hands over the texture coordinates; the
	polygons are then drawn from the shared arrays. Every state change is
	compared with the recorded state first.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "OpenGLSimd.h"

/*-----------------------------------------------------------------------------
	Execution.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::RenderPassesExec()
{
	guard(UOpenGLRenderDevice::RenderPassesExec);

	DisableFragmentProgram();
	// Later passes of a masked surface only touch what the first one wrote.
	if (SurfaceMasked && SurfacePassDrawn && !SurfaceDepthEqual)
	{
		glDepthFunc(GL_EQUAL);
		SurfaceDepthEqual = 1;
	}

	(this->*PassSetupSlot)();

	MaxRenderPasses = 1;
	SurfacePassDrawn = 1;

	DrawSurfacePolys();

	SelectTexUnit0();
	NumRenderPasses = 0;

	unguard;
}

void UOpenGLRenderDevice::DrawSurfacePolys()
{
	if (UseMultiDrawArrays && NumSurfacePolys > 1)
		glMultiDrawArraysEXT(GL_TRIANGLE_FAN, SurfacePolyStart, SurfacePolyCount, NumSurfacePolys);
	else
		for (INT j = 0; j < NumSurfacePolys; j++)
			glDrawArrays(GL_TRIANGLE_FAN, SurfacePolyStart[j], SurfacePolyCount[j]);
}

/*-----------------------------------------------------------------------------
	Building blocks, shared with the detail-texture routines.
-----------------------------------------------------------------------------*/

// Only the first layer decides how the pass meets the framebuffer.
void UOpenGLRenderDevice::SetPassBlend()
{
	SetBlendState(BlendStateForPolyFlags(RenderPasses[0].PassFlags));
}

// Unit (above 0) becomes the active unit with 2D texturing on, and with
// ClientArray its texture-coordinate array on as well.
void UOpenGLRenderDevice::ActivatePassUnit(INT Unit, UBOOL ClientArray)
{
	SendActiveUnit(Unit);
	EnablePassUnit(Unit, ClientArray);
}

// The active unit's 2D texturing on, and with ClientArray its
// texture-coordinate array, where they are recorded off.
void UOpenGLRenderDevice::EnablePassUnit(INT Unit, UBOOL ClientArray)
{
	const DWORD Bit = 1u << Unit;
	if (!(TexUnitsEnabled & Bit))
	{
		glEnable(GL_TEXTURE_2D);
		TexUnitsEnabled |= Bit;
	}
	if (ClientArray && !(TexCoordArraysEnabled & Bit))
	{
		SelectClientUnit(Unit);
		ClientUnitMoved = 1;
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		TexCoordArraysEnabled |= Bit;
	}
}

// Unit must be active.
void UOpenGLRenderDevice::SetPassUnitMode(INT Unit, DWORD PassFlags)
{
	const DWORD Mode = PassUnitMode(PassFlags);
	if (Mode != TexUnitModes[Unit])
		SetTexEnv(Unit, Mode);
}

// Binds Info on Unit (the active unit) by the binding test and gives the
// unit the layer's pan: the texture's own, moved by PanBias of its scale.
void UOpenGLRenderDevice::BindPassTexture(INT Unit, FTextureInfo& Info, DWORD PassFlags, FLOAT PanBias)
{
	// Under BatchSurfaces the surface's light and fog maps come from the
	// shared pages where those take them.
	if (BatchSurfaces && (&Info == SurfaceLightMap || &Info == SurfaceFogMap) && BindAtlasMap(Unit, Info, PassFlags, PanBias))
		return;
	BindTexture(Unit, Info, PassFlags);
	BoundTextures[Unit].UPan = PanBias * Info.ScaleU + Info.PanU;
	BoundTextures[Unit].VPan = PanBias * Info.ScaleV + Info.PanV;
}

// 2D texturing (and with ClientArrays the texture-coordinate arrays) off
// on every unit from FirstUnit up that has it recorded on.
void UOpenGLRenderDevice::DisablePassUnitsFrom(INT FirstUnit, UBOOL ClientArrays)
{
	for (INT Unit = FirstUnit; (TexUnitsEnabled >> Unit) != 0; Unit++)
		if (TexUnitsEnabled & (1u << Unit))
		{
			SendActiveUnit(Unit);
			glDisable(GL_TEXTURE_2D);
			TexUnitsEnabled &= ~(1u << Unit);
		}
	if (ClientArrays)
		DisableTexCoordArraysFrom(FirstUnit);
}

void UOpenGLRenderDevice::DisableTexCoordArraysFrom(INT FirstUnit)
{
	for (INT Unit = FirstUnit; (TexCoordArraysEnabled >> Unit) != 0; Unit++)
		if (TexCoordArraysEnabled & (1u << Unit))
		{
			SelectClientUnit(Unit);
			ClientUnitMoved = Unit != 0;
			glDisableClientState(GL_TEXTURE_COORD_ARRAY);
			TexCoordArraysEnabled &= ~(1u << Unit);
		}
}

// Client unit 0 is the selected client unit between operations.
void UOpenGLRenderDevice::SelectClientUnit0()
{
	if (ClientUnitMoved)
	{
		SelectClientUnit(0);
		ClientUnitMoved = 0;
	}
}

// Unit's coordinates from the map coordinates, with its pan and multipliers.
void UOpenGLRenderDevice::WritePassTexCoords(INT Unit)
{
	devCheck((DWORD)Unit < KV_MAX_TEX_UNITS);
	const FBoundTexUnit& B = BoundTextures[Unit];
	const FLOAT PanU = B.UPan, PanV = B.VPan, MultU = B.UMult, MultV = B.VMult;
	const FLOAT* Map = MapCoordArray;
	FLOAT* Tex = TexCoordArray[Unit];
	for (INT i = 0; i < NumSurfaceVerts; i++)
	{
		Tex[i * 2 + 0] = (Map[i * 2 + 0] - PanU) * MultU;
		Tex[i * 2 + 1] = (Map[i * 2 + 1] - PanV) * MultV;
	}
}

// The same two vertices at a time with aligned loads and stores; an odd
// count also writes the pair after the last vertex, inside the margin.
KV_TARGET_SSE void UOpenGLRenderDevice::WritePassTexCoords_SSE(INT Unit)
{
#if KV_HAVE_X86
	devCheck((DWORD)Unit < KV_MAX_TEX_UNITS);
	const FBoundTexUnit& B = BoundTextures[Unit];
	const __m128 Pan = _mm_setr_ps(B.UPan, B.VPan, B.UPan, B.VPan);
	const __m128 Mult = _mm_setr_ps(B.UMult, B.VMult, B.UMult, B.VMult);
	const FLOAT* Map = MapCoordArray;
	FLOAT* Tex = TexCoordArray[Unit];
	for (INT Left = NumSurfaceVerts; Left > 0; Left -= 2, Map += 4, Tex += 4)
		_mm_store_ps(Tex, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(Map), Pan), Mult));
#else
	WritePassTexCoords(Unit);
#endif
}

// Pan and multipliers of Unit to the program attribute.
void UOpenGLRenderDevice::SetPassTexInfo(INT Unit, INT Attribute)
{
	const FBoundTexUnit& B = BoundTextures[Unit];
	glVertexAttrib4fARB(Attribute, B.UPan, B.VPan, B.UMult, B.VMult);
}

/*-----------------------------------------------------------------------------
	Set-up routines.
-----------------------------------------------------------------------------*/

// Units 0 to NumRenderPasses - 1 take the pending layers: activation (with
// the client array when the processor writes coordinates), mode and bind,
// and with a vertex program the unit's pan and multipliers as attributes.
void UOpenGLRenderDevice::SetUpPassUnits(UBOOL ClientArrays, UBOOL TexInfo)
{
	for (INT k = 0; k < NumRenderPasses; k++)
	{
		RenderPass& Pass = RenderPasses[k];
		if (k > 0)
		{
			ActivatePassUnit(k, ClientArrays);
			SetPassUnitMode(k, Pass.PassFlags);
		}
		BindPassTexture(k, *Pass.Info, Pass.PassFlags, Pass.PanBias);
		if (TexInfo)
			SetPassTexInfo(k, 8 + k);
	}
}

// Blend and every pending layer on its unit with its coordinate array, the
// coordinates written by Write.
void UOpenGLRenderDevice::ArrayPassesSetup(void (UOpenGLRenderDevice::*Write)(INT))
{
	SetPassBlend();
	SetUpPassUnits(1, 0);
	DisablePassUnitsFrom(NumRenderPasses, 1);
	SelectClientUnit0();
	for (INT k = 0; k < NumRenderPasses; k++)
		(this->*Write)(k);
}

void UOpenGLRenderDevice::RenderPassesSetup()
{
	ArrayPassesSetup(&UOpenGLRenderDevice::WritePassTexCoords);
}

void UOpenGLRenderDevice::RenderPassesSetup_SSE()
{
	ArrayPassesSetup(&UOpenGLRenderDevice::WritePassTexCoords_SSE);
}

// The program for the layer count computes every unit's coordinates from
// the position, the map axes (attributes 6 and 7) and each unit's pan and
// multipliers (attributes 8 up), so no coordinate array is used.
void UOpenGLRenderDevice::RenderPassesSetup_VP()
{
	SetPassBlend();
	BindSurfaceVertexProgram(VertexProgramNames[NumRenderPasses - 1]);
	SetUpPassUnits(0, 1);
	EndProgramUnits(NumRenderPasses);
}

// With a vertex program: units from FirstUnused off, no coordinate arrays
// (the program makes every unit's coordinates), client unit 0 selected.
void UOpenGLRenderDevice::EndProgramUnits(INT FirstUnused)
{
	DisablePassUnitsFrom(FirstUnused, 0);
	DisableTexCoordArraysFrom(0);
	SelectClientUnit0();
}
