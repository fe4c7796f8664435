// GPU meshes, line sets and the screen quad against the real driver: buffer sizes, attribute
// layout and primitive counts are read back from GL.
#include <cstddef>
#include <vector>

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "rendering/Lines.h"
#include "rendering/Mesh.h"
#include "rendering/Quad.h"
#include "tests/rendering/Support.h"

namespace {

// The query leaves the buffer bound to the target. The GL_ELEMENT_ARRAY_BUFFER binding belongs to
// the bound vertex array, so calling this for an element buffer while a vertex array is bound also
// changes that array's element buffer.
GLint bufferSize(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    // Starts at -1 so that a failed query, which writes nothing, cannot pass for a buffer of zero
    // bytes.
    GLint size = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return size;
}

// Two triangles over four vertices of 14 floats each; every float distinct, so a layout
// read back at the wrong offset shows.
Mesh twoTriangles()
{
    // 4 * 14 = 56 floats, running from 0.00 to 0.55 in steps of 0.01.
    std::vector<float> vertices(4 * Mesh::kFloatsPerVertex);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = 0.01f * static_cast<float>(i);
    // The triangles share vertices 0 and 2, so four vertices serve six indices.
    return Mesh(vertices, {0, 1, 2, 0, 2, 3});
}

class MeshGL : public testing::Test {
protected:
    // Primitive counts need a program; the line program reads only location 0.
    void SetUp() override { glUseProgram(rendertest::framePrograms().line.id); }
    // GL keeps an error flag until it is read, so an error raised earlier in the test, SetUp
    // included, still shows up here.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

TEST_F(MeshGL, TwoTrianglesUploadTheirBytesAndDrawSixIndices)
{
    const Mesh mesh = twoTriangles();

    // 4 vertices * 14 floats * 4 bytes = 224 bytes; below, 6 indices * 4 bytes = 24.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mesh.VBO), 224);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, mesh.EBO), 24);
    EXPECT_EQ(mesh.indexCount, 6);
    EXPECT_EQ(mesh.vertices.size(), 56u);
    EXPECT_EQ(rendertest::primitivesGenerated([&] { mesh.render(); }), 2u);
}

TEST_F(MeshGL, VertexArrayRecordsTheInterleavedLayoutAndElementBuffer)
{
    const Mesh mesh = twoTriangles();
    struct Expected {
        GLuint location;
        GLint components;
        GLintptr offset;
    };
    // Offsets are in bytes, 4 per float: the attributes take 3, 3, 2, 3 and 3 floats, so they
    // start after 0, 3, 6, 8 and 11 floats, at 0, 12, 24, 32 and 44. The 14 floats together give
    // the stride of 56.
    const Expected layout[] = {{0, 3, 0}, {1, 3, 12}, {2, 2, 24}, {3, 3, 32}, {4, 3, 44}};

    glBindVertexArray(mesh.VAO);
    for (const Expected& attribute : layout) {
        SCOPED_TRACE(attribute.location);
        // normalized starts at 1 because the expected GL_FALSE is 0; a query that wrote nothing
        // would otherwise pass.
        GLint enabled = 0, size = 0, stride = 0, type = 0, normalized = 1, buffer = 0;
        void* offset = nullptr;
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribPointerv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, attribute.components);
        EXPECT_EQ(stride, 56);
        EXPECT_EQ(type, GL_FLOAT);
        EXPECT_EQ(normalized, GL_FALSE);
        EXPECT_EQ(static_cast<GLuint>(buffer), mesh.VBO);
        EXPECT_EQ(reinterpret_cast<GLintptr>(offset), attribute.offset);
    }
    // The element buffer binding is part of the vertex array's state, so it has to be read before
    // the array is unbound.
    GLint elements = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    EXPECT_EQ(static_cast<GLuint>(elements), mesh.EBO);
    glBindVertexArray(0);
}

TEST_F(MeshGL, EmptyMeshDrawsNothing)
{
    const Mesh mesh({}, {});

    EXPECT_EQ(mesh.indexCount, 0);
    // The expected 0 means a real buffer without storage, since bufferSize() gives -1 when its
    // query fails.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mesh.VBO), 0);
    EXPECT_EQ(rendertest::primitivesGenerated([&] { mesh.render(); }), 0u);
}

TEST_F(MeshGL, CopiesShareGLNamesAndListsAndOutliveEachOther)
{
    // Held on the heap so that the original can be destroyed while its copy is still in scope.
    Mesh* original = new Mesh(twoTriangles());
    const Mesh copy = *original;
    EXPECT_EQ(copy.VAO, original->VAO);
    EXPECT_EQ(copy.VBO, original->VBO);
    EXPECT_EQ(copy.EBO, original->EBO);
    EXPECT_TRUE(copy.vertices.sharesWith(original->vertices));
    EXPECT_TRUE(copy.indices.sharesWith(original->indices));

    delete original;

    // glIsVertexArray is true just for names that exist, so this fails if destroying the original
    // deleted the shared vertex array.
    EXPECT_EQ(glIsVertexArray(copy.VAO), GL_TRUE);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, copy.VBO), 224);
    // Index 55 is the last of the 56 floats, so the shared list must still be there to its end
    // after the original is gone.
    EXPECT_EQ(copy.vertices[55], 0.55f);
    EXPECT_EQ(rendertest::primitivesGenerated([&] { copy.render(); }), 2u);
}

TEST_F(MeshGL, LinesDrawOneSegmentPerWholePair)
{
    struct Case {
        const char* name;
        size_t points;
        unsigned int segments;
    };
    // A last point without a partner starts no segment: 5 points give 5 / 2 = 2 segments, while
    // pointCount and the vertex buffer still count all 5.
    const Case cases[] = {{"none", 0, 0}, {"one", 1, 0}, {"two", 2, 1}, {"five", 5, 2}, {"six", 6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vector> points;
        // x differs from point to point, so no segment repeats another and the count of primitives
        // depends on the pairs alone.
        for (size_t i = 0; i < c.points; ++i)
            points.emplace_back(static_cast<float>(i), 1.0f, -2.0f);
        const Lines lines(points);

        EXPECT_EQ(lines.pointCount, static_cast<int32_t>(c.points));
        // Three floats of 4 bytes make 12 bytes per point, so five points take 60.
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, lines.VBO), static_cast<GLint>(12 * c.points));
        EXPECT_EQ(rendertest::primitivesGenerated([&] { lines.render(); }), c.segments);
        // Smoothing is expected to stay on after render(); it is global GL state, so later draws
        // inherit it.
        EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH), GL_TRUE);
    }
}

TEST_F(MeshGL, LinesUploadPointsInOrder)
{
    const Lines lines({Vector(1, 2, 3), Vector(4, 5, 6)});
    float uploaded[6] = {};

    glBindBuffer(GL_ARRAY_BUFFER, lines.VBO);
    // sizeof(uploaded) is 24 bytes, exactly the two points of three floats.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(uploaded), uploaded);

    const float expected[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uploaded[i], expected[i]) << i;
}

// Exact repeats of a segment are left out of the draw (the depth test would reject every one of
// their samples), while the vertex buffer keeps every point as given. A segment with its ends
// swapped is not a repeat: it may rasterise to other samples.
TEST_F(MeshGL, LinesDrawEachRepeatedSegmentOnce)
{
    const Vector a(0, 0, -2), b(1, 0, -2), c(0, 1, -2), d(1, 1, -2);
    // Read as pairs: (a, b), (c, d), (a, b), (b, a), (a, b), (c, d), and a last d with no partner.
    // Pairs three, five and six repeat earlier ones, which leaves 3 segments, or 6 indices.
    const std::vector<Vector> points = {a, b, c, d, a, b, b, a, a, b, c, d, d};
    const Lines lines(points);

    EXPECT_EQ(lines.pointCount, 13);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, lines.VBO), 13 * 12);
    EXPECT_EQ(lines.indexCount, 6);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, lines.EBO), 6 * 4);
    EXPECT_EQ(rendertest::primitivesGenerated([&] { lines.render(); }), 3u);

    // The segments drawn are the first copies, in their order: (a, b), (c, d), (b, a).
    unsigned int indices[6] = {};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lines.EBO);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof(indices), indices);
    // The kept pairs begin at points 0, 2 and 6, so the indices refer to positions in the vertex
    // buffer as given, not to a packed list of distinct points.
    const unsigned int expected[6] = {0, 1, 2, 3, 6, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expected[i]) << i;
}

TEST_F(MeshGL, QuadIsMadeOnceAndDrawnAsAStrip)
{
    // After this call the quad exists, whether it was made here or by an earlier draw in the same
    // process. The names are noted next, so that the second call can be shown to reuse them.
    renderQuad();
    const uint32_t vao = quadVAO;
    const uint32_t vbo = quadVBO;
    ASSERT_NE(vao, 0u);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vbo), 80);

    EXPECT_EQ(rendertest::primitivesGenerated([] { renderQuad(); }), 2u);
    EXPECT_EQ(quadVAO, vao);
    EXPECT_EQ(quadVBO, vbo);
}

} // namespace
