#pragma once
// Pixel buffers, height fields and the tangent-space normal maps made from them.

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// 8-bit pixels, rows top to bottom, channels interleaved (3 = RGB, 4 = RGBA).
struct Image {
    Image(int width, int height, int channels)
        : width(width), height(height), channels(channels),
          pixels(size_t(width) * size_t(height) * size_t(channels)) {}
    uint8_t* row(int y) { return &pixels[size_t(y) * size_t(width) * size_t(channels)]; }
    const uint8_t* row(int y) const { return &pixels[size_t(y) * size_t(width) * size_t(channels)]; }

    int width, height, channels;
    std::vector<uint8_t> pixels;
};

// Surface relief in world units, one sample per texel, rows top to bottom like the image it
// belongs to. texelWidth and texelHeight are the world size of one texel along s and t, so the
// slopes come out right on surfaces that stretch the image unevenly (the wall is 8 by 5).
struct HeightField {
    HeightField(int width, int height, float texelWidth, float texelHeight, bool tiles)
        : width(width), height(height), texelWidth(texelWidth), texelHeight(texelHeight),
          tiles(tiles), heights(size_t(width) * size_t(height)) {}
    float& at(int x, int y) { return heights[size_t(y) * size_t(width) + size_t(x)]; }
    float at(int x, int y) const { return heights[size_t(y) * size_t(width) + size_t(x)]; }

    int width, height;
    float texelWidth, texelHeight;  // world units per texel
    bool tiles;                     // neighbours wrap around the edges (GL_REPEAT textures)
    std::vector<float> heights;
};

// The tangent-space normal map of a height field.
//
// Convention, matched to how the renderer builds its frame from the vertex data: red is the
// component along the tangent (increasing s, to the right in the image), green the component
// along the bitangent (increasing t, which runs DOWN the image since t = 0 is the top row), blue
// the component along the surface normal. A bump therefore has a normal leaning towards -s on
// its left flank and towards -t on its upper flank: n = normalize(-dh/ds, -dh/dt, 1), with the
// derivatives taken per world unit. Components map from [-1, 1] to bytes as (n + 1) / 2 * 255,
// so a flat texel is (128, 128, 255).
Image normalMap(const HeightField& field);

inline uint8_t toByte(float value) {
    float scaled = value * 255.0f + 0.5f;
    return uint8_t(scaled <= 0.0f ? 0.0f : (scaled >= 255.0f ? 255.0f : scaled));
}

// A PNG of the image (8 bits per channel, RGB or RGBA) whose rows are unfiltered and kept
// uncompressed in stored deflate blocks: the file holds the pixels as they are, so decoding it
// is little more than reading it.
std::vector<uint8_t> encodePng(const Image& image);

// Write the image; the result tells whether the file was written completely.
bool writePng(const std::string& path, const Image& image);
bool writeJpeg(const std::string& path, const Image& image, int quality);

}  // namespace assetgen
