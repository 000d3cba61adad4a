// Windows that record which of their operations ran, and the small helpers
// the X server tests share.
#pragma once

// gtest first: the X headers define None and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ywidgets.h"

namespace yWidgetsTest {

using Calls = std::vector<std::string>;

template <class Base>
class Recording : public Base {
 public:
  using Base::Base;
  Calls calls;

  void OnPaint() override { Record("Paint"), Base::OnPaint(); }
  void OnCreate() override { Record("Create"); }
  void OnDestroy() override { Record("Destroy"); }
  void OnMap() override { Record("Map"); }
  void OnUnmap() override { Record("Unmap"); }
  void OnLeftButtonDown(int x, int y) override { Record("LeftDown", x, y); }
  void OnRightButtonDown(int x, int y) override { Record("RightDown", x, y); }
  void OnLeftButtonUp(int x, int y) override { Record("LeftUp", x, y); }
  void OnRightButtonUp(int x, int y) override { Record("RightUp", x, y); }
  void OnKeyDown(int key) override { Record("KeyDown", key); }
  void OnKeyUp(int key) override { Record("KeyUp", key); }
  void OnChar(int ch) override { Record("Char", ch); }
  void OnNotify() override { Record("Notify"); }
  void OnMouseMove(int x, int y) override { Record("Move", x, y); }
  void OnFocusIn() override { Record("FocusIn"); }
  void OnFocusOut() override { Record("FocusOut"); }
  void OnMouseEnter(int x, int y) override { Record("Enter", x, y); }
  void OnMouseLeave(int x, int y) override { Record("Leave", x, y); }

  // Calls of one kind only, e.g. every "KeyDown ..." and "Char ...".
  Calls Only(std::initializer_list<const char*> names) const {
    Calls kept;
    for (const std::string& call : calls)
      for (const char* name : names)
        if (call == name || call.rfind(std::string(name) + " ", 0) == 0) kept.push_back(call);
    return kept;
  }
  bool Saw(const char* name) const { return !Only({name}).empty(); }

 protected:
  void Record(const char* name) { calls.push_back(name); }
  void Record(const char* name, int a) {
    calls.push_back(std::string(name) + " " + std::to_string(a));
  }
  void Record(const char* name, int a, int b) {
    calls.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
  }
};

using RecordingWindow = Recording<yWidgets::ywWindow>;

class RecordingGLWindow : public Recording<yWidgets::ywGLWindow> {
 public:
  using Recording::Recording;
  void OnInitGL() override { Record("InitGL"); }
  // The window's clear colour, with a red 8 x 8 square in the bottom-left
  // corner that only GL drawing can have put there.
  void OnDraw() override {
    Record(ready ? "Draw" : "Draw before ready");
    glClear(GL_COLOR_BUFFER_BIT);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
  }
  void OnResize(int width, int height) override { Record("Resize", width, height); }
  GLXContext Context() const { return context; }
};

// A 64 x 48 window at (10, 20), background (70, 70, 70).
constexpr yWidgets::ywRect kRect = {64, 48, 10, 20};

inline std::unique_ptr<RecordingWindow> MakeWindow(const char* title = "test",
                                                   yWidgets::ywWindow* parent = nullptr) {
  return std::make_unique<RecordingWindow>(title, parent, kRect, 70, 70, 70);
}

// Flushes, lets the server answer, and dispatches what arrived until `done`
// holds; false after two seconds.
bool PumpUntil(const std::function<bool()>& done);

// Creates and shows a window, then waits until the server has mapped it.
template <class Window>
void CreateAndShow(Window& window) {
  window.Create();
  window.Show();
  ASSERT_TRUE(PumpUntil([&] { return window.Saw("Map"); })) << "window never mapped";
}

// The next request serial: unchanged when no request was sent.
unsigned long NextRequestSerial();

}  // namespace yWidgetsTest
