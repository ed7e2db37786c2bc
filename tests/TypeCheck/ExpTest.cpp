/*
 * Builds small expression trees with the helpers of Trees.h, runs them through ckExp, ckCond and
 * ckExpG, and compares the outcome with what is expected. Each check takes a context and a tree,
 * and all but conditions take an expected type too; it hands back an annotated tree together with
 * a list of errors. A failed check therefore still yields a value, and many tests inspect both
 * halves. Types and errors are compared as rendered text, so the wording, the positions and the
 * order of errors are all pinned down here.
 */
#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/Warning.h"

namespace velmora::test {
namespace {

// Works only on infix nodes: std::get throws if the node holds another alternative. The reference
// points into the node, so the tree has to outlive it.
const OpInf& inf(const Exp& e) {
  return std::get<OpInf>(e->v);
}
std::string ty(const Exp& e) {
  return showTy(tyExp(e));
}

// A literal 1 on its own has type Z, yet as an operand of + it is annotated R, and so is the sum.
TEST(CheckExp, ArithmeticIsRealAndRealFitsInteger) {
  auto sum = ckExp(context(), op(num(1), "+", num(2)), tAny());
  EXPECT_TRUE(sum.errors.empty());
  EXPECT_EQ(ty(sum.value), "R");
  EXPECT_EQ(ty(inf(sum.value).left), "R");
  EXPECT_EQ(ty(inf(sum.value).right), "R");

  // The quotient is R although Z was expected, and no error is raised: a real passes where an
  // integer is wanted.
  auto half = ckExp(context({}, {{"x", tZ()}}), op(var("x"), "/", num(2)), tZ());
  EXPECT_TRUE(half.errors.empty());
  EXPECT_EQ(ty(half.value), "R");

  // The operand is refused, but the negation still has type R, so an enclosing expression can go
  // on being checked.
  auto colour = ckExp(context(), neg(lit(rojo()), at(1, 1)), tAny());
  EXPECT_EQ(ty(colour.value), "R");
  EXPECT_EQ(texts(colour.errors),
            "Error: {file: Geo line: 1 column: 1}\n Expected elements of R but found Color.\n");
}

// The index has to be a number literal, rounded before it is compared with the tuple's length.
// With two components, 2.5 becomes 2 and selects Fig, while 0.4 becomes 0 and is out of range. The
// sum 1 + 1 is refused although it would give 2. Range errors carry the position of the index
// (column 9), invalid ones that of the operator (column 2).
TEST(CheckExp, ProjectionIndexTests) {
  Ctx c = context({}, {{"p", tProd({tR(), tFig()})}, {"k", tZ()}});
  const struct {
    Exp index;
    std::string result; // the node's type, or the one error
  } cases[] = {
      {num(1), "R"},
      {num(2.5), "Fig"}, // rounds half to even
      {num(3, at(1, 9)), "{file: Geo line: 1 column: 9}\n Out of range index."},
      {num(0, at(1, 9)), "{file: Geo line: 1 column: 9}\n Out of range index."},
      {num(0.4, at(1, 9)), "{file: Geo line: 1 column: 9}\n Out of range index."},
      {op(num(1), "+", num(1)), "{file: Geo line: 1 column: 2}\n Invalid index."},
      {var("k"), "{file: Geo line: 1 column: 2}\n Invalid index."},
      {neg(num(1)), "{file: Geo line: 1 column: 2}\n Invalid index."},
  };
  // The same string serves as type or error text, so a case that wrongly passes or fails still
  // shows up as a mismatch.
  for (const auto& k : cases) {
    auto r = ckExp(c, op(var("p"), "!", k.index, at(1, 2)), tAny());
    if (r.errors.empty()) {
      EXPECT_EQ(ty(r.value), k.result);
    } else {
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(showError(r.errors[0]), k.result);
      EXPECT_EQ(ty(r.value), "A");
    }
  }
  // The error points at the operand in column 1, not at the operator in column 3.
  auto notTuple = ckExp(c, op(num(5, at(1, 1)), "!", num(1), at(1, 3)), tAny());
  EXPECT_EQ(texts(notTuple.errors),
            "Error: {file: Geo line: 1 column: 1}\n Expected elements of Any Tuple but found Z.\n");
}

TEST(CheckExp, ProjectionOfComprehensionOverProductUsesItsBase) {
  Cond cnd = rel(var("q"), "/=", num(0));
  Ctx c = context({compSet("Pt", "q", cProd({cR(), cColor()}), cnd)});
  // Done in a second step because the type of p is made from Pt, which the context must already
  // hold.
  c = addVars({{"p", cnjToTy(c, false, cNom("Pt")).value}}, c);
  auto second = ckExp(c, op(var("p"), "!", num(2)), tAny());
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(ty(second.value), "Color");
  // The left operand is annotated with the general tuple type, not with the set Pt.
  EXPECT_EQ(ty(inf(second.value).left), "Any Tuple");
  // So a colour component can no longer be added to a number.
  auto sum = ckExp(c, op(op(var("p"), "!", num(2), at(1, 4)), "+", num(1)), tAny());
  EXPECT_EQ(texts(sum.errors),
            "Error: {file: Geo line: 1 column: 4}\n Expected elements of R but found Color.\n");
  // The bound comes from the base product R X Color: two components, so 3 is out of range.
  auto outside = ckExp(c, op(var("p"), "!", num(3, at(1, 8))), tAny());
  EXPECT_EQ(texts(outside.errors), "Error: {file: Geo line: 1 column: 8}\n Out of range index.\n");
}

TEST(CheckExp, ConsChecksTheTailFirst) {
  auto one = ckExp(context(), op(num(1), ":", emptySeq()), tAny());
  EXPECT_TRUE(one.errors.empty());
  EXPECT_EQ(ty(one.value), "Z*");
  EXPECT_EQ(ty(inf(one.value).right), "A*");

  // The real head widens the result: 1.5 in front of a Z* gives R*, without an error.
  Ctx c = context({}, {{"s", tSec(tZ())}});
  auto onto = ckExp(c, op(num(1.5), ":", var("s")), tAny());
  EXPECT_TRUE(onto.errors.empty());
  EXPECT_EQ(ty(inf(onto.value).left), "R"); // checked against Z: a real keeps R
  EXPECT_EQ(ty(onto.value), "R*");

  // A head that fails takes the expected element type, and one that fits keeps its own.
  auto failed = ckExp(c, op(var("z"), ":", var("s")), tSec(tR()));
  EXPECT_EQ(failed.errors.size(), 1u);
  EXPECT_EQ(ty(failed.value), "R*");
  // The expected element type is any enumeration, but the result names S, the set that A belongs
  // to.
  auto kept =
      ckExp(context({enumSet("S", {"A"})}), op(elem("A"), ":", emptySeq()), tSec(tAnyEnum()));
  EXPECT_EQ(ty(kept.value), "S*");

  // The error in column 5 comes before the one in column 1, which shows that the tail is checked
  // first.
  auto bothWrong = ckExp(context(), op(var("a", at(1, 1)), ":", var("b", at(1, 5))), tAny());
  EXPECT_EQ(texts(bothWrong.errors),
            "Error: {file: Geo line: 1 column: 5}\n Variable b is not defined.\n"
            "Error: {file: Geo line: 1 column: 1}\n Variable a is not defined.\n");
}

TEST(CheckExp, FirstAndRest) {
  Ctx c = context({}, {{"s", tSec(tR())}});
  auto first = ckExp(c, ap("first", var("s")), tAny());
  EXPECT_TRUE(first.errors.empty());
  EXPECT_EQ(ty(first.value), "R");
  auto rest = ckExp(c, ap("rest", var("s")), tAny());
  EXPECT_TRUE(rest.errors.empty());
  EXPECT_EQ(ty(rest.value), "R*");
  EXPECT_EQ(texts(ckExp(c, ap("first", num(5, at(1, 7))), tAny()).errors),
            "Error: {file: Geo line: 1 column: 7}\n Expected elements of A* but found Z.\n");
  // rest of something that cannot be a sequence is reported like first's, not left to fail.
  const std::pair<Exp, std::string> notSequences[] = {{num(5, at(1, 7)), "Z"},
                                                      {lit(rojo(), at(1, 7)), "Color"},
                                                      {tup({num(1), num(2)}, at(1, 7)), "(Z X Z)"}};
  for (const auto& [arg, found] : notSequences) {
    auto r = ckExp(c, ap("rest", arg), tAny());
    EXPECT_EQ(texts(r.errors),
              "Error: {file: Geo line: 1 column: 7}\n Expected elements of A* but found " + found +
                  ".\n");
    EXPECT_EQ(ty(r.value), "A");
  }
  // Something that may be a sequence passes as before.
  EXPECT_TRUE(ckExp(context({}, {{"u", tAny()}}), ap("rest", var("u")), tAny()).errors.empty());
}

TEST(CheckExp, ApplicationsFitTheCodomainBeforeTheArgument) {
  // The product domain makes f take one pair, so a lone number fails as a type mismatch rather
  // than as a wrong argument count.
  FDef pair = fun("f", cProd({cR(), cR()}), cR(), {"a", "b"}, var("a"));
  Ctx c = context({}, {}, {pair});
  auto wrongArity = ckExp(c, ap("f", num(1, at(1, 3))), tAny());
  EXPECT_EQ(texts(wrongArity.errors),
            "Error: {file: Geo line: 1 column: 3}\n Expected elements of (R X R) but found Z.\n");
  // Both errors are kept, the result's mismatch ahead of the argument's.
  auto both = ckExp(c, ap("f", num(1, at(1, 9)), at(1, 1)), tFig());
  EXPECT_EQ(texts(both.errors),
            "Error: {file: Geo line: 1 column: 1}\n Expected elements of Fig but found R.\n"
            "Error: {file: Geo line: 1 column: 9}\n Expected elements of (R X R) but found Z.\n");
  // The context declares only f, yet sin is found.
  auto builtin = ckExp(c, ap("sin", num(1)), tAny());
  EXPECT_TRUE(builtin.errors.empty());
  EXPECT_EQ(ty(builtin.value), "R");

  Exp args = tup({var("x"), var("y")});
  // Neither x nor y is defined, but only the missing function is reported: its argument is not
  // checked.
  auto undefined = ckExp(c, ap("g", args, at(1, 2)), tAny());
  EXPECT_EQ(texts(undefined.errors),
            "Error: {file: Geo line: 1 column: 2}\n Function g is not defined.\n");
  // Comparing addresses proves that the very same argument node is kept, not an equal copy.
  EXPECT_EQ(std::get<Ap>(undefined.value->v).arg.get(), args.get()); // left as it was
}

TEST(CheckExp, TuplesAgainstProducts) {
  Ctx c = context({compSet("P", "p", cProd({cR(), cR()}), rel(var("p"), "/=", num(0)))});
  Ty pair = tProd({tR(), tR()});
  // The undefined z is the surplus third component. Only the length is reported, and the checked
  // tuple is cut down to the two components expected.
  auto tooLong = ckExp(c, tup({num(1), num(2), var("z")}, at(1, 1)), pair);
  EXPECT_EQ(
      texts(tooLong.errors),
      "Error: {file: Geo line: 1 column: 1}\n Tuple length is not the expected: 2 against 3.\n");
  EXPECT_EQ(std::get<EProd>(tooLong.value->v).components.size(), 2u);
  EXPECT_EQ(ty(tooLong.value), "(R X R)");
  // A component that fails takes the expected type, and one that fits keeps its own.
  auto failed = ckExp(c, tup({var("z"), num(1)}), tProd({tR(), tAnyEnum()}));
  EXPECT_EQ(failed.errors.size(), 2u);
  EXPECT_EQ(ty(failed.value), "(R X Any Enumerate)");
  auto kept =
      ckExp(context({enumSet("S", {"A"})}), tup({num(1), elem("A")}), tProd({tAny(), tAnyEnum()}));
  EXPECT_TRUE(kept.errors.empty()) << texts(kept.errors);
  EXPECT_EQ(ty(kept.value), "(Z X S)");

  Ty p = cnjToTy(c, false, cNom("P")).value;
  auto toSet = ckExp(c, tup({num(1), num(2.5)}), p);
  EXPECT_TRUE(toSet.errors.empty());
  // The tuple as a whole is annotated with the set's type, while its components keep the types
  // found for them.
  EXPECT_EQ(tyExp(toSet.value), p);
  EXPECT_EQ(ty(std::get<EProd>(toSet.value->v).components[0]), "Z"); // checked against A
  EXPECT_EQ(ckExp(c, tup({num(1), lit(rojo())}), p).errors.size(), 1u);
}

TEST(CheckExp, VariablesAndLiterals) {
  Ctx c = context({enumSet("S", {"A"})}, {{"x", tZ()}});
  // The variable is declared Z but annotated with the expected R, unlike the enumeration element
  // below, which keeps S.
  auto v = ckExp(c, var("x"), tR());
  EXPECT_EQ(ty(v.value), "R");
  // A position at the prompt is rendered with a column only, without file or line.
  EXPECT_EQ(texts(ckExp(c, var("y", prompt(5)), tAny()).errors),
            "Error: {Interpreter column: 5}\n Variable y is not defined.\n");
  auto element = ckExp(c, elem("A"), tAnyEnum());
  EXPECT_EQ(ty(element.value), "S");
  auto unknown = ckExp(c, elem("Q", at(2, 2)), tR());
  EXPECT_EQ(ty(unknown.value), "R"); // the failed literal takes the expected type
  EXPECT_EQ(unknown.errors.size(), 1u);
}

TEST(CheckCond, RelationsNeedAComparableRightOperand) {
  Ctx c = context({enumSet("S", {"A", "B"})},
                  {{"f", tFig()}, {"p", tProd({tR()})}, {"s", tSec(tR())}, {"k", tColor()}});
  // Numbers, sequences, colours and enumeration elements can be ordered; figures and tuples
  // cannot.
  const struct {
    Exp left, right;
    bool accepted;
  } cases[] = {
      {num(1), num(2), true},       {var("s"), var("s"), true},  {var("k"), var("k"), true},
      {elem("A"), elem("B"), true}, {var("f"), var("f"), false}, {var("p"), var("p"), false},
  };
  for (const auto& k : cases) {
    auto r = ckCond(c, rel(k.left, "<", k.right, at(3, 3)));
    EXPECT_EQ(r.errors.empty(), k.accepted) << texts(r.errors);
    if (!k.accepted) {
      // Only the start of the message is compared, since the type found differs between the
      // refused cases.
      EXPECT_NE(texts(r.errors).find("Expected elements of R, Color, Any Enumerate o A* but found"),
                std::string::npos);
    }
  }
  // A failing first condition does not stop the second from being checked.
  auto and2 =
      ckCond(c, conjunction({pred(num(1, at(1, 4))), rel(var("q", at(1, 9)), "==", num(1))}));
  EXPECT_EQ(texts(and2.errors),
            "Error: {file: Geo line: 1 column: 4}\n Expected elements of A* but found Z.\n"
            "Error: {file: Geo line: 1 column: 9}\n Variable q is not defined.\n");
}

TEST(CheckExpG, EveryAlternativeAgainstTheExpectedTypeInSourceOrder) {
  Ctx c = context({}, {{"x", tZ()}});
  // Each undefined name has its own position, so the error list reveals the order of the walk:
  // value a, its condition b, then the condition c of the next alternative, and last the value d
  // of the else.
  ExpG body = when(var("a", at(1, 1)), rel(var("b", at(1, 3)), ">", num(0)),
                   when(var("x"), rel(var("x"), ">", var("c", at(2, 3))),
                        orElse(var("d", at(3, 1)), at(3, 1)), at(2, 1)),
                   at(1, 1));
  auto r = ckExpG(c, body, tR());
  EXPECT_EQ(texts(r.errors), "Error: {file: Geo line: 1 column: 1}\n Variable a is not defined.\n"
                             "Error: {file: Geo line: 1 column: 3}\n Variable b is not defined.\n"
                             "Error: {file: Geo line: 2 column: 3}\n Variable c is not defined.\n"
                             "Error: {file: Geo line: 3 column: 1}\n Variable d is not defined.\n");
  const auto& first = std::get<ExpSi>(r.value->v);
  const auto& second = std::get<ExpSi>(first.rest->v);
  // The expected type is stored on every level of the chain, the nested alternative and the
  // closing else included, not just on the outermost node.
  EXPECT_EQ(first.ann.typ, tR());
  EXPECT_EQ(second.ann.typ, tR());
  EXPECT_EQ(ty(second.value), "R");
  EXPECT_EQ(std::get<Else>(second.rest->v).ann.typ, tR());
}

} // namespace
} // namespace velmora::test

namespace velmora::test {
namespace {

TEST(CheckExp, DeepTreesOnTheCommandStack) {
  // A sequence written out as 200000 conses nests as deep as the parser allows trees to go.
  bool ran = runOnLargeStack([] {
    Exp e = emptySeq();
    // Built from the inside out: each pass wraps the previous tree as the tail, so 199999 ends up
    // as the outermost head.
    for (int i = 0; i < 200000; ++i)
      e = op(num(i), ":", e);
    auto r = ckExp(context(), e, tAny());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(showTy(tyExp(r.value)), "Z*");
    // The warnings walk the same checked tree, so they have to cope with this depth as well.
    EXPECT_TRUE(wrnExp(r.value, context()).empty());
  });
  // Without this check, a stack that could not be set up would skip the job and let the test pass
  // with nothing verified.
  EXPECT_TRUE(ran);
}

} // namespace
} // namespace velmora::test
