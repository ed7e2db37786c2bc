// Sessions that run out of memory under an address-space limit, through the executable: the
// session stays whole, and the memory a failed command released serves the commands after it,
// whatever the sizes of their nodes. The sanitizers reserve far more address space than these
// limits allow, so these runs are for the release build only.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../FrontEnd/Process.h"
#include "Velmora/Support.h"

namespace velmora::test {
namespace {

// What `ulimit -v N` allows.
constexpr std::size_t kilobytes(std::size_t n) {
  return n * 1024;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string program =
    "set Nat = {n in Z | n >= 0}\n"
    "set Pos = {x in R | x > 0}\n"
    "f2 :: R X R -> Nat\n"
    "f2(a, b) = round(a * a + b * 2) if a > b or f2(b, a) + 1\n"
    "f4 :: R X R -> Nat\n"
    "f4(a, b) = round(a * a + b * 4) if a > b or f4(b, a) + 1\n"
    "tree :: R -> Fig\n"
    "tree(n) = circ(1) if n <= 0 or join(tree(n - 1), move(tree(n - 1), (1, 1)))\n"
    "big :: R -> R*\n"
    "big(n) = range(1, n, 1)\n"
    "g19 :: Pos -> R*\n"
    "g19(p) = p : big(24)\n"
    "deep :: R -> R\n"
    "deep(n) = 0 if n <= 0 or 1 + deep(n - 1)\n"
    "pairs :: R -> (R X R)*\n"
    "pairs(n) = [] if n <= 0 or (n, n + 1) : pairs(n - 1)\n";

class OutOfMemory : public ::testing::Test {
protected:
  void SetUp() override {
    if (sanitizedBuild)
      GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
    dir_.write("Rep.vl", program);
  }
  RunResult run(const std::vector<std::string>& args, const std::string& input, std::size_t limit) {
    return runVelmoraWith(dir_.path(), args, input, ChildSetup{{}, {}, limit});
  }
  ScratchDir dir_;
};

// A figure that does not fit, between first applications of functions whose compiled forms are
// carved after it: the compile units once took a block they had failed to allocate for theirs,
// which corrupted the heap under most of these limits.
TEST_F(OutOfMemory, CompiledFormsAfterAFailedCommandAreWhole) {
  for (std::size_t limit = 200000; limit <= 320000; limit += 20000) {
    const RunResult r =
        run({"-w", "-c", "Rep"}, "f2(2, 3)\ntree(22)\nf4(4, 5)\ng19(20)\n", kilobytes(limit));
    EXPECT_EQ(r.status, 0) << limit << "\n" << r.err;
    EXPECT_EQ(r.err, "") << limit;
    EXPECT_TRUE(contains(r.out, "IN:Rep>\nOUT14\n\nIN:Rep>\nOUTError: Out of memory.\n\nIN:Rep>\n"
                                "OUT42\n\nIN:Rep>\nOUT20:1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:"
                                "17:18:19:20:21:22:23:24:[]\n\nIN:Rep>\n"))
        << limit << "\n"
        << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  }
}

// Under each of these limits the first application of deep runs out of memory at some point of
// its compile; the next application compiles it again.
TEST_F(OutOfMemory, AFailedFirstCompileLeavesNothingBehind) {
  for (std::size_t limit = 130000; limit <= 240000; limit += 20000) {
    const RunResult r =
        run({"-c", "Rep"}, "tree(21)\ndeep(10)\ndeep(10)\ndeep(3)\n", kilobytes(limit));
    EXPECT_EQ(r.status, 0) << limit << "\n" << r.err;
    EXPECT_FALSE(contains(r.out, "Brain exploded")) << limit << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with("Rep> 10\nRep> 3\nRep> Error reading command to interpretate.\n"))
        << limit << "\n"
        << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  }
}

// The figure fills most of the limit with nodes of one size before it runs out; the sequences,
// the tuples, the figure and the listing after it need other sizes.
TEST_F(OutOfMemory, TheMemoryOfAFailedCommandServesOtherSizes) {
  const RunResult r = run({"-c", "Rep"},
                          "tree(24)\nfirst(rest(range(1, 9999999, 1)))\n"
                          "first(rest(pairs(99000)))\nrect(3, 4)\n?funs\n(1, (2, 3))\n",
                          kilobytes(1000000));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Rep> Error: Out of memory.\n\nRep> 2\nRep> (98999,99000)\n"
                              "Rep> FIG: [{\"kind\":\"rect\", \"w\":3.0, \"h\":4.0"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Rep> - :: R -> R\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nf2 :: (R X R) -> Nat\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("Rep> (1,(2,3))\nRep> Error reading command to interpretate.\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Out of memory"), r.out.rfind("Out of memory")) << r.out;
}

} // namespace
} // namespace velmora::test
