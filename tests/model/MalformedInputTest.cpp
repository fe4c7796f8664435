#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"
#include "tests/model/TempFiles.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string kDir = TEST_DATA_DIR "/model/malformed/";

// Each file holds three good positions, one quirk and, after it, a good face, so every load
// still gives one mesh: `vertices` is its vertex count, `first` the position of its first vertex.
struct MalformedCase {
    const char* file;
    std::vector<std::string> problems;  // "line: text", in order
    size_t vertices;
    objl::Vector3 first;
};

const MalformedCase kCases[] = {
    {"value-not-a-number", {"4: v line value 2 is not a finite number; line skipped"}, 3, {0, 1, 0}},
    {"value-missing", {"4: v line needs 3 values, has 2; line skipped"}, 3, {0, 1, 0}},
    {"value-nan", {"4: v line value 1 is not a finite number; line skipped"}, 3, {0, 1, 0}},
    {"value-overflow", {"4: v line value 2 is not a finite number; line skipped"}, 3, {0, 1, 0}},
    {"value-empty-field",
     {"4: vn line value 2 is not a finite number; line skipped",
      "5: face corner 1: normal index 1 names no element (0 read so far); face skipped"},
     3, {0, 0, 0}},
    {"texcoord-one-value",
     {"4: vt line needs 2 values, has 1; line skipped",
      "5: face corner 1: texture coordinate index 1 names no element (0 read so far); face skipped"},
     3, {0, 0, 0}},
    {"index-zero", {"4: face corner 1: position index 0 names no element (3 read so far); face skipped"}, 3, {0, 0, 0}},
    {"index-beyond-list", {"4: face corner 3: position index 4 names no element (3 read so far); face skipped"}, 3, {0, 0, 0}},
    {"index-negative-beyond-list",
     {"4: face corner 1: position index -4 names no element (3 read so far); face skipped"}, 3, {0, 0, 0}},
    {"index-not-a-number", {"4: face corner 2: position index is not a number; face skipped"}, 3, {0, 0, 0}},
    {"index-out-of-int-range", {"4: face corner 3: position index is not a number; face skipped"}, 3, {0, 0, 0}},
    {"texcoord-index-beyond-list",
     {"5: face corner 1: texture coordinate index 2 names no element (1 read so far); face skipped"}, 3, {0, 0, 0}},
    {"normal-index-not-a-number", {"5: face corner 1: normal index is not a number; face skipped"}, 3, {0, 0, 0}},
    {"corner-empty", {"4: face corner 2 is empty; face skipped"}, 3, {0, 0, 0}},
    {"corner-four-parts", {"4: face corner 1 has more than three parts; face skipped"}, 3, {0, 0, 0}},
    {"face-two-corners", {"4: face of 2 corners is no polygon; face skipped"}, 3, {0, 0, 0}},
    {"face-two-corners-with-normals", {"5: face of 2 corners is no polygon; face skipped"}, 3, {0, 0, 0}},
    {"face-no-corners", {"4: face of 0 corners is no polygon; face skipped"}, 3, {0, 0, 0}},
};

class MalformedInput : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedInput, SkipsTheLineWithOneMessageAndReadsTheRest)
{
    const MalformedCase& c = GetParam();
    const std::string path = kDir + c.file + ".obj";
    std::string expected;
    for (const std::string& problem : c.problems)
        expected += "objl::Loader::LoadFile(): " + path + ":" + problem + "\n";
    expected += "\n";

    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(path);
    EXPECT_EQ(GetCapturedStdout(), expected);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loader.Meshes.size(), 1u);
    EXPECT_EQ(loader.Meshes[0].Vertices.size(), c.vertices);
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 2}));
    EXPECT_EQ(loader.Meshes[0].Vertices[0].Position, c.first);
}

// value-not-a-number becomes ValueNotANumber.
std::string caseName(const testing::TestParamInfo<MalformedCase>& info)
{
    std::string name;
    bool wordStart = true;
    for (const char* p = info.param.file; *p; ++p) {
        if (*p != '-')
            name += wordStart ? static_cast<char>(*p - 'a' + 'A') : *p;
        wordStart = *p == '-';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedInput, testing::ValuesIn(kCases), caseName);

TEST(MalformedFiles, MaterialValuesThatDoNotReadAreSkipped)
{
    const std::string library = kDir + "material-values.mtl";
    const std::string prefix = "objl::Loader::LoadMaterials(): " + library + ":";
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(kDir + "material-values.obj");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(GetCapturedStdout(), "\n- find materials in: " + library + "\n" +                         //
                                       prefix + "2: Ns line value is not a finite number; line skipped\n" +  //
                                       prefix + "3: Kd line value 2 is not a finite number; line skipped\n" +
                                       prefix + "4: d line value is not a finite number; line skipped\n" +
                                       prefix + "5: illum line value is not a whole number; line skipped\n\n");
    const objl::Material& material = loader.Meshes.at(0).AssignedMaterial;
    EXPECT_EQ(material.name, "Bad");
    EXPECT_EQ(material.Ns, 0.0f);
    EXPECT_EQ(material.Kd, (objl::Vector3{0, 0, 0}));
    EXPECT_EQ(material.illum, 0);
    EXPECT_EQ(material.Ka, (objl::Vector3{0.5f, 0.5f, 0.5f}));
}

TEST(MalformedFiles, EveryFixtureFileHasACase)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kDir))
        files += entry.path().extension() == ".obj";
    EXPECT_EQ(files, std::size(kCases) + 1) << "the table plus material-values.obj";
}

TEST(MalformedFiles, RepeatedPositionsTriangulateToWholeTriangles)
{
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(TEST_DATA_DIR "/model/repeated-position-face.obj");
    EXPECT_EQ(GetCapturedStdout(), "\n");
    ASSERT_TRUE(loaded);
    const objl::Mesh& mesh = loader.Meshes.at(0);
    EXPECT_EQ(mesh.Vertices.size(), 9u);
    ASSERT_EQ(mesh.Indices.size() % 3, 0u);
    EXPECT_EQ(std::vector<unsigned int>(mesh.Indices.begin(), mesh.Indices.begin() + 6),
              (std::vector<unsigned int>{0, 1, 3, 1, 2, 3}));
    for (const unsigned int index : mesh.Indices)
        EXPECT_LT(index, mesh.Vertices.size());
}

// Random damage to a good file: whatever comes out, the load returns, every triangle is whole
// and in range, and no value that is not finite gets through.
TEST(MalformedFiles, DamagedFilesLoadWithoutHarm)
{
    const std::string good = "mtllib m.mtl\no A\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                             "vn 0 0 1\nusemtl M\nf 1/1/1 2/2/1 3/3/1 4/1/1\ng B\nf -1 -2 -3\nf 1//1 2//1 3//1 4//1 1//1\n";
    const char noise[] = {' ', '/', '-', '0', '9', 'e', '.', '\t', '\r', '\n', 'f', 'v', 'g', 'x', 'n', '\0'};
    TempFiles files;
    files.write("m.mtl", "newmtl M\nKd 1 1 1\n");
    std::mt19937 random(12111);
    for (int round = 0; round < 1500; ++round) {
        std::string text = good;
        for (int edits = 1 + static_cast<int>(random() % 6); edits > 0; --edits) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text.insert(at, 1, noise[random() % std::size(noise)]); break;
            case 1: text.erase(at, 1 + random() % 3); break;
            default: text[at] = noise[random() % std::size(noise)]; break;
            }
        }
        const std::string path = files.write("damaged.obj", text);
        objl::Loader loader;
        CaptureStdout();
        loader.LoadFile(path);
        GetCapturedStdout();

        SCOPED_TRACE(text);
        for (const objl::Mesh& mesh : loader.Meshes) {
            ASSERT_EQ(mesh.Indices.size() % 3, 0u);
            for (const unsigned int index : mesh.Indices)
                ASSERT_LT(index, mesh.Vertices.size());
            for (const objl::Vertex& v : mesh.Vertices)
                ASSERT_TRUE(std::isfinite(v.Position.X + v.Position.Y + v.Position.Z + v.TexCoord.X + v.TexCoord.Y));
        }
        for (const unsigned int index : loader.Indices)
            ASSERT_LT(index, loader.Vertices.size());
    }
}

} // namespace
