// Deep nesting parses on the command stack up to the nesting limit and fails with a parse error
// beyond it. Every operator of a chain is a level of the tree that checking and evaluation
// recurse on, so it counts like a parenthesis; a chain of guarded alternatives does not nest.

#include <gtest/gtest.h>

#include "Velmora/Parser.h"
#include "Velmora/Support.h"

using namespace velmora;

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// The command line's parse on the command stack: "ok" or the error's standard text.
std::string onCommandThread(const std::string& line) {
  std::string out;
  EXPECT_TRUE(runOnLargeStack([&] {
    ParseResult<Interp> r = parseInterp(line);
    out = std::holds_alternative<Interp>(r) ? "ok" : showParseError(std::get<ParseError>(r));
  }));
  return out;
}

std::string programOnCommandThread(const std::string& text) {
  std::string out;
  EXPECT_TRUE(runOnLargeStack([&] {
    ParseResult<ProgramFile> r = parseProgram("Deep", text);
    out = std::holds_alternative<ProgramFile>(r) ? "ok" : showParseError(std::get<ParseError>(r));
  }));
  return out;
}

// Joins the pieces of a line in one buffer.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view p : pieces)
    out += p;
  return out;
}

constexpr int kDeep = 100000;

TEST(Nesting, HundredThousandLevelsParse) {
  EXPECT_EQ(onCommandThread(repeat("(", kDeep) + "1" + repeat(")", kDeep)), "ok");
  EXPECT_EQ(onCommandThread(repeat("f(", kDeep) + "1" + repeat(")", kDeep)), "ok");
  EXPECT_EQ(onCommandThread(cat({"[", repeat("(", kDeep), "R", repeat(")", kDeep), "]"})), "ok");
  EXPECT_EQ(programOnCommandThread("set S = {x in R | " + repeat("(", kDeep) + "x == 1" +
                                   repeat(")", kDeep) + "}"),
            "ok");
}

TEST(Nesting, OperatorChainsCountGuardChainsDoNot) {
  const int n = maxParseNesting(); // with the outermost expression, one level too many
  EXPECT_EQ(onCommandThread(repeat("1+", n - 1) + "1"), "ok");
  EXPECT_EQ(onCommandThread(repeat("1+", n) + "1"), "(line 1, column " + std::to_string(2 * n) +
                                                        "):\nThe expression is nested too deeply.");
  // The operators of an enclosing chain count for the operands after them.
  const int half = n / 2;
  EXPECT_EQ(onCommandThread(repeat("1*", half) + "(" + repeat("1-", half - 2) + "1)"), "ok");
  EXPECT_NE(onCommandThread(repeat("1*", half) + "(" + repeat("1-", half - 1) + "1)"), "ok");
  EXPECT_EQ(programOnCommandThread("f :: R -> R f(x) = " + repeat("0 if x == 1 or ", n + 1) + "1"),
            "ok");
}

TEST(Nesting, LimitOnBothSides) {
  const int n = maxParseNesting(); // with the outermost expression, one level too many
  EXPECT_EQ(onCommandThread(repeat("(", n - 1) + "1" + repeat(")", n - 1)), "ok");
  EXPECT_EQ(onCommandThread(repeat("(", n) + "1" + repeat(")", n)),
            "(line 1, column " + std::to_string(n + 1) +
                "):\nThe expression is nested too deeply.");
  // The assignment alternative backtracks and the expression alternative then reads the name;
  // the nesting error still ends the parse.
  EXPECT_EQ(onCommandThread("x = " + repeat("(", n) + "1" + repeat(")", n)),
            "(line 1, column " + std::to_string(n + 5) +
                "):\nThe expression is nested too deeply.");
  EXPECT_EQ(programOnCommandThread("set S = {x in R | " + repeat("(", n) + "x == 1" +
                                   repeat(")", n) + "}"),
            "\"Deep\" (line 1, column " + std::to_string(n + 19) +
                "):\nThe expression is nested too deeply.");
  // The expression around a sequence literal is the first level.
  EXPECT_EQ(onCommandThread(cat({"[", repeat("(", n - 2), "R", repeat(")", n - 2), "]"})), "ok");
  EXPECT_EQ(onCommandThread(cat({"[", repeat("(", n - 1), "R", repeat(")", n - 1), "]"})),
            "(line 1, column " + std::to_string(n + 1) +
                "):\nThe expression is nested too deeply.");
}

} // namespace
