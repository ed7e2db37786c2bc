// The printed form of a real value.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Velmora/Core.h"

namespace velmora {

namespace {

// The exact decimal value of a whole double. The largest finite double has 309 digits; a
// precision of zero in fixed notation writes every digit of the exact value rather than the
// shortest round-trip digits (1e23 is 99999999999999991611392, not 1 followed by 23 zeros).
void appendWhole(std::string& out, double x) {
  if (x == 0) { // -0 prints without its sign
    out += '0';
    return;
  }
  std::array<char, 320> buffer;
  // Below 2^63 the integer conversion is exact and much cheaper than the general one.
  if (std::fabs(x) < 0x1p63) {
    const char* end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<long long>(x)).ptr;
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    return;
  }
  // Large enough for every finite double, so the conversion cannot fail.
  const char* end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 0)
          .ptr;
  out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// Adds one unit in the last place of a string of decimal digits, lengthening it on a carry out.
void incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The two-decimal form of a finite, positive, non-whole real. The rounding works on the shortest
// digits that read back as x, not on its exact binary value: 2.675 is held as 2.67499999...,
// yet prints 2.68, and a lone trailing 5 goes to the even neighbour (0.125 prints 0.12).
void appendTwoDecimals(std::string& out, double x) {
  // Scientific notation without a precision gives the shortest round-trip digits (of equally
  // short candidates the nearest to x), as d.ddde[+-]xx.
  std::array<char, 64> buffer;
  const char* end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::scientific)
          .ptr;
  std::string digits;
  const char* p = buffer.data();
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.')
      digits += *p;
  const int exponent = p != end ? std::atoi(std::string(p + 1, end).c_str()) : 0;

  // Place the decimal point: the value is 0.digits times 10^(exponent + 1).
  const int pointAt = exponent + 1;
  std::string integer, fraction;
  if (pointAt <= 0) {
    integer = "0";
    fraction = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
    integer = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
  } else {
    integer = digits.substr(0, static_cast<std::size_t>(pointAt));
    fraction = digits.substr(static_cast<std::size_t>(pointAt));
  }

  std::string kept = fraction.substr(0, 2);
  kept.resize(2, '0');
  const std::string dropped = fraction.size() > 2 ? fraction.substr(2) : std::string();
  bool up;
  if (dropped == "5")
    up = (kept[1] - '0') % 2 == 1;
  else
    up = !dropped.empty() && dropped[0] >= '5';

  std::string all = integer + kept;
  if (up)
    incrementDigits(all);
  out.append(all, 0, all.size() - 2);
  out += '.';
  out.append(all, all.size() - 2, 2);
}

} // namespace

void appendValReal(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (std::nearbyint(x) == x) {
    appendWhole(out, x);
    return;
  }
  if (std::signbit(x)) {
    out += '-';
    x = -x;
  }
  appendTwoDecimals(out, x);
}

std::string showValReal(double x) {
  std::string out;
  appendValReal(out, x);
  return out;
}

} // namespace velmora
