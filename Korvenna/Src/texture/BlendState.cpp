/*=============================================================================
	BlendState.cpp: the blend-state word mapped onto GL blending, alpha
	test, colour mask and depth mask. The word and the GL state it stands
	for change together here and nowhere else; only the bits that differ
	from the recorded word are sent. The blend factors and the current
	colour have records of their own, so a call that would set them to what
	they already are is not sent.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <cstring>

void UOpenGLRenderDevice::ApplyBlendState(DWORD State)
{
	const DWORD Prev = CurrentBlendState;
	const DWORD Diff = Prev ^ State;
	const DWORD BlendBits = SmoothMaskBits | PF_Highlighted | PF_Translucent | PF_Modulated;
	CurrentBlendState = State;

	if (Diff & BlendBits)
	{
		if (!(State & BlendBits))
			glDisable(GL_BLEND);
		else
		{
			// Enable only when coming from a state without blending.
			if (!(Prev & BlendBits))
				glEnable(GL_BLEND);
			if (State & PF_Translucent)
				SetBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
			else if (State & PF_Modulated)
				SetBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
			else if (State & PF_Highlighted)
				SetBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			else if (State & PF_Masked)
				SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		}
	}
	if (Diff & PF_Masked)
	{
		if (State & PF_Masked)
			glEnable(GL_ALPHA_TEST);
		else
			glDisable(GL_ALPHA_TEST);
	}
	if (Diff & PF_Invisible)
	{
		const GLboolean c = (State & PF_Invisible) ? GL_FALSE : GL_TRUE;
		glColorMask(c, c, c, c);
	}
	if (Diff & PF_Occlude)
		glDepthMask((State & PF_Occlude) ? GL_TRUE : GL_FALSE);
}

void UOpenGLRenderDevice::SetBlendFunc(GLenum Src, GLenum Dst)
{
	const DWORD Func = (DWORD)Src << 16 | (DWORD)Dst;
	if (Func == CurrentBlendFunc)
		return;
	CurrentBlendFunc = Func;
	glBlendFunc(Src, Dst);
}

// The colour is known only while no colour array is enabled: a draw with
// one leaves the current colour undefined. Lines and points send their
// colour every time (Lines.cpp).
void UOpenGLRenderDevice::SetColor3f(FLOAT R, FLOAT G, FLOAT B)
{
	const FLOAT RGB[3] = { R, G, B };
	if (CurrentColorKnown && !(EnabledArrays & ARRAY_Color) && CurrentColor[0] == R && CurrentColor[1] == G && CurrentColor[2] == B && CurrentColor[3] == 1.f)
		return;
	glColor3f(R, G, B);
	std::memcpy(CurrentColor, RGB, sizeof(RGB));
	CurrentColor[3] = 1.f;
	CurrentColorKnown = !(EnabledArrays & ARRAY_Color);
}
