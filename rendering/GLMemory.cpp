#include "rendering/GLMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>

#include <glad/gl.h>

namespace {

std::atomic<size_t> pretendedLeft{0};
std::atomic<bool> pretending{false};

// The held reserve's mapping and size, or null. Taken and given back on the GL's thread only.
void* heldReserve = nullptr;
size_t heldSize = 0;

void* mapReserve(size_t bytes)
{
    void* mapping = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

// Holds `bytes` in place of what is held (given back first, so that its room counts); false
// when they cannot be mapped, and what was held is then held again if it can be.
bool hold(size_t bytes)
{
    const size_t before = heldSize;
    if (heldReserve)
        munmap(heldReserve, heldSize);
    heldReserve = mapReserve(bytes);
    heldSize = heldReserve ? bytes : 0;
    if (heldReserve)
        return true;
    if (before > 0 && (heldReserve = mapReserve(before)))
        heldSize = before;
    return false;
}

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
    const size_t kept = heldReserve && !pretending.load(std::memory_order_relaxed) ? 0 : kDrawingReserve;
    return left >= kept && bytes <= left - kept;
}

void glmemory::holdDrawingReserve()
{
    if (heldReserve || addressSpaceLeft() == SIZE_MAX)
        return;
    hold(kDrawingReserve);
}

void glmemory::releaseDrawingReserve()
{
    if (!heldReserve)
        return;
    munmap(heldReserve, heldSize);
    heldReserve = nullptr;
    heldSize = 0;
}

bool glmemory::reserveForDrawing(uint64_t bytes, uint64_t storage)
{
    // Pretending, there is no real room to map a reserve in.
    if (pretending.load(std::memory_order_relaxed))
        return fits(storage);
    if (addressSpaceLeft() == SIZE_MAX)
        return true;
    const size_t wanted = std::max<size_t>(static_cast<size_t>(bytes), kDrawingReserve);
    const size_t current = heldReserve ? heldSize : 0;
    if (wanted <= current)
        return fits(storage);
    // The growth and the storage both come out of what is left (the reserve held so far is
    // given back as the larger one is taken, after it).
    if (!fits(storage + (wanted - current)))
        return false;
    return hold(wanted);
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
