// The language's data model (source positions, syntax tree, set expressions, types, values and
// interpreter commands), value arithmetic, the built-in functions and operators, printing, and
// the internal-error report.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Figures.h"
#include "Velmora/Support.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// Source positions
// ---------------------------------------------------------------------------------------------

// The source name is shared: every annotation of a file holds the same string.
struct SourcePos {
  std::shared_ptr<const std::string> source; // null stands for "" (an interactive line)
  int line = 1;
  int column = 1;

  std::string_view sourceName() const { return source ? std::string_view(*source) : ""; }
};
bool operator==(const SourcePos& a, const SourcePos& b);
// Source name by character code (a proper prefix first), then line, then column.
int posCompare(const SourcePos& a, const SourcePos& b);
inline bool operator<(const SourcePos& a, const SourcePos& b) { return posCompare(a, b) < 0; }

// ---------------------------------------------------------------------------------------------
// Set expressions
// ---------------------------------------------------------------------------------------------

struct Conj;
namespace conj {
struct Z {};
struct R {};
struct Fig {};
struct Fig3D {};
struct Color {};
struct CNom {
  std::string name;
  SourcePos pos;
};
struct Prod {
  Rc<std::vector<Conj>> factors;
};
struct Sec {
  Rc<Conj> element;
};
struct Any {};
} // namespace conj

struct Conj {
  std::variant<conj::Z, conj::R, conj::Fig, conj::Fig3D, conj::Color, conj::CNom, conj::Prod,
               conj::Sec, conj::Any>
      v;
};
bool operator==(const Conj& a, const Conj& b);
int conjCompare(const Conj& a, const Conj& b);

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

struct Val;
struct SeqCell;
struct ProdNode;
// A sequence is a persistent list: ":" and "rest" are constant time and share the tail.
// A null Seq is the empty list.
using Seq = Rc<SeqCell>;

struct VR {
  double number;
};
struct VEnum {
  std::shared_ptr<const std::string> name;
};
struct VFig {
  Fig figure;
};
struct VFig3D {
  Fig3D figure;
};
struct VColor {
  Color colour;
};
struct VSec {
  Seq elements;
  Rc<Conj> set;
};
struct VProd {
  Rc<ProdNode> components;
};

struct Val {
  std::variant<VR, VEnum, VFig, VFig3D, VColor, VSec, VProd> v;
};

struct SeqCell {
  Val head;
  Seq tail;
};
struct ProdNode {
  std::vector<Val> components;
};

bool operator==(const Val& a, const Val& b);
// Variants by declaration order, then fields; a NaN orders "greater" on either side; figures
// compare structurally.
int valCompare(const Val& a, const Val& b);

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

struct Ty;
struct CondNode;
using Cond = Rc<CondNode>;

struct TyZ {};
struct TyR {};
struct TyFig {};
struct TyFig3D {};
struct TyColor {};
struct TyEnum {
  std::string name;
  Rc<std::vector<std::string>> elements;
};
struct TyProd {
  Rc<std::vector<Ty>> components;
};
struct TySec {
  Rc<Ty> element;
};
struct TyComp {
  std::string name;
  Rc<Ty> base;
  Rc<std::vector<std::pair<std::string, Cond>>> conditions;
};
struct TyAny {};
struct TyAnyEnum {};
struct TyAnyProd {};

struct Ty {
  std::variant<TyZ, TyR, TyFig, TyFig3D, TyColor, TyEnum, TyProd, TySec, TyComp, TyAny, TyAnyEnum,
               TyAnyProd>
      v;
};
bool operator==(const Ty& a, const Ty& b);

// ---------------------------------------------------------------------------------------------
// Syntax tree
// ---------------------------------------------------------------------------------------------

struct Ann {
  SourcePos pos;
  Ty typ;
};
bool operator==(const Ann& a, const Ann& b);

struct ExpNode;
struct ExpGNode;
using Exp = Rc<ExpNode>;
using ExpG = Rc<ExpGNode>;

struct Lit {
  Val value;
  Ann ann;
};
struct Var {
  std::string name;
  Ann ann;
};
struct OpInf {
  Exp left;
  std::string op;
  Exp right;
  Ann ann;
};
struct OpPre {
  std::string op;
  Exp operand;
  Ann ann;
};
struct Ap {
  std::string fn;
  Exp arg;
  Ann ann;
};
struct EProd {
  std::vector<Exp> components;
  Ann ann;
};

struct ExpNode {
  std::variant<Lit, Var, OpInf, OpPre, Ap, EProd> v;
  // Every variant's annotation is its last field.
  const Ann& ann() const;
};
bool operator==(const ExpNode& a, const ExpNode& b);
bool operator==(const Exp& a, const Exp& b); // structural, not identity

struct Rel {
  Exp left;
  std::string rel;
  Exp right;
  Ann ann;
};
struct Pred {
  std::string name;
  Exp arg;
};
struct And {
  std::vector<Cond> members;
};
struct CondNode {
  std::variant<Rel, Pred, And> v;
};
bool operator==(const CondNode& a, const CondNode& b);
bool operator==(const Cond& a, const Cond& b); // structural, not identity

struct ExpSi {
  Exp value;
  Cond guard;
  ExpG rest;
  Ann ann;
};
struct Else {
  Exp value;
  Ann ann;
};
struct ExpGNode {
  std::variant<ExpSi, Else> v;
};

struct Enum {
  std::vector<std::string> elements;
};
struct Comp {
  std::string var;
  Conj base;
  Cond cond;
};
struct TConj {
  std::variant<Enum, Comp> v;
};

struct CDef {
  std::string name;
  TConj body;
  Ann ann;
};
struct Sig {
  Conj domain;
  Conj codomain;
};
struct Ecu {
  std::vector<std::string> params;
  ExpG body;
};
struct FDef {
  std::string name;
  Sig sig;
  Ecu ecu;
  Ann ann;
};
struct Program {
  std::vector<CDef> sets;
  std::vector<FDef> funs;
};

// Substitution of a value for a variable (only Var nodes; function names are never replaced).
Exp replExp(const std::string& var, const Val& v, const Exp& e);
Cond replCnd(const std::string& var, const Val& v, const Cond& c);

// ---------------------------------------------------------------------------------------------
// Interpreter commands
// ---------------------------------------------------------------------------------------------

namespace interp {
struct None {};
struct Load {
  std::string program;
};
struct Reload {};
struct Eval {
  Exp exp;
};
struct Assign {
  std::string var;
  Exp exp;
};
struct Salir {};
struct InfoFun {
  std::string name;
};
struct InfoVar {
  std::string name;
};
struct InfoConj {
  std::string name;
};
struct InfoFuns {};
struct InfoVars {};
struct InfoConjs {};
struct InfoGraph {
  std::string name;
};
struct Help {};
} // namespace interp

struct Interp {
  std::variant<interp::None, interp::Load, interp::Reload, interp::Eval, interp::Assign,
               interp::Salir, interp::InfoFun, interp::InfoVar, interp::InfoConj, interp::InfoFuns,
               interp::InfoVars, interp::InfoConjs, interp::InfoGraph, interp::Help>
      v;
};

// ---------------------------------------------------------------------------------------------
// Convenience constructors (fields in model order)
// ---------------------------------------------------------------------------------------------

inline Val mkVR(double x) { return Val{VR{x}}; }
Val mkVEnum(std::string name);
inline Val mkVFig(Fig f) { return Val{VFig{std::move(f)}}; }
inline Val mkVFig3D(Fig3D f) { return Val{VFig3D{std::move(f)}}; }
inline Val mkVColor(Color c) { return Val{VColor{c}}; }
Val mkVSec(std::vector<Val> elements, Conj set);
Val mkVProd(std::vector<Val> components);

// ==== Value arithmetic, built-ins and the internal-error report (arithmetic section) ====

// ==== Printing (printing section) ====

} // namespace velmora
