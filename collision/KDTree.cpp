#include "collision/KDTree.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kCellLimit = 1000.0f; // half the side of the root cell drawn by get_lines
constexpr float kFarthestHit = 1000.0f;

// How far, relative to the extent of a subtree's points, a triangle may reach across a split
// into that subtree and still be given to it.
constexpr float kLooseness = 0.25f;

// Box padding, relative to the magnitudes involved (64 units in the last place). A hit that
// Moller-Trumbore accepts lies on the ray within a few rounding errors of the exact triangle:
// errors relative to the corner coordinates, to the ray origin and to the distance travelled.
// Padding every triangle's box by the first and every query's boxes by the other two keeps
// edge and corner hits inside the box with a wide margin.
constexpr float kPadding = 1.0f / 131072.0f;

// Beyond these magnitudes the products inside the ray-triangle test may overflow, and its
// result is no longer bounded by the padding above: such triangles are tested by every query,
// and such rays test every triangle.
constexpr float kBoundedCoordinate = 1e10f;
constexpr float kBoundedDirection = 1e6f;

// Maps floats to integers in the order of PointComparator: numbers ascending (-0 and +0 one
// key, as they compare equal), every NaN one key above +infinity. Equal keys exactly for
// floats that compare equal, so selection over keys sees the same comparisons.
uint32_t orderKey(float value)
{
    if (value != value)
        return 0xffffffffu;
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

float keyValue(uint32_t key)
{
    if (key == 0xffffffffu)
        return std::numeric_limits<float>::quiet_NaN();
    const uint32_t bits = (key & 0x80000000u) ? key & 0x7fffffffu : ~key;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

long long microsecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

bool bounded(const Vector& v, float limit)
{
    // Written so that NaN fails too.
    return std::fabs(v[0]) <= limit && std::fabs(v[1]) <= limit && std::fabs(v[2]) <= limit;
}

bool bounded(const Triangle& t)
{
    return bounded(t.p1, kBoundedCoordinate) && bounded(t.p2, kBoundedCoordinate) && bounded(t.p3, kBoundedCoordinate);
}

bool bounded(const Ray& ray)
{
    return bounded(ray.origin, kBoundedCoordinate) && bounded(ray.direction, kBoundedDirection);
}

float largestMagnitude(const Vector& v)
{
    return std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
}

} // namespace

// Per-query state for the box tests: the reciprocal direction, which face of a box the ray
// meets first on each axis, and the ray origin shifted by the query's padding so that a test
// against a stored box is a test against that box grown by the padding.
struct KDTree::Search {
    Search(const Ray& ray, float best_t) : ray(ray)
    {
        origin_scale = largestMagnitude(ray.origin);
        direction_scale = largestMagnitude(ray.direction);
        for (int a = 0; a < 3; ++a) {
            inverse[a] = 1.0f / ray.direction[a]; // +-infinity on a zero component
            toward_max[a] = !std::signbit(ray.direction[a]);
        }
        set_limit(best_t);
    }

    // The padding depends on how far the ray may still go, so it shrinks with every better hit.
    void set_limit(float best_t)
    {
        limit = best_t;
        const float pad = kPadding * (origin_scale + direction_scale * best_t);
        for (int a = 0; a < 3; ++a) {
            // Entering face: the minimum face (moved down by pad) when the ray runs toward
            // larger values, else the maximum face (moved up); leaving face the other one.
            near_origin[a] = toward_max[a] ? ray.origin[a] + pad : ray.origin[a] - pad;
            far_origin[a] = toward_max[a] ? ray.origin[a] - pad : ray.origin[a] + pad;
        }
    }

    // Slab test of the padded box against the interval [0, limit]; `entry` is where the ray
    // enters it. An empty box (infinite bounds, min above max) is never entered. Comparisons
    // are written so that a NaN slab (0 * infinity, a ray in a face's plane) limits nothing.
    bool enter(const Node* node, float& entry) const
    {
        float t_min = 0.0f;
        float t_max = limit;
        for (int a = 0; a < 3; ++a) {
            const float near_face = toward_max[a] ? node->bounds_min[a] : node->bounds_max[a];
            const float far_face = toward_max[a] ? node->bounds_max[a] : node->bounds_min[a];
            const float t_near = (near_face - near_origin[a]) * inverse[a];
            const float t_far = (far_face - far_origin[a]) * inverse[a];
            t_min = t_near > t_min ? t_near : t_min;
            t_max = t_far < t_max ? t_far : t_max;
        }
        entry = t_min;
        return t_min <= t_max;
    }

    const Ray& ray;
    float origin_scale;
    float direction_scale;
    float inverse[3];
    bool toward_max[3];
    float near_origin[3];
    float far_origin[3];
    float limit;
};

KDTree::KDTree(std::vector<Point*> points) : root(nullptr), max_depth(500)
{
    std::cout << "Building tree with " << points.size() << " points took ";
    const auto start = std::chrono::steady_clock::now();
    root = build(points, 0);
    index_triangles(points);
    std::cout << microsecondsSince(start) << " microseconds\n";
}

Node* KDTree::build(std::vector<Point*> points, int depth)
{
    // Selection over copies of the coordinates makes the same choices as over the points
    // themselves (it sees the same comparisons), without a pointer chase per comparison.
    std::vector<BuildItem> items(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        for (int a = 0; a < 3; ++a)
            items[i].key[a] = orderKey(points[i]->position[a]);
        items[i].index = static_cast<uint32_t>(i);
    }
    // A median split makes at most one node per point, so the block never reallocates and
    // the node pointers stay valid.
    blocks.emplace_back();
    blocks.back().reserve(points.size());
    // Only the first block (the constructor's tree) is prepared for queries.
    std::vector<Span>* spans = blocks.size() == 1 ? &build_spans : nullptr;
    if (spans)
        spans->reserve(points.size());
    return build_range(items.data(), items.data() + items.size(), depth, points, blocks.back(), spans);
}

Node* KDTree::build_range(BuildItem* begin, BuildItem* end, int depth, const std::vector<Point*>& points,
                          std::vector<Node>& nodes, std::vector<Span>* spans)
{
    if (begin == end || depth > max_depth)
        return nullptr;

    // One pass for the extent on all three axes: the lowest value is the smallest number, the
    // highest is NaN as soon as there is one.
    uint32_t lowest[3], highest[3];
    for (int i = 0; i < 3; ++i)
        lowest[i] = highest[i] = begin->key[i];
    for (const BuildItem* item = begin + 1; item != end; ++item)
        for (int i = 0; i < 3; ++i) {
            lowest[i] = std::min(lowest[i], item->key[i]);
            highest[i] = std::max(highest[i], item->key[i]);
        }
    Span span;
    for (int i = 0; i < 3; ++i) {
        span.min[i] = keyValue(lowest[i]);
        span.max[i] = keyValue(highest[i]);
    }

    // Split on the component of largest spread; ties go to the lower component, and a spread
    // that is NaN (a corrupt coordinate) never wins.
    int axis = 0;
    float best_spread = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float spread = span.max[i] - span.min[i];
        if (spread > best_spread) {
            best_spread = spread;
            axis = i;
        }
    }

    // Median by selection: nothing before m is greater, nothing after it is smaller.
    BuildItem* median = begin + (end - begin) / 2;
    std::nth_element(begin, median, end, [axis](const BuildItem& a, const BuildItem& b) { return a.key[axis] < b.key[axis]; });

    Node* left = build_range(begin, median, depth + 1, points, nodes, spans);
    Node* right = build_range(median + 1, end, depth + 1, points, nodes, spans);
    nodes.emplace_back(axis, points[median->index], left, right);
    if (spans)
        spans->push_back(span);
    return &nodes.back();
}

namespace {

// Drops the repeats from a list of triangle pointers and puts the rest in address order, so
// that the passes over the triangles read memory in order. The triangle lists of a large mesh
// hold millions of entries, one per corner; when the triangles sit close together in memory
// (as in a mesh's own storage) a bitmap over their addresses, small enough for the cache, does
// it in two passes. Otherwise sort and compare.
void uniqueByAddress(std::vector<Triangle*>& list)
{
    if (list.empty())
        return;
    const auto [first, last] = std::minmax_element(list.begin(), list.end());
    const uintptr_t base = reinterpret_cast<uintptr_t>(*first);
    const uintptr_t slots = (reinterpret_cast<uintptr_t>(*last) - base) / alignof(Triangle) + 1;
    if (slots / 64 > list.size()) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return;
    }
    std::vector<uint64_t> seen(slots / 64 + 1, 0);
    for (const Triangle* t : list) {
        const uintptr_t slot = (reinterpret_cast<uintptr_t>(t) - base) / alignof(Triangle);
        seen[slot / 64] |= uint64_t(1) << (slot % 64);
    }
    list.clear();
    for (size_t word = 0; word < seen.size(); ++word)
        for (uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
            const uintptr_t slot = word * 64 + static_cast<uintptr_t>(__builtin_ctzll(bits));
            list.push_back(reinterpret_cast<Triangle*>(base + slot * alignof(Triangle)));
        }
}

} // namespace

void KDTree::index_triangles(const std::vector<Point*>& points)
{
    if (!root)
        return;
    std::vector<Node>& nodes = blocks.front();

    // Every triangle once, however many of the points list it.
    std::vector<Triangle*> all;
    {
        size_t corners = 0;
        for (const Point* point : points)
            corners += point->triangles.size();
        all.reserve(corners);
    }
    for (const Point* point : points)
        all.insert(all.end(), point->triangles.begin(), point->triangles.end());
    uniqueByAddress(all);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [this](Triangle* t) {
                                 if (bounded(*t))
                                     return false;
                                 unbounded.push_back(t);
                                 return true;
                             }),
              all.end());

    // The owner. A triangle on one side of a split (touching it counts, so the triangles along
    // a grid line still go down) follows that side. A triangle across it follows the side of
    // its centre while the part on the other side is small next to the extent of the points
    // there, since it widens that subtree's box by that part: small triangles sink to cells of
    // their own size and large ones stay where they are tested once for the whole cell.
    const Node* base = nodes.data();
    std::vector<float> split(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n)
        split[n] = nodes[n].point->position[nodes[n].axis];
    std::vector<uint32_t> owner(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const Triangle& t = *all[i];
        const Node* node = root;
        for (;;) {
            const int a = node->axis;
            const float s = split[node - base];
            const float lo = std::min({t.p1[a], t.p2[a], t.p3[a]});
            const float hi = std::max({t.p1[a], t.p2[a], t.p3[a]});
            const Node* next = nullptr;
            if (hi <= s) {
                next = node->left;
            } else if (lo >= s) {
                next = node->right;
            } else {
                const bool left_side = (t.p1[a] + t.p2[a] + t.p3[a]) / 3.0f <= s;
                const Node* child = left_side ? node->left : node->right;
                if (child) {
                    const Span& points_there = build_spans[child - base];
                    const float reach = left_side ? hi - s : s - lo;
                    if (reach <= kLooseness * (points_there.max[a] - points_there.min[a]))
                        next = child;
                }
            }
            if (!next)
                break;
            node = next;
        }
        owner[i] = static_cast<uint32_t>(node - base);
    }
    build_spans.clear();
    build_spans.shrink_to_fit();

    // Each node's triangles contiguous, in node order (counting sort by owner).
    std::vector<uint32_t> next(nodes.size() + 1, 0);
    for (uint32_t o : owner)
        ++next[o + 1];
    for (size_t n = 0; n < nodes.size(); ++n) {
        next[n + 1] += next[n];
        nodes[n].first_triangle = next[n];
        nodes[n].triangle_count = next[n + 1] - next[n];
    }
    originals.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        originals[next[owner[i]]++] = all[i];
    triangles.reserve(all.size());
    for (const Triangle* t : originals)
        triangles.push_back(*t);

    // Subtree boxes, children first: the block holds every node after its children.
    for (Node& node : nodes) {
        float lo[3] = {kInfinity, kInfinity, kInfinity};
        float hi[3] = {-kInfinity, -kInfinity, -kInfinity};
        for (uint32_t i = node.first_triangle; i < node.first_triangle + node.triangle_count; ++i) {
            const Triangle& t = triangles[i];
            const float pad = kPadding * std::max({largestMagnitude(t.p1), largestMagnitude(t.p2), largestMagnitude(t.p3)});
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], std::min({t.p1[a], t.p2[a], t.p3[a]}) - pad);
                hi[a] = std::max(hi[a], std::max({t.p1[a], t.p2[a], t.p3[a]}) + pad);
            }
        }
        for (const Node* child : {node.left, node.right}) {
            if (!child)
                continue;
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], child->bounds_min[a]);
                hi[a] = std::max(hi[a], child->bounds_max[a]);
            }
        }
        std::copy(lo, lo + 3, node.bounds_min);
        std::copy(hi, hi + 3, node.bounds_max);
    }
}

bool KDTree::test_triangle(const Ray& ray, uint32_t index, const Triangle*& result, Vector& hit, float& best_t) const
{
    Vector candidate;
    float t = 0.0f;
    if (ray.intersects_triangle(&triangles[index], candidate, t) && t < best_t) {
        best_t = t;
        result = originals[index];
        hit = candidate;
        return true;
    }
    return false;
}

const Triangle* KDTree::intersect_ray(Ray ray, Vector& hit) const
{
    const auto start = std::chrono::steady_clock::now();
    float best_t = kFarthestHit;
    const Triangle* result = nullptr;

    for (const Triangle* triangle : unbounded) {
        Vector candidate;
        float t = 0.0f;
        if (ray.intersects_triangle(triangle, candidate, t) && t < best_t) {
            best_t = t;
            result = triangle;
            hit = candidate;
        }
    }
    intersect_ray_recurse(result, hit, ray, root, best_t);

    // Once per frame and per ray: one formatted write rather than three stream insertions.
    char line[64] = "Intersection took ";
    constexpr size_t prefix = sizeof("Intersection took ") - 1;
    char* end = std::to_chars(line + prefix, line + sizeof line, microsecondsSince(start)).ptr;
    constexpr char suffix[] = " microseconds\n";
    std::memcpy(end, suffix, sizeof suffix - 1);
    std::cout.write(line, end + sizeof suffix - 1 - line);
    return result;
}

void KDTree::intersect_ray_recurse(const Triangle*& result, Vector& hit, Ray ray, Node* node, float& best_t) const
{
    if (!node)
        return;

    // A median split halves the points at every level, so no tree is deeper than 64 levels,
    // and a depth-first walk keeps at most one pending sibling per level.
    struct Pending {
        const Node* node;
        float entry;
    };
    Pending stack[128];
    int size = 0;

    if (!bounded(ray)) {
        // Too large (or non-finite) for the padded box test to be sound: test everything.
        stack[size++] = {node, 0.0f};
        while (size > 0) {
            const Node* n = stack[--size].node;
            for (uint32_t i = n->first_triangle; i < n->first_triangle + n->triangle_count; ++i)
                test_triangle(ray, i, result, hit, best_t);
            for (const Node* child : {n->left, n->right})
                if (child)
                    stack[size++] = {child, 0.0f};
        }
        return;
    }

    Search search(ray, best_t);
    float entry = 0.0f;
    if (search.enter(node, entry))
        stack[size++] = {node, entry};

    while (size > 0) {
        const Pending current = stack[--size];
        // The box may have been entered before a nearer hit was found.
        if (current.entry > best_t)
            continue;
        const Node* n = current.node;
        bool improved = false;
        for (uint32_t i = n->first_triangle; i < n->first_triangle + n->triangle_count; ++i)
            improved |= test_triangle(ray, i, result, hit, best_t);
        if (improved)
            search.set_limit(best_t);

        // Nearer child on top of the stack so that it is searched first.
        float left_entry = 0.0f;
        float right_entry = 0.0f;
        const bool left = n->left && search.enter(n->left, left_entry);
        const bool right = n->right && search.enter(n->right, right_entry);
        if (left && right) {
            if (left_entry <= right_entry) {
                stack[size++] = {n->right, right_entry};
                stack[size++] = {n->left, left_entry};
            } else {
                stack[size++] = {n->left, left_entry};
                stack[size++] = {n->right, right_entry};
            }
        } else if (left) {
            stack[size++] = {n->left, left_entry};
        } else if (right) {
            stack[size++] = {n->right, right_entry};
        }
    }
}

std::vector<Vector> KDTree::get_lines() const
{
    std::vector<Vector> lines;
    get_lines_recursive(lines, root, -kCellLimit, -kCellLimit, -kCellLimit, kCellLimit, kCellLimit, kCellLimit);
    return lines;
}

void KDTree::get_lines_recursive(std::vector<Vector>& lines, Node* node, float min_x, float min_y, float min_z,
                                 float max_x, float max_y, float max_z) const
{
    if (!node)
        return;

    // The twelve edges: the four of the minimum-z face, the four of the maximum-z face, then
    // the four joining them.
    const Vector corners[8] = {
        {min_x, min_y, min_z}, {max_x, min_y, min_z}, {max_x, max_y, min_z}, {min_x, max_y, min_z},
        {min_x, min_y, max_z}, {max_x, min_y, max_z}, {max_x, max_y, max_z}, {min_x, max_y, max_z},
    };
    static constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    for (const auto& edge : edges) {
        lines.push_back(corners[edge[0]]);
        lines.push_back(corners[edge[1]]);
    }

    // The split value becomes the far face of the left cell and the near face of the right.
    const float split = node->point->position[node->axis];
    float left_max[3] = {max_x, max_y, max_z};
    left_max[node->axis] = split;
    get_lines_recursive(lines, node->left, min_x, min_y, min_z, left_max[0], left_max[1], left_max[2]);
    float right_min[3] = {min_x, min_y, min_z};
    right_min[node->axis] = split;
    get_lines_recursive(lines, node->right, right_min[0], right_min[1], right_min[2], max_x, max_y, max_z);
}
