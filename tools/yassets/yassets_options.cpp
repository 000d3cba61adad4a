/*
 * Turns argv into a YassetsCommandLine, or throws UsageError at the first thing it cannot accept.
 * The getopt_long loop stores each option as it comes and judges only that option's own value,
 * while operands are gathered aside. Once the loop is over, the first operand picks the command,
 * and for check the combinations of options are judged, so their order on the line does not
 * matter. The scan runs on getopt's global state, so two threads must not parse at once.
 */
#include "yassets_options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "size_option.h"
#include "tool_error.h"

// The defaults quoted here (256x192, 60, 0.1, 0.001) are typed by hand; the ones that take effect
// are the member initialisers of CheckOptions, so change both together.
const char kYassetsUsage[] =
    "usage:\n"
    "  yassets check ROOT... [options]\n"
    "      checks every .ytx and .ymd under the roots as the viewers load them\n"
    "      --report DIR      index.html, report.json and thumbs/ (replaced whole)\n"
    "      --json FILE       the report document alone\n"
    "      --junit FILE      JUnit XML, one test case per asset\n"
    "      -j N, --jobs N    worker processes (default: one per core)\n"
    "      --strict          warnings fail the run too\n"
    "      --size WxH        thumbnail size (default 256x192)\n"
    "      --timeout SECONDS per asset, and per worker start-up (default 60)\n"
    "      --no-render       no thumbnails, no offscreen drawing\n"
    "      --previews        an animated preview of each model's first sequence\n"
    "      --view fit|viewer the camera of model thumbnails and previews: fit\n"
    "                        frames the model from a raised three-quarter view\n"
    "                        (default), viewer is ymdview's own start-up camera\n"
    "      --cache DIR       results kept between runs (default\n"
    "                        $XDG_CACHE_HOME/yorvane/yassets)\n"
    "      --no-cache        check everything again, keep nothing\n"
    "      --shard K/N       only the K-th of N shares of the assets (K from 0);\n"
    "                        the report is partial, for yassets merge\n"
    "      --no-progress     plain lines even on a terminal\n"
    "      --baseline DIR    compare every model's renders with the report in DIR\n"
    "      --update-baseline then write this run's report over DIR\n"
    "      --sequences       render every sequence too (about 4 frames a second)\n"
    "      --tolerance T     colour distance a pixel must pass to differ (default 0.1)\n"
    "      --max-diff-ratio R  share of pixels allowed to differ (default 0.001)\n"
    "  yassets merge OUT PART...\n"
    "      joins the report directories of shards into the report one run gives\n"
    "  yassets --help | --version\n"
    "exit status: 0 no errors (and no warnings with --strict), 1 errors found,\n"
    "2 bad usage or a report that could not be written\n";

namespace {

constexpr int kMaxSide = 4096;
constexpr int kMaxJobs = 256;

// Codes start at 256, above every character code, so that none can be mistaken for 'j', '?', ':'
// or the operand code 1 in the switch.
enum : int {
  kOptReport = 256,
  kOptJson,
  kOptJunit,
  kOptStrict,
  kOptSize,
  kOptTimeout,
  kOptNoRender,
  kOptCache,
  kOptNoCache,
  kOptShard,
  kOptNoProgress,
  kOptBaseline,
  kOptUpdateBaseline,
  kOptSequences,
  kOptTolerance,
  kOptMaxDiffRatio,
  kOptHelp,
  kOptVersion,
  kOptPreviews,
  kOptView,
};

[[noreturn]] void Refuse(const std::string& message) { throw UsageError(message); }

// Both bounds are included. Text left after the digits is refused ("8x"), but strtol itself skips
// leading blanks and takes a sign, so " 8" and "+8" pass as 8.
long ParseWhole(const std::string& text, const char* option, long low, long high) {
  char* end = nullptr;
  // strtol sets errno only when it fails; an old value left there would refuse a good number.
  errno = 0;
  const long value = strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol gives 0 with `end` on the terminator, which would pass
  // wherever `low` is 0. errno catches numbers too large for a long, which come back clamped.
  if (text.empty() || *end || errno || value < low || value > high)
    Refuse(std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

// N is read first because it bounds K: "3/4" gives count 4, then an index from 0 to 3, while "4/4"
// is refused. The split is at the first slash, so "1/2/3" fails on the N text "2/3".
void ParseShard(const char* text, CheckOptions& check) {
  const char* slash = strchr(text, '/');
  if (!slash) Refuse(std::string("--shard needs K/N, not \"") + text + "\"");
  check.shardCount = int(ParseWhole(slash + 1, "--shard", 1, 1000000));
  check.shardIndex = int(ParseWhole(std::string(text, slash), "--shard", 0, check.shardCount - 1));
}

double ParseSeconds(const char* text) {
  char* end = nullptr;
  errno = 0;
  const double value = strtod(text, &end);
  // strtod also reads "inf" and "nan"; a nan is neither <= 0 nor > 86400, so without the isfinite
  // test it would pass as a timeout.
  if (!*text || *end || errno || !std::isfinite(value) || value <= 0 || value > 86400)
    Refuse(std::string("--timeout needs seconds above 0, not \"") + text + "\"");
  return value;
}

double ParseShare(const char* text, const char* option) {
  char* end = nullptr;
  errno = 0;
  const double value = strtod(text, &end);
  // Written as a negated range so that nan, for which every comparison is false, is refused; 0 and
  // 1 themselves are accepted.
  if (!*text || *end || errno || !(value >= 0 && value <= 1))
    Refuse(std::string(option) + " needs a number from 0 to 1, not \"" + text + "\"");
  return value;
}

// `compareGiven` tells that --tolerance or --max-diff-ratio was typed: the values cannot show it,
// since typing the default 0.1 looks the same as leaving it out.
void CheckBaselineOptions(const CheckOptions& check, bool compareGiven) {
  // Stands ahead of the early return below because it holds without a baseline too.
  if (check.sequences && !check.render) Refuse("--sequences renders: not with --no-render");
  if (check.baselineDir.empty()) {
    if (check.updateBaseline || compareGiven)
      Refuse("--update-baseline, --tolerance and --max-diff-ratio need --baseline");
    return;
  }
  if (!check.render) Refuse("--baseline compares renders: not with --no-render");
  if (check.shardCount > 1) Refuse("--baseline compares a whole tree: not with --shard");
  if (check.updateBaseline && !check.reportDir.empty())
    Refuse("--update-baseline writes the report into the baseline directory: drop --report");
}

}  // namespace

std::string DefaultCacheDir() {
  const char* xdg = getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as if unset, so the cache does not move with the current
  // directory.
  if (xdg && *xdg == '/') return std::string(xdg) + "/yorvane/yassets";
  const char* home = getenv("HOME");
  // With no HOME either, the cache goes under the current directory, in ./.cache/yorvane/yassets.
  return std::string(home && *home ? home : ".") + "/.cache/yorvane/yassets";
}

YassetsCommandLine ParseYassetsCommandLine(int argc, char** argv) {
  // getopt_long also accepts an unambiguous beginning of a name (--ti for --timeout), so a new
  // option can make a shortened form that worked before ambiguous. The row of nulls ends the
  // table.
  static const option kOptions[] = {
      {"report", required_argument, nullptr, kOptReport},
      {"json", required_argument, nullptr, kOptJson},
      {"junit", required_argument, nullptr, kOptJunit},
      {"jobs", required_argument, nullptr, 'j'},
      {"strict", no_argument, nullptr, kOptStrict},
      {"size", required_argument, nullptr, kOptSize},
      {"timeout", required_argument, nullptr, kOptTimeout},
      {"no-render", no_argument, nullptr, kOptNoRender},
      {"cache", required_argument, nullptr, kOptCache},
      {"no-cache", no_argument, nullptr, kOptNoCache},
      {"shard", required_argument, nullptr, kOptShard},
      {"no-progress", no_argument, nullptr, kOptNoProgress},
      {"baseline", required_argument, nullptr, kOptBaseline},
      {"update-baseline", no_argument, nullptr, kOptUpdateBaseline},
      {"sequences", no_argument, nullptr, kOptSequences},
      {"tolerance", required_argument, nullptr, kOptTolerance},
      {"max-diff-ratio", required_argument, nullptr, kOptMaxDiffRatio},
      {"previews", no_argument, nullptr, kOptPreviews},
      {"view", required_argument, nullptr, kOptView},
      {"help", no_argument, nullptr, kOptHelp},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0}};
  YassetsCommandLine line;
  CheckOptions& check = line.check;
  bool help = false, version = false, cacheGiven = false, compareGiven = false;
  std::vector<std::string> operands;
  // Keeps getopt from printing messages of its own; the thrown UsageError carries the text
  // instead.
  opterr = 0;
  optind = 1;
  for (;;) {
    // "-": operands come back in order as code 1; ":": a missing value is ':'.
    const int code = getopt_long(argc, argv, "-:j:", kOptions, nullptr);
    // Comes at the end of the line or at "--".
    if (code == -1) break;
    switch (code) {
      case 1:
        operands.push_back(optarg);
        break;
      case '?':
        Refuse(std::string("unknown option \"") + argv[optind - 1] + "\"");
      // A value can be missing only at the end of the line, so the word before optind is the
      // option itself.
      case ':':
        Refuse(std::string(argv[optind - 1]) + " needs a value");
      case kOptReport:
        check.reportDir = optarg;
        break;
      case kOptJson:
        check.jsonFile = optarg;
        break;
      case kOptJunit:
        check.junitFile = optarg;
        break;
      case 'j':
        // 0, the default that stands for one per core, cannot be typed: the lowest value taken is
        // 1.
        check.jobs = int(ParseWhole(optarg, "-j", 1, kMaxJobs));
        break;
      case kOptStrict:
        check.strict = true;
        break;
      // The braces keep `size` local to this case; without them the later labels would jump past
      // its initialisation, which C++ does not allow.
      case kOptSize: {
        const PixelSize size = ParsePixelSize(optarg, "--size", kMaxSide);
        check.width = size.width;
        check.height = size.height;
        break;
      }
      case kOptTimeout:
        check.timeout = ParseSeconds(optarg);
        break;
      case kOptNoRender:
        check.render = false;
        break;
      case kOptCache:
        check.cacheDir = optarg;
        cacheGiven = true;
        break;
      case kOptNoCache:
        check.useCache = false;
        break;
      case kOptShard:
        ParseShard(optarg, check);
        break;
      case kOptNoProgress:
        check.progress = false;
        break;
      case kOptBaseline:
        check.baselineDir = optarg;
        break;
      case kOptUpdateBaseline:
        check.updateBaseline = true;
        break;
      case kOptSequences:
        check.sequences = true;
        break;
      case kOptTolerance:
        check.tolerance = ParseShare(optarg, "--tolerance");
        compareGiven = true;
        break;
      case kOptMaxDiffRatio:
        check.maxDiffRatio = ParseShare(optarg, "--max-diff-ratio");
        compareGiven = true;
        break;
      case kOptHelp:
        help = true;
        break;
      case kOptVersion:
        version = true;
        break;
      case kOptPreviews:
        check.previews = true;
        break;
      case kOptView:
        if (!ParseViewName(optarg, &check.view))
          Refuse(std::string("--view takes fit or viewer, not \"") + optarg + "\"");
        break;
      // An option added to the table without a case here is refused rather than silently ignored.
      default:
        Refuse("unexpected option");
    }
  }
  // Words after "--" are operands even with a leading dash: `check -- -art` has the root "-art".
  // Without "--", optind has reached argc and this adds nothing.
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  // The command is kHelp by default, so nothing needs setting, and --help wins over --version.
  // Both return before a command is asked for, but a bad option anywhere on the line has already
  // thrown in the loop.
  if (help) return line;
  if (version) {
    line.command = YassetsCommand::kVersion;
    return line;
  }
  if (operands.empty()) Refuse("a command is needed: check or merge");
  // The first operand is the command wherever the options stand: `-j 4 check art` gives check with
  // the one root "art".
  const std::string command = operands[0];
  operands.erase(operands.begin());
  if (command == "check") {
    if (operands.empty()) Refuse("check needs at least one ROOT");
    if (cacheGiven && !check.useCache) Refuse("--cache and --no-cache exclude each other");
    if (check.previews && !check.render) Refuse("--previews and --no-render exclude each other");
    CheckBaselineOptions(check, compareGiven);
    // Filled in under --no-cache as well, so useCache, not an empty cacheDir, tells whether there
    // is a cache.
    if (check.cacheDir.empty()) check.cacheDir = DefaultCacheDir();
    check.roots = operands;
    line.command = YassetsCommand::kCheck;
  } else if (command == "merge") {
    if (operands.size() < 2) Refuse("merge needs OUT and at least one PART");
    // The order counts: `merge out a b` writes to "out" from the parts "a" and "b", and the first
    // name is taken as the output whatever it is.
    line.merge.output = operands[0];
    line.merge.parts.assign(operands.begin() + 1, operands.end());
    line.command = YassetsCommand::kMerge;
  } else {
    Refuse("unknown command \"" + command + "\" (check or merge)");
  }
  return line;
}
