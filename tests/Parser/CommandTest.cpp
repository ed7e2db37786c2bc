// Command lines: the thirteen alternatives, backtracking between them, and the standard texts of
// lines that do not parse.

#include <gtest/gtest.h>

#include "TreeDump.h"

using namespace velmora;
using velmora::testing::dump;

namespace {

// Flattens the outcome of parseInterp into one string, so that a table row can check the
// alternative chosen, its name and its expression tree with a single comparison. A failure starts
// with "error " in lower case and every success with a capital, so the two can't be confused.
std::string command(std::string_view line) {
  ParseResult<Interp> r = parseInterp(line);
  // Failures return here, so the std::get<Interp> at the end is not reached with a ParseError in
  // r, where it would throw.
  if (auto* e = std::get_if<ParseError>(&r))
    return "error " + showParseError(*e);
  // std::visit needs a callable overload for every alternative, and there is no catch-all: a new
  // command with no matching overload here stops the build instead of going untested.
  struct V {
    // No row in either table expects this text; the overload is there for std::visit.
    std::string operator()(const interp::None&) { return "None"; }
    std::string operator()(const interp::Load& l) { return "Load " + l.program; }
    std::string operator()(const interp::Reload&) { return "Reload"; }
    // The dump carries positions: in "2 + 3" the operands are at 1:1 and 1:5, and the sum takes
    // the position of its left operand, 1:1.
    std::string operator()(const interp::Eval& e) { return "Eval " + dump(e.exp); }
    // Only the expression has a position, counted from the start of the line and not from the "=":
    // 3 is at 1:5 in "x = 3" but at 1:3 in "x=3".
    std::string operator()(const interp::Assign& a) {
      return "Assign " + a.var + " " + dump(a.exp);
    }
    std::string operator()(const interp::Exit&) { return "Exit"; }
    std::string operator()(const interp::InfoFun& i) { return "InfoFun " + i.name; }
    std::string operator()(const interp::InfoVar& i) { return "InfoVar " + i.name; }
    std::string operator()(const interp::InfoConj& i) { return "InfoConj " + i.name; }
    std::string operator()(const interp::InfoFuns&) { return "InfoFuns"; }
    std::string operator()(const interp::InfoVars&) { return "InfoVars"; }
    std::string operator()(const interp::InfoConjs&) { return "InfoConjs"; }
    std::string operator()(const interp::InfoGraph& i) { return "InfoGraph " + i.name; }
    std::string operator()(const interp::Help&) { return "Help"; }
  };
  return std::visit(V{}, std::get<Interp>(r).v);
}

// A line is passed on as a C string, so it would end at an embedded NUL.
struct Case {
  const char* line;
  std::string want;
};

// A keyword needs no blank before its name, so "?function" asks for the function "ction". The
// longer keyword wins, though: "?funs" is the listing, not "?fun" with the name "s".
TEST(CommandLines, Commands) {
  Case cases[] = {
      {"!exit", "Exit"},
      {"!load Prog", "Load Prog"},
      {"!loadProg", "Load Prog"},
      {"!reload", "Reload"},
      {"?help", "Help"},
      {"?help   -- show the help", "Help"},
      {"?help {- c -}", "Help"},
      {"?funs", "InfoFuns"},
      {"?vars", "InfoVars"},
      {"?sets", "InfoConjs"},
      {"?fun f", "InfoFun f"},
      {"?function", "InfoFun ction"},
      {"?var x", "InfoVar x"},
      {"?varx", "InfoVar x"},
      {"?set Nat", "InfoConj Nat"},
      {"?setA", "InfoConj A"},
      {"?set Z", "InfoConj Z"},
      {"?set R", "InfoConj R"},
      {"?set Fig", "InfoConj Fig"},
      {"?set Fig3D", "InfoConj Fig3D"},
      {"?set Color", "InfoConj Color"},
      {"?set Fig3Dx", "InfoConj Fig3Dx"},
      {"?plot g", "InfoGraph g"},
      {"x = 3", "Assign x 3@1:5"},
      {"x=3", "Assign x 3@1:3"},
      {"X = 2", "Assign X 2@1:5"},
      {"f(2)", "Eval f(2@1:3)@1:1"},
      {"2 + 3", "Eval (2@1:1 + 3@1:5)@1:1"},
      {"!exit ", "Exit"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed line tells which row
  // failed.
  for (const Case& c : cases)
    EXPECT_EQ(command(c.line), c.want) << c.line;
}

// The whole message is compared, including the quote style and the order of the expected items.
// "?funsx" shows that after "?funs" has matched, the rest is not retried as "?fun" with the name
// "sx".
TEST(CommandLines, Errors) {
  // Columns count characters, not bytes: the two-byte letter before " = 1 +" leaves "=" at column
  // 3. A reserved word used as a name is reported just past its end, so "?fun if" fails at column
  // 8, while "?set 1" fails at the digit itself, column 6.
  Case cases[] = {
      {"?funs x", "error (line 1, column 7):\nunexpected 'x'\nexpecting end of input"},
      {"?funsx", "error (line 1, column 6):\nunexpected 'x'\nexpecting end of input"},
      {"!exit now", "error (line 1, column 7):\nunexpected 'n'\nexpecting end of input"},
      {"!exitx", "error (line 1, column 6):\nunexpected 'x'\nexpecting end of input"},
      {"!load prog", "error (line 1, column 7):\nunexpected \"p\"\nexpecting uppercase letter"},
      {"!load", "error (line 1, column 6):\nunexpected end of input\nexpecting uppercase letter"},
      {"?fun", "error (line 1, column 5):\nunexpected end of input\nexpecting identifier"},
      {"?fun if", "error (line 1, column 8):\nunexpected reserved word \"if\"\nexpecting letter "
                  "or digit or \"_\""},
      {"?set Red", "error (line 1, column 9):\nunexpected reserved word \"Red\"\nexpecting letter "
                   "or digit or \"_\""},
      {"?set 1", "error (line 1, column 6):\nunexpected \"1\"\nexpecting identifier"},
      {"x == 3", "error (line 1, column 3):\nunexpected '='\nexpecting \"(\", operator or end of "
                 "input"},
      {"x =", "error (line 1, column 3):\nunexpected '='\nexpecting \"(\", operator or end of "
              "input"},
      {"?foo", "error (line 1, column 1):\nunexpected \"?\"\nexpecting \"!exit\", \"!load\", "
               "\"!reload\", \"?help\", \"?funs\", \"?vars\", \"?sets\", \"?fun\", \"?var\", "
               "\"?set\", \"?plot\", identifier or expression"},
      // No blank or comment is skipped before the command.
      {" 2", "error (line 1, column 1):\nunexpected \" \"\nexpecting \"!exit\", \"!load\", "
             "\"!reload\", \"?help\", \"?funs\", \"?vars\", \"?sets\", \"?fun\", \"?var\", "
             "\"?set\", \"?plot\", identifier or expression"},
      {"{- c -} 2", "error (line 1, column 1):\nunexpected \"{\"\nexpecting \"!exit\", \"!load\", "
                    "\"!reload\", \"?help\", \"?funs\", \"?vars\", \"?sets\", \"?fun\", \"?var\", "
                    "\"?set\", \"?plot\", identifier or expression"},
      {"-- note", "error (line 1, column 3):\nunexpected '-'\nexpecting expression"},
      // The assignment's failure inside its expression is dropped once the expression
      // alternative reads the name.
      {"x = 1 +", "error (line 1, column 3):\nunexpected '='\nexpecting \"(\", operator or end of "
                  "input"},
      {"\xc3\xa9 = 1 +", "error (line 1, column 3):\nunexpected '='\nexpecting \"(\", operator or "
                         "end of input"},
      {"1 \xe2\x82\xac", "error (line 1, column 3):\nunexpected '\\8364'\nexpecting operator or "
                         "end of input"},
  };
  // A line that parses against expectation shows its command and tree in the failure output, since
  // command returns those in place of the error.
  for (const Case& c : cases)
    EXPECT_EQ(command(c.line), c.want) << c.line;
}

} // namespace
