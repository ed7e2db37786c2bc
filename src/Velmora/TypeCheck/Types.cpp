#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "Velmora/TypeCheck.h"

namespace velmora {

namespace {

// The comprehension sets whose base is being typed, as rows of ctxC: a row met again closes a
// cycle. A set, not a list to scan: the first walk down a chain of sets, each drawn from the
// next, holds the whole chain.
struct InProgress {
  std::unordered_set<std::size_t> rows;
  // Cycles closed and undefined names met so far: a type found while this stayed the same
  // depends on nothing but its set's row.
  std::size_t unclean = 0;
};

// The types of the comprehension sets of the one table of sets that was typed last. A chain of
// comprehension sets, each the base of the next, would otherwise be typed again for every set
// and every use of it, in time cubic in its length. Only a type reached without a cycle or an
// undefined name is kept: those depend on where the walk began, and report errors each time.
struct CompTypes {
  std::uint64_t serial = 0;
  std::vector<std::optional<Ty>> types; // by row
};

std::optional<Ty>& cachedCompType(const Table<TConj>& sets, std::size_t row) {
  static thread_local CompTypes cache;
  if (cache.serial != sets.serial()) {
    // The serial last: a cache that could not grow must not pass for one of this table.
    cache.types.assign(sets.size(), std::nullopt);
    cache.serial = sets.serial();
  }
  return cache.types[row];
}

Ty setType(const Ctx& c, bool report, const Conj& set, Errors& errors, InProgress& open) {
  return std::visit(
      [&](const auto& s) -> Ty {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, conj::Z>) {
          return Ty{TyZ{}};
        } else if constexpr (std::is_same_v<T, conj::R>) {
          return Ty{TyR{}};
        } else if constexpr (std::is_same_v<T, conj::Fig>) {
          return Ty{TyFig{}};
        } else if constexpr (std::is_same_v<T, conj::Fig3D>) {
          return Ty{TyFig3D{}};
        } else if constexpr (std::is_same_v<T, conj::Color>) {
          return Ty{TyColor{}};
        } else if constexpr (std::is_same_v<T, conj::Any>) {
          return Ty{TyAny{}};
        } else if constexpr (std::is_same_v<T, conj::Prod>) {
          std::vector<Ty> parts;
          if (s.factors) {
            parts.reserve(s.factors->size());
            for (const Conj& f : *s.factors)
              parts.push_back(setType(c, report, f, errors, open));
          }
          return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(parts))}};
        } else if constexpr (std::is_same_v<T, conj::Sec>) {
          return Ty{TySec{makeRc<Ty>(setType(c, report, *s.element, errors, open))}};
        } else if constexpr (std::is_same_v<T, conj::CNom>) {
          const std::size_t row = c.ctxC.position(s.name);
          const TConj* body = row < c.ctxC.size() ? &c.ctxC.rows()[row].second : nullptr;
          if (!body || open.rows.contains(row)) {
            ++open.unclean;
            if (report)
              errors.push_back(Error{err::ConjNoDef{s.pos, s.name}});
            return Ty{TyAny{}};
          }
          if (std::holds_alternative<Enum>(body->v))
            return Ty{TyEnum{c.ctxC.extra().names[row], c.ctxC.extra().elements[row]}};
          if (const std::optional<Ty>& known = cachedCompType(c.ctxC, row))
            return *known;
          const Comp& comp = std::get<Comp>(body->v);
          const std::size_t uncleanBefore = open.unclean;
          open.rows.insert(row);
          Ty base = setType(c, report, comp.base, errors, open);
          open.rows.erase(row);
          Ty out;
          if (const auto* inner = std::get_if<TyComp>(&base.v))
            out = Ty{TyComp{c.ctxC.extra().names[row], inner->base,
                            consCond(comp.var, comp.cond, inner->conditions)}};
          else
            out = Ty{TyComp{c.ctxC.extra().names[row], makeRc<Ty>(std::move(base)),
                            consCond(comp.var, comp.cond, nullptr)}};
          // The set's own name is the one the type carries: a row of a repeated name is only
          // ever reached through its first occurrence, so the row fixes the name too.
          if (open.unclean == uncleanBefore)
            cachedCompType(c.ctxC, row) = out;
          return out;
        } else {
          static_assert(sizeof(T) == 0, "every set expression has a type");
        }
      },
      set.v);
}

template <class T> const T* as(const Ty& t) {
  return std::get_if<T>(&t.v);
}

} // namespace

Ty detail::cnjToTyWalk(const Ctx& c, bool report, const Conj& set, Errors& errors) {
  InProgress open;
  return setType(c, report, set, errors, open);
}

CheckM<Ty> cnjToTy(const Ctx& c, bool report, const Conj& set) {
  Errors errors;
  Ty t = cnjToTyInto(c, report, set, errors);
  return {std::move(t), std::move(errors)};
}

CheckM<Ctx> updFns(const Ctx& c, const std::vector<FDef>& funs) {
  Errors errors; // none: the types are found without reporting
  std::vector<Table<FunTy>::Row> rows;
  rows.reserve(funs.size());
  for (const FDef& f : funs) {
    Ty dom = cnjToTyInto(c, false, f.sig.domain, errors);
    rows.emplace_back(f.name, FunTy{std::move(dom), cnjToTyInto(c, false, f.sig.codomain, errors)});
  }
  Ctx out = c;
  out.ctxF = Table<FunTy>(std::move(rows));
  return {std::move(out), std::move(errors)};
}

std::optional<Ty> lookupEnum(std::string_view element, const Table<TConj>& sets) {
  const auto& index = sets.extra();
  auto it = index.firstEnum.find(element);
  if (it == index.firstEnum.end())
    return std::nullopt;
  return Ty{TyEnum{index.names[it->second], index.elements[it->second]}};
}

CheckM<Ty> tyVal(const Ctx& c, const Val& v, const Ann& ann) {
  Errors errors;
  Ty t = std::visit(
      [&](const auto& x) -> Ty {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, VR>) {
          return isInteger(x.number) ? Ty{TyZ{}} : Ty{TyR{}};
        } else if constexpr (std::is_same_v<T, VEnum>) {
          static const std::string none;
          const std::string& name = x.name ? *x.name : none;
          if (auto t = lookupEnum(name, c.ctxC))
            return std::move(*t);
          errors.push_back(Error{err::EnumNoConj{ann.pos, name}});
          return Ty{TyAny{}};
        } else if constexpr (std::is_same_v<T, VFig>) {
          return Ty{TyFig{}};
        } else if constexpr (std::is_same_v<T, VFig3D>) {
          return Ty{TyFig3D{}};
        } else if constexpr (std::is_same_v<T, VColor>) {
          return Ty{TyColor{}};
        } else if constexpr (std::is_same_v<T, VSec>) {
          Conj any{conj::Any{}};
          const Conj& set = x.set ? *x.set : any;
          return Ty{TySec{makeRc<Ty>(cnjToTy(c, true, set).into(errors))}};
        } else if constexpr (std::is_same_v<T, VProd>) {
          std::vector<Ty> parts;
          parts.reserve(x.components.size());
          for (const Val& part : x.components)
            parts.push_back(tyVal(c, part, ann).into(errors));
          return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(parts))}};
        } else {
          static_assert(sizeof(T) == 0, "every value has a type");
        }
      },
      v.v);
  return {std::move(t), std::move(errors)};
}

namespace {

// The last rule: a comprehension set takes what fits its base, anything else only itself.
std::optional<Ty> fitsGeneral(const Ty& found, const Ty& expected) {
  if (const auto* e = as<TyComp>(expected)) {
    if (fits(found, *e->base))
      return expected;
    return std::nullopt;
  }
  if (found == expected)
    return expected;
  return std::nullopt;
}

} // namespace

std::optional<Ty> fits(const Ty& found, const Ty& expected) {
  if (as<TyZ>(found) && as<TyR>(expected))
    return Ty{TyR{}};
  if (as<TyR>(found) && as<TyZ>(expected))
    return Ty{TyR{}};
  if (as<TyAny>(found))
    return expected;
  if (as<TyAny>(expected))
    return found;
  if (as<TyEnum>(found)) {
    if (as<TyAnyEnum>(expected))
      return found;
    return fitsGeneral(found, expected);
  }
  if (const auto* f = as<TyProd>(found)) {
    if (as<TyAnyProd>(expected))
      return found;
    if (const auto* e = as<TyProd>(expected)) {
      const std::size_t n = std::min(f->components->size(), e->components->size());
      std::vector<Ty> parts;
      parts.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        auto part = fits((*f->components)[i], (*e->components)[i]);
        if (!part)
          return std::nullopt;
        parts.push_back(std::move(*part));
      }
      return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(parts))}};
    }
    return fitsGeneral(found, expected);
  }
  if (const auto* f = as<TySec>(found)) {
    if (const auto* e = as<TySec>(expected)) {
      if (auto el = fits(*f->element, *e->element))
        return Ty{TySec{makeRc<Ty>(std::move(*el))}};
      return std::nullopt;
    }
    return fitsGeneral(found, expected);
  }
  if (const auto* f = as<TyComp>(found)) {
    if (const auto* e = as<TyComp>(expected)) {
      if (found == expected || fits(*f->base, *e->base))
        return expected;
      return std::nullopt;
    }
    if (fits(*f->base, expected))
      return expected;
    return std::nullopt;
  }
  if (as<TyAnyEnum>(found) && as<TyEnum>(expected))
    return expected;
  if (as<TyAnyProd>(found) && as<TyProd>(expected))
    return expected;
  return fitsGeneral(found, expected);
}

std::optional<Ty> anyFits(const Ty& found, const std::vector<Ty>& expectedTypes) {
  for (const Ty& t : expectedTypes)
    if (auto r = fits(found, t))
      return r;
  return std::nullopt;
}

CheckM<Ty> expected(const Ann& ann, const std::vector<Ty>& expectedTypes, const Ty& found) {
  if (auto r = anyFits(found, expectedTypes))
    return {std::move(*r), {}};
  Errors errors;
  errors.push_back(Error{err::Expected{ann.pos, expectedTypes, found}});
  return {Ty{TyAny{}}, std::move(errors)};
}

} // namespace velmora
