// Folding the constant sub-expressions of function bodies at load.

#include "Velmora/CstProp.h"

#include <algorithm>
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
// limit.
constexpr int notSilent = -1;
constexpr int unknownTicks = limit; // forces a real evaluation of the nodes around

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
                          [&](const Lit&) { return evaluate(e); },
                          [&](const Var&) { return evaluate(e); },
                          [&](const OpInf& n) { return opInf(e, n); },
                          [&](const OpPre& n) { return opPre(e, n); },
                          [&](const Ap& n) { return apply(e, n); },
                          [&](const EProd& n) { return eProd(e, n); },
                      },
                      e->v);
  }

  [[gnu::noinline]] Folded opInf(const Exp& e, const OpInf& n) {
    const std::size_t before = sink_.size();
    Folded l = exp(n.left);
    Folded r = exp(n.right);
    Exp node = same(l, n.left) && same(r, n.right)
                   ? e
                   : rebuild(ExpNode{OpInf{l.exp, n.op, r.exp, n.ann}});
    const int silent = l.ticks != notSilent ? l.ticks : r.ticks;
    return settle(node, before, silent, [&](int t) { return lookupOperator(env_, n.op) ? t : 0; });
  }

  [[gnu::noinline]] Folded opPre(const Exp& e, const OpPre& n) {
    const std::size_t before = sink_.size();
    Folded a = exp(n.operand);
    Exp node = same(a, n.operand) ? e : rebuild(ExpNode{OpPre{n.op, a.exp, n.ann}});
    return settle(node, before, a.ticks, [&](int t) { return lookupBuiltin(env_, n.op) ? t : 0; });
  }

  [[gnu::noinline]] Folded apply(const Exp& e, const Ap& n) {
    const std::size_t before = sink_.size();
    Folded a = exp(n.arg);
    Exp node = same(a, n.arg) ? e : rebuild(ExpNode{Ap{n.fn, a.exp, n.ann}});
    return settle(node, before, a.ticks, [&](int t) {
      const bool known = lookupBuiltin(env_, n.fn) || env_.funs.find(n.fn);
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
    std::vector<const ExpG*> levels;
    for (const ExpG* at = &g;;) {
      levels.push_back(at);
      const ExpSi* alt = std::get_if<ExpSi>(&(*at)->v);
      if (!alt)
        break;
      at = &alt->rest;
    }
    struct Alt {
      Exp value;
      Cond guard;
    };
    std::vector<Alt> alts;
    alts.reserve(levels.size());
    for (const ExpG* level : levels) {
      if (const ExpSi* alt = std::get_if<ExpSi>(&(*level)->v)) {
        Exp v = exp(alt->value).exp;
        alts.push_back(Alt{std::move(v), cond(alt->guard)});
      } else {
        alts.push_back(Alt{exp(std::get<Else>((*level)->v).value).exp, Cond()});
      }
    }
    // Rebuilt from the end, sharing every unchanged tail of the chain.
    ExpG out;
    bool tailChanged = false;
    for (std::size_t i = levels.size(); i-- > 0;) {
      const ExpG& orig = *levels[i];
      if (const ExpSi* alt = std::get_if<ExpSi>(&orig->v)) {
        if (tailChanged || alts[i].value.get() != alt->value.get() ||
            alts[i].guard.get() != alt->guard.get()) {
          out = makeRc<ExpGNode>(ExpGNode{ExpSi{alts[i].value, alts[i].guard, out, alt->ann}});
          tailChanged = true;
        } else {
          out = orig;
        }
      } else {
        const Else& last = std::get<Else>(orig->v);
        if (alts[i].value.get() != last.value.get()) {
          out = makeRc<ExpGNode>(ExpGNode{Else{alts[i].value, last.ann}});
          tailChanged = true;
        } else {
          out = orig;
        }
      }
    }
    return out;
  }

  // tryEval: the node itself, once its children are folded.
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
  static bool same(const Folded& f, const Exp& e) { return f.exp.get() == e.get(); }

  // A node whose children reported an error stays as it is. A node with a silent child fails
  // silently after entering ticksOf(the child's count) applications, unless that walk would
  // reach the limit, when it is evaluated for the error. Otherwise its children are literals and
  // it is evaluated.
  template <class TicksOf>
  Folded settle(const Exp& node, std::size_t errorsBefore, int silentChild, TicksOf ticksOf) {
    if (sink_.size() > errorsBefore)
      return Folded{node, notSilent};
    if (silentChild == notSilent)
      return evaluate(node);
    const int ticks = std::min(ticksOf(silentChild), unknownTicks);
    if (env_.envC + ticks >= limit)
      return evaluate(node);
    return Folded{node, ticks};
  }

  Env env_;
  Errors& sink_;
};

} // namespace

std::pair<Ctx, Errors> cstProp(const Ctx& ctx) {
  Errors errors;
  Folder folder(ctx.ctxE, errors);
  std::vector<std::pair<std::string, UserFun>> rows;
  rows.reserve(ctx.ctxE.funs.size());
  for (const auto& [name, fun] : ctx.ctxE.funs.rows())
    rows.emplace_back(name, UserFun{fun.params, folder.expG(fun.body)});
  Ctx out = ctx;
  out.ctxE.funs = Table<UserFun>(std::move(rows));
  out.ctxE.code = nullptr; // compiled from the folded bodies by the next stage
  return {std::move(out), std::move(errors)};
}

std::pair<Ctx, Errors> runCstProp(const Ctx& ctx) {
  return cstProp(ctx);
}

PropM<std::pair<std::string, UserFun>> propFDef(const Ctx& ctx,
                                                const std::pair<std::string, UserFun>& f) {
  Errors errors;
  Folder folder(ctx.ctxE, errors);
  ExpG body = folder.expG(f.second.body);
  return {{f.first, UserFun{f.second.params, std::move(body)}}, std::move(errors)};
}

PropM<ExpG> propExpG(const Ctx& ctx, const ExpG& g) {
  Errors errors;
  ExpG out = Folder(ctx.ctxE, errors).expG(g);
  return {std::move(out), std::move(errors)};
}

PropM<Cond> propCond(const Ctx& ctx, const Cond& c) {
  Errors errors;
  Cond out = Folder(ctx.ctxE, errors).cond(c);
  return {std::move(out), std::move(errors)};
}

PropM<Exp> propExp(const Ctx& ctx, const Exp& e) {
  Errors errors;
  Exp out = Folder(ctx.ctxE, errors).exp(e).exp;
  return {std::move(out), std::move(errors)};
}

PropM<Exp> tryEval(const Ctx& ctx, const Errors& childErrors, const Exp& node) {
  if (!childErrors.empty())
    return {node, {}};
  Errors errors;
  Exp out = Folder(ctx.ctxE, errors).evaluate(node).exp;
  return {std::move(out), std::move(errors)};
}

} // namespace velmora
