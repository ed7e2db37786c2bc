// The display of a program that cannot be loaded: the position, then what was found and what
// was expected instead, or the loader's own message.
#include <algorithm>
#include <string>
#include <vector>

#include "Velmora/FrontEnd.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

// The texts of the items of one kind, in order, later duplicates removed.
std::vector<std::string> textsOf(const std::vector<ParseItem>& items,
                                 std::initializer_list<ParseItemKind> kinds) {
  std::vector<std::string> out;
  // The outer loop runs over the kinds, so the order of the kinds list wins over the order of the
  // items: with kinds {SysUnExpect, UnExpect}, the items UnExpect "b", SysUnExpect "a", UnExpect
  // "a" give {"a", "b"}. Duplicates are judged by text alone, also across kinds.
  for (ParseItemKind kind : kinds)
    for (const ParseItem& item : items)
      if (item.kind == kind && std::find(out.begin(), out.end(), item.text) == out.end())
        out.push_back(item.text);
  return out;
}

std::string unwords(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out.append(i ? " " : "").append(texts[i]);
  return out;
}

std::string colapseFounds(const std::vector<ParseItem>& items) {
  std::vector<std::string> found =
      textsOf(items, {ParseItemKind::SysUnExpect, ParseItemKind::UnExpect});
  if (found.empty())
    return "";
  static const std::string word = translate("Found");
  // The joined texts lose their blanks and their own quotes, so the only quotes shown are the pair
  // added here: the texts "x" and y, the first with its quotes, come out as "xy".
  return word + " \"" + removeSpaces(unwords(found)) + "\"";
}

std::string colapseExpected(const std::vector<ParseItem>& items) {
  std::vector<ParseItem> expected;
  // Empty texts are dropped only until the first non-empty one is kept. If every expectation is
  // empty, the list stays empty and the whole "but expected" part is left out.
  for (const ParseItem& item : items)
    if (item.kind == ParseItemKind::Expect && (!expected.empty() || !item.text.empty()))
      expected.push_back(item);
  if (expected.empty())
    return "";
  static const std::string word = translate("but expected");
  return ", " + word + " " +
         operatorToOperador(unwordsOr(textsOf(expected, {ParseItemKind::Expect})));
}

} // namespace

std::string removeSpaces(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '"')
      out.push_back(ch);
  return out;
}

std::string replace(std::string_view text, std::string_view pattern, std::string_view with) {
  // An empty pattern would match at every position without moving i forward, and the loop below
  // would never end.
  if (pattern.empty())
    return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Near the end compare sees only the characters that are left, so a tail shorter than the
    // pattern cannot match. The scan resumes after the match in text, and what was put in is not
    // searched again.
    if (text.compare(i, pattern.size(), pattern) == 0) {
      out.append(with);
      i += pattern.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string operatorToOperador(std::string_view text) {
  return replace(text, "operator", "operador");
}

std::string unwordsOr(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (t.empty())
      continue;
    // The separator depends on what has been written, not on the index, so skipped empty texts
    // leave no stray " o ": {"", "a", "b"} gives "a o b".
    out.append(out.empty() ? "" : " o ").append(t);
  }
  return out;
}

std::string customShow(const ParseError& e) {
  static const std::string inLine = translate("Error in line");
  static const std::string column = translate("column");
  std::string body = colapseFounds(e.items) + colapseExpected(e.items);
  // The loader's own messages are shown only when the items gave neither a found nor an expected
  // part.
  if (body.empty())
    body = unwords(textsOf(e.items, {ParseItemKind::Message}));
  return inLine + " " + std::to_string(e.pos.line) + ", " + column + " " +
         std::to_string(e.pos.column) + "\n " + body;
}

} // namespace velmora
