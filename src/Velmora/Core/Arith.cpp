// Value arithmetic: the flooring of real results to hundredths and the seven infix operators.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Velmora/Core.h"

namespace velmora {

double detail::floorHundredthsSlow(double x) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // A NaN result (an invalid operation such as inf - inf) becomes an infinity of its sign, so no
  // NaN ever reaches a value through arithmetic.
  if (std::isnan(x))
    return std::signbit(x) ? -inf : inf;
  double y = x * 100.0;
  if (std::isinf(y))
    return y;
  // std::floor is exact on doubles; from 2^52 on y is already whole.
  double f = std::floor(y);
  if (f == 0.0)
    return 0.0; // also for y in [0, 1) and y = -0.0: never -0.0
  return f / 100.0;
}

double detail::roundHalfEvenSlow(double x) {
  if (!std::isfinite(x))
    return x;
  double f = std::floor(x);
  double d = x - f; // exact: x and its floor share their leading bits
  if (d < 0.5)
    return f;
  if (d > 0.5)
    return f + 1.0;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

namespace {

double realOperand(const Val& v, std::string_view code) {
  if (const VR* r = std::get_if<VR>(&v.v))
    return r->number;
  brainExploded(code);
}

// x to the power of a positive whole exponent given as an odd count times 2^shift, by repeated
// squaring in a fixed order of products: the last bits of large powers depend on it.
double stagedPower(double x, std::uint64_t odd, int shift) {
  double b = x;
  for (int i = 0; i < shift; ++i)
    b = b * b;
  if (odd == 1)
    return b;
  double z = b;
  b = b * b;
  std::uint64_t k = (odd - 1) / 2;
  for (;;) {
    while (k % 2 == 0) {
      b = b * b;
      k /= 2;
    }
    if (k == 1)
      return b * z;
    double next = b * b;
    z = b * z;
    b = next;
    k = (k - 1) / 2;
  }
}

} // namespace

namespace builtins {

BuiltinResult addV(const Val& a, const Val& b) {
  double x = realOperand(a, "C3.");
  double y = realOperand(b, "C3.");
  return mkVR(addNumbers(x, y));
}

BuiltinResult subV(const Val& a, const Val& b) {
  double x = realOperand(a, "C5.");
  double y = realOperand(b, "C5.");
  return mkVR(subNumbers(x, y));
}

BuiltinResult mulV(const Val& a, const Val& b) {
  double x = realOperand(a, "C4.");
  double y = realOperand(b, "C4.");
  return mkVR(mulNumbers(x, y));
}

BuiltinResult divV(const Val& a, const Val& b) {
  double x = realOperand(a, "C8.");
  double y = realOperand(b, "C8.");
  return mkVR(divNumbers(x, y));
}

BuiltinResult pow(const Val& a, const Val& b) {
  double x = realOperand(a, "C9.");
  double n = roundHalfEven(realOperand(b, "C9."));
  // No value carries a NaN (arithmetic turns it into an infinity); should one come here all the
  // same, the power is as undefined as the exponent.
  if (std::isnan(n))
    return vr(n);
  if (n < 0.0)
    return BuiltinFailure{failure::NegativeExponent{n}};
  if (n == 0.0)
    return vr(1.0);
  // The exponent as odd * 2^shift; an infinite exponent counts as 2^1024.
  std::uint64_t odd = 1;
  int shift = 1024;
  if (std::isfinite(n)) {
    int e = 0;
    double m = std::frexp(n, &e); // n = m * 2^e, m in [0.5, 1)
    odd = static_cast<std::uint64_t>(std::ldexp(m, 53));
    shift = e - 53;
    while (odd % 2 == 0) {
      odd /= 2;
      ++shift;
    }
  }
  return vr(stagedPower(x, odd, shift));
}

BuiltinResult cons(const Val& v, const Val& s) {
  const VSec* seq = std::get_if<VSec>(&s.v);
  if (!seq)
    brainExploded("C10.");
  return Val{VSec{makeRc<SeqCell>(SeqCell{v, seq->elements}), seq->set}};
}

BuiltinResult proy(const Val& t, const Val& i) {
  const VProd* tuple = std::get_if<VProd>(&t.v);
  if (!tuple)
    brainExploded("C11.");
  double k = roundHalfEven(realOperand(i, "C11."));
  const RcArray<Val>& cs = tuple->components;
  if (!(k >= 1.0 && k <= static_cast<double>(cs.size())))
    return BuiltinFailure{failure::IndexOutOfRange{k, cs.size()}};
  return cs[static_cast<std::size_t>(k) - 1];
}

} // namespace builtins

} // namespace velmora
