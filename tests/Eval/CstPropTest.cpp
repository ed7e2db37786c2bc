/*
 * Folds single expressions, guarded bodies and whole programs, then inspects the resulting trees
 * and error lists. A program is a context holding only an environment of functions, and the folder
 * evaluates constant parts against it, so calls of those functions can fold too. Trees are
 * compared by printed form, by annotation or by node pointer, the last showing that an untouched
 * part is shared and not rebuilt. Distinct column numbers given to nodes tell which node reported
 * an error.
 */
#include "Velmora/CstProp.h"

#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/ReservedNames.h"

namespace velmora {
namespace {

using namespace test;

Ctx programOf(std::vector<Fun> funs) {
  Ctx c;
  c.ctxE = envOf(std::move(funs));
  return c;
}

// The value of a literal node, or null for any other node.
const Val* litValue(const Exp& e) {
  // The pointer leads into the node itself, so the expression must outlive its use.
  const Lit* l = std::get_if<Lit>(&e->v);
  return l ? &l->value : nullptr;
}

// An error of another kind records a failure and yields -1, so the test goes on to its remaining
// checks.
template <class E> int columnOf(const Error& e) {
  const E* x = std::get_if<E>(&e.v);
  EXPECT_NE(x, nullptr) << showError(e);
  return x ? x->pos.column : -1;
}

TEST(CstProp, ConstantPartsFoldAndParametersStay) {
  const Ctx ctx = programOf({countFun()});
  const Exp product = inf(num(2), "*", num(3), 5, Ty{TyR{}});
  struct Case {
    Exp e;
    std::string folded;
  };
  // In the fourth case the argument folds to 3 first, which makes the call constant, and count(3)
  // gives 3. In the last, count x must wait for its parameter while count(4) beside it becomes 4.
  const std::vector<Case> cases = {
      {inf(product, "+", var("x")), "(6 + x)"},
      {inf(var("x"), "+", product), "(x + 6)"},
      {tuple({product, var("x")}), "(6,x)"},
      {ap("count", inf(num(1), "+", num(2))), "3"},
      {inf(ap("count", var("x")), "+", ap("count", num(4))), "(count x + 4)"},
  };
  for (const Case& c : cases) {
    PropM<Exp> r = propExp(ctx, c.e);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(showExp(r.value), c.folded);
  }
  // The literal takes the place, and the annotation, of the node it replaces.
  const Exp folded = propExp(ctx, inf(product, "+", var("x"))).value;
  // Taking the left operand requires the sum to be still an infix node: x keeps it from folding as
  // a whole.
  const Exp& left = std::get<OpInf>(folded->v).left;
  ASSERT_NE(litValue(left), nullptr);
  EXPECT_EQ(left->ann(), product->ann());
  const Exp call = ap("count", num(3), 11, tyZ());
  const Exp foldedCall = propExp(ctx, call).value;
  EXPECT_EQ(foldedCall->ann(), call->ann());
  EXPECT_EQ(*litValue(foldedCall), mkVR(3));
  // Literal colour words are resolved once.
  EXPECT_EQ(*litValue(propExp(ctx, lit(mkVEnum(tColorRed()))).value), rojo());
}

TEST(CstProp, GuardsStayRelationsAndUnchangedBodiesAreShared) {
  // Both sides of the guard are constant, yet only 1 + 1 is replaced: the relation is not decided,
  // and neither alternative is dropped.
  const ExpG body = when(var("x"), rel(inf(num(1), "+", num(1)), "==", num(2)),
                         otherwise(inf(var("x"), "*", var("x"))));
  const auto [ctx, errors] = cstProp(programOf({Fun{"f", {"x"}, body}, countFun()}));
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(ctx.ctxE.funs.size(), 2u);
  EXPECT_EQ(ctx.ctxE.funs.rows()[0].first, "f");
  EXPECT_EQ(ctx.ctxE.funs.rows()[1].first, "count");
  EXPECT_EQ(ctx.ctxE.funs.rows()[1].second.params, std::vector<std::string>{"n"});
  const ExpSi& alt = std::get<ExpSi>(ctx.ctxE.funs.find("f")->body->v);
  EXPECT_EQ(showCond(alt.guard), "2 == 2");
  EXPECT_EQ(alt.rest.get(), std::get<ExpSi>(body->v).rest.get()); // untouched tail shared

  // A body with nothing constant comes back as it was.
  const ExpG plain = otherwise(inf(var("x"), "*", var("x")));
  PropM<ExpG> same = propExpG(programOf({}), plain);
  EXPECT_EQ(same.value.get(), plain.get());
  EXPECT_TRUE(same.errors.empty());
  // A program none of whose bodies folds keeps its table of functions.
  const Ctx unfolded = programOf({Fun{"g", {"x"}, plain}, countFun()});
  const auto [kept, keptErrors] = cstProp(unfolded);
  EXPECT_TRUE(keptErrors.empty());
  EXPECT_EQ(kept.ctxE.funs.serial(), unfolded.ctxE.funs.serial());
  EXPECT_EQ(kept.ctxE.funs.find("g")->body.get(), plain.get());
}

TEST(CstProp, EveryEvaluationErrorOfAConstantNodeRefusesTheLoad) {
  // The integers above zero, so the literal 0 lies just outside.
  const Ty pos =
      Ty{TyComp{"Pos", makeRc<Ty>(tyZ()), consCond("p", rel(var("p"), ">", num(0)), nullptr)}};
  // Columns 30 and 40 sit inside the called bodies, so errors raised there are told apart from
  // those at the calls, columns 9 and 10. halve(5) is 2.5, which fails the integer check at the
  // call itself.
  const Fun loop{"loop", {"n"}, otherwise(ap("loop", var("n"), 30))};
  const Fun half{"half", {"n"}, otherwise(inf(var("n"), "/", num(0), 40))};
  const Fun halve{"halve", {"n"}, otherwise(inf(var("n"), "/", num(2)))};
  struct Case {
    const char* what;
    ExpG body;
    int column;
  };
  // The first case has the false guard 1 == 2: folding visits the alternative's value whatever the
  // guard says.
  const std::vector<Case> cases = {
      {"division in an alternative never chosen",
       when(inf(num(1), "/", num(0), 3), rel(num(1), "==", num(2)), otherwise(var("x"))), 3},
      {"negative exponent", otherwise(inf(num(2), "^", num(-1), 4)), 4},
      {"endless range", otherwise(ap(stdFunctionNameRange(), tuple({num(1), num(2), num(0)}), 5)),
       5},
      {"first of nothing", otherwise(ap(stdFunctionNameFirst(), lit(seq({})), 6)), 6},
      {"literal outside its set", otherwise(num(0, 7, pos)), 7},
      {"fraction where an integer is wanted", otherwise(num(0.5, 11, tyZ())), 11},
      {"call outside its codomain", otherwise(ap("halve", num(5), 8, tyZ())), 8},
      {"endless recursion", otherwise(ap("loop", num(1), 9)), 30},
      {"error inside the called body", otherwise(ap("half", num(1), 10)), 40},
  };
  for (const Case& c : cases) {
    Errors errors;
    // The endless recursion goes down to the nesting limit before it is refused, which needs the
    // larger stack.
    ASSERT_TRUE(runOnLargeStack([&] {
      errors = cstProp(programOf({Fun{"f", {"x"}, c.body}, loop, half, halve})).second;
    }));
    ASSERT_EQ(errors.size(), 1u) << c.what;
    // The cases raise different error types, so the column is read from whichever has a position;
    // -1 matches no expected column.
    const int column = std::visit(
        [](const auto& e) -> int {
          if constexpr (requires { e.pos.column; })
            return e.pos.column;
          else
            return -1;
        },
        errors[0].v);
    EXPECT_EQ(column, c.column) << c.what << ": " << showError(errors[0]);
  }
}

// An alternative's value comes before its guard, and both before the rest, giving columns 3, 9,
// 15. The sum and product around 3 / 0 are constant too but add no errors of their own.
TEST(CstProp, ErrorsAreReportedOnceByTheInnermostNodeInFoldingOrder) {
  const Exp bad1 = inf(num(1), "/", num(0), 3);
  const Exp bad2 = inf(num(2), "/", num(0), 9);
  // Two independent faults, and a fault inside a larger constant expression.
  const ExpG body =
      when(inf(bad1, "+", var("x")), rel(bad2, "==", num(1)),
           otherwise(inf(inf(num(1), "+", inf(num(3), "/", num(0), 15)), "*", num(2))));
  PropM<ExpG> r = propExpG(programOf({}), body);
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(columnOf<err::DivZero>(r.errors[0]), 3);
  EXPECT_EQ(columnOf<err::DivZero>(r.errors[1]), 9);
  EXPECT_EQ(columnOf<err::DivZero>(r.errors[2]), 15);
}

TEST(CstProp, FoldingReachesTheNestingLimit) {
  ASSERT_TRUE(runOnLargeStack([] {
    const Ctx ctx = programOf({countFun()});
    // count(n) nests n + 1 applications, so limit - 2 is the largest argument accepted. One more
    // is refused at the recursive application in count's body, column 20, not at the written call,
    // column 3.
    EXPECT_TRUE(propExp(ctx, ap("count", num(applicationNestingLimit - 2))).errors.empty());
    PropM<Exp> refused = propExp(ctx, ap("count", num(applicationNestingLimit - 1), 3));
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(columnOf<err::EvalLimit>(refused.errors[0]), 20);

    // Applications written around a parameter: evaluating the outermost walks down through all
    // of them before it meets the parameter, so the limit applies to the written nesting too.
    const auto nested = [](int depth) {
      Exp e = var("x");
      // Columns grow outwards from 1 at the innermost application, the last one reached and so the
      // one refused when the depth equals the limit.
      for (int i = 1; i <= depth; ++i)
        e = ap("count", e, i);
      return e;
    };
    EXPECT_TRUE(propExp(ctx, nested(applicationNestingLimit - 1)).errors.empty());
    PropM<Exp> deep = propExp(ctx, nested(applicationNestingLimit));
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(columnOf<err::EvalLimit>(deep.errors[0]), 1);
  }));
}

} // namespace
} // namespace velmora
