#pragma once
// The readers' line rules written plainly, as the reference for the line reader's tests and the
// material library's fuzz target.

#include <cstddef>
#include <string>
#include <vector>

// The lines of a file as the rules have them, written plainly, with the number of the first
// line of each: after a byte order mark at the start, split at '\n' (a '\r' before it kept);
// or, when the first '\r' or '\n' is a '\r' not followed by '\n', at each '\r', '\n' and
// "\r\n"; no line after a final break; a line ending in a backslash (before a '\r') joined to
// the next, the backslash (and that '\r') becoming a blank.
struct ReferenceLine {
    size_t number;
    std::string text;
    bool joined;
};

inline std::vector<ReferenceLine> referenceLines(std::string text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const size_t first = text.find_first_of("\r\n");
    const bool oldMac = first != std::string::npos && text[first] == '\r' && (first + 1 == text.size() || text[first + 1] != '\n');
    std::vector<std::string> physical;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of(oldMac ? "\r\n" : "\n", at);
        if (end == std::string::npos)
            end = text.size();
        physical.push_back(text.substr(at, end - at));
        at = end + 1;
        if (oldMac && end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++at;
    }
    std::vector<ReferenceLine> lines;
    bool joining = false;
    for (size_t i = 0; i < physical.size(); ++i) {
        std::string line = physical[i];
        const bool continues = !line.empty() && (line.back() == '\\' ||
                                                 (line.size() > 1 && line.back() == '\r' && line[line.size() - 2] == '\\'));
        if (continues)
            line.replace(line.size() - (line.back() == '\r' ? 2 : 1), std::string::npos, " ");
        if (joining)
            lines.back().text += line;
        else
            lines.push_back({i + 1, line, continues});
        joining = continues;
    }
    return lines;
}
