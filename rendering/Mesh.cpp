#include "rendering/Mesh.h"

#include <cstddef>
#include <iostream>

#include <glad/gl.h>

#include "rendering/GLMemory.h"

namespace {

struct Attribute {
    GLuint location;
    GLint components;
    // Counted in floats and scaled to bytes for GL: the tangent follows 3 + 3 + 2 = 8 floats, so
    // it starts at byte 32.
    size_t offsetFloats;
};

// position, normal, texture coordinate, tangent, bitangent
constexpr Attribute kLayout[] = {{0, 3, 0}, {1, 3, 3}, {2, 2, 6}, {3, 3, 8}, {4, 3, 11}};

// Fills the bound buffer; false when its storage did not fit, in which case it holds none.
bool fill(GLenum target, size_t bytes, const void* data)
{
    glmemory::clearErrors();
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    if (glmemory::succeeded())
        return true;
    glBufferData(target, 0, nullptr, GL_STATIC_DRAW);
    return false;
}

} // namespace

Mesh::Mesh(const std::vector<float>& vertices, const std::vector<unsigned int>& indices)
    : vertices(vertices), indices(indices), indexCount(static_cast<int32_t>(indices.size())), EBO(0), VBO(0), VAO(0)
{
    glGenVertexArrays(1, &VAO);
    glGenBuffers(1, &VBO);
    glGenBuffers(1, &EBO);

    // Both buffers or neither: a mesh whose storage does not fit is skipped with one line and
    // keeps no lists, so that it is neither drawn nor hit by the view ray.
    const size_t vertexBytes = vertices.size() * sizeof(float);
    const size_t indexBytes = indices.size() * sizeof(unsigned int);
    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, EBO);
    // The GL needs room to draw it, too, when the first frame comes (see GLMemory.h).
    const uint64_t drawingBytes = uint64_t(vertices.size() / kFloatsPerVertex) * glmemory::kDrawingBytesPerVertex;
    bool uploaded = glmemory::reserveForDrawing(drawingBytes, uint64_t(vertexBytes) + indexBytes) &&
                    fill(GL_ARRAY_BUFFER, vertexBytes, vertices.data());
    if (uploaded && !fill(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices.data())) {
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW); // the vertices' storage back
        uploaded = false;
    }
    if (!uploaded) {
        std::cout << "Not enough memory to upload a mesh of " << indices.size() / 3 << " triangles: skipped"
                  << std::endl;
        this->vertices = SharedList<float>();
        this->indices = SharedList<unsigned int>();
        indexCount = 0;
    }

    constexpr GLsizei stride = kFloatsPerVertex * sizeof(float);
    for (const Attribute& attribute : kLayout) {
        glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(attribute.offsetFloats * sizeof(float)));
        glEnableVertexAttribArray(attribute.location);
    }
    glBindVertexArray(0);
}

void Mesh::render() const
{
    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
}
