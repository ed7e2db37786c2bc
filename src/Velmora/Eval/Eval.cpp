// The evaluator's entry points, which compile what they are given and run the compiled form, and
// the lookups and normalisation the compiler resolves once.

#include "Velmora/Eval.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "Velmora/Compile.h"
#include "Velmora/Eval/Code.h"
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

namespace {

using namespace compiled;

// The code evaluations against env run: env's own when it fits env's tables, otherwise code
// compiled as the bodies are first applied (the folding of a program, an environment built by
// hand). One environment without code of its own is remembered, with the bodies compiled so far:
// folding evaluates node after node against the same one. Never freed, like the symbols.
const Code& codeFor(const Env& env) {
  if (env.code && env.code->fits(env))
    return *env.code;
  static auto* last = new std::shared_ptr<const Code>();
  if (!*last || !(*last)->fits(env))
    *last = compileProgram(env);
  return **last;
}

EvalM<Val> outcome(bool ok, Val& out, Run& run) {
  if (ok)
    return EvalM<Val>(std::move(out));
  return std::move(run.failure);
}

} // namespace

EvalM<Val> evalExp(const Exp& e, const Env& env) {
  // A literal or a variable whose node checks nothing is evaluated without compiling: folding
  // asks for the value of every leaf of every body.
  if (const Lit* l = std::get_if<Lit>(&e->v)) {
    if (!std::holds_alternative<VEnum>(l->value.v) && !testedAtRunTime(l->ann))
      return l->value;
  } else if (const Var* x = std::get_if<Var>(&e->v)) {
    const Val* v = assocFind(env.envV, x->name);
    if (!v)
      return silentFailure();
    if (!testedAtRunTime(x->ann))
      return *v;
  }
  const Code& code = codeFor(env);
  std::unique_ptr<Code::Last> last = std::move(code.last);
  if (!last || last->source.get() != e.get()) {
    last = std::make_unique<Code::Last>();
    last->source = e;
    last->unit = std::make_unique<Unit>(env, &code);
    last->root = compileExp(*last->unit, e, nullptr);
  }
  Run run{&env.envV, {}, {}};
  Val out;
  const bool ok = last->root->val(*last->root, nullptr, env.envC, run, out);
  code.last = std::move(last);
  return outcome(ok, out, run);
}

std::pair<std::optional<Val>, Errors> runEval(const Exp& e, const Env& env) {
  EvalM<Val> r = evalExp(e, env);
  if (r)
    return {std::move(r).value(), {}};
  return {std::nullopt, r.errors()};
}

EvalM<Val> evalExpG(const ExpG& g, const Env& env) {
  const Code& code = codeFor(env);
  Unit unit(env, &code);
  const GNode* body = compileG(unit, g, nullptr);
  Run run{&env.envV, {}, {}};
  Val out;
  const bool ok = bodyVal(*body, nullptr, env.envC, run, out);
  return outcome(ok, out, run);
}

EvalM<bool> evalCond(const Cond& c, const Env& env) {
  const Code& code = codeFor(env);
  Unit unit(env, &code);
  const CNode* cond = compileCond(unit, c, nullptr);
  Run run{&env.envV, {}, {}};
  const Status t = cond->test(*cond, nullptr, env.envC, run);
  if (t == failed)
    return std::move(run.failure);
  return t == done;
}

EvalM<Val> dynCheck(const Val& v, const Ann& ann, const Env& env) {
  const Code& code = codeFor(env);
  Unit unit(env, &code);
  const Node* n = compileCheck(unit, v, ann);
  Run run{&env.envV, {}, {}};
  if (!checkValue(*n, v, env.envC, run))
    return std::move(run.failure);
  return v;
}

} // namespace velmora
