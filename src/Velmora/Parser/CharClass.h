// The character classes of the tokens, by Unicode general category.
#pragma once

#include <algorithm>
#include <iterator>

#include "Velmora/Parser/UnicodeClasses.h"

namespace velmora::parser {

// Sorts code points into the classes that tokens are built from. Low code points are settled by
// direct comparisons, the others by binary search in a range table, which must be sorted by lo
// without overlaps.
template <std::size_t N> bool inRanges(const CodeRange (&table)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t x, const CodeRange& r) { return x < r.lo; });
  // The search stopped at the first range starting beyond c, so only its predecessor can hold c.
  return it != std::begin(table) && c <= std::prev(it)->hi;
}

inline bool isAsciiLetter(char32_t c) {
  // Setting bit 0x20 folds case: 'A' (0x41) becomes 0x61, while '[' (0x5B) becomes 0x7B, past 'z'.
  return (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
}
inline bool isDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
inline bool isOctDigit(char32_t c) {
  return c >= U'0' && c <= U'7';
}
inline bool isHexDigit(char32_t c) {
  return isDigit(c) || ((c | 0x20) >= U'a' && (c | 0x20) <= U'f');
}

inline bool isLetter(char32_t c) {
  if (c < 0x80)
    return isAsciiLetter(c);
  return inRanges(letterRanges, c);
}
inline bool isUpperLetter(char32_t c) {
  if (c < 0x80)
    return c >= U'A' && c <= U'Z';
  return inRanges(upperRanges, c);
}
inline bool isIdentLetter(char32_t c) {
  if (c < 0x80)
    return isAsciiLetter(c) || isDigit(c) || c == U'_';
  return inRanges(identLetterRanges, c);
}
inline bool isBlank(char32_t c) {
  // Decides everything up to 0x377 without the table; 0x85, for one, is no blank.
  if (c <= 0x377)
    return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0xA0;
  return inRanges(wideSpaceRanges, c);
}
// "-+*/^!:=<>X|"
inline bool isOpLetter(char32_t c) {
  switch (c) {
  case U'-':
  case U'+':
  case U'*':
  case U'/':
  case U'^':
  case U'!':
  case U':':
  case U'=':
  case U'<':
  case U'>':
  // Also an uppercase letter: pConj reads it as the product operator between sets.
  case U'X':
  case U'|':
    return true;
  default:
    return false;
  }
}

} // namespace velmora::parser
