// The graph view of user functions: one line of JSON describing a function and every user
// function that it applies, directly or through others, for the web front end to draw.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck/Context.h"
#include "Velmora/TypeCheck/Errors.h"

namespace velmora {

// The names of the functions and predicates applied in a node, without repeats, in the order of
// their first application.
class Deps {
public:
  void add(const std::string& name) {
    if (seen_.insert(name).second)
      names_.push_back(name);
  }
  // The union: this list, then the names of other that are not in it, in their order.
  void merge(const Deps& other) {
    for (const std::string& n : other.names_)
      add(n);
  }
  bool contains(const std::string& name) const { return seen_.count(name) != 0; }
  const std::vector<std::string>& names() const { return names_; }

private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;
};

// A node's dependencies and its JSON text.
struct Rendered {
  Deps deps;
  std::string json;
};

// The whole line, "GRAPH:" included, without its line break.
std::string renderFun(const std::string& name, const Table<UserFun>& funs,
                      const Table<FunTy>& types);
// The function objects of the pending names and of everything they apply, depth first.
std::vector<std::string> renderEnv(const Table<UserFun>& funs, const Table<FunTy>& types,
                                   std::vector<std::string> visited,
                                   std::vector<std::string> pending);

Rendered renderExp(const Exp& e);
Rendered renderCond(const Cond& c);
Rendered renderExpG(const ExpG& g);
Rendered renderBOp(Rendered left, const std::string& op, Rendered right);
Rendered renderUOp(const std::string& op, Rendered operand);
Rendered renderApp(const std::string& fn, std::vector<Rendered> args);
// The member of the "sets" field for a comprehension or enumerated set type; none otherwise.
std::vector<std::string> renderTy(const Ty& t);

// Every variable named old renamed to fresh, annotations kept.
Cond alpha(const std::string& fresh, const std::string& old, const Cond& c);
Exp alphaExp(const std::string& fresh, const std::string& old, const Exp& e);

std::string rBOp(const std::string& op, const std::string& left, const std::string& right);
std::string rCnd(const std::string& cond, const std::string& first, const std::string& second);

} // namespace velmora
