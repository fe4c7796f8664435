/*
 * Scans the arguments once, starting from the default count and replacing it only with a value
 * that parses and is not negative.
 */
#include "app/CommandLine.h"

#include <ostream>
#include <stdexcept>
#include <string>

int parseSamples(int argc, const char* const* argv, std::ostream& out)
{
    int samples = kDefaultSamples;
    // A value is not skipped after use: in "-a -a 8" the first -a rejects "-a" as no number, then
    // the second sets 8.
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) != "-a")
            continue;
        if (i + 1 >= argc) {
            out << "kelvane: -a needs a number of samples; keeping " << samples << std::endl;
            continue;
        }
        try {
            const int value = std::stoi(argv[i + 1]);
            // Zero passes and becomes the count.
            if (value < 0)
                out << "kelvane: -a value \"" << argv[i + 1] << "\" is not a sample count; keeping " << samples
                    << std::endl;
            else
                samples = value;
        } catch (const std::invalid_argument&) {
            out << "kelvane: -a value \"" << argv[i + 1] << "\" is not a number; keeping " << samples << std::endl;
        } catch (const std::out_of_range&) {
            out << "kelvane: -a value \"" << argv[i + 1] << "\" is out of range; keeping " << samples << std::endl;
        }
    }
    return samples;
}
