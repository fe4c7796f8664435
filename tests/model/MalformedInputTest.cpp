/*
 * Feeds objl::Loader model and material text with broken lines and checks two things: the exact
 * console report, and that the lines around the broken ones still give the right meshes. Two
 * tables drive parameterised suites, one over fixture files on disk and one over generated floods
 * of bad lines; the remaining tests use single fixtures or text written into a ScratchDirectory.
 * Each load runs between CaptureStdout() and GetCapturedStdout(), and the capture has to be taken
 * back before an ASSERT can leave the test, or stdout stays redirected for what runs next.
 * Expected reports are compared as whole strings, so a change to a message, its order or a line
 * break in the loader shows up here.
 */
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The macro must expand to a string literal, since it is joined to the next one at compile time.
// The closing slash lets file names be appended directly.
const std::string kDir = TEST_DATA_DIR "/model/malformed/";

// Each file holds three good positions, one quirk and, after it, a good face, so every load
// still gives one mesh: `vertices` is its vertex count, `first` the position of its first vertex.
// A skipped "v", "vt" or "vn" line keeps its number, so the files with one name it in a face
// that is skipped too, and their good face names the elements around it.
struct MalformedCase {
    const char* file;
    // Starts at the line number because the test puts the loader's prefix, the path and a colon in
    // front.
    std::vector<std::string> problems;  // "line: text", in order
    size_t vertices;
    objl::Vector3 first;
};

const MalformedCase kCases[] = {
    {"value-not-a-number",
     {"4: v line value 2 is not a finite number; line skipped",
      "5: face corner 1: position index -1 names the skipped line 4; face skipped"},
     3, {0, 1, 0}},
    {"value-missing",
     {"4: v line needs 3 values, has 2; line skipped",
      "5: face corner 1: position index -1 names the skipped line 4; face skipped"},
     3, {0, 1, 0}},
    {"value-nan",
     {"4: v line value 1 is not a finite number; line skipped",
      "5: face corner 1: position index -1 names the skipped line 4; face skipped"},
     3, {0, 1, 0}},
    {"value-overflow",
     {"4: v line value 2 is not a finite number; line skipped",
      "5: face corner 1: position index -1 names the skipped line 4; face skipped"},
     3, {0, 1, 0}},
    {"texcoord-one-value",
     {"4: vt line needs 2 values, has 1; line skipped",
      "5: face corner 1: texture coordinate index 1 names the skipped line 4; face skipped"},
     3, {0, 0, 0}},
    {"normal-names-skipped-line",
     {"5: vn line value 2 is not a finite number; line skipped",
      "6: face corner 1: normal index -1 names the skipped line 5; face skipped"},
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
    // Problem "4: v line ..." of value-nan becomes "objl::Loader::LoadFile():
    // <kDir>value-nan.obj:4: v line ...", one line per problem in table order.
    for (const std::string& problem : c.problems)
        expected += "objl::Loader::LoadFile(): " + path + ":" + problem + "\n";
    // The load ends its output with an empty line, which comes even when there is nothing to
    // report.
    expected += "\n";

    objl::Loader loader;
    CaptureStdout();
    // The result is kept and asserted only after the capture has been taken back.
    const bool loaded = loader.LoadFile(path);
    EXPECT_EQ(GetCapturedStdout(), expected);
    ASSERT_TRUE(loaded);
    // Fatal, because the checks below index Meshes[0].
    ASSERT_EQ(loader.Meshes.size(), 1u);
    EXPECT_EQ(loader.Meshes[0].Vertices.size(), c.vertices);
    // Exactly one triangle: the skipped face must leave no indices behind.
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 2}));
    EXPECT_EQ(loader.Meshes[0].Vertices[0].Position, c.first);
}

// value-not-a-number becomes ValueNotANumber.
std::string caseName(const testing::TestParamInfo<MalformedCase>& info)
{
    // Test name suffixes may not contain hyphens, so these are dropped and the letter after each
    // one is raised instead.
    std::string name;
    bool wordStart = true;
    for (const char* p = info.param.file; *p; ++p) {
        // The arithmetic holds only for a lower-case letter at the start of each word, so file
        // names in the table must keep to that. For "index-zero", 'i' becomes 'I', the hyphen sets
        // wordStart again and 'z' becomes 'Z', giving "IndexZero".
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
    // The library is announced before its own problems, and these carry the library's path and
    // line numbers, not the model's.
    EXPECT_EQ(GetCapturedStdout(), "\n- find materials in: " + library + "\n" +                         //
                                       prefix + "2: Ns line value is not a finite number; line skipped\n" +  //
                                       prefix + "3: Kd line value 2 is not a finite number; line skipped\n" +
                                       prefix + "4: d line value is not a finite number; line skipped\n" +
                                       prefix + "5: illum line value is not a whole number; line skipped\n\n");
    // at() throws if there is no mesh, which fails the test instead of reading past the list.
    const objl::Material& material = loader.Meshes.at(0).AssignedMaterial;
    EXPECT_EQ(material.name, "Bad");
    EXPECT_EQ(material.Ns, 0.0f);
    // Only the second value of the Kd line is bad, yet all three components are expected at zero:
    // a colour is taken whole or not at all.
    EXPECT_EQ(material.Kd, (objl::Vector3{0, 0, 0}));
    EXPECT_EQ(material.illum, 0);
    // The one good colour shows that the bad lines do not cost the material its other values.
    EXPECT_EQ(material.Ka, (objl::Vector3{0.5f, 0.5f, 0.5f}));
}

// A skipped line keeps its element's number: the faces after it name the elements their file
// names, whether counted from the start or from the end, and a face that names the skipped one
// is skipped with its own line. The progress line counts the skipped line's place too.
TEST(MalformedFiles, SkippedElementsKeepTheirNumbers)
{
    ScratchDirectory files;
    // The nan line is position 1, so the good ones are 2, 3 and 4. With four numbers given out, -3
    // -1 -2 resolves to 2 4 3, the same triangle as the face before it, while -4 resolves to the
    // skipped position 1.
    const std::string path = files.write("skipped.obj",
                                         "o E\nv nan 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl M\n"
                                         "f 1 2 3\nf 2 4 3\nf -3 -1 -2\nf -4 -3 -2\n");
    const std::string prefix = "objl::Loader::LoadFile(): " + path + ":";
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(path);
    EXPECT_EQ(GetCapturedStdout(),
              "\n\r- E\t| vertices > 0\t| texcoords > 0\t| normals > 0\t| triangles > 0\n" +  //
                  prefix + "2: v line value 1 is not a finite number; line skipped\n" +
                  "\r- E\t| vertices > 4\t| texcoords > 0\t| normals > 0\t| triangles > 0\t| material: M\n" +
                  prefix + "7: face corner 1: position index 1 names the skipped line 2; face skipped\n" +
                  prefix + "10: face corner 1: position index -4 names the skipped line 2; face skipped\n" +
                  prefix + "6: usemtl names a material that no library read defines: M\n\n");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loader.Meshes.size(), 1u);
    // Positions 2, 4, 3 twice, once from the face counted from the start and once from the one
    // counted from the end.
    const std::vector<objl::Vector3> expected = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<objl::Vertex>& vertices = loader.Meshes[0].Vertices;
    ASSERT_EQ(vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(vertices[i].Position, expected[i]) << "vertex " << i;
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5}));
}

// The report of a file's malformed lines ends after the first twenty with one line that counts
// the rest; up to twenty, each has its line as before. The same for a material library.
struct FloodCase {
    const char* name;
    bool library;  // the malformed lines are in the model's library, not in the model
    int malformed;
    // Must not be null: the test looks at its first character to decide whether a closing line is
    // expected.
    const char* rest;  // the closing line's count text, empty if there is none
};

// Twenty is the last size without a closing line, and twenty-one the only one that needs the
// singular "line". The count is what exceeds twenty, as in 5000 - 20 = 4980.
const FloodCase kFloods[] = {
    {"ModelTwenty", false, 20, ""},
    {"ModelTwentyOne", false, 21, "1 more malformed line skipped"},
    {"ModelThousands", false, 5000, "4980 more malformed lines skipped"},
    {"LibraryTwenty", true, 20, ""},
    {"LibraryTwentyThree", true, 23, "3 more malformed lines skipped"},
};

class MalformedFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(MalformedFlood, IsCutShortAfterTwentyLines)
{
    const FloodCase& c = GetParam();
    ScratchDirectory files;
    // The model's five opening lines and the library's single one fix where the malformed lines
    // start, so the line computation below must follow a change here.
    std::string model = "mtllib lib.mtl\nusemtl Stone\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", library = "newmtl Stone\n";
    std::string expected;
    const std::string modelPath = files.path("model.obj"), libraryPath = files.path("lib.mtl");
    const std::string prefix = c.library ? "objl::Loader::LoadMaterials(): " + libraryPath
                                         : "objl::Loader::LoadFile(): " + modelPath;
    for (int i = 0; i < c.malformed; ++i) {
        // Alternately a value that does not read and a face that names no element.
        const bool value = i % 2 == 0;
        // The first malformed line is 2 in the library and 6 in the model; the last one reported,
        // at i = 19, is 21 or 25.
        const size_t line = c.library ? 2 + i : 6 + i;
        (c.library ? library : model) += c.library ? (value ? "Ns x\n" : "Kd 1 1 z\n") : (value ? "vt 0 y\n" : "f 1 2 9\n");
        // Later lines are still written to the file but add no message of their own.
        if (i < 20)
            expected += prefix + ":" + std::to_string(line) + ": " +
                        (c.library ? (value ? "Ns line value is not a finite number; line skipped"
                                            : "Kd line value 3 is not a finite number; line skipped")
                                   : (value ? "vt line value 2 is not a finite number; line skipped"
                                            : "face corner 3: position index 9 names no element (3 read so far); face skipped")) +
                        "\n";
    }
    if (*c.rest)
        expected += prefix + ": " + c.rest + "\n";
    // The good face and colour come after the flood, so they arrive only if reading goes on once
    // the reporting has stopped.
    model += "f 1 2 3\n";
    library += "Kd 0.5 0.5 0.5\n";
    files.write("model.obj", model);
    files.write("lib.mtl", library);
    // The mtllib line opens the model, so the library's announcement precedes the problems of
    // either file.
    expected = "\n- find materials in: " + libraryPath + "\n" + expected + "\n";

    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(modelPath);
    EXPECT_EQ(GetCapturedStdout(), expected);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loader.Meshes.size(), 1u);
    EXPECT_EQ(loader.Meshes[0].Vertices.size(), 3u);
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.Kd, (objl::Vector3{0.5f, 0.5f, 0.5f}));
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedFlood, testing::ValuesIn(kFloods),
                         [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

// The closing line comes on a line of its own after an open progress line, like the others.
TEST(MalformedFiles, FloodEndsOnALineOfItsOwnAfterProgress)
{
    ScratchDirectory files;
    std::string text = "o Flood\n";
    for (int i = 0; i < 1030; ++i)
        text += "vn 0 0 n\n";
    text += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string path = files.write("flood.obj", text);
    const std::string prefix = "objl::Loader::LoadFile(): " + path;
    // Has no line break at its end, because a progress line stays open until something else is
    // printed; the text below adds the break where a message follows.
    const auto progress = [](int normals) {
        return "\r- Flood\t| vertices > 0\t| texcoords > 0\t| normals > " + std::to_string(normals) + "\t| triangles > 0";
    };
    std::string expected = "\n" + progress(0) + "\n";
    for (int line = 2; line < 22; ++line)
        expected += prefix + ":" + std::to_string(line) + ": vn line value 3 is not a finite number; line skipped\n";
    expected += progress(1000) + "\n" + prefix + ": 1010 more malformed lines skipped\n\n";

    objl::Loader loader;
    CaptureStdout();
    EXPECT_TRUE(loader.LoadFile(path));
    EXPECT_EQ(GetCapturedStdout(), expected);
}

TEST(MalformedFiles, EveryFixtureFileHasACase)
{
    size_t files = 0;
    // Adds one for each matching entry, as the comparison converts to 0 or 1.
    for (const auto& entry : std::filesystem::directory_iterator(kDir))
        files += entry.path().extension() == ".obj";
    EXPECT_EQ(files, std::size(kCases) + 1) << "the table plus material-values.obj";
}

TEST(MalformedFiles, RepeatedPositionsTriangulateToWholeTriangles)
{
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(TEST_DATA_DIR "/model/repeated-position-face.obj");
    // Only the closing empty line: repeated positions are not reported as malformed.
    EXPECT_EQ(GetCapturedStdout(), "\n");
    ASSERT_TRUE(loaded);
    const objl::Mesh& mesh = loader.Meshes.at(0);
    EXPECT_EQ(mesh.Vertices.size(), 9u);
    ASSERT_EQ(mesh.Indices.size() % 3, 0u);
    // The first four vertices are cut into the triangles 0 1 3 and 1 2 3. The indices after these
    // six are only checked for whole triangles and range.
    EXPECT_EQ(std::vector<unsigned int>(mesh.Indices.begin(), mesh.Indices.begin() + 6),
              (std::vector<unsigned int>{0, 1, 3, 1, 2, 3}));
    for (const unsigned int index : mesh.Indices)
        EXPECT_LT(index, mesh.Vertices.size());
}

// Random damage to a good file: whatever comes out, the load returns, every triangle is whole
// and in range, and no value that is not finite gets through.
TEST(MalformedFiles, DamagedFilesLoadWithoutHarm)
{
    // Covers the corner forms "1/1/1", "1//1" and "-1", a library, an object, a group, and a last
    // face that names its first corner again, so that edits can hit each of these paths.
    const std::string good = "mtllib m.mtl\no A\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                             "vn 0 0 1\nusemtl M\nf 1/1/1 2/2/1 3/3/1 4/1/1\ng B\nf -1 -2 -3\nf 1//1 2//1 3//1 4//1 1//1\n";
    // Mostly characters that mean something in the format, such as separators, digits, an exponent
    // and line ends, so that an edit tends to change how a line is split or read. The zero byte is
    // there for code that would stop at it.
    const char noise[] = {' ', '/', '-', '0', '9', 'e', '.', '\t', '\r', '\n', 'f', 'v', 'g', 'x', 'n', '\0'};
    ScratchDirectory files;
    files.write("m.mtl", "newmtl M\nKd 1 1 1\n");
    // A fixed seed, and plain remainders instead of a standard distribution, make the same damage
    // in each run, so a failing round can be repeated.
    std::mt19937 random(12111);
    for (int round = 0; round < 1500; ++round) {
        std::string text = good;
        for (int edits = 1 + static_cast<int>(random() % 6); edits > 0; --edits) {
            // The text cannot become empty here: six edits remove at most 18 characters, far fewer
            // than it has.
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text.insert(at, 1, noise[random() % std::size(noise)]); break;
            // erase() stops at the end of the text if fewer characters are left than asked for.
            case 1: text.erase(at, 1 + random() % 3); break;
            default: text[at] = noise[random() % std::size(noise)]; break;
            }
        }
        const std::string path = files.write("damaged.obj", text);
        objl::Loader loader;
        CaptureStdout();
        // The result is ignored, since damage may rightly leave a file without a mesh. The output
        // is captured only to keep it off the console.
        loader.LoadFile(path);
        GetCapturedStdout();

        // Prints the damaged text with a failure, which otherwise would show only an index or a
        // count.
        SCOPED_TRACE(text);
        for (const objl::Mesh& mesh : loader.Meshes) {
            ASSERT_EQ(mesh.Indices.size() % 3, 0u);
            for (const unsigned int index : mesh.Indices)
                ASSERT_LT(index, mesh.Vertices.size());
            // One sum tests all five values: an infinity or NaN in any of them carries through,
            // and two opposite infinities add up to NaN.
            for (const objl::Vertex& v : mesh.Vertices)
                ASSERT_TRUE(std::isfinite(v.Position.X + v.Position.Y + v.Position.Z + v.TexCoord.X + v.TexCoord.Y));
        }
        // The loader's own Indices point into its combined Vertices and not into those of a single
        // mesh, so they need a check of their own.
        for (const unsigned int index : loader.Indices)
            ASSERT_LT(index, loader.Vertices.size());
    }
}

} // namespace
