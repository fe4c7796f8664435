// The values of "v", "vt" and "vn" lines, read in place, against the standard conversion: the
// same bits for every form that exporters write (the inline path) and for the forms around it
// (the general path), and the same digits whether a run is read eight at a time or one by one.
// Whole value lines read with bytes behind them (as a file's lines have) against the same lines
// read without: the same results, whatever those bytes hold, and nothing read past them.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/DecimalDigits.h"
#include "model/ObjLoader.h"
#include "model/ReaderText.h"

namespace {

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads the field as the only value of a line's tail and compares the bits with strtof's; then
// as each value of a line of three, with bytes to read behind it.
void expectReadAsStrtof(const std::string& field)
{
    float value = 0;
    ASSERT_EQ(objl::detail::readFloats(field, &value, 1), 1) << field;
    const float expected = std::strtof(field.c_str(), nullptr);
    ASSERT_TRUE(sameBits(value, expected)) << field << " read as " << value << ", not " << expected;

    const std::string line = field + " " + field + " " + field;
    const std::string bytes = line + std::string(64, '7');
    objl::Vector3 values;
    ASSERT_EQ(
        objl::detail::readFloats(std::string_view(bytes.data(), line.size()), values, bytes.data() + bytes.size()), 3)
        << line;
    for (const float read : {values.X, values.Y, values.Z})
        ASSERT_TRUE(sameBits(read, expected)) << line << " read " << read << ", not " << expected;
}

// Every fraction length up to ten digits, with mantissas from all over the range up to 2^24
// (where the inline path ends) and past it, signed and not.
TEST(PlainDecimals, ReadAsTheStandardConversionReadsThem)
{
    std::mt19937_64 random(2024);
    for (int fraction = 0; fraction <= 12; ++fraction) {
        std::vector<uint64_t> mantissas = {0, 1, 9, 10, 99999, (1u << 24) - 1, 1u << 24, (1u << 24) + 1, 99999999};
        for (int i = 0; i < 4000; ++i)
            mantissas.push_back(random() % ((uint64_t(1) << 24) + 2));
        for (int i = 0; i < 200; ++i)
            mantissas.push_back(random() % 100000000000ull);
        for (const uint64_t mantissa : mantissas) {
            std::string digits = std::to_string(mantissa);
            if (static_cast<int>(digits.size()) <= fraction)
                digits.insert(0, static_cast<size_t>(fraction) + 1 - digits.size(), '0');
            const std::string text =
                fraction == 0 ? digits : digits.substr(0, digits.size() - fraction) + "." + digits.substr(digits.size() - fraction);
            const char* const signs[] = {"", "-", "+"};
            ASSERT_NO_FATAL_FAILURE(expectReadAsStrtof(signs[mantissa % 3] + text));
        }
    }
    for (const char* field : {"5.", ".5", "-.25", "0.000000000001", "00000000000000000001.5", "1234567.8",
                              "0.1234567890123", "3.40282e38", "1e-3", "12.5E2", "-0", "-0.0", "7"})
        ASSERT_NO_FATAL_FAILURE(expectReadAsStrtof(field));
}

// Runs of digits of every length from every start, between every kind of neighbour.
TEST(DigitRuns, ReadEightAtATimeGiveWhatOneAtATimeGives)
{
    std::mt19937 random(7);
    const std::string neighbours = std::string("/ .-e\t\r") + char(0x80) + char(0xff) + char(0x3a) + char(0x2f);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const size_t length = random() % 24;
        for (size_t k = 0; k < length; ++k)
            text += random() % 4 ? char('0' + random() % 10) : neighbours[random() % neighbours.size()];
        const char* p = text.data();
        uint64_t value = random() % 100;
        uint64_t expected = value;
        const size_t count = objl::detail::readDigits(p, text.data() + text.size(), value);
        size_t expectedCount = 0;
        for (; expectedCount < text.size() && text[expectedCount] >= '0' && text[expectedCount] <= '9'; ++expectedCount)
            expected = expected * 10 + static_cast<uint64_t>(text[expectedCount] - '0');
        ASSERT_EQ(count, expectedCount) << text;
        ASSERT_EQ(p, text.data() + expectedCount) << text;
        ASSERT_EQ(value, expected) << text;
    }
}

// The product in double precision that reads a plain decimal, against the division it stands
// for, over every mantissa and power of ten that it is used for.
TEST(PlainDecimals, ProductsRoundAsTheDivisionRounds)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    for (size_t exponent = 0; exponent <= 10; ++exponent) {
        size_t wrong = 0;
        for (uint64_t mantissa = 0; mantissa <= (uint64_t(1) << 24); ++mantissa)
            wrong += !sameBits(objl::detail::dividedByPowerOfTen(mantissa, exponent),
                               static_cast<float>(mantissa) / kPowers[exponent]);
        ASSERT_EQ(wrong, 0u) << "10^" << exponent;
    }
}

// The product for mantissas past 2^24, which the division cannot stand for, against the exact
// quotient rounded once: in extended precision the quotient of two exact operands is close
// enough to the exact one that rounding it to single precision rounds the exact one (the
// nearest it can come to a point halfway between two floats without lying on it is far above
// the extended precision's error). Every mantissa at both ends of the eight digits the plain
// reading takes, and random ones between, with either sign.
TEST(PlainDecimals, ProductsOfLongMantissasRoundAsTheExactQuotientRounds)
{
    static constexpr double kInverses[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
    std::mt19937_64 random(31);
    long double power = 1;
    for (size_t exponent = 0; exponent <= 8; ++exponent, power *= 10) {
        std::vector<uint64_t> mantissas;
        for (uint64_t m = 0; m < (uint64_t(1) << 20); ++m) {
            mantissas.push_back((uint64_t(1) << 24) + m);
            mantissas.push_back(99999999 - m);
            mantissas.push_back((uint64_t(1) << 24) + random() % (100000000 - (uint64_t(1) << 24)));
        }
        size_t refused = 0;
        for (const uint64_t mantissa : mantissas) {
            const auto expected = static_cast<float>(static_cast<long double>(mantissa) / power);
            float value = 0, negated = 0;
            if (!objl::detail::roundedProduct(mantissa, kInverses[exponent], value)) {
                ++refused;
                continue;
            }
            ASSERT_TRUE(sameBits(value, expected)) << mantissa << " / 10^" << exponent;
            ASSERT_TRUE(objl::detail::roundedProduct(mantissa, -kInverses[exponent], negated));
            ASSERT_TRUE(sameBits(negated, -expected)) << "-" << mantissa << " / 10^" << exponent;
        }
        // Only products near a point halfway between two floats are refused. Below 10^2 these
        // mantissas are values of a million and more, many of them halfway, as integers past
        // 2^24 are; above, none of these comes near one.
        if (exponent >= 2) {
            EXPECT_EQ(refused, 0u) << "10^" << exponent;
        }
    }
}

// Fields of every form around the one exporters write: their fraction lengths, the edges of
// 2^24, the signs, and what the plain reading must leave to the general one.
std::vector<std::string> valueFields(std::mt19937& random)
{
    std::vector<std::string> fields = {"0.000000",     "-0.000000",  "1.000000",    "-1.000000",
                                       "0.5",          "-0.004999",  "16.777216",   "16.777217",
                                       "167772.16",    "1677721.7",  "16777216.",   "0.16777216",
                                       "99.999999",    "12345678.",  "1234567.8",   "0.12345678",
                                       "0.1234567890", "5.",         ".5",          "-.5",
                                       "-5.",          "7",          "-7",          "1e5",
                                       "1.5e3",        "1.5E-3",     "1.5e",        "+1.5",
                                       "+.5",          "-",          ".",           "-.",
                                       "--1",          "1..2",       "1.2.3",       "1-2",
                                       "1.5abc",       "1.5/2",      "inf",         "-nan",
                                       "0x1p3",        "1.5\r",      "123456789.5", "0.00000000001",
                                       "00000000.1",   "0000000.01", "1.5#",        "\v1.5",
                                       "\xff"};
    char buffer[64];
    for (int i = 0; i < 600; ++i) {
        const double magnitude = std::pow(10.0, static_cast<int>(random() % 10) - 3);
        const double value = std::uniform_real_distribution<double>(-magnitude, magnitude)(random);
        const int digits = i % 4 ? 6 : static_cast<int>(random() % 11);
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
        fields.push_back(buffer);
    }
    return fields;
}

// The bytes that may follow a tail: the rest of its line, other lines, anything.
char hostileByte(std::mt19937& random)
{
    static const char kBytes[] = "0123456789/.-+ \t\n\re#x\x80\xff";
    return kBytes[random() % (sizeof kBytes - 1)];
}

// Reads the tail with and without bytes behind it, with all three readers of values; the tail
// is at the start of a block of exactly its size plus `behind` bytes, the end of which is the
// readable end, so that a read past it shows under AddressSanitizer.
void expectSameWithBytesBehind(const std::string& tail, size_t behind, std::mt19937& random)
{
    const std::unique_ptr<char[]> block(new char[tail.size() + behind]);
    std::memcpy(block.get(), tail.data(), tail.size());
    for (size_t i = 0; i < behind; ++i)
        block[tail.size() + i] = hostileByte(random);
    const std::string_view placed(block.get(), tail.size());
    const char* const readableEnd = block.get() + tail.size() + behind;
    const auto where = [&] { return "tail \"" + tail + "\" with " + std::to_string(behind) + " bytes behind it"; };

    objl::Vector3 expected3{1.25f, 2.5f, 5.0f}, read3 = expected3;
    const int result3 = objl::detail::readFloats(tail, expected3);
    ASSERT_EQ(objl::detail::readFloats(placed, read3, readableEnd), result3) << where();
    ASSERT_TRUE(sameBits(read3.X, expected3.X) && sameBits(read3.Y, expected3.Y) && sameBits(read3.Z, expected3.Z))
        << where();

    objl::Vector2 expected2{1.25f, 2.5f}, read2 = expected2;
    const int result2 = objl::detail::readFloats(tail, expected2);
    ASSERT_EQ(objl::detail::readFloats(placed, read2, readableEnd), result2) << where();
    ASSERT_TRUE(sameBits(read2.X, expected2.X) && sameBits(read2.Y, expected2.Y)) << where();

    float expected[3] = {1.25f, 2.5f, 5.0f}, read[3] = {1.25f, 2.5f, 5.0f};
    const int result = objl::detail::readFloats(tail, expected, 3);
    ASSERT_EQ(objl::detail::readFloats(placed, read, 3, readableEnd), result) << where();
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(sameBits(read[k], expected[k])) << where() << ", value " << k;
}

TEST(PlainValueLines, ReadAsWithoutTheBytesBehindThem)
{
    std::mt19937 random(4711);
    const std::vector<std::string> fields = valueFields(random);
    const char* const separators[] = {" ", " ", " ", " ", "  ", "\t", " \t "};
    const char* const ends[] = {"", "", "", "", " ", "\r", " \r", "\t"};
    for (int i = 0; i < 4000; ++i) {
        // Mostly fields of the exporters' form, so that most lines can be read the plain way.
        std::string tail;
        const int count = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) {
            const size_t pick = random() % 3 ? fields.size() - 1 - random() % 600 : random() % fields.size();
            tail += (k ? separators[random() % 7] : "") + fields[pick];
        }
        tail += ends[random() % 8];
        for (size_t behind = 0; behind <= 72; ++behind)
            ASSERT_NO_FATAL_FAILURE(expectSameWithBytesBehind(tail, behind, random));
    }
}

// The fields at every place from the tail's start, up to and past the bytes that are read at
// once, with every number of bytes behind the tail.
TEST(PlainValueLines, ReadAsWithoutTheBytesBehindThemAtEveryPlace)
{
    std::mt19937 random(815);
    for (size_t padding = 2; padding <= 44; ++padding) {
        const std::string first = "0." + std::string(padding - 2, '0');
        for (const char* rest : {"0.123456 -0.004999", "-16.777216 16.777217", "1.5 2.5 3.5", "1.5 2.5e1", ".5 5."}) {
            const std::string tail = first + " " + rest;
            for (size_t behind = 0; behind <= 72; ++behind)
                ASSERT_NO_FATAL_FAILURE(expectSameWithBytesBehind(tail, behind, random));
        }
    }
}

// The exporters' values in a whole line: each as strtof reads it, whatever follows the line.
TEST(PlainValueLines, ReadAsTheStandardConversionReadsThem)
{
    std::mt19937 random(99);
    char buffer[64];
    for (int i = 0; i < 100000; ++i) {
        std::string tail;
        float expected[3];
        for (int k = 0; k < 3; ++k) {
            const double magnitude = std::pow(10.0, static_cast<int>(random() % 6) - 3);
            std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(random() % 9),
                          std::uniform_real_distribution<double>(-magnitude, magnitude)(random));
            expected[k] = std::strtof(buffer, nullptr);
            tail += (k ? " " : "") + std::string(buffer);
        }
        std::string bytes = tail;
        for (int k = 0; k < 64; ++k)
            bytes += hostileByte(random);
        objl::Vector3 read;
        ASSERT_EQ(
            objl::detail::readFloats(std::string_view(bytes.data(), tail.size()), read, bytes.data() + bytes.size()), 3)
            << tail;
        ASSERT_TRUE(sameBits(read.X, expected[0]) && sameBits(read.Y, expected[1]) && sameBits(read.Z, expected[2]))
            << tail << " read as " << read.X << " " << read.Y << " " << read.Z;
    }
}

} // namespace
