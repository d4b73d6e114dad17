/*=============================================================================
	PlatformTestSupport.h: helpers for tests that run on the platform layer.

	- PlatformTest: a fixture that resets the layer, records KHR_debug
	  messages and fails the test on a message of type ERROR unless the test
	  called ExpectDebugErrors() (PERFORMANCE and other messages never fail).
	- GLApi: the functions a test calls, fetched the way the device fetches
	  them (LoadLibraryA + GetProcAddress, wglGetProcAddress for extensions).
	- TestWindow: a window with a pixel format and a current context.
=============================================================================*/
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformControl.h"

#define KV_TEST_GL_CORE(X) \
	X(void, glClear, (GLbitfield)) \
	X(void, glClearColor, (GLclampf, GLclampf, GLclampf, GLclampf)) \
	X(void, glBlendFunc, (GLenum, GLenum)) \
	X(void, glEnable, (GLenum)) \
	X(void, glDisable, (GLenum)) \
	X(void, glBegin, (GLenum)) \
	X(void, glEnd, (void)) \
	X(void, glVertex2f, (GLfloat, GLfloat)) \
	X(void, glTexCoord2f, (GLfloat, GLfloat)) \
	X(void, glColor3f, (GLfloat, GLfloat, GLfloat)) \
	X(void, glColor4f, (GLfloat, GLfloat, GLfloat, GLfloat)) \
	X(void, glVertexPointer, (GLint, GLenum, GLsizei, const GLvoid*)) \
	X(void, glGetIntegerv, (GLenum, GLint*)) \
	X(void, glGetFloatv, (GLenum, GLfloat*)) \
	X(const GLubyte*, glGetString, (GLenum)) \
	X(GLenum, glGetError, (void)) \
	X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*)) \
	X(void, glGenTextures, (GLsizei, GLuint*)) \
	X(void, glBindTexture, (GLenum, GLuint)) \
	X(GLboolean, glIsTexture, (GLuint)) \
	X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*)) \
	X(void, glGetTexImage, (GLenum, GLint, GLenum, GLenum, GLvoid*)) \
	X(void, glTexParameteri, (GLenum, GLenum, GLint)) \
	X(void, glTexEnvi, (GLenum, GLenum, GLint)) \
	X(void, glPixelStorei, (GLenum, GLint)) \
	X(void, glViewport, (GLint, GLint, GLsizei, GLsizei)) \
	X(void, glHint, (GLenum, GLenum)) \
	X(GLboolean, glIsEnabled, (GLenum)) \
	X(void, glDrawBuffer, (GLenum)) \
	X(void, glReadBuffer, (GLenum)) \
	X(void, glFinish, (void)) \
	X(HGLRC, wglCreateContext, (HDC)) \
	X(BOOL, wglDeleteContext, (HGLRC)) \
	X(BOOL, wglMakeCurrent, (HDC, HGLRC)) \
	X(BOOL, wglShareLists, (HGLRC, HGLRC)) \
	X(PROC, wglGetProcAddress, (LPCSTR)) \
	X(HGLRC, wglGetCurrentContext, (void)) \
	X(HDC, wglGetCurrentDC, (void))

#define KV_TEST_GDI(X) \
	X(int, ChoosePixelFormat, (HDC, const PIXELFORMATDESCRIPTOR*)) \
	X(int, DescribePixelFormat, (HDC, int, UINT, PIXELFORMATDESCRIPTOR*)) \
	X(int, GetPixelFormat, (HDC)) \
	X(BOOL, SetPixelFormat, (HDC, int, const PIXELFORMATDESCRIPTOR*)) \
	X(BOOL, SwapBuffers, (HDC))

#define KV_TEST_EXT(X) \
	X(void, glColorTableEXT, (GLenum, GLenum, GLsizei, GLenum, GLenum, const GLvoid*)) \
	X(void, glProgramStringARB, (GLenum, GLenum, GLsizei, const GLvoid*)) \
	X(void, glBindProgramARB, (GLenum, GLuint)) \
	X(void, glGenProgramsARB, (GLsizei, GLuint*)) \
	X(void, glPNTrianglesiATI, (GLenum, GLint)) \
	X(const char*, wglGetExtensionsStringARB, (HDC)) \
	X(BOOL, wglChoosePixelFormatARB, (HDC, const int*, const FLOAT*, UINT, int*, UINT*)) \
	X(BOOL, wglGetPixelFormatAttribivARB, (HDC, int, int, UINT, const int*, int*)) \
	X(BOOL, wglSwapIntervalEXT, (int))

struct GLApi
{
	HMODULE GL = nullptr;
	HMODULE Gdi = nullptr;
#define KV_TEST_MEMBER(Ret, Name, Params) Ret (APIENTRY* Name) Params = nullptr;
	KV_TEST_GL_CORE(KV_TEST_MEMBER)
	KV_TEST_GDI(KV_TEST_MEMBER)
	KV_TEST_EXT(KV_TEST_MEMBER)
#undef KV_TEST_MEMBER

	// Loads the modules and the GL 1.1, WGL and GDI functions.
	bool Load();
	// Fetches the extension functions (needs a current context); missing
	// ones stay NULL.
	void LoadExtensions();
};

// A window of its own class, with a DC.
struct TestWindow
{
	HWND Window = nullptr;
	HDC Dc = nullptr;
	TestWindow(int Width, int Height);
	~TestWindow();
	TestWindow(const TestWindow&) = delete;
	TestWindow& operator=(const TestWindow&) = delete;
};

class PlatformTest : public ::testing::Test
{
protected:
	GLApi GL;

	void SetUp() override;
	void TearDown() override;

	// KHR_debug ERROR messages are expected from here on (not failures).
	void ExpectDebugErrors() { DebugErrorsExpected = true; }

	// Sets a classic pixel format of the given colour/depth bits, creates a
	// context and makes it current. Returns the context (NULL on failure).
	HGLRC MakeContext(const TestWindow& W, int ColorBits = 24, int DepthBits = 24);
	// The same with a multisampled format from wglChoosePixelFormatARB.
	HGLRC MakeMultisampleContext(const TestWindow& W, int Samples, int ColorBits = 24, int DepthBits = 24);

	// The window's kept frame after a SwapBuffers (fails the test if none).
	Platform::Frame KeptFrame(const TestWindow& W);

private:
	bool DebugErrorsExpected = false;
};

PIXELFORMATDESCRIPTOR ClassicDescriptor(int ColorBits, int DepthBits);
