// The generated images, decoded the way the viewer decodes them (stb_image, the file's own
// channel count).

#include <ostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb_image.h>

#include "tests/tools/AssetFiles.h"
#include "tools/assetgen/Textures.h"

namespace {

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)]; }
};

Decoded decode(const std::string& file) {
    Decoded image;
    unsigned char* data = stbi_load(assettest::resource(file).c_str(), &image.width, &image.height, &image.channels, 0);
    if (data) {
        image.pixels.assign(data, data + size_t(image.width) * size_t(image.height) * size_t(image.channels));
    }
    stbi_image_free(data);
    return image;
}

enum class Kind { Colour, Normal };

struct ImageCase {
    const char* name;
    const char* file;
    int size;
    int channels;
    Kind kind;
    bool tiles;  // repeated over its model, so it must wrap without a seam
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

const ImageCase kImages[] = {
    {"MarbleColour", "Marble010_2K_Color.jpg", 1024, 3, Kind::Colour, true},
    {"MarbleNormal", "Marble010_2K_Normal.jpg", 1024, 3, Kind::Normal, true},
    {"FacadeColour", "Facade001_2K_Color.png", 2048, 4, Kind::Colour, false},
    {"FacadeNormal", "Facade001_2K_Normal.jpg", 2048, 3, Kind::Normal, false},
    {"GroundColour", "Ground003_2K_Color.jpg", 2048, 3, Kind::Colour, true},
    {"GroundNormal", "Ground003_2K_Normal.jpg", 2048, 3, Kind::Normal, true},
    {"WoodColour", "Wood048_2K_Color.jpg", 1024, 3, Kind::Colour, true},
    {"WoodNormal", "Wood048_2K_Normal.jpg", 1024, 3, Kind::Normal, true},
    {"MetalColour", "Metal007_2K_Color.jpg", 1024, 3, Kind::Colour, true},
    {"MetalNormal", "Metal007_2K_Normal.jpg", 1024, 3, Kind::Normal, true},
    {"Red", "red.png", 16, 3, Kind::Colour, false},
};

std::string caseName(const testing::TestParamInfo<ImageCase>& info) { return info.param.name; }

template <typename Keep>
std::vector<ImageCase> imagesWhere(const Keep& keep) {
    std::vector<ImageCase> kept;
    for (const ImageCase& c : kImages) {
        if (keep(c)) kept.push_back(c);
    }
    return kept;
}

class GeneratedImage : public testing::TestWithParam<ImageCase> {};
class GeneratedNormalMap : public testing::TestWithParam<ImageCase> {};
class RepeatedImage : public testing::TestWithParam<ImageCase> {};

TEST_P(GeneratedImage, DecodesWithItsSizeAndChannelCount) {
    const ImageCase& c = GetParam();

    Decoded image = decode(c.file);

    ASSERT_FALSE(image.pixels.empty()) << stbi_failure_reason();
    EXPECT_EQ(image.width, c.size);
    EXPECT_EQ(image.height, c.size);
    EXPECT_EQ(image.channels, c.channels);
    // Rows are uploaded without unpack alignment changes: whole rows of four-byte words.
    EXPECT_EQ(image.width * image.channels % 4, 0);
}

// A normal map's average is the flat normal (128, 128, 255): relief leans both ways equally
// and most of the surface faces straight out. A sign slip or a biased encoding shifts it.
TEST_P(GeneratedNormalMap, AveragesToTheFlatNormal) {
    const ImageCase& c = GetParam();
    Decoded image = decode(c.file);
    ASSERT_FALSE(image.pixels.empty());

    double sum[3] = {0, 0, 0};
    double lengthError = 0;
    size_t count = size_t(image.width) * size_t(image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            double n[3];
            for (int k = 0; k < 3; ++k) {
                sum[k] += p[k];
                n[k] = p[k] / 127.5 - 1.0;
            }
            lengthError += std::fabs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1.0);
        }
    }
    EXPECT_NEAR(sum[0] / double(count), 128.0, 4.0);
    EXPECT_NEAR(sum[1] / double(count), 128.0, 4.0);
    EXPECT_GT(sum[2] / double(count), 235.0);
    // Encoded unit vectors (JPEG moves them a little).
    EXPECT_LT(lengthError / double(count), 0.03);
}

// Repeated textures wrap without a seam: the step from the last column to the first (and the
// last row to the first) is no larger than steps inside the image.
TEST_P(RepeatedImage, WrapsWithoutASeam) {
    const ImageCase& c = GetParam();
    Decoded image = decode(c.file);
    ASSERT_FALSE(image.pixels.empty());

    auto step = [&](int x0, int y0, int x1, int y1) {
        double d = 0;
        for (int k = 0; k < image.channels; ++k) d += std::abs(int(image.at(x0, y0)[k]) - int(image.at(x1, y1)[k]));
        return d;
    };
    int w = image.width, h = image.height;
    double seamS = 0, innerS = 0, seamT = 0, innerT = 0;
    for (int i = 0; i < h; ++i) {
        seamS += step(w - 1, i, 0, i);
        innerS += step(w / 2 - 1, i, w / 2, i);
        seamT += step(i, h - 1, i, 0);
        innerT += step(i, h / 2 - 1, i, h / 2);
    }
    EXPECT_LT(seamS, 1.5 * innerS + 2.0 * h);
    EXPECT_LT(seamT, 1.5 * innerT + 2.0 * h);
}

INSTANTIATE_TEST_SUITE_P(Resources, GeneratedImage, testing::ValuesIn(kImages), caseName);
INSTANTIATE_TEST_SUITE_P(Resources, GeneratedNormalMap,
                         testing::ValuesIn(imagesWhere([](const ImageCase& c) { return c.kind == Kind::Normal; })),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Resources, RepeatedImage,
                         testing::ValuesIn(imagesWhere([](const ImageCase& c) { return c.tiles; })), caseName);

// The PNGs are lossless: decoded, the files the build wrote are the generator's own pixels,
// byte for byte, whatever filters or compression they were written with.
TEST(GeneratedPng, DecodesToTheGeneratorsPixels) {
    struct Source {
        const char* file;
        assetgen::Image image;
    };
    const Source sources[] = {
        {"Facade001_2K_Color.png", assetgen::makeMaterial(assetgen::Material::Facade, 2048).colour},
        {"red.png", assetgen::makeRed()},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.file);
        Decoded image = decode(source.file);
        ASSERT_FALSE(image.pixels.empty()) << stbi_failure_reason();
        EXPECT_EQ(image.width, source.image.width);
        EXPECT_EQ(image.height, source.image.height);
        EXPECT_EQ(image.channels, source.image.channels);
        EXPECT_TRUE(image.pixels == source.image.pixels);
    }
}

// The JPEGs keep the look of what the generator computed: colour images within 42 dB of its
// texels, normal maps within a mean of 1.2 degrees of its normals. Settings that blur the colour
// or the relief (a low quality; normal maps, whose x and y are mostly chroma, with the chroma at
// half resolution: 2.3 degrees on the facade) fail here.
struct JpegCase {
    const char* name;
    const char* file;
    assetgen::Material material;
    int size;
    Kind kind;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

const JpegCase kJpegs[] = {
    {"MarbleColour", "Marble010_2K_Color.jpg", assetgen::Material::Marble, 1024, Kind::Colour},
    {"MarbleNormal", "Marble010_2K_Normal.jpg", assetgen::Material::Marble, 1024, Kind::Normal},
    {"FacadeNormal", "Facade001_2K_Normal.jpg", assetgen::Material::Facade, 2048, Kind::Normal},
    {"GroundColour", "Ground003_2K_Color.jpg", assetgen::Material::Ground, 2048, Kind::Colour},
    {"GroundNormal", "Ground003_2K_Normal.jpg", assetgen::Material::Ground, 2048, Kind::Normal},
    {"WoodColour", "Wood048_2K_Color.jpg", assetgen::Material::Wood, 1024, Kind::Colour},
    {"WoodNormal", "Wood048_2K_Normal.jpg", assetgen::Material::Wood, 1024, Kind::Normal},
    {"MetalColour", "Metal007_2K_Color.jpg", assetgen::Material::Metal, 1024, Kind::Colour},
    {"MetalNormal", "Metal007_2K_Normal.jpg", assetgen::Material::Metal, 1024, Kind::Normal},
};

class GeneratedJpeg : public testing::TestWithParam<JpegCase> {};

TEST_P(GeneratedJpeg, StaysCloseToTheGeneratorsPixels) {
    const JpegCase& c = GetParam();
    assetgen::MaterialImages computed = assetgen::makeMaterial(c.material, c.size);
    const assetgen::Image& source = c.kind == Kind::Colour ? computed.colour : computed.normal;
    Decoded image = decode(c.file);
    ASSERT_FALSE(image.pixels.empty()) << stbi_failure_reason();
    ASSERT_EQ(image.pixels.size(), source.pixels.size());

    if (c.kind == Kind::Colour) {
        double squares = 0;
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            double d = double(image.pixels[i]) - double(source.pixels[i]);
            squares += d * d;
        }
        double psnr = 10.0 * std::log10(255.0 * 255.0 * double(image.pixels.size()) / std::max(squares, 1e-9));
        EXPECT_GT(psnr, 42.0);
    } else {
        double degrees = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 3) {
            double dot = 0, decodedLength = 0, sourceLength = 0;
            for (size_t k = 0; k < 3; ++k) {
                double a = image.pixels[i + k] / 127.5 - 1.0, b = source.pixels[i + k] / 127.5 - 1.0;
                dot += a * b;
                decodedLength += a * a;
                sourceLength += b * b;
            }
            degrees += std::acos(std::min(1.0, dot / std::sqrt(decodedLength * sourceLength))) * 180.0 / M_PI;
        }
        EXPECT_LT(degrees / double(image.pixels.size() / 3), 1.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, GeneratedJpeg, testing::ValuesIn(kJpegs),
                         [](const testing::TestParamInfo<JpegCase>& info) { return info.param.name; });

// The facade covers a wall panel once: s = (x + 4) / 8 and t = (5 - y) / 5 on the wall.
class FacadeColour : public testing::Test {
protected:
    static void SetUpTestSuite() { image = new Decoded(decode("Facade001_2K_Color.png")); }
    static void TearDownTestSuite() { delete image; }
    static int alphaAt(float s, float t) {
        int x = std::min(image->width - 1, int(s * float(image->width)));
        int y = std::min(image->height - 1, int(t * float(image->height)));
        return image->at(x, y)[3];
    }
    static Decoded* image;
};
Decoded* FacadeColour::image = nullptr;

TEST_F(FacadeColour, HasSeeThroughWindowsInAnOpaqueWall) {
    ASSERT_EQ(image->channels, 4);
    size_t seeThrough = 0, opaque = 0, count = size_t(image->width) * size_t(image->height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t alpha = image->pixels[4 * i + 3];
        seeThrough += alpha < 128 ? 1 : 0;
        opaque += alpha == 255 ? 1 : 0;
    }
    EXPECT_GT(double(seeThrough) / double(count), 0.05);
    EXPECT_GT(double(opaque) / double(count), 0.6);
    EXPECT_EQ(seeThrough + opaque, count) << "only glass is translucent";
}

TEST_F(FacadeColour, ShowsTheMonkeyThroughTheMiddleWindowFromTheStartView) {
    // From (0, 3, 4) the monkey's face at (0, 2, -6) is seen through wall A (z = -2) at x = 0,
    // y = 2.4, within the monkey's outline from about y = 1.9 to 2.9.
    for (float y : {2.0f, 2.4f, 2.8f}) {
        SCOPED_TRACE(y);
        EXPECT_LT(alphaAt(0.5f, (5.0f - y) / 5.0f), 128);
    }
}

TEST_F(FacadeColour, BorderIsStoneNeverGlass) {
    // The panel's top and its two ends, where the walls meet at the corners, are stone: the
    // outline of every wall stays solid from any side.
    for (float along = 0.0f; along <= 1.0f; along += 0.01f) {
        SCOPED_TRACE(along);
        EXPECT_EQ(alphaAt(along, 0.005f), 255);
        EXPECT_EQ(alphaAt(0.005f, along), 255);
        EXPECT_EQ(alphaAt(0.995f, along), 255);
    }
}

}  // namespace
