// The executable form the evaluator runs: nodes specialised by kind, each with the two entry
// points the evaluation calls, and the frames, symbols and per-evaluation state they run against.
// The compile stage (Compile.h) builds it; the evaluator (Run.cpp) runs it and asks the compile
// stage for a body when it is first applied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Velmora/Eval.h"

namespace velmora {
class Code;
}

namespace velmora::compiled {

// A name interned once (Compile.h): two names are the same exactly when their symbols are the
// same pointer.
using Sym = const std::string*;

// The bindings of one application in progress: its function's parameters, in parameter order,
// in front of its caller's frame. The values stay where they lie: in the caller's frame, in a
// literal, or in the frame of the application.
struct Frame {
  const std::vector<Sym>* names; // the parameters, in order
  // The parameters' values, in order; null in three cases, told apart by names: a one-parameter
  // application bound unboxed to number (names holds one name), a function of no parameters
  // (names is empty), and sealedFrame (names is null too), which ends every lookup. A parameter
  // is read from number exactly when values is null.
  const Val* values;
  const Frame* next;
  // A one-parameter application whose argument is a number keeps it here, unboxed: a recursion
  // through such applications builds no value per level.
  double number;
};

// The frame behind the single binding of a set's condition: no caller's bindings and no prompt
// variables are visible past it.
extern const Frame sealedFrame;

// What one evaluation carries besides its frames and depth: the prompt's variables, the one
// error once it is reported, and a value that is not a number where a number was asked for.
struct Run {
  const VarTable<Val>* prompt; // null: none
  Failure failure;
  Val stash;
};

// How an evaluation ended, for a number and for a condition alike: done (the number is there, or
// the condition holds), isFalse (the condition does not hold), failed (the run's failure tells
// why, or nothing for a silent failure), notNumber (a number was asked for and the value, of
// another kind, waits in Run::stash).
enum Status : int { done = 0, isFalse = 1, failed = 2, notNumber = 3 };
// A number and how its evaluation ended, returned in registers.
struct NumR {
  double v;
  Status status;
};

struct Node;
struct CNode;
using NumFn = NumR (*)(const Node&, const Frame*, int, Run&);
using ValFn = bool (*)(const Node&, const Frame*, int, Run&, Val&);
using TestFn = Status (*)(const CNode&, const Frame*, int, Run&); // done, isFalse or failed

// The parts of compiled code live in the blocks of their unit (below) and are never freed one by
// one, so no destruction recurses along the nesting of the expressions.
struct Owned {};

class Unit;

// What a node computes; wire() picks its entry points from the kind once, when it is compiled.
enum class Kind : std::uint8_t {
  Lit,        // a literal (LitN): its normalised value, and its number when it is one
  Slot,       // a parameter of the function being compiled, read by position in its frame (SlotN)
  SlotOfMany, // a parameter of a function of several, which a shorter tuple may leave absent
  Free,       // any other variable (FreeN): the callers' frames by symbol, then the prompt's
              // variables by name; nothing past sealedFrame
  Arith,      // "+", "-", "*" or "/" bound to the built-in arithmetic (OpN): two numbers are
              // combined here, with the hundredths floor; other operands go to the operator
  Op,         // any other operator the table holds (OpN), applied through its implementation;
              // the division refuses a zero divisor in both kinds
  Missing,    // an operator or prefix name neither table holds (a plain Node): fails silently,
              // its operands never evaluated
  Pre,        // a prefix operator (PreN): the built-in function of its name on the operand
  ApUser,     // an application of a user function (ApN::user), in a frame of its own
  ApBuiltin,  // an application of a built-in function (ApN::builtin), which wins over a user
              // function of the same name; "first" and "rest" refuse an empty sequence
  ApMissing,  // an application of a name that is neither: it counts as an application for the
              // nesting limit (reported there), else fails silently without evaluating its argument
  Prod,       // a tuple of its components' values (ProdN)
};
// The check of a node's value at run time, decided by the node's type.
enum class Test : std::uint8_t {
  None,    // any other type: the value is used as it comes
  Integer, // Z: a number that rounding half to even leaves unchanged, else Expected Z at the
           // node; a value that is not a number there is an internal error
  Comp,    // a comprehension set: a value for which every condition of the set holds (comp,
           // compiled on first use), else NoCond with the false conditions
};

enum class RelOp : std::uint8_t { Ne, Eq, Lt, Gt, Le, Ge };

// The conditions of a comprehension set, compiled on their first use: a condition may apply a
// function whose values belong to the set itself.
struct CompCheck : Owned {
  const TyComp* type;
  Unit* unit;
  struct Pair {
    std::vector<Sym> var; // the one variable, as the frame of its condition names it
    const CNode* cond;
    const CondCell* source;
  };
  mutable std::vector<Pair> pairs;
  mutable bool ready = false;
  // The common set, whose conditions all compare the variable, which checks nothing, with
  // number literals: the numbers that pass it are those of one closed interval, decided when
  // the node is compiled, so that its check on a number is two comparisons. A strict bound is
  // the next double inside it (x > k exactly when x >= the double after k).
  bool comparesOnly = false;
  double low = 0;
  double high = 0;
};

// How an operand is read: through its node, or where it lies: a number literal and a parameter
// that check nothing (Num, Slot), a parameter typed Z, whose integer test is made on the number
// read (SlotZ), and one typed by a set whose conditions only compare it with numbers, whose
// interval is (SlotIn). A test that fails sends the read to the node, which reports it.
enum class Shape : std::uint8_t { Any, Slot, SlotZ, SlotIn, Num };

struct Node : Owned {
  NumFn num = nullptr;
  ValFn val = nullptr;
  Kind kind;
  Test test = Test::None;
  Shape shape = Shape::Any;
  bool asNumber =
      false; // its value is asked for as a number: its type is a number or a set of them
  const Ann* ann = nullptr;
  const CompCheck* comp = nullptr;
};

struct LitN : Node {
  Val value;     // normalised
  double number; // the value when it is a number
};
struct SlotN : Node {
  std::size_t index;
};
struct FreeN : Node {
  Sym sym;
  const std::string* name;
  bool skipOwn; // a function body: its own frame holds only its parameters
};
enum class Arith : std::uint8_t { Add, Sub, Mul, Div };
struct OpN : Node {
  const Node* left;
  const Node* right;
  const StdOp* op;
  Arith arith;
  bool divText; // the division, which refuses a zero divisor
};
struct PreN : Node {
  const StdFun* fn;
  const Node* operand;
};
struct CFun;
struct ApN : Node {
  const Node* arg;
  const StdFun* builtin;
  const CFun* user;
  const std::string* name;
  bool firstOrRest;
  // The number of slots an application of a user function spreads its tuple expression into, one
  // per component; 0 when it binds its argument's value instead.
  std::uint8_t spread = 0;
  // An application of a user function checks its result: its test is one that the function's
  // body does not make already (see CFun::yieldsIntegers, as known when the node is compiled).
  bool checksResult = true;
  // An application that ends a body (an alternative's value), spread, while no lookup made as it
  // runs can find the frame of the function whose body it ends: it may run in that frame.
  bool takesOverFrame = false;
};
struct ProdN : Node {
  std::vector<const Node*> components;
};

struct CNode : Owned {
  TestFn test = nullptr;
};
struct RelN : CNode {
  const Node* left;
  const Node* right;
  RelOp rel;
};
struct PredN : CNode {
  const Node* arg; // null: a predicate other than "isEmpty", false without evaluating
};
struct AndN : CNode {
  std::vector<const CNode*> members;
};

struct GNode : Owned {
  struct Alt {
    const CNode* guard;
    const Node* value;
  };
  std::vector<Alt> alts;
  const Node* last;
};

// A set of names, or every name once it would hold more than nameSetLimit: past that, knowing
// which names they are is not worth what the sets cost, one per function.
inline constexpr std::size_t nameSetLimit = 64;
struct NameSet {
  std::vector<Sym> names; // sorted by address
  bool all = false;
  void add(Sym s);
  void addAll(const NameSet& other);
  bool meets(const std::vector<Sym>& some) const; // whether it holds one of them
};

// A user function: its parameters as symbols and its body, both compiled when it is first applied.
struct CFun {
  const UserFun* source;
  Unit* unit;
  mutable std::vector<Sym> params;
  mutable const GNode* body = nullptr;
  // Every result of the body is had from a node that tests it is an integer, or is an integer
  // literal: an application that would test the same of its result has nothing left to test.
  // Read from the source of every body before the first is compiled (readProgram).
  mutable bool yieldsIntegers = false;
};

// The tables a unit compiles against, and the blocks its parts are carved from. Parts that hold
// memory of their own (a value, a list) are destroyed with the unit, in a loop; the others only
// release their block.
class Unit {
public:
  Unit(const Env& env, const Code* code) : code(code) {
    tables.envF = env.envF;
    tables.envO = env.envO;
  }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  ~Unit() {
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it)
      it->second(it->first);
  }
  template <class T> T* make() {
    // Room for the owner first: once the part is built, recording it cannot fail.
    if constexpr (!std::is_trivially_destructible_v<T>)
      if (owners_.size() == owners_.capacity())
        owners_.reserve(std::max<std::size_t>(16, owners_.capacity() * 2));
    T* p = ::new (carve(sizeof(T), alignof(T))) T();
    if constexpr (!std::is_trivially_destructible_v<T>)
      owners_.emplace_back(p, [](void* q) { static_cast<T*>(q)->~T(); });
    return p;
  }

  // Runs compile, which carves from this unit, and keeps its parts only when it succeeds.
  template <class F> auto transaction(F compile) {
    const Mark m = mark();
    try {
      return compile();
    } catch (...) {
      rollBack(m);
      throw;
    }
  }

  Env tables;       // the built-in tables alone
  const Code* code; // the user functions

private:
  // How far the unit is filled. A compile that runs out of memory goes back to where it began, so
  // that a failed first application leaves nothing half made behind.
  struct Mark {
    std::size_t blocks, used, capacity, owners;
  };
  Mark mark() const { return Mark{blocks_.size(), used_, capacity_, owners_.size()}; }
  void rollBack(const Mark& m) noexcept {
    while (owners_.size() > m.owners) {
      owners_.back().second(owners_.back().first);
      owners_.pop_back();
    }
    blocks_.resize(m.blocks);
    used_ = m.used;
    capacity_ = m.capacity;
  }
  // The unit changes only once the new block is in place, so a failed allocation leaves it as
  // it was.
  void* carve(std::size_t size, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + size > capacity_) {
      // Blocks double from a small first one: most expressions compiled on their own are a
      // handful of nodes, a program's bodies many thousands.
      const std::size_t capacity = std::max(
          size, blocks_.empty() ? std::size_t{512} : std::min(capacity_ * 2, std::size_t{1} << 16));
      auto block = std::make_unique<std::max_align_t[]>((capacity + sizeof(std::max_align_t) - 1) /
                                                        sizeof(std::max_align_t));
      blocks_.push_back(std::move(block));
      capacity_ = capacity;
      at = 0;
    }
    used_ = at + size;
    return reinterpret_cast<char*>(blocks_.back().get()) + at;
  }
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::vector<std::pair<void*, void (*)(void*)>> owners_;
};

// Running (Run.cpp).
void wire(Node& n);
void wireRel(RelN& c, bool known); // known: one of the six relation texts
void wirePred(PredN& c);
void wireAnd(AndN& c);
NumR bodyNum(const GNode& g, const Frame* f, int depth, Run& run);
bool bodyVal(const GNode& g, const Frame* f, int depth, Run& run, Val& out);
bool checkValue(const Node& n, const Val& v, int depth, Run& run);
// The pairs whose condition is false for v; false when a condition failed.
bool falseConds(const CompCheck& check, const Val& v, int depth, Run& run, CondPairs& out);

} // namespace velmora::compiled

namespace velmora {

// The compiled functions of one function table, against one pair of built-in tables.
class Code {
public:
  explicit Code(const Env& env);
  bool fits(const Env& env) const {
    return funs.serial() == env.funs.serial() && envF == env.envF && envO == env.envO;
  }
  Table<UserFun> funs; // keeps the bodies, whose annotations the nodes point to, alive
  const std::vector<StdFun>* envF;
  const std::vector<StdOp>* envO;
  mutable compiled::Unit unit;
  std::vector<compiled::CFun> fns; // one per row of funs
  // The expression evaluated last against this code, kept compiled: a caller that evaluates the
  // same expression again runs it without compiling or allocating.
  struct Last {
    Exp source;
    std::unique_ptr<compiled::Unit> unit;
    const compiled::Node* root;
  };
  mutable std::unique_ptr<Last> last;
  // For each row of funs, the names that a lookup may search the callers' frames for while its
  // body runs, the bodies of every function it may apply included: read from the whole program
  // when the first body is compiled (readProgram), empty until then.
  mutable std::vector<compiled::NameSet> lookedUp;
  mutable bool programRead = false;
};

} // namespace velmora
