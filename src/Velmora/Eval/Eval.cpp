// Expressions: literals, variables, operators, applications and tuples, under the nesting limit.

#include "Velmora/Eval.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "Velmora/ReservedNames.h"

namespace velmora {
namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// A built-in's failure becomes the error of the node that applied it; a projection outside its
// tuple is reported at the index.
[[gnu::noinline, gnu::cold]] Failure builtinFailure(const BuiltinFailure& f, const SourcePos& at,
                                                    const SourcePos& indexAt) {
  return std::visit(
      Overloaded{
          [&](const failure::NegativeExponent&) { return report<err::NegExp>(at); },
          [&](const failure::EndlessSequence&) { return report<err::EndlessSec>(at); },
          [&](const failure::TupleLength& t) {
            return report<err::ProdLength>(at, static_cast<int>(t.expected),
                                           static_cast<int>(t.found));
          },
          [&](const failure::IndexOutOfRange&) { return report<err::OutOfRange>(indexAt); },
      },
      f);
}

EvalM<Val> fromBuiltin(BuiltinResult&& r, const SourcePos& at, const SourcePos& indexAt) {
  if (r.ok())
    return std::move(r).value();
  return builtinFailure(r.failure(), at, indexAt);
}

bool isZero(const Val& v) {
  const VR* r = std::get_if<VR>(&v.v);
  return r && r->number == 0.0; // -0.0 too
}

// The operator row of o's symbol in env's table, and the built-in function of a prefix operator.
// Only rows of the run's own tables are remembered in the node, so a link whose table is env's
// is one found there; any other table is searched afresh.
const StdOp* operatorOf(const OpInf& o, const Env& env) {
  if (o.link.table && o.link.table == env.envO)
    return o.link.op;
  const StdOp* op = lookupOperator(env, o.op);
  if (op && env.envO == &stdOp()) {
    o.link.table = env.envO;
    o.link.op = op;
  }
  return op;
}

const StdFun* prefixOf(const OpPre& o, const Env& env) {
  if (o.link.table && o.link.table == env.envF)
    return o.link.fn;
  const StdFun* fn = lookupBuiltin(env, o.op);
  if (fn && env.envF == &stdF()) {
    o.link.table = env.envF;
    o.link.fn = fn;
  }
  return fn;
}

// What an application's name names: the first built-in function of that name, or else the first
// user function of that name. A link resolved against the run's built-in table stays right for a
// built-in, and for a user function while the function table is the same one.
struct ApTarget {
  const StdFun* builtin;
  const UserFun* user;
  bool firstOrRest;
};

[[gnu::noinline]] ApTarget resolveAp(const Ap& ap, const Env& env) {
  ApTarget t{lookupBuiltin(env, ap.fn), nullptr, false};
  if (t.builtin)
    t.firstOrRest = ap.fn == stdFunctionNameFirst() || ap.fn == stdFunctionNameRest();
  else
    t.user = env.funs.find(ap.fn);
  if (env.envF == &stdF()) {
    ap.link.tables = env.envF;
    ap.link.funs = env.funs.serial();
    ap.link.builtin = t.builtin;
    ap.link.user = t.user;
    ap.link.firstOrRest = t.firstOrRest;
  }
  return t;
}

inline ApTarget targetOf(const Ap& ap, const Env& env) {
  const ApLink& l = ap.link;
  if (l.tables && l.tables == env.envF && (l.builtin || l.funs == env.funs.serial()))
    return ApTarget{l.builtin, l.user, l.firstOrRest};
  return resolveAp(ap, env);
}

// The arithmetic operators on two numbers, as the built-ins compute them, without building the
// built-in's result; false for anything else.
inline bool arithmetic(const StdOp& op, const Val& a, const Val& b, double& out) {
  const VR* x = std::get_if<VR>(&a.v);
  const VR* y = std::get_if<VR>(&b.v);
  if (!x || !y)
    return false;
  if (op.impl == &builtins::addV)
    out = floorHundredths(x->number + y->number);
  else if (op.impl == &builtins::subV)
    out = floorHundredths(x->number - y->number);
  else if (op.impl == &builtins::mulV)
    out = floorHundredths(x->number * y->number);
  else if (op.impl == &builtins::divV)
    out = floorHundredths(x->number / y->number);
  else
    return false;
  return true;
}

[[gnu::noinline]] EvalM<Val> evalLit(const Lit& l, const Scope& s) {
  return dynCheck(evalVal(l.value), l.ann, s);
}

[[gnu::noinline]] EvalM<Val> evalVar(const Var& x, const Scope& s) {
  const Val* v = lookupVar(s, x.name);
  if (!v)
    return exit();
  if (!testedAtRunTime(x.ann))
    return *v;
  return dynCheck(*v, x.ann, s);
}

// The operator applied to the operands' values.
EvalM<Val> operate(const OpInf& o, const StdOp& op, const Val& a, const Val& b, const Scope& s) {
  if (o.op.size() == 1 && o.op[0] == '/' && isZero(b))
    return report<err::DivZero>(o.ann.pos);
  if (double r; arithmetic(op, a, b, r)) {
    if (!testedAtRunTime(o.ann))
      return EvalM<Val>(std::in_place, VR{r});
    return dynCheck(mkVR(r), o.ann, s);
  }
  return fromBuiltin(op.impl(a, b), o.ann.pos, o.right->ann().pos).bind([&](Val&& r) {
    return dynCheck(std::move(r), o.ann, s);
  });
}

// The operation once its left operand's value is known; the right operand is evaluated here
// unless it lies in place.
[[gnu::noinline]] EvalM<Val> withLeft(const OpInf& o, const StdOp& op, const Val& a,
                                      const Scope& s) {
  if (const Val* b = valueInPlace(o.right, s))
    return operate(o, op, a, *b, s);
  EvalM<Val> b = evalExp(o.right, s);
  if (!b)
    return std::move(b).failure();
  return operate(o, op, a, b.value(), s);
}

[[gnu::noinline]] EvalM<Val> evalLeft(const OpInf& o, const StdOp& op, const Scope& s) {
  EvalM<Val> a = evalExp(o.left, s);
  if (!a)
    return std::move(a).failure();
  return withLeft(o, op, a.value(), s);
}

[[gnu::noinline]] EvalM<Val> evalOpInf(const OpInf& o, const Scope& s) {
  const StdOp* op = operatorOf(o, *s.env);
  if (!op)
    return exit();
  if (const Val* a = valueInPlace(o.left, s))
    return withLeft(o, *op, *a, s);
  return evalLeft(o, *op, s);
}

[[gnu::noinline]] EvalM<Val> evalOpPre(const OpPre& o, const Scope& s) {
  const StdFun* fn = prefixOf(o, *s.env);
  if (!fn)
    return exit();
  return evalExp(o.operand, s).bind([&](Val&& a) {
    return fromBuiltin(fn->impl(a), o.ann.pos, o.ann.pos).bind([&](Val&& r) {
      return dynCheck(std::move(r), o.ann, s);
    });
  });
}

// An application's value after the set check of its node, checked in the frame that holds it:
// the value is neither moved nor copied when the node's type needs no test.
[[gnu::noinline]] void checkValue(EvalM<Val>& r, const Ap& ap, const Scope& inner) {
  r = dynCheck(std::as_const(r).value(), ap.ann, inner);
}
inline void checkApplication(EvalM<Val>& r, const Ap& ap, const Scope& inner) {
  if (r.ok() && testedAtRunTime(ap.ann))
    checkValue(r, ap, inner);
}

// The frames below run once per nesting level of a recursion: each keeps to what its own path
// needs, so that the deepest recursion stays small on the stack.
[[gnu::noinline]] EvalM<Val> applyBuiltin(const Ap& ap, const ApTarget& t, const Val& a,
                                          const Scope& inner) {
  if (t.firstOrRest && esVacia(a))
    return report<err::EmptySec>(ap.ann.pos, ap.fn);
  EvalM<Val> r = fromBuiltin(t.builtin->impl(a), ap.ann.pos, ap.ann.pos);
  checkApplication(r, ap, inner);
  return r;
}

// The body of f with its parameters bound to a, which stays where it lies: in a caller's
// bindings, in a literal or in the frame of the application.
[[gnu::noinline]] EvalM<Val> callUser(const Ap& ap, const UserFun& f, const Val& a,
                                      const Scope& inner) {
  if (f.params.size() == 1) { // the common case binds the whole value, which cannot fail
    const Bindings b{f.params.data(), 1, &a, inner.bindings};
    EvalM<Val> r = evalExpG(f.body, Scope{inner.env, inner.depth, &b, inner.prompt});
    checkApplication(r, ap, inner);
    return r;
  }
  EvalM<Bindings> b = bindParams(f.params, a, inner.bindings, ap.ann.pos);
  if (!b)
    return std::move(b).failure();
  EvalM<Val> r = evalExpG(f.body, Scope{inner.env, inner.depth, &b.value(), inner.prompt});
  checkApplication(r, ap, inner);
  return r;
}

[[gnu::noinline]] EvalM<Val> evalArgument(const Ap& ap, const ApTarget& t, const Scope& inner) {
  EvalM<Val> a = evalExp(ap.arg, inner);
  if (!a)
    return a;
  if (t.builtin)
    return applyBuiltin(ap, t, a.value(), inner);
  return callUser(ap, *t.user, a.value(), inner);
}

// An argument such as n - 1: arithmetic on two operands in place whose result needs no set check
// is computed here, sparing the evaluation's chain of calls. It has no effect and cannot fail,
// so the general path, which handles every other case, would yield the same number.
[[gnu::noinline]] EvalM<Val> evalArgumentAt(const Ap& ap, const Scope& s, int depth) {
  if (const OpInf* o = std::get_if<OpInf>(&ap.arg->v); o && !testedAtRunTime(o->ann)) {
    const StdOp* op = operatorOf(*o, *s.env);
    const Val* a = op ? valueInPlace(o->left, s) : nullptr;
    const Val* b = a ? valueInPlace(o->right, s) : nullptr;
    double r;
    if (b && !(o->op.size() == 1 && o->op[0] == '/' && isZero(*b)) && arithmetic(*op, *a, *b, r))
      return EvalM<Val>(std::in_place, VR{r});
  }
  return evalExp(ap.arg, Scope{s.env, depth, s.bindings, s.prompt});
}

[[gnu::noinline]] void checkValueAt(EvalM<Val>& r, const Ap& ap, const Scope& s, int depth) {
  r = dynCheck(std::as_const(r).value(), ap.ann, Scope{s.env, depth, s.bindings, s.prompt});
}

// A user function of one parameter: the most common application, and the one a deep recursion
// repeats, so its argument and its body share one small frame. Variables are found in the
// caller's scope whatever the depth.
[[gnu::noinline]] EvalM<Val> callOne(const Ap& ap, const UserFun& f, const Scope& s, int depth) {
  Bindings b{f.params.data(), 1, valueInPlace(ap.arg, s), s.bindings};
  EvalM<Val> arg = b.values ? EvalM<Val>(Failure{}) : evalArgumentAt(ap, s, depth);
  if (!b.values && arg.ok())
    b.values = &arg.value();
  // One return of one object: the outcome is built in the caller's place, not in this frame.
  EvalM<Val> r = b.values ? evalExpG(f.body, Scope{s.env, depth, &b, s.prompt})
                          : EvalM<Val>(std::move(arg).failure());
  if (r.ok() && testedAtRunTime(ap.ann))
    checkValueAt(r, ap, s, depth);
  return r;
}

[[gnu::noinline]] EvalM<Val> applyOther(const Ap& ap, const ApTarget& t, const Scope& s,
                                        int depth) {
  const Scope inner{s.env, depth, s.bindings, s.prompt};
  const Val* a = valueInPlace(ap.arg, inner);
  if (!a)
    return evalArgument(ap, t, inner);
  if (t.builtin)
    return applyBuiltin(ap, t, *a, inner);
  return callUser(ap, *t.user, *a, inner);
}

[[gnu::noinline]] EvalM<Val> evalResolved(const Ap& ap, const Scope& s, int depth) {
  const ApTarget t = targetOf(ap, *s.env);
  if (t.user && t.user->params.size() == 1)
    return callOne(ap, *t.user, s, depth);
  if (!t.builtin && !t.user)
    return exit();
  return applyOther(ap, t, s, depth);
}

// The application, its argument included, one level deeper than its caller (tick's test, written
// out so that a recursion's frame here holds nothing while the callee runs).
[[gnu::noinline]] EvalM<Val> evalAp(const Ap& ap, const Scope& s) {
  const int depth = s.depth + 1;
  if (depth == limit)
    return report<err::EvalLimit>(ap.ann.pos);
  const ApLink& l = ap.link;
  if (l.user && l.tables == s.env->envF && l.funs == s.env->funs.serial() &&
      l.user->params.size() == 1)
    return callOne(ap, *l.user, s, depth);
  return evalResolved(ap, s, depth);
}

[[gnu::noinline]] EvalM<Val> evalEProd(const EProd& p, const Scope& s) {
  return evalExpL(p.components, s).bind([&](std::vector<Val> vs) {
    return dynCheck(mkVProd(std::move(vs)), p.ann, s);
  });
}

} // namespace

// The built-in functions are searched on every application and prefix operation. The table of a
// run never changes, so the first row of every name is indexed once; any other table is searched
// front to back.
const StdFun* lookupBuiltin(const Env& env, std::string_view name) {
  if (!env.envF)
    return nullptr;
  struct Index {
    const std::vector<StdFun>* table;
    std::unordered_map<std::string_view, std::size_t> first;
  };
  static const Index index = [] {
    Index ix{&stdF(), {}};
    for (std::size_t i = 0; i < ix.table->size(); ++i)
      ix.first.try_emplace((*ix.table)[i].name, i);
    return ix;
  }();
  if (env.envF == index.table) {
    auto it = index.first.find(name);
    return it == index.first.end() ? nullptr : &(*index.table)[it->second];
  }
  for (const StdFun& row : *env.envF)
    if (row.name == name)
      return &row;
  return nullptr;
}

// Seven one-character symbols: a front-to-back search is as quick as any index.
const StdOp* lookupOperator(const Env& env, std::string_view symbol) {
  if (!env.envO)
    return nullptr;
  for (const StdOp& row : *env.envO)
    if (row.symbol == symbol)
      return &row;
  return nullptr;
}

Val evalVal(const Val& v) {
  const VEnum* e = std::get_if<VEnum>(&v.v);
  if (!e || !e->name)
    return v;
  const std::string& name = *e->name;
  for (const std::string& colour : tColor())
    if (name == colour)
      return toColor(name);
  if (name == reservedNameEmptyFig())
    return figVacia();
  if (name == reservedNameEmptyFig3D())
    return figVacia3D();
  return v;
}

EvalM<Val> evalExp(const Exp& e, const Scope& s) {
  // The nesting limit counts applications, not the expressions nested inside each body: deep
  // bodies under a deep recursion meet the end of the stack first, and are refused the same way.
  if (stackNearlyFull()) [[unlikely]]
    return report<err::EvalLimit>(e->ann().pos);
  return std::visit(Overloaded{
                        [&](const Lit& n) { return evalLit(n, s); },
                        [&](const Var& n) { return evalVar(n, s); },
                        [&](const OpInf& n) { return evalOpInf(n, s); },
                        [&](const OpPre& n) { return evalOpPre(n, s); },
                        [&](const Ap& n) { return evalAp(n, s); },
                        [&](const EProd& n) { return evalEProd(n, s); },
                    },
                    e->v);
}

EvalM<Val> evalExp(const Exp& e, const Env& env) {
  return evalExp(e, scopeOf(env));
}

EvalM<std::vector<Val>> evalExpL(const std::vector<Exp>& es, const Scope& s) {
  // Sized up front: the loop never reallocates, which keeps this frame on the recursive path
  // small.
  std::vector<Val> vs(es.size());
  for (std::size_t i = 0; i < es.size(); ++i) {
    EvalM<Val> r = evalExp(es[i], s);
    if (!r)
      return std::move(r).failure();
    vs[i] = std::move(r).value();
  }
  return vs;
}

EvalM<std::vector<Val>> evalExpL(const std::vector<Exp>& es, const Env& env) {
  return evalExpL(es, scopeOf(env));
}

std::pair<std::optional<Val>, Errors> runEval(const Exp& e, const Env& env) {
  EvalM<Val> r = evalExp(e, env);
  if (r)
    return {std::move(r).value(), {}};
  return {std::nullopt, r.errors()};
}

EvalM<Bindings> bindParams(const std::vector<std::string>& params, const Val& arg,
                           const Bindings* next, const SourcePos& pos) {
  if (params.size() == 1)
    return Bindings{params.data(), 1, &arg, next};
  const VProd* prod = std::get_if<VProd>(&arg.v);
  if (!prod)
    brainExploded("EVAL1.");
  if (params.empty())
    return Bindings{nullptr, 0, nullptr, next};
  const std::size_t found = prod->components ? prod->components->components.size() : 0;
  if (found != params.size())
    return report<err::ProdLength>(pos, static_cast<int>(params.size()), static_cast<int>(found));
  return Bindings{params.data(), params.size(), prod->components->components.data(), next};
}

} // namespace velmora
