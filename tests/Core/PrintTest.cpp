/*
 * Compares the printed text of values, types, sets, expressions and conditions with exact strings.
 * Small builders assemble each tree directly from its nodes, and tables pair a tree with its text.
 * Numbers get the closest attention because their rounding rule works on decimal digits, and the
 * same number format then reappears inside sequences, tuples and expressions. The last test covers
 * the functions that append to a string instead of returning one.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Velmora/Core.h"

namespace velmora {
namespace {

// Values, types and trees built field by field, so these tests need nothing but printing.
Val num(double x) {
  return Val{VR{x}};
}
Val element(std::string name) {
  return Val{VEnum{makeRc<std::string>(std::move(name))}};
}
// Links the cells from the last element to the first, each new cell taking the list so far as its
// tail: for {1, 2} it makes the cell of 2, then puts 1 in front. An empty vector leaves the null
// list, which is the empty sequence. The set is the reals unless given, whatever the elements are.
Val seq(const std::vector<Val>& elements, Conj set = Conj{conj::R{}}) {
  Seq cells;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    cells = makeRc<SeqCell>(SeqCell{*it, cells});
  return Val{VSec{cells, makeRc<Conj>(std::move(set))}};
}
Val tuple(std::vector<Val> components) {
  return Val{VProd{RcArray<Val>(std::move(components))}};
}

Ty tyProd(std::vector<Ty> members) {
  return Ty{TyProd{makeRc<std::vector<Ty>>(members)}};
}
Ty tySec(Ty element) {
  return Ty{TySec{makeRc<Ty>(std::move(element))}};
}
Conj prod(std::vector<Conj> factors) {
  return Conj{conj::Prod{makeRc<std::vector<Conj>>(std::move(factors))}};
}
Conj sec(Conj element) {
  return Conj{conj::Sec{makeRc<Conj>(std::move(element))}};
}

// The expression builders leave the annotation at its default, since positions and types do not
// appear in the printed text.
Exp lit(Val v) {
  return makeRc<ExpNode>(ExpNode{Lit{std::move(v), Ann{}}});
}
Exp var(std::string name) {
  return makeRc<ExpNode>(ExpNode{Var{std::move(name), Ann{}}});
}
Exp inf(Exp l, std::string op, Exp r) {
  return makeRc<ExpNode>(ExpNode{OpInf{std::move(l), std::move(op), std::move(r), Ann{}}});
}
Exp pre(std::string op, Exp e) {
  return makeRc<ExpNode>(ExpNode{OpPre{std::move(op), std::move(e), Ann{}}});
}
Exp ap(std::string fn, Exp arg) {
  return makeRc<ExpNode>(ExpNode{Ap{std::move(fn), std::move(arg), Ann{}}});
}
Exp eprod(std::vector<Exp> components) {
  return makeRc<ExpNode>(ExpNode{EProd{std::move(components), Ann{}}});
}
Cond rel(Exp l, std::string r, Exp rr) {
  return makeRc<CondNode>(CondNode{Rel{std::move(l), std::move(r), std::move(rr), Ann{}}});
}
Cond pred(std::string name, Exp e) {
  return makeRc<CondNode>(CondNode{Pred{std::move(name), std::move(e)}});
}
Cond conjunction(std::vector<Cond> members) {
  return makeRc<CondNode>(CondNode{And{std::move(members)}});
}

struct RealCase {
  double x;
  const char* printed;
};

TEST(PrintReal, WholeNumbersAndTwoDecimals) {
  // The rounding looks at the shortest decimal text of the number, not its exact binary value. The
  // double for 2.675 lies slightly below it, yet the dropped digit is a lone 5 after an odd 7, so
  // it prints 2.68; 1.005 has an even 0 there and prints 1.00. In 0.1251 the dropped digits are
  // 51, so it goes up to 0.13.
  const RealCase cases[] = {
      // Whole numbers: every digit of the exact value, no sign on -0.
      {3.0, "3"},
      {-12.0, "-12"},
      {-0.0, "0"},
      {1e23, "99999999999999991611392"},
      {-1e23, "-99999999999999991611392"},
      {0x1p80, "1208925819614629174706176"},
      {std::numeric_limits<double>::max(),
       "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895"
       "5863276687817154045895351438246423432132688946418276846754670353751698604991057655128207"
       "6245490090389328944075868508455133942304583236903222948165808559332123348274797826204144"
       "723168738177180919299881250404026184124858368"},
      // Two decimals from the shortest digits: a lone dropped 5 goes to the even neighbour.
      {0.5, "0.50"},
      {-0.5, "-0.50"},
      {0.125, "0.12"},
      {0.375, "0.38"},
      {0.065, "0.06"},
      {2.675, "2.68"},
      {1.255, "1.26"},
      {-2.675, "-2.68"},
      {0.005, "0.00"},
      {0.015, "0.02"},
      {0.025, "0.02"},
      {1.005, "1.00"},
      // Any other dropped digits round half up.
      {0.1251, "0.13"},
      {0.0451, "0.05"},
      {0.994, "0.99"},
      {0.1 + 0.2, "0.30"},
      // Carries run into the integer part.
      {0.995, "1.00"},
      {9.995, "10.00"},
      {99.995, "100.00"},
      // Tiny magnitudes keep their sign.
      {0.0000001, "0.00"},
      {-0.001, "-0.00"},
      {5e-324, "0.00"},
      {1234567.125, "1234567.12"},
      {4503599627370495.5, "4503599627370495.50"},
      // Values outside the reals.
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  // The printer for bare reals and the one for values must agree on each case.
  for (const RealCase& c : cases) {
    EXPECT_EQ(showValReal(c.x), c.printed) << "printing " << c.x;
    EXPECT_EQ(showVal(num(c.x)), c.printed);
  }
}

TEST(PrintVal, Forms) {
  const Val fig = Val{VFig{Fig{}}};
  const Val colour = Val{VColor{red}};
  // Inner sequences get no parentheses, so a sequence of sequences reads as one chain in which
  // each inner "[]" marks an end. Tuples do get them. Figures and colours print a fixed word,
  // whatever they contain.
  const struct {
    Val value;
    const char* printed;
  } cases[] = {
      {element("lunes"), "lunes"},
      {fig, "Figure"},
      {Val{VFig3D{Fig3D{}}}, "3D Figure"},
      {colour, "Color"},
      {seq({}), "[]"},
      {seq({num(1), num(2)}), "1:2:[]"},
      {seq({seq({num(1), num(2)}), seq({num(3)})}), "1:2:[]:3:[]:[]"},
      {seq({tuple({num(1), num(2)}), tuple({num(3), num(4)})}), "(1,2):(3,4):[]"},
      {tuple({seq({num(1), num(2)}), num(3)}), "(1:2:[],3)"},
      {tuple({fig, colour}), "(Figure,Color)"},
      {tuple({num(0.125), seq({num(2.675)})}), "(0.12,2.68:[])"},
      {tuple({}), "()"},
      {tuple({tuple({tuple({})})}), "((()))"},
      // The set of a sequence never shows.
      {seq({num(1)}, Conj{conj::Z{}}), "1:[]"},
      {seq({num(1)}, prod({Conj{conj::R{}}, Conj{conj::R{}}})), "1:[]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showVal(c.value), c.printed);
}

// Printing runs on the ordinary test thread here: neither length nor nesting may recurse.
TEST(PrintVal, LongAndDeepValuesDoNotRecurse) {
  constexpr int length = 1000000;
  std::vector<Val> ones(length, num(1));
  const std::string longText = showVal(seq(ones));
  // Each element adds "1:", two characters, and the closing "[]" adds two more. The length is
  // asserted first because the checks below cut pieces out of the text.
  ASSERT_EQ(longText.size(), 2u * length + 2);
  EXPECT_EQ(longText.substr(0, 6), "1:1:1:");
  EXPECT_EQ(longText.substr(longText.size() - 4), "1:[]");

  constexpr int depth = 100000;
  Val nested = num(7);
  Val nestedSeq = num(7);
  for (int i = 0; i < depth; ++i) {
    nested = tuple({nested, num(i % 2)});
    nestedSeq = seq({nestedSeq});
  }
  const std::string tupleText = showVal(nested);
  // The innermost text is "7", and each tuple level adds four characters: two parentheses, a comma
  // and a digit. The last level is i = 99999, which is odd, so the text ends in 1 after the 0 of
  // the level below.
  ASSERT_EQ(tupleText.size(), 1u + 4u * depth);
  EXPECT_EQ(tupleText.substr(depth - 2, 6), "((7,0)");
  EXPECT_EQ(tupleText.substr(tupleText.size() - 6), ",0),1)");
  const std::string seqText = showVal(nestedSeq);
  // Each level of sequence adds only ":[]" behind the text so far, three characters, so the 7
  // stays at the very front.
  ASSERT_EQ(seqText.size(), 1u + 3u * depth);
  EXPECT_EQ(seqText.substr(0, 7), "7:[]:[]");
}

// A type with a name prints that name alone: neither the elements of Days nor the base type of
// Positive appears. The star of a sequence follows its element type, so a sequence of sequences of
// Z is "Z**", while products keep their parentheses at each level.
TEST(PrintTy, Forms) {
  const Ty r{TyR{}};
  const Ty z{TyZ{}};
  const auto comp = Ty{TyComp{"Positive", makeRc<Ty>(r), nullptr}};
  const struct {
    Ty type;
    const char* printed;
  } cases[] = {
      {z, "Z"},
      {r, "R"},
      {Ty{TyFig{}}, "Fig"},
      {Ty{TyFig3D{}}, "Fig3D"},
      {Ty{TyColor{}}, "Color"},
      {Ty{TyEnum{"Days", makeRc<std::vector<std::string>>(std::vector<std::string>{"mon"})}},
       "Days"},
      {comp, "Positive"},
      {Ty{TyAny{}}, "A"},
      {Ty{TyAnyEnum{}}, "Any Enumerate"},
      {Ty{TyAnyProd{}}, "Any Tuple"},
      {tyProd({r, r}), "(R X R)"},
      {tySec(tyProd({r, r})), "(R X R)*"},
      {tySec(tySec(z)), "Z**"},
      {tyProd({r, tyProd({r, r})}), "(R X (R X R))"},
      {tyProd({}), "()"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showTy(c.type), c.printed);
}

// Sets print products without parentheses, unlike types, so the nested product of R, R and Z reads
// "RXRXZ" and its grouping is lost. The empty product prints as nothing at all, where the empty
// product type prints "()".
TEST(PrintConj, FormsAndSetBodies) {
  const Conj r{conj::R{}};
  const struct {
    Conj set;
    const char* printed;
  } cases[] = {
      {Conj{conj::Z{}}, "Z"},
      {Conj{conj::Fig{}}, "Fig"},
      {Conj{conj::Fig3D{}}, "Fig3D"},
      {Conj{conj::Color{}}, "Color"},
      {Conj{conj::CNom{"Days", SourcePos{}}}, "Days"},
      {Conj{conj::Any{}}, "Any"},
      {prod({r, r}), "RXR"},
      {sec(prod({r, r})), "RXR*"},
      {prod({prod({r, r}), Conj{conj::Z{}}}), "RXRXZ"},
      {prod({}), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showConj(c.set), c.printed);

  EXPECT_EQ(showTConj(TConj{Enum{{"a", "b", "c"}}}), "{a,b,c}");
  EXPECT_EQ(showTConj(TConj{Enum{}}), "{}");
  EXPECT_EQ(showTConj(TConj{Comp{"x", r, rel(var("x"), ">", lit(num(0)))}}), "{x in R | x > 0}");
}

// An infix operation is always parenthesised, even outermost, while a prefix operation and a
// function application are not. The parentheses in "f (a,b)" come from the tuple argument.
TEST(PrintExp, FormsAndConditions) {
  const Exp x = var("x");
  EXPECT_EQ(showExp(inf(inf(x, "+", lit(num(1))), "*", lit(num(2)))), "((x + 1) * 2)");
  EXPECT_EQ(showExp(ap("sin", x)), "sin x");
  EXPECT_EQ(showExp(ap("f", eprod({var("a"), var("b")}))), "f (a,b)");
  EXPECT_EQ(showExp(pre("-", x)), "- x");
  EXPECT_EQ(showExp(pre("-", pre("-", inf(x, "^", lit(num(0.5)))))), "- - (x ^ 0.50)");
  EXPECT_EQ(showExp(lit(seq({num(1)}))), "1:[]");
  EXPECT_EQ(showExp(eprod({})), "()");

  const Cond positive = rel(x, ">", lit(num(0)));
  EXPECT_EQ(showCond(positive), "x > 0");
  EXPECT_EQ(showCond(pred("p", x)), "p(x)");
  // The predicate writes its own parentheses and the one-component tuple adds another pair, hence
  // the doubled ones.
  EXPECT_EQ(showCond(pred("isEmpty", eprod({x}))), "isEmpty((x))");
  // A relation on its own has no parentheses; a conjunction puts one pair around its members, even
  // when there are none or just one.
  EXPECT_EQ(showCond(conjunction({positive, rel(x, "<", lit(num(10)))})), "(x > 0,x < 10)");
  EXPECT_EQ(showCond(conjunction({})), "()");
  EXPECT_EQ(showCond(conjunction({conjunction({positive})})), "((x > 0))");
}

// The appending functions must leave what the string already holds, so a message can be built up
// in one buffer by mixing them with plain text.
TEST(PrintVal, AppendersExtendTheirText) {
  std::string out = "x = ";
  appendVal(out, tuple({num(1), num(2.5)}));
  out += " : ";
  appendTy(out, tyProd({Ty{TyZ{}}, Ty{TyR{}}}));
  EXPECT_EQ(out, "x = (1,2.50) : (Z X R)");
}

} // namespace
} // namespace velmora
