#include "model/FileLines.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "Util/RegularFile.h"

namespace objl {
namespace detail {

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
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer.resize(kChunk);
    return true;
}

bool FileLines::fill()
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

} // namespace detail
} // namespace objl
