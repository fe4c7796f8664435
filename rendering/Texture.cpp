#include "rendering/Texture.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <vector>

#include <glad/gl.h>

#include "rendering/GLMemory.h"
#include "rendering/Halving.h"
#include "rendering/ImageFile.h"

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

// Uploads one level; false when the GL did not make it (its storage did not fit).
bool upload(GLint level, const unsigned char* pixels, int width, int height, GLenum format)
{
    glmemory::clearErrors();
    // The decoder packs rows tightly; with GL's default alignment of 4, a row whose length is
    // not a multiple of 4 bytes would be read with padding that is not there, running past
    // the end of the buffer.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    const bool made = glmemory::succeeded();
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    return made;
}

// The GL's storage for a level, as a software GL keeps it: three channels in four bytes.
uint64_t storedBytes(int width, int height, int channels)
{
    return uint64_t(width) * uint64_t(height) * uint64_t(channels == 3 ? 4 : channels);
}

void reportOutOfMemory(const std::string& path)
{
    std::cout << "Not enough memory to load " << path << ": skipped" << std::endl;
}

// The size an image is uploaded at, and its pixels when that is not the decoded size: an image
// with a side beyond the GL's largest texture (which the GL refuses, leaving the texture empty)
// is halved until both sides fit.
struct FittedImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> halved; // empty when the decoded pixels fit as they are
};

FittedImage fitToLimit(const unsigned char* pixels, int width, int height, int channels, GLint limit)
{
    FittedImage image{width, height, {}};
    std::vector<unsigned char> above;
    while (limit > 0 && (image.width > limit || image.height > limit)) {
        above.swap(image.halved);
        halveImage(above.empty() ? pixels : above.data(), image.width, image.height, channels, image.halved);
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
// (bench/app/SceneBench.cpp). Where every halving is exact, halveImage computes what that GL's
// filter computes: byte for byte the same levels
// (TextureGL.MipmapLevelsAreThoseTheGLGenerates reads every level of both back). Where a
// side is not a power of two some halving is odd, the GL's filter then reaches across blocks,
// and the GL builds the chain itself. False when a level did not fit (in the GL or in the
// halving's own buffers).
bool uploadMipmaps(const unsigned char* pixels, int width, int height, int channels, GLenum format)
{
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        glmemory::clearErrors();
        glGenerateMipmap(GL_TEXTURE_2D);
        return glmemory::succeeded();
    }
    try {
        std::vector<unsigned char> above;
        std::vector<unsigned char> level;
        for (GLint index = 1; width > 1 || height > 1; ++index) {
            halveImage(pixels, width, height, channels, level);
            if (!upload(index, level.data(), width, height, format))
                return false;
            above.swap(level);
            pixels = above.data();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Level 0 and, if asked for, the mip levels of a decoded image, with a line for what did not
// fit: without level 0 the texture stays blank, as for an image that failed to load; without its
// mip levels it is sampled from level 0 alone.
void uploadImage(const std::string& path, const DecodedImage& image, Texture::Settings settings)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    FittedImage fitted;
    try {
        fitted = fitToLimit(image.pixels, image.width, image.height, image.channels, limit);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(path);
        return;
    }
    if (!fitted.halved.empty())
        std::cout << "Texture " << path << " is " << image.width << "x" << image.height
                  << ", larger than this GL's limit of " << limit << ": scaled down to " << fitted.width << "x"
                  << fitted.height << std::endl;
    const unsigned char* levelZero = fitted.halved.empty() ? image.pixels : fitted.halved.data();
    const GLenum format = formatFor(image.channels);
    // With a mipmap filter the GL makes room for the whole chain, a third more, with level 0.
    const uint64_t levelBytes = storedBytes(fitted.width, fitted.height, image.channels);
    const uint64_t bytes = settings.mipmaps ? levelBytes + levelBytes / 3 : levelBytes;
    if (!glmemory::fits(bytes) || !upload(0, levelZero, fitted.width, fitted.height, format)) {
        reportOutOfMemory(path);
        return;
    }
    if (settings.mipmaps && !uploadMipmaps(levelZero, fitted.width, fitted.height, image.channels, format)) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        std::cout << "Not enough memory for the mip levels of " << path << ": drawn without them" << std::endl;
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
    const DecodedImage image = decodeImageFile(path);
    switch (image.outcome) {
    case DecodedImage::Outcome::Decoded:
        uploadImage(path, image, settings);
        break;
    case DecodedImage::Outcome::Undecodable:
        std::cout << "Failed to load texture" << std::endl;
        break;
    case DecodedImage::Outcome::TooManyPixels:
        std::cout << "Texture " << path << " is " << image.width << "x" << image.height << ", more than the "
                  << kMaxImagePixels << " pixels an image may have: skipped" << std::endl;
        break;
    case DecodedImage::Outcome::TooManyScans:
        std::cout << "Texture " << path << " has more than " << kMaxJpegScans
                  << " scans, more than any encoder writes: skipped" << std::endl;
        break;
    case DecodedImage::Outcome::OutOfMemory:
        reportOutOfMemory(path);
        break;
    }
    return texture;
}
