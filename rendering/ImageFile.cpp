#include "rendering/ImageFile.h"

#include <cstring>
#include <utility>

#include <stb_image.h>

#include "Util/RegularFile.h"
#include "rendering/GLMemory.h"

namespace {

// Bytes of a stream one at a time, read in blocks; segments are skipped by seeking.
class ByteStream {
public:
    explicit ByteStream(std::FILE* file) : file(file) {}

    // The next byte, or -1 at the end of the file (or on a read error).
    int next()
    {
        if (position == length && !refill())
            return -1;
        return buffer[position++];
    }

    // Passes over bytes up to the next 0xFF, which is then the next byte; false at the end of
    // the file. Entropy-coded data is mostly other bytes, so this runs through a block at once.
    bool skipToFF()
    {
        for (;;) {
            const void* found = std::memchr(buffer + position, 0xFF, length - position);
            if (found) {
                position = static_cast<size_t>(static_cast<const unsigned char*>(found) - buffer);
                return true;
            }
            if (!refill())
                return false;
        }
    }

    // Passes over `count` bytes; false when the file ends first.
    bool skip(size_t count)
    {
        const size_t buffered = length - position;
        if (count <= buffered) {
            position += count;
            return true;
        }
        count -= buffered;
        position = length = 0;
        // Seeking past the end succeeds, so the end is found by the next read instead.
        return std::fseek(file, static_cast<long>(count), SEEK_CUR) == 0;
    }

private:
    bool refill()
    {
        length = std::fread(buffer, 1, sizeof buffer, file);
        position = 0;
        return length > 0;
    }

    std::FILE* file;
    unsigned char buffer[1 << 16];
    size_t position = 0;
    size_t length = 0;
};

// Markers that stand alone, without a length: restart markers, a stray start of image, and TEM.
bool standsAlone(int marker)
{
    return (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01;
}

constexpr int kStartOfScan = 0xDA;
constexpr int kEndOfImage = 0xD9;

// The decoder's own peak while decoding, by the decoded size: the output and, at most, as much
// again for its working copy (a PNG's inflated rows, a progressive JPEG's coefficients).
uint64_t decodingBytes(int width, int height)
{
    return uint64_t(width) * uint64_t(height) * 4 * 2;
}

} // namespace

long countJpegScans(std::FILE* file, long stopAbove)
{
    ByteStream stream(file);
    if (stream.next() != 0xFF || stream.next() != 0xD8)
        return -1;
    long scans = 0;
    for (;;) {
        // Anything but a marker lies in a scan's entropy-coded data and is passed over.
        if (!stream.skipToFF())
            break;
        stream.next();
        int marker = stream.next();
        while (marker == 0xFF) // fill bytes before a marker
            marker = stream.next();
        if (marker < 0 || marker == kEndOfImage)
            break;
        // 0xFF 0x00 is a stuffed 0xFF byte of entropy-coded data.
        if (marker == 0x00 || standsAlone(marker))
            continue;
        const int high = stream.next();
        const int low = stream.next();
        if (low < 0)
            break;
        const int length = (high << 8) | low; // counts its own two bytes
        if (length < 2)
            break;
        if (marker == kStartOfScan && ++scans > stopAbove)
            break;
        // A scan's header is skipped like any segment; its entropy-coded data follows and is
        // walked byte by byte up to the next marker.
        if (!stream.skip(static_cast<size_t>(length - 2)))
            break;
    }
    return scans;
}

DecodedImage::DecodedImage(DecodedImage&& other) noexcept
    : outcome(other.outcome), pixels(std::exchange(other.pixels, nullptr)), width(other.width), height(other.height),
      channels(other.channels)
{
}

DecodedImage& DecodedImage::operator=(DecodedImage&& other) noexcept
{
    if (this != &other) {
        stbi_image_free(pixels);
        outcome = other.outcome;
        pixels = std::exchange(other.pixels, nullptr);
        width = other.width;
        height = other.height;
        channels = other.channels;
    }
    return *this;
}

DecodedImage::~DecodedImage()
{
    stbi_image_free(pixels);
}

DecodedImage decodeImageFile(const std::string& path)
{
    DecodedImage image;
    // The file is opened here, not by stbi_load (whose fopen would wait for ever on a FIFO), so
    // that only a regular file reaches the decoder. stbi_load decodes through
    // stbi_load_from_file itself, so the pixels are the same.
    std::FILE* file = openRegularStream(path.c_str());
    if (!file)
        return image;

    // The header's size, before anything is decoded (the info call puts the stream back).
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        std::fclose(file);
        return image;
    }
    image.width = width;
    image.height = height;
    if (uint64_t(width) * uint64_t(height) > kMaxImagePixels) {
        image.outcome = DecodedImage::Outcome::TooManyPixels;
    } else if (countJpegScans(file, kMaxJpegScans) > kMaxJpegScans) {
        image.outcome = DecodedImage::Outcome::TooManyScans;
    } else if (decodingBytes(width, height) > glmemory::addressSpaceLeft()) {
        image.outcome = DecodedImage::Outcome::OutOfMemory;
    } else {
        std::rewind(file);
        image.pixels = stbi_load_from_file(file, &image.width, &image.height, &image.channels, 0);
        if (image.pixels)
            image.outcome = DecodedImage::Outcome::Decoded;
        else if (const char* reason = stbi_failure_reason(); reason && std::strcmp(reason, "outofmem") == 0)
            image.outcome = DecodedImage::Outcome::OutOfMemory;
    }
    std::fclose(file);
    return image;
}
