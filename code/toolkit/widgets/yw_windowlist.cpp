// The registry of created windows.
#include "ywidgets.h"

namespace yWidgets {

// Keeps created windows in a doubly linked list that owns its entries but not the windows: Add
// pushes at the head, so both searches run from newest to oldest, and Remove finds an entry by
// window pointer, which still works after the handle is cleared.
ywWindowList::~ywWindowList() {
  while (head) {
    ywWindowEntry* next = head->next;
    delete head;
    head = next;
  }
}

void ywWindowList::Add(ywWindow* window) {
  if (!window || Find(window)) return;
  head = new ywWindowEntry{window, nullptr, head};
  if (head->next) head->next->prev = head;
  ++count;
}

void ywWindowList::Remove(ywWindow* window) {
  ywWindowEntry* entry = window ? Find(window) : nullptr;
  if (!entry) return;
  // An entry without a predecessor is the head, so head itself must move on.
  if (entry->prev)
    entry->prev->next = entry->next;
  else
    head = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  delete entry;
  --count;
}

ywWindowEntry* ywWindowList::Find(const ywWindow* window) const {
  for (ywWindowEntry* entry = head; entry; entry = entry->next)
    if (entry->window == window) return entry;
  return nullptr;
}

ywWindow* ywWindowList::FindByHandle(Window handle) const {
  for (ywWindowEntry* entry = head; entry; entry = entry->next)
    if (entry->window->GetHandle() == handle) return entry->window;
  return nullptr;
}

ywWindowList* GetWindowList() {
  static ywWindowList list;
  return &list;
}

}  // namespace yWidgets
