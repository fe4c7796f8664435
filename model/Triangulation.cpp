#include "model/Triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// Ear clipping as the reader has always cut faces, at a cost near linear in the corners.
//
// The direct way restarts the walk at the first corner after every cut and tests every corner
// of the face for containment in every candidate ear: cubic in the corners. Two facts let the
// same cuts come out of far less work:
//
// - Whether a corner is an ear depends only on the positions of it and its two neighbours (the
//   containment test looks at the face's input positions, which never change). A cut changes
//   the neighbours of two corners only, so a corner that failed keeps failing until one of its
//   neighbours is cut. The walk from the first corner therefore cuts the first corner, in face
//   order, that has not failed since its neighbours last changed; the corners are kept in a
//   linked list and those still to be tested are taken in ascending order.
// - The containment test asks whether any face position lies in the ear. The distinct finite
//   positions are held in a bounding-volume tree, and a subtree is skipped only when it is shown
//   that no position in its box can pass the test as algorithm::inTriangle computes it: by
//   evaluating the test's single-precision steps over the box, one rounded operation at a time,
//   or by the exact linear form of a side test and a bound on what rounding adds to it. Every
//   other position gets inTriangle itself. (The library is built without fused multiply-add, so
//   every single-precision step is rounded as written.)
//
// What this replaces cost cubic time in the corners: 1.3 to 2.3 s for a face of 10,000 corners.

namespace objl {
namespace {

// Appends the triangle of three face corners in ascending order: ascending order of three
// corners of a polygon is a rotation of its own order, so the triangle keeps the face's winding.
// Corners are named by their place in the face, not looked up by position, so a face that
// repeats a position still gets exactly three indices per triangle.
void appendTriangle(std::vector<unsigned int>& out, unsigned int a, unsigned int b, unsigned int c)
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

bool isFinite(Vector3 v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// The values that one single-precision operation yields when its operands range over
// intervals. Rounding to nearest is monotonic, so applying the operation to the ends of the
// intervals, in the order the expression is written, bounds every result that is not NaN. A
// bound that comes out NaN bounds nothing, and a comparison with it never prunes.
struct Range {
    float lo;
    float hi;
};

Range operator+(Range a, Range b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}

Range operator-(Range a, Range b)
{
    return {a.lo - b.hi, a.hi - b.lo};
}

Range operator-(Range a, float b)
{
    return {a.lo - b, a.hi - b};
}

Range operator*(Range a, float f)
{
    const float atLo = a.lo * f;
    const float atHi = a.hi * f;
    return f >= 0 ? Range{atLo, atHi} : Range{atHi, atLo};
}

Range operator*(float f, Range a)
{
    return a * f;
}

struct RangeV3 {
    Range X;
    Range Y;
    Range Z;
};

RangeV3 operator-(const RangeV3& a, Vector3 b)
{
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

// math::CrossV3 and math::DotV3, written out in the same order of operations.
RangeV3 cross(Vector3 a, const RangeV3& b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

Range dot(const RangeV3& a, Vector3 b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

// One of the three algorithm::SameSide tests of algorithm::inTriangle, with what does not depend
// on the tested position worked out once: SameSide(p, t, a, b) is
// DotV3(CrossV3(b - a, p - a), CrossV3(b - a, t - a)) >= 0.
struct Side {
    Side(Vector3 t, Vector3 a, Vector3 b) : a(a), edge(b - a), toT(math::CrossV3(edge, t - a))
    {
        // Without rounding, the tested dot product is the linear form (p - a) . (toT x edge); the
        // rounding of the six products it is made of is at most 6 units of single-precision
        // rounding of their sizes (w . |p - a| in all), plus what results below the normal range
        // lose. Products of two floats are exact in double.
        const double e[3] = {edge.X, edge.Y, edge.Z};
        const double k[3] = {toT.X, toT.Y, toT.Z};
        normal[0] = k[1] * e[2] - k[2] * e[1];
        normal[1] = k[2] * e[0] - k[0] * e[2];
        normal[2] = k[0] * e[1] - k[1] * e[0];
        weight[0] = std::fabs(e[2] * k[1]) + std::fabs(e[1] * k[2]);
        weight[1] = std::fabs(e[2] * k[0]) + std::fabs(e[0] * k[2]);
        weight[2] = std::fabs(e[1] * k[0]) + std::fabs(e[0] * k[1]);
        underflow = 0x1p-145 * (1 + std::fabs(k[0]) + std::fabs(k[1]) + std::fabs(k[2]));
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        scale = length > 0 && std::isfinite(length) ? 1 / length : 0;
        edgeTimesToT = std::max({std::fabs(e[0]), std::fabs(e[1]), std::fabs(e[2])}) *
                       std::max({std::fabs(k[0]), std::fabs(k[1]), std::fabs(k[2])});
    }

    // Whether the rounding bound holds over the box of all positions searched, and so over every
    // box in it: no single-precision step can overflow there.
    void limitTo(const Vector3& lo, const Vector3& hi)
    {
        const double reach = std::max({double(a.X) - lo.X, hi.X - double(a.X), double(a.Y) - lo.Y,
                                       hi.Y - double(a.Y), double(a.Z) - lo.Z, hi.Z - double(a.Z)});
        constexpr double kSafe = 1e37;
        bounded = scale > 0 && reach < kSafe && reach * edgeTimesToT < kSafe;
    }

    // SameSide(p, t, a, b) itself: the same single-precision steps in the same order.
    bool passes(Vector3 p) const
    {
        const Vector3 v = p - a;
        const float x = edge.Y * v.Z - edge.Z * v.Y, y = edge.Z * v.X - edge.X * v.Z, z = edge.X * v.Y - edge.Y * v.X;
        return x * toT.X + y * toT.Y + z * toT.Z >= 0;
    }

    // False only if no position in the box passes.
    bool mayPass(const RangeV3& box) const { return !(dot(cross(edge, box - a), toT).hi < 0); }

    Vector3 a;
    Vector3 edge;
    Vector3 toT;
    double normal[3];  // toT x edge
    double weight[3];
    double underflow;
    double scale;         // 1 / |normal|, or 0 where that is no number
    double edgeTimesToT;  // for ruling out overflow
    bool bounded = false;  // see limitTo
};

// The three side tests of one ear as linear forms, each scaled to unit slope, with the bounds
// that rounding puts on them: where a form stays below minus its bound over a whole box, no
// position in the box passes that side. The sums of two forms serve two sides whose lines meet
// at a small angle, as those of a sliver do: each passes on most of a box near their meeting
// point while no position of the box passes both, and the sum grows across the narrow wedge
// where both pass.
class SideForms {
public:
    // lo and hi bound every box that will be asked about.
    SideForms(const Side (&sides)[3], const Vector3& lo, const Vector3& hi)
    {
        constexpr double kUnit = 1.0 / (1 << 24);  // single-precision rounding, relative
        for (int k = 0; k < 3; ++k) {
            const Side& side = sides[k];
            bounded[k] = side.bounded;
            const double a[3] = {side.a.X, side.a.Y, side.a.Z};
            floor[k] = side.scale * side.underflow;
            offset[k] = 0;
            for (int m = 0; m < 3; ++m) {
                corner[k][m] = a[m];
                spread[k][m] = 8 * kUnit * side.scale * side.weight[m];
                slope[k][m] = side.scale * side.normal[m];
                offset[k] += slope[k][m] * a[m];
            }
        }
        static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        for (int j = 0; j < 3; ++j) {
            const int s = kPairs[j][0], t = kPairs[j][1];
            pairs[j] = {s, t};
            for (int m = 0; m < 3; ++m)
                slope[3 + j][m] = slope[s][m] + slope[t][m];
            offset[3 + j] = offset[s] + offset[t];
        }
        // The double-precision steps round by far less than this over every box within lo to hi.
        const double low[3] = {lo.X, lo.Y, lo.Z}, high[3] = {hi.X, hi.Y, hi.Z};
        for (int f = 0; f < 6; ++f) {
            const int first = f < 3 ? f : pairs[f - 3].first, second = f < 3 ? f : pairs[f - 3].second;
            double size = 0;
            for (int m = 0; m < 3; ++m) {
                for (const int k : {first, second}) {
                    size += std::fabs(slope[k][m]) * (std::fabs(low[m]) + std::fabs(high[m]) + std::fabs(corner[k][m]));
                    if (first == second)
                        break;
                }
            }
            slack[f] = 1e-14 * size;
        }
    }

    // False only if no position in the box passes all three sides, as far as the forms show; a
    // side whose bound does not hold (bounded false) is left to the caller.
    bool mayPassAll(const Vector3& lo, const Vector3& hi) const
    {
        const double low[3] = {lo.X, lo.Y, lo.Z}, high[3] = {hi.X, hi.Y, hi.Z};
        double rounding[3];
        for (int k = 0; k < 3; ++k) {
            if (!bounded[k]) {
                rounding[k] = std::numeric_limits<double>::infinity();
                continue;
            }
            rounding[k] = floor[k];
            for (int m = 0; m < 3; ++m)
                rounding[k] += spread[k][m] * std::max(corner[k][m] - low[m], high[m] - corner[k][m]);
            if (most(k, low, high) < -(rounding[k] + slack[k]))
                return false;
        }
        for (int j = 0; j < 3; ++j) {
            if (most(3 + j, low, high) < -(rounding[pairs[j].first] + rounding[pairs[j].second] + slack[3 + j]))
                return false;
        }
        return true;
    }

private:
    double most(int f, const double (&low)[3], const double (&high)[3]) const
    {
        double value = -offset[f];
        for (int m = 0; m < 3; ++m)
            value += slope[f][m] * (slope[f][m] >= 0 ? high[m] : low[m]);
        return value;
    }

    bool bounded[3];
    double floor[3];
    double corner[3][3];
    double spread[3][3];
    double slope[6][3];  // the three sides, then the three pairs
    double offset[6];
    double slack[6];
    std::pair<int, int> pairs[3];
};

// The distinct finite positions of a face, for asking whether any of them lies in a triangle as
// algorithm::inTriangle decides it. A position with a NaN component fails inTriangle's first
// test, and one with an infinite component its last (the projection's length comes out NaN or
// infinite), so neither can count and neither is kept.
class PositionTree {
public:
    PositionTree(const Vertex* face, size_t n)
    {
        points.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            if (isFinite(face[i].Position)) {
                points.push_back(face[i].Position);
                all.add(face[i].Position);
            }
        }
    }

    // True if a kept position other than t1, t2 and t3 satisfies inTriangle(p, t1, t2, t3).
    bool holdsPointIn(Vector3 t1, Vector3 t2, Vector3 t3)
    {
        // inTriangle's last test projects p onto this direction; where it is not finite, the
        // projection of no position has length 0.
        const Vector3 normal = algorithm::GenTriNormal(t1, t2, t3);
        const Vector3 direction = normal / math::MagnitudeV3(normal);
        if (!isFinite(direction) || !mayProjectToZero(all.lo, all.hi, direction))
            return false;
        // A face in a plane that does not hold the origin never gets this far, nor builds the tree.
        if (nodes.empty()) {
            if (points.size() > kLeafSize)
                removeRepeats();
            nodes.reserve(2 * (points.size() / kLeafSize) + 1);
            nodes.push_back({});
            build(0, 0, static_cast<uint32_t>(points.size()), 0);
        }
        if (nodes.size() == 1)
            return leafHoldsPointIn(nodes[0], t1, t2, t3);  // a face of few distinct positions
        Side sides[3] = {Side(t1, t2, t3), Side(t2, t1, t3), Side(t3, t1, t2)};
        for (Side& side : sides)
            side.limitTo(nodes[0].lo, nodes[0].hi);
        const SideForms forms(sides, nodes[0].lo, nodes[0].hi);

        const Vector3 corners[3] = {t1, t2, t3};
        const Vector3 centre = (t1 + t2 + t3) / 3;
        uint32_t stack[2 * 64];
        size_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& node = nodes[stack[--depth]];
            if (!mayHold(node, direction, corners, sides, forms))
                continue;
            if (node.children == 0) {
                for (uint32_t i = node.begin; i < node.end; ++i) {
                    // inTriangle begins with the three side tests, which most positions fail.
                    const Vector3 p = points[i];
                    if (p != t1 && p != t2 && p != t3 && sides[0].passes(p) && sides[1].passes(p) &&
                        sides[2].passes(p) && algorithm::inTriangle(p, t1, t2, t3))
                        return true;
                }
                continue;
            }
            // The child nearer the ear first: a position inside it, which ends the search, is
            // more likely there.
            const bool firstNearer =
                distanceSquared(nodes[node.children], centre) <= distanceSquared(nodes[node.children + 1], centre);
            stack[depth++] = node.children + (firstNearer ? 1 : 0);
            stack[depth++] = node.children + (firstNearer ? 0 : 1);
        }
        return false;
    }

private:
    static constexpr uint32_t kLeafSize = 8;
    static constexpr int kBalancedBelow = 32;  // depth from which nodes split at the median

    struct Node {
        Vector3 lo;
        Vector3 hi;
        uint32_t begin = 0;
        uint32_t end = 0;
        uint32_t children = 0;  // the first of two; 0 for a leaf
    };

    bool leafHoldsPointIn(const Node& leaf, Vector3 t1, Vector3 t2, Vector3 t3) const
    {
        for (uint32_t i = leaf.begin; i < leaf.end; ++i) {
            const Vector3 p = points[i];
            if (p != t1 && p != t2 && p != t3 && algorithm::inTriangle(p, t1, t2, t3))
                return true;
        }
        return false;
    }

    static float distanceSquared(const Node& node, Vector3 p)
    {
        const Vector3 d = (node.lo + node.hi) / 2 - p;
        return d.X * d.X + d.Y * d.Y + d.Z * d.Z;
    }

    // Keeps the first of each set of positions with the same bits (0 and -0 stay apart, which
    // costs a few repeated tests at most and needs no argument about signed zeros).
    void removeRepeats()
    {
        size_t capacity = 16;
        while (capacity < 2 * points.size())
            capacity *= 2;
        std::vector<uint32_t> table(capacity, 0);  // 1 + index into points; 0 for a free slot
        const auto bitsOf = [](Vector3 v) {
            uint32_t bits[3];
            std::memcpy(&bits[0], &v.X, 4);
            std::memcpy(&bits[1], &v.Y, 4);
            std::memcpy(&bits[2], &v.Z, 4);
            return std::make_pair(uint64_t(bits[0]) << 32 | bits[1], bits[2]);
        };
        size_t kept = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto key = bitsOf(points[i]);
            uint64_t hash = (key.first ^ (uint64_t(key.second) * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
            size_t slot = static_cast<size_t>(hash >> 32) & (capacity - 1);
            for (;; slot = (slot + 1) & (capacity - 1)) {
                if (table[slot] == 0) {
                    table[slot] = static_cast<uint32_t>(kept + 1);
                    points[kept++] = points[i];
                    break;
                }
                if (bitsOf(points[table[slot] - 1]) == key)
                    break;
            }
        }
        points.resize(kept);
    }

    // The box of some positions and their number.
    struct Extent {
        Vector3 lo;
        Vector3 hi;
        uint32_t count = 0;

        void add(Vector3 p) { add({p, p, 1}); }

        void add(const Extent& other)
        {
            if (other.count == 0)
                return;
            if (count == 0) {
                *this = other;
                return;
            }
            lo = {std::min(lo.X, other.lo.X), std::min(lo.Y, other.lo.Y), std::min(lo.Z, other.lo.Z)};
            hi = {std::max(hi.X, other.hi.X), std::max(hi.Y, other.hi.Y), std::max(hi.Z, other.hi.Z)};
            count += other.count;
        }

        // What the box costs a search: the chance that a thin triangle passes through it grows
        // with its area (in double: the difference of two floats may not be one). The perimeter
        // term ranks the boxes of positions on a line.
        double cost() const
        {
            const double x = double(hi.X) - lo.X, y = double(hi.Y) - lo.Y, z = double(hi.Z) - lo.Z;
            return (x * y + y * z + z * x + 1e-6 * (x + y + z) * (x + y + z)) * count;
        }
    };

    // Makes nodes[index] the node of points[begin, end) and splits it, until a node holds few
    // enough positions to test one by one.
    void build(uint32_t index, uint32_t begin, uint32_t end, int depth)
    {
        Extent extent;
        for (uint32_t i = begin; i < end; ++i)
            extent.add(points[i]);
        nodes[index].lo = extent.lo;
        nodes[index].hi = extent.hi;
        nodes[index].begin = begin;
        nodes[index].end = end;
        if (end - begin <= kLeafSize)
            return;
        const uint32_t middle = split(begin, end, extent.lo, extent.hi, depth);
        const auto children = static_cast<uint32_t>(nodes.size());
        nodes[index].children = children;
        nodes.emplace_back();
        nodes.emplace_back();
        build(children, begin, middle, depth + 1);
        build(children + 1, middle, end, depth + 1);
    }

    static float coordinate(Vector3 p, int axis) { return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z; }

    // Partitions points[begin, end) into two and returns where the second part begins. The cut
    // is the cheapest of a few planes across each axis by the cost of the two boxes, which
    // separates rows of positions that a cut at the median of the longest side would slice
    // across; below some depth it is the median, which keeps the tree shallow.
    uint32_t split(uint32_t begin, uint32_t end, Vector3 lo, Vector3 hi, int depth)
    {
        constexpr int kBins = 16;
        int bestAxis = -1, bestBin = 0;
        double bestCost = std::numeric_limits<double>::infinity();
        double from[3], perBin[3];
        for (int axis = 0; axis < 3; ++axis) {
            from[axis] = coordinate(lo, axis);
            perBin[axis] = kBins / (double(coordinate(hi, axis)) - from[axis]);
        }
        const auto binOf = [&](Vector3 p, int axis) {
            return std::min(kBins - 1, static_cast<int>((coordinate(p, axis) - from[axis]) * perBin[axis]));
        };
        for (int axis = 0; depth < kBalancedBelow && axis < 3; ++axis) {
            if (!(coordinate(hi, axis) > coordinate(lo, axis)))
                continue;
            Extent bins[kBins];
            for (uint32_t i = begin; i < end; ++i)
                bins[binOf(points[i], axis)].add(points[i]);
            double aboveCost[kBins];  // of the bins from this one up; -1 if they are empty
            Extent above;
            for (int bin = kBins - 1; bin > 0; --bin) {
                above.add(bins[bin]);
                aboveCost[bin] = above.count == 0 ? -1 : above.cost();
            }
            Extent below;
            for (int bin = 0; bin + 1 < kBins; ++bin) {
                below.add(bins[bin]);
                if (below.count == 0 || aboveCost[bin + 1] < 0)
                    continue;
                const double total = below.cost() + aboveCost[bin + 1];
                if (total < bestCost) {
                    bestCost = total;
                    bestAxis = axis;
                    bestBin = bin;
                }
            }
        }
        if (bestAxis >= 0) {
            const auto second = std::partition(points.begin() + begin, points.begin() + end,
                                               [&](Vector3 p) { return binOf(p, bestAxis) <= bestBin; });
            return static_cast<uint32_t>(second - points.begin());
        }

        const double extent[3] = {double(hi.X) - lo.X, double(hi.Y) - lo.Y, double(hi.Z) - lo.Z};
        const int axis = extent[0] >= extent[1] && extent[0] >= extent[2] ? 0 : extent[1] >= extent[2] ? 1 : 2;
        const uint32_t middle = begin + (end - begin) / 2;
        std::nth_element(points.begin() + begin, points.begin() + middle, points.begin() + end,
                         [axis](Vector3 a, Vector3 b) { return coordinate(a, axis) < coordinate(b, axis); });
        return middle;
    }

    // inTriangle's last test: the length of ProjV3(p, normal), that is of direction * DotV3(p,
    // direction), is exactly 0. That length grows with the size of the dot product, so over a
    // range of dot products of one sign the end nearest 0 decides. False only if no position in
    // the box passes.
    static bool mayProjectToZero(const Vector3& lo, const Vector3& hi, Vector3 direction)
    {
        const Range along = dot(RangeV3{{lo.X, hi.X}, {lo.Y, hi.Y}, {lo.Z, hi.Z}}, direction);
        const auto projectsToZero = [direction](float d) { return math::MagnitudeV3(direction * d) == 0; };
        return !((along.lo > 0 && !projectsToZero(along.lo)) || (along.hi < 0 && !projectsToZero(along.hi)));
    }

    // False only if no position in the node's box can pass inTriangle's four tests.
    static bool mayHold(const Node& node, Vector3 direction, const Vector3 (&corners)[3], const Side (&sides)[3],
                        const SideForms& forms)
    {
        if (!mayProjectToZero(node.lo, node.hi, direction))
            return false;
        // Each corner of the triangle passes all three side tests (its own dot products come out
        // exactly 0 or positive where they are finite), so on a box that holds one they would be
        // wasted. Going on into the box is always sound.
        for (const Vector3& corner : corners) {
            if (node.lo.X <= corner.X && corner.X <= node.hi.X && node.lo.Y <= corner.Y && corner.Y <= node.hi.Y &&
                node.lo.Z <= corner.Z && corner.Z <= node.hi.Z)
                return true;
        }
        if (!forms.mayPassAll(node.lo, node.hi))
            return false;
        // Where no rounding bound holds, the side's arithmetic itself is bounded over the box.
        const RangeV3 box{{node.lo.X, node.hi.X}, {node.lo.Y, node.hi.Y}, {node.lo.Z, node.hi.Z}};
        for (const Side& side : sides) {
            if (!side.bounded && !side.mayPass(box))
                return false;
        }
        return true;
    }

    std::vector<Vector3> points;
    Extent all;               // the box of all of them
    std::vector<Node> nodes;  // built on the first ear whose plane may hold one
};

// The ear test of one corner, on the positions of it and its neighbours.
class EarTest {
public:
    EarTest(const Vertex* face, size_t n) : face(face), n(n) {}

    bool operator()(Vector3 prev, Vector3 cur, Vector3 next)
    {
        // A straight or folded-back corner is no ear. The angle is unsigned, so this cannot tell
        // reflex corners from convex ones; only the containment test below refuses those.
        const float angle = static_cast<float>(math::AngleBetweenV3(prev - cur, next - cur) * 57.29577951307855);
        if (angle <= 0 || angle >= 180)
            return false;
        if (n <= kSmallFace) {
            // Few enough corners that testing them all is cheaper than building the tree.
            for (size_t j = 0; j < n; ++j) {
                const Vector3 p = face[j].Position;
                if (p != prev && p != cur && p != next && algorithm::inTriangle(p, prev, cur, next))
                    return false;
            }
            return true;
        }
        if (!positions)
            positions = std::make_unique<PositionTree>(face, n);
        return !positions->holdsPointIn(prev, cur, next);
    }

    static constexpr size_t kSmallFace = 32;

private:
    const Vertex* face;
    size_t n;
    std::unique_ptr<PositionTree> positions;  // made on the first corner that gets this far
};

} // namespace

// Ear clipping over the face's n vertices. Each cut removes the corner it cut, so the polygon
// shrinks with every ear and the clipping ends. When no corner of the polygon is an ear, the
// triangles cut so far are the result: another pass would see the same polygon again.
void triangulate(const Vertex* face, size_t n, std::vector<unsigned int>& out)
{
    if (n < 3)
        return;
    if (n == 3) {
        appendTriangle(out, 0, 1, 2);
        return;
    }

    // Four lists of n entries, on the stack for the faces that exporters write.
    unsigned int onStack[4 * EarTest::kSmallFace];
    std::vector<unsigned int> onHeap(n <= EarTest::kSmallFace ? 0 : 4 * n);
    unsigned int* const before = n <= EarTest::kSmallFace ? onStack : onHeap.data();
    unsigned int* const after = before + n;
    unsigned int* const pending = after + n;  // 1 or 0
    // Corners from `untested` on have never been tested; below it, those whose neighbours changed
    // since their last test wait in `retest`, a min-heap. Both are pending. A corner is in the
    // heap at most once.
    unsigned int* const retest = pending + n;
    size_t retests = 0;
    unsigned int untested = 0;
    const std::greater<unsigned int> later;

    // The polygon: a ring of corner numbers in face order.
    for (size_t i = 0; i < n; ++i) {
        before[i] = static_cast<unsigned int>(i == 0 ? n - 1 : i - 1);
        after[i] = static_cast<unsigned int>(i + 1 == n ? 0 : i + 1);
        pending[i] = 1;
    }
    unsigned int first = 0;
    size_t size = n;

    EarTest isEar(face, n);
    for (;;) {
        // Four corners left: cut both halves along the diagonal from the second to the fourth.
        if (size == 4) {
            const unsigned int second = after[first], third = after[second], fourth = after[third];
            appendTriangle(out, first, fourth, second);
            appendTriangle(out, fourth, second, third);
            return;
        }

        unsigned int cur;
        if (retests > 0 && (untested == n || retest[0] < untested)) {
            std::pop_heap(retest, retest + retests, later);
            cur = retest[--retests];
        } else if (untested < n) {
            cur = untested++;
        } else {
            return;
        }
        pending[cur] = 0;

        const unsigned int prev = before[cur], next = after[cur];
        if (!isEar(face[prev].Position, face[cur].Position, face[next].Position))
            continue;

        appendTriangle(out, cur, prev, next);
        after[prev] = next;
        before[next] = prev;
        --size;
        if (cur == first)
            first = next;
        for (const unsigned int neighbour : {prev, next}) {
            if (!pending[neighbour]) {
                pending[neighbour] = 1;
                retest[retests++] = neighbour;
                std::push_heap(retest, retest + retests, later);
            }
        }
    }
}

} // namespace objl
