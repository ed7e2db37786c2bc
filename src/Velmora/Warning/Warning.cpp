#include "Velmora/Warning.h"

namespace velmora {} // namespace velmora
