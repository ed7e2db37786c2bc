// The evaluator: the values of checked expressions, guarded bodies and conditions against an
// environment, under the nesting limit of function applications and with the run-time checks of
// integer and comprehension sets.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// The evaluation computation
// ---------------------------------------------------------------------------------------------

// A step that yields no result: silently (a name missing from the environment) or with the one
// error it reports. The error is boxed so that the results carried up a deep recursion stay small.
struct Failure {
  std::shared_ptr<const Error> error; // null: a silent failure
};

// How an outcome keeps its value. Most values a run computes are numbers, which own nothing: a
// number is copied and dropped without dispatching on the kind of value.
namespace detail {
template <class T> void copyValue(void* at, const T& v) {
  ::new (at) T(v);
}
template <class T> void moveValue(void* at, T& v) {
  ::new (at) T(std::move(v));
}
template <class T> void destroyValue(T& v) {
  v.~T();
}
inline void copyValue(void* at, const Val& v) {
  if (const VR* r = std::get_if<VR>(&v.v))
    ::new (at) Val{VR{*r}};
  else
    ::new (at) Val(v);
}
inline void moveValue(void* at, Val& v) {
  if (const VR* r = std::get_if<VR>(&v.v))
    ::new (at) Val{VR{*r}};
  else
    ::new (at) Val(std::move(v));
}
// A number's destruction does nothing, and its lifetime may end without it.
inline void destroyValue(Val& v) {
  if (!std::holds_alternative<VR>(v.v))
    v.~Val();
}
} // namespace detail

// The outcome of an evaluation step: a value with no error, no value and no error, or no value
// and exactly one error. A value never travels with an error, so chaining a step after a
// successful one simply yields the second step's outcome.
template <class T> class [[nodiscard]] EvalM {
public:
  using value_type = T;

  EvalM(const T& value) : ok_(true) { detail::copyValue(&value_, value); }
  EvalM(T&& value) : ok_(true) { detail::moveValue(&value_, value); }
  // The value built in place from args, with no temporary to move from.
  template <class... A> explicit EvalM(std::in_place_t, A&&... args) : ok_(true) {
    ::new (&value_) T(std::forward<A>(args)...);
  }
  EvalM(Failure failure) : ok_(false) { ::new (&failure_) Failure(std::move(failure)); }
  EvalM(const EvalM& o) : ok_(o.ok_) {
    if (ok_)
      detail::copyValue(&value_, o.value_);
    else
      ::new (&failure_) Failure(o.failure_);
  }
  EvalM(EvalM&& o) noexcept : ok_(o.ok_) {
    if (ok_)
      detail::moveValue(&value_, o.value_);
    else
      ::new (&failure_) Failure(std::move(o.failure_));
  }
  EvalM& operator=(const EvalM& o) {
    if (this != &o) {
      EvalM copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  EvalM& operator=(EvalM&& o) noexcept {
    if (this != &o) {
      clear();
      ok_ = o.ok_;
      if (ok_)
        detail::moveValue(&value_, o.value_);
      else
        ::new (&failure_) Failure(std::move(o.failure_));
    }
    return *this;
  }
  ~EvalM() { clear(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  // The failure of an outcome without a value.
  const Failure& failure() const& { return failure_; }
  Failure&& failure() && { return std::move(failure_); }
  // The reported error, or null for a value or a silent failure.
  const Error* error() const { return ok() ? nullptr : failure().error.get(); }
  // The error list of the outcome: empty or one error.
  Errors errors() const {
    Errors out;
    if (const Error* e = error())
      out.push_back(*e);
    return out;
  }

  // The one way to chain: without a value the chain stops here with this step's failure, and
  // next is not run; otherwise the chain yields next's outcome for the value.
  template <class F> auto bind(F&& next) && -> std::invoke_result_t<F, T&&> {
    if (!ok())
      return std::move(*this).failure();
    return std::forward<F>(next)(std::move(*this).value());
  }

private:
  void clear() noexcept {
    if (ok_)
      detail::destroyValue(value_);
    else
      failure_.~Failure();
  }
  union {
    T value_;
    Failure failure_;
  };
  bool ok_;
};

// The step that yields no result and no error; it also follows every error report. The C
// library's exit stays visible beside it, so calls of exit(status) in this namespace still find it.
using std::exit;
inline Failure exit() {
  return Failure{};
}
// Reports e and fails.
inline Failure failWith(Error e) {
  return Failure{std::make_shared<const Error>(std::move(e))};
}
// Reports the error E made of args and fails. Out of line: an Error is large, and the frames of
// the evaluation, which recurse once per nested application, should not reserve room for one.
template <class E, class... A> [[gnu::noinline, gnu::cold]] Failure report(A&&... args) {
  return failWith(Error{E{std::forward<A>(args)...}});
}
// The value, or a silent failure when it is absent.
template <class T> EvalM<T> liftMaybe(std::optional<T> v) {
  if (!v)
    return exit();
  return std::move(*v);
}

// ---------------------------------------------------------------------------------------------
// What a step reads: the environment and the variables in scope
// ---------------------------------------------------------------------------------------------

// The nesting depth at which an application is refused: up to limit - 1 applications nest.
inline constexpr int limit = 100000;

// The parameters of one application in progress, in front of the bindings of its caller. They
// live in the evaluating frame of the application, so a call neither copies its caller's
// variables nor allocates: at depth n the chain holds the bindings of all n calls, shared.
struct Bindings {
  const std::string* names; // count names, in parameter order
  std::size_t count;
  const Val* values; // the value of each name
  const Bindings* next;
};

// The environment as one step sees it: the shared tables of env, the nesting depth, and the
// variables: the bindings of the calls in progress in front of env's envV, or, inside a
// condition of a comprehension set, a single binding alone (prompt null).
struct Scope {
  const Env* env;
  int depth;
  const Bindings* bindings;
  const Assoc<Val>* prompt; // null: no variables behind the bindings
};

// The first built-in function, and the first operator, of that name in env's tables, or null.
const StdFun* lookupBuiltin(const Env& env, std::string_view name);
const StdOp* lookupOperator(const Env& env, std::string_view symbol);

// Names are short: a comparison in line beats a call of the library's memcmp.
inline bool sameName(const std::string& a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size())
    return false;
  const char* p = a.data();
  const char* q = b.data();
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i])
      return false;
  return true;
}

// The value of a variable in s: the bindings front to back, then the prompt's variables; null
// when it is in neither.
inline const Val* lookupVar(const Scope& s, std::string_view name) {
  for (const Bindings* b = s.bindings; b; b = b->next)
    for (std::size_t i = 0; i < b->count; ++i)
      if (sameName(b->names[i], name))
        return &b->values[i];
  return s.prompt ? assocFind(*s.prompt, name) : nullptr;
}

// The scope of env itself: its depth and its variables.
inline Scope scopeOf(const Env& env) {
  return Scope{&env, env.envC, nullptr, &env.envV};
}

// ---------------------------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------------------------

// The normalised value of a literal: a translated colour word or empty-figure word written as an
// element stands for that colour or empty figure; every other value, tuples and sequences too,
// is returned unchanged.
Val evalVal(const Val& v);

EvalM<Val> evalExp(const Exp& e, const Scope& s);
EvalM<Val> evalExp(const Exp& e, const Env& env);
EvalM<std::vector<Val>> evalExpL(const std::vector<Exp>& es, const Scope& s);
EvalM<std::vector<Val>> evalExpL(const std::vector<Exp>& es, const Env& env);
// evalExp against env, as the optional value and the list of errors (empty or one).
std::pair<std::optional<Val>, Errors> runEval(const Exp& e, const Env& env);

// Runs step one application deeper: step receives the raised depth, unless that depth reaches
// limit, which refuses the application with EvalLimit at ann's position.
template <class F> auto tick(const Ann& ann, int depth, F&& step) -> std::invoke_result_t<F, int> {
  const int deeper = depth + 1;
  if (deeper == limit)
    return report<err::EvalLimit>(ann.pos);
  return std::forward<F>(step)(deeper);
}

// True for the types whose values dynCheck tests: the integers and the comprehension sets.
inline bool testedAtRunTime(const Ann& ann) {
  return std::holds_alternative<TyZ>(ann.typ.v) || std::holds_alternative<TyComp>(ann.typ.v);
}
// The value of e where it already lies, for a variable or a literal whose evaluation would
// yield it unchanged (a type without run-time test, a literal that needs no normalisation);
// null for every other node and for a variable missing from s, which evalExp then evaluates.
inline const Val* valueInPlace(const Exp& e, const Scope& s) {
  if (const Var* x = std::get_if<Var>(&e->v))
    return testedAtRunTime(x->ann) ? nullptr : lookupVar(s, x->name);
  if (const Lit* l = std::get_if<Lit>(&e->v))
    return testedAtRunTime(l->ann) || std::holds_alternative<VEnum>(l->value.v) ? nullptr
                                                                                : &l->value;
  return nullptr;
}

// The bindings of parameters to an argument: one parameter takes the whole value, none or
// several take the components of a tuple, which must have as many components as there are
// parameters (ProdLength at pos otherwise). The names and values must outlive the bindings.
EvalM<Bindings> bindParams(const std::vector<std::string>& params, const Val& arg,
                           const Bindings* next, const SourcePos& pos);

// ---------------------------------------------------------------------------------------------
// Guarded bodies, conditions and run-time set checks
// ---------------------------------------------------------------------------------------------

using CondPairs = std::vector<std::pair<std::string, Cond>>;

// The value of the first alternative whose guard holds, or of the final expression.
EvalM<Val> evalExpG(const ExpG& g, const Scope& s);
EvalM<Val> evalExpG(const ExpG& g, const Env& env);
// A conjunction evaluates every member, even after a false one.
EvalM<bool> evalCond(const Cond& c, const Scope& s);
EvalM<bool> evalCond(const Cond& c, const Env& env);
// The pairs whose condition is false for v, each evaluated with v bound to its variable and no
// other variable visible.
EvalM<CondPairs> checkConds(const Val& v, const CondPairs& pairs, const Scope& s);
EvalM<CondPairs> checkConds(const Val& v, const CondPairs& pairs, const Env& env);
// v when it belongs to the integer or comprehension set of ann's type (every other type passes),
// otherwise Expected or NoCond at ann's position.
EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Scope& s);
EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Env& env);

// dynCheck of a value the caller gives up: most nodes have an untested type, and their value
// passes through without a copy or a call.
inline EvalM<Val> dynCheck(Val&& v, const Ann& ann, const Scope& s) {
  if (!testedAtRunTime(ann))
    return std::move(v);
  return dynCheck(static_cast<const Val&>(v), ann, s);
}

} // namespace velmora
