#pragma once
// Runs of decimal digits, read eight at a time: the readers' numbers and indices are mostly
// runs of several digits, and one digit at a time each waits on the one before it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace objl {
namespace detail {

// Eight bytes of text, each made its distance from '0' (the first byte the lowest: x86-64 is
// little-endian), and the number of digits they start with.
inline uint64_t digitDistances(const char* p)
{
    uint64_t chunk = 0;
    std::memcpy(&chunk, p, sizeof chunk);
    return chunk ^ 0x3030303030303030u;
}

inline size_t leadingDigits(uint64_t distances)
{
    // A byte is a digit when its distance is below 10. Its low seven bits plus 0x76 set the
    // byte's top bit exactly for 10 and above, without a carry into the next byte; a byte that
    // had its top bit set is no digit either.
    const uint64_t x = distances;
    const uint64_t notDigit = (((x & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
    return notDigit ? static_cast<size_t>(__builtin_ctzll(notDigit)) / 8 : 8;
}

// The value of the first `count` (1 to 8) digits of distances.
inline uint64_t leadingDigitsValue(uint64_t distances, size_t count)
{
    // The run moved to the top bytes, with zeros (leading digits 0) below it; then pairs,
    // fours and the eight digits combined, the lowest byte the most significant digit.
    uint64_t digits = distances << (8 * (8 - count));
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
        const uint64_t x = digitDistances(p);
        const size_t count = leadingDigits(x);
        if (count == 0)
            return static_cast<size_t>(p - start);
        value = value * kPowers[count] + leadingDigitsValue(x, count);
        p += count;
        if (count < 8)
            return static_cast<size_t>(p - start);
    }
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    return static_cast<size_t>(p - start);
}

} // namespace detail
} // namespace objl
