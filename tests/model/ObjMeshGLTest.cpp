#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <glad/gl.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "model/ObjMesh.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Compared character by character with the loader's output, final line end included.
const std::string kFailure = "Failed to Load File. May have failed to find it or it was not an .obj file.\n";

GLint bufferSize(GLenum target, GLuint buffer)
{
    // A failed query leaves the variable untouched, so -1 shows an error where 0 means an empty
    // buffer.
    GLint size = -1;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    // The index buffer binding belongs to the bound vertex array: with one bound, this would also
    // detach its index buffer.
    glBindBuffer(target, 0);
    return size;
}

// Vertex v starts at float v * kFloatsPerVertex. A record is position, normal and texture
// coordinate (floats 0 to 7), then tangent and bitangent (8 to 13). The vertex must exist, as
// nothing checks the range.
std::vector<float> record(const Mesh& mesh, size_t vertex)
{
    const std::vector<float>& floats = mesh.vertices;
    const auto begin = floats.begin() + static_cast<long>(vertex * Mesh::kFloatsPerVertex);
    return std::vector<float>(begin, begin + Mesh::kFloatsPerVertex);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.push_back(line);
    return out;
}

// The console of one model mesh as three plain reads of its file make it: the index read
// (the failure line if it gave no mesh), the vertex read (the failure line and nothing more if
// it gave none), then the index read for the tangents.
std::string consoleOfThreeReads(const std::string& path)
{
    const auto read = [&] {
        objl::Loader loader;
        return loader.LoadFile(path) && !loader.Meshes.empty();
    };
    CaptureStdout();
    if (!read())
        std::cout << kFailure;
    if (!read())
        std::cout << kFailure;
    else if (!read())
        std::cout << kFailure;
    return GetCapturedStdout();
}

// The opens of the files in one directory, as the kernel reports them: each open is queued
// before the open returns, so a count taken after a call holds all of the call's opens.
class Opens {
public:
    // A blocking one waits in take() for the next events.
    explicit Opens(const std::string& directory, bool blocking = false)
        : descriptor(inotify_init1(IN_CLOEXEC | (blocking ? 0 : IN_NONBLOCK))), blocking(blocking)
    {
        EXPECT_GE(descriptor, 0);
        EXPECT_GE(inotify_add_watch(descriptor, directory.c_str(), IN_OPEN), 0) << directory;
    }
    ~Opens() { ::close(descriptor); }
    Opens(const Opens&) = delete;
    Opens& operator=(const Opens&) = delete;

    // The opens of each file among the events queued since the last call; a blocking one
    // takes the next batch of events, waiting for it.
    std::map<std::string, int> take()
    {
        std::map<std::string, int> count;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    ++count[event->name];
                at += sizeof(inotify_event) + event->len;
            }
            if (blocking)
                break;
        }
        return count;
    }

private:
    int descriptor;
    bool blocking;
};

class ObjMeshGL : public testing::Test {
protected:
    // Each call overwrites model.obj and `output`. Earlier meshes are unaffected, because they
    // have read their file by the time the constructor returns.
    ObjMesh make(const std::string& text, const ObjMesh::Settings& settings = ObjMesh::Settings())
    {
        const std::string path = files.write("model.obj", text);
        CaptureStdout();
        ObjMesh mesh(path, settings);
        output = GetCapturedStdout();
        return mesh;
    }

    ScratchDirectory files;
    std::string output;
};

TEST_F(ObjMeshGL, TexturedTriangleRecordsAndUpload)
{
    const ObjMesh mesh = make("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");

    EXPECT_EQ(output, "\n\n\n") << "the file is read three times";
    ASSERT_EQ(mesh.vertices.size(), 3u * Mesh::kFloatsPerVertex);
    EXPECT_EQ(record(mesh, 0), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(record(mesh, 1), (std::vector<float>{1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(std::vector<unsigned int>(mesh.indices), (std::vector<unsigned int>{0, 1, 2}));
    EXPECT_EQ(mesh.indexCount, 3);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mesh.VBO), 3 * 56);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, mesh.EBO), 3 * 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ObjMeshGL, QuadCornersSharedByBothTrianglesGetLongerTangents)
{
    const ObjMesh mesh = make("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                              "f 1/1 2/2 3/3 4/4\n");
    ASSERT_EQ(mesh.vertices.size(), 4u * Mesh::kFloatsPerVertex);
    EXPECT_EQ(std::vector<unsigned int>(mesh.indices), (std::vector<unsigned int>{0, 1, 3, 1, 2, 3}));
    // Each triangle gives a tangent of length 2. Corners 1 and 3 are in both, so theirs add up to
    // 4 and are not normalized.
    const float expectedX[] = {2, 4, 2, 4};
    for (size_t v = 0; v < 4; ++v) {
        SCOPED_TRACE("corner " + std::to_string(v));
        const std::vector<float> r = record(mesh, v);
        EXPECT_EQ(std::vector<float>(r.begin() + 8, r.end()),
                  (std::vector<float>{expectedX[v], 0, 0, 0, expectedX[v], 0}));
    }
}

// Every mesh of the file, in file order, makes one model: the records and indices are the
// loader's combined lists (materials play no part).
TEST_F(ObjMeshGL, EveryMeshOfTheFileIsDrawnInFileOrder)
{
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    std::string cube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    const char* const sides[] = {"1 4 3 2", "5 6 7 8", "1 2 6 5", "2 3 7 6", "3 4 8 7", "4 1 5 8"};
    for (int side = 0; side < 6; ++side)
        cube += "g side" + std::to_string(side) + "\nf " + sides[side] + "\n";
    const struct {
        const char* name;
        std::string text;
        size_t records;
        std::vector<unsigned int> indices;
    } cases[] = {
        {"two objects", square + "o A\nf 1 2 3\no B\nf 1 3 4\nf 4 3 2\n", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"two groups", square + "g left\nf 1 2 3 4\ng right\nf 4 3 2 1\n", 8, {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}},
        {"parts split by materials", square + "o Body\nusemtl Red\nf 1 2 3\nusemtl Blue\nf 1 3 4\n", 6,
         {0, 1, 2, 3, 4, 5}},
        {"a cube with a group per side", cube, 24, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjMesh mesh = make(c.text);

        objl::Loader loader;
        CaptureStdout();
        ASSERT_TRUE(loader.LoadFile(files.path("model.obj")));
        GetCapturedStdout();
        ASSERT_GT(loader.Meshes.size(), 1u);
        ASSERT_EQ(mesh.vertices.size(), c.records * Mesh::kFloatsPerVertex);
        ASSERT_EQ(loader.Vertices.size(), c.records);
        for (size_t v = 0; v < c.records; ++v) {
            const objl::Vertex& expected = loader.Vertices[v];
            const std::vector<float> r = record(mesh, v);
            EXPECT_EQ(std::vector<float>(r.begin(), r.begin() + 8),
                      (std::vector<float>{expected.Position.X, expected.Position.Y, expected.Position.Z,
                                          expected.Normal.X, expected.Normal.Y, expected.Normal.Z,
                                          expected.TexCoord.X, expected.TexCoord.Y}))
                << "record " << v;
        }
        EXPECT_EQ(std::vector<unsigned int>(mesh.indices), loader.Indices);
        if (!c.indices.empty()) {
            EXPECT_EQ(std::vector<unsigned int>(mesh.indices), c.indices);
        }
        EXPECT_EQ(mesh.indexCount, static_cast<int32_t>(loader.Indices.size()));
        EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, mesh.EBO), static_cast<GLint>(4 * loader.Indices.size()));
        CaptureStdout();
        EXPECT_EQ(ObjMesh::getIndicesFromFile(files.path("model.obj")), loader.Indices);
        GetCapturedStdout();
    }
    // The cube: all 12 triangles, two per side.
    EXPECT_EQ(make(cube).indexCount, 36);
}

TEST_F(ObjMeshGL, MissingFileSaysSoTwiceAndGivesAnEmptyMesh)
{
    CaptureStdout();
    // Built without make(), which would create the file. The settings still have to reach the
    // empty mesh.
    const ObjMesh mesh(files.path("missing.obj"), ObjMesh::Settings(1, 2, false));
    EXPECT_EQ(GetCapturedStdout(), kFailure + kFailure);
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_EQ(mesh.indexCount, 0);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mesh.VBO), 0);
    EXPECT_EQ(mesh.minDistance, 1.0f);
    EXPECT_EQ(mesh.maxDistance, 2.0f);
    EXPECT_FALSE(mesh.collidable);
}

TEST_F(ObjMeshGL, SettingsDefaultsCopiesAndLevels)
{
    const ObjMesh::Settings defaults;
    EXPECT_EQ(defaults.minDistance, 0.0f);
    EXPECT_EQ(defaults.maxDistance, 1000.0f);
    EXPECT_TRUE(defaults.collidable);

    const ObjMesh near = make("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ObjMesh::Settings(0, 10, true));
    const ObjMesh far = make("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\n", ObjMesh::Settings(10, 50, false));
    // A copy has the same GL names and shares the vertex storage, so nothing is uploaded again.
    const ObjMesh copy = near;
    EXPECT_EQ(copy.VAO, near.VAO);
    EXPECT_EQ(copy.VBO, near.VBO);
    EXPECT_TRUE(copy.vertices.sharesWith(near.vertices));
    EXPECT_EQ(copy.maxDistance, 10.0f);

    const LODObjMesh lod({near, far});
    ASSERT_EQ(lod.levels.size(), 2u);
    EXPECT_EQ(lod.levels[0].VAO, near.VAO);
    EXPECT_EQ(lod.levels[1].VAO, far.VAO);
    EXPECT_EQ(lod.levels[1].indexCount, 6);
    EXPECT_FALSE(lod.levels[1].collidable);
}

// The scene's models, in the order the scene builds them, then files that fail in each way
// and ones with library, malformed-line and progress output: the console of all the meshes
// together, line by line, is that of three plain reads per file, and the lists are those of
// the static readers.
TEST_F(ObjMeshGL, ConsoleAndListsAreThoseOfThreeReadsOfEachFile)
{
    struct Model {
        std::string path;
        std::string library;  // opened once by the one parse; empty: none
        bool opened;          // the model file itself is opened (once)
    };
    std::vector<Model> models = {
        {"Resources/sphere.obj", "sphere.mtl", true},    {"Resources/Monkey.obj", "Monkey.mtl", true},
        {"Resources/MonkeySimple.obj", "Monkey.mtl", true}, {"Resources/Wall.obj", "Wall.mtl", true},
        {"Resources/Wall.obj", "Wall.mtl", true},        {"Resources/Wall.obj", "Wall.mtl", true},
        {"Resources/Wall.obj", "Wall.mtl", true},        {"Resources/Ground.obj", "Ground.mtl", true},
        {"Resources/bench.obj", "bench.mtl", true},      {"Resources/ring.obj", "ring.mtl", true},
    };
    for (const Model& model : models)
        ASSERT_TRUE(std::filesystem::is_regular_file(model.path)) << model.path << " (run from the build directory)";
    std::string many = "mtllib missing.mtl\nmtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv x 0 0\n";
    for (int i = 0; i < 2500; ++i)
        many += (i % 700 == 0 ? "o part" + std::to_string(i) + "\nusemtl Red\n" : "") + "f 1 2 3\n";
    files.write("lib.mtl", "newmtl Red\nKd 1 0 0\n");
    models.push_back({files.write("many.obj", many + "f 1 2 4\n"), "lib.mtl", true});
    models.push_back({files.write("faceless.obj", "v 0 0 0\nv 1 0 0\n"), "", true});
    models.push_back({files.path("missing.obj"), "", false});
    models.push_back({files.write("model.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "", false});

    std::string expected;
    for (const Model& model : models)
        expected += consoleOfThreeReads(model.path);

    Opens resources("Resources");
    Opens own(files.path(""));
    std::vector<std::map<std::string, int>> opens;
    CaptureStdout();
    std::vector<ObjMesh> meshes;
    for (const Model& model : models) {
        meshes.emplace_back(model.path);
        opens.push_back((model.path.rfind("Resources/", 0) == 0 ? resources : own).take());
    }
    const std::string console = GetCapturedStdout();
    EXPECT_EQ(lines(console), lines(expected));
    EXPECT_EQ(console, expected);

    for (size_t i = 0; i < models.size(); ++i) {
        const Model& model = models[i];
        SCOPED_TRACE(model.path);
        EXPECT_EQ(opens[i][std::filesystem::path(model.path).filename().string()], model.opened ? 1 : 0);
        if (!model.library.empty()) {
            EXPECT_EQ(opens[i][model.library], 1);
        }
        CaptureStdout();
        const std::vector<float> vertices = ObjMesh::getVerticesFromFile(model.path);
        const std::vector<unsigned int> indices = ObjMesh::getIndicesFromFile(model.path);
        GetCapturedStdout();
        EXPECT_EQ(meshes[i].vertices.values(), vertices);
        EXPECT_EQ(meshes[i].indices.values(), indices);
        EXPECT_EQ(meshes[i].indexCount, static_cast<int32_t>(indices.size()));
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, meshes[i].VBO), static_cast<GLint>(4 * vertices.size()));
    }
    EXPECT_GT(meshes[1].indexCount, 0) << "the monkey";
    EXPECT_EQ(meshes[11].indexCount, 0) << "a file without faces";
}

// A file replaced again and again while meshes are made of it (each version whole, by a
// rename): every mesh is one version, its records and indices together, and its console is
// three reads of that same version.
TEST_F(ObjMeshGL, AFileReplacedWhileMeshesAreMadeGivesOneVersionPerMesh)
{
    std::string small = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::string large = "o Large\n";
    for (int i = 0; i < 300; ++i) {
        const std::string x = std::to_string(i);
        large += "v " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 0 1\nf -3 -2 -1\n";
    }
    const std::string path = files.path("model.obj");
    struct Version {
        std::string text;
        std::string console;
        std::vector<float> vertices;
        std::vector<unsigned int> indices;
    };
    Version versions[2];
    for (int v = 0; v < 2; ++v) {
        versions[v].text = v == 0 ? small : large;
        files.write("model.obj", versions[v].text);
        versions[v].console = consoleOfThreeReads(path);
        CaptureStdout();
        versions[v].vertices = ObjMesh::getVerticesFromFile(path);
        versions[v].indices = ObjMesh::getIndicesFromFile(path);
        GetCapturedStdout();
    }
    ASSERT_NE(versions[0].console, versions[1].console);

    // Right after each open of the file the other version takes its place, before a second
    // read could open it.
    std::atomic<bool> stop{false};
    Opens opens(files.path(""), true);
    std::thread writer([&] {
        for (unsigned n = 0; !stop; ++n) {
            files.write("next.obj", versions[n % 2].text);
            while (!stop && opens.take()["model.obj"] == 0) {
            }
            std::filesystem::rename(files.path("next.obj"), path);
        }
    });
    int seen[2] = {0, 0};
    for (int load = 0; load < 150; ++load) {
        CaptureStdout();
        const ObjMesh mesh(path);
        const std::string console = GetCapturedStdout();
        const int v = mesh.indices.size() == versions[0].indices.size() ? 0 : 1;
        SCOPED_TRACE("load " + std::to_string(load) + ", version " + std::to_string(v));
        ASSERT_EQ(mesh.vertices.values(), versions[v].vertices);
        ASSERT_EQ(mesh.indices.values(), versions[v].indices);
        ASSERT_EQ(console, versions[v].console);
        ++seen[v];
    }
    stop = true;
    std::ifstream(path).get();  // wakes the writer
    writer.join();
    RecordProperty("small_versions", seen[0]);
    RecordProperty("large_versions", seen[1]);
}

} // namespace
