// SHA-256 of cache keys and file contents: digests computed apart from this
// code (the published vectors, sha256sum for the rest), since they key every
// cache already on disk.
#include "content_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "tool_error.h"

namespace {

struct Vector {
  std::string input, digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(ContentHash, GivesThePublishedDigests) {
  for (const Vector& vector : kVectors)
    EXPECT_EQ(HashBytes(vector.input.data(), vector.input.size()), vector.digest)
        << vector.input.size() << " bytes";
}

// Longer than the read buffer and not a multiple of it, so the file is
// hashed in several reads; and from an offset, as the cache reads it.
TEST(ContentHash, HashesFilesWholeAndFromTheirOffset) {
  ytest::TempDir dir;
  ytest::Bytes bytes(200003);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  const std::string path = dir.File("data");
  ytest::WriteFileBytes(path, bytes);
  EXPECT_EQ(HashFile(path), "9fbc4da8677a798978e18a5999b105ef8b5301a9462f060d405bb872e7e76b11");

  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
  EXPECT_EQ(HashOpenFile(fd, path),
            "e6c8e51b64ff75598d7ae5b0473dede3ca5d2956d74d8fe499505130495bd74c");
  close(fd);

  EXPECT_THROW(HashFile(dir.File("missing")), ToolError);
}

}  // namespace
