#pragma once
// The search structure behind KDTree's ray query: a bounding-volume hierarchy over the
// triangles themselves, so that a hit does not depend on where a triangle's corners lie.
//
// Built top down with the surface-area heuristic over binned planes between triangle
// centres, four children to a node, whose four boxes one visit tests at once, and leaves of
// packets of four triangles, which one ray test checks at once. Before the
// build, a triangle whose box is huge next to the typical one (a ground or a wall among
// small objects) is cut into pieces, each kept with the box of its part, so that it sinks to
// the cells it crosses instead of staying high in the tree where every ray passing near it
// would test it. Pieces are capped at half the triangle count.
//
// Boxes are padded (relative to the coordinates involved) so that a hit the ray-triangle test
// accepts a few rounding errors outside a triangle still lies inside every box of it; the
// search visits the boxes nearest first and skips every box the ray cannot enter before the
// best hit so far. So the nearest hit equals the one a test of every triangle with
// Ray::intersects_triangle finds: the same t and point (among triangles hit at exactly the
// same t any one may be returned).

#include <cstdint>
#include <vector>

#include "collision/Geometry.h"

class TriangleBVH {
public:
    // Replaces the structure with one over `triangles` (each listed once; they must outlive
    // the structure). Triangles without area are left out, since no ray hits them.
    void build(const std::vector<const Triangle*>& triangles);

    // Looks for a triangle hit at a t below best_t (and above Ray::EPSILON); on one, sets
    // `result` and best_t to the nearest such and returns true. Otherwise changes nothing.
    bool intersect(const Ray& ray, const Triangle*& result, float& best_t) const;

    // Every triangle a query can report, once for each leaf that keeps it (pieces of a cut
    // triangle may end in several), then the triangles with coordinates too large for the
    // boxes, which every query tests.
    std::vector<const Triangle*> kept() const;

private:
    class Builder;

    // Four triangles that the ray test reads together. A lane left over in a leaf's last
    // packet points at a triangle without area, which the test rejects as parallel to every
    // ray.
    struct Packet {
        const Triangle* triangle[4];
    };

    // A packet's triangles lane by lane, as the ray test reads them: the first corner and
    // the edges from it, as Ray::intersects_triangle computes them. Kept beside the packets
    // while they are few enough, since gathering the four triangles from memory costs a
    // third more time per ray; beyond that (some two million triangles) the copies, 38 bytes
    // a triangle, would be a large share of all that a large model keeps.
    struct alignas(16) Corners {
        float p1[3][4]; // [axis][lane]
        float e1[3][4];
        float e2[3][4];
    };

    // A subtree: an inner node (count 0) or a leaf, the packets [index, index + count).
    struct Child {
        uint32_t index;
        uint32_t count;
    };

    // Four children's boxes, laid out so that one vector holds one face of all four; an
    // unused slot has an empty box (low +infinity, high -infinity), which no ray enters.
    // Two cache lines.
    struct alignas(64) Node {
        float bounds[3][2][4]; // [axis][low, high][child]
        Child child[4];
    };

    std::vector<Node> nodes;                // the search starts at node 0
    std::vector<Packet> packets;            // leaf by leaf
    std::vector<Corners> corners;           // one per packet, or none
    // Triangles with a coordinate beyond the range in which the padding is sound (or not
    // finite), tested by every query in full.
    std::vector<const Triangle*> unbounded;
};
