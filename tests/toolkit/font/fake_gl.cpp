/*
 * Defines the OpenGL entry points as plain functions over the one global fakeGl, so they are
 * linked in place of the real ones. Setters change its current state, glBegin copies that state
 * into a new batch, and glVertex2s gathers vertices until four of them form a quad of the newest
 * batch. Misuse, such as a vertex outside glBegin and glEnd, is reported as a GoogleTest failure
 * in the running test and does not stop it.
 */
#include "fake_gl.h"

#include <gtest/gtest.h>

#include <cstring>

FakeGl fakeGl;

// Assigning a fresh object returns every other field to its default, uploadError included, so a
// test sets that one after the reset.
void ResetFakeGl() {
  GLint max = fakeGl.maxTextureSize;
  fakeGl = FakeGl();
  fakeGl.maxTextureSize = max;
}

namespace {

void Record(const char* name) { fakeGl.calls.push_back(name); }

int Components(GLenum format) {
  switch (format) {
    case GL_LUMINANCE:
    case GL_ALPHA:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    case GL_RGBA:
      return 4;
  }
  // Fails the test but still returns a count, so the upload can go on computing its size.
  ADD_FAILURE() << "unexpected pixel format " << format;
  return 4;
}

}  // namespace

void glGenTextures(GLsizei n, GLuint* names) {
  Record("glGenTextures");
  for (GLsizei i = 0; i < n; ++i) {
    // Names count up from 1 and are not reused after deletion until a reset, so a stale name
    // cannot pass for a new texture; 0 stays free to mean none.
    names[i] = fakeGl.nextName++;
    fakeGl.liveNames.insert(names[i]);
  }
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
  Record("glDeleteTextures");
  for (GLsizei i = 0; i < n; ++i) {
    // Erasing an unknown name does nothing, so 0 and repeated names are ignored, as in OpenGL.
    fakeGl.liveNames.erase(names[i]);
    fakeGl.textures.erase(names[i]);
  }
}

void glBindTexture(GLenum, GLuint name) {
  Record("glBindTexture");
  fakeGl.bound = name;
}

// Reads every byte OpenGL would read under the current unpack alignment, so
// a buffer that is too short shows up under AddressSanitizer.
void glTexImage2D(GLenum, GLint, GLint internalFormat, GLsizei width, GLsizei height, GLint,
                  GLenum format, GLenum type, const void* pixels) {
  Record("glTexImage2D");
  if (fakeGl.uploadError != GL_NO_ERROR) {
    // As in OpenGL, the first error stands until glGetError collects it. A refused upload leaves
    // the stored texture as it was.
    if (fakeGl.error == GL_NO_ERROR) fakeGl.error = fakeGl.uploadError;
    return;
  }
  EXPECT_EQ(type, (GLenum)GL_UNSIGNED_BYTE);
  size_t row = (size_t)width * Components(format);
  size_t a = (size_t)fakeGl.unpackAlignment;
  // Each row starts on a multiple of the alignment, but the last needs no padding after it. Three
  // RGB pixels by 2 rows at alignment 4 make a row of 9 and a stride of 12, so 12 + 9 = 21 bytes
  // are read.
  size_t stride = (row + a - 1) / a * a;
  size_t size = height > 0 ? stride * (height - 1) + row : 0;
  // Uploading again under the same name replaces the image and keeps the parameters already set.
  FakeTexture& texture = fakeGl.textures[fakeGl.bound];
  texture.internalFormat = internalFormat;
  texture.width = width;
  texture.height = height;
  texture.format = format;
  texture.pixels.resize(size);
  if (size) memcpy(texture.pixels.data(), pixels, size);
}

void glTexParameteri(GLenum, GLenum name, GLint value) {
  Record("glTexParameteri");
  // Creates the entry if needed, so parameters may be set before the image is uploaded.
  fakeGl.textures[fakeGl.bound].parameters[name] = value;
}

void glPixelStorei(GLenum name, GLint value) {
  Record("glPixelStorei");
  if (name == GL_UNPACK_ALIGNMENT) fakeGl.unpackAlignment = value;
}

void glGetIntegerv(GLenum name, GLint* value) {
  Record("glGetIntegerv");
  // Any other query leaves *value untouched, so the caller sees whatever it held before.
  if (name == GL_MAX_TEXTURE_SIZE) *value = fakeGl.maxTextureSize;
}

GLenum glGetError() {
  Record("glGetError");
  GLenum error = fakeGl.error;
  fakeGl.error = GL_NO_ERROR;
  return error;
}

void glEnable(GLenum cap) {
  Record("glEnable");
  fakeGl.enabled.insert(cap);
}

void glDisable(GLenum cap) {
  Record("glDisable");
  fakeGl.enabled.erase(cap);
}

void glBlendFunc(GLenum src, GLenum dst) {
  Record("glBlendFunc");
  fakeGl.blendSrc = src;
  fakeGl.blendDst = dst;
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
  Record("glColor3f");
  fakeGl.color[0] = r;
  fakeGl.color[1] = g;
  fakeGl.color[2] = b;
  // The three-component form makes the colour opaque, dropping an alpha set earlier.
  fakeGl.color[3] = 1;
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Record("glColor4f");
  fakeGl.color[0] = r;
  fakeGl.color[1] = g;
  fakeGl.color[2] = b;
  fakeGl.color[3] = a;
}

void glColor4fv(const GLfloat* rgba) {
  Record("glColor4fv");
  memcpy(fakeGl.color, rgba, sizeof fakeGl.color);
}

void glGetFloatv(GLenum name, GLfloat* value) {
  Record("glGetFloatv");
  // OpenGL forbids this query between glBegin and glEnd.
  EXPECT_FALSE(fakeGl.inBatch);
  if (name == GL_CURRENT_COLOR) memcpy(value, fakeGl.color, sizeof fakeGl.color);
}

void glBegin(GLenum mode) {
  Record("glBegin");
  EXPECT_EQ(mode, (GLenum)GL_QUADS);
  EXPECT_FALSE(fakeGl.inBatch);
  fakeGl.inBatch = true;
  // A snapshot: state changed after this point does not show in the batch. Its colour leaves out
  // alpha, which the quads carry.
  FakeBatch batch{fakeGl.blendSrc,
                  fakeGl.blendDst,
                  fakeGl.enabled.count(GL_BLEND) > 0,
                  fakeGl.enabled.count(GL_TEXTURE_2D) > 0,
                  fakeGl.bound,
                  {fakeGl.color[0], fakeGl.color[1], fakeGl.color[2]},
                  {}};
  fakeGl.batches.push_back(batch);
}

void glEnd() {
  Record("glEnd");
  EXPECT_TRUE(fakeGl.inBatch);
  EXPECT_TRUE(fakeGl.pendingX.empty()) << "a quad was left with fewer than 4 vertices";
  fakeGl.inBatch = false;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
  Record("glTexCoord2f");
  fakeGl.s = s;
  fakeGl.t = t;
}

// Goes through glTexCoord2f, so the call is recorded under that name.
void glTexCoord2fv(const GLfloat* st) { glTexCoord2f(st[0], st[1]); }

void glVertex2s(GLshort x, GLshort y) {
  Record("glVertex2s");
  EXPECT_TRUE(fakeGl.inBatch);
  fakeGl.pendingX.push_back(x);
  fakeGl.pendingY.push_back(y);
  fakeGl.pendingS.push_back(fakeGl.s);
  fakeGl.pendingT.push_back(fakeGl.t);
  // The quad takes the colour current at its first vertex; a change before the other three has no
  // effect on it.
  if (fakeGl.pendingX.size() == 1) memcpy(fakeGl.pendingColor, fakeGl.color, sizeof fakeGl.color);
  if (fakeGl.pendingX.size() < 4) return;
  FakeQuad quad;
  memcpy(quad.color, fakeGl.pendingColor, sizeof quad.color);
  for (int i = 0; i < 4; ++i) {
    quad.x[i] = fakeGl.pendingX[i];
    quad.y[i] = fakeGl.pendingY[i];
    quad.s[i] = fakeGl.pendingS[i];
    quad.t[i] = fakeGl.pendingT[i];
  }
  // Needs an earlier glBegin, as the quad joins the newest batch. The pending lists are then
  // emptied so that the next vertex starts a new quad.
  fakeGl.batches.back().quads.push_back(quad);
  fakeGl.pendingX.clear();
  fakeGl.pendingY.clear();
  fakeGl.pendingS.clear();
  fakeGl.pendingT.clear();
}
