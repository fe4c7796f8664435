/*
 * Tests the text helpers of the OBJ loader, its index lookup, two geometry functions and the
 * parser that turns a face line into vertices. The helpers are checked first against tables,
 * because the later tests build on them: referenceFace assembles a face from tail, split and
 * getElement, and GenVerticesFromRawOBJ has to give the same verdict and the same vertices on
 * thousands of random lines. The generators use fixed seeds, so a failing line comes back on the
 * next run. A last table pins the accepted corner forms to vertices written out by hand,
 * independent of the reference.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"

namespace {

using objl::Vector2;
using objl::Vector3;
using objl::Vertex;

struct TokenCase {
    const char* name;
    std::string line;
    std::string firstToken;
    std::string tail;
};

// Spaces and tabs separate tokens and are trimmed from both ends of the tail, while those inside
// it stay. A carriage return is ordinary text here, so callers that read files with CRLF line ends
// must deal with it themselves.
const TokenCase kTokenCases[] = {
    {"Empty", "", "", ""},
    {"Blank", " \t  ", "", ""},
    {"OneWord", "usemtl", "usemtl", ""},
    {"OneWordTrailingBlank", "usemtl \t", "usemtl", ""},
    {"KeywordAndName", "usemtl wood", "usemtl", "wood"},
    {"BlanksAroundTail", "usemtl  wood  ", "usemtl", "wood"},
    {"LeadingBlanks", " \tv 1 2 3", "v", "1 2 3"},
    {"TabSeparated", "v\t1\t2", "v", "1\t2"},
    {"InnerBlanksKept", "mtllib my  lib.mtl", "mtllib", "my  lib.mtl"},
    {"CarriageReturnIsNoBlank", "o Box\r", "o", "Box\r"},
    {"CarriageReturnAlone", "g\r", "g\r", ""},
};

class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, FirstTokenAndTail)
{
    const TokenCase& c = GetParam();
    EXPECT_EQ(objl::algorithm::firstToken(c.line), c.firstToken);
    EXPECT_EQ(objl::algorithm::tail(c.line), c.tail);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which is why the cases are named without spaces.
INSTANTIATE_TEST_SUITE_P(Lines, Tokens, testing::ValuesIn(kTokenCases),
                         [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    std::string text;
    std::string delimiter;
    std::vector<std::string> fields;
};

// A delimiter closes the field before it, and whatever is left after the last one becomes a field
// only if it is not empty. So "1 2 " gives two fields and not three, while "1  " gives "1" and one
// empty field, closed by the second space.
const SplitCase kSplitCases[] = {
    {"Spaces", "1 2 3", " ", {"1", "2", "3"}},
    {"TwoSpacesGiveEmptyField", "1  2", " ", {"1", "", "2"}},
    {"LeadingDelimiter", " 1", " ", {"", "1"}},
    {"SingleTrailingDelimiterAddsNothing", "1 2 ", " ", {"1", "2"}},
    {"TwoTrailingDelimiters", "1  ", " ", {"1", ""}},
    {"EmptyMiddlePart", "1//3", "/", {"1", "", "3"}},
    {"TrailingSlash", "1/", "/", {"1"}},
    {"Empty", "", " ", {}},
    {"JustTheDelimiter", "/", "/", {""}},
    {"TwoDelimiters", "//", "/", {"", ""}},
    {"NoDelimiter", "abc", "/", {"abc"}},
    {"PathFolders", "/data/a.obj", "/", {"", "data", "a.obj"}},
    {"LongDelimiter", "a::b::c", "::", {"a", "b", "c"}},
    {"LongDelimiterAtEnd", "a::", "::", {"a"}},
    {"LongDelimiterPartlyAtEnd", "ab:", "::", {"ab:"}},
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, Fields)
{
    const SplitCase& c = GetParam();
    // The old entry must be gone afterwards: split replaces the contents of the list and does not
    // append to them.
    std::vector<std::string> fields = {"left over"};
    objl::algorithm::split(c.text, fields, c.delimiter);
    EXPECT_EQ(fields, c.fields);
}

INSTANTIATE_TEST_SUITE_P(Texts, Split, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(GetElement, ResolvesOneBasedAndNegativeIndicesAndRefusesTheRest)
{
    // X equals the one-based position of the element, so an expected value also says which element
    // was found: "-1" counts back from the end to 3.
    const std::vector<Vector2> list = {{1, 0}, {2, 0}, {3, 0}};
    const struct {
        // Leading digits decide and what follows them is ignored, as in "2abc". Leading zeros do
        // not count towards the size, so thirteen digits can still mean 2, while 99999999999 is
        // beyond the 32-bit range and names nothing.
        const char* text;
        float expected;  // X of the element, 0 when the text names none
    } cases[] = {
        {"1", 1}, {"3", 3}, {"-1", 3}, {"-3", 1}, {"+2", 2}, {" 2", 2}, {"2\r", 2}, {"2abc", 2},
        {"0", 0}, {"4", 0}, {"-4", 0}, {"-0", 0}, {"", 0}, {"x", 0}, {"-", 0}, {"99999999999", 0}, {"0000000000002", 2}, {"-00000000000001", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("index text \"") + c.text + "\"");
        if (c.expected == 0) {
            EXPECT_THROW(objl::algorithm::getElement(list, c.text), std::out_of_range);
        } else {
            EXPECT_EQ(objl::algorithm::getElement(list, c.text).X, c.expected);
        }
    }
}

TEST(VectorFunctions, AngleIsUnclampedAndInTriangleMeasuresFromACorner)
{
    using namespace objl;
    EXPECT_TRUE(std::isnan(math::AngleBetweenV3({0, 0, 0}, {1, 0, 0})));
    // The function returns radians; the factor is 180 / pi.
    EXPECT_FLOAT_EQ(math::AngleBetweenV3({1, 0, 0}, {0, 1, 0}) * 57.29577951307855f, 90.0f);

    // The long side runs along x + y = 4, so (1, 1) lies inside, and (3, 3), with a sum of 6, lies
    // beyond it.
    const Vector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    EXPECT_TRUE(algorithm::inTriangle({1, 1, 0}, a, b, c));
    EXPECT_TRUE(algorithm::inTriangle({2, 0, 0}, a, b, c)) << "a point on an edge counts as inside";
    EXPECT_FALSE(algorithm::inTriangle({3, 3, 0}, a, b, c));
    const Vector3 up{0, 0, 5};
    EXPECT_TRUE(algorithm::inTriangle(Vector3{1, 1, 0} + up, a + up, b + up, c + up))
        << "a point in the plane z = 5 is in the triangle's plane, measured from a corner";
    EXPECT_FALSE(algorithm::inTriangle(Vector3{1, 1, 0.01f} + up, a + up, b + up, c + up)) << "off the plane";
    // The plane through (0, 0, 3), (4, 0, 7), (0, 4, 3), whose points' coordinates round.
    const Vector3 s{0, 0, 3}, t{4, 0, 7}, u{0, 4, 3};
    // The plane is z = x + 3, so x = 1.1 needs z = 4.1. Neither decimal is exact in a float, so
    // the plane check needs some tolerance, yet it must still refuse 4.2.
    EXPECT_TRUE(algorithm::inTriangle({1.1f, 1.3f, 4.1f}, s, t, u));
    EXPECT_FALSE(algorithm::inTriangle({1.1f, 1.3f, 4.2f}, s, t, u));
    // The three corners lie on the x axis, and so does the point: without area there is no inside,
    // even for a point between the corners.
    EXPECT_FALSE(algorithm::inTriangle({1, 0, 0}, a, b, {2, 0, 0})) << "degenerate triangle";
}

// GenVerticesFromRawOBJ walks face lines with its own cursor; this is the same face assembly
// written plainly with split and getElement, to hold it against on random lines. Corners are
// separated by runs of spaces and tabs, and the line's end (a carriage return included) adds none.
// A normal index that names no element counts as no normal; the generated normal is the
// right-hand-rule normal of the first three corners.
// The text begins with a 32-bit number, as the standard string-to-integer conversion reads it.
bool isNumber(const std::string& text)
{
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // An unmoved end pointer means no digits were read. The explicit limits matter where long has
    // 64 bits: 2147483648 then converts without an error but is still no 32-bit number.
    return end != text.c_str() && errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

// Corners are gathered in a list of their own and appended at the very end, so a refused line
// leaves the output untouched.
bool referenceFace(std::vector<Vertex>& out, const std::vector<Vector3>& positions,
                   const std::vector<Vector2>& texCoords, const std::vector<Vector3>& normals,
                   const std::string& line)
{
    using namespace objl::algorithm;
    std::string text = tail(line);
    std::replace(text.begin(), text.end(), '\t', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    std::vector<std::string> corners;
    split(text, corners, " ");
    // Runs of blanks come out of split as empty fields, which would otherwise count as malformed
    // corners.
    corners.erase(std::remove(corners.begin(), corners.end(), std::string()), corners.end());
    std::vector<Vertex> face;
    // The record is reused from corner to corner. One without a normal keeps its predecessor's for
    // the moment, which does no harm because lacksNormal then has the normals of the whole face
    // replaced.
    Vertex record;
    bool lacksNormal = false;
    size_t at = 0;
    try {
        for (const std::string& corner : corners) {
            std::vector<std::string> parts;
            split(corner, parts, "/");
            if (parts.empty() || parts.size() > 3)
                return false;
            record.Position = getElement(positions, parts[0]);
            // "1/" splits into one part and counts as a corner without texture coordinate. "1//"
            // splits into "1" and an empty second part, which getElement refuses, so the line
            // fails. Only with a third part, as in "1//3", may the middle be empty.
            record.TexCoord = (parts.size() == 2 || (parts.size() == 3 && !parts[1].empty()))
                                  ? getElement(texCoords, parts[1])
                                  : Vector2{};
            // There are three outcomes: an index that names a normal is used, text that is not a
            // number refuses the line, and a number out of range, or no third part, asks for a
            // generated normal. Positions and texture coordinates are stricter, since getElement
            // throws for those out of range.
            if (parts.size() == 3 && !parts[2].empty() && objl::algorithm::resolveIndex(parts[2], normals.size(), at))
                record.Normal = normals[at];
            else if (parts.size() == 3 && !isNumber(parts[2]))
                return false;
            else
                lacksNormal = true;
            face.push_back(record);
        }
    } catch (const std::out_of_range&) {
        return false;
    }
    if (face.size() < 3)
        return false;
    // One corner without a normal is enough to discard the normals the other corners did name.
    if (lacksNormal) {
        const Vector3 n = objl::math::CrossV3(face[1].Position - face[0].Position, face[2].Position - face[0].Position);
        for (Vertex& v : face)
            v.Normal = n;
    }
    out.insert(out.end(), face.begin(), face.end());
    return true;
}

// The comparison is exact, without tolerance.
bool sameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Position != b[i].Position || a[i].Normal != b[i].Normal || a[i].TexCoord != b[i].TexCoord)
            return false;
    return true;
}

// GenVerticesFromRawOBJ against referenceFace on one line, both appending to a list that holds
// a vertex already; `accepted` counts the lines both take.
void expectAgreesWithReference(const std::vector<Vector3>& positions, const std::vector<Vector2>& texCoords,
                               const std::vector<Vector3>& normals, const std::string& line, int& accepted)
{
    const objl::Loader loader;
    std::vector<Vertex> expected = {Vertex{}}, actual = {Vertex{}};
    const bool expectedOk = referenceFace(expected, positions, texCoords, normals, line);
    const bool actualOk = loader.GenVerticesFromRawOBJ(actual, positions, texCoords, normals, line);
    // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end their own loop at the first disagreement.
    ASSERT_EQ(actualOk, expectedOk) << '"' << line << '"';
    ASSERT_TRUE(sameVertices(actual, expected)) << '"' << line << '"';
    accepted += actualOk;
}

TEST(GenVerticesFromRawOBJ, AgreesWithSplitAndGetElementOnRandomFaceLines)
{
    std::vector<Vector3> positions;
    std::vector<Vector2> texCoords;
    std::vector<Vector3> normals;
    // The points (i, i * i) lie on a parabola, where no three different ones share a line, so
    // three different corners span a real triangle.
    for (int i = 0; i < 4; ++i) {
        positions.push_back({float(i), float(i * i), 1.0f});
        texCoords.push_back({float(i) / 4, 0.5f});
        normals.push_back({0, float(i), 1});
    }
    // Lists of 4, 3 and 2 elements let the same index be valid in one and out of range in another:
    // 4 names a position but no texture coordinate.
    texCoords.pop_back();
    normals.resize(2);

    // Whole corners of every form, and pieces that make them malformed.
    const std::string alphabet[] = {" 1",  " 2", " -1",  " 3/1",  " 2/3", " 1//2", " 4//1", " 3/2/1", " 1/-1/-2",
                                    " -4", "/",  "//",   " ",     "0",    "5",     "\t",   "\r",    "x",
                                    "+",   "-",  " 2/1/1/1"};
    // The standard fixes the sequence of mt19937 for a given seed. Taking remainders keeps the
    // lines the same across standard libraries, which the library distributions would not promise.
    std::mt19937 random(12111);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = "f ";
        const int pieces = 2 + static_cast<int>(random() % 6);
        // Pieces without a leading blank extend the corner before them: " 1", "/" and "5" join
        // into "1/5", and " 1" with "0" becomes index 10.
        for (int i = 0; i < pieces; ++i)
            line += alphabet[random() % std::size(alphabet)];

        ASSERT_NO_FATAL_FAILURE(expectAgreesWithReference(positions, texCoords, normals, line, accepted));
    }
    // Without this bound the test could pass with both sides refusing nearly everything.
    EXPECT_GT(accepted, 2000) << "the random lines should hold many well-formed faces";
}

TEST(GenVerticesFromRawOBJ, AgreesWithSplitAndGetElementOnLinesOfCleanCorners)
{
    // The corners exporters write, in lines short and long, with indices of one to eleven digits
    // (leading zeros), both signs, and the edges of the 32-bit range.
    std::vector<Vector3> positions;
    std::vector<Vector2> texCoords;
    std::vector<Vector3> normals;
    for (int i = 0; i < 30; ++i) {
        positions.push_back({float(i), float(i * i % 11), float(i % 4)});
        texCoords.push_back({float(i) / 8, 0.25f});
        normals.push_back({0, float(i), 1});
    }
    // Indices run up to 30, so those above 20 refuse the line when used for texture coordinates,
    // while normals above 12 merely lead to a generated normal.
    texCoords.resize(20);
    normals.resize(12);
    // None of these names an element, even in the longest list: -31 is one step before the first
    // of 30 positions.
    const char* const edges[] = {"2147483647", "2147483648", "-2147483648", "9999999999", "0", "-31"};
    std::mt19937 random(5150);
    const auto index = [&random, &edges] {
        if (random() % 16 == 0)
            return std::string(edges[random() % std::size(edges)]);
        std::string digits = std::to_string(1 + random() % 30);
        // Zeros pad the digits before the sign is added, so 7 with width 4 becomes "0007" or
        // "-0007".
        const size_t width = 1 + random() % 11;
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        return (random() % 4 == 0 ? "-" : "") + digits;
    };
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string line = "f";
        const int corners = 3 + static_cast<int>(random() % 6);
        // One form holds for the whole line: 0 gives "7", 1 gives "7/3", 2 gives "7//3" and 3
        // gives "7/3/5".
        const unsigned form = random() % 4;
        for (int i = 0; i < corners; ++i) {
            line += " " + index();
            if (form == 1 || form == 3)
                line += "/" + index();
            if (form == 2)
                line += "/";
            if (form >= 2)
                line += "/" + index();
        }
        ASSERT_NO_FATAL_FAILURE(expectAgreesWithReference(positions, texCoords, normals, line, accepted));
    }
    EXPECT_GT(accepted, 100) << "some random lines should name elements in every corner";
}

TEST(GenVerticesFromRawOBJ, TakesEachFormOfCorner)
{
    const std::vector<Vector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Vector2> texCoords = {{0.25f, 0.5f}};
    const std::vector<Vector3> normals = {{0, 0, 1}, {0, 1, 0}};
    const objl::Loader loader;
    // A is (0, 0, 0), so the edges are (1, 0, 0) and (0, 1, 0), whose cross product is (0, 0, 1).
    const Vector3 generated{0, 0, 1};  // CrossV3(B - A, C - A)
    // In "f 1//1 2 3//2" the bare middle corner matters: corner 3 names the normal (0, 1, 0) but
    // is expected to carry the generated one.
    const struct {
        const char* line;
        std::vector<Vertex> vertices;
    } cases[] = {
        {"f 1 2 3", {{{0, 0, 0}, generated, {}}, {{1, 0, 0}, generated, {}}, {{0, 1, 0}, generated, {}}}},
        {"f -3 -2 -1", {{{0, 0, 0}, generated, {}}, {{1, 0, 0}, generated, {}}, {{0, 1, 0}, generated, {}}}},
        {"f 1/1/2 2/1/1 3/1/2",
         {{{0, 0, 0}, {0, 1, 0}, {0.25f, 0.5f}}, {{1, 0, 0}, {0, 0, 1}, {0.25f, 0.5f}}, {{0, 1, 0}, {0, 1, 0}, {0.25f, 0.5f}}}},
        {"f 1//1 2//2 3//1", {{{0, 0, 0}, {0, 0, 1}, {}}, {{1, 0, 0}, {0, 1, 0}, {}}, {{0, 1, 0}, {0, 0, 1}, {}}}},
        {"f 1//1 2 3//2", {{{0, 0, 0}, generated, {}}, {{1, 0, 0}, generated, {}}, {{0, 1, 0}, generated, {}}}},
        {"f 1/1 2/1 3/1\r",
         {{{0, 0, 0}, generated, {0.25f, 0.5f}}, {{1, 0, 0}, generated, {0.25f, 0.5f}}, {{0, 1, 0}, generated, {0.25f, 0.5f}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Vertex> vertices;
        EXPECT_TRUE(loader.GenVerticesFromRawOBJ(vertices, positions, texCoords, normals, c.line));
        EXPECT_TRUE(sameVertices(vertices, c.vertices));
    }

    // Both refused lines share one list, so a vertex left behind by either, such as the two valid
    // corners of the first, would show at the end.
    std::vector<Vertex> vertices;
    EXPECT_FALSE(loader.GenVerticesFromRawOBJ(vertices, positions, texCoords, normals, "f 1//1 2//2"));
    EXPECT_FALSE(loader.GenVerticesFromRawOBJ(vertices, positions, texCoords, normals, "f"));
    EXPECT_TRUE(vertices.empty()) << "a face that is no polygon appends nothing";
}

} // namespace
