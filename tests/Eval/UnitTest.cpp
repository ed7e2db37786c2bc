// The blocks compiled code is carved from: a compile that fails part way, as one that runs out of
// memory does, leaves its unit as it was before the compile began.
#include <new>

#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/Eval/Code.h"

namespace velmora {
namespace {

using namespace test;

// The parts carved by the failed compile span blocks beyond the one it began in, and hold memory
// of their own (the leak checker of the sanitizer build sees any not destroyed); the next part is
// carved where the failed compile began.
TEST(Unit, AFailedCompileLeavesTheUnitAsItWas) {
  const Env env = envOf();
  compiled::Unit unit(env, nullptr);
  (void)unit.make<compiled::SlotN>();
  compiled::LitN* first = nullptr;
  EXPECT_THROW(unit.transaction([&]() -> int {
    first = unit.make<compiled::LitN>();
    for (int i = 0; i < 1000; ++i)
      unit.make<compiled::LitN>()->value = seq({Val{VR{1.0 * i}}, Val{VR{2.0}}});
    throw std::bad_alloc();
  }),
               std::bad_alloc);
  EXPECT_EQ(unit.make<compiled::LitN>(), first);
  // The blocks that follow are taken anew (the sanitizer build sees a part carved past the end
  // of its block).
  for (int i = 0; i < 1000; ++i)
    unit.make<compiled::LitN>()->value = seq({Val{VR{1.0 * i}}});
  // A compile that succeeds keeps its parts.
  compiled::LitN* kept = unit.transaction([&] { return unit.make<compiled::LitN>(); });
  EXPECT_NE(unit.make<compiled::LitN>(), kept);
}

} // namespace
} // namespace velmora
