/*=============================================================================
	Stats.cpp: the statistics line and the editor's hit testing through
	OpenGL's selection mode and name stack.

	A hit record on the name stack is its size in bytes followed by its
	contents as 32-bit words. A size that is not a multiple of 4 is carried
	whole: the last word is pushed with zero padding (nothing is read past
	the record) and only the record's own bytes are copied back, so the
	engine gets exactly the bytes it pushed and nothing beyond them.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <string.h>

void UOpenGLRenderDevice::GetStats(TCHAR* Result)
{
	guard(UOpenGLRenderDevice::GetStats);
	const DOUBLE Ms = GSecondsPerCycle * 1000.0;
	appSprintf(Result, TEXT("OpenGL stats: Bind=%04.1f Image=%04.1f Complex=%04.1f Gouraud=%04.1f Tile=%04.1f"),
		(DOUBLE)BindCycles * Ms, (DOUBLE)ImageCycles * Ms, (DOUBLE)ComplexCycles * Ms,
		(DOUBLE)GouraudCycles * Ms, (DOUBLE)TileCycles * Ms);
	unguard;
}

void UOpenGLRenderDevice::PushHit(const BYTE* Data, INT Count)
{
	guard(UOpenGLRenderDevice::PushHit);
	KV_CAPTURE(PushHit(Data, Count));
	glPushName((GLuint)Count);
	for (INT Offset = 0; Offset < Count; Offset += 4)
	{
		GLuint Word = 0;
		memcpy(&Word, Data + Offset, Min(4, Count - Offset));
		glPushName(Word);
	}
	unguard;
}

void UOpenGLRenderDevice::PopHit(INT Count, UBOOL bForce)
{
	guard(UOpenGLRenderDevice::PopHit);
	KV_CAPTURE(PopHit(Count, bForce));
	glPopName();
	for (INT Offset = 0; Offset < Count; Offset += 4)
		glPopName();
	unguard;
}

// After glRenderMode(GL_RENDER): the records of the nearest hit (a later
// one wins at equal depth) go to the engine's buffer, in stack order.
void UOpenGLRenderDevice::ReadBackHits()
{
	guard(UOpenGLRenderDevice::ReadBackHits);

	const GLint NumHits = glRenderMode(GL_RENDER);
	// A negative count (buffer overflow) reports no hit.
	DWORD Best = 0xFFFFFFFF;
	const GLuint* Record = SelectBuffer.Num() ? &SelectBuffer(0) : nullptr;
	const GLuint* BufferEnd = Record + SelectBuffer.Num();
	for (GLint Hit = 0; Hit < NumHits && Record + 3 <= BufferEnd; Hit++)
	{
		const DWORD NameCount = Record[0];
		const DWORD MinZ = Record[1];
		const GLuint* Names = Record + 3;
		if (MinZ <= Best)
		{
			Best = MinZ;
			*HitBufferSize = 0;
			DWORD CurName = 0;
			while (CurName < NameCount)
			{
				const DWORD Size = Names[CurName++];
				for (DWORD Offset = 0; Offset < Size; Offset += 4)
				{
					// A size that claims more words than the record holds is
					// malformed: stop at the record's end and report it below.
					if (CurName >= NameCount)
					{
						CurName = NameCount + 1;
						break;
					}
					memcpy(HitBuffer + *HitBufferSize + Offset, &Names[CurName++], Min<DWORD>(4, Size - Offset));
				}
				if (CurName > NameCount)
					break;
				*HitBufferSize += (INT)Size;
			}
			if (CurName != NameCount)
				appFailAssert("CurName == NameCount", "OpenGL", __LINE__);
		}
		Record += 3 + NameCount;
	}

	for (INT i = 0; i < 4; i++)
		glDisable(GL_CLIP_PLANE0 + i);

	unguard;
}
