/*
 * Checks equality, ordering, copying and substitution on the core data: source positions, values,
 * set expressions, types and syntax trees. Most tests build two objects separately and compare
 * them, so a comparison that looked only at addresses would fail. Where an order exists, it is
 * usually tested together with equality, since the two have to agree. Large values are compared as
 * well, to show that the work does not grow the call stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoreFixtures.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tables depend on its sign and not on its size:
// both 5 and 1 become 1.
int sgn(int c) {
  return (c > 0) - (c < 0);
}

Val cnomSeq(std::initializer_list<Val> es, int column) {
  return seqOf(es, Conj{conj::CNom{"S", at(3, column)}});
}

TEST(SourcePos, EqualityAndOrder) {
  // A position without a file name and one with an empty name count as the same place, for
  // equality and for order alike.
  SourcePos interactive{nullptr, 1, 1};
  SourcePos emptyName{makeRc<std::string>(""), 1, 1};
  EXPECT_EQ(interactive, emptyName);
  EXPECT_EQ(posCompare(interactive, emptyName), 0);

  struct Case {
    SourcePos a, b;
  };
  // Each a orders strictly before its b.
  const Case less[] = {
      {at(9, 9, "A"), at(1, 1, "AB")}, // a proper prefix first, whatever the line
      {at(9, 9, "B"), at(1, 1, "a")},  // by character code
      {at(2, 9), at(3, 1)},
      {at(3, 5), at(3, 12)},
      {emptyName, at(1, 1, "A")},
  };
  // Both directions are checked, along with inequality. Columns compare as numbers: 5 comes before
  // 12, although as text "12" would come first.
  for (const Case& c : less) {
    EXPECT_LT(posCompare(c.a, c.b), 0);
    EXPECT_GT(posCompare(c.b, c.a), 0);
    EXPECT_FALSE(c.a == c.b);
  }
}

TEST(ValueOrder, CasesFromTheLanguage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Val fig = mkVFig(circle(1));
  const Val fig3 = mkVFig3D(sphere(1));
  struct Case {
    const char* what;
    Val a, b;
    int order;              // of a against b
    bool reversible = true; // b against a gives the opposite (not with a NaN)
  };
  // The kind decides before the contents: the sequence holding 9 comes before the empty tuple.
  // Within sequences the elements are compared first, then the length, then the set, so 2 alone is
  // greater than 1:5 although it is shorter. A comparison with a NaN on either side gives
  // "greater", so it has no opposite.
  const Case cases[] = {
      {"zero and minus zero", num(0.0), num(-0.0), 0},
      {"real before element", num(1000), mkVEnum("A"), -1},
      {"element before figure", mkVEnum("Z"), fig, -1},
      {"figure before 3D figure", fig, fig3, -1},
      {"colour before sequence", mkVColor(white), seqOf({}), -1},
      {"sequence before tuple", seqOf({num(9)}), tup({}), -1},
      {"by character code", mkVEnum("B"), mkVEnum("a"), -1},
      {"first difference decides", mkVEnum("Ab"), mkVEnum("B"), -1},
      {"prefix first", mkVEnum("A"), mkVEnum("AB"), -1},
      {"shorter sequence first", seqOf({num(1)}), seqOf({num(1), num(0)}), -1},
      {"elements before length", seqOf({num(2)}), seqOf({num(1), num(5)}), 1},
      {"set decides equal elements", seqOf({}), seqOf({}, setAny()), -1},
      {"equal empty sequences", seqOf({}, setAny()), seqOf({}, setAny()), 0},
      {"set position decides", cnomSeq({}, 5), cnomSeq({}, 12), -1},
      {"elements before set", cnomSeq({num(2)}, 5), cnomSeq({num(1)}, 12), 1},
      {"tuple before figures", tup({num(1), fig}), tup({num(2), fig}), -1},
      {"empty tuple first", tup({}), tup({num(0), num(0)}), -1},
      {"shorter tuple first", tup({num(1), num(2)}), tup({num(1), num(2), num(0)}), -1},
      {"named before RGB", mkVColor(black), mkVColor(Color{Color::RGB{0, 0, 0}}), -1},
      {"named colours by name", mkVColor(black), mkVColor(blue), -1},
      {"NaN greater on the left", num(nan), num(1), 1, false},
      {"NaN greater on the right", num(1), num(nan), 1, false},
      {"NaN is not itself", num(nan), num(nan), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sgn(valCompare(c.a, c.b)), c.order);
    // Equality must agree with the order: two values are equal exactly when they compare as 0. A
    // NaN is therefore unequal to itself.
    EXPECT_EQ(c.a == c.b, c.order == 0);
    if (c.reversible) {
      EXPECT_EQ(sgn(valCompare(c.b, c.a)), -c.order);
    }
  }
}

TEST(ValueOrder, FiguresCompareStructurally) {
  // Figures built apart with the same fields are equal; different ones order by their fields,
  // and neither ends the run.
  const Val a = mkVFig(move(Point{1, 2}, rect(3, 4)));
  const Val same = mkVFig(move(Point{1, 2}, rect(3, 4)));
  const Val other = mkVFig(move(Point{1, 2}, rect(3, 5)));
  EXPECT_TRUE(a == same);
  EXPECT_EQ(valCompare(a, same), 0);
  EXPECT_FALSE(a == other);
  EXPECT_LT(valCompare(a, other), 0);
  EXPECT_GT(valCompare(other, a), 0);
  EXPECT_TRUE(seqOf({mkVFig(emptyFig())}) == seqOf({mkVFig(emptyFig())}));
  EXPECT_TRUE(mkVFig3D(emptyFig3D()) == mkVFig3D(emptyFig3D()));
  EXPECT_NE(valCompare(mkVFig3D(sphere(1)), mkVFig3D(sphere(2))), 0);
}

// Runs on the test's own stack, not the large command stack: equality, order and release of long
// and deep values must not recurse on their size.
TEST(ValueOrder, LongAndDeepValuesWithoutRecursion) {
  const std::size_t n = 1'000'000;
  std::vector<Val> es(n, num(1));
  const Val longA = mkVSec(es, setR());
  const Val longB = mkVSec(es, setR());
  // The third sequence differs only in its last element, so the comparison has to walk all million
  // cells before it can decide.
  es.back() = num(2);
  const Val longC = mkVSec(std::move(es), setR());
  EXPECT_TRUE(longA == longB);
  EXPECT_LT(valCompare(longA, longC), 0);

  // Wraps the leaf in one-component tuples, so nested(2, 1) is ((1)). The leaf is the only
  // difference between two such values and is reached only at full depth.
  auto nested = [](int depth, double leaf) {
    Val v = num(leaf);
    for (int i = 0; i < depth; ++i)
      v = tup({v});
    return v;
  };
  const Val deepA = nested(100'000, 1);
  const Val deepB = nested(100'000, 1);
  const Val deepC = nested(100'000, 3);
  EXPECT_TRUE(deepA == deepB);
  EXPECT_GT(valCompare(deepC, deepA), 0);
}

// A value assigned a part of itself, which only the old value keeps alive, and every kind copied,
// moved and assigned over every other.
TEST(Values, AssignmentCopiesBeforeTheOldValueGoes) {
  Val s = seqOf({seqOf({num(1)}), num(2)});
  // The right-hand side refers to a value inside the first cell of s itself. Releasing the old
  // cells before copying from it would leave the reference dangling.
  s = std::get<VSec>(s.v).elements->head;
  EXPECT_TRUE(s == seqOf({num(1)}));
  Val t = tup({tup({num(3), mkVColor(red)}), num(5)});
  t = std::get<VProd>(t.v).components[0];
  EXPECT_TRUE(t == tup({num(3), mkVColor(red)}));
  t = std::get<VProd>(t.v).components[0];
  EXPECT_TRUE(t == num(3));

  const std::vector<Val> kinds = {
      num(-0.5),      mkVEnum("A"),    mkVFig(circle(1)),    mkVFig3D(sphere(2)),
      mkVColor(blue), seqOf({num(1)}), tup({num(1), num(2)})};
  // Runs through all 49 ordered pairs of the seven kinds, including each kind assigned over
  // itself.
  for (const Val& a : kinds)
    for (const Val& b : kinds) {
      Val x = a;
      x = b;
      EXPECT_TRUE(x.v.index() == b.v.index() && valCompare(x, b) == 0) << showVal(b);
      Val y = std::move(x);
      // x has just been moved from; it must still accept a new value, which is then moved over the
      // value y already holds.
      x = a;
      y = std::move(x);
      EXPECT_EQ(valCompare(y, a), 0) << showVal(a);
    }
}

TEST(SetExpressions, EqualityAndOrder) {
  const Conj z{conj::Z{}};
  const Conj any{conj::Any{}};
  const Conj s5{conj::CNom{"S", at(3, 5)}};
  const Conj s12{conj::CNom{"S", at(3, 12)}};
  auto prod = [](std::vector<Conj> fs) {
    return Conj{conj::Prod{makeRc<std::vector<Conj>>(std::move(fs))}};
  };
  auto sec = [](Conj e) { return Conj{conj::Sec{makeRc<Conj>(std::move(e))}}; };
  EXPECT_LT(conjCompare(z, any), 0);
  EXPECT_FALSE(s5 == s12);
  EXPECT_LT(conjCompare(s5, s12), 0);
  EXPECT_TRUE((s5 == Conj{conj::CNom{"S", at(3, 5)}}));
  // Products order like sequences: when one is a prefix of the other, the shorter comes first.
  EXPECT_LT((conjCompare(prod({z}), prod({z, z}))), 0);
  EXPECT_TRUE((sec(prod({z, s5})) == sec(prod({z, s5}))));
  EXPECT_FALSE(sec(z) == sec(any));
}

Ty tyEnum(std::string name, std::vector<std::string> es) {
  return Ty{TyEnum{std::move(name), makeRc<std::vector<std::string>>(std::move(es))}};
}
Ty tyProd(std::vector<Ty> cs) {
  return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(cs))}};
}
Ty tySec(Ty e) {
  return Ty{TySec{makeRc<Ty>(std::move(e))}};
}
// A subset of the reals named Pos with a single condition on x; the null pointer ends the list of
// conditions.
Ty tyComp(Cond c) {
  return Ty{TyComp{"Pos", makeRc<Ty>(Ty{TyR{}}), consCond("x", std::move(c), nullptr)}};
}
Cond rel(Exp l, Exp r, Ann a) {
  return makeRc<CondNode>(CondNode{Rel{l, ">", r, a}});
}

TEST(Types, StructuralEquality) {
  const Ty r{TyR{}}, z{TyZ{}}, any{TyAny{}};
  EXPECT_TRUE(tyEnum("S", {"A", "B"}) == tyEnum("S", {"A", "B"}));
  // The order in which an enumeration lists its elements belongs to the type, so swapping A and B
  // gives a different one.
  EXPECT_FALSE(tyEnum("S", {"A", "B"}) == tyEnum("S", {"B", "A"}));
  EXPECT_FALSE(tyEnum("S", {"A", "B"}) == tyEnum("T", {"A", "B"}));
  EXPECT_FALSE(tySec(any) == tySec(r)); // no wildcard
  EXPECT_FALSE(tyProd({r, z}) == tyProd({r}));
  EXPECT_TRUE(tyProd({r, tySec(z)}) == tyProd({r, tySec(z)}));
  EXPECT_FALSE(Ty{TyAnyEnum{}} == Ty{TyAnyProd{}});

  // Only the position of the literal varies. Types defined by a condition compare its annotations
  // too, so the same text read at another column is another type.
  auto cond = [](int column) {
    return rel(var("x", ann(1, 20)), lit(num(0), ann(1, column)), ann(1, 20));
  };
  EXPECT_TRUE(tyComp(cond(24)) == tyComp(cond(24)));
  EXPECT_FALSE(tyComp(cond(24)) == tyComp(cond(25))); // one node read elsewhere
}

TEST(SyntaxTrees, EqualityIncludesAnnotations) {
  EXPECT_TRUE(var("x", ann(1, 2)) == var("x", ann(1, 2)));
  EXPECT_FALSE(var("x", ann(1, 2)) == var("x", ann(1, 3)));
  // The positions match here and only the type in the annotation differs, which is enough to make
  // the nodes unequal.
  EXPECT_FALSE(var("x", ann(1, 2)) == var("x", Ann{at(1, 2), Ty{TyR{}}}));
  EXPECT_FALSE(lit(num(1), ann(1, 2)) == var("x", ann(1, 2)));
  EXPECT_EQ(var("x", ann(4, 7))->ann().pos.column, 7);

  auto pred = [](int column) {
    return makeRc<CondNode>(CondNode{Pred{"isEmpty", var("s", ann(2, column))}});
  };
  EXPECT_TRUE(pred(5) == pred(5));
  EXPECT_FALSE(pred(5) == pred(6));
  // Two empty conjunctions allocated apart must be equal, so the comparison cannot stop at the
  // pointers.
  const Cond empty1 = makeRc<CondNode>(CondNode{And{}});
  const Cond empty2 = makeRc<CondNode>(CondNode{And{}});
  EXPECT_TRUE(empty1 == empty2);
  EXPECT_FALSE(empty1 == makeRc<CondNode>(CondNode{And{{pred(5)}}}));
}

// A replaced variable becomes a literal that takes over the variable's own annotation, so x at a1
// turns into the value at a1. The rest of the tree keeps its structure and annotations.
TEST(Substitution, ReplacesOnlyVariables) {
  const Val v = num(7);
  const Ann a1 = ann(1, 1), a2 = ann(1, 5), a3 = ann(1, 3);

  // The function name stays even when it is the variable's name.
  EXPECT_TRUE(replExp("x", v, ap("x", var("x", a1), a2)) == ap("x", lit(v, a1), a2));
  EXPECT_TRUE(replExp("x", v, opInf(var("x", a1), "+", var("y", a2), a3)) ==
              opInf(lit(v, a1), "+", var("y", a2), a3));
  // A literal element with the variable's name is not a variable.
  const Exp element = lit(mkVEnum("X"), a1);
  // With nothing to replace, the same node comes back, which the address comparison shows.
  EXPECT_EQ(replExp("X", v, element).get(), element.get());
  // Untouched subtrees are shared, not copied.
  const Exp y = var("y", a2);
  const Exp sum = opInf(var("x", a1), "+", y, a3);
  EXPECT_EQ(std::get<OpInf>(replExp("x", v, sum)->v).right.get(), y.get());

  const Cond none = makeRc<CondNode>(CondNode{And{}});
  EXPECT_TRUE(replCnd("x", v, none) == none);
  const Cond pred = makeRc<CondNode>(CondNode{Pred{"isEmpty", var("x", a1)}});
  // The variable occurs on both sides of a relation and again inside a predicate in an inner
  // conjunction, so the substitution has to reach every level of the condition.
  const Cond nested = makeRc<CondNode>(CondNode{
      And{{rel(var("x", a1), var("x", a2), a3), makeRc<CondNode>(CondNode{And{{pred}}})}}});
  const Cond expected = makeRc<CondNode>(CondNode{
      And{{rel(lit(v, a1), lit(v, a2), a3), makeRc<CondNode>(CondNode{And{{makeRc<CondNode>(
                                                CondNode{Pred{"isEmpty", lit(v, a1)}})}}})}}});
  EXPECT_TRUE(replCnd("x", v, nested) == expected);
}

} // namespace
