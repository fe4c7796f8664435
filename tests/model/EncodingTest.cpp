// Files as other tools write them: a byte order mark, old-Mac line ends, lines joined by a
// backslash, and comments behind the fields of a line. Each case is compared with the plain
// file it stands for.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/FileLines.h"
#include "model/ObjLoader.h"
#include "tests/model/CapturedLoad.h"
#include "tests/support/ReferenceLines.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string kBom = "\xEF\xBB\xBF";

std::vector<objl::Vector3> positions(const objl::Loader& loader)
{
    std::vector<objl::Vector3> out;
    for (const objl::Vertex& v : loader.Vertices)
        out.push_back(v.Position);
    return out;
}

// Each variant is written beside its plain twin, with the same library (both written in the
// variant's encoding), and must give the same console output (up to the file's name), meshes,
// vertices, indices and materials.
struct EncodingCase {
    const char* name;
    const char* model;    // the variant of kPlainModel
    const char* library;  // the variant of kPlainLibrary
};

const char* const kPlainModel = "mtllib lib.mtl\no Box\nusemtl Red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 1\n"
                                "vn 0 0 1\nf 1/1/1 2/1/1 3/1/1\nf 3 2 1\n";
const char* const kPlainLibrary = "newmtl Red\nKd 1 0.5 0\nNs 10\n";

const EncodingCase kEncodings[] = {
    {"ByteOrderMark", "\xEF\xBB\xBFmtllib lib.mtl\no Box\nusemtl Red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 1\n"
                      "vn 0 0 1\nf 1/1/1 2/1/1 3/1/1\nf 3 2 1\n",
     "\xEF\xBB\xBFnewmtl Red\nKd 1 0.5 0\nNs 10\n"},
    {"OldMacLineEnds", "mtllib lib.mtl\ro Box\rusemtl Red\rv 0 0 0\rv 1 0 0\rv 0 1 0\rvt 0.5 1\r"
                       "vn 0 0 1\rf 1/1/1 2/1/1 3/1/1\rf 3 2 1\r",
     "newmtl Red\rKd 1 0.5 0\rNs 10\r"},
    {"OldMacWithoutLastBreakAndWithByteOrderMark", "\xEF\xBB\xBFmtllib lib.mtl\ro Box\rusemtl Red\rv 0 0 0\rv 1 0 0\r"
                                                   "v 0 1 0\rvt 0.5 1\rvn 0 0 1\rf 1/1/1 2/1/1 3/1/1\rf 3 2 1",
     "newmtl Red\rKd 1 0.5 0\rNs 10"},
    // Once a file is known to be an old-Mac one, '\n' and "\r\n" end its lines as well.
    {"OldMacMixedWithOtherBreaks", "mtllib lib.mtl\ro Box\r\nusemtl Red\nv 0 0 0\r\nv 1 0 0\rv 0 1 0\nvt 0.5 1\r"
                                   "vn 0 0 1\r\nf 1/1/1 2/1/1 3/1/1\rf 3 2 1\n",
     "newmtl Red\rKd 1 0.5 0\r\nNs 10\n"},
    {"BackslashJoins", "mtllib \\\nlib.mtl\no Box\nusemtl Red\nv 0 \\\n0 0\nv 1 0 0\nv 0 1 0\nvt 0.5\\\n1\n"
                       "vn 0 0 1\nf 1/1/1 \\\n2/1/1\\\n 3/1/1\nf 3 2 1\\\n",
     "newmtl Red\nKd 1 \\\n0.5 0\nNs 10\n"},
    {"TrailingComments", "mtllib lib.mtl # the colours\no Box\nusemtl Red\nv 0 0 0 # origin\nv 1 0 0#x\n"
                         "v 0 1 0\t# y\nvt 0.5 1 #\nvn 0 0 1 # up\nf 1/1/1 2/1/1 3/1/1 # textured\nf 3 2 1#\n",
     "newmtl Red\nKd 1 0.5 0 # orange\nNs 10 # shiny\n"},
};

class Encodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, ReadAsThePlainFile)
{
    const EncodingCase& c = GetParam();
    ScratchDirectory files;
    files.write("plain/lib.mtl", kPlainLibrary);
    files.write("variant/lib.mtl", c.library);
    const CapturedLoad plain = load(files.write("plain/model.obj", kPlainModel));
    const CapturedLoad variant = load(files.write("variant/model.obj", c.model));

    std::string expected = plain.output;
    for (size_t at = 0; (at = expected.find("/plain/", at)) != std::string::npos;)
        expected.replace(at, 7, "/variant/");
    EXPECT_EQ(variant.output, expected);
    ASSERT_TRUE(variant.result);
    ASSERT_EQ(variant.loader.Meshes.size(), 1u);
    const objl::Mesh& mesh = variant.loader.Meshes[0];
    EXPECT_EQ(mesh.Name, "Box");
    EXPECT_EQ(mesh.Indices, plain.loader.Meshes[0].Indices);
    ASSERT_EQ(mesh.Vertices.size(), plain.loader.Meshes[0].Vertices.size());
    for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
        const objl::Vertex &a = mesh.Vertices[i], &b = plain.loader.Meshes[0].Vertices[i];
        EXPECT_TRUE(a.Position == b.Position && a.Normal == b.Normal && a.TexCoord == b.TexCoord) << "vertex " << i;
    }
    ASSERT_EQ(variant.loader.Materials.size(), 1u);
    EXPECT_EQ(variant.loader.Materials[0].name, "Red");
    EXPECT_EQ(mesh.AssignedMaterial.name, "Red");
    EXPECT_EQ(mesh.AssignedMaterial.Kd, (objl::Vector3{1, 0.5f, 0}));
    EXPECT_EQ(mesh.AssignedMaterial.Ns, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Files, Encodings, testing::ValuesIn(kEncodings),
                         [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Line numbers in reports count the lines of the file: a joined line is reported at its first
// line, and the lines after it keep their numbers; an old-Mac file counts its CRs.
TEST(LineNumbers, CountTheLinesOfTheFile)
{
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> reports;  // "line: problem"
    } cases[] = {
        {"joined", "v 0 0 0\nv 1 \\\n0 \\\r\n0\nv 0 1 0\nf 1 2 \\\n9\nf 1 2 3 x\n",
         {"6: face corner 3: position index 9 names no element (3 read so far); face skipped",
          "8: face corner 4: position index is not a number; face skipped"}},
        {"old Mac", "v 0 0 0\rv 1 0 0\r\rv 0 1 0\rf 1 2 9\r",
         {"5: face corner 3: position index 9 names no element (3 read so far); face skipped"}},
        {"byte order mark", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 4\n",
         {"4: face corner 4: position index 4 names no element (3 read so far); face skipped"}},
    };
    ScratchDirectory files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.write("model.obj", c.text);
        std::string expected;
        for (const std::string& report : c.reports)
            expected += "objl::Loader::LoadFile(): " + path + ":" + report + "\n";
        EXPECT_EQ(load(path).output, expected + "\n");
    }
}

// Joining keeps the two lines' fields apart, and only a backslash at the very end joins.
TEST(BackslashJoin, JoinsWithABlankAndOnlyAtTheLineEnd)
{
    ScratchDirectory files;
    CapturedLoad joined = load(files.write("joined.obj", "v 1 2\\\n3\nv 4\\\n5\\\n6\nv 0 0 0\nf 1 2 3\n"));
    EXPECT_EQ(joined.output, "\n");
    EXPECT_EQ(positions(joined.loader), (std::vector<objl::Vector3>{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}}));

    // A blank behind the backslash: two lines, the first of them short of a value.
    const std::string path = files.write("blank.obj", "v 0 0 0\nv 1 0 \\ \n0\nv 0 1 0\nf 1 3 -1\n");
    EXPECT_EQ(load(path).output,
              "objl::Loader::LoadFile(): " + path + ":2: v line value 3 is not a finite number; line skipped\n\n");

    // A backslash on the last line joins nothing.
    CapturedLoad last = load(files.write("last.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 \\"));
    EXPECT_EQ(last.output, "\n");
    EXPECT_EQ(last.loader.Indices, (std::vector<unsigned int>{0, 1, 2}));
}

// A byte order mark counts only at the start of the file; and a file whose first line break
// is "\r\n" or '\n' keeps a '\r' inside a line as part of it.
TEST(ByteOrderMarkAndBreaks, OnlyTheFirstBreakAndTheFileStartCount)
{
    ScratchDirectory files;
    const std::string path = files.write("late-bom.obj", "v 0 0 0\n" + kBom + "v 1 0 0\nv 0 1 0\nf 1 2 -1\n");
    EXPECT_EQ(load(path).output, "\n") << "a line led by a byte order mark is no position line";
    EXPECT_EQ(positions(load(path).loader), (std::vector<objl::Vector3>{{0, 0, 0}, {0, 1, 0}, {0, 1, 0}}));

    CapturedLoad crlf = load(files.write("crlf.obj", "o A\r\nv 0 0 0\rv 9 9 9\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n"));
    ASSERT_EQ(crlf.loader.Meshes.size(), 1u);
    EXPECT_EQ(crlf.loader.Meshes[0].Name, "A\r") << "a CRLF file keeps the CR of its line ends";
    EXPECT_EQ(positions(crlf.loader), (std::vector<objl::Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))
        << "the second line, with a CR inside, is one line";

    CapturedLoad mac = load(files.write("mac.obj", "o A\rv 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r"));
    ASSERT_EQ(mac.loader.Meshes.size(), 1u);
    EXPECT_EQ(mac.loader.Meshes[0].Name, "A") << "an old-Mac file's line breaks are no part of its lines";
}

// A '#' ends the fields of value, face and library lines (for a library name only after a
// blank); names of objects and materials keep theirs.
TEST(TrailingComments, EndValueFaceAndLibraryLinesButNotNames)
{
    ScratchDirectory files;
    files.write("my#lib.mtl", "newmtl a#b\nKd 0 1 0\n");
    const std::string path =
        files.write("model.obj", "mtllib my#lib.mtl\no Part#1\nusemtl a#b\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 2 # 3\n"
                                 "f 1 2 3\n");
    const CapturedLoad loaded = load(path);
    EXPECT_EQ(loaded.output, "\n- find materials in: " + files.path("my#lib.mtl") + "\n\n\r- Part#1" +
                                 "\t| vertices > 0\t| texcoords > 0\t| normals > 0\t| triangles > 0" +
                                 "\r- Part#1\t| vertices > 0\t| texcoords > 0\t| normals > 0\t| triangles > 0" +
                                 "\t| material: a#b\nobjl::Loader::LoadFile(): " + path +
                                 ":7: v line needs 3 values, has 2; line skipped\n\n");
    ASSERT_EQ(loaded.loader.Meshes.size(), 1u);
    EXPECT_EQ(loaded.loader.Meshes[0].Name, "Part#1");
    EXPECT_EQ(loaded.loader.Meshes[0].AssignedMaterial.name, "a#b");
    EXPECT_EQ(loaded.loader.Meshes[0].AssignedMaterial.Kd, (objl::Vector3{0, 1, 0}));
}

// Random files of up to three read chunks and more, so that breaks, "\r\n" pairs and joins
// fall on the chunk boundaries too; each line with its number as the reference has it, and
// whether it holds a '#' (a joined line may, whatever it holds), and the bytes past it that
// may be read.
TEST(FileLines, GivesTheLinesOfTheRulesWhereverTheChunksEnd)
{
    const std::string pieces[] = {"\n", "\r", "\r\n", "\\", "#", " ", "v 1 2 3", "x", "\\\r\n", "\\\n"};
    // And a break on the first chunk's last byte (256 KiB), in each way it can fall there.
    const size_t chunk = size_t(256) << 10;
    const std::string a(chunk - 1, 'a');
    std::string macLines = "x";
    for (size_t i = 0; i < chunk / 2 - 1; ++i)
        macLines += "\ra";
    const std::string atChunkEnd[] = {
        a + "\r\nb\n", a + "\rb\rc", a + "\r", macLines + "\r\nb\r", std::string(chunk - 2, 'x') + "\\\r\nb\nc\n",
        "x\n" + std::string(chunk - 4, 'x') + "\\\nb\\\r\nc",
    };
    std::mt19937 random(12111);
    ScratchDirectory files;
    for (int round = 0; round < 60 + static_cast<int>(std::size(atChunkEnd)); ++round) {
        std::string text = round % 3 == 0 ? kBom : "";
        if (round >= 60) {
            text = atChunkEnd[round - 60];
        } else if (round % 2) {
            text += std::string(random() % 300000, 'a');  // a first line across the first chunk's end
        }
        const size_t size = round >= 60 ? 0 : random() % 900000;
        while (text.size() < size) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            text += random() % 4 ? std::string(random() % 40, 'b') + piece : piece;
        }
        const std::string path = files.write("lines.txt", text);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " bytes");

        objl::detail::FileLines file;
        ASSERT_TRUE(file.open(path));
        const auto expected = referenceLines(text);
        size_t count = 0;
        for (std::string_view line; file.next(line); ++count) {
            ASSERT_LT(count, expected.size());
            ASSERT_EQ(file.lineNumber(), expected[count].number) << "line " << count;
            ASSERT_EQ(line, expected[count].text) << "line " << count;
            const bool hash = line.find('#') != std::string_view::npos;
            ASSERT_EQ(file.mayHoldHash(line), hash || expected[count].joined) << "line " << count;
            // The bytes that may be read past the line are there (AddressSanitizer reads them).
            const char* const lineEnd = line.data() + line.size();
            const size_t readAhead = expected[count].joined ? 0 : objl::detail::FileLines::kReadAhead;
            ASSERT_GE(file.readableEnd() - lineEnd, static_cast<std::ptrdiff_t>(readAhead)) << "line " << count;
            volatile char last = 0;
            for (const char* p = lineEnd; p < lineEnd + readAhead; ++p)
                last = *p;
            (void)last;
        }
        EXPECT_EQ(count, expected.size());
    }
}

} // namespace
