// FormatCoordinate against an exact model of its rule, over many random values.
//
// The model never touches extended arithmetic: it takes the value apart into its
// 64-bit significand and binary exponent, forms every product and quotient of the rule
// exactly as a big integer and rounds it to 64 significant bits, ties to even, as the
// extended operation would; then it rounds to an integer, applies the second rounding
// when s >= 10^18, and rounds half away from zero at the fifth decimal by integer
// division.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "simulation/coordinate_format.h"
#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/recording_pane.h"

namespace quorvane {
namespace {

using testing::FromHex;
using testing::Hex;
using testing::Utf8;

// An unsigned integer of up to 384 bits (the model needs about 220), little-endian
// 32-bit limbs, no leading zero limb. Fixed storage: the test allocates nothing per
// value, which keeps it quick under the sanitizers.
class BigUint {
 public:
  explicit BigUint(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) {
      Push(static_cast<std::uint32_t>(value));
    }
  }

  bool IsZero() const { return size_ == 0; }

  int BitLength() const {
    if (size_ == 0) {
      return 0;
    }
    int bits = 32 * static_cast<int>(size_ - 1);
    for (std::uint32_t top = limbs_[size_ - 1]; top != 0; top >>= 1) {
      ++bits;
    }
    return bits;
  }

  bool Bit(int i) const {
    const auto limb = static_cast<std::size_t>(i / 32);
    return i >= 0 && limb < size_ && ((limbs_[limb] >> (i % 32)) & 1) != 0;
  }

  // Whether any of the bits 0..i-1 is set.
  bool AnyBitBelow(int i) const {
    for (int j = 0; j < std::min(i, BitLength()); ++j) {
      if (Bit(j)) {
        return true;
      }
    }
    return false;
  }

  void MultiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      Push(static_cast<std::uint32_t>(carry));
    }
    Trim();
  }

  void AddSmall(std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::size_t i = 0; carry != 0; ++i) {
      if (i == size_) {
        Push(0);
      }
      const std::uint64_t sum = std::uint64_t{limbs_[i]} + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
  }

  // Divides in place and returns the remainder.
  std::uint32_t DivideSmall(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = size_; i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(remainder);
  }

  void ShiftLeft(int bits) {
    if (IsZero() || bits <= 0) {
      return;
    }
    const auto whole = static_cast<std::size_t>(bits / 32);
    assert(size_ + whole <= kLimbs);
    std::copy_backward(limbs_.begin(), limbs_.begin() + size_, limbs_.begin() + size_ + whole);
    std::fill(limbs_.begin(), limbs_.begin() + whole, 0);
    size_ += whole;
    const int rest = bits % 32;
    if (rest != 0) {
      MultiplySmall(std::uint32_t{1} << rest);
    }
  }

  // Drops the lowest `bits` bits.
  void ShiftRight(int bits) {
    const auto whole = static_cast<std::size_t>(bits / 32);
    if (whole >= size_) {
      size_ = 0;
      return;
    }
    std::copy(limbs_.begin() + whole, limbs_.begin() + size_, limbs_.begin());
    size_ -= whole;
    const int rest = bits % 32;
    if (rest != 0) {
      DivideSmall(std::uint32_t{1} << rest);
    }
  }

  friend bool operator>=(const BigUint& a, const BigUint& b) {
    if (a.size_ != b.size_) {
      return a.size_ > b.size_;
    }
    for (std::size_t i = a.size_; i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) {
        return a.limbs_[i] > b.limbs_[i];
      }
    }
    return true;
  }

  std::string Decimal() const {
    if (IsZero()) {
      return "0";
    }
    BigUint rest = *this;
    std::string digits;
    while (!rest.IsZero()) {
      digits.push_back(static_cast<char>('0' + rest.DivideSmall(10)));
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  static constexpr std::size_t kLimbs = 12;

  void Push(std::uint32_t limb) {
    assert(size_ < kLimbs);
    limbs_[size_++] = limb;
  }

  void Trim() {
    while (size_ != 0 && limbs_[size_ - 1] == 0) {
      --size_;
    }
  }

  std::array<std::uint32_t, kLimbs> limbs_{};
  std::size_t size_ = 0;
};

BigUint PowerOfTen(int n) {
  BigUint p(1);
  for (int i = 0; i < n; ++i) {
    p.MultiplySmall(10);
  }
  return p;
}

// An exact binary number: significand * 2^exponent.
struct Binary {
  BigUint significand;
  int exponent = 0;
};

// Rounds significand * 2^exponent, plus a nonzero amount below its last bit when
// `sticky`, to 64 significant bits, ties to even: what an extended operation does.
// The caller gives more than 64 bits whenever `sticky` is set.
Binary RoundToExtended(Binary x, bool sticky) {
  const int drop = x.significand.BitLength() - 64;
  if (drop <= 0) {
    return x;
  }
  const bool half = x.significand.Bit(drop - 1);
  const bool below = sticky || x.significand.AnyBitBelow(drop - 1);
  x.significand.ShiftRight(drop);
  x.exponent += drop;
  if (half && (below || x.significand.Bit(0))) {
    x.significand.AddSmall(1);
    if (x.significand.BitLength() > 64) {  // 2^64: one bit more of exponent
      x.significand.ShiftRight(1);
      x.exponent += 1;
    }
  }
  return x;
}

// Rounds significand * 2^exponent to an integer, ties to even.
BigUint RoundToInteger(Binary x) {
  if (x.exponent >= 0) {
    x.significand.ShiftLeft(x.exponent);
    return x.significand;
  }
  const int drop = -x.exponent;
  const bool half = x.significand.Bit(drop - 1);
  const bool below = x.significand.AnyBitBelow(drop - 1);
  x.significand.ShiftRight(drop);
  if (half && (below || x.significand.Bit(0))) {
    x.significand.AddSmall(1);
  }
  return x.significand;
}

int FloorDivide(int numerator, int denominator) {
  const int quotient = numerator / denominator;
  return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                : quotient;
}

// The value's stored fields: 64-bit significand, sign and 15-bit biased exponent.
using Fields = ExtendedFields;

// The text for `units` hundred-thousandths, "." as separator.
std::string UnitsText(bool negative, const BigUint& units) {
  if (units.IsZero()) {
    return "0.00000";
  }
  std::string digits = units.Decimal();
  if (digits.size() < 6) {
    digits.insert(0, 6 - digits.size(), '0');
  }
  digits.insert(digits.size() - 5, 1, '.');
  return (negative ? "-" : "") + digits;
}

// s stands for s * 10^(e - 18); returns it in units of 10^-5, rounded half up.
BigUint UnitsOf(BigUint s, int e) {
  const int scale = e + 5 - 18;
  if (scale >= 0) {
    for (int i = 0; i < scale; ++i) {
      s.MultiplySmall(10);
    }
    return s;
  }
  // floor(s / 10^k + 1/2) = floor((floor(s / 10^(k-1)) + 5) / 10).
  for (int i = 1; i < -scale; ++i) {
    s.DivideSmall(10);
  }
  s.AddSmall(5);
  s.DivideSmall(10);
  return s;
}

struct ModelResult {
  std::string text;
  bool second_rounding = false;
  // The text that taking the 18 digits at once, with the exponent one higher, would
  // give instead of rounding twice; the same text when there is no second rounding.
  std::string without_second_rounding;
};

// s: |v| * 10^(18 - e) as one extended product, rounded to an integer, ties to even.
BigUint Digits(const Fields& f, int b, int e) {
  Binary product{BigUint(f.significand), b - 63};
  for (int i = 0; i < 18 - e; ++i) {
    product.significand.MultiplySmall(10);
  }
  return RoundToInteger(RoundToExtended(product, false));
}

// The formatting rule, computed exactly. Defined for finite values below 10^18.
ModelResult Model(Extended value) {
  const Fields f = Decompose(value);
  if (f.biased_exponent == 0) {
    return {"0.00000", false, "0.00000"};  // zero or subnormal
  }
  const int b = f.biased_exponent - 16383;  // 2^b <= |v| < 2^(b+1)
  int e = FloorDivide(b * 19728, 65536) + 1;
  // |v| < 10^(e+1), and e + 1 <= -6 leaves no digit at the fifth decimal even after a
  // second rounding; 10^(18-e) would then not be exact, but the text is zero anyway.
  if (e < -6) {
    return {"0.00000", false, "0.00000"};
  }
  ModelResult result;
  BigUint s = Digits(f, b, e);
  if (s >= PowerOfTen(18)) {
    result.second_rounding = true;
    // s / 10 as one extended division: enough quotient bits, the remainder as sticky.
    Binary quotient{s, -70};
    quotient.significand.ShiftLeft(70);
    const bool inexact = quotient.significand.DivideSmall(10) != 0;
    s = RoundToInteger(RoundToExtended(quotient, inexact));
    e += 1;
    if (e <= 18) {  // not for the last half unit below 10^18, which rounds up to it
      result.without_second_rounding = UnitsText(f.negative, UnitsOf(Digits(f, b, e), e));
    }
  }
  result.text = UnitsText(f.negative, UnitsOf(s, e));
  if (result.without_second_rounding.empty()) {
    result.without_second_rounding = result.text;
  }
  return result;
}

std::string Format(Extended value) { return Utf8(FormatCoordinate(value, u'.')); }

// The model agrees with texts worked out by hand, so that a fault shared by the model
// and the formatter cannot hide.
TEST(FormatCoordinateModel, ReproducesKnownTexts) {
  struct Case {
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {"2", "2.00000"},
      {"-3", "-3.00000"},
      {"0.123456", "0.12346"},
      {"-0xa.aaaaaaaaaaaaaabp-4", "-0.66667"},
      {"0.99999995", "1.00000"},
      {"-99999.999995", "-100000.00000"},
      {"5e17", "500000000000000000.00000"},
      {"0xa.7c5ac471b478423p-21", "0.00001"},
      {"-0x8.637bd05af6c69b6p-21", "0.00000"},
      {"-0xc.9539b8887229e9p-21", "-0.00001"},
      {"-0", "0.00000"},
      {"-0x1p-16400", "0.00000"},
      // Decided by the second rounding.
      {"0xe.43dc8ff6da747a1p+30", "15317017597.71334"},
      {"0xf.31bc51d2e1b474ep+30", "16314733684.72042"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Model(FromHex(c.value)).text, c.text) << c.value;
  }
  EXPECT_EQ(Model(FromHex("0xe.43dc8ff6da747a1p+30")).without_second_rounding, "15317017597.71333");
}

// Values the generators below draw from.
class ValueSource {
 public:
  explicit ValueSource(std::uint64_t seed) : engine_(seed) {}

  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  std::uint64_t Bits() { return engine_(); }
  bool Coin() { return Uniform(0, 1) == 1; }

  // Any bit pattern of a normal value with |v| in [2^low, 2^(high+1)).
  Extended AnyNormal(int low, int high) {
    const std::uint64_t significand = Bits() | (std::uint64_t{1} << 63);
    const Extended v = Ldexp(static_cast<Extended>(significand), Uniform(low, high) - 63);
    return Coin() ? -v : v;
  }

  // Just above a power of ten, below the next power of two: the binary exponent
  // underestimates the decimal one there, so the digits are rounded twice.
  Extended AbovePowerOfTen() {
    const Extended power = FromHex("1e" + std::to_string(Uniform(-5, 17)));
    // power = lowest * 2^(b - 64), with its 64-bit significand `lowest`.
    const int b = Ilogb(power) + 1;
    const std::uint64_t lowest = Decompose(power).significand;
    const std::uint64_t span = ~std::uint64_t{0} - lowest;
    const std::uint64_t significand = lowest + (Bits() % (span + 1));
    const Extended v = Ldexp(static_cast<Extended>(significand), b - 64);
    return Coin() ? -v : v;
  }

  // Within a few units in the last place of a power of ten, on either side: just
  // below one, s rounds up to 10^18 and takes the second rounding.
  Extended NearPowerOfTen() {
    const std::string text = "1e" + std::to_string(Uniform(-6, 18));
    Extended v = FromHex(text);
    const Extended toward = Coin() ? Extended{0} : Extended{FromHex("1e30")};
    for (int steps = Uniform(0, 12); steps > 0; --steps) {
      v = NextAfter(v, toward);
    }
    return Coin() ? -v : v;
  }

  // A decimal with `integer_digits` digits before the point (0 or fewer: that many
  // leading zeros after it) whose digits from position `tail_start` on follow a pattern
  // that sits on or next to a tie, read to the nearest value and then moved a few units
  // in the last place.
  Extended NearDecimalTie(int integer_digits, int tail_start) {
    static const char* const kTails[] = {"5",
                                         "50",
                                         "49",
                                         "4999999999999999999999",
                                         "5000000000000000000001",
                                         "9999999999999999999999",
                                         "0000000000000000000001"};
    constexpr int kLength = 22;
    std::string digits;
    for (int i = 0; i < kLength; ++i) {
      digits.push_back(static_cast<char>('0' + Uniform(i == 0 ? 1 : 0, 9)));
    }
    const std::string tail = kTails[Uniform(0, static_cast<int>(std::size(kTails)) - 1)];
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const std::size_t position = static_cast<std::size_t>(tail_start) + i;
      if (position < digits.size()) {
        digits[position] = tail[i];
      }
    }
    if (tail.size() <= 2) {  // a clean tie: zeros after it
      for (std::size_t i = static_cast<std::size_t>(tail_start) + tail.size(); i < digits.size();
           ++i) {
        digits[i] = '0';
      }
    }
    std::string text;
    if (integer_digits > 0) {
      text = digits.substr(0, static_cast<std::size_t>(integer_digits)) + "." +
             digits.substr(static_cast<std::size_t>(integer_digits));
    } else {
      text = "0." + std::string(static_cast<std::size_t>(-integer_digits), '0') + digits;
    }
    Extended v = FromHex(text);
    const int kSteps[] = {0, 1, 2, 5, 40, 200};
    const int steps = kSteps[Uniform(0, static_cast<int>(std::size(kSteps)) - 1)];
    const Extended toward = Coin() ? Extended{0} : Extended{FromHex("1e30")};
    for (int i = 0; i < steps; ++i) {
      v = NextAfter(v, toward);
    }
    return Coin() ? -v : v;
  }

 private:
  std::mt19937_64 engine_;
};

// Where a tie can sit: just after the fifth decimal, at the 18th, 19th or 20th
// significant digit.
Extended NearAnyTie(ValueSource& source, int integer_digits) {
  const int positions[] = {integer_digits + 5, 17, 18, 19};
  const int tail_start = std::max(0, positions[source.Uniform(0, 3)]);
  return source.NearDecimalTie(integer_digits, tail_start);
}

TEST(FormatCoordinateProperty, MatchesTheExactModel) {
  ValueSource source(0x5eed'c00d'2024ULL);
  constexpr int kValues = 120000;
  int second_roundings = 0;
  int decided_by_second_rounding = 0;
  int nonzero = 0;
  for (int i = 0; i < kValues; ++i) {
    Extended v = 0;
    switch (i % 8) {
      case 0:  // any normal value below 2^59, tiny ones included
        v = source.AnyNormal(-40, 58);
        break;
      case 1:  // far below the fifth decimal, subnormals included
        v = source.AnyNormal(-16445, -40);
        break;
      case 2:  // above 10^9
        v = source.AnyNormal(30, 58);
        break;
      case 3:
        v = (i / 8) % 4 == 0 ? source.NearPowerOfTen() : source.AbovePowerOfTen();
        break;
      case 4:  // near a tie, any size below 10^18
        v = NearAnyTie(source, source.Uniform(-6, 18));
        break;
      default:  // near a tie above 10^9, where the second rounding decides most often
        v = NearAnyTie(source, source.Uniform(10, 14));
        break;
    }
    if (!(Abs(v) < FromHex("1e18"))) {
      continue;
    }
    const ModelResult expected = Model(v);
    ASSERT_EQ(Format(v), expected.text) << Hex(v);
    second_roundings += expected.second_rounding;
    decided_by_second_rounding += expected.text != expected.without_second_rounding;
    nonzero += expected.text != "0.00000";
  }
  // The sample reaches the cases the weighting is for.
  EXPECT_GT(second_roundings, kValues / 20);
  EXPECT_GT(decided_by_second_rounding, 50);
  EXPECT_GT(nonzero, kValues / 2);
}

}  // namespace
}  // namespace quorvane
