#pragma once
// Reading a model or material file: its lines, one at a time, from a regular file only; and the
// growth of the reader's largest lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>

namespace objl {
namespace detail {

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
    ~FileLines();

    // False, as for a missing file, unless the path names a regular file. A FIFO would block
    // the open until a writer comes (O_NONBLOCK lets it return at once, to be refused), a
    // device such as /dev/zero never ends, and a directory reads nothing. A path holding a NUL
    // byte would open a shorter path.
    bool open(const std::string& path);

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
    bool fill();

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

} // namespace detail
} // namespace objl
