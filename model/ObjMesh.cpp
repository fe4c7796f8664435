#include "model/ObjMesh.h"

#include <cmath>
#include <iostream>
#include <new>

namespace {

constexpr const char* kLoadFailure = "Failed to Load File. May have failed to find it or it was not an .obj file.\n";

bool isFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 toGlm(const objl::Vector3& v)
{
    return {v.X, v.Y, v.Z};
}

// LoadFile, ending the reader's progress line when memory runs out in the middle of it, so
// that the line that reports it stands on a line of its own.
bool loadFile(objl::Loader& loader, const std::string& path)
{
    try {
        return loader.LoadFile(path);
    } catch (const std::bad_alloc&) {
        std::cout << '\n';
        throw;
    }
}

// The Mesh part: the lists read and uploaded, or, for a model that memory cannot hold (in
// the reader, the lists or their copies in the Mesh), nothing after one line, as for a file
// that cannot be read; the scene carries on without it.
Mesh readAndUpload(const std::string& path)
{
    try {
        // The index list is read before the vertices, so the file's progress output comes in
        // that order.
        const std::vector<unsigned int> indices = ObjMesh::getIndicesFromFile(path);
        return Mesh(ObjMesh::getVerticesFromFile(path), indices);
    } catch (const std::bad_alloc&) {
        std::cout << "Not enough memory to load " << path << ": skipped\n";
        return Mesh({}, {});
    }
}

} // namespace

ObjMesh::ObjMesh(const std::string& path, const Settings& settings)
    : Mesh(readAndUpload(path)),
      minDistance(settings.minDistance),
      maxDistance(settings.maxDistance),
      collidable(settings.collidable)
{
}

std::vector<unsigned int> ObjMesh::getIndicesFromFile(const std::string& path)
{
    objl::Loader loader;
    if (loadFile(loader, path) && !loader.Meshes.empty())
        return std::move(loader.Meshes.front().Indices);
    std::cout << kLoadFailure;
    return {};
}

std::vector<float> ObjMesh::getVerticesFromFile(const std::string& path)
{
    // Only the first mesh's vertices are needed past the read: the rest of the loader (the
    // whole file's vertex and index lists, the mesh's own indices) goes before the file is
    // read once more for the index list, so that two loaders' lists are never held at once.
    std::vector<objl::Vertex> vertices;
    {
        objl::Loader loader;
        if (!loadFile(loader, path) || loader.Meshes.empty()) {
            std::cout << kLoadFailure;
            return {};
        }
        vertices = std::move(loader.Meshes.front().Vertices);
    }
    const auto [tangents, bitangents] = getTangentsFromVertices(vertices, getIndicesFromFile(path));

    std::vector<float> floats;
    floats.reserve(vertices.size() * kFloatsPerVertex);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const objl::Vertex& v = vertices[i];
        floats.insert(floats.end(), {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y, v.Normal.Z,
                                     v.TexCoord.X, v.TexCoord.Y, tangents[i].x, tangents[i].y, tangents[i].z,
                                     bitangents[i].x, bitangents[i].y, bitangents[i].z});
    }
    return floats;
}

std::pair<std::vector<glm::vec3>, std::vector<glm::vec3>> ObjMesh::getTangentsFromVertices(
    const std::vector<objl::Vertex>& vertices, std::vector<unsigned int> indices)
{
    std::vector<glm::vec3> tangents(vertices.size(), glm::vec3(0.0f));
    std::vector<glm::vec3> bitangents(vertices.size(), glm::vec3(0.0f));

    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const unsigned int a = indices[i];
        const unsigned int b = indices[i + 1];
        const unsigned int c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;

        const glm::vec3 p0 = toGlm(vertices[a].Position);
        const glm::vec3 e1 = toGlm(vertices[b].Position) - p0;
        const glm::vec3 e2 = toGlm(vertices[c].Position) - p0;
        const objl::Vector2 d1 = vertices[b].TexCoord - vertices[a].TexCoord;
        const objl::Vector2 d2 = vertices[c].TexCoord - vertices[a].TexCoord;

        // Texture coordinates that span no area give no direction to follow; such a triangle
        // adds nothing rather than infinities, which would poison the shading of its corners.
        // Nearly degenerate ones are dropped the same way where their vectors, or the sums at
        // a corner, would overflow.
        const float f = 1.0f / (d1.X * d2.Y - d2.X * d1.Y);
        const glm::vec3 tangent = (e1 * d2.Y - e2 * d1.Y) * f;
        const glm::vec3 bitangent = (e2 * d1.X - e1 * d2.X) * f;
        bool finite = isFinite(tangent) && isFinite(bitangent);
        for (const unsigned int corner : {a, b, c})
            finite = finite && isFinite(tangents[corner] + tangent) && isFinite(bitangents[corner] + bitangent);
        if (!finite)
            continue;

        for (const unsigned int corner : {a, b, c}) {
            tangents[corner] += tangent;
            bitangents[corner] += bitangent;
        }
    }
    return {std::move(tangents), std::move(bitangents)};
}
