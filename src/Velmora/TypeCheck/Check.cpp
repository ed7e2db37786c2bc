#include <algorithm>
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

// The two commonest expected types hold no links, so they are constants built at compile time
// and read without the guard of a first use.
constinit const Ty anyTyValue{TyAny{}};
constinit const Ty realTyValue{TyR{}};
const Ty& anyTy() {
  return anyTyValue;
}
const Ty& realTy() {
  return realTyValue;
}
// The other constant types live for the whole run and are never destroyed: their links must not
// be released after the thread's release list is gone.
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

// A number fits the first of the comparable types: most relations compare numbers.
bool comparable(const Ty& t) {
  if (std::holds_alternative<TyR>(t.v) || std::holds_alternative<TyZ>(t.v))
    return true;
  return static_cast<bool>(anyFits(t, comparableTypes()));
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

// The node of link to fill in with its checked form: the node itself when the link is the only
// one to it, else a copy, whose children are then shared with the original and so are copied in
// turn. A check handed the only link to a tree (a body that nobody reads as parsed again) thus
// fills in the parsed nodes instead of building a second tree next to the first; a check handed
// a link that its caller keeps copies every node, and the caller's tree stays as it was.
template <class Node> Node& writable(Rc<Node>& link) {
  if (Node* own = link.exclusive())
    return *own;
  link = makeRc<Node>(*link);
  return *link.exclusive();
}

// One check of a tree under one context, its errors appended to one list in rule order. Every
// node comes back as it went in but for its annotation's type and its checked children; a
// function the context does not know keeps its argument as it went in.
//
// A checked node's type is what it was found to be fitted to what was expected of it, or any
// where the check failed (its error reported), and fitting a fitted type again to the same
// expected type gives it back. The built-ins typed from their argument and the literals built
// from checked parts lean on this: their type is put together from their parts' as they are,
// where fitting it again would walk down the parts, at a cost of their depth at every level of
// a nested chain.
class Checker {
public:
  Checker(const Ctx& c, const ScopedVars<Ty>& vars, Errors& errors)
      : c_(c), vars_(vars), errors_(errors) {}

  // Checks the expression that e links to, leaving e linking to its checked form (the same node
  // when e was its only link, see writable); found receives the node's type before its final
  // fitting. Conditions and guarded bodies likewise.
  void exp(Exp& e, const Ty& t, Ty* found = nullptr) {
    ExpNode& node = writable(e);
    std::visit([&](auto& n) { check(n, t, found); }, node.v);
  }

  void cond(Cond& cnd) {
    CondNode& node = writable(cnd);
    std::visit(
        [&](auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, Rel>) {
            exp(n.left, anyTy());
            exp(n.right, tyExp(n.left));
            if (!comparable(tyExp(n.right)))
              errors_.push_back(Error{err::Expected{n.ann.pos, comparableTypes(), tyExp(n.right)}});
          } else if constexpr (std::is_same_v<T, Pred>) {
            exp(n.arg, anySecTy());
          } else if constexpr (std::is_same_v<T, And>) {
            for (Cond& m : n.members)
              cond(m);
          } else {
            static_assert(sizeof(T) == 0, "every condition is checked");
          }
        },
        node.v);
  }

  // Alternatives can chain long, so the chain is walked in a loop, each alternative's value
  // checked before its guard.
  void guarded(ExpG& g, const Ty& t) {
    for (ExpG* at = &g;;) {
      ExpGNode& node = writable(*at);
      if (auto* si = std::get_if<ExpSi>(&node.v)) {
        exp(si->value, t);
        cond(si->guard);
        assign(si->ann.typ, t);
        at = &si->rest;
      } else {
        Else& last = std::get<Else>(node.v);
        exp(last.value, t);
        assign(last.ann.typ, t);
        return;
      }
    }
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
  // Types are copied into every node, and most are the real type: it is put in place without
  // a copy, and left as it is when already there.
  static void makeReal(Ty& to) {
    if (!std::holds_alternative<TyR>(to.v))
      to.v.emplace<TyR>();
  }
  static void assign(Ty& to, const Ty& from) {
    if (std::holds_alternative<TyR>(from.v))
      makeReal(to);
    else
      to = from;
  }
  // ann.typ = fit(ann, t, x). A number where a number is wanted is most fittings; where anything
  // is wanted (a relation's left operand), whatever is found fits as it is.
  void fitInto(Ann& ann, const Ty& t, const Ty& x) {
    if (std::holds_alternative<TyR>(t.v) &&
        (std::holds_alternative<TyR>(x.v) || std::holds_alternative<TyZ>(x.v)))
      return makeReal(ann.typ);
    if (std::holds_alternative<TyAny>(t.v))
      return assign(ann.typ, x);
    ann.typ = fit(ann, t, x);
  }
  static void note(Ty* found, const Ty& t) {
    if (found)
      *found = t;
  }

  void check(Lit& n, const Ty& t, Ty* found) {
    // Numbers are most literals, and their type needs no context; where a number is wanted,
    // whole or not, a number literal takes the real type.
    const VR* number = std::get_if<VR>(&n.value.v);
    if (number && !found && std::holds_alternative<TyR>(t.v)) {
      makeReal(n.ann.typ);
      return;
    }
    Ty own = number ? (isInteger(number->number) ? Ty{TyZ{}} : Ty{TyR{}})
                    : tyVal(c_, n.value, n.ann).into(errors_);
    note(found, own);
    fitInto(n.ann, t, own);
  }

  void check(Var& n, const Ty& t, Ty* found) {
    const Ty* vt = assocFind(vars_, n.name);
    if (!vt) {
      errors_.push_back(Error{err::VarNoDef{n.ann.pos, n.name}});
      note(found, anyTy());
      n.ann.typ = anyTy();
      return;
    }
    note(found, *vt);
    fitInto(n.ann, t, *vt);
  }

  void check(OpInf& n, const Ty& t, Ty* found) {
    const OperatorRow* op = infixOperator(n.op);
    if (!op)
      brainExploded("TC1.");
    if (onNumbers(op->operation)) {
      exp(n.left, realTy());
      exp(n.right, realTy());
      note(found, realTy());
      fitInto(n.ann, t, realTy());
      return;
    }
    if (op->operation == Operation::Project)
      return projection(n, t, found);
    if (op->operation == Operation::Cons)
      return cons(n, t, found);
    brainExploded("TC1.");
  }

  void projection(OpInf& n, const Ty& t, Ty* found) {
    Ty tupleOwn{TyAny{}};
    exp(n.left, Ty{TyAnyProd{}}, &tupleOwn);
    exp(n.right, Ty{TyZ{}});
    Ty own{TyAny{}}, result{TyAny{}};
    const Lit* lit = std::get_if<Lit>(&n.right->v);
    const VR* number = lit ? std::get_if<VR>(&lit->value.v) : nullptr;
    if (!number) {
      errors_.push_back(Error{err::IndInv{n.ann.pos}});
    } else {
      // A value of a comprehension set over a product fits a tuple place as "any tuple"; its
      // components are those of the set's base.
      const TyProd* prod = as<TyProd>(tyExp(n.left));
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
    n.ann.typ = std::move(result);
  }

  // The tail is checked before the head, whose expected type it may tell.
  void cons(OpInf& n, const Ty& t, Ty* found) {
    const auto* sec = as<TySec>(t);
    exp(n.right, sec ? t : anySecTy());
    Ty el = sec ? *sec->element : anyTy();
    if (as<TyAny>(el)) {
      if (const auto* tailSec = as<TySec>(tyExp(n.right)))
        el = *tailSec->element;
    }
    exp(n.left, el);
    Ty own = tySec(tyExp(n.left));
    note(found, own);
    if (!sec)
      return fitInto(n.ann, t, own);
    n.ann.typ = refitsAsItIs(tyExp(n.left)) ? std::move(own) : t;
  }

  // A sequence or a tuple of checked parts fits the expected one part by part, and each part
  // (see the class) as it is, or as the expected part where it came out as any.
  static bool refitsAsItIs(const Ty& part) { return !std::holds_alternative<TyAny>(part.v); }

  void check(OpPre& n, const Ty& t, Ty* found) {
    if (!isOperatorText(n.op, operatorRow(Operation::Negate).text))
      brainExploded("TC2.");
    exp(n.operand, realTy());
    note(found, realTy());
    fitInto(n.ann, t, realTy());
  }

  // The argument of first and rest was fitted to a sequence of what is expected of the result,
  // so the type taken from it fits as it is (see the class): a nested chain shares one type.
  void first(Ap& n, const Ty& t, Ty* found) {
    exp(n.arg, tySec(t));
    Ty own{TyAny{}};
    if (const auto* sec = as<TySec>(tyExp(n.arg)))
      own = *sec->element;
    note(found, own);
    n.ann.typ = std::move(own);
  }

  void rest(Ap& n, const Ty& t, Ty* found) {
    exp(n.arg, t);
    const Ty& argTy = tyExp(n.arg);
    Ty own{TyAny{}};
    if (as<TySec>(argTy)) {
      own = argTy;
    } else if (!maybeSequence(argTy)) {
      // The built-in takes only sequences: say so here rather than fail when it runs.
      errors_.push_back(Error{err::Expected{n.arg->ann().pos, std::vector<Ty>{anySecTy()}, argTy}});
    }
    note(found, own);
    n.ann.typ = std::move(own);
  }

  // Kept in the dispatch of exp, where the compiler would take it out of line as the dispatch
  // grows: every program applies functions throughout, and the call costs its load.
  [[gnu::always_inline]] void check(Ap& n, const Ty& t, Ty* found) {
    if (n.fn == stdFunctionNameFirst())
      return first(n, t, found);
    if (n.fn == stdFunctionNameRest())
      return rest(n, t, found);
    const HashedName name(n.fn);
    const FunTy* ft = c_.ctxPF.find(name);
    if (!ft)
      ft = c_.ctxF.find(name);
    if (!ft) {
      errors_.push_back(Error{err::FunNoDef{n.ann.pos, n.fn}});
      note(found, anyTy());
      n.ann.typ = anyTy(); // the argument stays unchecked
      return;
    }
    note(found, ft->codomain);
    fitInto(n.ann, t, ft->codomain);
    exp(n.arg, ft->domain);
  }

  void check(EProd& n, const Ty& t, Ty* found) {
    if (const auto* prod = as<TyProd>(t)) {
      const auto& ts = *prod->components;
      if (ts.size() != n.components.size())
        errors_.push_back(Error{err::ProdLength{n.ann.pos, static_cast<int>(ts.size()),
                                                static_cast<int>(n.components.size())}});
      // Components beyond the expected ones are dropped unchecked.
      const std::size_t count = std::min(ts.size(), n.components.size());
      n.components.resize(count);
      for (std::size_t i = 0; i < count; ++i)
        exp(n.components[i], ts[i]);
    } else {
      for (Exp& part : n.components)
        exp(part, anyTy());
    }
    std::vector<Ty> types;
    types.reserve(n.components.size());
    for (const Exp& part : n.components)
      types.push_back(tyExp(part));
    Ty own = tyProd(std::move(types));
    note(found, own);
    const auto* prod = as<TyProd>(t);
    if (!prod)
      return fitInto(n.ann, t, own);
    // The components are no more than the expected ones (see above), each checked against its
    // own.
    const std::vector<Ty>& parts = *std::get<TyProd>(own.v).components;
    if (std::all_of(parts.begin(), parts.end(), refitsAsItIs)) {
      n.ann.typ = std::move(own);
      return;
    }
    std::vector<Ty> fitted = parts;
    for (std::size_t i = 0; i < fitted.size(); ++i)
      if (!refitsAsItIs(fitted[i]))
        fitted[i] = (*prod->components)[i];
    n.ann.typ = tyProd(std::move(fitted));
  }

  const Ctx& c_;
  const ScopedVars<Ty>& vars_;
  Errors& errors_;
};

// One check run by a fresh checker, with the errors it collected.
template <class F> auto runChecker(const Ctx& c, F&& check) {
  Errors errors;
  Checker checker(c, c.ctxV, errors);
  auto out = check(checker);
  return CheckM<decltype(out)>{std::move(out), std::move(errors)};
}

} // namespace

CheckM<Exp> ckExp(const Ctx& c, const Exp& e, const Ty& t) {
  return runChecker(c, [&](Checker& k) {
    Exp out = e; // a second link: the caller's tree is copied, not filled in
    k.exp(out, t);
    return out;
  });
}

CheckM<Cond> ckCond(const Ctx& c, const Cond& cond) {
  return runChecker(c, [&](Checker& k) {
    Cond out = cond;
    k.cond(out);
    return out;
  });
}

CheckM<ExpG> ckExpG(const Ctx& c, const ExpG& g, const Ty& t) {
  return runChecker(c, [&](Checker& k) {
    ExpG out = g;
    k.guarded(out, t);
    return out;
  });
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

// The checked body of a function definition, its errors appended to errors. The body is taken
// apart from f, so that a caller that reads it no more hands over its only link (see writable).
ExpG checkBody(const Ctx& c, const FDef& f, ExpG body, Errors& errors) {
  Ty codomain = cnjToTyInto(c, true, f.sig.codomain, errors);
  const auto& params = f.ecu.params;
  // The parameters stand in front of the context's variables, the first one foremost; the
  // checker reads them apart from the context, which is thus not copied for every definition.
  ScopedVars<Ty> vars = c.ctxV;
  if (params.size() == 1) {
    vars.bound =
        assocCons(params[0], cnjToTyInto(c, true, f.sig.domain, errors), std::move(vars.bound));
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
    std::vector<Ty> paramTypes;
    paramTypes.reserve(components.size());
    for (const Conj* component : components)
      paramTypes.push_back(cnjToTyInto(c, true, *component, errors));
    const std::size_t count = std::min(params.size(), paramTypes.size());
    for (std::size_t i = count; i-- > 0;)
      vars.bound = assocCons(params[i], std::move(paramTypes[i]), std::move(vars.bound));
  }
  Checker checker(c, vars, errors);
  checker.guarded(body, codomain);
  return body;
}

} // namespace

CheckM<FDef> ckFDef(const Ctx& c, const FDef& f) {
  Errors errors;
  ExpG body = checkBody(c, f, f.ecu.body, errors);
  return {FDef{f.name, f.sig, Ecu{f.ecu.params, std::move(body)}, f.ann}, std::move(errors)};
}

std::pair<std::string, UserFun> ckFun(const Ctx& c, const FDef& f, Errors& errors) {
  ExpG body = checkBody(c, f, f.ecu.body, errors);
  return {f.name, UserFun{f.ecu.params, std::move(body)}};
}

std::pair<std::string, UserFun> ckFun(const Ctx& c, FDef&& f, Errors& errors) {
  // The parsed nodes become the checked ones.
  ExpG body = checkBody(c, f, std::move(f.ecu.body), errors);
  return {f.name, UserFun{std::move(f.ecu.params), std::move(body)}};
}

} // namespace velmora
