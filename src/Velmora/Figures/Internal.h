// What the figure files share among themselves and with their tests, beyond Figures.h.
#pragma once

#include <string>

namespace velmora::figures {

// showReal of a finite x > 0 by the digit generation on unbounded integers alone, without the
// integer and one-word fast paths: the reference they are tested against.
std::string showRealExact(double x);

// The exact floor of angle / 360, rounded to a double; NaN or infinite for such angles.
double floorQuot360(double angle);

} // namespace velmora::figures
