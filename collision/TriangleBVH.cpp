#include "collision/TriangleBVH.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Box padding, relative to the magnitudes involved (64 units in the last place). A hit that
// Moller-Trumbore accepts lies on the ray within a few rounding errors of the exact triangle:
// errors relative to the corner coordinates, to the ray origin and to the distance travelled.
// Padding every triangle's boxes by the first and every query's boxes by the other two keeps
// edge and corner hits inside the boxes with a wide margin; it also covers the rounding of
// the points where a cut crosses a triangle's edges.
constexpr float kPadding = 1.0f / 131072.0f;

// Beyond these magnitudes the products inside the ray-triangle test may overflow, and its
// result is no longer bounded by the padding above: such triangles are tested by every query,
// and such rays (or searches that may reach that far) test every triangle.
constexpr float kBoundedCoordinate = 1e10f;
constexpr float kBoundedDirection = 1e6f;
constexpr float kBoundedDistance = 1e20f;

// Surface-area heuristic, in units of one triangle test: a node visit (four box tests at
// once, each visit waiting for the one before) costs about two.
constexpr float kNodeCost = 2.0f;
constexpr int kMaxLeaf = 16; // triangles, four packets
constexpr int kBins = 32;    // planes tried per axis, at most
// Ranges of more references are binned from an even sample of about this many.
constexpr size_t kSample = 256;
// A triangle whose box has more than this many times the surface of the median triangle's is
// cut into pieces before the build (Ernst and Greiner, "Early split clipping for bounding
// volume hierarchies", 2007), the largest first, into at most half the triangle count more.
constexpr float kLargeBox = 16.0f;
constexpr float kSplitBudget = 0.5f;
// Deeper than this (in splits) the builder only halves its lists, so that the search stack
// is bounded: 64 splits, then at most 32 halvings, each node pushing at most three children.
constexpr int kMaxDepth = 64;
constexpr int kStackSize = 3 * (kMaxDepth + 32) + 1;

// Packets up to which their triangles' corners are also kept in copies (see Corners).
constexpr size_t kCopiedPackets = size_t(1) << 19;

// What the lanes of a packet left over point at: no area, so never hit.
const Triangle kNoTriangle(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0));

// Four lanes of single-precision floats: one per child of a node or per triangle of a
// packet, or x, y, z and an unused fourth. Each operation rounds lane by lane exactly as the
// scalar one does (the compilers' vector extensions, SSE on x86-64).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

Float4 splat(float v)
{
    return Float4{v, v, v, v};
}

Float4 lowest(Float4 a, Float4 b)
{
    return a < b ? a : b;
}

Float4 highest(Float4 a, Float4 b)
{
    return a > b ? a : b;
}

// Bit i set where lane i of the comparison holds.
int lanesSet(Int4 condition)
{
#if defined(__SSE__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(condition));
#else
    return (condition[0] & 1) | (condition[1] & 2) | (condition[2] & 4) | (condition[3] & 8);
#endif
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
    return std::max(std::max(std::fabs(v[0]), std::fabs(v[1])), std::fabs(v[2]));
}

// An axis-aligned box in lanes x, y, z (the fourth lane carries nothing).
struct Box {
    Float4 lo = splat(kInfinity);
    Float4 hi = splat(-kInfinity);

    void grow(const Box& b)
    {
        lo = lowest(lo, b.lo);
        hi = highest(hi, b.hi);
    }
    void grow(const Vector& p) { grow(Float4{p[0], p[1], p[2], 0.0f}); }
    void grow(Float4 p)
    {
        lo = lowest(lo, p);
        hi = highest(hi, p);
    }
    void clip(const Box& b)
    {
        lo = highest(lo, b.lo);
        hi = lowest(hi, b.hi);
    }
    void pad(float by)
    {
        const Float4 v{by, by, by, 0.0f};
        lo -= v;
        hi += v;
    }
    bool empty() const { return !(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]); }
    // Half the surface area.
    float area() const
    {
        if (empty())
            return 0.0f;
        const Float4 d = hi - lo;
        return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
    }
    Float4 centre() const { return (lo + hi) * splat(0.5f); }
};

} // namespace

// Top-down construction over references: a triangle, or a piece of one, with the padded box
// of that piece. References are partitioned in place; a node takes the two halves of its best
// split and then splits the largest of its children again until it has four.
class TriangleBVH::Builder {
public:
    struct Ref {
        Box box;
        uint32_t triangle;
    };

    Builder(TriangleBVH& bvh, const std::vector<const Triangle*>& triangles, const std::vector<float>& pads)
        : bvh(bvh), triangles(triangles), pads(pads)
    {
    }

    // Cuts the references whose boxes are large next to a typical triangle's into pieces, the
    // largest first; each cut halves the longest side of the piece's box.
    void presplit(std::vector<Ref>& refs) const
    {
        // The median of an even sample stands for the typical triangle.
        const size_t stride = std::max<size_t>(1, refs.size() / 4096);
        std::vector<float> areas;
        for (size_t i = 0; i < refs.size(); i += stride)
            areas.push_back(refs[i].box.area());
        std::nth_element(areas.begin(), areas.begin() + areas.size() / 2, areas.end());
        const float large = kLargeBox * areas[areas.size() / 2];
        if (!(large > 0.0f))
            return;

        std::vector<std::pair<float, size_t>> heap; // (area, reference), largest on top
        for (size_t i = 0; i < refs.size(); ++i)
            if (refs[i].box.area() > large)
                heap.emplace_back(refs[i].box.area(), i);
        std::make_heap(heap.begin(), heap.end());
        size_t budget = static_cast<size_t>(kSplitBudget * static_cast<float>(refs.size()));
        while (!heap.empty() && budget > 0) {
            std::pop_heap(heap.begin(), heap.end());
            const size_t i = heap.back().second;
            heap.pop_back();
            const Ref piece = refs[i];
            const Float4 size = piece.box.hi - piece.box.lo;
            const int axis = size[0] >= size[1] && size[0] >= size[2] ? 0 : size[1] >= size[2] ? 1 : 2;
            Box below, above;
            cut(piece, axis, piece.box.centre()[axis], below, above);
            // A triangle spans its box, so both parts exist; rounding aside.
            if (below.empty() || above.empty())
                continue;
            refs[i].box = below;
            refs.push_back({above, piece.triangle});
            --budget;
            for (const size_t made : {i, refs.size() - 1})
                if (refs[made].box.area() > large) {
                    heap.emplace_back(refs[made].box.area(), made);
                    std::push_heap(heap.begin(), heap.end());
                }
        }
    }

    // Builds over every reference. The search starts at node 0: the root, or, when all the
    // references make one leaf, a node holding just that leaf. The leaves' packets are made
    // once the tree is, so that they can be allocated at their exact number: a leaf's
    // references stay where the partitioning left them.
    void build(std::vector<Ref>& refs)
    {
        Range all{refs.data(), refs.data() + refs.size(), Box(), Box(), 0};
        for (const Ref& r : refs) {
            all.box.grow(r.box);
            all.centres.grow(r.box.centre());
        }
        const Pending root = prepare(all);
        if (root.leaf) {
            bvh.nodes.emplace_back();
            setSlots(0, &all, 1);
            leaves.push_back({all.begin, all.end, 0, 0});
        } else {
            build(root); // the first node made, so node 0
        }
        makeLeaves();
    }

private:
    // References [begin, end), the box around them and the box around their centres.
    struct Range {
        Ref* begin;
        Ref* end;
        Box box;
        Box centres;
        int depth; // splits above
        size_t size() const { return static_cast<size_t>(end - begin); }
    };

    // A plane between bins of centres on one axis: the left side is bins 0 to `bin`.
    struct Split {
        int axis = -1;
        int bin = 0;
        int bins = kBins;
        float cost = kInfinity; // area times count, summed over both sides
        Float4 low = splat(0.0f); // binning of centres: bin = (centre - low) * scale
        Float4 scale = splat(0.0f);
    };

    struct Pending {
        Range range;
        Split split;
        bool leaf;
    };

    // Left uninitialised on construction: only the bins in use are cleared.
    struct Bin {
        Float4 lo;
        Float4 hi;
        uint32_t count;
        void clear()
        {
            lo = splat(kInfinity);
            hi = splat(-kInfinity);
            count = 0;
        }
        Box box() const { return Box{lo, hi}; }
    };

    static Int4 binsOf(Float4 centre, const Split& split)
    {
        // Centres are never below `low` (it is their minimum), so no bin is negative.
        const Int4 bin = __builtin_convertvector((centre - split.low) * split.scale, Int4);
        const Int4 last = {split.bins - 1, split.bins - 1, split.bins - 1, split.bins - 1};
        return bin < last ? bin : last;
    }

    // Bins the centres on all three axes at once and keeps the cheapest plane. Few
    // references get few bins: setting up and sweeping them costs more than the binning.
    static Split bestSplit(const Range& range)
    {
        Split best;
        Split binning;
        binning.bins = static_cast<int>(std::clamp<size_t>(range.size() / 2, 4, kBins));
        const int used = binning.bins;
        binning.low = range.centres.lo;
        for (int a = 0; a < 3; ++a) {
            const float extent = range.centres.hi[a] - range.centres.lo[a];
            const float scale = static_cast<float>(used) / extent;
            binning.scale[a] = extent > 0.0f && std::isfinite(scale) ? scale : 0.0f;
        }
        binning.low[3] = 0.0f;
        binning.scale[3] = 0.0f;

        // Neighbouring references mostly fall into the same bins, so each update would wait
        // for the one before; two sets of bins, for every other reference, halve that chain.
        Bin bins[3][kBins], odd[3][kBins];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < used; ++b) {
                bins[a][b].clear();
                odd[a][b].clear();
            }
        const auto add = [&binning](Bin (&set)[3][kBins], const Ref& r) {
            const Int4 bin = binsOf(r.box.centre(), binning);
            for (int a = 0; a < 3; ++a) {
                Bin& into = set[a][bin[a]];
                into.lo = lowest(into.lo, r.box.lo);
                into.hi = highest(into.hi, r.box.hi);
                ++into.count;
            }
        };
        // Large ranges are binned from an even sample, which estimates the areas and the
        // (relative) counts well enough to place the plane.
        const size_t stride = std::max<size_t>(1, range.size() / kSample);
        const Ref* r = range.begin;
        for (; range.end - r > static_cast<std::ptrdiff_t>(stride); r += 2 * stride) {
            add(bins, r[0]);
            add(odd, r[stride]);
        }
        if (r < range.end)
            add(bins, *r);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < used; ++b) {
                bins[a][b].lo = lowest(bins[a][b].lo, odd[a][b].lo);
                bins[a][b].hi = highest(bins[a][b].hi, odd[a][b].hi);
                bins[a][b].count += odd[a][b].count;
            }

        for (int a = 0; a < 3; ++a) {
            if (binning.scale[a] == 0.0f)
                continue;
            float right_area[kBins];
            uint32_t right_count[kBins];
            Box right;
            uint32_t count = 0;
            for (int b = used - 1; b > 0; --b) {
                right.grow(bins[a][b].box());
                count += bins[a][b].count;
                right_area[b] = right.area();
                right_count[b] = count;
            }
            Box left;
            count = 0;
            for (int b = 0; b + 1 < used; ++b) {
                left.grow(bins[a][b].box());
                count += bins[a][b].count;
                if (count == 0 || right_count[b + 1] == 0)
                    continue;
                const float cost = left.area() * static_cast<float>(count) + right_area[b + 1] * static_cast<float>(right_count[b + 1]);
                if (cost < best.cost) {
                    best = binning;
                    best.axis = a;
                    best.bin = b;
                    best.cost = cost;
                }
            }
        }
        return best;
    }

    // The range with its best split, and whether it had better be a leaf: a leaf costs a test
    // per triangle, a node its visit and the tests its halves would cost by their areas.
    static Pending prepare(const Range& range)
    {
        Pending p{range, Split(), true};
        const size_t n = range.size();
        if (n == 1)
            return p;
        if (range.depth < kMaxDepth)
            p.split = bestSplit(range);
        const float area = range.box.area();
        const float leaf_cost = static_cast<float>((n + 3) / 4); // packets of four
        p.leaf = n <= kMaxLeaf &&
                 (p.split.axis < 0 || !(area > 0.0f) || leaf_cost <= kNodeCost + 0.25f * p.split.cost / area);
        return p;
    }

    // Partitions the range by its split (or halves it when it has none), with the boxes of
    // both sides.
    static std::pair<Range, Range> divide(const Pending& p)
    {
        const Range& r = p.range;
        Range below{r.begin, r.end, Box(), Box(), r.depth + 1};
        Range above{r.end, r.end, Box(), Box(), r.depth + 1};
        const auto add = [](Range& side, const Ref& ref) {
            side.box.grow(ref.box);
            side.centres.grow(ref.box.centre());
        };
        if (p.split.axis >= 0) {
            const int axis = p.split.axis;
            const auto left = [&](const Ref& ref) { return binsOf(ref.box.centre(), p.split)[axis] <= p.split.bin; };
            Ref* i = r.begin;
            Ref* j = r.end;
            for (;;) {
                while (i < j && left(*i))
                    add(below, *i++);
                while (i < j && !left(*(j - 1)))
                    add(above, *--j);
                if (i >= j)
                    break;
                std::swap(*i, *(j - 1));
            }
            below.end = above.begin = i;
            if (below.size() > 0 && above.size() > 0)
                return {below, above};
        }
        // No split, or (which the binning rules out) one that separates nothing.
        below = Range{r.begin, r.begin + r.size() / 2, Box(), Box(), r.depth + 1};
        above = Range{below.end, r.end, Box(), Box(), r.depth + 1};
        for (Range* side : {&below, &above})
            for (const Ref* ref = side->begin; ref != side->end; ++ref)
                add(*side, *ref);
        return {below, above};
    }

    // An inner node over a range that is not to be a leaf; returns its index.
    uint32_t build(const Pending& p)
    {
        // Two halves, then the largest child that is not to be a leaf split again, up to four.
        Pending children[4];
        int count = 0;
        const auto [below, above] = divide(p);
        children[count++] = prepare(below);
        children[count++] = prepare(above);
        while (count < 4) {
            int largest = -1;
            for (int c = 0; c < count; ++c)
                if (!children[c].leaf && (largest < 0 || children[c].range.box.area() > children[largest].range.box.area()))
                    largest = c;
            if (largest < 0)
                break;
            const auto [low, high] = divide(children[largest]);
            children[largest] = prepare(low);
            children[count++] = prepare(high);
        }

        const uint32_t index = static_cast<uint32_t>(bvh.nodes.size());
        bvh.nodes.emplace_back();
        Range ranges[4];
        for (int c = 0; c < count; ++c)
            ranges[c] = children[c].range;
        setSlots(index, ranges, count);
        for (int c = 0; c < count; ++c) {
            if (children[c].leaf) {
                leaves.push_back({children[c].range.begin, children[c].range.end, index, c});
                continue;
            }
            const uint32_t child = build(children[c]);
            bvh.nodes[index].child[c] = Child{child, 0}; // after the call: it may move the nodes
        }
        return index;
    }

    // Puts the boxes of the given ranges in the node's first slots and empty boxes in the rest.
    void setSlots(uint32_t index, const Range* ranges, int count)
    {
        Node& node = bvh.nodes[index];
        for (int c = 0; c < 4; ++c) {
            const Box box = c < count ? ranges[c].box : Box();
            for (int a = 0; a < 3; ++a) {
                node.bounds[a][0][c] = box.lo[a];
                node.bounds[a][1][c] = box.hi[a];
            }
            node.child[c] = Child{0, 0};
        }
    }

    // Fills the packets of every leaf and enters the leaves in their nodes. Pieces of one
    // triangle that end in the same leaf are kept there once.
    void makeLeaves()
    {
        size_t count = 0;
        for (LeafAt& leaf : leaves) {
            Ref* unique = leaf.begin;
            for (Ref* r = leaf.begin; r != leaf.end; ++r)
                if (std::none_of(leaf.begin, unique, [r](const Ref& kept) { return kept.triangle == r->triangle; }))
                    *unique++ = *r;
            leaf.end = unique;
            count += (leaf.end - leaf.begin + 3) / 4;
        }
        bvh.packets.resize(count);
        Packet* packet = bvh.packets.data();
        for (const LeafAt& leaf : leaves) {
            bvh.nodes[leaf.node].child[leaf.slot] = Child{static_cast<uint32_t>(packet - bvh.packets.data()),
                                                          static_cast<uint32_t>((leaf.end - leaf.begin + 3) / 4)};
            for (const Ref* r = leaf.begin; r < leaf.end; r += 4, ++packet)
                for (int lane = 0; lane < 4; ++lane)
                    packet->triangle[lane] = r + lane < leaf.end ? triangles[r[lane].triangle] : &kNoTriangle;
        }
        if (count > kCopiedPackets)
            return;
        bvh.corners.resize(count);
        for (size_t i = 0; i < count; ++i)
            for (int lane = 0; lane < 4; ++lane) {
                const Triangle& t = *bvh.packets[i].triangle[lane];
                const Vector e1 = t.p2 - t.p1;
                const Vector e2 = t.p3 - t.p1;
                for (int a = 0; a < 3; ++a) {
                    bvh.corners[i].p1[a][lane] = t.p1[a];
                    bvh.corners[i].e1[a][lane] = e1[a];
                    bvh.corners[i].e2[a][lane] = e2[a];
                }
            }
    }

    // Boxes of the parts of a reference's triangle below and above `plane` on `axis`, within
    // the reference's box; either may come out empty.
    void cut(const Ref& r, int axis, float plane, Box& below, Box& above) const
    {
        const Triangle& t = *triangles[r.triangle];
        const Vector* corners[3] = {&t.p1, &t.p2, &t.p3};
        below = Box();
        above = Box();
        for (int i = 0; i < 3; ++i) {
            const Vector& a = *corners[i];
            const Vector& b = *corners[(i + 1) % 3];
            if (a[axis] <= plane)
                below.grow(a);
            if (a[axis] >= plane)
                above.grow(a);
            if ((a[axis] < plane && b[axis] > plane) || (a[axis] > plane && b[axis] < plane)) {
                Vector crossing = a + (b - a) * ((plane - a[axis]) / (b[axis] - a[axis]));
                crossing[axis] = plane;
                below.grow(crossing);
                above.grow(crossing);
            }
        }
        for (Box* part : {&below, &above}) {
            if (part->empty())
                continue;
            part->pad(pads[r.triangle]);
            part->clip(r.box);
        }
    }

    // A leaf's references and the node slot that is to hold it.
    struct LeafAt {
        Ref* begin;
        Ref* end;
        uint32_t node;
        int slot;
    };

    TriangleBVH& bvh;
    const std::vector<const Triangle*>& triangles; // the references' triangles by number
    const std::vector<float>& pads;                // by triangle number
    std::vector<LeafAt> leaves;
};

void TriangleBVH::build(const std::vector<const Triangle*>& list)
{
    nodes.clear();
    packets.clear();
    corners.clear();
    unbounded.clear();

    // Records and padded boxes of the triangles the boxes can hold; those without area are
    // left out, as Ray::intersects_triangle never reports them.
    std::vector<const Triangle*> triangles;
    std::vector<float> pads;
    std::vector<Builder::Ref> refs;
    pads.reserve(list.size());
    refs.reserve(list.size());
    triangles.reserve(list.size());
    for (const Triangle* t : list) {
        if (!bounded(*t)) {
            unbounded.push_back(t);
            continue;
        }
        if (!Ray::has_area(t->p2 - t->p1, t->p3 - t->p1))
            continue;
        const uint32_t index = static_cast<uint32_t>(triangles.size());
        triangles.push_back(t);
        pads.push_back(kPadding * std::max({largestMagnitude(t->p1), largestMagnitude(t->p2), largestMagnitude(t->p3)}));
        Builder::Ref ref{Box(), index};
        for (const Vector* corner : {&t->p1, &t->p2, &t->p3})
            ref.box.grow(*corner);
        ref.box.pad(pads.back());
        refs.push_back(ref);
    }
    if (refs.empty())
        return;

    Builder builder(*this, triangles, pads);
    builder.presplit(refs);
    builder.build(refs);
    nodes.shrink_to_fit();
}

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
    int near_offset[3]; // of the entering face's four values in Node::bounds
    int far_offset[3];
    Float4 near_origin[3];
    Float4 far_origin[3];
    Float4 limit;
};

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

    // Ray::intersects_plane_within lane by lane, the same operations in the same order (the
    // edges too, as Ray::intersects_triangle forms them), then t above EPSILON and below
    // best_t; the nearest such lane (the first of equals) wins.
    const Float4 ox = splat(ray.origin[0]), oy = splat(ray.origin[1]), oz = splat(ray.origin[2]);
    const Float4 dx = splat(ray.direction[0]), dy = splat(ray.direction[1]), dz = splat(ray.direction[2]);
    const Float4 epsilon = splat(Ray::EPSILON);
    const Triangle* best = nullptr;
    const auto test = [&](size_t index) {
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
        const Int4 missed = ((a > -epsilon) & (a < epsilon)) | (u < 0.0f) | (u > 1.0f) | (v < 0.0f) | (u + v > 1.0f);
        int hits = lanesSet(~missed & (t_plane > epsilon) & (t_plane < splat(best_t)));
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
    };

    if (!bounded(ray) || !(best_t <= kBoundedDistance)) {
        // Too large (or not finite) for the padded box test to be sound: test everything.
        for (size_t i = 0; i < packets.size(); ++i)
            test(i);
    } else {
        Search search(ray, best_t);
        struct Pending {
            Child child;
            float entry;
        };
        Pending stack[kStackSize];
        int size = 0;
        Child current = {0, 0}; // the top node
        for (;;) {
            if (current.count != 0) {
                bool improved = false;
                for (uint32_t i = current.index; i < current.index + current.count; ++i)
                    improved |= test(i);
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
