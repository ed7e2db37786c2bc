// A small unsigned integer of fixed capacity for the exact arithmetic of the figure texts: the
// digit generation of reals, whole colour components up to 2^1024 and the floor of huge angles
// divided by 360. Nothing it holds ever exceeds about 1140 bits (the scaled remainder of the
// smallest subnormal), so the limbs live inline and no operation allocates.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora::figures {

class BigNat {
public:
  // 1536 bits: room above the largest value the digit generation forms, 10 * r < 2^1080.
  static constexpr int capacity = 48;

  BigNat() = default;
  explicit BigNat(std::uint64_t v);

  bool isZero() const { return n_ == 0; }
  int bitLength() const;

  BigNat& shiftLeft(int bits);
  BigNat& mulSmall(std::uint32_t m);
  BigNat& mulPow10(int exponent);
  BigNat& add(const BigNat& other);
  // Requires *this >= other.
  BigNat& sub(const BigNat& other);
  // Divides in place and returns the remainder; d > 0.
  std::uint32_t divSmall(std::uint32_t d);

  // The double nearest to the value, an exact half going to the even neighbour.
  double toDouble() const;
  std::string toDecimal() const;

  friend int compare(const BigNat& a, const BigNat& b);

private:
  void trim();
  std::array<std::uint32_t, capacity> limbs_{}; // least significant first
  int n_ = 0;                                   // limbs in use; the top one is non-zero
};

} // namespace velmora::figures
