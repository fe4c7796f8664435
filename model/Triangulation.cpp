#include "model/Triangulation.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "model/MonotoneSweep.h"
#include "model/PlanarGeometry.h"

// Ear clipping in the face's own plane, at a cost near linear in the corners.
//
// A corner is an ear when it turns counter-clockwise and the closed triangle of it and its two
// neighbours holds no other corner. For a simple polygon two facts keep the work small:
//
// - Only corners that do not turn counter-clockwise (reflex or straight ones) need to be looked
//   for inside the triangle: if any corner lies in it, the one farthest from the line between
//   the ear's neighbours is such a corner. They are found by place, in a kd-tree (planar::CornerTree) from which they leave as
//   they are cut or turn convex; a convex corner never turns reflex again, as every cut takes a
//   triangle inside the polygon.
// - Whether a corner is an ear changes only when one of its neighbours is cut: the corners are
//   tested from a queue, each once, and again only after a neighbour's cut, so the tests number
//   at most three per corner. The corner after a cut waits for the next round of the queue,
//   which cuts every other corner of a convex stretch and keeps the triangles from fanning out
//   of one corner.
//
// Every simple polygon has an ear while it has more than three corners, and the orientation
// tests are exact, so such a face is cut to its end this way. The search for corners inside an
// ear is short unless reflex corners crowd along the ear's sides (a chain of corners a hair off
// straight, cut into a fan of long thin ears, is the case met in practice); where the searches
// of a face add up to more than a few dozen corners per corner, the sweep of MonotoneSweep.h
// cuts what is left, in n log n.
//
// A face that is not simple (its corners leave its plane, cross its edges or repeat a position)
// may run out of ears first; then the corners that lie on a line with their neighbours are taken
// away without a triangle (they cover no area), after them convex corners whose triangle holds
// another corner are cut anyway, and as a last resort any corner. The sweep refuses such a face
// and leaves it to the clipping. The face still ends, in at most n - 2 whole triangles of its own
// corners, in time near linear in its corners.

namespace objl {
namespace {

using planar::Point2;

constexpr uint32_t kNone = UINT32_MAX;
// Faces of up to this many corners are cut without allocating: everything they need fits on the
// stack, and testing their corners one by one is cheaper than building a tree.
constexpr size_t kSmallFace = 32;
constexpr size_t kWorkPerCorner = 48;
constexpr size_t kWorkAtLeast = 1 << 16;

// Whether the polygon turns counter-clockwise at every corner and winds once: with every turn to
// the left, the direction of its edges goes round 360 degrees once for each time the polygon
// winds, and so changes between rightward and leftward twice per winding.
bool isConvex(const Point2* p, size_t m)
{
    int changes = 0, first = 0, last = 0;
    for (size_t i = 0; i < m; ++i) {
        const Point2 a = p[i], b = p[(i + 1) % m], c = p[(i + 2) % m];
        if (planar::orientation(a, b, c) <= 0)
            return false;
        const int way = (b.u > a.u) - (b.u < a.u);
        if (way == 0)
            continue;
        if (first == 0)
            first = way;
        else if (way != last)
            ++changes;
        last = way;
    }
    return changes + (last != first) <= 2;
}

[[noreturn]] void queueOverflowed()
{
    std::fputs("objl::triangulate: ear queue past its bound\n", stderr);
    std::abort();
}

// The working state of one face's ear clipping, over m corners numbered in face order.
struct Ring {
    const uint32_t* faceIndex;  // of each corner, into the face
    const Point2* place;
    uint32_t* before;
    uint32_t* after;
    uint32_t* ticket;  // where the corner's entry waits in the queue; kNone if it waits nowhere
    uint8_t* state;
    uint32_t* queue;  // 3m: m corners at first, then two per cut
    uint32_t* flat;     // corners found on a line with their neighbours, for when no ear is left
    uint32_t* blocked;  // convex corners found holding another corner, likewise
    size_t m;
};

enum State : uint8_t { Cut = 1, NotConvex = 2, OnFlat = 4, OnBlocked = 8 };

class EarClipper {
public:
    EarClipper(const Ring& ring, planar::CornerTree* tree, std::vector<unsigned int>& out)
        : r(ring), tree(tree), out(out)
    {
    }

    void run()
    {
        const size_t m = r.m;
        for (uint32_t k = 0; k < m; ++k) {
            r.before[k] = k == 0 ? uint32_t(m - 1) : k - 1;
            r.after[k] = k + 1 == m ? 0 : k + 1;
        }
        for (uint32_t k = 0; k < m; ++k) {
            r.state[k] = turn(k) > 0 ? 0 : NotConvex;
            enqueue(k);
        }
        size_t left = m;
        uint32_t someCorner = 0;
        while (left > 3) {
            if (work > budget) {
                // Ear tests that search this long meet a face whose reflex corners crowd along
                // its ears (a chain of nearly straight corners cut into one long fan, say): the
                // sweep cuts what is left in n log n. It refuses a polygon that is not simple, and
                // the clipping goes on.
                budget = SIZE_MAX;
                std::vector<uint32_t> ring;
                ring.reserve(left);
                uint32_t k = someCorner;
                do {
                    ring.push_back(k);
                    k = r.after[k];
                } while (k != someCorner);
                if (planar::sweepTriangulate(ring.data(), ring.size(), r.place, r.faceIndex, out))
                    return;
            }
            uint32_t corner = kNone;
            if (head < tail) {
                const uint32_t waiting = r.queue[head];
                if (r.ticket[waiting] != head++)
                    continue;
                r.ticket[waiting] = kNone;
                if (!isEar(waiting))
                    continue;
                corner = waiting;
            } else {
                corner = leastHarmfulCorner(someCorner);
            }
            someCorner = r.after[corner];
            cut(corner);
            --left;
        }
        const uint32_t a = someCorner, b = r.after[a], c = r.after[b];
        if (planar::orientation(r.place[a], r.place[b], r.place[c]) != 0)
            appendAscending(out, r.faceIndex[a], r.faceIndex[b], r.faceIndex[c]);
    }

private:
    int turn(uint32_t k) const
    {
        return planar::orientation(r.place[r.before[k]], r.place[k], r.place[r.after[k]]);
    }

    void enqueue(uint32_t k)
    {
        if (tail >= 3 * r.m)
            queueOverflowed();
        r.ticket[k] = static_cast<uint32_t>(tail);
        r.queue[tail++] = k;
    }

    bool isEar(uint32_t b)
    {
        const int turns = turn(b);
        if (turns <= 0) {
            if (turns == 0 && !(r.state[b] & OnFlat)) {
                r.state[b] |= OnFlat;
                r.flat[flats++] = b;
            }
            return false;
        }
        const uint32_t a = r.before[b], c = r.after[b];
        const Point2 pa = r.place[a], pb = r.place[b], pc = r.place[c];
        // A corner at the place of one of the triangle's own corners (a face that repeats a
        // position, or passes twice through a point) does not block it.
        const auto blocks = [&](uint32_t q) {
            ++work;
            if (q == a || q == b || q == c || !(r.state[q] & NotConvex) || (r.state[q] & Cut))
                return false;
            const Point2 p = r.place[q];
            return p != pa && p != pb && p != pc && planar::orientation(pa, pb, p) >= 0 &&
                   planar::orientation(pb, pc, p) >= 0 && planar::orientation(pc, pa, p) >= 0;
        };
        bool held = false;
        if (tree) {
            held = tree->anyIn(pa, pb, pc, blocks);
        } else {
            for (uint32_t q = r.after[c]; q != a && !held; q = r.after[q])
                held = blocks(q);
        }
        if (held && !(r.state[b] & OnBlocked)) {
            r.state[b] |= OnBlocked;
            r.blocked[blockeds++] = b;
        }
        return !held;
    }

    // With no ear left: a corner on a line with its neighbours (cut without a triangle), else a
    // convex corner (its triangle overlaps others), else `fallback`.
    uint32_t leastHarmfulCorner(uint32_t fallback)
    {
        while (flats > 0) {
            const uint32_t k = r.flat[--flats];
            r.state[k] &= uint8_t(~OnFlat);
            if (!(r.state[k] & Cut) && turn(k) == 0)
                return k;
        }
        while (blockeds > 0) {
            const uint32_t k = r.blocked[--blockeds];
            r.state[k] &= uint8_t(~OnBlocked);
            if (!(r.state[k] & Cut) && turn(k) > 0)
                return k;
        }
        return fallback;
    }

    void cut(uint32_t b)
    {
        const uint32_t a = r.before[b], c = r.after[b];
        if (turn(b) != 0)
            appendAscending(out, r.faceIndex[a], r.faceIndex[b], r.faceIndex[c]);
        r.after[a] = c;
        r.before[c] = a;
        r.state[b] |= Cut;
        r.ticket[b] = kNone;
        if (tree)
            tree->remove(b);
        for (const uint32_t k : {a, c}) {
            if (turn(k) > 0) {
                if (r.state[k] & NotConvex) {
                    r.state[k] &= uint8_t(~NotConvex);
                    if (tree)
                        tree->remove(k);
                }
            } else {
                // Only where the face is not simple; such a corner is not looked for in the tree.
                r.state[k] |= NotConvex;
            }
            enqueue(k);
        }
    }

    const Ring& r;
    planar::CornerTree* tree;
    std::vector<unsigned int>& out;
    size_t head = 0;
    size_t tail = 0;
    size_t flats = 0;
    size_t blockeds = 0;
    // Corners looked at inside ear tests, and how many may be before the sweep takes over: a
    // few dozen per corner is what faces of every shape but the worst need.
    size_t work = 0;
    size_t budget = kWorkPerCorner * r.m + kWorkAtLeast;
};

// Cuts the m corners at `place` (face indices in `faceIndex`), with room for their state in
// `words` (9m) and `states` (m).
void clip(const uint32_t* faceIndex, const Point2* place, size_t m, uint32_t* words, uint8_t* states,
          std::vector<unsigned int>& out)
{
    if (m < 3)
        return;
    if (isConvex(place, m)) {
        // A fan around the last corner, as faces have always been cut where they are convex.
        for (size_t k = 0; k + 2 < m; ++k)
            appendAscending(out, faceIndex[k], faceIndex[k + 1], faceIndex[m - 1]);
        return;
    }
    const Ring ring{faceIndex, place,  words,         words + m,     words + 2 * m, states,
                    words + 3 * m,     words + 6 * m, words + 7 * m, m};
    std::unique_ptr<planar::CornerTree> tree;
    if (m > kSmallFace) {
        std::vector<uint32_t> notConvex;
        for (uint32_t k = 0; k < m; ++k) {
            const Point2 a = place[k == 0 ? m - 1 : k - 1], b = place[k], c = place[k + 1 == m ? 0 : k + 1];
            if (planar::orientation(a, b, c) <= 0)
                notConvex.push_back(k);
        }
        tree = std::make_unique<planar::CornerTree>(place, notConvex.data(), notConvex.size(), m);
    }
    out.reserve(out.size() + 3 * (m - 2));
    EarClipper(ring, tree.get(), out).run();
}

} // namespace

namespace {

// Whether a quad with this Newell normal (finite, not zero) is cut from its first corner: where
// it has a reflex or straight corner at its first or third and turns counter-clockwise at the
// other two. (Where the usual cut would run outside the quad or leave a triangle of no area; a
// quad that crosses itself turns the same way at two neighbouring corners and keeps the usual
// cut.) Settled exactly, in the face's plane.
__attribute__((noinline)) bool cutsFromFirstCorner(const Vertex* face, const double (&normal)[3])
{
    const planar::FacePlane plane(normal);
    const Point2 p[4] = {plane(face[0].Position), plane(face[1].Position), plane(face[2].Position),
                         plane(face[3].Position)};
    const int first = planar::orientation(p[3], p[0], p[1]), third = planar::orientation(p[1], p[2], p[3]);
    return (first <= 0 || third <= 0) && planar::orientation(p[0], p[1], p[2]) > 0 &&
           planar::orientation(p[2], p[3], p[0]) > 0;
}

} // namespace

void cutQuad(const Vertex* face, unsigned int (&corners)[6])
{
    static constexpr unsigned int kFromSecond[6] = {0, 1, 3, 1, 2, 3}, kFromFirst[6] = {0, 1, 2, 0, 2, 3};
    // Every quad of a model is read through here, so this does no more than it must: a quad's
    // Newell normal is the cross product of its diagonals, and a quad whose first and third
    // corners turn counter-clockwise keeps the usual cut whatever the other two do.
    double ac[3], bd[3], ab[3], cd[3];  // c - a, d - b, a - b, c - d, in double
#ifdef __SSE2__
    {
        // Each position is read as the reader writes it, X and Y in one load and Z in another:
        // the face has only just been written, and a load that spans two pending stores (Y and
        // Z together, as compilers vectorise the plain expressions) cannot be served from them.
        static_assert(offsetof(Vector3, Y) == offsetof(Vector3, X) + sizeof(float), "X and Y side by side");
        const auto xyOf = [](const Vector3& p) {
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.X))));
        };
        const __m128d aXY = xyOf(face[0].Position), bXY = xyOf(face[1].Position);
        const __m128d cXY = xyOf(face[2].Position), dXY = xyOf(face[3].Position);
        const double aZ = face[0].Position.Z, bZ = face[1].Position.Z, cZ = face[2].Position.Z,
                     dZ = face[3].Position.Z;
        _mm_storeu_pd(ac, _mm_sub_pd(cXY, aXY));
        _mm_storeu_pd(bd, _mm_sub_pd(dXY, bXY));
        _mm_storeu_pd(ab, _mm_sub_pd(aXY, bXY));
        _mm_storeu_pd(cd, _mm_sub_pd(cXY, dXY));
        ac[2] = cZ - aZ;
        bd[2] = dZ - bZ;
        ab[2] = aZ - bZ;
        cd[2] = cZ - dZ;
    }
#else
    const auto difference = [](const Vector3& p, const Vector3& q, double (&to)[3]) {
        to[0] = double(p.X) - q.X;
        to[1] = double(p.Y) - q.Y;
        to[2] = double(p.Z) - q.Z;
    };
    difference(face[2].Position, face[0].Position, ac);
    difference(face[3].Position, face[1].Position, bd);
    difference(face[0].Position, face[1].Position, ab);
    difference(face[2].Position, face[3].Position, cd);
#endif
    const double normal[3] = {ac[1] * bd[2] - ac[2] * bd[1], ac[2] * bd[0] - ac[0] * bd[2], ac[0] * bd[1] - ac[1] * bd[0]};
    bool fromFirst = false;
    // A finite sum of the normal's sizes also means that all twelve coordinates are finite: a NaN
    // or infinite coordinate makes one of the diagonals' components NaN or infinite, and that
    // component meets the other diagonal's in two of the normal's components, of which at least
    // one is then NaN or infinite, as it is either a product with a non-zero factor or (with a
    // zero factor) NaN. Finite floats give no infinite product or sum here.
    const double size = std::fabs(normal[0]) + std::fabs(normal[1]) + std::fabs(normal[2]);
    if (size > 0 && size <= DBL_MAX) {
        // The orientations at the first and third corners in the face's plane, as
        // planar::orientation estimates them from the same differences (p3 - p1 and p0 - p1 at
        // the first corner, p1 - p3 and p2 - p3 at the third; negating bd is exact). Where both
        // estimates are positive beyond their bound the exact orientations are positive, and
        // the quad keeps the usual cut whatever its other corners do; only the rest goes the
        // exact way.
        //
        // The plane is planar::FacePlane's, taken apart here: the dropped axis is chosen by a
        // branch (foreseen in a model's runs of faces that face alike, so the estimates need not
        // wait for the choice), and where the two axes left trade places the estimates are
        // negated, which is exact and keeps their bounds.
        const int dropped = planar::FacePlane::droppedAxis(normal);
        const double facing = normal[dropped] < 0 ? -1.0 : 1.0;
        const auto turnsLeft = [&](int u, int v) {
            const double left1 = bd[u] * ab[v], right1 = bd[v] * ab[u];
            const double left3 = -bd[u] * cd[v], right3 = -bd[v] * cd[u];
            return facing * (left1 - right1) > planar::kOrientationBound * (std::fabs(left1) + std::fabs(right1)) &&
                   facing * (left3 - right3) > planar::kOrientationBound * (std::fabs(left3) + std::fabs(right3));
        };
        const bool bothTurnLeft = dropped == 0 ? turnsLeft(1, 2) : dropped == 1 ? turnsLeft(2, 0) : turnsLeft(0, 1);
        if (!bothTurnLeft)
            fromFirst = cutsFromFirstCorner(face, normal);
    }
    std::memcpy(corners, fromFirst ? kFromFirst : kFromSecond, sizeof corners);
}

// Faces of three corners are one triangle and faces of four are cut by cutQuad, whatever their
// positions. In larger faces, corners with a NaN or infinite coordinate have no place in the
// plane and are left out: the face of the others is cut.
void triangulate(const Vertex* face, size_t n, std::vector<unsigned int>& out)
{
    if (n < 3)
        return;
    if (n == 3) {
        appendAscending(out, 0, 1, 2);
        return;
    }
    if (n == 4) {
        unsigned int corners[6];
        cutQuad(face, corners);
        out.insert(out.end(), corners, corners + 6);
        return;
    }

    const planar::FacePlane plane(face, n);
    uint32_t smallIndex[kSmallFace], smallWords[9 * kSmallFace];
    Point2 smallPlace[kSmallFace];
    uint8_t smallStates[kSmallFace];
    std::vector<uint32_t> largeIndex, largeWords;
    std::vector<Point2> largePlace;
    std::vector<uint8_t> largeStates;
    uint32_t* faceIndex = smallIndex;
    Point2* place = smallPlace;
    uint32_t* words = smallWords;
    uint8_t* states = smallStates;
    if (n > kSmallFace) {
        largeIndex.resize(n);
        largePlace.resize(n);
        largeWords.resize(9 * n);
        largeStates.resize(n);
        faceIndex = largeIndex.data();
        place = largePlace.data();
        words = largeWords.data();
        states = largeStates.data();
    }
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) {
        if (planar::isFinite(face[i].Position)) {
            faceIndex[m] = static_cast<uint32_t>(i);
            place[m++] = plane(face[i].Position);
        }
    }
    clip(faceIndex, place, m, words, states, out);
}

} // namespace objl
