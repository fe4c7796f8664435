// A whole model through LoadFile, with a material library: the input is an OBJ file, and
// everything after a line "#MTL" is written as the library "f.mtl" beside it (which the model
// can name with "mtllib f.mtl"). Beyond whole, in-range triangles: no value that is not finite
// is read from the file, a mesh's material is one the library defined, as defined there, and
// the library is read at most once.

#include <cmath>

#include "model/ObjLoader.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MaterialCheck.h"

namespace {

bool finite(const objl::Vertex& v)
{
    // Normals may be made from the positions, and a cross product of large finite values can
    // overflow; positions and texture coordinates only ever come from the file.
    return std::isfinite(v.Position.X) && std::isfinite(v.Position.Y) && std::isfinite(v.Position.Z) &&
           std::isfinite(v.TexCoord.X) && std::isfinite(v.TexCoord.Y);
}

// The material a mesh was given must be the first one of that name that was read.
bool materialFromLibrary(const objl::Material& assigned, const std::vector<objl::Material>& materials)
{
    if (fuzz::sameMaterial(assigned, objl::Material()))
        return true;
    for (const objl::Material& material : materials)
        if (material.name == assigned.name)
            return fuzz::sameMaterial(material, assigned);
    return false;
}

} // namespace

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
        fuzz::require(materialFromLibrary(mesh.AssignedMaterial, loader.Materials),
                      "a mesh holds a material that the library does not define");
        vertices += mesh.Vertices.size();
        indices += mesh.Indices.size();
    }
    // A mesh whose faces gave no triangle is never closed, so its vertices stay in the
    // loader's list alone; every triangle is in exactly one mesh.
    fuzz::require(vertices <= loader.Vertices.size() && indices == loader.Indices.size(),
                  "the meshes do not add up to the loader's lists");
    for (unsigned int index : loader.Indices)
        fuzz::require(index < loader.Vertices.size(), "a loader index is out of range");
    for (const objl::Vertex& vertex : loader.Vertices)
        fuzz::require(finite(vertex), "a value that is not finite was read");
    fuzz::require(loaded == !(loader.Meshes.empty() && loader.Vertices.empty() && loader.Indices.empty()),
                  "the result does not say whether anything was loaded");

    // However often the model names the library, and under whatever spelling of its path, it
    // is read once.
    objl::Loader library;
    library.LoadMaterials(fuzz::scratchDir() + "/f.mtl");
    fuzz::require(loader.Materials.size() <= library.Materials.size(), "the library was read more than once");
    return 0;
}
