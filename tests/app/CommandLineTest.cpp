// The "-a" scan: the sample count, overrides, and values that are not understood.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

// Each row of a table is one command line with the sample count and console text it must give. A
// single parameterized test turns the row into an argument array, runs the scan and compares both
// results, so a new case needs just a new row.
struct Case {
    const char* name;
    std::vector<const char*> args; // after the program name
    int samples;
    const char* message; // the whole console output
};

// A refused value keeps the count reached so far, 4 at the start. In "-a -a 6" the second "-a" is
// refused as a value, then read again as an option, which takes the 6.
const Case kCases[] = {
    {"NoArguments", {}, 4, ""},
    {"Eight", {"-a", "8"}, 8, ""},
    {"LaterOverridesEarlier", {"-a", "2", "-a", "16"}, 16, ""},
    {"ZeroTurnsMultisamplingOff", {"-a", "0"}, 0, ""},
    {"OtherArgumentsIgnored", {"-x", "3", "-a", "2", "-b"}, 2, ""},
    {"LeadingBlanksAndTrailingTextLikeStoi", {"-a", "  12x"}, 12, ""},
    {"ValueIsNotSkipped", {"-a", "-a", "6"}, 6,
     "kelvane: -a value \"-a\" is not a number; keeping 4\n"},
    {"MissingValue", {"-a"}, 4, "kelvane: -a needs a number of samples; keeping 4\n"},
    {"MissingValueKeepsAnEarlierOne", {"-a", "8", "-a"}, 8, "kelvane: -a needs a number of samples; keeping 8\n"},
    {"NotANumber", {"-a", "many"}, 4, "kelvane: -a value \"many\" is not a number; keeping 4\n"},
    {"OutOfRange", {"-a", "99999999999"}, 4, "kelvane: -a value \"99999999999\" is out of range; keeping 4\n"},
    {"Negative", {"-a", "-2"}, 4, "kelvane: -a value \"-2\" is not a sample count; keeping 4\n"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, Samples)
{
    const Case& c = GetParam();
    // The program name comes first, as in main, so {"-a", "8"} gives a count of 3. No null pointer
    // follows the last argument here.
    std::vector<const char*> argv{"kelvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out;

    EXPECT_EQ(parseSamples(static_cast<int>(argv.size()), argv.data(), out), c.samples);
    EXPECT_EQ(out.str(), c.message);
}

// Row names become part of the test names, so they must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Scan, CommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
