// Compiling checked trees into the executable form: the compiled programs, each body compiled on
// its first application, and the expressions evaluated on their own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <variant>

#include "Velmora/Compile.h"
#include "Velmora/ReservedNames.h"

namespace velmora {

// The table is copied first because the functions below point into this copy's rows. Nodes
// compiled later point at entries of fns, so fns must not grow or be reordered after this.
Code::Code(const Env& env) : funs(env.funs), envF(env.envF), envO(env.envO), unit(env, this) {
  const auto& rows = funs.rows();
  fns.reserve(rows.size());
  for (const auto& row : rows)
    fns.push_back(compiled::CFun{&row.second, &unit, {}, nullptr});
}

// A body is compiled when it is first applied: a program of thousands of definitions loads without
// compiling the ones a session never applies, and each is compiled once per load.
std::shared_ptr<const Code> compileProgram(const Env& env) {
  return std::make_shared<const Code>(env);
}

namespace compiled {
namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The slot of a name among a function's own parameters: the first one of that name.
const std::size_t* slotOf(const std::vector<Sym>* own, Sym s, std::size_t& at) {
  if (!own)
    return nullptr;
  for (std::size_t i = 0; i < own->size(); ++i)
    if ((*own)[i] == s) {
      at = i;
      return &at;
    }
  return nullptr;
}

// The kind of the operators the arithmetic runs without calling the built-in.
bool arithOf(const StdOp& op, Arith& out) {
  if (!op.operation) // a table's own implementation
    return false;
  switch (*op.operation) {
  case Operation::Add:
    out = Arith::Add;
    return true;
  case Operation::Sub:
    out = Arith::Sub;
    return true;
  case Operation::Mul:
    out = Arith::Mul;
    return true;
  case Operation::Div:
    out = Arith::Div;
    return true;
  default:
    return false;
  }
}

template <class T> T* start(Unit& unit, Kind kind, const Ann& ann) {
  T* n = unit.make<T>();
  n->kind = kind;
  n->ann = &ann;
  return n;
}

bool relOf(const std::string& text, RelOp& out) {
  const OperatorRow* row = operatorOfText(text, Fixity::Relation);
  if (!row)
    return false;
  switch (row->operation) {
  case Operation::Ne:
    out = RelOp::Ne;
    return true;
  case Operation::Eq:
    out = RelOp::Eq;
    return true;
  case Operation::Gt:
    out = RelOp::Gt;
    return true;
  case Operation::Lt:
    out = RelOp::Lt;
    return true;
  case Operation::Le:
    out = RelOp::Le;
    return true;
  case Operation::Ge:
    out = RelOp::Ge;
    return true;
  default:
    return false;
  }
}

// A number read where it lies, with no check of its own: a parameter of type R or a set that
// does not check (anything but Z and a comprehension), a whole literal of type Z.
bool plainVariable(const Exp& e, const std::string& var) {
  const Var* v = std::get_if<Var>(&e->v);
  return v && v->name == var && !testedAtRunTime(v->ann);
}
bool plainNumber(const Exp& e, double& out) {
  const Lit* l = std::get_if<Lit>(&e->v);
  const VR* r = l ? std::get_if<VR>(&l->value.v) : nullptr;
  if (!r || std::holds_alternative<TyComp>(l->ann.typ.v) ||
      (std::holds_alternative<TyZ>(l->ann.typ.v) && !isInteger(r->number)))
    return false;
  out = r->number;
  return true;
}

// The interval of a condition that only compares its variable with finite numbers, narrowed into
// [low, high]; false for any other condition ("/=" included, whose numbers are two intervals).
bool narrow(const Cond& c, const std::string& var, double& low, double& high) {
  if (const And* a = std::get_if<And>(&c->v)) {
    for (const Cond& m : a->members)
      if (!narrow(m, var, low, high))
        return false;
    return true;
  }
  const Rel* r = std::get_if<Rel>(&c->v);
  RelOp rel = RelOp::Eq;
  double k = 0;
  if (!r || !relOf(r->rel, rel))
    return false;
  if (plainVariable(r->left, var) && plainNumber(r->right, k)) {
  } else if (plainNumber(r->left, k) && plainVariable(r->right, var)) {
    // k < x is x > k, and so on
    constexpr RelOp mirror[] = {RelOp::Ne, RelOp::Eq, RelOp::Gt, RelOp::Lt, RelOp::Ge, RelOp::Le};
    rel = mirror[static_cast<int>(rel)];
  } else {
    return false;
  }
  if (!std::isfinite(k))
    return false;
  constexpr double inf = std::numeric_limits<double>::infinity();
  switch (rel) {
  case RelOp::Ne:
    return false;
  case RelOp::Eq:
    low = std::max(low, k);
    high = std::min(high, k);
    break;
  case RelOp::Lt:
    high = std::min(high, std::nextafter(k, -inf));
    break;
  case RelOp::Gt:
    low = std::max(low, std::nextafter(k, inf));
    break;
  case RelOp::Le:
    high = std::min(high, k);
    break;
  case RelOp::Ge:
    low = std::max(low, k);
    break;
  }
  return true;
}

// What a node of this annotation tests of its value, as an identity: the same for two nodes
// exactly when a value that passes one passes the other. Null: nothing, or a set whose
// conditions have no identity of their own.
const void* testOf(const Ann& ann) {
  static const char integer = 0;
  if (std::holds_alternative<TyZ>(ann.typ.v))
    return &integer;
  if (const TyComp* c = std::get_if<TyComp>(&ann.typ.v))
    return c->conditions.get(); // the set's own conditions, shared by every annotation of it
  return nullptr;
}

// The node with its set check decided and its entry points set. A node whose value is known to
// pass its test already (passed) tests nothing.
const Node* finish(Unit& unit, Node* n, bool passed = false) {
  if (passed) {
    // nothing left to test
  } else if (std::holds_alternative<TyZ>(n->ann->typ.v)) {
    n->test = Test::Integer;
  } else if (const TyComp* c = std::get_if<TyComp>(&n->ann->typ.v)) {
    CompCheck* check = unit.make<CompCheck>();
    check->type = c;
    check->unit = &unit;
    check->low = -std::numeric_limits<double>::infinity();
    check->high = std::numeric_limits<double>::infinity();
    check->comparesOnly = true;
    for (const CondCell& cell : cells(c->conditions))
      check->comparesOnly =
          check->comparesOnly && narrow(cell.cond, cell.var, check->low, check->high);
    n->test = Test::Comp;
    n->comp = check;
  }
  wire(*n);
  return n;
}

class Compiler {
public:
  Compiler(Unit& unit, const std::vector<Sym>* own)
      : unit_(unit), own_(own), tested_(own ? own->size() : 0, nullptr) {}

  const Node* exp(const Exp& e) {
    return std::visit([&](const auto& n) { return node(n); }, e->v);
  }

  const CNode* cond(const Cond& c) {
    return std::visit(Overloaded{
                          [&](const Rel& r) -> const CNode* {
                            RelN* n = unit_.make<RelN>();
                            // Both operands must be finished before wireRel, which reads their
                            // types and shapes to choose a numeric or a general test. For an
                            // unknown relation, rel is never read.
                            n->left = exp(r.left);
                            n->right = exp(r.right);
                            const bool known = relOf(r.rel, n->rel);
                            wireRel(*n, known);
                            return n;
                          },
                          [&](const Pred& p) -> const CNode* {
                            PredN* n = unit_.make<PredN>();
                            n->arg = p.name == stdFunctionNameIsEmpty() ? exp(p.arg) : nullptr;
                            wirePred(*n);
                            return n;
                          },
                          [&](const And& a) -> const CNode* {
                            AndN* n = unit_.make<AndN>();
                            n->members.reserve(a.members.size());
                            for (const Cond& m : a.members)
                              n->members.push_back(cond(m));
                            wireAnd(*n);
                            return n;
                          },
                      },
                      c->v);
  }

  // A chain of alternatives is walked, not recursed: it can be as long as a program. An
  // alternative's value is evaluated after its guard and every guard before it, and each guard
  // after those before it.
  const GNode* expG(const ExpG& g) {
    GNode* out = unit_.make<GNode>();
    for (const ExpGNode* at = g.get();;) {
      const std::vector<const void*> afterGuards = tested_;
      if (const Else* e = std::get_if<Else>(&at->v)) {
        out->last = value(e->value);
        tested_ = afterGuards;
        return out;
      }
      const ExpSi& alt = std::get<ExpSi>(at->v);
      const CNode* guard = cond(alt.guard);
      const std::vector<const void*> afterGuard = tested_;
      out->alts.push_back(GNode::Alt{guard, value(alt.value)});
      tested_ = afterGuard;
      at = alt.rest.get();
    }
  }

private:
  // An alternative's value, which ends the body when it is an application.
  const Node* value(const Exp& e) {
    ending_ = std::get_if<Ap>(&e->v);
    return exp(e);
  }

  const Node* node(const Lit& l) {
    LitN* n = start<LitN>(unit_, Kind::Lit, l.ann);
    n->value = evalVal(l.value);
    return finish(unit_, n);
  }

  const Node* node(const Var& x) {
    // At the prompt no frame is in front of the prompt's variables, which are found by name.
    const Sym s = own_ ? intern(x.name) : nullptr;
    std::size_t at = 0;
    if (slotOf(own_, s, at)) {
      SlotN* n = start<SlotN>(unit_, own_->size() == 1 ? Kind::Slot : Kind::SlotOfMany, x.ann);
      n->index = at;
      const void* test = testOf(x.ann);
      finish(unit_, n, test && tested_[at] == test);
      if (n->test != Test::None)
        tested_[at] = test;
      return n;
    }
    FreeN* n = start<FreeN>(unit_, Kind::Free, x.ann);
    n->sym = s;
    n->name = &x.name;
    n->skipOwn = own_ != nullptr;
    return finish(unit_, n);
  }

  const Node* node(const OpInf& o) {
    const StdOp* op = lookupOperator(unit_.tables, o.op);
    if (!op) // silent, and neither operand is evaluated
      return finish(unit_, start<Node>(unit_, Kind::Missing, o.ann));
    Arith a = Arith::Add;
    OpN* n = start<OpN>(unit_, arithOf(*op, a) ? Kind::Arith : Kind::Op, o.ann);
    n->left = exp(o.left);
    n->right = exp(o.right);
    n->op = op;
    n->arith = a;
    n->divText = op->operation == Operation::Div;
    return finish(unit_, n);
  }

  const Node* node(const OpPre& o) {
    const StdFun* fn = lookupBuiltin(unit_.tables, o.op);
    if (!fn)
      return finish(unit_, start<Node>(unit_, Kind::Missing, o.ann));
    PreN* n = start<PreN>(unit_, Kind::Pre, o.ann);
    n->fn = fn;
    n->operand = exp(o.operand);
    return finish(unit_, n);
  }

  // A built-in of the name wins over a user function of the same name.
  const Node* node(const Ap& ap) {
    const StdFun* builtin = lookupBuiltin(unit_.tables, ap.fn);
    const CFun* user = builtin ? nullptr : userFunction(*unit_.code, ap.fn);
    const Kind kind = builtin ? Kind::ApBuiltin : (user ? Kind::ApUser : Kind::ApMissing);
    ApN* n = start<ApN>(unit_, kind, ap.ann);
    n->builtin = builtin;
    n->user = user;
    n->name = &ap.fn;
    n->firstOrRest = builtin && (ap.fn == stdFunctionNameFirst() || ap.fn == stdFunctionNameRest());
    const bool ends = std::exchange(ending_, nullptr) == &ap;
    n->arg = kind == Kind::ApMissing ? nullptr : exp(ap.arg); // the argument is not evaluated
    finish(unit_, n);
    // The frame it would take over is the one own_ names; what runs under the application is the
    // callee and whatever that may apply.
    const std::vector<NameSet>& lookedUp = unit_.code->lookedUp; // empty before readProgram
    n->takesOverFrame = ends && own_ && n->spread &&
                        position(*unit_.code, *user) < lookedUp.size() &&
                        !lookedUp[position(*unit_.code, *user)].meets(*own_);
    return n;
  }

  const Node* node(const EProd& p) {
    ProdN* n = start<ProdN>(unit_, Kind::Prod, p.ann);
    n->components.reserve(p.components.size());
    for (const Exp& c : p.components)
      n->components.push_back(exp(c));
    return finish(unit_, n);
  }

  Unit& unit_;
  const std::vector<Sym>* own_;
  // For each parameter, the test (testOf) that a read compiled so far makes of it, and which
  // every evaluation of the node being compiled has passed, since it is evaluated after that
  // read: nodes are compiled in the order they are evaluated, the operands of an operator and the
  // components of a tuple from left to right, and a failed test ends the evaluation. A later read
  // of the parameter in the same frame with the same test tests nothing.
  std::vector<const void*> tested_;
  // The application that is the value of the alternative being compiled, until it is reached.
  const Ap* ending_ = nullptr;
};

} // namespace

Sym intern(std::string_view name) {
  // Never freed: symbols outlive every program that uses them.
  static auto* names = new std::unordered_set<std::string, NameHash, std::equal_to<>>();
  static auto* guard = new std::mutex();
  std::lock_guard<std::mutex> lock(*guard);
  auto it = names->find(name);
  if (it == names->end())
    it = names->emplace(name).first;
  // The address stays valid as the set grows, since rehashing an unordered_set moves no elements;
  // that is what lets symbols be compared as pointers without the lock.
  return &*it;
}

const Node* compileExp(Unit& unit, const Exp& e, const std::vector<Sym>* own) {
  return Compiler(unit, own).exp(e);
}

const CNode* compileCond(Unit& unit, const Cond& c, const std::vector<Sym>* own) {
  return Compiler(unit, own).cond(c);
}

const GNode* compileG(Unit& unit, const ExpG& g, const std::vector<Sym>* own) {
  return Compiler(unit, own).expG(g);
}

// The parameters and the body are published together, once both are complete: a compile that
// runs out of memory leaves the function uncompiled, its unit as it was, and the next
// application compiles it again.
const GNode* compileBody(const CFun& f) {
  if (!f.body) {
    readProgram(*f.unit->code);
    std::vector<Sym> params;
    params.reserve(f.source->params.size());
    for (const std::string& p : f.source->params)
      params.push_back(intern(p));
    const GNode* body =
        f.unit->transaction([&] { return compileG(*f.unit, f.source->body, &params); });
    f.params = std::move(params);
    f.body = body;
  }
  return f.body;
}

void prepare(const CompCheck& check) {
  if (check.ready)
    return;
  std::vector<CompCheck::Pair> pairs;
  pairs.reserve(condCount(check.type->conditions));
  check.unit->transaction([&] {
    for (const CondCell& cell : cells(check.type->conditions)) {
      std::vector<Sym> own{intern(cell.var)};
      const CNode* cond = compileCond(*check.unit, cell.cond, &own);
      pairs.push_back(CompCheck::Pair{std::move(own), cond, &cell});
    }
  });
  check.pairs = std::move(pairs);
  check.ready = true;
}

const CFun* userFunction(const Code& code, std::string_view name) {
  // fns follows the row order of funs, so a row's position is also its index; a position past the
  // end means there is no such function.
  const std::size_t at = code.funs.position(name);
  return at < code.fns.size() ? &code.fns[at] : nullptr;
}

// Must name the same types for which finish sets a test: runExp relies on it to return literals
// and variables without compiling them, and a type left out here would skip its check.
bool testedAtRunTime(const Ann& ann) {
  return std::holds_alternative<TyZ>(ann.typ.v) || std::holds_alternative<TyComp>(ann.typ.v);
}

const Node* compileCheck(Unit& unit, const Val& v, const Ann& ann) {
  LitN* n = unit.make<LitN>();
  n->kind = Kind::Lit;
  n->ann = &ann;
  n->value = v; // the check a literal's node makes is decided with its value
  return finish(unit, n);
}

} // namespace compiled
} // namespace velmora
