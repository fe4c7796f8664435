#include "rendering/Texture.h"

#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <vector>

#include <glad/gl.h>
#include <stb_image.h>

namespace {

// The GL pixel format of a decoded image. Three and four channels keep their own layout; one
// and two channels are grey and grey with alpha, stored as red and red-green and spread back
// out by the texture swizzle, so samplers see (g, g, g, 1) and (g, g, g, a) as a three-channel
// upload would have looked.
GLenum formatFor(int channels)
{
    switch (channels) {
    case 1: {
        const GLint grey[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
        return GL_RED;
    }
    case 2: {
        const GLint greyAlpha[] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
        return GL_RG;
    }
    case 4:
        return GL_RGBA;
    default:
        return GL_RGB;
    }
}

void uploadLevel(GLint level, const unsigned char* pixels, int width, int height, GLenum format)
{
    // The decoder packs rows tightly; with GL's default alignment of 4, a row whose length is
    // not a multiple of 4 bytes would be read with padding that is not there, running past
    // the end of the buffer.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

// One mipmap level from the level above: each texel the average of the 2 by 2 block above it
// (clamped at an odd edge). The channel count is a template argument so that the inner loop
// unrolls for the three- and four-channel images the scene is made of.
template <int Channels>
void halveInto(const unsigned char* pixels, int width, int height, unsigned char* half)
{
    const int halfWidth = std::max(1, width / 2);
    const int halfHeight = std::max(1, height / 2);
    const size_t stride = static_cast<size_t>(width) * Channels;
    for (int y = 0; y < halfHeight; ++y) {
        const unsigned char* row0 = pixels + static_cast<size_t>(2 * y) * stride;
        const unsigned char* row1 = pixels + static_cast<size_t>(std::min(2 * y + 1, height - 1)) * stride;
        unsigned char* out = half + static_cast<size_t>(y) * halfWidth * Channels;
        for (int x = 0; x < halfWidth; ++x) {
            const size_t left = static_cast<size_t>(2 * x) * Channels;
            const size_t right = static_cast<size_t>(std::min(2 * x + 1, width - 1)) * Channels;
            for (int c = 0; c < Channels; ++c)
                out[c] = static_cast<unsigned char>(
                    (row0[left + c] + row0[right + c] + row1[left + c] + row1[right + c] + 2) / 4);
            out += Channels;
        }
    }
}

void halveInto(const unsigned char* pixels, int width, int height, int channels, unsigned char* half)
{
    switch (channels) {
    case 1: return halveInto<1>(pixels, width, height, half);
    case 2: return halveInto<2>(pixels, width, height, half);
    case 3: return halveInto<3>(pixels, width, height, half);
    default: return halveInto<4>(pixels, width, height, half);
    }
}

struct Level {
    int width, height;
    size_t offset; // into the chain's buffer
};

// Levels 1 and below of an image, packed one after the other.
struct MipChain {
    std::vector<Level> levels;
    std::unique_ptr<unsigned char[]> pixels; // left uninitialised: every byte is written
};

MipChain buildMipChain(const unsigned char* pixels, int width, int height, int channels)
{
    MipChain chain;
    size_t total = 0;
    for (int w = width, h = height; w > 1 || h > 1;) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        chain.levels.push_back({w, h, total});
        total += static_cast<size_t>(w) * h * channels;
    }
    chain.pixels.reset(new unsigned char[std::max<size_t>(total, 1)]);
    const unsigned char* above = pixels;
    int aboveWidth = width;
    int aboveHeight = height;
    for (const Level& level : chain.levels) {
        unsigned char* out = chain.pixels.get() + level.offset;
        halveInto(above, aboveWidth, aboveHeight, channels, out);
        above = out;
        aboveWidth = level.width;
        aboveHeight = level.height;
    }
    return chain;
}

// Uploads level 0 and, when asked, every smaller level down to 1 by 1. Software GL builds
// mipmaps by rendering each level, which costs several times the image's decoding; the box
// filter above is what it computes, at a fraction of the cost. The chain is built on a second
// thread while this one uploads level 0 (a format conversion and copy of its own), and only
// then are the smaller levels handed over.
void uploadPixels(const unsigned char* pixels, int width, int height, int channels, bool mipmaps)
{
    const GLenum format = formatFor(channels);
    if (!mipmaps) {
        uploadLevel(0, pixels, width, height, format);
        return;
    }
    std::future<MipChain> chain =
        std::async(std::launch::async, buildMipChain, pixels, width, height, channels);
    uploadLevel(0, pixels, width, height, format);
    const MipChain levels = chain.get();
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const Level& level = levels.levels[i];
        uploadLevel(static_cast<GLint>(i + 1), levels.pixels.get() + level.offset, level.width, level.height,
                    format);
    }
}

} // namespace

Texture::Texture(const std::string& path, Settings settings, bool transparent)
    : id(loadTexture(path, settings)), normalmapId(0), transparent(transparent)
{
}

void Texture::addNormalmap(const std::string& path, Settings settings)
{
    normalmapId = loadTexture(path, settings);
}

unsigned int Texture::loadTexture(const std::string& path, Settings settings)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, settings.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // No vertical flip: the image's top row is uploaded first and lands at t = 0.
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
    if (pixels) {
        uploadPixels(pixels, width, height, channels, settings.mipmaps);
    } else {
        std::cout << "Failed to load texture" << std::endl;
    }
    stbi_image_free(pixels);
    return texture;
}
