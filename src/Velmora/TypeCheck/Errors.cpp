/*
 * Compares error values and turns them into the text a user reads. showErrors calls showError for
 * the leading entries of a list, and showError picks the wording by variant. Errors with a single
 * position go through located, showErr and showPos, which put the position on a line above the
 * message, while duplicate definitions go through dupText, which lists several positions below it.
 * Names taken from the program are escaped by quoted when they appear in a bracketed list.
 */
#include <algorithm>
#include <cstdint>

#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"
#include "Velmora/TypeCheck/Errors.h"

namespace velmora {

namespace {

// Each word is translated on first use and kept.
#define VELMORA_WORD(fn, id)                                                                       \
  const std::string& fn() {                                                                        \
    static const std::string text = translate(id);                                                 \
    return text;                                                                                   \
  }
// Function-local statics put off the call to translate until a word is needed, and the returned
// reference stays valid afterwards. The text of the first call is kept, so a later change in what
// translate returns has no effect on it.
VELMORA_WORD(wInterpreter, "Interpreter")
VELMORA_WORD(wColumn, "column")
VELMORA_WORD(wFile, "file")
VELMORA_WORD(wLine, "line")
VELMORA_WORD(wOnSetDefinition, "On set definition")
VELMORA_WORD(wTheElement, "The element")
VELMORA_WORD(wNoSet, "does not belong to any defined set.")
VELMORA_WORD(wVariable, "Variable")
VELMORA_WORD(wValue, "Value")
VELMORA_WORD(wNotInSet, "does not belong to set")
VELMORA_WORD(wBecause, "because the following condition is false")
VELMORA_WORD(wExpectedElements, "Expected elements of")
VELMORA_WORD(wButFound, "but found")
VELMORA_WORD(wInvalidIndex, "Invalid index.")
VELMORA_WORD(wOutOfRange, "Out of range index.")
VELMORA_WORD(wTupleLength, "Tuple length is not the expected")
VELMORA_WORD(wEvalLimit, "Evaluation steps limit exceeded.")
VELMORA_WORD(wZeroDivision, "Zero division.")
VELMORA_WORD(wDivPartial, "Division is a partial function, not defined in 0.")
VELMORA_WORD(wEmptySequence, "Empty sequence.")
VELMORA_WORD(wEmptyPartial, "is partial, not defined for empty sequences.")
VELMORA_WORD(wNegativeExponent, "Negative exponent.")
VELMORA_WORD(wPowPartial, "Power is a partial function, not defined for negative exponents.")
VELMORA_WORD(wEndlessSequence, "Endless sequence.")
VELMORA_WORD(wRangeEndless, "Function range never reaches its limit.")
#undef VELMORA_WORD

// Decodes one UTF-8 sequence at s[i], advancing i; a malformed byte stands for itself.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the
  // comparisons below.
  auto b = static_cast<unsigned char>(s[i++]);
  // The lead byte tells how many continuation bytes follow: 0xC3 announces one, 0xE2 two. A stray
  // continuation byte, 0x80 to 0xBF, announces none and is returned as it is.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  // The length test keeps the loop inside the text: a sequence cut off by the end yields its lead
  // byte alone, with i just past it.
  if (b < 0x80 || extra == 0 || i + extra > s.size())
    return b;
  // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes. For 0xC3 0xA9 this leaves 3, and the loop then gives 3 * 64 + 41 = 233.
  std::uint32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80)
      return b;
    cp = (cp << 6) | (c & 0x3F);
    ++i;
  }
  return cp;
}

// Indexed directly by code points 0 to 31, so the order and the number of entries must not change.
// Entry 10 is "n", which makes a line feed come out as \n.
const char* const controlNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                    "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                    "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The quoted form of a text, as parse errors write it.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    // This moves i past the whole sequence, so text[i] further down is already the character after
    // the one being written.
    std::uint32_t cp = nextCodePoint(text, i);
    // These flags mark the two escapes that can run into what follows. A decimal escape would
    // absorb a digit, so code point 233 followed by 5 is written \233\&5. \SO followed by H would
    // read as \SOH, so it is written \SO\&H.
    bool numeric = false, shiftOut = false;
    // These two are the printable characters that need a backslash: a bare quote would end the
    // text and a bare backslash would start an escape.
    if (cp == '\\' || cp == '"') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (cp < 0x20) {
      out += '\\';
      out += controlNames[cp];
      shiftOut = cp == 0x0E;
    } else if (cp == 0x7F) {
      out += "\\DEL";
    } else {
      out += '\\';
      // The number is the decimal code point, not the bytes, so a two-byte character gives one
      // escape.
      out += std::to_string(cp);
      numeric = true;
    }
    // An escape that the next character would extend is closed by "\&".
    if (i < text.size() &&
        ((numeric && text[i] >= '0' && text[i] <= '9') || (shiftOut && text[i] == 'H')))
      out += "\\&";
  }
  out += '"';
  return out;
}

// Names are separated by a comma without a space, as in ["a","b"], and an empty list gives [].
std::string nameList(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i)
      out += ',';
    out += quoted(names[i]);
  }
  return out + "]";
}

std::string conditionList(const Val& v, const std::vector<std::pair<std::string, Cond>>& pairs) {
  std::string out = "[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i)
      out += ',';
    // Each condition goes through replCnd with the name paired with it and the rejected value, so
    // the text is about that value. The stored condition is left as it was.
    out += showCond(replCnd(pairs[i].first, v, pairs[i].second));
  }
  return out + "]";
}

// Compares shared lists by content, with a shortcut when both links lead to the same list.
template <class T> bool sameRows(const Rc<std::vector<T>>& a, const Rc<std::vector<T>>& b) {
  if (a.get() == b.get())
    return true;
  // Two nulls were already equal above, so here exactly one may be null. A null list therefore
  // differs from an empty one, although showError prints both as [].
  if (!a || !b)
    return false;
  return *a == *b;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool operator==(const Error& a, const Error& b) {
  // The visitor reads b as the type held by a, and std::get would throw if b held another variant,
  // so this test must come first.
  if (a.v.index() != b.v.index())
    return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.v);
        if constexpr (std::is_same_v<T, err::NoError>) {
          return true;
        } else if constexpr (std::is_same_v<T, err::FunDup> || std::is_same_v<T, err::CnjDup>) {
          return x.name == y.name && x.positions == y.positions;
        } else if constexpr (std::is_same_v<T, err::EnumDup>) {
          return x.pos == y.pos && x.set == y.set && x.elements == y.elements;
        } else if constexpr (std::is_same_v<T, err::ArgsNoDom>) {
          return x.pos == y.pos && x.fn == y.fn && x.domainCount == y.domainCount &&
                 x.paramCount == y.paramCount;
        } else if constexpr (std::is_same_v<T, err::ArgsDup>) {
          return x.pos == y.pos && x.fn == y.fn && x.params == y.params;
        } else if constexpr (std::is_same_v<T, err::EnumNoConj>) {
          return x.pos == y.pos && x.element == y.element;
        } else if constexpr (std::is_same_v<T, err::VarNoDef> ||
                             std::is_same_v<T, err::ConjNoDef> ||
                             std::is_same_v<T, err::FunNoDef>) {
          return x.pos == y.pos && x.name == y.name;
        } else if constexpr (std::is_same_v<T, err::NoCond>) {
          return x.pos == y.pos && x.value == y.value && x.set == y.set &&
                 sameRows(x.conditions, y.conditions);
        } else if constexpr (std::is_same_v<T, err::Expected>) {
          return x.pos == y.pos && x.expected == y.expected && x.found == y.found;
        } else if constexpr (std::is_same_v<T, err::ProdLength>) {
          return x.pos == y.pos && x.expected == y.expected && x.found == y.found;
        } else if constexpr (std::is_same_v<T, err::EmptySec>) {
          return x.pos == y.pos && x.fn == y.fn;
        } else if constexpr (std::is_same_v<T, err::IndInv> || std::is_same_v<T, err::OutOfRange> ||
                             std::is_same_v<T, err::EvalLimit> || std::is_same_v<T, err::DivZero> ||
                             std::is_same_v<T, err::NegExp> || std::is_same_v<T, err::EndlessSec>) {
          return x.pos == y.pos;
        } else {
          // The condition depends on T, so it fails only if this branch is instantiated. A variant
          // added to Error without a comparison above then stops the build instead of comparing
          // wrongly.
          static_assert(sizeof(T) == 0, "every error variant is compared");
        }
      },
      a.v);
}

// Gives the position in braces, in the form {file: NAME line: 3 column: 5} before translation. An
// empty source name stands for input typed at the interpreter, and the line number is then left
// out.
std::string showPos(const SourcePos& pos) {
  std::string out = "{";
  if (pos.sourceName().empty()) {
    out += wInterpreter();
  } else {
    out += wFile();
    out += ": ";
    out += pos.sourceName();
    out += ' ';
    out += wLine();
    out += ": ";
    out += std::to_string(pos.line);
  }
  out += ' ';
  out += wColumn();
  out += ": ";
  out += std::to_string(pos.column);
  out += '}';
  return out;
}

// An absent position gets the fixed text because there is no source place to show for a built-in.
std::string showDup(const std::optional<SourcePos>& pos) {
  return pos ? "- " + showPos(*pos) : std::string("- Velmora");
}

std::string showErr(const SourcePos& pos, std::string_view message) {
  std::string out = showPos(pos);
  out += '\n';
  out += message;
  return out;
}

// Joins types for reading: three give "A, B o C", two give "A o B", one stands alone and an empty
// list gives an empty text.
std::string showCnjs(const std::vector<Ty>& types) {
  std::string out;
  const std::size_t n = types.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += showTy(types[i]);
    // Written as i + 2 rather than n - 2 because the unsigned subtraction would wrap around for
    // fewer than two types.
    if (i + 2 < n)
      out += ", ";
    else if (i + 2 == n)
      out += " o ";
  }
  return out;
}

namespace {

// Builds a headline and then one line per position. There is no line break after the last
// position, since showErrors ends each error itself.
std::string dupText(const std::string& kind, const std::string& name,
                    const std::vector<std::optional<SourcePos>>& positions) {
  std::string out = " " + kind + " " + name + " " + msgMultipleDefinitions() + "\n";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i)
      out += '\n';
    out += showDup(positions[i]);
  }
  return out;
}

// The added space indents the message's first line under the position. Further lines inside a
// message are not indented.
std::string located(const SourcePos& pos, const std::string& message) {
  return showErr(pos, " " + message);
}

} // namespace

// Returns the text without the "Error: " prefix or a final line break, which showErrors adds.
// NoError gives an empty text.
std::string showError(const Error& e) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, err::NoError>) {
          return "";
        } else if constexpr (std::is_same_v<T, err::FunDup>) {
          return dupText(msgFunction(), x.name, x.positions);
        } else if constexpr (std::is_same_v<T, err::CnjDup>) {
          return dupText(msgSet(), x.name, x.positions);
        } else if constexpr (std::is_same_v<T, err::EnumDup>) {
          return located(x.pos, wOnSetDefinition() + " " + x.set + " " + msgDuplicateElements() +
                                    ": " + nameList(x.elements) + ".");
        } else if constexpr (std::is_same_v<T, err::ArgsNoDom>) {
          // The count from the domain comes first and the count of parameters second, so swapping
          // them would reverse the meaning of the message.
          return located(x.pos, msgDefinition() + " " + x.fn + " " +
                                    msgArgumentsNotMachingDomain() + ": " +
                                    std::to_string(x.domainCount) + " " + msgAgainst() + " " +
                                    std::to_string(x.paramCount) + ".");
        } else if constexpr (std::is_same_v<T, err::ArgsDup>) {
          return located(x.pos, msgDefinition() + " " + x.fn + " " + msgDuplicateElements() + ": " +
                                    nameList(x.params) + ".");
        } else if constexpr (std::is_same_v<T, err::EnumNoConj>) {
          return located(x.pos, wTheElement() + " " + x.element + " " + wNoSet());
        } else if constexpr (std::is_same_v<T, err::VarNoDef>) {
          return located(x.pos, wVariable() + " " + x.name + " " + msgIsNotDefined());
        } else if constexpr (std::is_same_v<T, err::ConjNoDef>) {
          return located(x.pos, msgSet() + " " + x.name + " " + msgIsNotDefined());
        } else if constexpr (std::is_same_v<T, err::FunNoDef>) {
          return located(x.pos, msgFunction() + " " + x.name + " " + msgIsNotDefined());
        } else if constexpr (std::is_same_v<T, err::NoCond>) {
          // Stands in for a null condition list, which then prints as [] instead of being
          // dereferenced.
          static const std::vector<std::pair<std::string, Cond>> none;
          return located(x.pos, wValue() + " " + showVal(x.value) + " " + wNotInSet() + " " +
                                    x.set + "\n" + wBecause() + ": " +
                                    conditionList(x.value, x.conditions ? *x.conditions : none) +
                                    ".");
        } else if constexpr (std::is_same_v<T, err::Expected>) {
          // The accepted types are joined by showCnjs as alternatives, followed by the one type
          // that was found.
          return located(x.pos, wExpectedElements() + " " + showCnjs(x.expected) + " " +
                                    wButFound() + " " + showTy(x.found) + ".");
        } else if constexpr (std::is_same_v<T, err::IndInv>) {
          return located(x.pos, wInvalidIndex());
        } else if constexpr (std::is_same_v<T, err::OutOfRange>) {
          return located(x.pos, wOutOfRange());
        } else if constexpr (std::is_same_v<T, err::ProdLength>) {
          return located(x.pos, wTupleLength() + ": " + std::to_string(x.expected) + " " +
                                    msgAgainst() + " " + std::to_string(x.found) + ".");
        } else if constexpr (std::is_same_v<T, err::EvalLimit>) {
          return located(x.pos, wEvalLimit());
        } else if constexpr (std::is_same_v<T, err::DivZero>) {
          return located(x.pos, wZeroDivision() + "\n" + wDivPartial());
        } else if constexpr (std::is_same_v<T, err::EmptySec>) {
          return located(x.pos, wEmptySequence() + "\n" + msgFunction() + " " + x.fn + " " +
                                    wEmptyPartial());
        } else if constexpr (std::is_same_v<T, err::NegExp>) {
          return located(x.pos, wNegativeExponent() + "\n" + wPowPartial());
        } else if constexpr (std::is_same_v<T, err::EndlessSec>) {
          return located(x.pos, wEndlessSequence() + "\n" + wRangeEndless());
        } else {
          // As in the comparison, a new variant without a branch here fails to compile, so both
          // chains have to be extended together.
          static_assert(sizeof(T) == 0, "every error variant has a text");
        }
      },
      e.v);
}

std::string showErrors(const Errors& errors) {
  std::string out;
  // The limit bounds the loop, so errors past it are never formatted.
  const std::size_t shown = std::min(errors.size(), shownErrorLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    out += "Error: ";
    out += showError(errors[i]);
    out += '\n';
  }
  // Strictly greater: ten errors are printed with no closing line, while eleven print ten and then
  // this one.
  if (errors.size() > shownErrorLimit)
    out += "...and there are more.\n";
  return out;
}

} // namespace velmora
