/*=============================================================================
	Programs.cpp: the ARB vertex and fragment program objects: names,
	loading with the driver's error report, initialisation and shutdown.
	Program objects belong to the device's context.
=============================================================================*/

#include "OpenGLRenderDevice.h"


/*-----------------------------------------------------------------------------
	Names.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::AllocateVertexPrograms()
{
	guard(UOpenGLRenderDevice::AllocateVertexPrograms);
	if (!VertexProgramsAllocated)
	{
		// The four pass programs are one block; the rest one by one.
		glGenProgramsARB(4, &VertexProgramNames[VP_Single]);
		for (INT i = VP_DetailAlpha; i < KV_NUM_VERTEX_PROGRAMS; i++)
			glGenProgramsARB(1, &VertexProgramNames[i]);
		VertexProgramsAllocated = 1;
	}
	unguard;
}

void UOpenGLRenderDevice::FreeVertexPrograms()
{
	guard(UOpenGLRenderDevice::FreeVertexPrograms);
	if (VertexProgramsAllocated)
	{
		glDeleteProgramsARB(4, &VertexProgramNames[VP_Single]);
		for (INT i = VP_DetailAlpha; i < KV_NUM_VERTEX_PROGRAMS; i++)
			glDeleteProgramsARB(1, &VertexProgramNames[i]);
		VertexProgramsAllocated = 0;
	}
	unguard;
}

void UOpenGLRenderDevice::AllocateFragmentPrograms()
{
	guard(UOpenGLRenderDevice::AllocateFragmentPrograms);
	if (!FragmentProgramsAllocated)
	{
		for (INT i = 0; i < KV_NUM_FRAGMENT_PROGRAMS; i++)
			glGenProgramsARB(1, &FragmentProgramNames[i]);
		FragmentProgramsAllocated = 1;
	}
	unguard;
}

void UOpenGLRenderDevice::FreeFragmentPrograms()
{
	guard(UOpenGLRenderDevice::FreeFragmentPrograms);
	if (FragmentProgramsAllocated)
	{
		for (INT i = 0; i < KV_NUM_FRAGMENT_PROGRAMS; i++)
			glDeleteProgramsARB(1, &FragmentProgramNames[i]);
		FragmentProgramsAllocated = 0;
	}
	unguard;
}

/*-----------------------------------------------------------------------------
	Loading.
-----------------------------------------------------------------------------*/

// Loads one text into Name; true when the driver accepted it. The program
// stays bound.
UBOOL UOpenGLRenderDevice::LoadProgram(GLenum Target, GLuint Name, const FProgramText& Program)
{
	const UBOOL IsVertex = Target == GL_VERTEX_PROGRAM_ARB;
	DEBUGLINE((IsVertex ? TEXT("Loading vertex program \"") : TEXT("Loading fragment program \""))
		<< Program.Description << TEXT("\""));

	glBindProgramARB(Target, Name);
	glProgramStringARB(Target, GL_PROGRAM_FORMAT_ASCII_ARB, Program.Length, Program.Text);

	GLint Position = -1;
	glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &Position);

	if ((DebugBits & DEBUGBITS_Trace) && Position != -1)
	{
		DEBUGLINE((IsVertex ? TEXT("Vertex program error at offset ") : TEXT("Fragment program error at offset "))
			<< Position);
		// A position outside the text shows nothing rather than reading past it.
		const INT From = (Position >= 0 && Position <= Program.Length) ? Position : Program.Length;
		// The text brings its own final line feed.
		DEBUGTEXT((IsVertex ? TEXT("Vertex program text from error offset:") : TEXT("Fragment program text from error offset:"))
			<< TEXT("\n") << appFromAnsi(Program.Text + From) << FDebugStream::Flush);
	}
	return Position == -1;
}

UBOOL UOpenGLRenderDevice::LoadVertexProgram(GLuint Name, const FProgramText& Program)
{
	guard(UOpenGLRenderDevice::LoadVertexProgram);
	return LoadProgram(GL_VERTEX_PROGRAM_ARB, Name, Program);
	unguard;
}

UBOOL UOpenGLRenderDevice::LoadFragmentProgram(GLuint Name, const FProgramText& Program)
{
	guard(UOpenGLRenderDevice::LoadFragmentProgram);
	return LoadProgram(GL_FRAGMENT_PROGRAM_ARB, Name, Program);
	unguard;
}

UBOOL UOpenGLRenderDevice::LoadVertexPrograms()
{
	guard(UOpenGLRenderDevice::LoadVertexPrograms);

	// Every program whose condition holds is attempted, so the log names
	// every failing one.
	auto Load = [this](INT Index) { return LoadVertexProgram(VertexProgramNames[Index], VertexProgramTexts[Index]); };
	UBOOL Ok = Load(VP_Single);
	if (TMUnits >= 2) Ok &= Load(VP_Dual);
	if (TMUnits >= 3) Ok &= Load(VP_Triple);
	if (TMUnits >= 4) Ok &= Load(VP_Quad);
	if (UseDetailAlpha) Ok &= Load(VP_DetailAlpha);
	if (EffectiveSinglePassDetail) Ok &= Load(VP_DualDetail);
	if (EffectiveUseFragmentProgram)
	{
		Ok &= Load(VP_SingleWithPos);
		Ok &= Load(VP_TripleWithPos);
	}
	Ok &= Load(VP_Default);

	glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
	BoundVertexProgram = 0;
	return Ok;

	unguard;
}

UBOOL UOpenGLRenderDevice::LoadFragmentPrograms()
{
	guard(UOpenGLRenderDevice::LoadFragmentPrograms);

	UBOOL Ok = 1;
	for (INT i = 0; i < KV_NUM_FRAGMENT_PROGRAMS; i++)
		Ok &= LoadFragmentProgram(FragmentProgramNames[i], FragmentProgramTexts[i]);

	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
	BoundFragmentProgram = 0;
	return Ok;

	unguard;
}

/*-----------------------------------------------------------------------------
	Initialisation and shutdown.
-----------------------------------------------------------------------------*/

// A failure switches the option off for this frame and its applied copy
// too, so the next Lock sees the configured value as a change and retries.
void UOpenGLRenderDevice::InitVertexPrograms()
{
	guard(UOpenGLRenderDevice::InitVertexPrograms);
	AllocateVertexPrograms();
	if (!LoadVertexPrograms())
	{
		FreeVertexPrograms();
		EffectiveUseVertexProgram = 0;
		AppliedSettings.EffectiveUseVertexProgram = 0;
		DEBUGLINE(TEXT("Vertex program initialization failed"));
	}
	unguard;
}

void UOpenGLRenderDevice::InitFragmentPrograms()
{
	guard(UOpenGLRenderDevice::InitFragmentPrograms);
	AllocateFragmentPrograms();
	if (!LoadFragmentPrograms())
	{
		FreeFragmentPrograms();
		EffectiveUseFragmentProgram = 0;
		AppliedSettings.EffectiveUseFragmentProgram = 0;
		DEBUGLINE(TEXT("Fragment program initialization failed"));
	}
	unguard;
}

void UOpenGLRenderDevice::ShutdownVertexPrograms()
{
	guard(UOpenGLRenderDevice::ShutdownVertexPrograms);
	FreeVertexPrograms();
	DisableProgram(GL_VERTEX_PROGRAM_ARB, VertexProgramEnabled);
	BoundVertexProgram = 0;
	unguard;
}

void UOpenGLRenderDevice::ShutdownFragmentPrograms()
{
	guard(UOpenGLRenderDevice::ShutdownFragmentPrograms);
	FreeFragmentPrograms();
	DisableFragmentProgram();
	BoundFragmentProgram = 0;
	unguard;
}
