// The command stack: its size under an address-space limit, the halving fallback, and
// the depth limits derived from what was reserved.
#include "Velmora/Parser.h"
#include "Velmora/Support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora {
namespace {

// The address space the process takes now, in bytes.
std::size_t addressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kb = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kb)
      return kb * 1024;
  return 0;
}

// Limits the address space to that much, runs a job on the command stack, and exits with 0
// when the job saw the stack it expected, 1 when it did not, 2 when no stack was set up.
template <class Check> [[noreturn]] void underLimit(std::size_t limit, Check check) {
  const rlimit l{limit, limit};
  if (setrlimit(RLIMIT_AS, &l) != 0)
    std::_Exit(3);
  bool good = false;
  if (!runOnLargeStack([&] { good = check(commandStackReserved()); }))
    std::_Exit(2);
  std::_Exit(good ? 0 : 1);
}

TEST(CommandStack, UnlimitedGetsTheWholeReservationAndTheFullLimits) {
  EXPECT_EQ(commandStackReserved(), 0u);
  EXPECT_EQ(maxParseNesting(), parseNestingCap);
  std::size_t reserved = 0;
  int nesting = 0;
  bool full = true;
  ASSERT_TRUE(runOnLargeStack([&] {
    reserved = commandStackReserved();
    nesting = maxParseNesting();
    full = stackNearlyFull();
  }));
  EXPECT_EQ(reserved, commandStackBytes);
  EXPECT_EQ(nesting, parseNestingCap);
  EXPECT_FALSE(full);
  EXPECT_EQ(evalStackShare(commandStackBytes), evalStackBytes);
}

TEST(CommandStack, DerivedLimitsFollowTheReservation) {
  // A small stack holds fewer parse levels and a smaller evaluation share; a large one is capped.
  const std::size_t small = std::size_t{64} << 20;
  int nesting = 0;
  ASSERT_TRUE(runOnLargeStack([&] { nesting = maxParseNesting(); }, small));
  EXPECT_EQ(nesting, static_cast<int>(small / 4 * 3 / parseLevelBytes));
  EXPECT_EQ(evalStackShare(small), small / 4 * 3);
  EXPECT_EQ(evalStackShare(std::size_t{8} << 30), evalStackBytes);
}

TEST(CommandStack, AddressSpaceLimitTakesAQuarterOrFallsBackByHalves) {
  if (sanitizedBuild)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t inUse = addressSpaceInUse();
  ASSERT_GT(inUse, 0u);
  // Room for a quarter: exactly that is reserved.
  const std::size_t roomy = inUse + (std::size_t{1} << 30);
  EXPECT_EXIT(underLimit(roomy,
                         [&](std::size_t got) {
                           return got == roomy / stackPartOfAddressSpace / page * page;
                         }),
              ::testing::ExitedWithCode(0), "");
  // A quarter does not fit beside what is in use, an eighth does.
  const std::size_t tight = inUse + inUse / 5 + (std::size_t{64} << 20);
  EXPECT_EXIT(underLimit(tight,
                         [&](std::size_t got) {
                           return got < tight / stackPartOfAddressSpace &&
                                  got >= minCommandStackBytes;
                         }),
              ::testing::ExitedWithCode(0), "");
  // Not even the least stack fits: the thread is not started.
  EXPECT_EXIT(underLimit(inUse + minCommandStackBytes / 2, [](std::size_t) { return true; }),
              ::testing::ExitedWithCode(2), "");
}

} // namespace
} // namespace velmora
