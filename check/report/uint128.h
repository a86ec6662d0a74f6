// An unsigned 128-bit integer with the few operations the report's exact percentages need.
// GCC's unsigned __int128 exists only on 64-bit targets; this one is the same on all, so the
// 32-bit Windows program computes what the tests check elsewhere.
#pragma once

#include <cstdint>

namespace check {

// Keeps the number as two 64-bit halves and passes carries and borrows between them by hand, so
// sums, differences and products wrap modulo 2^128. Products start from a full 64 by 64 bit
// multiplication, and quotient and remainder both come from one bitwise long division. That
// division relies on the comparison and subtraction defined here, so a change to either also
// changes its results.
class UInt128 {
 public:
  // Implicit, so that plain integers mix into expressions, as in `quotient = 0` below.
  constexpr UInt128(std::uint64_t low = 0) : high_(0), low_(low) {}  // NOLINT: a number

  // Drops the high half, so the value must be below 2^64 to survive; explicit, to make that loss
  // visible at the call.
  explicit constexpr operator std::uint64_t() const { return low_; }

  friend constexpr bool operator==(const UInt128& a, const UInt128& b) = default;
  friend constexpr bool operator<(const UInt128& a, const UInt128& b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(const UInt128& a, const UInt128& b) { return b < a; }
  friend constexpr bool operator>=(const UInt128& a, const UInt128& b) { return !(a < b); }

  friend constexpr UInt128 operator+(const UInt128& a, const UInt128& b) {
    UInt128 sum;
    sum.low_ = a.low_ + b.low_;
    // An unsigned sum wrapped exactly when it is below an addend: 2^64-1 plus 1 leaves low 0 and
    // carries 1.
    sum.high_ = a.high_ + b.high_ + (sum.low_ < a.low_ ? 1 : 0);
    return sum;
  }

  friend constexpr UInt128 operator-(const UInt128& a, const UInt128& b) {
    UInt128 difference;
    difference.low_ = a.low_ - b.low_;
    // The borrow: for 2^64 - 1 the low half wraps to 2^64-1 and the high half goes from 1 to 0.
    difference.high_ = a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0);
    return difference;
  }

  // Modulo 2^128, as the built-in type.
  friend constexpr UInt128 operator*(const UInt128& a, const UInt128& b) {
    UInt128 product = MultiplyWide(a.low_, b.low_);
    // The cross products weigh 2^64, so only their low 64 bits fit; the product of both high
    // halves weighs 2^128 and drops out.
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }

  friend constexpr UInt128 operator/(const UInt128& a, const UInt128& b) {
    UInt128 quotient, remainder;
    Divide(a, b, quotient, remainder);
    return quotient;
  }

  friend constexpr UInt128 operator%(const UInt128& a, const UInt128& b) {
    UInt128 quotient, remainder;
    Divide(a, b, quotient, remainder);
    return remainder;
  }

  constexpr UInt128& operator*=(const UInt128& b) { return *this = *this * b; }
  constexpr UInt128& operator/=(const UInt128& b) { return *this = *this / b; }

 private:
  static constexpr UInt128 MultiplyWide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
    const std::uint64_t lo_lo = a_lo * b_lo;
    const std::uint64_t hi_lo = a_hi * b_lo;
    const std::uint64_t lo_hi = a_lo * b_hi;
    // Three terms below 2^32 cannot overflow 64 bits; what exceeds 32 bits is the carry added to
    // the high half. With both factors 2^64-1 this is 2^32, giving low 1 and high 2^64-2.
    const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + (lo_hi & 0xFFFFFFFF);
    UInt128 product;
    product.low_ = (middle << 32) | (lo_lo & 0xFFFFFFFF);
    product.high_ = a_hi * b_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
    return product;
  }

  // Long division, a bit at a time; `b` > 0.
  static constexpr void Divide(const UInt128& a, const UInt128& b, UInt128& quotient,
                               UInt128& remainder) {
    // Cleared before `a` is read, so the outputs must not be the same objects as the operands; the
    // operators pass fresh locals.
    quotient = 0;
    remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
      // Must precede the shift of the low half, whose top bit it takes over.
      remainder.high_ = (remainder.high_ << 1) | (remainder.low_ >> 63);
      remainder.low_ = (remainder.low_ << 1) | (a.Bit(bit) ? 1 : 0);
      // For 7 / 2 the last three steps bring the remainder to 1, 3 and 3; the latter two subtract
      // 2 and set bits 1 and 0, leaving quotient 3, remainder 1.
      if (remainder >= b) {
        remainder = remainder - b;
        quotient.SetBit(bit);
      }
    }
  }

  constexpr bool Bit(int bit) const {
    // Shifting a 64-bit value by 64 or more is undefined, so the half is picked first.
    return ((bit >= 64 ? high_ >> (bit - 64) : low_ >> bit) & 1) != 0;
  }
  constexpr void SetBit(int bit) {
    if (bit >= 64) {
      high_ |= std::uint64_t{1} << (bit - 64);
    } else {
      low_ |= std::uint64_t{1} << bit;
    }
  }

  std::uint64_t high_;
  std::uint64_t low_;
};

}  // namespace check
