#pragma once
// A kd-tree over triangle corners that finds the nearest triangle a ray hits.
//
// Each node holds one corner point and splits space at that point's coordinate along one axis
// (median split on the axis of largest spread). A triangle may reach into cells where none of
// its corners lies, so the query does not look for triangles through their corners. Instead,
// after the build every triangle is given to one node: walking down from the root, it follows
// the side of each split it lies on, and crosses a split only while it reaches no more than a
// quarter of the way into the points on the other side, so large triangles stay high and small
// ones go deep. Every node records a padded box around all triangles of its subtree. The query
// walks the boxes nearest first and skips every subtree whose box the ray cannot enter before
// the best hit so far; each triangle is tested at most once. The result is the one a test of
// every triangle with Ray::intersects_triangle would give.
//
// Building and every query write their duration to standard output.

#include <cstdint>
#include <utility>
#include <vector>

#include "collision/Geometry.h"

class KDTree {
public:
    // Orders points by one component; NaN sorts after every number, so a corrupt coordinate
    // still gives the strict weak order that selection relies on.
    struct PointComparator {
        int axis;
        bool operator()(const Point* a, const Point* b) const { return less(a->position[axis], b->position[axis]); }
        static bool less(float a, float b) { return a < b || (b != b && a == a); }
    };

    // Builds at once and writes "Building tree with N points took M microseconds".
    explicit KDTree(std::vector<Point*> points);
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;

    // The subtree over `points` (null if there are none or depth is beyond max_depth). Only the
    // constructor's tree is prepared for queries; a subtree built by hand has no search data.
    Node* build(std::vector<Point*> points, int depth);
    PointComparator get_point_comparator(int axis) const { return PointComparator{axis}; }

    // The nearest triangle hit with t below 1000, or null; `hit` receives the hit point and is
    // left alone on a miss. Writes "Intersection took M microseconds" every time.
    const Triangle* intersect_ray(Ray ray, Vector& hit) const;
    // Looks for a hit nearer than best_t among the triangles tested in the subtree at `node`;
    // updates result, hit and best_t when it finds one.
    void intersect_ray_recurse(const Triangle*& result, Vector& hit, Ray ray, Node* node, float& best_t) const;

    // The outline of every node's cell, 24 points (12 segments) per node, parent before
    // children, left before right, starting from the cube of +-1000.
    std::vector<Vector> get_lines() const;
    void get_lines_recursive(std::vector<Vector>& lines, Node* node, float min_x, float min_y, float min_z,
                             float max_x, float max_y, float max_z) const;

    Node* root;
    int32_t max_depth;

private:
    struct Search;
    // A point's coordinates as integers in the comparator's order, beside its
    // index, so that selection runs over a compact array with plain integer comparisons.
    struct BuildItem {
        uint32_t key[3];
        uint32_t index;
    };

    // Extent of the points of one subtree, kept for the ownership pass.
    struct Span {
        float min[3];
        float max[3];
    };

    Node* build_range(BuildItem* begin, BuildItem* end, int depth, const std::vector<Point*>& points, std::vector<Node>& nodes,
                      std::vector<Span>* spans);
    void index_triangles(const std::vector<Point*>& points);
    bool test_triangle(const Ray& ray, uint32_t index, const Triangle*& result, Vector& hit, float& best_t) const;

    // Nodes live in blocks, one per build() call, reserved to the point count so that they
    // never move; the constructor's nodes are in blocks.front().
    std::vector<std::vector<Node>> blocks;
    // Every triangle owned by a node, copied in node order so a node's own triangles are
    // contiguous, with the original each copy stands for (the query returns originals).
    std::vector<Triangle> triangles;
    std::vector<const Triangle*> originals;
    // Triangles with a coordinate beyond the range in which the box padding is sound (or
    // non-finite): tested by every query.
    std::vector<const Triangle*> unbounded;
    // Per node of the first block, during construction only.
    std::vector<Span> build_spans;
};
