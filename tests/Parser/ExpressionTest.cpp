// Expressions: the operator table, terms, literal values, positions and the errors they leave.

#include <gtest/gtest.h>

#include "TreeDump.h"

using namespace velmora;
using velmora::testing::parseWith;

namespace {

// Runs the expression rule over two tables, one of inputs that parse and one of inputs that fail,
// and compares exact text. A row goes through exp, which returns the dumped tree with positions or
// the error message, so both tables share one row type and one kind of check. The failing rows
// also fix the order of the expected items, which reflects how the rules merge their errors.
struct Case {
  const char* text;
  std::string want;
};

// Fixes the rule and result type for both tables. The input must be used up: in "f(1)(2)" the
// first application parses, and the second parenthesis is then an error.
std::string exp(std::string_view text) {
  return parseWith<Exp>(text, parser::pExp);
}

// What can begin a term, in the order the error lists it. It applies after an operator, as in "1 +
// "; at the very start of an expression the same choices appear under the single name
// "expression". The rows supply the words before it.
const std::string termStart =
    "number, \"Red\", \"Green\", \"Blue\", \"Black\", \"White\", \"Gray\", "
    "\"Yellow\", \"EmptyFig\", \"EmptyFig3D\", uppercase letter, \"[\", "
    "\"(\" or identifier";

// The rows fix precedence and grouping. Prefix minus binds tightest, so "-x^2" is (-x)^2; "!"
// comes before "^", and ":" comes after "+". "^" and ":" group to the right, giving 2^(3^2), while
// "-" and "/" group to the left, giving (a-b)-c.
TEST(Expressions, TreesAndPositions) {
  // Parentheses round one expression add no node but start a new position: in "(a+b)*c" the sum is
  // at 1:2 and the product at 1:1. Zero or several elements make a tuple. "f(a, b)" and "f((a,
  // b))" have the same shape, but the tuple sits at 1:1 in the first and 1:3 in the second.
  Case cases[] = {
      // Every operator node of one expression carries the expression's position.
      {"1 + 2 * 3", "(1@1:1 + (2@1:5 * 3@1:9)@1:1)@1:1"},
      {"-x^2", "((- x@1:2)@1:1 ^ 2@1:4)@1:1"},
      {"- x", "(- x@1:3)@1:1"},
      {"(a+b)*c", "((a@1:2 + b@1:4)@1:2 * c@1:7)@1:1"},
      {"2^3^2", "(2@1:1 ^ (3@1:3 ^ 2@1:5)@1:1)@1:1"},
      {"a-b-c", "((a@1:1 - b@1:3)@1:1 - c@1:5)@1:1"},
      {"a/b*c", "((a@1:1 / b@1:3)@1:1 * c@1:5)@1:1"},
      {"a!2^3", "((a@1:1 ! 2@1:3)@1:1 ^ 3@1:5)@1:1"},
      {"x+1:s", "((x@1:1 + 1@1:3)@1:1 : s@1:5)@1:1"},
      {"x : y : []", "(x@1:1 : (y@1:5 : [Any]@1:9)@1:1)@1:1"},
      {"2 - -1", "(2@1:1 - (- 1@1:6)@1:1)@1:1"},
      {"a * -b ^ 2", "(a@1:1 * ((- b@1:6)@1:1 ^ 2@1:10)@1:1)@1:1"},
      {"-(-x)", "(- (- x@1:4)@1:3)@1:1"},
      {"2^ -1", "(2@1:1 ^ (- 1@1:5)@1:1)@1:1"},
      {"a * X", "(a@1:1 * 'X@1:5)@1:1"},
      {"a--b", "a@1:1"},
      {"x -- note\n+ 1", "(x@1:1 + 1@2:3)@1:1"},
      // Terms: tuples, applications and their argument tuples.
      {"f(a, b)", "f(<a@1:3, b@1:6>@1:1)@1:1"},
      {"f(a)", "f(a@1:3)@1:1"},
      {"f()", "f(<>@1:1)@1:1"},
      {"f (2)", "f(2@1:4)@1:1"},
      {"f((a, b))", "f(<a@1:4, b@1:7>@1:3)@1:1"},
      {"()", "<>@1:1"},
      {"(7)", "7@1:2"},
      {"((a, b), c)", "<<a@1:3, b@1:6>@1:2, c@1:10>@1:1"},
      {"g(1 + x, h())", "g(<(1@1:3 + x@1:7)@1:3, h(<>@1:10)@1:10>@1:1)@1:1"},
      // Literal values.
      {"0.125", "0.125@1:1"},
      {"0x10", "16@1:1"},
      {"Red", "colour:red@1:1"},
      {"Gray", "colour:gray@1:1"},
      {"Reddish", "'Reddish@1:1"},
      {"EmptyFig", "fig@1:1"},
      {"EmptyFig3D", "fig3D@1:1"},
      {"EmptyFig3Dx", "'EmptyFig3Dx@1:1"},
      {"Z", "'Z@1:1"},
      {"[R]", "[R]@1:1"},
      {"[ ]", "[Any]@1:1"},
      {"[]", "[Any]@1:1"},
      {"[(Z X R)*]", "[(Z X R)*]@1:1"},
      {"[Pt]", "[Pt@1:2]@1:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exp(c.text), c.want) << c.text;
}

// X counts as an operator character, so "a*X" is refused where "a * X" multiplies by a name. A
// reserved word is reported behind its last letter: in "1 + if" the error is at column 7.
TEST(Expressions, Errors) {
  // In "x if" the expression ends after x and leaves "if" unread, which lets a guarded body
  // continue there. An uppercase name takes no argument list, so "F(2)" stops at the parenthesis.
  Case cases[] = {
      {"", "error (line 1, column 1):\nunexpected end of input\nexpecting expression"},
      // An operator directly before another operator letter is no operator.
      {"2*-1", "error (line 1, column 4):\nunexpected '-'\nexpecting operator"},
      {"a*b*-1", "error (line 1, column 6):\nunexpected '-'\nexpecting end of \"*\""},
      {"x+-1", "error (line 1, column 4):\nunexpected '-'\nexpecting operator"},
      {"a*X", "error (line 1, column 4):\nunexpected 'X'\nexpecting operator"},
      {"1+",
       "error (line 1, column 3):\nunexpected end of input\nexpecting end of \"+\", " + termStart},
      {"1 + ", "error (line 1, column 5):\nunexpected end of input\nexpecting " + termStart},
      {"- - x", "error (line 1, column 3):\nunexpected \"-\"\nexpecting " + termStart},
      // The prefix minus that does not match leaves nothing expected.
      {"1 + -+2", "error (line 1, column 7):\nunexpected '+'"},
      {"-+1", "error (line 1, column 3):\nunexpected '+'\nexpecting expression"},
      {"1 + if", "error (line 1, column 7):\nunexpected reserved word \"if\"\nexpecting letter "
                 "or digit or \"_\""},
      {"if", "error (line 1, column 3):\nunexpected reserved word \"if\"\nexpecting expression"},
      // Lists and argument lists.
      {"f(1", "error (line 1, column 4):\nunexpected end of input\nexpecting digit, fraction, "
              "exponent, operator, \",\" or \")\""},
      // Every element of a list keeps its trailing items, the second as the first.
      {"f(1, 2", "error (line 1, column 7):\nunexpected end of input\nexpecting digit, fraction, "
                 "exponent, operator, \",\" or \")\""},
      {"(1,)", "error (line 1, column 4):\nunexpected \")\"\nexpecting expression"},
      {"(,1)", "error (line 1, column 2):\nunexpected \",\"\nexpecting expression or \")\""},
      {"f(1)(2)", "error (line 1, column 5):\nunexpected '('\nexpecting operator or end of input"},
      {"F(2)", "error (line 1, column 2):\nunexpected '('\nexpecting letter or digit, \"_\", "
               "operator or end of input"},
      {"x if", "error (line 1, column 3):\nunexpected 'i'\nexpecting \"(\", operator or end of "
               "input"},
      // Trailing items of a chain name the operators of the levels used.
      {"1+2*3$", "error (line 1, column 6):\nunexpected '$'\nexpecting digit, fraction, exponent, "
                 "operator, \"*\", \"/\", \"+\", \"-\" or end of input"},
      {"2^3$", "error (line 1, column 4):\nunexpected '$'\nexpecting digit, fraction, exponent, "
               "operator, \"^\" or end of input"},
      {"(x)$", "error (line 1, column 4):\nunexpected '$'\nexpecting operator or end of input"},
      // Sequence literals.
      {"[1]", "error (line 1, column 2):\nunexpected \"1\"\nexpecting \"Z\", \"R\", \"Fig\", "
              "\"Fig3D\", \"Color\", uppercase letter, \"(\" or \"]\""},
      {"[R*", "error (line 1, column 4):\nunexpected end of input\nexpecting end of \"*\", \"X\" "
              "or \"]\""},
      {"[R", "error (line 1, column 3):\nunexpected end of input\nexpecting end of \"R\", \"*\", "
             "\"X\" or \"]\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exp(c.text), c.want) << c.text;
}

} // namespace
