// Where the message catalogues of the text domain "velmora" live: the source tree's root, fixed
// when the interpreter was built, followed by "internationalization".
#pragma once

#include <string>

namespace velmora {
std::string catalogueRoot();
} // namespace velmora
