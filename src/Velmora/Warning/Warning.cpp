/*
 * Looks in the bodies of a checked program for expressions whose annotated type is a strict subset
 * of the type they would have without the check, and renders these places as text. For a whole
 * program, control goes from the rows of ctxE.funs to a function's domain in ctxF, whose parts are
 * bound to the parameters, and then through the body. The types are read from the annotations that
 * checking left on the expressions, so the context must come from a check of the same program.
 * Where a shape that checking should have ruled out turns up, the walk ends in brainExploded.
 */
#include "Velmora/Warning.h"

#include <unordered_map>
#include <utility>

#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

template <class T> const T* as(const Ty& t) {
  return std::get_if<T>(&t.v);
}

const Ty& realTy() {
  static const Ty& t = *new Ty{TyR{}}; // never destroyed, like every constant type
  return t;
}

// The answers of isSub for pairs of shared type nodes. Products and sequences nest as deep as
// the expressions that build them, and a body of nested projections asks about the same nested
// types once per level: deciding each pair of nodes once keeps the walk linear in the body
// instead of quadratic. The nodes are kept alive by the annotations of the body being walked.
class SubMemo {
public:
  // The relation is strict: Z is a subset of R, but R is not a subset of R.
  bool isSub(const Ty& a, const Ty& b);

private:
  struct PairHash {
    std::size_t operator()(const std::pair<const void*, const void*>& p) const {
      // The factor makes the hash depend on the order of the pair, as the answer for (a, b) is not
      // the one for (b, a).
      return std::hash<const void*>{}(p.first) * 31 + std::hash<const void*>{}(p.second);
    }
  };
  std::unordered_map<std::pair<const void*, const void*>, bool, PairHash> known_;
};

bool SubMemo::isSub(const Ty& a, const Ty& b) {
  if (as<TyZ>(a))
    return as<TyR>(b) != nullptr;
  if (const auto* pa = as<TyProd>(a)) {
    const auto* pb = as<TyProd>(b);
    if (!pb)
      return false;
    const std::pair<const void*, const void*> key{pa->components.get(), pb->components.get()};
    if (auto it = known_.find(key); it != known_.end())
      return it->second;
    // Only the positions that both products have are compared, and each must be a strict subset
    // itself: Z x Z passes against R x R, while Z x R fails at its second part.
    const std::size_t n = std::min(pa->components->size(), pb->components->size());
    bool sub = true;
    for (std::size_t i = 0; i < n && sub; ++i)
      sub = isSub((*pa->components)[i], (*pb->components)[i]);
    // Stored only after the recursion, which adds entries of its own to the same map.
    known_.emplace(key, sub);
    return sub;
  }
  if (const auto* sa = as<TySec>(a)) {
    const auto* sb = as<TySec>(b);
    if (!sb)
      return false;
    const std::pair<const void*, const void*> key{sa->element.get(), sb->element.get()};
    if (auto it = known_.find(key); it != known_.end())
      return it->second;
    const bool sub = isSub(*sa->element, *sb->element);
    known_.emplace(key, sub);
    return sub;
  }
  // A comprehension counts as strictly inside its base, so equality with the base is enough here.
  // One over Z also passes against R, through the second test.
  if (const auto* comp = as<TyComp>(a))
    return *comp->base == b || isSub(*comp->base, b);
  return false;
}

// Walks one body; warnings come out children first, left to right, then the node's own.
class Walker {
public:
  Walker(const Ctx& c, Warnings& out) : c_(c), out_(out) {}

  void exp(const Exp& e) {
    std::visit([&](const auto& n) { walk(n); }, e->v);
  }

  void cond(const Cond& cnd) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, Rel>) {
            exp(n.left);
            exp(n.right);
          } else if constexpr (std::is_same_v<T, Pred>) {
            exp(n.arg);
          } else if constexpr (std::is_same_v<T, And>) {
            for (const Cond& m : n.members)
              cond(m);
          } else {
            static_assert(sizeof(T) == 0, "every condition is walked");
          }
        },
        cnd->v);
  }

  void guarded(const ExpG& g) {
    const ExpGNode* at = g.get();
    // A loop rather than recursion, so a long chain of cases does not deepen the stack. Each value
    // is walked before its guard, which fixes the order of the warnings.
    while (const auto* si = std::get_if<ExpSi>(&at->v)) {
      exp(si->value);
      cond(si->guard);
      at = si->rest.get();
    }
    exp(std::get<Else>(at->v).value);
  }

private:
  // The annotation holds the type that was required; resulting is what the expression yields by
  // itself. Nothing is compared when the switch is off.
  void sub(const Ann& ann, const Ty& resulting) {
    if (wrn(c_) && memo_.isSub(ann.typ, resulting))
      out_.push_back(Warning{wrnk::Sub{ann.pos, ann.typ, resulting}});
  }
  void asub(const Ann& ann) {
    if (wrnA(c_) && memo_.isSub(ann.typ, realTy()))
      out_.push_back(Warning{wrnk::ASub{ann.pos, ann.typ, realTy()}});
  }

  void walk(const Lit&) {}

  void walk(const Var& n) {
    // A name without a binding in ctxV gives no warning.
    if (const Ty* t = assocFind(c_.ctxV, n.name))
      sub(n.ann, *t);
  }

  void walk(const OpInf& n) {
    exp(n.left);
    exp(n.right);
    const OperatorRow* op = infixOperator(n.op);
    if (!op)
      return;
    if (onNumbers(op->operation)) {
      asub(n.ann);
    } else if (op->operation == Operation::Project) {
      const Lit* lit = std::get_if<Lit>(&n.right->v);
      const VR* index = lit ? std::get_if<VR>(&lit->value.v) : nullptr;
      if (!index)
        brainExploded("WR1.");
      if (const auto* prod = as<TyProd>(tyExp(n.left))) {
        const double i = roundHalfEven(index->number);
        // The range is tested on the double, before the cast, so an index too large for size_t
        // never reaches it. Positions count from 1: an index of 2 reads components[1].
        if (i >= 1 && i <= static_cast<double>(prod->components->size()))
          sub(n.ann, (*prod->components)[static_cast<std::size_t>(i) - 1]);
      }
    } else if (op->operation == Operation::Cons) {
      // The sequence built is measured against the type of the sequence it extends.
      sub(n.ann, tyExp(n.right));
    }
  }

  void walk(const OpPre& n) {
    exp(n.operand);
    asub(n.ann);
  }

  void walk(const Ap& n) {
    exp(n.arg);
    // These two names are handled before the tables because their result follows from the
    // argument's type: an element of the sequence here, the sequence itself below.
    if (n.fn == stdFunctionNameFirst()) {
      const auto* sec = as<TySec>(tyExp(n.arg));
      if (!sec)
        brainExploded("WR3.");
      sub(n.ann, *sec->element);
    } else if (n.fn == stdFunctionNameRest()) {
      sub(n.ann, tyExp(n.arg));
    } else {
      const FunTy* ft = c_.ctxPF.find(n.fn);
      if (!ft)
        ft = c_.ctxF.find(n.fn);
      if (!ft)
        brainExploded("WR4.");
      // The declared codomain is what the call yields, whatever the place of the call required.
      sub(n.ann, ft->codomain);
    }
  }

  void walk(const EProd& n) {
    for (const Exp& part : n.components)
      exp(part);
  }

  const Ctx& c_;
  Warnings& out_;
  // One memo for each walk: its keys are bare addresses, which mean nothing once the nodes are
  // gone.
  SubMemo memo_;
};

const std::string& warningPrefix() {
  // Translated on the first use and kept for the rest of the run.
  static const std::string text = translate("Warning") + ": ";
  return text;
}

} // namespace

bool operator==(const Warning& a, const Warning& b) {
  // Must come first, since std::get below throws when b holds the other kind.
  if (a.v.index() != b.v.index())
    return false;
  return std::visit(
      [&](const auto& x) {
        const auto& y = std::get<std::decay_t<decltype(x)>>(b.v);
        return x.pos == y.pos && x.required == y.required && x.resulting == y.resulting;
      },
      a.v);
}

bool isSub(const Ty& a, const Ty& b) {
  SubMemo memo;
  return memo.isSub(a, b);
}

Warnings wrnExp(const Exp& e, const Ctx& c) {
  Warnings out;
  Walker(c, out).exp(e);
  return out;
}

Warnings wrnExpG(const ExpG& g, const Ctx& c) {
  Warnings out;
  Walker(c, out).guarded(g);
  return out;
}

Warnings wrnFDef(const std::string& name, const UserFun& f, const Ctx& c) {
  static const Ty& none = *new Ty{TyAny{}};
  const FunTy* ft = c.ctxF.find(name);
  const Ty& domain = ft ? ft->domain : none;
  std::vector<std::pair<std::string, Ty>> bindings;
  // A single parameter takes the whole domain, even a product; otherwise the domain must be a
  // product and is dealt out by position. With the domain Z x R, the parameters x and y get Z and
  // R.
  if (f.params.size() == 1) {
    bindings.emplace_back(f.params[0], domain);
  } else {
    const auto* prod = as<TyProd>(domain);
    if (!prod)
      brainExploded("WR0.");
    const std::size_t n = std::min(f.params.size(), prod->components->size());
    for (std::size_t i = 0; i < n; ++i)
      bindings.emplace_back(f.params[i], (*prod->components)[i]);
  }
  // The walker keeps a reference to the context that addVars returns; that temporary lives until
  // the call is over.
  return wrnExpG(f.body, addVars(bindings, c));
}

Warnings wrnProgram(const Ctx& c) {
  Warnings out;
  for (const auto& [name, f] : c.ctxE.funs.rows()) {
    Warnings ws = wrnFDef(name, f, c);
    out.insert(out.end(), std::make_move_iterator(ws.begin()), std::make_move_iterator(ws.end()));
  }
  return out;
}

std::string showWarningText(const Warning& w) {
  return std::visit(
      [](const auto& x) {
        return showPos(x.pos) + " " + msgSet() + " " + showTy(x.required) + " " + msgSubset() +
               " " + showTy(x.resulting) + ".\n " + msgOutOfSet();
      },
      w.v);
}

std::string showWarning(const Warning& w) {
  return warningPrefix() + showWarningText(w);
}

std::string showWrns(const Warnings& ws) {
  std::string out;
  for (const Warning& w : ws) {
    out += showWarning(w);
    out += '\n';
  }
  return out;
}

} // namespace velmora
