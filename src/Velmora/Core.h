// The language's data model (source positions, syntax tree, set expressions, types, values and
// interpreter commands), value arithmetic, the built-in functions and operators, printing, and
// the internal-error report.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Figures.h"
#include "Velmora/Operators.h"
#include "Velmora/Support.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// Source positions
// ---------------------------------------------------------------------------------------------

// The source name is shared: every annotation of a file holds the same string.
struct SourcePos {
  Rc<std::string> source; // null stands for "" (an interactive line)
  int line = 1;
  int column = 1;

  std::string_view sourceName() const { return source ? std::string_view(*source) : ""; }
};
bool operator==(const SourcePos& a, const SourcePos& b);
// Source name by character code (a proper prefix first), then line, then column.
int posCompare(const SourcePos& a, const SourcePos& b);
inline bool operator<(const SourcePos& a, const SourcePos& b) {
  return posCompare(a, b) < 0;
}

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
// A sequence is a persistent list: ":" and "rest" are constant time and share the tail.
// A null Seq is the empty list.
using Seq = Rc<SeqCell>;

struct VR {
  double number;
};
struct VEnum {
  Rc<std::string> name;
};
struct VFig {
  Fig figure;
};
struct VFig3D {
  Fig3D figure;
};
// A colour is boxed, so that no kind of value takes more room than a sequence's two links.
struct VColor {
  VColor(const Color& c) : box(makeRc<Color>(c)) {}
  const Color& colour() const { return *box; }
  Rc<Color> box;
};
struct VSec {
  Seq elements;
  Rc<Conj> set;
};
// The components live in the tuple's own node: building a tuple is one allocation from the
// pools, and reading a component one pointer away.
struct VProd {
  RcArray<Val> components;
};

// Most values a run computes are numbers, which own nothing: a value copies, moves and drops a
// number without dispatching on its kind, and leaves every other kind to the variant.
struct Val {
  using Variant = std::variant<VR, VEnum, VFig, VFig3D, VColor, VSec, VProd>;
  union {
    Variant v;
  };

  Val() noexcept : v() {}
  template <class A>
  requires(!std::is_same_v<std::remove_cvref_t<A>, Val> &&
           std::is_constructible_v<Variant, A>) explicit Val(A&& alternative)
      : v(std::forward<A>(alternative)) {}
  Val(const Val& o) noexcept {
    if (const VR* r = std::get_if<VR>(&o.v))
      ::new (&v) Variant(std::in_place_index<0>, *r);
    else
      ::new (&v) Variant(o.v);
  }
  Val(Val&& o) noexcept {
    if (const VR* r = std::get_if<VR>(&o.v))
      ::new (&v) Variant(std::in_place_index<0>, *r);
    else
      ::new (&v) Variant(std::move(o.v));
  }
  // A copy is taken before the old value goes, which may own the one copied.
  Val& operator=(const Val& o) noexcept {
    if (const VR* r = std::get_if<VR>(&o.v)) {
      const VR number = *r;
      this->~Val();
      ::new (&v) Variant(std::in_place_index<0>, number);
    } else {
      Val copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Val& operator=(Val&& o) noexcept {
    if (this != &o) {
      this->~Val();
      ::new (this) Val(std::move(o));
    }
    return *this;
  }
  ~Val() {
    if (v.index() != 0)
      v.~Variant();
  }
};

struct SeqCell {
  Val head;
  Seq tail;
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

// The name of a set inside the types built from it. Types are copied into every annotation, so
// the name is one text shared by all copies rather than a string of each copy's own.
class TyName {
public:
  TyName() = default;
  TyName(std::string text) : text_(makeRc<std::string>(std::move(text))) {}
  TyName(const char* text) : TyName(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : noText(); }
  operator const std::string&() const { return str(); }
  friend bool operator==(const TyName& a, const TyName& b) {
    return a.text_.get() == b.text_.get() || a.str() == b.str();
  }

private:
  static const std::string& noText();
  Rc<std::string> text_; // null: the empty name
};

struct TyZ {};
struct TyR {};
struct TyFig {};
struct TyFig3D {};
struct TyColor {};
struct TyEnum {
  TyName name;
  Rc<std::vector<std::string>> elements;
};
struct TyProd {
  Rc<std::vector<Ty>> components;
};
struct TySec {
  Rc<Ty> element;
};
// The conditions of a comprehension set: its own first, then those of the set it is drawn from.
// The tail is that set's own list, shared and never copied, so a chain of sets each drawn from
// the one before holds one cell per set. Null is the empty list.
struct CondCell;
using CondList = Rc<CondCell>;
struct CondCell {
  std::string var;
  Cond cond;
  CondList next;
  std::size_t length; // of the list from this cell on
};
inline std::size_t condCount(const CondList& list) {
  return list ? list->length : 0;
}
CondList consCond(std::string var, Cond cond, CondList next);
// The cells front to back, in a loop: a chain of sets can be as long as the program.
struct CondIter {
  const CondCell* at;
  const CondCell& operator*() const { return *at; }
  CondIter& operator++() {
    at = at->next.get();
    return *this;
  }
  bool operator==(const CondIter&) const = default;
};
struct CondCells {
  const CondCell* head;
  CondIter begin() const { return {head}; }
  CondIter end() const { return {nullptr}; }
};
inline CondCells cells(const CondList& list) {
  return {list.get()};
}

struct TyComp {
  TyName name;
  Rc<Ty> base;
  CondList conditions;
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
struct Exit {};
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
               interp::Exit, interp::InfoFun, interp::InfoVar, interp::InfoConj, interp::InfoFuns,
               interp::InfoVars, interp::InfoConjs, interp::InfoGraph, interp::Help>
      v;
};

// ---------------------------------------------------------------------------------------------
// Convenience constructors (fields in model order)
// ---------------------------------------------------------------------------------------------

inline Val mkVR(double x) {
  return Val{VR{x}};
}
Val mkVEnum(std::string name);
inline Val mkVFig(Fig f) {
  return Val{VFig{std::move(f)}};
}
inline Val mkVFig3D(Fig3D f) {
  return Val{VFig3D{std::move(f)}};
}
inline Val mkVColor(Color c) {
  return Val{VColor{c}};
}
Val mkVSec(std::vector<Val> elements, Conj set);
Val mkVProd(std::vector<Val> components);

// ==== Value arithmetic, built-ins and the internal-error report (arithmetic section) ====

// Ends the program with the internal-error report for code: standard output is flushed, the
// report goes to the error stream, and the exit status is 1. Every subsystem's impossible states
// end here.
//
// The codes ("TC1.", "EVAL1.") and the fixed location texts passed as codes
// ("src/Velmora/Eval:(33,32)-(39,66)|case") are output that users quote back in reports, as is the
// place that every report names: they must stay as they are when the code that raises them is
// renamed or moved, though some of them read like locations in this source tree.
[[noreturn]] void brainExploded(std::string_view code);

// Failures that a built-in or an operator meets on values that checking lets through. They are
// returned to the evaluator, which reports them and carries on; every other shape outside an
// operation's domain is an internal error.
namespace failure {
// "^" whose exponent rounds to a negative whole number.
struct NegativeExponent {
  double exponent; // after rounding
};
// "range" whose elements never pass the bound: a zero effective step with the start not beyond
// the limit, or elements that stop changing before they reach it; and one that would pass
// rangeLengthLimit elements first.
struct EndlessSequence {};
// A tuple handed to a built-in (directly, or as a point inside its argument or an element of the
// sequence given to "poli") with another number of components than the built-in takes.
struct TupleLength {
  std::size_t expected;
  std::size_t found;
};
// "!" whose index rounds to a position outside the tuple.
struct IndexOutOfRange {
  double index; // the rounded position
  std::size_t size;
};
} // namespace failure

// The longest sequence "range" builds. Some enumerations end only after astronomically many
// elements (a step of 1 from 0 stops changing at 2^53 and never passes a larger limit), and a
// sequence is a list of shared cells of 48 bytes each, so ten million elements already take
// half a gigabyte. Longer ones are refused as endless.
inline constexpr std::size_t rangeLengthLimit = 10'000'000;

using BuiltinFailure = std::variant<failure::NegativeExponent, failure::EndlessSequence,
                                    failure::TupleLength, failure::IndexOutOfRange>;

// The outcome of a built-in or an operator: a value, or a failure for the evaluator to report.
class [[nodiscard]] BuiltinResult {
public:
  BuiltinResult(Val value) : r_(std::in_place_index<0>, std::move(value)) {}
  BuiltinResult(BuiltinFailure failure) : r_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return r_.index() == 0; }
  const Val& value() const& { return *std::get_if<0>(&r_); }
  Val&& value() && { return std::move(*std::get_if<0>(&r_)); }
  const BuiltinFailure& failure() const { return *std::get_if<1>(&r_); }

private:
  std::variant<Val, BuiltinFailure> r_;
};

// Whole numbers below this magnitude are their own floor to hundredths and their own rounding:
// their hundredfold is below 2^53, so it, its floor and its quotient by 100 are all exact. The
// arithmetic of most programs stays among them and skips the general paths.
inline constexpr double exactWholeBound = 9.0e13;
namespace detail {
double floorHundredthsSlow(double x);
double roundHalfEvenSlow(double x);
inline bool smallWhole(double x) {
  return x > -exactWholeBound && x < exactWholeBound &&
         static_cast<double>(static_cast<long long>(x)) == x;
}
} // namespace detail

// The floor of x to hundredths, as arithmetic results carry it: never NaN (it becomes an infinity
// of the NaN's sign) and never -0.0.
inline double floorHundredths(double x) {
  // Adding +0 turns -0 into 0 and leaves every other number as it is.
  return detail::smallWhole(x) ? x + 0.0 : detail::floorHundredthsSlow(x);
}
// The arithmetic of numbers, as the operators "+", "-", "*", "/" and the negation "-" compute it
// wherever it is computed (the built-ins, the compiled evaluation): the exact result floored to
// hundredths.
inline double addNumbers(double x, double y) {
  return floorHundredths(x + y);
}
inline double subNumbers(double x, double y) {
  return floorHundredths(x - y);
}
inline double mulNumbers(double x, double y) {
  return floorHundredths(x * y);
}
inline double divNumbers(double x, double y) {
  return floorHundredths(x / y);
}
inline double negNumber(double x) {
  return floorHundredths(-x);
}

// The order of two reals, as the relations and the order of values read it: less, equal or
// greater, a NaN greater on either side. Equality alone is the machine's.
inline bool realEqual(double a, double b) {
  return a == b;
}
inline int realCompare(double a, double b) {
  if (a < b)
    return -1;
  return realEqual(a, b) ? 0 : 1;
}

// The value of floorHundredths(x).
inline Val vr(double x) {
  return mkVR(floorHundredths(x));
}

// x rounded to the nearest whole number, an exact half to the even one, without flooring. This
// is the rounding of exponents and tuple positions, and the run-time test that a value is an
// integer (x == roundHalfEven(x)): the floored "round" built-in would reject large whole numbers
// whose hundredfold is not exact.
inline double roundHalfEven(double x) {
  return detail::smallWhole(x) ? x : detail::roundHalfEvenSlow(x);
}

// Whether x is an integer, x == roundHalfEven(x): the run-time test of a value typed Z and the
// type of a number literal. Below 2^52, adding 2^52 and taking it away again rounds half to even
// in the machine's own rounding, a few instructions and no call; from 2^52 on every double is
// whole, and so are the infinities; a NaN is not.
inline bool isInteger(double x) {
  const double a = std::fabs(x);
  if (a < 0x1p52)
    return (a + 0x1p52) - 0x1p52 == a;
  return a == a;
}

using BuiltinFn = BuiltinResult (*)(const Val&);
using OperatorFn = BuiltinResult (*)(const Val&, const Val&);

// A row of a table of built-ins or of operators. Its operation says which operator of the
// language the row implements with that operation's own definition (builtins::men for the
// negation, and so on); the evaluator runs such a row without calling impl. A row of another
// table, whose implementation is its own, has none.
struct StdFun {
  std::string name;
  BuiltinFn impl;
  std::optional<Operation> operation = std::nullopt;
};
struct StdFunType {
  std::string name;
  Ty domain;
  Ty codomain;
};
struct StdOp {
  std::string symbol;
  OperatorFn impl;
  std::optional<Operation> operation = std::nullopt;
};

// The 29 built-in functions and their types, same names in the same order (the negation first,
// then the translated names), and the seven infix operators, "+" first. Built on first use,
// after start-up has bound the text domain, and kept for the run.
const std::vector<StdFun>& stdF();
// Where stdF() keeps its table, without building it: environments refer to the table by this
// address from start-up on, and the names are translated on the first lookup of a built-in.
const std::vector<StdFun>* stdFSlot();
const std::vector<StdFunType>& stdFT();
const std::vector<StdOp>& stdOp();

// The implementations of the operators and of the built-in functions, under their own names; a
// built-in takes its whole argument (a tuple for several arguments). A nested namespace keeps
// "pow", "cos", "round" and "rect" apart from the C library and the figure constructor.
namespace builtins {
// The operators, left operand first. An operand of the wrong kind (the left one is tested
// first) is an internal error with the operator's code.
BuiltinResult addV(const Val& a, const Val& b); // "+"
BuiltinResult subV(const Val& a, const Val& b); // "-"
BuiltinResult mulV(const Val& a, const Val& b); // "*"
BuiltinResult divV(const Val& a, const Val& b); // "/": no zero test; the evaluator makes it
BuiltinResult pow(const Val& a, const Val& b);  // "^"
BuiltinResult cons(const Val& v, const Val& s); // ":"
BuiltinResult proy(const Val& t, const Val& i); // "!"

BuiltinResult men(const Val& v);
BuiltinResult round(const Val& v); // floored: not the run-time integer test (roundHalfEven)
BuiltinResult sen(const Val& v);
BuiltinResult cos(const Val& v);
BuiltinResult raizcuad(const Val& v);
BuiltinResult rgb(const Val& v);
BuiltinResult rect(const Val& v);
BuiltinResult circ(const Val& v);
BuiltinResult linea(const Val& v);
BuiltinResult poli(const Val& v);
BuiltinResult juntar(const Val& v);
BuiltinResult color(const Val& v);
BuiltinResult mover(const Val& v);
BuiltinResult rotar(const Val& v);
BuiltinResult escalar(const Val& v);
BuiltinResult aFig(const Val& v);
BuiltinResult linea3D(const Val& v);
BuiltinResult esfera(const Val& v);
BuiltinResult cilindro(const Val& v);
BuiltinResult cubo(const Val& v);
BuiltinResult anillo(const Val& v);
BuiltinResult juntar3D(const Val& v);
BuiltinResult color3D(const Val& v);
BuiltinResult mover3D(const Val& v);
BuiltinResult rotar3D(const Val& v);
BuiltinResult escalar3D(const Val& v);
BuiltinResult rango(const Val& v);
BuiltinResult primero(const Val& v);
BuiltinResult resto(const Val& v);
} // namespace builtins

// True exactly for a sequence with no elements.
bool esVacia(const Val& v);
// The seven translated colour words, in the order "Blue", "Yellow", "Red", "Green", "Black",
// "White", "Gray".
const std::vector<std::string>& tColor();
// The colour value of a translated colour word (the first match in tColor); any other name is an
// internal error.
Val toColor(std::string_view name);

// The named colours and the two empty figures as values. Functions rather than objects, so that
// no value is built during static initialisation or destroyed after the per-thread release list.
const Val& rojo();
const Val& verde();
const Val& azul();
const Val& negro();
const Val& blanco();
const Val& gris();
const Val& amarillo();
const Val& figVacia();
const Val& figVacia3D();

// ==== Printing (printing section) ====

// The texts the user reads. None fails and none takes precedence into account: parentheses
// appear only where a form writes them, so some nested trees print ambiguously, by design.
// Annotations, source positions and the set of a sequence value never show.
std::string showVal(const Val& v);
std::string showTy(const Ty& t);
std::string showConj(const Conj& c);   // a set expression
std::string showTConj(const TConj& t); // the body of a set definition
std::string showExp(const Exp& e);
std::string showCond(const Cond& c);

// The same texts appended to out, for callers that assemble longer texts.
void appendVal(std::string& out, const Val& v);
void appendTy(std::string& out, const Ty& t);
void appendConj(std::string& out, const Conj& c);
void appendTConj(std::string& out, const TConj& t);
void appendExp(std::string& out, const Exp& e);
void appendCond(std::string& out, const Cond& c);

// A real as a value prints it: a whole number as its exact integer ("0" for -0), any other with
// two decimals rounded from its shortest round-trip digits; "Infinity", "-Infinity", "NaN".
std::string showValReal(double x);
void appendValReal(std::string& out, double x);

} // namespace velmora
