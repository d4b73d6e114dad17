/*=============================================================================
	GLSweepTest.cpp: the player's room, a mesh, tiles, lines and points for
	a few frames under every boolean setting flipped on its own, on both
	profiles, at 16- and 32-bit colour, and multisampled: no GL error comes
	out of the debug output and the recorded state stays GL's.
=============================================================================*/

#include "KorvennaFixture.h"
#include "Room.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Builds one test for every pairing of two driver profiles, two colour depths and the settings,
// where a case changes at most one boolean setting. SweepCases makes the list, and the fixture's
// constructor turns a case into a driver name and ini text, which must be in place before
// InitDevice runs. Frame then draws the mix of primitives, with an Audit after each group, and the
// test body looks at the collected debug errors once, after the last frame.
struct FSweepCase
{
	std::string Name;
	const char* Driver;
	std::wstring Key;     // the setting flipped ("" for none)
	std::wstring Value;
	INT ColorBytes;
};

std::vector<FSweepCase> SweepCases()
{
	struct FFlag { const wchar_t* Key; bool On; };
	// The property list is expanded with only BOOLP yielding an entry, so a boolean added to that
	// list joins the sweep by itself and number settings drop out.
	static const FFlag Flags[] =
	{
#define BOOLP(Name, DefaultOn, Bit) { L###Name, DefaultOn != 0 },
#define INTP(Name, Default)
#define FLOATP(Name, Default)
		KV_DEVICE_PROPERTIES(BOOLP, INTP, FLOATP)
#undef BOOLP
#undef INTP
#undef FLOATP
	};
	std::vector<FSweepCase> Cases;
	for (const char* Driver : { "mesa", "full" })
		for (INT ColorBytes : { 2, 4 })
		{
			const std::string Tail = std::string("_") + Driver + (ColorBytes == 2 ? "_16" : "_32");
			Cases.push_back({ "Defaults" + Tail, Driver, L"", L"", ColorBytes });
			Cases.push_back({ "Multisampled" + Tail, Driver, L"UseAA", L"True", ColorBytes });
			for (const FFlag& F : Flags)
			{
				std::string Name;
				for (const wchar_t* C = F.Key; *C; C++)
					Name += (char)*C;
				// The value is the opposite of the default: a key Foo that is on by default gives
				// FooOff_mesa_16 with the value False. The tail keeps names apart across profiles
				// and depths, as GoogleTest needs unique ones.
				Cases.push_back({ Name + (F.On ? "Off" : "On") + Tail, Driver, F.Key, F.On ? L"False" : L"True", ColorBytes });
			}
		}
	return Cases;
}

class GLSweepTest : public KorvennaTest, public ::testing::WithParamInterface<FSweepCase>
{
protected:
	FRoom Room;

	GLSweepTest()
	{
		Driver = GetParam().Driver;
		// With no key, Ini stays as the base fixture left it. UseAA also gets a sample count.
		if (!GetParam().Key.empty())
			Ini = L"[Korvenna.OpenGLRenderDevice]\n" + GetParam().Key + L"=" + GetParam().Value + L"\n"
			      + (GetParam().Key == L"UseAA" ? L"NumAASamples=4\n" : L"");
	}

	void Frame(INT N)
	{
		LockFrame(FPlane(0.1f, 0.1f, 0.1f, 0));
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Room.Draw(Device, &S);
		Audit("the room");
		const FTextureInfo& Grate = Room.Find("grate")->Base->Info;
		FTextureInfo& Tex = const_cast<FTextureInfo&>(Grate);
		// A mesh fan with light and fog, then tiles of every blend.
		FMeshVertex V[5];
		FMeshVertex* P[5];
		for (INT i = 0; i < 5; i++)
		{
			std::memset(&V[i], 0, sizeof(V[i]));
			// The points zigzag and recede: i = 0 is at (-1, 0.5, 4), i = 1 at (-0.5, -0.5, 4.1).
			V[i].Position = FVector(-1.f + 0.5f * i, (i & 1) ? -0.5f : 0.5f, 4.f + 0.1f * i);
			V[i].Light = FPlane(0.8f, 0.6f, 0.4f, 1);
			V[i].Fog = FPlane(0.2f, 0.2f, 0.3f, 0.3f);
			V[i].U = 16.f * i;
			V[i].V = 8.f * i;
			P[i] = &V[i];
		}
		const FPolyFlagWord MeshFlags[] = { 0, PF_Masked, PF_Translucent, PF_Modulated | PF_RenderFog, PF_Occlude | PF_NoSmooth };
		Device->DrawGouraudPolygon(&S, Tex, P, 5, MeshFlags[N % 5], nullptr);
		Device->DrawGouraudPolygon(&S, Tex, P, 3, PF_RenderFog, nullptr);
		Audit("the mesh");
		const DWORD TileFlags[] = { PF_Translucent | PF_Masked, PF_Modulated, PF_Highlighted, 0 };
		// Tiles are 24 wide and start at x = 10, 40, 70 and 100, so they don't overlap.
		for (INT t = 0; t < 4; t++)
			Device->DrawTile(&S, Tex, 10.f + 30 * t, 10, 24, 24, 0, 0, 64, 64, nullptr, 1.f,
			                 FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), TileFlags[t]);
		Audit("the tiles");
		Device->Draw2DLine(&S, FPlane(1, 1, 0, 1), 0, FVector(5, 200, 1), FVector(300, 220, 1));
		Device->Draw3DLine(&S, FPlane(0, 1, 1, 1), 0, FVector(-1, 1, 5), FVector(1, 1, 6));
		Device->Draw2DPoint(&S, FPlane(1, 0, 1, 1), 0, 100, 100, 104, 104, 1.f);
		Device->ClearZ(&S);
		Device->EndFlash();
		Audit("the lines and points");
		UnlockFrame();
	}
};

TEST_P(GLSweepTest, FramesRaiseNoGLError)
{
	ASSERT_TRUE(InitDevice(GetParam().ColorBytes)) << LogDump();
	for (INT N = 0; N < 3; N++)
		Frame(N);
	// The fourth frame covers drawing after a flush, with the modulated, fogged mesh.
	Device->Flush(1);
	Frame(3);
	EXPECT_TRUE(Platform::DebugErrors().empty());
}

std::string SweepName(const ::testing::TestParamInfo<FSweepCase>& I) { return I.param.Name; }

INSTANTIATE_TEST_SUITE_P(Settings, GLSweepTest, ::testing::ValuesIn(SweepCases()), SweepName);

} // namespace
