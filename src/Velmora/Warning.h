// Usage warnings: the places of a checked program's function bodies where a value may fall
// outside the set that the checker required there.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck.h"

namespace velmora {

namespace wrnk {
// Variables, projections, sequence construction and applications (switch -f).
struct Sub {
  SourcePos pos;
  Ty required;
  Ty resulting;
};
// Arithmetic operators (switch -i).
struct ASub {
  SourcePos pos;
  Ty required;
  Ty resulting;
};
} // namespace wrnk

struct Warning {
  std::variant<wrnk::Sub, wrnk::ASub> v;
};
bool operator==(const Warning& a, const Warning& b);

using Warnings = std::vector<Warning>;

// a is a strict subset of b.
bool isSub(const Ty& a, const Ty& b);

Warnings wrnExp(const Exp& e, const Ctx& c);
Warnings wrnExpG(const ExpG& g, const Ctx& c);
Warnings wrnFDef(const std::string& name, const UserFun& f, const Ctx& c);
// Every user function of the context's environment, in program order.
Warnings wrnProgram(const Ctx& c);
inline Warnings runWarning(const Ctx& c) {
  return wrnProgram(c);
}

// The warning's text: position, the two sets, and the second line beginning with a blank.
std::string showWarningText(const Warning& w);
// The translated "Warning", ": " and the text.
std::string showWarning(const Warning& w);
// Every warning's rendering followed by a line feed.
std::string showWrns(const Warnings& ws);

} // namespace velmora
