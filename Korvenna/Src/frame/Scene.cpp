/*=============================================================================
	Scene.cpp: scene setup, the projections and the optional vertex arrays.

	Camera space: x right, y down, z forward; the fixed model-view scale
	(1, -1, -1) maps it onto OpenGL's eye space, so the projections below
	are written for camera space.
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::SetSceneNode(FSceneNode* Scene)
{
	guard(UOpenGLRenderDevice::SetSceneNode);
	KV_CAPTURE(SetSceneNode(Scene));

	FlushBufferedPrimitives();
	// It loads its own projection below.
	RestoreBaseStateNoProjection();

	// A view of width 0 gives infinite values; the engine never asks for one.
	Aspect = (1.0f / Scene->ViewWidthF) * Scene->ViewHeightF;
	TanHalfFov = (FLOAT)appTan(Viewport->Actor->FieldOfView * 3.1415927f / 360.0f);
	PixelScaleX = 2.0f * TanHalfFov / Scene->ViewWidthF;
	PixelScaleY = PixelScaleX;

	// OpenGL counts y upwards from the bottom of the window.
	glViewport(Scene->ViewLeft, Viewport->SizeY - Scene->ViewTop - Scene->ViewHeight, Scene->ViewWidth, Scene->ViewHeight);

	ZRangeHackActive = ZRangeHack ? 1 : 0;

	const INT ViewMode = Scene->Viewport->Actor->ViewMode;
	if (ViewMode == VIEWMODE_OrthoTop || ViewMode == VIEWMODE_OrthoFront || ViewMode == VIEWMODE_OrthoSide)
	{
		ZRangeHackActive = 0;
		LoadOrthographic();
	}
	else
		LoadPerspective(0);

	if (HitBuffer)
	{
		// Four planes through the camera origin around the hit rectangle;
		// OpenGL keeps the side where the plane equation is non-negative.
		const UViewport::FHitRect& R = Viewport->HitRect;
		const FLOAT T0 = (R.Left - Scene->CenterX) * Scene->InvProjDistance;
		const FLOAT T1 = (R.Left + R.Width - Scene->CenterX) * Scene->InvProjDistance;
		const FLOAT T2 = (R.Top - Scene->CenterY) * Scene->InvProjDistance;
		const FLOAT T3 = (R.Top + R.Height - Scene->CenterY) * Scene->InvProjDistance;
		const FVector Normals[4] =
		{
			FVector(1.0f, 0.0f, -T0).SafeNormal(),
			FVector(-1.0f, 0.0f, T1).SafeNormal(),
			FVector(0.0f, 1.0f, -T2).SafeNormal(),
			FVector(0.0f, -1.0f, T3).SafeNormal(),
		};
		for (INT i = 0; i < 4; i++)
		{
			const GLdouble Equation[4] = { Normals[i].X, Normals[i].Y, Normals[i].Z, 0.0 };
			glClipPlane(GL_CLIP_PLANE0 + i, Equation);
			glEnable(GL_CLIP_PLANE0 + i);
		}
	}

	unguard;
}

void UOpenGLRenderDevice::LoadPerspective(UBOOL ActorScale)
{
	ActorDepthProjection = ActorScale ? 1 : 0;
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	const FLOAT Near = (ActorScale || ZRangeHackActive) ? 4.0f : 0.5f;
	// Meshes under the Z-range hack are squeezed into 1/64 of the depth range.
	if (ActorScale)
		glScalef(1.0f, 1.0f, 0.015625f);
	const FLOAT X = Near * TanHalfFov;
	const FLOAT Y = Near * Aspect * TanHalfFov;
	glFrustum(-X, X, -Y, Y, Near, 32768.0);
}

// The cross-section of the perspective frustum at its near plane 0.5.
void UOpenGLRenderDevice::LoadOrthographic()
{
	ActorDepthProjection = 0;
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// The cross-section of the perspective frustum at depth 1, where the flat
	// views place their lines and points (pixel positions at depth 1.0), so
	// each lands on its own pixels.
	const FLOAT X = TanHalfFov;
	const FLOAT Y = Aspect * TanHalfFov;
	glOrtho(-X, X, -Y, Y, 0.5, 32768.0);
}

void UOpenGLRenderDevice::SetOptionalArrays(BYTE Wanted)
{
	const BYTE Changed = EnabledArrays ^ Wanted;
	if (Changed & ARRAY_Normals)
	{
		if (Wanted & ARRAY_Normals)
		{
			glEnable(GL_PN_TRIANGLES_ATI);
			glEnableClientState(GL_NORMAL_ARRAY);
		}
		else
		{
			glDisable(GL_PN_TRIANGLES_ATI);
			glDisableClientState(GL_NORMAL_ARRAY);
		}
	}
	if (Changed & ARRAY_Secondary)
	{
		// The colour array is read interleaved with the secondary colour.
		if (Wanted & ARRAY_Secondary)
		{
			glEnable(GL_COLOR_SUM_EXT);
			glEnableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
			glColorPointer(4, GL_UNSIGNED_BYTE, 8, ColorArray);
		}
		else
		{
			glDisable(GL_COLOR_SUM_EXT);
			glDisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
			glColorPointer(4, GL_UNSIGNED_BYTE, 4, ColorArray);
		}
	}
	if (Changed & ARRAY_Color)
	{
		if (Wanted & ARRAY_Color)
		{
			glEnableClientState(GL_COLOR_ARRAY);
			ForgetColor();
		}
		else
			glDisableClientState(GL_COLOR_ARRAY);
	}
	EnabledArrays = Wanted;
}
