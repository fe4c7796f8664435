#include "model/ObjMesh.h"

#include <cmath>
#include <iostream>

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

} // namespace

// The index list is read before the vertices, so the file's progress output comes in that order.
ObjMesh::ObjMesh(const std::string& path, const Settings& settings)
    : ObjMesh(getIndicesFromFile(path), path, settings)
{
}

ObjMesh::ObjMesh(const std::vector<unsigned int>& indices, const std::string& path, const Settings& settings)
    : Mesh(getVerticesFromFile(path), indices),
      minDistance(settings.minDistance),
      maxDistance(settings.maxDistance),
      collidable(settings.collidable)
{
}

std::vector<unsigned int> ObjMesh::getIndicesFromFile(const std::string& path)
{
    objl::Loader loader;
    if (loader.LoadFile(path) && !loader.Meshes.empty())
        return loader.Meshes.front().Indices;
    std::cout << kLoadFailure;
    return {};
}

std::vector<float> ObjMesh::getVerticesFromFile(const std::string& path)
{
    objl::Loader loader;
    if (!loader.LoadFile(path) || loader.Meshes.empty()) {
        std::cout << kLoadFailure;
        return {};
    }
    const objl::Mesh& mesh = loader.Meshes.front();
    const auto [tangents, bitangents] = getTangentsFromVertices(mesh.Vertices, getIndicesFromFile(path));

    std::vector<float> floats;
    floats.reserve(mesh.Vertices.size() * kFloatsPerVertex);
    for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
        const objl::Vertex& v = mesh.Vertices[i];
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
