/*=============================================================================
	Detail.cpp: detail textures, the separate detail passes (which polygons
	take part: NearMasks.cpp): without programs
	(faded by the alpha ramp, or by vertex colours with optional clipping at
	the fade distance and finer extra layers), with the vertex program and
	with the fragment programs. Each pass multiplies the detail texture onto
	the finished surface with the doubling blend, so that DetailGrey (a grey
	of 0.5) leaves the surface as it was.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "OpenGLSimd.h"

#include <cmath>

// Each further layer repeats the texture this much more often, within this
// fraction of the previous layer's distance.
static const FLOAT DetailLayerScale = 4.223f;
static const FLOAT DetailLayerDistance = 0.23679848f;
// Smallest depth difference along an edge used to place a clip vertex.
static const FLOAT DetailClipEpsilon = 0.001f;
// Polygons with this many points or more are never clipped (the index list
// holds two entries a point for smaller ones) and are drawn whole.
static const INT DetailMaskPoints = 32;

// Clipping writes created vertices up to the capacity into the positions,
// unit 0's coordinates and the colours, from each array's 64-byte boundary.
static_assert((sizeof(((UOpenGLRenderDevice*)0)->VertexArrayStorage) - 63) / 12 >= UOpenGLRenderDevice::KV_DETAIL_VERTEX_CAPACITY,
	"vertex array too small for clip vertices");
static_assert((sizeof(((UOpenGLRenderDevice*)0)->TexCoordArrayStorage[0]) - 63) / 8 >= UOpenGLRenderDevice::KV_DETAIL_VERTEX_CAPACITY,
	"texture coordinate array too small for clip vertices");
static_assert((sizeof(((UOpenGLRenderDevice*)0)->ColorArrayStorage) - 63) / 4 >= UOpenGLRenderDevice::KV_DETAIL_VERTEX_CAPACITY,
	"colour array too small for clip vertices");

/*-----------------------------------------------------------------------------
	Without programs.
-----------------------------------------------------------------------------*/

// The fade of the vertex-colour mode: 255 at the viewer, 0 at distance D.
static inline DWORD DetailVertexAlpha(FLOAT Z, FLOAT D, FLOAT R)
{
	if (!(Z > 0.f))
		Z = 0.f;
	else if (Z > D)
		Z = D;
	const long A = lrintf((1.f - Z * R) * 255.f);
	return A < 0 ? 0 : A > 255 ? 255 : (DWORD)A;
}

void UOpenGLRenderDevice::DrawDetailTexture(FTextureInfo& Detail, INT StartVertex, UBOOL Clip)
{
	SetBlendState(PF_Modulated);

	// The alpha ramp fades unclipped detail per pixel; with clipping the
	// fade is carried by the vertex colours.
	const UBOOL AlphaMode = !Clip && UseDetailAlpha;
	EnableTexCoordArray0();

	INT DetailUnit;
	if (AlphaMode)
	{
		SetUpDetailRampUnits(Detail, 1);
		DisablePassUnitsFrom(2, 1);
		DetailUnit = 1;
	}
	else
	{
		SelectTexUnit0();
		if (TexUnitModes[0] != TEXENV_Interpolate)
			SetTexEnv(0, TEXENV_Interpolate);
		BindTexture(0, Detail, PF_Modulated);
		glEnableClientState(GL_COLOR_ARRAY);
		ForgetColor();
		if (Clip)
			glEnable(GL_POLYGON_OFFSET_FILL);
		DisablePassUnitsFrom(1, 1);
		DetailUnit = 0;
	}
	SelectClientUnit0();

	const FBoundTexUnit& Unit = BoundTextures[DetailUnit];
	const FLOAT PanU = Unit.UPan, PanV = Unit.VPan;
	const FLOAT* Pos = VertexArray;
	const FLOAT* Map = MapCoordArray;
	DWORD* Colors = (DWORD*)ColorArray;
	FLOAT D = DetailDistance, R = DetailDistanceReciprocal, Scale = 1.f;
	const INT Layers = DetailMax > 1 ? DetailMax : 1;
	for (INT Layer = 0; Layer < Layers; Layer++)
	{
		if (Layer > 0)
		{
			D = D * DetailLayerDistance;
			R = R * DetailLayerScale;
			Scale = Scale * DetailLayerScale;
			(this->*NearMaskSlot)(D);
		}
		const FLOAT MultU = Unit.UMult * Scale, MultV = Unit.VMult * Scale;
		INT Next = StartVertex;
		for (INT j = 0; j < NumSurfacePolys; j++)
		{
			if (!DetailPolyWanted(j))
				continue;
			const INT First = SurfacePolyStart[j], Count = SurfacePolyCount[j];
			const DWORD Mask = SurfacePolyNearMask[j];
			if (AlphaMode)
			{
				// Drawn whole: the ramp fades what lies beyond D.
				FLOAT* Fade = TexCoordArray[0];
				FLOAT* Tex = TexCoordArray[1];
				for (INT i = First; i < First + Count; i++)
				{
					Fade[i * 2 + 0] = Pos[i * 3 + 2] * R;
					Fade[i * 2 + 1] = 0.5f;
					Tex[i * 2 + 0] = (Map[i * 2 + 0] - PanU) * MultU;
					Tex[i * 2 + 1] = (Map[i * 2 + 1] - PanV) * MultV;
				}
				glDrawArrays(GL_TRIANGLE_FAN, First, Count);
				continue;
			}
			if (Clip && Count < DetailMaskPoints && Mask != (1u << Count) - 1
				&& DrawClippedDetailPolygon(j, Mask, D, R, MultU, MultV, Next))
				continue;
			FLOAT* Tex = TexCoordArray[0];
			for (INT i = First; i < First + Count; i++)
			{
				Tex[i * 2 + 0] = (Map[i * 2 + 0] - PanU) * MultU;
				Tex[i * 2 + 1] = (Map[i * 2 + 1] - PanV) * MultV;
				Colors[i] = DetailGreyPacked | (DetailVertexAlpha(Pos[i * 3 + 2], D, R) << 24);
			}
			glDrawArrays(GL_TRIANGLE_FAN, First, Count);
		}
	}

	SelectTexUnit0();
	if (!AlphaMode)
	{
		if (TexUnitModes[0] != PF_Modulated)
			SetTexEnv(0, PF_Modulated);
		glDisableClientState(GL_COLOR_ARRAY);
		if (Clip)
			glDisable(GL_POLYGON_OFFSET_FILL);
	}
}

// The near part of one polygon as a fan of its near points and the points
// created where its edges cross depth D, which fade to nothing there.
UBOOL UOpenGLRenderDevice::DrawClippedDetailPolygon(INT Poly, DWORD Mask, FLOAT D, FLOAT R, FLOAT MultU, FLOAT MultV, INT& Next)
{
	const INT First = SurfacePolyStart[Poly], Count = SurfacePolyCount[Poly];
	auto IsNear = [&](INT k) { return (Mask >> (Count - 1 - k)) & 1u; };

	// One created vertex per crossing; a polygon whose crossings would not
	// fit behind the surface's vertices is drawn unclipped instead.
	INT Crossings = 0;
	for (INT k = 0; k < Count; k++)
		Crossings += IsNear(k) != IsNear(k == 0 ? Count - 1 : k - 1);
	if (Next + Crossings > KV_DETAIL_VERTEX_CAPACITY)
		return 0;

	const FBoundTexUnit& Unit = BoundTextures[0];
	const FLOAT PanU = Unit.UPan, PanV = Unit.VPan;
	FLOAT* Pos = VertexArray;
	const FLOAT* Map = MapCoordArray;
	FLOAT* Tex = TexCoordArray[0];
	DWORD* Colors = (DWORD*)ColorArray;

	// Creates the vertex at depth D on the edge from A (near) towards B.
	auto Cut = [&](INT A, INT B)
	{
		const FLOAT ZA = Pos[A * 3 + 2];
		const FLOAT DZ = Pos[B * 3 + 2] - ZA;
		const FLOAT T = DZ > DetailClipEpsilon ? (D - ZA) / DZ : 1.f;
		const INT N = Next++;
		Pos[N * 3 + 0] = Pos[A * 3 + 0] + T * (Pos[B * 3 + 0] - Pos[A * 3 + 0]);
		Pos[N * 3 + 1] = Pos[A * 3 + 1] + T * (Pos[B * 3 + 1] - Pos[A * 3 + 1]);
		Pos[N * 3 + 2] = D;
		const FLOAT U = Map[A * 2 + 0] + T * (Map[B * 2 + 0] - Map[A * 2 + 0]);
		const FLOAT V = Map[A * 2 + 1] + T * (Map[B * 2 + 1] - Map[A * 2 + 1]);
		Tex[N * 2 + 0] = (U - PanU) * MultU;
		Tex[N * 2 + 1] = (V - PanV) * MultV;
		Colors[N] = DetailGreyPacked;
		return (GLuint)N;
	};

	// Each point adds itself and at most one created point.
	GLuint Indices[2 * DetailMaskPoints];
	INT Used = 0;
	for (INT k = 0; k < Count; k++)
	{
		const INT C = First + k, P = First + (k == 0 ? Count - 1 : k - 1);
		const UBOOL CNear = IsNear(k), PNear = IsNear(k == 0 ? Count - 1 : k - 1);
		if (CNear && !PNear)
			Indices[Used++] = Cut(C, P);
		if (CNear)
		{
			Tex[C * 2 + 0] = (Map[C * 2 + 0] - PanU) * MultU;
			Tex[C * 2 + 1] = (Map[C * 2 + 1] - PanV) * MultV;
			Colors[C] = DetailGreyPacked | (DetailVertexAlpha(Pos[C * 3 + 2], D, R) << 24);
			Indices[Used++] = (GLuint)C;
		}
		else if (PNear)
			Indices[Used++] = Cut(P, C);
	}
	glDrawElements(GL_TRIANGLE_FAN, Used, GL_UNSIGNED_INT, Indices);
	return 1;
}

/*-----------------------------------------------------------------------------
	With programs.
-----------------------------------------------------------------------------*/

// The wanted polygons of the surface, each with glDrawArrays.
void UOpenGLRenderDevice::DrawDetailPolys()
{
	for (INT j = 0; j < NumSurfacePolys; j++)
		if (DetailPolyWanted(j))
			glDrawArrays(GL_TRIANGLE_FAN, SurfacePolyStart[j], SurfacePolyCount[j]);
}

// Unit 0 gives the fade from the alpha ramp, unit 1 mixes the detail texture
// into the grey by it; unit 1 with its coordinate array where ClientArray.
void UOpenGLRenderDevice::SetUpDetailRampUnits(FTextureInfo& Detail, UBOOL ClientArray)
{
	glColor3fv(DetailGrey);
	ForgetColor();
	SelectTexUnit0();
	BindAlphaTexture(0);
	ActivatePassUnit(1, ClientArray);
	if (TexUnitModes[1] != TEXENV_Interpolate)
		SetTexEnv(1, TEXENV_Interpolate);
	BindTexture(1, Detail, PF_Modulated);
}

// The same units with the vertex program making both units' coordinates.
void UOpenGLRenderDevice::SetUpProgrammedDetailUnits(FTextureInfo& Detail)
{
	SetUpDetailRampUnits(Detail, 0);
	SetPassTexInfo(1, 9);
}

// The first layer of the alpha-ramp pass, its coordinates made on the card.
void UOpenGLRenderDevice::DrawDetailTexture_VP(FTextureInfo& Detail)
{
	SetBlendState(PF_Modulated);
	BindSurfaceVertexProgram(VertexProgramNames[VP_DetailAlpha]);
	SetUpProgrammedDetailUnits(Detail);
	EndProgramUnits(2);
	DrawDetailPolys();
	SelectTexUnit0();
}

// The fade, and with DetailMax 2 or more the finer second layer, per pixel.
void UOpenGLRenderDevice::DrawDetailTexture_FP(FTextureInfo& Detail)
{
	SetBlendState(PF_Modulated);
	BindSurfaceVertexProgram(VertexProgramNames[VP_SingleWithPos]);
	BindSurfaceFragmentProgram(FragmentProgramNames[DetailMax >= 2 ? FP_DetailTwoLayer : FP_Detail]);
	glColor3fv(DetailGrey);
	ForgetColor();
	SelectTexUnit0();
	BindTexture(0, Detail, PF_Modulated);
	SetPassTexInfo(0, 8);
	EndProgramUnits(1);
	DrawDetailPolys();
	SelectTexUnit0();
}
