// Programs read by the parser and loaded as the interpreter loads them (checked, folded and
// compiled), then run on prompt lines: the evaluator sees the types the checker fitted.
#include <gtest/gtest.h>

#include "Velmora/Eval.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/Parser.h"

namespace velmora {
namespace {

// The loaded context of a program, or the errors that refuse it, as the load path makes them.
Loaded load(const std::string& text) {
  auto parsed = parseProgram("P", text);
  if (const auto* e = std::get_if<ParseError>(&parsed)) {
    ADD_FAILURE() << showParseError(*e);
    return {};
  }
  const ProgramFile& f = std::get<ProgramFile>(parsed);
  return loadProgram(Program{f.sets, f.funs}, FileInfo{"P", ""}, false, false);
}

// What the prompt shows for line: the value, or the error list.
std::string run(const Ctx& c, const std::string& line) {
  auto parsed = parseInterp(line);
  if (!std::holds_alternative<Interp>(parsed))
    return "parse error";
  const Exp& e = std::get<interp::Eval>(std::get<Interp>(parsed).v).exp;
  CheckM<Exp> checked = ckExp(c, e, Ty{TyAny{}});
  if (!checked.errors.empty())
    return showErrors(checked.errors);
  auto [value, errors] = runEval(checked.value, c.ctxE);
  return value ? showVal(*value) : showErrors(errors);
}

std::string runDeep(const Ctx& c, const std::string& line) {
  std::string out;
  EXPECT_TRUE(runOnLargeStack([&] { out = run(c, line); }));
  return out;
}

TEST(Program, RecursionUpToTheNestingLimit) {
  std::string out;
  Loaded p;
  ASSERT_TRUE(runOnLargeStack([&] {
    p = load("count :: Z -> Z\n"
             "count(n) = 0 if n == 0 or count(n - 1) + 1\n");
  }));
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  EXPECT_EQ(runDeep(p.ctx, "count(99998)"), "99998");
  EXPECT_EQ(runDeep(p.ctx, "count(99999)"),
            "Error: {file: P line: 2 column: 27}\n Evaluation steps limit exceeded.\n");
  EXPECT_EQ(runDeep(p.ctx, "count(60000) + count(60000)"), "120000");
}

// Each application below nests its recursive call 2,000 operators deep: 99,999 of them would
// need several times evaluation's share of the stack. Evaluation refuses the recursion once it has
// used its share of the stack, with the nesting-limit error at the expression it was about to
// evaluate, and the session goes on; a shallower recursion of the same function evaluates.
TEST(Program, DeepBodiesUnderADeepRecursionAreRefusedNotOverflowed) {
  std::string body;
  for (int i = 0; i < 2000; ++i)
    body += "0 + (";
  body += "f(n - 1)";
  body.append(2000, ')');
  Loaded p;
  ASSERT_TRUE(runOnLargeStack([&] { p = load("f :: R -> R\nf(n) = 0 if n == 0 or " + body); }));
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  EXPECT_EQ(runDeep(p.ctx, "f(1000)"), "0");
  const std::string refused = runDeep(p.ctx, "f(99998)");
  EXPECT_EQ(refused.rfind("Error: {file: P line: 2 column: ", 0), 0u) << refused;
  EXPECT_NE(refused.find("\n Evaluation steps limit exceeded.\n"), std::string::npos) << refused;
  EXPECT_EQ(runDeep(p.ctx, "f(10)"), "0");
}

TEST(Program, IntegerAndComprehensionSetsAtRunTime) {
  Loaded p = load("set Pos = {x in Z | x > 0}\n"
                  "set Small = {s in Pos | s < 10}\n"
                  "pred :: Z -> Pos\n"
                  "pred(n) = n - 1\n"
                  "small :: Z -> Small\n"
                  "small(n) = n\n"
                  "half :: R -> Z\n"
                  "half(x) = x / 2\n"
                  "whole :: R -> Z\n"
                  "whole(x) = x\n");
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  EXPECT_EQ(run(p.ctx, "pred(5)"), "4");
  // The body's value is checked against the codomain where the body computes it.
  EXPECT_EQ(run(p.ctx, "pred(1)"),
            "Error: {file: P line: 4 column: 11}\n Value 0 does not belong to set Pos\n"
            "because the following condition is false: [0 > 0].\n");
  EXPECT_EQ(run(p.ctx, "small(-20)"),
            "Error: {file: P line: 6 column: 12}\n Value -20 does not belong to set Small\n"
            "because the following condition is false: [-20 > 0].\n");
  EXPECT_EQ(run(p.ctx, "half(8)"), "4");
  // Whole numbers too large for hundredths to be exact are integers all the same.
  EXPECT_EQ(run(p.ctx, "whole(789400796274062)"), "789400796274062");
  EXPECT_EQ(run(p.ctx, "whole(1000000000000000000000)"), "1000000000000000000000");
  EXPECT_EQ(run(p.ctx, "half(5)"),
            "Error: {Interpreter column: 1}\n Expected elements of Z but found R.\n");
}

// Sets whose conditions compare their variable with numbers, either way round and in a
// conjunction, let exactly the numbers through that satisfy every comparison, bounds included
// or not as the relation says; the others are reported with their false conditions.
TEST(Program, ComparisonsWithNumbersCheckTheirBoundsExactly) {
  Loaded p = load("set Above = {x in R | x > 0}\n"
                  "set AtLeast = {x in R | 0 <= x}\n"
                  "set Below = {x in Z | x < 10}\n"
                  "set UpTo = {x in R | 10 >= x}\n"
                  "set Five = {x in R | 5 == x}\n"
                  "set NotFive = {x in R | x /= 5}\n"
                  "set Band = {x in R | (x > 0, x <= 1)}\n"
                  "set Inner = {y in Above | y > 1}\n"
                  "above :: R -> Above\nabove(x) = x\n"
                  "atLeast :: R -> AtLeast\natLeast(x) = x\n"
                  "below :: R -> Below\nbelow(x) = x\n"
                  "upTo :: R -> UpTo\nupTo(x) = x\n"
                  "five :: R -> Five\nfive(x) = x\n"
                  "notFive :: R -> NotFive\nnotFive(x) = x\n"
                  "band :: R -> Band\nband(x) = x\n"
                  "inner :: R -> Inner\ninner(x) = x\n");
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  struct Case {
    std::string line;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"above(0.01)", true},  {"above(0)", false},       {"above(-3)", false},
      {"atLeast(0)", true},   {"atLeast(-0.01)", false}, {"below(9.99)", true},
      {"below(10)", false},   {"below(-1000)", true},    {"upTo(10)", true},
      {"upTo(10.01)", false}, {"five(5)", true},         {"five(5.01)", false},
      {"five(4.99)", false},  {"notFive(5)", false},     {"notFive(6)", true},
      {"band(1)", true},      {"band(0.5)", true},       {"band(0)", false},
      {"band(1.01)", false},  {"inner(1.01)", true},     {"inner(1)", false},
      {"inner(0.5)", false},
  };
  for (const Case& c : cases) {
    const std::string out = run(p.ctx, c.line);
    EXPECT_EQ(out.find("does not belong to set") == std::string::npos, c.passes)
        << c.line << ": " << out;
  }
  // Both conditions are listed when both are false.
  EXPECT_EQ(run(p.ctx, "inner(-1)"), "Error: {file: P line: 24 column: 12}\n Value -1 does not "
                                     "belong to set Inner\nbecause the following condition "
                                     "is false: [-1 > 1,-1 > 0].\n");
}

// A tuple of reals spread over parameters typed Z binds fractions, which each read of such a
// parameter refuses at its own node, on either side of a relation or an operation.
TEST(Program, AParameterTypedZHoldingAFractionIsRefusedWhereItIsRead) {
  Loaded p = load("pair :: R -> R X R\n"
                  "pair(x) = (x, x)\n"
                  "left :: Z X Z -> R\n"
                  "left(a, b) = 1 if a < 2 or 0\n"
                  "right :: Z X Z -> R\n"
                  "right(a, b) = 1 if 2 < b or 0\n"
                  "both :: Z X Z -> R\n"
                  "both(a, b) = 1 if a < b or 0\n"
                  "onward :: Z X Z -> R\n"
                  "onward(a, b) = both(b, a)\n"
                  "mean :: R X R -> Z\n"
                  "mean(a, b) = (a + b) / 2\n");
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  const auto refused = [](int line, int column) {
    return "Error: {file: P line: " + std::to_string(line) + " column: " + std::to_string(column) +
           "}\n Expected elements of Z but found R.\n";
  };
  EXPECT_EQ(run(p.ctx, "left(pair(1.5))"), refused(4, 19));
  EXPECT_EQ(run(p.ctx, "right(pair(2.5))"), refused(6, 24));
  EXPECT_EQ(run(p.ctx, "both(pair(2.5))"), refused(8, 19));
  EXPECT_EQ(run(p.ctx, "left(pair(1))"), "1");
  EXPECT_EQ(run(p.ctx, "right(pair(3))"), "1");
  EXPECT_EQ(run(p.ctx, "both(pair(3))"), "0");
  EXPECT_EQ(run(p.ctx, "onward(pair(2.5))"), refused(10, 21)); // spread into another's frame
  EXPECT_EQ(run(p.ctx, "onward(pair(3))"), "0");
  // An application of several parameters whose value is not whole, at the application.
  EXPECT_EQ(run(p.ctx, "mean(1, 2)"),
            "Error: {Interpreter column: 1}\n Expected elements of Z but found R.\n");
  EXPECT_EQ(run(p.ctx, "mean(1, 3)"), "2");
}

// Up to four parameters are bound in slots of the application's own frame, more through a tuple;
// either way the components are evaluated in order and the first failure is the only error.
TEST(Program, SeveralParametersBindTheirComponentsInOrder) {
  Loaded p = load("two :: R X R -> R\n"
                  "two(a, b) = a * 10 + b\n"
                  "three :: R X R X R -> R\n"
                  "three(a, b, c) = a * 100 + b * 10 + c\n"
                  "four :: R X R X R X R -> R\n"
                  "four(a, b, c, d) = a * 1000 + b * 100 + c * 10 + d\n"
                  "five :: R X R X R X R X R -> R\n"
                  "five(a, b, c, d, e) = a * 10000 + b * 1000 + c * 100 + d * 10 + e\n"
                  "seqs :: R* X R -> R*\n"
                  "seqs(s, x) = x : s\n"
                  "inv :: R -> R\n"
                  "inv(x) = 1 / x\n");
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"two(1, 2)", "12"},
      {"three(1, 2, 3)", "123"},
      {"four(1, 2, 3, 4)", "1234"},
      {"five(1, 2, 3, 4, 5)", "12345"},
      {"two(two(1, 2), three(4, 5, 6))", "576"},
      {"seqs(1 : 2 : [], 3)", "3:1:2:[]"},
  };
  for (const auto& [line, out] : cases)
    EXPECT_EQ(run(p.ctx, line), out) << line;
  // The first component that fails stops the others.
  const std::string zeroDivision = "Error: {file: P line: 12 column: 10}\n Zero division.\n"
                                   "Division is a partial function, not defined in 0.\n";
  EXPECT_EQ(run(p.ctx, "three(1, inv(0), first([]))"), zeroDivision);
  EXPECT_EQ(run(p.ctx, "five(1, 2, 3, inv(0), first([]))"), zeroDivision);
}

TEST(Program, TuplesOfAnotherLengthThanTheCheckerLetsThrough) {
  // The checker compares tuple types over their common prefix, so these pass the load.
  Loaded p = load("add :: R X R -> R\n"
                  "add(x, y) = x + y\n"
                  "viaUser :: R X R X R -> R\n"
                  "viaUser(t) = add(t)\n"
                  "viaBuiltin :: R X R X R -> Fig\n"
                  "viaBuiltin(t) = rect(t)\n"
                  "pick :: R X R X R -> R\n"
                  "pick(t) = t ! 3\n"
                  "short :: R X R -> R\n"
                  "short(p) = pick(p)\n");
  ASSERT_TRUE(p.errors.empty()) << showErrors(p.errors);
  EXPECT_EQ(run(p.ctx, "viaUser(1, 2, 3)"), "3"); // the first two components
  EXPECT_EQ(run(p.ctx, "viaBuiltin(1, 2, 3)"), "Error: {file: P line: 6 column: 17}\n Tuple "
                                               "length is not the expected: 2 against 3.\n");
  EXPECT_EQ(run(p.ctx, "short(1, 2)"),
            "Error: {file: P line: 8 column: 15}\n Out of range index.\n");
}

TEST(Program, FoldingErrorsRefuseTheLoadInOrder) {
  Loaded p;
  ASSERT_TRUE(runOnLargeStack([&] {
    p = load("loop :: R -> R\n"
             "loop(n) = loop(n)\n"
             "never :: R -> R\n"
             "never(x) = 1 / 0 if x == 1 or loop(1) + 2 ^ (0 - 1)\n");
  }));
  EXPECT_EQ(showErrors(p.errors), "Error: {file: P line: 4 column: 12}\n Zero division.\n"
                                  "Division is a partial function, not defined in 0.\n"
                                  "Error: {file: P line: 2 column: 11}\n Evaluation steps "
                                  "limit exceeded.\n"
                                  "Error: {file: P line: 4 column: 31}\n Negative exponent.\n"
                                  "Power is a partial function, not defined for negative "
                                  "exponents.\n");
}

} // namespace
} // namespace velmora
