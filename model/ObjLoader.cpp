#include "model/ObjLoader.h"
#include "model/Triangulation.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Util/RegularFile.h"

// The reader walks the file's lines with small cursor helpers over string_views, so a line
// costs no allocation. The helpers reproduce firstToken and tail exactly, and split where a
// corner is split at '/' (the tests hold them against each other); the values of a line and
// the corners of a face are separated by runs of blanks (see Words). The string functions
// stay the public, specified API.

namespace objl {

namespace math {

Vector3 CrossV3(Vector3 a, Vector3 b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float MagnitudeV3(Vector3 v)
{
    return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
}

float DotV3(Vector3 a, Vector3 b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

float AngleBetweenV3(Vector3 a, Vector3 b)
{
    return std::acos(DotV3(a, b) / (MagnitudeV3(a) * MagnitudeV3(b)));
}

Vector3 ProjV3(Vector3 a, Vector3 b)
{
    const Vector3 direction = b / MagnitudeV3(b);
    return direction * DotV3(a, direction);
}

} // namespace math

namespace algorithm {

Vector3 operator*(float f, Vector3 v)
{
    return {v.X * f, v.Y * f, v.Z * f};
}

bool SameSide(Vector3 p1, Vector3 p2, Vector3 a, Vector3 b)
{
    const Vector3 edge = b - a;
    return math::DotV3(math::CrossV3(edge, p1 - a), math::CrossV3(edge, p2 - a)) >= 0;
}

Vector3 GenTriNormal(Vector3 t1, Vector3 t2, Vector3 t3)
{
    return math::CrossV3(t2 - t1, t3 - t1);
}

bool inTriangle(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3)
{
    if (!SameSide(p, t1, t2, t3) || !SameSide(p, t2, t1, t3) || !SameSide(p, t3, t1, t2))
        return false;
    return math::MagnitudeV3(math::ProjV3(p, GenTriNormal(t1, t2, t3))) == 0;
}

} // namespace algorithm

namespace {

using math::CrossV3;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The whitespace that the standard string-to-number conversions skip before a number.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the first token of a line starts; line.size() if the line is blank.
size_t tokenStart(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i;
}

std::string_view firstTokenOf(std::string_view line)
{
    const size_t start = tokenStart(line);
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    return line.substr(start, end - start);
}

// The tail, given where the first token ends.
std::string_view tailAfter(std::string_view line, size_t tokenEnd)
{
    size_t start = tokenEnd;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    size_t end = line.size();
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.substr(start, end - start);
}

std::string_view tailOf(std::string_view line)
{
    const std::string_view token = firstTokenOf(line);
    return tailAfter(line, static_cast<size_t>(token.data() - line.data()) + token.size());
}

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
bool isLineEndBlank(char c)
{
    return isBlank(c) || c == '\r';
}

std::string_view trimLineEnd(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ' && isLineEndBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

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

// The leading number of a field, read as the standard string-to-float conversion reads it:
// leading whitespace and a sign allowed, the longest numeric prefix taken, the rest ignored.
// Refuses a field without a numeric prefix and any value that is not finite (nan, inf, overflow),
// which could only poison the geometry.
// `stop` is where the number ends.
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

// Reads up to `count` numbers from the fields of a tail; returns how many fields were there
// (at most `count`), or -(k + 1) when field k (0-based) holds no finite number.
int readFloats(std::string_view tail, float* values, int count)
{
    Words fields(tail);
    int read = 0;
    for (; read < count && fields.toNext(); ++read) {
        // A number read in place is the field's when the field ends with it. A field that
        // starts with whitespace other than a blank is read on its own: the conversion would
        // skip that whitespace and then the blanks behind it.
        const char* stop = nullptr;
        if (static_cast<unsigned char>(*fields.at()) > ' ' &&
            parseFloatAt(fields.at(), fields.lineEnd(), values[read], stop) && fields.endsAt(stop))
            continue;
        if (!parseFloat(fields.take(), values[read]))
            return -(read + 1);
    }
    return read;
}

// The problem with a "v", "vt", "vn" (or colour) line, empty if it reads.
std::string valueLineProblem(std::string_view keyword, int result, int needed)
{
    std::string problem(keyword);
    if (result < 0)
        return problem + " line value " + std::to_string(-result) + " is not a finite number";
    return problem + " line needs " + std::to_string(needed) + " values, has " + std::to_string(result);
}

// The console report of one file's malformed lines: a line for each of the first few, then one
// that says how many more there were, so a file that is wrong throughout cannot flood the
// console (or spend its reading time writing there).
class MalformedLines {
public:
    static constexpr size_t kShown = 20;

    // `function` is the reading operation, as in "objl::Loader::LoadFile()".
    MalformedLines(const char* function, const std::string& path) : function(function), path(path) {}

    // Counts one more malformed line; true if its own line is still to be written.
    bool count() { return ++malformed <= kShown; }

    // "<function>: <path>:<line>: <problem>", after a line break if `breakFirst`.
    void write(size_t line, const std::string& problem, bool breakFirst) const
    {
        std::cout << (breakFirst ? "\n" : "") << function << ": " << path << ':' << line << ": " << problem << '\n';
    }

    // The line for the malformed lines beyond the first few; false if there were none to write.
    bool writeRest(bool breakFirst) const
    {
        if (malformed <= kShown)
            return false;
        const size_t more = malformed - kShown;
        std::cout << (breakFirst ? "\n" : "") << function << ": " << path << ": " << more << " more malformed line"
                  << (more == 1 ? "" : "s") << " skipped\n";
        return true;
    }

private:
    const char* function;
    const std::string& path;
    size_t malformed = 0;
};

// The lines of a regular file, as a line-by-line read yields them: the '\n' removed, a '\r'
// before it kept, and no empty line after a final '\n'. The file is read in chunks with
// read(2), never mapped: a file that shrinks or grows while it is read is read up to where
// read(2) finds its end, and its size when it was opened serves only as a hint. (A mapped file
// that shrinks faults on the pages past its new end.)
class FileLines {
public:
    FileLines() = default;
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;
    ~FileLines()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    // False, as for a missing file, unless the path names a regular file. A FIFO would block
    // the open until a writer comes (O_NONBLOCK lets it return at once, to be refused), a
    // device such as /dev/zero never ends, and a directory reads nothing. A path holding a NUL
    // byte would open a shorter path.
    bool open(const std::string& path)
    {
        if (path.find('\0') != std::string::npos)
            return false;
        descriptor = openRegularFile(path.c_str(), &sizeWhenOpened);
        if (descriptor < 0)
            return false;
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        buffer.resize(kChunk);
        return true;
    }

    // The file's size when it was opened: what it probably holds, nothing more.
    size_t sizeHint() const { return sizeWhenOpened; }

    // The next line; it stays valid until the next call. A read error ends the file where it
    // happened, as it ends a line-by-line read.
    bool next(std::string_view& line)
    {
        for (;;) {
            const void* found = std::memchr(buffer.data() + scanned, '\n', end - scanned);
            if (found) {
                const size_t at = static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
                line = std::string_view(buffer.data() + begin, at - begin);
                begin = scanned = at + 1;
                return true;
            }
            scanned = end;
            if (!fill()) {
                if (begin == end)
                    return false;
                line = std::string_view(buffer.data() + begin, end - begin);
                begin = end;
                return true;
            }
        }
    }

private:
    // Big enough that a read costs little per byte, small enough to stay in the cache while
    // its lines are parsed.
    static constexpr size_t kChunk = size_t(256) << 10;

    // Reads more of the file behind the unfinished line, which moves to the buffer's start;
    // a line longer than the buffer doubles it. False at the end of the file.
    bool fill()
    {
        if (atEnd)
            return false;
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            scanned -= begin;
            begin = 0;
        }
        if (end == buffer.size())
            buffer.resize(2 * buffer.size());
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer.data() + end, buffer.size() - end);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                atEnd = true;
                return false;
            }
            end += static_cast<size_t>(got);
            return true;
        }
    }

    int descriptor = -1;
    size_t sizeWhenOpened = 0;
    std::vector<char> buffer;
    size_t begin = 0;    // start of the next line
    size_t scanned = 0;  // no line break between begin and here
    size_t end = 0;      // end of the bytes read
    bool atEnd = false;
};

// The large lists are filled once from start to end. Backed by huge pages they take one page
// fault per 2 MiB instead of one per 4 KiB, which is most of the cost of a first write on
// virtual machines. Only advice: the kernel may ignore it.
template <typename T>
void adviseHugePages(const std::vector<T>& list)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<uintptr_t>(list.data());
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + list.capacity() * sizeof(T)) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Makes room for `extra` more elements, growing geometrically into a buffer that is advised
// before anything is written to it.
template <typename T>
void makeRoom(std::vector<T>& list, size_t extra)
{
    if (list.capacity() - list.size() >= extra)
        return;
    std::vector<T> larger;
    larger.reserve(std::max({list.size() + extra, 2 * list.capacity(), size_t(1024)}));
    adviseHugePages(larger);
    larger.insert(larger.end(), list.begin(), list.end());
    list.swap(larger);
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The elements of one list whose lines were skipped. Each keeps its place in the list, as a
// placeholder, so every later element keeps the number its file gives it, and a face that
// names one is skipped in turn.
class SkippedElements {
public:
    void add(size_t position, size_t line) { skipped.push_back({position, line}); }
    bool empty() const { return skipped.empty(); }

    // The 1-based line on which the element at `position` was skipped; 0 if it was read.
    size_t lineOf(size_t position) const
    {
        const auto found = std::lower_bound(skipped.begin(), skipped.end(), position,
                                            [](const Entry& entry, size_t p) { return entry.position < p; });
        return found != skipped.end() && found->position == position ? found->line : 0;
    }

private:
    struct Entry {
        size_t position;  // in the list; entries are added in ascending order
        size_t line;
    };
    std::vector<Entry> skipped;
};

struct SkippedLists {
    SkippedElements positions;
    SkippedElements texCoords;
    SkippedElements normals;

    bool empty() const { return positions.empty() && texCoords.empty() && normals.empty(); }
};

// What made a face unusable; formatted into a message only when there is one.
struct FaceProblem {
    enum Kind { None, TooManyParts, NotANumber, NoElement, SkippedElement, TooFewCorners } kind = None;
    size_t corner = 0;           // 1-based; for TooFewCorners the number of corners
    const char* what = nullptr;  // which index: "position", "texture coordinate" or "normal"
    long value = 0;
    size_t count = 0;  // elements read so far
    size_t line = 0;   // for SkippedElement, the line that the index names

    std::string message() const
    {
        const std::string at = "face corner " + std::to_string(corner);
        switch (kind) {
        case TooManyParts: return at + " has more than three parts; face skipped";
        case NotANumber: return at + ": " + what + " index is not a number; face skipped";
        case NoElement:
            return at + ": " + what + " index " + std::to_string(value) + " names no element (" +
                   std::to_string(count) + " read so far); face skipped";
        case SkippedElement:
            return at + ": " + what + " index " + std::to_string(value) + " names the skipped line " +
                   std::to_string(line) + "; face skipped";
        case TooFewCorners: return "face of " + std::to_string(corner) + " corners is no polygon; face skipped";
        case None: break;
        }
        return {};
    }
};

// Resolves one corner part against its list; false (with the problem filled in) if it names
// no element or one whose line was skipped.
template <typename T>
bool resolvePart(std::string_view text, const std::vector<T>& list, const SkippedElements& skipped,
                 const char* what, FaceProblem& problem, const T*& element)
{
    long value = 0;
    size_t position = 0;
    if (!parseInt(text, value)) {
        problem.kind = FaceProblem::NotANumber;
    } else if (!indexPosition(value, list.size(), position)) {
        problem.kind = FaceProblem::NoElement;
        problem.value = value;
        problem.count = list.size();
    } else if ((problem.line = skipped.lineOf(position)) != 0) {
        problem.kind = FaceProblem::SkippedElement;
        problem.value = value;
    } else {
        element = &list[position];
        return true;
    }
    problem.what = what;
    return false;
}

// One index of a clean corner: an optional minus and up to ten digits, nothing else.
bool readCleanIndex(const char*& p, const char* end, long& value)
{
    const bool negative = p < end && *p == '-';
    p += negative;
    const char* const digits = p;
    unsigned long magnitude = 0;  // wraps harmlessly past 19 digits; refused below
    for (; p < end && isDigit(*p); ++p)
        magnitude = magnitude * 10 + static_cast<unsigned long>(*p - '0');
    if (p == digits || p - digits > 10 || magnitude > INT_MAX)
        return false;
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return true;
}

// The corners that exporters write (a, a/b, a/b/c, a//c, with indices that name elements that
// were read), in one pass over the line from the corner's start at p: true if the corner ends
// (at a blank or the line's end) where p is left. Anything else is left to the general reading
// below, which gives the same result for these and also explains what is wrong with the rest.
bool readCleanCorner(const char*& p, const char* const end, const std::vector<Vector3>& positions,
                     const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                     const SkippedLists* skipped, Vertex& record, bool& lacksNormal)
{
    const auto cornerEnds = [&] { return p == end || isBlank(*p); };
    long position = 0, texCoord = 0, normal = 0;
    bool hasTexCoord = false, hasNormal = false;
    if (!readCleanIndex(p, end, position))
        return false;
    if (!cornerEnds()) {
        if (*p++ != '/')
            return false;
        if (p < end && *p == '/') {
            ++p;
            if (!readCleanIndex(p, end, normal))
                return false;
            hasNormal = true;
        } else {
            if (!readCleanIndex(p, end, texCoord))
                return false;
            hasTexCoord = true;
            if (!cornerEnds()) {
                if (*p++ != '/' || !readCleanIndex(p, end, normal))
                    return false;
                hasNormal = true;
            }
        }
        if (!cornerEnds())
            return false;
    }

    size_t at[3] = {};
    if (!indexPosition(position, positions.size(), at[0]) ||
        (hasTexCoord && !indexPosition(texCoord, texCoords.size(), at[1])) ||
        (hasNormal && !indexPosition(normal, normals.size(), at[2])))
        return false;
    if (skipped && (skipped->positions.lineOf(at[0]) || (hasTexCoord && skipped->texCoords.lineOf(at[1])) ||
                    (hasNormal && skipped->normals.lineOf(at[2]))))
        return false;
    record.Position = positions[at[0]];
    record.TexCoord = hasTexCoord ? texCoords[at[1]] : Vector2{};
    if (hasNormal)
        record.Normal = normals[at[2]];
    else
        lacksNormal = true;
    return true;
}

// Builds a face's vertices from the tail of its line, appending them to out. A malformed face
// appends nothing and says why. `skipped`, if given, marks the elements of the three lists
// whose lines were skipped.
FaceProblem assembleFace(std::string_view tail, const std::vector<Vector3>& positions,
                         const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                         std::vector<Vertex>& out, const SkippedLists* skipped = nullptr)
{
    const size_t first = out.size();
    Vertex record;
    bool lacksNormal = false;
    FaceProblem problem;
    Words corners(tail);
    while (corners.toNext()) {
        ++problem.corner;
        const char* stop = corners.at();
        if (readCleanCorner(stop, corners.lineEnd(), positions, texCoords, normals, skipped, record, lacksNormal)) {
            corners.endsAt(stop);
            out.push_back(record);
            continue;
        }
        const std::string_view token = corners.take();

        // The parts between slashes, as split() makes them (at least one, as the corner is not
        // empty); a fourth is one too many.
        std::string_view parts[3];
        int partCount = 0;
        Fields fields(token, '/');
        for (std::string_view part; partCount <= 3 && fields.next(part); ++partCount) {
            if (partCount < 3)
                parts[partCount] = part;
        }

        const Vector3* position = nullptr;
        const Vector2* texCoord = nullptr;
        const Vector3* normal = nullptr;
        bool usable = true;
        if (partCount > 3) {
            problem.kind = FaceProblem::TooManyParts;
            usable = false;
        } else {
            const bool hasTexCoord = partCount == 2 || (partCount == 3 && !parts[1].empty());
            static const SkippedLists kNoneSkipped;
            const SkippedLists& marks = skipped ? *skipped : kNoneSkipped;
            usable = resolvePart(parts[0], positions, marks.positions, "position", problem, position) &&
                     (!hasTexCoord ||
                      resolvePart(parts[1], texCoords, marks.texCoords, "texture coordinate", problem, texCoord)) &&
                     (partCount != 3 || resolvePart(parts[2], normals, marks.normals, "normal", problem, normal));
        }
        if (!usable) {
            out.resize(first);
            return problem;
        }

        record.Position = *position;
        record.TexCoord = texCoord ? *texCoord : Vector2{};
        if (normal)
            record.Normal = *normal;
        else
            lacksNormal = true;
        out.push_back(record);
    }

    // Fewer than three corners make no triangle, and no normal for a corner that lacks one;
    // their vertices would be referenced by nothing.
    if (problem.corner < 3) {
        out.resize(first);
        problem.kind = FaceProblem::TooFewCorners;
        return problem;
    }
    if (lacksNormal) {
        const Vector3 normal = CrossV3(out[first].Position - out[first + 1].Position,
                                       out[first + 2].Position - out[first + 1].Position);
        for (size_t i = first; i < out.size(); ++i)
            out[i].Normal = normal;
    }
    problem.kind = FaceProblem::None;
    return problem;
}

} // namespace

namespace algorithm {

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

Loader::~Loader()
{
    Meshes.clear();
}

bool Loader::GenVerticesFromRawOBJ(std::vector<Vertex>& oVerts, const std::vector<Vector3>& iPositions,
                                   const std::vector<Vector2>& iTCoords, const std::vector<Vector3>& iNormals,
                                   const std::string& icurline) const
{
    return assembleFace(tailOf(icurline), iPositions, iTCoords, iNormals, oVerts).kind == FaceProblem::None;
}

namespace {

// The state of one LoadFile: the lists read so far and the mesh being assembled.
class ObjReader {
public:
    ObjReader(Loader& loader, const std::string& path) : loader(loader), path(path) {}

    void read(FileLines& lines)
    {
        // Exported models hold about one face corner per 32 bytes; starting near that size
        // spares the largest lists most of their growing. The size is the file's when it was
        // opened, which it may no longer be (or a sparse file's): a hint within reason.
        const size_t bytes = std::min(lines.sizeHint(), size_t(1) << 30);
        makeRoom(loader.Vertices, bytes / 32);
        makeRoom(loader.Indices, bytes / 32 * 3 / 2);
        std::string_view line;
        while (lines.next(line)) {
            ++lineNumber;
            readLine(line);
        }
        if (malformed.writeRest(lineOpen))
            lineOpen = false;
        std::cout << '\n';
        lineOpen = false;
        if (meshHasFaces())
            closeMesh(meshName);
        pairMaterials();
    }

private:
    void readLine(std::string_view line)
    {
        // Progress goes out before the line is looked at, with the figures from before it.
        progress = (progress + 1) % 1000;
        if (progress == 1 && !meshName.empty())
            writeProgress();

        const size_t start = tokenStart(line);
        size_t tokenEnd = start;
        while (tokenEnd < line.size() && !isBlank(line[tokenEnd]))
            ++tokenEnd;
        const std::string_view token = line.substr(start, tokenEnd - start);

        // Only the line's first character counts for a 'g' boundary, so a line group1 x is one.
        const bool named = token.size() == 1 && (token[0] == 'o' || token[0] == 'g');
        if (named || (!line.empty() && line[0] == 'g')) {
            boundary(named, tailAfter(line, tokenEnd));
            std::cout << '\n';
            lineOpen = false;
            progress = 0;
            return;
        }
        if (token.size() == 1) {
            if (token[0] == 'v')
                readElement(tailAfter(line, tokenEnd), "v", positions, skipped.positions);
            else if (token[0] == 'f')
                readFace(tailAfter(line, tokenEnd));
        } else if (token.size() == 2 && token[0] == 'v') {
            if (token[1] == 't')
                readElement(tailAfter(line, tokenEnd), "vt", texCoords, skipped.texCoords);
            else if (token[1] == 'n')
                readElement(tailAfter(line, tokenEnd), "vn", normals, skipped.normals);
        } else if (token == "usemtl") {
            useMaterial(tailAfter(line, tokenEnd));
        } else if (token == "mtllib") {
            readLibrary(tailAfter(line, tokenEnd));
        }
    }

    // A "v", "vt" or "vn" line: a position, texture coordinate or normal. A line that does not
    // read is skipped, and a placeholder marked as skipped takes its place in the list, so
    // every later element keeps its number and the progress counts stay those of the lines.
    template <typename T>
    void readElement(std::string_view tail, const char* keyword, std::vector<T>& list, SkippedElements& skippedList)
    {
        // Vector2 and Vector3 are nothing but their floats.
        constexpr int kValues = sizeof(T) / sizeof(float);
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == kValues * sizeof(float));
        float values[kValues];
        const int result = readFloats(tail, values, kValues);
        makeRoom(list, 1);
        if (result == kValues) {
            T element;
            std::memcpy(&element, values, sizeof element);
            list.push_back(element);
            return;
        }
        skippedList.add(list.size(), lineNumber);
        list.emplace_back();
        if (malformed.count())
            report(valueLineProblem(keyword, result, kValues) + "; line skipped");
    }

    void readFace(std::string_view tail)
    {
        std::vector<Vertex>& vertices = loader.Vertices;
        makeRoom(vertices, 16);
        const size_t first = vertices.size();
        const FaceProblem problem = assembleFace(tail, positions, texCoords, normals, vertices,
                                                 skipped.empty() ? nullptr : &skipped);
        if (problem.kind != FaceProblem::None) {
            if (malformed.count())
                report(problem.message());
            return;
        }

        // Each corner's index is its place in the loader's vertex list.
        const size_t n = vertices.size() - first;
        const auto base = static_cast<unsigned int>(first);
        std::vector<unsigned int>& indices = loader.Indices;
        if (n == 3 || n == 4) {
            // What triangulate() cuts these into, without the detour through a list.
            makeRoom(indices, 6);
            if (n == 3)
                indices.insert(indices.end(), {base, base + 1, base + 2});
            else
                indices.insert(indices.end(), {base, base + 1, base + 3, base + 1, base + 2, base + 3});
            return;
        }
        faceIndices.clear();
        triangulate(vertices.data() + first, n, faceIndices);
        makeRoom(indices, faceIndices.size());
        for (const unsigned int corner : faceIndices)
            indices.push_back(base + corner);
    }

    // `named`: the line's first token is "o" or "g" (and not merely a word beginning with g).
    void boundary(bool named, std::string_view tail)
    {
        if (!meshStarted) {
            meshStarted = true;
            meshName = named ? std::string(tail) : "unnamed";
        } else if (meshHasFaces()) {
            closeMesh(meshName);
            meshName = std::string(tail);
        } else {
            meshName = named ? std::string(tail) : "unnamed";
        }
    }

    void useMaterial(std::string_view tail)
    {
        materialNames.emplace_back(tail);
        if (meshHasFaces())
            closeMesh(meshName + "_" + std::to_string(freeNumber(meshName)));
        progress = 0;
    }

    // The library is named by the whole tail, inner spaces included, but without the line's
    // carriage return: a model written with CRLF line ends still finds its library.
    void readLibrary(std::string_view tail)
    {
        std::vector<std::string> folders;
        algorithm::split(path, folders, "/");
        std::string library;
        if (folders.size() != 1) {
            for (size_t i = 0; i + 1 < folders.size(); ++i)
                library += folders[i] + "/";
        }
        library += trimLineEnd(tail);
        std::cout << "\n- find materials in: " << library << '\n';
        lineOpen = false;
        loader.LoadMaterials(library);
    }

    // The smallest n from 2 up for which no mesh is named base_n. Names are only ever added,
    // so the answer for a base never goes down and the search resumes where it stopped.
    unsigned long freeNumber(const std::string& base)
    {
        unsigned long& n = nextNumber.try_emplace(base, 2).first->second;
        while (meshNames.count(base + "_" + std::to_string(n)))
            ++n;
        return n;
    }

    // The current mesh is what the loader's lists gained since the last mesh was closed.
    bool meshHasFaces() const
    {
        return loader.Indices.size() > meshIndexStart && loader.Vertices.size() > meshVertexStart;
    }

    void closeMesh(std::string name)
    {
        Mesh mesh;
        mesh.Name = std::move(name);
        mesh.Vertices.reserve(loader.Vertices.size() - meshVertexStart);
        mesh.Indices.reserve(loader.Indices.size() - meshIndexStart);
        adviseHugePages(mesh.Vertices);
        adviseHugePages(mesh.Indices);
        mesh.Vertices.assign(loader.Vertices.begin() + static_cast<std::ptrdiff_t>(meshVertexStart),
                             loader.Vertices.end());
        mesh.Indices.resize(loader.Indices.size() - meshIndexStart);
        const auto base = static_cast<unsigned int>(meshVertexStart);
        for (size_t i = 0; i < mesh.Indices.size(); ++i)
            mesh.Indices[i] = loader.Indices[meshIndexStart + i] - base;
        meshVertexStart = loader.Vertices.size();
        meshIndexStart = loader.Indices.size();
        meshNames.insert(mesh.Name);
        loader.Meshes.push_back(std::move(mesh));
    }

    // The i-th "usemtl" name goes with the i-th mesh, whatever order the meshes were closed in.
    void pairMaterials()
    {
        std::unordered_map<std::string_view, size_t> firstByName;
        for (size_t i = 0; i < loader.Materials.size(); ++i)
            firstByName.try_emplace(loader.Materials[i].name, i);
        const size_t paired = std::min(materialNames.size(), loader.Meshes.size());
        for (size_t i = 0; i < paired; ++i) {
            const auto found = firstByName.find(materialNames[i]);
            if (found != firstByName.end())
                loader.Meshes[i].AssignedMaterial = loader.Materials[found->second];
        }
    }

    void writeProgress()
    {
        std::string text = "\r- " + meshName;
        text += "\t| vertices > " + std::to_string(positions.size());
        text += "\t| texcoords > " + std::to_string(texCoords.size());
        text += "\t| normals > " + std::to_string(normals.size());
        text += "\t| triangles > " + std::to_string((loader.Vertices.size() - meshVertexStart) / 3);
        if (!materialNames.empty())
            text += "\t| material: " + materialNames.back();
        std::cout << text;
        lineOpen = true;
    }

    // One line per reported malformed line, on a line of its own even while a progress line
    // is open.
    void report(const std::string& problem)
    {
        malformed.write(lineNumber, problem, lineOpen);
        lineOpen = false;
    }

    Loader& loader;
    const std::string& path;

    std::vector<Vector3> positions;
    std::vector<Vector2> texCoords;
    std::vector<Vector3> normals;
    SkippedLists skipped;  // the placeholders in the three lists
    size_t meshVertexStart = 0;  // where the current mesh begins in the loader's lists
    size_t meshIndexStart = 0;
    std::vector<std::string> materialNames;
    bool meshStarted = false;
    std::string meshName;
    int progress = 1000;

    size_t lineNumber = 0;
    MalformedLines malformed{"objl::Loader::LoadFile()", path};
    bool lineOpen = false;  // a progress line has been written without its line break
    std::vector<unsigned int> faceIndices;
    std::unordered_set<std::string> meshNames;
    std::unordered_map<std::string, unsigned long> nextNumber;
};

} // namespace

bool Loader::LoadFile(std::string path)
{
    if (!endsWith(path, ".obj"))
        return false;
    FileLines file;
    if (!file.open(path))
        return false;

    Meshes.clear();
    Vertices.clear();
    Indices.clear();
    ObjReader(*this, path).read(file);
    return !(Meshes.empty() && Vertices.empty() && Indices.empty());
}

bool Loader::LoadMaterials(std::string path)
{
    if (!endsWith(path, ".mtl"))
        return false;
    FileLines file;
    if (!file.open(path))
        return false;

    size_t lineNumber = 0;
    MalformedLines malformed("objl::Loader::LoadMaterials()", path);
    const auto report = [&](const std::string& problem) {
        if (malformed.count())
            malformed.write(lineNumber, problem + "; line skipped", false);
    };
    const auto readNumber = [&](std::string_view keyword, std::string_view tail, float& field) {
        float value = 0;
        if (parseFloat(tail, value))
            field = value;
        else
            report(std::string(keyword) + " line value is not a finite number");
    };
    // A colour line with other than three values is ignored; three that don't read are reported.
    const auto readColour = [&](std::string_view keyword, std::string_view tail, Vector3& colour) {
        size_t fieldCount = 0;
        Words fields(tail);
        for (std::string_view field; fields.next(field);)
            ++fieldCount;
        if (fieldCount != 3)
            return;
        float rgb[3];
        const int result = readFloats(tail, rgb, 3);
        if (result != 3)
            return report(valueLineProblem(keyword, result, 3));
        colour = {rgb[0], rgb[1], rgb[2]};
    };

    Material material;
    bool started = false;
    for (std::string_view line; file.next(line);) {
        ++lineNumber;
        const std::string_view token = firstTokenOf(line);
        const std::string_view tail = tailOf(line);
        if (token == "newmtl") {
            if (started) {
                Materials.push_back(std::move(material));
                material = Material();
            } else {
                started = true;
            }
            material.name = line.size() > 7 ? std::string(tail) : "none";
        } else if (token == "Ka") {
            readColour(token, tail, material.Ka);
        } else if (token == "Kd") {
            readColour(token, tail, material.Kd);
        } else if (token == "Ks") {
            readColour(token, tail, material.Ks);
        } else if (token == "Ns") {
            readNumber(token, tail, material.Ns);
        } else if (token == "Ni") {
            readNumber(token, tail, material.Ni);
        } else if (token == "d") {
            readNumber(token, tail, material.d);
        } else if (token == "illum") {
            long value = 0;
            if (parseInt(tail, value))
                material.illum = static_cast<int32_t>(value);
            else
                report("illum line value is not a whole number");
        } else if (token == "map_Ka") {
            material.map_Ka = tail;
        } else if (token == "map_Kd") {
            material.map_Kd = tail;
        } else if (token == "map_Ks") {
            material.map_Ks = tail;
        } else if (token == "map_Ns") {
            material.map_Ns = tail;
        } else if (token == "map_d") {
            material.map_d = tail;
        } else if (token == "map_Bump" || token == "map_bump" || token == "bump") {
            material.map_bump = tail;
        }
    }
    Materials.push_back(std::move(material));
    malformed.writeRest(false);
    return true;
}

} // namespace objl
