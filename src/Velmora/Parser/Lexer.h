// The tokens: blanks and comments, identifiers, uppercase names, keywords, operators, symbols,
// numbers and the end-of-input test. Every token reads its own characters and then skips the
// blanks and comments after it, never those before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmora/BuiltinSets.h"
#include "Velmora/Operators.h"
#include "Velmora/Parser/Engine.h"

namespace velmora::parser {

// The words of the language, built on first use (after start-up has bound the catalogue, since
// most are translated) and kept for the run.
struct Vocab {
  // Reserved names with their "reserved word ..." texts, sorted by name for the lookup.
  std::vector<std::pair<std::u32string, std::string>> reserved;

  Word red, green, blue, black, white, gray, yellow, emptyFig, emptyFig3D;
  Word include, set, in, if_, or_, isEmpty;
  Word sets[builtinSetCount]; // the built-in sets' names, row by row

  // The operator table's words, row by row.
  Word operators[operatorCount];
  const Word& op(Operation o) const { return operators[rowOf(o)]; }
  Word star; // the suffix of a sequence set
  Word dcolon, arrow, cross, bar, eq;
  Word lparen, rparen, lbracket, rbracket, lbrace, rbrace, comma;

  std::string expression; // the label of an expression
  std::string nestedTooDeeply;

  // The first characters of the literal-value words (colours, empty figures); the ASCII ones
  // also as a bit set, which a term tests at every start.
  std::u32string valueWordStarts;
  std::uint64_t asciiValueWordStarts[2] = {0, 0};
  bool beginsValueWord(char32_t c) const {
    if (c < 0x80)
      return asciiValueWordStarts[c >> 6] >> (c & 63) & 1;
    return valueWordStarts.find(c) != std::u32string::npos;
  }

  // The ASCII characters that begin a reserved name; a name that begins with another ASCII
  // character is not looked up.
  std::uint64_t reservedStarts[2] = {0, 0};

  // The reserved-word text when name is reserved, else null. Most names are told apart by
  // their first character alone, inline.
  const std::string* reservedText(std::u32string_view name) const {
    if (!name.empty() && name.front() < 0x80 &&
        !(reservedStarts[name.front() >> 6] >> (name.front() & 63) & 1))
      return nullptr;
    return lookUpReserved(name);
  }
  const std::string* lookUpReserved(std::u32string_view name) const;
};
const Vocab& vocab();

// The words of the prompt's commands, apart from the language's: a command line is read without
// translating the language's words, which start-up and a session that only runs commands never
// need.
struct CommandWords {
  Word exit, load, reload, help, funs, vars, sets, fun, var, set, plot;
};
const CommandWords& commandWords();

Word makeWord(std::string utf8);

// Malformed sequences of a typed line become U+FFFD; a file's text must be well formed.
std::u32string decodeUtf8Lenient(std::string_view s);
std::optional<std::u32string> decodeUtf8Strict(std::string_view s);
std::string encodeUtf8Long(std::u32string_view s); // any text
// A name is nearly always short and ASCII: it is narrowed on the stack and copied into the
// string's own buffer at once, inline; anything else goes the general way.
inline std::string encodeUtf8(std::u32string_view s) {
  constexpr std::size_t kShort = 15; // what a string holds without an allocation
  if (s.size() > kShort)
    return encodeUtf8Long(s);
  char buf[kShort];
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0x80)
      return encodeUtf8Long(s);
    buf[i] = static_cast<char>(s[i]);
  }
  return std::string(buf, s.size());
}

Reply<NoValue> whiteSpace(ParseRun& c, State s);
Reply<std::string> identifier(ParseRun& c, State s);
Reply<std::string> upperName(ParseRun& c, State s); // pIdent
// The same tokens with the name as a view of the text, for the rules that make its string only
// where it is stored (a string moved through every reply costs more than the token's reading).
Reply<std::u32string_view> identifierText(ParseRun& c, State s);
Reply<std::u32string_view> upperNameText(ParseRun& c, State s);
Reply<NoValue> keyword(ParseRun& c, State s, const Word& w);
Reply<NoValue> reservedOp(ParseRun& c, State s, const Word& w);
Reply<NoValue> symbol(ParseRun& c, State s, const Word& w);
// The symbol of a text met during the parse (text as code points and as UTF-8); its Word, which
// the items point to, is made only when the parse keeps items.
Reply<NoValue> textSymbol(ParseRun& c, State s, std::u32string_view text, const std::string& utf8);
// Whether reservedOp (keyword) of w would read w at s, without building its items.
// Most of these tests fail at the first character, which is tested inline.
bool operatorMatchesRest(const ParseRun& c, State s, const Word& w);
bool keywordMatchesRest(const ParseRun& c, State s, const Word& w);
inline bool operatorMatches(const ParseRun& c, State s, const Word& w) {
  if (!w.text.empty() && (s.p == c.end || *s.p != w.text.front()))
    return false;
  return operatorMatchesRest(c, s, w);
}
inline bool keywordMatches(const ParseRun& c, State s, const Word& w) {
  if (!w.text.empty() && (s.p == c.end || *s.p != w.text.front()))
    return false;
  return keywordMatchesRest(c, s, w);
}
Reply<double> number(ParseRun& c, State s);
Reply<NoValue> endOfInput(ParseRun& c, State s);

// Converts the digits of a number token into the nearest double (ties to even); infinity above
// the largest finite double, zero below the smallest.
double decimalToDouble(std::string_view intDigits, std::string_view fracDigits, bool negExp,
                       std::string_view expDigits);
double radixToDouble(std::string_view digits, int radix); // radix 8 or 16

} // namespace velmora::parser
