/*
 * Writes user functions as JSON by walking their syntax trees. renderFun wraps the objects that
 * renderEnv collects from a worklist; for each name, functionObject writes the signature, the set
 * types and the body, and the walk over the body also fills a Deps list. renderEnv feeds that list
 * back into the worklist, so the text and the call graph come from the same single pass.
 * Conditions of comprehension types pass through alpha first, so that they all speak of one
 * variable.
 */
#include "Velmora/RenderFun.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Velmora/Parser.h"

namespace velmora {

namespace {

// Merges several lambdas into one callable by inheriting from each and exposing every call
// operator. std::visit needs a match for each alternative, so a node kind added without its lambda
// fails to compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// The renderers append to one text and one dependency list. A node's dependencies are the union
// of its children's in the order the JSON writes them, with an application's own name after its
// arguments, so a single list filled in that order is exactly that union.
struct Sink {
  // Both members are references, so passing a Sink by value still appends to the caller's text and
  // list.
  std::string& out;
  Deps& deps;
};

void rExp(const Exp& e, Sink s);
void rCond(const Cond& c, Sink s);

// quoteText escapes control characters, line breaks included, so no name or value can split the
// one-line output.
void quoted(std::string& out, const std::string& text) {
  out.append(quoteText(text));
}

// The operands come as callbacks because they append to the same text: each must run exactly at
// its place between the fixed pieces.
template <class L, class R> void bop(Sink s, const std::string& op, L&& left, R&& right) {
  s.out.append(R"({ "kind" : "bop", "op" : )");
  quoted(s.out, op);
  s.out.append(R"(, "exp1" : )");
  left();
  s.out.append(R"(, "exp2" : )");
  right();
  s.out.append("}");
}

template <class Args> void app(Sink s, const std::string& fn, Args&& args) {
  s.out.append(R"({ "kind" : "app", "fun" : )");
  quoted(s.out, fn);
  s.out.append(R"(, "args" : [)");
  args();
  s.out.append("] }");
  // Added after the arguments have run, so f(g(1)) records g before f; renderEnv visits functions
  // in this order.
  s.deps.add(fn);
}

void rList(const std::vector<Exp>& es, Sink s) {
  for (std::size_t i = 0; i < es.size(); ++i) {
    if (i)
      s.out.append(",");
    rExp(es[i], s);
  }
}

void rExp(const Exp& e, Sink s) {
  std::visit(Overloaded{
                 [&](const Lit& x) {
                   s.out.append(R"({ "kind" : "lit", "val" : )");
                   quoted(s.out, showVal(x.value));
                   s.out.append(" }");
                 },
                 [&](const Var& x) {
                   s.out.append(R"({ "kind" : "var", "var" : )");
                   quoted(s.out, x.name);
                   s.out.append(" }");
                 },
                 [&](const OpInf& x) {
                   bop(
                       s, x.op, [&] { rExp(x.left, s); }, [&] { rExp(x.right, s); });
                 },
                 [&](const OpPre& x) {
                   s.out.append(R"({ "kind" : "uop", "op" : )");
                   quoted(s.out, x.op);
                   s.out.append(R"(, "exp" : )");
                   rExp(x.operand, s);
                   s.out.append("}");
                 },
                 [&](const Ap& x) {
                   // A tuple argument is spread over the list: f(1, 2) gets two entries in "args",
                   // while any other argument gets one.
                   app(s, x.fn, [&] {
                     if (auto* t = std::get_if<EProd>(&x.arg->v))
                       rList(t->components, s);
                     else
                       rExp(x.arg, s);
                   });
                 },
                 [&](const EProd& x) {
                   s.out.append(R"({ "kind" : "tup", "exps" : [)");
                   rList(x.components, s);
                   s.out.append("] }");
                 },
             },
             e->v);
}

// A conjunction of the members from i on, nested to the right.
void rConj(const std::vector<Cond>& members, std::size_t i, Sink s) {
  // Members a, b, c become a && (b && c). A single member is written bare, and an empty
  // conjunction, which holds trivially, becomes the literal true; i must not exceed the size.
  if (i == members.size()) {
    s.out.append(R"({ "kind" : "lit", "val" : true })");
  } else if (i + 1 == members.size()) {
    rCond(members[i], s);
  } else {
    bop(
        s, "&&", [&] { rCond(members[i], s); }, [&] { rConj(members, i + 1, s); });
  }
}

// A predicate's argument is written as one expression, so a tuple there stays a single "tup" entry
// instead of being spread as in a function application.
void rCond(const Cond& c, Sink s) {
  std::visit(Overloaded{
                 [&](const Rel& x) {
                   bop(
                       s, x.rel, [&] { rExp(x.left, s); }, [&] { rExp(x.right, s); });
                 },
                 [&](const Pred& x) { app(s, x.name, [&] { rExp(x.arg, s); }); },
                 [&](const And& x) { rConj(x.members, 0, s); },
             },
             c->v);
}

// Each guarded case nests the remaining cases in its "exp2", so the first case is outermost and
// the Else value ends the recursion as the innermost "exp2".
void rExpG(const ExpG& g, Sink s) {
  std::visit(Overloaded{
                 [&](const ExpSi& x) {
                   s.out.append(R"({ "kind" : "cnd", "cond" : )");
                   rCond(x.guard, s);
                   s.out.append(R"(, "exp1" : )");
                   rExp(x.value, s);
                   s.out.append(R"(, "exp2" : )");
                   rExpG(x.rest, s);
                   s.out.append("}");
                 },
                 [&](const Else& x) { rExp(x.value, s); },
             },
             g->v);
}

void nameList(std::string& out, const std::vector<std::string>& names) {
  out.append("[");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i)
      out.append(",");
    quoted(out, names[i]);
  }
  out.append("]");
}

// One function object and the dependencies of its body.
std::string functionObject(const std::string& name, const UserFun& f, const FunTy& t, Deps& deps) {
  std::string out = R"({ "fun" : )";
  quoted(out, name);
  out.append(R"(, "args" : )");
  nameList(out, f.params);
  out.append(R"(, "dom" :)");
  quoted(out, showTy(t.domain));
  out.append(R"(, "cod" :)");
  quoted(out, showTy(t.codomain));
  // The array holds one object whose members are the set types of the domain and then of the
  // codomain. Each renderTy result has at most one member, so the object has up to two, and it is
  // empty when neither type is a comprehension or an enumeration.
  out.append(R"(, "sets" : [{)");
  std::vector<std::string> members = renderTy(t.domain);
  for (std::string& m : renderTy(t.codomain))
    members.push_back(std::move(m));
  for (std::size_t i = 0; i < members.size(); ++i)
    out.append(i ? "," : "").append(members[i]);
  out.append(R"(}], "bdy" : )");
  rExpG(f.body, Sink{out, deps});
  out.append("}");
  return out;
}

} // namespace

std::vector<std::string> renderTy(const Ty& t) {
  if (auto* c = std::get_if<TyComp>(&t.v)) {
    std::string out = quoteText(c->name.str());
    out.append(R"( : { "set"  :)");
    out.append(quoteText(showTy(*c->base)));
    out.append(R"(, "var"  : "x", "cond" :)");
    std::vector<Cond> conds;
    conds.reserve(condCount(c->conditions));
    // Each cell names its own variable, while the JSON declares just "x". Cells y with y > 0 and z
    // with z < 5 therefore become x > 0 && x < 5.
    for (const CondCell& cell : cells(c->conditions))
      conds.push_back(alpha("x", cell.var, cell.cond));
    Deps ignored; // the sets contribute no dependencies
    rConj(conds, 0, Sink{out, ignored});
    out.append("}");
    return {std::move(out)};
  }
  if (auto* e = std::get_if<TyEnum>(&t.v)) {
    std::string out = quoteText(e->name.str());
    out.append(" : ");
    // A null element list is written as an empty one.
    nameList(out, e->elements ? *e->elements : std::vector<std::string>{});
    return {std::move(out)};
  }
  return {};
}

// Rebuilds the tree rather than changing it, since nodes may be shared: literals and other
// variables return the same node, and every other kind gets a new one even if nothing in it was
// renamed. Function names are left alone. A variable already called fresh would become
// indistinguishable from the renamed one.
Exp alphaExp(const std::string& fresh, const std::string& old, const Exp& e) {
  auto node = [](auto x) { return makeRc<ExpNode>(ExpNode{std::move(x)}); };
  return std::visit(Overloaded{
                        [&](const Lit&) { return e; },
                        [&](const Var& x) {
                          return x.name == old ? node(Var{fresh, x.ann}) : e;
                        },
                        [&](const OpInf& x) {
                          return node(OpInf{alphaExp(fresh, old, x.left), x.op,
                                            alphaExp(fresh, old, x.right), x.ann});
                        },
                        [&](const OpPre& x) {
                          return node(OpPre{x.op, alphaExp(fresh, old, x.operand), x.ann});
                        },
                        [&](const Ap& x) {
                          return node(Ap{x.fn, alphaExp(fresh, old, x.arg), x.ann});
                        },
                        [&](const EProd& x) {
                          std::vector<Exp> cs;
                          cs.reserve(x.components.size());
                          for (const Exp& c : x.components)
                            cs.push_back(alphaExp(fresh, old, c));
                          return node(EProd{std::move(cs), x.ann});
                        },
                    },
                    e->v);
}

// Renames through alphaExp in the expressions and through itself in the members of a conjunction;
// relation and predicate names stay as they are.
Cond alpha(const std::string& fresh, const std::string& old, const Cond& c) {
  auto node = [](auto x) { return makeRc<CondNode>(CondNode{std::move(x)}); };
  return std::visit(Overloaded{
                        [&](const Rel& x) {
                          return node(Rel{alphaExp(fresh, old, x.left), x.rel,
                                          alphaExp(fresh, old, x.right), x.ann});
                        },
                        [&](const Pred& x) {
                          return node(Pred{x.name, alphaExp(fresh, old, x.arg)});
                        },
                        [&](const And& x) {
                          std::vector<Cond> ms;
                          ms.reserve(x.members.size());
                          for (const Cond& m : x.members)
                            ms.push_back(alpha(fresh, old, m));
                          return node(And{std::move(ms)});
                        },
                    },
                    c->v);
}

// Each round takes the front name, renders it and puts its new dependencies ahead of the names
// still waiting, which makes the order depth first. Rendered names enter visited, so mutual
// recursion ends. Only dependencies are checked against visited: pending should arrive without
// repeats and without names that visited already holds.
std::vector<std::string> renderEnv(const Table<UserFun>& funs, const Table<FunTy>& types,
                                   std::vector<std::string> visited,
                                   std::vector<std::string> pending) {
  std::vector<std::string> objects;
  auto isVisited = [&](const std::string& n) {
    return std::find(visited.begin(), visited.end(), n) != visited.end();
  };
  while (!pending.empty()) {
    std::string g = std::move(pending.front());
    pending.erase(pending.begin());
    const UserFun* f = funs.find(g);
    const FunTy* t = types.find(g);
    // A name that lacks a definition or a type gets no object and is dropped, without being marked
    // as visited.
    if (!f || !t)
      continue;
    Deps deps;
    objects.push_back(functionObject(g, *f, *t, deps));
    std::vector<std::string> next;
    // g enters visited only after this loop, so a function that applies itself is excluded by the
    // separate test against g.
    for (const std::string& n : deps.names())
      if (n != g && !isVisited(n))
        next.push_back(n);
    visited.push_back(g);
    // A waiting name that is also a new dependency keeps only its earlier place. With a and b
    // pending, and a applying b and then c, the next list is b, c and not b, c, b.
    for (std::string& n : pending)
      if (std::find(next.begin(), next.end(), n) == next.end())
        next.push_back(std::move(n));
    pending = std::move(next);
  }
  return objects;
}

// If name has no definition or no type, renderEnv returns nothing and "funs" is an empty array;
// the line is still complete.
std::string renderFun(const std::string& name, const Table<UserFun>& funs,
                      const Table<FunTy>& types) {
  std::string out = R"(GRAPH:{ "graph": )";
  out.append(quoteText(name));
  out.append(R"(, "funs" : [ )");
  std::vector<std::string> objects = renderEnv(funs, types, {}, {name});
  for (std::size_t i = 0; i < objects.size(); ++i)
    out.append(i ? "," : "").append(objects[i]);
  out.append(" ] }");
  return out;
}

} // namespace velmora
