#pragma once
// A kd-tree over triangle corners that finds the nearest triangle a ray hits.
//
// Each node holds one corner point and splits space at that point's coordinate along one axis
// (median split on the axis of largest spread). A triangle may reach into cells where none of
// its corners lies, so the query does not look for triangles through their corners: the
// constructor also builds a search structure over the triangles the points carry (see
// TriangleBVH), and the query asks that. The result is the one a test of every triangle with
// Ray::intersects_triangle would give.
//
// Building and every query write their duration to standard output.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "collision/Geometry.h"
#include "collision/TriangleBVH.h"

class KDTree {
public:
    // Orders points by one component; NaN sorts after every number, so a corrupt coordinate
    // still gives the strict weak order that selection relies on.
    struct PointComparator {
        int axis;
        bool operator()(const Point* a, const Point* b) const { return less(a->position[axis], b->position[axis]); }
        static bool less(float a, float b) { return a < b || (b != b && a == a); }
        // The same order as integers: numbers ascending (-0 and +0 one key, as they compare
        // equal), every NaN one key above +infinity. Equal keys exactly for floats that
        // compare equal, so sorting or selecting by keys makes the same choices.
        static uint32_t key(float value);
    };

    // Builds at once and writes "Building tree with N points took M microseconds".
    explicit KDTree(std::vector<Point*> points);
    // Triangles side by side in memory, such as one mesh's.
    struct TriangleArray {
        const Triangle* first;
        size_t count;
    };
    // The same, with the search built over the triangles of `arrays` instead of those
    // gathered back out of the points, for a caller that keeps its triangles in arrays. Given
    // every triangle the points carry, each in one array once, it makes the same search.
    KDTree(std::vector<Point*> points, std::vector<TriangleArray> arrays);
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;

    // The subtree over `points` (null if there are none or depth is beyond max_depth). The
    // query searches the triangles of the constructor's points, whatever is built later.
    Node* build(std::vector<Point*> points, int depth);
    // Kept for the interface: the build selects by PointComparator::key, which orders alike.
    PointComparator get_point_comparator(int axis) const { return PointComparator{axis}; }

    // The nearest triangle hit with t below 1000, or null; `hit` receives the hit point and is
    // left alone on a miss. Writes "Intersection took M microseconds" every time.
    const Triangle* intersect_ray(Ray ray, Vector& hit) const;
    // Looks for a hit nearer than best_t among the triangles of the constructor's points;
    // updates result, hit and best_t when it finds one.
    // `node` is kept for the interface: the search covers every triangle, so only null matters.
    void intersect_ray_recurse(const Triangle*& result, Vector& hit, Ray ray, Node* node, float& best_t) const;

    // The outline of every node's cell, 24 points (12 segments) per node, parent before
    // children, left before right, starting from the cube of +-1000.
    std::vector<Vector> get_lines() const;
    void get_lines_recursive(std::vector<Vector>& lines, Node* node, float min_x, float min_y, float min_z,
                             float max_x, float max_y, float max_z) const;

    // The same outlines without their points: every node's cell in the order of get_lines, and
    // point `index` (0 to 23) of a cell's outline. A cell takes 24 bytes where its outline
    // takes 288, which is what the line set of a large tree is built from.
    struct Cell {
        Vector min;
        Vector max;
    };
    std::vector<Cell> get_cells() const;
    static Vector cell_point(const Cell& cell, int index);

    // The structure the query searches, built over the constructor's points' triangles.
    const TriangleBVH& triangle_search() const { return search; }

    Node* root;
    int32_t max_depth;

private:
    // A point's coordinates as integers in the comparator's order, beside its
    // index, so that selection runs over a compact array with plain integer comparisons.
    struct BuildItem {
        uint32_t key[3];
        uint32_t index;
    };

    // Builds the tree over `points` and the search over the triangles of `arrays`, or over
    // the points' triangles if that is null, and writes the line.
    void build_all(const std::vector<Point*>& points, std::vector<TriangleArray>* arrays);
    Node* build_range(BuildItem* begin, BuildItem* end, int depth, const std::vector<Point*>& points, std::vector<Node>& nodes);
    // Calls visit(cell) for the node's cell, then for the cells below it, left before right.
    template <typename Visit>
    static void visit_cells(const Node* node, const Cell& cell, Visit& visit);

    // Nodes live in blocks, one per build() call, reserved to the point count so that they
    // never move.
    std::vector<std::vector<Node>> blocks;
    TriangleBVH search;
};
