// The machine's limits met through the executable: output that cannot be written.
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "../FrontEnd/Process.h"

namespace velmora::test {
namespace {

TEST(Limits, FailedWriteEndsTheSessionWithOneMessageAndStatusOne) {
  ScratchDir dir;
  // Enough output to fail many writes: the message still comes once.
  std::string input;
  for (int i = 0; i < 2000; ++i)
    input += "range(1, 100, 1)\n";
  const struct {
    const char* target;
    int error;
  } cases[] = {{"/dev/full", ENOSPC}, {"", EBADF}};
  for (const auto& c : cases) {
    RunResult r = runVelmoraWith(dir.path(), {"-w"}, input, ChildSetup{{}, c.target, 0});
    EXPECT_EQ(r.status, 1) << c.target;
    EXPECT_EQ(r.err, std::string("Velmora: write error: ") + std::strerror(c.error) + "\n")
        << c.target;
  }
}

} // namespace
} // namespace velmora::test
