// Models and libraries written with other whitespace than single spaces read as their
// single-spaced twin: a run of spaces and tabs separates fields as one space does, whitespace at
// the end of a line (a carriage return included) adds no field and no corner, and the library
// path of an "mtllib" line ends before it. Names (of meshes and materials) and texture-map
// values keep what their line's tail keeps: the carriage return and any blanks before it.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The twin: every form of corner, a quadrilateral and a pentagon, two materials, two meshes.
const char* const kModel =
    "# twin of the whitespace variants\n"
    "mtllib lib.mtl\n"
    "o Thing\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1e-1\n"
    "vt 0 0\nvt 1 0\nvt 1 1 0\n"
    "vn 0 0 1\nvn 0 1 0\n"
    "usemtl Stone\n"
    "f 1/1/1 2/2/1 3/3/1 4/1/1\n"
    "f 1//2 2//2 5//2\n"
    "usemtl Wood\n"
    "f -1 -2 -3 -4 -5\n"
    "g Other\n"
    "f 1/1 2/2 3/3\n";
const char* const kLibrary =
    "newmtl Stone\nKa 0.1 0.2 0.3\nKd 0.5 0.5 0.5\nKs 1 1 1\nNs 10\nNi 1.5\nd 0.5\nillum 2\nmap_Kd stone.png\n"
    "map_Bump stone-normal.png\n"
    "newmtl Wood\nKd 0.6 0.4 0.2\nillum 1\n";

struct WhitespaceCase {
    const char* name;
    const char* separator;  // between the words of every line
    const char* lead;       // before every line
    const char* end;        // before every line break
    const char* mtllibEnd;  // before the "mtllib" line's break, in place of `end`
};

const WhitespaceCase kCases[] = {
    {"Tabs", "\t", "", "", ""},
    {"RunsOfSpaces", "  ", "", "", ""},
    {"RunsOfSpacesAndTabs", " \t  \t", "", "", ""},
    {"LeadingAndTrailingBlanks", " ", "  \t", " \t ", " \t "},
    {"Crlf", " ", "", "\r", "\r"},
    {"CrlfWithTrailingSpace", " ", "", " \r", " \r"},
    {"CrlfWithRunsAndBlanks", "   ", "\t ", "\t \r", "\t \r"},
    {"MtllibWithCr", " ", "", "", "\r"},
    {"MtllibWithSpaceAndCr", " ", "", "", " \r"},
};

// The twin's text with the case's whitespace.
std::string rewrite(const std::string& text, const WhitespaceCase& c)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t lineEnd = text.find('\n', at);
        const std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        std::string words = line;
        for (size_t space = words.find(' '); space != std::string::npos; space = words.find(' ', space + std::strlen(c.separator))) {
            words.replace(space, 1, c.separator);
        }
        out += c.lead + words + (line.rfind("mtllib ", 0) == 0 ? c.mtllibEnd : c.end) + "\n";
    }
    return out;
}

// What the tail of a line keeps of its end: all up to the carriage return.
std::string keptByTail(const std::string& end)
{
    const size_t cr = end.rfind('\r');
    return cr == std::string::npos ? "" : end.substr(0, cr + 1);
}

std::string withoutAll(std::string text, const std::string& piece)
{
    if (piece.empty())
        return text;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
    return text;
}

void expectSameVertices(const std::vector<objl::Vertex>& actual, const std::vector<objl::Vertex>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].Position, expected[i].Position) << "vertex " << i;
        EXPECT_EQ(actual[i].Normal, expected[i].Normal) << "vertex " << i;
        EXPECT_EQ(actual[i].TexCoord, expected[i].TexCoord) << "vertex " << i;
    }
}

// The twin's material as the variant must read it: names and map values gain `kept`.
void expectSameMaterial(const objl::Material& actual, const objl::Material& twin, const std::string& kept)
{
    EXPECT_EQ(actual.name, twin.name + kept);
    EXPECT_EQ(actual.Ka, twin.Ka);
    EXPECT_EQ(actual.Kd, twin.Kd);
    EXPECT_EQ(actual.Ks, twin.Ks);
    EXPECT_EQ(actual.Ns, twin.Ns);
    EXPECT_EQ(actual.Ni, twin.Ni);
    EXPECT_EQ(actual.d, twin.d);
    EXPECT_EQ(actual.illum, twin.illum);
    const std::string twinMaps[] = {twin.map_Ka, twin.map_Kd, twin.map_Ks, twin.map_Ns, twin.map_d, twin.map_bump};
    const std::string maps[] = {actual.map_Ka, actual.map_Kd, actual.map_Ks, actual.map_Ns, actual.map_d, actual.map_bump};
    for (size_t i = 0; i < std::size(maps); ++i)
        EXPECT_EQ(maps[i], twinMaps[i].empty() ? "" : twinMaps[i] + kept) << "map " << i;
}

class Whitespace : public testing::TestWithParam<WhitespaceCase> {
protected:
    std::string load(objl::Loader& loader, const std::string& folder, const std::string& model, const std::string& library)
    {
        files.write(folder + "/lib.mtl", library);
        const std::string path = files.write(folder + "/model.obj", model);
        CaptureStdout();
        EXPECT_TRUE(loader.LoadFile(path));
        return GetCapturedStdout();
    }

    ScratchDirectory files;
};

TEST_P(Whitespace, ReadsTheSameMeshesAndMaterialsAsTheSingleSpacedTwin)
{
    const WhitespaceCase& c = GetParam();
    objl::Loader twin, variant;
    const std::string twinOutput = load(twin, "twin", kModel, kLibrary);
    const std::string variantOutput = load(variant, "variant", rewrite(kModel, c), rewrite(kLibrary, c));
    const std::string kept = keptByTail(c.end);

    // No malformed line, the library found under the same name, and the progress lines those of
    // the twin but for the names.
    EXPECT_EQ(withoutAll(withoutAll(variantOutput, kept), "/variant/"), withoutAll(withoutAll(twinOutput, kept), "/twin/"));
    EXPECT_NE(variantOutput.find("- find materials in: " + files.path("variant/lib.mtl") + "\n"), std::string::npos);

    ASSERT_EQ(twin.Materials.size(), 2u);
    ASSERT_EQ(variant.Materials.size(), twin.Materials.size());
    for (size_t i = 0; i < twin.Materials.size(); ++i) {
        SCOPED_TRACE("material " + twin.Materials[i].name);
        expectSameMaterial(variant.Materials[i], twin.Materials[i], kept);
    }

    // A split-off mesh is named by the current name, "_" and its number.
    const std::string names[] = {"Thing" + kept + "_2", "Thing" + kept, "Other" + kept};
    ASSERT_EQ(twin.Meshes.size(), std::size(names));
    ASSERT_EQ(variant.Meshes.size(), twin.Meshes.size());
    for (size_t i = 0; i < twin.Meshes.size(); ++i) {
        const objl::Mesh& expected = twin.Meshes[i];
        const objl::Mesh& actual = variant.Meshes[i];
        SCOPED_TRACE("mesh " + expected.Name);
        EXPECT_EQ(actual.Name, names[i]);
        expectSameVertices(actual.Vertices, expected.Vertices);
        EXPECT_EQ(actual.Indices, expected.Indices);
        expectSameMaterial(actual.AssignedMaterial, expected.AssignedMaterial, expected.AssignedMaterial.name.empty() ? "" : kept);
    }
    expectSameVertices(variant.Vertices, twin.Vertices);
    EXPECT_EQ(variant.Indices, twin.Indices);
}

INSTANTIATE_TEST_SUITE_P(Variants, Whitespace, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WhitespaceCase>& info) { return std::string(info.param.name); });

// The twin itself: what every variant is held against.
TEST(WhitespaceTwin, ReadsItsMeshesAndMaterials)
{
    ScratchDirectory files;
    files.write("lib.mtl", kLibrary);
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(files.write("model.obj", kModel));
    GetCapturedStdout();
    ASSERT_TRUE(loaded);

    ASSERT_EQ(loader.Meshes.size(), 3u);
    EXPECT_EQ(loader.Meshes[0].Name, "Thing_2");
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 3, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(loader.Meshes[0].Vertices[3].TexCoord, (objl::Vector2{0, 0}));
    EXPECT_EQ(loader.Meshes[0].Vertices[4].Normal, (objl::Vector3{0, 1, 0}));
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.Ka, (objl::Vector3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(loader.Meshes[1].Name, "Thing");
    EXPECT_EQ(loader.Meshes[1].Vertices.size(), 5u);
    EXPECT_EQ(loader.Meshes[1].Indices.size(), 9u);
    EXPECT_EQ(loader.Meshes[1].AssignedMaterial.Kd, (objl::Vector3{0.6f, 0.4f, 0.2f}));
    EXPECT_EQ(loader.Meshes[2].Name, "Other");
    EXPECT_EQ(loader.Meshes[2].Vertices[2].TexCoord, (objl::Vector2{1, 1}));
    EXPECT_EQ(loader.Materials[0].map_bump, "stone-normal.png");
}

// Each line whose blanks come in runs (two spaces, a tab beside a space) reads as its
// single-spaced form.
TEST(WhitespaceRuns, WhereTheyOnceMadeEmptyFieldsSeparateLikeOneSpace)
{
    const struct {
        const char* text;
        std::vector<objl::Vector3> positions;
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1  2 3\n", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"v 0 0 0\nv  1  0  0\nv\t0\t1\t0\nf 1 2 3 \r\n", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"v 0 0 0\nv 1 0 0 \r\nv 0 1 0\t\r\nf 3 2 1\t \t\n", {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}},
    };
    ScratchDirectory files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        objl::Loader loader;
        CaptureStdout();
        const bool loaded = loader.LoadFile(files.write("model.obj", c.text));
        EXPECT_EQ(GetCapturedStdout(), "\n");
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loader.Vertices.size(), 3u) << "a line's end adds no corner";
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(loader.Vertices[i].Position, c.positions[i]);
        EXPECT_EQ(loader.Indices, (std::vector<unsigned int>{0, 1, 2}));
    }

    // A normal line with a run in it (once a malformed line that left the normal list empty).
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(files.write("normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0  1 0\nf 1//1 2//1 3//1\n"));
    EXPECT_EQ(GetCapturedStdout(), "\n");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loader.Vertices.size(), 3u);
    EXPECT_EQ(loader.Vertices[0].Normal, (objl::Vector3{0, 1, 0}));
}

} // namespace

// Only spaces and tabs separate fields; a carriage return or another control character inside a
// line belongs to its field, and alone it is a field that holds no number.
TEST(WhitespaceRuns, OnlyBlanksSeparateFields)
{
    const struct {
        const char* line;
        const char* problem;  // empty if the line reads
        objl::Vector3 position;
    } cases[] = {
        {"v 2\r 0 0", "", {2, 0, 0}},
        {"v 2 \v0 0", "", {2, 0, 0}},
        {"v 2 0 0\r\r", "", {2, 0, 0}},
        {"v 2 \r 0 0", "v line value 2 is not a finite number; line skipped", {}},
        {"v 2 \v 0 0", "v line value 2 is not a finite number; line skipped", {}},
        {"v 2 0 \f", "v line value 3 is not a finite number; line skipped", {}},
        {"v 2 0 \r 0", "v line value 3 is not a finite number; line skipped", {}},
    };
    ScratchDirectory files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string path = files.write("model.obj", "v 0 0 0\nv 1 0 0\n" + std::string(c.line) + "\nf 1 2 3\n");
        objl::Loader loader;
        CaptureStdout();
        loader.LoadFile(path);
        const std::string output = GetCapturedStdout();
        if (*c.problem) {
            EXPECT_EQ(output, "objl::Loader::LoadFile(): " + path + ":3: " + c.problem + "\nobjl::Loader::LoadFile(): " +
                                  path + ":4: face corner 3: position index 3 names the skipped line 3; face skipped\n\n");
            EXPECT_TRUE(loader.Vertices.empty());
        } else {
            EXPECT_EQ(output, "\n");
            ASSERT_EQ(loader.Vertices.size(), 3u);
            EXPECT_EQ(loader.Vertices[2].Position, c.position);
        }
    }
}
