/*=============================================================================
	StateAudit.cpp: the state audit (see StateAudit.h).
=============================================================================*/

#include "StateAudit.h"
#include "MapAtlas.h"
#include "KorvennaFixture.h"
#include "PlatformControl.h"

#include <cstdio>
#include <sstream>

namespace
{

// Query entry points fetched from the driver when an FAudit is built. A name the driver lacks may
// leave its pointer null, so Run tests the core ones before the first query and Programs tests
// GetProgramiv where it uses it.
struct FDriverGL
{
	// APIENTRY is part of each type: on 32-bit Windows GL functions use stdcall, and a pointer
	// declared without it would unbalance the stack. The casts in the constructor must change
	// together with these declarations.
	void (APIENTRY* GetIntegerv)(GLenum, GLint*);
	void (APIENTRY* GetFloatv)(GLenum, GLfloat*);
	void (APIENTRY* GetBooleanv)(GLenum, GLboolean*);
	GLboolean (APIENTRY* IsEnabled)(GLenum);
	void (APIENTRY* GetTexEnviv)(GLenum, GLenum, GLint*);
	void (APIENTRY* GetTexEnvfv)(GLenum, GLenum, GLfloat*);
	void (APIENTRY* ActiveTexture)(GLenum);
	void (APIENTRY* ClientActiveTexture)(GLenum);
	void (APIENTRY* GetProgramiv)(GLenum, GLenum, GLint*);

	FDriverGL()
	{
		GetIntegerv = (void (APIENTRY*)(GLenum, GLint*))Platform::DriverProcAddress("glGetIntegerv");
		GetFloatv = (void (APIENTRY*)(GLenum, GLfloat*))Platform::DriverProcAddress("glGetFloatv");
		GetBooleanv = (void (APIENTRY*)(GLenum, GLboolean*))Platform::DriverProcAddress("glGetBooleanv");
		IsEnabled = (GLboolean (APIENTRY*)(GLenum))Platform::DriverProcAddress("glIsEnabled");
		GetTexEnviv = (void (APIENTRY*)(GLenum, GLenum, GLint*))Platform::DriverProcAddress("glGetTexEnviv");
		GetTexEnvfv = (void (APIENTRY*)(GLenum, GLenum, GLfloat*))Platform::DriverProcAddress("glGetTexEnvfv");
		ActiveTexture = (void (APIENTRY*)(GLenum))Platform::DriverProcAddress("glActiveTexture");
		ClientActiveTexture = (void (APIENTRY*)(GLenum))Platform::DriverProcAddress("glClientActiveTexture");
		GetProgramiv = (void (APIENTRY*)(GLenum, GLenum, GLint*))Platform::DriverProcAddress("glGetProgramivARB");
	}
	// glGetIntegerv writes as many values as the name has, so the buffer has room for a whole
	// matrix although only the first value is returned. It is zeroed because a query GL rejects
	// writes nothing, and the result is then 0.
	GLint Int(GLenum Name) const { GLint V[16] = {}; GetIntegerv(Name, V); return V[0]; }
	bool On(GLenum Cap) const { return IsEnabled(Cap) != 0; }
	// Reads the environment of whichever unit is active in GL, so the caller selects the unit
	// first.
	GLint Env(GLenum Name) const { GLint V[4] = {}; GetTexEnviv(GL_TEXTURE_ENV, Name, V); return V[0]; }
	GLfloat EnvF(GLenum Name) const { GLfloat V[4] = {}; GetTexEnvfv(GL_TEXTURE_ENV, Name, V); return V[0]; }
};

std::string Hex(DWORD V)
{
	char B[16];
	snprintf(B, sizeof(B), "0x%08X", (unsigned)V);
	return B;
}

// Pads to at least four digits, the usual width of GL enums: GL_ONE reads 0x0001 and GL_SRC_ALPHA
// 0x0302. Larger values simply take more digits, at most eight, which still fits the buffer.
std::string EnumText(GLint V)
{
	char B[16];
	snprintf(B, sizeof(B), "0x%04X", (unsigned)V);
	return B;
}

// One audit of one device. Each section compares GL with the record through Expect and goes on
// after a difference, so a single run lists them all. Out is not cleared, hence a new object for
// each audit.
class FAudit
{
public:
	FAudit(UOpenGLRenderDevice* InDevice) : D(InDevice), R(*InDevice) {}

	std::string Run()
	{
		// Returns a message, not an empty string, because callers read "" as agreement. It stands
		// before the first query, which would otherwise call through a null pointer.
		if (!GL.GetIntegerv || !GL.IsEnabled || !GL.GetTexEnviv || !GL.ActiveTexture)
			return "state audit: the driver's query functions are missing\n";

		// Read before Units moves both selectors; the values are put back at the end of Run.
		const GLint SavedActive = GL.Int(GL_ACTIVE_TEXTURE_ARB);
		const GLint SavedClient = GL.Int(GL_CLIENT_ACTIVE_TEXTURE_ARB);
		Expect(SavedActive == GL_TEXTURE0_ARB, "active texture unit is " + EnumText(SavedActive) + ", expected unit 0 between operations");
		Expect(SavedClient == GL_TEXTURE0_ARB, "client active texture unit is " + EnumText(SavedClient) + ", expected unit 0 between operations");
		// GL and the record are each held against unit 0, not against each other, so a record that
		// is wrong in the same way as GL is still reported.
		Expect(R.ActiveUnit == 0, "active unit recorded as " + std::to_string(R.ActiveUnit) + ", expected unit 0 between operations");
		Expect(R.ClientUnit == 0, "client unit recorded as " + std::to_string(R.ClientUnit) + ", expected unit 0 between operations");

		// Units leaves its last unit selected. The sections after it read no per-unit state, so
		// that does not disturb them; a new section that reads some must select its unit itself.
		BlendWord();
		Units();
		OptionalArrays();
		Depth();
		Programs();

		// Puts back the units found, even if they were not unit 0, so a wrong selection is
		// reported but not repaired.
		GL.ActiveTexture(SavedActive);
		GL.ClientActiveTexture(SavedClient);
		return Out.str();
	}

private:
	UOpenGLRenderDevice* D;
	// The records audited, in the order FGLStateRecord keeps them.
	const FGLStateRecord& R;
	FDriverGL GL;
	std::ostringstream Out;

	// The text is built by the caller even when the check passes, so the queries inside a message
	// run every time.
	void Expect(bool Ok, const std::string& What)
	{
		if (!Ok)
			Out << What << "\n";
	}

	void BlendWord()
	{
		const DWORD State = R.CurrentBlendState;
		// The bits that turn blending on. SmoothMaskBits comes from the record and is not a
		// constant, which is why each message prints it beside the state.
		const DWORD BlendBits = R.SmoothMaskBits | PF_Highlighted | PF_Translucent | PF_Modulated;
		const std::string W = "blend state " + Hex(State) + " (SmoothMaskBits " + Hex(R.SmoothMaskBits) + "): ";

		const bool Blending = (State & BlendBits) != 0;
		Expect(GL.On(GL_BLEND) == Blending, W + "GL_BLEND is " + (GL.On(GL_BLEND) ? "on" : "off"));
		if (Blending)
		{
			GLint Src, Dst;
			// The order decides when several bits are set: a word with both PF_Translucent and
			// PF_Modulated must have the translucent factors. The last case is reached only
			// through SmoothMaskBits.
			if (State & PF_Translucent)      { Src = GL_ONE;       Dst = GL_ONE_MINUS_SRC_COLOR; }
			else if (State & PF_Modulated)   { Src = GL_DST_COLOR; Dst = GL_SRC_COLOR; }
			else if (State & PF_Highlighted) { Src = GL_ONE;       Dst = GL_ONE_MINUS_SRC_ALPHA; }
			else                         { Src = GL_SRC_ALPHA; Dst = GL_ONE_MINUS_SRC_ALPHA; }
			const GLint S = GL.Int(GL_BLEND_SRC), T = GL.Int(GL_BLEND_DST);
			Expect(S == Src && T == Dst, W + "glBlendFunc is (" + EnumText(S) + ", " + EnumText(T) + "), expected (" + EnumText(Src) + ", " + EnumText(Dst) + ")");
		}
		// The recorded factors, blending or not: the next enable trusts them.
		{
			const GLint S = GL.Int(GL_BLEND_SRC), T = GL.Int(GL_BLEND_DST);
			// The record packs the source factor in the high 16 bits and the destination in the
			// low 16: 0x03020303 is GL_SRC_ALPHA (0x0302) with GL_ONE_MINUS_SRC_ALPHA (0x0303).
			const GLint Src = (GLint)(R.CurrentBlendFunc >> 16), Dst = (GLint)(R.CurrentBlendFunc & 0xFFFF);
			Expect(S == Src && T == Dst, W + "glBlendFunc is (" + EnumText(S) + ", " + EnumText(T) + "), recorded (" + EnumText(Src) + ", " + EnumText(Dst) + ")");
		}
		// GL leaves the current colour undefined after drawing with a colour array, so it can be
		// compared only while the record claims to know it. The comparison is exact, with no
		// tolerance.
		if (R.CurrentColorKnown)
		{
			GLfloat C[4] = {};
			GL.GetFloatv(GL_CURRENT_COLOR, C);
			Expect(C[0] == R.CurrentColor[0] && C[1] == R.CurrentColor[1] && C[2] == R.CurrentColor[2] && C[3] == R.CurrentColor[3],
				"current colour is (" + std::to_string(C[0]) + ", " + std::to_string(C[1]) + ", " + std::to_string(C[2]) + ", " + std::to_string(C[3]) +
				"), recorded (" + std::to_string(R.CurrentColor[0]) + ", " + std::to_string(R.CurrentColor[1]) + ", " + std::to_string(R.CurrentColor[2]) +
				", " + std::to_string(R.CurrentColor[3]) + ")");
		}
		Expect(GL.On(GL_ALPHA_TEST) == ((State & PF_Masked) != 0), W + "GL_ALPHA_TEST is " + (GL.On(GL_ALPHA_TEST) ? "on" : "off"));

		GLboolean Mask[4] = {};
		GL.GetBooleanv(GL_COLOR_WRITEMASK, Mask);
		// All four channels are written or none; a mask that differs in one channel is a
		// difference.
		const GLboolean c = (State & PF_Invisible) ? GL_FALSE : GL_TRUE;
		Expect(Mask[0] == c && Mask[1] == c && Mask[2] == c && Mask[3] == c,
			W + "colour mask is " + std::to_string(Mask[0]) + std::to_string(Mask[1]) + std::to_string(Mask[2]) + std::to_string(Mask[3]));

		GLboolean Depth = 0;
		GL.GetBooleanv(GL_DEPTH_WRITEMASK, &Depth);
		Expect((Depth != 0) == ((State & PF_Occlude) != 0), W + "depth mask is " + (Depth ? "on" : "off"));
	}

	// The texture-environment values a unit-mode word stands for.
	void UnitMode(INT Unit, DWORD Mode)
	{
		// Unit only labels the messages and picks the scale rule; the values come from the active
		// unit, which Units has selected. The bits are tested in order, so PF_Modulated hides the
		// other two.
		const std::string W = "unit " + std::to_string(Unit) + " mode " + Hex(Mode) + ": ";
		auto Env = [&](GLenum Name, GLint Want, const char* Text)
		{
			const GLint Got = GL.Env(Name);
			Expect(Got == Want, W + Text + " is " + EnumText(Got) + ", expected " + EnumText(Want));
		};
		auto Scale = [&](GLfloat Want)
		{
			const GLfloat Got = GL.EnvF(GL_RGB_SCALE_EXT);
			Expect(Got == Want, W + "GL_RGB_SCALE is " + std::to_string(Got) + ", expected " + std::to_string(Want));
		};

		if (Mode & PF_Modulated)
		{
			// The scale was chosen with the OneXBlending value Lock last applied.
			if ((Mode & PF_RenderFog) || (Unit != 0 && !D->AppliedSettings.OneXBlending))
			{
				// Texture times previous, doubled: 0.5 * 0.8 * 2 = 0.8. Plain GL_MODULATE has no
				// such scale and ignores the combiner values, so the other branch checks the mode
				// alone.
				Env(GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT, "GL_TEXTURE_ENV_MODE");
				Env(GL_COMBINE_RGB_EXT, GL_MODULATE, "GL_COMBINE_RGB");
				Env(GL_COMBINE_ALPHA_EXT, GL_MODULATE, "GL_COMBINE_ALPHA");
				Env(GL_OPERAND1_RGB_EXT, GL_SRC_COLOR, "GL_OPERAND1_RGB");
				Env(GL_SOURCE0_RGB_EXT, GL_TEXTURE, "GL_SOURCE0_RGB");
				Env(GL_SOURCE1_RGB_EXT, GL_PREVIOUS_EXT, "GL_SOURCE1_RGB");
				Env(GL_SOURCE0_ALPHA_EXT, GL_TEXTURE, "GL_SOURCE0_ALPHA");
				Env(GL_SOURCE1_ALPHA_EXT, GL_PREVIOUS_EXT, "GL_SOURCE1_ALPHA");
				Scale(2.0f);
			}
			else
				Env(GL_TEXTURE_ENV_MODE, GL_MODULATE, "GL_TEXTURE_ENV_MODE");
		}
		else if (Mode & UOpenGLRenderDevice::TEXENV_Interpolate)
		{
			// GL_INTERPOLATE gives source0 * source2 + source1 * (1 - source2), with the previous
			// alpha as source2. Texture 0.8, primary colour 0.4 and alpha 0.25 give 0.2 + 0.3 =
			// 0.5.
			Env(GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT, "GL_TEXTURE_ENV_MODE");
			Env(GL_COMBINE_RGB_EXT, GL_INTERPOLATE_EXT, "GL_COMBINE_RGB");
			Env(GL_COMBINE_ALPHA_EXT, GL_REPLACE, "GL_COMBINE_ALPHA");
			Env(GL_OPERAND1_RGB_EXT, GL_SRC_COLOR, "GL_OPERAND1_RGB");
			Env(GL_OPERAND2_RGB_EXT, GL_SRC_ALPHA, "GL_OPERAND2_RGB");
			Env(GL_SOURCE0_RGB_EXT, GL_TEXTURE, "GL_SOURCE0_RGB");
			Env(GL_SOURCE1_RGB_EXT, GL_PRIMARY_COLOR_EXT, "GL_SOURCE1_RGB");
			Env(GL_SOURCE2_RGB_EXT, GL_PREVIOUS_EXT, "GL_SOURCE2_RGB");
			Env(GL_SOURCE0_ALPHA_EXT, GL_TEXTURE, "GL_SOURCE0_ALPHA");
			Scale(1.0f);
		}
		else if (Mode & PF_Highlighted)
		{
			if (UOpenGLRenderDevice::SUPPORTS_GL_ATI_texture_env_combine3)
			{
				// GL_MODULATE_ADD_ATI gives source0 * source2 + source1, here previous * (1 -
				// texture alpha) + texture: 0.6 * 0.5 + 0.2 = 0.5.
				Env(GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT, "GL_TEXTURE_ENV_MODE");
				Env(GL_COMBINE_RGB_EXT, GL_MODULATE_ADD_ATI, "GL_COMBINE_RGB");
				Env(GL_OPERAND2_RGB_EXT, GL_ONE_MINUS_SRC_ALPHA, "GL_OPERAND2_RGB");
				Env(GL_SOURCE0_RGB_EXT, GL_PREVIOUS_EXT, "GL_SOURCE0_RGB");
			}
			else
			{
				// With GL_COMBINE4_NV, GL_ADD gives source0 * source1 + source2 * source3, which
				// reaches the same result as the ATI form with the operands in other places.
				Env(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV, "GL_TEXTURE_ENV_MODE");
				Env(GL_COMBINE_RGB_EXT, GL_ADD, "GL_COMBINE_RGB");
				Env(GL_OPERAND1_RGB_EXT, GL_ONE_MINUS_SRC_ALPHA, "GL_OPERAND1_RGB");
				Env(GL_SOURCE0_RGB_EXT, GL_PREVIOUS_EXT, "GL_SOURCE0_RGB");
				// Zero read through one-minus-colour is 1, so the texture in source2 is added
				// unscaled.
				Env(GL_SOURCE3_RGB_NV, GL_ZERO, "GL_SOURCE3_RGB_NV");
				Env(GL_OPERAND3_RGB_NV, GL_ONE_MINUS_SRC_COLOR, "GL_OPERAND3_RGB_NV");
			}
			Env(GL_SOURCE1_RGB_EXT, GL_TEXTURE, "GL_SOURCE1_RGB");
			Env(GL_SOURCE2_RGB_EXT, GL_TEXTURE, "GL_SOURCE2_RGB");
			Scale(1.0f);
		}
		// Other words (0 included) record that nothing was sent.
	}

	// The environment values the device records as sent (only those: the
	// others may not exist on the driver).
	void UnitEnvRecord(INT Unit)
	{
		// Bit i of UnitEnvKnown vouches for entry i of UnitEnvNames and UnitEnvSent: a mask of 5
		// compares entries 0 and 2. Unlike UnitMode, this checks what was sent, whatever the mode
		// word means.
		for (INT i = 0; i < FGLStateRecord::KV_UNIT_ENV_VALUES; i++)
		{
			if (!(R.UnitEnvKnown[Unit] & (1u << i)))
				continue;
			const GLenum Name = FGLStateRecord::UnitEnvNames[i];
			// The scale is queried as a float and cut to an integer to match the record, so 2.0
			// compares as 2.
			const GLint Got = Name == GL_RGB_SCALE_EXT ? (GLint)GL.EnvF(Name) : GL.Env(Name);
			Expect(Got == R.UnitEnvSent[Unit][i], "unit " + std::to_string(Unit) + ": environment value " + EnumText((GLint)Name) + " is " +
				EnumText(Got) + ", recorded " + EnumText(R.UnitEnvSent[Unit][i]));
		}
	}

	void Units()
	{
		GLint MaxUnits = 1;
		if (UOpenGLRenderDevice::SUPPORTS_GL_ARB_multitexture)
			MaxUnits = GL.Int(GL_MAX_TEXTURE_UNITS_ARB);
		// At least unit 0 is audited, even if the query gives 0, and u stays below
		// KV_MAX_TEX_UNITS however many units the driver has.
		const INT Count = Clamp<INT>(MaxUnits, 1, KV_MAX_TEX_UNITS);

		for (INT u = 0; u < Count; u++)
		{
			const std::string W = "unit " + std::to_string(u) + ": ";
			// Both selectors must move: GL_TEXTURE_2D, the binding and the environment follow the
			// active unit, while GL_TEXTURE_COORD_ARRAY follows the client one.
			GL.ActiveTexture(GL_TEXTURE0_ARB + u);
			GL.ClientActiveTexture(GL_TEXTURE0_ARB + u);

			// Bit u stands for unit u: 0x5 means units 0 and 2 are on.
			const bool WantTex = (R.TexUnitsEnabled >> u) & 1;
			Expect(GL.On(GL_TEXTURE_2D) == WantTex, W + "GL_TEXTURE_2D is " + (GL.On(GL_TEXTURE_2D) ? "on" : "off") + ", TexUnitsEnabled " + Hex(R.TexUnitsEnabled));
			const bool WantCoords = (R.TexCoordArraysEnabled >> u) & 1;
			Expect(GL.On(GL_TEXTURE_COORD_ARRAY) == WantCoords, W + "GL_TEXTURE_COORD_ARRAY is " + (GL.On(GL_TEXTURE_COORD_ARRAY) ? "on" : "off") + ", TexCoordArraysEnabled " + Hex(R.TexCoordArraysEnabled));

			// The binding is judged only for the no-texture, the alpha texture and map pages,
			// whose GL names the device can give; under other keys it is not compared.
			const FBoundTexUnit& B = R.BoundTextures[u];
			const GLint Bound = GL.Int(GL_TEXTURE_BINDING_2D);
			if (B.HoldsNoTexture())
				Expect(Bound == (GLint)D->NoTextureName, W + "records the no-texture (" + std::to_string(D->NoTextureName) + ") but texture " + std::to_string(Bound) + " is bound");
			else if (B.HoldsAlphaTexture())
				Expect(Bound == (GLint)D->AlphaTextureName, W + "records the alpha texture (" + std::to_string(D->AlphaTextureName) + ") but texture " + std::to_string(Bound) + " is bound");
			else if (B.KeyHigh == TEXKEY_BuiltinHigh && B.KeyLow - TEXKEY_AtlasPageLow < (DWORD)MAPATLAS_MaxPages)
			{
				// The range test above compares unsigned, so a key below TEXKEY_AtlasPageLow wraps
				// to a huge number and is not taken for a page.
				const DWORD Page = B.KeyLow - TEXKEY_AtlasPageLow;
				// Guards the read of Pages below; a missing atlas is reported like a page not yet
				// made. Page 2 needs NumPages of at least 3.
				const bool Made = D->MapAtlas && Page < (DWORD)D->MapAtlas->NumPages;
				Expect(Made, W + "records map page " + std::to_string(Page) + ", which does not exist");
				if (Made)
					Expect(Bound == (GLint)D->MapAtlas->Pages[Page].Name, W + "records map page " + std::to_string(Page) + " (" + std::to_string(D->MapAtlas->Pages[Page].Name) + ") but texture " + std::to_string(Bound) + " is bound");
			}

			UnitMode(u, R.TexUnitModes[u]);
			UnitEnvRecord(u);
		}
	}

	void OptionalArrays()
	{
		const BYTE A = R.EnabledArrays;
		const std::string W = "optional arrays " + Hex(A) + ": ";
		// The vertex array has no bit in EnabledArrays: it is expected on whatever the record
		// holds.
		Expect(GL.On(GL_VERTEX_ARRAY), W + "GL_VERTEX_ARRAY is off");
		Expect(GL.On(GL_COLOR_ARRAY) == ((A & ARRAY_Color) != 0), W + "GL_COLOR_ARRAY is " + (GL.On(GL_COLOR_ARRAY) ? "on" : "off"));
		Expect(GL.On(GL_SECONDARY_COLOR_ARRAY_EXT) == ((A & ARRAY_Secondary) != 0), W + "GL_SECONDARY_COLOR_ARRAY is " + (GL.On(GL_SECONDARY_COLOR_ARRAY_EXT) ? "on" : "off"));
		Expect(GL.On(GL_NORMAL_ARRAY) == ((A & ARRAY_Normals) != 0), W + "GL_NORMAL_ARRAY is " + (GL.On(GL_NORMAL_ARRAY) ? "on" : "off"));
	}

	void Depth()
	{
		// SurfaceDepthEqual overrides DepthFunc, so while it is set the message shows GL_EQUAL as
		// the recorded value.
		const GLint Want = R.SurfaceDepthEqual ? GL_EQUAL : (GLint)R.DepthFunc;
		const GLint Got = GL.Int(GL_DEPTH_FUNC);
		Expect(Got == Want, "depth function is " + EnumText(Got) + ", recorded " + EnumText(Want));
	}

	void Programs()
	{
		// Asked only where the extension exists, since its enums are errors to a driver without
		// it.
		if (UOpenGLRenderDevice::SUPPORTS_GL_ARB_vertex_program)
		{
			Expect(GL.On(GL_VERTEX_PROGRAM_ARB) == (R.VertexProgramEnabled != 0),
				std::string("vertex programs: GL_VERTEX_PROGRAM_ARB is ") + (GL.On(GL_VERTEX_PROGRAM_ARB) ? "on" : "off") + ", recorded " + (R.VertexProgramEnabled ? "on" : "off"));
			// A recorded program of 0 is not compared with the binding.
			if (R.BoundVertexProgram && GL.GetProgramiv)
			{
				GLint Bound = 0;
				GL.GetProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &Bound);
				Expect(Bound == (GLint)R.BoundVertexProgram, "vertex programs: program " + std::to_string(Bound) + " is bound, recorded " + std::to_string(R.BoundVertexProgram));
			}
		}
		if (UOpenGLRenderDevice::SUPPORTS_GL_ARB_fragment_program)
		{
			Expect(GL.On(GL_FRAGMENT_PROGRAM_ARB) == (R.FragmentProgramEnabled != 0),
				std::string("fragment programs: GL_FRAGMENT_PROGRAM_ARB is ") + (GL.On(GL_FRAGMENT_PROGRAM_ARB) ? "on" : "off") + ", recorded " + (R.FragmentProgramEnabled ? "on" : "off"));
			if (R.BoundFragmentProgram && GL.GetProgramiv)
			{
				GLint Bound = 0;
				GL.GetProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &Bound);
				Expect(Bound == (GLint)R.BoundFragmentProgram, "fragment programs: program " + std::to_string(Bound) + " is bound, recorded " + std::to_string(R.BoundFragmentProgram));
			}
		}
	}
};

} // namespace

std::string AuditDeviceState(UOpenGLRenderDevice* Device)
{
	// The device is tested before its context is read, and the context function before it is
	// called below.
	if (!Device || !Device->m_hRC || !UOpenGLRenderDevice::wglGetCurrentContext)
		return std::string();

	// Pause the trace so that the audit's calls never reach a test's lines.
	const unsigned Flags = Platform::GetTraceFlags();
	Platform::SetTraceFlags(Platform::TraceOff);
	std::string Result;
	// GL queries answer for the current context, so with another one current the audit would
	// compare this device with foreign state. The call is made with the trace already paused.
	if (UOpenGLRenderDevice::wglGetCurrentContext() == Device->m_hRC)
		Result = FAudit(Device).Run();
	Platform::SetTraceFlags(Flags);
	return Result;
}

// Installs the audit in the fixture when this file is linked.
static const bool GStateAuditInstalled = (GStateAudit = &AuditDeviceState, true);
