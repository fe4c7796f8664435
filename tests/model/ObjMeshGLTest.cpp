#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glad/gl.h>

#include "model/ObjMesh.h"
#include "tests/model/TempFiles.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string kFailure = "Failed to Load File. May have failed to find it or it was not an .obj file.\n";

GLint bufferSize(GLenum target, GLuint buffer)
{
    GLint size = -1;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

std::vector<float> record(const Mesh& mesh, size_t vertex)
{
    const std::vector<float>& floats = mesh.vertices;
    const auto begin = floats.begin() + static_cast<long>(vertex * Mesh::kFloatsPerVertex);
    return std::vector<float>(begin, begin + Mesh::kFloatsPerVertex);
}

class ObjMeshGL : public testing::Test {
protected:
    ObjMesh make(const std::string& text, const ObjMesh::Settings& settings = ObjMesh::Settings())
    {
        const std::string path = files.write("model.obj", text);
        CaptureStdout();
        ObjMesh mesh(path, settings);
        output = GetCapturedStdout();
        return mesh;
    }

    TempFiles files;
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
    const float expectedX[] = {2, 4, 2, 4};
    for (size_t v = 0; v < 4; ++v) {
        SCOPED_TRACE("corner " + std::to_string(v));
        const std::vector<float> r = record(mesh, v);
        EXPECT_EQ(std::vector<float>(r.begin() + 8, r.end()),
                  (std::vector<float>{expectedX[v], 0, 0, 0, expectedX[v], 0}));
    }
}

TEST_F(ObjMeshGL, KeepsOnlyTheFirstObject)
{
    const ObjMesh mesh = make("v 0 0 0\nv 1 0 0\nv 0 1 0\no A\nf 1 2 3\no B\nf 1 2 3\nf 3 2 1\n");
    EXPECT_EQ(mesh.vertices.size(), 3u * Mesh::kFloatsPerVertex);
    EXPECT_EQ(mesh.indexCount, 3);
}

TEST_F(ObjMeshGL, MissingFileSaysSoTwiceAndGivesAnEmptyMesh)
{
    CaptureStdout();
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

} // namespace
