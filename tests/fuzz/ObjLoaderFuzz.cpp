// A whole model through LoadFile, with a material library: the input is an OBJ file, and
// everything after a line "#MTL" is written as the library "f.mtl" beside it (which the model
// can name with "mtllib f.mtl").

#include "model/ObjLoader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n#MTL\n");
    const std::string obj = fuzz::writeFile("f.obj", input.substr(0, split));
    fuzz::writeFile("f.mtl", split == std::string_view::npos ? std::string_view() : input.substr(split + 6));

    objl::Loader loader;
    const bool loaded = loader.LoadFile(obj);

    size_t vertices = 0, indices = 0;
    for (const objl::Mesh& mesh : loader.Meshes) {
        fuzz::require(mesh.Indices.size() % 3 == 0, "a mesh holds a partial triangle");
        for (unsigned int index : mesh.Indices)
            fuzz::require(index < mesh.Vertices.size(), "a mesh index is out of range");
        vertices += mesh.Vertices.size();
        indices += mesh.Indices.size();
    }
    // A mesh whose faces gave no triangle is never closed, so its vertices stay in the
    // loader's list alone; every triangle is in exactly one mesh.
    fuzz::require(vertices <= loader.Vertices.size() && indices == loader.Indices.size(),
                  "the meshes do not add up to the loader's lists");
    for (unsigned int index : loader.Indices)
        fuzz::require(index < loader.Vertices.size(), "a loader index is out of range");
    fuzz::require(loaded == !(loader.Meshes.empty() && loader.Vertices.empty() && loader.Indices.empty()),
                  "the result does not say whether anything was loaded");
    return 0;
}
