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
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck/Context.h"
#include "Velmora/TypeCheck/Errors.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// The evaluation computation
// ---------------------------------------------------------------------------------------------

// A step that yields no result: silently (a name missing from the environment) or with the one
// error it reports. The error is boxed so that the results carried up a deep recursion stay small.
struct Failure {
  std::shared_ptr<const Error> error; // null: a silent failure
};

// The outcome of an evaluation step: a value with no error, no value and no error, or no value
// and exactly one error. A value never travels with an error, so chaining a step after a
// successful one simply yields the second step's outcome.
template <class T> class [[nodiscard]] EvalM {
public:
  using value_type = T;

  EvalM(const T& value) : ok_(true) { ::new (&value_) T(value); }
  EvalM(T&& value) : ok_(true) { ::new (&value_) T(std::move(value)); }
  // The value built in place from args, with no temporary to move from.
  template <class... A> explicit EvalM(std::in_place_t, A&&... args) : ok_(true) {
    ::new (&value_) T(std::forward<A>(args)...);
  }
  EvalM(Failure failure) : ok_(false) { ::new (&failure_) Failure(std::move(failure)); }
  EvalM(const EvalM& o) : ok_(o.ok_) {
    if (ok_)
      ::new (&value_) T(o.value_);
    else
      ::new (&failure_) Failure(o.failure_);
  }
  EvalM(EvalM&& o) noexcept : ok_(o.ok_) {
    if (ok_)
      ::new (&value_) T(std::move(o.value_));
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
        ::new (&value_) T(std::move(o.value_));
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

private:
  void clear() noexcept {
    if (ok_)
      value_.~T();
    else
      failure_.~Failure();
  }
  // An outcome holds either; most values a run computes are numbers, which Val itself copies
  // and drops without dispatching on the kind of value.
  union {
    T value_;
    Failure failure_;
  };
  bool ok_;
};

// The step that yields no result and no error (a name nothing binds); it also follows every error
// report.
inline Failure silentFailure() {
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

// ---------------------------------------------------------------------------------------------
// Evaluation against an environment
// ---------------------------------------------------------------------------------------------

// The nesting depth at which an application is refused: up to applicationNestingLimit - 1
// applications nest.
inline constexpr int applicationNestingLimit = 100000;

// The first built-in function, and the first operator, of that name in env's tables, or null.
const StdFun* lookupBuiltin(const Env& env, std::string_view name);
const StdOp* lookupOperator(const Env& env, std::string_view symbol);

// The normalised value of a literal: a translated colour word or empty-figure word written as an
// element stands for that colour or empty figure; every other value, tuples and sequences too,
// is returned unchanged.
Val evalVal(const Val& v);

// Every evaluation runs the compiled form of its tree and of the bodies it applies (Compile.h),
// starting at env's depth with env's variables as the prompt's.
EvalM<Val> evalExp(const Exp& e, const Env& env);
// evalExp against env, as the optional value and the list of errors (empty or one).
std::pair<std::optional<Val>, Errors> runEval(const Exp& e, const Env& env);

using CondPairs = std::vector<std::pair<std::string, Cond>>;

// The value of the first alternative whose guard holds, or of the final expression.
EvalM<Val> evalExpG(const ExpG& g, const Env& env);
// A conjunction evaluates every member, even after a false one.
EvalM<bool> evalCond(const Cond& c, const Env& env);
// v when it belongs to the integer or comprehension set of ann's type (every other type passes),
// otherwise Expected or NoCond at ann's position.
EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Env& env);

} // namespace velmora
