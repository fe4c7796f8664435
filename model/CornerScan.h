#pragma once
// The classes of a face line's bytes, up to kScannedBytes of them at once, as bit masks (bit i
// for byte i), and the value of a run of digits from one 8-byte load: what lets the reading of
// a face line find where all its indices start from a few loads at fixed places, instead of
// testing each byte of each index in turn.

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "model/DecimalDigits.h"

namespace objl {
namespace detail {

// One bit per byte of a scanned line, in two halves: bit i of `low` for byte i, bit i of `high`
// for byte 64 + i.
struct LineMask {
    uint64_t low = 0;
    uint64_t high = 0;

    LineMask operator|(LineMask other) const { return {low | other.low, high | other.high}; }
    LineMask operator&(LineMask other) const { return {low & other.low, high & other.high}; }
    LineMask operator~() const { return {~low, ~high}; }
    explicit operator bool() const { return (low | high) != 0; }
    // Bit i of before() is bit i - 1: the class of the byte before; of after(), of the byte after.
    LineMask before() const { return {low << 1, high << 1 | low >> 63}; }
    LineMask after() const { return {low >> 1 | high << 63, high >> 1}; }
};

constexpr size_t kScannedBytes = 128;

struct ByteClasses {
    LineMask digit;  // '0' to '9'
    LineMask minus;  // '-'
    LineMask slash;  // '/'
    LineMask other;  // anything but these and the blanks ' ' and '\t'
};

// The classes of the `length` (at most kScannedBytes) bytes at p. Loads the bytes up to the next
// multiple of 16 past p + length, which the caller makes readable; what those past the length
// hold changes no bit.
[[gnu::always_inline]] inline ByteClasses classifyBytes(const char* p, size_t length)
{
    uint64_t digit[2] = {}, minus[2] = {}, slash[2] = {}, known[2] = {};
#ifdef __SSE2__
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i signBit = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i digitLimit = _mm_set1_epi8(static_cast<char>(0x80 + 10));
    // Unrolled, so that every shift below is by a constant.
#pragma GCC unroll 8
    for (size_t chunk = 0; chunk < kScannedBytes / 16; ++chunk) {
        if (16 * chunk >= length)
            break;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
        // A digit's distance from '0' is below 10 as an unsigned byte; with the sign bit flipped,
        // a signed comparison tells it.
        const __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(bytes, zero), signBit), digitLimit);
        const __m128i isMinus = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
        const __m128i isSlash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'));
        const __m128i isBlank =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
        const __m128i isKnown = _mm_or_si128(_mm_or_si128(isDigit, isMinus), _mm_or_si128(isSlash, isBlank));
        const size_t half = chunk / 4;
        const size_t shift = 16 * (chunk % 4);
        digit[half] |= static_cast<uint64_t>(_mm_movemask_epi8(isDigit)) << shift;
        minus[half] |= static_cast<uint64_t>(_mm_movemask_epi8(isMinus)) << shift;
        slash[half] |= static_cast<uint64_t>(_mm_movemask_epi8(isSlash)) << shift;
        known[half] |= static_cast<uint64_t>(_mm_movemask_epi8(isKnown)) << shift;
    }
#else
    for (size_t i = 0; i < length; ++i) {
        const uint64_t bit = uint64_t(1) << (i % 64);
        const char c = p[i];
        if (c >= '0' && c <= '9')
            digit[i / 64] |= bit;
        else if (c == '-')
            minus[i / 64] |= bit;
        else if (c == '/')
            slash[i / 64] |= bit;
        else if (c != ' ' && c != '\t')
            continue;
        known[i / 64] |= bit;
    }
#endif
    const auto cutAt = [length](size_t from) {
        return length >= from + 64 ? ~uint64_t(0) : length > from ? (uint64_t(1) << (length - from)) - 1 : 0;
    };
    const LineMask inLine{cutAt(0), cutAt(64)};
    ByteClasses classes;
    classes.digit = LineMask{digit[0], digit[1]} & inLine;
    classes.minus = LineMask{minus[0], minus[1]} & inLine;
    classes.slash = LineMask{slash[0], slash[1]} & inLine;
    classes.other = ~LineMask{known[0], known[1]} & inLine;
    return classes;
}

// The value of the `count` (1 to 8) digits at p, from one load of the 8 bytes there (all
// readable; those past the digits count for nothing), by the conversion of DecimalDigits.h.
[[gnu::always_inline]] inline uint64_t valueOfDigitsAt(const char* p, size_t count)
{
    uint64_t chunk = 0;
    std::memcpy(&chunk, p, sizeof chunk);
    return valueOfDigits(chunk ^ 0x3030303030303030u, count);
}

} // namespace detail
} // namespace objl
