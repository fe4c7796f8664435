#pragma once
// Checks of a face's triangles against the polygon they were cut from, written plainly in
// double precision on the polygon's own two-dimensional coordinates (as the test made them,
// before they were placed in space), so nothing here shares the triangulation's projection or
// predicates. Quadratic in the corners: for faces of a few thousand corners at most.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// ---- The cut of a quad, plainly ------------------------------------------------------------
//
// What the reader cuts a quad into, written as directly as it can be: the quad's Newell normal
// (the cross product of its diagonals, in double) picks the axis plane, and the orientations of
// corners there are the exact signs of their determinants, summed in wide integers below (no
// filter, no floating-point expansion).

// The exact sign of the sum of six products of two floats each: every product is exact in
// double (48 significant bits), and the six are added as integers in units of 2^-400, in
// 32-bit digits (products of floats lie between 2^-298 and 2^256 in size).
inline int signOfProductSum(const double (&products)[6])
{
    constexpr int kDigits = 24, kOffset = 400;
    int64_t digit[kDigits] = {};
    for (const double product : products) {
        if (product == 0)
            continue;
        int exponent = 0;
        const double fraction = std::frexp(product, &exponent);  // product = fraction * 2^exponent
        const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
        const int shift = exponent - 53 + kOffset;  // of the mantissa's lowest bit
        const int low = shift / 32, within = shift % 32;
        // The mantissa (53 bits) moved up by `within` bits spans three digits.
        const uint64_t size = static_cast<uint64_t>(mantissa < 0 ? -mantissa : mantissa);
        const int64_t sign = mantissa < 0 ? -1 : 1;
        const unsigned __int128 placed = static_cast<unsigned __int128>(size) << within;
        for (int k = 0; k < 3; ++k)
            digit[low + k] += sign * static_cast<int64_t>(static_cast<uint64_t>(placed >> (32 * k)) & 0xffffffffu);
    }
    for (int k = 0; k + 1 < kDigits; ++k) {
        const int64_t carry = digit[k] >= 0 ? digit[k] / (int64_t(1) << 32) : -((-digit[k] + (int64_t(1) << 32) - 1) / (int64_t(1) << 32));
        digit[k] -= carry * (int64_t(1) << 32);
        digit[k + 1] += carry;
    }
    for (int k = kDigits - 1; k >= 0; --k) {
        if (digit[k] != 0)
            return digit[k] > 0 ? 1 : -1;
    }
    return 0;
}

struct PlanePoint {
    float u;
    float v;
};

// The exact sign of (a - c) x (b - c): +1 where a, b, c turn counter-clockwise.
inline int exactTurn(PlanePoint a, PlanePoint b, PlanePoint c)
{
    const double products[6] = {double(a.u) * b.v, -double(a.u) * c.v, -double(c.u) * b.v,
                                -double(a.v) * b.u, double(a.v) * c.u, double(c.v) * b.u};
    return signOfProductSum(products);
}

// Whether the quad p[0..3] is cut from its first corner (0, 1, 2 and 0, 2, 3) rather than from
// its second (0, 1, 3 and 1, 2, 3): only a quad with finite corners and a normal that is not
// zero, which in its plane turns counter-clockwise at its second and fourth corners and not at
// its first or third.
inline bool referenceCutsFromFirst(const float (&p)[4][3])
{
    for (const auto& corner : p) {
        for (const float x : corner) {
            if (!std::isfinite(x))
                return false;
        }
    }
    double ac[3], bd[3];
    for (int k = 0; k < 3; ++k) {
        ac[k] = double(p[2][k]) - p[0][k];
        bd[k] = double(p[3][k]) - p[1][k];
    }
    const double normal[3] = {ac[1] * bd[2] - ac[2] * bd[1], ac[2] * bd[0] - ac[0] * bd[2], ac[0] * bd[1] - ac[1] * bd[0]};
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
        return false;
    // Along the axis of the normal's largest component (the first of equal ones); the other two
    // in turn, traded where that component is negative.
    int dropped = 0;
    for (int k = 1; k < 3; ++k) {
        if (std::fabs(normal[k]) > std::fabs(normal[dropped]))
            dropped = k;
    }
    int u = (dropped + 1) % 3, v = (dropped + 2) % 3;
    if (normal[dropped] < 0)
        std::swap(u, v);
    PlanePoint q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = {p[k][u], p[k][v]};
    const int first = exactTurn(q[3], q[0], q[1]), second = exactTurn(q[0], q[1], q[2]);
    const int third = exactTurn(q[1], q[2], q[3]), fourth = exactTurn(q[2], q[3], q[0]);
    return (first <= 0 || third <= 0) && second > 0 && fourth > 0;
}

} // namespace testing_support
