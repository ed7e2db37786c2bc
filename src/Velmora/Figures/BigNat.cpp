#include "Velmora/Figures/BigNat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace velmora::figures {

namespace {
// The values formed are bounded by construction; running out of limbs means the bound is wrong,
// and a silently truncated digit would be worse than stopping.
[[noreturn]] void overflow() {
  std::abort();
}
} // namespace

BigNat::BigNat(std::uint64_t v) {
  while (v != 0) {
    limbs_[n_++] = static_cast<std::uint32_t>(v);
    v >>= 32;
  }
}

void BigNat::trim() {
  while (n_ > 0 && limbs_[n_ - 1] == 0)
    --n_;
}

int BigNat::bitLength() const {
  if (n_ == 0)
    return 0;
  return (n_ - 1) * 32 + std::bit_width(limbs_[n_ - 1]);
}

BigNat& BigNat::shiftLeft(int bits) {
  if (n_ == 0 || bits == 0)
    return *this;
  int words = bits / 32, rest = bits % 32;
  int newN = n_ + words + 1;
  if (newN > capacity) {
    // The extra limb for spilled bits may stay empty, so the exact bit count decides: 1500 bits
    // shifted by 36 fill 1536 and still fit, one more aborts.
    if (bitLength() + bits > capacity * 32)
      overflow();
    newN = capacity;
  }
  // Runs from the top down because each limb is built from its own or lower positions, which must
  // still hold their old values.
  for (int i = newN - 1; i >= 0; --i) {
    int src = i - words;
    std::uint64_t hi = (src >= 0 && src < n_) ? limbs_[src] : 0;
    std::uint64_t lo = (src - 1 >= 0 && src - 1 < n_) ? limbs_[src - 1] : 0;
    std::uint64_t both = (hi << 32) | lo;
    limbs_[i] = static_cast<std::uint32_t>(both >> (32 - rest));
  }
  n_ = newN;
  trim();
  return *this;
}

BigNat& BigNat::mulSmall(std::uint32_t m) {
  std::uint64_t carry = 0;
  for (int i = 0; i < n_; ++i) {
    std::uint64_t t = std::uint64_t{limbs_[i]} * m + carry;
    limbs_[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) {
    if (n_ == capacity)
      overflow();
    limbs_[n_++] = static_cast<std::uint32_t>(carry);
  }
  // A zero factor clears the limbs but not the count, and zero must have n_ == 0.
  if (m == 0)
    n_ = 0;
  return *this;
}

// The exponent must not be negative, as its remainder indexes the table. For 20, 10^9 is applied
// twice, then small[2] = 100.
BigNat& BigNat::mulPow10(int exponent) {
  for (; exponent >= 9; exponent -= 9)
    mulSmall(1000000000u);
  static constexpr std::uint32_t small[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};
  return mulSmall(small[exponent]);
}

BigNat& BigNat::add(const BigNat& other) {
  int len = std::max(n_, other.n_);
  std::uint64_t carry = 0;
  for (int i = 0; i < len; ++i) {
    std::uint64_t t = carry;
    if (i < n_)
      t += limbs_[i];
    if (i < other.n_)
      t += other.limbs_[i];
    limbs_[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  n_ = len;
  if (carry != 0) {
    if (n_ == capacity)
      overflow();
    limbs_[n_++] = static_cast<std::uint32_t>(carry);
  }
  return *this;
}

BigNat& BigNat::sub(const BigNat& other) {
  std::int64_t borrow = 0;
  for (int i = 0; i < n_; ++i) {
    std::int64_t t = std::int64_t{limbs_[i]} - borrow - (i < other.n_ ? other.limbs_[i] : 0);
    borrow = t < 0 ? 1 : 0;
    // A negative t borrows 2^32 from the next limb: 2^32 - 1 stores 0xFFFFFFFF here, then the
    // upper limb becomes 1 - 1 = 0 and is trimmed.
    limbs_[i] = static_cast<std::uint32_t>(t + (borrow << 32));
  }
  trim();
  return *this;
}

std::uint32_t BigNat::divSmall(std::uint32_t d) {
  std::uint64_t rem = 0;
  for (int i = n_ - 1; i >= 0; --i) {
    std::uint64_t cur = (rem << 32) | limbs_[i];
    limbs_[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  trim();
  return static_cast<std::uint32_t>(rem);
}

int compare(const BigNat& a, const BigNat& b) {
  if (a.n_ != b.n_)
    return a.n_ < b.n_ ? -1 : 1;
  for (int i = a.n_ - 1; i >= 0; --i)
    if (a.limbs_[i] != b.limbs_[i])
      return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  return 0;
}

double BigNat::toDouble() const {
  int len = bitLength();
  if (len <= 64) {
    std::uint64_t v = 0;
    for (int i = n_ - 1; i >= 0; --i)
      v = (v << 32) | limbs_[i];
    return static_cast<double>(v); // the conversion itself rounds half to even
  }
  // The top 64 bits, with any lower one bit folded into the lowest as a sticky bit: 64 bits keep
  // the 53 of the result, the rounding bit and room below it, so the conversion rounds as the
  // whole number would.
  int drop = len - 64;
  std::uint64_t top = 0;
  for (int bit = len - 1; bit >= drop; --bit)
    top = (top << 1) | ((limbs_[bit / 32] >> (bit % 32)) & 1u);
  bool sticky = false;
  for (int bit = 0; bit < drop && !sticky; ++bit)
    sticky = (limbs_[bit / 32] >> (bit % 32)) & 1u;
  // For 2^64 + 2^11 + 1 the dropped 1 would leave an exact half and round down; the sticky bit
  // makes it round up to 2^64 + 2^12.
  if (sticky)
    top |= 1;
  return std::ldexp(static_cast<double>(top), drop);
}

std::string BigNat::toDecimal() const {
  if (n_ == 0)
    return "0";
  BigNat rest = *this;
  std::string out;
  while (!rest.isZero()) {
    std::uint32_t chunk = rest.divSmall(1000000000u);
    // Lower chunks give all nine digits, zeros included; only the top chunk stops early.
    // 1000000005 yields 5 and eight zeros, then 1, before the reversal.
    for (int i = 0; i < 9; ++i) {
      out.push_back(static_cast<char>('0' + chunk % 10));
      chunk /= 10;
      if (rest.isZero() && chunk == 0)
        break;
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

} // namespace velmora::figures
