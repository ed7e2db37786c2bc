// The textual forms of drawing objects: reals, quoted strings and colours.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Velmora/Figures.h"
#include "Velmora/Figures/BigNat.h"
#include "Velmora/Figures/Internal.h"

namespace velmora {

using figures::BigNat;

namespace {

struct Decimal {
  std::string digits; // significant digits, the first non-zero
  int k;              // x = 0.digits * 10^k
};

struct Binary {
  std::uint64_t f; // integer mantissa, the hidden bit included for normal numbers
  int e;           // x = f * 2^e
};

Binary split(double x) {
  auto bits = std::bit_cast<std::uint64_t>(x);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  int stored = static_cast<int>((bits >> 52) & 0x7ff);
  if (stored == 0)
    return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), stored - 1075};
}

// Free-format shortest digits of a finite x > 0: the fewest digits that lie strictly between the
// half-way points to the neighbouring doubles, the nearer last digit where two qualify and the
// upper one on an exact tie. r / s is x, (r + mUp) / s and (r - mDn) / s the half-way points.
template <class Nat> Decimal exactDigits(double x) {
  const auto [f, e] = split(x);
  constexpr std::uint64_t hidden = std::uint64_t{1} << 52;
  Nat r, s, mUp, mDn;
  if (e >= 0) {
    if (f == hidden) {
      r = Nat(f).shiftLeft(e + 2);
      s = Nat(4);
      mUp = Nat(1).shiftLeft(e + 1);
      mDn = Nat(1).shiftLeft(e);
    } else {
      r = Nat(f).shiftLeft(e + 1);
      s = Nat(2);
      mUp = mDn = Nat(1).shiftLeft(e);
    }
  } else if (e > -1074 && f == hidden) {
    r = Nat(f).shiftLeft(2);
    s = Nat(1).shiftLeft(2 - e);
    mUp = Nat(2);
    mDn = Nat(1);
  } else {
    r = Nat(f).shiftLeft(1);
    s = Nat(1).shiftLeft(1 - e);
    mUp = mDn = Nat(1);
  }

  // k from the logarithm, then corrected by exact comparisons; only the ratios to s matter, so
  // raising k multiplies s and lowering it multiplies the other three.
  int k = static_cast<int>(std::ceil(std::log10(x)));
  if (k >= 0)
    s.mulPow10(k);
  else {
    r.mulPow10(-k);
    mUp.mulPow10(-k);
    mDn.mulPow10(-k);
  }
  for (;;) {
    Nat high = r;
    high.add(mUp);
    if (compare(high, s) > 0) {
      s.mulSmall(10);
      ++k;
      continue;
    }
    high.mulSmall(10);
    if (compare(high, s) <= 0) {
      r.mulSmall(10);
      mUp.mulSmall(10);
      mDn.mulSmall(10);
      --k;
      continue;
    }
    break;
  }

  Decimal out{{}, k};
  for (;;) {
    r.mulSmall(10);
    int d = 0;
    while (compare(r, s) >= 0) {
      r.sub(s);
      ++d;
    }
    mUp.mulSmall(10);
    mDn.mulSmall(10);
    bool low = compare(r, mDn) < 0;
    Nat rUp = r;
    rUp.add(mUp);
    bool high = compare(rUp, s) > 0;
    if (!low && !high) {
      out.digits.push_back(static_cast<char>('0' + d));
      continue;
    }
    if (low && high) {
      Nat twice = r;
      twice.shiftLeft(1);
      if (compare(twice, s) >= 0)
        ++d;
    } else if (high)
      ++d;
    out.digits.push_back(static_cast<char>('0' + d));
    return out;
  }
}

// The same arithmetic in one 128-bit word, for the reals whose digit generation stays well inside
// it: from 1e-15 (r scaled by at most 10^15, s at most 2^104) to 1e30 (s at most 2 * 10^31), every
// value formed stays below 2^112.
struct Nat128 {
  unsigned __int128 v = 0;
  Nat128() = default;
  explicit Nat128(std::uint64_t x) : v(x) {}
  Nat128& shiftLeft(int bits) {
    v <<= bits;
    return *this;
  }
  Nat128& mulSmall(std::uint32_t m) {
    v *= m;
    return *this;
  }
  Nat128& mulPow10(int exponent) {
    while (exponent-- > 0)
      v *= 10;
    return *this;
  }
  Nat128& add(const Nat128& o) {
    v += o.v;
    return *this;
  }
  Nat128& sub(const Nat128& o) {
    v -= o.v;
    return *this;
  }
  friend int compare(const Nat128& a, const Nat128& b) {
    return a.v < b.v ? -1 : a.v > b.v ? 1 : 0;
  }
};

bool fitsOneWord(double x) {
  return x >= 1e-15 && x < 1e30;
}

// Integers below 2^53 lie more than half a unit from every other integer, while their rounding
// interval is at most one unit wide; so their shortest digits are their own, trailing zeros
// dropped.
bool integerDigits(double x, Decimal& out) {
  if (!(x < 9007199254740992.0) || x != std::floor(x))
    return false;
  auto n = static_cast<std::uint64_t>(x);
  std::string all = std::to_string(n);
  out.k = static_cast<int>(all.size());
  all.erase(all.find_last_not_of('0') + 1);
  out.digits = std::move(all);
  return true;
}

std::string layout(const Decimal& d) {
  const std::string& digits = d.digits;
  const int k = d.k;
  const int n = static_cast<int>(digits.size());
  std::string out;
  if (k >= 0 && k <= 7) {
    if (k == 0) {
      out = "0.";
      out += digits;
    } else {
      out = digits.substr(0, static_cast<std::size_t>(std::min(n, k)));
      out.append(static_cast<std::size_t>(std::max(0, k - n)), '0');
      out += '.';
      out += n > k ? digits.substr(static_cast<std::size_t>(k)) : "0";
    }
  } else {
    out = digits.substr(0, 1);
    out += '.';
    out += n > 1 ? digits.substr(1) : "0";
    out += 'e';
    out += std::to_string(k - 1);
  }
  return out;
}

// The integer of a colour component: the nearest, an exact half to the even neighbour, written in
// full. Infinities and NaNs are read through their bit fields as if they were normal numbers.
std::string componentInteger(double v) {
  const bool negative = std::signbit(v);
  BigNat magnitude;
  if (!std::isfinite(v)) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    magnitude = BigNat(mantissa).shiftLeft(2047 - 1075);
  } else if (std::fabs(v) < 4503599627370496.0) { // 2^52: below it a double may have a fraction
    double a = std::fabs(v);
    double whole = std::floor(a);
    double fraction = a - whole; // exact
    auto n = static_cast<std::uint64_t>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && n % 2 == 1))
      ++n;
    magnitude = BigNat(n);
  } else {
    const auto [f, e] = split(std::fabs(v));
    magnitude = BigNat(f).shiftLeft(e);
  }
  if (magnitude.isZero())
    return "0";
  std::string digits = magnitude.toDecimal();
  if (negative)
    digits.insert(0, 1, '-');
  return digits;
}

const char* const controlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                      "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                      "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                      "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The next code point of UTF-8 text. A byte that does not start a well-formed sequence stands
// for the code point of its own value, so every input has a text.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t j) { return static_cast<unsigned char>(text[j]); };
  unsigned char b0 = byte(i);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xe ? 3 : (b0 >> 3) == 0x1e ? 4 : 0;
  if (len == 1 || len == 0 || i + len > text.size()) {
    ++i;
    return b0;
  }
  char32_t cp = b0 & (0x7f >> len);
  for (int j = 1; j < len; ++j) {
    unsigned char b = byte(i + j);
    if ((b & 0xc0) != 0x80) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3f);
  }
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10ffff) {
    ++i;
    return b0;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

} // namespace

namespace figures {

std::string showRealExact(double x) {
  return layout(exactDigits<BigNat>(x));
}

} // namespace figures

std::string showReal(double x) {
  if (std::isnan(x))
    return "NaN";
  if (std::signbit(x)) {
    std::string text = showReal(-x);
    text.insert(0, 1, '-');
    return text;
  }
  if (std::isinf(x))
    return "Infinity";
  if (x == 0.0)
    return "0.0";
  Decimal d;
  if (!integerDigits(x, d))
    d = fitsOneWord(x) ? exactDigits<Nat128>(x) : exactDigits<BigNat>(x);
  return layout(d);
}

std::string showQuoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  enum class Guard { none, digit, capitalH } guard = Guard::none;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = nextCodePoint(text, i);
    if ((guard == Guard::digit && c >= '0' && c <= '9') || (guard == Guard::capitalH && c == 'H'))
      out += "\\&";
    guard = Guard::none;
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c >= 32 && c <= 126)
      out += static_cast<char>(c);
    else if (c == 127)
      out += "\\DEL";
    else if (c > 127) {
      out += '\\';
      out += std::to_string(static_cast<std::uint32_t>(c));
      guard = Guard::digit;
    } else {
      out += '\\';
      out += controlNames[c];
      if (c == 14)
        guard = Guard::capitalH;
    }
  }
  out += '"';
  return out;
}

std::string showColor(const Color& colour) {
  if (const auto* named = std::get_if<Color::Named>(&colour.v))
    return showQuoted(colorNameText(named->name));
  const auto& rgb = std::get<Color::RGB>(colour.v);
  return "\"rgb(" + componentInteger(rgb.r) + "," + componentInteger(rgb.g) + "," +
         componentInteger(rgb.b) + ")\"";
}

} // namespace velmora
