/*
 * Hands out a regular file's lines as views into one buffer that is refilled from a descriptor.
 * open() has to succeed before a line is asked for, since it sizes that buffer. The slower scan
 * here runs until the first line break decides the file's kind; after that, line-feed files go
 * through the header's mask scan, while old-Mac files stay here. Both call fill() when the bytes
 * run out and lastLine() once nothing more comes. Offsets, not pointers, carry the state between
 * calls, because fill() moves the bytes.
 */
#include "model/FileLines.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Util/RegularFile.h"

namespace objl {
namespace detail {

namespace {

FileIdentity identityOf(const struct stat& status)
{
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<int64_t>(status.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    return identity;
}

} // namespace

bool identifyFile(const std::string& path, FileIdentity& identity)
{
    struct stat status {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    identity = identityOf(status);
    return true;
}

FileLines::~FileLines()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool FileLines::open(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return false;
    descriptor = openRegularFile(path.c_str(), &sizeWhenOpened);
    if (descriptor < 0)
        return false;
    // If fstat fails, the file still opens and its identity keeps the all-zero default.
    struct stat status {};
    if (::fstat(descriptor, &status) == 0)
        openedIdentity = identityOf(status);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer.resize(kChunk + kReadAhead);
    return true;
}

bool FileLines::nextWithOtherBreaks(std::string_view& line)
{
    if (!started) {
        started = true;
        // One read may deliver fewer than three bytes, so reading goes on until the mark can be
        // compared or the file ends.
        while (end < 3 && fill()) {
        }
        if (end >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0)
            begin = scanned = 3;
    }
    for (;;) {
        if (breaks == Breaks::Unknown) {
            // The first '\r' or '\n' of the file decides.
            const char* const from = buffer.data() + scanned;
            const auto* lineFeed = static_cast<const char*>(std::memchr(from, '\n', end - scanned));
            const size_t lineFeedAt = lineFeed ? static_cast<size_t>(lineFeed - buffer.data()) : end;
            // Searched only up to the first line feed: a '\r' behind it has no say in the choice.
            const auto* carriageReturn = static_cast<const char*>(std::memchr(from, '\r', lineFeedAt - scanned));
            if (!carriageReturn) {
                if (lineFeed) {
                    breaks = Breaks::LineFeed;
                    return nextInFile(line);
                }
                scanned = end;
                if (!fill())
                    return lastLine(line);
                continue;
            }
            scanned = static_cast<size_t>(carriageReturn - buffer.data());
            // fill() shifts scanned along with the bytes, so the next round finds the same '\r'
            // again. If the file ends here, the '\r' stands alone and selects OldMac.
            if (scanned + 1 == end && fill())
                continue;  // what follows the '\r' is still to be read
            breaks = scanned + 1 < end && buffer[scanned + 1] == '\n' ? Breaks::LineFeed : Breaks::OldMac;
            if (breaks == Breaks::LineFeed)
                return nextInFile(line);
        }

        // An old-Mac file: '\r', '\n' and "\r\n" each end a line. Such files are rare, and a
        // plain scan reads them fast enough.
        size_t at = scanned;
        while (at < end && buffer[at] != '\r' && buffer[at] != '\n')
            ++at;
        if (at == end) {
            scanned = end;
            if (!fill())
                return lastLine(line);
            continue;
        }
        if (buffer[at] == '\r' && at + 1 == end) {
            scanned = at;
            if (fill())
                continue;  // a '\n' may follow
            // Even a fill() that finds the end of the file may have moved the bytes: with begin 5
            // and the '\r' at 9, it is now at 4.
            at = scanned;
        }
        line = std::string_view(buffer.data() + begin, at - begin);
        size_t after = at + 1;
        if (buffer[at] == '\r' && after < end && buffer[after] == '\n')
            ++after;
        begin = scanned = after;
        return true;
    }
}

bool FileLines::lastLine(std::string_view& line)
{
    // Nothing is left after a final line break, so no empty line is made up.
    if (begin == end)
        return false;
    line = std::string_view(buffer.data() + begin, end - begin);
    begin = scanned = end;
    return true;
}

bool FileLines::join(std::string_view& line)
{
    // Each piece loses its backslash (and a '\r' behind it) for one space. The pieces are
    // gathered in a string of their own, as reading on may move the buffer under them.
    const auto withoutMark = [](std::string_view piece) {
        // The piece ends in a backslash, so back() is valid: "ab\" loses one character, "ab\" with
        // a '\r' two.
        return piece.substr(0, piece.size() - (piece.back() == '\r' ? 2 : 1));
    };
    joined.assign(withoutMark(line));
    joined += ' ';
    // If the file ends after a backslash, the line is what was gathered, with its trailing space.
    for (std::string_view piece; nextInFile(piece);) {
        ++following;
        if (!continues(piece)) {
            joined.append(piece);
            break;
        }
        joined.append(withoutMark(piece));
        joined += ' ';
    }
    line = joined;
    return true;
}

void FileLines::findHash(size_t from)
{
    const void* found = std::memchr(buffer.data() + from, '#', end - from);
    hashAt = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer.data()) : end;
    hashKnown = true;
}

bool FileLines::fill()
{
    if (atEnd)
        return false;
    // The bytes are about to move and grow, which outdates hashAt. maskBase needs no such care:
    // fill() is called only while lineFeeds is 0.
    hashKnown = false;
    if (begin > 0) {
        dropped += begin;
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        scanned -= begin;
        begin = 0;
    }
    // Reached when the unfinished line fills all usable space, 256 KiB at first, then 512 KiB.
    // Without growth, read would be asked for 0 bytes and its result taken for the end of the
    // file.
    if (end + kReadAhead == buffer.size())
        buffer.resize(2 * (buffer.size() - kReadAhead) + kReadAhead);
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data() + end, buffer.size() - kReadAhead - end);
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

} // namespace detail
} // namespace objl
