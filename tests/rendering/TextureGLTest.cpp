// Textures read back from GL: formats, filters, mipmap chains, the uploaded bytes, and what a
// program samples from them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "rendering/Quad.h"
#include "rendering/Shader.h"
#include "rendering/Texture.h"
#include "tests/rendering/BoxFilter.h"
#include "tests/rendering/Support.h"
#include "tests/support/GLContext.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/Watchdog.h"

namespace {

using rendertest::boxHalf;
using rendertest::levelParameter;

// Leaves `texture` bound to the active unit, so a caller that needs another binding must restore
// it.
GLint parameter(GLuint texture, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The pixel format of an image by its channel count, as it is uploaded.
const GLenum kFormats[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};

// A pattern in which every byte differs from its neighbours, so skewed rows show.
std::vector<unsigned char> pattern(int width, int height, int channels)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * channels));
    // The bytes run 17, 54, 91 and so on, modulo 256. As 37 is odd, all 256 values appear before
    // the sequence repeats.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(17 + 37 * i);
    return pixels;
}

// Builds a Texture while standard output is captured, and hands the text to `output` if the caller
// wants to check it. GoogleTest allows one stdout capture at a time, so a call must not sit inside
// another capture.
Texture loadQuietly(const std::string& path, bool mipmaps, std::string* output = nullptr)
{
    testing::internal::CaptureStdout();
    Texture texture(path, Texture::Settings(mipmaps), false);
    // Fetching the text also ends the capture, so this runs even when `output` is null; otherwise
    // later output would be swallowed and the next capture would abort.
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

// `levels` comes from halving each side, rounding down, until both are 1: 8x4 has widths 8, 4, 2,
// 1, so four levels; 5x3 has 5, 2, 1, so three; 3x3 has 3, 1, so two. Without mipmaps there is
// only level 0. Three of the images have rows of 15, 5 and 6 bytes, which a four-byte row
// alignment would get wrong.
const FormatCase kFormatCases[] = {
    {"RgbaPngWithMipmaps", 8, 4, 4, false, true, GL_RGBA, 4},
    {"RgbJpegWithoutMipmaps", 8, 8, 3, true, false, GL_RGB, 1},
    {"RgbPngOddWidthWithMipmaps", 5, 3, 3, false, true, GL_RGB, 3},
    {"GreyPng", 5, 2, 1, false, false, GL_RED, 1},
    {"GreyAlphaPngWithMipmaps", 3, 3, 2, false, true, GL_RG, 2},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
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
    // Levels count from 0, so the last is `levels` - 1 and the next must be absent: for 8x4, level
    // 3 is 1 texel wide and level 4 reports width 0. Together the two checks catch a chain that is
    // too short or too long.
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
        std::vector<unsigned char> readBack(pixels.size() + 16, 0xEE);
        // With the default pack alignment of 4, GL would pad the 15-byte rows of the 5x3 RGB image
        // to 16, and the bytes would no longer line up with `pixels`.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glGetTexImage(GL_TEXTURE_2D, 0, kFormats[c.channels], GL_UNSIGNED_BYTE, readBack.data());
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
    // A name that was generated but never bound is not yet a texture to glIsTexture, so this asks
    // for more than a non-zero id. The width of 0 below then shows that no image was uploaded.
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
    // Replacing the normal map does not delete the earlier one, so an id copied before the
    // replacement still names a texture.
    EXPECT_EQ(glIsTexture(first), GL_TRUE);
    EXPECT_EQ(parameter(first, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(texture.normalmapId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

// The bytes of one level, read back in the layout they were uploaded in.
std::vector<unsigned char> levelPixels(GLuint texture, GLint level, int channels)
{
    // glGetTexImage below reads the texture bound to the active unit and this function binds none
    // itself, so it depends on levelParameter leaving `texture` bound. The product is the size
    // without row padding: level 1 of a 37x19 RGB image is 18x9, so 18 * 9 * 3 = 486 bytes.
    const size_t size = static_cast<size_t>(levelParameter(texture, level, GL_TEXTURE_WIDTH)) *
                        levelParameter(texture, level, GL_TEXTURE_HEIGHT) * channels;
    std::vector<unsigned char> pixels(size, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, kFormats[channels], GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

std::vector<unsigned char> seededNoise(int width, int height, int channels)
{
    // The seed depends on size and channel count: 37x19 with 3 channels gives 12111 + 1147 + 133 +
    // 3 = 13394. The C++ standard fixes the output of std::mt19937, so a case gets the same bytes
    // on every run and platform.
    std::mt19937 random(12111u + static_cast<unsigned>(width * 31 + height * 7 + channels));
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (unsigned char& byte : pixels)
        byte = static_cast<unsigned char>(random());
    return pixels;
}

// Every level of a mipmapped texture is the one glGenerateMipmap makes on this GL from the same
// level 0, byte for byte: the scene's own images and seeded noise of one to four channels, with
// sides that are powers of two (whose levels the texture builds itself) and sides that are not.
TEST(TextureGL, MipmapLevelsAreThoseTheGLGenerates)
{
    struct Case {
        const char* name;
        std::string path; // an image to load, or empty for noise of the size below
        int width, height, channels;
    };
    // Sizes are 0 for the files because the real ones come from decoding. The odd sides exercise
    // rounding down, and the single row and column a side that stays at 1 while the other shrinks.
    const Case cases[] = {
        {"scene rgba png", "Resources/Facade001_2K_Color.png", 0, 0, 0},
        {"scene rgb jpeg", "Resources/Ground003_2K_Color.jpg", 0, 0, 0},
        {"rgb 1024x1024", "", 1024, 1024, 3},
        {"rgba 512x256", "", 512, 256, 4},
        {"grey 256x256", "", 256, 256, 1},
        {"grey alpha 128x64", "", 128, 64, 2},
        {"rgb 64x16", "", 64, 16, 3},
        {"rgb odd 37x19", "", 37, 19, 3},
        {"rgba odd 37x19", "", 37, 19, 4},
        {"grey odd 37x19", "", 37, 19, 1},
        {"grey alpha odd 37x19", "", 37, 19, 2},
        {"rgb 6x5", "", 6, 5, 3},
        {"rgba row 7x1", "", 7, 1, 4},
        {"grey column 1x9", "", 1, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        if (path.empty())
            path = rendertest::writePng("noise-" + std::to_string(c.channels) + "-" + std::to_string(c.width) + "x" +
                                            std::to_string(c.height) + ".png",
                                        c.width, c.height, c.channels, seededNoise(c.width, c.height, c.channels));
        int width = 0, height = 0, channels = 0;
        // A last argument of 0 keeps the file's own channel count, which then selects the upload
        // format of the reference texture and the read-back format of both.
        unsigned char* decoded = stbi_load(path.c_str(), &width, &height, &channels, 0);
        ASSERT_NE(decoded, nullptr) << path;
        GLuint generated = 0;
        glGenTextures(1, &generated);
        glBindTexture(GL_TEXTURE_2D, generated);
        // Decoded rows have no padding; at alignment 4, GL would take the 111-byte rows of the
        // 37x19 RGB image to be 112 bytes apart and read past the buffer.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kFormats[channels]), width, height, 0, kFormats[channels],
                     GL_UNSIGNED_BYTE, decoded);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glGenerateMipmap(GL_TEXTURE_2D);
        stbi_image_free(decoded);

        const Texture texture = loadQuietly(path, true);

        int largest[4] = {0, 0, 0, 0}; // per channel, over all levels
        GLint level = 0;
        // Walks the reference chain until a level reports width 0. `level` is declared outside the
        // loop because its final value, the number of levels, is checked afterwards.
        for (; levelParameter(generated, level, GL_TEXTURE_WIDTH) > 0; ++level) {
            SCOPED_TRACE(level);
            // Sizes are asserted, not just expected: the byte loop below indexes both buffers with
            // one counter and relies on equal lengths.
            ASSERT_EQ(levelParameter(texture.id, level, GL_TEXTURE_WIDTH),
                      levelParameter(generated, level, GL_TEXTURE_WIDTH));
            ASSERT_EQ(levelParameter(texture.id, level, GL_TEXTURE_HEIGHT),
                      levelParameter(generated, level, GL_TEXTURE_HEIGHT));
            const std::vector<unsigned char> ours = levelPixels(texture.id, level, channels);
            const std::vector<unsigned char> theirs = levelPixels(generated, level, channels);
            // `i % channels` is the channel of a byte because levels are read back without row
            // padding. Bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and not
            // 254.
            for (size_t i = 0; i < ours.size(); ++i)
                largest[i % channels] = std::max(largest[i % channels], std::abs(ours[i] - theirs[i]));
        }
        EXPECT_EQ(levelParameter(texture.id, level, GL_TEXTURE_WIDTH), 0);
        // The cast rounds the logarithm down: for 37x19, log2(37) is about 5.2, which gives 6
        // levels with widths 37, 18, 9, 4, 2, 1.
        EXPECT_EQ(level, 1 + static_cast<GLint>(std::log2(std::max(width, height))));
        EXPECT_EQ(std::max({largest[0], largest[1], largest[2], largest[3]}), 0)
            << "largest difference per channel " << largest[0] << " " << largest[1] << " " << largest[2] << " "
            << largest[3];
        glDeleteTextures(1, &generated);
    }
}

// An image with a side beyond the GL's largest texture is halved until it fits and uploaded,
// with one line saying so; an image of exactly the largest size uploads as it is.
TEST(TextureGL, ImageLargerThanTheGLAllowsIsScaledDownToFit)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    using Side = int (*)(int limit);
    struct Case {
        const char* name;
        Side width, height;
        int channels;
        Side fittedWidth, fittedHeight;
    };
    // With a limit of 8192, for example: 8193x4 is halved once to 4096x2; 3x16385 once to 1x8192;
    // 32768x1 twice to 8192x1, its height staying at 1; and 8192x2 is left alone. Both sides halve
    // together, even when only one is too long.
    const Case cases[] = {
        {"one texel too wide", [](int l) { return l + 1; }, [](int) { return 4; }, 3, [](int l) { return l / 2; },
         [](int) { return 2; }},
        {"twice and one too tall", [](int) { return 3; }, [](int l) { return 2 * l + 1; }, 1, [](int) { return 1; },
         [](int l) { return l; }},
        {"four times too wide", [](int l) { return 4 * l; }, [](int) { return 1; }, 4, [](int l) { return l; },
         [](int) { return 1; }},
        {"exactly the largest", [](int l) { return l; }, [](int) { return 2; }, 2, [](int l) { return l; },
         [](int) { return 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = c.width(limit);
        int height = c.height(limit);
        std::vector<unsigned char> expected = pattern(width, height, c.channels);
        const std::string path = rendertest::writePng("oversized-" + std::to_string(width) + "x" + std::to_string(height) +
                                                          ".png",
                                                      width, height, c.channels, expected);
        std::string output;
        const Texture texture = loadQuietly(path, true, &output);

        // Taken before the loop because boxHalf updates `width` and `height` in place, which is
        // also what ends the loop.
        const std::string original = std::to_string(width) + "x" + std::to_string(height);
        while (width > limit || height > limit)
            expected = boxHalf(expected, width, height, c.channels);
        ASSERT_EQ(width, c.fittedWidth(limit));
        ASSERT_EQ(height, c.fittedHeight(limit));
        if (original == std::to_string(width) + "x" + std::to_string(height))
            EXPECT_EQ(output, "");
        else
            EXPECT_EQ(output, "Texture " + path + " is " + original + ", larger than this GL's limit of " +
                                  std::to_string(limit) + ": scaled down to " + std::to_string(width) + "x" +
                                  std::to_string(height) + "\n");
        EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_WIDTH), width);
        EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_HEIGHT), height);
        EXPECT_EQ(levelParameter(texture.id, 0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(kFormats[c.channels]));
        EXPECT_TRUE(levelPixels(texture.id, 0, c.channels) == expected) << "level 0 is not the filtered image";
        EXPECT_GT(levelParameter(texture.id, 1, GL_TEXTURE_WIDTH), 0) << "the mipmap chain is built from it";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Paths that are not regular files fail like a missing file, at once: a FIFO without a writer
// would block the open for ever, and a device never ends.
TEST(TextureGL, PathThatIsNotARegularFileFailsLikeAMissingOne)
{
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"fifo", testsupport::makeFifo(rendertest::scratchPath("fifo.png"))},
        {"zero device", "/dev/zero"},
        {"random device", "/dev/urandom"},
        {"directory", rendertest::scratchPath("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        // Zero names no texture, so the glIsTexture check below fails unless the lambda ran to its
        // end and stored a real id.
        GLuint id = 0;

        testsupport::finishesWithin(std::chrono::seconds(30), std::string("loading the ") + c.name + " as an image",
                                   [&] { id = loadQuietly(c.path, true, &output).id; });

        EXPECT_EQ(output, "Failed to load texture\n");
        EXPECT_EQ(glIsTexture(id), GL_TRUE);
        EXPECT_EQ(levelParameter(id, 0, GL_TEXTURE_WIDTH), 0);
    }
}

// Draws the texture over a 64 by 64 viewport with the screen quad, whose texture coordinate t
// runs from 0 at the bottom edge to 1 at the top, and reads pixels back.
class TextureSampling : public testing::Test {
protected:
    // Runs once before the suite's first test, so the tests share one program. The sampler is
    // fixed to unit 1, which must match the unit that draw binds the texture to.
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
        // Blending would mix the sampled colour with what is already there, and a depth test could
        // reject the quad against depths left by earlier draws, as nothing is cleared here.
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

    // Pixel centres lie at half coordinates, so y = 6 samples t = 6.5 / 64, which is 0.81 rows
    // into the image, between the centres of rows 0 and 1, both red. y = 57 gives 7.19 rows,
    // between rows 6 and 7, both blue, so linear filtering returns pure colours. Within half a row
    // of an edge, GL_REPEAT would blend in the opposite row.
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
    // Without a swizzle, a GL_RED texture samples as (r, 0, 0, 1) and a GL_RG texture as (r, g, 0,
    // 1). The expected values need the first channel repeated in red, green and blue, and the
    // second of two channels seen as alpha.
    const Case cases[] = {
        {"grey", 1, {128}, {128, 128, 128, 255}},
        {"grey with alpha", 2, {200, 100}, {200, 200, 200, 100}},
        {"rgb", 3, {10, 20, 30}, {10, 20, 30, 255}},
        {"rgba", 4, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels;
        // Nine equal texels make a 3x3 image of one colour, so neither filtering nor the choice of
        // mipmap level changes the sampled value.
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
