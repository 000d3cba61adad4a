/*
 * Computes SHA-256 digests in three steps: StartDigest makes a context, AddToDigest feeds it as
 * often as needed, and DigestHex finishes it, after which it takes no more data. HashBytes feeds a
 * single block, while HashFile opens a file and leaves the reading to HashOpenFile. Failures of
 * libcrypto, open or read go to ToolFail.
 */
#include "content_hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tool_error.h"

namespace {

// Fetched once: the implicit fetch of EVP_sha256() takes a lock on every
// use, and a rerun hashes every cache key.
const EVP_MD* Sha256() {
  // Kept until the process ends and never freed. A failed fetch is kept as well, so later calls
  // fail the same way.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!md) ToolFail("SHA-256 is not available from libcrypto");
  return md;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context StartDigest() {
  Context context(EVP_MD_CTX_new());
  if (!context || !EVP_DigestInit_ex(context.get(), Sha256(), nullptr))
    ToolFail("SHA-256 could not be started");
  return context;
}

void AddToDigest(EVP_MD_CTX* context, const void* data, size_t size) {
  if (!EVP_DigestUpdate(context, data, size)) ToolFail("SHA-256 failed");
}

std::string DigestHex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (!EVP_DigestFinal_ex(context, digest, &size)) ToolFail("SHA-256 failed");
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned i = 0; i < size; ++i) {
    // High half first: the byte 0xa3 becomes "a3", and the 32 bytes of a digest become 64
    // characters.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string HashBytes(const void* data, size_t size) {
  const Context context = StartDigest();
  AddToDigest(context.get(), data, size);
  return DigestHex(context.get());
}

std::string HashFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ToolFail("%s: %s", path.c_str(), strerror(errno));
  try {
    std::string hash = HashOpenFile(fd, path);
    close(fd);
    return hash;
  } catch (...) {
    // HashOpenFile leaves the descriptor open when it throws too, so it is closed here before the
    // error goes on.
    close(fd);
    throw;
  }
}

std::string HashOpenFile(int fd, const std::string& path) {
  const Context context = StartDigest();
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A signal arrived before any data was read; nothing is lost by trying again.
      if (errno == EINTR) continue;
      ToolFail("%s: %s", path.c_str(), strerror(errno));
    }
    AddToDigest(context.get(), buffer, size_t(got));
  }
  return DigestHex(context.get());
}
