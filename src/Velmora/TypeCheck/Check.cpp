#include <cmath>
#include <unordered_map>

#include "Velmora/ReservedNames.h"
#include "Velmora/TypeCheck.h"

namespace velmora {

namespace {

template <class T> const T* as(const Ty& t) {
  return std::get_if<T>(&t.v);
}

Ty tySec(Ty el) {
  return Ty{TySec{makeRc<Ty>(std::move(el))}};
}
Ty tyProd(std::vector<Ty> parts) {
  return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(parts))}};
}

// Constant types live for the whole run and are never destroyed: their links must not be
// released after the thread's release list is gone.
const Ty& anyTy() {
  static const Ty& t = *new Ty{TyAny{}};
  return t;
}
const Ty& realTy() {
  static const Ty& t = *new Ty{TyR{}};
  return t;
}
const Ty& anySecTy() {
  static const Ty& t = *new Ty(tySec(Ty{TyAny{}}));
  return t;
}

// The types that the right operand of a relation may have.
const std::vector<Ty>& comparableTypes() {
  static const std::vector<Ty>& types =
      *new std::vector<Ty>{Ty{TyR{}}, Ty{TyColor{}}, Ty{TyAnyEnum{}}, tySec(Ty{TyAny{}})};
  return types;
}

bool isArith(const std::string& op) {
  return op == "+" || op == "-" || op == "*" || op == "/" || op == "^";
}

// Whether a value of this type may be a sequence: anything not known, or a set over sequences.
bool maybeSequence(const Ty& t) {
  if (as<TyAny>(t) || as<TySec>(t))
    return true;
  if (const auto* comp = as<TyComp>(t))
    return maybeSequence(*comp->base);
  return false;
}

// The duplicate list: every repeated name once, in the order of its second occurrence.
std::vector<std::string> duplicates(const std::vector<std::string>& names) {
  std::unordered_map<std::string_view, int> seen;
  std::vector<std::string> dups;
  for (const std::string& n : names)
    if (++seen[n] == 2)
      dups.push_back(n);
  return dups;
}

Exp node(ExpNode n) {
  return makeRc<ExpNode>(std::move(n));
}

// One check of a tree under one context, its errors appended to one list in rule order.
class Checker {
public:
  Checker(const Ctx& c, Errors& errors) : c_(c), errors_(errors) {}

  // The checked expression; found receives the node's type before its final fitting.
  Exp exp(const Exp& e, const Ty& t, Ty* found = nullptr) {
    return std::visit([&](const auto& n) { return check(n, t, found); }, e->v);
  }

  Cond cond(const Cond& cnd) {
    return std::visit(
        [&](const auto& n) -> Cond {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, Rel>) {
            Exp left = exp(n.left, anyTy());
            Exp right = exp(n.right, tyExp(left));
            if (!anyFits(tyExp(right), comparableTypes()))
              errors_.push_back(Error{err::Expected{n.ann.pos, comparableTypes(), tyExp(right)}});
            return makeRc<CondNode>(CondNode{Rel{std::move(left), n.rel, std::move(right), n.ann}});
          } else if constexpr (std::is_same_v<T, Pred>) {
            return makeRc<CondNode>(CondNode{Pred{n.name, exp(n.arg, anySecTy())}});
          } else if constexpr (std::is_same_v<T, And>) {
            std::vector<Cond> members;
            members.reserve(n.members.size());
            for (const Cond& m : n.members)
              members.push_back(cond(m));
            return makeRc<CondNode>(CondNode{And{std::move(members)}});
          } else {
            static_assert(sizeof(T) == 0, "every condition is checked");
          }
        },
        cnd->v);
  }

  // Alternatives can chain long, so the chain is walked in a loop and rebuilt from its end.
  ExpG guarded(const ExpG& g, const Ty& t) {
    std::vector<const ExpSi*> alternatives;
    const ExpGNode* at = g.get();
    while (const auto* si = std::get_if<ExpSi>(&at->v)) {
      alternatives.push_back(si);
      at = si->rest.get();
    }
    std::vector<std::pair<Exp, Cond>> checked;
    checked.reserve(alternatives.size());
    for (const ExpSi* si : alternatives) {
      Exp value = exp(si->value, t);
      checked.emplace_back(std::move(value), cond(si->guard));
    }
    const Else& last = std::get<Else>(at->v);
    ExpG out = makeRc<ExpGNode>(ExpGNode{Else{exp(last.value, t), Ann{last.ann.pos, t}}});
    for (std::size_t i = alternatives.size(); i-- > 0;)
      out =
          makeRc<ExpGNode>(ExpGNode{ExpSi{std::move(checked[i].first), std::move(checked[i].second),
                                          std::move(out), Ann{alternatives[i]->ann.pos, t}}});
    return out;
  }

private:
  // expected(ann, [t], x), without building the one-type list unless it goes into an error.
  Ty fit(const Ann& ann, const Ty& t, const Ty& x) {
    // The commonest fittings, numbers where numbers are wanted, settle without the general rules.
    if (std::holds_alternative<TyR>(t.v) &&
        (std::holds_alternative<TyR>(x.v) || std::holds_alternative<TyZ>(x.v)))
      return t;
    if (auto r = fits(x, t))
      return std::move(*r);
    errors_.push_back(Error{err::Expected{ann.pos, std::vector<Ty>{t}, x}});
    return anyTy();
  }
  static void note(Ty* found, const Ty& t) {
    if (found)
      *found = t;
  }

  Exp check(const Lit& n, const Ty& t, Ty* found) {
    // Numbers are most literals, and their type needs no context.
    const VR* number = std::get_if<VR>(&n.value.v);
    Ty own = number ? (number->number == roundHalfEven(number->number) ? Ty{TyZ{}} : Ty{TyR{}})
                    : tyVal(c_, n.value, n.ann).into(errors_);
    note(found, own);
    return node(ExpNode{Lit{n.value, Ann{n.ann.pos, fit(n.ann, t, own)}}});
  }

  Exp check(const Var& n, const Ty& t, Ty* found) {
    const Ty* vt = assocFind(c_.ctxV, n.name);
    if (!vt) {
      errors_.push_back(Error{err::VarNoDef{n.ann.pos, n.name}});
      note(found, anyTy());
      return node(ExpNode{Var{n.name, Ann{n.ann.pos, anyTy()}}});
    }
    note(found, *vt);
    return node(ExpNode{Var{n.name, Ann{n.ann.pos, fit(n.ann, t, *vt)}}});
  }

  Exp check(const OpInf& n, const Ty& t, Ty* found) {
    if (isArith(n.op)) {
      Exp left = exp(n.left, realTy());
      Exp right = exp(n.right, realTy());
      note(found, realTy());
      return node(ExpNode{
          OpInf{std::move(left), n.op, std::move(right), Ann{n.ann.pos, fit(n.ann, t, realTy())}}});
    }
    if (n.op == "!")
      return projection(n, t, found);
    if (n.op == ":")
      return cons(n, t, found);
    brainExploded("TC1.");
  }

  Exp projection(const OpInf& n, const Ty& t, Ty* found) {
    Ty tupleOwn{TyAny{}};
    Exp tuple = exp(n.left, Ty{TyAnyProd{}}, &tupleOwn);
    Exp index = exp(n.right, Ty{TyZ{}});
    Ty own{TyAny{}}, result{TyAny{}};
    const Lit* lit = std::get_if<Lit>(&index->v);
    const VR* number = lit ? std::get_if<VR>(&lit->value.v) : nullptr;
    if (!number) {
      errors_.push_back(Error{err::IndInv{n.ann.pos}});
    } else {
      // A value of a comprehension set over a product fits a tuple place as "any tuple"; its
      // components are those of the set's base.
      const TyProd* prod = as<TyProd>(tyExp(tuple));
      if (!prod)
        if (const auto* comp = as<TyComp>(tupleOwn))
          prod = as<TyProd>(*comp->base);
      if (prod) {
        const double i = roundHalfEven(number->number);
        const double count = static_cast<double>(prod->components->size());
        if (!(i >= 1 && i <= count)) {
          errors_.push_back(Error{err::OutOfRange{lit->ann.pos}});
        } else {
          own = (*prod->components)[static_cast<std::size_t>(i) - 1];
          result = fit(n.ann, t, own);
        }
      }
    }
    note(found, own);
    return node(ExpNode{OpInf{std::move(tuple), n.op, std::move(index), Ann{n.ann.pos, result}}});
  }

  Exp cons(const OpInf& n, const Ty& t, Ty* found) {
    const auto* sec = as<TySec>(t);
    Exp tail = sec ? exp(n.right, t) : exp(n.right, anySecTy());
    Ty el = sec ? *sec->element : anyTy();
    if (as<TyAny>(el)) {
      if (const auto* tailSec = as<TySec>(tyExp(tail)))
        el = *tailSec->element;
    }
    Exp head = exp(n.left, el);
    Ty own = tySec(tyExp(head));
    note(found, own);
    Ty result = fit(n.ann, t, own);
    return node(ExpNode{OpInf{std::move(head), n.op, std::move(tail), Ann{n.ann.pos, result}}});
  }

  Exp check(const OpPre& n, const Ty& t, Ty* found) {
    if (n.op != "-")
      brainExploded("TC2.");
    Exp operand = exp(n.operand, realTy());
    note(found, realTy());
    return node(ExpNode{OpPre{n.op, std::move(operand), Ann{n.ann.pos, fit(n.ann, t, realTy())}}});
  }

  Exp check(const Ap& n, const Ty& t, Ty* found) {
    if (n.fn == stdFunctionNameFirst()) {
      Exp arg = exp(n.arg, tySec(t));
      Ty own{TyAny{}}, result{TyAny{}};
      if (const auto* sec = as<TySec>(tyExp(arg))) {
        own = *sec->element;
        result = fit(n.ann, t, own);
      }
      note(found, own);
      return node(ExpNode{Ap{n.fn, std::move(arg), Ann{n.ann.pos, result}}});
    }
    if (n.fn == stdFunctionNameRest()) {
      Exp arg = exp(n.arg, t);
      const Ty argTy = tyExp(arg);
      Ty own{TyAny{}}, result{TyAny{}};
      if (as<TySec>(argTy)) {
        own = argTy;
        result = fit(n.ann, t, own);
      } else if (!maybeSequence(argTy)) {
        // The built-in takes only sequences: say so here rather than fail when it runs.
        errors_.push_back(Error{err::Expected{arg->ann().pos, std::vector<Ty>{anySecTy()}, argTy}});
      }
      note(found, own);
      return node(ExpNode{Ap{n.fn, std::move(arg), Ann{n.ann.pos, result}}});
    }
    const FunTy* ft = c_.ctxPF.find(n.fn);
    if (!ft)
      ft = c_.ctxF.find(n.fn);
    if (!ft) {
      errors_.push_back(Error{err::FunNoDef{n.ann.pos, n.fn}});
      note(found, anyTy());
      return node(ExpNode{Ap{n.fn, n.arg, Ann{n.ann.pos, anyTy()}}});
    }
    note(found, ft->codomain);
    Ty result = fit(n.ann, t, ft->codomain);
    Exp arg = exp(n.arg, ft->domain);
    return node(ExpNode{Ap{n.fn, std::move(arg), Ann{n.ann.pos, std::move(result)}}});
  }

  Exp check(const EProd& n, const Ty& t, Ty* found) {
    std::vector<Exp> parts;
    std::vector<Ty> types;
    if (const auto* prod = as<TyProd>(t)) {
      const auto& ts = *prod->components;
      if (ts.size() != n.components.size())
        errors_.push_back(Error{err::ProdLength{n.ann.pos, static_cast<int>(ts.size()),
                                                static_cast<int>(n.components.size())}});
      const std::size_t count = std::min(ts.size(), n.components.size());
      for (std::size_t i = 0; i < count; ++i)
        parts.push_back(exp(n.components[i], ts[i]));
    } else {
      for (const Exp& part : n.components)
        parts.push_back(exp(part, anyTy()));
    }
    types.reserve(parts.size());
    for (const Exp& part : parts)
      types.push_back(tyExp(part));
    Ty own = tyProd(std::move(types));
    note(found, own);
    Ty result = fit(n.ann, t, own);
    return node(ExpNode{EProd{std::move(parts), Ann{n.ann.pos, std::move(result)}}});
  }

  const Ctx& c_;
  Errors& errors_;
};

// One check run by a fresh checker, with the errors it collected.
template <class F> auto runChecker(const Ctx& c, F&& check) {
  Errors errors;
  Checker checker(c, errors);
  auto out = check(checker);
  return CheckM<decltype(out)>{std::move(out), std::move(errors)};
}

} // namespace

CheckM<Exp> ckExp(const Ctx& c, const Exp& e, const Ty& t) {
  return runChecker(c, [&](Checker& k) { return k.exp(e, t); });
}

CheckM<Cond> ckCond(const Ctx& c, const Cond& cond) {
  return runChecker(c, [&](Checker& k) { return k.cond(cond); });
}

CheckM<ExpG> ckExpG(const Ctx& c, const ExpG& g, const Ty& t) {
  return runChecker(c, [&](Checker& k) { return k.guarded(g, t); });
}

CheckM<CDef> ckCDef(const Ctx& c, const CDef& d) {
  Errors errors;
  if (const auto* e = std::get_if<Enum>(&d.body.v)) {
    auto dups = duplicates(e->elements);
    if (!dups.empty())
      errors.push_back(Error{err::EnumDup{d.ann.pos, d.name, std::move(dups)}});
    return {d, std::move(errors)};
  }
  const Comp& comp = std::get<Comp>(d.body.v);
  Ty base = cnjToTy(c, true, comp.base).into(errors);
  Ctx inner = addVars({{comp.var, std::move(base)}}, c);
  Cond cond = ckCond(inner, comp.cond).into(errors);
  return {CDef{d.name, TConj{Comp{comp.var, comp.base, std::move(cond)}}, d.ann},
          std::move(errors)};
}

namespace {

// The checked body of a function definition, its errors appended to errors.
ExpG checkBody(const Ctx& c, const FDef& f, Errors& errors) {
  Ty codomain = cnjToTy(c, true, f.sig.codomain).into(errors);
  const auto& params = f.ecu.params;
  std::vector<Ty> paramTypes;
  if (params.size() == 1) {
    paramTypes.push_back(cnjToTy(c, true, f.sig.domain).into(errors));
  } else {
    std::vector<const Conj*> components;
    if (const auto* prod = std::get_if<conj::Prod>(&f.sig.domain.v)) {
      for (const Conj& factor : *prod->factors)
        components.push_back(&factor);
    } else {
      components.push_back(&f.sig.domain);
    }
    if (components.size() != params.size())
      errors.push_back(Error{err::ArgsNoDom{f.ann.pos, f.name, static_cast<int>(components.size()),
                                            static_cast<int>(params.size())}});
    auto dups = duplicates(params);
    if (!dups.empty())
      errors.push_back(Error{err::ArgsDup{f.ann.pos, f.name, std::move(dups)}});
    for (const Conj* component : components)
      paramTypes.push_back(cnjToTy(c, true, *component).into(errors));
  }
  std::vector<std::pair<std::string, Ty>> bindings;
  const std::size_t count = std::min(params.size(), paramTypes.size());
  for (std::size_t i = 0; i < count; ++i)
    bindings.emplace_back(params[i], std::move(paramTypes[i]));
  return ckExpG(addVars(bindings, c), f.ecu.body, codomain).into(errors);
}

} // namespace

CheckM<FDef> ckFDef(const Ctx& c, const FDef& f) {
  Errors errors;
  ExpG body = checkBody(c, f, errors);
  return {FDef{f.name, f.sig, Ecu{f.ecu.params, std::move(body)}, f.ann}, std::move(errors)};
}

std::pair<std::string, UserFun> ckFun(const Ctx& c, const FDef& f, Errors& errors) {
  ExpG body = checkBody(c, f, errors);
  return {f.name, UserFun{f.ecu.params, std::move(body)}};
}

std::pair<std::string, UserFun> ckFun(const Ctx& c, FDef&& f, Errors& errors) {
  ExpG body = checkBody(c, f, errors);
  f.ecu.body = ExpG();
  return {f.name, UserFun{std::move(f.ecu.params), std::move(body)}};
}

} // namespace velmora
