// Textures read back from GL: formats, filters, mipmap chains, the uploaded bytes, and what a
// program samples from them.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "rendering/Quad.h"
#include "rendering/Shader.h"
#include "rendering/Texture.h"
#include "tests/rendering/Support.h"
#include "tests/support/GLContext.h"

namespace {

GLint levelParameter(GLuint texture, GLint level, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

GLint parameter(GLuint texture, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// A pattern in which every byte differs from its neighbours, so skewed rows show.
std::vector<unsigned char> pattern(int width, int height, int channels)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * channels));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(17 + 37 * i);
    return pixels;
}

Texture loadQuietly(const std::string& path, bool mipmaps, std::string* output = nullptr)
{
    testing::internal::CaptureStdout();
    Texture texture(path, Texture::Settings(mipmaps), false);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (output)
        *output = printed;
    return texture;
}

struct FormatCase {
    const char* name;
    int width, height, channels;
    bool jpeg;
    bool mipmaps;
    GLint internalFormat;
    GLint levels; // number of levels with a non-zero width
};

const FormatCase kFormatCases[] = {
    {"RgbaPngWithMipmaps", 8, 4, 4, false, true, GL_RGBA, 4},
    {"RgbJpegWithoutMipmaps", 8, 8, 3, true, false, GL_RGB, 1},
    {"RgbPngOddWidthWithMipmaps", 5, 3, 3, false, true, GL_RGB, 3},
    {"GreyPng", 5, 2, 1, false, false, GL_RED, 1},
    {"GreyAlphaPngWithMipmaps", 3, 3, 2, false, true, GL_RG, 2},
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextureFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(TextureFormat, UploadsWithItsFormatFiltersAndLevels)
{
    const FormatCase& c = GetParam();
    const std::vector<unsigned char> pixels = pattern(c.width, c.height, c.channels);
    const std::string path = c.jpeg ? rendertest::writeJpeg(std::string(c.name) + ".jpg", c.width, c.height, pixels)
                                    : rendertest::writePng(std::string(c.name) + ".png", c.width, c.height,
                                                           c.channels, pixels);

    std::string output;
    const Texture texture = loadQuietly(path, c.mipmaps, &output);

    EXPECT_EQ(output, "");
    EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
    EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_HEIGHT), c.height);
    EXPECT_NE(levelParameter(texture.id, c.levels - 1, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(levelParameter(texture.id, c.levels, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_MIN_FILTER), c.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(texture.normalmapId, 0u);
    EXPECT_FALSE(texture.transparent);

    // Lossless images come back byte for byte: rows whose length is not a multiple of four
    // bytes were neither skewed nor read past their end.
    if (!c.jpeg) {
        const GLenum formats[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
        std::vector<unsigned char> readBack(pixels.size() + 16, 0xEE);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glGetTexImage(GL_TEXTURE_2D, 0, formats[c.channels], GL_UNSIGNED_BYTE, readBack.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        readBack.resize(pixels.size());
        EXPECT_EQ(readBack, pixels);
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the upload must leave the unpack alignment as it found it";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Images, TextureFormat, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(TextureGL, MissingFilePrintsOnceAndStillNamesATexture)
{
    std::string output;
    const Texture texture = loadQuietly(rendertest::scratchPath("no-such-image.png"), true, &output);

    EXPECT_EQ(output, "Failed to load texture\n");
    EXPECT_NE(texture.id, 0u);
    EXPECT_EQ(glIsTexture(texture.id), GL_TRUE);
    EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_WIDTH), 0);
}

TEST(TextureGL, NormalMapIsAddedAndReplaced)
{
    const std::string path = rendertest::writePng("normal.png", 2, 2, 3, pattern(2, 2, 3));
    Texture texture = loadQuietly(path, false);
    ASSERT_EQ(texture.normalmapId, 0u);

    texture.addNormalmap(path, Texture::Settings(true));
    const uint32_t first = texture.normalmapId;
    texture.addNormalmap(path, Texture::Settings(false));

    EXPECT_NE(first, 0u);
    EXPECT_NE(first, texture.id);
    EXPECT_NE(texture.normalmapId, first);
    EXPECT_EQ(glIsTexture(first), GL_TRUE);
    EXPECT_EQ(parameter(first, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(texture.normalmapId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

// Every smaller level is the box filter of the one above it: each texel the rounded average of
// its 2 by 2 block, the last row or column repeated where a level has an odd size. Worked out
// here byte by byte and compared with what GL holds for each level.
TEST(TextureGL, MipmapLevelsAreBoxFilteredFromTheLevelAbove)
{
    struct Case {
        const char* name;
        int width, height, channels;
    };
    const Case cases[] = {
        {"rgb 8x4", 8, 4, 3}, {"rgba 4x4", 4, 4, 4}, {"rgb odd 5x3", 5, 3, 3}, {"rgba odd 7x1", 7, 1, 4},
        {"grey 3x6", 3, 6, 1}, {"grey alpha 6x5", 6, 5, 2},
    };
    const GLenum formats[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> expected = pattern(c.width, c.height, c.channels);
        const Texture texture = loadQuietly(
            rendertest::writePng("box-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png", c.width,
                                 c.height, c.channels, expected),
            true);

        int width = c.width;
        int height = c.height;
        for (GLint level = 1; width > 1 || height > 1; ++level) {
            SCOPED_TRACE(level);
            const int halfWidth = std::max(1, width / 2);
            const int halfHeight = std::max(1, height / 2);
            std::vector<unsigned char> half;
            for (int y = 0; y < halfHeight; ++y)
                for (int x = 0; x < halfWidth; ++x)
                    for (int channel = 0; channel < c.channels; ++channel) {
                        const auto at = [&](int column, int row) {
                            column = std::min(column, width - 1);
                            row = std::min(row, height - 1);
                            return static_cast<int>(expected[(static_cast<size_t>(row) * width + column) * c.channels +
                                                             channel]);
                        };
                        const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                        at(2 * x + 1, 2 * y + 1);
                        half.push_back(static_cast<unsigned char>((sum + 2) / 4));
                    }
            width = halfWidth;
            height = halfHeight;
            expected = half;

            ASSERT_EQ(levelParameter(texture.id, level, GL_TEXTURE_WIDTH), width);
            ASSERT_EQ(levelParameter(texture.id, level, GL_TEXTURE_HEIGHT), height);
            std::vector<unsigned char> readBack(expected.size(), 0xEE);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, level, formats[c.channels], GL_UNSIGNED_BYTE, readBack.data());
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            EXPECT_EQ(readBack, expected);
        }
    }
}

// Draws the texture over a 64 by 64 viewport with the screen quad, whose texture coordinate t
// runs from 0 at the bottom edge to 1 at the top, and reads pixels back.
class TextureSampling : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string vs = rendertest::writeFile("sample.vs", "#version 420 core\n"
                                                                  "layout(location = 0) in vec3 aPosition;\n"
                                                                  "layout(location = 1) in vec2 aTexCoord;\n"
                                                                  "out vec2 uv;\n"
                                                                  "void main() { uv = aTexCoord; gl_Position = vec4(aPosition, 1.0); }\n");
        const std::string fs = rendertest::writeFile("sample.fs", "#version 420 core\n"
                                                                  "in vec2 uv;\n"
                                                                  "layout(binding = 1) uniform sampler2D image;\n"
                                                                  "out vec4 colour;\n"
                                                                  "void main() { colour = texture(image, uv); }\n");
        program = new Shader(vs.c_str(), fs.c_str());
    }
    // Other suites draw with the program entry's fixed state.
    void TearDown() override
    {
        glEnable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }

    testgl::Rgba draw(const Texture& texture, int x, int y)
    {
        program->use();
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, 64, 64);
        renderQuad();
        glFinish();
        return testgl::readPixel(x, y);
    }

    static Shader* program;
};

Shader* TextureSampling::program = nullptr;

TEST_F(TextureSampling, TopRowOfTheImageIsAtTZero)
{
    // Four red rows above four blue rows.
    std::vector<unsigned char> pixels;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 4; ++column)
            pixels.insert(pixels.end(), {static_cast<unsigned char>(row < 4 ? 255 : 0), 0,
                                         static_cast<unsigned char>(row < 4 ? 0 : 255)});
    const Texture texture = loadQuietly(rendertest::writePng("red-over-blue.png", 4, 8, 3, pixels), false);

    const testgl::Rgba nearTZero = draw(texture, 32, 6);
    const testgl::Rgba nearTOne = draw(texture, 32, 57);

    EXPECT_EQ(nearTZero.r, 255);
    EXPECT_EQ(nearTZero.b, 0);
    EXPECT_EQ(nearTOne.r, 0);
    EXPECT_EQ(nearTOne.b, 255);
}

TEST_F(TextureSampling, OneAndTwoChannelImagesLookGrey)
{
    struct Case {
        const char* name;
        int channels;
        std::vector<unsigned char> texel;
        testgl::Rgba seen;
    };
    const Case cases[] = {
        {"grey", 1, {128}, {128, 128, 128, 255}},
        {"grey with alpha", 2, {200, 100}, {200, 200, 200, 100}},
        {"rgb", 3, {10, 20, 30}, {10, 20, 30, 255}},
        {"rgba", 4, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 9; ++i)
            pixels.insert(pixels.end(), c.texel.begin(), c.texel.end());
        const Texture texture =
            loadQuietly(rendertest::writePng("uniform-" + std::to_string(c.channels) + ".png", 3, 3, c.channels, pixels),
                        true);

        const testgl::Rgba seen = draw(texture, 32, 32);

        EXPECT_NEAR(seen.r, c.seen.r, 1);
        EXPECT_NEAR(seen.g, c.seen.g, 1);
        EXPECT_NEAR(seen.b, c.seen.b, 1);
        EXPECT_NEAR(seen.a, c.seen.a, 1);
    }
}

} // namespace
