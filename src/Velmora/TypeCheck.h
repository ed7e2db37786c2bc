// The static checker: the interpreter context and the evaluation environment, the error type
// shared with the evaluator and its texts, the types of sets and values with their
// compatibility rules, and the checks of expressions, conditions, guarded bodies, definitions and
// whole programs.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/Support.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

// A persistent association list: putting a binding in front shares the whole older list, so the
// bindings of a call stand in front of its caller's without copying them. Lookup runs from the
// front and the first equal name wins.
template <class T> struct AssocCell;
template <class T> using Assoc = Rc<AssocCell<T>>; // null is the empty list
template <class T> struct AssocCell {
  std::string name;
  T item;
  Assoc<T> next;
};

template <class T> Assoc<T> assocCons(std::string name, T item, Assoc<T> tail) {
  return makeRc<AssocCell<T>>(AssocCell<T>{std::move(name), std::move(item), std::move(tail)});
}
template <class T> const T* assocFind(const Assoc<T>& list, std::string_view name) {
  for (const AssocCell<T>* c = list.get(); c; c = c->next.get())
    if (c->name == name)
      return &c->item;
  return nullptr;
}
// The list holding the rows in the given order.
template <class T> Assoc<T> assocFromRows(std::vector<std::pair<std::string, T>> rows) {
  Assoc<T> list;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    list = assocCons(std::move(it->first), std::move(it->second), std::move(list));
  return list;
}
template <class T> std::vector<std::pair<std::string, T>> assocRows(const Assoc<T>& list) {
  std::vector<std::pair<std::string, T>> rows;
  for (const AssocCell<T>* c = list.get(); c; c = c->next.get())
    rows.emplace_back(c->name, c->item);
  return rows;
}

// The list of a table kept in ascending name order (character codes), one entry per name, with
// (name, item) in its place: an entry of an equal name is replaced. The cells after that place
// are shared.
template <class T> Assoc<T> assocInsOrd(const Assoc<T>& list, std::string name, T item) {
  std::vector<const AssocCell<T>*> before;
  const AssocCell<T>* c = list.get();
  for (; c && c->name < name; c = c->next.get())
    before.push_back(c);
  Assoc<T> tail;
  if (c && c->name == name)
    tail = c->next;
  else if (c)
    tail = before.empty() ? list : before.back()->next;
  Assoc<T> out = assocCons(std::move(name), std::move(item), std::move(tail));
  for (auto it = before.rbegin(); it != before.rend(); ++it)
    out = assocCons((*it)->name, (*it)->item, std::move(out));
  return out;
}

// The assigned variables of the prompt: a persistent map in ascending name order (character
// codes), one entry per name. Binding a name copies only the path to its place and shares the
// rest, so it costs the logarithm of the number of variables, and a context that keeps the old
// table sees it unchanged. The tree is balanced (AVL), so it is only as deep as that logarithm
// and its walks may recurse.
template <class T> class VarTable {
public:
  VarTable() = default;

  explicit operator bool() const { return static_cast<bool>(root_); }
  // The item of that name, or null.
  const T* find(std::string_view name) const {
    for (const Node* n = root_.get(); n;) {
      if (name < n->name)
        n = n->left.get();
      else if (n->name < name)
        n = n->right.get();
      else
        return &n->item;
    }
    return nullptr;
  }
  // The table with (name, item) in its place, replacing an entry of an equal name.
  [[nodiscard]] VarTable with(const std::string& name, T item) const {
    VarTable out;
    out.root_ = insert(root_, name, std::move(item));
    return out;
  }
  // Calls f(name, item) for every entry in ascending name order.
  template <class F> void forEach(F&& f) const {
    std::vector<const Node*> path;
    for (const Node* n = root_.get(); n || !path.empty();) {
      if (n) {
        path.push_back(n);
        n = n->left.get();
        continue;
      }
      n = path.back();
      path.pop_back();
      f(n->name, n->item);
      n = n->right.get();
    }
  }
  std::vector<std::pair<std::string, T>> rows() const {
    std::vector<std::pair<std::string, T>> out;
    forEach([&](const std::string& name, const T& item) { out.emplace_back(name, item); });
    return out;
  }

private:
  struct Node;
  using Link = Rc<Node>;
  struct Node {
    std::string name;
    T item;
    Link left, right;
    int height = 1;
  };
  static int height(const Link& n) { return n ? n->height : 0; }
  static Link make(std::string name, T item, Link left, Link right) {
    const int h = 1 + std::max(height(left), height(right));
    return makeRc<Node>(
        Node{std::move(name), std::move(item), std::move(left), std::move(right), h});
  }
  // The node rebuilt with new children, rotated back into balance where they differ by two.
  static Link balance(const Node& n, Link left, Link right) {
    if (height(left) > height(right) + 1) {
      const Node& l = *left;
      if (height(l.left) >= height(l.right))
        return make(l.name, l.item, l.left, make(n.name, n.item, l.right, std::move(right)));
      const Node& lr = *l.right;
      return make(lr.name, lr.item, make(l.name, l.item, l.left, lr.left),
                  make(n.name, n.item, lr.right, std::move(right)));
    }
    if (height(right) > height(left) + 1) {
      const Node& r = *right;
      if (height(r.right) >= height(r.left))
        return make(r.name, r.item, make(n.name, n.item, std::move(left), r.left), r.right);
      const Node& rl = *r.left;
      return make(rl.name, rl.item, make(n.name, n.item, std::move(left), rl.left),
                  make(r.name, r.item, rl.right, r.right));
    }
    return make(n.name, n.item, std::move(left), std::move(right));
  }
  static Link insert(const Link& at, const std::string& name, T item) {
    if (!at)
      return make(name, std::move(item), Link(), Link());
    const Node& n = *at;
    if (name < n.name)
      return balance(n, insert(n.left, name, std::move(item)), n.right);
    if (n.name < name)
      return balance(n, n.left, insert(n.right, name, std::move(item)));
    return make(name, std::move(item), n.left, n.right);
  }

  Link root_;
};

template <class T> const T* assocFind(const VarTable<T>& table, std::string_view name) {
  return table.find(name);
}
template <class T> std::vector<std::pair<std::string, T>> assocRows(const VarTable<T>& table) {
  return table.rows();
}

// The variables the checker sees: the binders of the definition being checked (parameters, a
// comprehension's variable) in front of the prompt's variables. Lookup runs from the front and
// the first equal name wins.
template <class T> struct ScopedVars {
  Assoc<T> bound;
  VarTable<T> prompt;
};
template <class T> const T* assocFind(const ScopedVars<T>& vars, std::string_view name) {
  if (const T* t = assocFind(vars.bound, name))
    return t;
  return vars.prompt.find(name);
}
template <class T> std::vector<std::pair<std::string, T>> assocRows(const ScopedVars<T>& vars) {
  std::vector<std::pair<std::string, T>> rows = assocRows(vars.bound);
  vars.prompt.forEach(
      [&](const std::string& name, const T& item) { rows.emplace_back(name, item); });
  return rows;
}

// A name with its hash, so that looking it up in several tables hashes it once.
struct HashedName {
  explicit HashedName(std::string_view t) : text(t), hash(std::hash<std::string_view>{}(t)) {}
  std::string_view text;
  std::size_t hash;
  friend bool operator==(const HashedName& a, std::string_view b) { return a.text == b; }
};

namespace detail {
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const HashedName& name) const { return name.hash; }
};

// The entries of a name index come from the pool of tree nodes (Support.h): a program's index
// holds one entry per definition, and the pool hands out a node at a fraction of the general
// allocator's cost. Arrays (the buckets) come from the general allocator.
template <class T> struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
  static constexpr bool pooled(std::size_t n) { return n == 1 && alignof(T) <= poolGrain; }
  T* allocate(std::size_t n) {
    return pooled(n) ? static_cast<T*>(allocateNode(sizeof(T))) : std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (pooled(n))
      freeNode(p, sizeof(T));
    else
      std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};
} // namespace detail

// What a table of T keeps besides its rows and their name index: nothing, but for sets.
template <class T> struct TableExtra {
  explicit TableExtra(const std::vector<std::pair<std::string, T>>&) {}
};

// A table of sets also indexes the elements of its enumerations: an element literal's type is
// the first enumeration that holds the element, and every enumeration type of a set shares the
// set's one list of elements, and every type of a set its one name.
template <> struct TableExtra<TConj> {
  explicit TableExtra(const std::vector<std::pair<std::string, TConj>>& rows);
  std::vector<Rc<std::vector<std::string>>> elements; // per row; null for a comprehension
  std::vector<TyName> names;                          // per row: the name its types carry
  // Keyed by the texts in elements, which live as long as the index.
  std::unordered_map<std::string_view, std::size_t, detail::NameHash> firstEnum;
};

// A table of rows in definition order, possibly with repeated names. The index maps every name
// to its first row, so a lookup costs the same as in a front-to-back search but runs in constant
// time: a program of thousands of definitions would otherwise check in quadratic time. Built
// once, immutable, shared by every context that holds it.
template <class T> class Table {
public:
  using Row = std::pair<std::string, T>;

  Table() = default;
  explicit Table(std::vector<Row> rows) : data_(std::make_shared<const Data>(std::move(rows))) {}
  // A table whose rows carry the names of another table's rows in the same order reads that
  // table's name index instead of building one of its own: a program's function types and its
  // functions are both listed in definition order, and the index is most of a table's cost.
  // Rows of other names get an index of their own.
  template <class U>
  Table(std::vector<Row> rows, const Table<U>& sameNames)
      : data_(sameNamesAs(rows, sameNames)
                  ? std::make_shared<const Data>(std::move(rows), sameNames.data_,
                                                 sameNames.data_->index)
                  : std::make_shared<const Data>(std::move(rows))) {}
  // The table that source returns (the same one on every call), obtained on the first read: a
  // context that is never checked against it never has it built.
  explicit Table(const Table& (*source)()) : source_(source) {}

  const std::vector<Row>& rows() const { return data() ? data_->rows : noRows(); }
  std::size_t size() const { return rows().size(); }
  bool empty() const { return rows().empty(); }
  // The position of the first row of that name, or size() when there is none.
  std::size_t position(std::string_view name) const { return positionOf(name); }
  std::size_t position(const HashedName& name) const { return positionOf(name); }
  // The first row of that name, or null.
  const T* find(std::string_view name) const { return rowOf(positionOf(name)); }
  const T* find(const HashedName& name) const { return rowOf(positionOf(name)); }
  // True when no name stands in two rows.
  bool namesDistinct() const { return !data() || data_->index->size() == data_->rows.size(); }
  const TableExtra<T>& extra() const { return data() ? data_->extra : noExtra(); }
  // A number that no other table of T in this run carries (0: the empty table), so a cache keyed
  // on it never takes a new table for a freed one that had the same address.
  std::uint64_t serial() const { return data() ? data_->serial : 0; }

private:
  template <class> friend class Table;
  using NameIndex =
      std::unordered_map<std::string_view, std::size_t, detail::NameHash, std::equal_to<>,
                         detail::PoolAllocator<std::pair<const std::string_view, std::size_t>>>;
  template <class Key> std::size_t positionOf(const Key& name) const {
    if (!data())
      return 0;
    auto it = data_->index->find(name);
    return it == data_->index->end() ? data_->rows.size() : it->second;
  }
  const T* rowOf(std::size_t i) const { return i < size() ? &data_->rows[i].second : nullptr; }
  struct Data {
    explicit Data(std::vector<Row> r) : rows(std::move(r)), extra(rows) {
      first.reserve(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i)
        first.try_emplace(rows[i].first, i);
    }
    Data(std::vector<Row> r, std::shared_ptr<const void> holder, const NameIndex* shared)
        : rows(std::move(r)), indexHolder(std::move(holder)), index(shared), extra(rows) {}
    std::vector<Row> rows;
    std::uint64_t serial = nextSerial();
    // Keyed by the names in rows, which never change once the table is built; empty when the
    // index of another table is read.
    NameIndex first;
    std::shared_ptr<const void> indexHolder; // that other table, whose names the keys are
    const NameIndex* index = &first;
    TableExtra<T> extra;
  };
  template <class U> static bool sameNamesAs(const std::vector<Row>& rows, const Table<U>& other) {
    if (!other.data() || other.data_->rows.size() != rows.size())
      return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].first != other.data_->rows[i].first)
        return false;
    return true;
  }
  static std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
  static const std::vector<Row>& noRows() {
    static const std::vector<Row> none;
    return none;
  }
  static const TableExtra<T>& noExtra() {
    static const TableExtra<T> none{noRows()};
    return none;
  }
  const Data* data() const {
    if (!data_ && source_)
      data_ = source_().data_;
    return data_.get();
  }
  // Filled from source_ on the first read; never changed after that. A context is read on one
  // thread at a time.
  mutable std::shared_ptr<const Data> data_;
  const Table& (*source_)() = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Context and environment
// ---------------------------------------------------------------------------------------------

// A function type: domain and codomain.
struct FunTy {
  Ty domain;
  Ty codomain;
};

// A user function as the evaluator runs it.
struct UserFun {
  std::vector<std::string> params;
  ExpG body;
};

class Code; // Compile.h

struct Env {
  int envC = 0;       // nesting depth of the applications in progress
  VarTable<Val> envV; // the prompt's variables
  // The built-in tables never change during a run: the environment only refers to them.
  const std::vector<StdFun>* envF = nullptr; // always stdF(), read through lookupBuiltin
  const std::vector<StdOp>* envO = nullptr;  // always stdOp()
  Table<UserFun> funs;                       // program order
  // The compiled form of funs (Compile.h), once the load path has compiled it; null before.
  std::shared_ptr<const Code> code;
};

struct FileInfo {
  std::string program; // as the load command received it, or the translated "No File"
  std::string path;    // search path put in front of every file name
};

// Copying a context copies only shared links: every table is shared with the context it came
// from.
struct Ctx {
  Rc<FileInfo> ctxFile;
  std::pair<bool, bool> ctxWrn{false, false}; // function warnings (-f), arithmetic warnings (-i)
  Table<TConj> ctxC;                          // defined sets, program order
  ScopedVars<Ty> ctxV;                        // variables in scope
  Table<FunTy> ctxF;                          // user function types, program order
  Table<FunTy> ctxPF;                         // built-in function types
  Env ctxE;
};

inline bool wrn(const Ctx& c) {
  return c.ctxWrn.first;
}
inline bool wrnA(const Ctx& c) {
  return c.ctxWrn.second;
}

// The types of the built-in functions as a table (built once, on first use).
const Table<FunTy>& stdFunTypes();

std::pair<std::string, TConj> initCnj(const CDef& d);
std::vector<std::pair<std::string, TConj>> initCnjs(const std::vector<CDef>& sets);
std::pair<std::string, UserFun> initFun(const FDef& f);
Env initEnv(const std::vector<FDef>& funs);
// The context with the given bindings in front of ctxV, in their own order.
Ctx addVars(const std::vector<std::pair<std::string, Ty>>& vars, const Ctx& c);
// A context with no program: no sets, variables or user functions.
Ctx initCtx(std::string program, std::string path, bool wrnF, bool wrnArith);

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

namespace err {
struct NoError {};
struct FunDup {
  std::string name;
  std::vector<std::optional<SourcePos>> positions; // absent: a built-in of that name
};
struct CnjDup {
  std::string name;
  std::vector<std::optional<SourcePos>> positions;
};
struct EnumDup {
  SourcePos pos;
  std::string set;
  std::vector<std::string> elements;
};
struct ArgsNoDom {
  SourcePos pos;
  std::string fn;
  int domainCount;
  int paramCount;
};
struct ArgsDup {
  SourcePos pos;
  std::string fn;
  std::vector<std::string> params;
};
struct EnumNoConj {
  SourcePos pos;
  std::string element;
};
struct VarNoDef {
  SourcePos pos;
  std::string name;
};
struct ConjNoDef {
  SourcePos pos;
  std::string name;
};
struct FunNoDef {
  SourcePos pos;
  std::string name;
};
struct NoCond {
  SourcePos pos;
  Val value;
  std::string set;
  Rc<std::vector<std::pair<std::string, Cond>>> conditions; // the false ones
};
struct Expected {
  SourcePos pos;
  std::vector<Ty> expected;
  Ty found;
};
struct IndInv {
  SourcePos pos;
};
struct OutOfRange {
  SourcePos pos;
};
struct ProdLength {
  SourcePos pos;
  int expected;
  int found;
};
struct EvalLimit {
  SourcePos pos;
};
struct DivZero {
  SourcePos pos;
};
struct EmptySec {
  SourcePos pos;
  std::string fn;
};
struct NegExp { // "^" with a negative exponent
  SourcePos pos;
};
struct EndlessSec { // a "range" that never reaches its limit
  SourcePos pos;
};
} // namespace err

struct Error {
  std::variant<err::NoError, err::FunDup, err::CnjDup, err::EnumDup, err::ArgsNoDom, err::ArgsDup,
               err::EnumNoConj, err::VarNoDef, err::ConjNoDef, err::FunNoDef, err::NoCond,
               err::Expected, err::IndInv, err::OutOfRange, err::ProdLength, err::EvalLimit,
               err::DivZero, err::EmptySec, err::NegExp, err::EndlessSec>
      v;
};
// Same variant, fields equal in order; values and types by their structural equalities, under
// which figures compare structurally, so comparing any two errors terminates.
bool operator==(const Error& a, const Error& b);

using Errors = std::vector<Error>;

std::string showPos(const SourcePos& pos);
std::string showDup(const std::optional<SourcePos>& pos);
std::string showErr(const SourcePos& pos, std::string_view message);
std::string showCnjs(const std::vector<Ty>& types);
std::string showError(const Error& e);
// The first ten errors, one "Error: " line each, then "...and there are more." if more remain.
std::string showErrors(const Errors& errors);
inline constexpr std::size_t shownErrorLimit = 10;

// ---------------------------------------------------------------------------------------------
// The checking computation
// ---------------------------------------------------------------------------------------------

// A check's result together with the errors it found, in the order its rule states. `into` is
// the one way to chain: it appends the errors to the caller's list and hands back the result.
template <class T> struct [[nodiscard]] CheckM {
  T value;
  Errors errors;

  T into(Errors& sink) && {
    if (sink.empty())
      sink = std::move(errors);
    else
      sink.insert(sink.end(), std::make_move_iterator(errors.begin()),
                  std::make_move_iterator(errors.end()));
    return std::move(value);
  }
};

// ---------------------------------------------------------------------------------------------
// Types and compatibility
// ---------------------------------------------------------------------------------------------

// With report off it never reports. A comprehension set that reaches itself through its base
// sets is typed TyAny at the reference that closes the cycle (reported as ConjNoDef there).
CheckM<Ty> cnjToTy(const Ctx& c, bool report, const Conj& set);
namespace detail {
Ty cnjToTyWalk(const Ctx& c, bool report, const Conj& set, Errors& errors);
}
// The same, its errors appended to errors.
inline Ty cnjToTyInto(const Ctx& c, bool report, const Conj& set, Errors& errors) {
  // Most signatures name the numbers, whose types need no walk: no other set is reached.
  if (std::holds_alternative<conj::R>(set.v))
    return Ty{TyR{}};
  if (std::holds_alternative<conj::Z>(set.v))
    return Ty{TyZ{}};
  return detail::cnjToTyWalk(c, report, set, errors);
}
CheckM<std::pair<std::string, FunTy>> funTy(const Ctx& c, const FDef& f);
CheckM<Ctx> updFns(const Ctx& c, const std::vector<FDef>& funs);
std::optional<Ty> lookupEnum(std::string_view element, const Table<TConj>& sets);
CheckM<Ty> tyVal(const Ctx& c, const Val& v, const Ann& ann);
std::optional<Ty> fits(const Ty& found, const Ty& expected);
std::optional<Ty> anyFits(const Ty& found, const std::vector<Ty>& expected);
CheckM<Ty> expected(const Ann& ann, const std::vector<Ty>& expectedTypes, const Ty& found);
inline const Ty& tyExp(const Exp& e) {
  return e->ann().typ;
}

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------

CheckM<Exp> ckExp(const Ctx& c, const Exp& e, const Ty& t);
CheckM<Cond> ckCond(const Ctx& c, const Cond& cond);
CheckM<ExpG> ckExpG(const Ctx& c, const ExpG& g, const Ty& t);
CheckM<CDef> ckCDef(const Ctx& c, const CDef& d);
CheckM<FDef> ckFDef(const Ctx& c, const FDef& f);
// initFun of the definition that ckFDef returns, its errors appended to errors, without building
// that definition.
std::pair<std::string, UserFun> ckFun(const Ctx& c, const FDef& f, Errors& errors);
// The same for a definition whose body and parameters are read no more: the parameters move into
// the row, and the body's nodes that nothing else holds are filled in as checked rather than
// copied, so the body as parsed becomes the body as checked.
std::pair<std::string, UserFun> ckFun(const Ctx& c, FDef&& f, Errors& errors);

// A name entry of the duplicate check: a user definition's position, or none for a built-in.
using NameEntry = std::pair<std::string, std::optional<SourcePos>>;
using DupGroup = std::vector<NameEntry>;
std::vector<DupGroup> getCnjDup(const std::vector<CDef>& sets);
std::vector<DupGroup> getFnDup(const std::vector<FDef>& funs, const Table<FunTy>& builtins);

CheckM<Ctx> ckProgram(const Ctx& c, const Program& p);
// Runs ckProgram until two passes give equal error lists. The checks read only what every pass
// sees alike, so the second pass reproduces the first; the cap keeps the loop finite when an
// error holds a value that equals nothing (a NaN literal in a set's condition), which would
// keep any two lists apart.
inline constexpr int maxCheckPasses = 2;
std::pair<Ctx, Errors> runCheck(const Program& p, const Ctx& c);
// The same for a program that nobody reads afterwards: where one pass is enough (on the load
// context), each function's body as parsed becomes its body as checked (see ckFun), so no body
// is ever held twice. The program keeps its names, signatures and sets.
std::pair<Ctx, Errors> runCheck(Program&& p, const Ctx& c);

} // namespace velmora
