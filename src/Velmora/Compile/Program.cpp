// What the compile stage reads from the whole program before it compiles the first body: which
// functions' results are integers, and which names a lookup may search the callers' frames for
// while a function runs, so that an application ending a body knows whether it may take over the
// frame of the function it ends (ApN::takesOverFrame).

#include <algorithm>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Compile.h"

namespace velmora::compiled {
namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Whether an expression's number, whenever its evaluation succeeds, is an integer: its node makes
// the integer test itself (a value of another kind ends the run there), or it is an integer
// literal.
bool testsInteger(const Exp& e) {
  if (std::holds_alternative<TyZ>(e->ann().typ.v))
    return true;
  const Lit* l = std::get_if<Lit>(&e->v);
  const VR* r = l ? std::get_if<VR>(&l->value.v) : nullptr;
  return r && isInteger(r->number);
}
bool yieldsIntegers(const ExpG& body) {
  for (const ExpGNode* at = body.get();;) {
    if (const Else* e = std::get_if<Else>(&at->v))
      return testsInteger(e->value);
    const ExpSi& alt = std::get<ExpSi>(at->v);
    if (!testsInteger(alt.value))
      return false;
    at = alt.rest.get();
  }
}

// The names a function's body looks up itself, and the functions it applies.
struct Reads {
  NameSet names;
  std::vector<std::size_t> callees; // positions in Code::fns
};

// A lookup is made for a name a body uses without binding it, and for the parameters of a function
// of several applied to anything but a tuple expression with a component for each, since a
// shorter tuple leaves its later parameters to be looked up in the callers' frames. The walk keeps
// its own list of nodes to visit, so that it does not recurse on the nesting of a body.
Reads readBody(const Code& code, const UserFun& fun) {
  Reads out;
  std::vector<const ExpNode*> exps;
  std::vector<const CondNode*> conds;
  for (const ExpGNode* at = fun.body.get(); at;) {
    if (const Else* e = std::get_if<Else>(&at->v)) {
      exps.push_back(e->value.get());
      at = nullptr;
    } else {
      const ExpSi& alt = std::get<ExpSi>(at->v);
      exps.push_back(alt.value.get());
      conds.push_back(alt.guard.get());
      at = alt.rest.get();
    }
  }
  while (!exps.empty() || !conds.empty()) {
    if (!conds.empty()) {
      const CondNode* c = conds.back();
      conds.pop_back();
      std::visit(Overloaded{
                     [&](const Rel& r) {
                       exps.push_back(r.left.get());
                       exps.push_back(r.right.get());
                     },
                     [&](const Pred& p) { exps.push_back(p.arg.get()); },
                     [&](const And& a) {
                       for (const Cond& m : a.members)
                         conds.push_back(m.get());
                     },
                 },
                 c->v);
      continue;
    }
    const ExpNode* e = exps.back();
    exps.pop_back();
    if (!e)
      continue;
    std::visit(Overloaded{
                   [&](const Lit&) {},
                   [&](const Var& x) {
                     if (std::find(fun.params.begin(), fun.params.end(), x.name) ==
                         fun.params.end())
                       out.names.add(intern(x.name));
                   },
                   [&](const OpInf& o) {
                     exps.push_back(o.left.get());
                     exps.push_back(o.right.get());
                   },
                   [&](const OpPre& o) { exps.push_back(o.operand.get()); },
                   [&](const Ap& ap) {
                     exps.push_back(ap.arg.get());
                     if (lookupBuiltin(code.unit.tables, ap.fn))
                       return; // a built-in of the name wins
                     const CFun* user = userFunction(code, ap.fn);
                     if (!user)
                       return;
                     out.callees.push_back(position(code, *user));
                     const std::vector<std::string>& params = user->source->params;
                     const EProd* p = std::get_if<EProd>(&ap.arg->v);
                     if (params.size() < 2 || (p && p->components.size() >= params.size()))
                       return;
                     for (const std::string& name : params)
                       out.names.add(intern(name));
                   },
                   [&](const EProd& p) {
                     for (const Exp& c : p.components)
                       exps.push_back(c.get());
                   },
               },
               e->v);
  }
  return out;
}

// Every function's lookups, its own and those of every function it may apply, directly or not:
// the functions that apply one another (the strongly connected components of the graph of
// applications, found by Tarjan's algorithm with a stack of its own) share theirs, and each
// component is finished after every one it reaches.
void gatherLookups(const Code& code, std::vector<Reads>& reads) {
  const std::size_t n = reads.size();
  constexpr std::size_t unseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> order(n, unseen), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<std::size_t> stack;
  struct Visit {
    std::size_t v, next; // the function and its next callee to look at
  };
  std::vector<Visit> visits;
  std::size_t counter = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != unseen)
      continue;
    visits.push_back({root, 0});
    order[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    while (!visits.empty()) {
      Visit& top = visits.back();
      const std::size_t v = top.v;
      if (top.next < reads[v].callees.size()) {
        const std::size_t w = reads[v].callees[top.next++];
        if (order[w] == unseen) {
          order[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          visits.push_back({w, 0});
        } else if (onStack[w]) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      visits.pop_back();
      if (!visits.empty())
        low[visits.back().v] = std::min(low[visits.back().v], low[v]);
      if (low[v] != order[v])
        continue;
      // v roots a component: its members are on the stack down to v. Every component they apply
      // outside it is finished already.
      auto first = stack.end(); // the component is the top of the stack: found from there
      do
        --first;
      while (*first != v);
      NameSet all;
      for (auto it = first; it != stack.end(); ++it) {
        all.addAll(reads[*it].names);
        for (std::size_t w : reads[*it].callees)
          if (!onStack[w])
            all.addAll(code.lookedUp[w]);
      }
      for (auto it = first; it != stack.end(); ++it) {
        onStack[*it] = false;
        code.lookedUp[*it] = all;
      }
      stack.erase(first, stack.end());
    }
  }
}

} // namespace

void NameSet::add(Sym s) {
  if (all)
    return;
  const auto at = std::lower_bound(names.begin(), names.end(), s, std::less<Sym>());
  if (at != names.end() && *at == s)
    return;
  if (names.size() == nameSetLimit) {
    all = true;
    names.clear();
    return;
  }
  names.insert(at, s);
}

void NameSet::addAll(const NameSet& other) {
  if (other.all) {
    all = true;
    names.clear();
    return;
  }
  for (Sym s : other.names)
    add(s);
}

bool NameSet::meets(const std::vector<Sym>& some) const {
  return std::any_of(some.begin(), some.end(), [&](Sym s) {
    return all || std::binary_search(names.begin(), names.end(), s, std::less<Sym>());
  });
}

void readProgram(const Code& code) {
  if (code.programRead)
    return;
  std::vector<Reads> reads;
  reads.reserve(code.fns.size());
  for (const CFun& f : code.fns)
    reads.push_back(readBody(code, *f.source));
  code.lookedUp.assign(code.fns.size(), NameSet{});
  gatherLookups(code, reads);
  for (const CFun& f : code.fns)
    f.yieldsIntegers = yieldsIntegers(f.source->body);
  code.programRead = true;
}

} // namespace velmora::compiled
