/*=============================================================================
	ConvertTest.cpp: texel conversions, checked in the output buffer and in
	what OpenGL holds after the upload.
=============================================================================*/

#include "TextureTestSupport.h"

// The conversion routines on their own, with the device's conversion members.
class ConvertRoutineTest : public KorvennaTest
{
protected:
	FTexCacheEntry Entry{};
	BYTE Out[1024];
	void Prepare(INT ULog, INT VLog, INT Level, INT Extra, INT UClamp = 1 << 30, INT VClamp = 1 << 30)
	{
		Entry.ULog = (BYTE)ULog;
		Entry.VLog = (BYTE)VLog;
		Entry.UClampLimit = UClamp;
		Entry.VClampLimit = VClamp;
		std::memset(Out, 0xCD, sizeof(Out));
		Device->ConvertEntry = &Entry;
		Device->ConvertTarget = Out;
		Device->ConvertWidth = std::max(1, 1 << std::max(ULog - Level, 0));
		Device->ConvertHeight = std::max(1, 1 << std::max(VLog - Level, 0));
		Device->ConvertExtra = Extra;
	}
};

TEST_F(ConvertRoutineTest, SevenBitWordIsDoubledPlainAndSwizzled)
{
	BYTE Src[4] = { 0x7F, 0x40, 0x01, 0x00 };
	FMipLevel Mip{};
	Mip.Texels = Src;
	Mip.Width = Mip.Height = 1;
	struct { void (UOpenGLRenderDevice::*F)(FMipLevel*, INT); BYTE Want[4]; } Cases[] = {
		{ &UOpenGLRenderDevice::ConvertBGRA7777,         { 0xFE, 0x80, 0x02, 0x00 } },
		{ &UOpenGLRenderDevice::ConvertBGRA7777_Clamp,   { 0xFE, 0x80, 0x02, 0x00 } },
		{ &UOpenGLRenderDevice::ConvertBGRA7777_Swizzle, { 0x02, 0x80, 0xFE, 0x00 } },
	};
	for (auto& C : Cases)
	{
		Prepare(0, 0, 0, 0);
		(Device->*C.F)(&Mip, 0);
		EXPECT_EQ(0, std::memcmp(Out, C.Want, 4));
		EXPECT_EQ(0xCD, Out[4]) << "one texel only";
	}
}

// The vector forms the conversions choose from: scalar (SSE2 off, with and
// without the AVX2 decision: AVX2 runs only where SSE2 may), SSE2, and AVX2
// where this processor runs it.
struct FVectorCase { UBOOL Sse2, Avx2; };
static std::vector<FVectorCase> VectorCases()
{
	std::vector<FVectorCase> Cases = { { 0, 0 }, { 0, 1 }, { 1, 0 } };
	if (UOpenGLRenderDevice::CpuHasAVX2())
		Cases.push_back({ 1, 1 });
	return Cases;
}

TEST_F(ConvertRoutineTest, DXT1BlocksGainAnOpaqueAlphaHalf)
{
	std::vector<BYTE> Blocks(256 * 8);
	for (size_t i = 0; i < Blocks.size(); i++)
		Blocks[i] = (BYTE)(i * 13 + 1);
	FMipLevel Mip{};
	Mip.Texels = Blocks.data();
	// Log2 sizes and level: 1, 2 and 8 blocks (shorter than one and two
	// vectors of four), and a 64 x 64 level of 256.
	struct { INT ULog, VLog, Level, Blocks; } Cases[] = { { 4, 3, 0, 8 }, { 4, 3, 1, 2 }, { 2, 2, 0, 1 }, { 4, 4, 1, 4 }, { 6, 6, 0, 256 } };
	std::vector<BYTE> Big(256 * 16 + 16);
	for (const FVectorCase& V : VectorCases())
		for (auto& C : Cases)
		{
			SCOPED_TRACE(testing::Message() << C.Blocks << " blocks, SSE2 " << V.Sse2 << ", AVX2 " << V.Avx2);
			Device->UseSSE2 = V.Sse2;
			Device->ConvertAVX2 = V.Avx2;
			Prepare(C.ULog, C.VLog, C.Level, 0);
			std::fill(Big.begin(), Big.end(), 0xCD);
			Device->ConvertTarget = Big.data();
			Device->ConvertDXT1_DXT3(&Mip, C.Level);
			INT Wrong = 0;
			for (INT b = 0; b < C.Blocks; b++)
			{
				for (INT k = 0; k < 8; k++)
					Wrong += Big[b * 16 + k] != 0xFF;
				Wrong += std::memcmp(&Big[b * 16 + 8], &Blocks[b * 8], 8) != 0;
			}
			EXPECT_EQ(0, Wrong);
			EXPECT_EQ(0xCD, Big[C.Blocks * 16]) << "level " << C.Level;
		}
}

TEST_F(ConvertRoutineTest, StridingTakesEverySecondTexel)
{
	// An 8 x 8 source at one extra halving for a 4 x 4 target.
	BYTE Src[64];
	for (INT i = 0; i < 64; i++)
		Src[i] = (BYTE)i;
	FMipLevel Mip{};
	Mip.Texels = Src;
	Mip.Width = Mip.Height = 8;
	Prepare(3, 3, 1, 1);
	Device->ConvertP8_P8_Stride(&Mip, 1);
	for (INT y = 0; y < 4; y++)
		for (INT x = 0; x < 4; x++)
			EXPECT_EQ(Src[(2 * y) * 8 + 2 * x], Out[y * 4 + x]);
	EXPECT_EQ(0xCD, Out[16]);
}

/*-----------------------------------------------------------------------------
	What GL holds after the upload.
-----------------------------------------------------------------------------*/

class ConvertUploadTest : public TextureTest {};

TEST_F(ConvertUploadTest, WidenedP8LevelRepeatsItsSource)
{
	// As SetRes would have resolved it.
	Device->MinLogTextureSize = Device->AppliedSettings.MinLogTextureSize = 3;
	FTexMaker T(0x100, 1, 4, 4, 1, TEXF_P8, true);
	T.FillP8([](INT, INT x, INT y) { return (BYTE)(1 + y * 4 + x); });
	FTexCacheEntry* E = Bind(T);
	ASSERT_NE(E, nullptr);
	FLevel L = ReadLevel(0);
	ASSERT_EQ(8, L.W);
	ASSERT_EQ(8, L.H);
	for (INT y = 0; y < 8; y++)
		for (INT x = 0; x < 8; x++)
			EXPECT_EQ(T.Palette[1 + (y & 3) * 4 + (x & 3)], L.At(x, y)) << x << "," << y;
	EXPECT_FLOAT_EQ(1.f / 8, E->UMult);
}

TEST_F(ConvertUploadTest, LevelsBeyondTheEnginesArePointSampled)
{
	// 16 x 8 with 16 x 8, 8 x 4, 4 x 2 and every level down to 1 x 1.
	Device->UseTNT = 1;
	FTexMaker T(0x200, 1, 16, 8, 3, TEXF_P8, true);
	T.FillP8([](INT l, INT x, INT y) { return (BYTE)(l * 64 + y * 8 + x); });
	FTexCacheEntry* E = Bind(T);
	ASSERT_EQ(4, E->TopLevel);
	FLevel L3 = ReadLevel(3), L4 = ReadLevel(4);
	ASSERT_EQ(2, L3.W);
	ASSERT_EQ(1, L3.H);
	EXPECT_EQ(T.Palette[128 + 0], L3.At(0, 0));
	EXPECT_EQ(T.Palette[128 + 2], L3.At(1, 0));
	ASSERT_EQ(1, L4.W);
	EXPECT_EQ(T.Palette[128 + 0], L4.At(0, 0));
	// Level 2 is the engine's own 4 x 2 level.
	FLevel L2 = ReadLevel(2);
	EXPECT_EQ(T.Palette[128 + 8 + 3], L2.At(3, 1));
}

TEST_F(ConvertUploadTest, ClampedLightMapRepeatsItsLastValidRowAndColumn)
{
	// Plain BGRA (clamping form) and RGBA (swizzling form) hold the same.
	for (UBOOL Bgra : { 1, 0 })
	{
		Device->UseBGRATextures = Bgra;
		FTexMaker T(0x300 + Bgra, 1, 32, 32, 1, TEXF_RGBA7, false);
		T.Info.ClampWidth = 30;
		T.Info.ClampHeight = 17;
		T.FillBGRA([](INT, INT x, INT y) { return Bgra7((BYTE)x, (BYTE)y, (BYTE)(x + y), 127); });
		FTexCacheEntry* E = Bind(T);
		EXPECT_EQ(Bgra ? (GLenum)GL_BGRA_EXT : (GLenum)GL_RGBA, E->PixelFormat);
		FLevel L = ReadLevel(0);
		ASSERT_EQ(32, L.W);
		for (INT y = 0; y < 32; y++)
			for (INT x = 0; x < 32; x++)
			{
				INT cx = std::min(x, 29), cy = std::min(y, 16);
				ASSERT_EQ(FColor((BYTE)(2 * (cx + cy)), (BYTE)(2 * cy), (BYTE)(2 * cx), 254), L.At(x, y))
					<< "BGRA " << Bgra << " at " << x << "," << y;
			}
	}
}

TEST_F(ConvertUploadTest, UnclampedBGRAUsesThePlainShift)
{
	FTexMaker T(0x310, 1, 8, 8, 1, TEXF_RGBA7, false);
	T.FillBGRA([](INT, INT x, INT y) { return Bgra7(0x7F, 0x40, (BYTE)(x * 8 + y), 0x10); });
	FTexCacheEntry* E = Bind(T);
	ASSERT_TRUE(Device->UseBGRATextures);
	EXPECT_TRUE(E->Convert == &UOpenGLRenderDevice::ConvertBGRA7777);
	FLevel L = ReadLevel(0);
	EXPECT_EQ(FColor(2 * (5 * 8 + 6), 0x80, 0xFE, 0x20), L.At(5, 6));
}

TEST_F(ConvertUploadTest, MaskedP8TurnsIndexZeroTransparentBlack)
{
	FTexMaker T(0x400, 1, 8, 8, 1, TEXF_P8, true);
	T.FillP8([](INT, INT x, INT y) { return (BYTE)((x + y) & 1 ? 5 : 0); });
	const FColor Entry0 = T.Palette[0];
	Bind(T, 0x2);
	FLevel L = ReadLevel(0);
	for (INT y = 0; y < 8; y++)
		for (INT x = 0; x < 8; x++)
			EXPECT_EQ((x + y) & 1 ? T.Palette[5] : FColor(0, 0, 0, 0), L.At(x, y));
	EXPECT_EQ(Entry0, T.Palette[0]) << "the engine's palette is left as it was";
}

/*-----------------------------------------------------------------------------
	DXT1: blocks made by the driver's own compressor.
-----------------------------------------------------------------------------*/

class ConvertDXTTest : public TextureTest
{
protected:
	ConvertDXTTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nUseS3TC=True\n"; }

	// Compresses RGBA texels with the driver and returns the DXT1 blocks.
	std::vector<BYTE> DriverBlocks(INT W, INT H, const std::vector<FColor>& Rgba)
	{
		GLuint Tex = 0;
		GL<void (APIENTRY*)(GLsizei, GLuint*)>("glGenTextures")(1, &Tex);
		GL<void (APIENTRY*)(GLenum, GLuint)>("glBindTexture")(GL_TEXTURE_2D, Tex);
		GL<void (APIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D")(
			GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
		std::vector<BYTE> Blocks((W / 4) * (H / 4) * 8);
		GL<void (APIENTRY*)(GLenum, GLint, void*)>("glGetCompressedTexImage")(GL_TEXTURE_2D, 0, Blocks.data());
		GL<void (APIENTRY*)(GLsizei, const GLuint*)>("glDeleteTextures")(1, &Tex);
		return Blocks;
	}
};

TEST_F(ConvertDXTTest, DXT3FromDXT1DecodesLikeTheBlocksSentUnchanged)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(Device->TextureCompressionSupported) << LogDump();
	const INT W = 16, H = 16;
	std::vector<FColor> Rgba(W * H);
	for (INT y = 0; y < H; y++)
		for (INT x = 0; x < W; x++)
			Rgba[y * W + x] = FColor((BYTE)(x * 16), (BYTE)(y * 16), (BYTE)((x ^ y) * 16), 255);
	std::vector<BYTE> Blocks = DriverBlocks(W, H, Rgba);
	// A DXT3 block always decodes in four-colour mode: keep the test to such blocks.
	for (size_t b = 0; b < Blocks.size(); b += 8)
	{
		_WORD C0, C1;
		std::memcpy(&C0, &Blocks[b], 2);
		std::memcpy(&C1, &Blocks[b + 2], 2);
		if (C0 <= C1)
		{
			std::swap(Blocks[b], Blocks[b + 2]);
			std::swap(Blocks[b + 1], Blocks[b + 3]);
			for (INT k = 4; k < 8; k++)
				Blocks[b + k] ^= (C0 == C1) ? Blocks[b + k] : 0x55; // swap 0<->1, 2<->3
		}
	}

	std::vector<FColor> Decoded[2];
	for (INT ToDXT3 = 0; ToDXT3 < 2; ToDXT3++)
	{
		Device->TexDXT1ToDXT3 = ToDXT3;
		FTexMaker T(0x500 + ToDXT3, 1, W, H, 1, TEXF_DXT1, false);
		T.Data[0] = Blocks;
		T.Mips[0].Texels = T.Data[0].data();
		StartTrace();
		FTexCacheEntry* E = Bind(T);
		StopTrace();
		EXPECT_EQ(ToDXT3 ? 1 : 0, E->UploadType);
		EXPECT_EQ(ToDXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, LevelInternalFormat(0));
		EXPECT_EQ(1, TraceCountPrefix("glCompressedTexImage2DARB(GL_TEXTURE_2D, 0, ")) << Join(Platform::TraceLines());
		Decoded[ToDXT3] = ReadLevel(0).Texels;
	}
	ASSERT_EQ((size_t)(W * H), Decoded[0].size());
	EXPECT_TRUE(Decoded[0] == Decoded[1]);
}

TEST_F(ConvertDXTTest, MaskedDXT1StaysDXT1)
{
	struct { UBOOL NoMasked, ToDXT3; GLenum Want; } Cases[] = {
		{ 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT },
		{ 1, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT },
		{ 0, 1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT },
	};
	DWORD Key = 0x600;
	for (auto& C : Cases)
	{
		Device->NoMaskedS3TC = C.NoMasked;
		Device->TexDXT1ToDXT3 = C.ToDXT3;
		FTexMaker T(Key++, 1, 8, 8, 1, TEXF_DXT1, false);
		FTexCacheEntry* E = Bind(T, 0x2);
		EXPECT_EQ(0, E->UploadType);
		EXPECT_EQ(C.Want, E->InternalFormat);
	}
}

/*-----------------------------------------------------------------------------
	Every conversion against the addressing rule, texel by texel, in every
	vector form: whole levels, widened levels, striding, clamping, rows
	shorter than one vector and rows ending inside one, into destinations
	at any word offset from a vector boundary.
-----------------------------------------------------------------------------*/

TEST_F(ConvertRoutineTest, EveryFormMatchesTheAddressingRuleInEveryVectorForm)
{
	typedef void (UOpenGLRenderDevice::*FConvert)(FMipLevel*, INT);
	enum EKind { P8, P8Stride, Rgba, RgbaStride, Bgra, BgraClamp, BgraSwizzle };
	const struct { EKind Kind; FConvert F; INT SrcBytes, OutBytes; } Forms[] = {
		{ P8, &UOpenGLRenderDevice::ConvertP8_P8, 1, 1 },
		{ P8Stride, &UOpenGLRenderDevice::ConvertP8_P8_Stride, 1, 1 },
		{ Rgba, &UOpenGLRenderDevice::ConvertP8_RGBA8888, 1, 4 },
		{ RgbaStride, &UOpenGLRenderDevice::ConvertP8_RGBA8888_Stride, 1, 4 },
		{ Bgra, &UOpenGLRenderDevice::ConvertBGRA7777, 4, 4 },
		{ BgraClamp, &UOpenGLRenderDevice::ConvertBGRA7777_Clamp, 4, 4 },
		{ BgraSwizzle, &UOpenGLRenderDevice::ConvertBGRA7777_Swizzle, 4, 4 },
	};
	// Source size, entry log2 sizes, GL level, extra halvings, clamp limits.
	const struct { INT SrcW, SrcH, ULog, VLog, Level, Extra, UClamp, VClamp; } Shapes[] = {
		{ 64, 64, 6, 6, 0, 0, 63, 63 },   // a whole level
		{ 64, 64, 6, 6, 0, 0, 59, 47 },   // clamped inside the level
		{ 32, 32, 5, 5, 0, 0, 29, 16 },   // the clamped light map
		{ 8, 8, 5, 4, 0, 0, 7, 7 },       // widened: rows and columns repeat
		{ 8, 4, 5, 4, 0, 0, 5, 2 },       // widened and clamped
		{ 64, 32, 6, 5, 1, 1, 63, 31 },   // striding by 2
		{ 64, 32, 7, 6, 3, 2, 40, 20 },   // striding by 4, clamped
		{ 32, 2, 6, 2, 1, 1, 31, 1 },     // striding past the source: wraps
		{ 4, 2, 2, 1, 0, 0, 3, 1 },       // rows shorter than a vector
		{ 1, 1, 0, 0, 0, 0, 0, 0 },
		{ 16, 16, 4, 4, 0, 0, 7, 15 },    // clamped to exactly one vector
		{ 16, 8, 4, 3, 0, 0, 4, 7 },      // clamped to less than one vector
		{ 64, 64, 6, 6, 0, 0, 10, 63 },   // a long repeated part
		{ 64, 64, 6, 6, 0, 0, 62, 0 },    // a repeated part shorter than a vector; every row the first
		{ 64, 2, 6, 1, 1, 1, 63, 1 },     // striding: one row of 32
		{ 64, 1, 6, 0, 1, 1, 63, 0 },     // striding: one row of 32 from a source one row high
		{ 64, 4, 6, 2, 1, 1, 63, 3 },     // striding: two rows of 32
		{ 64, 16, 6, 4, 1, 1, 63, 15 },   // striding: eight rows of 32
		{ 64, 64, 6, 6, 1, 1, 63, 63 },   // striding: the 64 x 64 level's 32 rows of 32
		{ 128, 32, 6, 5, 1, 1, 127, 31 }, // striding: rows of 32 from a wider source
		{ 64, 4, 6, 4, 1, 1, 63, 3 },     // striding: rows of 32, the rows wrapped
		{ 128, 32, 7, 5, 1, 1, 127, 31 }, // striding: rows of 64
		{ 32, 32, 5, 5, 1, 1, 31, 31 },   // striding: rows of 16
		{ 16, 16, 4, 4, 1, 1, 15, 15 },   // striding: rows of 8
		{ 64, 64, 6, 6, 2, 1, 63, 63 },   // striding by 2 into 16 x 16
	};
	std::vector<BYTE> Src(64 * 64 * 4);
	for (size_t i = 0; i < Src.size(); i++)
		Src[i] = (BYTE)((i * 151 + (i >> 7)) & 0x7F);  // 7-bit channels for the BGRA forms
	FColor Palette[256];
	for (INT i = 0; i < 256; i++)
		Palette[i] = FColor((BYTE)i, (BYTE)(i * 7), (BYTE)(255 - i), (BYTE)(i ^ 0x5A));
	std::vector<BYTE> Store(64 * 64 * 4 + 128);
	// 32-byte aligned, then the destination at 0, 4 and 20 bytes past it.
	BYTE* const Aligned = Store.data() + ((32 - (size_t)Store.data() % 32) % 32);
	for (const FVectorCase& Vec : VectorCases())
		for (INT Offset : { 0, 4, 20 })
		for (const auto& F : Forms)
			for (const auto& S : Shapes)
			{
				const bool Stride = F.Kind != P8 && F.Kind != Rgba;
				if (!Stride && S.Extra)
					continue;  // the direct forms serve levels the engine has
				SCOPED_TRACE(testing::Message() << "form " << F.Kind << ", source " << S.SrcW << "x" << S.SrcH << ", level "
				             << S.Level << ", extra " << S.Extra << ", SSE2 " << Vec.Sse2 << ", AVX2 " << Vec.Avx2
				             << ", offset " << Offset);
				Device->UseSSE2 = Vec.Sse2;
				Device->ConvertAVX2 = Vec.Avx2;
				FMipLevel Mip{};
				Mip.Texels = Src.data();
				Mip.Width = S.SrcW;
				Mip.Height = S.SrcH;
				Prepare(S.ULog, S.VLog, S.Level, S.Extra, S.UClamp, S.VClamp);
				std::fill(Store.begin(), Store.end(), 0xCD);
				BYTE* const Big = Aligned + Offset;
				Device->ConvertTarget = Big;
				Device->ConvertPalette = Palette;
				(Device->*F.F)(&Mip, S.Level);
				// The rule: every Step-th texel up to the ends, wrapped by the
				// source size, limited by the clamp for the clamping forms.
				const INT Step = 1 << S.Extra;
				const INT XEnd = Stride ? 1 << std::max(S.ULog + S.Extra - S.Level, 0) : Device->ConvertWidth;
				const INT YEnd = Stride ? 1 << std::max(S.VLog + S.Extra - S.Level, 0) : Device->ConvertHeight;
				const bool Clamps = F.Kind == BgraClamp || F.Kind == BgraSwizzle;
				INT n = 0, Wrong = 0;
				for (INT y = 0; y < YEnd; y += Step)
					for (INT x = 0; x < XEnd; x += Step, n++)
					{
						DWORD U = x & (S.SrcW - 1), V = y & (S.SrcH - 1);
						if (Clamps)
						{
							U = std::min(U, (DWORD)S.UClamp);
							V = std::min(V, (DWORD)S.VClamp);
						}
						const BYTE* T = &Src[(V * S.SrcW + U) * F.SrcBytes];
						BYTE Want[4];
						if (F.Kind == P8 || F.Kind == P8Stride)
							Want[0] = T[0];
						else if (F.Kind == Rgba || F.Kind == RgbaStride)
							std::memcpy(Want, &Palette[T[0]], 4);
						else if (F.Kind == BgraSwizzle)
						{
							Want[0] = (BYTE)(T[2] * 2); Want[1] = (BYTE)(T[1] * 2); Want[2] = (BYTE)(T[0] * 2); Want[3] = (BYTE)(T[3] * 2);
						}
						else
							for (INT k = 0; k < 4; k++)
								Want[k] = (BYTE)(T[k] * 2);
						Wrong += std::memcmp(&Big[n * F.OutBytes], Want, F.OutBytes) != 0;
					}
				EXPECT_EQ(0, Wrong) << "of " << n << " texels";
				EXPECT_EQ(0xCD, Big[n * F.OutBytes]) << "nothing written past the level";
				if (Offset)
				{
					EXPECT_EQ(0xCD, Big[-1]) << "nothing written before it";
				}
			}
}
