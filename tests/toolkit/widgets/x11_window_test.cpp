// Windows against a real X server: creation, properties, title, fonts,
// destruction and the registry.
// First: it brings gtest in before the X headers define None and Bool.
// clang-format off
#include "test_windows.h"
// clang-format on
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

using namespace yWidgets;
using namespace yWidgetsTest;

namespace {

Display* D() { return GetDisplay(); }

// One property of a window as bytes, or empty.
std::string Property(Window window, const char* name, Atom* type = nullptr) {
  Atom actualType;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string value;
  // The length 1024 counts 32-bit units, so at most 4096 bytes are read. A property that does not
  // exist leaves data null and the result empty.
  if (XGetWindowProperty(D(), window, XInternAtom(D(), name, False), 0, 1024, False,
                         AnyPropertyType, &actualType, &format, &items, &after, &data) == Success &&
      data) {
    // Xlib hands format-32 items over as longs.
    size_t itemSize = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    // The length is passed explicitly, so zero bytes inside the value are kept, as WM_CLASS needs.
    // A single format-32 item comes out as sizeof(long) bytes, not four.
    value.assign(reinterpret_cast<char*>(data), items * itemSize);
    XFree(data);
  }
  if (type) *type = actualType;
  return value;
}

// Reads WM_NAME. A missing name and an empty one both come back as an empty string.
std::string FetchedName(Window window) {
  char* name = nullptr;
  std::string value;
  if (XFetchName(D(), window, &name) && name) value = name;
  XFree(name);
  return value;
}

TEST(ywWindowX11, ConstructionAllocatesTheColourOnly) {
  // The serial advances as Xlib queues requests, even before they are flushed, so the difference
  // between two readings counts them.
  unsigned long before = NextRequestSerial();
  ywWindow window("colour", nullptr, kRect, 255, 0, 128);
  const XColor& color = window.GetColor()->xcolor;
  EXPECT_TRUE(window.GetColor()->allocated);
  // X colour channels have 16 bits, so an 8-bit value is scaled by 257: 255 becomes 65535 and 128
  // becomes 32896.
  EXPECT_EQ(color.red, 65535);
  EXPECT_EQ(color.green, 0);
  EXPECT_EQ(color.blue, 32896);
  EXPECT_EQ(window.GetHandle(), 0u);
  EXPECT_EQ(GetWindowList()->Count(), 0);
  EXPECT_EQ(NextRequestSerial(), before + 1) << "only the colour request";

  // Never created: none of these talks to the server.
  before = NextRequestSerial();
  window.Show();
  window.Hide();
  window.Destroy();
  // Without an X window the font is 0 for a valid index as well as for a negative one.
  EXPECT_EQ(window.GetFont(4), 0u);
  EXPECT_EQ(window.GetFont(-1), 0u);
  EXPECT_EQ(NextRequestSerial(), before);
}

TEST(ywWindowX11, CreateMakesAnUnmappedRegisteredWindowWithItsProperties) {
  auto window = MakeWindow("Viewer [caf\xc3\xa9]");
  window->Create();
  Window handle = window->GetHandle();
  ASSERT_NE(handle, 0u);
  // No Map in the list: creating a window does not show it.
  EXPECT_EQ(window->calls, (Calls{"Create", "Paint"}));
  EXPECT_EQ(GetWindowList()->Count(), 1);
  EXPECT_EQ(GetWindowList()->FindByHandle(handle), window.get());

  XWindowAttributes attributes;
  // Asks the server itself, so the check does not rest on what the toolkit remembers.
  XGetWindowAttributes(D(), handle, &attributes);
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  ywRect rect = window->GetRect();
  EXPECT_EQ(rect.width, 64);
  EXPECT_EQ(rect.height, 48);
  EXPECT_EQ(rect.x, 10);
  EXPECT_EQ(rect.y, 20);

  EXPECT_EQ(FetchedName(handle), "Viewer [caf\xc3\xa9]");
  // WM_NAME and _NET_WM_NAME hold the same bytes here, and the type marks the second one as UTF-8.
  Atom type;
  EXPECT_EQ(Property(handle, "_NET_WM_NAME", &type), "Viewer [caf\xc3\xa9]");
  EXPECT_EQ(type, XInternAtom(D(), "UTF8_STRING", False));
  char host[256] = "";
  // One byte less than the buffer, so the zero fill still ends the name if it gets cut.
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(Property(handle, "WM_CLIENT_MACHINE"), host);
  long pid = 0;
  std::string pidProperty = Property(handle, "_NET_WM_PID");
  // Must hold before the copy below, which reads sizeof pid bytes from the string.
  ASSERT_EQ(pidProperty.size(), sizeof pid);
  memcpy(&pid, pidProperty.data(), sizeof pid);
  EXPECT_EQ(pid, getpid());

  XSizeHints hints{};
  long supplied;
  ASSERT_TRUE(XGetWMNormalHints(D(), handle, &hints, &supplied));
  // Equal minimum and maximum sizes tell the window manager that the window has a fixed size.
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, 64);
  EXPECT_EQ(hints.max_width, 64);
  EXPECT_EQ(hints.min_height, 48);
  EXPECT_EQ(hints.max_height, 48);
  Atom* protocols = nullptr;
  int protocolCount = 0;
  ASSERT_TRUE(XGetWMProtocols(D(), handle, &protocols, &protocolCount));
  ASSERT_EQ(protocolCount, 1);
  // Listing this protocol makes a window manager ask for the close with a message instead of
  // cutting the connection.
  EXPECT_EQ(protocols[0], XInternAtom(D(), "WM_DELETE_WINDOW", False));
  XFree(protocols);

  // Creating again only makes sure it is registered.
  unsigned long before = NextRequestSerial();
  window->Create();
  EXPECT_EQ(NextRequestSerial(), before);
  EXPECT_EQ(window->GetHandle(), handle);
  EXPECT_EQ(GetWindowList()->Count(), 1);
}

TEST(ywWindowX11, TheProgramNameCanBeSet) {
  // The name applies to the whole program, so it is set back to the default with null once the
  // first window has been created.
  SetProgramName("ytxview");
  auto named = MakeWindow();
  named->Create();
  SetProgramName(nullptr);
  auto defaulted = MakeWindow();
  defaulted->Create();
  // WM_CLASS is two zero-terminated strings, the name and the same name with a capital first
  // letter. The lengths are given because the literals contain zeros: 2 * (7 + 1) = 16, and 2 *
  // (18 + 1) = 38 for the default.
  EXPECT_EQ(Property(named->GetHandle(), "WM_CLASS"), std::string("ytxview\0Ytxview\0", 16));
  EXPECT_EQ(Property(defaulted->GetHandle(), "WM_CLASS"),
            std::string("ywidgets_x11_tests\0Ywidgets_x11_tests\0", 38));
}

TEST(ywWindowX11, DestroyUnregistersOnceAndTheWindowCanBeCreatedAgain) {
  // A second registered window shows that Destroy removes the right entry and leaves the other one
  // findable.
  auto other = MakeWindow("other");
  other->Create();
  auto window = MakeWindow();
  CreateAndShow(*window);
  Window handle = window->GetHandle();
  ASSERT_EQ(GetWindowList()->Count(), 2);

  window->Destroy();
  EXPECT_EQ(window->GetHandle(), 0u);
  EXPECT_EQ(window->calls.back(), "Destroy");
  EXPECT_EQ(GetWindowList()->Count(), 1);
  EXPECT_EQ(GetWindowList()->FindByHandle(handle), nullptr);
  EXPECT_EQ(GetWindowList()->FindByHandle(other->GetHandle()), other.get());

  // A repeated Destroy must neither send a request nor take another entry out of the registry.
  unsigned long before = NextRequestSerial();
  window->Destroy();
  EXPECT_EQ(NextRequestSerial(), before);
  EXPECT_EQ(GetWindowList()->Count(), 1);

  // Operations that need a window are harmless once it is gone.
  window->SetTitle("after");
  window->Refresh();
  // With no X window to ask, the size given at construction is still reported.
  EXPECT_EQ(window->GetRect().width, kRect.width);

  // The object survives Destroy, so it can get a new X window and is registered again.
  window->Create();
  EXPECT_NE(window->GetHandle(), 0u);
  EXPECT_EQ(GetWindowList()->Count(), 2);
  other.reset();  // the destructor unregisters too
  EXPECT_EQ(GetWindowList()->Count(), 1);
}

TEST(ywWindowX11, TitlesAreCutTo255Characters) {
  // 254 + 2 + 44 = 300 bytes. The limit counts bytes, so a cut at 255 keeps the first byte of the
  // two-byte e-acute and drops the second.
  const std::string longTitle = std::string(254, 't') + "\xc3\xa9" + std::string(44, 'u');
  auto window = MakeWindow(longTitle.c_str());
  char buffer[300];
  window->GetTitle(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), longTitle.substr(0, 255));

  window->Create();
  EXPECT_EQ(FetchedName(window->GetHandle()), longTitle.substr(0, 255));
  // The UTF-8 name leaves out the half character at the cut.
  EXPECT_EQ(Property(window->GetHandle(), "_NET_WM_NAME"), longTitle.substr(0, 254));

  window->SetTitle(std::string(300, 's').c_str());
  window->GetTitle(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(255, 's'));
  // On a created window SetTitle also changes the name that the server holds.
  EXPECT_EQ(FetchedName(window->GetHandle()), std::string(255, 's'));

  window->SetTitle(nullptr);
  EXPECT_EQ(FetchedName(window->GetHandle()), "");

  window->SetTitle("abc");
  // The fill shows which bytes GetTitle writes. Size 1 leaves room for the terminator alone, size
  // 0 and a null buffer write nothing, and size 3 gives two characters and the terminator.
  memset(buffer, 'X', sizeof buffer);
  window->GetTitle(buffer, 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'X');
  window->GetTitle(buffer + 2, 0);
  window->GetTitle(nullptr, 10);
  EXPECT_EQ(buffer[2], 'X');
  window->GetTitle(buffer, 3);
  EXPECT_STREQ(buffer, "ab");
}

// Xlib's default handler ends the program on an error; returning from this one lets the test run
// on.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

TEST(ywWindowX11, FontsLoadOncePerSizeIndex) {
  // The server may have no koi8-r fonts; the error that follows is not what
  // is tested here.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  {
    // The inner block destroys the window while the lenient handler is still installed, so errors
    // from its cleanup are covered as well.
    auto window = MakeWindow();
    window->Create();
    Font font = window->GetFont(2);
    EXPECT_NE(font, 0u);
    unsigned long before = NextRequestSerial();
    // The second call returns the stored font, which the unchanged serial confirms.
    EXPECT_EQ(window->GetFont(2), font);
    EXPECT_EQ(NextRequestSerial(), before);
    EXPECT_NE(window->GetFont(3), font) << "indices 2 and 3 are loaded separately";
  }
  // Errors arrive some time after the request that caused them. The sync collects the outstanding
  // ones before the strict handler returns.
  XSync(D(), False);
  XSetErrorHandler(previous);
}

TEST(ywWindowX11, ChildWindowsLiveInTheirParent) {
  auto parent = MakeWindow("parent");
  parent->Create();
  // Declared after its parent, so it is destroyed first and the parent pointer stays valid for its
  // whole life.
  auto child = MakeWindow("child", parent.get());
  child->Create();
  EXPECT_EQ(child->GetParentHandle(), parent->GetHandle());
  EXPECT_EQ(parent->GetParentHandle(), 0u);

  Window root, treeParent, *children = nullptr;
  unsigned childCount;
  // The server's own window tree shows a real child; a top-level window would have the root as its
  // parent here.
  ASSERT_TRUE(XQueryTree(D(), child->GetHandle(), &root, &treeParent, &children, &childCount));
  XFree(children);
  EXPECT_EQ(treeParent, parent->GetHandle());
  Window transientFor = 0;
  // Besides being a child, the window also names its parent in the transient hint.
  ASSERT_TRUE(XGetTransientForHint(D(), child->GetHandle(), &transientFor));
  EXPECT_EQ(transientFor, parent->GetHandle());
}

TEST(ywWindowListX11, AddRemoveAndFind) {
  // A separate list, not the registry, and its entries only point to windows that the test owns.
  ywWindowList list;
  auto older = MakeWindow("older");
  auto newer = MakeWindow("newer");
  list.Add(nullptr);
  list.Add(older.get());
  list.Add(newer.get());
  // Adding a window again neither duplicates nor moves it: the count stays 2 and newer remains at
  // the head, where additions go.
  list.Add(older.get());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Head()->window, newer.get());
  EXPECT_EQ(list.Head()->next->window, older.get());
  EXPECT_EQ(list.Head()->next->prev, list.Head());
  EXPECT_EQ(list.Find(older.get()), list.Head()->next);

  // Neither is created: both have handle 0, the newest is found first.
  EXPECT_EQ(list.FindByHandle(0), newer.get());
  EXPECT_EQ(list.FindByHandle(12345), nullptr);

  auto absent = MakeWindow("absent");
  // Removing null or a window that is not in the list changes nothing.
  list.Remove(nullptr);
  list.Remove(absent.get());
  EXPECT_EQ(list.Count(), 2);
  // Taking out the head has to move Head to the next entry and clear that entry's prev link.
  list.Remove(newer.get());
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Head()->window, older.get());
  EXPECT_EQ(list.Head()->prev, nullptr);
  EXPECT_EQ(list.Find(newer.get()), nullptr);
  // Removing the last entry must leave Head null, not pointing at the removed node.
  list.Remove(older.get());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Head(), nullptr);
}

}  // namespace
