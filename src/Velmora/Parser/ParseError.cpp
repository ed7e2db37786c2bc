/*
 * Combines parse errors and turns them into readable text. During a parse, merge and setExpect
 * join and relabel compact Err values; exportError converts one into a ParseError with its own
 * strings, and showParseError lays that out as a position followed by the unexpected, expecting
 * and message lines. The quoting functions share appendEscaped, whose Guard result tells quoteText
 * what to keep apart from the next character.
 */
#include <string>
#include <vector>

#include "Velmora/Parser.h"
#include "Velmora/Parser/Engine.h"
#include "Velmora/Parser/Lexer.h"

namespace velmora {

namespace {

// Indexed by the character code itself, so the order must stay: entry 7 gives \a and entry 14
// gives \SO.
constexpr const char* kAsciiNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                       "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Appends the escaped form of c; the quote character of the enclosing form is escaped.
// Returns what the next character must not begin with unless "\&" separates them.
enum class Guard { None, Digit, CapitalH };

// Codes above 0x7F leave first, so the narrowing cast below sees only ASCII, and the table lookup
// at the end sees only codes below 0x20.
Guard appendEscaped(std::string& out, char32_t c, char quote) {
  if (c > 0x7F) {
    out.push_back('\\');
    out += std::to_string(static_cast<unsigned long>(c));
    return Guard::Digit;
  }
  if (c == 0x7F) {
    out += "\\DEL";
    return Guard::None;
  }
  if (c == U'\\') {
    out += "\\\\";
    return Guard::None;
  }
  if (c == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
    return Guard::None;
  }
  if (c >= 0x20) {
    out.push_back(static_cast<char>(c));
    return Guard::None;
  }
  out.push_back('\\');
  out += kAsciiNames[c];
  // Code 14 is written \SO; an H right after it would read as \SOH, the name of code 1.
  return c == 0x0E ? Guard::CapitalH : Guard::None;
}

} // namespace

std::string quoteText(std::string_view utf8) {
  std::u32string cps = parser::decodeUtf8Lenient(utf8);
  std::string out = "\"";
  Guard guard = Guard::None;
  for (char32_t c : cps) {
    // Code point 233 followed by the digit 1 gives \233\&1, since \2331 would read as one number.
    if ((guard == Guard::Digit && c >= U'0' && c <= U'9') ||
        (guard == Guard::CapitalH && c == U'H'))
      out += "\\&";
    guard = appendEscaped(out, c, '"');
  }
  out.push_back('"');
  return out;
}

std::string quoteChar(char32_t c) {
  std::string out = "'";
  appendEscaped(out, c, '\'');
  out.push_back('\'');
  return out;
}

// An error without items yields to one with items, whatever their positions. Otherwise the
// position decides, and on a tie the items of both are kept, those of first in front.
ParseError mergeParseError(const ParseError& first, const ParseError& second) {
  if (second.items.empty() && !first.items.empty())
    return first;
  if (first.items.empty() && !second.items.empty())
    return second;
  int c = posCompare(first.pos, second.pos);
  if (c > 0)
    return first;
  if (c < 0)
    return second;
  ParseError out = first;
  out.items.insert(out.items.end(), second.items.begin(), second.items.end());
  return out;
}

namespace {

// Empty texts and repeats dropped; "a", "a, b or c".
std::string listOr(const std::vector<const std::string*>& texts) {
  std::vector<const std::string*> kept;
  for (const std::string* t : texts) {
    if (t->empty())
      continue;
    bool seen = false;
    for (const std::string* k : kept)
      seen = seen || *k == *t;
    if (!seen)
      kept.push_back(t);
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0)
      out += i + 1 == kept.size() ? " or " : ", ";
    out += *kept[i];
  }
  return out;
}

} // namespace

std::string showParseError(const ParseError& e) {
  std::string out;
  if (!e.pos.sourceName().empty()) {
    out += '"';
    out += e.pos.sourceName();
    out += "\" ";
  }
  out += "(line " + std::to_string(e.pos.line) + ", column " + std::to_string(e.pos.column) + "):";
  if (e.items.empty())
    return out + "unknown parse error";

  // Indexed by the enum's value, so the kinds must stay within 0 to 3. The pointers refer into
  // e.items.
  std::vector<const std::string*> byKind[4];
  for (const ParseItem& it : e.items)
    byKind[static_cast<int>(it.kind)].push_back(&it.text);
  const auto& sys = byKind[static_cast<int>(ParseItemKind::SysUnExpect)];
  const auto& unexp = byKind[static_cast<int>(ParseItemKind::UnExpect)];
  const auto& exp = byKind[static_cast<int>(ParseItemKind::Expect)];
  const auto& msg = byKind[static_cast<int>(ParseItemKind::Message)];

  std::vector<std::string> lines;
  // A SysUnExpect item counts only when there is no UnExpect item, and then only the first one
  // does; an empty text there means the end of the input.
  if (unexp.empty() && !sys.empty())
    lines.push_back("unexpected " +
                    (sys.front()->empty() ? std::string("end of input") : *sys.front()));
  if (std::string l = listOr(unexp); !l.empty())
    lines.push_back("unexpected " + l);
  if (std::string l = listOr(exp); !l.empty())
    lines.push_back("expecting " + l);
  if (std::string l = listOr(msg); !l.empty())
    lines.push_back(l);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool repeat = false;
    for (std::size_t k = 0; k < i; ++k)
      repeat = repeat || lines[k] == lines[i];
    if (!repeat)
      out += "\n" + lines[i];
  }
  return out;
}

namespace parser {

// The rule of mergeParseError for errors still inside the parser; a is taken by value, so a tie
// extends its own item list.
Err merge(Err a, Err b) {
  if (b.items.empty() && !a.items.empty())
    return a;
  if (a.items.empty() && !b.items.empty())
    return b;
  int c = posCmp(a.pos, b.pos);
  if (c > 0)
    return a;
  if (c < 0)
    return b;
  a.items.append(b.items);
  return a;
}

// Compacts in place: n never passes the reading position, so no unread item is overwritten. The
// other kinds keep their order, and the label becomes the one Expect item.
void setExpect(Err& e, std::string_view label) {
  std::size_t n = 0;
  for (auto& it : e.items)
    if (it.kind != ParseItemKind::Expect)
      e.items[n++] = it;
  e.items.resize(n);
  e.items.insertFront(Item{ParseItemKind::Expect, Form::Text, 0, label});
}

ParseError exportError(const ParseRun& c, const Err& e) {
  ParseError out;
  out.pos = SourcePos{c.source, e.pos.line, e.pos.col};
  out.items.reserve(e.items.size());
  for (const Item& it : e.items) {
    std::string text;
    switch (it.form) {
    case Form::Text:
      text.assign(it.text);
      break;
    case Form::CharDQ:
      text = quoteText(encodeUtf8(std::u32string_view(&it.ch, 1)));
      break;
    case Form::CharSQ:
      text = quoteChar(it.ch);
      break;
    }
    out.items.push_back(ParseItem{it.kind, std::move(text)});
  }
  return out;
}

} // namespace parser
} // namespace velmora
