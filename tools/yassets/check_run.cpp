#include "check_run.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "asset_cache.h"
#include "asset_walk.h"
#include "baseline.h"
#include "check_settings.h"
#include "content_hash.h"
#include "file_places.h"
#include "huge_heap.h"
#include "output_files.h"
#include "progress_line.h"
#include "report_dir.h"
#include "report_files.h"
#include "report_page.h"
#include "report_queue.h"
#include "result_spill.h"
#include "stat_ahead.h"
#include "tool_error.h"
#include "worker_module.h"
#include "worker_pool.h"

namespace {

// A worker checks one asset after another, each of about the same size.
// Freed memory is kept for the next asset instead of going back to the
// system and faulting in again (glibc trims and maps anew past 128 KiB);
// its heap is on huge pages, as its first model (the GL driver's and the
// shader compiler's allocations) is mostly page faults otherwise, more so
// when every worker starts at once; and llvmpipe draws the small
// thumbnails on the worker's own thread: its helper threads cost more than
// they save there, and -j already fills the cores. A user's own
// LP_NUM_THREADS is kept.
constexpr size_t kWorkerHeap = 32 << 20;

void TuneWorkerProcess() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most glibc takes
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ReserveHeapOnHugePages(kWorkerHeap);
#endif
  setenv("LP_NUM_THREADS", "0", 0);
}

constexpr int kExitInterrupted = 130;
// Threads that stat and hash the tree ahead of the run: hashing is bound by
// memory and storage beyond that.
constexpr long kMostAheadThreads = 8;
// Cache entries no run has used for this long are removed.
constexpr int kCacheDays = 14;

volatile sig_atomic_t gStop = 0;
void OnStopSignal(int) { gStop = 1; }

// Ctrl-C, SIGTERM and SIGHUP end the run between steps, so that every
// temporary is removed and the previous report stays.
class cStopSignals {
 public:
  cStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~cStopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }

 private:
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3];
};
constexpr int cStopSignals::kSignals[3];

struct Interrupted {};

// A failed write said as the user's place it is in (see NameRunPlace).
[[noreturn]] void ThrowPlaced(const ToolError& error) {
  throw ToolError(PlacedMessage(error.what()));
}

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A share decided by the path alone, so every shard agrees without talking.
bool InShard(const std::string& path, int index, int count) {
  if (count <= 1) return true;
  const uint64_t value =
      strtoull(HashBytes(path.data(), path.size()).substr(0, 15).c_str(), nullptr, 16);
  return int(value % uint64_t(count)) == index;
}

std::string TemporaryParent() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::string FindingLines(const Json& entry) {
  std::string lines;
  for (const Json& finding : entry["findings"])
    lines += entry["path"].get<std::string>() + ": " + finding["level"].get<std::string>() + " " +
             finding["code"].get<std::string>() + ": " + finding["message"].get<std::string>() +
             "\n";
  return lines;
}

std::string UnfinishedMessage(const TaskOutcome& outcome, double timeout) {
  char text[160];
  if (outcome.kind == TaskOutcome::Kind::kTimedOut)
    snprintf(text, sizeof text, "the check took more than %g s and was ended", timeout);
  else if (outcome.signal)
    snprintf(text, sizeof text, "the check crashed twice, the second time with signal %d (%s)",
             outcome.signal, strsignal(outcome.signal));
  else
    snprintf(text, sizeof text, "the check crashed twice, the second time exiting with status %d",
             outcome.exitStatus);
  return text;
}

int ExitStatus(const ReportCounts& counts, bool strict) {
  if (counts.errors > 0 || (strict && counts.warnings > 0)) return kExitFindings;
  return kExitOk;
}

void PrintTotals(const ReportCounts& counts, double seconds) {
  printf("%" PRId64 " assets: %" PRId64 " errors, %" PRId64 " warnings (%.1f s)\n", counts.assets,
         counts.errors, counts.warnings, seconds);
  fflush(stdout);
}

// The check's working files: one result per asset, the shared texture
// results, and the thumbnails when no report keeps them.
struct RunPlaces {
  std::string results, store, reportRoot;
};

int CheckTree(const CheckOptions& options, const char* version, OutputFiles& outputs,
              cReportDirectory* report, cBaseline* baseline) {
  const double start = Now();
  cWorkDirectory work(report ? report->path() : TemporaryParent());
  if (!report) NameRunPlace(work.path(), "working files in " + TemporaryParent() + " (TMPDIR)");
  RunPlaces places{work.path() + "/results", work.path() + "/store",
                   report ? report->path() : work.path()};
  const std::string journals = work.path() + "/journals";
  mkdir(places.results.c_str(), 0700);
  mkdir(places.store.c_str(), 0700);
  if (!report) mkdir((places.reportRoot + "/thumbs").c_str(), 0700);
  if (baseline) baseline->MakeFolders(places.reportRoot);

  std::vector<FoundAsset> assets;
  for (FoundAsset& asset : WalkRoots(options.roots))
    if (InShard(asset.path, options.shardIndex, options.shardCount))
      assets.push_back(std::move(asset));

  CheckSettings settings;
  settings.width = options.width;
  settings.height = options.height;
  settings.render = options.render;
  settings.previews = options.previews;
  settings.strict = options.strict;
  settings.view = options.view;
  settings.reportRoot = places.reportRoot;
  settings.storeDir = places.store;
  settings.version = version;
  if (options.useCache) {
    MakeDirectories(options.cacheDir);
    if (access(options.cacheDir.c_str(), W_OK) == 0)
      settings.cacheDir = options.cacheDir;
    else
      fprintf(stderr, "yassets: %s: cannot be written; running without a cache\n",
              options.cacheDir.c_str());
  }
  // A thumbnail nothing keeps (a CI gate's run) would be encoded only to
  // be removed with the work directory.
  settings.keepImages = report || !settings.cacheDir.empty() || baseline;

  ReportHeader header;
  header.version = version;
  header.width = options.width;
  header.height = options.height;
  header.render = options.render;
  header.strict = options.strict;
  header.previews = options.previews;
  header.view = ViewName(options.view);
  header.sequences = options.sequences;
  if (options.shardCount > 1)
    header.shard = std::to_string(options.shardIndex) + "/" + std::to_string(options.shardCount);
  for (const std::string& root : options.roots)
    header.roots.push_back(PathText(NormalizePath(root)));
  if (!settings.cacheDir.empty()) settings.cacheWriteFailed = NewSharedWord();
  cResultCache cache(settings.cacheDir, CacheOptionsKey(settings), settings.cacheWriteFailed);
  cHashIndex hashes;
  cEntryPack pack;
  cEntryJournal journal;
  std::string hashIndexPath, textureRoot;
  if (cache.enabled()) {
    // Per user too: the hash index also says which files this user opened.
    std::string runKey = header.shard + "\nuser " + std::to_string(geteuid());
    for (const std::string& root : header.roots) runKey += "\n" + root;
    hashIndexPath = cache.HashIndexPath(runKey);
    hashes.Load(hashIndexPath);
    textureRoot = ViewerTextureRoot();
    mkdir(journals.c_str(), 0700);
    settings.journalDir = journals;
    pack.Open(hashIndexPath + ".pack");
    journal.Open(journals + "/coordinator");
    cache.UsePack(&pack, &journal);
  }

  // Loaded before the first worker is made, so that every worker has it.
  MakeAssetCheckFunction makeCheck = nullptr;
  WorkerFactory factory = [&](const std::function<void()>& restartClock) -> TaskRunner {
    TuneWorkerProcess();
    AssetCheck check;
    try {
      makeCheck(WorkerSetup{&settings, baseline, restartClock}, &check);
    } catch (const ToolError& error) {
      ThrowPlaced(error);
    }
    auto results = std::make_shared<cResultWriter>(places.results);
    return [check, results, &assets](size_t index) {
      try {
        const double began = Now();
        Json entry = check(assets[index]);
        entry["seconds"] = Now() - began;
        const SpilledResult where = results->Append(ResultText(entry));
        return TaskResult{where.offset, where.size};
      } catch (const ToolError& error) {
        ThrowPlaced(error);
      }
    };
  };

  cReportStreams streams(work.path(), options.strict, !options.junitFile.empty());
  // Finding lines are printed above the bar.
  ProgressLine progress("assets", int64_t(assets.size()), 0.5, options.progress);
  std::vector<bool> done(assets.size(), false);
  std::vector<bool> repairing(assets.size(), false);  // see below
  // Where each result waits for its turn; this process's own (an unfinished
  // check's, a hit's ahead of its turn) in a file of its own too.
  std::vector<SpilledResult> spilled(assets.size());
  cResultWriter ownResults(places.results);
  cResultReader results(places.results);
  size_t cursor = 0;
  auto emit = [&](const std::string& brief, const std::string& entryText) {
    const Json entry = Json::parse(brief);
    streams.Add(entry, entryText);
    if (baseline) baseline->Note(entry);
    const std::string lines = FindingLines(entry);
    if (!lines.empty()) progress.Print(lines);
    ++cursor;
  };
  // Entries leave in path order, whatever order the workers finish in.
  auto drain = [&]() {
    while (cursor < assets.size() && done[cursor]) {
      const std::string text = results.Read(spilled[cursor]);
      const size_t split = text.find('\n');
      if (split == std::string::npos)
        ToolFail("the result of %s is damaged", assets[cursor].path.c_str());
      emit(text.substr(0, split), text.substr(split + 1));
    }
  };
  auto onDone = [&](size_t index, const TaskOutcome& outcome) {
    if (repairing[index]) return;
    if (outcome.kind != TaskOutcome::Kind::kDone) {
      const char* code =
          outcome.kind == TaskOutcome::Kind::kTimedOut ? "asset.timed-out" : "asset.crashed";
      Json entry =
          UnfinishedEntry(assets[index], code, UnfinishedMessage(outcome, options.timeout));
      entry["seconds"] = outcome.seconds;
      spilled[index] = ownResults.Append(ResultText(entry));
    } else {
      spilled[index] = {outcome.worker, outcome.result.offset, outcome.result.size};
    }
    done[index] = true;
    progress.Step();
    drain();
  };

  // What needs no worker is settled here first (a model compared with a
  // baseline is drawn again by a worker), in path order, so that an
  // unchanged tree streams straight to the report and starts no worker (nor
  // any OpenGL context).
  // The report's side of each hit (its images, its entry streamed) is done
  // on a thread of its own while the next hits are read.
  std::vector<size_t> order;
  // Kept to the end: its workers end while the report is written, and are
  // reaped after.
  std::unique_ptr<cWorkerPool> pool;
  // The workers' shared texture records, removed (hundreds of files) while
  // the report is written.
  std::future<void> storeRemoved;
  std::unique_ptr<cStatAhead> statAhead;
  if (cache.enabled()) {
    // A model compared with a baseline is drawn again: its hash is not
    // asked for.
    auto wanted = [&hashes, baseline](const FoundAsset& asset, const struct stat& info) {
      return !(baseline && asset.kind == AssetKind::kModel) && !hashes.Knows(info);
    };
    // One core is the run's own.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    statAhead.reset(new cStatAhead(
        assets, wanted, int(std::min<long>(std::max<long>(cores - 1, 1), kMostAheadThreads))));
    hashes.UseStatAhead(statAhead.get());
  }
  cReportQueue queue;
  // A report compared with a baseline has images of its own.
  if (report && report->replaces() && !baseline) queue.AdoptFrom(report->target(), report->path());
  cache.UsePlacer(&queue);
  for (size_t index = 0; index < assets.size(); ++index) {
    if (gStop) throw Interrupted();
    const double began = Now();
    std::string brief, entryText;
    cResultCache::Hit hit;
    double seconds = -1;  // a directory's entry keeps its own
    if (assets[index].kind == AssetKind::kDirectory) {
      Json entry = UnreadableDirectoryEntry(assets[index]);
      const std::string text = ResultText(entry);
      brief = text.substr(0, text.find('\n'));
      entryText = text.substr(brief.size() + 1);
    } else if ((!baseline || assets[index].kind != AssetKind::kModel) &&
               cache.Resolve(assets[index], hashes, textureRoot, places.reportRoot, &hit, index)) {
      brief = std::move(hit.brief);
      entryText = std::move(hit.entry);
      seconds = Now() - began;
    } else {
      // A miss is drawn (unless it cannot be read): its images are new, and
      // the previous report's are not taken whole.
      if (queue.adopting() && access(assets[index].path.c_str(), R_OK) == 0) queue.StopAdopting();
      order.push_back(index);
      continue;
    }
    queue.Post(
        [&, index, seconds, brief = std::move(brief), entryText = std::move(entryText)]() mutable {
          if (seconds >= 0) {
            SetSeconds(brief, seconds);
            SetSeconds(entryText, seconds);
          }
          if (index == cursor)
            emit(brief, entryText);
          else
            spilled[index] = ownResults.Append(brief + "\n" + entryText);
          done[index] = true;
          progress.Step();
        });
  }
  // A hit whose image could not be placed (gone from the cache) is checked
  // again for its images alone: its entry stands. A miss makes its own.
  const std::vector<size_t> unplaced = queue.Finish();
  // Its thread ends before any worker is made.
  hashes.UseStatAhead(nullptr);
  statAhead.reset();
  cache.UsePlacer(nullptr);
  for (size_t index : unplaced)
    if (done[index]) {
      repairing[index] = true;
      order.push_back(index);
    }
  // Textures first, so that models find them already checked.
  std::stable_partition(order.begin(), order.end(),
                        [&](size_t i) { return assets[i].kind == AssetKind::kTexture; });

  if (!order.empty()) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    int jobs = options.jobs > 0 ? options.jobs : int(cores > 0 ? cores : 1);
    jobs = std::max(1, std::min<int>(jobs, int(std::max<size_t>(order.size(), 1))));
    makeCheck = LoadWorkerModule();
    pool.reset(new cWorkerPool(jobs, options.timeout, factory));
    if (!pool->Run(
            order, onDone, [&] { progress.Tick(); }, &gStop))
      throw Interrupted();
    // A worker ended while it wrote an image leaves its beginning behind.
    for (const char* folder : {"thumbs", "frames", "baseline", "diffs"})
      RemoveTemporariesOf(places.reportRoot + "/" + folder, pool->LostWorkers());
    // Done in place when no thread can be had.
    storeRemoved = std::async(std::launch::async | std::launch::deferred,
                              [&places] { RemoveTree(places.store); });
  }
  progress.Clear();
  if (gStop) throw Interrupted();

  const double seconds = Now() - start;
  if (baseline && !options.baselineDir.empty()) header.baseline = baseline->Section();

  const std::string reportPath = places.reportRoot + "/report.json";
  streams.WriteReport(header, seconds, reportPath);
  size_t output = 0;
  if (!options.jsonFile.empty()) {
    // The output's temporary is already private to this run (it may be an
    // unnamed file): written straight into it.
    if (!CopyFileInto(reportPath, outputs.Temporary(output)))
      ToolFail("%s: cannot be written", options.jsonFile.c_str());
    ++output;
  }
  if (!options.junitFile.empty()) streams.WriteJunit(seconds, outputs.Temporary(output));
  if (report) WriteReportPage(reportPath, report->path() + "/index.html");
  if (cache.enabled()) {
    MakeDirectories(options.cacheDir + "/hashes");
    std::string failure = hashes.Save(hashIndexPath);
    journal.Flush();
    std::vector<std::string> journalFiles;
    for (const std::string& name : DirectoryNames(journals))
      journalFiles.push_back(journals + "/" + name);
    const std::string packFailure = cache.SavePack(hashIndexPath + ".pack", journalFiles);
    if (failure.empty()) failure = packFailure;
    // A cache that cannot be written (a full disk) costs the next run time,
    // never this run its report: said once.
    if (!failure.empty() || *settings.cacheWriteFailed) {
      const size_t cause = failure.rfind(": ");
      fprintf(stderr, "yassets: warning: the cache %s cannot be written%s; this run's results are not all kept\n",
              options.cacheDir.c_str(),
              cause == std::string::npos ? "" : failure.substr(cause).c_str());
    }
  }
  if (storeRemoved.valid()) storeRemoved.get();
  work.Remove();
  if (cache.enabled()) cache.Prune(kCacheDays);
  if (gStop) throw Interrupted();
  // What changed is listed before a baseline is replaced, never after.
  if (!header.baseline.is_null()) progress.Print(baseline->Lines());
  outputs.Commit();
  if (report && !report->CommitTakingPreviousThumbs(queue.adopted(), queue.previousNames())) {
    queue.PlaceAdopted();
    report->Commit();
  }
  if (options.updateBaseline) printf("updated the baseline %s\n", options.baselineDir.c_str());
  pool.reset();
  PrintTotals(streams.counts(), seconds);
  // Everything is written and in place: the process ends here instead of
  // freeing, piece by piece, the indexes the run built over the whole tree
  // and closing the folders it keeps open (milliseconds, a tenth of a
  // rerun from the cache). Static objects are still destroyed.
  fflush(stderr);
  std::exit(ExitStatus(streams.counts(), options.strict));
}

}  // namespace

int RunCheck(const CheckOptions& options, const char* version) {
  // Every output name is checked before any work.
  std::vector<std::string> names;
  if (!options.jsonFile.empty()) names.push_back(options.jsonFile);
  if (!options.junitFile.empty()) names.push_back(options.junitFile);
  OutputFiles outputs;
  outputs.Prepare(names, {});
  cStopSignals signals;
  gStop = 0;
  try {
    // A bad baseline stops the run before anything is done.
    std::unique_ptr<cBaseline> baseline;
    if (!options.baselineDir.empty() || options.sequences) {
      BaselineSettings settings;
      settings.dir = options.baselineDir;
      settings.width = options.width;
      settings.height = options.height;
      settings.sequences = options.sequences;
      settings.view = options.view;
      settings.strict = options.strict;
      settings.tolerance = options.tolerance;
      settings.maxDiffRatio = options.maxDiffRatio;
      // As the entries' paths are written.
      for (const std::string& root : options.roots)
        settings.roots.push_back(PathText(NormalizePath(root)));
      baseline.reset(new cBaseline(settings, options.updateBaseline));
    }
    // --update-baseline: this run's report replaces the baseline whole.
    const std::string reportDir = options.updateBaseline ? options.baselineDir : options.reportDir;
    std::unique_ptr<cReportDirectory> report;
    if (!reportDir.empty()) {
      const std::string shownAs =
          (options.updateBaseline ? "--baseline " : "--report ") + reportDir;
      RefuseOverlap(shownAs, reportDir, options.roots, "root",
                    "a report is written outside the roots");
      report.reset(new cReportDirectory(reportDir, shownAs, NewRunId()));
    }
    return CheckTree(options, version, outputs, report.get(), baseline.get());
  } catch (const Interrupted&) {
    fprintf(stderr, "\nyassets: interrupted; nothing written\n");
    return kExitInterrupted;
  } catch (const UsageError&) {
    throw;
  } catch (const ToolError& error) {
    ThrowPlaced(error);
  }
}

namespace {

// The images of a part's `folder` (thumbs, or frames with --sequences).
void CopyImages(const std::string& part, const std::string& report, const std::string& folder) {
  DIR* stream = opendir((part + "/" + folder).c_str());
  if (!stream) return;
  mkdir((report + "/" + folder).c_str(), 0755);
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string target = report + "/" + folder + "/" + name;
    if (access(target.c_str(), F_OK) == 0) continue;
    if (!CopyFileAtomically(part + "/" + folder + "/" + name, target))
      ToolFail("%s: cannot be copied", (part + "/" + folder + "/" + name).c_str());
  }
  closedir(stream);
}

int MergeParts(const MergeOptions& options) {
  cReportDirectory report(options.output, options.output, NewRunId());
  cWorkDirectory work(report.path());
  ReportHeader header;
  std::vector<Json> entries;
  double seconds = 0;
  bool first = true;
  std::vector<bool> shards;  // the shares seen, when the parts are shards
  std::vector<std::string> incomplete;
  for (const std::string& part : options.parts) {
    if (gStop) throw Interrupted();
    // A share whose task failed left no report, or one that does not read:
    // it is named, and the others still make a report.
    std::string text;
    Json document;
    if (ReadTextFile(part + "/report.json", &text)) document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || document.value("schema", 0) != 1 ||
        !document.contains("options") || !document.contains("assets")) {
      fprintf(stderr, "yassets: %s: holds no complete report (its share did not finish)\n",
              part.c_str());
      incomplete.push_back(part);
      continue;
    }
    const Json& partOptions = document["options"];
    int index = 0, count = 1;
    if (partOptions.contains("shard") &&
        sscanf(partOptions["shard"].get<std::string>().c_str(), "%d/%d", &index, &count) == 2 &&
        count > 0 && index >= 0 && index < count) {
      if (shards.empty()) shards.assign(size_t(count), false);
      if (shards.size() != size_t(count))
        ToolFail("%s: a share of %d, not of %zu like the others", part.c_str(), count,
                 shards.size());
      shards[size_t(index)] = true;
    }
    if (first) {
      header.version = document["tool"]["version"];
      const std::string size = partOptions["size"];
      sscanf(size.c_str(), "%dx%d", &header.width, &header.height);
      header.render = partOptions["render"];
      header.strict = partOptions["strict"];
      header.previews = partOptions.value("previews", false);
      header.view = partOptions.value("view", "");
      header.sequences = partOptions.value("sequences", false);
      header.roots = document["roots"].get<std::vector<std::string>>();
      first = false;
    } else if (document["tool"]["version"] != header.version) {
      ToolFail("%s: made by yassets %s, the first part by %s", part.c_str(),
               document["tool"]["version"].get<std::string>().c_str(), header.version.c_str());
    } else if (document["roots"].get<std::vector<std::string>>() != header.roots ||
               partOptions["size"] !=
                   std::to_string(header.width) + "x" + std::to_string(header.height) ||
               partOptions["render"] != header.render || partOptions["strict"] != header.strict ||
               partOptions.value("previews", false) != header.previews ||
               partOptions.value("view", "") != header.view ||
               partOptions.value("sequences", false) != header.sequences) {
      ToolFail("%s: checked other roots or with other options than the first part", part.c_str());
    }
    seconds = std::max(seconds, document["summary"]["seconds"].get<double>());
    for (const Json& entry : document["assets"]) entries.push_back(entry);
    CopyImages(part, report.path(), "thumbs");
    if (header.sequences) CopyImages(part, report.path(), "frames");
  }
  if (first) ToolFail("no part holds a complete report");
  // A missing share would leave its assets out without a word: the report
  // names it, and the run fails.
  for (size_t k = 0; k < shards.size(); ++k)
    if (!shards[k])
      header.missingShards.push_back(std::to_string(k) + "/" + std::to_string(shards.size()));
  if (shards.empty() && !incomplete.empty())
    ToolFail("%s: holds no report, and the other parts are not shares", incomplete[0].c_str());
  // In the order of the names on disk, as one run's report.
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return PathFromText(a["path"]) < PathFromText(b["path"]);
  });
  cReportStreams streams(work.path(), header.strict, false);
  for (size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || entries[i]["path"] != entries[i - 1]["path"])
      streams.Add(entries[i], DumpJson(entries[i]));
  const std::string reportPath = report.path() + "/report.json";
  streams.WriteReport(header, seconds, reportPath);
  WriteReportPage(reportPath, report.path() + "/index.html");
  work.Remove();
  if (gStop) throw Interrupted();
  report.Commit();
  PrintTotals(streams.counts(), seconds);
  if (!header.missingShards.empty()) {
    std::string list;
    for (const std::string& shard : header.missingShards)
      list += (list.empty() ? "" : ", ") + shard;
    printf("shares missing: %s (their assets are not in the report)\n", list.c_str());
    fflush(stdout);
    return kExitFindings;
  }
  return ExitStatus(streams.counts(), header.strict);
}

}  // namespace

int RunMerge(const MergeOptions& options) {
  RefuseOverlap(options.output, options.output, options.parts, "part",
                "a merge is written outside its parts");
  cStopSignals signals;
  gStop = 0;
  try {
    return MergeParts(options);
  } catch (const Interrupted&) {
    fprintf(stderr, "\nyassets: interrupted; nothing written\n");
    return kExitInterrupted;
  } catch (const ToolError& error) {
    ThrowPlaced(error);
  }
}
