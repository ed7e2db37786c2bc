// The five built-in sets, each named once: the name a program writes for it, in the order the
// parser tries them. Whatever reads or shows a built-in set's name can find it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace velmora {

enum class BuiltinSet : std::uint8_t { Z, R, Fig, Fig3D, Color };

struct BuiltinSetRow {
  std::string_view name;
  BuiltinSet set;
};

inline constexpr BuiltinSetRow builtinSets[] = {
    {"Z", BuiltinSet::Z},         {"R", BuiltinSet::R},         {"Fig", BuiltinSet::Fig},
    {"Fig3D", BuiltinSet::Fig3D}, {"Color", BuiltinSet::Color},
};
inline constexpr std::size_t builtinSetCount = std::size(builtinSets);

constexpr std::string_view builtinSetName(BuiltinSet s) {
  for (const BuiltinSetRow& r : builtinSets)
    if (r.set == s)
      return r.name;
  return {};
}
// The name of a set known where it is written, found when compiling.
template <BuiltinSet S> inline constexpr std::string_view builtinSetNameOf = builtinSetName(S);

} // namespace velmora
