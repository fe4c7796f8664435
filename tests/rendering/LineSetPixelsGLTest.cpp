// A line set draws each distinct segment once (see rendering/Lines.h). Drawn here over the
// kd-tree's own cell outlines, with the frame's line program and GL state, it must give the
// pixels of glDrawArrays(GL_LINES, 0, pointCount) over every point as given: in a single-sample
// framebuffer and in a multisampled one with multisampling on and off.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "collision/KDTree.h"
#include "rendering/Lines.h"
#include "tests/rendering/Support.h"
#include "tests/support/QuietCout.h"
#include "tests/support/SceneBuilder.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Triangles scattered through a 10 unit cube, their corners shared by position as the
// collision system shares them, and the tree over those corners as the scene builds it.
struct TreeLines {
    SceneBuilder scene;
    std::vector<Vector> points;
    std::vector<float> triangleCorners; // x, y, z of every corner, three per triangle
};

const TreeLines& treeLines()
{
    static const TreeLines* lines = [] {
        auto* built = new TreeLines;
        std::mt19937 random(12111);
        std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
        std::uniform_real_distribution<float> offset(-0.8f, 0.8f);
        for (int i = 0; i < 120; ++i) {
            const Vector a(coordinate(random), coordinate(random), coordinate(random));
            const Vector b = a + Vector(offset(random), offset(random), offset(random));
            const Vector c = a + Vector(offset(random), offset(random), offset(random));
            built->scene.add(a, b, c);
            for (const Vector& corner : {a, b, c})
                built->triangleCorners.insert(built->triangleCorners.end(), {corner[0], corner[1], corner[2]});
        }
        QuietCout quiet; // the build's timing line
        const KDTree tree(built->scene.list);
        built->points = tree.get_lines();
        return built;
    }();
    return *lines;
}

// A vertex array over x, y, z floats at location 0, as Lines lays its points out.
GLuint positionsArray(const std::vector<float>& flat)
{
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(float)), flat.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindVertexArray(0);
    return vao;
}

// A colour and depth framebuffer of kWidth by kHeight with `samples` samples (0: one).
GLuint framebuffer(int samples)
{
    GLuint fbo = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return fbo;
}

struct Setting {
    const char* name;
    int samples;      // of the framebuffer drawn into; 0 is single-sample
    bool multisample; // GL_MULTISAMPLE, which the Q key toggles
    glm::vec3 eye;    // camera position, looking at the origin
};

void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

class LineSetPixels : public testing::TestWithParam<Setting> {
protected:
    static void SetUpTestSuite()
    {
        const TreeLines& lines = treeLines();
        std::vector<float> flat;
        for (const Vector& point : lines.points)
            flat.insert(flat.end(), {point[0], point[1], point[2]});
        everyPointArray = positionsArray(flat);
        trianglesArray = positionsArray(lines.triangleCorners);
        lineSet = new Lines(lines.points);
        single = framebuffer(0);
        multi = framebuffer(4);
    }

    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_MULTISAMPLE);
        glDepthFunc(GL_LESS);
        glViewport(0, 0, 1280, 720);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Draws the triangles, then the lines with `drawLines`, as the frame does: the line program
    // with the scene's state (depth test, blending with source alpha, multisampling as set), and
    // returns the single-sample pixels, resolved from the multisampled buffer where there is one.
    template <typename DrawLines>
    std::vector<unsigned char> frame(const Setting& setting, DrawLines drawLines)
    {
        Shader line = rendertest::framePrograms().line;
        glBindFramebuffer(GL_FRAMEBUFFER, setting.samples ? multi : single);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (setting.multisample)
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
        glClearColor(0.6f, 0.9f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        line.use();
        line.setMat4("projection", glm::perspective(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 100.0f));
        line.setMat4("view", glm::lookAt(setting.eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        line.setMat4("model", glm::mat4(1.0f));
        // The triangles first, so that the depth test hides some lines behind them.
        glBindVertexArray(trianglesArray);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(treeLines().triangleCorners.size() / 3));
        drawLines();

        if (setting.samples) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, multi);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, single);
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, single);
        std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }

    std::vector<unsigned char> lineSetFrame(const Setting& setting)
    {
        return frame(setting, [] { lineSet->render(); });
    }

    // The line set's drawing steps with the draw over every point as given.
    std::vector<unsigned char> everyPointFrame(const Setting& setting)
    {
        return frame(setting, [] {
            glEnable(GL_LINE_SMOOTH);
            glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
            glBindVertexArray(everyPointArray);
            glLineWidth(1.0f);
            glDrawArrays(GL_LINES, 0, lineSet->pointCount);
            glLineWidth(1.0f);
        });
    }

    static GLuint everyPointArray, trianglesArray, single, multi;
    static Lines* lineSet;
};

GLuint LineSetPixels::everyPointArray = 0;
GLuint LineSetPixels::trianglesArray = 0;
GLuint LineSetPixels::single = 0;
GLuint LineSetPixels::multi = 0;
Lines* LineSetPixels::lineSet = nullptr;

// How two frames differ: pixels with any byte apart, and the largest byte difference.
struct Difference {
    size_t pixels = 0;
    int largest = 0;
};

Difference compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    Difference difference;
    for (size_t i = 0; i < a.size(); i += 4) {
        int largest = 0;
        for (size_t c = 0; c < 4; ++c)
            largest = std::max(largest, std::abs(int(a[i + c]) - int(b[i + c])));
        difference.pixels += largest > 0;
        difference.largest = std::max(difference.largest, largest);
    }
    return difference;
}

const Setting kSettings[] = {
    {"SingleSample", 0, true, {3.0f, 2.0f, 12.0f}},
    {"MultisampledWithMultisamplingOn", 4, true, {3.0f, 2.0f, 12.0f}},
    {"MultisampledWithMultisamplingOff", 4, false, {3.0f, 2.0f, 12.0f}},
    {"SingleSampleFromInsideTheCloud", 0, true, {1.0f, -0.5f, 2.0f}},
    {"MultisampledFromInsideTheCloud", 4, true, {1.0f, -0.5f, 2.0f}},
};

TEST_P(LineSetPixels, EqualTheDrawOfEveryPoint)
{
    const Setting& setting = GetParam();
    // The proof says something only if the tree's lines repeat segments, as neighbouring cells
    // share their edges, and the lines cover a good part of the picture.
    ASSERT_LT(lineSet->indexCount, lineSet->pointCount);
    const std::vector<unsigned char> background = frame(setting, [] {});

    const std::vector<unsigned char> drawn = lineSetFrame(setting);
    const std::vector<unsigned char> reference = everyPointFrame(setting);

    EXPECT_GT(compare(drawn, background).pixels, size_t(kWidth * kHeight / 20));
    const Difference difference = compare(drawn, reference);
    EXPECT_EQ(difference.pixels, 0u) << "largest byte difference " << difference.largest << "; "
                                     << lineSet->pointCount / 2 << " segments, "
                                     << lineSet->indexCount / 2 << " distinct";
}

// The premise, shown the other way round: were a repeated segment's samples not rejected by the
// depth test, drawing it again would blend its colour in twice, and the comparison above sees it.
TEST_P(LineSetPixels, DifferWhereRepeatsWouldPassTheDepthTest)
{
    const Setting& setting = GetParam();
    glDepthFunc(GL_LEQUAL);

    const std::vector<unsigned char> drawn = lineSetFrame(setting);
    const std::vector<unsigned char> reference = everyPointFrame(setting);

    EXPECT_GT(compare(drawn, reference).pixels, 0u);
}

INSTANTIATE_TEST_SUITE_P(KDTreeCells, LineSetPixels, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Setting>& info) { return info.param.name; });

} // namespace
