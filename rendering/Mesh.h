#pragma once
// An indexed triangle mesh on the GPU with the fixed interleaved layout of 14 floats per
// vertex: position (3), normal (3), texture coordinate (2), tangent (3), bitangent (3), at
// attribute locations 0 to 4.
//
// GL names are plain values: copies share the same buffers and vertex array, and nothing is
// ever deleted (GPU objects live until the context ends). Do not add a deleting destructor.
// The CPU-side lists are shared between copies too (see SharedList), so a copy is cheap.

#include <cstdint>
#include <vector>

#include "rendering/SharedList.h"

class Mesh {
public:
    static constexpr int kFloatsPerVertex = 14;

    Mesh(const std::vector<float>& vertices, const std::vector<unsigned int>& indices);

    // Draws all triangles with whatever program and textures are current.
    void render() const;

    SharedList<float> vertices;        // CPU-side copy, 14 floats per vertex
    SharedList<unsigned int> indices;  // three per triangle
    int32_t indexCount;
    uint32_t EBO;
    uint32_t VBO;
    uint32_t VAO;
};
