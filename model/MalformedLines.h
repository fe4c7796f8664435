#pragma once
// The console report of one file's malformed lines, shared by the OBJ and the MTL reader.

#include <cstddef>
#include <iostream>
#include <string>

#include "model/ReaderText.h"

namespace objl {
namespace detail {

// The console report of one file's malformed lines: a line for each of the first few, then one
// that says how many more there were, so a file that is wrong throughout cannot flood the
// console (or spend its reading time writing there). Most are skipped; the others (a face drawn
// with a normal of its own, a library or material that is not there) are read as well as they
// can be, and the last line counts them apart.
class MalformedLines {
public:
    static constexpr size_t kShown = 20;

    // `function` is the reading operation, as in "objl::Loader::LoadFile()".
    MalformedLines(const char* function, const std::string& path) : function(function), path(shownName(path)) {}

    // Counts one more malformed line, `skipped` or read all the same; true if its own line is
    // still to be written.
    bool count(bool skipped = true)
    {
        skippedLines += skipped;
        return ++malformed <= kShown;
    }

    // "<function>: <path>:<line>: <problem>", after a line break if `breakFirst`.
    void write(size_t line, const std::string& problem, bool breakFirst) const
    {
        std::cout << (breakFirst ? "\n" : "") << function << ": " << path << ':' << line << ": " << problem << '\n';
    }

    // The line for the malformed lines beyond the first few; false if there were none to write.
    // Which of those were skipped is not known, only how many of all were.
    bool writeRest(bool breakFirst) const
    {
        if (malformed <= kShown)
            return false;
        const size_t more = malformed - kShown;
        std::cout << (breakFirst ? "\n" : "") << function << ": " << path << ": " << more << " more malformed line"
                  << (more == 1 ? "" : "s");
        if (skippedLines == malformed)
            std::cout << " skipped\n";
        else
            std::cout << " (" << skippedLines << " of all " << malformed << " skipped)\n";
        return true;
    }

private:
    const char* function;
    const std::string path;
    size_t malformed = 0;
    size_t skippedLines = 0;
};

} // namespace detail
} // namespace objl
