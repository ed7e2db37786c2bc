// The operators of expressions and conditions, one row each: its text, where it stands in the
// grammar (an infix level with its associativity, the prefix minus, or a relation) and the
// operation it denotes. The grammar reads its operator levels, the characters that begin an
// operator and the relation operators from here, and the lexer the characters an operator is
// made of; whatever gives an operator its meaning can find it by its text or its operation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace velmora {

enum class Operation : std::uint8_t {
  Project, // "!": a tuple's component
  Power,
  Mul,
  Div,
  Add,
  Sub,
  Cons, // ":": an element in front of a sequence
  Negate,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
};

enum class Fixity : std::uint8_t { Infix, Prefix, Relation };

struct OperatorRow {
  std::string_view text;
  Fixity fixity;
  // Infix operators only: the level, tightest first, and whether a chain of the level groups
  // to the right.
  int level;
  bool rightAssoc;
  Operation operation;
};

// Within a level the operators are tried, and named in errors, in the order of the rows; so are
// the relations.
inline constexpr OperatorRow operatorRows[] = {
    {"!", Fixity::Infix, 0, false, Operation::Project},
    {"^", Fixity::Infix, 1, true, Operation::Power},
    {"*", Fixity::Infix, 2, false, Operation::Mul},
    {"/", Fixity::Infix, 2, false, Operation::Div},
    {"+", Fixity::Infix, 3, false, Operation::Add},
    {"-", Fixity::Infix, 3, false, Operation::Sub},
    {":", Fixity::Infix, 4, true, Operation::Cons},
    {"-", Fixity::Prefix, 0, false, Operation::Negate},
    {"==", Fixity::Relation, 0, false, Operation::Eq},
    {"/=", Fixity::Relation, 0, false, Operation::Ne},
    {"<", Fixity::Relation, 0, false, Operation::Lt},
    {"<=", Fixity::Relation, 0, false, Operation::Le},
    {">", Fixity::Relation, 0, false, Operation::Gt},
    {">=", Fixity::Relation, 0, false, Operation::Ge},
};
inline constexpr std::size_t operatorCount = std::size(operatorRows);

// The other symbols read as operators: an operator token is never followed by a character of
// these or of the table's texts.
inline constexpr std::string_view symbolSignature = "::"; // "f :: R -> R"
inline constexpr std::string_view symbolArrow = "->";
inline constexpr std::string_view symbolCross = "X";    // a product set
inline constexpr std::string_view symbolSequence = "*"; // the suffix of a sequence set
inline constexpr std::string_view symbolBar = "|";      // "{x in R | x > 0}"
inline constexpr std::string_view symbolDefine = "=";
inline constexpr std::string_view otherOperatorSymbols[] = {
    symbolSignature, symbolArrow, symbolCross, symbolSequence, symbolBar, symbolDefine};

// The row of an operation: each operation has exactly one.
constexpr std::size_t rowOf(Operation op) {
  for (std::size_t i = 0; i < operatorCount; ++i)
    if (operatorRows[i].operation == op)
      return i;
  return operatorCount;
}
constexpr const OperatorRow& operatorRow(Operation op) {
  return operatorRows[rowOf(op)];
}

// The infix row that an ASCII character begins, or -1: the table keeps the first characters of
// the infix operators apart, so the character alone decides.
inline constexpr auto infixRowByChar = [] {
  std::array<std::int8_t, 0x80> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < operatorCount; ++i)
    if (operatorRows[i].fixity == Fixity::Infix)
      rows[static_cast<unsigned char>(operatorRows[i].text.front())] = static_cast<std::int8_t>(i);
  return rows;
}();

// Whether a text is an operator's: compared in line rather than by a call, since an operator is
// a character or two and the checker asks this of every operator in a program.
constexpr bool isOperatorText(std::string_view text, std::string_view op) {
  if (text.size() != op.size())
    return false;
  for (std::size_t i = 0; i < op.size(); ++i)
    if (text[i] != op[i])
      return false;
  return true;
}

// The infix row of a text, or null: its first character finds the row.
constexpr const OperatorRow* infixOperator(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text.front()) >= 0x80)
    return nullptr;
  const int row = infixRowByChar[static_cast<unsigned char>(text.front())];
  if (row < 0)
    return nullptr;
  const std::string_view op = operatorRows[row].text;
  if (text.size() != op.size())
    return nullptr;
  for (std::size_t i = 1; i < op.size(); ++i) // the first character is the row's
    if (text[i] != op[i])
      return nullptr;
  return &operatorRows[row];
}

// The row of an infix operator or relation by its text, or null (the prefix minus shares its
// text with the infix one and is never looked up).
constexpr const OperatorRow* operatorOfText(std::string_view text, Fixity fixity) {
  for (const OperatorRow& r : operatorRows)
    if (r.fixity == fixity && isOperatorText(text, r.text))
      return &r;
  return nullptr;
}

// The number of infix levels: one more than the loosest.
inline constexpr int operatorLevels = [] {
  int n = 0;
  for (const OperatorRow& r : operatorRows)
    if (r.fixity == Fixity::Infix && r.level + 1 > n)
      n = r.level + 1;
  return n;
}();

// The operations that take numbers and give a number: both operands and the result are typed R.
constexpr bool onNumbers(Operation op) {
  constexpr unsigned numeric =
      1u << static_cast<unsigned>(Operation::Power) | 1u << static_cast<unsigned>(Operation::Mul) |
      1u << static_cast<unsigned>(Operation::Div) | 1u << static_cast<unsigned>(Operation::Add) |
      1u << static_cast<unsigned>(Operation::Sub) | 1u << static_cast<unsigned>(Operation::Negate);
  return (numeric >> static_cast<unsigned>(op)) & 1u;
}

namespace detail {
constexpr bool operatorTableIsSound() {
  for (std::size_t i = 0; i < operatorCount; ++i) {
    const OperatorRow& a = operatorRows[i];
    if (a.text.empty() || static_cast<unsigned char>(a.text.front()) >= 0x80 ||
        rowOf(a.operation) != i)
      return false;
    for (std::size_t j = 0; j < i; ++j) {
      const OperatorRow& b = operatorRows[j];
      if (a.fixity != Fixity::Infix || b.fixity != Fixity::Infix)
        continue;
      // One associativity a level; the first character alone tells the infix operators apart.
      if ((a.level == b.level && a.rightAssoc != b.rightAssoc) || a.text.front() == b.text.front())
        return false;
    }
  }
  return true;
}
} // namespace detail
static_assert(detail::operatorTableIsSound());

} // namespace velmora
