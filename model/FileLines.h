#pragma once
// Reading a model or material file: its lines, one at a time, from a regular file only; the
// identity of a file; and the growth of the reader's largest lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace objl {
namespace detail {

// What tells one file from another, and a file from itself once it has changed: its device and
// inode, and its size and modification time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator<(const FileIdentity& other) const
    {
        return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds) <
               std::tie(other.device, other.inode, other.size, other.modifiedSeconds, other.modifiedNanoseconds);
    }
    bool operator==(const FileIdentity& other) const { return !(*this < other) && !(other < *this); }
};

// The identity of the file that `path` names now; false if there is none (nothing is opened).
bool identifyFile(const std::string& path, FileIdentity& identity);

// The lines of a regular file, as a line-by-line read yields them: the '\n' removed, a '\r'
// before it kept, and no empty line after a final '\n'. Beyond that, the encodings other tools
// write:
// - A UTF-8 byte order mark at the start of the file is no part of its first line.
// - A file whose first line break is a carriage return alone (not followed by '\n') comes from
//   an old Mac: in it a '\r', a '\n' and a "\r\n" each end one line. In every other file only
//   '\n' ends a line, and a '\r' inside a line belongs to it, as a line-by-line read has it.
// - A backslash at the very end of a line (before the '\r' of a CRLF line end) joins the next
//   line to it, as the formats allow: the backslash (and that '\r') become one space, so the
//   last field of one line and the first of the next stay two fields.
// The file is read in chunks with read(2), never mapped: a file that shrinks or grows while it
// is read is read up to where read(2) finds its end, and its size when it was opened serves
// only as a hint. (A mapped file that shrinks faults on the pages past its new end.)
class FileLines {
public:
    FileLines() = default;
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;
    ~FileLines();

    // False, as for a missing file, unless the path names a regular file. A FIFO would block
    // the open until a writer comes (O_NONBLOCK lets it return at once, to be refused), a
    // device such as /dev/zero never ends, and a directory reads nothing. A path holding a NUL
    // byte would open a shorter path.
    bool open(const std::string& path);

    // The file's size when it was opened: what it probably holds, nothing more.
    size_t sizeHint() const { return sizeWhenOpened; }

    // How many bytes of the file come before the next line.
    size_t bytesBehind() const { return dropped + begin; }

    // The identity of the file opened, taken when it was opened.
    const FileIdentity& identity() const { return openedIdentity; }

    // The next line; it stays valid until the next call. A read error ends the file where it
    // happened, as it ends a line-by-line read.
    bool next(std::string_view& line)
    {
        number = following;
        if (!nextInFile(line))
            return false;
        ++following;
        joinedLast = continues(line);
        return !joinedLast || join(line);
    }

    // False if the line that next() gave last holds no '#'; true if it may. One search of the
    // buffer answers for all the lines up to its next '#', where a search of each line would
    // cost a twentieth of the reading time of a model without comments.
    bool mayHoldHash(std::string_view line)
    {
        if (joinedLast)
            return true;
        const auto lineBegin = static_cast<size_t>(line.data() - buffer.data());
        if (!hashKnown || hashAt < lineBegin)
            findHash(lineBegin);
        return hashAt < lineBegin + line.size();
    }

    // The 1-based number of the line that next() gave last; of its first line, when a backslash
    // joined lines to it. The lines after it keep their numbers.
    size_t lineNumber() const { return number; }

    // How far past its end the line that next() gave last may be read: the bytes there belong
    // to this reader, and what they hold is unspecified. Parsers that load several bytes at a
    // time use them to read a field near the line's end as they read the others. At least
    // kReadAhead bytes past the end, except for a line joined from several, which may be read
    // to its end only.
    static constexpr size_t kReadAhead = 64;
    const char* readableEnd() const { return joinedLast ? joined.data() + joined.size() : buffer.data() + buffer.size(); }

private:
    // Big enough that a read costs little per byte, small enough to stay in the cache while
    // its lines are parsed.
    static constexpr size_t kChunk = size_t(256) << 10;

    enum class Breaks { Unknown, LineFeed, OldMac };

    static bool continues(std::string_view line)
    {
        const size_t n = line.size();
        return n > 0 && (line[n - 1] == '\\' || (line[n - 1] == '\r' && n > 1 && line[n - 2] == '\\'));
    }

    // One line as the file holds it, before any joining. The line feeds are found 64 bytes at a
    // time, into a mask that the lines of those bytes then take one bit each: a search per line
    // (memchr, or sixteen bytes at a time inline) waits on each line's end before the next
    // search can start, and costs more than the parsing of a short line.
    bool nextInFile(std::string_view& line)
    {
        if (breaks != Breaks::LineFeed)
            return nextWithOtherBreaks(line);
        while (lineFeeds == 0) {
            if (scanned == end) {
                if (!fill())
                    return lastLine(line);
                continue;
            }
            const size_t count = std::min<size_t>(64, end - scanned);
            maskBase = scanned;
            lineFeeds = lineFeedMask(buffer.data() + scanned) & (count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1);
            scanned += count;
        }
        const size_t at = maskBase + static_cast<size_t>(__builtin_ctzll(lineFeeds));
        lineFeeds &= lineFeeds - 1;
        line = std::string_view(buffer.data() + begin, at - begin);
        begin = at + 1;
        return true;
    }

    // Bit k set where bytes[k] is a line feed, for 64 bytes (which may run into the read-ahead
    // past the bytes read: the caller masks those off).
    static uint64_t lineFeedMask(const char* bytes)
    {
#ifdef __SSE2__
        const __m128i lineFeed = _mm_set1_epi8('\n');
        const auto maskOf = [&](int block) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
            return uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lineFeed))));
        };
        return maskOf(0) | maskOf(1) << 16 | maskOf(2) << 32 | maskOf(3) << 48;
#else
        uint64_t mask = 0;
        for (int k = 0; k < 64; ++k)
            mask |= uint64_t(bytes[k] == '\n') << k;
        return mask;
#endif
    }

    // The first lines, until the first line break tells which breaks the file uses, and every
    // line of an old-Mac file.
    bool nextWithOtherBreaks(std::string_view& line);
    // The unfinished line at the end of the file, if there is one.
    bool lastLine(std::string_view& line);
    // Joins the lines that follow a line ending in a backslash to it.
    bool join(std::string_view& line);
    // The first '#' of the bytes read from `from` on, into hashAt.
    void findHash(size_t from);

    // Reads more of the file behind the unfinished line, which moves to the buffer's start;
    // a line longer than the buffer doubles it. False at the end of the file. The buffer's last
    // kReadAhead bytes are never filled.
    bool fill();

    int descriptor = -1;
    size_t sizeWhenOpened = 0;
    FileIdentity openedIdentity;
    std::vector<char> buffer;
    size_t begin = 0;    // start of the next line
    size_t dropped = 0;  // bytes of the file moved out of the buffer, all before begin
    size_t scanned = 0;  // no line break between begin and here but those in lineFeeds
    uint64_t lineFeeds = 0;  // bit k: an unread line feed at maskBase + k (line-feed files only)
    size_t maskBase = 0;
    size_t end = 0;      // end of the bytes read
    bool atEnd = false;
    bool started = false;  // the byte order mark has been looked for
    Breaks breaks = Breaks::Unknown;
    size_t number = 0;     // of the line given last
    size_t following = 1;  // of the next line in the file
    std::string joined;    // the line given last, when it was joined from several
    bool joinedLast = false;
    bool hashKnown = false;  // hashAt holds the first '#' at or after the line it was found for,
    size_t hashAt = 0;       // or the end of the bytes read if there is none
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

// Grows the list geometrically into a buffer that is advised before anything is written to
// it, with room for `extra` more elements. Out of line, so that the check of makeRoom, made for
// every line read, stays small enough to be inlined there.
template <typename T>
[[gnu::noinline]] void growList(std::vector<T>& list, size_t extra)
{
    std::vector<T> larger;
    larger.reserve(std::max({list.size() + extra, 2 * list.capacity(), size_t(1024)}));
    adviseHugePages(larger);
    larger.insert(larger.end(), list.begin(), list.end());
    list.swap(larger);
}

// Makes room for `extra` more elements (see growList).
template <typename T>
inline void makeRoom(std::vector<T>& list, size_t extra)
{
    if (list.capacity() - list.size() < extra)
        growList(list, extra);
}

} // namespace detail
} // namespace objl
