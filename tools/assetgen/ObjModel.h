#pragma once
// An OBJ model as the generator builds it, and its text. Every model is written as ONE mesh:
// an "o" line before the data (so the reader's progress lines carry a name), at most one
// "usemtl" line, placed before the first face, and no group lines.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace assetgen {

// Values are written with five decimals and read back by the viewer as floats; geometry checks
// run on the values as they will be read, not on the doubles that were computed.
float quantise(float value);
glm::vec3 quantise(glm::vec3 v);
glm::vec2 quantise(glm::vec2 v);

// True when the viewer can build a finite tangent frame for this triangle: it has area in
// space and in texture space (a zero texture-space area divides by zero in the tangent).
bool triangleUsable(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec2 t0, glm::vec2 t1,
                    glm::vec2 t2);

struct ObjModel {
    struct Corner {
        uint32_t position, texcoord, normal;  // 0-based; written 1-based
    };

    // Each add returns the 0-based index of the new element. Values are quantised on entry.
    uint32_t addPosition(glm::vec3 p);
    uint32_t addTexcoord(glm::vec2 t);
    uint32_t addNormal(glm::vec3 n);  // normalised on entry
    void addFace(std::vector<Corner> corners) { faces.push_back(std::move(corners)); }

    // The viewer's reader cuts a face of n corners into the fan (0, 1, n-1), (1, 2, n-1), ...
    // around its last corner (for the convex planar faces written here this is also what its
    // ear clipping yields); the count is the number of triangles it will draw.
    size_t triangleCount() const;

    // Empty when every face is usable: at least three corners, indices in range, finite
    // values, and every triangle of its fan usable. Otherwise one line per fault.
    std::vector<std::string> problems() const;

    std::string toObj() const;

    std::string name;             // the "o" line
    std::string comment;          // first line of the file, after "# "
    std::string materialLibrary;  // "mtllib" file name, empty for none
    std::string material;         // "usemtl" name, empty for none
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> texcoords;
    std::vector<glm::vec3> normals;
    std::vector<std::vector<Corner>> faces;
};

// A material library with one material.
struct MtlMaterial {
    std::string name;
    glm::vec3 ambient{0.05f}, diffuse{0.8f}, specular{0.2f};
    float shininess = 32.0f;
    std::string diffuseMap, bumpMap;
    std::string toMtl() const;
};

// Appends an axis-aligned-in-its-own-frame box: centre, three orthonormal axes and half sizes.
// Each face is a quadrilateral with a flat normal; texture coordinates run along the box's
// longest axis (wood grain along a slat) at texelsPerUnit texture units per world unit,
// shifted by offset so that boxes do not repeat the same patch.
void addBox(ObjModel& model, glm::vec3 centre, glm::vec3 axisX, glm::vec3 axisY, glm::vec3 axisZ,
            glm::vec3 halfSize, float textureScale, glm::vec2 offset);

}  // namespace assetgen
