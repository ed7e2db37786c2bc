// The error type that checking, folding and evaluation report, and its texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Core.h"

namespace velmora {

namespace err {
struct NoError {};
struct FunDup {
  std::string name;
  std::vector<std::optional<SourcePos>> positions; // absent: a built-in of that name
};
struct CnjDup {
  std::string name;
  std::vector<std::optional<SourcePos>> positions;
};
struct EnumDup {
  SourcePos pos;
  std::string set;
  std::vector<std::string> elements;
};
struct ArgsNoDom {
  SourcePos pos;
  std::string fn;
  int domainCount;
  int paramCount;
};
struct ArgsDup {
  SourcePos pos;
  std::string fn;
  std::vector<std::string> params;
};
struct EnumNoConj {
  SourcePos pos;
  std::string element;
};
struct VarNoDef {
  SourcePos pos;
  std::string name;
};
struct ConjNoDef {
  SourcePos pos;
  std::string name;
};
struct FunNoDef {
  SourcePos pos;
  std::string name;
};
struct NoCond {
  SourcePos pos;
  Val value;
  std::string set;
  Rc<std::vector<std::pair<std::string, Cond>>> conditions; // the false ones
};
struct Expected {
  SourcePos pos;
  std::vector<Ty> expected;
  Ty found;
};
struct IndInv {
  SourcePos pos;
};
struct OutOfRange {
  SourcePos pos;
};
struct ProdLength {
  SourcePos pos;
  int expected;
  int found;
};
struct EvalLimit {
  SourcePos pos;
};
struct DivZero {
  SourcePos pos;
};
struct EmptySec {
  SourcePos pos;
  std::string fn;
};
struct NegExp { // "^" with a negative exponent
  SourcePos pos;
};
struct EndlessSec { // a "range" that never reaches its limit
  SourcePos pos;
};
} // namespace err

struct Error {
  std::variant<err::NoError, err::FunDup, err::CnjDup, err::EnumDup, err::ArgsNoDom, err::ArgsDup,
               err::EnumNoConj, err::VarNoDef, err::ConjNoDef, err::FunNoDef, err::NoCond,
               err::Expected, err::IndInv, err::OutOfRange, err::ProdLength, err::EvalLimit,
               err::DivZero, err::EmptySec, err::NegExp, err::EndlessSec>
      v;
};
// Same variant, fields equal in order; values and types by their structural equalities, under
// which figures compare structurally, so comparing any two errors terminates.
bool operator==(const Error& a, const Error& b);

using Errors = std::vector<Error>;

std::string showPos(const SourcePos& pos);
std::string showDup(const std::optional<SourcePos>& pos);
std::string showErr(const SourcePos& pos, std::string_view message);
std::string showCnjs(const std::vector<Ty>& types);
std::string showError(const Error& e);
// The first ten errors, one "Error: " line each, then "...and there are more." if more remain.
std::string showErrors(const Errors& errors);
inline constexpr std::size_t shownErrorLimit = 10;

} // namespace velmora
