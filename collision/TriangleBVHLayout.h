#pragma once
// What the build and the search of TriangleBVH share, and nothing else includes: the layouts
// of nodes and packets, the four-lane arithmetic, and the limits both rely on.

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "collision/TriangleBVH.h"

namespace bvh {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Box padding, relative to the magnitudes involved (64 units in the last place). A hit that
// Moller-Trumbore accepts lies on the ray within a few rounding errors of the exact triangle:
// errors relative to the corner coordinates, to the ray origin and to the distance travelled.
// Padding every triangle's boxes by the first and every query's boxes by the other two keeps
// edge and corner hits inside the boxes with a wide margin; it also covers the rounding of
// the points where a cut crosses a triangle's edges.
constexpr float kPadding = 1.0f / 131072.0f;

// Beyond these magnitudes the products inside the ray-triangle test may overflow, and its
// result is not bounded by the padding above: such triangles are tested by every query, and
// such rays (or searches that may reach that far) test every triangle.
constexpr float kBoundedCoordinate = 1e10f;
constexpr float kBoundedDirection = 1e6f;
constexpr float kBoundedDistance = 1e20f;

// Down to kMaxDepth splits the builder places its planes by the surface-area heuristic;
// deeper it only halves its lists, which brings a list of at most 2^36 references (triangles
// are numbered in 32 bits, and their pieces add at most half as many) down to a leaf's 16
// within 32 more levels. A list at kMaxTreeDepth becomes a leaf whatever its size, so no path
// through the tree has more than kMaxTreeDepth inner nodes, and a visit to one leaves at most
// three children pending: that bounds the search's stack.
constexpr int kMaxDepth = 64;
constexpr int kMaxTreeDepth = kMaxDepth + 32;
constexpr int kStackSize = 3 * kMaxTreeDepth + 1;

// What the lanes of a packet left over point at: no area, so never hit.
inline const Triangle kNoTriangle(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0));

// Four lanes of single-precision floats: one per child of a node or per triangle of a
// packet, or x, y, z and an unused fourth. Each operation rounds lane by lane exactly as the
// scalar one does (the compilers' vector extensions, SSE on x86-64).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 splat(float v)
{
    return Float4{v, v, v, v};
}

inline Float4 lowest(Float4 a, Float4 b)
{
    return a < b ? a : b;
}

inline Float4 highest(Float4 a, Float4 b)
{
    return a > b ? a : b;
}

// Bit i set where lane i of the comparison holds.
inline int lanesSet(Int4 condition)
{
#if defined(__SSE__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(condition));
#else
    return (condition[0] & 1) | (condition[1] & 2) | (condition[2] & 4) | (condition[3] & 8);
#endif
}

inline bool bounded(const Vector& v, float limit)
{
    // Written so that NaN fails too.
    return std::fabs(v[0]) <= limit && std::fabs(v[1]) <= limit && std::fabs(v[2]) <= limit;
}

inline bool bounded(const Triangle& t)
{
    return bounded(t.p1, kBoundedCoordinate) && bounded(t.p2, kBoundedCoordinate) && bounded(t.p3, kBoundedCoordinate);
}

inline bool bounded(const Ray& ray)
{
    return bounded(ray.origin, kBoundedCoordinate) && bounded(ray.direction, kBoundedDirection);
}

inline float largestMagnitude(const Vector& v)
{
    return std::max(std::max(std::fabs(v[0]), std::fabs(v[1])), std::fabs(v[2]));
}

} // namespace bvh

// A subtree: an inner node (count 0) or a leaf, the packets [index, index + count).
struct TriangleBVH::Child {
    uint32_t index;
    uint32_t count;
};

// Four children's boxes, laid out so that one vector holds one face of all four; an unused
// slot has an empty box (low +infinity, high -infinity), which no ray enters. Two cache lines.
struct alignas(64) TriangleBVH::Node {
    float bounds[3][2][4]; // [axis][low, high][child]
    Child child[4];
};

// Four triangles that the ray test reads together. A lane left over in a leaf's last packet
// points at a triangle without area, which the test rejects as parallel to every ray.
struct TriangleBVH::Packet {
    const Triangle* triangle[4];
};

// A packet's triangles lane by lane, as the ray test reads them: the first corner and the
// edges from it, as Ray::intersects_triangle computes them. Kept beside the packets while
// they are few enough, since gathering the four triangles from memory costs a third more time
// per ray; beyond that (some two million triangles) the copies, 38 bytes a triangle, would be
// a large share of all that a large model keeps.
struct alignas(16) TriangleBVH::Corners {
    float p1[3][4]; // [axis][lane]
    float e1[3][4];
    float e2[3][4];
};
