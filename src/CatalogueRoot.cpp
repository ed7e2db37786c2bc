/*
 * Appends a name to the built-in source root, adding a slash only when the root lacks one.
 */
#include "CatalogueRoot.h"

namespace velmora {

std::string getFullDir(std::string_view name) {
  std::string root(VELMORA_SOURCE_ROOT);
  if (root.empty() || root.back() != '/')
    root.push_back('/');
  return root.append(name);
}

std::string catalogueRoot() {
  return getFullDir("internationalization");
}

} // namespace velmora
