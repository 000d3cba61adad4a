// Preloaded into the programs under test in sanitized builds. Mesa unloads
// its driver when the display closes, and LeakSanitizer, which reports at
// exit, can then no longer name the driver's frames, so the suppressions
// written for the driver stop matching. With dlclose a no-op every module
// stays mapped until the process ends; nothing else changes.
extern "C" __attribute__((visibility("default"))) int dlclose(void*) { return 0; }
