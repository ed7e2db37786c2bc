/*
 * Checks whole programs built as syntax trees, from duplicate definitions to the annotated bodies
 * that checking returns. Most tests load the program's sets and functions into a context, pass
 * both to runCheck and compare the errors or the resulting context. Programs go in either as
 * lvalues, which must stay intact, or as rvalues, whose bodies may be released or filled in place.
 * Other tests cover programs whose errors or sets could keep the checker from finishing, and the
 * last one bounds how checking time grows with size.
 */
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/ReservedNames.h"

namespace velmora::test {
namespace {

// The load context of a program: its sets in ctxC, its functions in the environment.
Ctx loadContext(const Program& p) {
  Ctx c = initCtx("Geo", "", false, false);
  c.ctxC = Table<TConj>(initCnjs(p.sets));
  c.ctxE = initEnv(p.funs);
  return c;
}

Errors check(const Program& p) {
  return runCheck(p, loadContext(p)).second;
}

// A function without parameters has the empty product as domain, so it is called as ap(name,
// tup({})). The line goes to the definition only; the body keeps its own position, 1:1 by default.
FDef constant(const std::string& name, int line, Exp body = num(0)) {
  return fun(name, cProd({}), cR(), {}, std::move(body), at(line, 1));
}

TEST(Duplicates, BuiltinSetAndFunctionNamesCount) {
  // Only R clashes with a built-in set here: Z and Fig3D are defined too, yet the expected text
  // has no entry for them. A built-in has no position and is listed as Velmora.
  Program setR{{enumSet("R", {"A"}, at(1, 1)), enumSet("Z", {"B"}, at(2, 1)),
                enumSet("Fig3D", {"C"}, at(3, 1))},
               {}};
  EXPECT_EQ(texts(check(setR)), "Error:  Set R was defined more than once. Defined in:\n"
                                "- {file: Geo line: 1 column: 1}\n- Velmora\n");
  Program sin{{}, {fun(stdFunctionNameSine(), cR(), cR(), {"x"}, var("x"), at(4, 1))}};
  EXPECT_EQ(texts(check(sin)), "Error:  Function sin was defined more than once. Defined in:\n"
                               "- {file: Geo line: 4 column: 1}\n- Velmora\n");
}

TEST(Duplicates, GroupsInCharacterCodeOrderAndNothingElseIsChecked) {
  // The variables undefined and nor are defined nowhere, so an error about either would show that
  // bodies were checked despite the duplicates. Four groups are expected and a, defined once, is
  // in none.
  Program p{{enumSet("Bx", {"A"}, at(1, 1)), enumSet("Ab", {"B"}, at(2, 1)),
             enumSet("Bx", {"C"}, at(3, 1)), enumSet("Ab", {"D"}, at(4, 1))},
            {constant("f2", 5, var("undefined")), constant("f10", 6), constant("f2", 7),
             constant("f10", 8), constant("f10", 9, var("nor")), constant("a", 10)}};
  Errors es = check(p);
  ASSERT_EQ(es.size(), 4u);
  EXPECT_EQ(showError(es[0]).substr(0, 8), " Set Ab ");
  EXPECT_EQ(showError(es[1]).substr(0, 8), " Set Bx ");
  // f10 precedes f2 because names compare character by character and '1' is less than '2'. Within
  // a group the positions follow the order of definition.
  EXPECT_EQ(es[2], (Error{err::FunDup{"f10", {at(6, 1), at(8, 1), at(9, 1)}}}));
  EXPECT_EQ(es[3], (Error{err::FunDup{"f2", {at(5, 1), at(7, 1)}}}));

  Program funsOnly{{}, {constant("B", 1), constant("a", 2), constant("a", 3), constant("B", 4)}};
  Errors fs = check(funsOnly);
  ASSERT_EQ(fs.size(), 2u);
  EXPECT_EQ(fs[0], (Error{err::FunDup{"B", {at(1, 1), at(4, 1)}}})); // "B" before "a"

  // An included file's definition comes after the including file's.
  Program included{{}, {constant("f", 1), fun("f", cR(), cR(), {"x"}, var("x"), at(1, 1, "Lib"))}};
  // Both definitions stand at 1:1 and differ only in their source, so their order comes from their
  // place in the program, not from line and column.
  EXPECT_EQ(check(included)[0], (Error{err::FunDup{"f", {at(1, 1), at(1, 1, "Lib")}}}));
}

TEST(Duplicates, TwoBuiltinsOfOneNameFormAGroup) {
  Ctx c = initCtx("Geo", "", false, false);
  // Replaces the built-in function types with a table where twice occurs two times. Built-ins have
  // no position, so the group holds two empty optionals; x occurs once and forms no group.
  c.ctxPF = Table<FunTy>(
      {{"twice", FunTy{tR(), tR()}}, {"x", FunTy{tR(), tR()}}, {"twice", FunTy{tR(), tR()}}});
  auto r = ckProgram(c, Program{});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], (Error{err::FunDup{"twice", {std::nullopt, std::nullopt}}}));
}

TEST(Program, SetErrorsComeFirstAndEachErrorOnce) {
  Program p{{enumSet("S", {"A", "A"}, at(9, 1))},
            {constant("f", 1, var("z", at(1, 20))), constant("g", 2, ap("f", tup({})))}};
  EXPECT_EQ(texts(check(p)),
            "Error: {file: Geo line: 9 column: 1}\n On set definition S duplicate elements: "
            "[\"A\"].\n"
            "Error: {file: Geo line: 1 column: 20}\n Variable z is not defined.\n");
}

TEST(Program, ReturnsTheContextWithTypesSetsAndCheckedBodies) {
  Cond positive = rel(var("n"), ">", num(0));
  // The sum in inc has type R while Nat, a subset of Z, is required. That counts as a fit, so no
  // error is expected and the required type is the one recorded.
  Program p{{compSet("Nat", "n", cZ(), positive)},
            {fun("inc", cR(), cNom("Nat"), {"x"}, op(var("x"), "+", num(1))),
             fun("twice", cNom("Nat"), cR(), {"y"}, ap("inc", var("y")))}};
  auto [c, errors] = runCheck(p, loadContext(p));
  EXPECT_TRUE(errors.empty()) << texts(errors);
  ASSERT_EQ(c.ctxF.size(), 2u);
  EXPECT_EQ(showTy(c.ctxF.find("inc")->codomain), "Nat");
  EXPECT_EQ(c.ctxC.size(), 1u);
  const UserFun* inc = c.ctxE.funs.find("inc");
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(inc->params, std::vector<std::string>{"x"});
  const Exp& body = std::get<Else>(inc->body->v).value;
  // The body is annotated with the full comprehension type of Nat, condition included, and not
  // with the R of the sum.
  EXPECT_EQ(tyExp(body), cnjToTy(c, false, cNom("Nat")).value); // runs through the set check
  const Exp& call = std::get<Else>(c.ctxE.funs.find("twice")->body->v).value;
  // inc yields Nat but twice requires R, so the call is recorded as R. Its argument y is a Nat
  // passed where inc takes R, and is recorded as R as well.
  EXPECT_EQ(showTy(tyExp(call)), "R");
  EXPECT_EQ(showTy(tyExp(std::get<Ap>(call->v).arg)), "R");
  // Compares addresses: the checked context must still point to the shared table of built-in
  // functions, not to a copy.
  EXPECT_EQ(c.ctxE.envF, &stdF());
}

TEST(Program, AContextWithoutTheProgramsSetsStillGetsItsSecondPass) {
  // The first pass finds no set S and reports it; the second runs with the sets put back.
  Program p{{enumSet("S", {"A"}, at(1, 1))},
            {fun("f", cNom("S", at(2, 6)), cR(), {"x"}, num(1), at(2, 1))}};
  // ctxC is left without S, unlike in loadContext, so the set can come only from the program
  // passed to runCheck.
  Ctx bare = initCtx("Geo", "", false, false);
  auto [c, errors] = runCheck(p, bare);
  EXPECT_TRUE(errors.empty()) << texts(errors);
  EXPECT_EQ(showTy(c.ctxF.find("f")->domain), "S");
  // The temporary copy takes the rvalue path, which must recover the sets just as the lvalue call
  // above does.
  auto [c2, errors2] = runCheck(Program(p), bare);
  EXPECT_TRUE(errors2.empty()) << texts(errors2);
  EXPECT_EQ(showTy(c2.ctxF.find("f")->domain), "S");
}

TEST(Program, AProgramNobodyReadsAgainChecksAlikeAndLetsGoOfItsBodies) {
  Program p{{enumSet("S", {"A", "A"}, at(9, 1))},
            {constant("f", 1, var("z", at(1, 20))), constant("g", 2, ap("f", tup({}))),
             fun("h", cR(), cR(), {"x"}, op(var("x"), "*", num(2)), at(3, 1))}};
  auto [read, readErrors] = runCheck(p, loadContext(p));
  // The copy is given up to the checker while p stays whole, to load the context and to compare
  // names with afterwards.
  Program consumed = p;
  auto [c, errors] = runCheck(std::move(consumed), loadContext(p));
  EXPECT_EQ(errors, readErrors);
  ASSERT_EQ(c.ctxE.funs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.ctxE.funs.rows()[i].first, read.ctxE.funs.rows()[i].first);
    const Exp& mine = std::get<Else>(c.ctxE.funs.rows()[i].second.body->v).value;
    const Exp& theirs = std::get<Else>(read.ctxE.funs.rows()[i].second.body->v).value;
    // The text and the annotated type are compared separately, so a body that prints alike but was
    // given another type still fails.
    EXPECT_EQ(showExp(mine), showExp(theirs));
    EXPECT_EQ(tyExp(mine), tyExp(theirs));
    // Reads consumed after the move on purpose: the definitions must still be there with their
    // names, and only the body pointers are empty.
    EXPECT_FALSE(consumed.funs[i].ecu.body); // released once checked
    EXPECT_EQ(consumed.funs[i].name, p.funs[i].name);
  }
}

TEST(Program, AConsumedBodyIsFilledInWhereNothingElseHoldsIt) {
  // f's body is held by the program alone; g's product is also held here.
  Exp kept = tup({var("y"), num(1)});
  Program p{{},
            {fun("f", cR(), cR(), {"x"}, op(var("x"), "*", num(2)), at(1, 1)),
             fun("g", cProd({cR(), cR()}), cProd({cR(), cZ()}), {"y", "z"}, kept, at(2, 1))}};
  // A raw pointer adds no owner. Holding an Exp here would make f's body shared and defeat the
  // identity check below.
  const ExpNode* parsedF = std::get<Else>(p.funs[0].ecu.body->v).value.get();
  // The context is loaded from an empty program because one loaded from p would hold the bodies
  // too, and f's would no longer have a single owner.
  auto [c, errors] = runCheck(std::move(p), loadContext(Program{}));
  EXPECT_TRUE(errors.empty()) << texts(errors);
  const Exp& f = std::get<Else>(c.ctxE.funs.find("f")->body->v).value;
  EXPECT_EQ(f.get(), parsedF);
  EXPECT_EQ(showTy(tyExp(f)), "R");
  EXPECT_EQ(showTy(tyExp(std::get<OpInf>(f->v).left)), "R");
  const Exp& g = std::get<Else>(c.ctxE.funs.find("g")->body->v).value;
  // kept is a second owner of g's tuple, so the checker has to annotate a new node. Writing into
  // the old one would change the tree this test still holds.
  EXPECT_NE(g.get(), kept.get());
  EXPECT_EQ(showTy(tyExp(g)), "(R X Z)");
  // The tree held here is as it was built, to its leaves.
  EXPECT_TRUE(std::holds_alternative<TyAny>(tyExp(kept).v));
  EXPECT_TRUE(std::holds_alternative<TyAny>(tyExp(std::get<EProd>(kept->v).components[0]).v));
}

TEST(Program, FigureLiteralInAComprehensionConditionStillConverges) {
  // The error holds the set's type, whose condition compares with a figure.
  Program p{{compSet("F", "g", cFig(), rel(var("g"), "/=", lit(figVacia())))},
            {fun("f", cR(), cNom("F"), {"x"}, var("x", at(2, 9)))}};
  Errors es = check(p);
  ASSERT_EQ(es.size(), 2u); // the set's own relation between figures, then the body's
  EXPECT_EQ(showError(es[1]),
            "{file: Geo line: 2 column: 9}\n Expected elements of F but found R.");
}

TEST(Program, ErrorsThatEqualNothingStillEndTheLoop) {
  // A NaN literal makes the set's type, and so the error that holds it, unequal to itself.
  Program p{{compSet("N", "n", cR(), rel(var("n"), "/=", num(std::nan(""))))},
            {fun("f", cR(), cNom("N"), {"x"}, lit(figVacia(), at(2, 9)))}};
  Errors es = check(p);
  // The error is compared by its text, since a NaN inside makes it unequal even to an identical
  // one.
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(showError(es[0]),
            "{file: Geo line: 2 column: 9}\n Expected elements of N but found Fig.");
}

TEST(Program, CyclicSetsAreReportedNotFollowedForever) {
  Cond c = rel(var("v"), ">", num(0));
  Program p{{compSet("A", "v", cNom("A", at(1, 14)), c)},
            {fun("f", cNom("A", at(2, 6)), cR(), {"x"}, num(1))}};
  // Both errors point to 1:14, where the definition of A refers to itself, and neither to 2:6,
  // where f names A. Equal errors are not merged here.
  EXPECT_EQ(texts(check(p)), "Error: {file: Geo line: 1 column: 14}\n Set A is not defined.\n"
                             "Error: {file: Geo line: 1 column: 14}\n Set A is not defined.\n");
}

TEST(Program, ManyDefinitionsCheckInLinearTime) {
  // Each function calls the one before it; the table lookups must not scan.
  // As many enumerations as functions, each function comparing an element of its own.
  auto build = [](int n) {
    Program p;
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(i);
      const std::string previous = std::to_string(i - 1);
      p.sets.push_back(enumSet("S" + k, {"A" + k, "B" + k}));
      // f0 has no predecessor and returns 1. Every later fi adds f(i-1)(x, s) to first(s), so its
      // check needs the type of another user function and of a built-in.
      Exp value =
          i == 0 ? num(1)
                 : op(ap("f" + previous, tup({var("x"), var("s")})), "+", ap("first", var("s")));
      // The guard compares two elements of the function's own set, so finding the set an element
      // belongs to is part of the measured work.
      p.funs.push_back(fun("f" + k, cProd({cR(), cSec(cR())}), cR(), {"x", "s"},
                           when(value, rel(elem("A" + k), "/=", elem("B" + k)), orElse(num(0)))));
    }
    return p;
  };
  auto timed = [&](int n) {
    // The program and its context are built before the clock starts, so neither counts in the
    // time.
    Program p = build(n);
    Ctx c = loadContext(p);
    auto start = std::chrono::steady_clock::now();
    auto [out, errors] = runCheck(p, c);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(out.ctxE.funs.size(), static_cast<std::size_t>(n));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double small = timed(2000);
  double large = timed(20000);
  // Ten times the definitions may take thirty times as long plus 0.05 s, which absorbs noise in
  // short runs. With 0.01 s for the small program the limit is 0.35 s, while quadratic growth
  // would need about 1 s.
  EXPECT_LT(large, 30 * small + 0.05) << small << " s for 2000, " << large << " s for 20000";
}

} // namespace
} // namespace velmora::test
