/*=============================================================================
	ProfileLimitsTest.cpp: a profile enforces what it reports. A call past a
	reported limit, or one using a hidden extension's values, gets the GL
	error a real driver gives (with its KHR_debug message); the same call
	within the limits raises none. The window-system failures of the
	profile answer as the system does.
=============================================================================*/

#include "PlatformTestSupport.h"

#include <functional>
#include <vector>

using namespace Platform;

namespace
{

// Installs a driver profile from a text description, makes GL and window-system calls under it and
// compares the answers with those the description asks for. Use has to run before a test calls
// through the pointers kept here, since it is what fills them. ErrorOf wraps a single call and
// gives back its GL error together with whether a debug error came along. The limits test runs a
// table of cases through both, sharing one context, while the other two tests install profiles one
// after another and call the system functions directly.
class ProfileLimitsTest : public PlatformTest
{
public:
	using PlatformTest::GL;
	void (APIENTRY* ActiveTexture)(GLenum) = nullptr;
	void (APIENTRY* ClientActiveTexture)(GLenum) = nullptr;
	void (APIENTRY* TexEnvf)(GLenum, GLenum, GLfloat) = nullptr;
	void (APIENTRY* CompressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const GLvoid*) = nullptr;

	// ASSERT_TRUE returns from Use alone, not from the test that called it. After a string that
	// does not parse, the earlier profile and pointers therefore stay in force.
	void Use(const char* Profile)
	{
		DriverProfile P;
		std::string Error;
		ASSERT_TRUE(ParseDriverProfile(Profile, P, Error)) << Error;
		SetDriverProfile(P);
		// What wglGetProcAddress answers depends on the profile in force, so the lookups come
		// after SetDriverProfile and are repeated for each profile.
		ActiveTexture = (decltype(ActiveTexture))GL.wglGetProcAddress("glActiveTextureARB");
		ClientActiveTexture = (decltype(ClientActiveTexture))GL.wglGetProcAddress("glClientActiveTextureARB");
		TexEnvf = (decltype(TexEnvf))GetProcAddress(GL.GL, "glTexEnvf");
		CompressedTexImage2D = (decltype(CompressedTexImage2D))GL.wglGetProcAddress("glCompressedTexImage2DARB");
	}
	// The errors F raises: what glGetError answers and whether a KHR_debug
	// error message came with it.
	std::pair<GLenum, bool> ErrorOf(const std::function<void()>& F)
	{
		// glGetError hands out one recorded error per call, so it is asked until none is left. An
		// error left by earlier calls would otherwise be taken for F's.
		while (GL.glGetError() != GL_NO_ERROR) {}
		ClearDebugMessages();
		F();
		const GLenum E = GL.glGetError();
		return { E, !DebugErrors().empty() };
	}
};

TEST_F(ProfileLimitsTest, CallsPastTheReportedLimitsFailAndCallsWithinDoNot)
{
	ExpectDebugErrors();
	TestWindow W(32, 32);
	ASSERT_TRUE(MakeContext(W));
	// Big enough for the largest upload in the table, 256 * 256 texels of 4 bytes. DXT1 packs 4 x
	// 4 texels into 8 bytes, half a byte a texel, so Blocks needs 64 * 64 / 2 = 2048 bytes.
	std::vector<uint8_t> Texels(256 * 256 * 4, 0x80);
	std::vector<uint8_t> Blocks(64 * 64 / 2, 0);
	struct FCase
	{
		const char* Name;
		const char* Profile;
		std::function<void(ProfileLimitsTest&)> Call;
		GLenum Error;
	};
	// Size and Level are captured by value because the inner function runs after Upload has
	// returned.
	auto Upload = [&](GLsizei Size, GLint Level) { return [&Texels, Size, Level](ProfileLimitsTest& T)
		{ T.GL.glTexImage2D(GL_TEXTURE_2D, Level, GL_RGBA8, Size, Size, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels.data()); }; };
	// Units count from zero: with units=2, unit 1 is the last one and unit 2 already fails. The
	// size limit halves with each mip level, so under maxtex=64 a 64 texel image fits level 0 but
	// not level 1, where 32 is the most. The EXT and ARB combine extensions share their enum
	// values, so hiding one leaves GL_COMBINE_EXT valid through the other.
	const FCase Cases[] =
	{
		{ "unit 3 of 2", "mesa,units=2", [](ProfileLimitsTest& T) { T.ActiveTexture(GL_TEXTURE0_ARB + 3); }, GL_INVALID_ENUM },
		{ "unit 1 of 2", "mesa,units=2", [](ProfileLimitsTest& T) { T.ActiveTexture(GL_TEXTURE0_ARB + 1); }, GL_NO_ERROR },
		{ "client unit 2 of 2", "mesa,units=2", [](ProfileLimitsTest& T) { T.ClientActiveTexture(GL_TEXTURE0_ARB + 2); }, GL_INVALID_ENUM },
		{ "client unit 1 of 1", "mesa,units=1", [](ProfileLimitsTest& T) { T.ClientActiveTexture(GL_TEXTURE0_ARB + 1); }, GL_INVALID_ENUM },
		{ "256 x 256 past 64", "mesa,maxtex=64", Upload(256, 0), GL_INVALID_VALUE },
		{ "64 x 64 at 64", "mesa,maxtex=64", Upload(64, 0), GL_NO_ERROR },
		{ "level 1 of 64 past 32", "mesa,maxtex=64", Upload(64, 1), GL_INVALID_VALUE },
		{ "compressed 64 x 64 past 32", "mesa,maxtex=32", [&Blocks](ProfileLimitsTest& T)
			{ T.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 64, 64, 0, (GLsizei)Blocks.size(), Blocks.data()); },
			GL_INVALID_VALUE },
		{ "combine mode, both combines hidden", "mesa,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine",
			[](ProfileLimitsTest& T) { T.GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT); }, GL_INVALID_ENUM },
		{ "combine source, both combines hidden", "mesa,-GL_EXT_texture_env_combine,-GL_ARB_texture_env_combine",
			[](ProfileLimitsTest& T) { T.TexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB_EXT, (GLfloat)GL_TEXTURE); }, GL_INVALID_ENUM },
		{ "combine mode, one combine hidden", "mesa,-GL_EXT_texture_env_combine",
			[](ProfileLimitsTest& T) { T.GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT); }, GL_NO_ERROR },
	};
	GLuint Name = 0;
	GL.glGenTextures(1, &Name);
	GL.glBindTexture(GL_TEXTURE_2D, Name);
	for (const FCase& C : Cases)
	{
		Use(C.Profile);
		ASSERT_TRUE(ActiveTexture && ClientActiveTexture && TexEnvf && CompressedTexImage2D);
		const auto Got = ErrorOf([&] { C.Call(*this); });
		EXPECT_EQ(Got.first, C.Error) << C.Name << ": " << DebugEnumName(Got.first);
		EXPECT_EQ(Got.second, C.Error != GL_NO_ERROR) << C.Name << ": a KHR_debug error message";
		// The cases share one context, so the units and the environment mode go back to their
		// defaults here. Otherwise unit 1, chosen by the second case, would still be active in the
		// next.
		ActiveTexture(GL_TEXTURE0_ARB);
		ClientActiveTexture(GL_TEXTURE0_ARB);
		GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	}
}

TEST_F(ProfileLimitsTest, WindowSystemCallsFailAsTheProfileSays)
{
	TestWindow W(32, 32);
	PIXELFORMATDESCRIPTOR Pfd = ClassicDescriptor(24, 24);
	// failfirst refuses the first call and lets the next through; fail goes on refusing.
	Use("mesa,failfirst=SetPixelFormat,fail=DescribePixelFormat,fail=GetDC");
	const int Format = GL.ChoosePixelFormat(W.Dc, &Pfd);
	ASSERT_GT(Format, 0);
	EXPECT_FALSE(GL.SetPixelFormat(W.Dc, Format, &Pfd)) << "the first call fails";
	EXPECT_TRUE(GL.SetPixelFormat(W.Dc, Format, &Pfd)) << "the second goes through";
	EXPECT_EQ(GL.DescribePixelFormat(W.Dc, Format, sizeof(Pfd), &Pfd), 0);
	EXPECT_EQ(GetDC(W.Window), nullptr);
	EXPECT_NE(GetDC(nullptr), nullptr) << "the screen's DC stays";

	// A new profile replaces the old one whole, so failures do not add up: wglCreateContext fails
	// here and works again under the next profile.
	Use("mesa,fail=ChoosePixelFormat,fail=wglCreateContext");
	EXPECT_EQ(GL.ChoosePixelFormat(W.Dc, &Pfd), 0);
	EXPECT_EQ(GL.wglCreateContext(W.Dc), nullptr);

	Use("mesa,fail=wglMakeCurrent,fail=wglDeleteContext,fail=wglShareLists");
	// Contexts can be made because the second SetPixelFormat above gave this DC its format.
	HGLRC A = GL.wglCreateContext(W.Dc), B = GL.wglCreateContext(W.Dc);
	ASSERT_TRUE(A && B);
	EXPECT_FALSE(GL.wglShareLists(A, B));
	EXPECT_FALSE(GL.wglMakeCurrent(W.Dc, A));
	EXPECT_TRUE(GL.wglMakeCurrent(nullptr, nullptr)) << "releasing always works";
	EXPECT_FALSE(GL.wglDeleteContext(A));

	Use("mesa,fail=RegisterClassA,fail=CreateWindowExA");
	WNDCLASSA Class = {};
	Class.lpfnWndProc = DefWindowProcA;
	Class.lpszClassName = "ProfileLimitsTestClass";
	EXPECT_EQ(RegisterClassA(&Class), 0);
	EXPECT_EQ(CreateWindowExA(0, "ProfileLimitsTestClass", "", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), nullptr);

	// The refused delete left A alive, so both contexts are deleted once a profile without
	// failures is back.
	Use("mesa");
	EXPECT_TRUE(GL.wglDeleteContext(A));
	EXPECT_TRUE(GL.wglDeleteContext(B));
}

TEST_F(ProfileLimitsTest, GdiAndSwapControlWordCanBeMissing)
{
	Use("mesa,nogdi");
	EXPECT_EQ(LoadLibraryA("GDI32.dll"), nullptr);
	Use("mesa");
	EXPECT_NE(LoadLibraryA("GDI32.dll"), nullptr);

	TestWindow W(32, 32);
	ASSERT_TRUE(MakeContext(W));
	// Takes the name out of the extension string but leaves the function to be found. Hiding the
	// extension, as the last profile does, takes the function away too.
	Use("mesa,noswapword");
	GL.LoadExtensions();
	ASSERT_NE(GL.wglGetExtensionsStringARB, nullptr);
	EXPECT_EQ(std::string(GL.wglGetExtensionsStringARB(W.Dc)).find("WGL_EXT_swap_control"), std::string::npos);
	EXPECT_NE(GL.wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
	Use("mesa,-WGL_EXT_swap_control");
	EXPECT_EQ(GL.wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
}

} // namespace
