#include <algorithm>

#include "Velmora/TypeCheck.h"

namespace velmora {

namespace {

// The built-in set names that a user set may not take; Z and Fig3D are not among them.
const char* const builtinSetNames[] = {"R", "Fig", "Color"};

// Runs of equal names of two or more entries, in ascending name order (character codes), each
// run keeping its entries in list order.
std::vector<DupGroup> groups(std::vector<NameEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NameEntry& a, const NameEntry& b) { return a.first < b.first; });
  std::vector<DupGroup> out;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i + 1;
    while (j < entries.size() && entries[j].first == entries[i].first)
      ++j;
    if (j - i >= 2)
      out.emplace_back(std::make_move_iterator(entries.begin() + i),
                       std::make_move_iterator(entries.begin() + j));
    i = j;
  }
  return out;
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
  std::vector<NameEntry> entries;
  entries.reserve(sets.size() + std::size(builtinSetNames));
  for (const CDef& d : sets)
    entries.emplace_back(d.name, d.ann.pos);
  for (const char* name : builtinSetNames)
    entries.emplace_back(name, std::nullopt);
  return groups(std::move(entries));
}

std::vector<DupGroup> getFnDup(const std::vector<FDef>& funs, const Table<FunTy>& builtins) {
  std::vector<NameEntry> entries;
  entries.reserve(funs.size() + builtins.size());
  for (const FDef& f : funs)
    entries.emplace_back(f.name, f.ann.pos);
  for (const auto& row : builtins.rows())
    entries.emplace_back(row.first, std::nullopt);
  return groups(std::move(entries));
}

namespace {

// The program check; with release set, each function's body as parsed is released once its
// check is done (release is then the very program p).
CheckM<Ctx> checkProgram(const Ctx& c, const Program& p, Program* release) {
  Errors errors;
  auto setGroups = getCnjDup(p.sets);
  auto funGroups = getFnDup(p.funs, c.ctxPF);
  if (!setGroups.empty() || !funGroups.empty()) {
    for (const DupGroup& g : setGroups)
      errors.push_back(Error{err::CnjDup{g.front().first, positions(g)}});
    for (const DupGroup& g : funGroups)
      errors.push_back(Error{err::FunDup{g.front().first, positions(g)}});
    return {c, std::move(errors)};
  }

  Ctx c1 = updFns(c, p.funs).into(errors);
  for (const CDef& d : p.sets)
    (void)ckCDef(c1, d).into(errors);
  std::vector<Table<UserFun>::Row> funs;
  funs.reserve(p.funs.size());
  for (std::size_t i = 0; i < p.funs.size(); ++i) {
    funs.push_back(initFun(ckFDef(c1, p.funs[i]).into(errors)));
    if (release)
      release->funs[i].ecu.body = ExpG();
  }

  Ctx out = std::move(c1);
  if (!setsAsRead(out.ctxC, p.sets))
    out.ctxC = Table<TConj>(initCnjs(p.sets));
  out.ctxE.funs = Table<UserFun>(std::move(funs));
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
