// The reference for ymdview's frame rate: a bare immediate-mode program that
// draws the same triangles with the same diffuse textures in an 800 x 600
// window of the same visual (double-buffered, 24-bit depth) from the same
// camera, as fast as the swap allows. The triangles are the model posed once
// at the first frame of its first sequence (ymdlib's mesh extraction); the
// viewer poses and skins every frame. It ends when the window is closed
// through WM_DELETE_WINDOW.
//   glx_model_reference <model.ymd>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "studio.h"
#include "support/temp_dir.h"
#include "viewer_window.h"
#include "ymdlib.h"
#include "ystdlib.h"
#include "program_args.h"

namespace {

// The model file is processed in memory and its meshes extracted before a window is opened; a
// failure of either ends the program with status 1. GL state and camera are then set once, each
// mesh is paired with its own diffuse texture, and the loop sends every triangle afresh each
// frame. A DrawnMesh only points at its mesh, so the mesh array has to outlive the list, while its
// texture needs the GL context. That fixes the order at the end: list, meshes, context, window,
// display.
struct DrawnMesh {
  const YMD_LoadedMesh* mesh;
  cStudioTexture texture;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      ParseProgramArguments(argc, argv, "glx_model_reference",
                            "usage: glx_model_reference MODEL.ymd\n"
                            "  draws the model with plain GLX, as the viewer's reference\n",
                            1, 1)
          .operands[0];
  // This buffer has to stay alive and in place, since the header and the sequence are later read
  // straight from it.
  ytest::Bytes file = ytest::ReadFileBytes(path);
  YMD_Initialize(nullptr, nullptr);
  // Model errors come back as return values, which the two checks below turn into an early exit.
  YMD_EnableExceptions(false);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  if (!YMD_Process(file.data(), (int)file.size())) return 1;
  float boundsMin[3], boundsMax[3];
  YMD_LoadedMesh* meshes = nullptr;
  int meshCount = 0;
  if (!YMD_LoadMeshes(file.data(), 0, 0, 0, 0, boundsMin, boundsMax, &meshes, &meshCount)) return 1;

  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  // GLX_RGBA and GLX_DOUBLEBUFFER are flags without a value, the sizes are minimums, and None ends
  // the list.
  int attributes[] = {
      GLX_RGBA,       GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DOUBLEBUFFER,
      GLX_DEPTH_SIZE, 24,           None};
  XVisualInfo* visual = glXChooseVisual(display, 0, attributes);
  Window root = RootWindow(display, 0);
  XSetWindowAttributes windowAttributes{};
  // The chosen visual may differ from the root window's, and X then refuses a window that has no
  // colormap of its own for that visual.
  windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  const int width = 800, height = 600;
  Window window = XCreateWindow(display, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                                visual->visual, CWColormap, &windowAttributes);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so an int
  // would not do here.
  long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Asks for a message when the window is closed. Without it a window manager may simply cut the
  // connection, and the loop would never end normally.
  XSetWMProtocols(display, window, &deleteAtom, 1);
  XMapWindow(display, window);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  glXMakeCurrent(display, window, context);

  // The viewer's state, projection and camera.
  glClearColor(70 / 255.0f, 70 / 255.0f, 70 / 255.0f, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.25f);
  glEnable(GL_CULL_FACE);
  // Culling front faces keeps the triangles that run clockwise on screen.
  glCullFace(GL_FRONT);
  glViewport(0, 0, width, height);
  float projection[16], view[16];
  const float fovHalfAngle = BuildProjection(width, height, projection);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  const YMD_Header* header = reinterpret_cast<const YMD_Header*>(file.data());
  const YMD_Sequence& sequence =
      *reinterpret_cast<const YMD_Sequence*>(file.data() + header->sequenceOffset);
  const float* lo = sequence.boundsMin;
  const float* hi = sequence.boundsMax;
  const float hz = (hi[2] - lo[2]) / 2;
  // The eye stands on the +x side, far enough back for half the box height to fit the half angle,
  // plus the box's depth in x. For a box of -10..10 in x and y and 0..72 in z, with a half angle
  // of 45 degrees, hz is 36 and the eye is at (56, 0, 63).
  const float eye[3] = {(lo[0] + hi[0]) / 2 + (hi[0] - lo[0]) + hz / tanf(fovHalfAngle),
                        (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2 + 0.75f * hz};
  // The factor turns radians into degrees. In the same example the pitch is atan2(27, 56), about
  // 25.7 degrees.
  const float pitch = atan2f(0.75f * hz, eye[0]) * 57.295776f;
  const float negatedEye[3] = {-eye[0], -eye[1], -eye[2]};
  Y_BuildViewMatrix(-0.0f, -pitch, -180.0f, negatedEye, view);
  glLoadMatrixf(view);

  std::vector<DrawnMesh> drawn(meshCount);
  // Keeps the trailing slash. For a path without one, find_last_of gives npos, adding 1 wraps to
  // 0, and the empty directory makes the texture names relative to the current one.
  const std::string directory = path.substr(0, path.find_last_of('/') + 1);
  for (int i = 0; i < meshCount; ++i) {
    drawn[i].mesh = &meshes[i];
    drawn[i].texture.AllocateMaps();
    drawn[i].texture.LoadFromFile(STUDIO_MAP_DIFFUSE,
                                  (directory + meshes[i].name + ".ytx").c_str());
  }

  for (bool running = true; running;) {
    // XPending lets the loop drain waiting events without blocking, so drawing never waits for
    // input.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // Once the close message is seen running stays false, whatever events follow it in the
      // queue. One last frame is still drawn.
      running &= !(event.type == ClientMessage &&
                   static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const DrawnMesh& d : drawn) {
      // A texture cannot be bound between glBegin and glEnd, so each mesh gets its own pair.
      d.texture.BindMap(STUDIO_MAP_DIFFUSE);
      glBegin(GL_TRIANGLES);
      for (int k = 0; k < d.mesh->indexCount; ++k) {
        const YMD_LoadedVertex& v = d.mesh->vertices[d.mesh->indices[k]];
        // The texture coordinate goes first because glVertex takes whichever one is current. A
        // vertex shared by several triangles is sent once per index.
        glTexCoord2f(v.s, v.t);
        glVertex3fv(v.position);
      }
      glEnd();
    }
    glXSwapBuffers(display, window);
  }
  // The textures go while the context is still current, and before the meshes the entries point at
  // are freed.
  drawn.clear();
  YMD_FreeMeshes(meshes, meshCount);
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XFree(visual);
  XCloseDisplay(display);
  return 0;
}
