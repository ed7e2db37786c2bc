/*
 * Fixes the exact text of error messages and the meaning of equality between errors. showPos
 * writes a position, showError one message without prefix or final newline, and showErrors a list
 * in which each entry is led by "Error: " and ended by a newline. The list form also cuts long
 * lists short. Equality is tested by changing one thing at a time, down to a condition inside a
 * type.
 */
#include <gtest/gtest.h>

#include "Trees.h"

namespace velmora::test {
namespace {

TEST(ErrorText, PositionsAtFileAndPrompt) {
  EXPECT_EQ(showPos(at(3, 7)), "{file: Geo line: 3 column: 7}");
  // A prompt position shows neither file nor line, only the column.
  EXPECT_EQ(showPos(prompt(5)), "{Interpreter column: 5}");
  EXPECT_EQ(showErrors({Error{err::VarNoDef{at(3, 7), "z"}}}),
            "Error: {file: Geo line: 3 column: 7}\n Variable z is not defined.\n");
  EXPECT_EQ(showErrors({Error{err::VarNoDef{prompt(5), "z"}}}),
            "Error: {Interpreter column: 5}\n Variable z is not defined.\n");
}

TEST(ErrorText, DuplicateDefinitions) {
  // A duplicate definition has no single position of its own, so its message starts with a space
  // where the position would stand. That gives two spaces after "Error:".
  EXPECT_EQ(showErrors({Error{err::FunDup{"f", {at(2, 1), at(5, 1)}}}}),
            "Error:  Function f was defined more than once. Defined in:\n"
            "- {file: Geo line: 2 column: 1}\n- {file: Geo line: 5 column: 1}\n");
  // The entry without a position is written as "Velmora" in the list of places.
  EXPECT_EQ(showError(Error{err::CnjDup{"R", {at(1, 1), std::nullopt}}}),
            " Set R was defined more than once. Defined in:\n"
            "- {file: Geo line: 1 column: 1}\n- Velmora");
}

TEST(ErrorText, EveryLocatedMessage) {
  const SourcePos p = at(4, 2);
  const std::string head = "{file: Geo line: 4 column: 2}\n ";
  // The condition x > 0 for the NoCond case. The message shows it with the rejected value put in
  // for x, hence "0 > 0".
  Cond positive = rel(var("x"), ">", num(0));
  // The messages here leave out the shared head. A list of expected types is joined by commas with
  // "o" before the last: one type stands alone, two give "Z o R", four give "R, Color, Any
  // Enumerate o A*". In the escaped names, U+00E9 is decimal 233; the "\&" is needed before the
  // digit 1, since "\2331" would read as one longer number, and is absent where the name ends.
  const struct {
    Error error;
    std::string message;
  } cases[] = {
      {Error{err::EnumDup{p, "S", {"A", "B"}}},
       "On set definition S duplicate elements: [\"A\",\"B\"]."},
      {Error{err::EnumDup{p, "S", {}}}, "On set definition S duplicate elements: []."},
      // A name's characters above U+007F are written as decimal escapes, closed before a digit.
      {Error{err::ArgsDup{p,
                          "f",
                          {"\xC3\xA9"
                           "1",
                           "x\xC3\xA9"}}},
       "On definition of f duplicate elements: [\"\\233\\&1\",\"x\\233\"]."},
      {Error{err::ArgsNoDom{p, "f", 2, 3}},
       "On definition of f The number of arguments does not match with domain of the function: "
       "2 against 3."},
      {Error{err::EnumNoConj{p, "Foo"}}, "The element Foo does not belong to any defined set."},
      {Error{err::ConjNoDef{p, "Q"}}, "Set Q is not defined."},
      {Error{err::FunNoDef{p, "g"}}, "Function g is not defined."},
      {Error{err::NoCond{p, mkVR(0), "Nat",
                         makeRc<std::vector<std::pair<std::string, Cond>>>(
                             std::vector<std::pair<std::string, Cond>>{{"x", positive}})}},
       "Value 0 does not belong to set Nat\nbecause the following condition is false: [0 > 0]."},
      {Error{err::Expected{p, {tR(), tColor(), tAnyEnum(), tSec(tAny())}, tFig()}},
       "Expected elements of R, Color, Any Enumerate o A* but found Fig."},
      {Error{err::Expected{p, {tZ()}, tR()}}, "Expected elements of Z but found R."},
      {Error{err::Expected{p, {tZ(), tR()}, tFig()}}, "Expected elements of Z o R but found Fig."},
      {Error{err::IndInv{p}}, "Invalid index."},
      {Error{err::OutOfRange{p}}, "Out of range index."},
      {Error{err::ProdLength{p, 2, 3}}, "Tuple length is not the expected: 2 against 3."},
      {Error{err::EvalLimit{p}}, "Evaluation steps limit exceeded."},
      {Error{err::DivZero{p}}, "Zero division.\nDivision is a partial function, not defined in 0."},
      {Error{err::EmptySec{p, "first"}},
       "Empty sequence.\nFunction first is partial, not defined for empty sequences."},
      {Error{err::NegExp{p}},
       "Negative exponent.\nPower is a partial function, not defined for negative exponents."},
      {Error{err::EndlessSec{p}}, "Endless sequence.\nFunction range never reaches its limit."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showError(c.error), head + c.message);
  // The empty error gives no text at all, not even a space or a position.
  EXPECT_EQ(showError(Error{err::NoError{}}), "");
}

TEST(ErrorText, ListShowsTenThenSaysThereAreMore) {
  // Ten entries are the most that are written out, and exactly ten bring no closing line.
  Errors ten(10, Error{err::IndInv{at(1, 1)}});
  const std::string entry = "Error: {file: Geo line: 1 column: 1}\n Invalid index.\n";
  std::string tenTexts;
  for (int i = 0; i < 10; ++i)
    tenTexts += entry;
  EXPECT_EQ(showErrors(ten), tenTexts);
  Errors eleven = ten;
  // The eleventh error differs from the others, so the comparison shows that its own text is left
  // out and only the closing line is added.
  eleven.push_back(Error{err::DivZero{at(9, 9)}});
  EXPECT_EQ(showErrors(eleven), tenTexts + "...and there are more.\n");
  // An empty list gives an empty text, with no heading.
  EXPECT_EQ(showErrors({}), "");
}

TEST(ErrorEquality, ComparesVariantAndEveryField) {
  // Wraps whichever error kind it is given, so that each line below shows only the two values
  // compared.
  auto e = [](auto x) { return Error{std::move(x)}; };
  EXPECT_EQ(e(err::VarNoDef{at(1, 2), "x"}), e(err::VarNoDef{at(1, 2), "x"}));
  // Both kinds hold the same position and name; the kind alone must tell them apart.
  EXPECT_FALSE(e(err::VarNoDef{at(1, 2), "x"}) == e(err::ConjNoDef{at(1, 2), "x"}));
  EXPECT_FALSE(e(err::VarNoDef{at(1, 2), "x"}) == e(err::VarNoDef{at(1, 3), "x"}));
  // Line and column agree, but the file is Lib instead of the default Geo.
  EXPECT_FALSE(e(err::VarNoDef{at(1, 2), "x"}) == e(err::VarNoDef{at(1, 2, "Lib"), "x"}));
  // An absent position is not equal to a present one, and below, the same two numbers in swapped
  // places are not equal either.
  EXPECT_FALSE(e(err::FunDup{"f", {std::nullopt}}) == e(err::FunDup{"f", {at(1, 1)}}));
  EXPECT_FALSE(e(err::ProdLength{at(1, 1), 2, 3}) == e(err::ProdLength{at(1, 1), 3, 2}));
  // A type whose condition holds a figure literal compares without ending the program.
  Ty withFigure = tComp("F", tFig(), {{"f", rel(var("f"), "==", lit(figVacia()))}});
  Error a{err::Expected{at(1, 1), {withFigure}, tR()}};
  Error b{err::Expected{at(1, 1), {withFigure}, tR()}};
  EXPECT_EQ(a, b);
  // Only the operator differs, "/=" for "==". The name and the base type are the same, so equality
  // has to look into the condition.
  Ty other = tComp("F", tFig(), {{"f", rel(var("f"), "/=", lit(figVacia()))}});
  EXPECT_FALSE(a == e(err::Expected{at(1, 1), {other}, tR()}));
}

} // namespace
} // namespace velmora::test
