#pragma once
// Face assembly: the vertex records, the vector functions and the containment test of the
// triangulation, and (for the readers only, in objl::detail) the reading of a face line's
// corners into vertices, with the bookkeeping of elements whose lines were skipped.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace objl {

struct Vector2 {
    float X = 0.0f;
    float Y = 0.0f;

    bool operator==(const Vector2& other) const { return X == other.X && Y == other.Y; }
    bool operator!=(const Vector2& other) const { return !(*this == other); }
    Vector2 operator+(const Vector2& other) const { return {X + other.X, Y + other.Y}; }
    Vector2 operator-(const Vector2& other) const { return {X - other.X, Y - other.Y}; }
    Vector2 operator*(float f) const { return {X * f, Y * f}; }
};

// Equality is exact: no tolerance, and a NaN component makes two vectors unequal.
struct Vector3 {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;

    bool operator==(const Vector3& other) const { return X == other.X && Y == other.Y && Z == other.Z; }
    bool operator!=(const Vector3& other) const { return !(*this == other); }
    Vector3 operator+(const Vector3& other) const { return {X + other.X, Y + other.Y, Z + other.Z}; }
    Vector3 operator-(const Vector3& other) const { return {X - other.X, Y - other.Y, Z - other.Z}; }
    Vector3 operator*(float f) const { return {X * f, Y * f, Z * f}; }
    Vector3 operator/(float f) const { return {X / f, Y / f, Z / f}; }
};

struct Vertex {
    Vector3 Position;
    Vector3 Normal;  // from a "vn" line, or the face normal made by GenVerticesFromRawOBJ
    Vector2 TexCoord;
};

namespace math {

Vector3 CrossV3(Vector3 a, Vector3 b);
float MagnitudeV3(Vector3 v);
float DotV3(Vector3 a, Vector3 b);
// In radians. The cosine is not clamped: a zero-length vector gives NaN.
float AngleBetweenV3(Vector3 a, Vector3 b);
// Projection of a onto the direction of b.
Vector3 ProjV3(Vector3 a, Vector3 b);

} // namespace math

namespace algorithm {

Vector3 operator*(float f, Vector3 v);

// True if p1 and p2 lie on the same side of the line through a and b (on the line counts).
bool SameSide(Vector3 p1, Vector3 p2, Vector3 a, Vector3 b);
// Not normalised.
Vector3 GenTriNormal(Vector3 t1, Vector3 t2, Vector3 t3);
// Inside the triangle's edges (on an edge counts) and in the triangle's plane: the offset of p
// from a corner is at right angles to the normal, up to single-precision rounding. A degenerate
// triangle holds no point.
bool inTriangle(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3);

} // namespace algorithm

namespace detail {

// The elements of one list whose lines were skipped. Each keeps its place in the list, as a
// placeholder, so every later element keeps the number its file gives it, and a face that
// names one is skipped in turn.
class SkippedElements {
public:
    void add(size_t position, size_t line) { skipped.push_back({position, line}); }
    bool empty() const { return skipped.empty(); }

    // The 1-based line on which the element at `position` was skipped; 0 if it was read.
    size_t lineOf(size_t position) const
    {
        const auto found = std::lower_bound(skipped.begin(), skipped.end(), position,
                                            [](const Entry& entry, size_t p) { return entry.position < p; });
        return found != skipped.end() && found->position == position ? found->line : 0;
    }

private:
    struct Entry {
        size_t position;  // in the list; entries are added in ascending order
        size_t line;
    };
    std::vector<Entry> skipped;
};

struct SkippedLists {
    SkippedElements positions;
    SkippedElements texCoords;
    SkippedElements normals;

    bool empty() const { return positions.empty() && texCoords.empty() && normals.empty(); }
};

// What made a face unusable, or (NormalMissing) what the face was read without; formatted
// into a message only when there is one.
struct FaceProblem {
    enum Kind { None, TooManyParts, NotANumber, NoElement, SkippedElement, TooFewCorners, NormalMissing } kind = None;
    size_t corner = 0;           // 1-based; for TooFewCorners the number of corners
    const char* what = nullptr;  // which index: "position", "texture coordinate" or "normal"
    long value = 0;
    size_t count = 0;  // elements read so far
    size_t line = 0;   // for SkippedElement, the line that the index names

    std::string message() const
    {
        const std::string at = "face corner " + std::to_string(corner);
        switch (kind) {
        case TooManyParts: return at + " has more than three parts; face skipped";
        case NotANumber: return at + ": " + what + " index is not a number; face skipped";
        case NoElement:
            return at + ": " + what + " index " + std::to_string(value) + " names no element (" +
                   std::to_string(count) + " read so far); face skipped";
        case SkippedElement:
            return at + ": " + what + " index " + std::to_string(value) + " names the skipped line " +
                   std::to_string(line) + "; face skipped";
        case TooFewCorners: return "face of " + std::to_string(corner) + " corners is no polygon; face skipped";
        case NormalMissing:
            return at + ": normal index " + std::to_string(value) + " names no element (" + std::to_string(count) +
                   " read so far); face drawn with the generated normal";
        case None: break;
        }
        return {};
    }

    // The face's vertices were appended.
    bool usable() const { return kind == None || kind == NormalMissing; }
};

// Builds a face's vertices from the tail of its line, appending them to out. A malformed face
// appends nothing and says why. A corner that names a normal the file does not have (one that
// is commented out, say) lacks a normal, as a corner without one does: the face is appended
// with the generated normal, and the result says which corner it was. `skipped`, if given,
// marks the elements of the three lists whose lines were skipped. The bytes from the tail's end
// up to `readableEnd` (nullptr: none) may be loaded, but what they hold changes nothing.
// Corners that exporters write take fast paths (readCleanFace, readCleanCorner); the general
// path gives the same vertices for them (CornerReadingTest, FileReadingTest's random face lines
// and GenVerticesFromRawOBJ.AgreesWithSplitAndGetElementOnRandomFaceLines hold them together).
FaceProblem assembleFace(std::string_view tail, const std::vector<Vector3>& positions,
                         const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                         std::vector<Vertex>& out, const SkippedLists* skipped = nullptr,
                         const char* readableEnd = nullptr);

// The fast path of assembleFace for a whole line of clean corners, on its own (for tests): true
// if it took the face and appended its vertices (before any generated normal; lacksNormal says
// whether one is needed), false if it appended nothing and left the face to the other paths.
bool readCleanFace(std::string_view tail, const char* readableEnd, const std::vector<Vector3>& positions,
                   const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                   std::vector<Vertex>& out, const SkippedLists* skipped, bool& lacksNormal);

} // namespace detail
} // namespace objl
