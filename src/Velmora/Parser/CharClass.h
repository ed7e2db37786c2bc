// The character classes of the tokens, by Unicode general category.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "Velmora/Operators.h"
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
  if (c <= 0x377)
    return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0xA0;
  return inRanges(wideSpaceRanges, c);
}
// A set of ASCII characters as two words of bits, built at compile time; tested with the words
// as constants.
using AsciiSet = std::array<std::uint64_t, 2>;
constexpr void addTo(AsciiSet& set, std::string_view chars) {
  for (char ch : chars) {
    const unsigned char u = static_cast<unsigned char>(ch);
    set[u >> 6] |= std::uint64_t{1} << (u & 63);
  }
}
template <const AsciiSet& S> inline bool inAsciiSet(char32_t c) {
  constexpr std::uint64_t low = S[0];
  constexpr std::uint64_t high = S[1];
  if (c < 64)
    return low >> c & 1;
  return c < 128 && (high >> (c - 64) & 1);
}

// The characters operators are made of: those of the operator table's texts and of the other
// operator symbols.
inline constexpr AsciiSet opLetters = [] {
  AsciiSet set{};
  for (const OperatorRow& r : operatorRows)
    addTo(set, r.text);
  for (std::string_view text : otherOperatorSymbols)
    addTo(set, text);
  return set;
}();
inline bool isOpLetter(char32_t c) {
  // The character after an operator is most often a blank, which no operator contains.
  if (c <= U' ')
    return false;
  return inAsciiSet<opLetters>(c);
}

} // namespace velmora::parser
