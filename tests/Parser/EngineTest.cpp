// The engine on its own: merging, the outcomes of sequence, choice, backtracking, labels and
// repetition, the standard text and the quoted forms.

#include <gtest/gtest.h>

#include "Velmora/Parser.h"
#include "Velmora/Parser/Engine.h"

using namespace velmora;
using namespace velmora::parser;

namespace {

ParseItem sys(std::string t) {
  return {ParseItemKind::SysUnExpect, std::move(t)};
}
ParseItem unexp(std::string t) {
  return {ParseItemKind::UnExpect, std::move(t)};
}
ParseItem expect(std::string t) {
  return {ParseItemKind::Expect, std::move(t)};
}
ParseItem message(std::string t) {
  return {ParseItemKind::Message, std::move(t)};
}

ParseError err(int line, int col, std::vector<ParseItem> items, std::string source = "") {
  ParseError e;
  if (!source.empty())
    e.pos.source = makeRc<std::string>(source);
  e.pos.line = line;
  e.pos.column = col;
  e.items = std::move(items);
  return e;
}

TEST(ParseErrorText, StandardText) {
  struct Case {
    ParseError e;
    const char* text;
  } cases[] = {
      {err(1, 3, {}), "(line 1, column 3):unknown parse error"},
      // An unexpected item hides the system-unexpected one.
      {err(1, 1, {sys("\"x\""), unexp("'x'")}), "(line 1, column 1):\nunexpected 'x'"},
      // Only the first system-unexpected text is shown; the end of the input has an empty one.
      {err(1, 1, {sys(""), sys("\"a\"")}), "(line 1, column 1):\nunexpected end of input"},
      {err(1, 1, {sys("\"b\""), sys("\"a\"")}), "(line 1, column 1):\nunexpected \"b\""},
      {err(1, 1, {expect("a"), expect(""), expect("b")}), "(line 1, column 1):\nexpecting a or b"},
      {err(1, 1, {expect("a"), expect("a")}), "(line 1, column 1):\nexpecting a"},
      {err(2, 9,
           {expect("c"), sys("\"q\""), expect("a"), expect("b"), message("m1"), message("m2")}),
       "(line 2, column 9):\nunexpected \"q\"\nexpecting c, a or b\nm1 or m2"},
      // Items only with empty texts leave the position part alone.
      {err(1, 4, {expect("")}), "(line 1, column 4):"},
      {err(3, 5, {message("Could not open file Geo.")}, "Geo"),
       "\"Geo\" (line 3, column 5):\nCould not open file Geo."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(showParseError(c.e), c.text);
}

TEST(ParseErrorText, MergeByItemsThenPosition) {
  ParseError none = err(1, 9, {});
  ParseError at1 = err(1, 1, {expect("a")});
  ParseError at7 = err(1, 7, {expect("b")});
  ParseError at7b = err(1, 7, {expect("c")});
  EXPECT_EQ(showParseError(mergeParseError(at1, none)), "(line 1, column 1):\nexpecting a");
  EXPECT_EQ(showParseError(mergeParseError(none, at1)), "(line 1, column 1):\nexpecting a");
  EXPECT_EQ(showParseError(mergeParseError(at1, at7)), "(line 1, column 7):\nexpecting b");
  EXPECT_EQ(showParseError(mergeParseError(at7, at1)), "(line 1, column 7):\nexpecting b");
  EXPECT_EQ(showParseError(mergeParseError(at7b, at7)), "(line 1, column 7):\nexpecting c or b");
  // A later line wins over a larger column.
  EXPECT_EQ(mergeParseError(err(2, 1, {expect("x")}), at7).pos.line, 2);
}

TEST(QuotedForms, TextsAndCharacters) {
  struct Case {
    std::string text;
    const char* quoted;
  } texts[] = {
      {"ab c", "\"ab c\""},
      {"a\"b'\\", "\"a\\\"b'\\\\\""},
      {"\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {std::string("\0\x01\x06\x1b\x1f\x7f", 6), "\"\\NUL\\SOH\\ACK\\ESC\\US\\DEL\""},
      {"\xc3\xa9", "\"\\233\""},
      {"\xc3\xa9"
       "1",
       "\"\\233\\&1\""},
      {"\xc3\xa9\xc3\xa9x", "\"\\233\\233x\""},
      {"\x0eH", "\"\\SO\\&H\""},
      {"\x0e"
       "A",
       "\"\\SOA\""},
      {"\xe2\x82\xac", "\"\\8364\""},
  };
  for (const Case& c : texts)
    EXPECT_EQ(quoteText(c.text), c.quoted) << c.quoted;
  EXPECT_EQ(quoteChar(U'x'), "'x'");
  EXPECT_EQ(quoteChar(U'\''), "'\\''");
  EXPECT_EQ(quoteChar(U'"'), "'\"'");
  EXPECT_EQ(quoteChar(U'\n'), "'\\n'");
  EXPECT_EQ(quoteChar(0xE9), "'\\233'");
  EXPECT_EQ(quoteChar(0x0E), "'\\SO'");
}

// ---- Outcomes of the combinators, on one-character rules ----

struct Fixture {
  std::u32string text;
  ParseRun c;
  explicit Fixture(std::u32string t)
      : text(std::move(t)), c(text.data(), text.data() + text.size(), nullptr) {}
  State start() const { return State{text.data(), 1, 1}; }
};

// The character ch, expected under the name `name`.
auto chr(char32_t ch, std::string_view name) {
  return [ch, name](ParseRun& c, State s) -> Reply<char32_t> {
    if (s.p != c.end && *s.p == ch) {
      State e = s;
      advance(e);
      return okReply(ch, true, e, Err{posOf(e), {}});
    }
    return failReply<char32_t>(false, Err{posOf(s), {sysUnexpectAt(s.p, c.end), expectText(name)}});
  };
}

// Two characters in sequence.
auto two(char32_t a, char32_t b) {
  return [a, b](ParseRun& c, State s) -> Reply<char32_t> {
    Steps q(s);
    auto x = chr(a, "a")(c, s);
    if (!q.step(x))
      return q.fail<char32_t>();
    auto y = chr(b, "b")(c, q.st);
    if (!q.step(y))
      return q.fail<char32_t>();
    return q.ok(b);
  };
}

std::string shown(const ParseRun& c, const Err& e) {
  return showParseError(exportError(c, e));
}

TEST(Combinators, ChoiceCommitsOnceAnAlternativeConsumed) {
  Fixture f(U"ac");
  // "ab" consumes the a and fails: the choice ends there, "ac" is never tried.
  auto r = choice<char32_t>(f.c, f.start(), two(U'a', U'b'), two(U'a', U'c'));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(shown(f.c, r.err), "(line 1, column 2):\nunexpected \"c\"\nexpecting b");

  // Backtracking gives the second alternative its chance; its success drops the failure.
  auto bt = [](ParseRun& c, State s) { return backtrack(two(U'a', U'b')(c, s)); };
  auto r2 = choice<char32_t>(f.c, f.start(), bt, two(U'a', U'c'));
  EXPECT_TRUE(r2.ok);
  EXPECT_EQ(r2.value, U'c');
}

TEST(Combinators, FailuresWithoutConsumingMergeInOrder) {
  Fixture f(U"z");
  auto r = choice<char32_t>(f.c, f.start(), chr(U'x', "x"), chr(U'y', "y"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.consumed);
  EXPECT_EQ(shown(f.c, r.err), "(line 1, column 1):\nunexpected \"z\"\nexpecting x or y");

  // A backtracked failure that reached farther wins over later ones at the start.
  auto bt = [](ParseRun& c, State s) { return backtrack(two(U'z', U'q')(c, s)); };
  auto r2 = choice<char32_t>(f.c, f.start(), bt, chr(U'y', "y"));
  EXPECT_FALSE(r2.consumed);
  EXPECT_EQ(shown(f.c, r2.err), "(line 1, column 2):\nunexpected end of input\nexpecting b");
}

TEST(Combinators, LabelsReplaceExpectationsOnlyWithoutConsuming) {
  Fixture f(U"aq");
  auto empty = label(chr(U'x', "x")(f.c, f.start()), "thing");
  EXPECT_EQ(shown(f.c, empty.err), "(line 1, column 1):\nunexpected \"a\"\nexpecting thing");
  auto consumed = label(two(U'a', U'b')(f.c, f.start()), "thing");
  EXPECT_EQ(shown(f.c, consumed.err), "(line 1, column 2):\nunexpected \"q\"\nexpecting b");
  // An empty success with trailing items is relabelled too.
  Reply<NoValue> ok =
      okReply(NoValue{}, false, f.start(), Err{Pos{1, 1}, {expectText("x"), expectText("y")}});
  EXPECT_EQ(shown(f.c, label(ok, "thing").err), "(line 1, column 1):\nexpecting thing");
}

TEST(Combinators, SequenceMergesTrailingItemsOfAnEmptyStep) {
  Fixture f(U"aq");
  // "a" then an optional "b" (failing without consuming) then "c": the optional step's failure
  // joins the error of "c" at the same position.
  Steps q(f.start());
  auto a = chr(U'a', "a")(f.c, q.st);
  ASSERT_TRUE(q.step(a));
  auto b = chr(U'b', "b")(f.c, q.st);
  Reply<NoValue> none = okReply(NoValue{}, false, q.st, std::move(b.err));
  ASSERT_TRUE(q.step(none));
  auto c = chr(U'c', "c")(f.c, q.st);
  ASSERT_FALSE(q.step(c));
  auto r = q.fail<NoValue>();
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(shown(f.c, r.err), "(line 1, column 2):\nunexpected \"q\"\nexpecting b or c");
}

TEST(Combinators, RepetitionKeepsOnlyTheStoppingFailure) {
  Fixture f(U"aaab");
  auto r = many<char32_t>(f.c, f.start(), chr(U'a', "a"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.st.col, 4);
  EXPECT_EQ(shown(f.c, r.err), "(line 1, column 4):\nunexpected \"b\"\nexpecting a");

  // A failure after consuming fails the repetition.
  Fixture g(U"abac");
  auto r2 = many<char32_t>(g.c, g.start(), two(U'a', U'b'));
  EXPECT_FALSE(r2.ok);
  EXPECT_TRUE(r2.consumed);
  EXPECT_EQ(shown(g.c, r2.err), "(line 1, column 4):\nunexpected \"c\"\nexpecting b");
}

TEST(Positions, TabsLineFeedsAndCarriageReturns) {
  std::u32string text = U"\t\t        \t\r\nx";
  State s{text.data(), 1, 1};
  std::vector<int> cols;
  while (s.p != text.data() + text.size()) {
    advance(s);
    cols.push_back(s.col);
  }
  // Tab at 1 -> 9, tab at 9 -> 17, eight blanks -> 25, tab at 25 -> 33, CR -> 34, LF -> 1.
  std::vector<int> want = {9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 33, 34, 1, 2};
  EXPECT_EQ(cols, want);
  EXPECT_EQ(s.line, 2);
  State t{text.data(), 1, 5};
  advance(t);
  EXPECT_EQ(t.col, 9);
}

} // namespace
