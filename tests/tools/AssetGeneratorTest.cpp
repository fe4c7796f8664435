// The generator as a program (reproducible output, the complete file set) and the pieces of
// it whose mistakes would not show in a file listing: the normal-map convention, the PNG
// writer, and the check that keeps unusable triangles out of the models.

#include <ostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <stb_image.h>
#include <unistd.h>
#include <zlib.h>

#include "tests/support/ReadFile.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/tools/AssetFiles.h"
#include "tools/assetgen/Image.h"
#include "tools/assetgen/ObjModel.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> fileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class GeneratorRuns : public testing::Test {
protected:

    int run(const fs::path& out) {
        std::string command = std::string("\"") + ASSETGEN_PATH + "\" \"" + out.string() + "\" >/dev/null";
        return std::system(command.c_str());
    }

    ScratchDirectory scratch{"kelvane-assetgen"};
    const fs::path base = scratch.path();
};

TEST_F(GeneratorRuns, TwoRunsWriteTheSameFilesByteForByte) {
    ASSERT_EQ(run(base / "first"), 0);
    ASSERT_EQ(run(base / "second"), 0);

    std::set<std::string> expected(std::begin(assettest::kGeneratedFiles), std::end(assettest::kGeneratedFiles));
    EXPECT_EQ(fileNames(base / "first"), expected);
    EXPECT_EQ(fileNames(base / "second"), expected);
    for (const char* file : assettest::kGeneratedFiles) {
        SCOPED_TRACE(file);
        std::string first = readFile(base / "first" / file);
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == readFile(base / "second" / file));
    }
}

TEST_F(GeneratorRuns, RefusesAMissingOutputArgument) {
    std::string command = std::string("\"") + ASSETGEN_PATH + "\" >/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

// Normal-map convention on small ramps: red follows -dh/ds, green -dh/dt with t running down
// the image, blue the flat normal; a texel two world units per step with a slope of 1 leans
// 45 degrees.
struct RampCase {
    const char* name;
    float slopeS, slopeT;  // world height change per world unit along s and along t
    int red, green, blue;  // expected bytes at an inner texel
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

const RampCase kRamps[] = {
    {"Flat", 0, 0, 128, 128, 255},
    {"RisingToTheRight", 1, 0, 37, 128, 218},
    {"RisingDownTheImage", 0, 1, 128, 37, 218},
    {"FallingDownTheImage", 0, -1, 128, 218, 218},
};

class NormalMapRamp : public testing::TestWithParam<RampCase> {};

TEST_P(NormalMapRamp, LeansAwayFromTheRise) {
    const RampCase& c = GetParam();
    // Texels 0.5 world units wide and 0.25 high: slopes must be measured per world unit.
    assetgen::HeightField field(8, 8, 0.5f, 0.25f, false);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) field.at(x, y) = c.slopeS * 0.5f * float(x) + c.slopeT * 0.25f * float(y);
    }

    assetgen::Image normal = assetgen::normalMap(field);

    ASSERT_EQ(normal.channels, 3);
    for (int y : {0, 3, 7}) {
        for (int x : {0, 4, 7}) {
            SCOPED_TRACE(testing::Message() << "texel " << x << ", " << y);
            const uint8_t* texel = normal.row(y) + 3 * x;
            EXPECT_NEAR(texel[0], c.red, 1);
            EXPECT_NEAR(texel[1], c.green, 1);
            EXPECT_NEAR(texel[2], c.blue, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ramps, NormalMapRamp, testing::ValuesIn(kRamps),
                         [](const testing::TestParamInfo<RampCase>& info) { return info.param.name; });

TEST(NormalMap, TilingFieldTakesEdgeNeighboursFromTheOppositeEdge) {
    // A ramp rising to the right that drops back at the tile's edge. Repeated, the drop is a
    // cliff between the last texel and the first, and both edge texels must see it; a field
    // clamped at its edges would see the gentle rise there as well.
    const int n = 16;
    assetgen::HeightField field(n, 2, 0.01f, 0.01f, true);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < n; ++x) field.at(x, y) = 0.001f * float(x);
    }

    assetgen::Image normal = assetgen::normalMap(field);

    EXPECT_GT(normal.row(1)[0], 180);
    EXPECT_GT(normal.row(1)[3 * (n - 1)], 180);
    EXPECT_LT(normal.row(1)[3 * (n / 2)], 128);
    EXPECT_NEAR(normal.row(1)[3 * (n / 2) + 1], 128, 1);
}

// The PNG writer, read back by two decoders: stb_image, the viewer's, must return the pixels
// as they were, and zlib must accept every chunk's CRC and the stream's Adler-32, which
// stb_image does not check but other readers of the files do.
struct PngCase {
    const char* name;
    int width, height, channels;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

const PngCase kPngs[] = {
    {"OnePixel", 1, 1, 3},
    {"RowsOfAnOddLength", 5, 3, 3},  // 15 bytes a row: no padding may creep in
    {"Rgba", 3, 2, 4},
    {"SeveralStoredBlocks", 200, 120, 4},  // 96,120 bytes of rows, blocks end inside rows
    {"RowLongerThanABlock", 30000, 2, 3},  // 90,001 bytes a row
};

struct Chunk {
    std::string type;
    std::string data;
};

// The chunks after the signature; every CRC is checked on the way.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
    auto word = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        uint32_t length = word(at);
        if (at + 12 + length > file.size()) {
            ADD_FAILURE() << "chunk at " << at << " runs past the end";
            break;
        }
        const char* type = reinterpret_cast<const char*>(&file[at + 4]);
        chunks.push_back({std::string(type, 4), std::string(type + 4, length)});
        EXPECT_EQ(word(at + 8 + length), uint32_t(crc32(0, &file[at + 4], 4 + length))) << chunks.back().type;
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size());
    return chunks;
}

class PngWriter : public testing::TestWithParam<PngCase> {};

TEST_P(PngWriter, WritesAFileBothDecodersReadBackExactly) {
    const PngCase& c = GetParam();
    assetgen::Image image(c.width, c.height, c.channels);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t((i * 2654435761u) >> 13);

    std::vector<uint8_t> file = assetgen::encodePng(image);

    const uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    ASSERT_GE(file.size(), sizeof signature);
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), file.begin()));
    std::vector<Chunk> chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_EQ(chunks[2].data, "");

    // zlib checks the stream's Adler-32; the data are the rows, each behind filter type 0.
    std::string rows;
    for (int y = 0; y < c.height; ++y) {
        rows += '\0';
        rows.append(reinterpret_cast<const char*>(image.row(y)), size_t(c.width) * size_t(c.channels));
    }
    std::string inflated(rows.size() + 1, '\x55');
    uLongf inflatedSize = inflated.size();
    const std::string& stream = chunks[1].data;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
                         reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
              Z_OK);
    inflated.resize(inflatedSize);
    EXPECT_TRUE(inflated == rows);

    int width = 0, height = 0, channels = 0;
    unsigned char* decoded = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 0);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(channels, c.channels);
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), decoded));
    stbi_image_free(decoded);
}

INSTANTIATE_TEST_SUITE_P(Images, PngWriter, testing::ValuesIn(kPngs),
                         [](const testing::TestParamInfo<PngCase>& info) { return info.param.name; });

// A model with a degenerate face is reported before it is written.
struct FaceCase {
    const char* name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> texcoords;
    bool usable;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

const FaceCase kFaces[] = {
    {"Square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
    {"TexcoordsOnALine", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
    {"SameTexcoordEverywhere", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, false},
    {"NoAreaInSpace", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0}, {1, 0}, {0, 1}}, false},
    // Texture coordinates closer than the five written decimals collapse when read back.
    {"BelowTheWrittenPrecision", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {0.000001f, 0}, {0, 0.000001f}}, false},
    {"ConvexPentagon", {{0, 0, 1}, {2, 0, 1}, {3, 1, 1}, {1, 2, 1}, {-1, 1, 1}}, {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}, true},
};

class ModelCheck : public testing::TestWithParam<FaceCase> {};

TEST_P(ModelCheck, ReportsFacesWithoutAFiniteTangentFrame) {
    const FaceCase& c = GetParam();
    assetgen::ObjModel model;
    model.name = "Case";
    uint32_t normal = model.addNormal({0, 0, 1});
    std::vector<assetgen::ObjModel::Corner> face;
    for (size_t i = 0; i < c.positions.size(); ++i) {
        face.push_back({model.addPosition(c.positions[i]), model.addTexcoord(c.texcoords[i]), normal});
    }
    model.addFace(face);

    EXPECT_EQ(model.problems().empty(), c.usable);
}

INSTANTIATE_TEST_SUITE_P(Faces, ModelCheck, testing::ValuesIn(kFaces),
                         [](const testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

}  // namespace
