#pragma once
// A second way to cut a simple polygon, for the faces where ear clipping would search too long:
// a sweep from top to bottom adds the diagonals that split the polygon into pieces monotone
// from top to bottom, and each piece is cut in one pass down its two sides. It costs n log n
// in the corners on any simple polygon, whatever its shape, because it never asks which corners
// lie inside a triangle; ear clipping, which does, stays the first way for the triangles it cuts
// (fewer slivers).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/PlanarGeometry.h"

namespace objl {

// Appends the triangle of three corners of a face in ascending order: ascending order of three
// corners of a polygon is a rotation of its own order, so the triangle keeps the face's winding.
inline void appendAscending(std::vector<unsigned int>& out, unsigned int a, unsigned int b, unsigned int c)
{
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

namespace planar {

// Cuts the polygon whose k corners are ring[0], ..., ring[k - 1] (numbers into `place` and
// `faceIndex`, counter-clockwise) into k - 2 triangles of face indices appended to out. Returns
// false, and appends nothing, where the polygon turns out not to be simple.
bool sweepTriangulate(const uint32_t* ring, size_t k, const Point2* place, const uint32_t* faceIndex,
                      std::vector<unsigned int>& out);

} // namespace planar
} // namespace objl
