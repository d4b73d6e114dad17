/*=============================================================================
	HitTesting.cpp: the editor's hit testing through OpenGL's selection mode
	and name stack (PushHit, PopHit, and the read-back at Unlock).

	A hit record on the name stack is its size in bytes followed by its
	contents as 32-bit words. A size that is not a multiple of 4 is carried
	whole: the last word is pushed with zero padding (nothing is read past
	the record) and only the record's own bytes are copied back, so the
	engine gets exactly the bytes it pushed and nothing beyond them.
=============================================================================*/

#include "OpenGLRenderDevice.h"

#include <string.h>

// A pending batch is drawn before the name stack changes, so every object
// is hit under the names in force when the engine drew it.
void UOpenGLRenderDevice::PushHit(const BYTE* Data, INT Count)
{
	guard(UOpenGLRenderDevice::PushHit);
	KV_CAPTURE(PushHit(Data, Count));
	if (HitBuffer)
		FlushBufferedPrimitives();

	INT Bytes = Count;
	if (Bytes < 0)
	{
		GLog->Logf(TEXT("OpenGL: hit record of negative size %i pushed as empty"), Count);
		Bytes = 0;
	}
	// The record takes its size name plus one name per word; what the name
	// stack cannot hold is cut off (whole words) or, with no room at all,
	// the record is dropped.
	const INT Room = HitNameStackMax - HitNamesPushed;
	if (Room < 1 || HitRecordCount >= KV_MAX_HIT_NAMES)
	{
		GLog->Logf(TEXT("OpenGL: hit record of %i bytes dropped, the name stack is full"), Count);
		HitRecordsDropped++;
		return;
	}
	if (((QWORD)Bytes + 3) / 4 > (QWORD)(Room - 1))
	{
		GLog->Logf(TEXT("OpenGL: hit record of %i bytes cut to %i bytes to fit the name stack"), Count, (Room - 1) * 4);
		Bytes = (Room - 1) * 4;
	}

	const INT Words = (Bytes + 3) / 4;
	glPushName((GLuint)Bytes);
	for (INT w = 0; w < Words; w++)
	{
		GLuint Word = 0;
		memcpy(&Word, Data + w * 4, Min(4, Bytes - w * 4));
		glPushName(Word);
	}
	HitRecordNames[HitRecordCount++] = 1 + Words;
	HitNamesPushed += 1 + Words;
	unguard;
}

// Removes the names the matching PushHit pushed.
void UOpenGLRenderDevice::PopHit(INT Count, UBOOL bForce)
{
	guard(UOpenGLRenderDevice::PopHit);
	KV_CAPTURE(PopHit(Count, bForce));
	if (HitBuffer)
		FlushBufferedPrimitives();
	if (HitRecordsDropped > 0)
	{
		HitRecordsDropped--;
		return;
	}
	if (HitRecordCount == 0)
	{
		GLog->Logf(TEXT("OpenGL: PopHit of %i bytes without a pushed hit record"), Count);
		return;
	}
	const INT Names = HitRecordNames[--HitRecordCount];
	HitNamesPushed -= Names;
	for (INT n = 0; n < Names; n++)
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
