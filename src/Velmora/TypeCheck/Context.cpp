/*
 * Prepares the checker's starting state and the table rows that definitions turn into. initCtx
 * builds a context with no program around an environment from initEnv, which points at the shared
 * built-in tables and holds its own table of user functions. addVars then derives a context with
 * more bindings and leaves the one it was given unchanged.
 */
#include "Velmora/TypeCheck/Context.h"

namespace velmora {

const Table<FunTy>& stdFunTypes() {
  // Never destroyed: the types hold links that must not be released at exit.
  static const Table<FunTy>& table = *[] {
    std::vector<Table<FunTy>::Row> rows;
    for (const StdFunType& row : stdFT())
      rows.emplace_back(row.name, FunTy{row.domain, row.codomain});
    return new Table<FunTy>(std::move(rows));
  }();
  return table;
}

TableExtra<TConj>::TableExtra(const std::vector<std::pair<std::string, TConj>>& rows) {
  elements.reserve(rows.size());
  names.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    names.emplace_back(rows[i].first);
    const auto* e = std::get_if<Enum>(&rows[i].second.v);
    // Sets that are not enumerations get a null entry, so elements[i] and names[i] both stay
    // aligned with row i.
    elements.push_back(e ? makeRc<std::vector<std::string>>(e->elements)
                         : Rc<std::vector<std::string>>());
    // try_emplace keeps the earliest set: an element listed in rows 0 and 2 maps to 0.
    if (e)
      for (const std::string& el : *elements.back())
        firstEnum.try_emplace(el, i);
  }
}

std::pair<std::string, TConj> initCnj(const CDef& d) {
  return {d.name, d.body};
}

std::vector<std::pair<std::string, TConj>> initCnjs(const std::vector<CDef>& sets) {
  std::vector<std::pair<std::string, TConj>> rows;
  rows.reserve(sets.size());
  for (const CDef& d : sets)
    rows.push_back(initCnj(d));
  return rows;
}

std::pair<std::string, UserFun> initFun(const FDef& f) {
  return {f.name, UserFun{f.ecu.params, f.ecu.body}};
}

Env initEnv(const std::vector<FDef>& funs) {
  std::vector<Table<UserFun>::Row> rows;
  rows.reserve(funs.size());
  for (const FDef& f : funs)
    rows.push_back(initFun(f));
  Env env;
  env.envF = stdFSlot();
  env.envO = &stdOp();
  env.funs = Table<UserFun>(std::move(rows));
  return env;
}

Ctx addVars(const std::vector<std::pair<std::string, Ty>>& vars, const Ctx& c) {
  Ctx out = c;
  // Each binding goes in front, so walking backwards leaves the first of vars foremost, and it
  // wins over a later equal name.
  for (auto it = vars.rbegin(); it != vars.rend(); ++it)
    out.ctxV.bound = assocCons(it->first, it->second, std::move(out.ctxV.bound));
  return out;
}

Ctx initCtx(std::string program, std::string path, bool wrnF, bool wrnArith) {
  Ctx c;
  c.ctxFile = makeRc<FileInfo>(FileInfo{std::move(program), std::move(path)});
  c.ctxWrn = {wrnF, wrnArith};
  c.ctxPF = Table<FunTy>(&stdFunTypes);
  // A default Env would leave the built-in table pointers null.
  c.ctxE = initEnv({});
  return c;
}

} // namespace velmora
