#pragma once
// The geometry behind the triangulation, kept apart from its walk: a face's own plane, the
// orientation of three corners in that plane computed exactly, and a search structure over the
// corners that may lie inside an ear.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/FaceAssembly.h"

namespace objl {
namespace planar {

// A corner in the face's plane. Both coordinates are coordinates of the corner itself (the plane
// drops one axis), so no rounding enters between the file's values and the tests below.
struct Point2 {
    float u;
    float v;

    bool operator==(const Point2& other) const { return u == other.u && v == other.v; }
    bool operator!=(const Point2& other) const { return !(*this == other); }
};

// The rounding of the double-precision value of the orientation below is at most this many
// times the sum of the sizes of its two products (Shewchuk's bound for this form). It holds here
// for every finite input: every double in it is a float, a difference of two floats or a
// product of two such, so none overflows (all stay below 2^259) and none that is not zero comes
// near the range where doubles lose precision (all are at least 2^-298 in size).
constexpr double kOrientationBound = (3 + 16 * 0x1p-53) * 0x1p-53;

// The sign of (a - c) x (b - c) without rounding (see orientation), for where its
// double-precision value does not prove it.
int exactOrientation(Point2 a, Point2 b, Point2 c);

// The double-precision value of (a - c) x (b - c) and the bound on its rounding: where the value
// is farther from zero than the bound, the exact value has its sign, so the exact test could not
// decide otherwise. Inline, as it decides nearly every orientation a face needs.
struct OrientationEstimate {
    double value;
    double bound;

    OrientationEstimate(Point2 a, Point2 b, Point2 c)
    {
        const double left = (double(a.u) - c.u) * (double(b.v) - c.v);
        const double right = (double(a.v) - c.v) * (double(b.u) - c.u);
        value = left - right;
        bound = kOrientationBound * (std::fabs(left) + std::fabs(right));
    }
};

// +1 if c lies to the left of the line from a to b (a, b, c turn counter-clockwise), -1 if to the
// right, 0 if the three lie on one line. Exact for all finite inputs: a double-precision value
// with a bound on its rounding decides almost always, and where it cannot, the six products
// the value is made of (each exact in double, as a product of two floats) are summed without
// rounding.
inline int orientation(Point2 a, Point2 b, Point2 c)
{
    const OrientationEstimate e(a, b, c);
    if (e.value > e.bound)
        return 1;
    if (-e.value > e.bound)
        return -1;
    return exactOrientation(a, b, c);
}

// +1 or -1 where the double-precision value alone proves that sign; 0 where it does not (the
// three may still turn either way). For ruling out boxes cheaply.
inline int certainOrientation(Point2 a, Point2 b, Point2 c)
{
    const OrientationEstimate e(a, b, c);
    return e.value > e.bound ? 1 : -e.value > e.bound ? -1 : 0;
}

// The plane a face is cut in: the axis plane most nearly parallel to the face (by its Newell
// normal, so for a planar face the one that keeps its area best), with its two axes in the
// order that makes the face wind counter-clockwise there.
class FacePlane {
public:
    // Only the finite positions of the face count.
    FacePlane(const Vertex* face, size_t n);
    // The plane for a face whose Newell normal is this (not all zero).
    explicit FacePlane(const double (&normal)[3]) { chooseFrom(normal); }

    // The corner's coordinates along the plane's two axes, picked by number rather than by
    // branches on the axes.
    Point2 operator()(Vector3 p) const
    {
        const float coordinates[3] = {p.X, p.Y, p.Z};
        return {coordinates[uAxis], coordinates[vAxis]};
    }

    // The axis the face is projected along, for its Newell normal: that of the normal's largest
    // component, the first of equal ones (0 for X, 1 for Y, 2 for Z).
    static int droppedAxis(const double (&normal)[3])
    {
        const double x = std::fabs(normal[0]), y = std::fabs(normal[1]), z = std::fabs(normal[2]);
        return x >= y && x >= z ? 0 : y >= z ? 1 : 2;
    }

private:
    // The two axes left are the next two after the dropped one in turn (X, Y, Z, X, ...),
    // traded where the normal's component along it is negative, which keeps the face
    // counter-clockwise.
    void chooseFrom(const double (&normal)[3])
    {
        const int dropped = droppedAxis(normal);
        projectAlong(dropped, normal[dropped] < 0);
    }
    void projectAlong(int dropped, bool swapped)
    {
        static constexpr int kInTurn[5] = {0, 1, 2, 0, 1};
        uAxis = kInTurn[dropped + 1 + swapped];
        vAxis = kInTurn[dropped + 2 - swapped];
    }

    int uAxis = 0;
    int vAxis = 1;
};

inline bool isFinite(Vector3 p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

// Corners of a face that may block an ear, found by where they lie: a balanced kd-tree over the
// corners given when it is built, from which corners are taken away one by one. Each node knows
// how many of its corners are left, so emptied parts of the face cost nothing.
class CornerTree {
public:
    // `corners` are numbers into `points`; the tree keeps its own copy of their places.
    CornerTree(const Point2* points, const uint32_t* corners, size_t count, size_t cornerLimit);

    // Takes a corner out (nothing happens for one that is not in the tree).
    void remove(uint32_t corner);

    // Calls `blocks(corner)` for the corners left in the tree that may lie in the closed triangle
    // a, b, c (counter-clockwise), until it returns true; returns whether it did.
    template <typename Blocks>
    bool anyIn(Point2 a, Point2 b, Point2 c, Blocks&& blocks) const;

private:
    struct Node {
        Point2 lo;
        Point2 hi;
        uint32_t left = 0;  // corners still in the node
    };
    struct Range {
        uint32_t node;
        uint32_t begin;
        uint32_t end;
    };
    static constexpr uint32_t kLeafSize = 8;
    // A node of the tree splits its range in halves until at most kLeafSize are left, so for
    // fewer than 2^32 corners it is at most 32 levels deep, and a search that keeps one sibling
    // waiting per level never holds more than 33 ranges.
    static constexpr size_t kStackSize = 40;

    void build(uint32_t node, uint32_t begin, uint32_t end);
    bool mayMeet(const Node& node, Point2 a, Point2 b, Point2 c) const;

    struct Entry {
        Point2 place;
        uint32_t corner;
    };
    std::vector<Entry> entries;    // by slot
    std::vector<uint32_t> slotOf;  // by corner; kAbsent for corners not in the tree
    std::vector<uint8_t> gone;     // by slot
    std::vector<Node> nodes;       // node k's children are 2k + 1 and 2k + 2
    static constexpr uint32_t kAbsent = UINT32_MAX;
};

[[noreturn]] void stackOverflowed();  // ends the program (see anyIn)

template <typename Blocks>
bool CornerTree::anyIn(Point2 a, Point2 b, Point2 c, Blocks&& blocks) const
{
    if (nodes.empty() || nodes[0].left == 0)
        return false;
    const float loU = std::min({a.u, b.u, c.u}), hiU = std::max({a.u, b.u, c.u});
    const float loV = std::min({a.v, b.v, c.v}), hiV = std::max({a.v, b.v, c.v});
    Range stack[kStackSize];
    size_t depth = 0;
    stack[depth++] = {0, 0, static_cast<uint32_t>(entries.size())};
    while (depth > 0) {
        const Range range = stack[--depth];
        const Node& node = nodes[range.node];
        if (node.left == 0 || node.hi.u < loU || node.lo.u > hiU || node.hi.v < loV || node.lo.v > hiV ||
            !mayMeet(node, a, b, c))
            continue;
        if (range.end - range.begin <= kLeafSize) {
            for (uint32_t slot = range.begin; slot < range.end; ++slot) {
                if (!gone[slot] && blocks(entries[slot].corner))
                    return true;
            }
            continue;
        }
        // The bound above holds by construction; this check keeps it honest in every build.
        if (depth + 2 > kStackSize)
            stackOverflowed();
        const uint32_t middle = range.begin + (range.end - range.begin) / 2;
        stack[depth++] = {2 * range.node + 2, middle, range.end};
        stack[depth++] = {2 * range.node + 1, range.begin, middle};
    }
    return false;
}

} // namespace planar
} // namespace objl
