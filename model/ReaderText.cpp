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

// mantissa / 10^exponent rounded to single precision, for a mantissa up to 2^24 and an
// exponent up to 10, as the one division of the two (both exact in single precision) rounds
// it. The division is the slowest step of a value, so the quotient is first taken as a
// product in double precision: within two units of its last place of the exact quotient, so
// rounded to single precision it gives the division's result unless it lies within that of a
// point halfway between two floats, where the division decides. (Such a quotient is never
// exactly halfway: it would need more than 24 significant bits. Over every mantissa and
// exponent of this range none even comes that close, so the division is a guard only.)
[[gnu::always_inline]] inline float dividedByPowerOfTen(uint64_t mantissa, size_t exponent)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static constexpr double kInverses[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    const double product = static_cast<double>(mantissa) * kInverses[exponent];
    uint64_t bits = 0;
    std::memcpy(&bits, &product, sizeof bits);
    // The 29 bits below single precision's 24; halfway is 1 followed by 28 zeros.
    constexpr uint64_t kBelow = (uint64_t(1) << 29) - 1;
    constexpr uint64_t kHalfway = uint64_t(1) << 28;
    if ((bits & kBelow) - (kHalfway - 4) <= 8)
        return static_cast<float>(mantissa) / kPowers[exponent];
    return static_cast<float>(product);
}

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

} // namespace

int readFloats(std::string_view tail, float* values, int count)
{
    return readFloatsInto(tail, count, [values](int k) -> float& { return values[k]; });
}

int readFloats(std::string_view tail, Vector2& values)
{
    return readFloatsInto(tail, 2, [&values](int k) -> float& { return k == 0 ? values.X : values.Y; });
}

int readFloats(std::string_view tail, Vector3& values)
{
    return readFloatsInto(tail, 3,
                          [&values](int k) -> float& { return k == 0 ? values.X : k == 1 ? values.Y : values.Z; });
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
