/*=============================================================================
	ComplexSurface.cpp: world surfaces. A surface's polygons are buffered
	once; its layers (base, macro, light map, fog map) are collected and
	drawn in as few passes as the texture units allow; the editor outlines
	a selected surface.
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::DrawComplexSurface(FSceneNode* Scene, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry)
{
	guard(UOpenGLRenderDevice::DrawComplexSurface);
	KV_CAPTURE(DrawComplexSurface(Scene, Surface, Geometry));

	devCheck(Surface.Texture);

	// Surfaces held back stay so: nothing else is pending while they are.
	FlushActorAndTileBatches();
	if (ActorDepthProjection)
		LoadPerspective(0);
	if (EnabledArrays)
		SetOptionalArrays(0);

	ClockStart(ComplexCycles);
	SurfaceLightMap = Surface.LightMapInfo;
	SurfaceFogMap = Surface.FogMapInfo;

	const FVector& O = Geometry.MapOrigin;
	MapBaseU = Geometry.MapXAxis.X * O.X + Geometry.MapXAxis.Y * O.Y + Geometry.MapXAxis.Z * O.Z;
	MapBaseV = Geometry.MapYAxis.X * O.X + Geometry.MapYAxis.Y * O.Y + Geometry.MapYAxis.Z * O.Z;

	const INT Verts = EffectiveUseVertexProgram ? BufferComplexSurfaceGeometry_VP(Geometry) : BufferComplexSurfaceGeometry(Geometry);
	if (!Verts)
	{
		SurfaceLightMap = SurfaceFogMap = nullptr;
		ClockStop(ComplexCycles);
		return;
	}
	NumSurfaceVerts = Verts;

	// Detail for surfaces without a fog map that come nearer than the
	// detail distance; the near masks are left for the detail routines.
	const UBOOL WantDetail = DetailTexturesEnabled && Surface.DetailTextureInfo && !Surface.FogMapInfo
		&& (this->*NearMaskSlot)(DetailDistance) != 0;

	// Under BatchSurfaces a surface of one opaque pass waits in the store;
	// any other draws what waits there first.
	if (SurfaceBatch && BatchSurfaces && !WantDetail && HoldSurface(Surface))
	{
		SurfaceLightMap = SurfaceFogMap = nullptr;
		ClockStop(ComplexCycles);
		return;
	}
	if (SurfaceStretchOpen)
		FlushSurfaceBatch(0);

	// The lock covers the positions only: the texture-coordinate arrays are
	// off while it is taken, since the passes rewrite them.
	if (UseCVA)
	{
		for (INT Unit = 0; Unit < KV_MAX_TEX_UNITS; Unit++)
			if (TexCoordArraysEnabled & (1u << Unit))
			{
				SelectClientUnit(Unit);
				glDisableClientState(GL_TEXTURE_COORD_ARRAY);
			}
		glLockArraysEXT(0, Verts);
		for (INT Unit = 0; Unit < KV_MAX_TEX_UNITS; Unit++)
			if (TexCoordArraysEnabled & (1u << Unit))
			{
				SelectClientUnit(Unit);
				glEnableClientState(GL_TEXTURE_COORD_ARRAY);
				// The pass set-up selects client unit 0 again.
				ClientUnitMoved = Unit != 0;
			}
	}

	NumRenderPasses = 0;
	MaxRenderPasses = TMUnits;
	SurfacePassDrawn = 0;
	SurfaceMasked = (Surface.SurfaceFlags & PF_Masked) != 0;
	SurfaceDepthEqual = 0;

	if (EffectiveUseVertexProgram)
	{
		glVertexAttrib4fARB(6, Geometry.MapXAxis.X, Geometry.MapXAxis.Y, Geometry.MapXAxis.Z, -MapBaseU);
		glVertexAttrib4fARB(7, Geometry.MapYAxis.X, Geometry.MapYAxis.Y, Geometry.MapYAxis.Z, -MapBaseV);
	}

	SetColor3f(1.0f, 1.0f, 1.0f);

	AddRenderPass(Surface.Texture, Surface.SurfaceFlags & ~PF_RenderFog, 0.0f);
	if (Surface.MacroTextureInfo)
		AddRenderPass(Surface.MacroTextureInfo, PF_Modulated, -0.5f);
	if (Surface.LightMapInfo)
		AddRenderPass(Surface.LightMapInfo, PF_Modulated, -0.5f);
	if (Surface.FogMapInfo)
	{
		// Without the single-pass fog combine the fog map starts a pass of its own.
		if (!SinglePassFog && NumRenderPasses)
			RenderPassesExec();
		AddRenderPass(Surface.FogMapInfo, PF_Highlighted, -0.5f);
	}

	if (WantDetail && EffectiveSinglePassDetail && NumRenderPasses == 2)
	{
		RenderPassesExec_DualTextureAndDetailTexture(*Surface.DetailTextureInfo);
		if (UseCVA)
			glUnlockArraysEXT();
	}
	else
	{
		if (NumRenderPasses)
			RenderPassesExec();
		if (UseCVA)
			glUnlockArraysEXT();
		if (WantDetail)
		{
			// A masked surface's detail covers exactly what its layers drew.
			UBOOL Clip = DetailClipping;
			if (SurfaceMasked)
			{
				Clip = 0;
				if (!SurfaceDepthEqual)
				{
					glDepthFunc(GL_EQUAL);
					SurfaceDepthEqual = 1;
				}
			}
			if (EffectiveUseFragmentProgram)
				DrawDetailTexture_FP(*Surface.DetailTextureInfo);
			else if (EffectiveUseVertexProgram)
				DrawDetailTexture_VP(*Surface.DetailTextureInfo);
			else
				DrawDetailTexture(*Surface.DetailTextureInfo, Verts, Clip);
		}
	}

	if (GIsEditor && (Surface.SurfaceFlags & PF_Selected))
		DrawSelectionOutline(Geometry);

	if (SurfaceDepthEqual)
	{
		glDepthFunc(DepthFunc);
		SurfaceDepthEqual = 0;
	}

	SurfaceLightMap = SurfaceFogMap = nullptr;
	ClockStop(ComplexCycles);

	unguard;
}

void UOpenGLRenderDevice::AddRenderPass(FTextureInfo* Info, DWORD PassFlags, FLOAT PanBias)
{
	devCheck(NumRenderPasses < KV_MAX_TEX_UNITS);
	RenderPass& Pass = RenderPasses[NumRenderPasses];
	Pass.Info = Info;
	Pass.PassFlags = PassFlags;
	Pass.PanBias = PanBias;
	NumRenderPasses++;
	if (NumRenderPasses >= MaxRenderPasses)
		RenderPassesExec();
}

// Translucent blue over the selected surface's polygons, untextured and
// without programs, from the engine's own points.
void UOpenGLRenderDevice::DrawSelectionOutline(FSurfaceGeometry& Geometry)
{
	RestoreProgramsAndUnits();
	BindNoTexture(0);
	SetBlendState(PF_Highlighted | PF_Occlude);
	glColor4f(0.0f, 0.0f, 0.5f, 0.5f);
	ForgetColor();
	for (const FSurfacePoly* Poly = Geometry.FirstPoly; Poly; Poly = Poly->Next)
	{
		glBegin(GL_TRIANGLE_FAN);
		for (INT p = 0; p < Poly->PointCount; p++)
			glVertex3fv(&Poly->Points[p]->Point.X);
		glEnd();
	}
}
