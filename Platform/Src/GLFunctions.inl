/*=============================================================================
	GLFunctions.inl: every function the layer exports, as one list.

	KV_FN(Module, Extension, Hook, Ret, Name, Params, Args, Kinds):
	- Module: GL (GL 1.1, GetProcAddress on "OpenGL32.dll"), WGL (same
	  module, implemented by the layer), GDI ("GDI32.dll"), EXT (a driver
	  function served by wglGetProcAddress), WEXT (a WGL extension function
	  of the layer, served by wglGetProcAddress).
	- Extension: the extension whose presence offers an EXT/WEXT function
	  ("" = always offered).
	- Hook: R forwards to the driver; H runs the layer's Hook_<Name>.
	- Kinds: one letter per parameter for the trace: e enum, B blend factor,
	  m primitive mode, b boolean, x clear mask, X hex, i int, u unsigned,
	  f float, d double, p pointer or handle, s string, E int that names an
	  enum (>= 0x100), F float that names an enum.
=============================================================================*/

#define KV_GL_FUNCTIONS(KV_FN) \
	/* OpenGL 1.1 (exported by "OpenGL32.dll"). */ \
	KV_FN(GL, "", R, void, glAccum, (GLenum op, GLfloat value), (op, value), "ef") \
	KV_FN(GL, "", R, void, glAlphaFunc, (GLenum func, GLclampf ref), (func, ref), "ef") \
	KV_FN(GL, "", R, GLboolean, glAreTexturesResident, (GLsizei n, const GLuint* textures, GLboolean* residences), (n, textures, residences), "ipp") \
	KV_FN(GL, "", R, void, glArrayElement, (GLint i), (i), "i") \
	KV_FN(GL, "", R, void, glBegin, (GLenum mode), (mode), "m") \
	KV_FN(GL, "", H, void, glBindTexture, (GLenum target, GLuint texture), (target, texture), "eu") \
	KV_FN(GL, "", R, void, glBitmap, (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte* bitmap), (width, height, xorig, yorig, xmove, ymove, bitmap), "iiffffp") \
	KV_FN(GL, "", R, void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), "BB") \
	KV_FN(GL, "", R, void, glCallList, (GLuint list), (list), "u") \
	KV_FN(GL, "", R, void, glCallLists, (GLsizei n, GLenum type, const GLvoid* lists), (n, type, lists), "iep") \
	KV_FN(GL, "", R, void, glClear, (GLbitfield mask), (mask), "x") \
	KV_FN(GL, "", R, void, glClearAccum, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), "ffff") \
	KV_FN(GL, "", R, void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha), "ffff") \
	KV_FN(GL, "", R, void, glClearDepth, (GLclampd depth), (depth), "d") \
	KV_FN(GL, "", R, void, glClearIndex, (GLfloat c), (c), "f") \
	KV_FN(GL, "", R, void, glClearStencil, (GLint s), (s), "i") \
	KV_FN(GL, "", R, void, glClipPlane, (GLenum plane, const GLdouble* equation), (plane, equation), "ep") \
	KV_FN(GL, "", R, void, glColor3b, (GLbyte red, GLbyte green, GLbyte blue), (red, green, blue), "iii") \
	KV_FN(GL, "", R, void, glColor3bv, (const GLbyte* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3d, (GLdouble red, GLdouble green, GLdouble blue), (red, green, blue), "ddd") \
	KV_FN(GL, "", R, void, glColor3dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), "fff") \
	KV_FN(GL, "", R, void, glColor3fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3i, (GLint red, GLint green, GLint blue), (red, green, blue), "iii") \
	KV_FN(GL, "", R, void, glColor3iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3s, (GLshort red, GLshort green, GLshort blue), (red, green, blue), "iii") \
	KV_FN(GL, "", R, void, glColor3sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3ub, (GLubyte red, GLubyte green, GLubyte blue), (red, green, blue), "uuu") \
	KV_FN(GL, "", R, void, glColor3ubv, (const GLubyte* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3ui, (GLuint red, GLuint green, GLuint blue), (red, green, blue), "uuu") \
	KV_FN(GL, "", R, void, glColor3uiv, (const GLuint* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor3us, (GLushort red, GLushort green, GLushort blue), (red, green, blue), "uuu") \
	KV_FN(GL, "", R, void, glColor3usv, (const GLushort* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4b, (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha), (red, green, blue, alpha), "iiii") \
	KV_FN(GL, "", R, void, glColor4bv, (const GLbyte* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4d, (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha), (red, green, blue, alpha), "dddd") \
	KV_FN(GL, "", R, void, glColor4dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), "ffff") \
	KV_FN(GL, "", R, void, glColor4fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4i, (GLint red, GLint green, GLint blue, GLint alpha), (red, green, blue, alpha), "iiii") \
	KV_FN(GL, "", R, void, glColor4iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4s, (GLshort red, GLshort green, GLshort blue, GLshort alpha), (red, green, blue, alpha), "iiii") \
	KV_FN(GL, "", R, void, glColor4sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha), "uuuu") \
	KV_FN(GL, "", R, void, glColor4ubv, (const GLubyte* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4ui, (GLuint red, GLuint green, GLuint blue, GLuint alpha), (red, green, blue, alpha), "uuuu") \
	KV_FN(GL, "", R, void, glColor4uiv, (const GLuint* v), (v), "p") \
	KV_FN(GL, "", R, void, glColor4us, (GLushort red, GLushort green, GLushort blue, GLushort alpha), (red, green, blue, alpha), "uuuu") \
	KV_FN(GL, "", R, void, glColor4usv, (const GLushort* v), (v), "p") \
	KV_FN(GL, "", R, void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha), "bbbb") \
	KV_FN(GL, "", R, void, glColorMaterial, (GLenum face, GLenum mode), (face, mode), "ee") \
	KV_FN(GL, "", R, void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer), "ieip") \
	KV_FN(GL, "", H, void, glCopyPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type), (x, y, width, height, type), "iiiie") \
	KV_FN(GL, "", H, void, glCopyTexImage1D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width, GLint border), (target, level, internalFormat, x, y, width, border), "eieiiii") \
	KV_FN(GL, "", H, void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border), (target, level, internalFormat, x, y, width, height, border), "eieiiiii") \
	KV_FN(GL, "", H, void, glCopyTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), (target, level, xoffset, x, y, width), "eiiiii") \
	KV_FN(GL, "", H, void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height), "eiiiiiii") \
	KV_FN(GL, "", R, void, glCullFace, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", R, void, glDeleteLists, (GLuint list, GLsizei range), (list, range), "ui") \
	KV_FN(GL, "", H, void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), "ip") \
	KV_FN(GL, "", R, void, glDepthFunc, (GLenum func), (func), "e") \
	KV_FN(GL, "", R, void, glDepthMask, (GLboolean flag), (flag), "b") \
	KV_FN(GL, "", R, void, glDepthRange, (GLclampd zNear, GLclampd zFar), (zNear, zFar), "dd") \
	KV_FN(GL, "", H, void, glDisable, (GLenum cap), (cap), "e") \
	KV_FN(GL, "", R, void, glDisableClientState, (GLenum array), (array), "e") \
	KV_FN(GL, "", H, void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "mii") \
	KV_FN(GL, "", H, void, glDrawBuffer, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", R, void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), (mode, count, type, indices), "miep") \
	KV_FN(GL, "", R, void, glDrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels), (width, height, format, type, pixels), "iieep") \
	KV_FN(GL, "", R, void, glEdgeFlag, (GLboolean flag), (flag), "b") \
	KV_FN(GL, "", R, void, glEdgeFlagPointer, (GLsizei stride, const GLvoid* pointer), (stride, pointer), "ip") \
	KV_FN(GL, "", R, void, glEdgeFlagv, (const GLboolean* flag), (flag), "p") \
	KV_FN(GL, "", H, void, glEnable, (GLenum cap), (cap), "e") \
	KV_FN(GL, "", R, void, glEnableClientState, (GLenum array), (array), "e") \
	KV_FN(GL, "", R, void, glEnd, (void), (), "") \
	KV_FN(GL, "", R, void, glEndList, (void), (), "") \
	KV_FN(GL, "", R, void, glEvalCoord1d, (GLdouble u), (u), "d") \
	KV_FN(GL, "", R, void, glEvalCoord1dv, (const GLdouble* u), (u), "p") \
	KV_FN(GL, "", R, void, glEvalCoord2d, (GLdouble u, GLdouble v), (u, v), "dd") \
	KV_FN(GL, "", R, void, glEvalCoord2dv, (const GLdouble* u), (u), "p") \
	KV_FN(GL, "", R, void, glEvalCoord1f, (GLfloat u), (u), "f") \
	KV_FN(GL, "", R, void, glEvalCoord1fv, (const GLfloat* u), (u), "p") \
	KV_FN(GL, "", R, void, glEvalCoord2f, (GLfloat u, GLfloat v), (u, v), "ff") \
	KV_FN(GL, "", R, void, glEvalCoord2fv, (const GLfloat* u), (u), "p") \
	KV_FN(GL, "", R, void, glEvalMesh1, (GLenum mode, GLint i1, GLint i2), (mode, i1, i2), "eii") \
	KV_FN(GL, "", R, void, glEvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2), (mode, i1, i2, j1, j2), "eiiii") \
	KV_FN(GL, "", R, void, glEvalPoint1, (GLint i), (i), "i") \
	KV_FN(GL, "", R, void, glEvalPoint2, (GLint i, GLint j), (i, j), "ii") \
	KV_FN(GL, "", R, void, glFeedbackBuffer, (GLsizei size, GLenum type, GLfloat* buffer), (size, type, buffer), "iep") \
	KV_FN(GL, "", R, void, glFinish, (void), (), "") \
	KV_FN(GL, "", R, void, glFlush, (void), (), "") \
	KV_FN(GL, "", R, void, glFogf, (GLenum pname, GLfloat param), (pname, param), "eF") \
	KV_FN(GL, "", R, void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glFogi, (GLenum pname, GLint param), (pname, param), "eE") \
	KV_FN(GL, "", R, void, glFogiv, (GLenum pname, const GLint* params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glFrontFace, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", R, void, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), (left, right, bottom, top, zNear, zFar), "dddddd") \
	KV_FN(GL, "", H, GLuint, glGenLists, (GLsizei range), (range), "i") \
	KV_FN(GL, "", H, void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures), "ip") \
	KV_FN(GL, "", H, void, glGetBooleanv, (GLenum pname, GLboolean* params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glGetClipPlane, (GLenum plane, GLdouble* equation), (plane, equation), "ep") \
	KV_FN(GL, "", H, void, glGetDoublev, (GLenum pname, GLdouble* params), (pname, params), "ep") \
	KV_FN(GL, "", H, GLenum, glGetError, (void), (), "") \
	KV_FN(GL, "", H, void, glGetFloatv, (GLenum pname, GLfloat* params), (pname, params), "ep") \
	KV_FN(GL, "", H, void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glGetLightfv, (GLenum light, GLenum pname, GLfloat* params), (light, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetLightiv, (GLenum light, GLenum pname, GLint* params), (light, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetMapdv, (GLenum target, GLenum query, GLdouble* v), (target, query, v), "eep") \
	KV_FN(GL, "", R, void, glGetMapfv, (GLenum target, GLenum query, GLfloat* v), (target, query, v), "eep") \
	KV_FN(GL, "", R, void, glGetMapiv, (GLenum target, GLenum query, GLint* v), (target, query, v), "eep") \
	KV_FN(GL, "", R, void, glGetMaterialfv, (GLenum face, GLenum pname, GLfloat* params), (face, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetMaterialiv, (GLenum face, GLenum pname, GLint* params), (face, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetPixelMapfv, (GLenum map, GLfloat* values), (map, values), "ep") \
	KV_FN(GL, "", R, void, glGetPixelMapuiv, (GLenum map, GLuint* values), (map, values), "ep") \
	KV_FN(GL, "", R, void, glGetPixelMapusv, (GLenum map, GLushort* values), (map, values), "ep") \
	KV_FN(GL, "", R, void, glGetPointerv, (GLenum pname, GLvoid** params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glGetPolygonStipple, (GLubyte* mask), (mask), "p") \
	KV_FN(GL, "", H, const GLubyte*, glGetString, (GLenum name), (name), "e") \
	KV_FN(GL, "", R, void, glGetTexEnvfv, (GLenum target, GLenum pname, GLfloat* params), (target, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetTexEnviv, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetTexGendv, (GLenum coord, GLenum pname, GLdouble* params), (coord, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetTexGenfv, (GLenum coord, GLenum pname, GLfloat* params), (coord, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetTexGeniv, (GLenum coord, GLenum pname, GLint* params), (coord, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels), (target, level, format, type, pixels), "eieep") \
	KV_FN(GL, "", R, void, glGetTexLevelParameterfv, (GLenum target, GLint level, GLenum pname, GLfloat* params), (target, level, pname, params), "eiep") \
	KV_FN(GL, "", R, void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params), (target, level, pname, params), "eiep") \
	KV_FN(GL, "", R, void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat* params), (target, pname, params), "eep") \
	KV_FN(GL, "", R, void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eep") \
	KV_FN(GL, "", H, void, glHint, (GLenum target, GLenum mode), (target, mode), "ee") \
	KV_FN(GL, "", R, void, glIndexMask, (GLuint mask), (mask), "u") \
	KV_FN(GL, "", R, void, glIndexPointer, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer), "eip") \
	KV_FN(GL, "", R, void, glIndexd, (GLdouble c), (c), "d") \
	KV_FN(GL, "", R, void, glIndexdv, (const GLdouble* c), (c), "p") \
	KV_FN(GL, "", R, void, glIndexf, (GLfloat c), (c), "f") \
	KV_FN(GL, "", R, void, glIndexfv, (const GLfloat* c), (c), "p") \
	KV_FN(GL, "", R, void, glIndexi, (GLint c), (c), "i") \
	KV_FN(GL, "", R, void, glIndexiv, (const GLint* c), (c), "p") \
	KV_FN(GL, "", R, void, glIndexs, (GLshort c), (c), "i") \
	KV_FN(GL, "", R, void, glIndexsv, (const GLshort* c), (c), "p") \
	KV_FN(GL, "", R, void, glIndexub, (GLubyte c), (c), "u") \
	KV_FN(GL, "", R, void, glIndexubv, (const GLubyte* c), (c), "p") \
	KV_FN(GL, "", R, void, glInitNames, (void), (), "") \
	KV_FN(GL, "", R, void, glInterleavedArrays, (GLenum format, GLsizei stride, const GLvoid* pointer), (format, stride, pointer), "eip") \
	KV_FN(GL, "", H, GLboolean, glIsEnabled, (GLenum cap), (cap), "e") \
	KV_FN(GL, "", R, GLboolean, glIsList, (GLuint list), (list), "u") \
	KV_FN(GL, "", R, GLboolean, glIsTexture, (GLuint texture), (texture), "u") \
	KV_FN(GL, "", R, void, glLightModelf, (GLenum pname, GLfloat param), (pname, param), "eF") \
	KV_FN(GL, "", R, void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glLightModeli, (GLenum pname, GLint param), (pname, param), "eE") \
	KV_FN(GL, "", R, void, glLightModeliv, (GLenum pname, const GLint* params), (pname, params), "ep") \
	KV_FN(GL, "", R, void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param), "eef") \
	KV_FN(GL, "", R, void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params), "eep") \
	KV_FN(GL, "", R, void, glLighti, (GLenum light, GLenum pname, GLint param), (light, pname, param), "eei") \
	KV_FN(GL, "", R, void, glLightiv, (GLenum light, GLenum pname, const GLint* params), (light, pname, params), "eep") \
	KV_FN(GL, "", R, void, glLineStipple, (GLint factor, GLushort pattern), (factor, pattern), "iu") \
	KV_FN(GL, "", R, void, glLineWidth, (GLfloat width), (width), "f") \
	KV_FN(GL, "", R, void, glListBase, (GLuint base), (base), "u") \
	KV_FN(GL, "", R, void, glLoadIdentity, (void), (), "") \
	KV_FN(GL, "", R, void, glLoadMatrixd, (const GLdouble* m), (m), "p") \
	KV_FN(GL, "", R, void, glLoadMatrixf, (const GLfloat* m), (m), "p") \
	KV_FN(GL, "", R, void, glLoadName, (GLuint name), (name), "u") \
	KV_FN(GL, "", R, void, glLogicOp, (GLenum opcode), (opcode), "e") \
	KV_FN(GL, "", R, void, glMap1d, (GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble* points), (target, u1, u2, stride, order, points), "eddiip") \
	KV_FN(GL, "", R, void, glMap1f, (GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points), (target, u1, u2, stride, order, points), "effiip") \
	KV_FN(GL, "", R, void, glMap2d, (GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points), (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), "eddiiddiip") \
	KV_FN(GL, "", R, void, glMap2f, (GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points), (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), "effiiffiip") \
	KV_FN(GL, "", R, void, glMapGrid1d, (GLint un, GLdouble u1, GLdouble u2), (un, u1, u2), "idd") \
	KV_FN(GL, "", R, void, glMapGrid1f, (GLint un, GLfloat u1, GLfloat u2), (un, u1, u2), "iff") \
	KV_FN(GL, "", R, void, glMapGrid2d, (GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2), (un, u1, u2, vn, v1, v2), "iddidd") \
	KV_FN(GL, "", R, void, glMapGrid2f, (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2), (un, u1, u2, vn, v1, v2), "iffiff") \
	KV_FN(GL, "", R, void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param), "eef") \
	KV_FN(GL, "", R, void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params), "eep") \
	KV_FN(GL, "", R, void, glMateriali, (GLenum face, GLenum pname, GLint param), (face, pname, param), "eei") \
	KV_FN(GL, "", R, void, glMaterialiv, (GLenum face, GLenum pname, const GLint* params), (face, pname, params), "eep") \
	KV_FN(GL, "", R, void, glMatrixMode, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", R, void, glMultMatrixd, (const GLdouble* m), (m), "p") \
	KV_FN(GL, "", R, void, glMultMatrixf, (const GLfloat* m), (m), "p") \
	KV_FN(GL, "", H, void, glNewList, (GLuint list, GLenum mode), (list, mode), "ue") \
	KV_FN(GL, "", R, void, glNormal3b, (GLbyte nx, GLbyte ny, GLbyte nz), (nx, ny, nz), "iii") \
	KV_FN(GL, "", R, void, glNormal3bv, (const GLbyte* v), (v), "p") \
	KV_FN(GL, "", R, void, glNormal3d, (GLdouble nx, GLdouble ny, GLdouble nz), (nx, ny, nz), "ddd") \
	KV_FN(GL, "", R, void, glNormal3dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz), "fff") \
	KV_FN(GL, "", R, void, glNormal3fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glNormal3i, (GLint nx, GLint ny, GLint nz), (nx, ny, nz), "iii") \
	KV_FN(GL, "", R, void, glNormal3iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glNormal3s, (GLshort nx, GLshort ny, GLshort nz), (nx, ny, nz), "iii") \
	KV_FN(GL, "", R, void, glNormal3sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer), "eip") \
	KV_FN(GL, "", R, void, glOrtho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), (left, right, bottom, top, zNear, zFar), "dddddd") \
	KV_FN(GL, "", R, void, glPassThrough, (GLfloat token), (token), "f") \
	KV_FN(GL, "", R, void, glPixelMapfv, (GLenum map, GLsizei mapsize, const GLfloat* values), (map, mapsize, values), "eip") \
	KV_FN(GL, "", R, void, glPixelMapuiv, (GLenum map, GLsizei mapsize, const GLuint* values), (map, mapsize, values), "eip") \
	KV_FN(GL, "", R, void, glPixelMapusv, (GLenum map, GLsizei mapsize, const GLushort* values), (map, mapsize, values), "eip") \
	KV_FN(GL, "", R, void, glPixelStoref, (GLenum pname, GLfloat param), (pname, param), "ef") \
	KV_FN(GL, "", R, void, glPixelStorei, (GLenum pname, GLint param), (pname, param), "ei") \
	KV_FN(GL, "", R, void, glPixelTransferf, (GLenum pname, GLfloat param), (pname, param), "ef") \
	KV_FN(GL, "", R, void, glPixelTransferi, (GLenum pname, GLint param), (pname, param), "ei") \
	KV_FN(GL, "", R, void, glPixelZoom, (GLfloat xfactor, GLfloat yfactor), (xfactor, yfactor), "ff") \
	KV_FN(GL, "", R, void, glPointSize, (GLfloat size), (size), "f") \
	KV_FN(GL, "", R, void, glPolygonMode, (GLenum face, GLenum mode), (face, mode), "ee") \
	KV_FN(GL, "", R, void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units), "ff") \
	KV_FN(GL, "", R, void, glPolygonStipple, (const GLubyte* mask), (mask), "p") \
	KV_FN(GL, "", R, void, glPopAttrib, (void), (), "") \
	KV_FN(GL, "", R, void, glPopClientAttrib, (void), (), "") \
	KV_FN(GL, "", R, void, glPopMatrix, (void), (), "") \
	KV_FN(GL, "", R, void, glPopName, (void), (), "") \
	KV_FN(GL, "", R, void, glPrioritizeTextures, (GLsizei n, const GLuint* textures, const GLclampf* priorities), (n, textures, priorities), "ipp") \
	KV_FN(GL, "", R, void, glPushAttrib, (GLbitfield mask), (mask), "X") \
	KV_FN(GL, "", R, void, glPushClientAttrib, (GLbitfield mask), (mask), "X") \
	KV_FN(GL, "", R, void, glPushMatrix, (void), (), "") \
	KV_FN(GL, "", R, void, glPushName, (GLuint name), (name), "u") \
	KV_FN(GL, "", R, void, glRasterPos2d, (GLdouble x, GLdouble y), (x, y), "dd") \
	KV_FN(GL, "", R, void, glRasterPos2dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos2f, (GLfloat x, GLfloat y), (x, y), "ff") \
	KV_FN(GL, "", R, void, glRasterPos2fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos2i, (GLint x, GLint y), (x, y), "ii") \
	KV_FN(GL, "", R, void, glRasterPos2iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos2s, (GLshort x, GLshort y), (x, y), "ii") \
	KV_FN(GL, "", R, void, glRasterPos2sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "ddd") \
	KV_FN(GL, "", R, void, glRasterPos3dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "fff") \
	KV_FN(GL, "", R, void, glRasterPos3fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos3i, (GLint x, GLint y, GLint z), (x, y, z), "iii") \
	KV_FN(GL, "", R, void, glRasterPos3iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos3s, (GLshort x, GLshort y, GLshort z), (x, y, z), "iii") \
	KV_FN(GL, "", R, void, glRasterPos3sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), "dddd") \
	KV_FN(GL, "", R, void, glRasterPos4dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), "ffff") \
	KV_FN(GL, "", R, void, glRasterPos4fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), "iiii") \
	KV_FN(GL, "", R, void, glRasterPos4iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glRasterPos4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), "iiii") \
	KV_FN(GL, "", R, void, glRasterPos4sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", H, void, glReadBuffer, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", H, void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels), (x, y, width, height, format, type, pixels), "iiiieep") \
	KV_FN(GL, "", R, void, glRectd, (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2), (x1, y1, x2, y2), "dddd") \
	KV_FN(GL, "", R, void, glRectdv, (const GLdouble* v1, const GLdouble* v2), (v1, v2), "pp") \
	KV_FN(GL, "", R, void, glRectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2), (x1, y1, x2, y2), "ffff") \
	KV_FN(GL, "", R, void, glRectfv, (const GLfloat* v1, const GLfloat* v2), (v1, v2), "pp") \
	KV_FN(GL, "", R, void, glRecti, (GLint x1, GLint y1, GLint x2, GLint y2), (x1, y1, x2, y2), "iiii") \
	KV_FN(GL, "", R, void, glRectiv, (const GLint* v1, const GLint* v2), (v1, v2), "pp") \
	KV_FN(GL, "", R, void, glRects, (GLshort x1, GLshort y1, GLshort x2, GLshort y2), (x1, y1, x2, y2), "iiii") \
	KV_FN(GL, "", R, void, glRectsv, (const GLshort* v1, const GLshort* v2), (v1, v2), "pp") \
	KV_FN(GL, "", R, GLint, glRenderMode, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", R, void, glRotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), (angle, x, y, z), "dddd") \
	KV_FN(GL, "", R, void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), "ffff") \
	KV_FN(GL, "", R, void, glScaled, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "ddd") \
	KV_FN(GL, "", R, void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "fff") \
	KV_FN(GL, "", R, void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "iiii") \
	KV_FN(GL, "", R, void, glSelectBuffer, (GLsizei size, GLuint* buffer), (size, buffer), "ip") \
	KV_FN(GL, "", R, void, glShadeModel, (GLenum mode), (mode), "e") \
	KV_FN(GL, "", R, void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask), "eiu") \
	KV_FN(GL, "", R, void, glStencilMask, (GLuint mask), (mask), "u") \
	KV_FN(GL, "", R, void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass), "eee") \
	KV_FN(GL, "", R, void, glTexCoord1d, (GLdouble s), (s), "d") \
	KV_FN(GL, "", R, void, glTexCoord1dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord1f, (GLfloat s), (s), "f") \
	KV_FN(GL, "", R, void, glTexCoord1fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord1i, (GLint s), (s), "i") \
	KV_FN(GL, "", R, void, glTexCoord1iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord1s, (GLshort s), (s), "i") \
	KV_FN(GL, "", R, void, glTexCoord1sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord2d, (GLdouble s, GLdouble t), (s, t), "dd") \
	KV_FN(GL, "", R, void, glTexCoord2dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t), "ff") \
	KV_FN(GL, "", R, void, glTexCoord2fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord2i, (GLint s, GLint t), (s, t), "ii") \
	KV_FN(GL, "", R, void, glTexCoord2iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord2s, (GLshort s, GLshort t), (s, t), "ii") \
	KV_FN(GL, "", R, void, glTexCoord2sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord3d, (GLdouble s, GLdouble t, GLdouble r), (s, t, r), "ddd") \
	KV_FN(GL, "", R, void, glTexCoord3dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord3f, (GLfloat s, GLfloat t, GLfloat r), (s, t, r), "fff") \
	KV_FN(GL, "", R, void, glTexCoord3fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord3i, (GLint s, GLint t, GLint r), (s, t, r), "iii") \
	KV_FN(GL, "", R, void, glTexCoord3iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord3s, (GLshort s, GLshort t, GLshort r), (s, t, r), "iii") \
	KV_FN(GL, "", R, void, glTexCoord3sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord4d, (GLdouble s, GLdouble t, GLdouble r, GLdouble q), (s, t, r, q), "dddd") \
	KV_FN(GL, "", R, void, glTexCoord4dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q), (s, t, r, q), "ffff") \
	KV_FN(GL, "", R, void, glTexCoord4fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord4i, (GLint s, GLint t, GLint r, GLint q), (s, t, r, q), "iiii") \
	KV_FN(GL, "", R, void, glTexCoord4iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoord4s, (GLshort s, GLshort t, GLshort r, GLshort q), (s, t, r, q), "iiii") \
	KV_FN(GL, "", R, void, glTexCoord4sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer), "ieip") \
	KV_FN(GL, "", H, void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "eeF") \
	KV_FN(GL, "", H, void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params), "eep") \
	KV_FN(GL, "", H, void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param), "eeE") \
	KV_FN(GL, "", H, void, glTexEnviv, (GLenum target, GLenum pname, const GLint* params), (target, pname, params), "eep") \
	KV_FN(GL, "", R, void, glTexGend, (GLenum coord, GLenum pname, GLdouble param), (coord, pname, param), "eed") \
	KV_FN(GL, "", R, void, glTexGendv, (GLenum coord, GLenum pname, const GLdouble* params), (coord, pname, params), "eep") \
	KV_FN(GL, "", R, void, glTexGenf, (GLenum coord, GLenum pname, GLfloat param), (coord, pname, param), "eeF") \
	KV_FN(GL, "", R, void, glTexGenfv, (GLenum coord, GLenum pname, const GLfloat* params), (coord, pname, params), "eep") \
	KV_FN(GL, "", R, void, glTexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param), "eeE") \
	KV_FN(GL, "", R, void, glTexGeniv, (GLenum coord, GLenum pname, const GLint* params), (coord, pname, params), "eep") \
	KV_FN(GL, "", R, void, glTexImage1D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalformat, width, border, format, type, pixels), "eiEiieep") \
	KV_FN(GL, "", H, void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalformat, width, height, border, format, type, pixels), "eiEiiieep") \
	KV_FN(GL, "", R, void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "eeF") \
	KV_FN(GL, "", R, void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params), "eep") \
	KV_FN(GL, "", R, void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), "eeE") \
	KV_FN(GL, "", R, void, glTexParameteriv, (GLenum target, GLenum pname, const GLint* params), (target, pname, params), "eep") \
	KV_FN(GL, "", R, void, glTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const GLvoid* pixels), (target, level, xoffset, width, format, type, pixels), "eiiieep") \
	KV_FN(GL, "", H, void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels), "eiiiiieep") \
	KV_FN(GL, "", R, void, glTranslated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "ddd") \
	KV_FN(GL, "", R, void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "fff") \
	KV_FN(GL, "", R, void, glVertex2d, (GLdouble x, GLdouble y), (x, y), "dd") \
	KV_FN(GL, "", R, void, glVertex2dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex2f, (GLfloat x, GLfloat y), (x, y), "ff") \
	KV_FN(GL, "", R, void, glVertex2fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex2i, (GLint x, GLint y), (x, y), "ii") \
	KV_FN(GL, "", R, void, glVertex2iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex2s, (GLshort x, GLshort y), (x, y), "ii") \
	KV_FN(GL, "", R, void, glVertex2sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "ddd") \
	KV_FN(GL, "", R, void, glVertex3dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "fff") \
	KV_FN(GL, "", R, void, glVertex3fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex3i, (GLint x, GLint y, GLint z), (x, y, z), "iii") \
	KV_FN(GL, "", R, void, glVertex3iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex3s, (GLshort x, GLshort y, GLshort z), (x, y, z), "iii") \
	KV_FN(GL, "", R, void, glVertex3sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), "dddd") \
	KV_FN(GL, "", R, void, glVertex4dv, (const GLdouble* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), "ffff") \
	KV_FN(GL, "", R, void, glVertex4fv, (const GLfloat* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), "iiii") \
	KV_FN(GL, "", R, void, glVertex4iv, (const GLint* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertex4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), "iiii") \
	KV_FN(GL, "", R, void, glVertex4sv, (const GLshort* v), (v), "p") \
	KV_FN(GL, "", R, void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer), "ieip") \
	KV_FN(GL, "", R, void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "iiii") \
	/* WGL (exported by "OpenGL32.dll", implemented by the layer). */ \
	KV_FN(WGL, "", H, BOOL, wglCopyContext, (HGLRC hglrcSrc, HGLRC hglrcDst, UINT mask), (hglrcSrc, hglrcDst, mask), "ppX") \
	KV_FN(WGL, "", H, HGLRC, wglCreateContext, (HDC hdc), (hdc), "p") \
	KV_FN(WGL, "", H, HGLRC, wglCreateLayerContext, (HDC hdc, int iLayerPlane), (hdc, iLayerPlane), "pi") \
	KV_FN(WGL, "", H, BOOL, wglDeleteContext, (HGLRC hglrc), (hglrc), "p") \
	KV_FN(WGL, "", H, HGLRC, wglGetCurrentContext, (void), (), "") \
	KV_FN(WGL, "", H, HDC, wglGetCurrentDC, (void), (), "") \
	KV_FN(WGL, "", H, PROC, wglGetProcAddress, (LPCSTR lpszProc), (lpszProc), "s") \
	KV_FN(WGL, "", H, BOOL, wglMakeCurrent, (HDC hdc, HGLRC hglrc), (hdc, hglrc), "pp") \
	KV_FN(WGL, "", H, BOOL, wglShareLists, (HGLRC hglrc1, HGLRC hglrc2), (hglrc1, hglrc2), "pp") \
	/* Pixel formats and SwapBuffers (exported by "GDI32.dll"). */ \
	KV_FN(GDI, "", H, int, ChoosePixelFormat, (HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd), (hdc, ppfd), "pp") \
	KV_FN(GDI, "", H, int, DescribePixelFormat, (HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd), (hdc, iPixelFormat, nBytes, ppfd), "piup") \
	KV_FN(GDI, "", H, int, GetPixelFormat, (HDC hdc), (hdc), "p") \
	KV_FN(GDI, "", H, BOOL, SetPixelFormat, (HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd), (hdc, iPixelFormat, ppfd), "pip") \
	KV_FN(GDI, "", H, BOOL, SwapBuffers, (HDC hdc), (hdc), "p") \
	/* WGL extensions (wglGetProcAddress, implemented by the layer). */ \
	KV_FN(WEXT, "WGL_ARB_extensions_string", H, const char*, wglGetExtensionsStringARB, (HDC hdc), (hdc), "p") \
	KV_FN(WEXT, "WGL_ARB_pixel_format", H, BOOL, wglChoosePixelFormatARB, (HDC hdc, const int* piAttribIList, const FLOAT* pfAttribFList, UINT nMaxFormats, int* piFormats, UINT* nNumFormats), (hdc, piAttribIList, pfAttribFList, nMaxFormats, piFormats, nNumFormats), "pppupp") \
	KV_FN(WEXT, "WGL_ARB_pixel_format", H, BOOL, wglGetPixelFormatAttribivARB, (HDC hdc, int iPixelFormat, int iLayerPlane, UINT nAttributes, const int* piAttributes, int* piValues), (hdc, iPixelFormat, iLayerPlane, nAttributes, piAttributes, piValues), "piiupp") \
	KV_FN(WEXT, "WGL_ARB_pixel_format", H, BOOL, wglGetPixelFormatAttribfvARB, (HDC hdc, int iPixelFormat, int iLayerPlane, UINT nAttributes, const int* piAttributes, FLOAT* pfValues), (hdc, iPixelFormat, iLayerPlane, nAttributes, piAttributes, pfValues), "piiupp") \
	KV_FN(WEXT, "WGL_EXT_swap_control", H, BOOL, wglSwapIntervalEXT, (int interval), (interval), "i") \
	KV_FN(WEXT, "WGL_EXT_swap_control", H, int, wglGetSwapIntervalEXT, (void), (), "") \
	/* GL extensions and later core functions (wglGetProcAddress). */ \
	KV_FN(EXT, "GL_ARB_multitexture", H, void, glActiveTextureARB, (GLenum texture), (texture), "e") \
	KV_FN(EXT, "GL_ARB_multitexture", H, void, glClientActiveTextureARB, (GLenum texture), (texture), "e") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1dARB, (GLenum target, GLdouble s), (target, s), "ed") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1dvARB, (GLenum target, const GLdouble* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1fARB, (GLenum target, GLfloat s), (target, s), "ef") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1fvARB, (GLenum target, const GLfloat* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1iARB, (GLenum target, GLint s), (target, s), "ei") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1ivARB, (GLenum target, const GLint* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1sARB, (GLenum target, GLshort s), (target, s), "ei") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord1svARB, (GLenum target, const GLshort* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2dARB, (GLenum target, GLdouble s, GLdouble t), (target, s, t), "edd") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2dvARB, (GLenum target, const GLdouble* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), (target, s, t), "eff") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2fvARB, (GLenum target, const GLfloat* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2iARB, (GLenum target, GLint s, GLint t), (target, s, t), "eii") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2ivARB, (GLenum target, const GLint* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2sARB, (GLenum target, GLshort s, GLshort t), (target, s, t), "eii") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord2svARB, (GLenum target, const GLshort* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3dARB, (GLenum target, GLdouble s, GLdouble t, GLdouble r), (target, s, t, r), "eddd") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3dvARB, (GLenum target, const GLdouble* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r), (target, s, t, r), "efff") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3fvARB, (GLenum target, const GLfloat* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3iARB, (GLenum target, GLint s, GLint t, GLint r), (target, s, t, r), "eiii") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3ivARB, (GLenum target, const GLint* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3sARB, (GLenum target, GLshort s, GLshort t, GLshort r), (target, s, t, r), "eiii") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord3svARB, (GLenum target, const GLshort* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4dARB, (GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q), (target, s, t, r, q), "edddd") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4dvARB, (GLenum target, const GLdouble* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q), "effff") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4fvARB, (GLenum target, const GLfloat* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4iARB, (GLenum target, GLint s, GLint t, GLint r, GLint q), (target, s, t, r, q), "eiiii") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4ivARB, (GLenum target, const GLint* v), (target, v), "ep") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4sARB, (GLenum target, GLshort s, GLshort t, GLshort r, GLshort q), (target, s, t, r, q), "eiiii") \
	KV_FN(EXT, "GL_ARB_multitexture", R, void, glMultiTexCoord4svARB, (GLenum target, const GLshort* v), (target, v), "ep") \
	KV_FN(EXT, "", R, void, glActiveTexture, (GLenum texture), (texture), "e") \
	KV_FN(EXT, "", R, void, glClientActiveTexture, (GLenum texture), (texture), "e") \
	KV_FN(EXT, "", R, void, glMultiTexCoord2f, (GLenum target, GLfloat s, GLfloat t), (target, s, t), "eff") \
	KV_FN(EXT, "", R, void, glMultiTexCoord2fv, (GLenum target, const GLfloat* v), (target, v), "ep") \
	KV_FN(EXT, "", R, void, glBlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), "ffff") \
	KV_FN(EXT, "", R, void, glBlendEquation, (GLenum mode), (mode), "e") \
	KV_FN(EXT, "", R, void, glDrawRangeElements, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const GLvoid* indices), (mode, start, end, count, type, indices), "muuiep") \
	KV_FN(EXT, "GL_EXT_paletted_texture", H, void, glColorTableEXT, (GLenum target, GLenum internalFormat, GLsizei width, GLenum format, GLenum type, const GLvoid* table), (target, internalFormat, width, format, type, table), "eeieep") \
	KV_FN(EXT, "GL_EXT_paletted_texture", H, void, glColorSubTableEXT, (GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const GLvoid* data), (target, start, count, format, type, data), "eiieep") \
	KV_FN(EXT, "GL_EXT_paletted_texture", H, void, glGetColorTableEXT, (GLenum target, GLenum format, GLenum type, GLvoid* data), (target, format, type, data), "eeep") \
	KV_FN(EXT, "GL_EXT_paletted_texture", H, void, glGetColorTableParameterivEXT, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eep") \
	KV_FN(EXT, "GL_EXT_paletted_texture", H, void, glGetColorTableParameterfvEXT, (GLenum target, GLenum pname, GLfloat* params), (target, pname, params), "eep") \
	KV_FN(EXT, "GL_ARB_texture_compression", R, void, glCompressedTexImage1DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize, const GLvoid* data), (target, level, internalformat, width, border, imageSize, data), "eieiiip") \
	KV_FN(EXT, "GL_ARB_texture_compression", H, void, glCompressedTexImage2DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data), (target, level, internalformat, width, height, border, imageSize, data), "eieiiiip") \
	KV_FN(EXT, "GL_ARB_texture_compression", R, void, glCompressedTexSubImage1DARB, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize, const GLvoid* data), (target, level, xoffset, width, format, imageSize, data), "eiiieip") \
	KV_FN(EXT, "GL_ARB_texture_compression", R, void, glCompressedTexSubImage2DARB, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const GLvoid* data), (target, level, xoffset, yoffset, width, height, format, imageSize, data), "eiiiiieip") \
	KV_FN(EXT, "GL_ARB_texture_compression", R, void, glGetCompressedTexImageARB, (GLenum target, GLint level, GLvoid* img), (target, level, img), "eip") \
	KV_FN(EXT, "", R, void, glCompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data), (target, level, internalformat, width, height, border, imageSize, data), "eieiiiip") \
	KV_FN(EXT, "", R, void, glCompressedTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const GLvoid* data), (target, level, xoffset, yoffset, width, height, format, imageSize, data), "eiiiiieip") \
	KV_FN(EXT, "GL_EXT_compiled_vertex_array", H, void, glLockArraysEXT, (GLint first, GLsizei count), (first, count), "ii") \
	KV_FN(EXT, "GL_EXT_compiled_vertex_array", H, void, glUnlockArraysEXT, (void), (), "") \
	KV_FN(EXT, "GL_EXT_secondary_color", R, void, glSecondaryColor3fEXT, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), "fff") \
	KV_FN(EXT, "GL_EXT_secondary_color", R, void, glSecondaryColor3fvEXT, (const GLfloat* v), (v), "p") \
	KV_FN(EXT, "GL_EXT_secondary_color", R, void, glSecondaryColor3ubEXT, (GLubyte red, GLubyte green, GLubyte blue), (red, green, blue), "uuu") \
	KV_FN(EXT, "GL_EXT_secondary_color", R, void, glSecondaryColor3ubvEXT, (const GLubyte* v), (v), "p") \
	KV_FN(EXT, "GL_EXT_secondary_color", R, void, glSecondaryColorPointerEXT, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer), "ieip") \
	KV_FN(EXT, "GL_EXT_fog_coord", R, void, glFogCoordfEXT, (GLfloat coord), (coord), "f") \
	KV_FN(EXT, "GL_EXT_fog_coord", R, void, glFogCoordfvEXT, (const GLfloat* coord), (coord), "p") \
	KV_FN(EXT, "GL_EXT_fog_coord", R, void, glFogCoordPointerEXT, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer), "eip") \
	KV_FN(EXT, "GL_EXT_multi_draw_arrays", H, void, glMultiDrawArraysEXT, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount), (mode, first, count, primcount), "mppi") \
	KV_FN(EXT, "GL_EXT_multi_draw_arrays", R, void, glMultiDrawElementsEXT, (GLenum mode, const GLsizei* count, GLenum type, const GLvoid* const* indices, GLsizei primcount), (mode, count, type, indices, primcount), "mpepi") \
	KV_FN(EXT, "GL_ARB_vertex_program", H, void, glProgramStringARB, (GLenum target, GLenum format, GLsizei len, const GLvoid* string), (target, format, len, string), "eeip") \
	KV_FN(EXT, "GL_ARB_vertex_program", H, void, glBindProgramARB, (GLenum target, GLuint program), (target, program), "eu") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glDeleteProgramsARB, (GLsizei n, const GLuint* programs), (n, programs), "ip") \
	KV_FN(EXT, "GL_ARB_vertex_program", H, void, glGenProgramsARB, (GLsizei n, GLuint* programs), (n, programs), "ip") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, GLboolean, glIsProgramARB, (GLuint program), (program), "u") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glProgramEnvParameter4fARB, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (target, index, x, y, z, w), "euffff") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glProgramEnvParameter4fvARB, (GLenum target, GLuint index, const GLfloat* params), (target, index, params), "eup") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glProgramLocalParameter4fARB, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (target, index, x, y, z, w), "euffff") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glProgramLocalParameter4fvARB, (GLenum target, GLuint index, const GLfloat* params), (target, index, params), "eup") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glGetProgramEnvParameterfvARB, (GLenum target, GLuint index, GLfloat* params), (target, index, params), "eup") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glGetProgramLocalParameterfvARB, (GLenum target, GLuint index, GLfloat* params), (target, index, params), "eup") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glGetProgramivARB, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eep") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glGetProgramStringARB, (GLenum target, GLenum pname, GLvoid* string), (target, pname, string), "eep") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glVertexAttrib4fARB, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w), "uffff") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glVertexAttrib4fvARB, (GLuint index, const GLfloat* v), (index, v), "up") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glVertexAttribPointerARB, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer), (index, size, type, normalized, stride, pointer), "uiebip") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glEnableVertexAttribArrayARB, (GLuint index), (index), "u") \
	KV_FN(EXT, "GL_ARB_vertex_program", R, void, glDisableVertexAttribArrayARB, (GLuint index), (index), "u") \
	KV_FN(EXT, "GL_ATI_pn_triangles", H, void, glPNTrianglesiATI, (GLenum pname, GLint param), (pname, param), "eE") \
	KV_FN(EXT, "GL_ATI_pn_triangles", H, void, glPNTrianglesfATI, (GLenum pname, GLfloat param), (pname, param), "eF") \
	KV_FN(EXT, "GL_KHR_debug", R, void, glDebugMessageControl, (GLenum source, GLenum type, GLenum severity, GLsizei count, const GLuint* ids, GLboolean enabled), (source, type, severity, count, ids, enabled), "eeeipb") \
	KV_FN(EXT, "GL_KHR_debug", R, void, glDebugMessageInsert, (GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* buf), (source, type, id, severity, length, buf), "eeueip") \
	KV_FN(EXT, "GL_KHR_debug", H, void, glDebugMessageCallback, (GLDEBUGPROC callback, const void* userParam), (callback, userParam), "pp") \
	KV_FN(EXT, "GL_KHR_debug", R, GLuint, glGetDebugMessageLog, (GLuint count, GLsizei bufSize, GLenum* sources, GLenum* types, GLuint* ids, GLenum* severities, GLsizei* lengths, GLchar* messageLog), (count, bufSize, sources, types, ids, severities, lengths, messageLog), "uipppppp") \
	KV_FN(EXT, "GL_KHR_debug", R, void, glPushDebugGroup, (GLenum source, GLuint id, GLsizei length, const GLchar* message), (source, id, length, message), "euip") \
	KV_FN(EXT, "GL_KHR_debug", R, void, glPopDebugGroup, (void), (), "") \
	KV_FN(EXT, "GL_KHR_debug", R, void, glObjectLabel, (GLenum identifier, GLuint name, GLsizei length, const GLchar* label), (identifier, name, length, label), "euip")
