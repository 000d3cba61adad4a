// ymdview's process-wide objects, owned by its main routine.
#pragma once

class cViewerWindow;

// The one viewer window; null until it is fully constructed and after it
// has been deleted.
extern cViewerWindow* viewerWindow;
