// The values of "v", "vt" and "vn" lines, read in place, against the standard conversion: the
// same bits for every form that exporters write (the inline path) and for the forms around it
// (the general path), and the same digits whether a run is read eight at a time or one by one.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/DecimalDigits.h"
#include "model/ReaderText.h"

namespace {

// Reads the field as the only value of a line's tail and compares the bits with strtof's.
void expectReadAsStrtof(const std::string& field)
{
    float value = 0;
    ASSERT_EQ(objl::detail::readFloats(field, &value, 1), 1) << field;
    const float expected = std::strtof(field.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << field << " read as " << value << ", not " << expected;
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

} // namespace
