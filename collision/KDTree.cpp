#include "collision/KDTree.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <new>

namespace {

constexpr float kCellLimit = 1000.0f; // half the side of the root cell drawn by get_lines
constexpr float kFarthestHit = 1000.0f;

// The float whose PointComparator::key this is (NaN for the NaN key).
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

// Every triangle the points carry, once.
std::vector<const Triangle*> trianglesOf(const std::vector<Point*>& points)
{
    std::vector<Triangle*> all;
    size_t corners = 0;
    for (const Point* point : points)
        corners += point->triangles.size();
    all.reserve(corners);
    for (const Point* point : points)
        all.insert(all.end(), point->triangles.begin(), point->triangles.end());
    uniqueByAddress(all);
    return std::vector<const Triangle*>(all.begin(), all.end());
}

// Every triangle of the arrays in address order, the order of trianglesOf(points): sorting
// the arrays by where they start sorts them all, without a pass over three pointers a
// triangle and the dropping of repeats.
std::vector<const Triangle*> trianglesOf(std::vector<KDTree::TriangleArray>& arrays)
{
    std::sort(arrays.begin(), arrays.end(), [](const KDTree::TriangleArray& a, const KDTree::TriangleArray& b) {
        return std::less<>()(a.first, b.first);
    });
    size_t count = 0;
    for (const KDTree::TriangleArray& array : arrays)
        count += array.count;
    std::vector<const Triangle*> all;
    all.reserve(count);
    for (const KDTree::TriangleArray& array : arrays)
        for (size_t i = 0; i < array.count; ++i)
            all.push_back(array.first + i);
    return all;
}

} // namespace

uint32_t KDTree::PointComparator::key(float value)
{
    if (value != value)
        return 0xffffffffu;
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

KDTree::KDTree(std::vector<Point*> points) : root(nullptr), max_depth(500)
{
    build_all(points, nullptr);
}

KDTree::KDTree(std::vector<Point*> points, std::vector<TriangleArray> arrays) : root(nullptr), max_depth(500)
{
    build_all(points, &arrays);
}

void KDTree::build_all(const std::vector<Point*>& points, std::vector<TriangleArray>* arrays)
{
    std::cout << "Building tree with " << points.size() << " points took ";
    const auto start = std::chrono::steady_clock::now();
    try {
        root = build(points, 0);
        if (arrays)
            search.build(trianglesOf(*arrays));
        else
            search.build(trianglesOf(points));
    } catch (const std::bad_alloc&) {
        std::cout << '\n'; // the line has no time to end with; whoever catches this says why
        throw;
    }
    std::cout << microsecondsSince(start) << " microseconds\n";
}

Node* KDTree::build(std::vector<Point*> points, int depth)
{
    // Selection over copies of the coordinates makes the same choices as over the points
    // themselves (it sees the same comparisons), without a pointer chase per comparison.
    std::vector<BuildItem> items(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        for (int a = 0; a < 3; ++a)
            items[i].key[a] = PointComparator::key(points[i]->position[a]);
        items[i].index = static_cast<uint32_t>(i);
    }
    // A median split makes at most one node per point, so the block never reallocates and
    // the node pointers stay valid.
    blocks.emplace_back();
    blocks.back().reserve(points.size());
    return build_range(items.data(), items.data() + items.size(), depth, points, blocks.back());
}

Node* KDTree::build_range(BuildItem* begin, BuildItem* end, int depth, const std::vector<Point*>& points,
                          std::vector<Node>& nodes)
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

    // Split on the component of largest spread; ties go to the lower component, and a spread
    // that is NaN (a corrupt coordinate) never wins.
    int axis = 0;
    float best_spread = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float spread = keyValue(highest[i]) - keyValue(lowest[i]);
        if (spread > best_spread) {
            best_spread = spread;
            axis = i;
        }
    }

    // Median by selection: nothing before m is greater, nothing after it is smaller.
    BuildItem* median = begin + (end - begin) / 2;
    std::nth_element(begin, median, end, [axis](const BuildItem& a, const BuildItem& b) { return a.key[axis] < b.key[axis]; });

    Node* left = build_range(begin, median, depth + 1, points, nodes);
    Node* right = build_range(median + 1, end, depth + 1, points, nodes);
    nodes.emplace_back(axis, points[median->index], left, right);
    return &nodes.back();
}

const Triangle* KDTree::intersect_ray(Ray ray, Vector& hit) const
{
    const auto start = std::chrono::steady_clock::now();
    float best_t = kFarthestHit;
    const Triangle* result = nullptr;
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
    // The hit point as Ray::intersects_triangle computes it, from the nearest t.
    if (search.intersect(ray, result, best_t))
        hit = ray.origin + ray.direction * best_t;
}

template <typename Visit>
void KDTree::visit_cells(const Node* node, const Cell& cell, Visit& visit)
{
    if (!node)
        return;
    visit(cell);
    // The split value becomes the far face of the left cell and the near face of the right.
    const float split = node->point->position[node->axis];
    Cell left = cell;
    left.max[node->axis] = split;
    visit_cells(node->left, left, visit);
    Cell right = cell;
    right.min[node->axis] = split;
    visit_cells(node->right, right, visit);
}

std::vector<Vector> KDTree::get_lines() const
{
    size_t cells = 0;
    auto count = [&cells](const Cell&) { ++cells; };
    visit_cells(root, Cell{{-kCellLimit, -kCellLimit, -kCellLimit}, {kCellLimit, kCellLimit, kCellLimit}}, count);
    std::vector<Vector> lines;
    lines.reserve(24 * cells);
    get_lines_recursive(lines, root, -kCellLimit, -kCellLimit, -kCellLimit, kCellLimit, kCellLimit, kCellLimit);
    return lines;
}

void KDTree::get_lines_recursive(std::vector<Vector>& lines, Node* node, float min_x, float min_y, float min_z,
                                 float max_x, float max_y, float max_z) const
{
    auto outline = [&lines](const Cell& cell) {
        for (int i = 0; i < 24; ++i)
            lines.push_back(cell_point(cell, i));
    };
    visit_cells(node, Cell{{min_x, min_y, min_z}, {max_x, max_y, max_z}}, outline);
}

std::vector<KDTree::Cell> KDTree::get_cells() const
{
    std::vector<Cell> cells;
    auto add = [&cells](const Cell& cell) { cells.push_back(cell); };
    visit_cells(root, Cell{{-kCellLimit, -kCellLimit, -kCellLimit}, {kCellLimit, kCellLimit, kCellLimit}}, add);
    return cells;
}

Vector KDTree::cell_point(const Cell& cell, int index)
{
    // The twelve edges as pairs of box corners: the four edges of the minimum-z face, the four
    // of the maximum-z face, then the four joining them; each point as the corner's choice of
    // max over min, bit 0 for x, bit 1 for y, bit 2 for z.
    static constexpr unsigned char kCorners[24] = {0b000, 0b001, 0b001, 0b011, 0b011, 0b010, 0b010, 0b000,
                                                   0b100, 0b101, 0b101, 0b111, 0b111, 0b110, 0b110, 0b100,
                                                   0b000, 0b100, 0b001, 0b101, 0b010, 0b110, 0b011, 0b111};
    const unsigned corner = kCorners[index];
    return {(corner & 1) ? cell.max[0] : cell.min[0], (corner & 2) ? cell.max[1] : cell.min[1],
            (corner & 4) ? cell.max[2] : cell.min[2]};
}
