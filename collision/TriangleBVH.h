#pragma once
// The search structure behind KDTree's ray query: a bounding-volume hierarchy over the
// triangles themselves, so that a hit does not depend on where a triangle's corners lie.
//
// Before the build, a triangle whose box is huge next to the typical one (a ground or a wall
// among small objects) is cut into pieces, each kept with the box of its part, so that it
// sinks to the cells it crosses instead of staying high in the tree where every ray passing
// near it would test it. Pieces are capped at half the triangle count. The triangles and
// pieces are the references the build sorts: top down, with the surface-area heuristic over
// planes between bins of the references' box centres, four children to a node, whose four
// boxes one visit tests at once, and leaves of packets of four triangles, which one ray test
// checks at once.
//
// Boxes are padded (relative to the coordinates involved) so that a hit the ray-triangle test
// accepts a few rounding errors outside a triangle still lies inside every box of it; the
// search visits the boxes nearest first and skips every box the ray cannot enter before the
// best hit so far. So the nearest hit equals the one a test of every triangle with
// Ray::intersects_triangle finds: the same t and point (among triangles hit at exactly the
// same t any one may be returned).
//
// The build is in TriangleBVHBuild.cpp, the search in TriangleBVH.cpp; the layouts they
// share, in TriangleBVHLayout.h, are theirs alone.

#include <cstddef>
#include <vector>

#include "collision/Geometry.h"

class TriangleBVH {
public:
    TriangleBVH();
    ~TriangleBVH();
    TriangleBVH(const TriangleBVH&) = delete;
    TriangleBVH& operator=(const TriangleBVH&) = delete;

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

    // The layouts of the search, defined where it is built and searched.
    struct Child;    // a node's child: an inner node or a leaf's packets
    struct Node;     // four children's boxes, face by face, and where the children are
    struct Packet;   // four triangles that one ray test reads together
    struct Corners;  // a packet's corners lane by lane, as the ray test reads them
    struct RayLanes; // one ray's origin and direction, four lanes of each component

    // Tests the packet's four triangles at once; on a hit nearer than best_t, sets best_t and
    // best to the nearest and returns true.
    bool test_packet(size_t index, const RayLanes& ray, float& best_t, const Triangle*& best) const;

    std::vector<Node> nodes;      // the search starts at node 0
    std::vector<Packet> packets;  // leaf by leaf
    std::vector<Corners> corners; // one per packet, or none
    // Triangles with a coordinate beyond the range in which the padding is sound (or not
    // finite), tested by every query in full.
    std::vector<const Triangle*> unbounded;
};
