// Tokens: blanks and comments, names, keywords, operators, numbers, and their items.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TreeDump.h"

using namespace velmora;
using namespace velmora::parser;
using velmora::testing::num;

namespace {

// A token rule turned into a rule yielding text, for the table tests.
template <class R> auto asText(R rule) {
  // The rule is captured by value, because the returned lambda outlives asText's parameter. The
  // reply is rebuilt field by field since only the value's type changes; ok, consumed, state and
  // error pass through untouched, so a table row still tests the rule's own outcome.
  return [rule](ParseRun& c, State s) -> Reply<std::string> {
    auto r = rule(c, s);
    Reply<std::string> out;
    out.ok = r.ok;
    out.consumed = r.consumed;
    out.st = r.st;
    out.err = std::move(r.err);
    // The branch is chosen by type at compile time, since num would not compile for a string
    // value. A string is kept, a double goes through num ("0x1F" gives "31"), and a rule without a
    // useful value, such as a keyword, gives "ok".
    if constexpr (std::is_same_v<decltype(r.value), std::string>)
      out.value = r.value;
    else if constexpr (std::is_same_v<decltype(r.value), double>)
      out.value = num(r.value);
    else
      out.value = "ok";
    return out;
  };
}

// The rule has to reach the end of the text: a character left over turns a success into an error
// that mentions "end of input". Rows with a trailing blank, such as "a1b2 ", therefore also show
// that the token takes the blanks after it.
std::string run(std::string_view text, auto rule) {
  std::u32string cps = decodeUtf8Lenient(text);
  // With nullptr as the source the error texts start at "(line" without a file name, as the
  // expected strings do.
  auto r = runRule<std::string>(nullptr, cps, asText(rule));
  if (auto* e = std::get_if<ParseError>(&r))
    return "error " + showParseError(*e);
  return std::get<std::string>(r);
}

// Blanks and comments, then a number.
Reply<double> spacedNumber(ParseRun& c, State s) {
  Steps q(s);
  auto ws = whiteSpace(c, s);
  if (!q.step(ws))
    return q.fail<double>();
  // The number starts at q.st, where the blanks ended, not at s. Steps also carries over the items
  // the blank step left, so a failure here reports both steps together.
  auto n = number(c, q.st);
  if (!q.step(n))
    return q.fail<double>();
  return q.ok(n.value);
}

struct Case {
  const char* text;
  std::string want;
};

TEST(Lexer, BlanksAndComments) {
  // Comments nest. In "{- {-} -} -} 1" the "{-}" opens an inner comment whose first character is
  // "}", so two closers must follow, while "- }" with a blank inside closes nothing. An open
  // comment fails at the end of the text: "{- a {- b -} c" has 14 characters, hence column 15.
  // Literals are split before a digit or a letter from a to f, because a hex escape would take it
  // in as well.
  Case cases[] = {
      {" \t\r\n\v\f 1 ", "1"},
      {"\xc2\xa0\xe2\x80\x83\xe1\x9a\x80"
       "1",
       "1"},
      {"-- note\n1 -- trailing", "1"},
      {"{- a {- b -} c -} 1", "1"},
      {"{- {-} -} -} 1", "1"},
      {"{--} 1 {- - } { -}", "1"},
      {"{- a {- b -} c",
       "error (line 1, column 15):\nunexpected end of input\nexpecting end of comment"},
      {"1 {- open",
       "error (line 1, column 10):\nunexpected end of input\nexpecting end of comment"},
      // U+0085 is a control character, not a blank.
      {"\xc2\x85"
       "1",
       "error (line 1, column 1):\nunexpected \"\\133\"\nexpecting number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.text, spacedNumber), c.want) << c.text;
}

// Blank skipping leaves the next character only, also where a comment reader got past it: here
// the line comment read the first "-" and met "x".
TEST(Lexer, BlankSkippingLeavesTheNextCharacterOnly) {
  std::u32string text = U"(-x";
  auto r = runRule<std::string>(nullptr, text, asText([](ParseRun& c, State s) {
                                  // The results of step are ignored on purpose: the rule ends in
                                  // q.fail in any case, and only the items gathered on the way
                                  // matter.
                                  Steps q(s);
                                  auto open = symbol(c, s, vocab().lparen);
                                  q.step(open);
                                  auto n = number(c, q.st);
                                  q.step(n);
                                  return q.fail<NoValue>();
                                }));
  const ParseError& e = std::get<ParseError>(r);
  // The items are checked one by one because the standard text would hide the point: it shows only
  // the first system-unexpected item and drops empty expectations.
  std::vector<std::string> sys, exp;
  for (const ParseItem& it : e.items)
    (it.kind == ParseItemKind::SysUnExpect ? sys : exp).push_back(it.text);
  // Both entries name "-", the character after the parenthesis. An "x" here would mean that the
  // position inside the abandoned line comment had leaked out.
  EXPECT_EQ(sys, (std::vector<std::string>{"\"-\"", "\"-\""}));
  EXPECT_EQ(exp, (std::vector<std::string>{"", "number"}));
}

TEST(Lexer, Names) {
  // The word is read whole before it is compared with the reserved ones, so "iff" passes, "If"
  // passes because case counts, and "if" fails behind the word, in column 3.
  Case idents[] = {
      {"x_1", "x_1"},
      {"n\xc3\xbamero", "n\xc3\xbamero"},
      {"a1b2 ", "a1b2"},
      {"e\xcc\x81\xd9\xa3", "e\xcc\x81\xd9\xa3"}, // a combining mark and an Arabic-Indic digit
      {"iff", "iff"},
      {"If", "If"},
      {"Fig3Dx", "Fig3Dx"},
      {"_x", "error (line 1, column 1):\nunexpected \"_\"\nexpecting identifier"},
      {"1x", "error (line 1, column 1):\nunexpected \"1\"\nexpecting identifier"},
      {"if", "error (line 1, column 3):\nunexpected reserved word \"if\"\nexpecting letter or "
             "digit or \"_\""},
      {"Fig3D", "error (line 1, column 6):\nunexpected reserved word \"Fig3D\"\nexpecting letter "
                "or digit or \"_\""},
      {"f$", "error (line 1, column 2):\nunexpected '$'\nexpecting letter or digit, \"_\" or end "
             "of input"},
  };
  for (const Case& c : idents)
    EXPECT_EQ(run(c.text, identifier), c.want) << c.text;

  // Characters outside ASCII appear in errors by their decimal code: U+00DF, a lowercase letter,
  // is shown as \223.
  Case uppers[] = {
      {"Red", "Red"},
      {"Z", "Z"},
      {"EmptyFig", "EmptyFig"},
      {"\xc3\x89"
       "clair",
       "\xc3\x89"
       "clair"},
      {"\xc7\x85x", "\xc7\x85x"}, // a titlecase letter
      {"red", "error (line 1, column 1):\nunexpected \"r\"\nexpecting uppercase letter"},
      {"\xc3\x9f", "error (line 1, column 1):\nunexpected \"\\223\"\nexpecting uppercase letter"},
  };
  for (const Case& c : uppers)
    EXPECT_EQ(run(c.text, upperName), c.want) << c.text;
}

TEST(Lexer, KeywordsOperatorsAndSymbols) {
  // Each lambda fixes one vocabulary entry, which gives the rules the (ParseRun&, State) shape
  // that asText calls.
  auto red = [](ParseRun& c, State s) { return keyword(c, s, vocab().red); };
  auto le = [](ParseRun& c, State s) { return reservedOp(c, s, vocab().op(Operation::Le)); };
  auto lt = [](ParseRun& c, State s) { return reservedOp(c, s, vocab().op(Operation::Lt)); };
  auto arrow = [](ParseRun& c, State s) { return symbol(c, s, vocab().arrow); };
  // The std::function field lets lambdas of different types share one table. On the columns: a
  // character that would lengthen the token is reported one column behind itself, so "Redx", with
  // its x in column 4, fails at 5. A '$' cannot lengthen "Red"; the token succeeds and the check
  // for the end of input reports the '$' where it stands, in column 4.
  struct OpCase {
    const char* text;
    std::function<Reply<NoValue>(ParseRun&, State)> rule;
    std::string want;
  } cases[] = {
      {"Red ", red, "ok"},
      {"Redx", red, "error (line 1, column 5):\nunexpected 'x'\nexpecting end of \"Red\""},
      {"Rex", red, "error (line 1, column 1):\nunexpected \"x\"\nexpecting \"Red\""},
      {"Red$", red,
       "error (line 1, column 4):\nunexpected '$'\nexpecting end of \"Red\" or end of input"},
      {"<=", le, "ok"},
      {"<=", lt, "error (line 1, column 3):\nunexpected '='\nexpecting end of \"<\""},
      {"<X", lt, "error (line 1, column 3):\nunexpected 'X'\nexpecting end of \"<\""},
      {"<a", lt,
       "error (line 1, column 2):\nunexpected 'a'\nexpecting end of \"<\" or end of input"},
      {"->>", arrow, "error (line 1, column 3):\nunexpected '>'\nexpecting end of input"},
      // A symbol that fails after its first character fails after consuming, at its start.
      {"-x", arrow, "error (line 1, column 1):\nunexpected \"x\"\nexpecting \"->\""},
  };
  for (const OpCase& c : cases)
    EXPECT_EQ(run(c.text, c.rule), c.want) << c.text;
  // The characters operators are made of never follow an operator; others may.
  for (char ch : std::string("-+*/^!:=<>X|")) {
    // The operator is in column 1 and ch in column 2, so column 3 shows that ch was refused as a
    // continuation of the operator.
    EXPECT_EQ(run(std::string("<") + ch, lt),
              std::string("error (line 1, column 3):\nunexpected '") + ch +
                  "'\nexpecting end of \"<\"")
        << ch;
  }
  for (char ch : std::string("(),[]{}&$%?x")) {
    // Calling rfind with position 0 tests for a prefix. Only the position is compared, since the
    // rest of the message varies with ch; column 2 means the operator was accepted and ch was left
    // over.
    EXPECT_EQ(run(std::string("<") + ch, lt).rfind("error (line 1, column 2):", 0), 0u) << ch;
  }
}

TEST(Lexer, NumberValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // Some rows worked out: 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to
  // the even one, ...992; ...995 goes up to ...996 by the same rule. The smallest positive double
  // is about 4.94e-324, so 2e-324 lies below half of it and gives 0, while 3e-324 rounds up to it.
  // Exponents too long for a 64-bit integer must still give infinity, or 0 when the digits are all
  // zero.
  struct NumCase {
    const char* text;
    double value;
  } cases[] = {
      {"42", 42},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"1.5E-3", 0.0015},
      {"2e3", 2000},
      {"1E+2", 100},
      {"1e5", 100000},
      {"007", 7},
      {"00.5", 0.5},
      {"0", 0},
      {"0.0", 0},
      {"0e7", 0},
      {"0.1", 0.1},
      {"0.125", 0.125},
      {"1e400", inf},
      {"1e-400", 0},
      {"1e99999999999999999999999", inf},
      {"0.0000e99999999999999999999999", 0},
      // Correct rounding: ties to even, long inputs, the ends of the double range.
      // Up to 15 digits an integer is exact; from 16 on it is rounded.
      {"999999999999999", 999999999999999.0},
      {"000000000000007", 7},
      {"9999999999999999", 1e16},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0.30000000000000001665334536937734810635447502136230468750000000001", 0.30000000000000004},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", inf},
      {"4.9e-324", 4.9406564584124654e-324},
      {"2e-324", 0},
      {"3e-324", 4.9406564584124654e-324},
      {"2.2250738585072011e-308", 2.2250738585072009e-308},
      {"0x20000000000001", 9007199254740992.0},
      {"0x20000000000003", 9007199254740996.0},
      {"0o400000000000000001", 9007199254740992.0},
      {"0o1777777777777777777777", 18446744073709551615.0},
      {"0o3", 3},
  };
  // Both sides are compared as text from num, whose 17 significant digits tell any two different
  // finite doubles apart, so a result off by one unit in the last place fails.
  for (const NumCase& c : cases)
    EXPECT_EQ(run(c.text, number), num(c.value)) << c.text;
}

TEST(Lexer, NumberFailuresAndTrailingItems) {
  // A point or an exponent letter commits the number: "1." is an error in column 3, not a 1
  // followed by a point. In the rows with a complete number, the expectations list what could
  // still have continued it: after "1.5" a digit or an exponent but no second fraction, and after
  // "1 " nothing, because the blank ended the token.
  Case cases[] = {
      {"1.", "error (line 1, column 3):\nunexpected end of input\nexpecting fraction"},
      {"1.e5", "error (line 1, column 3):\nunexpected \"e\"\nexpecting fraction"},
      {"1e", "error (line 1, column 3):\nunexpected end of input\nexpecting exponent"},
      {"1e+", "error (line 1, column 4):\nunexpected end of input\nexpecting exponent"},
      {"2ex", "error (line 1, column 3):\nunexpected \"x\"\nexpecting exponent"},
      {"0x", "error (line 1, column 3):\nunexpected end of input\nexpecting hexadecimal digit"},
      {"0or", "error (line 1, column 3):\nunexpected \"r\"\nexpecting octal digit"},
      {".5", "error (line 1, column 1):\nunexpected \".\"\nexpecting number"},
      {"1x", "error (line 1, column 2):\nunexpected 'x'\nexpecting digit, fraction, exponent or "
             "end of input"},
      {"0$", "error (line 1, column 2):\nunexpected '$'\nexpecting digit, fraction, exponent or "
             "end of input"},
      {"0x1F.5", "error (line 1, column 5):\nunexpected '.'\nexpecting hexadecimal digit or end "
                 "of input"},
      {"0o7$", "error (line 1, column 4):\nunexpected '$'\nexpecting octal digit or end of input"},
      {"1.5$", "error (line 1, column 4):\nunexpected '$'\nexpecting digit, exponent or end of "
               "input"},
      {"1e5$", "error (line 1, column 4):\nunexpected '$'\nexpecting digit or end of input"},
      {"1 $", "error (line 1, column 3):\nunexpected '$'\nexpecting end of input"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.text, number), c.want) << c.text;
}

} // namespace
