#pragma once
// Decoding an image file for a texture within bounds that the file cannot push: a small file
// can declare a huge image (a 1 MB PNG of 16384 by 16384, 1 GB of pixels), or a JPEG can repeat
// a scan thousands of times (the decoder runs every scan over the whole image). Both are seen
// before any pixel is decoded: the size from the header, the scans by walking the JPEG's marker
// segments.

#include <cstdint>
#include <cstdio>
#include <string>

// The most pixels an image may have: 8192 by 8192, the largest texture ordinary tools export
// (and sixteen times the scene's 2048 by 2048). More would cost, decoded as RGBA, over 256 MB,
// twice that while decoding, and the GL's copy with its mip levels on top. An image over it is
// refused, not scaled: scaling needs the whole image decoded first, which is the cost refused.
constexpr uint64_t kMaxImagePixels = uint64_t(8192) * 8192;

// The most scans a JPEG may have. Encoders write at most a few tens: libjpeg's standard
// progressive script has 10 for colour images and 18 for four components, and optimising
// encoders choose from fewer than a hundred candidate scans. The decoder's time grows with
// scans times pixels (some 0.06 s a scan at the largest size allowed), so this bounds the
// decoding of any image that passes to seconds.
constexpr long kMaxJpegScans = 100;

// The number of scans (start-of-scan segments) of the JPEG read from the stream's current
// position, found by walking its marker segments and the entropy-coded data between them, never
// past the end of the file; counting stops once it exceeds `stopAbove`. -1 when the stream does
// not start with a JPEG's start-of-image marker. The stream is left at the end of the walk.
long countJpegScans(std::FILE* file, long stopAbove);

// A decoded image, or why there is none. Move-only; the pixels are released with it.
class DecodedImage {
public:
    enum class Outcome {
        Decoded,
        Undecodable,   // missing, not a regular file, or not a PNG or JPEG the decoder reads
        TooManyPixels, // width by height over kMaxImagePixels, from the header
        TooManyScans,  // a JPEG of more than kMaxJpegScans scans
        OutOfMemory,   // the decoder's memory did not fit
    };

    DecodedImage() = default;
    DecodedImage(DecodedImage&& other) noexcept;
    DecodedImage& operator=(DecodedImage&& other) noexcept;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    ~DecodedImage();

    Outcome outcome = Outcome::Undecodable;
    unsigned char* pixels = nullptr; // rows top to bottom, `channels` bytes a pixel; Decoded only
    int width = 0;                   // from the header as well when the image was refused
    int height = 0;
    int channels = 0;
};

// Reads a PNG or JPEG file as stb_image decodes it, in the file's own channel count, unless the
// header or the scan count says no.
DecodedImage decodeImageFile(const std::string& path);
