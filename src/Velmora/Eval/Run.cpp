// Running the executable form: one function per kind of node and per way its value is asked for,
// as a number or as a value. Each keeps to what its own kind needs, so that the frames of a deep
// recursion, which pass through a few of them per nested application, stay small.

#include <utility>
#include <variant>

#include "Velmora/Compile.h"
#include "Velmora/Eval/Code.h"

namespace velmora::compiled {

const Frame sealedFrame{nullptr, nullptr, nullptr, 0.0};

namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

inline NumR number(double x) {
  return NumR{x, done};
}
inline NumR failure() {
  return NumR{0.0, failed};
}

template <class E, class... A> [[gnu::noinline, gnu::cold]] void fail(Run& run, A&&... args) {
  run.failure = report<E>(std::forward<A>(args)...);
}

// A built-in's failure becomes the error of the node that applied it; a projection outside its
// tuple is reported at the index.
[[gnu::noinline, gnu::cold]] void builtinFailure(Run& run, const BuiltinFailure& f,
                                                 const SourcePos& at, const SourcePos& indexAt) {
  run.failure = std::visit(
      Overloaded{
          [&](const failure::NegativeExponent&) { return report<err::NegExp>(at); },
          [&](const failure::EndlessSequence&) { return report<err::EndlessSec>(at); },
          [&](const failure::TupleLength& t) {
            return report<err::ProdLength>(at, static_cast<int>(t.expected),
                                           static_cast<int>(t.found));
          },
          [&](const failure::IndexOutOfRange&) { return report<err::OutOfRange>(indexAt); },
      },
      f);
}

// A parameter that a shorter tuple leaves unbound and that no caller binds: reading it fails
// silently. It is an element without a name, which no value of the language is.
inline bool isAbsent(const Val& v) {
  const VEnum* e = std::get_if<VEnum>(&v.v);
  return e && !e->name;
}
const Val& absentValue() {
  static const Val* absent = new Val{VEnum{}};
  return *absent;
}

// A value asked for as a number: a value of another kind waits in the run's stash.
[[gnu::noinline]] NumR stashed(const Val& v, Run& run) {
  run.stash = v;
  return NumR{0.0, notNumber};
}
inline NumR asNumber(const Val& v, Run& run) {
  if (const VR* r = std::get_if<VR>(&v.v))
    return number(r->number);
  return stashed(v, run);
}
// The paths that move whole values stay out of line: the frames of a recursion through the
// number paths keep no room for their temporaries.
[[gnu::noinline]] void assignNumber(Val& out, double x) {
  out = Val{VR{x}};
}
[[gnu::noinline]] void takeStash(Run& run, Val& out) {
  out = std::move(run.stash);
}

inline void setNumber(Val& out, double x) {
  if (VR* r = std::get_if<VR>(&out.v))
    r->number = x;
  else
    assignNumber(out, x);
}

// A value in an evaluating frame: most are numbers, which own nothing, so leaving the frame
// skips the destruction of one.
union Scratch {
  Val v;
  Scratch() : v() {}
  Scratch(const Scratch&) = delete;
  ~Scratch() {
    if (!std::holds_alternative<VR>(v.v))
      v.~Val();
  }
};

// The outcome of a number as a value.
inline bool fromNumber(NumR r, Run& run, Val& out) {
  if (r.status == done) {
    setNumber(out, r.v);
    return true;
  }
  if (r.status == notNumber) {
    takeStash(run, out);
    return true;
  }
  return false;
}

// A node whose type is a number, or a set of numbers, whose value is asked for as one. A
// comprehension does not check its base, so such a value may be of another kind all the same:
// the number paths take any value, only more slowly.
bool numeric(const Node& n) {
  const Ty* t = &n.ann->typ;
  while (const TyComp* c = std::get_if<TyComp>(&t->v))
    t = c->base.get();
  return std::holds_alternative<TyR>(t->v) || std::holds_alternative<TyZ>(t->v);
}

// ---- Run-time set checks ----

Status numberPasses(const CompCheck& check, double x, int depth, Run& run);

[[gnu::noinline, gnu::cold]] void notInteger(Run& run, const SourcePos& pos) {
  run.failure = report<err::Expected>(pos, std::vector<Ty>{Ty{TyZ{}}}, Ty{TyR{}});
}

[[gnu::noinline]] bool checkComp(const Node& n, const Val& v, int depth, Run& run) {
  CondPairs falsePairs;
  if (!falseConds(*n.comp, v, depth, run, falsePairs))
    return false;
  if (falsePairs.empty())
    return true;
  run.failure = report<err::NoCond>(n.ann->pos, v, n.comp->type->name,
                                    makeRc<CondPairs>(std::move(falsePairs)));
  return false;
}

[[gnu::noinline]] NumR checkNumberSlow(const Node& n, double x, int depth, Run& run) {
  if (n.test == Test::Integer) {
    if (isInteger(x))
      return number(x);
    notInteger(run, n.ann->pos);
    return failure();
  }
  const Status t = numberPasses(*n.comp, x, depth, run);
  if (t != isFalse)
    return t == done ? number(x) : failure();
  const Val v{VR{x}}; // a false condition: the report, as for any value
  return checkComp(n, v, depth, run) ? number(x) : failure();
}
// A relation between two reals, read from their order.
template <RelOp R> inline bool relNumbers(double x, double y) {
  const int c = realCompare(x, y);
  if constexpr (R == RelOp::Ne)
    return !realEqual(x, y);
  else if constexpr (R == RelOp::Eq)
    return realEqual(x, y);
  else if constexpr (R == RelOp::Lt)
    return c < 0;
  else if constexpr (R == RelOp::Gt)
    return c > 0;
  else if constexpr (R == RelOp::Le)
    return c <= 0;
  else
    return c >= 0;
}

// Whether a number passes a set whose every condition is a comparison with a number, known
// without calling anything; false also when the set is not of that kind.
inline bool comparisonsHold(const CompCheck& check, double x) {
  return check.comparesOnly && x >= check.low && x <= check.high;
}

// Unfloored: a whole number whose hundredfold is inexact (1e21) is still an integer.
inline NumR checkNumber(const Node& n, double x, int depth, Run& run) {
  if (n.test == Test::None || (n.test == Test::Integer && isInteger(x)) ||
      (n.test == Test::Comp && comparisonsHold(*n.comp, x))) [[likely]]
    return number(x);
  return checkNumberSlow(n, x, depth, run);
}

// The check of a node whose value came back as a number or in the stash, out of line: an
// application keeps no room in its frame for it, so that a deep recursion stays small.
[[gnu::noinline]] NumR checkOutcomeSlow(const Node& n, NumR r, int depth, Run& run) {
  if (r.status == failed)
    return r;
  if (r.status == done)
    return checkNumber(n, r.v, depth, run);
  Val v = std::move(run.stash); // the check may stash values of its own
  if (!checkValue(n, v, depth, run))
    return failure();
  run.stash = std::move(v);
  return r;
}
// Whether an application tests nothing of its result that its function's body has not tested
// already: an integer test after a body whose every result is tested to be an integer (or is an
// integer literal) passes whenever it is reached, so it is not made.
inline bool resultTested(const ApN& n) {
  return !n.checksResult;
}
inline NumR checkOutcome(const Node& n, NumR r, int depth, Run& run) {
  if (n.test == Test::None) [[likely]]
    return r;
  return checkOutcomeSlow(n, r, depth, run);
}
// The same with the integer test in line, for the applications of several parameters, and
// skipped where the body has made it: measured, both pay there and not in the one-parameter
// applications, whose frames they would enlarge.
inline NumR checkOutcomeInLine(const ApN& n, NumR r, int depth, Run& run) {
  if (resultTested(n) || r.status == failed ||
      (n.test == Test::Integer && r.status == done && isInteger(r.v))) [[likely]]
    return r;
  return checkOutcomeSlow(n, r, depth, run);
}

// The value of a variable or literal where it lies, when its node checks nothing.
inline const Val* inPlace(const Node& n, const Frame* f) {
  if (n.test != Test::None)
    return nullptr;
  if (n.kind == Kind::Slot)
    return f->values ? &f->values[static_cast<const SlotN&>(n).index] : nullptr;
  if (n.kind == Kind::Lit)
    return &static_cast<const LitN&>(n).value;
  if (n.kind == Kind::SlotOfMany) {
    const Val* v = &f->values[static_cast<const SlotN&>(n).index];
    return isAbsent(*v) ? nullptr : v;
  }
  return nullptr;
}

// The value of n into out, asked for in the way its type makes quickest.
inline bool valueOf(const Node& n, const Frame* f, int depth, Run& run, Val& out) {
  return n.val(n, f, depth, run, out);
}

// An operand's value where it lies, or else evaluated into room; null when the evaluation failed.
inline const Val* operand(const Node& n, const Frame* f, int depth, Run& run, Val& room) {
  if (const Val* v = inPlace(n, f))
    return v;
  return valueOf(n, f, depth, run, room) ? &room : nullptr;
}

// Out of line, so that the path of a number keeps no room for moving a value.
[[gnu::noinline]] NumR stashedMoving(Val& v, Run& run) {
  run.stash = std::move(v);
  return NumR{0.0, notNumber};
}

NumR numViaVal(const Node& n, const Frame* f, int depth, Run& run) {
  Val v;
  if (!n.val(n, f, depth, run, v))
    return failure();
  if (const VR* r = std::get_if<VR>(&v.v))
    return number(r->number);
  return stashedMoving(v, run);
}

bool valViaNum(const Node& n, const Frame* f, int depth, Run& run, Val& out) {
  return fromNumber(n.num(n, f, depth, run), run, out);
}

// ---- Literals and variables ----

NumR litNum(const Node& n, const Frame*, int depth, Run& run) {
  const Val& v = static_cast<const LitN&>(n).value;
  if (const VR* r = std::get_if<VR>(&v.v))
    return checkNumber(n, r->number, depth, run);
  if (!checkValue(n, v, depth, run))
    return failure();
  return stashed(v, run);
}
bool litVal(const Node& n, const Frame*, int depth, Run& run, Val& out) {
  const Val& v = static_cast<const LitN&>(n).value;
  if (n.test != Test::None && !checkValue(n, v, depth, run))
    return false;
  out = v;
  return true;
}

NumR slotNum(const Node& n, const Frame* f, int depth, Run& run) {
  if (!f->values)
    return checkNumber(n, f->number, depth, run);
  const Val& v = f->values[static_cast<const SlotN&>(n).index];
  if (const VR* r = std::get_if<VR>(&v.v))
    return checkNumber(n, r->number, depth, run);
  if (n.kind == Kind::SlotOfMany && isAbsent(v))
    return failure();
  if (!checkValue(n, v, depth, run))
    return failure();
  return stashed(v, run);
}
// A number bound in an unboxed frame, as a value.
[[gnu::noinline]] bool unboxed(const Node& n, double x, int depth, Run& run, Val& out) {
  if (checkNumber(n, x, depth, run).status != done)
    return false;
  setNumber(out, x);
  return true;
}

bool slotVal(const Node& n, const Frame* f, int depth, Run& run, Val& out) {
  if (!f->values)
    return unboxed(n, f->number, depth, run, out);
  const Val& v = f->values[static_cast<const SlotN&>(n).index];
  if ((n.kind == Kind::SlotOfMany && isAbsent(v)) ||
      (n.test != Test::None && !checkValue(n, v, depth, run)))
    return false;
  out = v;
  return true;
}

// Where a name the function does not bind lies: the frames of its callers front to back, then the
// prompt's variables; nothing behind a set condition's single binding. A frame's absent parameter
// binds nothing and the search goes on behind it.
enum class Where { Nowhere, Value, Number };
Where lookUp(Sym sym, const std::string& name, const Frame* from, const Run& run, const Val*& value,
             double& number) {
  for (const Frame* g = from; g; g = g->next) {
    if (g == &sealedFrame)
      return Where::Nowhere;
    const std::vector<Sym>& names = *g->names;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == sym) {
        if (!g->values) {
          number = g->number;
          return Where::Number;
        }
        if (isAbsent(g->values[i]))
          continue;
        value = &g->values[i];
        return Where::Value;
      }
  }
  if (run.prompt && (value = assocFind(*run.prompt, name)))
    return Where::Value;
  return Where::Nowhere;
}

bool freeVal(const Node& n0, const Frame* f, int depth, Run& run, Val& out) {
  const FreeN& n = static_cast<const FreeN&>(n0);
  const Val* v = nullptr;
  double x = 0;
  switch (lookUp(n.sym, *n.name, n.skipOwn ? f->next : f, run, v, x)) {
  case Where::Nowhere:
    return false;
  case Where::Number:
    return unboxed(n, x, depth, run, out);
  case Where::Value:
    break;
  }
  if (n.test != Test::None && !checkValue(n, *v, depth, run))
    return false;
  out = *v;
  return true;
}

// ---- Operators ----

bool isZero(const Val& v) {
  const VR* r = std::get_if<VR>(&v.v);
  return r && r->number == 0.0; // -0.0 too
}

template <Arith A> inline double arith(double x, double y) {
  if constexpr (A == Arith::Add)
    return addNumbers(x, y);
  else if constexpr (A == Arith::Sub)
    return subNumbers(x, y);
  else if constexpr (A == Arith::Mul)
    return mulNumbers(x, y);
  else
    return divNumbers(x, y);
}

// The operator applied to the operands' values: the zero test of "/", the arithmetic on two
// numbers as the built-ins compute it, or the operator itself.
bool applyOp(const OpN& n, const Val& a, const Val& b, int depth, Run& run, Val& out) {
  if (n.divText && isZero(b)) {
    fail<err::DivZero>(run, n.ann->pos);
    return false;
  }
  const VR* x = std::get_if<VR>(&a.v);
  const VR* y = std::get_if<VR>(&b.v);
  if (n.kind == Kind::Arith && x && y) {
    double r = 0;
    switch (n.arith) {
    case Arith::Add:
      r = arith<Arith::Add>(x->number, y->number);
      break;
    case Arith::Sub:
      r = arith<Arith::Sub>(x->number, y->number);
      break;
    case Arith::Mul:
      r = arith<Arith::Mul>(x->number, y->number);
      break;
    case Arith::Div:
      r = arith<Arith::Div>(x->number, y->number);
      break;
    }
    out = Val{VR{r}};
  } else {
    BuiltinResult r = n.op->impl(a, b);
    if (!r.ok()) {
      builtinFailure(run, r.failure(), n.ann->pos, n.right->ann->pos);
      return false;
    }
    out = std::move(r).value();
  }
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// An arithmetic operand that is not a number: the operator itself decides what follows.
[[gnu::noinline]] NumR arithOtherLeft(const OpN& n, const Frame* f, int depth, Run& run) {
  const Val a = std::move(run.stash);
  Val b;
  Val out;
  if (!valueOf(*n.right, f, depth, run, b) || !applyOp(n, a, b, depth, run, out))
    return failure();
  return asNumber(out, run);
}
[[gnu::noinline]] NumR arithOtherRight(const OpN& n, double x, int depth, Run& run) {
  const Val a{VR{x}};
  const Val b = std::move(run.stash);
  Val out;
  if (!applyOp(n, a, b, depth, run, out))
    return failure();
  return asNumber(out, run);
}

// Whether a parameter's number, read where it lies, passes the test its shape makes there.
[[gnu::always_inline]] inline bool passesAsRead(Shape s, const Node& n, double x) {
  return s == Shape::Slot || (s == Shape::SlotZ ? isInteger(x) : comparisonsHold(*n.comp, x));
}

// An operand read where it lies, for the shapes that allow it; false sends the operation down
// its general path, which asks the operand's node (reading has no effect, so reading again is
// the same).
template <Shape S>
[[gnu::always_inline]] inline bool quick(const Node& n, const Frame* f, double& x) {
  if constexpr (S == Shape::Num) {
    x = static_cast<const LitN&>(n).number;
    return true;
  } else {
    const Val* values = f->values;
    if (!values) {
      x = f->number;
    } else {
      const VR* r = std::get_if<VR>(&values[static_cast<const SlotN&>(n).index].v);
      if (!r)
        return false;
      x = r->number;
    }
    return passesAsRead(S, n, x);
  }
}

// The same for a node whose shape is known only when it runs: false for Shape::Any, whose node
// is asked, as for a value that is not a number.
[[gnu::always_inline]] inline bool readsInPlace(const Node& n, const Frame* f, double& x) {
  const Shape shape = n.shape;
  if (shape == Shape::Any)
    return false;
  if (shape == Shape::Num)
    return quick<Shape::Num>(n, f, x);
  return quick<Shape::Slot>(n, f, x) && passesAsRead(shape, n, x);
}

// A parameter's number asked for through its node, read in place as its shape allows: a leaf
// that needs no frame of its own, which slotNum does.
template <Shape S> NumR slotNumAs(const Node& n, const Frame* f, int depth, Run& run) {
  double x;
  if (quick<S>(n, f, x)) [[likely]]
    return number(x);
  return slotNum(n, f, depth, run);
}

// Plain: no zero test and no set check, so that once the right operand is known nothing but the
// left operand's number is needed, and a recursion through the right operand keeps a small frame.
template <Arith A, Shape L, Shape R, bool Plain>
NumR arithNum(const Node& n0, const Frame* f, int depth, Run& run) {
  const OpN& n = static_cast<const OpN&>(n0);
  double x;
  if constexpr (L == Shape::Any) {
    const NumR a = n.left->num(*n.left, f, depth, run);
    if (a.status != done) [[unlikely]]
      return a.status == failed ? a : arithOtherLeft(n, f, depth, run);
    x = a.v;
  } else if (!quick<L>(*n.left, f, x)) [[unlikely]] {
    return arithNum<A, Shape::Any, R, Plain>(n0, f, depth, run);
  }
  double y;
  if constexpr (R == Shape::Any) {
    const NumR b = n.right->num(*n.right, f, depth, run);
    if (b.status != done) [[unlikely]] // a plain node checks nothing, at any depth
      return b.status == failed ? b : arithOtherRight(n, x, Plain ? 0 : depth, run);
    y = b.v;
  } else if (!quick<R>(*n.right, f, y)) [[unlikely]] {
    // Read in place, both operands leave nothing to save around a call.
    return arithNum<A, L, Shape::Any, Plain>(n0, f, depth, run);
  }
  if constexpr (Plain) {
    return number(arith<A>(x, y));
  } else {
    if (n.divText && y == 0.0) [[unlikely]] {
      fail<err::DivZero>(run, n.ann->pos);
      return failure();
    }
    return checkNumber(n, arith<A>(x, y), depth, run);
  }
}

bool opVal(const Node& n0, const Frame* f, int depth, Run& run, Val& out) {
  const OpN& n = static_cast<const OpN&>(n0);
  Val av;
  const Val* a = operand(*n.left, f, depth, run, av);
  if (!a)
    return false;
  Val bv;
  const Val* b = operand(*n.right, f, depth, run, bv);
  if (!b)
    return false;
  return applyOp(n, *a, *b, depth, run, out);
}

NumR missingNum(const Node&, const Frame*, int, Run&) {
  return failure();
}
bool missingVal(const Node&, const Frame*, int, Run&, Val&) {
  return false;
}

bool preVal(const Node& n0, const Frame* f, int depth, Run& run, Val& out) {
  const PreN& n = static_cast<const PreN&>(n0);
  Val av;
  const Val* a = operand(*n.operand, f, depth, run, av);
  if (!a)
    return false;
  BuiltinResult r = n.fn->impl(*a);
  if (!r.ok()) {
    builtinFailure(run, r.failure(), n.ann->pos, n.ann->pos);
    return false;
  }
  out = std::move(r).value();
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// Negation of a number, as the built-in "-" computes it.
NumR negNum(const Node& n0, const Frame* f, int depth, Run& run) {
  const PreN& n = static_cast<const PreN&>(n0);
  const NumR a = n.operand->num(*n.operand, f, depth, run);
  if (a.status == done) [[likely]]
    return checkNumber(n, negNumber(a.v), depth, run);
  if (a.status == failed)
    return a;
  return numViaVal(n, f, depth, run);
}

// The alternative a body takes in its frame: the node of its value, or null when a guard failed.
// A chain of alternatives is walked, not recursed. In line in the applications, so that a
// recursion spends no frame of its own on the body.
[[gnu::always_inline]] inline const Node* chosen(const GNode& g, const Frame* f, int depth,
                                                 Run& run) {
  for (const GNode::Alt& alt : g.alts) {
    const Status t = alt.guard->test(*alt.guard, f, depth, run);
    if (t != isFalse)
      return t == failed ? nullptr : alt.value;
  }
  return g.last;
}
// The same walk with the value asked for where its alternative is found: measured, the
// one-parameter applications pay for the test of a null node between the two.
[[gnu::always_inline]] inline NumR bodyNumIn(const GNode& g, const Frame* f, int depth, Run& run) {
  for (const GNode::Alt& alt : g.alts) {
    const Status t = alt.guard->test(*alt.guard, f, depth, run);
    if (t != isFalse) {
      if (t == failed)
        return failure();
      return alt.value->num(*alt.value, f, depth, run);
    }
  }
  return g.last->num(*g.last, f, depth, run);
}
[[gnu::always_inline]] inline bool bodyValIn(const GNode& g, const Frame* f, int depth, Run& run,
                                             Val& out) {
  for (const GNode::Alt& alt : g.alts) {
    const Status t = alt.guard->test(*alt.guard, f, depth, run);
    if (t != isFalse) {
      if (t == failed)
        return false;
      return alt.value->val(*alt.value, f, depth, run, out);
    }
  }
  return g.last->val(*g.last, f, depth, run, out);
}

// ---- Applications ----

[[gnu::noinline, gnu::cold]] void refuse(const ApN& n, Run& run) {
  fail<err::EvalLimit>(run, n.ann->pos);
}

// Whether an application at depth may go one level deeper: it reaches neither the nesting limit
// nor the end of evaluation's share of the stack. Every application's depth is tested here.
inline bool roomForOneMore(int depth) {
  return depth + 1 != applicationNestingLimit && !stackNearlyFull();
}

// One application deeper, unless there is no room for it: that is refused with the nesting-limit
// error at the application.
inline bool enter(const ApN& n, int depth, Run& run) {
  if (!roomForOneMore(depth)) [[unlikely]] {
    refuse(n, run);
    return false;
  }
  return true;
}

bool builtinVal(const Node& n0, const Frame* f, int d, Run& run, Val& out) {
  const ApN& n = static_cast<const ApN&>(n0);
  if (!enter(n, d, run))
    return false;
  const int depth = d + 1;
  Scratch av;
  const Val* a = operand(*n.arg, f, depth, run, av.v);
  if (!a)
    return false;
  if (n.firstOrRest && esVacia(*a)) {
    fail<err::EmptySec>(run, n.ann->pos, *n.name);
    return false;
  }
  BuiltinResult r = n.builtin->impl(*a);
  if (!r.ok()) {
    builtinFailure(run, r.failure(), n.ann->pos, n.ann->pos);
    return false;
  }
  out = std::move(r).value();
  return n.test == Test::None || checkValue(n, out, depth, run);
}

bool apMissingVal(const Node& n0, const Frame*, int d, Run& run, Val&) {
  (void)enter(static_cast<const ApN&>(n0), d, run);
  return false;
}

// The frame of a function of none or several parameters: the components of its tuple argument,
// as many as the shorter of the two lists has. A parameter past the end of a shorter tuple is not
// bound by the application: it is the name as the callers' frames and the prompt bind it, looked
// up once here (nothing they bind changes while the body runs), and absent where none does.
[[gnu::noinline]] bool bindMany(const ApN& n, const Val& arg, const Frame* caller, Run& run,
                                Frame& out, std::vector<Val>& unbound) {
  const CFun& fn = *n.user;
  const VProd* prod = std::get_if<VProd>(&arg.v);
  if (!prod)
    brainExploded("EVAL1.");
  if (fn.params.empty()) {
    out = Frame{&fn.params, nullptr, caller, 0.0};
    return true;
  }
  const std::size_t found = prod->components.size();
  if (found >= fn.params.size()) {
    out = Frame{&fn.params, prod->components.begin(), caller, 0.0};
    return true;
  }
  unbound.reserve(fn.params.size());
  for (std::size_t i = 0; i < found; ++i)
    unbound.push_back(prod->components[i]);
  for (std::size_t i = found; i < fn.params.size(); ++i) {
    const Val* v = nullptr;
    double x = 0;
    switch (lookUp(fn.params[i], fn.source->params[i], caller, run, v, x)) {
    case Where::Nowhere:
      unbound.push_back(absentValue());
      break;
    case Where::Number:
      unbound.push_back(Val{VR{x}});
      break;
    case Where::Value:
      unbound.push_back(*v);
      break;
    }
  }
  out = Frame{&fn.params, unbound.data(), caller, 0.0};
  return true;
}

inline const GNode& bodyOf(const CFun& fn) {
  return fn.body ? *fn.body : *compileBody(fn);
}

// The frame of a function of several parameters bound from its argument's value, a tuple of
// another length included.
[[gnu::noinline]] NumR boundNum(const ApN& n, const Val& arg, const Frame* f, int depth, Run& run) {
  Frame callee{};
  std::vector<Val> unbound;
  if (!bindMany(n, arg, f, run, callee, unbound))
    return failure();
  return checkOutcome(n, bodyNum(bodyOf(*n.user), &callee, depth, run), depth, run);
}

[[gnu::noinline]] NumR userManyNum(const ApN& n, const Frame* f, int depth, Run& run) {
  Scratch av;
  const Val* a = operand(*n.arg, f, depth, run, av.v);
  if (!a)
    return failure();
  return boundNum(n, *a, f, depth, run);
}

// A function of several parameters applied to an argument other than a tuple expression of as
// many components: most often a tuple value with a component for each parameter, which the
// callee's frame points into.
NumR tupleNum(const Node& n0, const Frame* f, int d, Run& run) {
  const ApN& n = static_cast<const ApN&>(n0);
  if (!enter(n, d, run))
    return failure();
  const int depth = d + 1;
  const CFun& fn = *n.user;
  const GNode& body = bodyOf(fn);
  Scratch av;
  const Val* a = operand(*n.arg, f, depth, run, av.v);
  if (!a)
    return failure();
  const VProd* prod = std::get_if<VProd>(&a->v);
  if (!prod || prod->components.size() < fn.params.size()) [[unlikely]]
    return boundNum(n, *a, f, depth, run);
  const Frame callee{&fn.params, prod->components.begin(), f, 0.0};
  return checkOutcomeInLine(n, bodyNumIn(body, &callee, depth, run), depth, run);
}

NumR userNumAny(const Node& n0, const Frame* f, int d, Run& run) {
  const ApN& n = static_cast<const ApN&>(n0);
  if (!enter(n, d, run))
    return failure();
  const int depth = d + 1;
  const CFun& fn = *n.user;
  const GNode& body = bodyOf(fn);
  if (fn.params.size() != 1) [[unlikely]]
    return userManyNum(n, f, depth, run);
  Scratch av;
  const Val* a = operand(*n.arg, f, depth, run, av.v);
  if (!a)
    return failure();
  const Frame callee{&fn.params, a, f, 0.0};
  return checkOutcome(n, bodyNumIn(body, &callee, depth, run), depth, run);
}

[[gnu::noinline]] bool userManyVal(const ApN& n, const Frame* f, int depth, Run& run, Val& out) {
  Scratch av;
  const Val* a = operand(*n.arg, f, depth, run, av.v);
  if (!a)
    return false;
  Frame callee{};
  std::vector<Val> unbound;
  if (!bindMany(n, *a, f, run, callee, unbound) ||
      !bodyVal(bodyOf(*n.user), &callee, depth, run, out))
    return false;
  return n.test == Test::None || checkValue(n, out, depth, run);
}

bool userValAny(const Node& n0, const Frame* f, int d, Run& run, Val& out) {
  const ApN& n = static_cast<const ApN&>(n0);
  if (!enter(n, d, run))
    return false;
  const int depth = d + 1;
  const CFun& fn = *n.user;
  const GNode& body = bodyOf(fn);
  if (fn.params.size() != 1) [[unlikely]]
    return userManyVal(n, f, depth, run, out);
  Scratch av;
  const Val* a = operand(*n.arg, f, depth, run, av.v);
  if (!a)
    return false;
  const Frame callee{&fn.params, a, f, 0.0};
  if (!bodyValIn(body, &callee, depth, run, out))
    return false;
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// How the argument of a one-parameter application is had, decided when compiling: where it lies
// (a parameter or literal that checks nothing), asked for as a number, or as a value.
enum class ArgWay { InPlace, Number, Value };

// The frame of a one-parameter application whose argument lies in place: in the caller's frame
// (unboxed there too, or not) or in a literal.
inline Frame inPlaceFrame(const Node& arg, const CFun& fn, const Frame* f) {
  if (arg.kind == Kind::Lit)
    return Frame{&fn.params, &static_cast<const LitN&>(arg).value, f, 0.0};
  if (!f->values)
    return Frame{&fn.params, nullptr, f, f->number};
  return Frame{&fn.params, &f->values[static_cast<const SlotN&>(arg).index], f, 0.0};
}

// An argument asked for as a number that is not one: the value from the stash, bound boxed.
[[gnu::noinline]] NumR userNumBoxed(const ApN& n, const GNode& body, const Frame* f, int depth,
                                    Run& run) {
  Scratch av;
  av.v = std::move(run.stash);
  const Frame callee{&n.user->params, &av.v, f, 0.0};
  return checkOutcome(n, bodyNum(body, &callee, depth, run), depth, run);
}
[[gnu::noinline]] bool userValBoxed(const ApN& n, const GNode& body, const Frame* f, int depth,
                                    Run& run, Val& out) {
  Scratch av;
  av.v = std::move(run.stash);
  const Frame callee{&n.user->params, &av.v, f, 0.0};
  if (!bodyVal(body, &callee, depth, run, out))
    return false;
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// A compiled one-parameter function below the limit, the common case; the first application
// (which compiles the body), the limit and functions of other arities take the general path.
template <ArgWay W> NumR userNum(const Node& n0, const Frame* f, int d, Run& run) {
  const ApN& n = static_cast<const ApN&>(n0);
  const CFun& fn = *n.user;
  const GNode* body = fn.body;
  if (!body || !roomForOneMore(d) || fn.params.size() != 1) [[unlikely]]
    return userNumAny(n0, f, d, run);
  const int depth = d + 1;
  if constexpr (W == ArgWay::InPlace) {
    const Frame callee = inPlaceFrame(*n.arg, fn, f);
    return checkOutcome(n, bodyNumIn(*body, &callee, depth, run), depth, run);
  } else if constexpr (W == ArgWay::Number) {
    const NumR x = n.arg->num(*n.arg, f, depth, run);
    if (x.status != done) [[unlikely]]
      return x.status == failed ? x : userNumBoxed(n, *body, f, depth, run);
    const Frame callee{&fn.params, nullptr, f, x.v};
    return checkOutcome(n, bodyNumIn(*body, &callee, depth, run), depth, run);
  } else {
    Scratch av;
    if (!n.arg->val(*n.arg, f, depth, run, av.v))
      return failure();
    const Frame callee{&fn.params, &av.v, f, 0.0};
    return checkOutcome(n, bodyNumIn(*body, &callee, depth, run), depth, run);
  }
}

template <ArgWay W> bool userVal(const Node& n0, const Frame* f, int d, Run& run, Val& out) {
  const ApN& n = static_cast<const ApN&>(n0);
  const CFun& fn = *n.user;
  const GNode* body = fn.body;
  if (!body || !roomForOneMore(d) || fn.params.size() != 1) [[unlikely]]
    return userValAny(n0, f, d, run, out);
  const int depth = d + 1;
  if constexpr (W == ArgWay::InPlace) {
    const Frame callee = inPlaceFrame(*n.arg, fn, f);
    if (!bodyValIn(*body, &callee, depth, run, out))
      return false;
  } else if constexpr (W == ArgWay::Number) {
    const NumR x = n.arg->num(*n.arg, f, depth, run);
    if (x.status != done) [[unlikely]]
      return x.status != failed && userValBoxed(n, *body, f, depth, run, out);
    const Frame callee{&fn.params, nullptr, f, x.v};
    if (!bodyValIn(*body, &callee, depth, run, out))
      return false;
  } else {
    Scratch av;
    if (!n.arg->val(*n.arg, f, depth, run, av.v))
      return false;
    const Frame callee{&fn.params, &av.v, f, 0.0};
    if (!bodyValIn(*body, &callee, depth, run, out))
      return false;
  }
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// The slots of the frame of an application of several parameters, on the evaluating stack. Each
// starts as the number 0, which owns nothing, so that the frame can be left at any point (a
// component that fails or runs out of memory) and a component's value is made over it without
// destroying it; most hold numbers, so leaving the frame destroys only the others.
template <std::size_t N> union Slots {
  Val v[N];
  Slots() {
#pragma GCC unroll 4
    for (Val& x : v)
      ::new (&x) Val();
  }
  Slots(const Slots&) = delete;
  ~Slots() {
#pragma GCC unroll 4
    for (Val& x : v)
      if (!std::holds_alternative<VR>(x.v))
        x.~Val();
  }
  // Numbers again, ready for the components of another application.
  void clear() {
#pragma GCC unroll 4
    for (Val& x : v)
      if (!std::holds_alternative<VR>(x.v)) {
        x.~Val();
        ::new (&x) Val();
      }
  }
};

// One component of a spread argument made in its slot, over the number 0 it holds: read where it
// lies for the shapes that allow it, asked for as a number when its type is one.
[[gnu::always_inline]] inline bool intoSlot(const Node& c, const Frame* f, int depth, Run& run,
                                            Val& slot) {
  double x;
  if (readsInPlace(c, f, x)) {
    ::new (&slot) Val(VR{x});
    return true;
  }
  if (!c.asNumber)
    return c.val(c, f, depth, run, slot);
  const NumR r = c.num(c, f, depth, run);
  if (r.status == done) [[likely]] {
    ::new (&slot) Val(VR{r.v});
    return true;
  }
  if (r.status == failed)
    return false;
  ::new (&slot) Val(std::move(run.stash));
  return true;
}

// A function of N parameters applied to a tuple expression of N components that checks nothing
// of its own: each component is evaluated, in order, straight into its slot of the callee's frame,
// and no tuple is built. The application ticks before its argument is evaluated, as every one does.
// The loop is unrolled: N is two to four, and each component's read is then a few instructions.
template <std::size_t N>
[[gnu::always_inline]] inline bool spreadInto(const ApN& n, const Frame* f, int depth, Run& run,
                                              Slots<N>& slots) {
  const Node* const* components = static_cast<const ProdN&>(*n.arg).components.data();
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i)
    if (!intoSlot(*components[i], f, depth, run, slots.v[i])) [[unlikely]]
      return false;
  return true;
}

// The application a body of fn ends in, v, when it may take over fn's frame: a function of N
// parameters applied to a tuple expression of as many components, from a function whose frame no
// lookup can find. Once v's components are made nothing reads that frame again, so they replace
// its slots and the next body runs in the same frame, in a loop (tailNum, tailVal). A recursion
// through such applications keeps one frame however deep it goes; each level still ticks, is
// refused at the nesting limit, and is linked in front of the same callers, which are all that a
// lookup behind it can find.
//
// The result of each level would be checked by its application on the way back, the innermost
// first. So the loop takes only applications that check nothing that their body has not, and one
// application that does (owed, the first such): a recursion through the same application makes
// the same check of the same value at every level, and the check made once, at the innermost
// level's depth, fails or passes as the first of them would.
template <std::size_t N> inline const ApN* tailOf(const Node& v, const ApN* owed) {
  if (v.kind != Kind::ApUser)
    return nullptr;
  const ApN& t = static_cast<const ApN&>(v);
  return t.takesOverFrame && t.spread == N && (!owed || owed == &t || resultTested(t)) ? &t
                                                                                       : nullptr;
}

// The levels from the tail application t on, in the frame the first one takes over (first holds
// its slots): out of line, so that the applications that end in none keep no room for the spare
// slots. Each level's components are made in the spare slots, from the frame they replace; the
// slots that held the frame are then the spare ones.
template <std::size_t N> struct TailLoop {
  Slots<N>* slots;
  Slots<N>* spare;
  Frame frame;
  int depth;
  const ApN* owed = nullptr;
  int owedDepth = 0;

  // The body of the next level and its value's node, in the frame taken over; null when it failed.
  const Node* next(const ApN& t, Run& run) {
    if (!enter(t, depth, run))
      return nullptr;
    ++depth;
    const CFun& fn = *t.user;
    const GNode& body = bodyOf(fn); // compiled before the components, as in every application
    if (!spreadInto<N>(t, &frame, depth, run, *spare))
      return nullptr;
    slots->clear();
    std::swap(slots, spare);
    frame = Frame{&fn.params, slots->v, frame.next, 0.0};
    if (!resultTested(t)) {
      owed = &t;
      owedDepth = depth;
    }
    return chosen(body, &frame, depth, run);
  }
};

template <std::size_t N>
[[gnu::noinline]] NumR tailNum(const ApN* t, Slots<N>& first, const Frame& frame, int depth,
                               Run& run) {
  Slots<N> other;
  TailLoop<N> loop{&first, &other, frame, depth};
  for (;;) {
    const Node* v = loop.next(*t, run);
    if (!v)
      return failure();
    const ApN* u = tailOf<N>(*v, loop.owed);
    if (!u) {
      const NumR r = v->num(*v, &loop.frame, loop.depth, run);
      return loop.owed ? checkOutcomeInLine(*loop.owed, r, loop.owedDepth, run) : r;
    }
    t = u;
  }
}
template <std::size_t N>
[[gnu::noinline]] bool tailVal(const ApN* t, Slots<N>& first, const Frame& frame, int depth,
                               Run& run, Val& out) {
  Slots<N> other;
  TailLoop<N> loop{&first, &other, frame, depth};
  for (;;) {
    const Node* v = loop.next(*t, run);
    if (!v)
      return false;
    const ApN* u = tailOf<N>(*v, loop.owed);
    if (!u) {
      if (!v->val(*v, &loop.frame, loop.depth, run, out))
        return false;
      return !loop.owed || checkValue(*loop.owed, out, loop.owedDepth, run);
    }
    t = u;
  }
}

template <std::size_t N> NumR spreadNum(const Node& n0, const Frame* f, int d, Run& run) {
  const ApN& n = static_cast<const ApN&>(n0);
  if (!enter(n, d, run))
    return failure();
  const int depth = d + 1;
  const CFun& fn = *n.user;
  const GNode& body = bodyOf(fn);
  Slots<N> slots;
  if (!spreadInto<N>(n, f, depth, run, slots))
    return failure();
  const Frame callee{&fn.params, slots.v, f, 0.0};
  const Node* v = chosen(body, &callee, depth, run);
  if (!v)
    return failure();
  const ApN* t = tailOf<N>(*v, nullptr);
  const NumR r = t ? tailNum<N>(t, slots, callee, depth, run) : v->num(*v, &callee, depth, run);
  return checkOutcomeInLine(n, r, depth, run);
}

template <std::size_t N> bool spreadVal(const Node& n0, const Frame* f, int d, Run& run, Val& out) {
  const ApN& n = static_cast<const ApN&>(n0);
  if (!enter(n, d, run))
    return false;
  const int depth = d + 1;
  const CFun& fn = *n.user;
  const GNode& body = bodyOf(fn);
  Slots<N> slots;
  if (!spreadInto<N>(n, f, depth, run, slots))
    return false;
  const Frame callee{&fn.params, slots.v, f, 0.0};
  const Node* v = chosen(body, &callee, depth, run);
  if (!v)
    return false;
  const ApN* t = tailOf<N>(*v, nullptr);
  if (!(t ? tailVal<N>(t, slots, callee, depth, run, out) : v->val(*v, &callee, depth, run, out)))
    return false;
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// ---- Tuples ----

bool prodVal(const Node& n0, const Frame* f, int depth, Run& run, Val& out) {
  const ProdN& n = static_cast<const ProdN&>(n0);
  // Each component is evaluated straight into its place in the new tuple's node.
  RcArray<Val> parts(n.components.size());
  Val* part = parts.exclusive();
  for (std::size_t i = 0; i < n.components.size(); ++i)
    if (!valueOf(*n.components[i], f, depth, run, part[i]))
      return false;
  out.v.emplace<VProd>(VProd{std::move(parts)}); // in place: no value in between to destroy
  return n.test == Test::None || checkValue(n, out, depth, run);
}

// ---- Conditions ----

// The conditions of a set on a number: done when all are true, isFalse when one is false, failed
// when one failed: the comparisons of the common set, or the conditions on a frame that binds the
// variable to the number unboxed. Nothing is allocated.
Status numberPasses(const CompCheck& check, double x, int depth, Run& run) {
  if (check.comparesOnly)
    return comparisonsHold(check, x) ? done : isFalse;
  prepare(check);
  for (const CompCheck::Pair& p : check.pairs) {
    const Frame only{&p.var, nullptr, &sealedFrame, x};
    const Status t = p.cond->test(*p.cond, &only, depth, run);
    if (t != done)
      return t;
  }
  return done;
}

int compareVals(const Val& a, const Val& b) {
  const VR* x = std::get_if<VR>(&a.v);
  const VR* y = std::get_if<VR>(&b.v);
  if (x && y)
    return realCompare(x->number, y->number);
  return valCompare(a, b);
}

bool equalVals(const Val& a, const Val& b) {
  const VR* x = std::get_if<VR>(&a.v);
  const VR* y = std::get_if<VR>(&b.v);
  if (x && y)
    return realEqual(x->number, y->number);
  return a == b;
}

bool relates(const Val& a, RelOp rel, const Val& b) {
  switch (rel) {
  case RelOp::Ne:
    return !equalVals(a, b);
  case RelOp::Eq:
    return equalVals(a, b);
  case RelOp::Lt:
    return compareVals(a, b) < 0;
  case RelOp::Gt:
    return compareVals(a, b) > 0;
  case RelOp::Le:
    return compareVals(a, b) <= 0;
  case RelOp::Ge:
    return compareVals(a, b) >= 0;
  }
  brainExploded("src/Velmora/Eval:(33,32)-(39,66)|case");
}

Status relValTest(const CNode& c0, const Frame* f, int depth, Run& run) {
  const RelN& c = static_cast<const RelN&>(c0);
  Val av;
  const Val* a = operand(*c.left, f, depth, run, av);
  if (!a)
    return failed;
  Val bv;
  const Val* b = operand(*c.right, f, depth, run, bv);
  if (!b)
    return failed;
  return relates(*a, c.rel, *b) ? done : isFalse;
}

// A relation between numeric operands whose value turned out not to be a number.
[[gnu::noinline]] Status relOtherLeft(const RelN& c, const Frame* f, int depth, Run& run) {
  const Val a = std::move(run.stash);
  Val b;
  if (!valueOf(*c.right, f, depth, run, b))
    return failed;
  return relates(a, c.rel, b) ? done : isFalse;
}
[[gnu::noinline]] Status relOtherRight(const RelN& c, double x, Run& run) {
  const Val a{VR{x}};
  const Val b = std::move(run.stash);
  return relates(a, c.rel, b) ? done : isFalse;
}

template <RelOp R, Shape L, Shape S>
Status relNumTest(const CNode& c0, const Frame* f, int depth, Run& run) {
  const RelN& c = static_cast<const RelN&>(c0);
  double x;
  if constexpr (L == Shape::Any) {
    const NumR a = c.left->num(*c.left, f, depth, run);
    if (a.status != done) [[unlikely]]
      return a.status == failed ? failed : relOtherLeft(c, f, depth, run);
    x = a.v;
  } else if (!quick<L>(*c.left, f, x)) [[unlikely]] {
    return relNumTest<R, Shape::Any, S>(c0, f, depth, run);
  }
  double y;
  if constexpr (S == Shape::Any) {
    const NumR b = c.right->num(*c.right, f, depth, run);
    if (b.status != done) [[unlikely]]
      return b.status == failed ? failed : relOtherRight(c, x, run);
    y = b.v;
  } else if (!quick<S>(*c.right, f, y)) [[unlikely]] {
    return relNumTest<R, L, Shape::Any>(c0, f, depth, run); // as in arithNum
  }
  return relNumbers<R>(x, y) ? done : isFalse;
}

// Both operands are evaluated before the unknown text ends the program.
Status relUnknownTest(const CNode& c0, const Frame* f, int depth, Run& run) {
  const RelN& c = static_cast<const RelN&>(c0);
  Val a;
  Val b;
  if (!valueOf(*c.left, f, depth, run, a) || !valueOf(*c.right, f, depth, run, b))
    return failed;
  brainExploded("src/Velmora/Eval:(33,32)-(39,66)|case");
}

Status predTest(const CNode& c0, const Frame* f, int depth, Run& run) {
  const PredN& c = static_cast<const PredN&>(c0);
  if (!c.arg)
    return isFalse;
  if (const Val* v = inPlace(*c.arg, f)) // most often a parameter: no room to make
    return esVacia(*v) ? done : isFalse;
  Val v;
  if (!valueOf(*c.arg, f, depth, run, v))
    return failed;
  return esVacia(v) ? done : isFalse;
}

// Every member is evaluated, a false one included; only a failure stops the members after it.
Status andTest(const CNode& c0, const Frame* f, int depth, Run& run) {
  const AndN& c = static_cast<const AndN&>(c0);
  bool all = true;
  for (const CNode* m : c.members) {
    const Status t = m->test(*m, f, depth, run);
    if (t == failed)
      return failed;
    all = all && t == done;
  }
  return all ? done : isFalse;
}

// f applied to the shape as a constant, for picking the entry point specialised for it. The
// entry points are picked by code rather than from tables of their addresses, which the loader
// would have to relocate at every start.
template <class F> auto withShape(Shape s, F f) {
  switch (s) {
  case Shape::Any:
    return f(std::integral_constant<Shape, Shape::Any>{});
  case Shape::Slot:
    return f(std::integral_constant<Shape, Shape::Slot>{});
  case Shape::SlotZ:
    return f(std::integral_constant<Shape, Shape::SlotZ>{});
  case Shape::SlotIn:
    return f(std::integral_constant<Shape, Shape::SlotIn>{});
  case Shape::Num:
    return f(std::integral_constant<Shape, Shape::Num>{});
  }
  brainExploded("src/Velmora/Eval:(33,32)-(39,66)|case");
}

// The entry point of each pair of operand shapes.
template <Arith A, bool P> NumFn arithPick(Shape l, Shape r) {
  return withShape(l, [r](auto L) {
    constexpr Shape left = decltype(L)::value;
    return withShape(r, [](auto R) -> NumFn { return &arithNum<A, left, R.value, P>; });
  });
}
template <Arith A> NumFn arithFn(const OpN& n) {
  const Shape l = n.left->shape;
  const Shape r = n.right->shape;
  if (!n.divText && n.test == Test::None)
    return arithPick<A, true>(l, r);
  return arithPick<A, false>(l, r);
}
template <RelOp R> TestFn relFn(Shape l, Shape r) {
  return withShape(l, [r](auto L) {
    constexpr Shape left = decltype(L)::value;
    return withShape(r, [](auto S) -> TestFn { return &relNumTest<R, left, S.value>; });
  });
}

} // namespace

// A chain of alternatives is walked, not recursed.
NumR bodyNum(const GNode& g, const Frame* f, int depth, Run& run) {
  return bodyNumIn(g, f, depth, run);
}

bool bodyVal(const GNode& g, const Frame* f, int depth, Run& run, Val& out) {
  return bodyValIn(g, f, depth, run, out);
}

// Out of line: inlined into the nodes that read a value, it would make their path without a test
// dearer.
[[gnu::noinline]] bool checkValue(const Node& n, const Val& v, int depth, Run& run) {
  if (n.test == Test::Integer) {
    const VR* r = std::get_if<VR>(&v.v);
    if (!r) { // a non-number here ends the run as the rounding does
      (void)builtins::round(v);
      brainExploded("EVAL1.");
    }
    if (isInteger(r->number))
      return true;
    notInteger(run, n.ann->pos);
    return false;
  }
  if (n.test == Test::Comp) {
    if (const VR* r = std::get_if<VR>(&v.v)) {
      const Status t = numberPasses(*n.comp, r->number, depth, run);
      if (t != isFalse)
        return t == done;
    }
    return checkComp(n, v, depth, run);
  }
  return true;
}

bool falseConds(const CompCheck& check, const Val& v, int depth, Run& run, CondPairs& out) {
  prepare(check);
  for (const CompCheck::Pair& p : check.pairs) {
    const Frame only{&p.var, &v, &sealedFrame, 0.0};
    const Status t = p.cond->test(*p.cond, &only, depth, run);
    if (t == failed)
      return false;
    if (t == isFalse)
      out.emplace_back(p.source->var, p.source->cond);
  }
  return true;
}

// The entry points of each kind of node, num (its value as a number) and val (as a value):
// - Lit and Slot: litNum/litVal and slotNum/slotVal, or slotNumAs for a parameter read in place
//   by its shape; a number literal and a parameter that check nothing, or only that they are
//   integers or in an interval, are also read in place by their parents (shape).
// - Free: freeVal, the lookup through the callers' frames and the prompt.
// - Arith: arithNum for its operator and its operands' shapes, and valViaNum.
// - Op: opVal, the operator's built-in; Missing: silent failure both ways.
// - Pre: preVal, and negNum for a negation whose type is a number.
// - ApUser: spreadNum/spreadVal for two to four parameters and a tuple expression of as many
//   components; tupleNum/userValAny for two or more parameters and another argument, bound from
//   its tuple value; otherwise userNum/userVal by how the argument is had (in place, as a number,
//   as a value), each falling back to userNumAny/userValAny. A number asked for as a value goes
//   through valViaNum.
// - ApBuiltin: builtinVal; ApMissing: apMissingVal; Prod: prodVal.
// Every num that is not given is numViaVal.
void wire(Node& n) {
  n.num = numViaVal;
  n.asNumber = n.kind == Kind::Arith || numeric(n);
  switch (n.kind) {
  case Kind::Lit: {
    LitN& l = static_cast<LitN&>(n);
    if (const VR* r = std::get_if<VR>(&l.value.v)) {
      l.number = r->number;
      // A literal that passes its integer test or its comparisons passes them whenever it is read.
      if ((n.test == Test::Integer && isInteger(l.number)) ||
          (n.test == Test::Comp && comparisonsHold(*n.comp, l.number)))
        n.test = Test::None;
      if (n.test == Test::None)
        n.shape = Shape::Num;
    }
    n.num = litNum;
    n.val = litVal;
    return;
  }
  case Kind::Slot:
  case Kind::SlotOfMany:
    if (n.test == Test::None)
      n.shape = Shape::Slot;
    else if (n.test == Test::Integer)
      n.shape = Shape::SlotZ;
    else if (n.comp->comparesOnly)
      n.shape = Shape::SlotIn;
    n.num = withShape(n.shape, [](auto S) -> NumFn {
      if constexpr (S.value == Shape::Any || S.value == Shape::Num)
        return slotNum;
      else
        return slotNumAs<S.value>;
    });
    n.val = slotVal;
    return;
  case Kind::Free:
    n.val = freeVal;
    return;
  case Kind::Arith: {
    const OpN& o = static_cast<const OpN&>(n);
    switch (o.arith) {
    case Arith::Add:
      n.num = arithFn<Arith::Add>(o);
      break;
    case Arith::Sub:
      n.num = arithFn<Arith::Sub>(o);
      break;
    case Arith::Mul:
      n.num = arithFn<Arith::Mul>(o);
      break;
    case Arith::Div:
      n.num = arithFn<Arith::Div>(o);
      break;
    }
    n.val = valViaNum;
    return;
  }
  case Kind::Op:
    n.val = opVal;
    return;
  case Kind::Missing:
    n.num = missingNum;
    n.val = missingVal;
    return;
  case Kind::Pre:
    n.val = preVal;
    if (static_cast<const PreN&>(n).fn->operation == Operation::Negate && numeric(n))
      n.num = negNum;
    return;
  case Kind::ApUser: {
    ApN& ap = static_cast<ApN&>(n);
    ap.checksResult =
        !(n.test == Test::None || (n.test == Test::Integer && ap.user->yieldsIntegers));
    const Node& arg = *ap.arg;
    const std::size_t params = ap.user->source->params.size();
    if (arg.kind == Kind::Prod && arg.test == Test::None &&
        static_cast<const ProdN&>(arg).components.size() == params && params >= 2 && params <= 4) {
      // Slots for up to four parameters; a function of more binds a tuple.
      ap.spread = static_cast<std::uint8_t>(params);
      n.num = params == 2 ? spreadNum<2> : params == 3 ? spreadNum<3> : spreadNum<4>;
      n.val = params == 2 ? spreadVal<2> : params == 3 ? spreadVal<3> : spreadVal<4>;
    } else if (params >= 2) {
      n.num = tupleNum;
      n.val = userValAny;
    } else if ((arg.kind == Kind::Slot || arg.kind == Kind::Lit) && arg.test == Test::None) {
      n.num = userNum<ArgWay::InPlace>;
      n.val = userVal<ArgWay::InPlace>;
    } else if (arg.kind == Kind::Arith || numeric(arg)) {
      n.num = userNum<ArgWay::Number>;
      n.val = userVal<ArgWay::Number>;
    } else {
      n.num = userNum<ArgWay::Value>;
      n.val = userVal<ArgWay::Value>;
    }
    // A number asked for as a value is asked for as a number and boxed once: a recursion
    // through the application runs on the number paths.
    if (n.asNumber)
      n.val = valViaNum;
    return;
  }
  case Kind::ApBuiltin:
    n.val = builtinVal;
    return;
  case Kind::ApMissing:
    n.val = apMissingVal;
    return;
  case Kind::Prod:
    n.val = prodVal;
    return;
  }
}

void wireRel(RelN& c, bool known) {
  if (!known) {
    c.test = relUnknownTest;
    return;
  }
  if (!numeric(*c.left) || !numeric(*c.right)) {
    c.test = relValTest;
    return;
  }
  switch (c.rel) {
  case RelOp::Ne:
    c.test = relFn<RelOp::Ne>(c.left->shape, c.right->shape);
    break;
  case RelOp::Eq:
    c.test = relFn<RelOp::Eq>(c.left->shape, c.right->shape);
    break;
  case RelOp::Lt:
    c.test = relFn<RelOp::Lt>(c.left->shape, c.right->shape);
    break;
  case RelOp::Gt:
    c.test = relFn<RelOp::Gt>(c.left->shape, c.right->shape);
    break;
  case RelOp::Le:
    c.test = relFn<RelOp::Le>(c.left->shape, c.right->shape);
    break;
  case RelOp::Ge:
    c.test = relFn<RelOp::Ge>(c.left->shape, c.right->shape);
    break;
  }
}

void wirePred(PredN& c) {
  c.test = predTest;
}

void wireAnd(AndN& c) {
  c.test = andTest;
}

} // namespace velmora::compiled
