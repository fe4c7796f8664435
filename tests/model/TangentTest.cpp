/*
 * Checks three steps on the way from an OBJ file to index and vertex lists: the tangents and
 * bitangents worked out from vertices and indices, the flat float records read from a file, and
 * the removal of triangles that point past the vertices. The tangent tests build small meshes by
 * hand, with texture coordinates chosen so that the expected vectors can be worked out on paper
 * and mostly compared exactly. Degenerate, overflowing and out-of-range input is mixed with good
 * triangles, so a test also shows that the good ones still count.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include "model/ObjMesh.h"

namespace {

using objl::Vertex;

// The normal is fixed at (0, 0, 1) because these tests vary just positions and texture
// coordinates.
std::vector<Vertex> vertices(const std::vector<std::pair<objl::Vector3, objl::Vector2>>& corners)
{
    std::vector<Vertex> out;
    for (const auto& [position, texCoord] : corners)
        out.push_back({position, {0, 0, 1}, texCoord});
    return out;
}

TEST(Tangents, FollowTheTextureAxes)
{
    const auto [tangents, bitangents] = ObjMesh::getTangentsFromVertices(
        vertices({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}}), {0, 1, 2});
    // The edges are (1, 0, 0) and (0, 1, 0) and their texture steps (1, 0) and (0, 1), a
    // determinant of 1, so the results are the edges themselves.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tangents[i], glm::vec3(1, 0, 0));
        EXPECT_EQ(bitangents[i], glm::vec3(0, 1, 0));
    }
}

TEST(Tangents, SharedQuadCornersCollectBothTriangles)
{
    // A 2 by 2 square mapped onto the unit texture square: tangent (2, 0, 0) per triangle.
    const auto [tangents, bitangents] = ObjMesh::getTangentsFromVertices(
        vertices({{{0, 0, 0}, {0, 0}}, {{2, 0, 0}, {1, 0}}, {{2, 2, 0}, {1, 1}}, {{0, 2, 0}, {0, 1}}}),
        {0, 1, 3, 1, 2, 3});
    // Corners 0 and 2 belong to one triangle, corners 1 and 3 to both. Their 2 + 2 = 4 shows that
    // contributions are summed and neither averaged nor normalised.
    EXPECT_EQ(tangents[0], glm::vec3(2, 0, 0));
    EXPECT_EQ(tangents[2], glm::vec3(2, 0, 0));
    EXPECT_EQ(tangents[1], glm::vec3(4, 0, 0));
    EXPECT_EQ(tangents[3], glm::vec3(4, 0, 0));
    EXPECT_EQ(bitangents[1], glm::vec3(0, 4, 0));
}

TEST(Tangents, TextureTrianglesWithoutAreaAddNothing)
{
    // Triangle 0 1 2 is mapped properly. Triangle 1 2 3 shares two of its corners, but its
    // texture coordinates lie on one line; triangle 4 5 6 has three equal ones.
    const auto [tangents, bitangents] = ObjMesh::getTangentsFromVertices(vertices({{{0, 0, 0}, {0, 0}},
                                                                                   {{1, 0, 0}, {1, 0}},
                                                                                   {{0, 1, 0}, {0, 1}},
                                                                                   {{1, 1, 0}, {0.5f, 0.5f}},
                                                                                   {{0, 0, 1}, {0.5f, 0.5f}},
                                                                                   {{1, 0, 1}, {0.5f, 0.5f}},
                                                                                   {{0, 1, 1}, {0.5f, 0.5f}}}),
                                                                         {0, 1, 2, 1, 2, 3, 4, 5, 6});
    // Vertices 1 and 2 keep exactly what triangle 0 1 2 gave them. Vertices 3 to 6 occur only in
    // triangles without texture area, so they stay at zero instead of becoming infinite or NaN.
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_EQ(tangents[i], i < 3 ? glm::vec3(1, 0, 0) : glm::vec3(0));
        EXPECT_EQ(bitangents[i], i < 3 ? glm::vec3(0, 1, 0) : glm::vec3(0));
    }
}

TEST(Tangents, SumsThatWouldOverflowAreNotMade)
{
    // Texture coordinates 2e-38 apart: triangle 0 1 2 gets a tangent of 5e37, triangle 1 3 2
    // one of 2.5e37, and fourteen of those would carry corner 1 past the largest float.
    const float tiny = 2e-38f;
    std::vector<unsigned int> indices = {0, 1, 2};
    for (int i = 0; i < 14; ++i)
        indices.insert(indices.end(), {1, 3, 2});
    const auto [tangents, bitangents] = ObjMesh::getTangentsFromVertices(
        vertices({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {tiny, 0}}, {{0, 1, 0}, {0, 1}}, {{1, 1, 0}, {2 * tiny, 1}}}),
        indices);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_TRUE(std::isfinite(tangents[i].x) && std::isfinite(bitangents[i].y));
    }
    EXPECT_EQ(tangents[0].x, 5e37f) << "large tangents are kept while their sums stay finite";
    // Corner 1 holds 5e37 from the first triangle, and eleven more of 2.5e37 bring it to 3.25e38.
    // A twelfth would make 3.5e38, above the largest float of about 3.4e38, so the sum has to stop
    // there and not fall back to zero.
    EXPECT_GT(tangents[1].x, 3e38f);
}

TEST(Tangents, IndicesThatNameNoVertexAndAPartTriangleAreIgnored)
{
    // With three vertices, index 7 spoils the first triangle as a whole, though 0 and 1 are valid.
    // The trailing 2, 1 is too short to form a triangle.
    const auto [tangents, bitangents] = ObjMesh::getTangentsFromVertices(
        vertices({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}}), {0, 1, 7, 0, 1, 2, 2, 1});
    ASSERT_EQ(tangents.size(), 3u);
    EXPECT_EQ(tangents[0], glm::vec3(1, 0, 0)) << "only the one good triangle counts";
    EXPECT_EQ(bitangents[2], glm::vec3(0, 1, 0));
}

TEST(VerticesFromFile, NoValueThatIsNotFiniteReachesTheRecords)
{
    testing::internal::CaptureStdout();
    const std::vector<float> floats = ObjMesh::getVerticesFromFile(TEST_DATA_DIR "/model/zero-area-texcoords.obj");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(floats.size(), 6u * Mesh::kFloatsPerVertex);
    for (size_t v = 0; v < 6; ++v) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        // Position, normal and texture coordinate take floats 0 to 7, so this covers the six that
        // follow them. Comparing with zero also fails for NaN, which equals nothing.
        for (size_t k = 8; k < 14; ++k)
            EXPECT_EQ(floats[v * Mesh::kFloatsPerVertex + k], 0.0f);
    }
}

// Before an upload, no index may name a record the mesh does not have.
TEST(TrianglesPastVertices, AreDroppedAndTheRestKeepTheirOrder)
{
    // A triangle goes as a whole when one corner is out of range: with 3 vertices the valid
    // indices are 0 to 2, so 0 3 1 is dropped. A partial triangle at the end counts as one
    // dropped.
    const struct {
        const char* name;
        std::vector<unsigned int> indices;
        size_t vertexCount;
        std::vector<unsigned int> kept;
        size_t dropped;
    } cases[] = {
        {"all within", {0, 1, 2, 2, 1, 0}, 3, {0, 1, 2, 2, 1, 0}, 0},
        {"one corner past the end", {0, 1, 2, 0, 3, 1, 2, 1, 0}, 3, {0, 1, 2, 2, 1, 0}, 1},
        {"a last partial triangle", {0, 1, 2, 1}, 3, {0, 1, 2}, 1},
        {"the largest index", {4294967295u, 0, 1, 1, 2, 3}, 4, {1, 2, 3}, 1},
        {"no vertices", {0, 1, 2, 3, 4, 5}, 0, {}, 2},
        {"nothing", {}, 5, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits the list in place, so it gets a copy of the constant case.
        std::vector<unsigned int> indices = c.indices;
        EXPECT_EQ(ObjMesh::dropTrianglesPastVertices(indices, c.vertexCount), c.dropped);
        EXPECT_EQ(indices, c.kept);
    }
}

} // namespace
