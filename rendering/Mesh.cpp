/*
 * Uploads a mesh's vertices and indices once, in the constructor, and records the layout in a
 * vertex array, so that render needs little more than that array and the index count; both need a
 * current GL context.
 */
#include "rendering/Mesh.h"

#include <cstddef>

#include <glad/gl.h>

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

} // namespace

Mesh::Mesh(const std::vector<float>& vertices, const std::vector<unsigned int>& indices)
    : vertices(vertices), indices(indices), indexCount(static_cast<int32_t>(indices.size())), EBO(0), VBO(0), VAO(0)
{
    glGenVertexArrays(1, &VAO);
    glGenBuffers(1, &VBO);
    glGenBuffers(1, &EBO);

    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    // The bound vertex array stores this binding, so it must be bound first; render relies on that
    // to find the indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, EBO);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)),
                 indices.data(), GL_STATIC_DRAW);

    constexpr GLsizei stride = kFloatsPerVertex * sizeof(float);
    for (const Attribute& attribute : kLayout) {
        // Captures the buffer now bound to GL_ARRAY_BUFFER as the attribute's source.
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
