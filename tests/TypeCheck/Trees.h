// Hand-built syntax trees for the checker tests: every node at a position of program "Geo"
// unless told otherwise, every annotation's type TyAny as the parser leaves it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck.h"

namespace velmora::test {

// Each call allocates its own source string. Tests that compare a reported position with a fresh
// at(6, 1) therefore depend on equality by text, not by pointer.
inline SourcePos at(int line, int column, const std::string& source = "Geo") {
  SourcePos p;
  if (!source.empty())
    p.source = makeRc<std::string>(source);
  p.line = line;
  p.column = column;
  return p;
}
inline SourcePos prompt(int column) {
  return at(1, column, "");
}
inline Ann ann(SourcePos p) {
  return Ann{std::move(p), Ty{TyAny{}}};
}

// Types.
inline Ty tZ() {
  return Ty{TyZ{}};
}
inline Ty tR() {
  return Ty{TyR{}};
}
inline Ty tFig() {
  return Ty{TyFig{}};
}
inline Ty tColor() {
  return Ty{TyColor{}};
}
inline Ty tAny() {
  return Ty{TyAny{}};
}
inline Ty tAnyEnum() {
  return Ty{TyAnyEnum{}};
}
inline Ty tAnyProd() {
  return Ty{TyAnyProd{}};
}
// This and the other nested type builders allocate new storage on every call, so two equal types
// share nothing and compare equal only by content.
inline Ty tSec(Ty t) {
  return Ty{TySec{makeRc<Ty>(std::move(t))}};
}
inline Ty tProd(std::vector<Ty> ts) {
  return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(ts))}};
}
inline Ty tEnum(std::string name, std::vector<std::string> els) {
  return Ty{TyEnum{std::move(name), makeRc<std::vector<std::string>>(std::move(els))}};
}
inline Ty tComp(std::string name, Ty base, std::vector<std::pair<std::string, Cond>> conds) {
  CondList list;
  // consCond puts a condition at the front, so going backwards keeps the order the caller wrote:
  // for {y, small}, {x, positive} it adds x first and then y before it.
  for (auto it = conds.rbegin(); it != conds.rend(); ++it)
    list = consCond(it->first, it->second, list);
  return Ty{TyComp{std::move(name), makeRc<Ty>(std::move(base)), list}};
}

// Expressions.
inline Exp mk(ExpNode n) {
  return makeRc<ExpNode>(std::move(n));
}
inline Exp lit(Val v, SourcePos p = at(1, 1)) {
  return mk(ExpNode{Lit{std::move(v), ann(p)}});
}
inline Exp num(double d, SourcePos p = at(1, 1)) {
  return lit(mkVR(d), std::move(p));
}
inline Exp elem(const std::string& name, SourcePos p = at(1, 1)) {
  return lit(mkVEnum(name), std::move(p));
}
// Its element set is Any, so its type is a sequence of Any, which fits a sequence of whatever
// element type is expected.
inline Exp emptySeq(SourcePos p = at(1, 1)) {
  return lit(mkVSec({}, Conj{conj::Any{}}), p);
}
inline Exp var(const std::string& name, SourcePos p = at(1, 1)) {
  return mk(ExpNode{Var{name, ann(std::move(p))}});
}
// The operator is stored as the text given, so a misspelled one shows up only when the tree is
// checked.
inline Exp op(Exp l, const std::string& o, Exp r, SourcePos p = at(1, 1)) {
  return mk(ExpNode{OpInf{std::move(l), o, std::move(r), ann(std::move(p))}});
}
inline Exp neg(Exp e, SourcePos p = at(1, 1)) {
  return mk(ExpNode{OpPre{"-", std::move(e), ann(std::move(p))}});
}
// The node holds a single argument. One value is passed bare, as in ap("inc", var("y")); several,
// or none, are wrapped in tup.
inline Exp ap(const std::string& fn, Exp arg, SourcePos p = at(1, 1)) {
  return mk(ExpNode{Ap{fn, std::move(arg), ann(std::move(p))}});
}
inline Exp tup(std::vector<Exp> es, SourcePos p = at(1, 1)) {
  return mk(ExpNode{EProd{std::move(es), ann(std::move(p))}});
}

// Conditions and guarded bodies.
inline Cond rel(Exp l, const std::string& r, Exp rt, SourcePos p = at(1, 1)) {
  return makeRc<CondNode>(CondNode{Rel{std::move(l), r, std::move(rt), ann(std::move(p))}});
}
// The predicate is fixed to isEmpty, and the node has no annotation, so the only position is that
// of the expression inside.
inline Cond pred(Exp e) {
  return makeRc<CondNode>(CondNode{Pred{"isEmpty", std::move(e)}});
}
inline Cond conjunction(std::vector<Cond> cs) {
  return makeRc<CondNode>(CondNode{And{std::move(cs)}});
}
// Ends a chain of guards. A body without guards is just this node, which is why tests reach the
// value through std::get<Else>.
inline ExpG orElse(Exp e, SourcePos p = at(1, 1)) {
  return makeRc<ExpGNode>(ExpGNode{Else{std::move(e), ann(std::move(p))}});
}
// The value comes before its condition, and rest holds the remaining cases, so a chain is built
// from the inside out and closes with orElse: when(a, c, orElse(b)) is a if c, otherwise b.
inline ExpG when(Exp e, Cond c, ExpG rest, SourcePos p = at(1, 1)) {
  return makeRc<ExpGNode>(
      ExpGNode{ExpSi{std::move(e), std::move(c), std::move(rest), ann(std::move(p))}});
}

// Set expressions and definitions.
inline Conj cZ() {
  return Conj{conj::Z{}};
}
inline Conj cR() {
  return Conj{conj::R{}};
}
inline Conj cFig() {
  return Conj{conj::Fig{}};
}
inline Conj cColor() {
  return Conj{conj::Color{}};
}
inline Conj cAny() {
  return Conj{conj::Any{}};
}
// The reference has a position of its own because an undefined set is reported where it is named,
// not where the enclosing definition starts.
inline Conj cNom(const std::string& name, SourcePos p = at(1, 1)) {
  return Conj{conj::CNom{name, std::move(p)}};
}
inline Conj cProd(std::vector<Conj> fs) {
  return Conj{conj::Prod{makeRc<std::vector<Conj>>(std::move(fs))}};
}
inline Conj cSec(Conj c) {
  return Conj{conj::Sec{makeRc<Conj>(std::move(c))}};
}

// Repeated elements are kept as given, since the tests for duplicate elements need them to reach
// the checker.
inline CDef enumSet(const std::string& name, std::vector<std::string> els, SourcePos p = at(1, 1)) {
  return CDef{name, TConj{Enum{std::move(els)}}, ann(std::move(p))};
}
// v is the variable that c has to use, through var(v), to speak of an element of base.
inline CDef compSet(const std::string& name, const std::string& v, Conj base, Cond c,
                    SourcePos p = at(1, 1)) {
  return CDef{name, TConj{Comp{v, std::move(base), std::move(c)}}, ann(std::move(p))};
}
// The number of parameters is not compared with the domain here; a test has to keep the two in
// step itself.
inline FDef fun(const std::string& name, Conj dom, Conj cod, std::vector<std::string> params,
                ExpG body, SourcePos p = at(1, 1)) {
  return FDef{name, Sig{std::move(dom), std::move(cod)}, Ecu{std::move(params), std::move(body)},
              ann(std::move(p))};
}
// Takes a plain expression and wraps it in orElse, so unguarded functions need not build the chain
// themselves.
inline FDef fun(const std::string& name, Conj dom, Conj cod, std::vector<std::string> params,
                Exp body, SourcePos p = at(1, 1)) {
  return fun(name, std::move(dom), std::move(cod), std::move(params), orElse(std::move(body)),
             std::move(p));
}

// A prompt context holding the given sets, variables and user function types.
inline Ctx context(std::vector<CDef> sets = {}, std::vector<std::pair<std::string, Ty>> vars = {},
                   std::vector<FDef> funs = {}) {
  // The sets go in before updFns runs, because the signatures in funs may name them. Only the
  // context is kept from its result, so errors in those signatures are not reported here.
  Ctx c = initCtx("Geo", "", true, true);
  c.ctxC = Table<TConj>(initCnjs(sets));
  c = addVars(vars, c);
  return updFns(c, funs).value;
}

inline std::string texts(const Errors& es) {
  return showErrors(es);
}

} // namespace velmora::test
