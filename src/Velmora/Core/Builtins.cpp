// The built-in functions, their tables, the colour words and the value constants.
#include <cmath>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>

#include "Velmora/Core.h"
#include "Velmora/Core/Internal.h"
#include "Velmora/ReservedNames.h"

namespace velmora {

namespace {

// Where an implementation is defined, for the report of an argument outside its domain. The
// location defaults to the line that builds the Site, inside the implementation. The operation
// names and the fixed location texts are output that must not change (brainExploded, Core.h):
// builtins::round reports itself as "red".
struct Site {
  // Names the operation in the report when an argument has the wrong kind. It need not match the
  // C++ function: poli unpacks its vertices under "untag".
  std::string_view operation;
  std::string_view fixed = {}; // a location text of its own, used instead of the source line
  std::source_location where = std::source_location::current();
};

// The fixed text, when there is one, wins over the source line. Otherwise the report reads
// path:line:column of the place where the Site was built, so a Site shared by several checks gives
// the same location for each of them.
[[noreturn]] void outside(const Site& site) {
  if (!site.fixed.empty())
    builtinOutsideDomain(site.fixed, site.operation);
  // The compiler's path of this file from the source tree's "src/" on.
  std::string_view file = site.where.file_name();
  // The last occurrence is taken, so a checkout kept under a directory of the same name still
  // yields the short path: "/x/src/Velmora/y/src/Velmora/Core/Builtins.cpp" becomes
  // "src/Velmora/Core/Builtins.cpp". Without a match the path stays whole.
  if (auto at = file.rfind("src/Velmora/"); at != std::string_view::npos)
    file.remove_prefix(at);
  std::string text(file);
  text.append(":").append(std::to_string(site.where.line()));
  text.append(":").append(std::to_string(site.where.column()));
  builtinOutsideDomain(text, site.operation);
}

using Soft = std::optional<BuiltinFailure>;

// These four readers either return the payload or do not return at all, so callers use the result
// without a test. Only tuple lengths travel back as a Soft failure.
double real(const Val& v, const Site& site) {
  if (const VR* r = std::get_if<VR>(&v.v))
    return r->number;
  outside(site);
}

// The reference points into v's own variant and is good only while v is alive and unchanged.
const Fig& figure(const Val& v, const Site& site) {
  if (const VFig* f = std::get_if<VFig>(&v.v))
    return f->figure;
  outside(site);
}

const Fig3D& figure3D(const Val& v, const Site& site) {
  if (const VFig3D* f = std::get_if<VFig3D>(&v.v))
    return f->figure;
  outside(site);
}

const Color& colour(const Val& v, const Site& site) {
  if (const VColor* c = std::get_if<VColor>(&v.v))
    return c->colour();
  outside(site);
}

// The components of a tuple of n: checking lets tuples of other lengths through, which the
// evaluator reports; anything but a tuple is outside the domain.
Soft tuple(const Val& v, std::size_t n, const Site& site, const RcArray<Val>*& out) {
  const VProd* p = std::get_if<VProd>(&v.v);
  if (!p)
    outside(site);
  // Set before the length test, so after a failure out points to the tuple of the wrong size;
  // callers must return the failure before indexing.
  out = &p->components;
  // A triple where a pair is due gives TupleLength{2, 3}: expected first, found second.
  if (out->size() != n)
    return BuiltinFailure{failure::TupleLength{n, out->size()}};
  return std::nullopt;
}

// Two kinds of error part ways here: a wrong number of components comes back as a failure, while a
// component that is not a number ends in outside. The output is written only when both components
// are numbers.
Soft point(const Val& v, const Site& site, Point& out) {
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return f;
  out = Point{real((*t)[0], site), real((*t)[1], site)};
  return std::nullopt;
}

Soft point3(const Val& v, const Site& site, Point3& out) {
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 3, site, t))
    return f;
  out = Point3{real((*t)[0], site), real((*t)[1], site), real((*t)[2], site)};
  return std::nullopt;
}

// The length is tested before any component is read, so the three outputs keep the caller's values
// when a failure is returned.
Soft reals3(const Val& v, const Site& site, double& a, double& b, double& c) {
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 3, site, t))
    return f;
  a = real((*t)[0], site);
  b = real((*t)[1], site);
  c = real((*t)[2], site);
  return std::nullopt;
}

// An empty sequence is treated like a value of the wrong kind, because a null elements link leaves
// no cell to read. On return, elements is never null.
const VSec& nonEmptySeq(const Val& v, const Site& site) {
  const VSec* s = std::get_if<VSec>(&v.v);
  if (!s || !s->elements)
    outside(site);
  return *s;
}

// The elements of range(a, b, c) in order, each one IEEE operation in the order given: the
// recurrence x(k+1) = (x(k) + x(k)) - x(k-1), never a + k*c, so rounding accumulates as it does.
// Returns false when the enumeration never ends or would pass rangeLengthLimit. Once two
// consecutive elements and the next are equal the recurrence is at a fixed point: it never
// passes the bound. (Two equal elements alone are not enough: near the largest double the next
// one overflows to infinity, and the one after that is a NaN, which ends the sequence.)
template <class Sink> bool enumerateRange(double a, double b, double c, Sink&& sink) {
  double x0 = a;
  double x1 = a + c;
  // The step as it survived rounding, not c itself: if c is too small to change a, d is 0.
  double d = x1 - x0;
  // Half a step of slack keeps a last element that rounding pushed slightly past the limit. For
  // (0, 1, 0.25) the bound is 1.125, so 1 is taken and 1.25 ends the sequence, giving five
  // elements; for (5, 1, -2) the bound is 0 and the elements are 5, 3, 1.
  double bound = b + d / 2;
  // A zero step counts as upward: (3, 5, 0) is taken until the fixed-point test refuses it, while
  // (5, 3, 0) fails the first test and is empty.
  bool up = x1 >= x0;
  // Comparisons with a NaN are false, so a NaN element or bound stops the enumeration. An infinite
  // start with a finite step makes d a NaN and so yields no elements.
  auto taken = [&](double x) { return up ? x <= bound : x >= bound; };
  std::size_t count = 0;
  auto take = [&](double x) {
    // Counting comes before the sink, so the element numbered rangeLengthLimit is still delivered
    // and the one after it is refused unseen.
    if (++count > rangeLengthLimit)
      return false;
    sink(x);
    return true;
  };
  if (!taken(x0))
    return true;
  if (!take(x0))
    return false;
  if (!taken(x1))
    return true;
  if (!take(x1))
    return false;
  double prev = x0;
  double cur = x1;
  for (;;) {
    double next = (cur + cur) - prev;
    if (!taken(next))
      return true;
    // Tested after the bound, so only a sequence that would otherwise go on is refused. The sink
    // has already received elements by then; on false the caller must discard them.
    if (next == cur && cur == prev)
      return false;
    if (!take(next))
      return false;
    prev = cur;
    cur = next;
  }
}

const Ty& tyR() {
  static const Ty* t = new Ty{TyR{}};
  return *t;
}
Ty tyProd(std::vector<Ty> components) {
  return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(components))}};
}
Ty tySec(Ty element) {
  return Ty{TySec{makeRc<Ty>(std::move(element))}};
}

} // namespace

// Counts by running the same recurrence as the construction, since a closed formula could disagree
// with it after rounding. The cost is one step per element, capped by rangeLengthLimit.
std::optional<std::size_t> rangeLength(double a, double b, double c) {
  std::size_t n = 0;
  if (!enumerateRange(a, b, c, [&](double) { ++n; }))
    return std::nullopt;
  return n;
}

namespace builtins {

BuiltinResult men(const Val& v) {
  // negNumber has already floored the result, so mkVR wraps it without a second flooring. The
  // floor goes downwards after the sign change: 1.239 becomes -1.24.
  return mkVR(negNumber(real(v, Site{"men"})));
}

BuiltinResult round(const Val& v) {
  return vr(roundHalfEven(real(v, Site{"red", "src/Velmora/Core:231:1-39"})));
}

BuiltinResult sen(const Val& v) {
  // The angle is in radians, and vr floors the result: the sine of 1, about 0.8415, becomes 0.84.
  // For negative results the floor moves away from zero, so the cosine of 2, about -0.416, becomes
  // -0.42.
  return vr(std::sin(real(v, Site{"sen"})));
}

BuiltinResult cos(const Val& v) {
  return vr(std::cos(real(v, Site{"cos"})));
}

BuiltinResult raizcuad(const Val& v) {
  // A negative operand makes std::sqrt return a NaN, which vr turns into an infinity, so the value
  // built here does not carry a NaN.
  return vr(std::sqrt(real(v, Site{"raizcuad"})));
}

BuiltinResult rgb(const Val& v) {
  const Site site{"rgb"};
  double r = 0, g = 0, b = 0;
  if (Soft f = reals3(v, site, r, g, b))
    return *f;
  return mkVColor(Color{Color::RGB{r, g, b}});
}

BuiltinResult rect(const Val& v) {
  const Site site{"rect"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  // The qualifier is required: inside this namespace a plain rect would find the built-in itself,
  // which takes a Val. C++ leaves the order of the two reads open, but they share one Site, so the
  // report is the same either way.
  return mkVFig(velmora::rect(real((*t)[0], site), real((*t)[1], site)));
}

BuiltinResult circ(const Val& v) {
  return mkVFig(circle(real(v, Site{"circ"})));
}

BuiltinResult linea(const Val& v) {
  const Site site{"linea"};
  const RcArray<Val>* t = nullptr;
  Point from{}, to{};
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  // The points are unpacked left to right, so when both have a wrong length the failure describes
  // the first one.
  if (Soft f = point((*t)[0], site, from))
    return *f;
  if (Soft f = point((*t)[1], site, to))
    return *f;
  return mkVFig(line(from, to));
}

BuiltinResult poli(const Val& v) {
  const VSec* s = std::get_if<VSec>(&v.v);
  if (!s)
    outside(Site{"poli"});
  // Every element is unpacked here, so a wrong one is found when the polygon is built.
  const Site untag{"untag"};
  std::vector<Point> vertices;
  // Walks the cells through plain pointers without touching their counts; v keeps the whole list
  // alive meanwhile. An empty sequence passes an empty vertex list to poly.
  for (const SeqCell* cell = s->elements.get(); cell; cell = cell->tail.get()) {
    Point p{};
    if (Soft f = point(cell->head, untag, p))
      return *f;
    vertices.push_back(p);
  }
  return mkVFig(poly(std::move(vertices)));
}

BuiltinResult juntar(const Val& v) {
  const Site site{"juntar"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  return mkVFig(overlay(figure((*t)[0], site), figure((*t)[1], site)));
}

BuiltinResult color(const Val& v) {
  const Site site{"color"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig& f = figure((*t)[0], site);
  // The language's tuple puts the figure first, whereas fill, move, rotate, scale and their 3D
  // counterparts take it last.
  return mkVFig(fill(colour((*t)[1], site), f));
}

BuiltinResult mover(const Val& v) {
  const Site site{"mover"};
  const RcArray<Val>* t = nullptr;
  Point by{};
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  // Read before the displacement, so a first component that is not a figure is an internal error
  // even if the point also has a wrong length, which alone would be a returned failure.
  const Fig& f = figure((*t)[0], site);
  if (Soft e = point((*t)[1], site, by))
    return *e;
  return mkVFig(move(by, f));
}

BuiltinResult rotar(const Val& v) {
  const Site site{"rotar"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig& f = figure((*t)[0], site);
  return mkVFig(rotate(real((*t)[1], site), f));
}

BuiltinResult escalar(const Val& v) {
  const Site site{"escalar"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig& f = figure((*t)[0], site);
  return mkVFig(scale(real((*t)[1], site), f));
}

BuiltinResult aFig(const Val& v) {
  // A figure passes through unchanged, which makes the conversion idempotent. Any other value, a
  // 3D figure included, is drawn as the text showVal prints, so no argument is outside this
  // domain.
  if (std::holds_alternative<VFig>(v.v))
    return v;
  return mkVFig(text(defaultTextSize, showVal(v)));
}

BuiltinResult linea3D(const Val& v) {
  const Site site{"linea3D"};
  const RcArray<Val>* t = nullptr;
  Point3 from{}, to{};
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  if (Soft f = point3((*t)[0], site, from))
    return *f;
  if (Soft f = point3((*t)[1], site, to))
    return *f;
  return mkVFig3D(line3D(from, to));
}

BuiltinResult esfera(const Val& v) {
  return mkVFig3D(sphere(real(v, Site{"esfera"})));
}

BuiltinResult cilindro(const Val& v) {
  double a = 0, b = 0, c = 0;
  if (Soft f = reals3(v, Site{"cilindro"}, a, b, c))
    return *f;
  return mkVFig3D(cylinder(a, b, c));
}

BuiltinResult cubo(const Val& v) {
  double a = 0, b = 0, c = 0;
  if (Soft f = reals3(v, Site{"cubo"}, a, b, c))
    return *f;
  return mkVFig3D(cube(a, b, c));
}

BuiltinResult anillo(const Val& v) {
  double a = 0, b = 0, c = 0;
  if (Soft f = reals3(v, Site{"anillo"}, a, b, c))
    return *f;
  return mkVFig3D(ring(a, b, c));
}

BuiltinResult juntar3D(const Val& v) {
  const Site site{"juntar3D"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  return mkVFig3D(overlay3D(figure3D((*t)[0], site), figure3D((*t)[1], site)));
}

BuiltinResult color3D(const Val& v) {
  const Site site{"color3D"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig3D& f = figure3D((*t)[0], site);
  return mkVFig3D(fill3D(colour((*t)[1], site), f));
}

BuiltinResult mover3D(const Val& v) {
  const Site site{"mover3D"};
  const RcArray<Val>* t = nullptr;
  Point3 by{};
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig3D& f = figure3D((*t)[0], site);
  if (Soft e = point3((*t)[1], site, by))
    return *e;
  return mkVFig3D(move3D(by, f));
}

BuiltinResult rotar3D(const Val& v) {
  const Site site{"rotar3D"};
  const RcArray<Val>* t = nullptr;
  Point3 angles{};
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig3D& f = figure3D((*t)[0], site);
  // One angle per axis, hence a triple where the flat rotation takes a single number.
  if (Soft e = point3((*t)[1], site, angles))
    return *e;
  return mkVFig3D(rotate3D(angles, f));
}

BuiltinResult escalar3D(const Val& v) {
  const Site site{"escalar3D"};
  const RcArray<Val>* t = nullptr;
  if (Soft f = tuple(v, 2, site, t))
    return *f;
  const Fig3D& f = figure3D((*t)[0], site);
  return mkVFig3D(scale3D(real((*t)[1], site), f));
}

BuiltinResult rango(const Val& v) {
  double a = 0, b = 0, c = 0;
  if (Soft f = reals3(v, Site{"rango"}, a, b, c))
    return *f;
  // A first pass only counts, so an endless or overlong range is refused before any memory is
  // taken for its elements.
  std::optional<std::size_t> n = rangeLength(a, b, c);
  if (!n)
    return BuiltinFailure{failure::EndlessSequence{}};
  // The recurrence runs forwards, but a cell needs its tail when it is made, so the numbers are
  // buffered and the list is built from the back. The second pass repeats the counted one on the
  // same inputs, which is why its result can be ignored.
  std::vector<double> xs;
  xs.reserve(*n);
  (void)enumerateRange(a, b, c, [&](double x) { xs.push_back(x); });
  Seq list;
  // Flooring happens only here, after the recurrence has finished with the raw numbers: a step of
  // 0.125 from 0 gives 0, 0.12, 0.25, 0.37, not multiples of 0.12. With no elements the loop is
  // skipped and list stays null, the empty sequence.
  for (auto it = xs.rbegin(); it != xs.rend(); ++it)
    list = makeRc<SeqCell>(SeqCell{vr(*it), std::move(list)});
  // One set expression shared by the sequences built here. It is never freed, like the tables
  // below.
  static const Rc<Conj>* setR = new Rc<Conj>(makeRc<Conj>(Conj{conj::R{}}));
  return Val{VSec{std::move(list), *setR}};
}

BuiltinResult primero(const Val& v) {
  return nonEmptySeq(v, Site{"primero"}).elements->head;
}

BuiltinResult resto(const Val& v) {
  const VSec& s = nonEmptySeq(v, Site{"resto"});
  // Shares the existing tail, so no cell is copied. The set is carried along, so the empty rest of
  // a one-element sequence still has it.
  return Val{VSec{s.elements->tail, s.set}};
}

} // namespace builtins

// ---- Tables ----
// Built on first use and never destroyed: they outlive every value, and a table torn down at exit
// would release its nodes after the per-thread release list is gone.

namespace {
// The vector object is separate from its contents, so its address can be handed out while it is
// still empty.
std::vector<StdFun>& stdFStorage() {
  static auto* table = new std::vector<StdFun>;
  return *table;
}
} // namespace

// Whoever holds this address must have stdF() run before reading rows; until then the vector is
// empty.
const std::vector<StdFun>* stdFSlot() {
  return &stdFStorage();
}

const std::vector<StdFun>& stdF() {
  using namespace builtins;
  using builtins::round;
  // Initialising a static local runs the filling exactly once, even with several threads calling.
  // It assigns into the existing vector, so the address from stdFSlot() stays valid.
  static const bool built = [] {
    stdFStorage() = {
        {std::string(operatorRow(Operation::Negate).text), men, Operation::Negate},
        {stdFunctionNameRound(), round},
        {stdFunctionNameSine(), sen},
        {stdFunctionNameCosine(), builtins::cos},
        {stdFunctionNameSquareRoot(), raizcuad},
        {stdFunctionNameRGB(), rgb},
        {stdFunctionNameRectangle(), builtins::rect},
        {stdFunctionNameCircle(), circ},
        {stdFunctionNameLine(), linea},
        {stdFunctionNamePolygone(), poli},
        {stdFunctionNameJoin(), juntar},
        {stdFunctionNameColor(), builtins::color},
        {stdFunctionNameMove(), mover},
        {stdFunctionNameRotate(), rotar},
        {stdFunctionNameScale(), escalar},
        {stdFunctionNameToFig(), aFig},
        {stdFunctionNameLine3D(), linea3D},
        {stdFunctionNameSphere(), esfera},
        {stdFunctionNameCylinder(), cilindro},
        {stdFunctionNameCube(), cubo},
        {stdFunctionNameRing(), anillo},
        {stdFunctionNameJoin3D(), juntar3D},
        {stdFunctionNameColor3D(), color3D},
        {stdFunctionNameMove3D(), mover3D},
        {stdFunctionNameRotate3D(), rotar3D},
        {stdFunctionNameScale3D(), escalar3D},
        {stdFunctionNameRange(), rango},
        {stdFunctionNameFirst(), primero},
        {stdFunctionNameRest(), resto},
    };
    return true;
  }();
  (void)built;
  return stdFStorage();
}

// Rows pair with those of stdF() by position, so a built-in must be added, removed or moved in
// both tables together.
const std::vector<StdFunType>& stdFT() {
  static const auto* table = [] {
    const Ty r = tyR();
    const Ty fig{TyFig{}};
    const Ty fig3{TyFig3D{}};
    const Ty col{TyColor{}};
    // Stands where the argument's type does not matter. The table therefore does not say that the
    // first element of a sequence has the sequence's element type.
    const Ty any{TyAny{}};
    const Ty r2 = tyProd({r, r});
    const Ty r3 = tyProd({r, r, r});
    return new std::vector<StdFunType>{
        {std::string(operatorRow(Operation::Negate).text), r, r},
        {stdFunctionNameRound(), r, r},
        {stdFunctionNameSine(), r, r},
        {stdFunctionNameCosine(), r, r},
        {stdFunctionNameSquareRoot(), r, r},
        {stdFunctionNameRGB(), r3, col},
        {stdFunctionNameRectangle(), r2, fig},
        {stdFunctionNameCircle(), r, fig},
        {stdFunctionNameLine(), tyProd({r2, r2}), fig},
        {stdFunctionNamePolygone(), tySec(r2), fig},
        {stdFunctionNameJoin(), tyProd({fig, fig}), fig},
        {stdFunctionNameColor(), tyProd({fig, col}), fig},
        {stdFunctionNameMove(), tyProd({fig, r2}), fig},
        {stdFunctionNameRotate(), tyProd({fig, r}), fig},
        {stdFunctionNameScale(), tyProd({fig, r}), fig},
        {stdFunctionNameToFig(), any, fig},
        {stdFunctionNameLine3D(), tyProd({r3, r3}), fig3},
        {stdFunctionNameSphere(), r, fig3},
        {stdFunctionNameCylinder(), r3, fig3},
        {stdFunctionNameCube(), r3, fig3},
        {stdFunctionNameRing(), r3, fig3},
        {stdFunctionNameJoin3D(), tyProd({fig3, fig3}), fig3},
        {stdFunctionNameColor3D(), tyProd({fig3, col}), fig3},
        {stdFunctionNameMove3D(), tyProd({fig3, r3}), fig3},
        {stdFunctionNameRotate3D(), tyProd({fig3, r3}), fig3},
        {stdFunctionNameScale3D(), tyProd({fig3, r}), fig3},
        {stdFunctionNameRange(), r3, tySec(r)},
        {stdFunctionNameFirst(), tySec(any), any},
        {stdFunctionNameRest(), tySec(any), tySec(any)},
    };
  }();
  return *table;
}

namespace {
// The definition of each infix operation, in the order the lookup tries them: the commonest
// first.
struct InfixDefinition {
  Operation operation;
  OperatorFn impl;
};
constexpr InfixDefinition infixDefinitions[] = {
    {Operation::Add, builtins::addV},     {Operation::Sub, builtins::subV},
    {Operation::Mul, builtins::mulV},     {Operation::Div, builtins::divV},
    {Operation::Power, builtins::pow},    {Operation::Cons, builtins::cons},
    {Operation::Project, builtins::proy},
};

// Checks the two tables against each other at compile time: an infix row needs exactly one
// definition and any other row none. A new infix operator without an implementation, or one listed
// twice, stops the build.
constexpr bool everyInfixOperatorDefinedOnce() {
  for (const OperatorRow& r : operatorRows) {
    int found = 0;
    for (const InfixDefinition& d : infixDefinitions)
      found += d.operation == r.operation;
    if (found != (r.fixity == Fixity::Infix ? 1 : 0))
      return false;
  }
  return true;
}
static_assert(everyInfixOperatorDefinedOnce());
} // namespace

const std::vector<StdOp>& stdOp() {
  static const auto* table = [] {
    auto* rows = new std::vector<StdOp>;
    rows->reserve(std::size(infixDefinitions));
    // The symbol is taken from the operator's own row, so its spelling is kept in one place.
    for (const InfixDefinition& d : infixDefinitions)
      rows->push_back(StdOp{std::string(operatorRow(d.operation).text), d.impl, d.operation});
    return rows;
  }();
  return *table;
}

// ---- Colours and constants ----

bool esVacia(const Val& v) {
  // A value that is not a sequence gives false rather than an internal error, unlike the readers
  // above.
  const VSec* s = std::get_if<VSec>(&v.v);
  return s && !s->elements;
}

// toColor pairs these words with its colour functions by index, so both lists must change
// together.
const std::vector<std::string>& tColor() {
  static const auto* names = new std::vector<std::string>{
      tColorBlue(),  tColorYellow(), tColorRed(),  tColorGreen(),
      tColorBlack(), tColorwhite(),  tColorGrey(),
  };
  return *names;
}

Val toColor(std::string_view name) {
  // The colours in the order of tColor, each value built once.
  static constexpr const Val& (*byWord[])() = {azul, amarillo, rojo, verde, negro, blanco, gris};
  const std::vector<std::string>& words = tColor();
  // If a translation gives two colours the same word, the earlier one is found. Only the matching
  // colour's function is called, so the others are not built by a lookup.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == name)
      return byWord[i]();
  outside(Site{"toColor"});
}

namespace {
// Moves the value to the heap and never frees it, so the constants' references hold until the
// program ends and no destructor runs at exit.
const Val& keep(Val v) {
  return *new Val(std::move(v));
}
} // namespace

// Built on the first call, and later calls return the same object. The same holds for the other
// constants below.
const Val& rojo() {
  static const Val& v = keep(mkVColor(velmora::red));
  return v;
}
const Val& verde() {
  static const Val& v = keep(mkVColor(green));
  return v;
}
const Val& azul() {
  static const Val& v = keep(mkVColor(blue));
  return v;
}
const Val& negro() {
  static const Val& v = keep(mkVColor(black));
  return v;
}
const Val& blanco() {
  static const Val& v = keep(mkVColor(white));
  return v;
}
const Val& gris() {
  static const Val& v = keep(mkVColor(gray));
  return v;
}
const Val& amarillo() {
  static const Val& v = keep(mkVColor(yellow));
  return v;
}
const Val& figVacia() {
  static const Val& v = keep(mkVFig(emptyFig()));
  return v;
}
const Val& figVacia3D() {
  static const Val& v = keep(mkVFig3D(emptyFig3D()));
  return v;
}

} // namespace velmora
