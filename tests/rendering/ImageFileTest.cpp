// Image files a texture may not take: too many pixels by their header, too many scans for a
// JPEG, too little memory to decode. Each is refused before the decoder allocates the image.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Util/ImageDecoderMemory.h"
#include "rendering/GLMemory.h"
#include "rendering/ImageFile.h"
#include "tests/rendering/ProgressiveJpeg.h"

namespace {

using rendertest::bigEndian16;
using rendertest::progressiveJpeg;
using rendertest::segment;
using Outcome = DecodedImage::Outcome;

// The process id in the directory name keeps test programs running side by side out of each
// other's files. An empty name gives the directory itself, which the undecodable-path test uses.
std::string scratch(const std::string& name)
{
    const auto directory = std::filesystem::path(testing::TempDir()) / ("kelvane-images-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    return (directory / name).string();
}

std::string writeBytes(const std::string& name, const std::string& bytes)
{
    const std::string path = scratch(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone opens the path. Writing a name again replaces its earlier contents.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// High half first: 8193 (0x2001) becomes the bytes 00 00 20 01.
std::string bigEndian32(uint32_t value)
{
    return bigEndian16(static_cast<int>(value >> 16)) + bigEndian16(static_cast<int>(value & 0xFFFF));
}

// A PNG of that size whose header is all there is: the decoder's info call reads the size from
// it, and decoding would fail for want of image data.
std::string pngHeaderOnly(uint32_t width, uint32_t height)
{
    // The explicit length 5 keeps the zero bytes, at which a plain literal would end. With the two
    // sides that makes the 13 bytes announced as the chunk's length. Both chunk checksums are left
    // zero.
    const std::string ihdr = bigEndian32(width) + bigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + bigEndian32(13) + "IHDR" + ihdr + bigEndian32(0) +
           bigEndian32(0) + "IEND" + bigEndian32(0);
}

// A baseline JPEG header of that size, without tables or scans.
std::string jpegHeaderOnly(int width, int height)
{
    // A JPEG frame header holds the height before the width, each in 16 bits, so 65535 is the
    // largest side this can write.
    return "\xFF\xD8" + segment(0xC0, std::string("\x08") + bigEndian16(height) + bigEndian16(width) +
                                         std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10)) +
           "\xFF\xD9";
}

// The default limit lies far above the scan counts of the cases, so the walk ends by the file's
// own contents unless a test passes a lower one.
long scansOf(const std::string& bytes, long stopAbove = 1000000)
{
    const std::string path = writeBytes("count.jpg", bytes);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const long scans = countJpegScans(file, stopAbove);
    std::fclose(file);
    return scans;
}

// The largest decoder request and the pretended address space outlive a single test, so one is
// cleared before each test and the other restored after it, even when an assertion ends the test
// early.
class ImageFile : public testing::Test {
protected:
    void SetUp() override { resetLargestImageDecoderRequest(); }
    void TearDown() override { glmemory::restoreAddressSpace(); }
};

TEST_F(ImageFile, ScansAreCountedByWalkingTheMarkerSegments)
{
    const std::string start = "\xFF\xD8";
    const std::string end = "\xFF\xD9";
    const std::string scanHeader = segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
    // A segment's length counts its own two bytes, hence a length of one cannot be stepped over
    // and that scan is not counted, while a scan with length 0x7FFF counts although the file ends
    // first. In the stuffed-bytes case the data ends in FF fill bytes, so the next header drops
    // its own FF with substr(1) and its DA completes the marker.
    const struct {
        const char* name;
        std::string bytes;
        long scans;
    } cases[] = {
        {"generated, one scan", progressiveJpeg(16, 16, 1), 1},
        {"generated, ten scans", progressiveJpeg(64, 48, 10), 10},
        {"start of scan inside an application segment is no scan",
         start + segment(0xE1, std::string("\xFF\xDA\x00\x08", 4)) + scanHeader + "\x12\x34" + end, 1},
        {"stuffed bytes, restart markers and fill bytes in the data",
         start + scanHeader + std::string("\xFF\x00\x7F\xFF\xD0\x01\xFF\xFF\xFF", 9) + scanHeader.substr(1) +
             std::string("\xFF\x00", 2) + end,
         2},
        {"a segment running past the end of the file", start + scanHeader + "\xFF\xDA\x7F\xFF\x01", 2},
        {"a length below two ends the walk", start + scanHeader + std::string("\xFF\xDA\x00\x01", 4) + scanHeader, 1},
        {"file ends inside a marker", start + scanHeader + "\xFF", 1},
        {"nothing after the start of image", start, 0},
        {"nothing counts after the end of image", start + scanHeader + end + scanHeader, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scansOf(c.bytes), c.scans);
    }
    EXPECT_EQ(scansOf(pngHeaderOnly(4, 4)), -1) << "a PNG is no JPEG";
    // An empty file gives -1, unlike a bare start of image, which is a JPEG with 0 scans.
    EXPECT_EQ(scansOf(""), -1);
    // The walk gives up at the first scan above the limit, so 21 here means "more than 20", not
    // the file's 500.
    EXPECT_EQ(scansOf(progressiveJpeg(16, 16, 500), 20), 21) << "counting stops past the limit asked for";
}

// The limit is inclusive: kMaxJpegScans scans still decode and one more is refused.
TEST_F(ImageFile, AJpegOfMoreScansThanTheLimitIsRefusedBeforeDecoding)
{
    const struct {
        long scans;
        Outcome outcome;
    } cases[] = {
        {1, Outcome::Decoded},
        {kMaxJpegScans, Outcome::Decoded},
        {kMaxJpegScans + 1, Outcome::TooManyScans},
        {20000, Outcome::TooManyScans},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scans);
        // 512 by 512 grey: a quarter of a megabyte of pixels decoded, far more in coefficients.
        const std::string path = writeBytes("scans-" + std::to_string(c.scans) + ".jpg", progressiveJpeg(512, 512, c.scans));
        // The recorded request is a maximum, so without this a decoded case would leave its large
        // figure to the refused case after it.
        resetLargestImageDecoderRequest();

        const DecodedImage image = decodeImageFile(path);

        EXPECT_EQ(image.outcome, c.outcome);
        // The size is reported for refused files too.
        EXPECT_EQ(image.width, 512);
        EXPECT_EQ(image.height, 512);
        if (c.outcome == Outcome::Decoded) {
            // An assertion rather than an expectation, because the lines below index the pixels.
            ASSERT_NE(image.pixels, nullptr);
            EXPECT_EQ(image.channels, 1);
            // The generated scans leave every block at mid-grey, so the first and last pixel both
            // show 128.
            EXPECT_EQ(image.pixels[0], 128);
            EXPECT_EQ(image.pixels[512 * 512 - 1], 128);
        } else {
            EXPECT_EQ(image.pixels, nullptr);
            // 512 * 512 is the size of the decoded grey image at one byte a pixel, so any request
            // for it would reach this bound.
            EXPECT_LT(largestImageDecoderRequest(), size_t(512 * 512)) << "the image was allocated";
        }
    }
}

TEST_F(ImageFile, AnImageOfMorePixelsThanTheBudgetIsRefusedFromItsHeader)
{
    // 8192x8192 and 16384x4096 are both 67,108,864 pixels, so the budget goes by area, not by
    // side. 8193x8192 is 8,192 pixels over, and 65535x1025 is over with one short side.
    // 46000x46000 is 2,116,000,000, which just fits a signed 32-bit integer but would not once
    // multiplied by three channels.
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
        bool refused;
    } cases[] = {
        // At the budget the header passes and the decoder has its go (the files hold no image).
        {"png 8192x8192", pngHeaderOnly(8192, 8192), 8192, 8192, false},
        {"png 16384x4096", pngHeaderOnly(16384, 4096), 16384, 4096, false},
        {"png 8193x8192", pngHeaderOnly(8193, 8192), 8193, 8192, true},
        {"png 16384x16384", pngHeaderOnly(16384, 16384), 16384, 16384, true},
        {"jpeg 8192x8192", jpegHeaderOnly(8192, 8192), 8192, 8192, false},
        {"jpeg 46000x46000", jpegHeaderOnly(46000, 46000), 46000, 46000, true},
        {"jpeg 65535x1025", jpegHeaderOnly(65535, 1025), 65535, 1025, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeBytes("header.img", c.bytes);
        resetLargestImageDecoderRequest();

        const DecodedImage image = decodeImageFile(path);

        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        if (c.refused) {
            EXPECT_EQ(image.outcome, Outcome::TooManyPixels);
            EXPECT_EQ(image.pixels, nullptr);
            // One MiB leaves room for small requests while reading the header, yet is far below
            // the smallest refused image, over 67 million bytes even at one byte a pixel.
            EXPECT_LT(largestImageDecoderRequest(), size_t(1) << 20) << "the image was allocated";
        } else {
            // These files have no image data, so all that can be asked is that the pixel budget
            // was not the reason for failing.
            EXPECT_NE(image.outcome, Outcome::TooManyPixels);
        }
    }
}

TEST_F(ImageFile, AnImageMemoryCannotDecodeIsRefusedBeforeDecoding)
{
    // The same file is decoded twice, so only the pretended memory can account for the different
    // outcomes.
    const std::string path = writeBytes("memory.jpg", progressiveJpeg(1024, 1024, 3));

    glmemory::pretendAddressSpaceLeft(size_t(4) << 20); // a quarter of what decoding takes
    const DecodedImage refused = decodeImageFile(path);
    EXPECT_EQ(refused.outcome, Outcome::OutOfMemory);
    EXPECT_EQ(refused.pixels, nullptr);
    // Checked before the second decode, which would raise the recorded maximum. One MiB is exactly
    // the 1024 by 1024 grey image.
    EXPECT_LT(largestImageDecoderRequest(), size_t(1) << 20);

    glmemory::pretendAddressSpaceLeft(size_t(64) << 20);
    const DecodedImage decoded = decodeImageFile(path);
    EXPECT_EQ(decoded.outcome, Outcome::Decoded);
    EXPECT_NE(decoded.pixels, nullptr);
}

TEST_F(ImageFile, PathsThatAreNoImageAreUndecodable)
{
    // A file that does not exist, one whose contents are text despite its name, and a directory
    // must all give the same outcome.
    for (const std::string& path : {scratch("missing.png"), writeBytes("text.png", "not an image"), scratch("")}) {
        SCOPED_TRACE(path);
        const DecodedImage image = decodeImageFile(path);
        EXPECT_EQ(image.outcome, Outcome::Undecodable);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

} // namespace
