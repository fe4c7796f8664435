#pragma once
// The one command-line option: "-a N" sets the multisample count.

#include <iosfwd>

constexpr int kDefaultSamples = 4;

// Every argument from the program name on is compared with "-a"; the argument after a match
// is read like std::stoi (leading blanks, a sign, digits; the rest ignored), and a later "-a"
// overrides an earlier one. A "-a" with no value, or with a value that is not a number, does
// not fit an int or is negative, keeps the count it had and writes one line to `out` saying so.
int parseSamples(int argc, const char* const* argv, std::ostream& out);
