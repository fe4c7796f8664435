// The build of TriangleBVH: references (triangles, or pieces of large ones) sorted top down
// into nodes of four children by the surface-area heuristic, then packed into leaves.
//
// Sections: limits of the build; boxes; the builder (presplit, binning, partitioning, nodes,
// leaves); TriangleBVH::build.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "collision/TriangleBVHLayout.h"

using namespace bvh;

namespace {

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

// Packets up to which their triangles' corners are also kept in copies (see Corners).
constexpr size_t kCopiedPackets = size_t(1) << 19;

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

    // A plane between bins of box centres on one axis: the left side is bins 0 to `bin`.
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

    // Bins the references by their boxes' centres on all three axes at once and keeps the
    // cheapest plane. Few references get few bins: setting up and sweeping them costs more
    // than the binning.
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
    // per triangle, a node its visit and the tests its halves would cost by their areas. At
    // kMaxTreeDepth a range is a leaf in any case, which keeps the search's stack bounded.
    static Pending prepare(const Range& range)
    {
        Pending p{range, Split(), true};
        const size_t n = range.size();
        if (n == 1 || range.depth >= kMaxTreeDepth)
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

