#include "Util/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile(const char* path, size_t* size)
{
    // O_NOCTTY: a terminal named as a file must not become the process's controlling one.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    // Linux ignores O_NONBLOCK for regular files; cleared all the same, so that no file system
    // may answer a read with EAGAIN.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = static_cast<size_t>(status.st_size);
    return descriptor;
}

std::FILE* openRegularStream(const char* path)
{
    const int descriptor = openRegularFile(path);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (!file)
        ::close(descriptor);
    return file;
}
