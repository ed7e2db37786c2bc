// A parse runs first without error items and only a failed one runs again with them: both runs
// must take the same path through the grammar. They are compared here rule outcome by rule
// outcome at the top (success, consumption, where the parse stopped), on whole programs and on
// texts that fail at many different points.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Velmora/Parser/Grammar.h"

using namespace velmora;
using namespace velmora::parser;

namespace {

struct Outcome {
  bool ok;
  bool consumed;
  std::ptrdiff_t stop; // where a success stopped, in characters
  bool tooDeep;
};

template <class T>
Outcome run(std::u32string_view text, Reply<T> (*rule)(ParseRun&, State), bool track) {
  ParseRun c{text.data(), text.data() + text.size(), nullptr};
  c.track = track;
  Reply<T> r = rule(c, State{text.data(), 1, 1});
  return Outcome{r.ok, r.consumed, r.ok ? r.st.p - text.data() : -1, c.tooDeep};
}

template <class T> void same(std::string_view utf8, Reply<T> (*rule)(ParseRun&, State)) {
  std::u32string text = decodeUtf8Lenient(utf8);
  Outcome a = run(text, rule, false), b = run(text, rule, true);
  EXPECT_EQ(a.ok, b.ok) << utf8;
  EXPECT_EQ(a.consumed, b.consumed) << utf8;
  EXPECT_EQ(a.stop, b.stop) << utf8;
  EXPECT_EQ(a.tooDeep, b.tooDeep) << utf8;
}

TEST(TwoRuns, TakeTheSamePathOnPrograms) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const fs::path& dir :
       {fs::path(VELMORA_TEST_DATA), fs::path(VELMORA_TEST_DATA) / ".." / ".." / ".." / "examples"})
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".vl") {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        same(text.str(), pProgram);
        ++files;
      }
  EXPECT_GT(files, 20);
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
