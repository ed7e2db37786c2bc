// Small builders for values and trees used by the language-core tests.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/Core.h"

namespace velmora::testing {

inline Val num(double x) {
  return mkVR(x);
}
inline Val tup(std::initializer_list<Val> cs) {
  return mkVProd(std::vector<Val>(cs));
}
inline Conj setR() {
  return Conj{conj::R{}};
}
inline Conj setAny() {
  return Conj{conj::Any{}};
}
// The set takes part in comparison, so two sequences with equal elements but different sets are
// unequal.
inline Val seqOf(std::initializer_list<Val> es, Conj set = setR()) {
  return mkVSec(std::vector<Val>(es), std::move(set));
}
inline Val seqOfReals(const std::vector<double>& xs, Conj set = setR()) {
  std::vector<Val> es;
  for (double x : xs)
    es.push_back(mkVR(x));
  return mkVSec(std::move(es), std::move(set));
}

// Each call makes its own string for the source name, so positions built alike must be matched by
// text, not by pointer.
inline SourcePos at(int line, int column, const char* source = "P.vl") {
  return SourcePos{makeRc<std::string>(source), line, column};
}
inline Ann ann(int line, int column) {
  return Ann{at(line, column), Ty{TyAny{}}};
}

inline Exp var(std::string name, Ann a) {
  return makeRc<ExpNode>(ExpNode{Var{std::move(name), a}});
}
inline Exp lit(Val v, Ann a) {
  return makeRc<ExpNode>(ExpNode{Lit{std::move(v), a}});
}
inline Exp ap(std::string fn, Exp arg, Ann a) {
  return makeRc<ExpNode>(ExpNode{Ap{std::move(fn), std::move(arg), a}});
}
inline Exp opInf(Exp l, std::string op, Exp r, Ann a) {
  return makeRc<ExpNode>(ExpNode{OpInf{std::move(l), std::move(op), std::move(r), a}});
}

// The real of a value that must be one.
inline double realOf(const Val& v) {
  // std::get throws std::bad_variant_access when v holds another kind, so a wrong result fails the
  // test instead of passing as a number.
  return std::get<VR>(v.v).number;
}
// The reals of a sequence of reals, in order.
inline std::vector<double> realsOf(const Val& v) {
  std::vector<double> out;
  // The raw pointer is enough because v keeps the whole chain alive during the walk. A null first
  // cell gives an empty vector.
  for (const SeqCell* c = std::get<VSec>(v.v).elements.get(); c; c = c->tail.get())
    out.push_back(realOf(c->head));
  return out;
}

} // namespace velmora::testing
