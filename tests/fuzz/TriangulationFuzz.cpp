// Ear clipping on arbitrary polygons. The input is read as positions of one signed byte per
// coordinate, so repeated positions, collinear corners and planes through the origin (the
// cases the ear test treats specially) are common; every eighth polygon uses raw floats,
// NaN and infinities included. The result must be what the direct way of the ear clipping cuts.

#include <cstring>
#include <vector>

#include "model/ObjLoader.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/model/DirectTriangulation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool rawFloats = data[0] % 8 == 0;
    ++data, --size;

    std::vector<objl::Vertex> polygon;
    if (rawFloats) {
        for (size_t at = 0; at + 12 <= size && polygon.size() < 64; at += 12) {
            objl::Vertex v;
            std::memcpy(&v.Position, data + at, 12);
            polygon.push_back(v);
        }
    } else {
        for (size_t at = 0; at + 3 <= size && polygon.size() < 64; at += 3) {
            objl::Vertex v;
            v.Position = {static_cast<float>(static_cast<int8_t>(data[at])) / 8.0f,
                          static_cast<float>(static_cast<int8_t>(data[at + 1])) / 8.0f,
                          static_cast<float>(static_cast<int8_t>(data[at + 2])) / 8.0f};
            polygon.push_back(v);
        }
    }

    objl::Loader loader;
    std::vector<unsigned int> indices{7, 7, 7}; // appended to, never cleared
    loader.VertexTriangluation(indices, polygon);

    fuzz::require(indices[0] == 7 && indices[1] == 7 && indices[2] == 7, "the output list was not appended to");
    fuzz::require(indices.size() % 3 == 0, "a partial triangle was appended");
    for (size_t i = 3; i < indices.size(); ++i)
        fuzz::require(indices[i] < polygon.size(), "an index lies outside the face");
    if (polygon.size() < 3)
        fuzz::require(indices.size() == 3, "a face of fewer than three corners gave triangles");

    std::vector<unsigned int> direct{7, 7, 7};
    testing_support::directTriangulation(polygon, direct);
    fuzz::require(indices == direct, "the triangles differ from those of the direct ear clipping");
    return 0;
}
