// The checks a worker makes (the model's load, its textures, poses and
// render, a baseline's comparison) live in a module of their own, loaded
// only when a run has work for workers: a run served from the cache, and a
// merge, never map the OpenGL, X and image libraries those checks need.
#pragma once

#include <functional>

#include "asset_entry.h"
#include "asset_walk.h"
#include "check_settings.h"

class cBaseline;

// An asset's entry (without its time), its images written: the whole check,
// with the comparison with the baseline when there is one.
using AssetCheck = std::function<Json(const FoundAsset&)>;

struct WorkerSetup {
  const CheckSettings* settings;
  const cBaseline* baseline;  // null: none
  // Runs once the worker's offscreen context has been made (see
  // cAssetChecker).
  std::function<void()> contextMade;
};

// The module's one export: makes a worker's check into `check`.
using MakeAssetCheckFunction = void (*)(const WorkerSetup& setup, AssetCheck* check);
#define YASSETS_MAKE_ASSET_CHECK "YassetsMakeAssetCheck"

// Loads the module (once per process) and returns its export. Throws
// ToolError naming what is missing.
MakeAssetCheckFunction LoadWorkerModule();
