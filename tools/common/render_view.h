// Where a model render places its camera, named as the tools' --view option
// names it. Header-only: the yassets coordinator, which draws nothing, reads
// and records it too.
#pragma once

#include <cstring>

// As the viewer does (in front of the sequence's recorded box, a view that
// suits characters), or framing what is drawn.
enum class ViewKind { kViewer, kFit };

inline const char* ViewName(ViewKind view) { return view == ViewKind::kFit ? "fit" : "viewer"; }

// False for a name other than "viewer" and "fit".
inline bool ParseViewName(const char* name, ViewKind* view) {
  if (strcmp(name, "viewer") == 0) {
    *view = ViewKind::kViewer;
    return true;
  }
  if (strcmp(name, "fit") == 0) {
    *view = ViewKind::kFit;
    return true;
  }
  return false;
}
