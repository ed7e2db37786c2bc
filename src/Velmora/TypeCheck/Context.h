// The interpreter context that checking, folding and the prompt pass along, and the evaluation
// environment it holds.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck/Persistent.h"
#include "Velmora/TypeCheck/Table.h"

namespace velmora {

// A function type: domain and codomain.
struct FunTy {
  Ty domain;
  Ty codomain;
};

// A user function as the evaluator runs it.
struct UserFun {
  std::vector<std::string> params;
  ExpG body;
};

class Code; // Compile.h

struct Env {
  int envC = 0;       // nesting depth of the applications in progress
  VarTable<Val> envV; // the prompt's variables
  // The built-in tables never change during a run: the environment only refers to them.
  const std::vector<StdFun>* envF = nullptr; // always stdF(), read through lookupBuiltin
  const std::vector<StdOp>* envO = nullptr;  // always stdOp()
  Table<UserFun> funs;                       // program order
  // The compiled form of funs (Compile.h), once the load path has compiled it; null before.
  std::shared_ptr<const Code> code;
};

struct FileInfo {
  std::string program; // as the load command received it, or the translated "No File"
  std::string path;    // search path put in front of every file name
};

// Copying a context copies only shared links: every table is shared with the context it came
// from.
struct Ctx {
  Rc<FileInfo> ctxFile;
  std::pair<bool, bool> ctxWrn{false, false}; // function warnings (-f), arithmetic warnings (-i)
  Table<TConj> ctxC;                          // defined sets, program order
  ScopedVars<Ty> ctxV;                        // variables in scope
  Table<FunTy> ctxF;                          // user function types, program order
  Table<FunTy> ctxPF;                         // built-in function types
  Env ctxE;
};

inline bool wrn(const Ctx& c) {
  return c.ctxWrn.first;
}
inline bool wrnA(const Ctx& c) {
  return c.ctxWrn.second;
}

// The types of the built-in functions as a table (built once, on first use).
const Table<FunTy>& stdFunTypes();

std::pair<std::string, TConj> initCnj(const CDef& d);
std::vector<std::pair<std::string, TConj>> initCnjs(const std::vector<CDef>& sets);
std::pair<std::string, UserFun> initFun(const FDef& f);
Env initEnv(const std::vector<FDef>& funs);
// The context with the given bindings in front of ctxV, in their own order.
Ctx addVars(const std::vector<std::pair<std::string, Ty>>& vars, const Ctx& c);
// A context with no program: no sets, variables or user functions.
Ctx initCtx(std::string program, std::string path, bool wrnF, bool wrnArith);

} // namespace velmora
