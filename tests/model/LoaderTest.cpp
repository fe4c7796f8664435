/*
 * Drives objl::Loader end to end: the tests write small .obj and .mtl files into a scratch
 * directory, load them, and compare the resulting lists and the exact console text. Most of the
 * model tests share a fixture whose helper captures standard output around LoadFile, and one
 * loader lives for the whole test, so a second load shows what is replaced and what accumulates.
 * Two larger tests generate their input, one to compare big meshes with slices of the loader's
 * lists, the other to compare parsed numbers bit for bit with strtof. The LoadMaterials tests at
 * the end call the material reader directly, without a model.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Takes up three lines and defines positions 1 to 3. Where it stands relative to an "o" or
// "usemtl" line matters, because progress lines report the positions read up to that moment.
const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// A progress line, for files without texture coordinates and normals.
std::string progress(const std::string& name, int positions = 0, int triangles = 0, const std::string& material = "")
{
    // Starts with a carriage return and has no newline, so successive progress lines overwrite
    // each other on a console. Callers add the newlines where the loader is expected to write
    // them.
    std::string line = "\r- " + name + "\t| vertices > " + std::to_string(positions) + "\t| texcoords > 0" +
                       "\t| normals > 0\t| triangles > " + std::to_string(triangles);
    if (!material.empty())
        line += "\t| material: " + material;
    return line;
}

// Keeps the loader's order, in which a mesh split off by a material line comes before the
// remainder that keeps the plain name.
std::vector<std::string> meshNames(const objl::Loader& loader)
{
    std::vector<std::string> names;
    for (const objl::Mesh& mesh : loader.Meshes)
        names.push_back(mesh.Name);
    return names;
}

// GoogleTest builds a fresh fixture for each test, so the loader starts empty there, but several
// loads within one test go through the same loader and see its earlier state.
class LoadFile : public testing::Test {
protected:
    // Loads the file and returns everything it wrote.
    std::string load(const std::string& path)
    {
        // The capture has to be ended by GetCapturedStdout before another one starts, since
        // GoogleTest allows one stdout capture at a time. The return value goes into result so
        // that a test can check text and outcome from a single load.
        CaptureStdout();
        result = loader.LoadFile(path);
        return GetCapturedStdout();
    }

    ScratchDirectory files;
    objl::Loader loader;
    bool result = false;
};

TEST_F(LoadFile, RefusesOtherNamesAndMissingFilesSilentlyKeepingItsLists)
{
    const std::string good = files.write("good.obj", std::string(kTriangle) + "f 1 2 3\n");
    // Its content would load, so only the upper-case extension can be the reason for the refusal.
    files.write("upper.OBJ", std::string(kTriangle) + "f 1 2 3\n");
    // Fills the lists first; otherwise the size checks in the loop could not tell kept lists from
    // lists that were cleared.
    ASSERT_TRUE(loader.LoadFile(good));

    // Besides the wrong case and the missing file, this tries "obj", which is shorter than ".obj",
    // and the empty string, where looking at the last four characters needs a length check first.
    for (const std::string& path : {files.path("upper.OBJ"), std::string("obj"), std::string(""), files.path("missing.obj")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(load(path), "");
        EXPECT_FALSE(result);
        EXPECT_EQ(loader.Meshes.size(), 1u);
        EXPECT_EQ(loader.Vertices.size(), 3u);
    }
}

TEST_F(LoadFile, DirectoriesAndPathsWithNulBytesAreNotFiles)
{
    // The folders carry the accepted extensions, so their names alone give no ground to refuse
    // them.
    std::filesystem::create_directories(files.path("folder.obj"));
    std::filesystem::create_directories(files.path("folder.mtl"));
    EXPECT_EQ(load(files.path("folder.obj")), "");
    EXPECT_FALSE(result);
    EXPECT_FALSE(loader.LoadMaterials(files.path("folder.mtl")));

    // The library name "\0x.mtl" must not open the model's folder.
    const std::string path = files.write("nul.obj", std::string("mtllib \0x.mtl\n", 14) + kTriangle + "f 1 2 3\n");
    // The explicit length 6 keeps the leading NUL byte, at which a plain C string would end. The
    // model text above needs its 14 for the same reason: 7 for "mtllib ", 6 for the name and 1 for
    // the newline.
    const std::string library = files.path(std::string("\0x.mtl", 6));
    EXPECT_EQ(load(path), "\n- find materials in: " + library + "\nobjl::Loader::LoadFile(): " + path +
                              ":1: material library " + library + " cannot be read; its materials are missing\n\n");
    EXPECT_TRUE(result);
    EXPECT_TRUE(loader.Materials.empty());
}

TEST_F(LoadFile, PositionsWithoutFacesLoadNothing)
{
    // The lone newline is written even when the load fails for want of faces.
    EXPECT_EQ(load(files.write("points.obj", "# only points\nv 0 0 0\nv 1 2 3\n")), "\n");
    EXPECT_FALSE(result);
    EXPECT_TRUE(loader.Meshes.empty());
}

TEST_F(LoadFile, FacesWithoutBoundaryMakeOneUnnamedMeshAndNoProgress)
{
    EXPECT_EQ(load(files.write("plain.obj", std::string(kTriangle) + "f 1 2 3\nf 3 2 1\n")), "\n");
    EXPECT_TRUE(result);
    EXPECT_EQ(meshNames(loader), std::vector<std::string>{""});
    // The second face reuses positions 3, 2 and 1 but still gets new vertices 3, 4 and 5: corners
    // are not merged.
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(LoadFile, OneObjectOfFourTriangles)
{
    const std::string text = "o Box\n" + std::string(kTriangle) + "v 1 1 0\nf 1 2 3\nf 2 4 3\nf 1 3 4\nf 4 2 1\n";
    // The counts are zero because the line is printed on reading "o Box", before any position.
    // Nothing more is printed when the end of the file closes the mesh.
    EXPECT_EQ(load(files.write("box.obj", text)), "\n" + progress("Box") + "\n");
    ASSERT_EQ(meshNames(loader), std::vector<std::string>{"Box"});
    const objl::Mesh& box = loader.Meshes[0];
    EXPECT_EQ(box.Vertices.size(), 12u);
    EXPECT_EQ(box.Indices, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(loader.Indices, box.Indices);
    ASSERT_EQ(loader.Vertices.size(), box.Vertices.size());
    // Vertex 4 is the second corner of the second face, "f 2 4 3", so it holds position 4. With
    // shared vertices it would be a different one.
    EXPECT_EQ(box.Vertices[4].Position, (objl::Vector3{1, 1, 0})) << "every corner is a vertex of its own";
}

TEST_F(LoadFile, TwoObjectsIndexTheirOwnVertices)
{
    const std::string text = std::string(kTriangle) + "o A\nf 1 2 3\no B\nf 3 2 1\n";
    // Both lines show 3 positions, a count that runs over the whole file, while B shows 0
    // triangles although A's face has been read.
    EXPECT_EQ(load(files.write("two.obj", text)), "\n" + progress("A", 3) + "\n" + progress("B", 3) + "\n");
    ASSERT_EQ(meshNames(loader), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 2}));
    EXPECT_EQ(loader.Meshes[1].Indices, (std::vector<unsigned int>{0, 1, 2}));
    EXPECT_EQ(loader.Meshes[1].Vertices[0].Position, (objl::Vector3{0, 1, 0}));
    // The loader's own indices run on across meshes: B's 0, 1, 2 appear here as 3, 4, 5, shifted
    // by A's three vertices.
    EXPECT_EQ(loader.Indices, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5}));
}

// Meshes of 65,536 vertices and more are copied into their own lists as they are read,
// smaller ones when they are closed: either way each mesh's lists are its slice of the
// loader's, its indices counted from its own first vertex, whatever closes it and wherever it
// starts, with skipped faces in between.
TEST_F(LoadFile, LargeAndSmallMeshesAreTheirSlicesOfTheLoadersLists)
{
    std::string text;
    // Position n of the file is (n-1, (n-1) % 7, -(n-1)), so a vertex copied from the wrong place
    // shows up as a wrong value.
    for (int i = 0; i < 1000; ++i)
        text += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " " + std::to_string(-i) + "\n";
    std::vector<size_t> corners;  // expected per mesh
    // Faces of long lines first (indices with leading zeros) and then short ones, so that the
    // room taken for a large mesh by the bytes of its first faces is too small.
    const auto index = [](int value, bool padded) {
        // Pads to ten digits. The largest index used is 990 + 7 = 997, so the subtraction cannot
        // go below zero.
        const std::string digits = std::to_string(value);
        return padded ? std::string(10 - digits.size(), '0') + digits : digits;
    };
    // Appends count face lines and records how many corners the valid ones have. Call it once per
    // expected mesh, in the order in which the meshes are closed, because corners is later matched
    // to Meshes by position.
    const auto faces = [&](int count) {
        size_t meshCorners = 0;
        for (int f = 0; f < count; ++f) {
            const int a = 1 + f % 990;
            const bool padded = f < count / 2;
            // The third index is not a number, so the face adds no corners. This hits f = 500,
            // 1509, 2518 and so on, thus only the two large meshes.
            if (f % 1009 == 500) {
                text += "f 1 2 x\n";  // skipped
            } else if (f % 2) {
                text += "f " + index(a, padded) + " " + index(a + 1, padded) + " " + index(a + 2, padded) + "\n";
                meshCorners += 3;
            } else {
                text += "f " + index(a, padded) + " " + index(a + 3, padded) + " " + index(a + 5, padded) + " " +
                        index(a + 7, padded) + "\n";
                meshCorners += 4;
            }
        }
        corners.push_back(meshCorners);
    };
    text += "o A\n";
    faces(10);
    text += "o B\n";
    // 30 of the 30000 faces are skipped, half of them triangles and half quads, leaving 14985 * 3
    // + 14985 * 4 = 104895 corners, well past 65,536.
    faces(30000);  // closed by the material line as B_2
    text += "usemtl M\n";
    faces(40000);
    text += "o C\n";
    faces(3);
    load(files.write("large.obj", text));
    ASSERT_TRUE(result);
    ASSERT_EQ(meshNames(loader), (std::vector<std::string>{"A", "B_2", "B", "C"}));

    // Offsets of the current mesh's slice in the loader's two lists. They advance separately, as
    // the number of indices need not equal the number of vertices.
    size_t vertexStart = 0, indexStart = 0;
    for (size_t m = 0; m < loader.Meshes.size(); ++m) {
        const objl::Mesh& mesh = loader.Meshes[m];
        ASSERT_EQ(mesh.Vertices.size(), corners[m]) << mesh.Name;
        // Stops before the index loop below could read past the end of the loader's list.
        ASSERT_LE(indexStart + mesh.Indices.size(), loader.Indices.size()) << mesh.Name;
        for (size_t k = 0; k < mesh.Vertices.size(); ++k) {
            const objl::Vertex& own = mesh.Vertices[k];
            const objl::Vertex& all = loader.Vertices[vertexStart + k];
            ASSERT_TRUE(own.Position == all.Position && own.Normal == all.Normal && own.TexCoord == all.TexCoord)
                << mesh.Name << " vertex " << k;
        }
        // Adding the slice's start turns an index counted from the mesh's first vertex into one
        // counted from the loader's first.
        for (size_t k = 0; k < mesh.Indices.size(); ++k)
            ASSERT_EQ(mesh.Indices[k] + vertexStart, loader.Indices[indexStart + k]) << mesh.Name << " index " << k;
        vertexStart += mesh.Vertices.size();
        indexStart += mesh.Indices.size();
    }
    // The slices must also use up both lists, which shows that no vertices or indices are left
    // over after the last mesh.
    EXPECT_EQ(vertexStart, loader.Vertices.size());
    EXPECT_EQ(indexStart, loader.Indices.size());
    // The mesh after the material line begins with the quad 1, 4, 6, 8, so its second vertex is
    // position 4: (3, 3, -3).
    EXPECT_EQ(loader.Meshes[2].Vertices[1].Position, (objl::Vector3{3, 3, -3}));
}

TEST_F(LoadFile, MaterialsSplitAnObjectAndPairByPosition)
{
    files.write("colours.mtl", "newmtl Blue\nKd 0 0 1\nnewmtl Red\nKd 1 0 0\n");
    const std::string path = files.write(
        "body.obj", "mtllib colours.mtl\no Body\nusemtl Red\n" + std::string(kTriangle) + "f 1 2 3\nusemtl Blue\nf 3 2 1\n");
    const std::string library = files.path("colours.mtl");
    // The first usemtl comes before any face and only prints progress. The second closes the mesh
    // holding the first triangle, so the position count is 3 while the triangle count is back at
    // 0.
    EXPECT_EQ(load(path), "\n- find materials in: " + library + "\n\n" + progress("Body") + progress("Body", 0, 0, "Red") +
                              progress("Body", 3, 0, "Blue") + "\n");
    ASSERT_EQ(meshNames(loader), (std::vector<std::string>{"Body_2", "Body"}));
    // The library lists Blue before Red, so the pairing follows the order of the usemtl lines and
    // then looks the material up by name.
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.name, "Red");
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.Kd, (objl::Vector3{1, 0, 0}));
    EXPECT_EQ(loader.Meshes[1].AssignedMaterial.name, "Blue");
    EXPECT_EQ(loader.Materials.size(), 2u);
}

TEST_F(LoadFile, NumbersTheSplitsFromTwoUpSkippingTakenNames)
{
    const std::string path = files.write("split.obj", std::string(kTriangle) +
                                                          "o Body_3\nf 1 2 3\no Body\nusemtl a\nf 1 2 3\nusemtl b\n"
                                                          "f 1 2 3\nusemtl c\nf 1 2 3\nusemtl d\nf 1 2 3\n");
    load(path);
    // "usemtl a" has no face to close. Then b closes Body_2, c passes over the taken Body_3 and
    // closes Body_4, d closes Body_5, and the last part keeps the plain name.
    EXPECT_EQ(meshNames(loader), (std::vector<std::string>{"Body_3", "Body_2", "Body_4", "Body_5", "Body"}));
}

TEST_F(LoadFile, UseMaterialBeforeAnyFaceOnlyRecordsTheName)
{
    // Without a face there is nothing to split, so the early usemtl leaves no empty mesh in front
    // of Thing.
    load(files.write("early.obj", "usemtl Red\no Thing\n" + std::string(kTriangle) + "f 1 2 3\n"));
    EXPECT_EQ(meshNames(loader), std::vector<std::string>{"Thing"});
}

TEST_F(LoadFile, GroupLikeLinesAreBoundaries)
{
    const std::string text = "group1 x\n" + std::string(kTriangle) + "f 1 2 3\ngroup1 x\nf 1 2 3\ng\nf 1 2 3\n";
    load(files.write("groups.obj", text));
    // The same "group1 x" line gives "unnamed" when it opens the file's first mesh and "x" when it
    // follows one. A bare "g" gives an empty name.
    EXPECT_EQ(meshNames(loader), (std::vector<std::string>{"unnamed", "x", ""}));
}

TEST_F(LoadFile, CarriageReturnsStayInNamesAndNumbersStillRead)
{
    files.write("crlf.mtl", "newmtl Red\r\nKd 1 0.5 0\r\nNs 10\r\n");
    const std::string text = "mtllib crlf.mtl\r\no Crlf\r\nusemtl Red\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n";
    const std::string path = files.write("crlf.obj", text);

    // The library path ends before the line's carriage return, so the library is found; the
    // names read from both files end in it, and match each other.
    EXPECT_EQ(load(path), "\n- find materials in: " + files.path("crlf.mtl") + "\n\n" + progress("Crlf\r") +
                              progress("Crlf\r", 0, 0, "Red\r") + "\n");
    ASSERT_EQ(meshNames(loader), std::vector<std::string>{"Crlf\r"});
    EXPECT_EQ(loader.Meshes[0].Vertices[1].Position, (objl::Vector3{1, 0, 0}));
    ASSERT_EQ(loader.Materials.size(), 1u);
    EXPECT_EQ(loader.Materials[0].name, "Red\r");
    // The last number of the line is followed by the carriage return, which ends the conversion
    // without spoiling the value.
    EXPECT_EQ(loader.Materials[0].Kd, (objl::Vector3{1, 0.5f, 0}));
    EXPECT_EQ(loader.Materials[0].Ns, 10.0f);
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.name, "Red\r");
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.Kd, (objl::Vector3{1, 0.5f, 0}));
}

TEST_F(LoadFile, ProgressEveryThousandLines)
{
    std::string text = "o Big\n";
    for (int i = 0; i < 2500; ++i)
        text += "v 0 0 0\n";
    // The first line comes from "o Big", the others after 1000 and 2000 positions. The last 500
    // positions do not fill another thousand and print nothing.
    EXPECT_EQ(load(files.write("big.obj", text)), "\n" + progress("Big", 0) + progress("Big", 1000) + progress("Big", 2000) + "\n");
    EXPECT_FALSE(result);
}

TEST_F(LoadFile, LibraryPathFollowsTheModelPath)
{
    files.write("models/nested/lib.mtl", "newmtl Stone\n");
    const std::string path = files.write("models/nested/rock.obj", "mtllib lib.mtl\n");
    EXPECT_EQ(load(path), "\n- find materials in: " + files.path("models/nested/lib.mtl") + "\n\n");
    // The library is read even though this model has no geometry at all.
    ASSERT_EQ(loader.Materials.size(), 1u);
    EXPECT_EQ(loader.Materials[0].name, "Stone");

    // A library that is missing still gets its line, and one that says so; no material is added.
    const std::string lonely = files.write("lonely.obj", "mtllib none here.mtl\n");
    EXPECT_EQ(load(lonely), "\n- find materials in: " + files.path("none here.mtl") + "\nobjl::Loader::LoadFile(): " +
                                lonely + ":1: material library " + files.path("none here.mtl") +
                                " cannot be read; its materials are missing\n\n");
    // Still the one from the first model: materials outlive a further LoadFile on the same loader.
    EXPECT_EQ(loader.Materials.size(), 1u);
}

TEST_F(LoadFile, AnotherFileReplacesMeshesAndAddsMaterials)
{
    files.write("a.mtl", "newmtl A\n");
    files.write("b.mtl", "newmtl B\n");
    load(files.write("a.obj", "mtllib a.mtl\no A\n" + std::string(kTriangle) + "f 1 2 3\n"));
    load(files.write("b.obj", "mtllib b.mtl\no B\n" + std::string(kTriangle) + "f 1 2 3\n"));
    EXPECT_EQ(meshNames(loader), std::vector<std::string>{"B"});
    EXPECT_EQ(loader.Vertices.size(), 3u);
    ASSERT_EQ(loader.Materials.size(), 2u);
    EXPECT_EQ(loader.Materials[1].name, "B");
}

// The reader converts numbers itself; each must come out as the standard conversion gives it,
// to the last bit, in the ways numbers are written (and some they rarely are).
TEST_F(LoadFile, NumbersReadAsTheStandardConversionReadsThem)
{
    // The fixed seed repeats the same engine sequence in every run, so a failing field can be
    // reproduced.
    std::mt19937 random(12111);
    std::vector<std::string> fields;
    char buffer[64];
    for (int i = 0; i < 30000; ++i) {
        // Scales a fraction from [-1, 1) by a power of two from 2^-20 to 2^19, so magnitudes reach
        // at most 524288 and even the widest format below fits the 64-byte buffer.
        const double value = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                        static_cast<int>(random() % 40) - 20);
        switch (i % 6) {
        case 0: std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(random() % 10), value); break;
        case 1: std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(random() % 12), value); break;
        case 2: std::snprintf(buffer, sizeof buffer, "%.17g", value); break;
        // The letters after the number must end the conversion, not reject the field.
        case 3: std::snprintf(buffer, sizeof buffer, "%+.6fabc", value); break;
        // Hexadecimal floating point, such as 0x1.8p+1 for 3, which strtof accepts too.
        case 4: std::snprintf(buffer, sizeof buffer, "%a", value); break;
        default: std::snprintf(buffer, sizeof buffer, "%030.20f", value); break;
        }
        fields.push_back(buffer);
    }
    // Edge cases of float: 1e-40 is subnormal, 1e-50 underflows to zero, 16777217 is 2^24 + 1 and
    // rounds to 16777216, and "1e" has an exponent without digits, so only the 1 counts.
    for (const char* special : {"1e-40", "1e-50", "16777216", "16777217", "0.1e10", "1e", ".5", "5.", "-0"})
        fields.push_back(special);
    // A face takes three positions of three numbers, so the count must be a multiple of nine. Here
    // 30009 fields grow to 30015, which makes 10005 positions and 3335 faces.
    while (fields.size() % 9)
        fields.push_back("0");

    std::string text;
    for (size_t i = 0; i < fields.size(); i += 3)
        text += "v " + fields[i] + " " + fields[i + 1] + " " + fields[i + 2] + "\n";
    // Uses every position once and in order, so vertex n of the result is line n of the positions
    // and field i can be found at vertex i / 3.
    for (size_t i = 1; i <= fields.size() / 3; i += 3)
        text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    EXPECT_EQ(load(files.write("numbers.obj", text)), "\n");
    ASSERT_EQ(loader.Vertices.size(), fields.size() / 3);
    for (size_t i = 0; i < fields.size(); ++i) {
        const objl::Vector3& p = loader.Vertices[i / 3].Position;
        const float read = i % 3 == 0 ? p.X : i % 3 == 1 ? p.Y : p.Z;
        const float expected = std::strtof(fields[i].c_str(), nullptr);
        // Compares bytes because == would accept 0 for "-0".
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << fields[i] << " read as " << read;
    }
}

TEST(LoadMaterials, ReadsEveryField)
{
    ScratchDirectory files;
    const std::string path = files.write("all.mtl",
                                         "Ns 5\n"
                                         "newmtl Shiny\n"
                                         "Ka 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\nKs 1 1\n"
                                         "Ni 1.5\nd 0.25\nillum 2\n"
                                         "map_Ka a.png\nmap_Kd my diffuse.png\nmap_Ks s.png\nmap_Ns n.png\n"
                                         "map_d d.png\nmap_Bump b1.png\n"
                                         "newmtl \n"
                                         "bump b2.png\n"
                                         "newmtl a\n"
                                         "map_bump b3.png\n");
    objl::Loader loader;
    ASSERT_TRUE(loader.LoadMaterials(path));
    // The extension check is case-sensitive here too, and the count of 3 below shows that the
    // refused file added nothing.
    EXPECT_FALSE(loader.LoadMaterials(files.write("wrong.MTL", "newmtl x\n")));
    ASSERT_EQ(loader.Materials.size(), 3u);

    const objl::Material& shiny = loader.Materials[0];
    EXPECT_EQ(shiny.name, "Shiny");
    EXPECT_EQ(shiny.Ns, 5.0f) << "a property before the first newmtl sets the first material";
    EXPECT_EQ(shiny.Ka, (objl::Vector3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(shiny.Kd, (objl::Vector3{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(shiny.Ks, (objl::Vector3{0.7f, 0.8f, 0.9f})) << "a colour of two values is ignored";
    EXPECT_EQ(shiny.Ni, 1.5f);
    EXPECT_EQ(shiny.d, 0.25f);
    EXPECT_EQ(shiny.illum, 2);
    EXPECT_EQ(shiny.map_Ka, "a.png");
    // The space belongs to the file name: the whole rest of the line is taken, not just the first
    // word.
    EXPECT_EQ(shiny.map_Kd, "my diffuse.png");
    EXPECT_EQ(shiny.map_Ks, "s.png");
    EXPECT_EQ(shiny.map_Ns, "n.png");
    EXPECT_EQ(shiny.map_d, "d.png");
    EXPECT_EQ(shiny.map_bump, "b1.png");

    EXPECT_EQ(loader.Materials[1].name, "none") << "\"newmtl \" is 7 characters";
    // This material uses "bump", the first "map_Bump" and the third "map_bump"; all three
    // spellings set the same field.
    EXPECT_EQ(loader.Materials[1].map_bump, "b2.png");
    EXPECT_EQ(loader.Materials[1].Ns, 0.0f) << "each newmtl after the first starts from the defaults";
    EXPECT_EQ(loader.Materials[2].name, "a");
    EXPECT_EQ(loader.Materials[2].map_bump, "b3.png");
}

TEST(LoadMaterials, LibraryWithoutNewmtlGivesOneUnnamedMaterial)
{
    ScratchDirectory files;
    objl::Loader loader;
    ASSERT_TRUE(loader.LoadMaterials(files.write("bare.mtl", "Kd 1 1 1\n")));
    // The properties are kept although no newmtl line ever opened a material. Its name stays
    // empty, unlike the "none" given for a newmtl line without a name.
    ASSERT_EQ(loader.Materials.size(), 1u);
    EXPECT_EQ(loader.Materials[0].name, "");
    EXPECT_EQ(loader.Materials[0].Kd, (objl::Vector3{1, 1, 1}));
}

} // namespace
