#include "model/MonotoneSweep.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace objl {
namespace planar {
namespace {

// Corners are numbered 0 to k - 1 around the polygon; edge i runs from corner i to corner i + 1.
class Sweep {
public:
    Sweep(const std::vector<Point2>& points) : p(points), k(points.size()) {}

    // Whether corner a comes before corner b from top to bottom: higher, or as high and further
    // left (as if the plane were turned a hair, so that no two corners are level).
    bool before(uint32_t a, uint32_t b) const { return p[a].v > p[b].v || (p[a].v == p[b].v && p[a].u < p[b].u); }

    uint32_t next(uint32_t i) const { return i + 1 == k ? 0 : i + 1; }
    uint32_t prev(uint32_t i) const { return i == 0 ? uint32_t(k - 1) : i - 1; }

    bool findDiagonals(std::vector<std::pair<uint32_t, uint32_t>>& diagonals);

private:
    enum Kind : uint8_t { Start, Split, End, Merge, Regular };

    uint32_t upper(uint32_t edge) const { return before(edge, next(edge)) ? edge : next(edge); }
    uint32_t lower(uint32_t edge) const { return before(edge, next(edge)) ? next(edge) : edge; }

    // Negative where q lies left (west) of the edge, which runs downwards from its upper end.
    int side(uint32_t edge, Point2 q) const { return orientation(p[upper(edge)], p[lower(edge)], q); }

    struct Order {
        const Sweep* sweep;
        // Edges in the status never cross, so their order left to right along the sweep line is
        // the side on which the later edge's upper end lies of the earlier edge. The probe
        // (number k) stands for a point: it comes before the edges it lies left of.
        bool operator()(uint32_t a, uint32_t b) const
        {
            const Sweep& s = *sweep;
            if (a == b)
                return false;
            if (a == s.k)
                return s.side(b, s.probe) < 0;
            if (b == s.k)
                return s.side(a, s.probe) >= 0;
            const bool aLater = !s.before(s.upper(a), s.upper(b));
            const uint32_t later = aLater ? a : b, earlier = aLater ? b : a;
            int o = s.side(earlier, s.p[s.upper(later)]);
            if (o == 0)
                o = s.side(earlier, s.p[s.lower(later)]);
            if (o == 0)
                return a < b;
            return aLater ? o < 0 : o > 0;
        }
    };

    const std::vector<Point2>& p;
    size_t k;
    Point2 probe{0, 0};
};

bool Sweep::findDiagonals(std::vector<std::pair<uint32_t, uint32_t>>& diagonals)
{
    std::vector<uint32_t> order(k);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return before(a, b); });
    std::vector<Kind> kind(k);
    for (uint32_t i = 0; i < k; ++i) {
        const bool prevBelow = before(i, prev(i)), nextBelow = before(i, next(i));
        const int turn = orientation(p[prev(i)], p[i], p[next(i)]);
        if (prevBelow == nextBelow) {
            if (turn == 0)
                return false;  // a spike: two edges along one line
            kind[i] = prevBelow ? (turn > 0 ? Start : Split) : (turn > 0 ? End : Merge);
        } else {
            kind[i] = Regular;
        }
    }

    using Status = std::set<uint32_t, Order>;
    Status status(Order{this});
    std::vector<Status::iterator> where(k, status.end());
    std::vector<uint32_t> helper(k, 0);
    const auto insert = [&](uint32_t edge, uint32_t corner) {
        const auto placed = status.insert(edge);
        if (!placed.second)
            return false;
        where[edge] = placed.first;
        helper[edge] = corner;
        return true;
    };
    const auto erase = [&](uint32_t edge) {
        if (where[edge] == status.end())
            return false;
        status.erase(where[edge]);
        where[edge] = status.end();
        return true;
    };
    const auto leftOf = [&](uint32_t corner, uint32_t& edge) {
        probe = p[corner];
        auto found = status.lower_bound(uint32_t(k));
        if (found == status.begin())
            return false;
        edge = *--found;
        return true;
    };
    const auto joinMergeHelper = [&](uint32_t edge, uint32_t corner) {
        if (kind[helper[edge]] == Merge)
            diagonals.push_back({corner, helper[edge]});
    };

    for (const uint32_t i : order) {
        const uint32_t incoming = prev(i);  // the edge that ends at i
        uint32_t left = 0;
        switch (kind[i]) {
        case Start:
            if (!insert(i, i))
                return false;
            break;
        case End:
            if (where[incoming] == status.end())
                return false;
            joinMergeHelper(incoming, i);
            erase(incoming);
            break;
        case Split:
            if (!leftOf(i, left))
                return false;
            diagonals.push_back({i, helper[left]});
            helper[left] = i;
            if (!insert(i, i))
                return false;
            break;
        case Merge:
            if (where[incoming] == status.end())
                return false;
            joinMergeHelper(incoming, i);
            erase(incoming);
            if (!leftOf(i, left))
                return false;
            joinMergeHelper(left, i);
            helper[left] = i;
            break;
        case Regular:
            if (before(prev(i), i)) {
                // The polygon runs down through i with its inside to the right.
                if (where[incoming] == status.end())
                    return false;
                joinMergeHelper(incoming, i);
                erase(incoming);
                if (!insert(i, i))
                    return false;
            } else {
                if (!leftOf(i, left))
                    return false;
                joinMergeHelper(left, i);
                helper[left] = i;
            }
            break;
        }
    }
    return status.empty();
}

// The pieces the diagonals cut the polygon into, each as its corners counter-clockwise.
bool tracePieces(const std::vector<Point2>& p, const std::vector<std::pair<uint32_t, uint32_t>>& diagonals,
                 std::vector<uint32_t>& pieceCorners, std::vector<size_t>& pieceStarts)
{
    const size_t k = p.size();
    // Half-edges: 0 .. k-1 the polygon's edges, k .. 2k-1 their twins outside, then both ways
    // along each diagonal.
    const size_t count = 2 * k + 2 * diagonals.size();
    std::vector<uint32_t> from(count), to(count);
    for (uint32_t i = 0; i < k; ++i) {
        from[i] = i;
        to[i] = i + 1 == k ? 0 : i + 1;
        from[k + i] = to[i];
        to[k + i] = i;
    }
    for (size_t d = 0; d < diagonals.size(); ++d) {
        from[2 * k + 2 * d] = diagonals[d].first;
        to[2 * k + 2 * d] = diagonals[d].second;
        from[2 * k + 2 * d + 1] = diagonals[d].second;
        to[2 * k + 2 * d + 1] = diagonals[d].first;
    }
    const auto twin = [k](size_t h) -> size_t { return h < k ? h + k : h < 2 * k ? h - k : (h % 2 == 0 ? h + 1 : h - 1); };

    // Around each corner, its outgoing half-edges counter-clockwise from the direction east.
    std::vector<size_t> offset(k + 1, 0);
    for (size_t h = 0; h < count; ++h)
        ++offset[from[h] + 1];
    for (size_t i = 0; i < k; ++i)
        offset[i + 1] += offset[i];
    std::vector<uint32_t> around(count);
    std::vector<size_t> fill(offset.begin(), offset.end() - 1);
    for (size_t h = 0; h < count; ++h)
        around[fill[from[h]]++] = static_cast<uint32_t>(h);
    std::vector<size_t> position(count);
    for (uint32_t c = 0; c < k; ++c) {
        const Point2 o = p[c];
        const auto half = [&](uint32_t h) {
            const Point2 t = p[to[h]];
            return t.v > o.v || (t.v == o.v && t.u > o.u) ? 0 : 1;
        };
        std::sort(around.begin() + long(offset[c]), around.begin() + long(offset[c + 1]), [&](uint32_t a, uint32_t b) {
            const int ha = half(a), hb = half(b);
            if (ha != hb)
                return ha < hb;
            return orientation(o, p[to[a]], p[to[b]]) > 0;
        });
        for (size_t j = offset[c]; j < offset[c + 1]; ++j)
            position[around[j]] = j;
    }

    std::vector<uint8_t> seen(count, 0);
    for (size_t start = 0; start < count; ++start) {
        if (seen[start] || (start >= k && start < 2 * k))
            continue;
        pieceStarts.push_back(pieceCorners.size());
        size_t h = start;
        for (size_t steps = 0;; ++steps) {
            if (steps > count || seen[h] || (h >= k && h < 2 * k))
                return false;
            seen[h] = 1;
            pieceCorners.push_back(from[h]);
            // The next edge of the piece leaves h's end just clockwise of the way back along h.
            const uint32_t c = to[h];
            const size_t back = position[twin(h)], first = offset[c], degree = offset[c + 1] - first;
            h = around[first + (back - first + degree - 1) % degree];
            if (h == start)
                break;
        }
    }
    pieceStarts.push_back(pieceCorners.size());
    return true;
}

} // namespace

bool sweepTriangulate(const uint32_t* ring, size_t k, const Point2* place, const uint32_t* faceIndex,
                      std::vector<unsigned int>& out)
{
    if (k < 3)
        return false;
    std::vector<Point2> p(k);
    for (size_t i = 0; i < k; ++i)
        p[i] = place[ring[i]];
    Sweep sweep(p);
    std::vector<std::pair<uint32_t, uint32_t>> diagonals;
    std::vector<uint32_t> corners;
    std::vector<size_t> starts;
    if (!sweep.findDiagonals(diagonals) || !tracePieces(p, diagonals, corners, starts))
        return false;

    const size_t first = out.size();
    const auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        appendAscending(out, faceIndex[ring[a]], faceIndex[ring[b]], faceIndex[ring[c]]);
    };
    std::vector<uint32_t> merged, stack;
    std::vector<uint8_t> onLeft;
    for (size_t piece = 0; piece + 1 < starts.size(); ++piece) {
        const uint32_t* c = corners.data() + starts[piece];
        const size_t m = starts[piece + 1] - starts[piece];
        if (m < 3) {
            out.resize(first);
            return false;
        }
        size_t top = 0, bottom = 0;
        for (size_t j = 1; j < m; ++j) {
            top = sweep.before(c[j], c[top]) ? j : top;
            bottom = sweep.before(c[bottom], c[j]) ? j : bottom;
        }
        // Down the left side (counter-clockwise from the top) and the right side together, in
        // order from top to bottom; each side must run downwards all the way.
        merged.clear();
        onLeft.clear();
        size_t l = (top + 1) % m, r = (top + m - 1) % m;
        merged.push_back(c[top]);
        onLeft.push_back(1);
        size_t lastLeft = top, lastRight = top;
        while (merged.size() < m) {
            const bool takeLeft = r == bottom || (l != bottom && sweep.before(c[l], c[r]));
            const size_t j = l == bottom && r == bottom ? bottom : takeLeft ? l : r;
            const size_t previous = takeLeft ? lastLeft : lastRight;
            if (!sweep.before(c[previous], c[j])) {
                out.resize(first);
                return false;
            }
            merged.push_back(c[j]);
            onLeft.push_back(takeLeft);
            if (j == bottom)
                break;
            if (takeLeft) {
                lastLeft = l;
                l = (l + 1) % m;
            } else {
                lastRight = r;
                r = (r + m - 1) % m;
            }
        }
        if (merged.size() != m || merged.back() != c[bottom]) {
            out.resize(first);
            return false;
        }

        stack.assign({0, 1});
        for (size_t j = 2; j + 1 < m; ++j) {
            if (onLeft[j] != onLeft[stack.back()]) {
                for (size_t s = 0; s + 1 < stack.size(); ++s)
                    emit(merged[j], merged[stack[s]], merged[stack[s + 1]]);
                const uint32_t previous = stack.back();
                stack.assign({previous, uint32_t(j)});
            } else {
                uint32_t last = stack.back();
                stack.pop_back();
                while (!stack.empty()) {
                    const int turn = orientation(p[merged[stack.back()]], p[merged[last]], p[merged[j]]);
                    if (onLeft[j] ? turn <= 0 : turn >= 0)
                        break;
                    emit(merged[stack.back()], merged[last], merged[j]);
                    last = stack.back();
                    stack.pop_back();
                }
                stack.push_back(last);
                stack.push_back(uint32_t(j));
            }
        }
        for (size_t s = 0; s + 1 < stack.size(); ++s)
            emit(merged[m - 1], merged[stack[s]], merged[stack[s + 1]]);
    }
    if (out.size() - first != 3 * (k - 2)) {
        out.resize(first);
        return false;
    }
    return true;
}

} // namespace planar
} // namespace objl
