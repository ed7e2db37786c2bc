// What the figure files share among themselves and with their tests, beyond Figures.h.
#pragma once

#include <string>

namespace velmora::figures {

// showReal of a finite x > 0 by the exact digit generation alone, without the integer fast path:
// the reference the fast path is tested against.
std::string showRealExact(double x);

// The exact floor of angle / 360, rounded to a double; NaN or infinite for such angles.
double floorQuot360(double angle);

} // namespace velmora::figures
