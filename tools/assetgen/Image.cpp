#include "tools/assetgen/Image.h"

#include <cmath>

#include <stb_image_write.h>

#include "tools/assetgen/Parallel.h"

namespace assetgen {

Image normalMap(const HeightField& field) {
    Image image(field.width, field.height, 3);
    int w = field.width, h = field.height;
    // Edge texels of a tiling field take their neighbour from the opposite edge; otherwise the
    // difference is one-sided there.
    auto neighbour = [&](int i, int n) {
        if (field.tiles) return (i + n) % n;
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    };
    parallelRows(h, [&](int y) {
        int up = neighbour(y - 1, h), down = neighbour(y + 1, h);
        uint8_t* out = image.row(y);
        for (int x = 0; x < w; ++x) {
            int left = neighbour(x - 1, w), right = neighbour(x + 1, w);
            // Central differences span two texels, or one at a clamped edge.
            float spanS = field.tiles ? 2.0f : float(right - left);
            float spanT = field.tiles ? 2.0f : float(down - up);
            float dhds = (field.at(right, y) - field.at(left, y)) / (spanS * field.texelWidth);
            float dhdt = (field.at(x, down) - field.at(x, up)) / (spanT * field.texelHeight);
            float nx = -dhds, ny = -dhdt, nz = 1.0f;
            float inv = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
            out[3 * x + 0] = toByte(0.5f + 0.5f * nx * inv);
            out[3 * x + 1] = toByte(0.5f + 0.5f * ny * inv);
            out[3 * x + 2] = toByte(0.5f + 0.5f * nz * inv);
        }
    });
    return image;
}

bool writePng(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), image.width * image.channels) != 0;
}

bool writeJpeg(const std::string& path, const Image& image, int quality) {
    return stbi_write_jpg(path.c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), quality) != 0;
}

}  // namespace assetgen
