#pragma once
// Checks of a face's triangles against the polygon they were cut from, written plainly in
// double precision on the polygon's own two-dimensional coordinates (as the test made them,
// before they were placed in space), so nothing here shares the triangulation's projection or
// predicates. Quadratic in the corners: for faces of a few thousand corners at most.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

struct Point2d {
    double x;
    double y;
};

inline double cross(Point2d o, Point2d a, Point2d b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Twice the signed area, counter-clockwise positive.
inline double doubledArea(const std::vector<Point2d>& polygon)
{
    double sum = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2d a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        sum += (a.x - polygon[0].x) * (b.y - polygon[0].y) - (b.x - polygon[0].x) * (a.y - polygon[0].y);
    }
    return sum;
}

// Crossing number; points on the boundary may count either way.
inline bool insidePolygon(const std::vector<Point2d>& polygon, Point2d p)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2d a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Whether the open segments ab and cd cross at a point inside both.
inline bool crossProperly(Point2d a, Point2d b, Point2d c, Point2d d)
{
    const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

inline double distanceToSegment(Point2d p, Point2d a, Point2d b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

inline double boxSize(const std::vector<Point2d>& polygon)
{
    Point2d lo = polygon[0], hi = polygon[0];
    for (const Point2d& p : polygon) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return std::max(hi.x - lo.x, hi.y - lo.y);
}

// What a face's triangles are, measured against its polygon.
struct Coverage {
    size_t triangles = 0;
    bool indicesWhole = true;  // three distinct corners of the face each, in ascending order
    double area = 0;           // sum of the triangles' areas
    size_t outside = 0;        // triangles not inside the polygon
    size_t wound = 0;          // triangles that wind as the polygon does
    size_t samplesWrong = 0;   // sample points covered other than once inside, or at all outside
};

// `samples` random points of the polygon's box test that the triangles cover the polygon once.
inline Coverage measure(const std::vector<Point2d>& polygon, const std::vector<unsigned int>& indices,
                        int samples = 0, unsigned seed = 1)
{
    Coverage c;
    const size_t n = polygon.size();
    c.triangles = indices.size() / 3;
    c.indicesWhole = indices.size() % 3 == 0;
    const double orientation = doubledArea(polygon) > 0 ? 1 : -1;
    // Corners on one line in the polygon may turn either way by a hair once placed in space in
    // single precision, and be cut as slivers: a triangle within rounding of zero area counts as
    // winding right and as inside.
    const double sliver = 1e-9 * std::pow(boxSize(polygon), 2);
    std::vector<std::array<Point2d, 3>> triangles;
    for (size_t t = 0; t + 2 < indices.size() && c.indicesWhole; t += 3) {
        const unsigned int i = indices[t], j = indices[t + 1], k = indices[t + 2];
        if (!(i < j && j < k && k < n)) {
            c.indicesWhole = false;
            break;
        }
        const Point2d a = polygon[i], b = polygon[j], d = polygon[k];
        const double twice = cross(a, b, d);
        c.area += std::fabs(twice) / 2;
        if (twice * orientation > -sliver)
            ++c.wound;
        if (std::fabs(twice) <= sliver) {
            triangles.push_back({a, b, d});
            continue;
        }
        const Point2d centre{(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3};
        bool out = !insidePolygon(polygon, centre);
        const Point2d sides[3][2] = {{a, b}, {b, d}, {d, a}};
        for (size_t e = 0; e < n && !out; ++e) {
            for (const auto& side : sides)
                out = out || crossProperly(side[0], side[1], polygon[e], polygon[(e + 1) % n]);
        }
        c.outside += out;
        triangles.push_back({a, b, d});
    }
    if (!c.indicesWhole || samples == 0)
        return c;
    Point2d lo = polygon[0], hi = polygon[0];
    for (const Point2d& p : polygon) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    const double scale = boxSize(polygon);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int s = 0; s < samples; ++s) {
        const Point2d p{lo.x + unit(random) * (hi.x - lo.x), lo.y + unit(random) * (hi.y - lo.y)};
        bool nearEdge = false;
        for (size_t e = 0; e < n && !nearEdge; ++e)
            nearEdge = distanceToSegment(p, polygon[e], polygon[(e + 1) % n]) < 1e-7 * scale;
        if (nearEdge)
            continue;
        int covered = 0;
        for (const auto& t : triangles) {
            const double d1 = cross(t[0], t[1], p), d2 = cross(t[1], t[2], p), d3 = cross(t[2], t[0], p);
            covered += (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        }
        c.samplesWrong += covered != (insidePolygon(polygon, p) ? 1 : 0);
    }
    return c;
}

} // namespace testing_support
