#include "model/ReaderText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/DecimalDigits.h"
#include "model/ObjLoader.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace objl {
namespace detail {

bool parseFloatAt(const char* p, const char* const end, float& value, const char*& stop)
{
    while (p < end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    const char* const number = p;

    // All digits go into one integer mantissa; past 19 of them it may wrap, and the exact
    // conversion below takes over.
    uint64_t mantissa = 0;
    const char* const integerStart = p;
    for (; p < end && isDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    ptrdiff_t digits = p - integerStart;
    int exponent = 0;
    if (p < end && *p == '.') {
        const char* const fractionStart = ++p;
        for (; p < end && isDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        digits += p - fractionStart;
        exponent = -static_cast<int>(std::min<ptrdiff_t>(p - fractionStart, 100000));
    }
    const bool anyDigit = digits > 0;
    if (!anyDigit)
        return false;
    stop = p;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '+' || *q == '-'))
            negativeExponent = *q++ == '-';
        if (q < end && isDigit(*q)) {
            int written = 0;
            for (; q < end && isDigit(*q); ++q)
                written = std::min(written * 10 + (*q - '0'), 100000);
            exponent += negativeExponent ? -written : written;
            stop = q;
        }
    }

    // Fast path: a mantissa up to 2^24 and a power of ten up to 10 are both exact in single
    // precision, so one multiplication or division rounds correctly, as the exact conversion does.
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const bool hex = number + 1 < end && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    if (!hex && digits <= 19 && mantissa <= (1u << 24) && exponent >= -10 && exponent <= 10) {
        const float m = static_cast<float>(mantissa);
        value = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
    } else if (!hex) {
        float parsed = 0;
        const auto [ptr, ec] = std::from_chars(number, end, parsed);
        (void)ptr;
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow is refused below.
            parsed = std::strtof(std::string(number, end).c_str(), nullptr);
        } else if (ec != std::errc()) {
            return false;
        }
        value = parsed;
    } else {
        value = std::strtof(std::string(number, end).c_str(), nullptr);
    }
    if (negative)
        value = -value;
    return std::isfinite(value);
}

bool parseFloat(std::string_view field, float& value)
{
    const char* stop = nullptr;
    return parseFloatAt(field.data(), field.data() + field.size(), value, stop);
}

// The leading integer of a text, read as the standard string-to-integer conversion reads it.
// Refuses a text without digits (an empty one too) and a value outside the 32-bit range.
bool parseInt(std::string_view text, long& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p == end)
        return false;
    if (!isDigit(*p)) {
        while (p < end && isSpace(*p))
            ++p;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        if (p == end || !isDigit(*p))
            return false;
    }
    // Past its leading zeros, a number of more than eleven digits is out of range, and eleven
    // cannot overflow the long.
    while (p + 1 < end && *p == '0' && isDigit(p[1]))
        ++p;
    const char* const digitsEnd = p + std::min<ptrdiff_t>(end - p, 11);
    long magnitude = 0;
    for (; p < digitsEnd && isDigit(*p); ++p)
        magnitude = magnitude * 10 + (*p - '0');
    if (p < end && isDigit(*p))
        return false;
    value = negative ? -magnitude : magnitude;
    return value >= INT_MIN && value <= INT_MAX;
}

// The list position that an OBJ index names: 1 is the first element, -1 the last.
bool indexPosition(long value, size_t count, size_t& position)
{
    if (value < 0) {
        const auto back = static_cast<unsigned long>(-value);
        if (back > count)
            return false;
        position = count - back;
        return true;
    }
    if (value == 0 || static_cast<unsigned long>(value) > count)
        return false;
    position = static_cast<size_t>(value) - 1;
    return true;
}

namespace {

// The numbers that exporters write (an optional sign, digits, a fraction of at most ten
// digits, no exponent, at most 2^24 in all its digits), read where they stand: false for
// anything else, which parseFloatAt then reads. Such a mantissa and such a power of ten are
// both exact in single precision, so their quotient, rounded once, is what the exact conversion gives,
// and the field is this number when it ends at `stop`. Inlined in the loop over a line's
// values, this spares each value parseFloatAt's general checks.
[[gnu::always_inline]] inline bool readPlainDecimal(const char* p, const char* const end, float& value, const char*& stop)
{
    const bool negative = p < end && *p == '-';
    p += negative || (p < end && *p == '+');
    // The whole part is mostly a digit or two, read one at a time; the fraction is the run
    // of six or more that the eight-at-a-time reading pays for.
    const char* const integer = p;
    uint64_t mantissa = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    size_t digits = static_cast<size_t>(p - integer);
    size_t fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        fraction = readDigits(p, end, mantissa);
        digits += fraction;
    }
    if (digits == 0 || digits > 19 || fraction > 10 || mantissa > (uint64_t(1) << 24) ||
        (p < end && (*p == 'e' || *p == 'E')))
        return false;
    value = negative ? -dividedByPowerOfTen(mantissa, fraction) : dividedByPowerOfTen(mantissa, fraction);
    stop = p;
    return true;
}

#ifdef __SSE2__
// The bytes of a line's tail that the reading of its values tells apart, a bit each (bit i for
// byte i), over the first kPlainWindow bytes.
constexpr size_t kPlainWindow = 32;
struct PlainClasses {
    uint64_t digits = 0;
    uint64_t dots = 0;
    uint64_t minus = 0;
    uint64_t blanks = 0;
};

[[gnu::always_inline]] inline PlainClasses classifyWindow(const char* text)
{
    PlainClasses classes;
#pragma GCC unroll 4
    for (size_t chunk = 0; chunk < kPlainWindow / 16; ++chunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * chunk));
        const auto bitsOf = [chunk](__m128i lanes) {
            return uint64_t(static_cast<unsigned>(_mm_movemask_epi8(lanes))) << (16 * chunk);
        };
        // '0' to '9' moved to the bottom of the signed byte range, everything else above them.
        const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
        classes.digits |= bitsOf(_mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 10))));
        classes.dots |= bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
        classes.minus |= bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
        classes.blanks |=
            bitsOf(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    }
    return classes;
}

// The first kCount values of a tail when each is what exporters write, "-0.004999" or "12.5":
// an optional minus, digits with one point among them, at most eight digits in all, and a
// blank or the tail's end behind it. False, with nothing written, for any other
// tail, which readFloatsInto's field-by-field reading then takes.
//
// This replaces that field-by-field reading for such tails: the byte classes of the whole
// tail come from a few wide compares, the fields' bounds from bit scans of them, and each
// value from two eight-byte loads combined around its point, so no byte is looked at on its
// own and no field waits for the end of the one before it. Bytes between the tail's end and
// readableEnd are loaded (at most kPlainWindow from the tail's start, eight past its end) but
// masked off: whatever they hold, they change no result.
template <int kCount, typename ValueAt>
[[gnu::always_inline]] inline bool readPlainValues(const char* tail, size_t length, const char* readableEnd,
                                                   ValueAt value)
{
    const auto readable = static_cast<size_t>(readableEnd - tail);
    if (readable < kPlainWindow || readable < length + 8)
        return false;
    const PlainClasses classes = classifyWindow(tail);
    // Bits past the tail's end end a field, as a blank does; bits past the window but inside
    // the tail are of unknown bytes: no blank, no digit, nothing a value may hold.
    const uint64_t inTail = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    const uint64_t nonBlank = inTail & ~classes.blanks;
    const uint64_t firstBytes = nonBlank & ~(nonBlank << 1);
    uint64_t starts = firstBytes;
    uint64_t ends = ~nonBlank & (nonBlank << 1);
    uint64_t dots = classes.dots & inTail;
    // The bytes of a field's digits before its point, for up to eight of them.
    static constexpr uint64_t kWholeBytes[] = {
        0, 0xff, 0xffff, 0xffffff, 0xffffffff, 0xffffffffff, 0xffffffffffff, 0xffffffffffffff, ~uint64_t(0)};
    // The factors of roundedProduct, with the sign in them: the signs of a file's values follow
    // no pattern that a branch could predict, and a product's rounding does not depend on its
    // sign.
    static constexpr double kFactors[2][9] = {{1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8},
                                              {-1e0, -1e-1, -1e-2, -1e-3, -1e-4, -1e-5, -1e-6, -1e-7, -1e-8}};
    // A field without an end inside the window, or without a point, gets bit 63: no field of
    // the window ends there (its bytes past kPlainWindow are not known), so it is refused.
    constexpr uint64_t kNone = uint64_t(1) << 63;
    float values[kCount];
    size_t end = 0;
#pragma GCC unroll 4
    for (int k = 0; k < kCount; ++k) {
        const auto start = static_cast<size_t>(__builtin_ctzll(starts | kNone));
        end = static_cast<size_t>(__builtin_ctzll(ends | kNone));
        const auto dot = static_cast<size_t>(__builtin_ctzll(dots | kNone));
        starts &= starts - 1;
        ends &= ends - 1;
        dots &= dots - 1;
        const size_t negative = (classes.minus >> start) & 1;
        const size_t first = start + negative;
        // The digits before and after the point: none wraps below zero, and one to eight in
        // all, when the point lies inside the field.
        const size_t whole = dot - first;
        const size_t fraction = end - dot - 1;
        const size_t digits = whole + fraction;
        if ((whole | fraction) > 8 || digits - 1 >= 8)
            return false;
        uint64_t before = 0, after = 0;
        std::memcpy(&before, tail + first, sizeof before);
        std::memcpy(&after, tail + first + 1, sizeof after);
        // The bytes before the point from the first load, those after it from the second,
        // which starts one byte later: the digits side by side, without the point.
        const uint64_t wholeBytes = kWholeBytes[whole];
        const uint64_t mantissa =
            valueOfDigits(((before & wholeBytes) | (after & ~wholeBytes)) ^ 0x3030303030303030u, digits);
        // Past 2^24 too: the product is left to the general reading only near a point halfway
        // between two floats, where the exact conversion decides.
        if (!roundedProduct(mantissa, kFactors[negative][fraction], values[k]))
            return false;
    }
    // The bytes of the fields read: only digits, the points found, and a minus at a start.
    const uint64_t fields = (uint64_t(1) << end) - 1;
    const uint64_t foreign =
        (nonBlank & ~(classes.digits | classes.dots | classes.minus)) | dots | (classes.minus & ~firstBytes);
    if (end >= 63 || (foreign & fields))
        return false;
    for (int k = 0; k < kCount; ++k)
        value(k) = values[k];
    return true;
}
#endif

// The reading of readFloats, for any place the values go: value(k) is where the k-th goes.
template <typename ValueAt>
int readFloatsInto(std::string_view tail, int count, ValueAt value)
{
    Words fields(tail);
    int read = 0;
    for (; read < count && fields.toNext(); ++read) {
        // A number read in place is the field's when the field ends with it. A field that
        // starts with whitespace other than a blank is read on its own: the conversion would
        // skip that whitespace and then the blanks behind it.
        const char* stop = nullptr;
        const char* const at = fields.at();
        float& out = value(read);
        if (static_cast<unsigned char>(*at) > ' ' &&
            (readPlainDecimal(at, fields.lineEnd(), out, stop) || parseFloatAt(at, fields.lineEnd(), out, stop)) &&
            fields.endsAt(stop))
            continue;
        if (!parseFloat(fields.take(), out))
            return -(read + 1);
    }
    return read;
}

// The plain values first, where the bytes behind the tail allow it, then the general reading.
template <int kCount, typename ValueAt>
int readVector(std::string_view tail, const char* readableEnd, ValueAt value)
{
#ifdef __SSE2__
    if (readableEnd && readableEnd >= tail.data() + tail.size()) {
        const std::string_view fields = trimLineEnd(tail);
        if (readPlainValues<kCount>(fields.data(), fields.size(), readableEnd, value))
            return kCount;
    }
#else
    (void)readableEnd;
#endif
    return readFloatsInto(tail, kCount, value);
}

} // namespace

int readFloats(std::string_view tail, float* values, int count, const char* readableEnd)
{
    const auto valueAt = [values](int k) -> float& { return values[k]; };
    if (count == 3)
        return readVector<3>(tail, readableEnd, valueAt);
    return readFloatsInto(tail, count, valueAt);
}

int readFloats(std::string_view tail, Vector2& values, const char* readableEnd)
{
    return readVector<2>(tail, readableEnd, [&values](int k) -> float& { return k == 0 ? values.X : values.Y; });
}

int readFloats(std::string_view tail, Vector3& values, const char* readableEnd)
{
    return readVector<3>(tail, readableEnd, [&values](int k) -> float& {
        return k == 0 ? values.X : k == 1 ? values.Y : values.Z;
    });
}

// The problem with a "v", "vt", "vn" (or colour) line, empty if it reads.
std::string valueLineProblem(std::string_view keyword, int result, int needed)
{
    std::string problem(keyword);
    if (result < 0)
        return problem + " line value " + std::to_string(-result) + " is not a finite number";
    return problem + " line needs " + std::to_string(needed) + " values, has " + std::to_string(result);
}

std::string_view libraryNameOf(std::string_view tail)
{
    // The tail starts behind the keyword's blanks, so a '#' at its start follows one too.
    for (size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] == '#' && (i == 0 || isBlank(tail[i - 1]))) {
            tail = tail.substr(0, i);
            break;
        }
    }
    return trimLineEnd(tail);
}

std::string shownName(std::string_view name)
{
    if (name.size() <= kShownNameBytes)
        return std::string(name);
    // A byte 10xxxxxx continues the character before it; a valid character has at most three.
    size_t cut = kShownNameBytes;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return std::string(name.substr(0, cut)) + "...";
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace detail

namespace algorithm {

using namespace detail;

std::string firstToken(const std::string& line)
{
    return std::string(firstTokenOf(line));
}

std::string tail(const std::string& line)
{
    return std::string(tailOf(line));
}

void split(const std::string& text, std::vector<std::string>& out, const std::string& delimiter)
{
    out.clear();
    if (delimiter.empty()) {
        // No delimiter ever begins anywhere but before each character: one empty field each.
        out.assign(text.size(), std::string());
        return;
    }
    std::string buffer;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, delimiter.size(), delimiter) == 0) {
            if (!buffer.empty()) {
                out.push_back(buffer);
                buffer.clear();
                i += delimiter.size() - 1;
            } else {
                out.emplace_back();
            }
        } else if (i + delimiter.size() >= text.size()) {
            buffer += text.substr(i, delimiter.size());
            out.push_back(buffer);
            return;
        } else {
            buffer += text[i];
        }
    }
}

bool resolveIndex(std::string_view text, size_t count, size_t& position)
{
    long value = 0;
    return parseInt(text, value) && indexPosition(value, count, position);
}

} // namespace algorithm
} // namespace objl
