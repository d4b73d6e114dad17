/*=============================================================================
	ProgramsTest.cpp: the program texts, their loading by the driver with
	its error report, initialisation, the fallback and the reaction to
	settings switched between frames.
=============================================================================*/

#include "KorvennaFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// Checks the vertex and fragment program texts and how the device loads, retries and drops them.
// One table of expected values drives two tests: the first compares the built-in strings without a
// device, the second hands each one to the driver. The other tests start the device or lock a
// frame, then read the GL call trace, the debugger lines and the device's own fields. Options take
// effect at InitDevice or at the next LockFrame, so they are set before that call, and the trace
// runs only around the calls being counted.
typedef UOpenGLRenderDevice D;

// Length, line count and the 64-bit FNV-1a hash of each published text, so
// that any edit of a text fails, also one that keeps its length.
struct TextCase { int Index; bool Vertex; int Length; int Lines; uint64_t Hash; };

// Index is zero-based within the table that Vertex selects, while the comments below count from
// one: vertex index 8 is V9 and fragment index 3 is F4. A deliberate edit of a text needs a new
// hash here, and a new length and line count where those change.
const TextCase TextCases[] =
{
	{ 0, true, 456, 18, 0x0c4e1d958a4986fbull }, { 1, true, 633, 24, 0x48d68f619223bd7full },
	{ 2, true, 811, 30, 0x38d7d1dec9bacb6bull }, { 3, true, 989, 36, 0x15da21ab14ea9004ull },
	{ 4, true, 586, 23, 0x939a977ef2b2f913ull }, { 5, true, 942, 35, 0xfcedb7a9ba7ab604ull },
	{ 6, true, 508, 20, 0x4b7eaa2bcea6aac4ull }, { 7, true, 863, 32, 0x0c930de070fb2c78ull },
	{ 8, true, 122, 5, 0x64afa476fe8e60e8ull },
	{ 0, false, 315, 13, 0x9f5f29418605687eull }, { 1, false, 534, 21, 0x6dc349bcf5974ff6ull },
	{ 2, false, 505, 21, 0x7fa0dbad6e143b87ull }, { 3, false, 703, 28, 0xba159874b27c27a4ull },
};

// Each byte is mixed in by exclusive or before the multiplication; the other order gives different
// hashes for the whole table. The product wraps modulo 2^64, which unsigned arithmetic guarantees.
// The cast keeps a byte above 127 from being sign-extended into the upper bits of H.
uint64_t Fnv1a(const char* Text, int Length)
{
	uint64_t H = 0xcbf29ce484222325ull;
	for (int i = 0; i < Length; i++)
		H = (H ^ (unsigned char)Text[i]) * 0x100000001b3ull;
	return H;
}

// Returns a reference to the device's static entry, not a copy. Index is not checked here, so a
// new row must stay inside the table that its Vertex flag selects.
const D::FProgramText& TextOf(const TextCase& C)
{
	return C.Vertex ? D::VertexProgramTexts[C.Index] : D::FragmentProgramTexts[C.Index];
}

// Uses no fixture, since the texts are static data and can be compared without a window or driver.
TEST(ProgramTextsTest, EachTextHasItsLengthAndPlainLineEnds)
{
	for (const TextCase& C : TextCases)
	{
		const D::FProgramText& P = TextOf(C);
		SCOPED_TRACE(appToAnsi(P.Description));
		EXPECT_EQ(P.Length, C.Length);
		// Agreement with strlen shows that the stored length leaves out the terminator and that no
		// zero byte sits inside the text.
		EXPECT_EQ((int)std::strlen(P.Text), C.Length);
		EXPECT_EQ(std::count(P.Text, P.Text + P.Length, '\n'), C.Lines);
		EXPECT_EQ(P.Text[P.Length - 1], '\n');
		// The hash would also catch a carriage return or a trailing space, but these two checks
		// name the cause when an editor or a checkout changes the line ends.
		EXPECT_EQ(std::strchr(P.Text, '\r'), nullptr);
		EXPECT_EQ(std::strstr(P.Text, " \n"), nullptr);
		// The ARB extensions require the header at the very first character, so not even a blank
		// line may come before it.
		EXPECT_EQ(std::string(P.Text, 10), C.Vertex ? "!!ARBvp1.0" : "!!ARBfp1.0");
		EXPECT_EQ(std::string(P.Text + P.Length - 4), "END\n");
		EXPECT_EQ(Fnv1a(P.Text, P.Length), C.Hash) << "the text differs from the published one:\n" << P.Text;
	}
	// A vertex and a fragment text share this description, so in the debugger lines only the word
	// before "program" tells the two apart.
	EXPECT_STREQ(D::VertexProgramTexts[5].Description, D::FragmentProgramTexts[2].Description);
	EXPECT_STREQ(D::VertexProgramTexts[8].Description, TEXT("Default rendering state"));
}

class ProgramsTest : public KorvennaTest
{
protected:
	// A square window makes the 90 degree view span -1 to 1 on both axes at depth 1, which the
	// drawing test relies on for its coordinates.
	ProgramsTest() { WindowX = 64; WindowY = 64; }

	// Compares whole lines, not parts of them. The lines accumulate over a test, so counts taken
	// in later frames include the earlier ones.
	int DebuggerCount(const std::string& Line)
	{
		const auto& L = Platform::DebuggerLines();
		return (int)std::count(L.begin(), L.end(), Line);
	}
	// Adds one for each line that holds Part, however often Part occurs within that line.
	static int TraceCountContaining(const std::string& Part)
	{
		int N = 0;
		for (const std::string& L : Platform::TraceLines())
			N += L.find(Part) != std::string::npos;
		return N;
	}
	// Index in the trace of the first line starting with Prefix (or -1).
	static int TraceIndex(const std::string& Prefix, bool Last = false)
	{
		const auto& L = Platform::TraceLines();
		int Found = -1;
		for (int i = 0; i < (int)L.size(); i++)
			if (L[i].compare(0, Prefix.size(), Prefix) == 0)
			{
				// With Last set the loop runs on and each match replaces the one before. Comparing
				// the last index of one prefix with the first index of another shows that the
				// whole first group came earlier.
				Found = i;
				if (!Last)
					break;
			}
		return Found;
	}
};

// The default options leave the programs unallocated, so the names are made by hand here and
// released at the end. This reaches every row of the table, including texts that no combination of
// options in the other tests loads.
TEST_F(ProgramsTest, MesaAcceptsEveryText)
{
	ASSERT_TRUE(InitDevice());
	ASSERT_TRUE(D::SUPPORTS_GL_ARB_vertex_program && D::SUPPORTS_GL_ARB_fragment_program);
	Device->AllocateVertexPrograms();
	Device->AllocateFragmentPrograms();
	for (const TextCase& C : TextCases)
	{
		const D::FProgramText& P = TextOf(C);
		SCOPED_TRACE(appToAnsi(P.Description));
		const GLuint Name = C.Vertex ? Device->VertexProgramNames[C.Index] : Device->FragmentProgramNames[C.Index];
		EXPECT_TRUE(C.Vertex ? Device->LoadVertexProgram(Name, P) : Device->LoadFragmentProgram(Name, P));
		// GL sets the error position to -1 after a program string that it accepts; any other value
		// is the offset of the error.
		EXPECT_EQ(GetInteger(GL_PROGRAM_ERROR_POSITION_ARB), -1);
		// Reading the error also clears it, so a failure is reported under the text that caused it
		// and not under the next one.
		EXPECT_EQ(GL<GLenum (APIENTRY*)()>("glGetError")(), (GLenum)GL_NO_ERROR);
	}
	Device->ShutdownVertexPrograms();
	Device->ShutdownFragmentPrograms();
}

TEST_F(ProgramsTest, DefaultVertexProgramDrawsColourLikeFixedFunction)
{
	ASSERT_TRUE(InitDevice());
	Device->AllocateVertexPrograms();
	// Loading is an assertion because the drawing below means nothing without a valid program.
	ASSERT_TRUE(Device->LoadVertexProgram(Device->VertexProgramNames[8], D::VertexProgramTexts[8]));
	LockFrame(FPlane(0, 0, 0, 1), 1);
	Device->SetSceneNode(&Scene());
	Device->SetNoTexture(0);
	D::glEnable(GL_VERTEX_PROGRAM_ARB);
	// The direct glEnable goes past the device's own record of the GL state, so the two fields are
	// brought into line by hand. The base state consults that record when it turns programs off.
	Device->VertexProgramEnabled = 1;
	Device->BoundVertexProgram = Device->VertexProgramNames[8];
	// The left half, in camera space at depth 1 of the 90 degree view.
	D::glColor4f(0.25f, 0.5f, 1.0f, 1.0f);
	// The fan covers x from -1 to 0, which is columns 0 to 31 of the 64.
	D::glBegin(GL_TRIANGLE_FAN);
	D::glVertex3f(-1, -1, 1);
	D::glVertex3f(0, -1, 1);
	D::glVertex3f(0, 1, 1);
	D::glVertex3f(-1, 1, 1);
	D::glEnd();
	UnlockFrame();
	EXPECT_FALSE(Device->VertexProgramEnabled);  // the base state turned it off
	Platform::Frame F = LastFrame();
	// 0.25 of 255 is 63.75 and 0.5 is 127.5, so rounding may differ by one between drivers; full
	// blue is exactly 255. Column 54 lies right of the fan and keeps the black background.
	EXPECT_NEAR(F.Pixel(10, 32)[0], 64, 1);
	EXPECT_NEAR(F.Pixel(10, 32)[1], 128, 1);
	EXPECT_EQ(F.Pixel(10, 32)[2], 255);
	EXPECT_EQ(F.Pixel(54, 32)[2], 0);
}

TEST_F(ProgramsTest, SetResLoadsTheProgramsTheOptionsNeed)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("UseFragmentProgram"), TEXT("True"));
	SetConfig(TEXT("UseDetailAlpha"), TEXT("True"));
	// This bit turns on the loading and error lines that the test looks for.
	SetConfig(TEXT("DebugBits"), TEXT("1"));
	StartTrace();
	ASSERT_TRUE(InitDevice());
	StopTrace();
	EXPECT_TRUE(Device->EffectiveUseVertexProgram);
	EXPECT_TRUE(Device->EffectiveUseFragmentProgram);
	EXPECT_TRUE(Device->VertexProgramsAllocated);
	EXPECT_TRUE(Device->FragmentProgramsAllocated);
	EXPECT_TRUE(DebuggerHas("tavok: Loading vertex program \"Complex surface single texture\""));
	EXPECT_TRUE(DebuggerHas("tavok: Loading vertex program \"Default rendering state\""));
	EXPECT_TRUE(DebuggerHas("tavok: Loading fragment program \"Detail texture two layer\""));
	// Vertex names come as one group of four and five single ones, nine in all; the four fragment
	// names are all made singly. The group of four therefore marks a vertex allocation in the
	// traces of this file.
	EXPECT_EQ(TraceCountOf("glGenProgramsARB(4, <ptr>)"), 1);
	EXPECT_EQ(TraceCountOf("glGenProgramsARB(1, <ptr>)"), 5 + 4);
	// V1, the units' V2..V4, V5 (detail alpha), V7, V8, V9; then F1..F4.
	const int Units = Device->TMUnits;
	// With four units the sum is 1 + 3 + 1 + 2 + 1 = 8 texts. V6 is not among them, although its
	// name is allocated.
	EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_VERTEX_PROGRAM_ARB"), 1 + (Units - 1) + 1 + 2 + 1);
	EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB"), 4);
	// Loading a text binds its name, so both targets have to be back at zero before anything is
	// drawn.
	EXPECT_TRUE(TraceHas("glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0)"));
	EXPECT_TRUE(TraceHas("glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0)"));
	EXPECT_EQ(Device->BoundVertexProgram, 0u);
}

TEST_F(ProgramsTest, TwoUnitsLoadOnlyTheirPassPrograms)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,units=2");
	SetDriver("mesa,units=2");
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("UseDetailAlpha"), TEXT("False"));
	SetConfig(TEXT("DebugBits"), TEXT("1"));
	ASSERT_TRUE(InitDevice());
	// Confirms that the driver profile took hold; with more units the absent texts below would
	// rightly be loaded.
	ASSERT_EQ(Device->TMUnits, 2);
	EXPECT_TRUE(DebuggerHas("tavok: Loading vertex program \"Complex surface dual texture\""));
	EXPECT_FALSE(DebuggerHas("tavok: Loading vertex program \"Complex surface triple texture\""));
	EXPECT_FALSE(DebuggerHas("tavok: Loading vertex program \"Complex surface quad texture\""));
	EXPECT_FALSE(DebuggerHas("tavok: Loading vertex program \"Complex surface detail alpha\""));
	EXPECT_TRUE(DebuggerHas("tavok: Loading vertex program \"Default rendering state\""));
}

TEST_F(ProgramsTest, ARejectedTextIsReportedAndFallsBackAtEveryLock)
{
	// Only V9 contains this; offset 17 lies in its second line.
	KV_NEEDS_DRIVER_PROFILE("mesa,rejectprog=vertex.texcoord[0]@17");
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetDriver("mesa,rejectprog=vertex.texcoord[0]@17");
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("UseFragmentProgram"), TEXT("True"));
	SetConfig(TEXT("DebugBits"), TEXT("1"));
	// GL raises an error for a program string that it rejects, so errors are part of this test.
	ExpectGLErrors();
	ASSERT_TRUE(InitDevice());
	// Fragment programs depend on the vertex programs, so one rejected vertex text switches both
	// off although no fragment text was refused.
	EXPECT_FALSE(Device->EffectiveUseVertexProgram);
	EXPECT_FALSE(Device->EffectiveUseFragmentProgram);
	EXPECT_FALSE(Device->VertexProgramsAllocated);
	EXPECT_FALSE(Device->FragmentProgramsAllocated);

	const auto& L = Platform::DebuggerLines();
	auto At = std::find(L.begin(), L.end(), "tavok: Vertex program error at offset 17");
	ASSERT_NE(At, L.end());
	// Three lines after the match are read by index below, so they must exist first.
	ASSERT_LT(At + 3, L.end());
	EXPECT_EQ(At[1], "tavok: Vertex program text from error offset:");
	// The header and its line end fill offsets 0 to 10 and the word OPTION fills 11 to 16, so
	// offset 17 is the space after it. The rest of the text is reported one debugger line for each
	// text line.
	EXPECT_EQ(At[2], " ARB_position_invariant;");
	EXPECT_EQ(At[3], "MOV result.color, vertex.color;");
	EXPECT_EQ(DebuggerCount("tavok: Vertex program error at offset 17"), 1);
	EXPECT_EQ(DebuggerCount("tavok: Vertex program initialization failed"), 1);
	// Every other text was still attempted (and accepted).
	EXPECT_EQ(DebuggerCount("tavok: Vertex program error at offset 17"), 1);
	EXPECT_TRUE(DebuggerHas("tavok: Loading vertex program \"Complex surface single texture with position\""));

	// Each Lock tries again while the option stays configured; each frame is
	// drawn without programs.
	for (int Frame = 0; Frame < 2; Frame++)
	{
		StartTrace();
		LockFrame();
		StopTrace();
		// One group made and one deleted within a single Lock: the retry allocates anew, fails and
		// cleans up before the frame is drawn.
		EXPECT_EQ(TraceCountOf("glGenProgramsARB(4, <ptr>)"), 1);
		EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(4, <ptr>)"), 1);
		// The vertex texts load first and their failure ends the attempt, so no fragment text
		// reaches the driver.
		EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB"), 0);
		EXPECT_FALSE(Device->EffectiveUseVertexProgram);
		EXPECT_FALSE(Device->EffectiveUseFragmentProgram);
		// The configured option stays on while the effective one is off; a fallback must not
		// overwrite the user's setting.
		EXPECT_TRUE(Device->UseVertexProgram);
		UnlockFrame();
		// InitDevice reported one failure and each Lock adds one, which gives 2 after the first
		// frame and 3 after the second.
		EXPECT_EQ(DebuggerCount("tavok: Vertex program initialization failed"), 2 + Frame);
	}
}

// The same retry without fragment programs, whose own change would
// otherwise bring the vertex texts in again.
TEST_F(ProgramsTest, ARejectedVertexTextIsRetriedWithoutFragmentPrograms)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,rejectprog=vertex.texcoord[0]@17");
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetDriver("mesa,rejectprog=vertex.texcoord[0]@17");
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("UseFragmentProgram"), TEXT("False"));
	SetConfig(TEXT("DebugBits"), TEXT("1"));
	ExpectGLErrors();
	ASSERT_TRUE(InitDevice());
	EXPECT_FALSE(Device->EffectiveUseVertexProgram);
	EXPECT_EQ(DebuggerCount("tavok: Vertex program initialization failed"), 1);
	for (int Frame = 0; Frame < 2; Frame++)
	{
		SCOPED_TRACE(Frame);
		StartTrace();
		LockFrame();
		StopTrace();
		// Names made and deleted in the same Lock show a full new attempt, driven here by the
		// vertex option alone.
		EXPECT_EQ(TraceCountOf("glGenProgramsARB(4, <ptr>)"), 1);
		EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(4, <ptr>)"), 1);
		EXPECT_FALSE(Device->EffectiveUseVertexProgram);
		UnlockFrame();
		EXPECT_EQ(DebuggerCount("tavok: Vertex program initialization failed"), 2 + Frame);
	}
}

TEST_F(ProgramsTest, ARejectedTextIsSilentWithoutTheDebugBit)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,rejectprog=vertex.texcoord[0]@17");
	SetDriver("mesa,rejectprog=vertex.texcoord[0]@17");
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("DebugBits"), TEXT("0"));
	ExpectGLErrors();
	ASSERT_TRUE(InitDevice());
	EXPECT_FALSE(Device->EffectiveUseVertexProgram);
	// Searching for the bare word covers the loading lines as well as the error lines.
	for (const std::string& Line : Platform::DebuggerLines())
		EXPECT_EQ(Line.find("program"), std::string::npos) << Line;
}

TEST_F(ProgramsTest, AFragmentTextRejectedLeavesVertexProgramsOn)
{
	KV_NEEDS_DRIVER_PROFILE("mesa,rejectprog=DetailScale@5");
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetDriver("mesa,rejectprog=DetailScale@5");
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("UseFragmentProgram"), TEXT("True"));
	SetConfig(TEXT("DebugBits"), TEXT("1"));
	ExpectGLErrors();
	ASSERT_TRUE(InitDevice());
	EXPECT_TRUE(Device->EffectiveUseVertexProgram);
	EXPECT_FALSE(Device->EffectiveUseFragmentProgram);
	// Loading goes on after the first rejection, so both texts are reported, while the closing
	// failure line appears once.
	EXPECT_EQ(DebuggerCount("tavok: Fragment program error at offset 5"), 2);  // F2 and F4
	EXPECT_TRUE(DebuggerHas("tavok: Fragment program text from error offset:"));
	EXPECT_EQ(DebuggerCount("tavok: Fragment program initialization failed"), 1);
	// The applied copy holds what SetRes could apply: vertex programs only.
	EXPECT_TRUE(Device->AppliedSettings.EffectiveUseVertexProgram);
	EXPECT_FALSE(Device->AppliedSettings.EffectiveUseFragmentProgram);
	EXPECT_TRUE(Device->VertexProgramsAllocated);
	EXPECT_FALSE(Device->FragmentProgramsAllocated);
	// Kept to show that the retries below reuse the vertex names and do not make new ones.
	const GLuint FirstVertexName = Device->VertexProgramNames[0];

	// Each Lock tries the fragment texts again, after the vertex texts they
	// need, and falls back to vertex programs alone; the vertex names stay.
	for (int Frame = 0; Frame < 2; Frame++)
	{
		SCOPED_TRACE(Frame);
		StartTrace();
		LockFrame();
		StopTrace();
		EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB"), 4);
		EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(1, <ptr>)"), 4) << "the fragment names only";
		EXPECT_EQ(TraceCountOf("glGenProgramsARB(4, <ptr>)"), 0);
		EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(4, <ptr>)"), 0);
		EXPECT_LT(TraceIndex("glProgramStringARB(GL_VERTEX_PROGRAM_ARB", true), TraceIndex("glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB"));
		EXPECT_TRUE(Device->EffectiveUseVertexProgram);
		EXPECT_FALSE(Device->EffectiveUseFragmentProgram);
		EXPECT_TRUE(Device->AppliedSettings.EffectiveUseVertexProgram);
		EXPECT_FALSE(Device->AppliedSettings.EffectiveUseFragmentProgram);
		EXPECT_TRUE(Device->VertexProgramsAllocated);
		EXPECT_FALSE(Device->FragmentProgramsAllocated);
		EXPECT_EQ(Device->VertexProgramNames[0], FirstVertexName);
		EXPECT_EQ(DebuggerCount("tavok: Fragment program initialization failed"), 2 + Frame);
		UnlockFrame();
	}
}

TEST_F(ProgramsTest, ProgramsSwitchedBetweenFramesLoadAndUnload)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	// Keeps V5 out, so that the counts below depend only on the number of units.
	SetConfig(TEXT("UseDetailAlpha"), TEXT("False"));
	ASSERT_TRUE(InitDevice());
	EXPECT_FALSE(Device->VertexProgramsAllocated);
	const int Units = Device->TMUnits;

	// Vertex programs on: names made, the texts the options need loaded.
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	StartTrace();
	LockFrame();
	StopTrace();
	EXPECT_TRUE(Device->EffectiveUseVertexProgram);
	EXPECT_EQ(TraceCountOf("glGenProgramsARB(4, <ptr>)"), 1);
	EXPECT_EQ(TraceCountOf("glGenProgramsARB(1, <ptr>)"), 5);
	// One text for each unit plus V9, so four units give five texts.
	EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_VERTEX_PROGRAM_ARB"), Units + 1);
	UnlockFrame();

	// Nothing changed: no program calls.
	StartTrace();
	LockFrame();
	StopTrace();
	// The two parts match making, deleting and loading, but not glBindProgramARB, which may still
	// occur.
	EXPECT_EQ(TraceCountContaining("ProgramsARB") + TraceCountContaining("ProgramStringARB"), 0);
	UnlockFrame();

	// Fragment programs on: the vertex texts reload under the same names
	// (adding V7 and V8) before the fragment texts load.
	SetConfig(TEXT("UseFragmentProgram"), TEXT("True"));
	StartTrace();
	LockFrame();
	StopTrace();
	EXPECT_TRUE(Device->EffectiveUseFragmentProgram);
	EXPECT_EQ(TraceCountOf("glGenProgramsARB(4, <ptr>)"), 0);
	EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_VERTEX_PROGRAM_ARB"), Units + 3);
	EXPECT_EQ(TraceCountPrefix("glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB"), 4);
	EXPECT_LT(TraceIndex("glProgramStringARB(GL_VERTEX_PROGRAM_ARB", true), TraceIndex("glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB"));
	EXPECT_EQ(TraceCountOf("glGenProgramsARB(1, <ptr>)"), 4);
	UnlockFrame();

	// Fragment programs off: their four names go, the vertex ones stay.
	SetConfig(TEXT("UseFragmentProgram"), TEXT("False"));
	StartTrace();
	LockFrame();
	StopTrace();
	EXPECT_FALSE(Device->FragmentProgramsAllocated);
	EXPECT_TRUE(Device->VertexProgramsAllocated);
	EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(1, <ptr>)"), 4);
	// Without a target in the prefix this covers both kinds: dropping the fragment programs must
	// not reload the vertex texts.
	EXPECT_EQ(TraceCountPrefix("glProgramStringARB"), 0);
	UnlockFrame();

	// Vertex programs off: their names go too.
	SetConfig(TEXT("UseVertexProgram"), TEXT("False"));
	StartTrace();
	LockFrame();
	StopTrace();
	EXPECT_FALSE(Device->VertexProgramsAllocated);
	EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(4, <ptr>)"), 1);
	EXPECT_EQ(TraceCountOf("glDeleteProgramsARB(1, <ptr>)"), 5);
	UnlockFrame();
}

TEST_F(ProgramsTest, ShutdownDisablesAnEnabledProgram)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("UseVertexProgram"), TEXT("True"));
	SetConfig(TEXT("UseFragmentProgram"), TEXT("True"));
	ASSERT_TRUE(InitDevice());
	// Puts GL and the device's record into the same state, as if a draw had been cut short with
	// its program still on.
	D::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, Device->VertexProgramNames[0]);
	D::glEnable(GL_VERTEX_PROGRAM_ARB);
	Device->VertexProgramEnabled = 1;
	Device->BoundVertexProgram = Device->VertexProgramNames[0];
	StartTrace();
	Device->ShutdownVertexPrograms();
	Device->ShutdownFragmentPrograms();
	StopTrace();
	EXPECT_TRUE(TraceHas("glDisable(GL_VERTEX_PROGRAM_ARB)"));
	// The fragment target was never enabled, so its shutdown has nothing to turn off and must not
	// issue the call.
	EXPECT_FALSE(TraceHas("glDisable(GL_FRAGMENT_PROGRAM_ARB)"));
	EXPECT_FALSE(IsEnabled(GL_VERTEX_PROGRAM_ARB));
	EXPECT_EQ(Device->BoundVertexProgram, 0u);
	EXPECT_FALSE(Device->VertexProgramEnabled);
	EXPECT_FALSE(Device->FragmentProgramsAllocated);
}

} // namespace
