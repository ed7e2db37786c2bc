// The compile stage: after folding, every function body of a loaded program becomes the
// executable form that the evaluator runs (Eval/Code.h), specialised by node kind, and so does
// every expression evaluated on its own (a prompt line, a node being folded). Parameters become
// frame slots and the names a function does not bind interned symbols; the target of every
// application and the need for every run-time set check are decided here, once.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Velmora/Eval/Code.h"

namespace velmora {

// The compiled functions of env's function table, each body compiled when it is first applied:
// the load path keeps the result in the environment it hands on, so every load and reload runs
// code compiled from its own folded bodies.
std::shared_ptr<const Code> compileProgram(const Env& env);

namespace compiled {
Sym intern(std::string_view name);
const Node* compileExp(Unit& unit, const Exp& e, const std::vector<Sym>* own);
// What every body of the code tells before any is compiled: each function's yieldsIntegers and
// the code's lookedUp. Done once per code, by the first compileBody.
void readProgram(const Code& code);
// A body on its first application; published whole or not at all.
const GNode* compileBody(const CFun& f);
const GNode* compileG(Unit& unit, const ExpG& g, const std::vector<Sym>* own);
const CNode* compileCond(Unit& unit, const Cond& c, const std::vector<Sym>* own);
// A comprehension set's conditions, compiled on the check's first use.
void prepare(const CompCheck& check);
const CFun* userFunction(const Code& code, std::string_view name);
// The row of a function of the code.
inline std::size_t position(const Code& code, const CFun& f) {
  return static_cast<std::size_t>(&f - code.fns.data());
}
// Whether a node of this annotation checks its value at run time (an integer or a comprehension
// set).
bool testedAtRunTime(const Ann& ann);
// The node that checks v against the set of ann at run time.
const Node* compileCheck(Unit& unit, const Val& v, const Ann& ann);
} // namespace compiled

} // namespace velmora
