#include "Velmora/Parser/Lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Velmora/Parser/CharClass.h"
#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"

namespace velmora::parser {

// ---------------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------------

namespace {

// One UTF-8 sequence at s[i]: its code point and length, or false when it is malformed (an
// overlong form, a surrogate, beyond U+10FFFF, a bad or missing continuation byte).
bool decodeOne(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    len = 1;
    return true;
  }
  std::size_t n = (b >= 0xC2 && b <= 0xDF)   ? 1
                  : (b >= 0xE0 && b <= 0xEF) ? 2
                  : (b >= 0xF0 && b <= 0xF4) ? 3
                                             : 0;
  if (n == 0 || i + n >= s.size())
    return false;
  cp = n == 3 ? (b & 0x07) : n == 2 ? (b & 0x0F) : (b & 0x1F);
  for (std::size_t k = 1; k <= n; ++k) {
    unsigned char cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80)
      return false;
    cp = (cp << 6) | (cb & 0x3F);
  }
  if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return false;
  len = n + 1;
  return true;
}

} // namespace

std::u32string decodeUtf8Lenient(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t len;
    if (decodeOne(s, i, cp, len)) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

std::optional<std::u32string> decodeUtf8Strict(std::string_view s) {
  // At most one code point per byte: the text is decoded in place and cut to its length.
  std::u32string out(s.size(), U'\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    // Eight ASCII bytes at a time: most of a program's text is ASCII.
    if (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        for (int k = 0; k < 8; ++k)
          out[n++] = static_cast<unsigned char>(s[i + k]);
        i += 8;
        continue;
      }
    }
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out[n++] = b;
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t len;
    if (!decodeOne(s, i, cp, len))
      return std::nullopt;
    out[n++] = cp;
    i += len;
  }
  out.resize(n);
  return out;
}

std::string encodeUtf8Long(std::u32string_view s) {
  // Nearly every text is ASCII: one byte per character, written without growing the string.
  if (std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; })) {
    std::string ascii(s.size(), '\0');
    std::copy(s.begin(), s.end(), ascii.begin());
    return ascii;
  }
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Vocabulary
// ---------------------------------------------------------------------------------------------

Word makeWord(std::string utf8) {
  Word w;
  w.text = decodeUtf8Lenient(utf8);
  w.flat = std::none_of(w.text.begin(), w.text.end(),
                        [](char32_t ch) { return ch == U'\n' || ch == U'\t'; });
  w.quoted = quoteText(utf8);
  w.endOf = "end of " + w.quoted;
  w.utf8 = std::move(utf8);
  return w;
}

const std::string* Vocab::lookUpReserved(std::u32string_view name) const {
  auto it = std::lower_bound(reserved.begin(), reserved.end(), name,
                             [](const auto& e, std::u32string_view n) { return e.first < n; });
  if (it != reserved.end() && it->first == name)
    return &it->second;
  return nullptr;
}

namespace {

// Run once: cold, so that its many inlined string operations leave the lexer's hot paths the
// inlining they get without it (the load counts measure the difference).
[[gnu::cold]] Vocab buildVocab() {
  Vocab v;
  v.red = makeWord(tColorRed());
  v.green = makeWord(tColorGreen());
  v.blue = makeWord(tColorBlue());
  v.black = makeWord(tColorBlack());
  v.white = makeWord(tColorwhite());
  v.gray = makeWord(tColorGrey());
  v.yellow = makeWord(tColorYellow());
  v.emptyFig = makeWord(reservedNameEmptyFig());
  v.emptyFig3D = makeWord(reservedNameEmptyFig3D());
  v.include = makeWord(stdFunctionNameInclude());
  v.set = makeWord(stdFunctionNameSet());
  v.in = makeWord(stdFunctionNameIn());
  v.if_ = makeWord(stdFunctionNameIf());
  v.or_ = makeWord(stdFunctionNameOr());
  v.isEmpty = makeWord(stdFunctionNameIsEmpty());
  for (std::size_t i = 0; i < builtinSetCount; ++i)
    v.sets[i] = makeWord(std::string(builtinSets[i].name));

  std::vector<const Word*> reserved = {&v.red,  &v.green,  &v.blue,     &v.black,      &v.white,
                                       &v.gray, &v.yellow, &v.emptyFig, &v.emptyFig3D, &v.include,
                                       &v.set,  &v.in,     &v.if_,      &v.or_,        &v.isEmpty};
  for (const Word& w : v.sets)
    reserved.push_back(&w);
  for (const Word* w : reserved)
    v.reserved.emplace_back(w->text, "reserved word " + w->quoted);
  // "[]" can never be read as an identifier; it is listed for completeness of the table.
  v.reserved.emplace_back(U"[]", "reserved word \"[]\"");
  std::stable_sort(v.reserved.begin(), v.reserved.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, text] : v.reserved)
    if (!name.empty() && name.front() < 0x80)
      v.reservedStarts[name.front() >> 6] |= std::uint64_t{1} << (name.front() & 63);

  for (std::size_t i = 0; i < operatorCount; ++i)
    v.operators[i] = makeWord(std::string(operatorRows[i].text));
  v.star = makeWord(std::string(symbolSequence));
  v.dcolon = makeWord(std::string(symbolSignature));
  v.arrow = makeWord(std::string(symbolArrow));
  v.cross = makeWord(std::string(symbolCross));
  v.bar = makeWord(std::string(symbolBar));
  v.eq = makeWord(std::string(symbolDefine));
  v.lparen = makeWord("(");
  v.rparen = makeWord(")");
  v.lbracket = makeWord("[");
  v.rbracket = makeWord("]");
  v.lbrace = makeWord("{");
  v.rbrace = makeWord("}");
  v.comma = makeWord(",");

  for (const Word* w : {&v.red, &v.green, &v.blue, &v.black, &v.white, &v.gray, &v.yellow,
                        &v.emptyFig, &v.emptyFig3D})
    if (!w->text.empty())
      v.valueWordStarts.push_back(w->text.front());
  for (char32_t ch : v.valueWordStarts)
    if (ch < 0x80)
      v.asciiValueWordStarts[ch >> 6] |= std::uint64_t{1} << (ch & 63);

  v.expression = translate("expression");
  v.nestedTooDeeply = translate("The expression is nested too deeply.");
  return v;
}

} // namespace

const Vocab& vocab() {
  static const Vocab v = buildVocab();
  return v;
}

const CommandWords& commandWords() {
  static const CommandWords w{
      makeWord("!" + reservedHelperExit()),   makeWord("!" + reservedHelperLoad()),
      makeWord("!" + reservedHelperReload()), makeWord("?" + reservedHelperHelp()),
      makeWord("?" + reservedHelperFuns()),   makeWord("?" + reservedHelperVars()),
      makeWord("?" + reservedHelperSets()),   makeWord("?" + reservedHelperFun()),
      makeWord("?" + reservedHelperVar()),    makeWord("?" + stdFunctionNameSet()),
      makeWord("?" + reservedHelperPlot())};
  return w;
}

// ---------------------------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kLetterOrDigit = "letter or digit";
constexpr std::string_view kUnderscore = "\"_\"";
constexpr std::string_view kEndOfComment = "end of comment";

inline Item sysAt(const ParseRun& c, const char32_t* p) {
  return sysUnexpectAt(p, c.end);
}

// Where a literal text stops matching: the number of characters matched.
inline std::size_t matchLen(const ParseRun& c, const char32_t* p, std::u32string_view w) {
  std::size_t i = 0;
  while (i < w.size() && p + i != c.end && p[i] == w[i])
    ++i;
  return i;
}

// The error of a literal text that failed at character i: at the start, expecting the text.
inline Err literalErr(const ParseRun& c, const State& s, std::size_t i, std::string_view quoted) {
  if (!c.track)
    return Err{posOf(s), {}};
  return Err{posOf(s), {expectText(quoted), sysAt(c, s.p + i)}};
}

// What stops a blank-and-comment attempt: the next character, and the empty label in place of
// the readers' expected texts. A comment opener that stops after its first character ("-" or
// "{" alone) names only that character, like every other test of a single character.
Err blankStopErr(const ParseRun& c, const State& s) {
  if (!c.track)
    return Err{posOf(s), {}};
  return Err{posOf(s), {expectText({}), sysAt(c, s.p)}};
}

inline bool startsWith(const ParseRun& c, const char32_t* p, char32_t a, char32_t b) {
  return p != c.end && p + 1 != c.end && p[0] == a && p[1] == b;
}

// The body of a block comment after its "{-"; nested comments are counted, not recursed into.
// False when the input ends inside the comment (s is then at the end).
bool skipBlockBody(const ParseRun& c, State& s) {
  int open = 1;
  while (s.p != c.end) {
    if (startsWith(c, s.p, U'-', U'}')) {
      advance(s);
      advance(s);
      if (--open == 0)
        return true;
    } else if (startsWith(c, s.p, U'{', U'-')) {
      advance(s);
      advance(s);
      ++open;
    } else {
      advance(s);
    }
  }
  return false;
}

// The blanks and comments from s on. False when the input ends inside a block comment (s is
// then at the end).
[[gnu::noinline]] bool skipAllBlanks(const ParseRun& c, State& s) {
  while (s.p != c.end) {
    char32_t ch = *s.p;
    // The first character of a token: no ASCII blank is above the space.
    if (ch > U' ' && ch < 0x80 && ch != U'-' && ch != U'{')
      break;
    // The blanks between the tokens of most lines, taken without the general test.
    if (ch == U' ') {
      ++s.p;
      ++s.col;
    } else if (ch == U'\n') {
      ++s.p;
      ++s.line;
      s.col = 1;
    } else if (isBlank(ch)) {
      advance(s);
    } else if (ch == U'-' && s.p + 1 != c.end && s.p[1] == U'-') {
      while (s.p != c.end && *s.p != U'\n')
        advance(s);
    } else if (ch == U'{' && s.p + 1 != c.end && s.p[1] == U'-') {
      advance(s);
      advance(s);
      if (!skipBlockBody(c, s))
        return false;
    } else {
      break;
    }
  }
  return true;
}

// The usual case inline: spaces and then a token's first character. Line breaks, other blanks
// and comments go the general way.
[[gnu::always_inline]] inline bool skipBlanks(const ParseRun& c, State& s) {
  for (;;) {
    if (s.p == c.end)
      return true;
    char32_t ch = *s.p;
    if (ch == U' ') {
      ++s.p;
      ++s.col;
      continue;
    }
    if (ch > U' ' && ch < 0x80 && ch != U'-' && ch != U'{')
      return true;
    return skipAllBlanks(c, s);
  }
}

// A token's own characters are read; the blanks and comments after them follow.
// Out of line: the run with items is rare, and the path without them stays small enough to be
// part of every token.
template <class T>
[[gnu::noinline]] Reply<T> trackedLexeme(ParseRun& c, T&& value, State after, Err&& trailing) {
  Reply<NoValue> ws = whiteSpace(c, after);
  if (!ws.ok)
    return failReply<T>(true, std::move(ws.err));
  if (ws.consumed)
    return okReply<T>(std::move(value), true, ws.st, std::move(ws.err));
  return okReply<T>(std::move(value), true, ws.st, merge(std::move(trailing), std::move(ws.err)));
}

template <class T>
[[gnu::always_inline]] inline Reply<T> lexeme(ParseRun& c, T&& value, State after, Err&& trailing) {
  if (c.track)
    return trackedLexeme(c, std::move(value), after, std::move(trailing));
  // Without items the blanks' outcome is only where they end, and whether they end at all.
  State e = after;
  if (!skipBlanks(c, e))
    return failReply<T>(true, Err{posOf(e), {}});
  return okReply<T>(std::move(value), true, e, Err{posOf(e), {}});
}

[[gnu::noinline]] Err trackedNameTrailing(const ParseRun& c, const State& s) {
  Item sys = sysAt(c, s.p);
  return Err{posOf(s), {expectText(kLetterOrDigit), sys, expectText(kUnderscore), sys}};
}
inline Err nameTrailing(const ParseRun& c, const State& s) {
  if (!c.track)
    return Err{posOf(s), {}};
  return trackedNameTrailing(c, s);
}

// The error of a token whose first character does not fit: expected is the token's name.
Err firstCharErr(const ParseRun& c, const State& s, std::string_view what) {
  if (!c.track)
    return Err{posOf(s), {}};
  return Err{posOf(s), {expectText(what), sysAt(c, s.p)}};
}

} // namespace

Reply<NoValue> whiteSpace(ParseRun& c, State s) {
  State e = s;
  if (!skipBlanks(c, e)) {
    if (!c.track)
      return failReply<NoValue>(true, Err{posOf(e), {}});
    return failReply<NoValue>(
        true, Err{posOf(e), {sysAt(c, e.p), expectText(kEndOfComment), sysAt(c, e.p)}});
  }
  // Every blank or comment skipped moves the position, so the blanks consumed when it moved.
  return okReply(NoValue{}, e.p != s.p, e, blankStopErr(c, e));
}

namespace {

// The run of name characters after a name's first one. None of them is a tab or a line break,
// so the column counts them one by one.
inline State nameEnd(const ParseRun& c, State s) {
  const char32_t* q = s.p + 1;
  while (q != c.end && isIdentLetter(*q))
    ++q;
  s.col += static_cast<int>(q - s.p);
  s.p = q;
  return s;
}

} // namespace

namespace {

// A name's reply with its text made into a string.
Reply<std::string> withString(Reply<std::u32string_view>&& r) {
  return Reply<std::string>{r.ok, r.consumed, r.ok ? encodeUtf8(r.value) : std::string{}, r.st,
                            std::move(r.err)};
}

} // namespace

Reply<std::string> identifier(ParseRun& c, State s) {
  return withString(identifierText(c, s));
}

Reply<std::string> upperName(ParseRun& c, State s) {
  return withString(upperNameText(c, s));
}

Reply<std::u32string_view> identifierText(ParseRun& c, State s) {
  if (s.p == c.end || !isLetter(*s.p))
    return failReply<std::u32string_view>(false, firstCharErr(c, s, "identifier"));
  State e = nameEnd(c, s);
  std::u32string_view name(s.p, static_cast<std::size_t>(e.p - s.p));
  Err trailing = nameTrailing(c, e);
  if (const std::string* rw = c.voc().reservedText(name)) {
    if (c.track)
      trailing.items.push_back(unexpectText(*rw));
    return failReply<std::u32string_view>(false, std::move(trailing));
  }
  return lexeme(c, std::move(name), e, std::move(trailing));
}

Reply<std::u32string_view> upperNameText(ParseRun& c, State s) {
  if (s.p == c.end || !isUpperLetter(*s.p))
    return failReply<std::u32string_view>(false, firstCharErr(c, s, "uppercase letter"));
  State e = nameEnd(c, s);
  std::u32string_view name(s.p, static_cast<std::size_t>(e.p - s.p));
  return lexeme(c, std::move(name), e, nameTrailing(c, e));
}

namespace {

// Follow is a class, not a function pointer, so that its test is inlined.
template <class Follow>
Reply<NoValue> wordToken(ParseRun& c, State s, const Word& w, Follow follows) {
  std::size_t i = matchLen(c, s.p, w.text);
  if (i < w.text.size())
    return failReply<NoValue>(false, literalErr(c, s, i, w.quoted));
  State e = s;
  if (w.flat) {
    e.p += i;
    e.col += static_cast<int>(i);
  } else {
    for (std::size_t k = 0; k < i; ++k)
      advance(e);
  }
  if (e.p != c.end && follows(*e.p)) {
    char32_t next = *e.p;
    advance(e);
    if (!c.track)
      return failReply<NoValue>(false, Err{posOf(e), {}});
    return failReply<NoValue>(false, Err{posOf(e), {expectText(w.endOf), unexpectChar(next)}});
  }
  if (!c.track)
    return lexeme(c, NoValue{}, e, Err{posOf(e), {}});
  return lexeme(c, NoValue{}, e, Err{posOf(e), {expectText(w.endOf), sysAt(c, e.p)}});
}

} // namespace

bool operatorMatchesRest(const ParseRun& c, State s, const Word& w) {
  std::size_t i = matchLen(c, s.p, w.text);
  return i == w.text.size() && !(s.p + i != c.end && isOpLetter(s.p[i]));
}

bool keywordMatchesRest(const ParseRun& c, State s, const Word& w) {
  std::size_t i = matchLen(c, s.p, w.text);
  return i == w.text.size() && !(s.p + i != c.end && isIdentLetter(s.p[i]));
}

Reply<NoValue> keyword(ParseRun& c, State s, const Word& w) {
  return wordToken(c, s, w, [](char32_t ch) { return isIdentLetter(ch); });
}

Reply<NoValue> reservedOp(ParseRun& c, State s, const Word& w) {
  return wordToken(c, s, w, [](char32_t ch) { return isOpLetter(ch); });
}

Reply<NoValue> symbol(ParseRun& c, State s, const Word& w) {
  std::size_t i = matchLen(c, s.p, w.text);
  if (i < w.text.size())
    return failReply<NoValue>(i > 0, literalErr(c, s, i, w.quoted));
  State e = s;
  for (std::size_t k = 0; k < i; ++k)
    advance(e);
  return lexeme(c, NoValue{}, e, Err{posOf(e), {}});
}

Reply<NoValue> textSymbol(ParseRun& c, State s, std::u32string_view text, const std::string& utf8) {
  if (c.track) {
    c.words.push_back(makeWord(utf8));
    return symbol(c, s, c.words.back());
  }
  std::size_t i = matchLen(c, s.p, text);
  if (i < text.size())
    return failReply<NoValue>(i > 0, Err{posOf(s), {}});
  State e = s;
  for (std::size_t k = 0; k < i; ++k)
    advance(e);
  return lexeme(c, NoValue{}, e, Err{posOf(e), {}});
}

Reply<NoValue> endOfInput(ParseRun& c, State s) {
  if (s.p == c.end)
    return okReply(NoValue{}, false, s, Err{posOf(s), {}});
  if (!c.track)
    return failReply<NoValue>(false, Err{posOf(s), {}});
  return failReply<NoValue>(false, Err{posOf(s), {expectText("end of input"), unexpectChar(*s.p)}});
}

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

namespace {

// Beyond these decimal exponents of the leading digit a double is infinite or zero whatever the
// digits; between them the conversion decides. Clamping keeps the exponent arithmetic in range.
constexpr long long kAboveMaxExp = 310;
constexpr long long kBelowMinExp = -345;
constexpr long long kExpClamp = 1'000'000'000'000LL;
// Every integer of this many decimal digits is below 2^53 and so a double exactly.
constexpr std::size_t kExactDigits = 15;

double fromCharsOr(const std::string& text, std::chars_format fmt, bool leadingPositive) {
  double d = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d, fmt);
  (void)ptr;
  if (ec == std::errc::result_out_of_range)
    return leadingPositive ? std::numeric_limits<double>::infinity() : 0.0;
  return d;
}

} // namespace

double decimalToDouble(std::string_view intDigits, std::string_view fracDigits, bool negExp,
                       std::string_view expDigits) {
  // An integer of up to kExactDigits digits is below 2^53, so its double is exact.
  if (fracDigits.empty() && expDigits.empty() && intDigits.size() <= kExactDigits) {
    std::uint64_t v = 0;
    for (char ch : intDigits)
      v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    return static_cast<double>(v);
  }
  long long exp = 0;
  for (char ch : expDigits) {
    exp = exp * 10 + (ch - '0');
    if (exp > kExpClamp) {
      exp = kExpClamp;
      break;
    }
  }
  if (negExp)
    exp = -exp;
  // Decimal exponent of the leading non-zero digit.
  long long lead = -1;
  for (std::size_t i = 0; i < intDigits.size(); ++i)
    if (intDigits[i] != '0') {
      lead = static_cast<long long>(intDigits.size() - 1 - i);
      break;
    }
  if (lead < 0) {
    std::size_t i = 0;
    while (i < fracDigits.size() && fracDigits[i] == '0')
      ++i;
    if (i == fracDigits.size())
      return 0.0;
    lead = -static_cast<long long>(i) - 1;
  }
  long long leadExp = lead + exp;
  if (leadExp > kAboveMaxExp)
    return std::numeric_limits<double>::infinity();
  if (leadExp < kBelowMinExp)
    return 0.0;
  std::string text;
  text.reserve(intDigits.size() + fracDigits.size() + 24);
  text.append(intDigits.empty() ? std::string_view("0") : intDigits);
  if (!fracDigits.empty()) {
    text.push_back('.');
    text.append(fracDigits);
  }
  text.push_back('e');
  text.append(std::to_string(exp));
  return fromCharsOr(text, std::chars_format::general, leadExp > 0);
}

double radixToDouble(std::string_view digits, int radix) {
  std::string hex;
  if (radix == 16) {
    hex.assign(digits);
  } else {
    // Octal digits are 3 bits each; regroup them into hexadecimal digits from the right.
    std::vector<bool> bits;
    bits.reserve(digits.size() * 3);
    for (char ch : digits) {
      int d = ch - '0';
      bits.push_back(d & 4);
      bits.push_back(d & 2);
      bits.push_back(d & 1);
    }
    std::size_t lead = bits.size() % 4;
    static constexpr char hexDigits[] = "0123456789abcdef";
    int acc = 0;
    for (std::size_t i = 0; i < lead; ++i)
      acc = acc * 2 + bits[i];
    if (lead)
      hex.push_back(hexDigits[acc]);
    for (std::size_t i = lead; i < bits.size(); i += 4)
      hex.push_back(hexDigits[bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 + bits[i + 3]]);
  }
  std::size_t nz = hex.find_first_not_of('0');
  if (nz == std::string::npos)
    return 0.0;
  return fromCharsOr(hex.substr(nz), std::chars_format::hex, true);
}

Reply<double> number(ParseRun& c, State s) {
  const char32_t* p = s.p;
  if (p == c.end || !isDigit(*p))
    return failReply<double>(false, firstCharErr(c, s, "number"));

  if (!c.track) {
    // A plain integer of at most kExactDigits digits (leading zeros included) is its own exact
    // double, whatever the general reading below does with its digits; a run followed by a
    // fraction, an exponent or a base mark goes the general way.
    const char32_t* q = p;
    std::uint64_t v = 0;
    while (q != c.end && isDigit(*q) && static_cast<std::size_t>(q - p) < kExactDigits)
      v = v * 10 + static_cast<std::uint64_t>(*q++ - U'0');
    bool general = (q != c.end && (isDigit(*q) || *q == U'.' || *q == U'e' || *q == U'E')) ||
                   (*p == U'0' && q == p + 1 && q != c.end &&
                    (*q == U'x' || *q == U'X' || *q == U'o' || *q == U'O'));
    if (!general) {
      State e{q, s.line, s.col + static_cast<int>(q - p)};
      return lexeme(c, static_cast<double>(v), e, Err{posOf(e), {}});
    }
  }

  auto digitsOf = [](const char32_t* a, const char32_t* b) {
    std::string out;
    out.reserve(static_cast<std::size_t>(b - a));
    for (; a != b; ++a)
      out.push_back(static_cast<char>(*a));
    return out;
  };
  State e = s;
  auto runOf = [&](bool (*cls)(char32_t)) {
    const char32_t* a = e.p;
    while (e.p != c.end && cls(*e.p))
      advance(e);
    return digitsOf(a, e.p);
  };
  auto runTrailing = [&](std::string_view what) {
    if (!c.track)
      return Err{posOf(e), {}};
    return Err{posOf(e), {expectText(what), sysAt(c, e.p)}};
  };

  // "0x", "0o": an integer in base 16 or 8, never followed by a fraction or an exponent.
  if (*p == U'0' && p + 1 != c.end &&
      (p[1] == U'x' || p[1] == U'X' || p[1] == U'o' || p[1] == U'O')) {
    bool hex = p[1] == U'x' || p[1] == U'X';
    std::string_view what = hex ? "hexadecimal digit" : "octal digit";
    advance(e);
    advance(e);
    std::string digits = runOf(hex ? isHexDigit : isOctDigit);
    if (digits.empty())
      return failReply<double>(true, runTrailing(what));
    return lexeme(c, radixToDouble(digits, hex ? 16 : 8), e, runTrailing(what));
  }

  std::string intDigits;
  Err trailing;
  if (*p == U'0' && !(p + 1 != c.end && isDigit(p[1]))) {
    // The single "0": it leaves what a further digit, fraction or exponent would have been.
    advance(e);
    Item sys = sysAt(c, e.p);
    if (c.track)
      trailing = Err{posOf(e), {sys, sys, expectText("digit"), sys}};
    intDigits = "0";
  } else {
    if (*p == U'0')
      advance(e); // leading zeros: the digits from the next one on
    intDigits = runOf(isDigit);
    trailing = runTrailing("digit");
  }

  auto isExpMark = [&](const char32_t* q) { return q != c.end && (*q == U'e' || *q == U'E'); };
  bool hasFraction = e.p != c.end && *e.p == U'.';
  if (!hasFraction && !isExpMark(e.p)) {
    if (c.track) {
      Item sys = sysAt(c, e.p);
      trailing.items.push_back(expectText("fraction"));
      trailing.items.push_back(sys);
      trailing.items.push_back(expectText("exponent"));
      trailing.items.push_back(sys);
    }
    return lexeme(c, decimalToDouble(intDigits, {}, false, {}), e, std::move(trailing));
  }

  std::string fracDigits;
  if (hasFraction) {
    advance(e);
    fracDigits = runOf(isDigit);
    if (fracDigits.empty())
      return failReply<double>(true, runTrailing("fraction"));
    trailing = runTrailing("digit");
    if (!isExpMark(e.p)) {
      if (c.track) {
        trailing.items.push_back(expectText("exponent"));
        trailing.items.push_back(sysAt(c, e.p));
      }
      return lexeme(c, decimalToDouble(intDigits, fracDigits, false, {}), e, std::move(trailing));
    }
  }

  // The exponent: a mark, an optional sign, one or more digits.
  advance(e);
  bool neg = false;
  Err signErr{posOf(e), {}};
  if (e.p != c.end && (*e.p == U'+' || *e.p == U'-')) {
    neg = *e.p == U'-';
    advance(e);
  } else if (c.track) {
    signErr.items.push_back(sysAt(c, e.p));
  }
  std::string expDigits = runOf(isDigit);
  if (expDigits.empty()) {
    Err fail = runTrailing("exponent");
    return failReply<double>(true, merge(std::move(signErr), std::move(fail)));
  }
  return lexeme(c, decimalToDouble(intDigits, fracDigits, neg, expDigits), e, runTrailing("digit"));
}

} // namespace velmora::parser
