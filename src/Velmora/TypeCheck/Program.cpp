#include <algorithm>
#include <functional>
#include <string_view>

#include "Velmora/BuiltinSets.h"
#include "Velmora/TypeCheck.h"

namespace velmora {

namespace {

// The built-in set names that a user set may not take; Z and Fig3D are not among them.
constexpr std::string_view builtinSetNames[] = {builtinSetName(BuiltinSet::R),
                                                builtinSetName(BuiltinSet::Fig),
                                                builtinSetName(BuiltinSet::Color)};

// Runs of equal names of two or more entries, in ascending name order (character codes), each
// run keeping its entries in list order. The entries are sorted as names and list positions, and
// only the entries of a run are built: in most programs there is none.
template <class Entry>
std::vector<DupGroup> groups(const std::vector<std::string_view>& names, Entry entry) {
  {
    // Most programs repeat no name, and names of distinct hashes are distinct: sorting the
    // hashes tells so at a fraction of the cost of sorting the names.
    std::vector<std::size_t> hashes;
    hashes.reserve(names.size());
    for (std::string_view n : names)
      hashes.push_back(std::hash<std::string_view>{}(n));
    std::sort(hashes.begin(), hashes.end());
    if (std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end())
      return {};
  }
  std::vector<std::pair<std::string_view, std::size_t>> order;
  order.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    order.emplace_back(names[i], i);
  std::sort(order.begin(), order.end()); // the position breaks ties: a stable sort by name
  std::vector<DupGroup> out;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && order[j].first == order[i].first)
      ++j;
    if (j - i >= 2) {
      DupGroup g;
      g.reserve(j - i);
      for (std::size_t k = i; k < j; ++k)
        g.push_back(entry(order[k].second));
      out.push_back(std::move(g));
    }
    i = j;
  }
  return out;
}

// Whether getFnDup finds a group: a name repeated among the user functions, among the built-ins,
// or between the two. The user functions' table is the one built from them.
bool namesRepeat(const Table<FunTy>& user, const Table<FunTy>& builtins) {
  if (!user.namesDistinct() || !builtins.namesDistinct())
    return true;
  for (const auto& row : builtins.rows())
    if (user.find(row.first))
      return true;
  return false;
}

std::vector<std::optional<SourcePos>> positions(const DupGroup& g) {
  std::vector<std::optional<SourcePos>> out;
  out.reserve(g.size());
  for (const NameEntry& e : g)
    out.push_back(e.second);
  return out;
}

// True when the table holds exactly the set definitions as read, as the load context's does:
// the same names and bodies in the same order. Bodies are compared as copies of the definitions
// are: a comprehension's condition by identity, since a copy shares it.
bool setsAsRead(const Table<TConj>& table, const std::vector<CDef>& sets) {
  const auto& rows = table.rows();
  if (rows.size() != sets.size())
    return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].first != sets[i].name || rows[i].second.v.index() != sets[i].body.v.index())
      return false;
    if (const auto* e = std::get_if<Enum>(&rows[i].second.v)) {
      if (e->elements != std::get<Enum>(sets[i].body.v).elements)
        return false;
    } else {
      const Comp& a = std::get<Comp>(rows[i].second.v);
      const Comp& b = std::get<Comp>(sets[i].body.v);
      if (a.var != b.var || a.cond.get() != b.cond.get() || !(a.base == b.base))
        return false;
    }
  }
  return true;
}

} // namespace

std::vector<DupGroup> getCnjDup(const std::vector<CDef>& sets) {
  std::vector<std::string_view> names;
  names.reserve(sets.size() + std::size(builtinSetNames));
  for (const CDef& d : sets)
    names.emplace_back(d.name);
  for (std::string_view name : builtinSetNames)
    names.emplace_back(name);
  return groups(names, [&](std::size_t i) -> NameEntry {
    if (i < sets.size())
      return {sets[i].name, sets[i].ann.pos};
    return {std::string(builtinSetNames[i - sets.size()]), std::nullopt};
  });
}

std::vector<DupGroup> getFnDup(const std::vector<FDef>& funs, const Table<FunTy>& builtins) {
  const auto& rows = builtins.rows();
  std::vector<std::string_view> names;
  names.reserve(funs.size() + rows.size());
  for (const FDef& f : funs)
    names.emplace_back(f.name);
  for (const auto& row : rows)
    names.emplace_back(row.first);
  return groups(names, [&](std::size_t i) -> NameEntry {
    if (i < funs.size())
      return {funs[i].name, funs[i].ann.pos};
    return {rows[i - funs.size()].first, std::nullopt};
  });
}

namespace {

// The program check; with release set, each function's body as parsed is turned into its body
// as checked, and its parameters move into its row (release is then the very program p).
CheckM<Ctx> checkProgram(const Ctx& c, const Program& p, Program* release) {
  Errors errors;
  // The function types are found first (reading nothing that a repeated name would change): the
  // index of their table tells at once whether a name repeats, which most programs never do,
  // and only then are the names grouped for the errors.
  CheckM<Ctx> typed = updFns(c, p.funs);
  auto setGroups = getCnjDup(p.sets);
  if (!setGroups.empty() || namesRepeat(typed.value.ctxF, c.ctxPF)) {
    auto funGroups = getFnDup(p.funs, c.ctxPF);
    for (const DupGroup& g : setGroups)
      errors.push_back(Error{err::CnjDup{g.front().first, positions(g)}});
    for (const DupGroup& g : funGroups)
      errors.push_back(Error{err::FunDup{g.front().first, positions(g)}});
    return {c, std::move(errors)};
  }

  Ctx c1 = std::move(typed).into(errors);
  for (const CDef& d : p.sets)
    (void)ckCDef(c1, d).into(errors);
  std::vector<Table<UserFun>::Row> funs;
  funs.reserve(p.funs.size());
  for (std::size_t i = 0; i < p.funs.size(); ++i)
    funs.push_back(release ? ckFun(c1, std::move(release->funs[i]), errors)
                           : ckFun(c1, p.funs[i], errors));

  Ctx out = std::move(c1);
  if (!setsAsRead(out.ctxC, p.sets))
    out.ctxC = Table<TConj>(initCnjs(p.sets));
  out.ctxE.funs = Table<UserFun>(std::move(funs), out.ctxF); // the same names in the same order
  return {std::move(out), std::move(errors)};
}

} // namespace

CheckM<Ctx> ckProgram(const Ctx& c, const Program& p) {
  return checkProgram(c, p, nullptr);
}

std::pair<Ctx, Errors> runCheck(Program&& p, const Ctx& c) {
  if (!setsAsRead(c.ctxC, p.sets))
    return runCheck(static_cast<const Program&>(p), c);
  // One pass is all (see below), so no body as parsed is read again once it is checked.
  CheckM<Ctx> pass = checkProgram(c, p, &p);
  return {std::move(pass.value), std::move(pass.errors)};
}

std::pair<Ctx, Errors> runCheck(const Program& p, const Ctx& c) {
  Errors previous{Error{err::NoError{}}};
  CheckM<Ctx> pass = ckProgram(c, p);
  // A second pass reads what the first one read: the sets it puts back, the variables, the
  // built-in types, and the function types that it recomputes before any check reads them. So
  // when the context already holds the sets as read (the load context does), or the first pass
  // stopped at duplicate names and handed back the context unchanged, the second pass would
  // repeat the first one's result, and the first one's is returned.
  const bool stoppedAtDuplicates =
      !pass.errors.empty() && (std::holds_alternative<err::CnjDup>(pass.errors.front().v) ||
                               std::holds_alternative<err::FunDup>(pass.errors.front().v));
  if (stoppedAtDuplicates || setsAsRead(c.ctxC, p.sets))
    return {std::move(pass.value), std::move(pass.errors)};
  for (int passes = 1; passes < maxCheckPasses && !(pass.errors == previous); ++passes) {
    previous = std::move(pass.errors);
    pass = ckProgram(pass.value, p);
  }
  return {std::move(pass.value), std::move(pass.errors)};
}

} // namespace velmora
