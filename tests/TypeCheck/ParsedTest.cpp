// Whole programs and prompt lines read by the parser, checked as the load path and the prompt
// check them.
#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/Parser.h"
#include "Velmora/Warning.h"

namespace velmora::test {
namespace {

// A text that does not parse records a test failure and gives an empty Program, so the calling
// test goes on to its own comparisons instead of throwing on the wrong alternative.
Program parsed(const std::string& text) {
  auto r = parseProgram("Geo", text);
  if (const auto* e = std::get_if<ParseError>(&r)) {
    ADD_FAILURE() << showParseError(*e);
    return {};
  }
  const ProgramFile& f = std::get<ProgramFile>(r);
  return Program{f.sets, f.funs};
}

std::pair<Ctx, Errors> load(const std::string& text, bool functions = true,
                            bool arithmetic = true) {
  Loaded loaded = loadProgram(parsed(text), FileInfo{"Geo", ""}, functions, arithmetic);
  return {std::move(loaded.ctx), std::move(loaded.errors)};
}

// EXPECT_TRUE does not stop the test, so a line that fails to parse, or that is not an expression
// to evaluate, ends in std::bad_variant_access from std::get.
Exp promptExp(const std::string& line) {
  auto r = parseInterp(line);
  EXPECT_TRUE(std::holds_alternative<Interp>(r));
  return std::get<interp::Eval>(std::get<Interp>(r).v).exp;
}

TEST(Parsed, WarningsAtTheOperatorsPosition) {
  auto [c, errors] = load("set Nat = {n in Z | n > 0}\n"
                          "f :: R -> Nat\n"
                          "f(x) = x + 1\n"
                          "f2 :: R -> Nat\n"
                          "f2(x) = x\n");
  EXPECT_TRUE(errors.empty()) << texts(errors);
  EXPECT_EQ(showWrns(wrnProgram(c)),
            "Warning: {file: Geo line: 3 column: 8} Set Nat required is a subset of resulting R.\n"
            " There is a chance that its value is out of the set.\n"
            "Warning: {file: Geo line: 5 column: 9} Set Nat required is a subset of resulting R.\n"
            " There is a chance that its value is out of the set.\n");
}

TEST(Parsed, ErrorsOfAProgramInTheirOrder) {
  auto [c, errors] = load("f :: R X R -> Q\n"
                          "f(p) = p ! 3 + first(5)\n"
                          "set S = {A, B, A}\n"
                          "g :: R -> R\n"
                          "g(x) = h(y) + rest(x)\n");
  EXPECT_EQ(texts(errors),
            "Error: {file: Geo line: 3 column: 1}\n On set definition S duplicate elements: "
            "[\"A\"].\n"
            "Error: {file: Geo line: 1 column: 15}\n Set Q is not defined.\n"
            "Error: {file: Geo line: 2 column: 12}\n Out of range index.\n"
            "Error: {file: Geo line: 2 column: 22}\n Expected elements of R* but found Z.\n"
            "Error: {file: Geo line: 5 column: 8}\n Function h is not defined.\n"
            "Error: {file: Geo line: 5 column: 20}\n Expected elements of A* but found R.\n");
}

TEST(Parsed, PromptExpressions) {
  Ctx c = context();
  const std::pair<std::string, std::string> cases[] = {
      {"1 + 2", "R"},         {"1 : []", "Z*"},      {"(1, 2.5, Red)", "(Z X R X Color)"},
      {"first(1 : [])", "Z"}, {"rect(1, 2)", "Fig"}, {"(1, Blue) ! 2", "Color"},
  };
  for (const auto& [line, type] : cases) {
    // Expecting Any accepts the type that was found, so the table shows what the checker infers: 1
    // + 2 is R though both operands are Z, and index 2 of (1, Blue) is Blue, as indices start at
    // 1.
    auto r = ckExp(c, promptExp(line), tAny());
    EXPECT_TRUE(r.errors.empty()) << line << ": " << texts(r.errors);
    EXPECT_EQ(showTy(tyExp(r.value)), type) << line;
  }
  // Column 6 is the argument 5, whereas the wrong tuple length below is reported at column 1,
  // where the call starts.
  EXPECT_EQ(texts(ckExp(c, promptExp("rest(5)"), tAny()).errors),
            "Error: {Interpreter column: 6}\n Expected elements of A* but found Z.\n");
  EXPECT_EQ(texts(ckExp(c, promptExp("rect(1, 2, 3)"), tAny()).errors),
            "Error: {Interpreter column: 1}\n Tuple length is not the expected: 2 against 3.\n");
}

} // namespace
} // namespace velmora::test
