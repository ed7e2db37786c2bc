// Set expressions, conditions, guarded bodies, set and function definitions, program files.

#include <gtest/gtest.h>

#include "TreeDump.h"

using namespace velmora;
using velmora::testing::dump;
using velmora::testing::parseWith;

namespace {

// Checks the grammar rules for set expressions, conditions, guarded bodies and definitions, then
// the parser for program files, by comparing text. A table pairs an input with the exact result
// wanted; parseWith runs one rule on it and yields either the dumped tree or a text that begins
// with "error". Program files go through program instead, which calls parseProgram and writes a
// short summary in the same style. The last test looks into the parsed tree directly, because the
// dumps print line and column but not the source name.
struct Case {
  const char* text;
  // A std::string, not a char pointer, since some wanted texts are joined at run time from a
  // shared tail such as relOps.
  std::string want;
};

// Built-in sets dump without a position, while other names carry theirs, so "Fig3D" and "Fig3@1:1"
// show which reading was chosen. Products written without parentheses stay flat, and a
// parenthesised one stays nested. X needs no blank after it ("R XR"), but "ZXR" is read as one
// name.
TEST(SetExpressions, Grammar) {
  // When the check behind an operator or keyword refuses a character, the error stands one column
  // past it. In "R**" the second star is in column 3 and the error in column 4. Writing "(R*)*"
  // avoids the clash and gives the doubled star.
  Case cases[] = {
      {"Z X R X Fig", "(Z X R X Fig)"},
      {"(Z X R) X Fig", "((Z X R) X Fig)"},
      {"Z X R*", "(Z X R*)"},
      {"(Z X R)*", "(Z X R)*"},
      {"R*", "R*"},
      {"(R*)*", "R**"},
      {"Fig3D", "Fig3D"},
      {"Color", "Color"},
      {"Fig3", "Fig3@1:1"},
      {"Colour", "Colour@1:1"},
      {"ZXR", "ZXR@1:1"},
      {"R XR", "(R X R)"},
      {"(Pt)X(Qs)", "(Pt@1:2 X Qs@1:7)"},
      {"R X\n  Pt", "(R X Pt@2:3)"},
      {"R**", "error (line 1, column 4):\nunexpected '*'\nexpecting end of \"*\""},
      {"R*X R", "error (line 1, column 4):\nunexpected 'X'\nexpecting end of \"*\""},
      {"R X", "error (line 1, column 4):\nunexpected end of input\nexpecting end of \"X\", \"Z\", "
              "\"R\", \"Fig\", \"Fig3D\", \"Color\", uppercase letter or \"(\""},
      {"(R", "error (line 1, column 3):\nunexpected end of input\nexpecting end of \"R\", \"*\", "
             "\"X\" or \")\""},
      {"r", "error (line 1, column 1):\nunexpected \"r\"\nexpecting \"Z\", \"R\", \"Fig\", "
            "\"Fig3D\", \"Color\", uppercase letter or \"(\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseWith<Conj>(c.text, parser::pConj), c.want) << c.text;
}

// Nested lists are kept as nested conjunctions, and "()" is the empty one. A comma joins
// conditions inside parentheses only, so "x > 0, y > 0" stops at the comma. "isEmptyList" is an
// ordinary variable, because the longer name does not match the keyword.
TEST(Conditions, Grammar) {
  // The common end of two wanted errors, where a left operand is complete and a comparison could
  // follow. It brings its own final "or", so the text before it must end in a comma and a blank.
  const std::string relOps = "\"==\", \"/=\", \"<\", \"<=\", \">\" or \">=\"";
  // A comparison takes the position of its left operand. In "2 < (x+1)" it stands at 1:1, while
  // the sum stands at 1:6, where x is, and not at the parenthesis in column 5.
  Case cases[] = {
      {"()", "&()"},
      {"(a == 1)", "&([a@1:2 == 1@1:7]@1:2)"},
      {"((a == 1, b == 2), c == 3)",
       "&(&([a@1:3 == 1@1:8]@1:3, [b@1:11 == 2@1:16]@1:11), [c@1:20 == 3@1:25]@1:20)"},
      {"2 < (x+1)", "[2@1:1 < (x@1:6 + 1@1:8)@1:6]@1:1"},
      {"x < -1", "[x@1:1 < (- 1@1:6)@1:5]@1:1"},
      {"x==1", "[x@1:1 == 1@1:4]@1:1"},
      {"x <= y", "[x@1:1 <= y@1:6]@1:1"},
      {"x /= y", "[x@1:1 /= y@1:6]@1:1"},
      {"isEmpty(s)", "isEmpty(s@1:9)"},
      {"isEmpty (s)", "isEmpty(s@1:10)"},
      {"isEmptyList == 0", "[isEmptyList@1:1 == 0@1:16]@1:1"},
      // A condition that begins with "(" is a conjunction list.
      {"(x+1) > 2", "error (line 1, column 5):\nunexpected \")\"\nexpecting digit, fraction, "
                    "exponent, operator, \"+\", \"-\", " +
                        relOps},
      {"x <-1", "error (line 1, column 5):\nunexpected '-'\nexpecting end of \"<\""},
      {"x=1",
       "error (line 1, column 2):\nunexpected \"=\"\nexpecting letter or digit, \"_\", \"(\", "
       "operator, " +
           relOps},
      {"isEmpty s", "error (line 1, column 9):\nunexpected \"s\"\nexpecting \"(\""},
      {"isEmpty(a, b)", "error (line 1, column 10):\nunexpected \",\"\nexpecting letter or digit, "
                        "\"_\", \"(\", operator or \")\""},
      {"x > 0, y > 0", "error (line 1, column 6):\nunexpected ','\nexpecting digit, fraction, "
                       "exponent, operator or end of input"},
      {"", "error (line 1, column 1):\nunexpected end of input\nexpecting \"(\", \"isEmpty\" or "
           "expression"},
      {"(", "error (line 1, column 2):\nunexpected end of input\nexpecting \"(\", \"isEmpty\", "
            "expression or \")\""},
      {"x >", "error (line 1, column 4):\nunexpected end of input\nexpecting end of \">\" or "
              "expression"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseWith<Cond>(c.text, parser::pCond), c.want) << c.text;
}

// What follows "or" is again a guarded body, so chains nest to the right: "a if x == 1 or b if x
// == 2 or d" puts the Si of b in the last place of the Si of a, and d ends the chain as Else. An
// expression without a guard is an Else by itself. A guard without "or" fails.
TEST(GuardedBodies, Grammar) {
  // Compare "1 iff" with "1 $". In the first, "if" has matched and the f behind it is refused at
  // column 6, so the guard is committed. In the second no guard begins, and the error at column 3
  // lists what could have followed the expression.
  Case cases[] = {
      {"1 if x > 0 or 2", "Si(1@1:1; [x@1:6 > 0@1:10]@1:6; Else(2@1:15)@1:15)@1:1"},
      {"a if x == 1 or b if x == 2 or d",
       "Si(a@1:1; [x@1:6 == 1@1:11]@1:6; Si(b@1:16; [x@1:21 == 2@1:26]@1:21; Else(d@1:31)@1:31)@1:"
       "16)@1:1"},
      {"x + 1", "Else((x@1:1 + 1@1:5)@1:1)@1:1"},
      {"1 if x > 0", "error (line 1, column 11):\nunexpected end of input\nexpecting digit, "
                     "fraction, exponent, operator or \"or\""},
      {"1 if x > 0 or", "error (line 1, column 14):\nunexpected end of input\nexpecting end of "
                        "\"or\" or expression"},
      {"1 iff", "error (line 1, column 6):\nunexpected 'f'\nexpecting end of \"if\""},
      {"1 $", "error (line 1, column 3):\nunexpected '$'\nexpecting operator, \"if\" or end of "
              "input"},
      {"1 ifx", "error (line 1, column 6):\nunexpected 'x'\nexpecting end of \"if\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseWith<ExpG>(c.text, parser::pExpG), c.want) << c.text;
}

// The case of the first letter inside the braces decides the form. A lowercase name starts a
// comprehension; an uppercase one starts an enumeration, so "{X in R | X > 0}" fails at "in",
// where a comma or a closing brace is wanted. Built-in words such as Z are accepted as enumeration
// elements. Empty braces and a trailing comma are refused.
TEST(SetDefinitions, Grammar) {
  // Prefix minus binds tighter than "!", so "-p!1" is (-p)!1, and both nodes carry column 24,
  // where the expression starts. A blank is needed between "|" and a minus, since the bar must not
  // touch another operator character.
  Case cases[] = {
      {"set Dir = {North, South, East, West}", "set Dir@1:1 = {North, South, East, West}"},
      {"set Pos = {x in R | x > 0}", "set Pos@1:1 = {x in R | [x@1:21 > 0@1:25]@1:21}"},
      {"set A = {B}", "set A@1:1 = {B}"},
      {"set Z = {Z, Red}", "set Z@1:1 = {Z, Red}"},
      {"set P = {p in Z X Pt | -p!1 > 0}",
       "set P@1:1 = {p in (Z X Pt@1:19) | [((- p@1:25)@1:24 ! 1@1:27)@1:24 > 0@1:31]@1:24}"},
      {"set S = {X in R | X > 0}",
       "error (line 1, column 12):\nunexpected \"i\"\nexpecting \",\" or \"}\""},
      {"set S = {x in R x > 0}",
       "error (line 1, column 17):\nunexpected \"x\"\nexpecting \"*\", \"X\" or \"|\""},
      {"set S = {}", "error (line 1, column 10):\nunexpected \"}\"\nexpecting uppercase letter or "
                     "identifier"},
      {"set s = {A}", "error (line 1, column 5):\nunexpected \"s\"\nexpecting uppercase letter"},
      {"set S = {A, B,}", "error (line 1, column 15):\nunexpected \"}\"\nexpecting uppercase "
                          "letter"},
      {"set S = {x in Z |-x > 0}", "error (line 1, column 19):\nunexpected '-'\nexpecting end of "
                                   "\"|\""},
      {"set S = {x in Z | -x > 0}", "set S@1:1 = {x in Z | [(- x@1:20)@1:19 > 0@1:24]@1:19}"},
      {"set A == {B}", "error (line 1, column 9):\nunexpected '='\nexpecting end of \"=\""},
      {"set A = B", "error (line 1, column 9):\nunexpected \"B\"\nexpecting \"{\""},
  };
  // The full text is compared, so a shifted column or a reordered expectation fails a case just as
  // a wrong tree does.
  for (const Case& c : cases)
    EXPECT_EQ(parseWith<CDef>(c.text, parser::pCDef), c.want) << c.text;
}

// The name in the signature becomes the token expected at the start of the equation. It is matched
// letter by letter: after "f ::", "foo" matches the f and fails at column 2 for want of "(".
// "arena" against "area" differs at the n, yet the error is placed at column 1, where the token
// starts.
TEST(FunctionDefinitions, Grammar) {
  // A definition carries the position of its signature, its body that of the expression. In the
  // area case the definition is at 1:1, while b * h / 2 nests as (b * h) / 2 with both operator
  // nodes at 2:14. Line breaks and comments may stand between the tokens.
  Case cases[] = {
      {"area :: R X R -> R\narea(b, h) = b * h / 2",
       "area@1:1 :: (R X R) -> R; (b, h) = Else(((b@2:14 * h@2:18)@2:14 / 2@2:22)@2:14)@2:14"},
      {"sign :: R -> Z\nsign(x) = 1 if x > 0 or -1 if x < 0 or 0",
       "sign@1:1 :: R -> Z; (x) = Si(1@2:11; [x@2:16 > 0@2:20]@2:16; Si((- 1@2:26)@2:25; [x@2:31 "
       "< 0@2:35]@2:31; Else(0@2:40)@2:40)@2:25)@2:11"},
      {"f :: R -> R f(x) = x", "f@1:1 :: R -> R; (x) = Else(x@1:20)@1:20"},
      {"f :: R -> R\n\n  -- a comment\n  f {- here -} (x)\n = x",
       "f@1:1 :: R -> R; (x) = Else(x@5:4)@5:4"},
      {"f :: R -> R f() = 1", "f@1:1 :: R -> R; () = Else(1@1:19)@1:19"},
      {"F :: R -> R\nF(x) = x", "F@1:1 :: R -> R; (x) = Else(x@2:8)@2:8"},
      {"g :: Pt* -> Z X R g(p) = (1, 2)",
       "g@1:1 :: Pt@1:6* -> (Z X R); (p) = Else(<1@1:27, 2@1:30>@1:26)@1:26"},
      {"f :: R -> R\ng(x) = x",
       "error (line 2, column 1):\nunexpected \"g\"\nexpecting \"*\", \"X\" or \"f\""},
      {"f :: R -> R\nfoo(x) = x", "error (line 2, column 2):\nunexpected \"o\"\nexpecting \"(\""},
      {"area :: R -> R\narena(x) = x",
       "error (line 2, column 1):\nunexpected \"n\"\nexpecting \"area\""},
      // The keyword R directly before the end leaves its own trailing item first.
      {"f :: R -> R", "error (line 1, column 12):\nunexpected end of input\nexpecting end of "
                      "\"R\", \"*\", \"X\" or \"f\""},
      {"f :: R -> R*", "error (line 1, column 13):\nunexpected end of input\nexpecting end of "
                       "\"*\", \"X\" or \"f\""},
      {"f :: R -> R* ", "error (line 1, column 14):\nunexpected end of input\nexpecting \"X\" or "
                        "\"f\""},
      {"f :: R -> R f x = x", "error (line 1, column 15):\nunexpected \"x\"\nexpecting \"(\""},
      {"f :: R -> R f(x) =-x", "error (line 1, column 20):\nunexpected '-'\nexpecting end of "
                               "\"=\""},
      {"f :: R -> R f(x) = -x", "f@1:1 :: R -> R; (x) = Else((- x@1:21)@1:20)@1:20"},
      {"f :: R -> R f(x, if) = x", "error (line 1, column 20):\nunexpected reserved word "
                                   "\"if\"\nexpecting letter or digit or \"_\""},
      {"f :: R R", "error (line 1, column 8):\nunexpected \"R\"\nexpecting \"*\", \"X\" or "
                   "\"->\""},
      {"f R", "error (line 1, column 3):\nunexpected \"R\"\nexpecting \"::\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseWith<FDef>(c.text, parser::pFDef), c.want) << c.text;
}

// Summarises a parsed program file, or gives its error. Sets come first, then functions, then
// includes, whatever their order in the text, because the tree keeps them in separate lists;
// within a list the order is kept. Functions are cut to name and position, so their bodies are not
// compared here.
std::string program(std::string_view text, const std::string& source = "Geo") {
  ParseResult<ProgramFile> r = parseProgram(source, text);
  if (auto* e = std::get_if<ParseError>(&r))
    return "error " + showParseError(*e);
  // The error case has returned above; std::get would throw if the result held one.
  const ProgramFile& pf = std::get<ProgramFile>(r);
  std::string out;
  // Entries end in "; ", the last one too, so an empty file gives an empty string and other wanted
  // texts end in a blank.
  for (const auto& d : pf.sets)
    out += dump(d) + "; ";
  for (const auto& f : pf.funs)
    out += f.name + velmora::testing::at(f.ann) + "; ";
  for (const auto& i : pf.includes)
    out += "include " + i + "; ";
  return out;
}

// Elements follow one another without a separator, even on one line. "setA" is not the keyword
// "set" but a function name, which is why "::" is expected behind it.
TEST(ProgramFiles, Elements) {
  Case cases[] = {
      {"", ""},
      {"  -- only a comment\n{- and a block -}\n", ""},
      {"include A set S = {X} f :: R -> R f(x) = x", "set S@1:11 = {X}; f@1:23; include A; "},
      {"f :: R -> R\nf(x) = x\nset B = {Q}\ng :: R -> R g(y) = 2\ninclude Lib",
       "set B@3:1 = {Q}; f@1:1; g@4:1; include Lib; "},
      {"\n  set B = {Q}", "set B@2:3 = {Q}; "},
      {"include geo",
       "error \"Geo\" (line 1, column 9):\nunexpected \"g\"\nexpecting uppercase letter"},
      {"setA = {B}", "error \"Geo\" (line 1, column 6):\nunexpected \"=\"\nexpecting \"::\""},
      {"f :: R -> R\nf(x) = 1 if (x + 1) > 2 or 0",
       "error \"Geo\" (line 2, column 19):\nunexpected \")\"\nexpecting digit, fraction, "
       "exponent, operator, \"+\", \"-\", \"==\", \"/=\", \"<\", \"<=\", \">\" or \">=\""},
      // The last element keeps its trailing items: the body could still go on.
      {"f :: R -> R f(x) = x )", "error \"Geo\" (line 1, column 22):\nunexpected ')'\nexpecting "
                                 "\"(\", operator, \"if\", \"include\", \"set\", identifier or "
                                 "end of input"},
      {"1", "error \"Geo\" (line 1, column 1):\nunexpected '1'\nexpecting \"include\", \"set\", "
            "identifier or end of input"},
      {"{- open", "error \"Geo\" (line 1, column 8):\nunexpected end of input\nexpecting end of "
                  "comment"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(program(c.text), c.want) << c.text;
}

TEST(ProgramFiles, PositionsCarryTheSourceName) {
  // The result is kept in a variable because the references below point into it. A failed parse
  // makes std::get throw, which fails the test.
  ParseResult<ProgramFile> r = parseProgram("Geo", "set S = {x in Pt | x > 0}");
  const ProgramFile& pf = std::get<ProgramFile>(r);
  const CDef& d = pf.sets.at(0);
  EXPECT_EQ(d.ann.pos.sourceName(), "Geo");
  // Throws if the braces had been read as an enumeration.
  const Comp& comp = std::get<Comp>(d.body.v);
  // Pt is used as the base because a name that is not built in has a position of its own to check.
  const auto& base = std::get<conj::CNom>(comp.base.v);
  EXPECT_EQ(base.pos.sourceName(), "Geo");
  EXPECT_EQ(base.pos.column, 15);
  // After parsing, the type slot of the annotation still holds TyAny.
  EXPECT_TRUE(std::holds_alternative<TyAny>(d.ann.typ.v));
  // One file's positions share one name.
  EXPECT_EQ(d.ann.pos.source.get(), base.pos.source.get());
}

} // namespace
