#pragma once
// Runs of decimal digits, read eight at a time: the readers' numbers and indices are mostly
// runs of several digits, and one digit at a time each waits on the one before it. And the
// rounding of a decimal mantissa and fraction length to single precision.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace objl {
namespace detail {

// The value of the first `count` (1 to 8) digits of eight bytes loaded from a text, each byte
// already turned into its distance from '0' (the first text byte the lowest: x86-64 is
// little-endian). What lies above them is ignored.
[[gnu::always_inline]] inline uint64_t valueOfDigits(uint64_t digits, size_t count)
{
    // The run moved to the top bytes, with zeros (leading digits 0) below it; then pairs,
    // fours and the eight digits combined, the lowest byte the most significant digit.
    digits <<= 8 * (8 - count);
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000ff000000ffu) * (100 + (uint64_t(1000000) << 32))) +
            (((digits >> 16) & 0x000000ff000000ffu) * (1 + (uint64_t(10000) << 32)))) >>
        32;
}

// Reads the run of decimal digits at p into value (value * 10^n + the run's value, wrapping
// past 19 digits) and moves p past it; returns n. Eight bytes at a time while eight are left
// before end, then one at a time.
inline size_t readDigits(const char*& p, const char* const end, uint64_t& value)
{
    static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const char* const start = p;
    while (end - p >= 8) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, p, sizeof chunk);
        // Each byte's distance from '0'; a byte is a digit when that is below 10. Its low seven
        // bits plus 0x76 set the byte's top bit exactly for 10 and above, without a carry into
        // the next byte; a byte that had its top bit set is no digit either.
        const uint64_t x = chunk ^ 0x3030303030303030u;
        const uint64_t notDigit = (((x & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
        // The first string byte is the lowest (x86-64 is little-endian).
        const auto count = notDigit ? static_cast<size_t>(__builtin_ctzll(notDigit)) / 8 : 8;
        if (count == 0)
            return static_cast<size_t>(p - start);
        value = value * kPowers[count] + valueOfDigits(x, count);
        p += count;
        if (count < 8)
            return static_cast<size_t>(p - start);
    }
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    return static_cast<size_t>(p - start);
}

// mantissa * factor rounded to single precision, where the factor is a power of ten (1 or
// below) rounded to double precision, perhaps negated: the mantissa is exact in double
// precision (below 2^53), so the product is within two units of its last place of the exact
// value, and rounded to single precision it gives what the exact value rounds to unless it
// lies within that of a point halfway between two floats. False there, with no value: the
// exact value may lie on either side (or on the point, for a mantissa past 2^24).
[[gnu::always_inline]] inline bool roundedProduct(uint64_t mantissa, double factor, float& value)
{
    const double product = static_cast<double>(mantissa) * factor;
    uint64_t bits = 0;
    std::memcpy(&bits, &product, sizeof bits);
    // The 29 bits below single precision's 24; halfway is 1 followed by 28 zeros.
    constexpr uint64_t kBelow = (uint64_t(1) << 29) - 1;
    constexpr uint64_t kHalfway = uint64_t(1) << 28;
    value = static_cast<float>(product);
    return (bits & kBelow) - (kHalfway - 4) > 8;
}

// mantissa / 10^exponent rounded to single precision, for a mantissa up to 2^24 and an
// exponent up to 10, as the one division of the two (both exact in single precision) rounds
// it. The division is the slowest step of a value, so the quotient is first taken as a
// product (roundedProduct), and only near a point halfway between two floats does the
// division decide. (Such a quotient is never exactly halfway: it would need more than 24
// significant bits. Over every mantissa and exponent of this range none even comes that
// close, so the division is a guard only: PlainDecimals.ProductsRoundAsTheDivisionRounds
// tries them all.)
[[gnu::always_inline]] inline float dividedByPowerOfTen(uint64_t mantissa, size_t exponent)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static constexpr double kInverses[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    float value = 0;
    if (!roundedProduct(mantissa, kInverses[exponent], value))
        return static_cast<float>(mantissa) / kPowers[exponent];
    return value;
}

} // namespace detail
} // namespace objl
