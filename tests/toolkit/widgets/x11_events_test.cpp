// Message delivery and the event pump against a real X server, with key and
// button input injected through XTest.
// First: it brings gtest in before the X headers define None and Bool.
// clang-format off
#include "test_windows.h"
// clang-format on
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

using namespace yWidgets;
using namespace yWidgetsTest;

namespace {

Display* D() { return GetDisplay(); }

// Reads the handle at the call, so the window must already be created; before that its handle is 0
// and the message would not name it.
ywMessage To(const ywWindow& window, int32_t code, int32_t a = 0, int32_t b = 0) {
  return ywMessage{static_cast<uint32_t>(const_cast<ywWindow&>(window).GetHandle()), code, a, b};
}

// Sends one message per code with a = 3 and b = -4. The negative value shows that the sign
// survives, and the differing numbers would expose swapped arguments; the key codes pass on a
// alone.
TEST(SendMessageX11, EachCodeCallsItsOperation) {
  auto window = MakeWindow();
  window->Create();
  struct Case {
    int32_t code;
    const char* call;
  } cases[] = {
      {2, "Paint"},         {3, "Map"},           {4, "Unmap"},       {5, "FocusIn"},
      {6, "FocusOut"},      {7, "LeftDown 3 -4"}, {8, "LeftUp 3 -4"}, {9, "RightDown 3 -4"},
      {10, "RightUp 3 -4"}, {11, "Enter 3 -4"},   {12, "Leave 3 -4"}, {13, "Move 3 -4"},
      {14, "KeyDown 3"},    {15, "KeyUp 3"},      {16, "Char 3"},
  };
  for (const Case& c : cases) {
    // Start empty so that the comparison of the whole list also catches an extra call, not just a
    // missing one.
    window->calls.clear();
    EXPECT_TRUE(SendMessage(GetWindowList(), To(*window, c.code, 3, -4)));
    EXPECT_EQ(window->calls, Calls{c.call}) << "code " << c.code;
  }

  window->calls.clear();
  // Codes on either side of the handled ones are refused: the result is false and no operation
  // runs.
  for (int32_t code : {0, 18, -1, 1000})
    EXPECT_FALSE(SendMessage(GetWindowList(), To(*window, code, 3, -4))) << code;
  // A known code does not help when no registered window has the handle.
  EXPECT_FALSE(SendMessage(GetWindowList(), ywMessage{0x7fffff, YWM_PAINT, 0, 0}));
  EXPECT_TRUE(window->calls.empty());

  // Closing comes last because it destroys the window the earlier messages were addressed to; the
  // handle drops to 0 and the registry empties.
  EXPECT_TRUE(SendMessage(GetWindowList(), To(*window, YWM_CLOSE)));
  EXPECT_EQ(window->GetHandle(), 0u);
  EXPECT_EQ(GetWindowList()->Count(), 0);
}

// A notify message carries two windows: the one it is addressed to, which must be registered, and
// the one in a, whose OnNotify runs.
TEST(SendMessageX11, NotifyGoesToTheWindowNamedInA) {
  auto sender = MakeWindow("sender");
  auto receiver = MakeWindow("receiver");
  sender->Create();
  receiver->Create();
  // Creation itself records calls, so both lists are emptied before the message is sent.
  sender->calls.clear();
  receiver->calls.clear();

  EXPECT_TRUE(SendMessage(GetWindowList(),
                          To(*sender, YWM_NOTIFY, static_cast<int32_t>(receiver->GetHandle()))));
  EXPECT_EQ(receiver->calls, Calls{"Notify"});
  EXPECT_TRUE(sender->calls.empty());

  // The result tells whether the addressed window was found, not whether a notification arrived:
  // an unknown handle in a still gives true. With the addressee unknown it is false, and the valid
  // receiver in a is not called, so its list still holds a single Notify.
  EXPECT_TRUE(SendMessage(GetWindowList(), To(*sender, YWM_NOTIFY, 0x7fffff)));
  EXPECT_FALSE(
      SendMessage(GetWindowList(),
                  ywMessage{0x7fffff, YWM_NOTIFY, static_cast<int32_t>(receiver->GetHandle()), 0}));
  EXPECT_EQ(receiver->calls, Calls{"Notify"});
}

// What a window manager sends when the user closes the window.
void SendClientMessage(Window window, Atom firstWord) {
  // An event sent with NoEventMask goes to the client that created the window, here this same
  // connection. The sync at the end waits for the server, so the event is already in the local
  // queue on return and a single PumpEvents call can find it.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(D(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(firstWord);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(D(), window, False, NoEventMask, &event);
  XSync(D(), False);
}

TEST(PumpEventsX11, TheCloseRequestEndsTheLoopOnTheNextPass) {
  auto window = MakeWindow();
  CreateAndShow(*window);
  Window handle = window->GetHandle();

  // Same message type as the close request but another first data word, so the pump has to look at
  // the word and not only at the type.
  SendClientMessage(handle, XInternAtom(D(), "WM_TAKE_FOCUS", False));
  EXPECT_TRUE(PumpEvents(GetWindowList()));
  EXPECT_EQ(window->GetHandle(), handle) << "another protocol message is ignored";

  SendClientMessage(handle, XInternAtom(D(), "WM_DELETE_WINDOW", False));
  EXPECT_TRUE(PumpEvents(GetWindowList())) << "the closing pass still reports a window";
  EXPECT_EQ(window->GetHandle(), 0u);
  // The record is still readable because closing destroys the X window, not the C++ object.
  EXPECT_EQ(window->calls.back(), "Destroy");
  EXPECT_FALSE(PumpEvents(GetWindowList()));
}

TEST(PumpEventsX11, AnEmptyRegistryLeavesEventsQueued) {
  // Made directly through Xlib, so the toolkit's registry does not know it and stays empty.
  Window plain = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 8, 8, 0, 0, 0);
  SendClientMessage(plain, 0);
  int queued = XPending(D());
  ASSERT_GT(queued, 0);
  EXPECT_FALSE(PumpEvents(GetWindowList()));
  // XQLength counts only events already read from the connection, so it compares with the earlier
  // XPending count without fetching more.
  EXPECT_EQ(XQLength(D()), queued);
  XDestroyWindow(D(), plain);
}

TEST(PumpEventsX11, EventsForForeignAndDestroyedWindowsAreDropped) {
  auto window = MakeWindow();
  window->Create();
  Window foreign = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 8, 8, 0, 0, 0);
  // The event is filled in by hand and dispatched directly, which tests the lookup by handle
  // without waiting for the server.
  XEvent expose{};
  expose.type = Expose;
  expose.xexpose.window = foreign;
  EXPECT_FALSE(DispatchEvent(GetWindowList(), &expose));

  // Saved first, since Destroy resets the handle to 0 and the stale value is what the event must
  // carry.
  Window old = window->GetHandle();
  window->Destroy();
  expose.xexpose.window = old;
  EXPECT_FALSE(DispatchEvent(GetWindowList(), &expose));
  XDestroyWindow(D(), foreign);
}

// Focus on a shown window, so injected keys reach it.
template <class Window>
void Focus(Window& window) {
  // X refuses input focus to a window that is not viewable, so it has to be mapped before
  // SetFocus.
  CreateAndShow(window);
  window.SetFocus();
  XSync(D(), False);
  ASSERT_TRUE(PumpUntil([&] { return window.Saw("FocusIn"); }));
}

// Gives the physical key only, without modifiers: XK_1 with Shift has to be injected as two keys.
// Zero means that the server's keymap lacks the keysym; the check reports it and the test goes on.
KeyCode Code(KeySym keysym) {
  KeyCode code = XKeysymToKeycode(D(), keysym);
  EXPECT_NE(code, 0) << "no key for keysym 0x" << std::hex << keysym;
  return code;
}

// Presses the keys in order and releases them in reverse, then lets every
// resulting event through the pump.
void Chord(const std::vector<KeySym>& keys) {
  // For Shift and a this gives Shift down, a down, a up, Shift up, so the modifier is held for the
  // whole stroke of the inner key.
  for (KeySym key : keys) XTestFakeKeyEvent(D(), Code(key), True, CurrentTime);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    XTestFakeKeyEvent(D(), Code(*key), False, CurrentTime);
  XSync(D(), False);
  PumpEvents(GetWindowList());
}

// Key codes and characters are checked separately. With Shift held, a stays key 97 while its
// character becomes 65, and c with Control gives character 3. Keypad Up is key 161 in both Num
// Lock states but adds character 56, the digit 8, only when the lock is on. The second Num Lock
// row switches it off again, since the server keeps that state beyond this window.
TEST(KeyEventsX11, InjectedKeysArriveAsKeyCodesAndCharacters) {
  auto window = MakeWindow();
  Focus(*window);
  // Rows run in order against one window: Num Lock state carries over, and
  // Left comes right after a key that typed text.
  struct Case {
    std::vector<KeySym> keys;
    Calls expected;
  } cases[] = {
      {{XK_Shift_L, XK_a}, {"KeyDown 138", "KeyDown 97", "Char 65", "KeyUp 97", "KeyUp 138"}},
      {{XK_Return}, {"KeyDown 13", "Char 13", "KeyUp 13"}},
      {{XK_x}, {"KeyDown 120", "Char 120", "KeyUp 120"}},
      {{XK_Left}, {"KeyDown 134", "KeyUp 134"}},
      {{XK_Control_L, XK_c}, {"KeyDown 137", "KeyDown 99", "Char 3", "KeyUp 99", "KeyUp 137"}},
      {{XK_Shift_L, XK_1}, {"KeyDown 138", "KeyDown 49", "Char 33", "KeyUp 49", "KeyUp 138"}},
      {{XK_F5}, {"KeyDown 149", "KeyUp 149"}},
      {{XK_Super_L}, {}},
      {{XK_KP_Up}, {"KeyDown 161", "KeyUp 161"}},
      {{XK_KP_Begin}, {"KeyDown 164", "KeyUp 164"}},
      {{XK_Num_Lock}, {}},
      {{XK_KP_Up}, {"KeyDown 161", "Char 56", "KeyUp 161"}},
      {{XK_KP_Begin}, {"KeyDown 53", "Char 53", "KeyUp 53"}},
      {{XK_KP_Add}, {"KeyDown 174", "Char 43", "KeyUp 174"}},
      {{XK_Num_Lock}, {}},
  };
  for (const Case& c : cases) {
    window->calls.clear();
    Chord(c.keys);
    // Other recorded calls, such as focus changes, are filtered out so that only the key sequence
    // has to match.
    EXPECT_EQ(window->Only({"KeyDown", "KeyUp", "Char"}), c.expected)
        << "keysym 0x" << std::hex << c.keys.back();
  }
}

// The Latin-1 byte for e-acute is 0xE9. As a key code it stays 233, but as a signed character it
// is 233 - 256 = -23.
TEST(KeyEventsX11, HighTextBytesArriveAsNegativeCharacters) {
  // Give a spare key the Latin-1 e-acute before anything caches the map.
  int low, high;
  XDisplayKeycodes(D(), &low, &high);
  int perCode;
  KeySym* map = XGetKeyboardMapping(D(), static_cast<KeyCode>(low), high - low + 1, &perCode);
  int spare = 0;
  // Searches from the highest code down for a key whose keysyms are all unset. The row of a code
  // starts at (code - low) * perCode. X key codes start at 8, so 0 can stand for none found.
  for (int code = high; code >= low && !spare; --code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i) empty = empty && map[(code - low) * perCode + i] == NoSymbol;
    if (empty) spare = code;
  }
  XFree(map);
  ASSERT_NE(spare, 0) << "no unused key code";
  // Two entries, without and with Shift, so the key gives the same keysym in either state.
  KeySym eacute[] = {XK_eacute, XK_eacute};
  XChangeKeyboardMapping(D(), spare, 2, eacute, 1);
  XSync(D(), False);

  auto window = MakeWindow();
  Focus(*window);
  window->calls.clear();
  XTestFakeKeyEvent(D(), static_cast<unsigned>(spare), True, CurrentTime);
  XTestFakeKeyEvent(D(), static_cast<unsigned>(spare), False, CurrentTime);
  // The release is injected last, so once it has been recorded the press and its character have
  // been handled too.
  ASSERT_TRUE(PumpUntil([&] { return window->Saw("KeyUp"); }));
  EXPECT_EQ(window->Only({"KeyDown", "KeyUp", "Char"}),
            (Calls{"KeyDown 233", "Char -23", "KeyUp 233"}));
}

// A handler that deletes its own window: the messages still to come from
// the same event find no window and are dropped.
class DeletesItselfOnKey : public RecordingWindow {
 public:
  // The flag belongs to the test, so it can still be read after the window is gone.
  DeletesItselfOnKey(bool* deleted)
      : RecordingWindow("self", nullptr, kRect, 1, 2, 3), deleted(deleted) {}
  void OnKeyDown(int) override {
    *deleted = true;
    // Has to be the last statement: the flag is reached through a member, which no longer exists
    // after this. It also means that the object must come from new.
    delete this;
  }
  // Return normally sends a character right after the key press, so this would run if the pump
  // kept using the old window pointer.
  void OnChar(int) override { ADD_FAILURE() << "character for a deleted window"; }

 private:
  bool* deleted;
};

TEST(KeyEventsX11, AHandlerMayDeleteItsWindow) {
  bool deleted = false;
  // A plain pointer, because the handler frees the window and a smart pointer would free it a
  // second time.
  auto* window = new DeletesItselfOnKey(&deleted);
  Focus(*window);
  XTestFakeKeyEvent(D(), Code(XK_Return), True, CurrentTime);
  XTestFakeKeyEvent(D(), Code(XK_Return), False, CurrentTime);
  XSync(D(), False);
  // The pass began with a window, so it still reports true; the next one finds the registry empty.
  EXPECT_TRUE(PumpEvents(GetWindowList()));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(PumpEvents(GetWindowList()));
}

// The expected rows depend on the two low bits of the button number: 2 (10) and 3 (11) count as
// right, 1 (01) and 5 (101) as left, and 4 (100) as neither.
TEST(ButtonEventsX11, ButtonsAreToldApartByTheirBits) {
  auto window = MakeWindow();
  CreateAndShow(*window);
  // Motion is given in screen coordinates. The window sits at (10, 20), so the pointer goes to
  // (15, 27) and the window sees (5, 7).
  XTestFakeMotionEvent(D(), 0, kRect.x + 5, kRect.y + 7, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return window->Saw("Enter"); }));
  EXPECT_EQ(window->Only({"Enter"}), Calls{"Enter 5 7"});

  struct Case {
    unsigned button;
    Calls expected;
  } cases[] = {
      {1, {"LeftDown 5 7", "LeftUp 5 7"}},   {2, {"RightDown 5 7", "RightUp 5 7"}},
      {3, {"RightDown 5 7", "RightUp 5 7"}}, {4, {}},
      {5, {"LeftDown 5 7", "LeftUp 5 7"}},
  };
  for (const Case& c : cases) {
    // The pointer does not move between rows, so each expected position stays 5 7.
    window->calls.clear();
    XTestFakeButtonEvent(D(), c.button, True, CurrentTime);
    XTestFakeButtonEvent(D(), c.button, False, CurrentTime);
    XSync(D(), False);
    PumpEvents(GetWindowList());
    EXPECT_EQ(window->Only({"LeftDown", "LeftUp", "RightDown", "RightUp"}), c.expected)
        << "button " << c.button;
  }

  window->calls.clear();
  XTestFakeMotionEvent(D(), 0, kRect.x + 20, kRect.y + 9, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return window->Saw("Move"); }));
  EXPECT_EQ(window->Only({"Move"}), Calls{"Move 20 9"});
  // Far outside the window, which spans 10 to 73 across and 20 to 67 down.
  XTestFakeMotionEvent(D(), 0, 500, 500, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return window->Saw("Leave"); }));
}

}  // namespace
