// Constant propagation: every sub-expression of a loaded program's function bodies that
// evaluates without variables is replaced by a literal of its value, and every evaluation error
// met on the way is collected; any error refuses the load.
#pragma once

#include <string>
#include <utility>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck.h"

namespace velmora {

// A folding step: like a check it never fails and never stops early, and its errors come in the
// order in which the parts were folded.
template <class T> using PropM = CheckM<T>;

// ctx with the bodies of its user functions folded (names, order and parameters kept), and the
// errors of all of them. Every evaluation applies the bodies as ctx holds them, never a body
// folded earlier in the same pass.
std::pair<Ctx, Errors> cstProp(const Ctx& ctx);

// Every alternative is folded, whether or not it can be chosen; conditions themselves are never
// evaluated, only the expressions inside them folded.
PropM<ExpG> propExpG(const Ctx& ctx, const ExpG& g);
// Children first; a node is evaluated only when its children met no error, so an error is
// reported once, by the innermost node that met it.
PropM<Exp> propExp(const Ctx& ctx, const Exp& e);

} // namespace velmora
