/*=============================================================================
	OpenGLFuncs.h: every OpenGL, WGL and pixel-format entry point the device
	calls, as one list.

	GL_GROUP(Flag, Name) names a support group: its flag and the extension
	whose presence sets it. GL_PROC(Flag, Ret, Name, Params) is one entry
	point of group Flag. The same rows make the pointer table, the lookup
	loop and the names; groups and entry points are listed in lookup order.
=============================================================================*/

#define KV_GL_GROUPS(GL_GROUP) \
	GL_GROUP(GL,                                "GL") \
	GL_GROUP(GL_EXT_bgra,                       "GL_EXT_bgra") \
	GL_GROUP(GL_EXT_paletted_texture,           "GL_EXT_paletted_texture") \
	GL_GROUP(GL_ARB_texture_compression,        "GL_ARB_texture_compression") \
	GL_GROUP(GL_EXT_texture_compression_s3tc,   "GL_EXT_texture_compression_s3tc") \
	GL_GROUP(GL_EXT_texture_env_combine,        "GL_EXT_texture_env_combine") \
	GL_GROUP(GL_ARB_texture_env_combine,        "GL_ARB_texture_env_combine") \
	GL_GROUP(GL_EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic") \
	GL_GROUP(GL_ATI_texture_env_combine3,       "GL_ATI_texture_env_combine3") \
	GL_GROUP(GL_NV_texture_env_combine4,        "GL_NV_texture_env_combine4") \
	GL_GROUP(GL_EXT_texture_lod_bias,           "GL_EXT_texture_lod_bias") \
	GL_GROUP(GL_EXT_compiled_vertex_array,      "GL_EXT_compiled_vertex_array") \
	GL_GROUP(GL_EXT_secondary_color,            "GL_EXT_secondary_color") \
	GL_GROUP(GL_ARB_multitexture,               "GL_ARB_multitexture") \
	GL_GROUP(GL_SGIS_generate_mipmap,           "GL_SGIS_generate_mipmap") \
	GL_GROUP(GL_NV_multisample_filter_hint,     "GL_NV_multisample_filter_hint") \
	GL_GROUP(GL_EXT_multi_draw_arrays,          "GL_EXT_multi_draw_arrays") \
	GL_GROUP(GL_ARB_vertex_program,             "GL_ARB_vertex_program") \
	GL_GROUP(GL_ATI_pn_triangles,               "GL_ATI_pn_triangles") \
	GL_GROUP(GL_ARB_fragment_program,           "GL_ARB_fragment_program")

/* One row per entry point. A user defines GL_PROC, expands the list and undefines it again: in the
   device class the glEnd row becomes static void (APIENTRY* glEnd)(void), so calls in its members
   go through the pointer. Each Flag must also be a row of KV_GL_GROUPS, since it names the
   SUPPORTS_ flag. Return type and parameters must match the driver's function exactly, as nothing
   checks them against it. Params keeps its parentheses so that its commas stay one macro argument.
   Notes between rows need block comments, because a line comment would swallow the continued rows.
   GL_ARB_fragment_program has no rows; its programs use the vertex-program group's pointers. */
#define KV_GL_PROCS(GL_PROC) \
	/* The core group: OpenGL 1.1, WGL and the GDI pixel-format functions. */ \
	GL_PROC(GL, void, glAccum, (GLenum op, GLfloat value)) \
	GL_PROC(GL, void, glAlphaFunc, (GLenum func, GLclampf ref)) \
	GL_PROC(GL, GLboolean, glAreTexturesResident, (GLsizei n, const GLuint* textures, GLboolean* residences)) \
	GL_PROC(GL, void, glArrayElement, (GLint i)) \
	GL_PROC(GL, void, glBegin, (GLenum mode)) \
	GL_PROC(GL, void, glBindTexture, (GLenum target, GLuint texture)) \
	GL_PROC(GL, void, glBitmap, (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte* bitmap)) \
	GL_PROC(GL, void, glBlendFunc, (GLenum sfactor, GLenum dfactor)) \
	GL_PROC(GL, void, glClear, (GLbitfield mask)) \
	GL_PROC(GL, void, glClearAccum, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
	GL_PROC(GL, void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)) \
	GL_PROC(GL, void, glClearDepth, (GLclampd depth)) \
	GL_PROC(GL, void, glClearStencil, (GLint s)) \
	GL_PROC(GL, void, glClipPlane, (GLenum plane, const GLdouble* equation)) \
	GL_PROC(GL, void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue)) \
	GL_PROC(GL, void, glColor3fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glColor3ub, (GLubyte red, GLubyte green, GLubyte blue)) \
	GL_PROC(GL, void, glColor3ubv, (const GLubyte* v)) \
	GL_PROC(GL, void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
	GL_PROC(GL, void, glColor4fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha)) \
	GL_PROC(GL, void, glColor4ubv, (const GLubyte* v)) \
	GL_PROC(GL, void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)) \
	GL_PROC(GL, void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
	GL_PROC(GL, void, glCopyPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)) \
	GL_PROC(GL, void, glCopyTexImage1D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width, GLint border)) \
	GL_PROC(GL, void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)) \
	GL_PROC(GL, void, glCopyTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)) \
	GL_PROC(GL, void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
	GL_PROC(GL, void, glCullFace, (GLenum mode)) \
	GL_PROC(GL, void, glDeleteTextures, (GLsizei n, const GLuint* textures)) \
	GL_PROC(GL, void, glDepthFunc, (GLenum func)) \
	GL_PROC(GL, void, glDepthMask, (GLboolean flag)) \
	GL_PROC(GL, void, glDepthRange, (GLclampd zNear, GLclampd zFar)) \
	GL_PROC(GL, void, glDisable, (GLenum cap)) \
	GL_PROC(GL, void, glDisableClientState, (GLenum array)) \
	GL_PROC(GL, void, glDrawArrays, (GLenum mode, GLint first, GLsizei count)) \
	GL_PROC(GL, void, glDrawBuffer, (GLenum mode)) \
	GL_PROC(GL, void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)) \
	GL_PROC(GL, void, glDrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)) \
	GL_PROC(GL, void, glEnable, (GLenum cap)) \
	GL_PROC(GL, void, glEnableClientState, (GLenum array)) \
	GL_PROC(GL, void, glEnd, (void)) \
	GL_PROC(GL, void, glFeedbackBuffer, (GLsizei size, GLenum type, GLfloat* buffer)) \
	GL_PROC(GL, void, glFinish, (void)) \
	GL_PROC(GL, void, glFlush, (void)) \
	GL_PROC(GL, void, glFrontFace, (GLenum mode)) \
	GL_PROC(GL, void, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)) \
	GL_PROC(GL, void, glGenTextures, (GLsizei n, GLuint* textures)) \
	GL_PROC(GL, void, glGetBooleanv, (GLenum pname, GLboolean* params)) \
	GL_PROC(GL, void, glGetClipPlane, (GLenum plane, GLdouble* equation)) \
	GL_PROC(GL, void, glGetDoublev, (GLenum pname, GLdouble* params)) \
	GL_PROC(GL, GLenum, glGetError, (void)) \
	GL_PROC(GL, void, glGetFloatv, (GLenum pname, GLfloat* params)) \
	GL_PROC(GL, void, glGetIntegerv, (GLenum pname, GLint* params)) \
	GL_PROC(GL, void, glGetPointerv, (GLenum pname, GLvoid** params)) \
	GL_PROC(GL, const GLubyte*, glGetString, (GLenum name)) \
	GL_PROC(GL, void, glGetTexEnvfv, (GLenum target, GLenum pname, GLfloat* params)) \
	GL_PROC(GL, void, glGetTexEnviv, (GLenum target, GLenum pname, GLint* params)) \
	GL_PROC(GL, void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels)) \
	GL_PROC(GL, void, glGetTexLevelParameterfv, (GLenum target, GLint level, GLenum pname, GLfloat* params)) \
	GL_PROC(GL, void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params)) \
	GL_PROC(GL, void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
	GL_PROC(GL, void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params)) \
	GL_PROC(GL, void, glHint, (GLenum target, GLenum mode)) \
	GL_PROC(GL, void, glInitNames, (void)) \
	GL_PROC(GL, GLboolean, glIsEnabled, (GLenum cap)) \
	GL_PROC(GL, GLboolean, glIsTexture, (GLuint texture)) \
	GL_PROC(GL, void, glLineStipple, (GLint factor, GLushort pattern)) \
	GL_PROC(GL, void, glLineWidth, (GLfloat width)) \
	GL_PROC(GL, void, glLoadIdentity, (void)) \
	GL_PROC(GL, void, glLoadMatrixf, (const GLfloat* m)) \
	GL_PROC(GL, void, glLoadName, (GLuint name)) \
	GL_PROC(GL, void, glMatrixMode, (GLenum mode)) \
	GL_PROC(GL, void, glMultMatrixf, (const GLfloat* m)) \
	GL_PROC(GL, void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz)) \
	GL_PROC(GL, void, glNormal3fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer)) \
	GL_PROC(GL, void, glOrtho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)) \
	GL_PROC(GL, void, glPassThrough, (GLfloat token)) \
	GL_PROC(GL, void, glPixelMapfv, (GLenum map, GLsizei mapsize, const GLfloat* values)) \
	GL_PROC(GL, void, glPixelStoref, (GLenum pname, GLfloat param)) \
	GL_PROC(GL, void, glPixelStorei, (GLenum pname, GLint param)) \
	GL_PROC(GL, void, glPixelTransferf, (GLenum pname, GLfloat param)) \
	GL_PROC(GL, void, glPixelTransferi, (GLenum pname, GLint param)) \
	GL_PROC(GL, void, glPixelZoom, (GLfloat xfactor, GLfloat yfactor)) \
	GL_PROC(GL, void, glPointSize, (GLfloat size)) \
	GL_PROC(GL, void, glPolygonMode, (GLenum face, GLenum mode)) \
	GL_PROC(GL, void, glPolygonOffset, (GLfloat factor, GLfloat units)) \
	GL_PROC(GL, void, glPopAttrib, (void)) \
	GL_PROC(GL, void, glPopClientAttrib, (void)) \
	GL_PROC(GL, void, glPopMatrix, (void)) \
	GL_PROC(GL, void, glPopName, (void)) \
	GL_PROC(GL, void, glPrioritizeTextures, (GLsizei n, const GLuint* textures, const GLclampf* priorities)) \
	GL_PROC(GL, void, glPushAttrib, (GLbitfield mask)) \
	GL_PROC(GL, void, glPushClientAttrib, (GLbitfield mask)) \
	GL_PROC(GL, void, glPushMatrix, (void)) \
	GL_PROC(GL, void, glPushName, (GLuint name)) \
	GL_PROC(GL, void, glReadBuffer, (GLenum mode)) \
	GL_PROC(GL, void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)) \
	GL_PROC(GL, GLint, glRenderMode, (GLenum mode)) \
	GL_PROC(GL, void, glScalef, (GLfloat x, GLfloat y, GLfloat z)) \
	GL_PROC(GL, void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height)) \
	GL_PROC(GL, void, glSelectBuffer, (GLsizei size, GLuint* buffer)) \
	GL_PROC(GL, void, glShadeModel, (GLenum mode)) \
	GL_PROC(GL, void, glStencilFunc, (GLenum func, GLint ref, GLuint mask)) \
	GL_PROC(GL, void, glStencilMask, (GLuint mask)) \
	GL_PROC(GL, void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass)) \
	GL_PROC(GL, void, glTexCoord1f, (GLfloat s)) \
	GL_PROC(GL, void, glTexCoord1fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glTexCoord2f, (GLfloat s, GLfloat t)) \
	GL_PROC(GL, void, glTexCoord2fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glTexCoord3f, (GLfloat s, GLfloat t, GLfloat r)) \
	GL_PROC(GL, void, glTexCoord3fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glTexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q)) \
	GL_PROC(GL, void, glTexCoord4fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
	GL_PROC(GL, void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param)) \
	GL_PROC(GL, void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params)) \
	GL_PROC(GL, void, glTexEnvi, (GLenum target, GLenum pname, GLint param)) \
	GL_PROC(GL, void, glTexEnviv, (GLenum target, GLenum pname, const GLint* params)) \
	GL_PROC(GL, void, glTexImage1D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
	GL_PROC(GL, void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
	GL_PROC(GL, void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param)) \
	GL_PROC(GL, void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params)) \
	GL_PROC(GL, void, glTexParameteri, (GLenum target, GLenum pname, GLint param)) \
	GL_PROC(GL, void, glTexParameteriv, (GLenum target, GLenum pname, const GLint* params)) \
	GL_PROC(GL, void, glTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const GLvoid* pixels)) \
	GL_PROC(GL, void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)) \
	GL_PROC(GL, void, glVertex2f, (GLfloat x, GLfloat y)) \
	GL_PROC(GL, void, glVertex2fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z)) \
	GL_PROC(GL, void, glVertex3fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glVertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
	GL_PROC(GL, void, glVertex4fv, (const GLfloat* v)) \
	GL_PROC(GL, void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
	GL_PROC(GL, void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height)) \
	GL_PROC(GL, BOOL, wglCopyContext, (HGLRC hglrcSrc, HGLRC hglrcDst, UINT mask)) \
	GL_PROC(GL, HGLRC, wglCreateContext, (HDC hdc)) \
	GL_PROC(GL, HGLRC, wglCreateLayerContext, (HDC hdc, int iLayerPlane)) \
	GL_PROC(GL, BOOL, wglDeleteContext, (HGLRC hglrc)) \
	GL_PROC(GL, HGLRC, wglGetCurrentContext, (void)) \
	GL_PROC(GL, HDC, wglGetCurrentDC, (void)) \
	GL_PROC(GL, PROC, wglGetProcAddress, (LPCSTR lpszProc)) \
	GL_PROC(GL, BOOL, wglMakeCurrent, (HDC hdc, HGLRC hglrc)) \
	GL_PROC(GL, BOOL, wglShareLists, (HGLRC hglrc1, HGLRC hglrc2)) \
	GL_PROC(GL, int, ChoosePixelFormat, (HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd)) \
	GL_PROC(GL, int, DescribePixelFormat, (HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd)) \
	GL_PROC(GL, int, GetPixelFormat, (HDC hdc)) \
	GL_PROC(GL, BOOL, SetPixelFormat, (HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd)) \
	GL_PROC(GL, BOOL, SwapBuffers, (HDC hdc)) \
	/* Extension groups. */ \
	GL_PROC(GL_EXT_paletted_texture, void, glColorTableEXT, (GLenum target, GLenum internalFormat, GLsizei width, GLenum format, GLenum type, const GLvoid* table)) \
	GL_PROC(GL_EXT_paletted_texture, void, glColorSubTableEXT, (GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const GLvoid* data)) \
	GL_PROC(GL_EXT_paletted_texture, void, glGetColorTableEXT, (GLenum target, GLenum format, GLenum type, GLvoid* data)) \
	GL_PROC(GL_EXT_paletted_texture, void, glGetColorTableParameterivEXT, (GLenum target, GLenum pname, GLint* params)) \
	GL_PROC(GL_EXT_paletted_texture, void, glGetColorTableParameterfvEXT, (GLenum target, GLenum pname, GLfloat* params)) \
	GL_PROC(GL_ARB_texture_compression, void, glCompressedTexSubImage2DARB, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const GLvoid* data)) \
	GL_PROC(GL_ARB_texture_compression, void, glCompressedTexImage2DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data)) \
	GL_PROC(GL_EXT_compiled_vertex_array, void, glLockArraysEXT, (GLint first, GLsizei count)) \
	GL_PROC(GL_EXT_compiled_vertex_array, void, glUnlockArraysEXT, (void)) \
	GL_PROC(GL_EXT_secondary_color, void, glSecondaryColorPointerEXT, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord1fARB, (GLenum target, GLfloat s)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord3fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord4fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord1fvARB, (GLenum target, const GLfloat* v)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord2fvARB, (GLenum target, const GLfloat* v)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord3fvARB, (GLenum target, const GLfloat* v)) \
	GL_PROC(GL_ARB_multitexture, void, glMultiTexCoord4fvARB, (GLenum target, const GLfloat* v)) \
	GL_PROC(GL_ARB_multitexture, void, glActiveTextureARB, (GLenum texture)) \
	GL_PROC(GL_ARB_multitexture, void, glClientActiveTextureARB, (GLenum texture)) \
	GL_PROC(GL_EXT_multi_draw_arrays, void, glMultiDrawArraysEXT, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount)) \
	GL_PROC(GL_EXT_multi_draw_arrays, void, glMultiDrawElementsEXT, (GLenum mode, const GLsizei* count, GLenum type, const GLvoid* const* indices, GLsizei primcount)) \
	GL_PROC(GL_ARB_vertex_program, void, glProgramStringARB, (GLenum target, GLenum format, GLsizei len, const GLvoid* string)) \
	GL_PROC(GL_ARB_vertex_program, void, glBindProgramARB, (GLenum target, GLuint program)) \
	GL_PROC(GL_ARB_vertex_program, void, glDeleteProgramsARB, (GLsizei n, const GLuint* programs)) \
	GL_PROC(GL_ARB_vertex_program, void, glGenProgramsARB, (GLsizei n, GLuint* programs)) \
	GL_PROC(GL_ARB_vertex_program, void, glProgramEnvParameter4fARB, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
	GL_PROC(GL_ARB_vertex_program, void, glProgramLocalParameter4fARB, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
	GL_PROC(GL_ARB_vertex_program, void, glVertexAttrib4fARB, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
	GL_PROC(GL_ATI_pn_triangles, void, glPNTrianglesiATI, (GLenum pname, GLint param)) \
	GL_PROC(GL_ATI_pn_triangles, void, glPNTrianglesfATI, (GLenum pname, GLfloat param))
