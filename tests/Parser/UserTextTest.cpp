// What a user reads after the commonest slips: the standard text at the prompt and the
// load-error display of a program file. Every element of a list keeps its trailing items (the
// second and later arguments, conditions, parameters and enumeration elements, the last factor
// of a product), and blank skipping names the next character only.

#include <gtest/gtest.h>

#include "Velmora/FrontEnd.h"
#include "Velmora/Parser.h"

using namespace velmora;

namespace {

struct Case {
  const char* text;
  std::string want;
};

TEST(UserTexts, AtThePrompt) {
  Case cases[] = {
      {"f(1,2", "(line 1, column 6):\nunexpected end of input\nexpecting digit, fraction, "
                "exponent, operator, \",\" or \")\""},
      {"f(1,x$", "(line 1, column 6):\nunexpected \"$\"\nexpecting letter or digit, \"_\", \"(\", "
                 "operator, \",\" or \")\""},
      {"f(1, 2, 3 $", "(line 1, column 11):\nunexpected \"$\"\nexpecting operator, \",\" or \")\""},
      {"[Z X R", "(line 1, column 7):\nunexpected end of input\nexpecting end of \"R\", \"*\", "
                 "\"X\" or \"]\""},
      {"[Z X R X Pt*", "(line 1, column 13):\nunexpected end of input\nexpecting end of \"*\", "
                       "\"X\" or \"]\""},
      // Only the first system-unexpected item is shown: this text does not change.
      {"[Z X -", "(line 1, column 6):\nunexpected \"-\"\nexpecting \"Z\", \"R\", \"Fig\", "
                 "\"Fig3D\", \"Color\", uppercase letter or \"(\""},
  };
  for (const Case& c : cases) {
    ParseResult<Interp> r = parseInterp(c.text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << c.text;
    EXPECT_EQ(showParseError(std::get<ParseError>(r)), c.want) << c.text;
  }
}

TEST(UserTexts, LoadErrorDisplays) {
  Case cases[] = {
      {"f :: Z X R R", "Error in line 1, column 12\n Found \"R\", but expected \"*\" o \"X\" o "
                       "\"->\""},
      {"set S = {A, B;}", "Error in line 1, column 14\n Found \";\", but expected letter or "
                          "digit o \"_\" o \",\" o \"}\""},
      {"f :: R -> R f(x, y$", "Error in line 1, column 19\n Found \"$\", but expected letter or "
                              "digit o \"_\" o \",\" o \")\""},
      {"f :: R -> R f(x) = 1 if (x == 1, x == 2 or 0",
       "Error in line 1, column 41\n Found \"o\", but expected operador o \",\" o \")\""},
      // Blank skipping stops at a "-" or a "{" and names that character alone.
      {"f :: Z X -> R", "Error in line 1, column 10\n Found \"-\", but expected \"Z\" o \"R\" o "
                        "\"Fig\" o \"Fig3D\" o \"Color\" o uppercase letter o \"(\""},
      {"set S {B}", "Error in line 1, column 7\n Found \"{\", but expected \"=\""},
  };
  for (const Case& c : cases) {
    ParseResult<ProgramFile> r = parseProgram("Geo", c.text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << c.text;
    EXPECT_EQ(customShow(std::get<ParseError>(r)), c.want) << c.text;
  }
}

} // namespace
