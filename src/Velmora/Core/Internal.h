// Helpers shared by the implementation files of the language core and its tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora {

// Ends the run for a built-in handed an argument outside its domain. site is the place of the
// operation's definition ("path:line:column"), operation its name.
[[noreturn]] void builtinOutsideDomain(std::string_view site, std::string_view operation);

// The longest sequence "range" builds. Some enumerations end only after astronomically many
// elements (a step of 1 from 0 stops changing at 2^53 and never passes a larger limit); a
// sequence is a list of shared cells of about 80 bytes each, so ten million elements already
// take most of a gigabyte. Longer ones are refused as endless.
inline constexpr std::size_t rangeLengthLimit = 10'000'000;

// The number of elements of range(a, b, c), or nothing when the enumeration never passes its
// bound or would exceed rangeLengthLimit. Counts without building anything.
std::optional<std::size_t> rangeLength(double a, double b, double c);

} // namespace velmora
