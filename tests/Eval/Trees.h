// Small builders for annotated trees and environments, so each test states only what it is about.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/Eval.h"
#include "Velmora/TypeCheck.h"

namespace velmora::test {

inline Ty any() {
  return Ty{TyAny{}};
}
inline Ty tyZ() {
  return Ty{TyZ{}};
}

// Positions tell the nodes apart: every builder takes the column its node stands at.
inline SourcePos at(int column) {
  return SourcePos{nullptr, 1, column};
}
inline Ann ann(int column = 1, Ty t = any()) {
  return Ann{at(column), std::move(t)};
}

inline Exp node(ExpNode n) {
  return makeRc<ExpNode>(std::move(n));
}
inline Exp lit(Val v, int column = 1, Ty t = any()) {
  return node(ExpNode{Lit{std::move(v), ann(column, std::move(t))}});
}
inline Exp num(double x, int column = 1, Ty t = any()) {
  return lit(mkVR(x), column, std::move(t));
}
inline Exp var(std::string name, int column = 1, Ty t = any()) {
  return node(ExpNode{Var{std::move(name), ann(column, std::move(t))}});
}
inline Exp inf(Exp l, std::string op, Exp r, int column = 1, Ty t = any()) {
  return node(ExpNode{OpInf{std::move(l), std::move(op), std::move(r), ann(column, std::move(t))}});
}
inline Exp pre(std::string op, Exp e, int column = 1) {
  return node(ExpNode{OpPre{std::move(op), std::move(e), ann(column)}});
}
inline Exp ap(std::string fn, Exp arg, int column = 1, Ty t = any()) {
  return node(ExpNode{Ap{std::move(fn), std::move(arg), ann(column, std::move(t))}});
}
inline Exp tuple(std::vector<Exp> es, int column = 1) {
  return node(ExpNode{EProd{std::move(es), ann(column)}});
}

inline Cond rel(Exp l, std::string op, Exp r) {
  return makeRc<CondNode>(CondNode{Rel{std::move(l), std::move(op), std::move(r), ann()}});
}
inline Cond pred(std::string name, Exp e) {
  return makeRc<CondNode>(CondNode{Pred{std::move(name), std::move(e)}});
}
inline Cond allOf(std::vector<Cond> cs) {
  return makeRc<CondNode>(CondNode{And{std::move(cs)}});
}

inline ExpG otherwise(Exp e) {
  return makeRc<ExpGNode>(ExpGNode{Else{std::move(e), ann()}});
}
inline ExpG when(Exp e, Cond c, ExpG rest) {
  return makeRc<ExpGNode>(ExpGNode{ExpSi{std::move(e), std::move(c), std::move(rest), ann()}});
}

inline Val seq(std::vector<Val> vs) {
  return mkVSec(std::move(vs), Conj{conj::R{}});
}

struct Fun {
  std::string name;
  std::vector<std::string> params;
  ExpG body;
};

// The environment of a loaded program with these user functions and these prompt variables.
inline Env envOf(std::vector<Fun> funs = {}, std::vector<std::pair<std::string, Val>> vars = {}) {
  Env env;
  env.envF = &stdF();
  env.envO = &stdOp();
  std::vector<std::pair<std::string, UserFun>> rows;
  for (Fun& f : funs)
    rows.emplace_back(f.name, UserFun{std::move(f.params), std::move(f.body)});
  env.funs = Table<UserFun>(std::move(rows));
  for (auto it = vars.rbegin(); it != vars.rend(); ++it) // the first of a name wins
    env.envV = env.envV.with(it->first, std::move(it->second));
  return env;
}

// count(n) = 0 if n == 0, otherwise count(n - 1) + 1: n + 1 nested applications for count(n),
// the recursive one written at column 20.
inline Fun countFun() {
  Exp recurse = ap("count", inf(var("n"), "-", num(1)), 20);
  return Fun{"count",
             {"n"},
             when(num(0), rel(var("n"), "==", num(0)), otherwise(inf(recurse, "+", num(1))))};
}

} // namespace velmora::test
