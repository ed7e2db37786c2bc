// Equality and order of positions, set expressions, values, types and syntax trees; the value
// constructors and the substitution of a value for a variable.
#include <type_traits>

#include "Velmora/Core.h"

namespace velmora {

namespace {

template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

int sign(int c) {
  return (c > 0) - (c < 0);
}

// Character by character by code, a proper prefix first.
int textCompare(std::string_view a, std::string_view b) {
  return sign(a.compare(b));
}

template <class T, class Eq>
bool listEqual(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!eq(a[i], b[i]))
      return false;
  return true;
}

} // namespace

// ---- Positions ----

bool operator==(const SourcePos& a, const SourcePos& b) {
  return a.sourceName() == b.sourceName() && a.line == b.line && a.column == b.column;
}

int posCompare(const SourcePos& a, const SourcePos& b) {
  if (int c = textCompare(a.sourceName(), b.sourceName()))
    return c;
  if (a.line != b.line)
    return a.line < b.line ? -1 : 1;
  if (a.column != b.column)
    return a.column < b.column ? -1 : 1;
  return 0;
}

// ---- Set expressions ----
// Set expressions are written in the source, so their depth is that of the text and recursion on
// it runs on the large command stack.

bool operator==(const Conj& a, const Conj& b) {
  if (a.v.index() != b.v.index())
    return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = *std::get_if<T>(&b.v);
        if constexpr (std::is_same_v<T, conj::CNom>)
          return x.name == y.name && x.pos == y.pos;
        else if constexpr (std::is_same_v<T, conj::Prod>)
          return listEqual(*x.factors, *y.factors,
                           [](const Conj& p, const Conj& q) { return p == q; });
        else if constexpr (std::is_same_v<T, conj::Sec>)
          return *x.element == *y.element;
        else {
          static_assert(std::is_empty_v<T>);
          return true;
        }
      },
      a.v);
}

int conjCompare(const Conj& a, const Conj& b) {
  if (a.v.index() != b.v.index())
    return a.v.index() < b.v.index() ? -1 : 1;
  return std::visit(
      [&](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        const T& y = *std::get_if<T>(&b.v);
        if constexpr (std::is_same_v<T, conj::CNom>) {
          if (int c = textCompare(x.name, y.name))
            return c;
          return posCompare(x.pos, y.pos);
        } else if constexpr (std::is_same_v<T, conj::Prod>) {
          const auto& p = *x.factors;
          const auto& q = *y.factors;
          for (std::size_t i = 0; i < p.size() && i < q.size(); ++i)
            if (int c = conjCompare(p[i], q[i]))
              return c;
          return p.size() == q.size() ? 0 : (p.size() < q.size() ? -1 : 1);
        } else if constexpr (std::is_same_v<T, conj::Sec>)
          return conjCompare(*x.element, *y.element);
        else {
          static_assert(std::is_empty_v<T>);
          return 0;
        }
      },
      a.v);
}

// ---- Values ----

// A value is a kind and one or two links (or a number): a sequence's cell is then 40 bytes.
static_assert(sizeof(Val) <= 3 * sizeof(void*));

namespace {

// Values nest as deep as the data a program builds (a sequence of a million elements, a tuple
// nested a hundred thousand levels), so equality and order walk them with an explicit stack of
// open sequences and tuples, left to right, and the first difference decides. The walk holds raw
// pointers into the two values, which the caller keeps alive.
struct SeqFrame {
  const SeqCell* a;
  const SeqCell* b;
  const Conj* setA;
  const Conj* setB;
};
struct ProdFrame {
  const RcArray<Val>* a;
  const RcArray<Val>* b;
  std::size_t next;
};
using Frame = std::variant<SeqFrame, ProdFrame>;

// Equality is the order's "equal" in every case (IEEE equality is "neither less nor greater nor
// unordered" for reals, and the colour and figure orders agree with their equalities), but it
// needs no order between differing elements and can reject tuples of different lengths at once.
template <bool Equality> class ValWalk {
public:
  // <0, 0 or >0; in equality mode 0 for equal and 1 for unequal.
  int run(const Val& a, const Val& b) {
    if (int c = open(a, b))
      return c;
    while (!stack_.empty()) {
      if (int c = std::visit([&](auto& f) { return advance(f); }, stack_.back()))
        return c;
    }
    return 0;
  }

private:
  int advance(SeqFrame& f) {
    if (!f.a || !f.b) {
      if (f.a || f.b)
        return Equality ? 1 : (f.a ? 1 : -1);
      const Conj* setA = f.setA;
      const Conj* setB = f.setB;
      stack_.pop_back();
      if constexpr (Equality)
        return *setA == *setB ? 0 : 1;
      else
        return conjCompare(*setA, *setB);
    }
    const Val& x = f.a->head;
    const Val& y = f.b->head;
    f.a = f.a->tail.get();
    f.b = f.b->tail.get();
    return open(x, y); // may push: f is not used after this
  }

  int advance(ProdFrame& f) {
    std::size_t i = f.next;
    if (i == f.a->size() || i == f.b->size()) {
      int c = f.a->size() == f.b->size() ? 0 : (f.a->size() < f.b->size() ? -1 : 1);
      stack_.pop_back();
      return Equality ? (c != 0) : c;
    }
    const Val& x = (*f.a)[i];
    const Val& y = (*f.b)[i];
    ++f.next;
    return open(x, y);
  }

  // Compares two values at once when neither holds others; otherwise opens a frame for them.
  int open(const Val& a, const Val& b) {
    if (a.v.index() != b.v.index())
      return Equality ? 1 : (a.v.index() < b.v.index() ? -1 : 1);
    return std::visit(
        [&](const auto& x) -> int {
          using T = std::decay_t<decltype(x)>;
          const T& y = *std::get_if<T>(&b.v);
          if constexpr (std::is_same_v<T, VR>) {
            if constexpr (Equality)
              return x.number == y.number ? 0 : 1;
            else
              return realCompare(x.number, y.number);
          } else if constexpr (std::is_same_v<T, VEnum>) {
            // Names are shared between the values of one literal or set: a name is its own
            // equal. (Nodes that hold reals get no such shortcut: a NaN is not its own equal.)
            if (x.name.get() == y.name.get())
              return 0;
            int c = textCompare(*x.name, *y.name);
            return Equality ? (c != 0) : c;
          } else if constexpr (std::is_same_v<T, VFig>) {
            if constexpr (Equality)
              return figEqual(x.figure, y.figure) ? 0 : 1;
            else
              return sign(figCompare(x.figure, y.figure));
          } else if constexpr (std::is_same_v<T, VFig3D>) {
            if constexpr (Equality)
              return fig3DEqual(x.figure, y.figure) ? 0 : 1;
            else
              return sign(fig3DCompare(x.figure, y.figure));
          } else if constexpr (std::is_same_v<T, VColor>) {
            if constexpr (Equality)
              return colorEqual(x.colour(), y.colour()) ? 0 : 1;
            else
              return sign(colorCompare(x.colour(), y.colour()));
          } else if constexpr (std::is_same_v<T, VSec>) {
            stack_.push_back(
                SeqFrame{x.elements.get(), y.elements.get(), x.set.get(), y.set.get()});
            return 0;
          } else if constexpr (std::is_same_v<T, VProd>) {
            const RcArray<Val>& p = x.components;
            const RcArray<Val>& q = y.components;
            if (Equality && p.size() != q.size())
              return 1;
            stack_.push_back(ProdFrame{&p, &q, 0});
            return 0;
          } else {
            static_assert(sizeof(T) == 0, "unhandled value variant");
          }
        },
        a.v);
  }

  std::vector<Frame> stack_;
};

} // namespace

bool operator==(const Val& a, const Val& b) {
  return ValWalk<true>().run(a, b) == 0;
}

int valCompare(const Val& a, const Val& b) {
  return ValWalk<false>().run(a, b);
}

Val mkVEnum(std::string name) {
  return Val{VEnum{makeRc<std::string>(std::move(name))}};
}

Val mkVSec(std::vector<Val> elements, Conj set) {
  Seq list;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    list = makeRc<SeqCell>(SeqCell{std::move(*it), std::move(list)});
  return Val{VSec{std::move(list), makeRc<Conj>(std::move(set))}};
}

Val mkVProd(std::vector<Val> components) {
  return Val{VProd{RcArray<Val>(std::move(components))}};
}

// ---- Types ----

const std::string& TyName::noText() {
  static const std::string none;
  return none;
}

CondList consCond(std::string var, Cond cond, CondList next) {
  const std::size_t length = 1 + condCount(next);
  return makeRc<CondCell>(CondCell{std::move(var), std::move(cond), std::move(next), length});
}

namespace {

// Two lists of the same length that reach a shared cell are equal from there on: the types of a
// chain of sets share their tails, and comparing them cell by cell would cost the chain's length.
bool sameConds(const CondList& a, const CondList& b) {
  if (condCount(a) != condCount(b))
    return false;
  for (const CondCell *p = a.get(), *q = b.get(); p != q; p = p->next.get(), q = q->next.get())
    if (p->var != q->var || !(p->cond == q->cond))
      return false;
  return true;
}

} // namespace

bool operator==(const Ty& a, const Ty& b) {
  if (a.v.index() != b.v.index())
    return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = *std::get_if<T>(&b.v);
        if constexpr (std::is_same_v<T, TyEnum>)
          return x.name == y.name &&
                 (x.elements.get() == y.elements.get() || *x.elements == *y.elements);
        else if constexpr (std::is_same_v<T, TyProd>)
          return listEqual(*x.components, *y.components,
                           [](const Ty& p, const Ty& q) { return p == q; });
        else if constexpr (std::is_same_v<T, TySec>)
          return *x.element == *y.element;
        else if constexpr (std::is_same_v<T, TyComp>)
          return x.name == y.name && *x.base == *y.base && sameConds(x.conditions, y.conditions);
        else {
          static_assert(std::is_empty_v<T>);
          return true;
        }
      },
      a.v);
}

// ---- Syntax tree ----

bool operator==(const Ann& a, const Ann& b) {
  return a.pos == b.pos && a.typ == b.typ;
}

const Ann& ExpNode::ann() const {
  return std::visit([](const auto& x) -> const Ann& { return x.ann; }, v);
}

namespace {
bool expListEqual(const std::vector<Exp>& a, const std::vector<Exp>& b) {
  return listEqual(a, b, [](const Exp& p, const Exp& q) { return p == q; });
}
} // namespace

bool operator==(const ExpNode& a, const ExpNode& b) {
  if (a.v.index() != b.v.index())
    return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = *std::get_if<T>(&b.v);
        if constexpr (std::is_same_v<T, Lit>)
          return x.value == y.value && x.ann == y.ann;
        else if constexpr (std::is_same_v<T, Var>)
          return x.name == y.name && x.ann == y.ann;
        else if constexpr (std::is_same_v<T, OpInf>)
          return x.left == y.left && x.op == y.op && x.right == y.right && x.ann == y.ann;
        else if constexpr (std::is_same_v<T, OpPre>)
          return x.op == y.op && x.operand == y.operand && x.ann == y.ann;
        else if constexpr (std::is_same_v<T, Ap>)
          return x.fn == y.fn && x.arg == y.arg && x.ann == y.ann;
        else if constexpr (std::is_same_v<T, EProd>)
          return expListEqual(x.components, y.components) && x.ann == y.ann;
        else
          static_assert(sizeof(T) == 0, "unhandled expression variant");
      },
      a.v);
}

bool operator==(const Exp& a, const Exp& b) {
  return *a == *b;
}

bool operator==(const CondNode& a, const CondNode& b) {
  if (a.v.index() != b.v.index())
    return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = *std::get_if<T>(&b.v);
        if constexpr (std::is_same_v<T, Rel>)
          return x.left == y.left && x.rel == y.rel && x.right == y.right && x.ann == y.ann;
        else if constexpr (std::is_same_v<T, Pred>)
          return x.name == y.name && x.arg == y.arg;
        else if constexpr (std::is_same_v<T, And>)
          return listEqual(x.members, y.members,
                           [](const Cond& p, const Cond& q) { return p == q; });
        else
          static_assert(sizeof(T) == 0, "unhandled condition variant");
      },
      a.v);
}

bool operator==(const Cond& a, const Cond& b) {
  return *a == *b;
}

// ---- Substitution ----
// A subtree without the variable is returned as it is, shared, so a substitution copies only the
// paths that lead to a replaced variable.

Exp replExp(const std::string& var, const Val& v, const Exp& e) {
  return std::visit(
      Overloaded{
          [&](const Lit&) { return e; },
          [&](const Var& x) {
            return x.name == var ? makeRc<ExpNode>(ExpNode{Lit{v, x.ann}}) : e;
          },
          [&](const OpInf& x) {
            Exp l = replExp(var, v, x.left);
            Exp r = replExp(var, v, x.right);
            if (l.get() == x.left.get() && r.get() == x.right.get())
              return e;
            return makeRc<ExpNode>(ExpNode{OpInf{std::move(l), x.op, std::move(r), x.ann}});
          },
          [&](const OpPre& x) {
            Exp o = replExp(var, v, x.operand);
            if (o.get() == x.operand.get())
              return e;
            return makeRc<ExpNode>(ExpNode{OpPre{x.op, std::move(o), x.ann}});
          },
          [&](const Ap& x) {
            Exp a = replExp(var, v, x.arg);
            if (a.get() == x.arg.get())
              return e;
            return makeRc<ExpNode>(ExpNode{Ap{x.fn, std::move(a), x.ann}});
          },
          [&](const EProd& x) {
            std::vector<Exp> cs;
            cs.reserve(x.components.size());
            bool changed = false;
            for (const Exp& c : x.components) {
              cs.push_back(replExp(var, v, c));
              changed = changed || cs.back().get() != c.get();
            }
            if (!changed)
              return e;
            return makeRc<ExpNode>(ExpNode{EProd{std::move(cs), x.ann}});
          },
      },
      e->v);
}

Cond replCnd(const std::string& var, const Val& v, const Cond& c) {
  return std::visit(
      Overloaded{
          [&](const Rel& x) {
            Exp l = replExp(var, v, x.left);
            Exp r = replExp(var, v, x.right);
            if (l.get() == x.left.get() && r.get() == x.right.get())
              return c;
            return makeRc<CondNode>(CondNode{Rel{std::move(l), x.rel, std::move(r), x.ann}});
          },
          [&](const Pred& x) {
            Exp a = replExp(var, v, x.arg);
            if (a.get() == x.arg.get())
              return c;
            return makeRc<CondNode>(CondNode{Pred{x.name, std::move(a)}});
          },
          [&](const And& x) {
            std::vector<Cond> ms;
            ms.reserve(x.members.size());
            bool changed = false;
            for (const Cond& m : x.members) {
              ms.push_back(replCnd(var, v, m));
              changed = changed || ms.back().get() != m.get();
            }
            if (!changed)
              return c;
            return makeRc<CondNode>(CondNode{And{std::move(ms)}});
          },
      },
      c->v);
}

} // namespace velmora
