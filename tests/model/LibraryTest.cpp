// Material libraries named many times, libraries and materials that are not there, names too
// long for the console, and the normals made for faces that have none.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "model/FileLines.h"
#include "model/MaterialLibraries.h"
#include "model/ObjLoader.h"
#include "model/ReaderText.h"
#include "tests/model/CapturedLoad.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::vector<std::string> names(const std::vector<objl::Material>& materials)
{
    std::vector<std::string> out;
    for (const objl::Material& material : materials)
        out.push_back(material.name);
    return out;
}

// A library named on many lines, under its own name, through a hard link and a symbolic link,
// is read once: its materials are there once, every mesh gets what it would get from one
// read, and every line still says where it looks.
TEST(MaterialLibraries, TheSameFileIsReadOncePerModel)
{
    ScratchDirectory files;
    files.write("lib.mtl", "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\nnewmtl Red\nKd 0.5 0 0\n");
    std::filesystem::create_hard_link(files.path("lib.mtl"), files.path("hard.mtl"));
    std::filesystem::create_symlink(files.path("lib.mtl"), files.path("soft.mtl"));
    const std::string body = std::string(kTriangle) + "o A\nusemtl Red\nf 1 2 3\nusemtl Blue\nf 1 2 3\no B\nf 1 2 3\n";
    const CapturedLoad once = load(files.write("once.obj", "mtllib lib.mtl\n" + body));
    const std::string libraries = "mtllib lib.mtl\nmtllib lib.mtl\nmtllib hard.mtl\nmtllib soft.mtl\n";
    const CapturedLoad many = load(files.write("many.obj", repeat(libraries, 25) + body));

    EXPECT_EQ(names(many.loader.Materials), (std::vector<std::string>{"Red", "Blue", "Red"}));
    ASSERT_EQ(many.loader.Meshes.size(), once.loader.Meshes.size());
    for (size_t i = 0; i < once.loader.Meshes.size(); ++i) {
        const objl::Material &a = many.loader.Meshes[i].AssignedMaterial, &b = once.loader.Meshes[i].AssignedMaterial;
        EXPECT_EQ(a.name, b.name) << "mesh " << i;
        EXPECT_EQ(a.Kd, b.Kd) << "mesh " << i;
    }
    EXPECT_EQ(many.loader.Meshes[0].AssignedMaterial.Kd, (objl::Vector3{1, 0, 0})) << "the first Red";

    size_t lines = 0;
    for (size_t at = 0; (at = many.output.find("\n- find materials in: ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 100u);
    EXPECT_EQ(many.output.find("objl::Loader"), std::string::npos) << many.output;
}

// Another file with the same materials is read as well; and each LoadFile reads its libraries
// anew, as the loader's materials grow across the files it reads.
TEST(MaterialLibraries, AnotherFileAndAnotherModelReadAgain)
{
    ScratchDirectory files;
    files.write("lib.mtl", "newmtl Red\nKd 1 0 0\n");
    files.write("copy.mtl", "newmtl Red\nKd 1 0 0\n");
    const std::string model = files.write("model.obj", "mtllib lib.mtl\nmtllib copy.mtl\nmtllib lib.mtl\n" +
                                                           std::string(kTriangle) + "usemtl Red\nf 1 2 3\n");
    objl::Loader loader;
    CaptureStdout();
    ASSERT_TRUE(loader.LoadFile(model));
    EXPECT_EQ(loader.Materials.size(), 2u);
    ASSERT_TRUE(loader.LoadFile(model));
    EXPECT_EQ(loader.Materials.size(), 4u);
    GetCapturedStdout();
}

// What makes a library the same: the same file, unchanged. A new size or a new modification
// time makes it another, read again.
TEST(MaterialLibraries, AChangedLibraryIsReadAgain)
{
    ScratchDirectory files;
    const std::string path = files.write("lib.mtl", "newmtl Red\n");
    using Outcome = objl::detail::MaterialLibraries::Outcome;
    objl::detail::MaterialLibraries libraries;
    std::vector<objl::Material> materials;
    EXPECT_EQ(libraries.read(path, materials), Outcome::Read);
    EXPECT_EQ(libraries.read(path, materials), Outcome::AlreadyRead);
    EXPECT_EQ(materials.size(), 1u);

    files.write("lib.mtl", "newmtl Green\n");  // longer
    EXPECT_EQ(libraries.read(path, materials), Outcome::Read);
    EXPECT_EQ(names(materials), (std::vector<std::string>{"Red", "Green"}));

    // The same size, another modification time.
    files.write("lib.mtl", "newmtl Amber\n");
    const timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(libraries.read(path, materials), Outcome::Read);
    EXPECT_EQ(libraries.read(path, materials), Outcome::AlreadyRead);
    EXPECT_EQ(names(materials), (std::vector<std::string>{"Red", "Green", "Amber"}));

    EXPECT_EQ(libraries.read(files.path("missing.mtl"), materials), Outcome::CannotOpen);
    EXPECT_EQ(libraries.read(files.write("lib.txt", "newmtl X\n"), materials), Outcome::NotAnMtlFile);
    EXPECT_EQ(materials.size(), 3u);
}

// A library that cannot be read, and a material that no library read defines, are each
// reported once per name, at the first line that names them (materials once the whole file is
// read, since a library may come after the line that uses it).
TEST(MissingMaterials, AreReportedOncePerName)
{
    ScratchDirectory files;
    files.write("late.mtl", "newmtl Late\n");
    const std::string path = files.write(
        "model.obj", std::string(kTriangle) + "mtllib gone.mtl\nusemtl Wood\nf 1 2 3\nmtllib gone.mtl\nmtllib lib.txt\n"
                                              "usemtl Stone\nf 1 2 3\nusemtl Wood\nf 1 2 3\nusemtl Late\nf 1 2 3\n"
                                              "mtllib gone.mtl\nmtllib late.mtl\n");
    const std::string prefix = "objl::Loader::LoadFile(): " + path + ":";
    const std::string gone = "\n- find materials in: " + files.path("gone.mtl") + "\n";
    const CapturedLoad loaded = load(path);
    EXPECT_EQ(loaded.output, gone + prefix + "4: material library " + files.path("gone.mtl") +
                                 " cannot be read; its materials are missing\n" + gone + "\n- find materials in: " +
                                 files.path("lib.txt") + "\n" + prefix + "8: material library " + files.path("lib.txt") +
                                 " is not named .mtl; its materials are missing\n" + gone + "\n- find materials in: " +
                                 files.path("late.mtl") + "\n" + prefix +
                                 "5: usemtl names a material that no library read defines: Wood\n" + prefix +
                                 "9: usemtl names a material that no library read defines: Stone\n\n");
    ASSERT_EQ(loaded.loader.Meshes.size(), 4u);
    EXPECT_EQ(loaded.loader.Meshes[3].AssignedMaterial.name, "Late");
}

// They count among the file's reported lines: after twenty, one line counts the rest, and
// says how many of all were skipped.
TEST(MissingMaterials, CountAmongTheReportedLines)
{
    ScratchDirectory files;
    std::string text = std::string(kTriangle) + "f 1 2 9\n";
    for (int i = 0; i < 24; ++i)
        text += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    const std::string path = files.write("model.obj", text);
    const std::string prefix = "objl::Loader::LoadFile(): " + path;
    std::string expected = prefix + ":4: face corner 3: position index 9 names no element (3 read so far); face skipped\n";
    for (int i = 0; i < 19; ++i)
        expected += prefix + ":" + std::to_string(5 + 2 * i) +
                    ": usemtl names a material that no library read defines: m" + std::to_string(i) + "\n";
    expected += prefix + ": 5 more malformed lines (1 of all 25 skipped)\n\n";
    EXPECT_EQ(load(path).output, expected);
}

TEST(ShownName, IsCutOnACharacterBoundaryWithAnEllipsis)
{
    using objl::detail::shownName;
    const std::string a255(255, 'a'), a254(254, 'a');
    const struct {
        const char* what;
        std::string name;
        std::string shown;
    } cases[] = {
        {"short", "Box", "Box"},
        {"256 bytes", std::string(256, 'a'), std::string(256, 'a')},
        {"257 bytes", std::string(257, 'a'), std::string(256, 'a') + "..."},
        {"two-byte character across the cut", a255 + "\xC3\xA9" + "z", a255 + "..."},
        {"two-byte character before the cut", a254 + "\xC3\xA9" + "z", a254 + "\xC3\xA9..."},
        {"three-byte character across the cut", a254 + "\xE2\x82\xAC" + "z", a254 + "..."},
        {"four-byte character across the cut", a254 + "\xF0\x9F\x98\x80", a254 + "..."},
        {"no UTF-8 at all", std::string(300, '\x80'), std::string(253, '\x80') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownName(c.name), c.shown);
    }
}

// The console shows long names cut; the records keep them whole.
TEST(ShownName, LongNamesAreCutOnTheConsoleOnly)
{
    ScratchDirectory files;
    const std::string mesh(300, 'm'), material(1000, 'w'), library(5000, 'l');
    files.write("lib.mtl", "newmtl " + material + "\nKd 1 1 0\n");
    const std::string path = files.write("model.obj", "mtllib lib.mtl\nmtllib " + library + ".mtl\no " + mesh +
                                                          "\nusemtl " + material + "\n" + kTriangle + "f 1 2 3\n");
    const CapturedLoad loaded = load(path);
    const std::string shownMesh = std::string(256, 'm') + "...", shownMaterial = std::string(256, 'w') + "...";
    const std::string shownLibrary = (files.path("") + library + ".mtl").substr(0, 256) + "...";
    const std::string counts = "\t| vertices > 0\t| texcoords > 0\t| normals > 0\t| triangles > 0";
    EXPECT_EQ(loaded.output, "\n- find materials in: " + files.path("lib.mtl") + "\n\n- find materials in: " + shownLibrary +
                                 "\nobjl::Loader::LoadFile(): " + path + ":2: material library " + shownLibrary +
                                 " cannot be read; its materials are missing\n\n\r- " + shownMesh + counts + "\r- " +
                                 shownMesh + counts + "\t| material: " + shownMaterial + "\n");
    ASSERT_EQ(loaded.loader.Meshes.size(), 1u);
    EXPECT_EQ(loaded.loader.Meshes[0].Name, mesh);
    EXPECT_EQ(loaded.loader.Meshes[0].AssignedMaterial.name, material);
    EXPECT_EQ(loaded.loader.Meshes[0].AssignedMaterial.Kd, (objl::Vector3{1, 1, 0}));
}

// The normal made for a face without normals faces a viewer who sees its corners
// counter-clockwise, and is twice the triangle's area long.
TEST(GeneratedNormal, FollowsTheRightHandRule)
{
    const struct {
        const char* face;
        objl::Vector3 normal;
    } cases[] = {
        {"f 1 2 3", {0, 0, 4}},
        {"f 3 2 1", {0, 0, -4}},
        {"f 1 3 4", {4, 0, 0}},
        {"f 1/1 2/1 3/1 5/1", {0, 0, 4}},
    };
    ScratchDirectory files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        const CapturedLoad loaded =
            load(files.write("model.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 0 0 2\nv 2 2 0\nvt 0 0\n" + std::string(c.face) + "\n"));
        ASSERT_FALSE(loaded.loader.Vertices.empty());
        for (const objl::Vertex& v : loaded.loader.Vertices)
            EXPECT_EQ(v.Normal, c.normal);
    }
}

// A face that names a normal the file does not have (here: one commented out) is drawn with
// the generated normal, and says so; a broken normal index still makes the face malformed.
TEST(GeneratedNormal, StandsInForANormalTheFileDoesNotHave)
{
    ScratchDirectory files;
    const std::string path = files.write("model.obj", std::string(kTriangle) +
                                                          "vn 0 1 0\n# vn 1 0 0\nf 1//1 2//2 3//1\nf 1//1 2//1 3//0\n"
                                                          "f 1//1 2//1 3//1\nf 1//x 2//2 3//1\nf 9//2 2 3\n");
    const std::string prefix = "objl::Loader::LoadFile(): " + path + ":";
    const CapturedLoad loaded = load(path);
    EXPECT_EQ(loaded.output,
              prefix + "6: face corner 2: normal index 2 names no element (1 read so far); face drawn with the generated normal\n" +
                  prefix + "7: face corner 3: normal index 0 names no element (1 read so far); face drawn with the generated normal\n" +
                  prefix + "9: face corner 1: normal index is not a number; face skipped\n" + prefix +
                  "10: face corner 1: position index 9 names no element (3 read so far); face skipped\n\n");
    ASSERT_EQ(loaded.loader.Vertices.size(), 9u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(loaded.loader.Vertices[i].Normal, (objl::Vector3{0, 0, 1})) << "vertex " << i;
    for (size_t i = 6; i < 9; ++i)
        EXPECT_EQ(loaded.loader.Vertices[i].Normal, (objl::Vector3{0, 1, 0})) << "vertex " << i;
    EXPECT_EQ(loaded.loader.Indices, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(GeneratedNormal, StandInsCountAmongTheReportedLines)
{
    ScratchDirectory files;
    const std::string path = files.write("model.obj", std::string(kTriangle) + repeat("f 1//1 2//1 3//1\n", 23));
    const CapturedLoad loaded = load(path);
    EXPECT_NE(loaded.output.find(path + ":23: face corner 1: normal index 1 names no element"), std::string::npos);
    EXPECT_EQ(loaded.output.find(path + ":24:"), std::string::npos);
    EXPECT_NE(loaded.output.find(path + ": 3 more malformed lines (0 of all 23 skipped)\n"), std::string::npos);
    EXPECT_EQ(loaded.loader.Indices.size(), 69u);
}

} // namespace
