#include "Velmora/Eval.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/resource.h>

#include "Trees.h"
#include "Velmora/ReservedNames.h"

namespace velmora {
namespace {

using namespace test;

// On a failure or a value that is not a number, the expectation is recorded and -12345 returned,
// which none of the tests expects, so the test goes on without reading a missing value.
double number(const EvalM<Val>& r) {
  EXPECT_TRUE(r.ok()) << (r.error() ? showError(*r.error()) : "silent failure");
  if (!r.ok())
    return -12345;
  const VR* x = std::get_if<VR>(&r.value().v);
  EXPECT_NE(x, nullptr);
  return x ? x->number : -12345;
}

// The one error of a failed outcome, when it is an E.
template <class E> std::optional<E> errorAs(const EvalM<Val>& r) {
  EXPECT_NE(r.error(), nullptr) << (r.ok() ? "a value" : "silent failure");
  const E* e = r.error() ? std::get_if<E>(&r.error()->v) : nullptr;
  EXPECT_NE(e, nullptr) << (r.error() ? showError(*r.error()) : "");
  return e ? std::optional<E>(*e) : std::nullopt;
}

// Tells a failure without an error from one that carries an error; both have ok() false.
bool silent(const EvalM<Val>& r) {
  return !r.ok() && r.error() == nullptr;
}

// An ASSERT inside body returns from body only. The assertion here covers just the launch on the
// large stack, so code after a call to this helper still runs when body has stopped early.
template <class F> void onLargeStack(F body) {
  ASSERT_TRUE(runOnLargeStack([&] { body(); }));
}

TEST(Eval, DivisionByZeroOnlyForADivisorEqualToZero) {
  const Env env = envOf();
  EvalM<Val> byZero = evalExp(inf(num(1), "/", num(0), 7), env);
  const auto e = errorAs<err::DivZero>(byZero);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->pos.column, 7);
  // Negative zero compares equal to zero, so it is refused as well instead of giving an infinity.
  EXPECT_TRUE(errorAs<err::DivZero>(evalExp(inf(num(1), "/", num(-0.0), 7), env)));

  struct Case {
    double l;
    std::string op;
    double r;
    double want;
  };
  // Zero is refused only as a divisor: as a dividend, factor, subtrahend or exponent it gives an
  // ordinary result, and 2 ^ 0 is 1.
  for (const Case& c : {Case{0, "/", 1, 0}, Case{1, "/", 0.5, 2}, Case{3, "*", 0, 0},
                        Case{2, "-", 0, 2}, Case{2, "^", 0, 1}})
    EXPECT_EQ(number(evalExp(inf(num(c.l), c.op, num(c.r)), env)), c.want) << c.l << c.op << c.r;
}

TEST(Eval, FirstAndRestOfTheEmptySequenceNameTheFunction) {
  const Env env = envOf();
  for (const std::string& fn : {stdFunctionNameFirst(), stdFunctionNameRest()}) {
    EvalM<Val> r = evalExp(ap(fn, lit(seq({})), 4), env);
    const auto e = errorAs<err::EmptySec>(r);
    ASSERT_TRUE(e) << fn;
    EXPECT_EQ(e->fn, fn);
    EXPECT_EQ(e->pos.column, 4);
  }
  EXPECT_EQ(number(evalExp(ap(stdFunctionNameFirst(), lit(seq({mkVR(5), mkVR(6)}))), env)), 5);
  EvalM<Val> rest = evalExp(ap(stdFunctionNameRest(), lit(seq({mkVR(5), mkVR(6)}))), env);
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(rest.value(), seq({mkVR(6)}));
}

TEST(Eval, NestingLimitRefusesTheHundredThousandthApplicationWhereItStands) {
  onLargeStack([] {
    const Env env = envOf({countFun()});
    // count(n) nests n + 1 applications.
    EXPECT_EQ(number(evalExp(ap("count", num(applicationNestingLimit - 2), 3), env)),
              applicationNestingLimit - 2);
    EvalM<Val> tooDeep = evalExp(ap("count", num(applicationNestingLimit - 1), 3), env);
    const auto e = errorAs<err::EvalLimit>(tooDeep);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pos.column, 20); // the innermost, recursive application
  });
}

TEST(Eval, TheDeepestRecursionFitsInAQuarterGigabyte) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "frame sizes are measured in release builds";
#endif
  onLargeStack([] {
    EXPECT_TRUE(evalExp(ap("count", num(applicationNestingLimit - 2)), envOf({countFun()})).ok());
  });
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256L * 1024); // kilobytes, for the whole test program so far
}

TEST(Eval, DepthIsNestingNotATotal) {
  onLargeStack([] {
    const Env env = envOf({countFun()});
    // Two calls one after the other each start from the same depth.
    Exp sum = inf(ap("count", num(59999)), "+", ap("count", num(59999)));
    EXPECT_EQ(number(evalExp(sum, env)), 119998);
    // An application inside an argument counts one deeper than the one it is handed to.
    EXPECT_EQ(number(evalExp(ap("count", ap("count", num(applicationNestingLimit - 3))), env)),
              applicationNestingLimit - 3);
    EXPECT_TRUE(errorAs<err::EvalLimit>(
        evalExp(ap("count", ap("count", num(applicationNestingLimit - 2))), env)));
    // Built-in applications tick too.
    Env deeper = env;
    deeper.envC = applicationNestingLimit - 2;
    EXPECT_TRUE(evalExp(ap(stdFunctionNameRound(), num(1)), deeper).ok());
    EXPECT_TRUE(errorAs<err::EvalLimit>(
        evalExp(ap(stdFunctionNameRound(), ap(stdFunctionNameRound(), num(1))), deeper)));
  });
}

TEST(Eval, TheFirstFailureStopsATupleWithItsOneError) {
  // h would be refused at the nesting limit if it were applied.
  const Env env = envOf({countFun()});
  onLargeStack([&] {
    EvalM<Val> r = evalExp(
        tuple({inf(num(1), "/", num(0), 2), ap("count", num(applicationNestingLimit), 9)}), env);
    EXPECT_TRUE(errorAs<err::DivZero>(r));
  });
}

TEST(Eval, ParametersBindTheWholeValueOrTheComponents) {
  // The number of parameters decides the binding. A single parameter takes the whole tuple (3, 4),
  // two parameters take one component each, giving 3 - 4 = -1, and a function without parameters
  // is applied to the empty tuple.
  const Env env = envOf({
      Fun{"whole", {"p"}, otherwise(var("p"))},
      Fun{"diff", {"x", "y"}, otherwise(inf(var("x"), "-", var("y")))},
      Fun{"k", {}, otherwise(num(7))},
  });
  EvalM<Val> whole = evalExp(ap("whole", tuple({num(3), num(4)})), env);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value(), mkVProd({mkVR(3), mkVR(4)}));
  EXPECT_EQ(number(evalExp(ap("diff", tuple({num(3), num(4)})), env)), -1);
  EXPECT_EQ(number(evalExp(ap("k", tuple({})), env)), 7);
}

// A built-in handed a tuple of another length refuses it at the application; a user function binds
// as many pairs as the shorter list has, and a parameter left over is a name it does not bind.
TEST(Eval, TuplesOfAnotherLengthAreRefusedByBuiltinsAndBoundInPartByUserFunctions) {
  const Val three = mkVProd({mkVR(1), mkVR(2), mkVR(3)});
  const Env env = envOf(
      {Fun{"diff", {"x", "y"}, otherwise(inf(var("x"), "-", var("y")))},
       Fun{"sum3", {"a", "b", "z"}, otherwise(inf(inf(var("a"), "+", var("b")), "+", var("z")))}},
      {{"t", three}, {"x", mkVR(100)}, {"p", mkVProd({mkVR(1), mkVR(2)})}});
  struct Case {
    Exp e;
    int expected, found;
  };
  const std::vector<Case> cases = {
      {ap(stdFunctionNameRectangle(), var("t"), 5), 2, 3}, // built-in
      {ap(stdFunctionNameMove(), tuple({ap(stdFunctionNameCircle(), num(1)), var("t")}), 5), 2,
       3}, // a point inside the argument
  };
  for (const Case& c : cases) {
    EvalM<Val> r = evalExp(c.e, env);
    const auto e = errorAs<err::ProdLength>(r);
    ASSERT_TRUE(e) << showExp(c.e);
    EXPECT_EQ(e->pos.column, 5);
    EXPECT_EQ(e->expected, c.expected);
    EXPECT_EQ(e->found, c.found);
  }
  EXPECT_EQ(number(evalExp(ap("diff", var("t")), env)), -1);
  EXPECT_TRUE(silent(evalExp(ap("sum3", var("p")), env))); // no z anywhere
  const Env withZ = envOf(
      {Fun{"sum3", {"a", "b", "z"}, otherwise(inf(inf(var("a"), "+", var("b")), "+", var("z")))}},
      {{"p", mkVProd({mkVR(1), mkVR(2)})}, {"z", mkVR(40)}});
  EXPECT_EQ(number(evalExp(ap("sum3", var("p")), withZ)), 43);
}

TEST(Eval, PartialOperationsReportInsteadOfEndingTheRun) {
  const Env env = envOf();
  const Exp t = tuple({num(10), num(20), num(30)});
  // Positions count from 1, and a fractional index is rounded to the nearest whole number with
  // ties going to the even one: 2.5 selects position 2, while 3.5 becomes 4 and 0.5 becomes 0,
  // both outside the three elements.
  EXPECT_EQ(number(evalExp(inf(t, "!", num(2.5)), env)), 20);
  for (double index : {3.5, 0.5}) {
    const auto e = errorAs<err::OutOfRange>(evalExp(inf(t, "!", num(index, 8), 6), env));
    ASSERT_TRUE(e) << index;
    EXPECT_EQ(e->pos.column, 8); // at the index
  }
  const auto neg = errorAs<err::NegExp>(evalExp(inf(num(2), "^", num(-1.5), 4), env));
  ASSERT_TRUE(neg);
  EXPECT_EQ(neg->pos.column, 4);
  // The exponent is rounded before its sign is tested: -0.5 becomes 0 and gives 1, whereas -1.5
  // becomes -2 and is refused.
  EXPECT_EQ(number(evalExp(inf(num(2), "^", num(-0.5)), env)), 1);

  const auto range = [](double a, double b, double c) {
    return ap(stdFunctionNameRange(), tuple({num(a), num(b), num(c)}), 3);
  };
  // With 0 as the third number, going from 1 to 5 would never arrive and is reported. From 5 to 1
  // there is nothing to produce, so the same 0 yields an empty sequence and no error.
  const auto endless = errorAs<err::EndlessSec>(evalExp(range(1, 5, 0), env));
  ASSERT_TRUE(endless);
  EXPECT_EQ(endless->pos.column, 3);
  EvalM<Val> empty = evalExp(range(5, 1, 0), env);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(esVacia(empty.value()));
}

TEST(Eval, LiteralColourAndEmptyFigureWordsAreNormalised) {
  EXPECT_EQ(evalVal(mkVEnum(tColorRed())), rojo());
  EXPECT_EQ(evalVal(mkVEnum(reservedNameEmptyFig())), figVacia());
  EXPECT_EQ(evalVal(mkVEnum(reservedNameEmptyFig3D())), figVacia3D());
  // Only a word standing alone is resolved. Inside a tuple the colour word is left as it is, and a
  // word that is not reserved comes back unchanged.
  const Val kept = mkVProd({mkVEnum(tColorRed())});
  EXPECT_EQ(evalVal(kept), kept);
  EXPECT_EQ(evalVal(mkVEnum("Monday")), mkVEnum("Monday"));
}

TEST(Eval, NamesMissingFromTheEnvironmentFailSilently) {
  const Env env = envOf();
  EXPECT_TRUE(silent(evalExp(var("nowhere"), env)));
  EXPECT_TRUE(silent(evalExp(inf(num(1), "%", num(2)), env)));
  EXPECT_TRUE(silent(evalExp(pre("~", num(2)), env)));
  // The argument of an unknown function is not evaluated.
  EXPECT_TRUE(silent(evalExp(ap("nowhere", inf(num(1), "/", num(0))), env)));
  // runEval turns a silent failure into no value and an empty error list, so a caller cannot take
  // an empty list as a sign of success.
  const auto [value, errors] = runEval(var("nowhere"), env);
  EXPECT_FALSE(value);
  EXPECT_TRUE(errors.empty());
  // The known prefix operator succeeds where the unknown one above fails. The result is -1.24, not
  // -1.234.
  EXPECT_EQ(number(evalExp(pre("-", num(1.234)), env)), -1.24);
}

TEST(Eval, BodiesSeeTheirParametersInFrontOfTheCallersVariables) {
  // Variables assigned at the prompt stay visible behind the parameters, which hide them.
  const Env env = envOf({Fun{"f", {"x"}, otherwise(inf(var("x"), "+", var("y")))}},
                        {{"x", mkVR(100)}, {"y", mkVR(5)}});
  // The parameter x = 1 hides the prompt's 100, and y = 5 is found behind it, giving 6. The next
  // line shows that the binding does not outlast the call.
  EXPECT_EQ(number(evalExp(ap("f", num(1)), env)), 6);
  EXPECT_EQ(number(evalExp(var("x"), env)), 100);
}

TEST(Eval, ArithmeticArgumentsOfVariablesKeepTheirChecks) {
  // f(x) = x, applied with x = 3 bound at the prompt to arguments computed from it.
  const Env env = envOf({Fun{"f", {"x"}, otherwise(var("x"))}}, {{"x", mkVR(3)}});
  // The parameter has the same name as the variable in the argument, so the argument must be
  // computed with the prompt's x = 3 before the new x is bound: 3 - 1 = 2.
  EXPECT_EQ(number(evalExp(ap("f", inf(var("x"), "-", num(1))), env)), 2);
  EXPECT_EQ(number(evalExp(ap("f", inf(var("x"), "/", num(2))), env)), 1.5);
  const auto zero = errorAs<err::DivZero>(evalExp(ap("f", inf(var("x"), "/", num(0), 9)), env));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->pos.column, 9);
  // 3 / 2 gives 1.5 at a node annotated with Z, so the set check fails in the argument, before f
  // is applied.
  EXPECT_TRUE(errorAs<err::Expected>(evalExp(ap("f", inf(var("x"), "/", num(2), 5, tyZ())), env)));
}

TEST(Eval, OneNodeFollowsTheTablesOfEveryEnvironmentItRunsIn) {
  // These nodes are built once and evaluated in every environment below. A lookup result
  // remembered from one environment and reused in another would show as a wrong number.
  const Exp call = ap("f", num(3));
  const Exp sum = inf(num(3), "+", num(4));
  const Exp negation = pre("-", num(3));
  // Programs built one after another reuse the memory of the ones before: each sees its own f.
  for (int k = 1; k <= 4; ++k) {
    // g in front puts f in the second row, and the second f must be ignored: the first definition
    // of a name wins, so the result is 3 * k and not -1.
    const Env env = envOf({Fun{"g", {"x"}, otherwise(var("x"))},
                           Fun{"f", {"x"}, otherwise(inf(var("x"), "*", num(k)))},
                           Fun{"f", {"x"}, otherwise(num(-1))}});
    EXPECT_EQ(number(evalExp(call, env)), 3 * k);
  }
  // The same node has just found an f four times; in an environment without one it must fail
  // again.
  EXPECT_TRUE(silent(evalExp(call, envOf())));

  // Tables other than the run's own are searched afresh, before and after the run's own.
  static const std::vector<StdFun> funs{{"f", [](const Val&) -> BuiltinResult { return mkVR(7); }},
                                        {"-", [](const Val&) -> BuiltinResult { return mkVR(8); }}};
  static const std::vector<StdOp> ops{
      {"+", [](const Val&, const Val&) -> BuiltinResult { return mkVR(9); }}};
  const Env run = envOf({Fun{"f", {"x"}, otherwise(var("x"))}});
  // The copy keeps the user function f, which would return 3. The expected 7 shows that the table
  // of built-in functions is searched before the user's.
  Env own = run;
  own.envF = &funs;
  own.envO = &ops;
  // The second round evaluates in run again after own has used the same nodes, so a mix-up in
  // either direction is caught.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(number(evalExp(call, run)), 3);
    EXPECT_EQ(number(evalExp(sum, run)), 7);
    EXPECT_EQ(number(evalExp(negation, run)), -3);
    EXPECT_EQ(number(evalExp(call, own)), 7);
    EXPECT_EQ(number(evalExp(sum, own)), 9);
    EXPECT_EQ(number(evalExp(negation, own)), 8);
  }
}

// A row that names its operation is that operation's own definition, and where a number is
// asked for the evaluator runs the operation without calling the row: a row whose
// implementation disagrees shows which one ran. A row that names none is always called, and "/"
// refuses a zero divisor only as the division.
TEST(Eval, ARowNamingItsOperationRunsAsThatOperationOnNumbers) {
  const Ty r{TyR{}};
  auto eight = [](const Val&) -> BuiltinResult { return mkVR(8); };
  auto nine = [](const Val&, const Val&) -> BuiltinResult { return mkVR(9); };
  static const std::vector<StdFun> funs{{"-", eight, Operation::Negate}};
  static const std::vector<StdOp> named{{"+", nine, Operation::Add}, {"/", nine, Operation::Div}};
  static const std::vector<StdOp> unnamed{{"*", nine}, {"/", nine}};
  Env env = envOf();
  env.envF = &funs;
  env.envO = &named;
  const auto three = [&] { return num(3, 1, r); };
  const Exp negation = node(ExpNode{OpPre{"-", three(), ann(1, r)}});
  EXPECT_EQ(number(evalExp(inf(three(), "+", num(4, 1, r), 1, r), env)), 7);
  EXPECT_EQ(number(evalExp(inf(negation, "+", num(4, 1, r), 1, r), env)), 1);
  EXPECT_TRUE(errorAs<err::DivZero>(evalExp(inf(three(), "/", num(0, 1, r), 1, r), env)));
  env.envO = &unnamed;
  EXPECT_EQ(number(evalExp(inf(three(), "*", num(4, 1, r), 1, r), env)), 9);
  EXPECT_EQ(number(evalExp(inf(three(), "/", num(0, 1, r), 1, r), env)), 9);
}

} // namespace
} // namespace velmora
