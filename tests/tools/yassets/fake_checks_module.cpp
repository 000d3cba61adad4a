// A stand-in for yassets' checks module, put first on the library path by
// the tests that make workers misbehave: it runs the real module's checks,
// but first does what YASSETS_FAKE_WORKER asks at a worker's start-up or at
// an asset's check:
//   YASSETS_FAKE_WORKER="WHERE=ACTION[*N][;...]"
//   WHERE   "start", or a text the asset's path contains
//   ACTION  kill   the worker ends itself with SIGKILL
//           stop   it stops itself with SIGSTOP
//           exit   it exits with status 3, saying nothing
//           fail   it throws ToolError "the fake display is missing"
//           hold   it writes its process id to STATE/held.pid and waits
//                  for SIGUSR1, then goes on
//   N       only the first N times, counted across workers (default: always)
//   YASSETS_FAKE_STATE=DIR keeps the counts and held.pid.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_error.h"
#include "worker_module.h"

namespace {

struct Rule {
  std::string where, action;
  int times = -1;  // -1: always
};

std::vector<Rule> Rules() {
  std::vector<Rule> rules;
  const char* text = getenv("YASSETS_FAKE_WORKER");
  std::string all = text ? text : "";
  size_t begin = 0;
  while (begin < all.size()) {
    size_t end = all.find(';', begin);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(begin, end - begin);
    begin = end + 1;
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    Rule rule;
    rule.where = item.substr(0, equals);
    rule.action = item.substr(equals + 1);
    const size_t star = rule.action.find('*');
    if (star != std::string::npos) {
      rule.times = atoi(rule.action.c_str() + star + 1);
      rule.action.resize(star);
    }
    rules.push_back(rule);
  }
  return rules;
}

std::string StateDir() {
  const char* dir = getenv("YASSETS_FAKE_STATE");
  return dir ? dir : "/nonexistent";
}

// Whether rule `index` applies once more: each use takes a numbered file.
bool Take(size_t index, const Rule& rule) {
  if (rule.times < 0) return true;
  for (int k = 0; k < rule.times; ++k) {
    const std::string name =
        StateDir() + "/rule" + std::to_string(index) + "." + std::to_string(k);
    const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

void OnRelease(int) {}

void Act(const std::string& action) {
  if (action == "kill") kill(getpid(), SIGKILL);
  if (action == "stop") kill(getpid(), SIGSTOP);
  if (action == "exit") _exit(3);
  if (action == "fail") throw ToolError("the fake display is missing");
  if (action == "hold") {
    sigset_t release, previous;
    sigemptyset(&release);
    sigaddset(&release, SIGUSR1);
    signal(SIGUSR1, OnRelease);
    sigprocmask(SIG_BLOCK, &release, &previous);
    const std::string pidFile = StateDir() + "/held.pid";
    const std::string temporary = pidFile + ".new";
    FILE* out = fopen(temporary.c_str(), "w");
    if (out) {
      fprintf(out, "%d\n", int(getpid()));
      fclose(out);
      rename(temporary.c_str(), pidFile.c_str());
    }
    sigsuspend(&previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
}

void ActWhere(const std::string& place, bool start) {
  const std::vector<Rule> rules = Rules();
  for (size_t i = 0; i < rules.size(); ++i) {
    const bool matches =
        start ? rules[i].where == "start"
              : rules[i].where != "start" && place.find(rules[i].where) != std::string::npos;
    if (matches && Take(i, rules[i])) Act(rules[i].action);
  }
}

// The real module, loaded with this one (in the coordinator, before any
// worker is made).
MakeAssetCheckFunction LoadReal() {
  void* module = dlopen(YASSETS_REAL_CHECKS, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "fake checks: %s\n", dlerror());
    abort();
  }
  return reinterpret_cast<MakeAssetCheckFunction>(dlsym(module, YASSETS_MAKE_ASSET_CHECK));
}
const MakeAssetCheckFunction gReal = LoadReal();

}  // namespace

extern "C" __attribute__((visibility("default"))) void YassetsMakeAssetCheck(
    const WorkerSetup& setup, AssetCheck* check) {
  ActWhere("", true);
  AssetCheck real;
  gReal(setup, &real);
  *check = [real](const FoundAsset& asset) {
    ActWhere(asset.path, false);
    return real(asset);
  };
}
