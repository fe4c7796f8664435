#pragma once
// Model meshes: a Mesh filled from every mesh of an OBJ file, in file order, as one model
// (materials are dropped: the scene gives each model its textures), with a tangent and a
// bitangent per vertex for normal mapping, a distance band for the renderer and a flag for the
// collision system; and a model with several levels of detail.
//
// Like Mesh, an ObjMesh is a plain value: copies share the GPU objects, nothing is deleted.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "model/ObjLoader.h"
#include "rendering/Mesh.h"

class ObjMesh : public Mesh {
public:
    struct Settings {
        Settings() : Settings(0.0f, 1000.0f, true) {}
        Settings(float minDistance, float maxDistance, bool collidable)
            : minDistance(minDistance), maxDistance(maxDistance), collidable(collidable)
        {
        }

        float minDistance;  // lower limit of the distance band, exclusive
        float maxDistance;  // upper limit of the distance band, exclusive
        bool collidable;    // its triangles go into the kd-tree
    };

    // Reads the file and uploads at once, so it needs a current GL context. The file is
    // parsed once; the console is what getIndicesFromFile and getVerticesFromFile write
    // (three reads' worth). A file that cannot be read, or a model that memory cannot hold,
    // gives an empty mesh that draws nothing (after a console line). No index past the
    // vertices reaches the GPU: such triangles are dropped, with one line.
    ObjMesh(const std::string& path, const Settings& settings = Settings());

    // 14 floats per vertex of the whole file (the loader's combined vertex list): position,
    // normal, texture coordinate, tangent, bitangent. Empty (after a console line) if the file
    // cannot be read. Reads the file twice: once for the vertices, once for the indices that
    // the tangents follow.
    static std::vector<float> getVerticesFromFile(const std::string& path);
    // The whole file's index list (the loader's combined one), three per triangle.
    static std::vector<unsigned int> getIndicesFromFile(const std::string& path);
    // Per-vertex sums of the tangents and bitangents of the triangles that use the vertex; not
    // normalised. A triangle whose texture coordinates span no area adds nothing.
    static std::pair<std::vector<glm::vec3>, std::vector<glm::vec3>> getTangentsFromVertices(
        const std::vector<objl::Vertex>& vertices, std::vector<unsigned int> indices);

    // Removes every triangle that names a vertex at or past vertexCount, and a last partial
    // triangle; returns how many were removed. The others keep their order.
    static size_t dropTrianglesPastVertices(std::vector<unsigned int>& indices, size_t vertexCount);

    float minDistance;
    float maxDistance;
    bool collidable;
};

// Levels of detail, each drawn where its own distance band holds the camera distance.
class LODObjMesh {
public:
    explicit LODObjMesh(std::vector<ObjMesh> levels) : levels(std::move(levels)) {}

    std::vector<ObjMesh> levels;
};
