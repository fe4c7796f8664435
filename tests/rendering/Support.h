#pragma once
// Fixtures shared by the rendering GL tests: scratch files, small generated models and images,
// GL queries, and the one render system of the binary (its 8192 by 8192 shadow map is never
// freed, so the binary makes only one).

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/ObjMesh.h"
#include "rendering/RenderSystem.h"
#include "rendering/Shader.h"

namespace rendertest {

// Scratch files live in a directory of this process's own (a ScratchDirectory), removed when
// the process ends. writeFile writes `text` to a file of that name there and returns its path.
std::string writeFile(const std::string& name, const std::string& text);
std::string scratchPath(const std::string& name);

// Writes an image with stb_image_write; `pixels` rows top to bottom, `channels` bytes each.
std::string writePng(const std::string& name, int width, int height, int channels,
                     const std::vector<unsigned char>& pixels);
std::string writeJpeg(const std::string& name, int width, int height, const std::vector<unsigned char>& rgb);

// Model meshes from generated OBJ files; the reader's progress lines are swallowed.
ObjMesh loadObjMesh(const std::string& path, ObjMesh::Settings settings = ObjMesh::Settings());
// A square of side 2 * half in the plane y = 0, facing +Y.
std::string planeObj(float half);
// An axis-aligned cube of side 1 around its object origin.
std::string cubeObj();

// The binary's one render system.
RenderSystem& sharedRenderSystem();

// The four programs of the frame, loaded from "Shaders/" in the working directory.
struct Programs {
    Shader lit, depth, debug, line;
};
const Programs& framePrograms();

// Number of primitives the GL assembles while `draw` runs.
template <typename Draw>
unsigned int primitivesGenerated(Draw draw);

// A parameter of one level of a 2D texture (its width, height, internal format...).
int levelParameter(unsigned int texture, int level, unsigned int name);

// A 1280 by 720 perspective camera as the scene builds one.
glm::mat4 testProjection();

} // namespace rendertest

#include <glad/gl.h>

template <typename Draw>
unsigned int rendertest::primitivesGenerated(Draw draw)
{
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}
