#include "model/FaceAssembly.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "model/CornerScan.h"
#include "model/ObjLoader.h"
#include "model/ReaderText.h"
#include "model/Triangulation.h"

// Sections: vector functions and the containment test; corner reading; the Loader's face
// operations.

namespace objl {

// ---- Vector functions and the containment test ------------------------------------------

namespace math {

Vector3 CrossV3(Vector3 a, Vector3 b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float MagnitudeV3(Vector3 v)
{
    return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
}

float DotV3(Vector3 a, Vector3 b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

float AngleBetweenV3(Vector3 a, Vector3 b)
{
    return std::acos(DotV3(a, b) / (MagnitudeV3(a) * MagnitudeV3(b)));
}

Vector3 ProjV3(Vector3 a, Vector3 b)
{
    const Vector3 direction = b / MagnitudeV3(b);
    return direction * DotV3(a, direction);
}

} // namespace math

namespace algorithm {

Vector3 operator*(float f, Vector3 v)
{
    return {v.X * f, v.Y * f, v.Z * f};
}

bool SameSide(Vector3 p1, Vector3 p2, Vector3 a, Vector3 b)
{
    const Vector3 edge = b - a;
    return math::DotV3(math::CrossV3(edge, p1 - a), math::CrossV3(edge, p2 - a)) >= 0;
}

Vector3 GenTriNormal(Vector3 t1, Vector3 t2, Vector3 t3)
{
    return math::CrossV3(t2 - t1, t3 - t1);
}

bool inTriangle(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3)
{
    if (!SameSide(p, t1, t2, t3) || !SameSide(p, t2, t1, t3) || !SameSide(p, t3, t1, t2))
        return false;
    // In the plane: the offset from a corner has no part along the normal beyond what rounding
    // the coordinates of a point of a tilted plane to single precision leaves (some units of it,
    // relative to the sizes of the positions and the offset). Measured from the origin instead,
    // a point in the plane would count only where the plane passes through the origin.
    const Vector3 normal = GenTriNormal(t1, t2, t3);
    const Vector3 offset = p - t1;
    const float normalLength = math::MagnitudeV3(normal);
    if (!(normalLength > 0) || !std::isfinite(normalLength))
        return false;  // a degenerate triangle has no plane
    constexpr float kTolerance = 16 * 0x1p-24f;
    const float size = math::MagnitudeV3(offset) + math::MagnitudeV3(p) + math::MagnitudeV3(t1);
    return std::fabs(math::DotV3(offset, normal)) <= kTolerance * size * normalLength;
}

} // namespace algorithm

namespace detail {

// ---- Corner reading ---------------------------------------------------------------------

// Resolves one corner part against its list; false (with the problem filled in) if it names
// no element or one whose line was skipped.
template <typename T>
bool resolvePart(std::string_view text, const std::vector<T>& list, const SkippedElements& skipped,
                 const char* what, FaceProblem& problem, const T*& element)
{
    long value = 0;
    size_t position = 0;
    if (!parseInt(text, value)) {
        problem.kind = FaceProblem::NotANumber;
    } else if (!indexPosition(value, list.size(), position)) {
        problem.kind = FaceProblem::NoElement;
        problem.value = value;
        problem.count = list.size();
    } else if ((problem.line = skipped.lineOf(position)) != 0) {
        problem.kind = FaceProblem::SkippedElement;
        problem.value = value;
    } else {
        element = &list[position];
        return true;
    }
    problem.what = what;
    return false;
}

// The clean-corner helpers below run for every corner of every face, so they are inlined and
// walk a local copy of the cursor: a cursor reached through a reference would be stored back
// before each character is read (a char read may alias it).
// One index of a clean corner: an optional minus and up to ten digits, nothing else. `at`
// moves past it only when it reads. Digit by digit, unlike the fractions of values: the
// indices of neighbouring corners have as many digits as each other, so the end of the loop is
// predicted and the reading of the next index goes ahead at once, where the eight-at-a-time
// reading (readDigits) makes it wait on the end that each index's bytes give.
[[gnu::always_inline]] inline bool readCleanIndex(const char*& at, const char* end, long& value)
{
    const char* p = at;
    const bool negative = p < end && *p == '-';
    p += negative;
    uint64_t magnitude = 0;  // wraps harmlessly past 19 digits; refused below
    const char* const digitsStart = p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    const auto digits = static_cast<size_t>(p - digitsStart);
    if (digits == 0 || digits > 10 || magnitude > INT_MAX)
        return false;
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    at = p;
    return true;
}

// indexPosition, for the clean path: the list position an OBJ index names.
[[gnu::always_inline]] inline bool cleanPosition(long value, size_t count, size_t& position)
{
    const size_t back = static_cast<size_t>(-value);
    const size_t forth = static_cast<size_t>(value) - 1;
    if (value < 0) {
        position = count - back;
        return back <= count;
    }
    position = forth;
    return forth < count;  // an index of 0 wraps past every count
}

// The three lists as the clean path reads them: taken once per face, where the lists
// themselves would be looked up again after every vertex stored (a store may change a list).
struct CornerLists {
    CornerLists(const std::vector<Vector3>& positions, const std::vector<Vector2>& texCoords,
                const std::vector<Vector3>& normals)
        : positions(positions.data()), texCoords(texCoords.data()), normals(normals.data()),
          positionCount(positions.size()), texCoordCount(texCoords.size()), normalCount(normals.size())
    {
    }

    const Vector3* positions;
    const Vector2* texCoords;
    const Vector3* normals;
    size_t positionCount, texCoordCount, normalCount;
};

// Stores the vertex of a clean corner whose indices were read: true if they name elements that
// were read; otherwise the corner is left to the general reading.
[[gnu::always_inline]] inline bool storeCleanCorner(long position, long texCoord, long normal, bool hasTexCoord,
                                                    bool hasNormal, const CornerLists& lists,
                                                    const SkippedLists* skipped, Vertex& record, bool& lacksNormal)
{
    size_t index[3] = {};
    if (!cleanPosition(position, lists.positionCount, index[0]) ||
        (hasTexCoord && !cleanPosition(texCoord, lists.texCoordCount, index[1])) ||
        (hasNormal && !cleanPosition(normal, lists.normalCount, index[2])))
        return false;
    if (skipped && (skipped->positions.lineOf(index[0]) || (hasTexCoord && skipped->texCoords.lineOf(index[1])) ||
                    (hasNormal && skipped->normals.lineOf(index[2]))))
        return false;
    record.Position = lists.positions[index[0]];
    record.TexCoord = hasTexCoord ? lists.texCoords[index[1]] : Vector2{};
    if (hasNormal)
        record.Normal = lists.normals[index[2]];
    else
        lacksNormal = true;
    return true;
}

// The corners that exporters write (a, a/b, a/b/c, a//c, with indices that name elements that
// were read), in one pass over the line from the corner's start at p: true if the corner ends
// (at a blank or the line's end) where p is left. Anything else is left to the general reading
// below, which gives the same result for these and also explains what is wrong with the rest.
// Partner: the general path of assembleFace; GenVerticesFromRawOBJ.AgreesWithSplitAndGetElementOnRandomFaceLines
// holds the two together.
[[gnu::always_inline]] inline bool readCleanCorner(const char*& at, const char* const end, const CornerLists& lists,
                                                   const SkippedLists* skipped, Vertex& record, bool& lacksNormal)
{
    const char* p = at;
    const auto cornerEnds = [&] { return p == end || isBlank(*p); };
    long position = 0, texCoord = 0, normal = 0;
    bool hasTexCoord = false, hasNormal = false;
    if (!readCleanIndex(p, end, position))
        return false;
    if (!cornerEnds()) {
        if (*p++ != '/')
            return false;
        if (p < end && *p == '/') {
            ++p;
            if (!readCleanIndex(p, end, normal))
                return false;
            hasNormal = true;
        } else {
            if (!readCleanIndex(p, end, texCoord))
                return false;
            hasTexCoord = true;
            if (!cornerEnds()) {
                if (*p++ != '/' || !readCleanIndex(p, end, normal))
                    return false;
                hasNormal = true;
            }
        }
        if (!cornerEnds())
            return false;
    }
    if (!storeCleanCorner(position, texCoord, normal, hasTexCoord, hasNormal, lists, skipped, record, lacksNormal))
        return false;
    at = p;
    return true;
}

// The right-hand-rule normal of the first three corners, for every corner of a face of at least
// three of which one lacks a normal: toward a viewer who sees them counter-clockwise. Not
// normalised: its length is twice their triangle's area.
void generateNormals(std::vector<Vertex>& out, size_t first, bool lacksNormal)
{
    if (!lacksNormal)
        return;
    const Vector3 normal =
        math::CrossV3(out[first + 1].Position - out[first].Position, out[first + 2].Position - out[first].Position);
    for (size_t i = first; i < out.size(); ++i)
        out[i].Normal = normal;
}

// A whole face line of clean corners (as readCleanCorner takes them) of at most kScannedBytes,
// with three corners or more: their vertices appended to out, or false (and nothing appended)
// for anything else, which is left to the reading of one corner at a time. It replaces that
// reading for the lines exporters write, which it reads faster: the classes of all the line's
// bytes come from a few 16-byte loads at fixed places, so the start and end of every index are
// known without a test of each byte, and each index's value comes from one 8-byte load; no
// step waits on where the previous index ended. Bytes up to `readableEnd` may be loaded; those
// past the line's end change nothing, as every mask is cut at the line's end.
// Partner: readCleanCorner and the general path of assembleFace (CornerReadingTest holds them
// together).
[[gnu::always_inline]] inline bool readCleanFace(std::string_view tail, const char* readableEnd,
                                                 const CornerLists& lists, const SkippedLists* skipped,
                                                 std::vector<Vertex>& out, bool& lacksNormal)
{
    // Three corners take five bytes at least ("1 2 3").
    const size_t length = trimLineEnd(tail).size();
    if (length < 5 || length > kScannedBytes)
        return false;
    const char* p = tail.data();
    // Loads reach 16 bytes past the line's end at most (a 16-byte chunk, or the 8 bytes at an
    // index's digits). A line without that much behind it is read from a copy.
    char copy[kScannedBytes + 16];
    if (!readableEnd || readableEnd < p + length || static_cast<size_t>(readableEnd - (p + length)) < 16) {
        std::memcpy(copy, p, length);
        std::memset(copy + length, 0, sizeof copy - length);
        p = copy;
    }
    const ByteClasses classes = classifyBytes(p, length);
    const LineMask index = classes.digit | classes.minus;
    const LineMask joint = index | classes.slash;
    // A minus starts an index and a digit follows it; a slash has an index or a slash on either
    // side and is no third one in a row. With these, the parts of each corner are indices, and
    // the gaps between them "/" or "//".
    if (classes.other || (classes.slash & ~joint.before()) || (classes.slash & ~joint.after()) ||
        (classes.slash & classes.slash.after() & classes.slash.after().after()) ||
        (classes.minus && ((classes.minus & ~classes.digit.after()) || (classes.minus & index.before()))))
        return false;
    const LineMask starts = index & ~index.before();
    const LineMask cornerStarts = starts & ~classes.slash.before();
    const LineMask afterTwoSlashes = starts & classes.slash.before() & classes.slash.before().before();
    // The last byte of each index, taken in step with the starts.
    LineMask ends = index & ~index.after();
    const auto takeEnd = [&ends] {
        if (ends.low) {
            const auto at = static_cast<size_t>(__builtin_ctzll(ends.low));
            ends.low &= ends.low - 1;
            return at;
        }
        const auto at = 64 + static_cast<size_t>(__builtin_ctzll(ends.high));
        ends.high &= ends.high - 1;
        return at;
    };

    const size_t first = out.size();
    long position = 0, texCoord = 0, normal = 0;
    int parts = 0;  // of the corner being read: 1 position, 2 and texture coordinate, 3 and normal
    bool hasTexCoord = false;
    size_t corners = 0;
    // Each index in turn, told by the byte before it: a blank (or the line's start) starts a
    // corner, "//" a normal, "/" the next part. Lines without a minus, as nearly all are, take a
    // loop that does not look for one (measured faster).
    const auto readIndices = [&](auto withMinus) __attribute__((always_inline)) {
        for (int half = 0; half < 2; ++half) {
            uint64_t fields = half ? starts.high : starts.low;
            const uint64_t negatives = half ? classes.minus.high : classes.minus.low;
            const uint64_t cornerStart = half ? cornerStarts.high : cornerStarts.low;
            const uint64_t afterTwo = half ? afterTwoSlashes.high : afterTwoSlashes.low;
            for (; fields; fields &= fields - 1) {
                const uint64_t bit = fields & (0 - fields);
                const bool negative = withMinus && (negatives & bit);
                const size_t start =
                    64 * static_cast<size_t>(half) + static_cast<size_t>(__builtin_ctzll(fields)) + negative;
                const size_t count = takeEnd() + 1 - start;
                uint64_t magnitude = 0;
                if (count <= 8) {
                    magnitude = valueOfDigitsAt(p + start, count);
                } else {
                    // Up to ten digits, which take a second load.
                    magnitude = count > 10
                        ? uint64_t(INT_MAX) + 1
                        : valueOfDigitsAt(p + start, count - 8) * 100000000 + valueOfDigitsAt(p + start + count - 8, 8);
                    if (magnitude > INT_MAX)
                        return false;
                }
                const long value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
                if (cornerStart & bit) {
                    if (parts && !storeCleanCorner(position, texCoord, normal, hasTexCoord, parts == 3, lists,
                                                   skipped, out.emplace_back(), lacksNormal))
                        return false;
                    ++corners;
                    parts = 1;
                    position = value;
                    hasTexCoord = false;
                } else if (afterTwo & bit ? parts == 1 : parts == 2) {
                    parts = 3;
                    normal = value;
                } else if (!(afterTwo & bit) && parts == 1) {
                    parts = 2;
                    hasTexCoord = true;
                    texCoord = value;
                } else {
                    return false;
                }
            }
        }
        return true;
    };
    const bool clean = classes.minus ? readIndices(std::true_type{}) : readIndices(std::false_type{});
    if (!clean || corners < 3 ||
        !storeCleanCorner(position, texCoord, normal, hasTexCoord, parts == 3, lists, skipped,
                          out.emplace_back(), lacksNormal)) {
        out.resize(first);
        return false;
    }
    return true;
}

bool readCleanFace(std::string_view tail, const char* readableEnd, const std::vector<Vector3>& positions,
                   const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                   std::vector<Vertex>& out, const SkippedLists* skipped, bool& lacksNormal)
{
    return readCleanFace(tail, readableEnd, CornerLists(positions, texCoords, normals), skipped, out, lacksNormal);
}

FaceProblem assembleFace(std::string_view tail, const std::vector<Vector3>& positions,
                         const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                         std::vector<Vertex>& out, const SkippedLists* skipped, const char* readableEnd)
{
    const size_t first = out.size();
    bool lacksNormal = false;
    const CornerLists lists(positions, texCoords, normals);
    if (readCleanFace(tail, readableEnd, lists, skipped, out, lacksNormal)) {
        generateNormals(out, first, lacksNormal);
        return FaceProblem{};
    }
    lacksNormal = false;

    Vertex record;
    FaceProblem problem;
    FaceProblem missingNormal;  // the first corner whose normal index names no element
    Words corners(tail);
    while (corners.toNext()) {
        ++problem.corner;
        // A clean corner is read straight into its place in the list: a record assembled
        // elsewhere, field by field, and copied whole would be loaded before its fields'
        // stores reach the cache, which waits for them.
        const char* stop = corners.at();
        if (readCleanCorner(stop, corners.lineEnd(), lists, skipped, out.emplace_back(), lacksNormal)) {
            corners.endsAt(stop);
            continue;
        }
        out.pop_back();
        const std::string_view token = corners.take();

        // The parts between slashes, as split() makes them (at least one, as the corner is not
        // empty); a fourth is one too many.
        std::string_view parts[3];
        int partCount = 0;
        Fields fields(token, '/');
        for (std::string_view part; partCount <= 3 && fields.next(part); ++partCount) {
            if (partCount < 3)
                parts[partCount] = part;
        }

        const Vector3* position = nullptr;
        const Vector2* texCoord = nullptr;
        const Vector3* normal = nullptr;
        bool usable = true;
        if (partCount > 3) {
            problem.kind = FaceProblem::TooManyParts;
            usable = false;
        } else {
            const bool hasTexCoord = partCount == 2 || (partCount == 3 && !parts[1].empty());
            static const SkippedLists kNoneSkipped;
            const SkippedLists& marks = skipped ? *skipped : kNoneSkipped;
            usable = resolvePart(parts[0], positions, marks.positions, "position", problem, position) &&
                     (!hasTexCoord ||
                      resolvePart(parts[1], texCoords, marks.texCoords, "texture coordinate", problem, texCoord));
            if (usable && partCount == 3 && !resolvePart(parts[2], normals, marks.normals, "normal", problem, normal)) {
                // A normal that is not there can be made; one whose text or line is broken
                // makes the face as doubtful as a broken position would.
                usable = problem.kind == FaceProblem::NoElement;
                if (usable && missingNormal.kind == FaceProblem::None) {
                    missingNormal = problem;
                    missingNormal.kind = FaceProblem::NormalMissing;
                }
            }
        }
        if (!usable) {
            out.resize(first);
            return problem;
        }

        record.Position = *position;
        record.TexCoord = texCoord ? *texCoord : Vector2{};
        if (normal)
            record.Normal = *normal;
        else
            lacksNormal = true;
        out.push_back(record);
    }

    // Fewer than three corners make no triangle, and no normal for a corner that lacks one;
    // their vertices would be referenced by nothing.
    if (problem.corner < 3) {
        out.resize(first);
        problem.kind = FaceProblem::TooFewCorners;
        return problem;
    }
    generateNormals(out, first, lacksNormal);
    if (missingNormal.kind != FaceProblem::None)
        return missingNormal;
    return FaceProblem{};
}

} // namespace detail

// ---- The Loader's face operations -------------------------------------------------------

bool Loader::GenVerticesFromRawOBJ(std::vector<Vertex>& oVerts, const std::vector<Vector3>& iPositions,
                                   const std::vector<Vector2>& iTCoords, const std::vector<Vector3>& iNormals,
                                   const std::string& icurline) const
{
    return detail::assembleFace(detail::tailOf(icurline), iPositions, iTCoords, iNormals, oVerts).usable();
}

void Loader::VertexTriangluation(std::vector<unsigned int>& oIndices, const std::vector<Vertex>& iVerts) const
{
    triangulate(iVerts.data(), iVerts.size(), oIndices);
}

} // namespace objl
