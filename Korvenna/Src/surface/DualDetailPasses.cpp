/*=============================================================================
	DualDetailPasses.cpp: two pending layers and the detail texture drawn in
	one pass. Without a fragment program it takes four units: the alpha ramp
	on unit 0 fades the detail texture on unit 1 into DetailGrey, and the two
	layers multiply in on units 2 and 3, the first with the doubling combine
	so that the grey is neutral. With a fragment program the layers sit on
	units 0 and 1 and the detail texture on unit 2.
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::RenderPassesExec_DualTextureAndDetailTexture(FTextureInfo& Detail)
{
	guard(UOpenGLRenderDevice::RenderPassesExec_DualTextureAndDetailTexture);
	(this->*DualPassSetupSlot)(Detail);
	DrawSurfacePolys();
	SelectTexUnit0();
	NumRenderPasses = 0;
	unguard;
}

void UOpenGLRenderDevice::WriteDetailDepthCoords()
{
	const FLOAT* Pos = VertexArray;
	FLOAT* Fade = TexCoordArray[0];
	for (INT i = 0; i < NumSurfaceVerts; i++)
	{
		Fade[i * 2 + 0] = Pos[i * 3 + 2] * DetailDistanceReciprocal;
		Fade[i * 2 + 1] = 0.5f;
	}
}

// Blend, the two layers on units 2 and 3, the ramp on unit 0 and the detail
// texture on unit 1, each with its texture-coordinate array.
void UOpenGLRenderDevice::DualDetailUnitsSetup(FTextureInfo& Detail)
{
	DisableFragmentProgram();
	SetPassBlend();
	RenderPasses[0].PassFlags |= PF_RenderFog | PF_Modulated;
	for (INT k = 2; k < 4; k++)
	{
		RenderPass& Pass = RenderPasses[k - 2];
		ActivatePassUnit(k, 1);
		SetPassUnitMode(k, Pass.PassFlags);
		BindPassTexture(k, *Pass.Info, Pass.PassFlags, Pass.PanBias);
	}
	EnableTexCoordArray0();
	SetUpDetailRampUnits(Detail, 1);
	DisablePassUnitsFrom(4, 1);
	SelectClientUnit0();
}

void UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture(FTextureInfo& Detail)
{
	DualDetailUnitsSetup(Detail);
	WriteDetailDepthCoords();
	for (INT k = 1; k < 4; k++)
		WritePassTexCoords(k);
}

void UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture_SSE(FTextureInfo& Detail)
{
	DualDetailUnitsSetup(Detail);
	WriteDetailDepthCoords();
	for (INT k = 1; k < 4; k++)
		WritePassTexCoords_SSE(k);
}

void UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture_VP(FTextureInfo& Detail)
{
	DisableFragmentProgram();
	SetPassBlend();
	RenderPasses[0].PassFlags |= PF_RenderFog | PF_Modulated;
	BindSurfaceVertexProgram(VertexProgramNames[VP_DualDetail]);
	for (INT k = 2; k < 4; k++)
	{
		RenderPass& Pass = RenderPasses[k - 2];
		ActivatePassUnit(k, 0);
		SetPassUnitMode(k, Pass.PassFlags);
		BindPassTexture(k, *Pass.Info, Pass.PassFlags, Pass.PanBias);
		SetPassTexInfo(k, 8 + k);
	}
	SetUpProgrammedDetailUnits(Detail);
	EndProgramUnits(4);
}

// The fragment program fades the detail texture and doubles the layers
// unless OneXBlending, read from the colour's alpha.
void UOpenGLRenderDevice::RenderPassesSetup_DualTextureAndDetailTexture_FP(FTextureInfo& Detail)
{
	BindSurfaceVertexProgram(VertexProgramNames[VP_TripleWithPos]);
	BindSurfaceFragmentProgram(FragmentProgramNames[DetailMax >= 2 ? FP_DualDetailTwoLayer : FP_DualDetail]);
	SetPassBlend();
	for (INT k = 0; k < 2; k++)
	{
		RenderPass& Pass = RenderPasses[k];
		if (k > 0)
			ActivatePassUnit(k, 0);
		BindPassTexture(k, *Pass.Info, Pass.PassFlags, Pass.PanBias);
		SetPassTexInfo(k, 8 + k);
	}
	DetailGrey[3] = OneXBlending ? 0.f : 1.f;
	glColor4fv(DetailGrey);
	ForgetColor();
	ActivatePassUnit(2, 0);
	BindTexture(2, Detail, PF_Modulated);
	SetPassTexInfo(2, 10);
	EndProgramUnits(3);
}
