// Helpers shared by the implementation files of the language core and its tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora {

// Ends the run for a built-in handed an argument outside its domain. site is the place of the
// operation's definition ("path:line:column") or a fixed location text, operation its name. The
// fixed texts and the names are output that must not change (brainExploded, Core.h).
[[noreturn]] void builtinOutsideDomain(std::string_view site, std::string_view operation);

// The number of elements of range(a, b, c), or nothing when the enumeration never passes its
// bound or would exceed rangeLengthLimit. Counts without building anything.
std::optional<std::size_t> rangeLength(double a, double b, double c);

} // namespace velmora
