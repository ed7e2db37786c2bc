// Guarded bodies, conditions, and the run-time checks of integer and comprehension sets.

#include "Velmora/Eval.h"

#include "Velmora/ReservedNames.h"

namespace velmora {
namespace {

// The relation between two values as its operator names it. The six texts differ, so the order
// of the tests does not matter; they read characters rather than compare strings.
int compareVals(const Val& a, const Val& b) {
  const VR* x = std::get_if<VR>(&a.v);
  const VR* y = std::get_if<VR>(&b.v);
  if (x && y) // the value order of two reals, NaN greater on either side, without the walk
    return x->number < y->number ? -1 : (x->number == y->number ? 0 : 1);
  return valCompare(a, b);
}

bool equalVals(const Val& a, const Val& b) {
  const VR* x = std::get_if<VR>(&a.v);
  const VR* y = std::get_if<VR>(&b.v);
  if (x && y)
    return x->number == y->number;
  return a == b;
}

bool relates(const Val& a, std::string_view rel, const Val& b) {
  if (rel.size() == 2 && rel[1] == '=') {
    switch (rel[0]) {
    case '/':
      return !equalVals(a, b);
    case '=':
      return equalVals(a, b);
    case '<':
      return compareVals(a, b) <= 0;
    case '>':
      return compareVals(a, b) >= 0;
    default:
      break;
    }
  } else if (rel.size() == 1) {
    if (rel[0] == '>')
      return compareVals(a, b) > 0;
    if (rel[0] == '<')
      return compareVals(a, b) < 0;
  }
  brainExploded("src/Velmora/Eval:(33,32)-(39,66)|case");
}

[[gnu::noinline]] EvalM<bool> evalRel(const Rel& r, const Scope& s) {
  const auto right = [&](const Val& a) -> EvalM<bool> {
    if (const Val* b = valueInPlace(r.right, s))
      return relates(a, r.rel, *b);
    return evalExp(r.right, s).bind([&](Val&& b) -> EvalM<bool> { return relates(a, r.rel, b); });
  };
  if (const Val* a = valueInPlace(r.left, s))
    return right(*a);
  return evalExp(r.left, s).bind([&](Val&& a) { return right(a); });
}

[[gnu::noinline]] EvalM<bool> evalPred(const Pred& p, const Scope& s) {
  if (p.name != stdFunctionNameIsEmpty())
    return false;
  if (const Val* v = valueInPlace(p.arg, s))
    return esVacia(*v);
  return evalExp(p.arg, s).bind([](Val&& v) -> EvalM<bool> { return esVacia(v); });
}

// Every member is evaluated, a false one included; only a failure stops the members after it.
[[gnu::noinline]] EvalM<bool> evalAnd(const And& a, const Scope& s) {
  bool all = true;
  for (const Cond& c : a.members) {
    EvalM<bool> r = evalCond(c, s);
    if (!r)
      return std::move(r).failure();
    all = all && r.value();
  }
  return all;
}

[[gnu::noinline, gnu::cold]] Failure notInteger(const SourcePos& pos) {
  return report<err::Expected>(pos, std::vector<Ty>{Ty{TyZ{}}}, Ty{TyR{}});
}

[[gnu::noinline]] EvalM<Val> checkComp(const Val& v, const TyComp& comp, const SourcePos& pos,
                                       const Scope& s) {
  static const CondPairs noPairs;
  const CondPairs& pairs = comp.conditions ? *comp.conditions : noPairs;
  return checkConds(v, pairs, s).bind([&](CondPairs falsePairs) -> EvalM<Val> {
    if (falsePairs.empty())
      return v;
    return report<err::NoCond>(pos, v, comp.name, makeRc<CondPairs>(std::move(falsePairs)));
  });
}

} // namespace

// A chain of alternatives can be as long as a program is; it is walked, not recursed.
EvalM<Val> evalExpG(const ExpG& g, const Scope& s) {
  for (const ExpGNode* node = g.get();;) {
    if (const Else* e = std::get_if<Else>(&node->v))
      return evalExp(e->value, s);
    const ExpSi& alt = std::get<ExpSi>(node->v);
    EvalM<bool> guard = evalCond(alt.guard, s);
    if (!guard)
      return std::move(guard).failure();
    if (guard.value())
      return evalExp(alt.value, s);
    node = alt.rest.get();
  }
}

EvalM<Val> evalExpG(const ExpG& g, const Env& env) {
  return evalExpG(g, scopeOf(env));
}

EvalM<bool> evalCond(const Cond& c, const Scope& s) {
  if (const Rel* r = std::get_if<Rel>(&c->v))
    return evalRel(*r, s);
  if (const Pred* p = std::get_if<Pred>(&c->v))
    return evalPred(*p, s);
  return evalAnd(std::get<And>(c->v), s);
}

EvalM<bool> evalCond(const Cond& c, const Env& env) {
  return evalCond(c, scopeOf(env));
}

EvalM<CondPairs> checkConds(const Val& v, const CondPairs& pairs, const Scope& s) {
  CondPairs falsePairs;
  for (const auto& pair : pairs) {
    const Bindings only{&pair.first, 1, &v, nullptr};
    EvalM<bool> r = evalCond(pair.second, Scope{s.env, s.depth, &only, nullptr});
    if (!r)
      return std::move(r).failure();
    if (!r.value())
      falsePairs.push_back(pair);
  }
  return falsePairs;
}

EvalM<CondPairs> checkConds(const Val& v, const CondPairs& pairs, const Env& env) {
  return checkConds(v, pairs, scopeOf(env));
}

EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Scope& s) {
  if (std::holds_alternative<TyZ>(ann.typ.v)) {
    const VR* r = std::get_if<VR>(&v.v);
    if (!r) { // a non-number here ends the run as the rounding does
      (void)builtins::red(v);
      brainExploded("EVAL1.");
    }
    // Unfloored: a whole number whose hundredfold is inexact (1e21) is still an integer.
    if (r->number == roundHalfEven(r->number))
      return v;
    return notInteger(ann.pos);
  }
  if (const TyComp* comp = std::get_if<TyComp>(&ann.typ.v))
    return checkComp(v, *comp, ann.pos, s);
  return v;
}

EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Env& env) {
  return dynCheck(v, ann, scopeOf(env));
}

} // namespace velmora
