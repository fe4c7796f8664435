// The search of TriangleBVH: a ray's walk through the nodes, nearest box first, and the
// four-wide ray-triangle test of the leaves' packets.
//
// Sections: construction; per-query box tests (Search); the packet test; TriangleBVH::intersect;
// TriangleBVH::kept.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collision/TriangleBVHLayout.h"

using namespace bvh;

TriangleBVH::TriangleBVH() = default;
TriangleBVH::~TriangleBVH() = default;

namespace {

// Per-query state for the box tests: the reciprocal direction, which face of a box the ray
// meets first on each axis, and the ray origin shifted by the query's padding so that a test
// against a stored box is a test against that box grown by the padding.
struct Search {
    Search(const Ray& ray, float best_t) : ray(ray)
    {
        origin_scale = largestMagnitude(ray.origin);
        direction_scale = largestMagnitude(ray.direction);
        // +-infinity on a zero component; one division for all three.
        const Float4 reciprocal = splat(1.0f) / Float4{ray.direction[0], ray.direction[1], ray.direction[2], 1.0f};
        for (int a = 0; a < 3; ++a) {
            inverse[a] = splat(reciprocal[a]);
            toward_max[a] = !std::signbit(ray.direction[a]);
            near_offset[a] = (2 * a + (toward_max[a] ? 0 : 1)) * 4;
            far_offset[a] = (2 * a + (toward_max[a] ? 1 : 0)) * 4;
        }
        set_limit(best_t);
    }

    // The padding depends on how far the ray may still go, so it shrinks with every better hit.
    void set_limit(float best_t)
    {
        limit = splat(best_t);
        const float pad = kPadding * (origin_scale + direction_scale * best_t);
        for (int a = 0; a < 3; ++a) {
            // Entering face: the low face (moved down by pad) when the ray runs toward larger
            // values, else the high face (moved up); leaving face the other one.
            near_origin[a] = splat(toward_max[a] ? ray.origin[a] + pad : ray.origin[a] - pad);
            far_origin[a] = splat(toward_max[a] ? ray.origin[a] - pad : ray.origin[a] + pad);
        }
    }

    // Slab tests of a node's four padded boxes (its bounds) against the interval [0, limit]:
    // a bit per box the ray enters, and in `entry` where it enters each. A NaN slab (0 *
    // infinity, a ray in a face's plane) must never narrow the interval: `lowest` and
    // `highest` return their second operand when either is NaN, so the axes are combined in
    // a tree in which a NaN drops a whole branch, which at worst widens the interval; a tree
    // also halves the chain of dependent operations that each visit waits for. An empty slot
    // gives +infinity on every entering face and never NaN (the ray is bounded, so no
    // reciprocal is 0), so it is never entered.
    int enter(const float (&bounds)[3][2][4], Float4& entry) const
    {
        const float* faces = &bounds[0][0][0];
        Float4 t_near[3], t_far[3];
        for (int a = 0; a < 3; ++a) {
            Float4 near_face, far_face;
            std::memcpy(&near_face, faces + near_offset[a], sizeof near_face);
            std::memcpy(&far_face, faces + far_offset[a], sizeof far_face);
            t_near[a] = (near_face - near_origin[a]) * inverse[a];
            t_far[a] = (far_face - far_origin[a]) * inverse[a];
        }
        const Float4 t_min = highest(highest(t_near[0], t_near[1]), highest(t_near[2], splat(0.0f)));
        const Float4 t_max = lowest(lowest(t_far[0], t_far[1]), lowest(t_far[2], limit));
        entry = t_min;
        return lanesSet(t_min <= t_max);
    }

    const Ray& ray;
    float origin_scale;
    float direction_scale;
    Float4 inverse[3];
    bool toward_max[3];
    int near_offset[3]; // of the entering face's four values in TriangleBVH::Node::bounds
    int far_offset[3];
    Float4 near_origin[3];
    Float4 far_origin[3];
    Float4 limit;
};

} // namespace

// One ray's origin and direction, each component in four lanes, and the test's tolerance.
struct TriangleBVH::RayLanes {
    explicit RayLanes(const Ray& ray)
        : ox(splat(ray.origin[0])), oy(splat(ray.origin[1])), oz(splat(ray.origin[2])), dx(splat(ray.direction[0])),
          dy(splat(ray.direction[1])), dz(splat(ray.direction[2])), epsilon(splat(Ray::EPSILON))
    {
    }

    Float4 ox, oy, oz;
    Float4 dx, dy, dz;
    Float4 epsilon;
};

// Ray::intersects_triangle lane by lane, the same operations in the same order (the edges
// too, as it forms them), then t above EPSILON and below best_t; the nearest such lane (the
// first of equals) wins. No lane needs the test's check for area: the build leaves out the
// triangles without, and the lanes left over fail as parallel.
// Partner: Ray::intersects_triangle (Geometry.cpp); KDTreeQuery.NearestHitEqualsBruteForceOverAGeneratedScene holds them alike.
bool TriangleBVH::test_packet(size_t index, const RayLanes& ray, float& best_t, const Triangle*& best) const
{
    const Packet& packet = packets[index];
    Float4 p1x, p1y, p1z, e1x, e1y, e1z, e2x, e2y, e2z;
    if (!corners.empty()) {
        const Corners& c = corners[index];
        const auto load = [](const float (&lanes)[4]) {
            Float4 v;
            std::memcpy(&v, lanes, sizeof v);
            return v;
        };
        p1x = load(c.p1[0]), p1y = load(c.p1[1]), p1z = load(c.p1[2]);
        e1x = load(c.e1[0]), e1y = load(c.e1[1]), e1z = load(c.e1[2]);
        e2x = load(c.e2[0]), e2y = load(c.e2[1]), e2z = load(c.e2[2]);
    } else {
        const Triangle* const* t = packet.triangle;
        const auto lanes = [t](const Vector Triangle::*corner, int axis) {
            return Float4{(t[0]->*corner)[axis], (t[1]->*corner)[axis], (t[2]->*corner)[axis], (t[3]->*corner)[axis]};
        };
        p1x = lanes(&Triangle::p1, 0), p1y = lanes(&Triangle::p1, 1), p1z = lanes(&Triangle::p1, 2);
        e1x = lanes(&Triangle::p2, 0) - p1x, e1y = lanes(&Triangle::p2, 1) - p1y, e1z = lanes(&Triangle::p2, 2) - p1z;
        e2x = lanes(&Triangle::p3, 0) - p1x, e2y = lanes(&Triangle::p3, 1) - p1y, e2z = lanes(&Triangle::p3, 2) - p1z;
    }
    const Float4 &ox = ray.ox, &oy = ray.oy, &oz = ray.oz, &dx = ray.dx, &dy = ray.dy, &dz = ray.dz;
    const Float4 hx = dy * e2z - dz * e2y;
    const Float4 hy = dz * e2x - dx * e2z;
    const Float4 hz = dx * e2y - dy * e2x;
    const Float4 a = e1x * hx + e1y * hy + e1z * hz;
    const Float4 f = splat(1.0f) / a;
    const Float4 sx = ox - p1x, sy = oy - p1y, sz = oz - p1z;
    const Float4 u = f * (sx * hx + sy * hy + sz * hz);
    const Float4 qx = sy * e1z - sz * e1y;
    const Float4 qy = sz * e1x - sx * e1z;
    const Float4 qz = sx * e1y - sy * e1x;
    const Float4 v = f * (dx * qx + dy * qy + dz * qz);
    const Float4 t_plane = f * (e2x * qx + e2y * qy + e2z * qz);
    const Int4 missed = ((a > -ray.epsilon) & (a < ray.epsilon)) | (u < 0.0f) | (u > 1.0f) | (v < 0.0f) | (u + v > 1.0f);
    int hits = lanesSet(~missed & (t_plane > ray.epsilon) & (t_plane < splat(best_t)));
    if (hits == 0)
        return false;
    for (; hits != 0; hits &= hits - 1) {
        const int lane = __builtin_ctz(hits);
        if (t_plane[lane] < best_t) {
            best_t = t_plane[lane];
            best = packet.triangle[lane];
        }
    }
    return true;
}

namespace {

// The search's stack outgrowing its bound means the build made a tree deeper than
// kMaxTreeDepth, which it never does: stop rather than write past the stack.
[[noreturn]] void stackBoundBroken()
{
    std::fputs("TriangleBVH: search stack bound broken (a tree deeper than the build allows)\n", stderr);
    std::abort();
}

} // namespace

bool TriangleBVH::intersect(const Ray& ray, const Triangle*& result, float& best_t) const
{
    bool found = false;
    for (const Triangle* triangle : unbounded) {
        Vector candidate;
        float t = 0.0f;
        if (ray.intersects_triangle(triangle, candidate, t) && t < best_t) {
            best_t = t;
            result = triangle;
            found = true;
        }
    }
    if (packets.empty())
        return found;

    const RayLanes lanes(ray);
    const Triangle* best = nullptr;
    if (!bounded(ray) || !(best_t <= kBoundedDistance)) {
        // Too large (or not finite) for the padded box test to be sound: test everything.
        for (size_t i = 0; i < packets.size(); ++i)
            test_packet(i, lanes, best_t, best);
    } else {
        Search search(ray, best_t);
        struct Pending {
            Child child;
            float entry;
        };
        // Pending children, at most three for each inner node on the path to the current one
        // (see kMaxTreeDepth).
        Pending stack[kStackSize];
        int size = 0;
        Child current = {0, 0}; // the top node
        for (;;) {
            if (current.count != 0) {
                bool improved = false;
                for (uint32_t i = current.index; i < current.index + current.count; ++i)
                    improved |= test_packet(i, lanes, best_t, best);
                if (improved)
                    search.set_limit(best_t);
            } else {
                const Node& node = nodes[current.index];
                Float4 entry;
                const int entered = search.enter(node.bounds, entry);
                if (entered != 0 && (entered & (entered - 1)) == 0) {
                    current = node.child[__builtin_ctz(entered)];
                    continue;
                }
                if (entered != 0) {
                    // Several: the farther ones wait on the stack, farthest deepest, and the
                    // search goes on into the nearest.
                    Pending order[4];
                    int count = 0;
                    for (int bits = entered; bits != 0; bits &= bits - 1) {
                        const int c = __builtin_ctz(bits);
                        Pending next{node.child[c], entry[c]};
                        int at = count++;
                        for (; at > 0 && order[at - 1].entry < next.entry; --at)
                            order[at] = order[at - 1];
                        order[at] = next;
                    }
                    // Kept in every build: one comparison per node with several children
                    // entered, against a write past the stack if the bound ever broke.
                    if (size + count - 1 > kStackSize)
                        stackBoundBroken();
                    for (int i = 0; i + 1 < count; ++i)
                        stack[size++] = order[i];
                    current = order[count - 1].child;
                    continue;
                }
            }
            // The next pending subtree that a nearer hit has not ruled out since.
            while (size > 0 && stack[size - 1].entry > best_t)
                --size;
            if (size == 0)
                break;
            current = stack[--size].child;
        }
    }
    if (best) {
        result = best;
        found = true;
    }
    return found;
}

std::vector<const Triangle*> TriangleBVH::kept() const
{
    std::vector<const Triangle*> list;
    for (const Packet& packet : packets)
        for (const Triangle* triangle : packet.triangle)
            if (triangle != &kNoTriangle)
                list.push_back(triangle);
    list.insert(list.end(), unbounded.begin(), unbounded.end());
    return list;
}
