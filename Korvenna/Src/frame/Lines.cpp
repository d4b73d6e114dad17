/*=============================================================================
	Lines.cpp: editor and debug lines and points, drawn at once, untextured
	(the white no-texture), opaque through the premultiplied blend (PF_Highlighted) with depth
	writes (PF_Occlude), in camera space so the scene's depth applies.
	Each one sends its colour, even the colour already current: Mesa draws
	a line whose colour came before its own glBegin otherwise than one whose
	colour is left from an earlier line, one level apart on some pixels.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cmath>

static inline UBOOL IsFlatView(const FSceneNode* Scene)
{
	const AActor* Actor = Scene->Viewport ? Scene->Viewport->Actor : nullptr;
	return Actor && (Actor->ViewMode == VIEWMODE_OrthoTop || Actor->ViewMode == VIEWMODE_OrthoFront || Actor->ViewMode == VIEWMODE_OrthoSide);
}

void UOpenGLRenderDevice::Draw2DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2)
{
	guard(UOpenGLRenderDevice::Draw2DLine);
	KV_CAPTURE(Draw2DLine(Scene, Color, LineMode, P1, P2));
	FlushBufferedPrimitives();
	RestoreBaseState();
	BindNoTexture(0);
	SetBlendState(PF_Occlude | PF_Highlighted);
	glColor3fv(&Color.X);
	ForgetColor();
	glBegin(GL_LINES);
	glVertex3f(PixelScaleX * P1.Z * (P1.X - Scene->CenterX), PixelScaleY * P1.Z * (P1.Y - Scene->CenterY), P1.Z);
	glVertex3f(PixelScaleX * P2.Z * (P2.X - Scene->CenterX), PixelScaleY * P2.Z * (P2.Y - Scene->CenterY), P2.Z);
	glEnd();
	unguard;
}

void UOpenGLRenderDevice::Draw3DLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2)
{
	guard(UOpenGLRenderDevice::Draw3DLine);
	KV_CAPTURE(Draw3DLine(Scene, Color, LineMode, P1, P2));
	FlushBufferedPrimitives();
	RestoreBaseState();
	P1 = Scene->ToCamera(P1);
	P2 = Scene->ToCamera(P2);

	if (IsFlatView(Scene))
	{
		const FLOAT S = 1.f / Scene->OrthoScale;
		const FLOAT X1 = P1.X * S + Scene->CenterX, Y1 = P1.Y * S + Scene->CenterY;
		const FLOAT X2 = P2.X * S + Scene->CenterX, Y2 = P2.Y * S + Scene->CenterY;
		if (std::fabs(X2 - X1) + std::fabs(Y2 - Y1) >= 0.2f)
			Draw2DLine(Scene, Color, LineMode, FVector(X1, Y1, 1.f), FVector(X2, Y2, 1.f));
		else if (Scene->Viewport->Actor->FlatViewZoom < 40000.f)
			// Too short to see as a line: a dot of 2 x 2 pixels.
			Draw2DPoint(Scene, Color, 0, X1 - 1.f, Y1 - 1.f, X1 + 1.f, Y1 + 1.f, 1.f);
		return;
	}

	BindNoTexture(0);
	SetBlendState(PF_Occlude | PF_Highlighted);
	glColor3fv(&Color.X);
	ForgetColor();
	glBegin(GL_LINES);
	glVertex3fv(&P1.X);
	glVertex3fv(&P2.X);
	glEnd();
	unguard;
}

void UOpenGLRenderDevice::Draw2DPoint(FSceneNode* Scene, FPlane Color, DWORD LineMode, FLOAT X1, FLOAT Y1, FLOAT X2, FLOAT Y2, FLOAT Z)
{
	guard(UOpenGLRenderDevice::Draw2DPoint);
	KV_CAPTURE(Draw2DPoint(Scene, Color, LineMode, X1, Y1, X2, Y2, Z));
	FlushBufferedPrimitives();
	RestoreBaseState();
	SetBlendState(PF_Occlude | PF_Highlighted);
	BindNoTexture(0);
	glColor3fv(&Color.X);
	ForgetColor();
	const FLOAT A = PixelScaleX * Z * (X1 - Scene->CenterX);
	const FLOAT B = PixelScaleY * Z * (Y1 - Scene->CenterY);
	const FLOAT C = PixelScaleX * Z * (X2 - Scene->CenterX);
	const FLOAT D = PixelScaleY * Z * (Y2 - Scene->CenterY);
	glBegin(GL_TRIANGLE_FAN);
	glVertex3f(A, B, Z);
	glVertex3f(C, B, Z);
	glVertex3f(C, D, Z);
	glVertex3f(A, D, Z);
	glEnd();
	unguard;
}
