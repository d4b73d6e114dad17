/*=============================================================================
	ActorTrisTest.cpp: the actor-triangle routines (scalar, SSE, SSE2 bytes),
	the routine choice, fans, and where batches end (trace).
=============================================================================*/

#include "PrimitiveTest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{

// Calls the routines that append one triangle to the device's actor arrays through member
// pointers, and compares the bytes they leave there with one another and with a small arithmetic
// model. The later tests go through DrawGouraudPolygon instead and read the GL trace to see when
// the collected triangles are drawn. All of them share ActorVertexCount, which says where the next
// vertex goes and so has to be set before a direct call. Routines, batch settings and scene are
// taken up at LockFrame, so the tests change a setting first and lock afterwards.
typedef UOpenGLRenderDevice::FActorTriRoutine Routine;

class ActorTrisTest : public FPrimitiveTest
{
protected:
	void SetUp() override
	{
		FPrimitiveTest::SetUp();
		ASSERT_TRUE(InitDevice());
		// The direct calls bind no texture, so the scales of unit 0 are set by hand. Powers of two
		// keep ordinary products exact, and two different values let a swap of U and V show.
		Device->BoundTextures[0].UMult = 0.125f;
		Device->BoundTextures[0].VMult = 0.25f;
	}

	// Runs one routine on a fresh buffer and returns the bytes it wrote:
	// positions, texture coordinates and Stride colour bytes per vertex.
	std::vector<BYTE> Run(Routine R, FMeshVertex* V, INT Stride)
	{
		FMeshVertex* P[3] = { &V[0], &V[1], &V[2] };
		// The fill keeps bytes of the previous run from passing for output of this one. Colours
		// get 3 * 8 bytes, enough for the larger stride.
		std::memset(Device->VertexArray, 0xCD, 3 * 12);
		std::memset(Device->TexCoordArray[0], 0xCD, 3 * 8);
		std::memset(Device->ColorArray, 0xCD, 3 * 8);
		// Zero makes the routine write at the start of each array, which is where the copies below
		// read.
		Device->ActorVertexCount = 0;
		(Device->*R)(P);
		EXPECT_EQ(Device->ActorVertexCount, 3);
		std::vector<BYTE> Out;
		// The result holds positions in bytes 0 to 35, texture coordinates in 36 to 59 and colours
		// from 60 on; the tests index it with these offsets.
		Out.insert(Out.end(), (BYTE*)Device->VertexArray, (BYTE*)Device->VertexArray + 36);
		Out.insert(Out.end(), (BYTE*)Device->TexCoordArray[0], (BYTE*)Device->TexCoordArray[0] + 24);
		// Only the bytes the layout uses are taken: 12 at stride 4, 24 at stride 8.
		Out.insert(Out.end(), Device->ColorArray, Device->ColorArray + 3 * Stride);
		return Out;
	}
};

FLOAT FloatBits(DWORD B) { FLOAT F; std::memcpy(&F, &B, 4); return F; }
// Comparing bits instead of floats is needed because NaN is unequal to itself and -0 equals 0, so
// a float comparison would reject correct copies and accept wrong ones.
DWORD BitsOf(FLOAT F) { DWORD B; std::memcpy(&B, &F, 4); return B; }

// One colour layout with its three implementations. Stride is the colour bytes per vertex: 4 for
// the primary colour alone, 8 when a secondary colour follows it.
struct FVariants { const char* Name; Routine Scalar, Sse, Sse2; INT Stride; };
const FVariants AllVariants[] =
{
	{ "colour", &UOpenGLRenderDevice::BufferTriColor, &UOpenGLRenderDevice::BufferTriColor_SSE, &UOpenGLRenderDevice::BufferTriColor_SSE2, 4 },
	{ "fog", &UOpenGLRenderDevice::BufferTriFog, &UOpenGLRenderDevice::BufferTriFog_SSE, &UOpenGLRenderDevice::BufferTriFog_SSE2, 8 },
};

TEST_F(ActorTrisTest, VariantsWriteTheSameBytesForInputsInRange)
{
	std::mt19937 Rng(7);
	std::uniform_real_distribution<float> Unit(0.f, 1.f);
	for (const FVariants& Var : AllVariants)
		for (INT Round = 0; Round < 200; Round++)
		{
			FMeshVertex V[3];
			for (FMeshVertex& M : V)
				M = MeshVertex(Unit(Rng) * 10 - 5, Unit(Rng) * 10 - 5, Unit(Rng) * 100,
				               FPlane(Unit(Rng), Unit(Rng), Unit(Rng), Unit(Rng)),
				               FPlane(Unit(Rng), Unit(Rng), Unit(Rng), Unit(Rng)), Unit(Rng) * 64, Unit(Rng) * 64);
			// Exact halves and the ends of the range too.
			V[0].Light = FPlane(0.f, 1.f, 0.5f, 1.f);
			V[0].Fog = FPlane(1.f, 0.f, 0.5f, 0.f);
			// Products just beside a half that a float rounds onto it:
			// 0.9 x 255 is 229.499994 exactly, 229.5 as a float (so 230);
			// with fog amount 0.1 the scale is 229.5 as a float and light
			// 0.61655772 gives 141.500006, 141.5 as a float (so 142).
			V[1].Light = FPlane(0.9f, FloatBits(0x3F565656), FloatBits(0x3F1DD6BA), 1.f);
			V[1].Fog = FPlane(0.9f, FloatBits(0x3F323232), 0.5f, 0.1f);
			const std::vector<BYTE> S = Run(Var.Scalar, V, Var.Stride);
			ASSERT_EQ(S, Run(Var.Sse, V, Var.Stride)) << Var.Name << " SSE, round " << Round;
			ASSERT_EQ(S, Run(Var.Sse2, V, Var.Stride)) << Var.Name << " SSE2, round " << Round;
		}
}

// The split matters only outside 0..1. For 1.2 the product rounds to 306, and 306 - 256 = 50
// remains in the low byte while saturation gives 255. For -0.1 the result -26 wraps to 256 - 26 =
// 230 and saturates to 0.
TEST_F(ActorTrisTest, ScalarAndSseKeepLowBitsWhereSse2Saturates)
{
	// Light value -> colour byte: scalar and SSE keep the low 8 bits of the
	// rounded product, SSE2 saturates it.
	const struct { FLOAT In; BYTE LowBits, Saturated; } Cases[] =
	{
		{ 1.2f,  50, 255 },  // 306
		{ 2.0f, 254, 255 },  // 510
		{ -1.0f,  1,   0 },  // -255
		{ -0.1f, 230,  0 },  // -25.5 rounds to -26
		{ 0.5f, 128, 128 },  // 127.5 rounds to even
	};
	for (const auto& C : Cases)
	{
		FMeshVertex V[3];
		// Light and fog get the same value in red, green and blue, so one expected byte serves
		// every colour channel of both colours.
		for (FMeshVertex& M : V)
			M = MeshVertex(0, 0, 1, FPlane(C.In, C.In, C.In, 1), FPlane(C.In, C.In, C.In, 0));
		for (const FVariants& Var : AllVariants)
		{
			const std::vector<BYTE> S = Run(Var.Scalar, V, Var.Stride);
			const std::vector<BYTE> E = Run(Var.Sse, V, Var.Stride);
			const std::vector<BYTE> F = Run(Var.Sse2, V, Var.Stride);
			for (INT v = 0; v < 3; v++)
				for (INT c = 0; c < 3; c++)
				{
					// Primary colour; with fog amount 0 the fog scale is 255 too.
					const INT At = 60 + v * Var.Stride + c;
					EXPECT_EQ(S[At], C.LowBits) << Var.Name << " scalar " << C.In;
					EXPECT_EQ(E[At], C.LowBits) << Var.Name << " SSE " << C.In;
					EXPECT_EQ(F[At], C.Saturated) << Var.Name << " SSE2 " << C.In;
					// The secondary colour starts four bytes after the primary one. It is the fog
					// colour times 255, whatever the fog amount, so the same expected values
					// apply.
					if (Var.Stride == 8)
					{
						EXPECT_EQ(S[At + 4], C.LowBits) << "secondary scalar " << C.In;
						EXPECT_EQ(E[At + 4], C.LowBits) << "secondary SSE " << C.In;
						EXPECT_EQ(F[At + 4], C.Saturated) << "secondary SSE2 " << C.In;
					}
				}
			// Alpha is looked at apart from the colours because it is a constant: 255 in the
			// primary colour and 0 in the secondary. It must not follow the out-of-range input.
			for (INT v = 0; v < 3; v++)
			{
				EXPECT_EQ(S[60 + v * Var.Stride + 3], 255);
				EXPECT_EQ(F[60 + v * Var.Stride + 3], 255);
				if (Var.Stride == 8)
				{
					EXPECT_EQ(S[60 + v * 8 + 7], 0);
					EXPECT_EQ(F[60 + v * 8 + 7], 0);
				}
			}
		}
	}
}

TEST_F(ActorTrisTest, FogRoutineScalesLightByOneMinusFog)
{
	FMeshVertex V[3];
	for (FMeshVertex& M : V)
		M = MeshVertex(1, 2, 3, FPlane(0.8f, 0.2f, 1.0f, 1), FPlane(0.2f, 0.6f, 0.12f, 0.25f), 8, 4);
	for (const FVariants& Var : AllVariants)
	{
		// The colour layout has no fog scale and no secondary colour, so the eight expected bytes
		// below would not fit it.
		if (Var.Stride != 8)
			continue;
		for (Routine R : { Var.Scalar, Var.Sse, Var.Sse2 })
		{
			const std::vector<BYTE> B = Run(R, V, 8);
			// The scale is (1 - 0.25) * 255 = 191.25, so light 0.8 gives 153, 0.2 gives 38.25 and
			// thus 38, and 1.0 gives 191. Fog 0.12 gives 30.6 and thus 31. The last byte is 0
			// although the fog amount is 0.25, which shows that the amount itself is not stored.
			const BYTE Want[8] = { 153, 38, 191, 255, 51, 153, 31, 0 }; // Light x 191.25; Fog x 255
			EXPECT_EQ(0, std::memcmp(&B[60], Want, 8));
			FLOAT Tex[2];
			// Byte 36 is where the first vertex's coordinates begin; memcpy reads them without
			// caring about alignment in the byte vector.
			std::memcpy(Tex, &B[36], 8);
			EXPECT_FLOAT_EQ(Tex[0], 1.f);  // 8 * 0.125
			EXPECT_FLOAT_EQ(Tex[1], 1.f);  // 4 * 0.25
		}
	}
}

// A model of the colour rules, computed in double precision apart from the
// products, which the routines form in single precision.
namespace Model
{
	// A float value in single precision: x87 code (32-bit x86) keeps
	// intermediate values in extended precision until they are stored.
	FLOAT Single(FLOAT F)
	{
		volatile FLOAT Stored = F;
		return Stored;
	}
	// Nearest integer, ties to even; none for NaN.
	bool Round(FLOAT F, double& R)
	{
		if (std::isnan(F))
			return false;
		R = std::nearbyint((double)F);
		return true;
	}
	// Low 8 bits of the rounded value; a value past the integer conversion's
	// range (any float from 2^63 up is a multiple of 256 anyway) or NaN
	// gives 0.
	BYTE LowBits(FLOAT F)
	{
		double R;
		if (!Round(F, R) || std::fabs(R) >= 9223372036854775808.0)
			return 0;
		return (BYTE)(long long)R;
	}
	// The packed conversion's result saturated to 0..255: NaN and values
	// past 32 bits convert to the smallest integer, so they give 0.
	BYTE Saturated(FLOAT F)
	{
		double R;
		if (!Round(F, R) || R >= 2147483648.0 || R < -2147483648.0)
			return 0;
		return (BYTE)std::min(255.0, std::max(0.0, R));
	}
}

// One row per routine for the model test. Stride 0 stands for a routine that writes no colours,
// and Saturates picks which of the two model conversions gives the expected bytes.
struct FRoutineCase { const char* Name; Routine R; INT Stride; bool Saturates; };
const FRoutineCase AllRoutines[] =
{
	{ "BufferTriPlain", &UOpenGLRenderDevice::BufferTriPlain, 0, false },
	{ "BufferTriColor", &UOpenGLRenderDevice::BufferTriColor, 4, false },
	{ "BufferTriColor_SSE", &UOpenGLRenderDevice::BufferTriColor_SSE, 4, false },
	{ "BufferTriColor_SSE2", &UOpenGLRenderDevice::BufferTriColor_SSE2, 4, true },
	{ "BufferTriFog", &UOpenGLRenderDevice::BufferTriFog, 8, false },
	{ "BufferTriFog_SSE", &UOpenGLRenderDevice::BufferTriFog_SSE, 8, false },
	{ "BufferTriFog_SSE2", &UOpenGLRenderDevice::BufferTriFog_SSE2, 8, true },
};

TEST_F(ActorTrisTest, EveryRoutineWritesTheModelsBytesForAwkwardInputs)
{
	// Channel values: exact halves of 255 that round to even (0.5, 1.5, 2.5
	// and their negatives), values just beside a half, outside 0..1, large
	// enough that only the low bits tell (65793 x 255 = 2^24 - 1), past 32
	// bits, infinities, NaN, negative zero and a denormal.
	const FLOAT Values[] =
	{
		0.f, 1.f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, std::nextafter(0.5f, 1.f), std::nextafter(0.5f, 0.f),
		1.2f, 2.f, -1.f, -0.1f, 1.00001f, 65793.f, 1e6f, -1e6f, 1e7f, 1e30f, -1e30f,
		INFINITY, -INFINITY, NAN, -NAN, -0.f, FloatBits(1), 0.25f, 0.75f,
	};
	const INT N = (INT)(sizeof(Values) / sizeof(Values[0]));
	// Fog amounts: 0.5 makes the scale 127.5, so light 1 and 3 meet halves;
	// amounts outside 0..1 make it negative or larger than 255.
	const FLOAT Amounts[] = { 0.f, 0.5f, 1.f, 0.25f, 2.f, -1.f, NAN, INFINITY, 0.9f };
	const INT NA = (INT)(sizeof(Amounts) / sizeof(Amounts[0]));
	const FLOAT UMult = Device->BoundTextures[0].UMult, VMult = Device->BoundTextures[0].VMult;

	// Positions are copied as bits: a signalling NaN and a negative zero too.
	const FLOAT Positions[] = { FloatBits(0x7F800001), -0.f, 1e-40f, -3.5f, FloatBits(0xFFC12345), 1e38f };

	for (const FRoutineCase& RC : AllRoutines)
		for (INT Round = 0; Round < N * 2; Round++)
		{
			FMeshVertex V[3];
			for (INT v = 0; v < 3; v++)
			{
				const INT k = Round * 3 + v * 7;
				V[v] = MeshVertex(Positions[k % 6], Positions[(k + 1) % 6], Values[(k + 2) % N],
				                  FPlane(Values[k % N], Values[(k + 1) % N], Values[(k + 5) % N], Values[(k + 3) % N]),
				                  FPlane(Values[(k + 4) % N], Values[(k + 9) % N], Values[(k + 11) % N], Amounts[k % NA]),
				                  Values[(k + 13) % N], Values[(k + 17) % N] * 64);
				V[v].Flags = 0xDEADBEEF;  // the word after the position is never copied
			}
			// A batch already under way, and the slots around the triangle
			// left as earlier draws would.
			const INT First = 6;
			std::memset(Device->VertexArray, 0xA5, 12 * 12);
			std::memset(Device->TexCoordArray[0], 0xA5, 12 * 8);
			std::memset(Device->ColorArray, 0xA5, 12 * 8);
			Device->ActorVertexCount = First;
			FMeshVertex* P[3] = { &V[0], &V[1], &V[2] };
			(Device->*RC.R)(P);
			ASSERT_EQ(Device->ActorVertexCount, First + 3) << RC.Name;

			for (INT n = 0; n < 12; n++)
			{
				const bool Ours = n >= First && n < First + 3;
				const FMeshVertex* M = Ours ? &V[n - First] : nullptr;
				for (INT c = 0; c < 3; c++)
				{
					const DWORD Want = Ours ? BitsOf((&M->Position.X)[c]) : 0xA5A5A5A5;
					EXPECT_EQ(BitsOf(Device->VertexArray[n * 3 + c]), Want) << RC.Name << " round " << Round << " position " << n << "." << c;
				}
				for (INT c = 0; c < 2; c++)
				{
					const DWORD Want = Ours ? BitsOf(c ? M->V * VMult : M->U * UMult) : 0xA5A5A5A5;
					EXPECT_EQ(BitsOf(Device->TexCoordArray[0][n * 2 + c]), Want) << RC.Name << " round " << Round << " coordinate " << n << "." << c;
				}
				if (!RC.Stride)
					continue;
				BYTE Want[8];
				std::memset(Want, 0xA5, 8);
				if (Ours)
				{
					BYTE (*Byte)(FLOAT) = RC.Saturates ? Model::Saturated : Model::LowBits;
					const FLOAT S = RC.Stride == 8 ? Model::Single(Model::Single(1.f - M->Fog.W) * 255.f) : 255.f;
					for (INT c = 0; c < 3; c++)
						Want[c] = Byte(Model::Single((&M->Light.X)[c] * S));
					Want[3] = 255;
					if (RC.Stride == 8)
					{
						for (INT c = 0; c < 3; c++)
							Want[4 + c] = Byte(Model::Single((&M->Fog.X)[c] * 255.f));
						Want[7] = 0;
					}
				}
				for (INT b = 0; b < RC.Stride; b++)
					EXPECT_EQ(Device->ColorArray[n * RC.Stride + b], Want[b])
						<< RC.Name << " round " << Round << " vertex " << n << " byte " << b
						<< " light " << (Ours ? (&M->Light.X)[b & 3] : 0.f) << " fog " << (Ours ? (&M->Fog.X)[b & 3] : 0.f);
			}
			if (HasFailure())
				return;
		}
}

TEST_F(ActorTrisTest, LockChoosesTheRoutinesFromTheSettings)
{
	// SSE2 wins whenever it is on, with or without SSE; the SSE routines are chosen only when SSE
	// is on alone.
	const struct { UBOOL Sse, Sse2; Routine Color, Fog; } Cases[] =
	{
		{ 0, 0, &UOpenGLRenderDevice::BufferTriColor, &UOpenGLRenderDevice::BufferTriFog },
		{ 1, 0, &UOpenGLRenderDevice::BufferTriColor_SSE, &UOpenGLRenderDevice::BufferTriFog_SSE },
		{ 0, 1, &UOpenGLRenderDevice::BufferTriColor_SSE2, &UOpenGLRenderDevice::BufferTriFog_SSE2 },
		{ 1, 1, &UOpenGLRenderDevice::BufferTriColor_SSE2, &UOpenGLRenderDevice::BufferTriFog_SSE2 },
	};
	for (const auto& C : Cases)
	{
		SetConfig(TEXT("UseSSE"), C.Sse ? TEXT("True") : TEXT("False"));
		SetConfig(TEXT("UseSSE2"), C.Sse2 ? TEXT("True") : TEXT("False"));
		LockFrame();
		EXPECT_TRUE(Device->ActorTriPlainSlot == &UOpenGLRenderDevice::BufferTriPlain);
		EXPECT_TRUE(Device->ActorTriColorSlot == C.Color) << C.Sse << C.Sse2;
		EXPECT_TRUE(Device->ActorTriFogSlot == C.Fog) << C.Sse << C.Sse2;
		// Locking fills the slots but selects none of them.
		EXPECT_TRUE(Device->CurrentActorTriRoutine == nullptr);
		UnlockFrame();
	}
}

// Batches: where the actor-triangle buffer is drawn.
class ActorBatchTest : public ActorTrisTest
{
protected:
	FTestTexture TexA{ 0x100 }, TexB{ 0x200 };
	FMeshVertex Tri[3] = { MeshVertex(-1, -1, 4), MeshVertex(1, -1, 4), MeshVertex(1, 1, 4) };
	// The pointers refer to Tri itself, so a test that edits Tri, as the normals test does,
	// changes what later draws send.
	FMeshVertex* Pts[3] = { &Tri[0], &Tri[1], &Tri[2] };

	// Every call sends one three-point polygon, so Count calls add 3 * Count vertices as long as
	// nothing ends the batch.
	void Draw(FTextureInfo& T, DWORD Flags, INT Count = 1)
	{
		for (INT i = 0; i < Count; i++)
			Device->DrawGouraudPolygon(&S, T, Pts, 3, Flags, nullptr);
	}
	// Has to run before Draw, which hands S to the device; UnlockFrame is left to the test.
	void Begin()
	{
		LockFrame();
		S = Scene();
		Device->SetSceneNode(&S);
	}
	FSceneNode S;
};

TEST_F(ActorBatchTest, BatchEndsBeforeItWouldReach1986Vertices)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Begin();
	Draw(TexA.Info, 0, 660);
	EXPECT_EQ(Device->ActorVertexCount, 1980);
	StartTrace();
	Draw(TexA.Info, 0);                    // 1980 + 3 < 1986: appended
	EXPECT_EQ(Device->ActorVertexCount, 1983);
	EXPECT_EQ(TraceCountPrefix("glDrawArrays"), 0);
	Draw(TexA.Info, 0);                    // 1983 + 3 is not below 1986: flushed first
	StopTrace();
	EXPECT_TRUE(TraceHas("glDrawArrays(GL_TRIANGLES, 0, 1983)"));
	EXPECT_EQ(Device->ActorVertexCount, 3);
	UnlockFrame();
}

TEST_F(ActorBatchTest, TextureFlagAndDepthModeChangesEndTheBatch)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	SetConfig(TEXT("ZRangeHack"), TEXT("True"));
	Begin();
	StartTrace();
	Draw(TexA.Info, 0, 2);
	Draw(TexB.Info, 0);                    // texture change
	Draw(TexB.Info, PF_Translucent);       // flag change
	GUglyHackFlags = 1;
	Draw(TexB.Info, PF_Translucent);       // near the viewer: actor depth scale
	GUglyHackFlags = 0;
	Device->Draw2DPoint(&S, FPlane(1, 1, 1, 1), 0, 0, 0, 1, 1, 4);
	StopTrace();
	const std::vector<std::string>& L = Platform::TraceLines();
	std::vector<std::string> Draws;
	for (const std::string& Line : L)
		if (Line.rfind("glDrawArrays", 0) == 0 || Line.rfind("glScalef", 0) == 0)
			Draws.push_back(Line);
	const std::vector<std::string> Want =
	{
		"glDrawArrays(GL_TRIANGLES, 0, 6)",
		"glDrawArrays(GL_TRIANGLES, 0, 3)",
		"glDrawArrays(GL_TRIANGLES, 0, 3)",
		"glScalef(1, 1, 0.015625)",
		"glDrawArrays(GL_TRIANGLES, 0, 3)",
	};
	EXPECT_EQ(Draws, Want);
	EXPECT_FALSE(Device->ActorDepthProjection) << "the point restored the plain projection";
	UnlockFrame();
}

TEST_F(ActorBatchTest, ColourModesFollowTheFlags)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	const struct { DWORD Flags; BYTE Wanted; } Cases[] =
	{
		{ 0, 0x1 },
		{ PF_Modulated, 0x0 },
		{ PF_RenderFog, 0x3 },
		{ PF_RenderFog | PF_Translucent, 0x1 },
		{ PF_RenderFog | PF_Modulated, 0x0 },
	};
	Begin();
	for (const auto& C : Cases)
	{
		StartTrace();
		Draw(TexA.Info, C.Flags);
		Device->FlushBufferedPrimitives();
		StopTrace();
		EXPECT_EQ(Device->WantedArrays, C.Wanted) << std::hex << C.Flags;
		EXPECT_EQ(TraceHas("glColor3f(1, 1, 1)"), (C.Flags & PF_Modulated) != 0) << std::hex << C.Flags;
	}
	UnlockFrame();
}

TEST_F(ActorBatchTest, FansBecomeTrianglesSharingTheFirstVertex)
{
	Begin();
	FMeshVertex V[6];
	FMeshVertex* P[6];
	for (INT i = 0; i < 6; i++)
	{
		V[i] = MeshVertex((FLOAT)i, (FLOAT)(i * 10), 4, FPlane(i / 10.f, 0, 0, 1));
		P[i] = &V[i];
	}
	Device->DrawGouraudPolygon(&S, TexA.Info, P, 6, 0, nullptr);
	ASSERT_EQ(Device->ActorVertexCount, 12);
	const INT Want[12] = { 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5 };
	for (INT n = 0; n < 12; n++)
	{
		EXPECT_EQ(Device->VertexArray[n * 3], (FLOAT)Want[n]) << n;
		EXPECT_EQ(Device->VertexArray[n * 3 + 1], (FLOAT)(Want[n] * 10)) << n;
		EXPECT_EQ(Device->ColorArray[n * 4], (BYTE)std::lrintf(Model::Single(Model::Single(Want[n] / 10.f) * 255.f))) << n;
	}
	UnlockFrame();
}

TEST_F(ActorBatchTest, ClippedPolygonsAreBufferedOnlyWhenAsked)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FMeshVertex V[4] = { MeshVertex(-1, -1, 4), MeshVertex(1, -1, 4), MeshVertex(1, 1, 4), MeshVertex(-1, 1, 4) };
	FMeshVertex* P[4] = { &V[0], &V[1], &V[2], &V[3] };
	for (bool Clipped : { true, false })
	{
		SetConfig(TEXT("BufferClippedActorTris"), Clipped ? TEXT("True") : TEXT("False"));
		Begin();
		Draw(TexA.Info, 0);
		StartTrace();
		Device->DrawGouraudPolygon(&S, TexA.Info, P, 4, 0, nullptr);
		StopTrace();
		if (Clipped)
		{
			EXPECT_EQ(Device->ActorVertexCount, 9);
			EXPECT_EQ(TraceCountPrefix("glDrawArrays"), 0);
		}
		else
		{
			EXPECT_EQ(Device->ActorVertexCount, 0);
			EXPECT_TRUE(TraceHas("glDrawArrays(GL_TRIANGLES, 0, 3)"));
			EXPECT_TRUE(TraceHas("glDrawArrays(GL_TRIANGLE_FAN, 0, 4)"));
		}
		UnlockFrame();
	}
}

// PN triangles on the "full" profile.
class TruFormTest : public ActorBatchTest
{
protected:
	// Set in the constructor because GoogleTest calls SetUp only afterwards, and SetUp already
	// creates the device from them.
	TruFormTest() { Driver = "full"; Ini = L"[Korvenna.OpenGLRenderDevice]\nUseTruForm=True\nTruFormMinVertices=100\n"; }
};

TEST_F(TruFormTest, SmallBatchesAreDrawnWithoutPNTriangles)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(Device->UseTruForm) << "UseTruForm did not survive SetRes on the full profile";
	Begin();
	EXPECT_TRUE(Device->ActorTriColorSlot == &UOpenGLRenderDevice::BufferTriTruForm);
	for (INT Count : { 20, 40 })
	{
		StartTrace();
		Draw(TexA.Info, 0, Count);
		Device->FlushBufferedPrimitives();
		StopTrace();
		const bool Pn = Count * 3 >= 100;
		EXPECT_EQ(TraceHas("glEnable(GL_PN_TRIANGLES_ATI)"), Pn) << Count * 3;
		EXPECT_EQ((Device->EnabledArrays & 0x4) != 0, Pn);
	}
	UnlockFrame();
}

TEST_F(TruFormTest, BufferedOverlongNormalsAreRescaledLikeImmediateOnes)
{
	ASSERT_TRUE(Device->UseTruForm) << "UseTruForm did not survive SetRes on the full profile";
	Begin();
	for (INT i = 0; i < 3; i++)
		Tri[i].Normal = FVector(0, 0, i == 0 ? 3.f : 1.0f);
	// Slightly longer than 1 but left alone, while the length of 3 above is brought back to 1.
	// Index 4 of the normal array is this vertex's Y, index 2 the first vertex's Z.
	Tri[1].Normal = FVector(0, 1.004f, 0);  // within the tolerance: kept
	Draw(TexA.Info, 0);
	EXPECT_FLOAT_EQ(Device->NormalArray[2], 1.f);
	EXPECT_FLOAT_EQ(Device->NormalArray[4], 1.004f);
	UnlockFrame();
}

} // namespace
