// Whole writes to pipes, which take a large write only in parts, and the
// cause of a failure handed back rather than a signal.
#include "write_all.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

TEST(WriteAll, PutsEveryByteThroughAPipeAndNamesAGoneReader) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Several times what a pipe holds, so the writes come back short.
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = char(i * 31 + i / 977);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, size_t(got));
  });
  EXPECT_EQ(WriteAll(ends[1], sent.data(), sent.size()), 0);
  close(ends[1]);
  reader.join();
  EXPECT_TRUE(received == sent);

  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  struct sigaction ignore = {}, before;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  EXPECT_EQ(WriteAll(ends[1], "x", 1), EPIPE);
  sigaction(SIGPIPE, &before, nullptr);
  close(ends[1]);
  EXPECT_EQ(WriteAll(-1, "x", 1), EBADF);
}

}  // namespace
