// The evaluator's entry points, which run the compiled form, and the lookups and normalisation
// the compiler resolves once.

#include "Velmora/Eval.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "Velmora/Compile.h"
#include "Velmora/ReservedNames.h"

namespace velmora {

// The table of a run never changes, so the first row of every built-in name is indexed once; any
// other table is searched front to back.
const StdFun* lookupBuiltin(const Env& env, std::string_view name) {
  if (!env.envF)
    return nullptr;
  // The run's table may not be built yet: the index builds it.
  if (env.envF == stdFSlot()) {
    static const std::unordered_map<std::string_view, std::size_t> first = [] {
      std::unordered_map<std::string_view, std::size_t> ix;
      const std::vector<StdFun>& table = stdF();
      for (std::size_t i = 0; i < table.size(); ++i)
        ix.try_emplace(table[i].name, i);
      return ix;
    }();
    auto it = first.find(name);
    return it == first.end() ? nullptr : &(*env.envF)[it->second];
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

EvalM<Val> evalExp(const Exp& e, const Env& env) {
  return compiled::runExp(e, env);
}

std::pair<std::optional<Val>, Errors> runEval(const Exp& e, const Env& env) {
  EvalM<Val> r = evalExp(e, env);
  if (r)
    return {std::move(r).value(), {}};
  return {std::nullopt, r.errors()};
}

EvalM<Val> evalExpG(const ExpG& g, const Env& env) {
  return compiled::runExpG(g, env);
}

EvalM<bool> evalCond(const Cond& c, const Env& env) {
  return compiled::runCond(c, env);
}

EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Env& env) {
  return compiled::runDynCheck(v, ann, env);
}

} // namespace velmora
