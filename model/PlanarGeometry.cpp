#include "model/PlanarGeometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace objl {
namespace planar {

// ---- Orientation ------------------------------------------------------------------------

namespace {

// a + b as a rounded sum and its exact error.
void twoSum(double a, double b, double& sum, double& error)
{
    sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    error = (a - aVirtual) + (b - bVirtual);
}

} // namespace

// The sign of (a - c) x (b - c) without rounding: its six products of two floats, each exact in
// double, summed into an expansion (Shewchuk's grow-expansion, zeros dropped): its components
// do not overlap and grow in size, so the last one has the sign of the whole sum.
int exactOrientation(Point2 a, Point2 b, Point2 c)
{
    const double terms[6] = {double(a.u) * b.v, -double(a.u) * c.v, -double(c.u) * b.v,
                             -double(a.v) * b.u, double(a.v) * c.u, double(c.v) * b.u};
    double expansion[6];
    int size = 0;
    for (const double term : terms) {
        double carry = term;
        int kept = 0;
        for (int i = 0; i < size; ++i) {
            double sum, error;
            twoSum(carry, expansion[i], sum, error);
            if (error != 0)
                expansion[kept++] = error;
            carry = sum;
        }
        if (carry != 0)
            expansion[kept++] = carry;
        size = kept;
    }
    return size == 0 ? 0 : expansion[size - 1] > 0 ? 1 : -1;
}

// ---- The face's plane -------------------------------------------------------------------

FacePlane::FacePlane(const Vertex* face, size_t n)
{
    // Newell's normal, summed around the finite corners relative to the first of them (which
    // keeps the products small for a face far from the origin), in double.
    double normal[3] = {0, 0, 0};
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const Vector3* origin = nullptr;
    const Vector3* previous = nullptr;
    const Vector3* first = nullptr;
    const auto add = [&](const Vector3& from, const Vector3& to) {
        const double ax = double(from.X) - origin->X, ay = double(from.Y) - origin->Y, az = double(from.Z) - origin->Z;
        const double bx = double(to.X) - origin->X, by = double(to.Y) - origin->Y, bz = double(to.Z) - origin->Z;
        normal[0] += ay * bz - az * by;
        normal[1] += az * bx - ax * bz;
        normal[2] += ax * by - ay * bx;
    };
    for (size_t i = 0; i < n; ++i) {
        const Vector3& p = face[i].Position;
        if (!isFinite(p))
            continue;
        const float c[3] = {p.X, p.Y, p.Z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], double(c[k]));
            hi[k] = std::max(hi[k], double(c[k]));
        }
        if (!origin)
            origin = first = &p;
        else
            add(*previous, p);
        previous = &p;
    }
    if (!origin)
        return;
    add(*previous, *first);

    if (normal[0] != 0 || normal[1] != 0 || normal[2] != 0) {
        chooseFrom(normal);
    } else {
        // No area to go by (a face on one line, or one whose loops cancel): the axis along which
        // the face is thinnest.
        const double extent[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        projectAlong(extent[0] <= extent[1] && extent[0] <= extent[2] ? 0 : extent[1] <= extent[2] ? 1 : 2, false);
    }
}

// ---- Corners by place -------------------------------------------------------------------

void stackOverflowed()
{
    std::fputs("objl::planar::CornerTree: search deeper than its bound\n", stderr);
    std::abort();
}

CornerTree::CornerTree(const Point2* points, const uint32_t* corners, size_t count, size_t cornerLimit)
    : entries(count), slotOf(cornerLimit, kAbsent), gone(count, 0)
{
    if (count == 0)
        return;
    size_t levels = 0;
    for (size_t size = count; size > kLeafSize; size = (size + 1) / 2)
        ++levels;
    nodes.resize((size_t(2) << levels) - 1);
    for (size_t slot = 0; slot < count; ++slot)
        entries[slot] = {points[corners[slot]], corners[slot]};
    build(0, 0, static_cast<uint32_t>(count));
    for (size_t slot = 0; slot < count; ++slot)
        slotOf[entries[slot].corner] = static_cast<uint32_t>(slot);
}

void CornerTree::build(uint32_t index, uint32_t begin, uint32_t end)
{
    Node& node = nodes[index];
    node.lo = node.hi = entries[begin].place;
    for (uint32_t slot = begin + 1; slot < end; ++slot) {
        const Point2 p = entries[slot].place;
        node.lo = {std::min(node.lo.u, p.u), std::min(node.lo.v, p.v)};
        node.hi = {std::max(node.hi.u, p.u), std::max(node.hi.v, p.v)};
    }
    node.left = end - begin;
    if (end - begin <= kLeafSize)
        return;
    // Halves along the longer side of the box.
    const bool alongU = double(node.hi.u) - node.lo.u >= double(node.hi.v) - node.lo.v;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(entries.begin() + begin, entries.begin() + middle, entries.begin() + end,
                     [alongU](const Entry& x, const Entry& y) {
                         return alongU ? x.place.u < y.place.u : x.place.v < y.place.v;
                     });
    build(2 * index + 1, begin, middle);
    build(2 * index + 2, middle, end);
}

void CornerTree::remove(uint32_t c)
{
    if (c >= slotOf.size() || slotOf[c] == kAbsent)
        return;
    const uint32_t slot = slotOf[c];
    slotOf[c] = kAbsent;
    gone[slot] = 1;
    uint32_t index = 0, begin = 0, end = static_cast<uint32_t>(entries.size());
    for (;;) {
        --nodes[index].left;
        if (end - begin <= kLeafSize)
            return;
        const uint32_t middle = begin + (end - begin) / 2;
        if (slot < middle) {
            index = 2 * index + 1;
            end = middle;
        } else {
            index = 2 * index + 2;
            begin = middle;
        }
    }
}

// False only where one side of the triangle has the whole box strictly outside it.
bool CornerTree::mayMeet(const Node& node, Point2 a, Point2 b, Point2 c) const
{
    const Point2 box[4] = {node.lo, {node.hi.u, node.lo.v}, node.hi, {node.lo.u, node.hi.v}};
    const Point2 from[3] = {a, b, c}, to[3] = {b, c, a};
    for (int side = 0; side < 3; ++side) {
        bool allOutside = true;
        for (const Point2& p : box)
            allOutside = allOutside && certainOrientation(from[side], to[side], p) < 0;
        if (allOutside)
            return false;
    }
    return true;
}

} // namespace planar
} // namespace objl
