// The static checker: the types of sets and values with their compatibility rules, and the
// checks of expressions, conditions, guarded bodies, definitions and whole programs. The context
// it checks against and the errors it reports have headers of their own.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck/Context.h"
#include "Velmora/TypeCheck/Errors.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// The checking computation
// ---------------------------------------------------------------------------------------------

// A check's result together with the errors it found, in the order its rule states. `into` is
// the one way to chain: it appends the errors to the caller's list and hands back the result.
template <class T> struct [[nodiscard]] CheckM {
  T value;
  Errors errors;

  T into(Errors& sink) && {
    if (sink.empty())
      sink = std::move(errors);
    else
      sink.insert(sink.end(), std::make_move_iterator(errors.begin()),
                  std::make_move_iterator(errors.end()));
    return std::move(value);
  }
};

// ---------------------------------------------------------------------------------------------
// Types and compatibility
// ---------------------------------------------------------------------------------------------

// With report off it never reports. A comprehension set that reaches itself through its base
// sets is typed TyAny at the reference that closes the cycle (reported as ConjNoDef there).
CheckM<Ty> cnjToTy(const Ctx& c, bool report, const Conj& set);
namespace detail {
Ty cnjToTyWalk(const Ctx& c, bool report, const Conj& set, Errors& errors);
}
// The same, its errors appended to errors.
inline Ty cnjToTyInto(const Ctx& c, bool report, const Conj& set, Errors& errors) {
  // Most signatures name the numbers, whose types need no walk: no other set is reached.
  if (std::holds_alternative<conj::R>(set.v))
    return Ty{TyR{}};
  if (std::holds_alternative<conj::Z>(set.v))
    return Ty{TyZ{}};
  return detail::cnjToTyWalk(c, report, set, errors);
}
CheckM<Ctx> updFns(const Ctx& c, const std::vector<FDef>& funs);
std::optional<Ty> lookupEnum(std::string_view element, const Table<TConj>& sets);
CheckM<Ty> tyVal(const Ctx& c, const Val& v, const Ann& ann);
std::optional<Ty> fits(const Ty& found, const Ty& expected);
std::optional<Ty> anyFits(const Ty& found, const std::vector<Ty>& expected);
CheckM<Ty> expected(const Ann& ann, const std::vector<Ty>& expectedTypes, const Ty& found);
inline const Ty& tyExp(const Exp& e) {
  return e->ann().typ;
}

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------

CheckM<Exp> ckExp(const Ctx& c, const Exp& e, const Ty& t);
CheckM<Cond> ckCond(const Ctx& c, const Cond& cond);
CheckM<ExpG> ckExpG(const Ctx& c, const ExpG& g, const Ty& t);
CheckM<CDef> ckCDef(const Ctx& c, const CDef& d);
CheckM<FDef> ckFDef(const Ctx& c, const FDef& f);
// initFun of the definition that ckFDef returns, its errors appended to errors, without building
// that definition.
std::pair<std::string, UserFun> ckFun(const Ctx& c, const FDef& f, Errors& errors);
// The same for a definition whose body and parameters are read no more: the parameters move into
// the row, and the body's nodes that nothing else holds are filled in as checked rather than
// copied, so the body as parsed becomes the body as checked.
std::pair<std::string, UserFun> ckFun(const Ctx& c, FDef&& f, Errors& errors);

// A name entry of the duplicate check: a user definition's position, or none for a built-in.
using NameEntry = std::pair<std::string, std::optional<SourcePos>>;
using DupGroup = std::vector<NameEntry>;
std::vector<DupGroup> getCnjDup(const std::vector<CDef>& sets);
std::vector<DupGroup> getFnDup(const std::vector<FDef>& funs, const Table<FunTy>& builtins);

CheckM<Ctx> ckProgram(const Ctx& c, const Program& p);
// Runs ckProgram until two passes give equal error lists. The checks read only what every pass
// sees alike, so the second pass reproduces the first; the cap keeps the loop finite when an
// error holds a value that equals nothing (a NaN literal in a set's condition), which would
// keep any two lists apart.
inline constexpr int maxCheckPasses = 2;
std::pair<Ctx, Errors> runCheck(const Program& p, const Ctx& c);
// The same for a program that nobody reads afterwards: where one pass is enough (on the load
// context), each function's body as parsed becomes its body as checked (see ckFun), so no body
// is ever held twice. The program keeps its names, signatures and sets.
std::pair<Ctx, Errors> runCheck(Program&& p, const Ctx& c);

} // namespace velmora
