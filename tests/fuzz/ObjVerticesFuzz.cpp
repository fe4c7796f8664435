// A model file through ObjMesh::getVerticesFromFile and getIndicesFromFile: whole 14-float
// records, indices within them, and no non-finite tangent from finite input.

#include <cmath>

#include "model/ObjMesh.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeFile("v.obj", std::string_view(reinterpret_cast<const char*>(data), size));

    const std::vector<float> vertices = ObjMesh::getVerticesFromFile(path);
    const std::vector<unsigned int> indices = ObjMesh::getIndicesFromFile(path);

    fuzz::require(vertices.size() % 14 == 0, "a partial vertex record");
    fuzz::require(indices.size() % 3 == 0, "a partial triangle");
    const size_t count = vertices.size() / 14;
    for (unsigned int index : indices)
        fuzz::require(index < count, "an index beyond the records");
    // For positions and coordinates of sane size, no tangent or bitangent may be non-finite:
    // they feed the shading of every pixel the mesh covers.
    bool sane = true;
    for (size_t v = 0; v < count && sane; ++v)
        for (int i = 0; i < 8; ++i)
            sane = sane && std::isfinite(vertices[v * 14 + i]) && std::fabs(vertices[v * 14 + i]) < 1e4f;
    for (size_t v = 0; v < count && sane; ++v)
        for (int i = 8; i < 14; ++i)
            fuzz::require(std::isfinite(vertices[v * 14 + i]), "a non-finite tangent or bitangent from sane input");
    return 0;
}
