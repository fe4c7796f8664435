#pragma once
// The text side of the OBJ and MTL readers: cursor helpers over string_views that walk a line
// without allocating, and the conversions of fields into numbers and indices.
//
// Sections: blanks and tokens; fields and words; comments and names; numbers and indices.
//
// firstTokenOf and tailOf give what algorithm::firstToken and algorithm::tail give, and
// Fields gives what algorithm::split gives at '/' (TokeniserTest holds them together).

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace objl {

struct Vector2;
struct Vector3;

namespace detail {

// ---- Blanks and tokens ------------------------------------------------------------------

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The whitespace that the standard string-to-number conversions skip before a number.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the first token of a line starts; line.size() if the line is blank.
inline size_t tokenStart(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i;
}

inline std::string_view firstTokenOf(std::string_view line)
{
    const size_t start = tokenStart(line);
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    return line.substr(start, end - start);
}

// The tail, given where the first token ends.
inline std::string_view tailAfter(std::string_view line, size_t tokenEnd)
{
    size_t start = tokenEnd;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    size_t end = line.size();
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.substr(start, end - start);
}

inline std::string_view tailOf(std::string_view line)
{
    const std::string_view token = firstTokenOf(line);
    return tailAfter(line, static_cast<size_t>(token.data() - line.data()) + token.size());
}

// ---- Fields and words ------------------------------------------------------------------

// The fields that split() yields for a one-character delimiter, one at a time: the fields
// between delimiters, except that a last field left empty by a trailing delimiter is dropped.
class Fields {
public:
    Fields(std::string_view text, char delimiter) : text(text), delimiter(delimiter), done(text.empty()) {}

    bool next(std::string_view& field)
    {
        if (done)
            return false;
        size_t end = position;
        while (end < text.size() && text[end] != delimiter)
            ++end;
        field = text.substr(position, end - position);
        position = end + 1;
        done = position >= text.size();
        return true;
    }

private:
    std::string_view text;
    char delimiter;
    bool done;
    size_t position = 0;
};

// Whitespace that ends a line: blanks, and the carriage return of a CRLF line end.
inline bool isLineEndBlank(char c)
{
    return isBlank(c) || c == '\r';
}

inline std::string_view trimLineEnd(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ' && isLineEndBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// ---- Comments and names ----------------------------------------------------------------

// The fields of a value or face line end at a '#': what follows is a comment. No number or
// index holds one.
inline std::string_view beforeComment(std::string_view tail)
{
    const void* hash = std::memchr(tail.data(), '#', tail.size());
    return hash ? tail.substr(0, static_cast<size_t>(static_cast<const char*>(hash) - tail.data())) : tail;
}

// The library that an "mtllib" line names: its whole tail, inner spaces included, up to a '#'
// that follows a blank (a comment; a '#' inside a name stays), without the blanks and the
// carriage return at its end.
std::string_view libraryNameOf(std::string_view tail);

// How many bytes of a name the console shows.
constexpr size_t kShownNameBytes = 256;

// A name (of a mesh, a material, a library) as the console shows it: whole up to
// kShownNameBytes bytes; a longer one cut there, back to the start of a UTF-8 character that
// the cut would split, and "..." appended. A name can be a whole file's size.
std::string shownName(std::string_view name);

// The values of a "v", "vt", "vn" or colour line and the corners of a face line, taken from
// the line's tail as every OBJ reader takes them: a run of spaces and tabs separates two
// fields as one space does, and whitespace at the end of the line (a carriage return
// included) adds no field.
class Words {
public:
    explicit Words(std::string_view text) : p(text.data()), end(text.data() + trimLineEnd(text).size()) {}

    bool next(std::string_view& word)
    {
        if (!toNext())
            return false;
        word = take();
        return true;
    }

    // For readers that parse a word in place (without finding its end first): toNext() moves
    // to the next word's start, at(), and endsAt() then moves past the word if it ends where
    // the reader stopped; otherwise take() gives the whole word.
    bool toNext()
    {
        // No character above the space is blank: one comparison tells nearly all of them.
        while (p < end && static_cast<unsigned char>(*p) <= ' ' && isBlank(*p))
            ++p;
        return p != end;
    }
    const char* at() const { return p; }
    const char* lineEnd() const { return end; }
    bool endsAt(const char* stop)
    {
        if (stop != end && !isBlank(*stop))
            return false;
        p = stop;
        return true;
    }
    std::string_view take()
    {
        const char* const start = p;
        while (p < end && (static_cast<unsigned char>(*p) > ' ' || !isBlank(*p)))
            ++p;
        return std::string_view(start, static_cast<size_t>(p - start));
    }

private:
    const char* p;
    const char* end;
};

// ---- Numbers and indices ----------------------------------------------------------------

// The leading number of a field, read as the standard string-to-float conversion reads it:
// leading whitespace and a sign allowed, the longest numeric prefix taken, the rest ignored.
// Refuses a field without a numeric prefix and any value that is not finite (nan, inf, overflow),
// which could only poison the geometry. `stop` is where the number ends.
// Its partner is std::strtof: LoadFile.NumbersReadAsTheStandardConversionReadsThem holds them
// to the same bits.
bool parseFloatAt(const char* p, const char* end, float& value, const char*& stop);
bool parseFloat(std::string_view field, float& value);

// The leading integer of a text, read as the standard string-to-integer conversion reads it.
// Refuses a text without digits (an empty one too) and a value outside the 32-bit range.
bool parseInt(std::string_view text, long& value);

// The list position that an OBJ index names: 1 is the first element, -1 the last.
bool indexPosition(long value, size_t count, size_t& position);

// Reads up to `count` numbers from the fields of a tail; returns how many fields were there
// (at most `count`), or -(k + 1) when field k (0-based) holds no finite number.
// `readableEnd`, when given, is how far the memory behind the tail may be read (as
// FileLines::readableEnd tells it): a faster reading of the values that exporters write loads
// bytes up to there, whatever they hold, and gives the same results. Null: the tail's end.
int readFloats(std::string_view tail, float* values, int count, const char* readableEnd = nullptr);
// The same for the two or three values of a vector, written straight into it: into the list
// element that it fills, so that no value is stored on the way and loaded again together with
// its neighbours (a wide load of narrow stores just made waits for them to reach the cache).
int readFloats(std::string_view tail, Vector2& values, const char* readableEnd = nullptr);
int readFloats(std::string_view tail, Vector3& values, const char* readableEnd = nullptr);

// The problem with a "v", "vt", "vn" (or colour) line, empty if it reads.
std::string valueLineProblem(std::string_view keyword, int result, int needed);

bool endsWith(const std::string& text, std::string_view suffix);

} // namespace detail
} // namespace objl
