/*
 * Forks a child that runs Assimp on the source file and sends back through a pipe a fixed header,
 * a block of names and a binary dump of the scene. The parent drains the pipe against a deadline,
 * reaps the child, and judges in turn the time-out, the signal, the exit status and the reported
 * outcome before it parses a byte of the scene. Only then is the dump loaded into the caller's
 * importer and the names the dump drops put back. The two sides share no memory after the fork, so
 * whatever the parent needs has to travel in that message.
 */
#include "isolated_import.h"

#include <assimp/scene.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "progress_line.h"
#include "tool_error.h"
#include "write_all.h"

namespace ymdconv {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
// Clang answers through __has_feature, while GCC's macro is tested above; a compiler with neither
// counts as not sanitized.
constexpr bool kAddressSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitized = false;
#endif

// What the child sends first; the payload follows.
enum Outcome : uint8_t { kScene = 1, kImportError, kOutOfMemory };

// Sent and received as raw bytes: both ends run the same program image, and five one-byte fields
// leave no padding. An axis of -1 means that the file declared none.
struct ChildHeader {
  uint8_t outcome;
  int8_t upAxis, upSign, frontAxis, frontSign;
};

// The importer's seconds shown on a terminal once an import takes this long.
constexpr double kProgressAfter = 2;

// Gives a default SignedAxis when the metadata, the key or a value from 0 to 2 is missing. A
// missing sign key leaves the sign at 1, so the second Get needs no check.
SignedAxis ReadAxis(const aiMetadata* metadata, const char* axisKey, const char* signKey) {
  SignedAxis declared;
  int32_t axis = -1, sign = 1;
  if (!metadata || !metadata->Get(axisKey, axis) || axis < 0 || axis > 2) return declared;
  metadata->Get(signKey, sign);
  declared.axis = axis;
  declared.sign = sign < 0 ? -1 : 1;
  return declared;
}

// The address space this process already uses, so the limit counts only
// what the import adds.
size_t CurrentAddressSpace() {
  // The first field of statm is the total size in pages: 50000 pages of 4096 bytes make 204800000
  // bytes. If it cannot be read the result is 0, and the limit becomes the import's megabytes
  // alone.
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Applies to the calling process for good, so it belongs in the child, before the importer touches
// the file.
void LimitChild(const ImportLimits& limits) {
  // Asks the kernel to kill the child when the tool that forked it ends, so an abandoned import
  // does not run on.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A fault inside an importer must end the child by its signal, so the
  // parent can name it (a sanitizer's handler would turn it into an exit).
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
  // The CPU limit takes whole seconds, so a limit of 2.5 becomes 4. An import on one thread
  // therefore meets the parent's wall-clock deadline first.
  const rlim_t cpu = rlim_t(std::ceil(limits.seconds)) + 1;
  const rlimit cpuLimit{cpu, cpu};
  setrlimit(RLIMIT_CPU, &cpuLimit);
  // NOTE: AddressSanitizer reserves terabytes of shadow address space and
  // cannot run under an address-space limit.
  if (!kAddressSanitized) {
    // With a limit of 512 the import may add 536870912 bytes to what is mapped already. Past that
    // an allocation fails, and RunChild reports the bad_alloc as kOutOfMemory.
    const rlim_t bytes = rlim_t(CurrentAddressSpace() + limits.megabytes * (size_t(1) << 20));
    const rlimit memoryLimit{bytes, bytes};
    setrlimit(RLIMIT_AS, &memoryLimit);
  }
}

// Assimp's scene copy, which the binary dump makes first, stops on metadata
// that nests (glTF extras); the conversion reads none but the scene's axes,
// taken before this.
void DropMetadata(aiNode* node) {
  if (!node) return;
  delete node->mMetaData;
  // The node's destructor deletes this pointer too, so it must not keep the old value.
  node->mMetaData = nullptr;
  for (unsigned c = 0; c < node->mNumChildren; ++c) DropMetadata(node->mChildren[c]);
}

// The child: import, then write the outcome and the scene's binary dump.
int RunChild(int fd, const std::string& path, const std::vector<unsigned>& passes,
             const ImportLimits& limits) {
  LimitChild(limits);
  // Starts as an import error, so a path that sets no other outcome reports failure with whatever
  // is in `message`.
  ChildHeader header{kImportError, -1, 1, -1, 1};
  std::string message;
  try {
    Assimp::Importer importer;
    // An empty list makes at() throw, which the handler below turns into an import error.
    const aiScene* scene = importer.ReadFile(path, passes.at(0));
    for (size_t p = 1; p < passes.size() && scene; ++p)
      scene = importer.ApplyPostProcessing(passes[p]);
    if (!scene) {
      message = importer.GetErrorString();
      // An importer may catch the failed allocation itself and leave only its text behind.
      if (message.find("bad_alloc") != std::string::npos) header.outcome = kOutOfMemory;
    } else {
      // Has to come before the metadata is deleted below.
      const SourceAxes axes{ReadAxis(scene->mMetaData, "UpAxis", "UpAxisSign"),
                            ReadAxis(scene->mMetaData, "FrontAxis", "FrontAxisSign")};
      header.upAxis = int8_t(axes.up.axis);
      header.upSign = int8_t(axes.up.sign);
      header.frontAxis = int8_t(axes.front.axis);
      header.frontSign = int8_t(axes.front.sign);
      aiScene* owned = const_cast<aiScene*>(scene);  // the importer's, and this child's alone
      delete owned->mMetaData;
      owned->mMetaData = nullptr;
      DropMetadata(owned->mRootNode);
      Assimp::Exporter exporter;
      // The exporter owns the blob, so it is written out while `exporter` is still in scope.
      const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "assbin");
      if (!blob) {
        message = std::string("cannot hand the scene over: ") + exporter.GetErrorString();
      } else {
        // The binary dump leaves mesh names and the file names of embedded
        // images out; they follow the header, in that order.
        std::string names;
        // The extra byte is the terminating zero, at which the parent splits the block: "arm" and
        // an empty name take 4 + 1 = 5 bytes.
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
          names.append(scene->mMeshes[m]->mName.C_Str(), scene->mMeshes[m]->mName.length + 1);
        for (unsigned t = 0; t < scene->mNumTextures; ++t)
          names.append(scene->mTextures[t]->mFilename.C_Str(),
                       scene->mTextures[t]->mFilename.length + 1);
        const uint32_t namesSize = uint32_t(names.size());
        header.outcome = kScene;
        const bool sent = WriteAll(fd, &header, sizeof header) == 0 &&
                          WriteAll(fd, &namesSize, sizeof namesSize) == 0 &&
                          WriteAll(fd, names.data(), names.size()) == 0 &&
                          WriteAll(fd, blob->data, blob->size) == 0;
        // A scene cut short by a failed write gives status 3, and the parent then ignores what it
        // received.
        return sent ? 0 : 3;
      }
    }
  } catch (const std::bad_alloc&) {
    // Stands before the std::exception handler, which would otherwise catch bad_alloc as well.
    header.outcome = kOutOfMemory;
  } catch (const std::exception& error) {
    message = error.what();
  }
  const bool sent =
      WriteAll(fd, &header, sizeof header) == 0 && WriteAll(fd, message.data(), message.size()) == 0;
  return sent ? 0 : 3;
}

// Shortens an importer's message to one line for ToolFail: "Bad file \r\nmore" becomes "Bad file".
std::string FirstLine(std::string line) {
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "unknown failure" : line;
}

// Reads everything the child sends until it closes its end, or kills it
// when the time is up. Returns false on a time-out.
bool ReadFromChild(int fd, pid_t child, const std::string& path, const ImportLimits& limits,
                   bool progress, std::vector<uint8_t>& received) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(limits.seconds));
  ProgressLine line("ymdconv: importing " + path, 0, kProgressAfter, progress);
  uint8_t chunk[1 << 16];
  while (true) {
    const Clock::time_point now = Clock::now();
    // Tested on each round, so a child that keeps sending data is stopped as well as a silent one.
    if (now >= deadline) {
      kill(child, SIGKILL);
      return false;
    }
    line.Tick();
    // Waits a second at most, so that the progress line keeps counting while the child is silent.
    const auto wait = std::min(
        deadline - now, std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)));
    pollfd entry{fd, POLLIN, 0};
    // The cast drops fractions: with 0.4 ms left it gives 0, and poll would return at once, again
    // and again. The added millisecond prevents that spin.
    const int ready = poll(
        &entry, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
    if (ready < 0 && errno != EINTR)
      ToolFail("%s: cannot wait for the importer: %s", path.c_str(), strerror(errno));
    if (ready <= 0) continue;
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    // Zero is the end of the pipe, which comes when the child exits and its write end closes.
    if (count <= 0) break;
    received.insert(received.end(), chunk, chunk + count);
  }
  return true;
}

}  // namespace

IsolatedScene ImportIsolated(Assimp::Importer& importer, const std::string& path,
                             const std::vector<unsigned>& passes, const ImportLimits& limits,
                             bool progress) {
  int fds[2];
  if (pipe(fds) != 0) ToolFail("%s: cannot start the importer: %s", path.c_str(), strerror(errno));
  // Output still buffered at the fork would exist in both processes, and could be written twice.
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    ToolFail("%s: cannot start the importer: %s", path.c_str(), strerror(errno));
  }
  if (child == 0) {
    close(fds[0]);
    // _exit skips the exit handlers and static destructors the child inherited from the tool.
    _exit(RunChild(fds[1], path, passes, limits));
  }
  // While the parent holds a write end of its own, read never reports the end of the pipe.
  close(fds[1]);
  std::vector<uint8_t> received;
  bool inTime = false;
  try {
    // The pipe is drained before waitpid: a child with more to send than the pipe holds blocks
    // until someone reads, and would never exit.
    inTime = ReadFromChild(fds[0], child, path, limits, progress, received);
  } catch (...) {
    // The child is killed and reaped before the error goes on, so neither a running import nor a
    // zombie is left.
    kill(child, SIGKILL);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    throw;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested first, because a child killed at the deadline would otherwise be reported as failed by
  // signal 9.
  if (!inTime)
    ToolFail("%s: the importer took longer than %g s reading this file", path.c_str(),
             limits.seconds);
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGXCPU)
      ToolFail("%s: the importer took longer than %g s reading this file", path.c_str(),
               limits.seconds);
    ToolFail("%s: the importer failed (signal %d) reading this file", path.c_str(),
             WTERMSIG(status));
  }
  ChildHeader header;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < sizeof header)
    ToolFail("%s: the importer failed (exit status %d) reading this file", path.c_str(),
             WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::memcpy(&header, received.data(), sizeof header);
  const uint8_t* payload = received.data() + sizeof header;
  const size_t size = received.size() - sizeof header;
  if (header.outcome == kOutOfMemory)
    ToolFail("%s: the importer needed more than %zu MB reading this file", path.c_str(),
             limits.megabytes);
  if (header.outcome != kScene)
    ToolFail("%s: cannot import: %s", path.c_str(),
             FirstLine(std::string(payload, payload + size)).c_str());

  uint32_t namesSize = 0;
  if (size >= sizeof namesSize) std::memcpy(&namesSize, payload, sizeof namesSize);
  // The size is tested before the subtraction, which would wrap around below 4. With 10 bytes of
  // payload, a names block of 7 is refused, since only 6 remain.
  if (size < sizeof namesSize || namesSize > size - sizeof namesSize)
    ToolFail("%s: the importer handed back a broken scene", path.c_str());
  const char* names = reinterpret_cast<const char*>(payload + sizeof namesSize);
  const uint8_t* dump = payload + sizeof namesSize + namesSize;

  IsolatedScene result;
  result.axes.up = {header.upAxis, header.upSign};
  result.axes.front = {header.frontAxis, header.frontSign};
  // No steps are asked for, as the child has already applied every pass.
  result.scene =
      importer.ReadFileFromMemory(dump, unsigned(size - sizeof namesSize - namesSize), 0, "assbin");
  if (!result.scene)
    ToolFail("%s: cannot read the imported scene back: %s", path.c_str(),
             FirstLine(importer.GetErrorString()).c_str());
  // The scene is this importer's own copy, so its meshes and embedded
  // images may get their names back.
  const char* name = names;
  // Takes the next zero-terminated name and steps past its terminator. strnlen keeps the search
  // inside the block even if the last terminator is missing.
  auto nextName = [&]() {
    const size_t length = strnlen(name, size_t(names + namesSize - name));
    const std::string next(name, length);
    name += length + 1;
    return next;
  };
  for (unsigned m = 0; m < result.scene->mNumMeshes && name < names + namesSize; ++m)
    result.scene->mMeshes[m]->mName.Set(nextName());
  for (unsigned t = 0; t < result.scene->mNumTextures && name < names + namesSize; ++t)
    result.scene->mTextures[t]->mFilename.Set(nextName());
  return result;
}

}  // namespace ymdconv
