// Costs at the prompt that must grow no faster than the work, measured through the executable
// at two sizes of the same work: the child's processor time, or its peak memory, may grow by a
// loose bound of the size ratio, far below what the next power of the size would give.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../FrontEnd/Process.h"
#include "Velmora/Support.h"

namespace velmora::test {
namespace {

// The least processor time of two runs: the machine is shared, and a run can only be slowed.
double cpuOf(const ScratchDir& dir, const std::vector<std::string>& args,
             const std::string& input) {
  double best = 1e9;
  for (int run = 0; run < 2; ++run) {
    RunResult r = runVelmora(dir.path(), args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    best = std::min(best, r.cpuSeconds);
  }
  return best;
}

TEST(Scaling, AssigningManyVariablesCostsTheSamePerVariable) {
  ScratchDir dir;
  // Names in ascending order: each new one goes behind all the others, where an ordered list
  // is rebuilt up to its end.
  auto assignments = [](int n) {
    std::string input;
    char name[16];
    for (int i = 1; i <= n; ++i) {
      std::snprintf(name, sizeof name, "v%06d", i);
      input += std::string(name) + " = " + std::to_string(i) + "\n";
    }
    return input;
  };
  const double small = cpuOf(dir, {}, assignments(4000));
  const double large = cpuOf(dir, {}, assignments(16000));
  // Four times the variables: about four times the time; a cost per assignment growing with the
  // number of variables would give sixteen.
  EXPECT_LT(large, 8 * small + 0.05) << small << " s, then " << large << " s";
  // The listing stays in ascending name order.
  RunResult r = runVelmora(dir.path(), {}, "b = 2\nab = 3\na = 1\nB = 0\nb = 4\n?vars\n");
  EXPECT_NE(r.out.find("B = 0\na = 1\nab = 3\nb = 4\n"), std::string::npos) << r.out;
}

TEST(Scaling, AChainOfComprehensionSetsIsNotTypedOverAndOver) {
  ScratchDir dir;
  auto chain = [&](int n) {
    std::string text = "set S0 = {x in Z | x > 0}\n";
    for (int i = 1; i < n; ++i)
      text += "set S" + std::to_string(i) + " = {x in S" + std::to_string(i - 1) + " | x > -" +
              std::to_string(i) + "}\n";
    const std::string name = "Chain" + std::to_string(n);
    dir.write(name + ".vl", text + "last :: S" + std::to_string(n - 1) + " -> Z\nlast(x) = x\n");
    return std::vector<std::string>{"-c", name};
  };
  const double small = cpuOf(dir, chain(4000), "last(5)\n");
  const double large = cpuOf(dir, chain(16000), "last(5)\n");
  // Four times the chain: about four times the time; a type holding its own copy of every
  // condition below it would give sixteen (and gigabytes at the larger size), and typing each
  // chain anew for every set sixty-four.
  EXPECT_LT(large, 8 * small + 0.05) << small << " s, then " << large << " s";
  // The address sanitizer holds freed memory back from reuse, so only the release build shows
  // the memory of the types alone.
  if (!sanitizedBuild) {
    auto peak = [&](int n) {
      RunResult r = runVelmora(dir.path(), chain(n), "last(5)\n");
      EXPECT_EQ(r.status, 0) << r.err;
      return r.maxResidentKb;
    };
    const long smallKb = peak(4000), largeKb = peak(16000);
    EXPECT_LT(largeKb, 6 * smallKb) << smallKb << " kB, then " << largeKb << " kB";
  }
  RunResult r = runVelmora(dir.path(), chain(1000), "last(5)\nlast(0)\n");
  EXPECT_NE(r.out.find("Chain1000> 5\n"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("Value 0 does not belong to set S999"), std::string::npos);
}

TEST(Scaling, UsageWarningsOnNestedProjectionsAreLinear) {
  ScratchDir dir;
  // A tuple nested n levels, taken apart again by n projections.
  auto body = [&](std::size_t n) {
    const std::string name = "Proj" + std::to_string(n);
    dir.write(name + ".vl", "f :: R -> R\nf(x) = " + repeat("(", n) + "x" + repeat(", 1)", n) +
                                repeat("!1", n) + "\n");
    return std::vector<std::string>{"-f", "-i", "-c", name};
  };
  const double small = cpuOf(dir, body(5000), "f(2)\n");
  const double large = cpuOf(dir, body(20000), "f(2)\n");
  EXPECT_LT(large, 8 * small + 0.05) << small << " s, then " << large << " s";
}

// fn applied n times over inner.
std::string nest(const std::string& fn, std::size_t n, const std::string& inner) {
  return repeat(fn + "(", n) + inner + repeat(")", n);
}

// A sequence nested n levels around element: (((e : []) : []) : []).
std::string nestedSequence(std::size_t n, const std::string& element) {
  return repeat("(", n - 1) + element + " : []" + repeat(") : []", n - 1);
}

TEST(Scaling, NestedFirstAndRestShareTheTypesOfTheirArguments) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::function<std::string(std::size_t)> line, answer;
  };
  const std::vector<Case> cases = {
      // Typed against a sequence of sequences n levels deep, the 1 is refused.
      {"first of a number", [](std::size_t n) { return nest("first", n, "1 : []"); },
       [](std::size_t n) {
         return "\n Expected elements of A" + repeat("*", n - 1) + " but found Z.\n";
       }},
      {"first of a nested sequence",
       [](std::size_t n) { return nest("first", n, nestedSequence(n, "1")); },
       [](std::size_t) { return std::string("> 1\n"); }},
      {"rest of a range",
       [](std::size_t n) { return nest("rest", n, "range(1, " + std::to_string(n + 1) + ", 1)"); },
       [](std::size_t n) { return "> " + std::to_string(n + 1) + ":[]\n"; }},
      // In a function body, checked and then walked by the warnings.
      {"first in a body with warnings",
       [&](std::size_t n) {
         const std::string name = "Deep" + std::to_string(n);
         dir.write(name + ".vl",
                   "f :: R -> R\nf(x) = " + nest("first", n, nestedSequence(n, "x")) + "\n");
         return "!load " + name + "\nf(2)";
       },
       [](std::size_t n) { return "Deep" + std::to_string(n) + "> 2\n"; }},
  };
  // A regression runs out of memory under the limit rather than take the machine's.
  const ChildSetup setup{{}, {}, sanitizedBuild ? 0 : std::size_t{2000000} * 1024};
  auto peak = [&](const Case& c, std::size_t n) {
    RunResult r = runVelmoraWith(dir.path(), {"-f", "-i"}, c.line(n) + "\n", setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.answer(n)), std::string::npos) << r.out.substr(0, 3000);
    return r.maxResidentKb;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long small = peak(c, 2000), large = peak(c, 8000);
    // Four times the nesting: some four times the memory, and sixteen for a type of each level's
    // own (1.5 GB at the larger size). The address sanitizer holds freed memory back from reuse,
    // so only the release build shows the memory of the check alone.
    if (!sanitizedBuild) {
      EXPECT_LT(large, 8 * small) << small << " kB, then " << large << " kB";
    }
  }
}

TEST(Scaling, FigureLinesAreWrittenAsTheyAreProduced) {
  ScratchDir dir;
  dir.write("Twice.vl", "dbl :: Fig -> Fig\ndbl(f) = join(f, f)\n"
                        "tw :: R -> Fig\ntw(n) = circ(1) if n == 0 or dbl(tw(n - 1))\n");
  auto peak = [&](int levels) {
    RunResult r =
        runVelmoraWith(dir.path(), {"-c", "Twice"}, "t = tw(" + std::to_string(levels) + ")\n",
                       ChildSetup{{}, "/dev/null", 0});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.maxResidentKb;
  };
  // Three more levels make the line eight times longer (10 MB, then 80 MB); the figure itself
  // has three more nodes, so the memory stays where it was. The address sanitizer holds freed
  // memory back from reuse, so only the release build can show it.
  if (!sanitizedBuild) {
    const long small = peak(17), large = peak(20);
    EXPECT_LT(large, 2 * small) << small << " kB, then " << large << " kB";
  }
  // The line is the same as when it was built whole.
  RunResult r = runVelmora(dir.path(), {"-c", "Twice"}, "tw(2)\n");
  const std::string circle =
      R"({"kind":"circle", "r":1.0, "x":0.0, "y":0.0, "color":"white", "rot":0.0})";
  EXPECT_NE(r.out.find("Twice> FIG: [" + circle + "," + circle + "," + circle + "," + circle +
                       "]\nFigure\n"),
            std::string::npos)
      << r.out;
}

} // namespace
} // namespace velmora::test
