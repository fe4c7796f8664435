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

// True when `bytes` of storage fit in the address space left with the reserve to spare (while
// the reserve is held, it is mapped already, and the address space left is what there is).
bool fits(uint64_t bytes);

// The reserve for drawing, held while the scene is built: under a limit, whatever the program
// allocates after its GL storage (the collision tree, say, which may fill the address space up
// to the limit before it fails) would otherwise leave the first frame's drawing nothing, and a
// software GL crashes where its allocations in a draw fail. So the reserve is mapped (without
// access, no memory behind it) before the scene's storage, and unmapped again just before the
// first frame draws. Nothing is held without a limit. Both may be called more than once.
void holdDrawingReserve();
void releaseDrawingReserve();

// What a software GL allocates afresh to draw a mesh, per vertex: its vertex shader's outputs,
// for the part of the draw it shades at once. Seen on the 2M-triangle wall: some 145 MB mapped
// in its first frame. 64 bytes a vertex covers that with room to spare; with 256 the walls'
// reserve (a gigabyte each) kept their 8 GB run from uploading the kd-tree's lines. The walls
// draw without a crash under every limit from 3 to 8 GB with it (heavy.sh).
constexpr uint64_t kDrawingBytesPerVertex = 64;

// Makes the held reserve at least `bytes` (a mesh about to be uploaded needs that much to be
// drawn), when the address space left allows it together with `storage` bytes of storage to be
// asked for next; false when it does not, and the mesh should be skipped. Without a limit,
// true and nothing is held.
bool reserveForDrawing(uint64_t bytes, uint64_t storage);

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
