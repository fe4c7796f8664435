#pragma once
// GL storage that may not fit in memory.
//
// A software GL takes buffer and texture storage from the process's own address space, so under
// an address-space limit (ulimit -v) a large request can fail. The GL reports a request it
// refuses as GL_OUT_OF_MEMORY, but a software GL does not always get that far: it may accept the
// storage and then crash inside a later draw, when its own allocations for that draw find no
// address space left. So every request for storage is first weighed against the address space
// left, keeping a reserve for the GL's drawing, and only then made; after it the GL's error state
// is read. A request that fails either way is skipped by the caller with one line.

#include <cstddef>
#include <cstdint>

namespace glmemory {

// Address space kept free for what the GL maps anew in drawing and for the program's own small
// allocations. It is small because most of what a software GL allocates in a draw comes from
// the heaps its threads have already reserved: those reservations (64 MB a thread, counted in the
// mapped size whether used or not) are what fill the address space under a limit. The scene
// under a 3 GB limit, on 16 threads, ends its loading with about 50 MB left and draws.
constexpr size_t kDrawingReserve = size_t(32) << 20;

// The address space left under the process's limit: the limit less the size now mapped
// (VmSize). SIZE_MAX when there is no limit or it cannot be read.
size_t addressSpaceLeft();

// True when `bytes` of storage fit in the address space left with the reserve to spare.
bool fits(uint64_t bytes);

// Reads away any error the GL holds from earlier calls, so that succeeded() after a request
// sees that request's errors only.
void clearErrors();

// True when the GL holds no error (every pending error is read and cleared). Any error after a
// request for storage means the storage was not made; with the sizes checked beforehand it is
// GL_OUT_OF_MEMORY.
bool succeeded();

// For tests: fits() sees `bytes` as the address space left instead of the process's own;
// SIZE_MAX (no limit) makes every request go to the GL. restoreAddressSpace() undoes it.
void pretendAddressSpaceLeft(size_t bytes);
void restoreAddressSpace();

} // namespace glmemory
