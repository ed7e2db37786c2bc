// The printed forms of values, types, set expressions, set bodies, expressions and conditions.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Velmora/BuiltinSets.h"
#include "Velmora/Core.h"
#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

// Turns values, types, set expressions, expressions and conditions into text, each append function
// adding to the end of a string its caller owns. They visit the variant in a node and choose one
// printed form per alternative; appendTConj hands its parts to appendConj and appendCond,
// appendCond its operands to appendExp, and appendExp its literals to appendVal. Values print from
// a loop, the other trees by recursion. The show functions wrap the append functions, starting
// from an empty string and returning it.
template <class... F> struct Cases : F... { using F::operator()...; };
// Lets Cases be built from a list of lambdas without naming their types. Their call operators form
// one overload set, so a variant alternative that no lambda accepts is a compile error at the
// std::visit.
template <class... F> Cases(F...) -> Cases<F...>;

// The printing's own translated words, each looked up once, on first use.
const std::string& wordAny() {
  // The static keeps the text of the first call, so a later change of translation would not show
  // here.
  static const std::string text = translate("Any");
  return text;
}
const std::string& wordAnyEnumerate() {
  static const std::string text = translate("Any Enumerate");
  return text;
}
const std::string& wordAnyTuple() {
  static const std::string text = translate("Any Tuple");
  return text;
}

// Values nest as deep as the data a program builds (a sequence of a million elements, a tuple
// nested a hundred thousand levels), so they print from an explicit stack of pending work: a
// value, a fixed text, the rest of a sequence, or the remaining components of a tuple. The
// stack grows with the nesting of tuples and sequences inside one another, never with the
// length of a sequence, and the call stack does not grow at all.
struct SeqRest {
  const SeqCell* cell; // null: the end of the sequence
};
// Points into the tuple being printed rather than copying it. The index next runs from 0 to the
// number of components; at that number only the closing parenthesis is left to write.
struct ProdRest {
  const RcArray<Val>* components;
  std::size_t next;
};
using ValWork = std::variant<const Val*, std::string_view, SeqRest, ProdRest>;

// Writes a leaf at once, but for a sequence or tuple only pushes work for the loop in appendVal,
// and so never calls itself.
void startValue(std::string& out, const Val& v, std::vector<ValWork>& stack) {
  std::visit(Cases{
                 [&](const VR& r) { appendValReal(out, r.number); },
                 [&](const VEnum& e) {
                   // An element without a name adds nothing to the text.
                   if (e.name)
                     out += *e.name;
                 },
                 [&](const VFig&) { out += reservedNameFigure(); },
                 [&](const VFig3D&) { out += reservedNameFigure3D(); },
                 [&](const VColor&) { out += reservedNameColor(); },
                 [&](const VSec& s) { stack.push_back(SeqRest{s.elements.get()}); },
                 [&](const VProd& p) {
                   out += '(';
                   // The matching parenthesis is written when this entry has run through the
                   // components, so an empty tuple prints as ().
                   stack.push_back(ProdRest{&p.components, 0});
                 },
             },
             v.v);
}

// The separator goes before each item but the first: no items add nothing, one item adds no
// separator, and a, b, c with "," give a,b,c.
template <class T, class F>
void appendJoined(std::string& out, const std::vector<T>& items, std::string_view separator,
                  F&& appendItem) {
  bool first = true;
  for (const T& item : items) {
    if (!first)
      out += separator;
    first = false;
    appendItem(item);
  }
}

} // namespace

// The stack holds pointers into v, so v must stay alive and unchanged until the loop ends. The
// entry pushed last is printed first.
void appendVal(std::string& out, const Val& v) {
  std::vector<ValWork> stack;
  stack.push_back(&v);
  while (!stack.empty()) {
    // Copied out before the pop, since the handlers push onto this same stack and may reallocate
    // it.
    ValWork work = stack.back();
    stack.pop_back();
    std::visit(Cases{
                   [&](const Val* value) { startValue(out, *value, stack); },
                   [&](std::string_view text) { out += text; },
                   [&](SeqRest rest) {
                     // Each sequence ends in this mark, so an empty one prints as [] and the
                     // sequence of 1 and 2 as 1:2:[].
                     if (rest.cell == nullptr) {
                       out += "[]";
                       return;
                     }
                     // Pushed in reverse: the element, its ":", then the rest.
                     stack.push_back(SeqRest{rest.cell->tail.get()});
                     stack.push_back(operatorRow(Operation::Cons).text);
                     stack.push_back(&rest.cell->head);
                   },
                   [&](ProdRest rest) {
                     // For the tuple of 1 and 2, next is 0 and then 1, each time queueing a
                     // component, and at 2 it equals the size and closes the text (1,2).
                     if (rest.next == rest.components->size()) {
                       out += ')';
                       return;
                     }
                     if (rest.next > 0)
                       out += ',';
                     // The rest lies below the component, so everything the component pushes is
                     // printed before the next comma.
                     stack.push_back(ProdRest{rest.components, rest.next + 1});
                     stack.push_back(&(*rest.components)[rest.next]);
                   },
               },
               work);
  }
}

// Types, set expressions, expressions and conditions nest only as deep as the program text that
// they come from; they recurse, on the large command stack.

namespace {
// A type's components stand apart, a set body's factors close together.
const std::string& spacedCross() {
  static const std::string text = std::string(" ").append(symbolCross).append(" ");
  return text;
}
} // namespace

void appendTy(std::string& out, const Ty& t) {
  std::visit(Cases{
                 [&](const TyZ&) { out += builtinSetNameOf<BuiltinSet::Z>; },
                 [&](const TyR&) { out += builtinSetNameOf<BuiltinSet::R>; },
                 [&](const TyFig&) { out += builtinSetNameOf<BuiltinSet::Fig>; },
                 [&](const TyFig3D&) { out += builtinSetNameOf<BuiltinSet::Fig3D>; },
                 [&](const TyColor&) { out += builtinSetNameOf<BuiltinSet::Color>; },
                 [&](const TyEnum& e) { out += e.name; },
                 [&](const TyProd& p) {
                   out += '(';
                   // Without a component list the parentheses still appear, with nothing between
                   // them.
                   if (p.components)
                     appendJoined(out, *p.components, spacedCross(),
                                  [&](const Ty& member) { appendTy(out, member); });
                   out += ')';
                 },
                 [&](const TySec& s) {
                   // The sequence symbol follows its element type; without an element type it
                   // stands alone.
                   if (s.element)
                     appendTy(out, *s.element);
                   out += symbolSequence;
                 },
                 [&](const TyComp& c) { out += c.name; },
                 [&](const TyAny&) { out += "A"; },
                 [&](const TyAnyEnum&) { out += wordAnyEnumerate(); },
                 [&](const TyAnyProd&) { out += wordAnyTuple(); },
             },
             t.v);
}

void appendConj(std::string& out, const Conj& c) {
  std::visit(Cases{
                 [&](const conj::Z&) { out += builtinSetNameOf<BuiltinSet::Z>; },
                 [&](const conj::R&) { out += builtinSetNameOf<BuiltinSet::R>; },
                 [&](const conj::Fig&) { out += builtinSetNameOf<BuiltinSet::Fig>; },
                 [&](const conj::Fig3D&) { out += builtinSetNameOf<BuiltinSet::Fig3D>; },
                 [&](const conj::Color&) { out += builtinSetNameOf<BuiltinSet::Color>; },
                 [&](const conj::CNom& n) { out += n.name; },
                 [&](const conj::Prod& p) {
                   // Unlike a product type in appendTy, a product here gets no parentheses, and
                   // without a factor list it adds nothing.
                   if (p.factors)
                     appendJoined(out, *p.factors, symbolCross,
                                  [&](const Conj& factor) { appendConj(out, factor); });
                 },
                 [&](const conj::Sec& s) {
                   if (s.element)
                     appendConj(out, *s.element);
                   out += symbolSequence;
                 },
                 [&](const conj::Any&) { out += wordAny(); },
             },
             c.v);
}

void appendTConj(std::string& out, const TConj& t) {
  std::visit(Cases{
                 [&](const Enum& e) {
                   // Elements a and b print as {a,b}, and an empty list as {}.
                   out += '{';
                   appendJoined(out, e.elements, ",",
                                [&](const std::string& name) { out += name; });
                   out += '}';
                 },
                 [&](const Comp& c) {
                   out += '{';
                   out += c.var;
                   out += ' ';
                   out += stdFunctionNameIn();
                   out += ' ';
                   appendConj(out, c.base);
                   out += " | ";
                   // A conjunction brings its own parentheses from appendCond, inside these
                   // braces.
                   appendCond(out, c.cond);
                   out += '}';
                 },
             },
             t.v);
}

// The handle is dereferenced without a test, so e must not be null; the same holds for the
// operands reached from it.
void appendExp(std::string& out, const Exp& e) {
  std::visit(Cases{
                 [&](const Lit& l) { appendVal(out, l.value); },
                 [&](const Var& v) { out += v.name; },
                 [&](const OpInf& o) {
                   // Every infix node is parenthesised, so the grouping of the tree shows without
                   // knowing any precedence: a + b multiplied by c prints as ((a + b) * c).
                   out += '(';
                   appendExp(out, o.left);
                   out += ' ';
                   out += o.op;
                   out += ' ';
                   appendExp(out, o.right);
                   out += ')';
                 },
                 [&](const OpPre& o) {
                   out += o.op;
                   out += ' ';
                   appendExp(out, o.operand);
                 },
                 [&](const Ap& a) {
                   // No parentheses are added around the argument: f applied to the tuple of x and
                   // y prints as f (x,y), and f applied to g of x as f g x.
                   out += a.fn;
                   out += ' ';
                   appendExp(out, a.arg);
                 },
                 [&](const EProd& p) {
                   // The same layout as a tuple value in appendVal, with a comma and no space
                   // between components.
                   out += '(';
                   appendJoined(out, p.components, ",",
                                [&](const Exp& component) { appendExp(out, component); });
                   out += ')';
                 },
             },
             e->v);
}

void appendCond(std::string& out, const Cond& c) {
  std::visit(Cases{
                 [&](const Rel& r) {
                   // The relation has no parentheses of its own; infix operands bring theirs, as
                   // in (a + b) < c.
                   appendExp(out, r.left);
                   out += ' ';
                   out += r.rel;
                   out += ' ';
                   appendExp(out, r.right);
                 },
                 [&](const Pred& p) {
                   out += p.name;
                   // These parentheses are written whatever the argument is, so a tuple argument
                   // shows two pairs: p((x,y)).
                   out += '(';
                   appendExp(out, p.arg);
                   out += ')';
                 },
                 [&](const And& a) {
                   // Members are separated by commas, not by a word, and an empty conjunction
                   // prints as ().
                   out += '(';
                   appendJoined(out, a.members, ",",
                                [&](const Cond& member) { appendCond(out, member); });
                   out += ')';
                 },
             },
             c->v);
}

std::string showVal(const Val& v) {
  std::string out;
  appendVal(out, v);
  return out;
}
std::string showTy(const Ty& t) {
  std::string out;
  appendTy(out, t);
  return out;
}
std::string showConj(const Conj& c) {
  std::string out;
  appendConj(out, c);
  return out;
}
std::string showTConj(const TConj& t) {
  std::string out;
  appendTConj(out, t);
  return out;
}
std::string showExp(const Exp& e) {
  std::string out;
  appendExp(out, e);
  return out;
}
// Like showExp, needs a non-null handle, because appendCond dereferences it at once.
std::string showCond(const Cond& c) {
  std::string out;
  appendCond(out, c);
  return out;
}

} // namespace velmora
