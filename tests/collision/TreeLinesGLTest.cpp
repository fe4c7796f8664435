// The kd-tree's cells streamed to a line set, point by point from the cells, give the buffers
// that get_lines' points call for: every point in order, and the first copy of every segment
// (by the bits of its coordinates) in the element buffer, read back from GL.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <glad/gl.h>

#include "collision/KDTree.h"
#include "rendering/Lines.h"
#include "tests/support/QuietCout.h"
#include "tests/support/SceneBuilder.h"

namespace {

template <typename T>
std::vector<T> bufferContents(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    std::vector<T> contents(static_cast<size_t>(size) / sizeof(T));
    glGetBufferSubData(target, 0, size, contents.data());
    return contents;
}

// The buffers worked out plainly: the points' floats, and the indices of each segment whose
// six coordinates no segment before it had.
void expectBuffersOf(const Lines& lines, const std::vector<Vector>& points)
{
    std::vector<float> floats;
    for (const Vector& p : points)
        floats.insert(floats.end(), {p[0], p[1], p[2]});
    std::vector<unsigned int> indices;
    std::set<std::array<uint32_t, 6>> seen;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        std::array<uint32_t, 6> bits;
        std::memcpy(bits.data(), &points[i], sizeof(Vector));
        std::memcpy(bits.data() + 3, &points[i + 1], sizeof(Vector));
        if (seen.insert(bits).second)
            indices.insert(indices.end(), {static_cast<unsigned int>(i), static_cast<unsigned int>(i + 1)});
    }

    EXPECT_EQ(lines.pointCount, static_cast<int32_t>(points.size()));
    EXPECT_EQ(lines.indexCount, static_cast<int32_t>(indices.size()));
    glBindVertexArray(0); // so that binding the element buffer below changes no vertex array
    const std::vector<float> uploaded = bufferContents<float>(GL_ARRAY_BUFFER, lines.VBO);
    ASSERT_EQ(uploaded.size(), floats.size());
    EXPECT_EQ(std::memcmp(uploaded.data(), floats.data(), floats.size() * sizeof(float)), 0);
    EXPECT_EQ(bufferContents<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, lines.EBO), indices);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TreeLines, StreamedFromTheCellsWithEveryPointAndEachFirstCopy)
{
    // Coordinates on a coarse grid, so that many cells share edges (repeats to leave out),
    // and enough points for several chunks of the stream.
    std::mt19937 rng(12111);
    std::uniform_int_distribution<int> coordinate(-40, 40);
    SceneBuilder scene;
    for (int i = 0; i < 6000; ++i)
        scene.add_point(Vector(float(coordinate(rng)), float(coordinate(rng)) * 0.5f, float(coordinate(rng) % 7)));
    QuietCout quiet;
    const KDTree tree(scene.list);
    const std::vector<KDTree::Cell> cells = tree.get_cells();

    const Lines streamed(24 * cells.size(), [&cells](size_t i) { return KDTree::cell_point(cells[i / 24], int(i % 24)); });

    EXPECT_LT(streamed.indexCount, streamed.pointCount) << "no repeats: the case shows nothing";
    expectBuffersOf(streamed, tree.get_lines());
}

// Points that never repeat a segment fill the table of segments seen past the room it starts
// with; it grows and still tells every segment apart. An odd last point is kept, not drawn.
TEST(TreeLines, DistinctSegmentsOutgrowTheTableOfSegmentsSeen)
{
    std::vector<Vector> points;
    for (int i = 0; i < 40001; ++i)
        points.emplace_back(float(i), float(i % 13), -float(i % 7));

    const Lines lines(points);

    EXPECT_EQ(lines.indexCount, 40000);
    expectBuffersOf(lines, points);
}

} // namespace
