// The generator as a program (reproducible output, the complete file set) and the two pieces
// of it whose mistakes would not show in a file listing: the normal-map convention and the
// check that keeps unusable triangles out of the models.

#include <ostream>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

#include "tests/tools/AssetFiles.h"
#include "tools/assetgen/Image.h"
#include "tools/assetgen/ObjModel.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> fileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class GeneratorRuns : public testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("kelvane-assetgen-" + std::to_string(getpid()));
        fs::remove_all(base);
    }
    void TearDown() override { fs::remove_all(base); }

    int run(const fs::path& out) {
        std::string command = std::string("\"") + ASSETGEN_PATH + "\" \"" + out.string() + "\" >/dev/null";
        return std::system(command.c_str());
    }

    fs::path base;
};

TEST_F(GeneratorRuns, TwoRunsWriteTheSameFilesByteForByte) {
    ASSERT_EQ(run(base / "first"), 0);
    ASSERT_EQ(run(base / "second"), 0);

    std::set<std::string> expected(std::begin(assettest::kGeneratedFiles), std::end(assettest::kGeneratedFiles));
    EXPECT_EQ(fileNames(base / "first"), expected);
    EXPECT_EQ(fileNames(base / "second"), expected);
    for (const char* file : assettest::kGeneratedFiles) {
        SCOPED_TRACE(file);
        std::string first = readBytes(base / "first" / file);
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == readBytes(base / "second" / file));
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
