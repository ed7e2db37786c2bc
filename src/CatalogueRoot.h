// Where the message catalogues of the text domain "velmora" live: the source tree's root, fixed
// when the interpreter was built, followed by "internationalization".
#pragma once

#include <string>
#include <string_view>

namespace velmora {
// The source tree's root as it was on the building machine, with its trailing "/", followed
// directly by name.
std::string getFullDir(std::string_view name);
// getFullDir("internationalization").
std::string catalogueRoot();
} // namespace velmora
