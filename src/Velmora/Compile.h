// The compile stage: after folding, every function body of a loaded program becomes an
// executable form specialised by node kind, and so does every expression evaluated on its own
// (a prompt line, a node being folded). Parameters live in frame slots; names a function does not
// bind are found through the frames of its callers and then the prompt's variables, by interned
// symbol; the target of every application and the need for every run-time set check are decided
// once; numbers travel unboxed; success or failure comes back in registers, the one error boxed
// only when it is reported. The evaluator's entry points (Eval.h) all run this form.
#pragma once

#include <memory>

#include "Velmora/Eval.h"

namespace velmora {

class Code;

// The compiled functions of env's function table, each body compiled when it is first applied:
// the load path keeps the result in the environment it hands on, so every load and reload runs
// code compiled from its own folded bodies.
std::shared_ptr<const Code> compileProgram(const Env& env);

namespace compiled {
// The code evaluations against env run: env's own when it fits env's tables, otherwise code
// compiled as the bodies are first applied (the folding of a program, an environment built by
// hand).
const Code& codeFor(const Env& env);

EvalM<Val> runExp(const Exp& e, const Env& env);
EvalM<Val> runExpG(const ExpG& g, const Env& env);
EvalM<bool> runCond(const Cond& c, const Env& env);
EvalM<Val> runDynCheck(const Val& v, const Ann& ann, const Env& env);
} // namespace compiled

} // namespace velmora
