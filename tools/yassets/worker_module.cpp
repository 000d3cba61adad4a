// The module's export, built into the module alone.
#include "worker_module.h"

#include <memory>

#include "asset_checker.h"
#include "baseline.h"

extern "C" __attribute__((visibility("default"))) void YassetsMakeAssetCheck(
    const WorkerSetup& setup, AssetCheck* check) {
  // Shared because std::function needs a copyable callable; copies of the check then use this one
  // checker.
  auto checker = std::make_shared<cAssetChecker>(*setup.settings, setup.contextMade);
  // Only the pointer is captured, so the baseline must outlive the check; the report root is
  // copied.
  const cBaseline* baseline = setup.baseline;
  const std::string reportRoot = setup.settings->reportRoot;
  *check = [checker, baseline, reportRoot](const FoundAsset& asset) {
    Json entry = checker->Check(asset);
    if (baseline) baseline->CompareModel(*checker, reportRoot, entry);
    return entry;
  };
}
