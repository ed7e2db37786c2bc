#include "CatalogueRoot.h"

namespace velmora {
std::string catalogueRoot() { return std::string(VELMORA_SOURCE_ROOT) + "/internationalization"; }
} // namespace velmora
