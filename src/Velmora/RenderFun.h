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
  const std::vector<std::string>& names() const { return names_; }

private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;
};

// The whole line, "GRAPH:" included, without its line break.
std::string renderFun(const std::string& name, const Table<UserFun>& funs,
                      const Table<FunTy>& types);
// The function objects of the pending names and of everything they apply, depth first.
std::vector<std::string> renderEnv(const Table<UserFun>& funs, const Table<FunTy>& types,
                                   std::vector<std::string> visited,
                                   std::vector<std::string> pending);

// The member of the "sets" field for a comprehension or enumerated set type; none otherwise.
std::vector<std::string> renderTy(const Ty& t);

// Every variable named old renamed to fresh, annotations kept.
Cond alpha(const std::string& fresh, const std::string& old, const Cond& c);
Exp alphaExp(const std::string& fresh, const std::string& old, const Exp& e);

} // namespace velmora
