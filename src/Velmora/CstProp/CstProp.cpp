// Folding the constant sub-expressions of function bodies at load.

#include "Velmora/CstProp.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "Velmora/Compile.h"
#include "Velmora/Eval.h"

namespace velmora {
namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// A node that failed silently (it holds a variable) makes every node around it fail silently
// too, so evaluating those again would only walk down to the same variable: in a body nested n
// levels deep around a parameter that is n^2 work. What the walk could still meet on its way
// down is the nesting limit, so a silent node records how many applications its evaluation
// enters before it fails, and the node around it is evaluated only when that count reaches the
// limit (applicationNestingLimit).
constexpr int notSilent = -1;
constexpr int unknownTicks =
    applicationNestingLimit; // forces a real evaluation of the nodes around

struct Folded {
  Exp exp;
  int ticks; // notSilent when folded or when an error was met
};

Exp rebuild(ExpNode node) {
  return makeRc<ExpNode>(std::move(node));
}

class Folder {
public:
  // The bodies as checked are compiled for this pass alone, as they are first applied: the code
  // goes with the folder, and with it the last hold on those bodies.
  Folder(const Env& env, Errors& sink) : env_(env), sink_(sink) { env_.code = compileProgram(env); }

  // Each kind of node folds in a function of its own, so that the frames of this recursion,
  // which follows the nesting of expressions, hold only what one kind needs.
  Folded exp(const Exp& e) {
    return std::visit(Overloaded{
                          [&](const Lit& n) { return literal(e, n); },
                          [&](const Var&) { return variable(e); },
                          [&](const OpInf& n) { return opInf(e, n); },
                          [&](const OpPre& n) { return opPre(e, n); },
                          [&](const Ap& n) { return apply(e, n); },
                          [&](const EProd& n) { return eProd(e, n); },
                      },
                      e->v);
  }

  // Folding meets every leaf of every body, so the leaves whose evaluation is known beforehand
  // are settled here. A literal other than an enumeration element is its own value unless its
  // annotation asks for a test when it is evaluated (an integer, or a comprehension set's
  // conditions).
  Folded literal(const Exp& e, const Lit& n) {
    const Ty& t = n.ann.typ;
    if (!std::holds_alternative<VEnum>(n.value.v) && !std::holds_alternative<TyZ>(t.v) &&
        !std::holds_alternative<TyComp>(t.v))
      return Folded{e, notSilent};
    return evaluate(e);
  }
  // A variable fails silently when the environment binds none (as at a load), before any
  // application.
  Folded variable(const Exp& e) {
    if (!env_.envV)
      return Folded{e, 0};
    return evaluate(e);
  }

  [[gnu::noinline]] Folded opInf(const Exp& e, const OpInf& n) {
    const std::size_t before = sink_.size();
    Folded l = exp(n.left);
    Folded r = exp(n.right);
    Exp node = same(l, n.left) && same(r, n.right)
                   ? e
                   : rebuild(ExpNode{OpInf{l.exp, n.op, r.exp, n.ann}});
    const int silent = l.ticks != notSilent ? l.ticks : r.ticks;
    // A count of 0 stays 0 whether or not the operator is known: the lookup is spared.
    return settle(node, before, silent,
                  [&](int t) { return t != 0 && knownOperator(n.op) ? t : 0; });
  }

  [[gnu::noinline]] Folded opPre(const Exp& e, const OpPre& n) {
    const std::size_t before = sink_.size();
    Folded a = exp(n.operand);
    Exp node = same(a, n.operand) ? e : rebuild(ExpNode{OpPre{n.op, a.exp, n.ann}});
    return settle(node, before, a.ticks,
                  [&](int t) { return t != 0 && lookupBuiltin(env_, n.op) ? t : 0; });
  }

  [[gnu::noinline]] Folded apply(const Exp& e, const Ap& n) {
    const std::size_t before = sink_.size();
    Folded a = exp(n.arg);
    Exp node = same(a, n.arg) ? e : rebuild(ExpNode{Ap{n.fn, a.exp, n.ann}});
    return settle(node, before, a.ticks, [&](int t) {
      // Around a variable (a count of 0) the count is 1 whether or not the function is known,
      // and the lookup is spared; most applications are of user functions, whose table is asked
      // first.
      const bool known = t != 0 && (env_.funs.find(n.fn) || lookupBuiltin(env_, n.fn));
      return 1 + (known ? t : 0);
    });
  }

  [[gnu::noinline]] Folded eProd(const Exp& e, const EProd& n) {
    const std::size_t before = sink_.size();
    std::vector<Folded> cs;
    cs.reserve(n.components.size());
    bool changed = false;
    for (const Exp& c : n.components) {
      cs.push_back(exp(c));
      changed = changed || !same(cs.back(), c);
    }
    int silent = notSilent;
    for (const Folded& c : cs)
      if (c.ticks != notSilent) {
        silent = c.ticks;
        break;
      }
    Exp node = e;
    if (changed) {
      std::vector<Exp> es;
      es.reserve(cs.size());
      for (Folded& c : cs)
        es.push_back(std::move(c.exp));
      node = rebuild(ExpNode{EProd{std::move(es), n.ann}});
    }
    return settle(node, before, silent, [](int t) { return t; });
  }

  Cond cond(const Cond& c) {
    return std::visit(Overloaded{
                          [&](const Rel& r) {
                            Exp l = exp(r.left).exp;
                            Exp rt = exp(r.right).exp;
                            if (l.get() == r.left.get() && rt.get() == r.right.get())
                              return c;
                            return makeRc<CondNode>(CondNode{Rel{l, r.rel, rt, r.ann}});
                          },
                          [&](const Pred& p) {
                            Exp a = exp(p.arg).exp;
                            if (a.get() == p.arg.get())
                              return c;
                            return makeRc<CondNode>(CondNode{Pred{p.name, a}});
                          },
                          [&](const And& a) {
                            std::vector<Cond> ms;
                            ms.reserve(a.members.size());
                            bool changed = false;
                            for (const Cond& m : a.members) {
                              ms.push_back(cond(m));
                              changed = changed || ms.back().get() != m.get();
                            }
                            if (!changed)
                              return c;
                            return makeRc<CondNode>(CondNode{And{std::move(ms)}});
                          },
                      },
                      c->v);
  }

  // A chain of alternatives is walked, not recursed: it can be as long as a program.
  ExpG expG(const ExpG& g) {
    // The lists of one chain are the folder's own, kept from chain to chain, so that folding a
    // program does not allocate them again for every body. A chain folded while another is
    // (none is today) would find them taken and use lists of its own.
    std::vector<const ExpG*> levels = std::move(levels_);
    std::vector<Alt> alts = std::move(alts_);
    levels.clear();
    alts.clear();
    for (const ExpG* at = &g;;) {
      levels.push_back(at);
      const ExpSi* alt = std::get_if<ExpSi>(&(*at)->v);
      if (!alt)
        break;
      at = &alt->rest;
    }
    alts.reserve(levels.size());
    for (const ExpG* level : levels) {
      if (const ExpSi* alt = std::get_if<ExpSi>(&(*level)->v)) {
        Exp v = exp(alt->value).exp;
        alts.push_back(Alt{std::move(v), cond(alt->guard)});
      } else {
        alts.push_back(Alt{exp(std::get<Else>((*level)->v).value).exp, Cond()});
      }
    }
    // Rebuilt from the last alternative that changed back to the front; the chain after it is
    // shared, and a chain that nothing changed comes back as it is.
    std::size_t rebuilt = 0; // the alternatives up to here are rebuilt
    for (std::size_t i = levels.size(); i-- > 0;) {
      const ExpGNode& orig = **levels[i];
      const ExpSi* alt = std::get_if<ExpSi>(&orig.v);
      const Exp& value = alt ? alt->value : std::get<Else>(orig.v).value;
      if (alts[i].value.get() != value.get() || (alt && alts[i].guard.get() != alt->guard.get())) {
        rebuilt = i + 1;
        break;
      }
    }
    ExpG out = rebuilt < levels.size() ? *levels[rebuilt] : ExpG();
    for (std::size_t i = rebuilt; i-- > 0;) {
      const ExpGNode& orig = **levels[i];
      if (const ExpSi* alt = std::get_if<ExpSi>(&orig.v))
        out = makeRc<ExpGNode>(ExpGNode{ExpSi{alts[i].value, alts[i].guard, out, alt->ann}});
      else
        out = makeRc<ExpGNode>(ExpGNode{Else{alts[i].value, std::get<Else>(orig.v).ann}});
    }
    alts.clear(); // the folded nodes are held by the chain now, or by nothing
    levels_ = std::move(levels);
    alts_ = std::move(alts);
    return out;
  }

  // The node itself, once its children are folded: the literal of its value (with the node's
  // annotation), or the node unchanged with the evaluation's error, if any.
  [[gnu::noinline]] Folded evaluate(const Exp& node) {
    EvalM<Val> r = evalExp(node, env_);
    if (r) {
      const Lit* lit = std::get_if<Lit>(&node->v);
      if (lit && !std::holds_alternative<VEnum>(lit->value.v))
        return Folded{node, notSilent}; // a number, figure, tuple or sequence is its own value
      return Folded{rebuild(ExpNode{Lit{std::move(r).value(), node->ann()}}), notSilent};
    }
    if (const Error* e = r.error()) {
      sink_.push_back(*e);
      return Folded{node, notSilent};
    }
    return Folded{node, std::holds_alternative<Var>(node->v) ? 0 : unknownTicks};
  }

private:
  struct Alt {
    Exp value;
    Cond guard;
  };

  static bool same(const Folded& f, const Exp& e) { return f.exp.get() == e.get(); }

  // Whether the environment has the operator, asked for every operator around a variable; the
  // answers for one-character symbols are kept (0: not asked yet, 1: yes, -1: no).
  bool knownOperator(const std::string& op) {
    const auto c = static_cast<unsigned char>(op.empty() ? 0 : op[0]);
    if (op.size() != 1 || c >= std::size(operatorKnown_))
      return lookupOperator(env_, op) != nullptr;
    signed char& known = operatorKnown_[c];
    if (known == 0)
      known = lookupOperator(env_, op) ? 1 : -1;
    return known > 0;
  }

  // A node whose children reported an error stays as it is. A node with a silent child fails
  // silently after entering ticksOf(the child's count) applications, unless that walk would
  // reach the nesting limit, when it is evaluated for the error. Otherwise its children are
  // literals and it is evaluated.
  template <class TicksOf>
  Folded settle(const Exp& node, std::size_t errorsBefore, int silentChild, TicksOf ticksOf) {
    if (sink_.size() > errorsBefore)
      return Folded{node, notSilent};
    if (silentChild == notSilent)
      return evaluate(node);
    const int ticks = std::min(ticksOf(silentChild), unknownTicks);
    if (env_.envC + ticks >= applicationNestingLimit)
      return evaluate(node);
    return Folded{node, ticks};
  }

  Env env_;
  Errors& sink_;
  signed char operatorKnown_[128] = {};
  std::vector<const ExpG*> levels_;
  std::vector<Alt> alts_;
};

} // namespace

std::pair<Ctx, Errors> cstProp(const Ctx& ctx) {
  Errors errors;
  Folder folder(ctx.ctxE, errors);
  const auto& funs = ctx.ctxE.funs.rows();
  std::vector<ExpG> bodies;
  bodies.reserve(funs.size());
  bool changed = false;
  for (const auto& row : funs) {
    bodies.push_back(folder.expG(row.second.body));
    changed = changed || bodies.back().get() != row.second.body.get();
  }
  Ctx out = ctx;
  // Most bodies hold a parameter nearly everywhere and fold to themselves; when all do, the
  // table of functions is the one checked.
  if (changed) {
    std::vector<std::pair<std::string, UserFun>> rows;
    rows.reserve(funs.size());
    for (std::size_t i = 0; i < funs.size(); ++i)
      rows.emplace_back(funs[i].first, UserFun{funs[i].second.params, std::move(bodies[i])});
    out.ctxE.funs = Table<UserFun>(std::move(rows), ctx.ctxE.funs);
  }
  out.ctxE.code = nullptr; // compiled from the folded bodies by the next stage
  return {std::move(out), std::move(errors)};
}

PropM<ExpG> propExpG(const Ctx& ctx, const ExpG& g) {
  Errors errors;
  ExpG out = Folder(ctx.ctxE, errors).expG(g);
  return {std::move(out), std::move(errors)};
}

PropM<Exp> propExp(const Ctx& ctx, const Exp& e) {
  Errors errors;
  Exp out = Folder(ctx.ctxE, errors).exp(e).exp;
  return {std::move(out), std::move(errors)};
}

} // namespace velmora
