#include "rendering/GLMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include <glad/gl.h>

namespace {

std::atomic<size_t> pretendedLeft{0};
std::atomic<bool> pretending{false};

// The process's mapped size in bytes from /proc/self/status, or 0 when it cannot be read.
size_t mappedSize()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    char line[256];
    size_t kilobytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmSize:", 7) == 0) {
            unsigned long long value = 0;
            if (std::sscanf(line + 7, "%llu", &value) == 1)
                kilobytes = static_cast<size_t>(value);
            break;
        }
    }
    std::fclose(status);
    return kilobytes * 1024;
}

} // namespace

size_t glmemory::addressSpaceLeft()
{
    if (pretending.load(std::memory_order_relaxed))
        return pretendedLeft.load(std::memory_order_relaxed);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    const size_t mapped = mappedSize();
    if (mapped == 0)
        return SIZE_MAX;
    return limit.rlim_cur > mapped ? static_cast<size_t>(limit.rlim_cur - mapped) : 0;
}

bool glmemory::fits(uint64_t bytes)
{
    const size_t left = addressSpaceLeft();
    if (left == SIZE_MAX)
        return true;
    return left >= kDrawingReserve && bytes <= left - kDrawingReserve;
}

void glmemory::clearErrors()
{
    // glGetError returns one recorded error a call; a GL may hold several (one per kind). The
    // bound keeps a lost context, which reports an error on every call, from holding us here.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool glmemory::succeeded()
{
    bool none = true;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
        none = false;
    return none;
}

void glmemory::pretendAddressSpaceLeft(size_t bytes)
{
    pretendedLeft = bytes;
    pretending = true;
}

void glmemory::restoreAddressSpace()
{
    pretending = false;
}
