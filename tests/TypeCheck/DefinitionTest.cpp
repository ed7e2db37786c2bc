/*
 * Runs the checkers for set and function definitions on small hand-built trees and compares what
 * they return. Each test hands a definition to ckCDef or ckFDef together with a context, which
 * holds the sets already known. Errors are compared as one rendered text, so their order is tested
 * along with their wording. Where the annotated tree matters, it is opened to read the types
 * stored in its nodes, and it can be read even when the check reported an error.
 */
#include <gtest/gtest.h>

#include "Trees.h"

namespace velmora::test {
namespace {

TEST(CheckCDef, DuplicateElementsInOrderOfSecondOccurrence) {
  // A name is listed once, placed by where it first repeats. In A B A C B A, A repeats at the
  // third place and B at the fifth; in B A A B, A repeats before B does, so A leads although B was
  // written first.
  const struct {
    std::vector<std::string> elements;
    std::string duplicates;
  } cases[] = {
      {{"A", "B", "A", "C", "B", "A"}, "[\"A\",\"B\"]"},
      {{"B", "A", "A", "B"}, "[\"A\",\"B\"]"},
      {{"A", "B"}, ""},
  };
  for (const auto& k : cases) {
    auto r = ckCDef(context(), enumSet("S", k.elements, at(2, 1)));
    if (k.duplicates.empty())
      EXPECT_TRUE(r.errors.empty());
    else
      EXPECT_EQ(texts(r.errors), "Error: {file: Geo line: 2 column: 1}\n On set definition S "
                                 "duplicate elements: " +
                                     k.duplicates + ".\n");
  }
}

TEST(CheckCDef, ComprehensionChecksItsConditionWithTheBaseType) {
  // Over an undefined set the variable is of any type, so the comparison passes.
  auto undefined =
      ckCDef(context(), compSet("S", "x", cNom("Q", at(1, 12)), rel(var("x"), ">", lit(rojo()))));
  EXPECT_EQ(texts(undefined.errors),
            "Error: {file: Geo line: 1 column: 12}\n Set Q is not defined.\n");
  // Here the base is known, so x is a Fig, which a comparison refuses. The error carries the
  // position given to the relation, column 20.
  auto overFig =
      ckCDef(context(), compSet("S", "x", cFig(), rel(var("x"), "==", var("x"), at(1, 20))));
  EXPECT_EQ(texts(overFig.errors), "Error: {file: Geo line: 1 column: 20}\n Expected elements of "
                                   "R, Color, Any Enumerate o A* but found Fig.\n");
  const Rel& checked =
      std::get<Rel>(std::get<Comp>(overFig.value.body.v).cond->v); // the checked condition
  EXPECT_EQ(tyExp(checked.left), tFig());
}

TEST(CheckFDef, ParametersAgainstTheDomain) {
  Conj pair = cProd({cR(), cR()});
  // P is a named set over pairs. Unlike the bare product, it counts as one argument, so two
  // parameters against it give "1 against 2".
  Ctx c = context({compSet("P", "q", pair, rel(var("q"), "/=", num(0)))});
  // A product domain takes either one parameter for the whole tuple or one for each component.
  // When the counts differ the body is still checked: of x, y, z against a pair, x is known and z
  // is not. With x given twice over (Z X Color), the body sees the first component, Z. Undefined
  // sets are reported for the codomain first, then the domain, then the body's errors.
  const struct {
    FDef f;
    std::string errors;
  } cases[] = {
      {fun("f", pair, cR(), {"p"}, op(var("p"), "!", num(1)), at(1, 1)), ""},
      {fun("f", pair, cR(), {"x", "y", "z"}, op(var("x"), "+", var("z", at(1, 30))), at(1, 1)),
       "Error: {file: Geo line: 1 column: 1}\n On definition of f The number of arguments does "
       "not match with domain of the function: 2 against 3.\n"
       "Error: {file: Geo line: 1 column: 30}\n Variable z is not defined.\n"},
      {fun("f", cR(), cR(), {"x", "y"}, num(0), at(1, 1)),
       "Error: {file: Geo line: 1 column: 1}\n On definition of f The number of arguments does "
       "not match with domain of the function: 1 against 2.\n"},
      {fun("f", cNom("P"), cR(), {"a", "b"}, num(0), at(1, 1)),
       "Error: {file: Geo line: 1 column: 1}\n On definition of f The number of arguments does "
       "not match with domain of the function: 1 against 2.\n"},
      {fun("f", cProd({cZ(), cColor()}), cR(), {"x", "x"}, ap("first", var("x", at(1, 9))),
           at(1, 1)),
       "Error: {file: Geo line: 1 column: 1}\n On definition of f duplicate elements: [\"x\"].\n"
       "Error: {file: Geo line: 1 column: 9}\n Expected elements of R* but found Z.\n"},
      {fun("k", cZ(), cR(), {}, num(0), at(1, 1)),
       "Error: {file: Geo line: 1 column: 1}\n On definition of k The number of arguments does "
       "not match with domain of the function: 1 against 0.\n"},
      {fun("g", cProd({cNom("Q1", at(1, 6)), cNom("Q2", at(1, 11))}), cNom("Q3", at(1, 17)),
           {"a", "b"}, var("c", at(2, 3)), at(1, 1)),
       "Error: {file: Geo line: 1 column: 17}\n Set Q3 is not defined.\n"
       "Error: {file: Geo line: 1 column: 6}\n Set Q1 is not defined.\n"
       "Error: {file: Geo line: 1 column: 11}\n Set Q2 is not defined.\n"
       "Error: {file: Geo line: 2 column: 3}\n Variable c is not defined.\n"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(texts(ckFDef(c, k.f).errors), k.errors);
}

TEST(CheckFDef, BodyComesBackAnnotatedWithTheCodomain) {
  FDef f = fun("f", cR(), cZ(), {"x"},
               when(var("x"), rel(var("x"), ">", num(0)), orElse(neg(var("x")))));
  auto r = ckFDef(context(), f);
  EXPECT_TRUE(r.errors.empty());
  const auto& si = std::get<ExpSi>(r.value.ecu.body->v);
  EXPECT_EQ(si.ann.typ, tZ());
  EXPECT_EQ(tyExp(si.value), tR()); // the parameter keeps R where Z is required
  const auto& last = std::get<Else>(si.rest->v);
  // The closing alternative is annotated with the codomain as well, not just the first one.
  EXPECT_EQ(last.ann.typ, tZ());
  EXPECT_EQ(tyExp(std::get<OpPre>(last.value->v).operand), tR());
  EXPECT_EQ(r.value.name, "f");
  EXPECT_EQ(r.value.ecu.params, std::vector<std::string>{"x"});
}

} // namespace
} // namespace velmora::test
