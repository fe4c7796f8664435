#pragma once
// Runs of decimal digits, read eight at a time: the readers' numbers and indices are mostly
// runs of several digits, and one digit at a time each waits on the one before it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace objl {
namespace detail {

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
        // The run moved to the top bytes, with zeros (leading digits 0) below it; then pairs,
        // fours and the eight digits combined, the lowest byte the most significant digit.
        uint64_t digits = x << (8 * (8 - count));
        digits = digits * 10 + (digits >> 8);
        digits = (((digits & 0x000000ff000000ffu) * (100 + (uint64_t(1000000) << 32))) +
                  (((digits >> 16) & 0x000000ff000000ffu) * (1 + (uint64_t(10000) << 32)))) >>
                 32;
        value = value * kPowers[count] + digits;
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
