#include "rendering/Texture.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include <glad/gl.h>
#include <stb_image.h>

#include "Util/RegularFile.h"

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

void upload(GLint level, const unsigned char* pixels, int width, int height, GLenum format)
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

// Half of an image in each direction (a side of 1 stays 1) by the 2 by 2 box filter of a mip
// level, rounded as this GL's own filter rounds: the two texels of each row of a block are
// averaged and rounded up, then the two row averages likewise. The last row or column is
// repeated for a side of 1; an odd side's last row or column is left out. The channel count is a
// template argument so that the inner loop unrolls.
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
            for (int c = 0; c < Channels; ++c) {
                const int top = (row0[left + c] + row0[right + c] + 1) >> 1;
                const int bottom = (row1[left + c] + row1[right + c] + 1) >> 1;
                out[c] = static_cast<unsigned char>((top + bottom + 1) >> 1);
            }
            out += Channels;
        }
    }
}

// One halving of a width by height image into `half`, which is sized for it; width and height
// become the half's.
void halve(const unsigned char* pixels, int& width, int& height, int channels, std::vector<unsigned char>& half)
{
    const int halfWidth = std::max(1, width / 2);
    const int halfHeight = std::max(1, height / 2);
    half.resize(static_cast<size_t>(halfWidth) * halfHeight * channels);
    switch (channels) {
    case 1: halveInto<1>(pixels, width, height, half.data()); break;
    case 2: halveInto<2>(pixels, width, height, half.data()); break;
    case 3: halveInto<3>(pixels, width, height, half.data()); break;
    default: halveInto<4>(pixels, width, height, half.data()); break;
    }
    width = halfWidth;
    height = halfHeight;
}

// The size an image is uploaded at, and its pixels when that is not the decoded size: an image
// with a side beyond the GL's largest texture (which the GL refuses, leaving the texture empty)
// is halved until both sides fit.
struct FittedImage {
    int width, height;
    std::vector<unsigned char> halved; // empty when the decoded pixels fit as they are
};

FittedImage fitToLimit(const unsigned char* pixels, int width, int height, int channels, GLint limit)
{
    FittedImage image{width, height, {}};
    std::vector<unsigned char> above;
    while (limit > 0 && (image.width > limit || image.height > limit)) {
        above.swap(image.halved);
        halve(above.empty() ? pixels : above.data(), image.width, image.height, channels, image.halved);
    }
    return image;
}

bool isPowerOfTwo(int side)
{
    return side > 0 && (side & (side - 1)) == 0;
}

// Levels 1 and below, from level 0 as it was uploaded. This takes the place of glGenerateMipmap,
// which a software GL runs by rendering every level, after compiling a program for that on its
// first use with each format: built here, on this thread, the scene starts about 0.2 s sooner
// (bench/app/SceneBench.cpp). Where every halving is exact, halve computes what that GL's
// filter computes: byte for byte the same levels (a test reads every level of both back). Where a
// side is not a power of two some halving is odd, the GL's filter then reaches across blocks,
// and the GL builds the chain itself.
void uploadMipmaps(const unsigned char* pixels, int width, int height, int channels, GLenum format)
{
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    std::vector<unsigned char> above;
    std::vector<unsigned char> level;
    for (GLint index = 1; width > 1 || height > 1; ++index) {
        halve(pixels, width, height, channels, level);
        upload(index, level.data(), width, height, format);
        above.swap(level);
        pixels = above.data();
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

    // No vertical flip: the image's top row is uploaded first and lands at t = 0. The file is
    // opened here, not by stbi_load (whose fopen would wait for ever on a FIFO), so that only a
    // regular file reaches the decoder; stbi_load decodes through stbi_load_from_file itself, so
    // the pixels are the same. Anything else fails like a missing file.
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = nullptr;
    if (std::FILE* file = openRegularStream(path.c_str())) {
        pixels = stbi_load_from_file(file, &width, &height, &channels, 0);
        std::fclose(file);
    }
    if (pixels) {
        GLint limit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        const FittedImage image = fitToLimit(pixels, width, height, channels, limit);
        if (!image.halved.empty())
            std::cout << "Texture " << path << " is " << width << "x" << height << ", larger than this GL's limit of "
                      << limit << ": scaled down to " << image.width << "x" << image.height << std::endl;
        const unsigned char* levelZero = image.halved.empty() ? pixels : image.halved.data();
        const GLenum format = formatFor(channels);
        upload(0, levelZero, image.width, image.height, format);
        if (settings.mipmaps)
            uploadMipmaps(levelZero, image.width, image.height, channels, format);
    } else {
        std::cout << "Failed to load texture" << std::endl;
    }
    stbi_image_free(pixels);
    return texture;
}
