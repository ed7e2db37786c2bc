// A parse runs first without error items and only a failed one runs again with them: both runs
// must take the same path through the grammar and build the same tree. They are compared here on
// the outcome at the top (success, consumption, where the parse stopped, the depth limit) and on
// the whole tree with every position, on whole programs and on texts that fail at many different
// points.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TreeDump.h"
#include "Velmora/Parser/Grammar.h"
#include "Velmora/Support.h"

using namespace velmora;
using namespace velmora::parser;

namespace {

struct Outcome {
  bool ok;
  bool consumed;
  std::ptrdiff_t stop; // where a success stopped, in characters
  bool tooDeep;
  std::string tree; // the dump of a success's tree
};

template <class T>
Outcome run(std::u32string_view text, Reply<T> (*rule)(ParseRun&, State), bool track) {
  ParseRun c{text.data(), text.data() + text.size(), nullptr};
  c.track = track;
  Outcome out{};
  // Deep programs nest their trees as deep, and the dump recurses on them.
  EXPECT_TRUE(runOnLargeStack([&] {
    Reply<T> r = rule(c, State{text.data(), 1, 1});
    out = Outcome{r.ok, r.consumed, r.ok ? r.st.p - text.data() : -1, c.tooDeep,
                  r.ok ? velmora::testing::dump(r.value) : ""};
  }));
  return out;
}

// Whether the text parsed.
template <class T> bool same(std::string_view utf8, Reply<T> (*rule)(ParseRun&, State)) {
  std::u32string text = decodeUtf8Lenient(utf8);
  Outcome a = run(text, rule, false), b = run(text, rule, true);
  EXPECT_EQ(a.ok, b.ok) << utf8;
  EXPECT_EQ(a.consumed, b.consumed) << utf8;
  EXPECT_EQ(a.stop, b.stop) << utf8;
  EXPECT_EQ(a.tooDeep, b.tooDeep) << utf8;
  EXPECT_EQ(a.tree, b.tree) << utf8;
  return a.ok;
}

TEST(TwoRuns, TakeTheSamePathOnPrograms) {
  namespace fs = std::filesystem;
  int files = 0;
  int parsed = 0;
  // Every program of the tests, the examples and the benchmarks.
  const fs::path root = fs::path(VELMORA_TEST_DATA) / ".." / ".." / "..";
  for (const fs::path& dir : {root / "tests", root / "examples", root / "bench"})
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().extension() == ".vl") {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        parsed += same(text.str(), pProgram);
        ++files;
      }
  EXPECT_GT(files, 30);
  EXPECT_GT(parsed, 20); // trees to compare
  const char* texts[] = {
      "f :: R -> R\ng(x) = x",
      "f :: R -> R\nfoo(x) = x",
      "area :: R -> R\narena(x) = x",
      "set S = {X in R | X > 0}",
      "set S = {x in R x > 0}",
      "set S = {}",
      "set S = {A, B;}",
      "f :: Z X R R",
      "f :: Z X -> R",
      "set S {B}",
      "f :: R -> R f(x) = 1 if (x == 1, x == 2 or 0",
      "f :: R -> R f(x, y$",
      "f :: R -> R f(x) = x )",
      "f :: R -> R f(x) = 1e",
      "f :: R -> R f(x) = 0x",
      "f :: R -> R f(x) = x {- open",
      "include geo",
      "f :: R -> R f(x) = isEmpty(x, y) ",
      "f :: (R X (Z* X Fig3D))* -> Color f(p) = Red if isEmpty(p) or Blue",
  };
  for (const char* t : texts)
    same(t, pProgram);
  // Every built-in set, operator, relation and kind of literal, in a program that parses.
  EXPECT_TRUE(
      same("set S = {Mon, Tue}\nset T = {x in (Z X R)* | (x /= [], isEmpty(x))}\n"
           "f :: Z X R X Fig X Fig3D X Color X S X T X Z* -> (Fig3D X Fig)*\n"
           "f(a, b, c, d, e, g, h, k) = [] if a == b or (d, c) : [] if (a < b, a <= b) or\n"
           "  f(a ^ 2 ^ b, -b * a / 2 + 1 - 0.5e3, c, d, Red, Mon, h ! 1, k) if a >= 0x1F or\n"
           "  g(0o17, 1.5, 3, Blue) if a > 1 or []",
           pProgram));
}

// The first run takes shorter ways through some rules (a name that no list follows, a set
// factor or an operand that nothing continues, a relation's operator by its first character, a
// plain integer): around each of them both runs must still agree.
TEST(TwoRuns, TakeTheSamePathWhereTheFirstRunIsShorter) {
  const char* texts[] = {
      "f :: R* -> R X Z X Fig\nf(x) = x",
      "f :: R *{- open",
      "f :: R X{- open",
      "f :: R -> R\nf(x) = 123456789012345 + 1234567890123456 + 007 + 0o17 + 0x1F + 1.5 + 2e3 + 0",
      "f :: R -> R\nf(x) = 0x + 1",
      "f :: R -> R\nf(x) = 12.",
      "f :: R -> R\nf(x) = g(x, y) + g() + h (x) + k",
      "f :: R -> R\nf(x) = 1 if x <= 2 or 2 if x /= 1 or 3 if x >= 4 or 4 if x == 1 or x",
      "f :: R -> R\nf(x) = 1 if x = 2 or x",
      "f :: R -> R\nf(x) = 1 if x < or x",
      "f :: R -> R\nf(x) = x if isEmpty(x) or 1 if (x < 1, x > 2) or 0",
      "f :: R -> R\nf(x) = x\t+\n1 -- end",
      "f :: R -> R\nf(x) = x :: y",
      "f :: R -> R\nf(x) = x ++ 1",
      "f :: R -> R\nf(x) = x {- open",
      "f :: R -> R\nf(x, y) = x",
      "f :: R -> R\nf() = 1",
  };
  for (const char* t : texts)
    same(t, pProgram);
}

TEST(TwoRuns, TakeTheSamePathOnCommandLines) {
  const char* lines[] = {
      "!exit",
      "!exit now",
      "!load prog",
      "?fun if",
      "x == 3",
      "x = 1 +",
      "?foo",
      "f(1,2",
      "f(1,x$",
      "[Z X R",
      "2*-1",
      "a*b*-1",
      "-+1",
      "1 + -+2",
      "(1,)",
      "(,1)",
      "f(1)(2)",
      "1+2*3$",
      "2^3^2",
      "x : y : []",
      "?set Z",
      "?setA",
      "f (2)",
      "0or",
      "1.e5",
      "-- note",
      "{- c -} 2",
      "((((((((((1))))))))))",
      "a!2^3*4/5+6-7:[]",
  };
  for (const char* l : lines)
    same(l, pInterp);
}

} // namespace
