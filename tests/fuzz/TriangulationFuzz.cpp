// Triangulation of arbitrary polygons. The input is read as positions of one signed byte per
// coordinate, so repeated positions, collinear corners and crossing edges are common; every
// eighth polygon uses raw floats, NaN and infinities included. Whatever the face, the result is
// whole triangles of distinct corners of the face, at most n - 2 of them, appended to the list.
// Byte polygons that lie in one axis plane and are simple (checked here exactly, in integers)
// must give n - 2 triangles that wind as the face does and add up to its area. The sweep that
// takes over from ear clipping on hard large faces is run on the byte polygons too: it appends
// nothing or n - 2 whole triangles, and on the simple ones the latter, covering the face. A quad
// must be cut exactly as the plain reference of tests/model/TriangulationCheck.h cuts it.

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "model/MonotoneSweep.h"
#include "model/ObjLoader.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/model/TriangulationCheck.h"

namespace {

struct IntPoint {
    int64_t x;
    int64_t y;
};

int64_t cross(IntPoint o, IntPoint a, IntPoint b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool onSegment(IntPoint p, IntPoint a, IntPoint b)
{
    return cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool segmentsMeet(IntPoint a, IntPoint b, IntPoint c, IntPoint d)
{
    const int64_t d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return onSegment(c, a, b) || onSegment(d, a, b) || onSegment(a, c, d) || onSegment(b, c, d);
}

// Two edges that share the corner s and end at f1 and f2 overlap when they run the same way.
bool foldBack(IntPoint s, IntPoint f1, IntPoint f2)
{
    return cross(s, f1, f2) == 0 && (f1.x - s.x) * (f2.x - s.x) + (f1.y - s.y) * (f2.y - s.y) > 0;
}

// Simple: distinct positions, and no two edges meet except neighbours at their shared corner
// (a straight corner is allowed).
bool isSimple(const std::vector<IntPoint>& p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (p[i].x == p[j].x && p[i].y == p[j].y)
                return false;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (foldBack(p[(i + 1) % n], p[i], p[(i + 2) % n]))
            return false;
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            if (segmentsMeet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool rawFloats = data[0] % 8 == 0;
    const bool flat = data[0] % 8 >= 4;  // byte polygons: every corner in one plane z = const
    ++data, --size;

    std::vector<objl::Vertex> polygon;
    std::vector<IntPoint> plane;
    if (rawFloats) {
        for (size_t at = 0; at + 12 <= size && polygon.size() < 64; at += 12) {
            objl::Vertex v;
            std::memcpy(&v.Position, data + at, 12);
            polygon.push_back(v);
        }
    } else {
        const int8_t z = size > 0 ? static_cast<int8_t>(data[0]) : 0;
        for (size_t at = 1; at + 3 <= size && polygon.size() < 64; at += 3) {
            const auto x = static_cast<int8_t>(data[at]), y = static_cast<int8_t>(data[at + 1]);
            const auto w = flat ? z : static_cast<int8_t>(data[at + 2]);
            objl::Vertex v;
            v.Position = {float(x) / 8.0f, float(y) / 8.0f, float(w) / 8.0f};
            polygon.push_back(v);
            plane.push_back({x, y});
        }
    }

    objl::Loader loader;
    std::vector<unsigned int> indices{7, 7, 7};  // appended to, never cleared
    loader.VertexTriangluation(indices, polygon);

    const size_t n = polygon.size();
    fuzz::require(indices[0] == 7 && indices[1] == 7 && indices[2] == 7, "the output list was not appended to");
    fuzz::require(indices.size() % 3 == 0, "a partial triangle was appended");
    fuzz::require(n >= 3 || indices.size() == 3, "a face of fewer than three corners gave triangles");
    fuzz::require(n < 3 || indices.size() <= 3 + 3 * (n - 2), "more than n - 2 triangles");
    for (size_t i = 3; i < indices.size(); i += 3) {
        fuzz::require(indices[i] < indices[i + 1] && indices[i + 1] < indices[i + 2],
                      "a triangle's corners are not distinct and ascending");
        fuzz::require(indices[i + 2] < n, "an index lies outside the face");
    }

    if (n == 4) {
        // A quad is cut as the plain exact reference cuts it, whatever its corners hold.
        float p[4][3];
        for (size_t k = 0; k < 4; ++k) {
            p[k][0] = polygon[k].Position.X;
            p[k][1] = polygon[k].Position.Y;
            p[k][2] = polygon[k].Position.Z;
        }
        const bool fromFirst = testing_support::referenceCutsFromFirst(p);
        const std::vector<unsigned int> expected =
            fromFirst ? std::vector<unsigned int>{7, 7, 7, 0, 1, 2, 0, 2, 3} : std::vector<unsigned int>{7, 7, 7, 0, 1, 3, 1, 2, 3};
        fuzz::require(indices == expected, "a quad was cut otherwise than the exact reference cuts it");
    }

    if (rawFloats || n < 3)
        return 0;

    // The sweep, on the polygon as the plane z = const shows it, counter-clockwise there.
    int64_t area = 0;
    for (size_t i = 0; i < n; ++i)
        area += cross(plane[0], plane[i], plane[(i + 1) % n]);
    std::vector<objl::planar::Point2> places;
    std::vector<uint32_t> ring, faceIndex;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = area >= 0 ? i : n - 1 - i;
        places.push_back({float(plane[j].x), float(plane[j].y)});
        ring.push_back(uint32_t(i));
        faceIndex.push_back(uint32_t(j));
    }
    std::vector<unsigned int> swept{7};
    const bool sweptWhole = objl::planar::sweepTriangulate(ring.data(), n, places.data(), faceIndex.data(), swept);
    fuzz::require(sweptWhole ? swept.size() == 1 + 3 * (n - 2) : swept.size() == 1,
                  "the sweep appended other than nothing or n - 2 triangles");
    for (size_t i = 1; i < swept.size(); i += 3)
        fuzz::require(swept[i] < swept[i + 1] && swept[i + 1] < swept[i + 2] && swept[i + 2] < n,
                      "the sweep gave a triangle that is not three corners of the face");

    if (!flat || !isSimple(plane))
        return 0;
    const auto coversTheFace = [&](const std::vector<unsigned int>& triangles, size_t from, const char* what) {
        int64_t covered = 0;
        for (size_t i = from; i < triangles.size(); i += 3) {
            const int64_t twice = cross(plane[triangles[i]], plane[triangles[i + 1]], plane[triangles[i + 2]]);
            fuzz::require(twice != 0 && (twice > 0) == (area > 0), what);
            covered += twice;
        }
        fuzz::require(covered == area, what);
    };
    fuzz::require(indices.size() == 3 + 3 * (n - 2), "a simple face did not give n - 2 triangles");
    coversTheFace(indices, 3, "the triangles of a simple face do not cover it in its winding");
    fuzz::require(sweptWhole, "the sweep refused a simple face");
    coversTheFace(swept, 1, "the sweep's triangles of a simple face do not cover it in its winding");
    return 0;
}
