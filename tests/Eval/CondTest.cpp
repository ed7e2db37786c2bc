/*
 * Checks how guarded expressions, conditions and set membership are evaluated. The tests build
 * expression trees by hand with the helpers of Trees.h, run them through evalExpG, evalCond,
 * evalExp or dynCheck in an environment from envOf, and inspect the outcome. An outcome has three
 * forms: a value, an error, or a silent failure, where ok() is false and error() is null. A
 * division by zero serves as a probe: it shows whether a subexpression was evaluated, and its
 * column shows which one failed.
 */
#include "Velmora/Eval.h"

#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/ReservedNames.h"

namespace velmora {
namespace {

using namespace test;

// Evaluating this expression fails with err::DivZero at the given column, so a test that still
// gets a value proves the expression was skipped.
Exp divByZero(int column = 1) {
  return inf(num(1), "/", num(0), column);
}

// The expectation is non-fatal, so the test goes on after a failed outcome. The value is read only
// when r is ok, and a failure counts as false; a test expecting false therefore still fails,
// through the expectation here.
bool truth(const EvalM<bool>& r) {
  EXPECT_TRUE(r.ok()) << (r.error() ? showError(*r.error()) : "silent failure");
  return r.ok() && r.value();
}

// The comprehension type of set name over the base with these (variable, condition) pairs.
Ty comp(std::string name, CondPairs pairs) {
  // consCond puts a pair in front of the list, so the pairs are walked backwards to keep the
  // caller's order. For {a, b} it adds b to the empty list, then a, giving a, b; the error texts
  // checked below depend on that order.
  CondList list;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
    list = consCond(it->first, it->second, list);
  return Ty{TyComp{std::move(name), makeRc<Ty>(Ty{TyZ{}}), list}};
}

TEST(Guards, TheFirstTrueGuardChoosesAndNothingAfterItIsEvaluated) {
  // With x = 2 the first guard is false and the second true, so the result is 20. Reaching the
  // third guard would turn the outcome into a division error and fail the ok() check.
  const Env env = envOf({}, {{"x", mkVR(2)}});
  // x == 1 -> 10; x == 2 -> 20; 1/0 == 0 -> 30 (never evaluated); otherwise 40
  const ExpG chain = when(num(10), rel(var("x"), "==", num(1)),
                          when(num(20), rel(var("x"), "==", num(2)),
                               when(num(30), rel(divByZero(), "==", num(0)), otherwise(num(40)))));
  EvalM<Val> r = evalExpG(chain, env);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), mkVR(20));

  const ExpG none = when(num(10), rel(var("x"), "==", num(1)), otherwise(num(40)));
  EXPECT_EQ(evalExpG(none, env).value(), mkVR(40));

  // A guard that fails is not taken as false: the whole expression fails with the guard's error
  // instead of falling through to 40.
  EvalM<Val> failing =
      evalExpG(when(num(10), rel(divByZero(6), "==", num(1)), otherwise(num(40))), env);
  ASSERT_NE(failing.error(), nullptr);
  EXPECT_TRUE(std::holds_alternative<err::DivZero>(failing.error()->v));
}

TEST(Conditions, RelationsFollowTheValueOrder) {
  const Env env = envOf();
  const Val mon = mkVEnum("Mon"), tue = mkVEnum("Tue");
  // The two rectangles differ only in their second component, 2 against 3, so the comparisons
  // below can tell them apart only by looking inside the figures.
  const Fig r12 = std::get<VFig>(builtins::rect(mkVProd({mkVR(1), mkVR(2)})).value().v).figure;
  const Fig r13 = std::get<VFig>(builtins::rect(mkVProd({mkVR(1), mkVR(3)})).value().v).figure;
  struct Case {
    Val l;
    std::string op;
    Val r;
    bool want;
  };
  const std::vector<Case> cases = {
      {mkVR(2), "==", mkVR(2), true},
      {mkVR(2), "/=", mkVR(2), false},
      {mkVR(1), "<", mkVR(2), true},
      {mkVR(2), "<=", mkVR(2), true},
      {mkVR(1), ">=", mkVR(2), false},
      {mkVR(3), ">", mkVR(2), true},
      {mon, "<", tue, true},
      {tue, "<", mon, false},
      {rojo(), "==", rojo(), true},
      {azul(), "<", rojo(), true}, // "blue" before "red"
      // Figures compare by their structure, inside sequences too.
      {mkVFig(r12), "==", mkVFig(r12), true},
      {seq({mkVFig(r12)}), "==", seq({mkVFig(r13)}), false},
      {seq({mkVFig(r12)}), "/=", seq({mkVFig(r13)}), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(truth(evalCond(rel(lit(c.l), c.op, lit(c.r)), env)), c.want)
        << showVal(c.l) << " " << c.op << " " << showVal(c.r);
}

TEST(Conditions, IsEmptyAndOtherPredicates) {
  const Env env = envOf();
  const std::string& isEmpty = stdFunctionNameIsEmpty();
  EXPECT_TRUE(truth(evalCond(pred(isEmpty, lit(seq({}))), env)));
  EXPECT_FALSE(truth(evalCond(pred(isEmpty, lit(seq({mkVR(1)}))), env)));
  // A number is no sequence, yet the predicate answers false for it without an error.
  EXPECT_FALSE(truth(evalCond(pred(isEmpty, num(0)), env)));
  // Another name is false and its argument is not evaluated.
  EXPECT_FALSE(truth(evalCond(pred("isFull", divByZero()), env)));
}

TEST(Conditions, ConjunctionsEvaluateEveryMember) {
  const Env env = envOf();
  // These two relations are constant, so each conjunction below depends only on how its members
  // are combined. The empty conjunction is true.
  const Cond no = rel(num(1), "==", num(2));
  const Cond yes = rel(num(1), "==", num(1));
  EXPECT_TRUE(truth(evalCond(allOf({}), env)));
  EXPECT_TRUE(truth(evalCond(allOf({yes, yes}), env)));
  EXPECT_FALSE(truth(evalCond(allOf({yes, no}), env)));
  // No short-circuit: a failure after a false member still fails the conjunction.
  EvalM<bool> r = evalCond(allOf({no, rel(divByZero(5), "==", num(1))}), env);
  ASSERT_NE(r.error(), nullptr);
  const auto* e = std::get_if<err::DivZero>(&r.error()->v);
  ASSERT_NE(e, nullptr);
  // The column shows that the error comes from the second member, which stands after one that is
  // already false.
  EXPECT_EQ(e->pos.column, 5);
}

TEST(SetChecks, IntegerNodesTakeOnlyWholeNumbers) {
  const Env env = envOf();
  // The magnitudes matter: 1e21 is beyond the range of a 64-bit integer, so a wholeness test that
  // converted to such a type would break here.
  for (double whole : {3.0, 789400796274062.0, 1e21, -4.0})
    EXPECT_TRUE(dynCheck(mkVR(whole), ann(1, tyZ()), env).ok()) << whole;
  // 4 / 2 computed at a node of an integer set
  EXPECT_TRUE(evalExp(inf(num(4), "/", num(2), 1, tyZ()), env).ok());

  // 5 / 2 gives 2.5, which is not whole. The error carries column 9, that of the division node
  // annotated with Z, because the check applies to the result computed at that node and not to its
  // operands.
  EvalM<Val> r = evalExp(inf(num(5), "/", num(2), 9, tyZ()), env);
  ASSERT_NE(r.error(), nullptr);
  const auto* e = std::get_if<err::Expected>(&r.error()->v);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pos.column, 9);
  EXPECT_EQ(e->expected, std::vector<Ty>{tyZ()});
  EXPECT_EQ(e->found, Ty{TyR{}});
  EXPECT_EQ(showError(*r.error()), "{Interpreter column: 9}\n Expected elements of Z but found R.");
  // Other types pass unchecked, tuples included.
  EXPECT_TRUE(dynCheck(mkVR(2.5), ann(1, Ty{TyR{}}), env).ok());
}

TEST(SetChecks, ComprehensionSetsReportEveryFalseCondition) {
  // y is bound for the last part of this test, where a condition tries to read it.
  const Env env = envOf({}, {{"y", mkVR(0)}});
  const Ty pos = comp("Pos", {{"x", rel(var("x"), ">", num(0))}});
  EXPECT_TRUE(dynCheck(mkVR(5), ann(1, pos), env).ok());
  EXPECT_TRUE(dynCheck(mkVR(2.5), ann(1, pos), env).ok()); // the base is not checked

  // The value is bound to x before the condition is evaluated, and the message shows the condition
  // with the value in place of the variable: x > 0 becomes 0 > 0.
  EvalM<Val> zero = dynCheck(mkVR(0), ann(4, pos), env);
  ASSERT_NE(zero.error(), nullptr);
  EXPECT_EQ(showError(*zero.error()), "{Interpreter column: 4}\n Value 0 does not belong to set "
                                      "Pos\nbecause the following condition is false: [0 > 0].");

  // A set over another: each condition is written in its own variable, in the set's order.
  const Ty small =
      comp("Small", {{"s", rel(var("s"), "<", num(10))}, {"x", rel(var("x"), ">", num(0))}});
  EXPECT_TRUE(dynCheck(mkVR(3), ann(1, small), env).ok());
  // For -20 the condition s < 10 holds and x > 0 does not, so only the pair of x is reported.
  EvalM<Val> neither = dynCheck(mkVR(-20), ann(1, small), env);
  ASSERT_NE(neither.error(), nullptr);
  const auto* e = std::get_if<err::NoCond>(&neither.error()->v);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->set, "Small");
  EXPECT_EQ(e->value, mkVR(-20));
  ASSERT_EQ(e->conditions->size(), 1u);
  EXPECT_EQ((*e->conditions)[0].first, "x");
  // Both conditions are false for 20, and both appear in the message in list order. Stopping at
  // the first false one would lose 20 < 0.
  EvalM<Val> both = dynCheck(
      mkVR(20),
      ann(1, comp("Odd", {{"a", rel(var("a"), "<", num(10))}, {"b", rel(var("b"), "<", num(0))}})),
      env);
  ASSERT_NE(both.error(), nullptr);
  EXPECT_EQ(showError(*both.error()),
            "{Interpreter column: 1}\n Value 20 does not belong to set Odd\nbecause the "
            "following condition is false: [20 < 10,20 < 0].");

  // Only the set's variable is visible inside its conditions, not the prompt's.
  const Ty seesY = comp("SeesY", {{"x", rel(var("x"), ">", var("y"))}});
  // If the prompt's y = 0 were visible, 1 > 0 would hold and the check would pass. The name is not
  // found instead, which is a silent failure and not a report that the value lies outside the set.
  EvalM<Val> r = dynCheck(mkVR(1), ann(1, seesY), env);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), nullptr);

  // A condition that fails makes the check fail with its error.
  const Ty broken = comp("Broken", {{"x", rel(inf(var("x"), "/", num(0), 7), ">", num(0))}});
  EvalM<Val> b = dynCheck(mkVR(1), ann(1, broken), env);
  ASSERT_NE(b.error(), nullptr);
  EXPECT_TRUE(std::holds_alternative<err::DivZero>(b.error()->v));
}

} // namespace
} // namespace velmora
