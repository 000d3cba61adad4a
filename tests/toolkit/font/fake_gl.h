// A stand-in for the few OpenGL 1.x calls the font and the viewers make, so
// drawing can be checked without a server or a context. Link fake_gl.cpp into
// a test program instead of libGL; every call is recorded in fakeGl.
#pragma once

#include <GL/gl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeQuad {
  int x[4], y[4];    // vertices in the order given
  float s[4], t[4];  // texture coordinates given with them
  float color[4];    // the current colour at its first vertex
};

// The quads of one glBegin(GL_QUADS) ... glEnd() with the state they saw.
struct FakeBatch {
  GLenum blendSrc, blendDst;
  bool blend, texturing;
  GLuint texture;
  float color[3];
  std::vector<FakeQuad> quads;
};

struct FakeTexture {
  GLint internalFormat;
  GLsizei width, height;
  GLenum format;
  std::vector<unsigned char> pixels;  // exactly what glTexImage2D read
  std::map<GLenum, GLint> parameters;
};

struct FakeGl {
  std::vector<std::string> calls;  // names, in order
  std::vector<FakeBatch> batches;
  std::map<GLuint, FakeTexture> textures;  // by name, once uploaded
  std::set<GLuint> liveNames;
  GLuint nextName = 1;
  GLuint bound = 0;
  GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
  std::set<GLenum> enabled;
  float color[4] = {1, 1, 1, 1};
  GLint unpackAlignment = 4;
  GLint maxTextureSize = 2048;
  // Raised by every glTexImage2D, to play a driver that refuses textures;
  // glGetError returns the raised error once.
  GLenum uploadError = GL_NO_ERROR;
  GLenum error = GL_NO_ERROR;
  bool inBatch = false;
  float s = 0, t = 0;
  std::vector<int> pendingX, pendingY;
  std::vector<float> pendingS, pendingT;
  float pendingColor[4] = {};
};

extern FakeGl fakeGl;

// Forgets every call and texture; maxTextureSize is kept.
void ResetFakeGl();
