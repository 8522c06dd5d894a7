// The OpenGL entry points of the renderer, loaded by name through SDL into one table.
#pragma once

#include <GL/glcorearb.h>

// Required entry points: init fails without any of them.
#define GL_REQUIRED_FUNCTIONS(X)                                                                       \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                             \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                             \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                           \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                               \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                     \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                             \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                           \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                             \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                 \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                 \
    X(PFNGLGETUNIFORMIVPROC, GetUniformiv)                                                             \
    X(PFNGLGETUNIFORMFVPROC, GetUniformfv)                                                             \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                   \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                   \
    X(PFNGLUNIFORM2IPROC, Uniform2i)                                                                   \
    X(PFNGLUNIFORM4IPROC, Uniform4i)                                                                   \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                   \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                   \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                                   \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                 \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                                 \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                   \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                                           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                       \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                           \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                 \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                         \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                           \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                 \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                 \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                 \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                               \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                       \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, BindFragDataLocationIndexed)                               \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                       \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                             \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                         \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                       \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                     \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                               \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                     \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                               \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)

// Optional entry points: the features that need them check for them.
#define GL_OPTIONAL_FUNCTIONS(X)                                                                       \
    X(PFNGLGENQUERIESPROC, GenQueries)                                                                 \
    X(PFNGLDELETEQUERIESPROC, DeleteQueries)                                                           \
    X(PFNGLBEGINQUERYPROC, BeginQuery)                                                                 \
    X(PFNGLENDQUERYPROC, EndQuery)                                                                     \
    X(PFNGLGETQUERYOBJECTUI64VPROC, GetQueryObjectui64v)                                               \
    X(PFNGLGETQUERYOBJECTIVPROC, GetQueryObjectiv)                                                     \
    X(PFNGLQUERYCOUNTERPROC, QueryCounter)                                                             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                           \
    X(PFNGLMAPBUFFERPROC, MapBuffer)                                                                   \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                               \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                                   \
    X(PFNGLWAITSYNCPROC, WaitSync)                                                                     \
    X(PFNGLDELETESYNCPROC, DeleteSync)

// Core GL 1.x functions the renderer calls, loaded by name as well.
#define GL_CORE_FUNCTIONS(X)                                                                           \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                     \
    X(PFNGLSCISSORPROC, Scissor)                                                                       \
    X(PFNGLENABLEPROC, Enable)                                                                         \
    X(PFNGLDISABLEPROC, Disable)                                                                       \
    X(PFNGLISENABLEDPROC, IsEnabled)                                                                   \
    X(PFNGLCLEARPROC, Clear)                                                                           \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                 \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                                             \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                 \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                                               \
    X(PFNGLSTENCILFUNCPROC, StencilFunc)                                                               \
    X(PFNGLSTENCILOPPROC, StencilOp)                                                                   \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                   \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                   \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                   \
    X(PFNGLLINEWIDTHPROC, LineWidth)                                                                   \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                 \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                               \
    X(PFNGLGETSTRINGPROC, GetString)                                                                   \
    X(PFNGLGETERRORPROC, GetError)                                                                     \
    X(PFNGLFINISHPROC, Finish)                                                                         \
    X(PFNGLFLUSHPROC, Flush)                                                                           \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                               \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                 \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                                 \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                               \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                         \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                               \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                           \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                 \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                           \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D)                                                   \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv)                                         \
    X(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv)

struct GlFunctions {
#define GL_FUNCTION_MEMBER(type, name) type name;
    GL_REQUIRED_FUNCTIONS(GL_FUNCTION_MEMBER)
    GL_OPTIONAL_FUNCTIONS(GL_FUNCTION_MEMBER)
    GL_CORE_FUNCTIONS(GL_FUNCTION_MEMBER)
#undef GL_FUNCTION_MEMBER
};

// The loaded table; every member null until gl_functions_load.
extern GlFunctions glf;
// The framebuffer bind as loaded, before the present thread's redirect.
extern PFNGLBINDFRAMEBUFFERPROC gl_real_bind_framebuffer;

// Loads every entry point through the current context's loader; 1 when all required and core ones
// exist. `lookup` maps a name to its address (SDL_GL_GetProcAddress in the renderer).
int gl_functions_load(void* (*lookup)(const char* name));
// Forgets every entry point.
void gl_functions_clear(void);
