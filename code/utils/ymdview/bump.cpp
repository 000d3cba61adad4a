// Per-pixel bump mapping: one ARB vertex program puts the light and eye
// vectors in each vertex's tangent basis, one ARB fragment program lights
// the decal with the normal map, a gloss-weighted specular term and a steep
// self-shadowing factor.
#include "bump.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstring>

#include "yexception.h"

// Feeds two fixed ARB assembly programs to the driver and switches them on around the drawing of
// bump-mapped geometry. Bump_Init tests the extensions, fetches the entry points and loads both
// programs through LoadProgram. Drawing then runs Bump_Begin, Bump_SetParameters, the geometry and
// Bump_End, in that order, because parameters go to whichever vertex program is bound. The program
// names and the two flags are shared globals, and the calls work on the current OpenGL context.
#define Y_SOURCE_FILE "code/utils/ymdview/bump"

bool bumpSupported = false;
bool bumpEnabled = false;
uint32_t bumpPrograms[2] = {0, 0};
BumpActiveTextureFunc bumpActiveTexture = nullptr;
BumpMultiTexCoord3fvFunc bumpMultiTexCoord3fv = nullptr;

namespace {

// Passed to YException as the line of the error. They are fixed numbers rather than __LINE__, so
// edits to this file do not change what is reported.
constexpr int kLineVertexError = 159;
constexpr int kLineFragmentError = 174;
constexpr GLint kUnitsNeeded = 4;

// Null until FetchEntryPoints fills them, so a call through one is valid only after Bump_Init has
// set bumpSupported.
PFNGLMULTITEXCOORD2FARBPROC pglMultiTexCoord2fARB;
PFNGLMULTITEXCOORD2FVARBPROC pglMultiTexCoord2fvARB;
PFNGLPROGRAMSTRINGARBPROC pglProgramStringARB;
PFNGLBINDPROGRAMARBPROC pglBindProgramARB;
PFNGLGETPROGRAMIVARBPROC pglGetProgramivARB;
PFNGLGETPROGRAMSTRINGARBPROC pglGetProgramStringARB;
PFNGLPROGRAMLOCALPARAMETER4FARBPROC pglProgramLocalParameter4fARB;
PFNGLPROGRAMLOCALPARAMETER4FVARBPROC pglProgramLocalParameter4fvARB;
PFNGLGENPROGRAMSARBPROC pglGenProgramsARB;
PFNGLDELETEPROGRAMSARBPROC pglDeleteProgramsARB;

// Light and eye are subtracted from the untransformed vertex position, so both must be given in
// the same space as the vertices. The caller supplies the tangent basis per vertex: texture
// coordinate set 1, set 2 and the normal are its three axes. The results go unnormalized to the
// fragment program, which normalizes them per pixel after interpolation.
const char kVertexProgram[] =
    "!!ARBvp1.0\n"
    "ATTRIB vPos = vertex.position;\n"
    "PARAM vLight = program.local[0];\n"
    "PARAM vEye = program.local[1];\n"
    "PARAM matMVP[4] = { state.matrix.mvp };\n"
    "TEMP lLight, lEye;\n"
    "SUB lLight, vLight, vPos;\n"
    "SUB lEye, vPos, vEye;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "DP3 result.texcoord[1].x, lLight, vertex.texcoord[1];\n"
    "DP3 result.texcoord[1].y, lLight, vertex.texcoord[2];\n"
    "DP3 result.texcoord[1].z, lLight, vertex.normal;\n"
    "DP3 result.texcoord[2].x, lEye, vertex.texcoord[1];\n"
    "DP3 result.texcoord[2].y, lEye, vertex.texcoord[2];\n"
    "DP3 result.texcoord[2].z, lEye, vertex.normal;\n"
    "MOV result.color, vertex.color;\n"
    "DP4 result.position.x, matMVP[0], vPos;\n"
    "DP4 result.position.y, matMVP[1], vPos;\n"
    "DP4 result.position.z, matMVP[2], vPos;\n"
    "DP4 result.position.w, matMVP[3], vPos;\n"
    "END";

// Expects the decal on unit 0, the normal map on unit 1 and the gloss map on unit 2, all read with
// the same coordinates. The normal map is expanded from 0..1 to -1..1, so 0.5 becomes 0. The
// shadow factor is light.z times 8, clamped: a z of 0.05 gives 0.4, 0.125 or more gives full
// light, and a light behind the surface gives 0. The specular cosine is raised to the 16th power,
// so 0.9 falls to about 0.19.
const char kFragmentProgram[] =
    "!!ARBfp1.0\n"
    "ATTRIB texCoord = fragment.texcoord[0];\n"
    "ATTRIB vLight = fragment.texcoord[1];\n"
    "ATTRIB vEye = fragment.texcoord[2];\n"
    "ATTRIB col = fragment.color;\n"
    "PARAM constants = { -1, 2, 8, 16 };\n"
    "TEMP decal, normal, gloss, light, halfAngle;\n"
    "TEX decal, texCoord, texture[0], 2D;\n"
    "DP3 light.w, vLight, vLight;\n"
    "RSQ light.w, light.w;\n"
    "MUL light.xyz, vLight, light.w;\n"
    "TEX normal, texCoord, texture[1], 2D;\n"
    "MAD normal, normal, constants.y, constants.x;\n"
    "TEX gloss, texCoord, texture[2], 2D;\n"
    "DP3 halfAngle.w, vEye, vEye;\n"
    "RSQ halfAngle.w, halfAngle.w;\n"
    "MAD halfAngle.xyz, vEye, halfAngle.w, light;\n"
    "DP3 halfAngle.w, halfAngle, halfAngle;\n"
    "RSQ halfAngle.w, halfAngle.w;\n"
    "MUL halfAngle.xyz, halfAngle, halfAngle.w;\n"
    "MUL_SAT normal.w, light.z, constants.z;\n"
    "DP3_SAT light.w, normal, light;\n"
    "DP3_SAT halfAngle.w, normal, halfAngle;\n"
    "POW halfAngle.w, halfAngle.w, constants.w;\n"
    "MUL halfAngle, gloss, halfAngle.w;\n"
    "MAD light, decal, light.w, halfAngle;\n"
    "MUL light, light, normal.w;\n"
    "MUL result.color.rgb, light, col;\n"
    "MUL result.color.a, col.w, decal.w;\n"
    "END";

// The subtracted 1 is the terminating zero, which is not sent to the driver either. Any edit that
// changes a program's length must change its number here.
static_assert(sizeof kVertexProgram - 1 == 760, "the vertex program is 760 characters");
static_assert(sizeof kFragmentProgram - 1 == 1021, "the fragment program is 1021 characters");

template <typename F>
bool Fetch(const char* name, F& function) {
  // F is deduced from the variable, so the untyped address is cast to exactly that pointer's type.
  function = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  return function != nullptr;
}

// All twelve, in this order; the system calls eight of them.
bool FetchEntryPoints() {
  // Stops at the first name not found, leaving the later pointers untouched; some pointers may
  // therefore be set although bumpSupported stays false.
  return Fetch("glActiveTextureARB", bumpActiveTexture) &&
         Fetch("glMultiTexCoord2fARB", pglMultiTexCoord2fARB) &&
         Fetch("glMultiTexCoord2fvARB", pglMultiTexCoord2fvARB) &&
         Fetch("glMultiTexCoord3fvARB", bumpMultiTexCoord3fv) &&
         Fetch("glProgramStringARB", pglProgramStringARB) &&
         Fetch("glBindProgramARB", pglBindProgramARB) &&
         Fetch("glGetProgramivARB", pglGetProgramivARB) &&
         Fetch("glGetProgramStringARB", pglGetProgramStringARB) &&
         Fetch("glProgramLocalParameter4fARB", pglProgramLocalParameter4fARB) &&
         Fetch("glProgramLocalParameter4fvARB", pglProgramLocalParameter4fvARB) &&
         Fetch("glGenProgramsARB", pglGenProgramsARB) &&
         Fetch("glDeleteProgramsARB", pglDeleteProgramsARB);
}

// Whole names only: "GL_ARB_fragment_program" also begins
// "GL_ARB_fragment_program_shadow", which a driver may offer without it.
bool HasExtension(const char* extensions, const char* name) {
  const size_t length = strlen(name);
  // After a refused hit the search resumes behind it. In "GL_ARB_fragment_program_shadow
  // GL_ARB_fragment_program" the first hit is followed by '_' and refused, and the second ends at
  // the terminator and is accepted.
  for (const char* p = extensions; (p = strstr(p, name)) != nullptr; p += length) {
    // The first test keeps p[-1] from reading before the string.
    const bool starts = p == extensions || p[-1] == ' ';
    const bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

bool HasExtensions() {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // glGetString returns null when no context is current; that counts as unsupported.
  if (!extensions) return false;
  if (!HasExtension(extensions, "GL_ARB_multitexture") ||
      !HasExtension(extensions, "GL_ARB_vertex_program") ||
      !HasExtension(extensions, "GL_ARB_fragment_program"))
    return false;
  // Starts at 0 so that a query that writes nothing fails the test below.
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  return units >= kUnitsNeeded;
}

// Loads `text` into program `name` of `target`; a rejected program ends
// start-up with the driver's position and description.
void LoadProgram(GLenum target, GLuint name, const char* text, size_t length, int errorLine,
                 const char* errorFormat, const char* warning) {
  glEnable(target);
  pglBindProgramARB(target, name);
  pglProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(length), text);
  // Program text that does not assemble is reported as GL_INVALID_OPERATION, so no older error of
  // that kind may be pending here.
  if (glGetError() == GL_INVALID_OPERATION) {
    GLint position = 0;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    const char* description =
        reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    // An empty string replaces a null description because the format prints it with %s.
    throw YException(Y_SOURCE_FILE, errorLine, "Bump_Init", errorFormat, position,
                     description ? description : "");
  }
  // Starts at 1 so that only an explicit 0 from the driver prints the warning. Exceeding the
  // native limits is not an error: the program stays loaded and is used.
  GLint native = 1;
  pglGetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
  if (native == 0) fputs(warning, stdout);
  glDisable(target);
}

}  // namespace

void Bump_Init() {
  bumpSupported = false;
  bumpEnabled = false;
  // The extension test must come first, since glXGetProcAddressARB can return a non-null address
  // for a function the driver does not support. On failure both flags stay false and Bump_Active
  // reports false.
  if (!HasExtensions() || !FetchEntryPoints()) return;
  bumpSupported = true;
  bumpEnabled = true;
  // Takes an error left by earlier calls, which LoadProgram would otherwise mistake for a rejected
  // program.
  glGetError();
  // The names are stored before loading, so Bump_Shutdown can still delete them if LoadProgram
  // throws.
  pglGenProgramsARB(2, bumpPrograms);
  LoadProgram(GL_VERTEX_PROGRAM_ARB, bumpPrograms[0], kVertexProgram, sizeof kVertexProgram - 1,
              kLineVertexError, "Error in vertex program:\nLine: %d\nDescription: %s\n",
              "WARNING: Vertex program is above native limits!\n");
  LoadProgram(GL_FRAGMENT_PROGRAM_ARB, bumpPrograms[1], kFragmentProgram,
              sizeof kFragmentProgram - 1, kLineFragmentError,
              "Error in fragment program:\nLine: %d\nDescription: %s\n",
              "WARNING: Fragment program is above native limits!\n");
}

// Call only after Bump_Init has succeeded, which Bump_Active tells; otherwise the bind goes
// through a null pointer.
void Bump_Begin() {
  glEnable(GL_VERTEX_PROGRAM_ARB);
  pglBindProgramARB(GL_VERTEX_PROGRAM_ARB, bumpPrograms[0]);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  pglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, bumpPrograms[1]);
}

// Local parameters belong to the bound program object, so this must follow Bump_Begin. The values
// stay in the program until set again, and the vertex program uses only x, y and z of each.
void Bump_SetParameters(const float light[4], const float eye[4]) {
  pglProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, light);
  pglProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 1, eye);
}

// Returns drawing to the fixed-function pipeline. The programs stay bound and keep their
// parameters.
void Bump_End() {
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

// Does nothing when no program was made, and zeroing the names makes a second call harmless. The
// context must still be current for the delete.
void Bump_Shutdown() {
  if (!bumpPrograms[0] && !bumpPrograms[1]) return;
  if (pglDeleteProgramsARB) pglDeleteProgramsARB(2, bumpPrograms);
  bumpPrograms[0] = bumpPrograms[1] = 0;
}
