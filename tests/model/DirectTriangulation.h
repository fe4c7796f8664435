#pragma once
// The reader's ear clipping written the direct way, to hold the fast one against: the walk
// restarts at the first corner after every cut, and every corner of the face is tested for
// containment in every candidate ear. Corners are named by their place in the face (three
// ascending indices per triangle, the cut corner removed), so faces that repeat a position and
// NaN corners end; a walk that cuts no ear ends the clipping. Cubic in the corners: for faces
// of a few hundred corners at most.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/ObjLoader.h"

namespace testing_support {

inline void directTriangulation(const std::vector<objl::Vertex>& face, std::vector<unsigned int>& out)
{
    using namespace objl;
    const auto append = [&](unsigned int a, unsigned int b, unsigned int c) {
        unsigned int t[3] = {a, b, c};
        std::sort(t, t + 3);
        out.insert(out.end(), t, t + 3);
    };
    const size_t n = face.size();
    if (n < 3)
        return;
    if (n == 3)
        return append(0, 1, 2);
    std::vector<unsigned int> polygon;
    for (unsigned int i = 0; i < n; ++i)
        polygon.push_back(i);
    for (size_t i = 0; i < polygon.size(); ++i) {
        const size_t size = polygon.size();
        const unsigned int prevCorner = polygon[i == 0 ? size - 1 : i - 1];
        const unsigned int curCorner = polygon[i];
        const unsigned int nextCorner = polygon[i + 1 == size ? 0 : i + 1];
        if (size == 4) {
            append(curCorner, prevCorner, nextCorner);
            append(prevCorner, nextCorner, polygon[2]);
            return;
        }
        const Vector3 prev = face[prevCorner].Position, cur = face[curCorner].Position,
                      next = face[nextCorner].Position;
        const float angle = static_cast<float>(math::AngleBetweenV3(prev - cur, next - cur) * (180 / 3.14159265359));
        if (angle <= 0 || angle >= 180)
            continue;
        bool inside = false;
        for (const Vertex& v : face)
            inside = inside || (v.Position != prev && v.Position != cur && v.Position != next &&
                                algorithm::inTriangle(v.Position, prev, cur, next));
        if (inside)
            continue;
        append(curCorner, prevCorner, nextCorner);
        polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(i));
        i = static_cast<size_t>(-1);
    }
}

} // namespace testing_support
