/*=============================================================================
	BlendState.cpp: the blend-state word mapped onto GL blending, alpha
	test, colour mask and depth mask. The word and the GL state it stands
	for change together here and nowhere else; only the bits that differ
	from the recorded word are sent.
=============================================================================*/

#include "OpenGLRenderDevice.h"

void UOpenGLRenderDevice::ApplyBlendState(DWORD State)
{
	const DWORD Prev = CurrentBlendState;
	const DWORD Diff = Prev ^ State;
	const DWORD BlendBits = SmoothMaskBits | 0x10000044;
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
			if (State & 0x4)
				glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
			else if (State & 0x40)
				glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
			else if (State & 0x10000000)
				glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			else if (State & 0x2)
				glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		}
	}
	if (Diff & 0x2)
	{
		if (State & 0x2)
			glEnable(GL_ALPHA_TEST);
		else
			glDisable(GL_ALPHA_TEST);
	}
	if (Diff & 0x1)
	{
		const GLboolean c = (State & 0x1) ? GL_FALSE : GL_TRUE;
		glColorMask(c, c, c, c);
	}
	if (Diff & 0x80000000)
		glDepthMask((State & 0x80000000) ? GL_TRUE : GL_FALSE);
}
