/*
 * Supplies the rendering tests with input files, meshes and shared GL objects. Generated OBJ text
 * goes through writeFile into one scratch directory, and the returned path goes to loadObjMesh.
 * The render system and the frame's programs are built on first use and then shared by later
 * callers, so a GL context must be current before either is asked for. The stb image writer's
 * implementation is compiled here and must not be defined in a second source file of the same
 * binary.
 */
#include "tests/rendering/Support.h"

#include <sstream>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "tests/support/ScratchDirectory.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace rendertest {

namespace {

// Created on first use and kept until the process exits, so files written under the same name
// share one path.
const ScratchDirectory& scratch()
{
    static const ScratchDirectory directory("kelvane-rendering");
    return directory;
}

} // namespace

std::string scratchPath(const std::string& name)
{
    return scratch().path(name);
}

std::string writeFile(const std::string& name, const std::string& text)
{
    return scratch().write(name, text);
}

std::string writePng(const std::string& name, int width, int height, int channels,
                     const std::vector<unsigned char>& pixels)
{
    const std::string path = scratchPath(name);
    // Rows are tightly packed: 4 pixels of 3 channels give a stride of 12 bytes. A failed write
    // marks the test as failed but still returns the path.
    EXPECT_NE(stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels), 0);
    return path;
}

std::string writeJpeg(const std::string& name, int width, int height, const std::vector<unsigned char>& rgb)
{
    const std::string path = scratchPath(name);
    // JPEG is lossy even at quality 95, so pixels read back are only close to those given.
    EXPECT_NE(stbi_write_jpg(path.c_str(), width, height, 3, rgb.data(), 95), 0);
    return path;
}

ObjMesh loadObjMesh(const std::string& path, ObjMesh::Settings settings)
{
    // Swallows what loading prints, so it must not be called while another capture is open.
    testing::internal::CaptureStdout();
    ObjMesh mesh(path, settings);
    testing::internal::GetCapturedStdout();
    return mesh;
}

// The corners run counter-clockwise seen from +Y, matching the normal; a half of 6 gives a 12 by
// 12 square.
std::string planeObj(float half)
{
    std::ostringstream obj;
    obj << "o Plane\n"
        << "v " << -half << " 0 " << half << "\n"
        << "v " << half << " 0 " << half << "\n"
        << "v " << half << " 0 " << -half << "\n"
        << "v " << -half << " 0 " << -half << "\n"
        << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        << "vn 0 1 0\n"
        << "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
    return obj.str();
}

std::string cubeObj()
{
    return "o Cube\n"
           "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
           "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\n"
           "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
           "f 6/1/2 5/2/2 8/3/2 7/4/2\n"
           "f 2/1/3 6/2/3 7/3/3 3/4/3\n"
           "f 5/1/4 1/2/4 4/3/4 8/4/4\n"
           "f 4/1/5 3/2/5 7/3/5 8/4/5\n"
           "f 5/1/6 6/2/6 2/3/6 1/4/6\n";
}

RenderSystem& sharedRenderSystem()
{
    // Never deleted, so its destructor does not run at exit, when the GL context may already be
    // gone.
    static RenderSystem* system = new RenderSystem();
    return *system;
}

const Programs& framePrograms()
{
    static const Programs programs{
        Shader("Shaders/default-vertex.vs", "Shaders/default-fragment.fs"),
        Shader("Shaders/shadow-vertex.vs", "Shaders/shadow-fragment.fs"),
        Shader("Shaders/debug-vertex.vs", "Shaders/debug-fragment.fs"),
        Shader("Shaders/line-vertex.vs", "Shaders/line-fragment.fs"),
    };
    return programs;
}

int levelParameter(unsigned int texture, int level, unsigned int name)
{
    // Leaves the texture bound to the active unit.
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

glm::mat4 testProjection()
{
    return glm::perspective(glm::radians(60.0f), 1280.0f / 720.0f, 0.1f, 100.0f);
}

} // namespace rendertest
