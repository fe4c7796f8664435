#include "tools/assetgen/Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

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

namespace {

// CRC-32 of a PNG chunk (the polynomial of ISO 3309, reflected), one table step per byte.
class Crc32 {
public:
    void add(const uint8_t* data, size_t size) {
        static const std::array<uint32_t, 256> table = [] {
            std::array<uint32_t, 256> t{};
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    }
    uint32_t value() const { return crc ^ 0xffffffffu; }

private:
    uint32_t crc = 0xffffffffu;
};

// Adler-32 of the zlib stream's uncompressed data. 5552 bytes is the longest run whose sums
// cannot overflow 32 bits before they are reduced.
class Adler32 {
public:
    void add(const uint8_t* data, size_t size) {
        while (size > 0) {
            size_t run = std::min<size_t>(size, 5552);
            for (size_t i = 0; i < run; ++i) {
                a += data[i];
                b += a;
            }
            a %= 65521;
            b %= 65521;
            data += run;
            size -= run;
        }
    }
    uint32_t value() const { return (b << 16) | a; }

private:
    uint32_t a = 1, b = 0;
};

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// Starts a chunk; finishChunk fills in its length and appends its CRC (over type and data).
size_t beginChunk(std::vector<uint8_t>& out, const char (&type)[5]) {
    size_t start = out.size();
    appendBigEndian(out, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

void finishChunk(std::vector<uint8_t>& out, size_t start) {
    uint32_t length = uint32_t(out.size() - start - 8);
    for (int k = 0; k < 4; ++k) out[start + size_t(k)] = uint8_t(length >> (24 - 8 * k));
    Crc32 crc;
    crc.add(&out[start + 4], out.size() - start - 4);
    appendBigEndian(out, crc.value());
}

}  // namespace

// This replaces stb_image_write's PNG writer, which compresses every row after a chosen
// filter. The viewer decodes the facade image once per wall, four times at start-up, and
// stb_image took 80 to 90 ms per decode of the 2048 by 2048 RGBA image with the Paeth filter,
// 33 to 37 ms with the Up filter or none (inflating), and 4 ms for stored blocks; the file
// grows from 1.8 MB to 16.8 MB, which is read from the page cache in about a millisecond.
std::vector<uint8_t> encodePng(const Image& image) {
    const size_t stride = size_t(image.width) * size_t(image.channels);
    // Every row is one filter-type byte (0, none) and its pixels; the deflate stream cuts
    // them into stored blocks of at most 65535 bytes, each behind a 5-byte header.
    const size_t raw = size_t(image.height) * (stride + 1);
    const size_t blocks = std::max<size_t>(1, (raw + 65534) / 65535);

    std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    out.reserve(out.size() + 25 + 12 + 2 + raw + 5 * blocks + 4 + 12);

    size_t header = beginChunk(out, "IHDR");
    appendBigEndian(out, uint32_t(image.width));
    appendBigEndian(out, uint32_t(image.height));
    const uint8_t colourType = image.channels == 4 ? 6 : 2;  // RGBA or RGB
    out.insert(out.end(), {8, colourType, 0, 0, 0});  // depth, type, deflate, filter set 0, no interlace
    finishChunk(out, header);

    // One IDAT chunk: the decoder gathers all IDAT data in one buffer before inflating, and
    // a single chunk lets it size that buffer once.
    size_t data = beginChunk(out, "IDAT");
    out.insert(out.end(), {0x78, 0x01});  // deflate with a 32 KB window; check bits for 31
    Adler32 adler;
    size_t row = 0, column = 0;  // position in the filtered rows, column 0 the filter byte
    size_t left = raw;
    do {  // an empty image still needs its one final block
        size_t length = std::min<size_t>(left, 65535);
        left -= length;
        out.insert(out.end(), {uint8_t(left == 0 ? 1 : 0), uint8_t(length), uint8_t(length >> 8),
                               uint8_t(~length), uint8_t(~length >> 8)});
        for (size_t done = 0; done < length;) {
            if (column == 0) {
                out.push_back(0);
                adler.add(&out.back(), 1);
                ++column;
                ++done;
                continue;
            }
            size_t take = std::min(length - done, stride + 1 - column);
            const uint8_t* pixels = image.row(int(row)) + (column - 1);
            out.insert(out.end(), pixels, pixels + take);
            adler.add(pixels, take);
            done += take;
            column += take;
            if (column == stride + 1) {
                column = 0;
                ++row;
            }
        }
    } while (left > 0);
    appendBigEndian(out, adler.value());
    finishChunk(out, data);

    finishChunk(out, beginChunk(out, "IEND"));
    return out;
}

bool writePng(const std::string& path, const Image& image) {
    const std::vector<uint8_t> bytes = encodePng(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

bool writeJpeg(const std::string& path, const Image& image, int quality) {
    return stbi_write_jpg(path.c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), quality) != 0;
}

}  // namespace assetgen
