// Translation of the non-key X events into messages; needs no X server.

#include <gtest/gtest.h>

#include <vector>

#include "yw_internal.h"

// Found by argument lookup, so they live beside the message type.
namespace yWidgets {
// Feeds hand-built X events to TranslateEvent and compares the messages it writes with expected
// lists. The event helpers fill in only the fields a case needs, Translate collects the result in
// a vector, and the vector comparison relies on this field-by-field equality.
bool operator==(const ywMessage& l, const ywMessage& r) {
  return l.handle == r.handle && l.code == r.code && l.a == r.a && l.b == r.b;
}

std::ostream& operator<<(std::ostream& out, const ywMessage& m) {
  return out << "{" << m.handle << ", " << m.code << ", " << m.a << ", " << m.b << "}";
}

}  // namespace yWidgets

using namespace yWidgets;

namespace {

constexpr Window kWindow = 0x2a00007;
constexpr Atom kDeleteAtom = 301;

// The returned count says how many entries of out were filled. It must stay within
// kMaxEventMessages, since the vector is built from that many entries.
std::vector<ywMessage> Translate(XEvent event) {
  ywMessage out[kMaxEventMessages];
  int count = TranslateEvent(&event, kDeleteAtom, out);
  return std::vector<ywMessage>(out, out + count);
}

// XEvent is a union, so a window set through xany is also seen through xbutton, xmotion and the
// other members used here.
XEvent EventOfType(int type) {
  XEvent event{};
  event.type = type;
  event.xany.window = kWindow;
  return event;
}

XEvent Button(int type, unsigned button) {
  XEvent event = EventOfType(type);
  event.xbutton.button = button;
  event.xbutton.x = 17;
  event.xbutton.y = -3;  // a press can start outside the window while grabbed
  return event;
}

// With format 32 the data is read as longs. The message type is not set, so a close is recognised
// here by the first word alone.
XEvent CloseRequest(long firstWord) {
  XEvent event = EventOfType(ClientMessage);
  event.xclient.format = 32;
  event.xclient.data.l[0] = firstWord;
  return event;
}

const uint32_t kHandle = static_cast<uint32_t>(kWindow);

// Bit 1 is tested ahead of bit 0: 2 (binary 10) and 3 (11) give the right button, 5 (101) has only
// bit 0 of the two and gives the left, and 4 (100) has neither and gives nothing.
TEST(TranslateEvent, ButtonsGoByTheirBits) {
  struct Case {
    unsigned button;
    int32_t pressCode, releaseCode;  // 0: no message
  } cases[] = {
      {1, YWM_LBUTTONDOWN, YWM_LBUTTONUP},
      {2, YWM_RBUTTONDOWN, YWM_RBUTTONUP},  // middle acts as right
      {3, YWM_RBUTTONDOWN, YWM_RBUTTONUP},
      {4, 0, 0},                            // wheel up
      {5, YWM_LBUTTONDOWN, YWM_LBUTTONUP},  // wheel down
  };
  for (const Case& c : cases) {
    for (int type : {ButtonPress, ButtonRelease}) {
      int32_t code = type == ButtonPress ? c.pressCode : c.releaseCode;
      std::vector<ywMessage> expected;
      // A code of 0 leaves the list empty, so the comparison then demands that no message at all
      // is written.
      if (code) expected.push_back({kHandle, code, 17, -3});
      EXPECT_EQ(Translate(Button(type, c.button)), expected) << "button " << c.button;
    }
  }
}

TEST(TranslateEvent, PointerFocusExposeAndMapping) {
  XEvent motion = EventOfType(MotionNotify);
  motion.xmotion.x = 5, motion.xmotion.y = 6;
  XEvent enter = EventOfType(EnterNotify);
  enter.xcrossing.x = 7, enter.xcrossing.y = 8;
  XEvent leave = EventOfType(LeaveNotify);
  // Positions outside the window must come through signed and unclipped.
  leave.xcrossing.x = -1, leave.xcrossing.y = 900;
  XEvent expose = EventOfType(Expose);
  expose.xexpose.count = 3;  // later exposures pending: still painted

  struct Case {
    XEvent event;
    ywMessage message;
  } cases[] = {
      {motion, {kHandle, YWM_MOUSEMOVE, 5, 6}},
      {enter, {kHandle, YWM_MOUSEENTER, 7, 8}},
      {leave, {kHandle, YWM_MOUSELEAVE, -1, 900}},
      {EventOfType(FocusIn), {kHandle, YWM_FOCUSIN, 0, 0}},
      {EventOfType(FocusOut), {kHandle, YWM_FOCUSOUT, 0, 0}},
      {expose, {kHandle, YWM_PAINT, 0, 0}},
      {EventOfType(MapNotify), {kHandle, YWM_MAP, 0, 0}},
      {EventOfType(UnmapNotify), {kHandle, YWM_UNMAP, 0, 0}},
      {CloseRequest(kDeleteAtom), {kHandle, YWM_CLOSE, 0, 0}},
  };
  // Comparing with a one-element vector also catches an extra message, not just a wrong one.
  for (const Case& c : cases)
    EXPECT_EQ(Translate(c.event), std::vector<ywMessage>{c.message})
        << "event type " << c.event.type;
}

TEST(TranslateEvent, IgnoresOtherEventsAndOtherClientMessages) {
  // The close requests carry 302 and 0, neither equal to the delete atom 301; LASTEvent + 5 lies
  // beyond the core event types.
  for (XEvent event :
       {CloseRequest(kDeleteAtom + 1), CloseRequest(0), EventOfType(ConfigureNotify),
        EventOfType(DestroyNotify), EventOfType(PropertyNotify), EventOfType(LASTEvent + 5)})
    EXPECT_TRUE(Translate(event).empty()) << "event type " << event.type;
}

}  // namespace
