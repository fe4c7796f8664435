/*
 * Collects mesh data, checks it and prints it as OBJ and MTL text. The add methods round values to
 * what the text will hold and return indices, which faces then refer to; addBox builds on them.
 * Neither addFace nor toObj checks anything, so a caller has to ask problems() before writing the
 * model out.
 */
#include "tools/assetgen/ObjModel.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace assetgen {

namespace {

// The number brings its own leading space, so callers append it straight after a keyword such as
// "v" or "Ka".
void appendNumber(std::string& out, float value) {
    char text[32];
    // "-0.00000" reads back as -0, which is harmless, but the plain zero reads better.
    if (value == 0.0f) value = 0.0f;
    int length = std::snprintf(text, sizeof text, "%.5f", double(value));
    out.append(" ").append(text, size_t(length));
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

// Printing and parsing again gives the very float a reader gets: 0.1234567 becomes "0.12346" and
// then 0.12346f. The format must stay the same as in appendNumber, or problems() would check other
// values than those written.
float quantise(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", double(value));
    return std::strtof(text, nullptr);
}
glm::vec3 quantise(glm::vec3 v) { return {quantise(v.x), quantise(v.y), quantise(v.z)}; }
glm::vec2 quantise(glm::vec2 v) { return {quantise(v.x), quantise(v.y)}; }

bool triangleUsable(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec2 t0, glm::vec2 t1,
                    glm::vec2 t2) {
    // The same single-precision steps as the viewer's tangent computation.
    glm::vec3 e1 = p1 - p0, e2 = p2 - p0;
    glm::vec2 d1 = t1 - t0, d2 = t2 - t0;
    float det = d1.x * d2.y - d2.x * d1.y;
    // The negated comparison also rejects a NaN determinant, which "<=" would let through. A
    // mirrored mapping has a negative determinant and is accepted.
    if (!(std::fabs(det) > 1e-9f)) return false;
    float f = 1.0f / det;
    glm::vec3 tangent = (e1 * d2.y - e2 * d1.y) * f;
    glm::vec3 bitangent = (e2 * d1.x - e1 * d2.x) * f;
    return glm::length(glm::cross(e1, e2)) > 1e-10f && finite(tangent) && finite(bitangent);
}

uint32_t ObjModel::addPosition(glm::vec3 p) {
    positions.push_back(quantise(p));
    return uint32_t(positions.size() - 1);
}
uint32_t ObjModel::addTexcoord(glm::vec2 t) {
    texcoords.push_back(quantise(t));
    return uint32_t(texcoords.size() - 1);
}
uint32_t ObjModel::addNormal(glm::vec3 n) {
    // Rounding comes last, so the stored length is 1 only to about five decimals. A zero vector
    // normalises to NaN, which problems() reports once a face uses it.
    normals.push_back(quantise(glm::normalize(n)));
    return uint32_t(normals.size() - 1);
}

size_t ObjModel::triangleCount() const {
    size_t count = 0;
    // The sizes are unsigned, so without the test a face of one corner would wrap round to a huge
    // count. A quadrilateral counts as 2.
    for (const auto& face : faces) count += face.size() >= 3 ? face.size() - 2 : 0;
    return count;
}

std::vector<std::string> ObjModel::problems() const {
    std::vector<std::string> found;
    auto report = [&](size_t face, const std::string& what) {
        found.push_back(name + ": face " + std::to_string(face + 1) + ": " + what);
    };
    for (size_t f = 0; f < faces.size(); ++f) {
        const auto& face = faces[f];
        if (face.size() < 3) {
            report(f, "fewer than three corners");
            continue;
        }
        // Indices are checked before anything is looked up, because the tests below use them on
        // the arrays directly; a face that fails is left at once.
        bool inRange = true;
        for (const Corner& c : face) {
            inRange = inRange && c.position < positions.size() && c.texcoord < texcoords.size() &&
                      c.normal < normals.size();
        }
        if (!inRange) {
            report(f, "index out of range");
            continue;
        }
        for (const Corner& c : face) {
            // Checking goes on after a bad value, so one NaN position can yield this line and also
            // lines for the triangles that use it.
            if (!finite(positions[c.position]) || !finite(texcoords[c.texcoord]) ||
                !finite(normals[c.normal])) {
                report(f, "non-finite value");
            }
        }
        const Corner& last = face.back();
        // For a quadrilateral, last is corner 3 and the loop visits (0, 1, 3) and (1, 2, 3). These
        // must be the triangles the viewer draws, since another split could hide a degenerate one.
        for (size_t i = 0; i + 2 < face.size(); ++i) {
            const Corner& a = face[i];
            const Corner& b = face[i + 1];
            if (!triangleUsable(positions[a.position], positions[b.position],
                                positions[last.position], texcoords[a.texcoord],
                                texcoords[b.texcoord], texcoords[last.texcoord])) {
                report(f, "triangle " + std::to_string(i) + " has no area in space or texture");
            }
        }
    }
    return found;
}

std::string ObjModel::toObj() const {
    std::string out;
    // A rough estimate that only saves reallocations; longer text still fits.
    out.reserve(64 * (positions.size() + texcoords.size() + normals.size()) + 48 * faces.size());
    out += "# " + comment + "\n";
    if (!materialLibrary.empty()) out += "mtllib " + materialLibrary + "\n";
    out += "o " + name + "\n";
    for (glm::vec3 p : positions) {
        out += "v";
        for (int k = 0; k < 3; ++k) appendNumber(out, p[k]);
        out += "\n";
    }
    for (glm::vec2 t : texcoords) {
        out += "vt";
        for (int k = 0; k < 2; ++k) appendNumber(out, t[k]);
        out += "\n";
    }
    for (glm::vec3 n : normals) {
        out += "vn";
        for (int k = 0; k < 3; ++k) appendNumber(out, n[k]);
        out += "\n";
    }
    if (!material.empty()) out += "usemtl " + material + "\n";
    out += "s 1\n";
    for (const auto& face : faces) {
        out += "f";
        for (const Corner& c : face) {
            // OBJ counts from 1, so a corner {0, 4, 2} is written as 1/5/3, in the order position,
            // texture coordinate, normal.
            out += " " + std::to_string(c.position + 1) + "/" + std::to_string(c.texcoord + 1) +
                   "/" + std::to_string(c.normal + 1);
        }
        out += "\n";
    }
    return out;
}

std::string MtlMaterial::toMtl() const {
    auto triple = [](glm::vec3 v) {
        std::string s;
        for (int k = 0; k < 3; ++k) appendNumber(s, v[k]);
        return s;
    };
    std::string out = "# Material library of a Kelvane scene model, made by kelvane_assetgen.\n";
    out += "newmtl " + name + "\n";
    out += "Ka" + triple(ambient) + "\n";
    out += "Kd" + triple(diffuse) + "\n";
    out += "Ks" + triple(specular) + "\n";
    std::string ns;
    appendNumber(ns, shininess);
    out += "Ns" + ns + "\n";
    out += "d 1.0\nillum 2\n";
    if (!diffuseMap.empty()) out += "map_Kd " + diffuseMap + "\n";
    if (!bumpMap.empty()) out += "map_Bump " + bumpMap + "\n";
    return out;
}

// The axes must be right-handed as well as orthonormal: the winding relies on axisX x axisY =
// axisZ, and a left-handed set would turn it against the normals. Corners are not shared between
// faces, so each box adds 24 positions, 24 texture coordinates and 6 normals. A half size of zero
// leaves faces without area, which problems() reports.
void addBox(ObjModel& model, glm::vec3 centre, glm::vec3 axisX, glm::vec3 axisY, glm::vec3 axisZ,
            glm::vec3 halfSize, float textureScale, glm::vec2 offset) {
    const std::array<glm::vec3, 3> axes{axisX, axisY, axisZ};
    int longest = 0;
    for (int k = 1; k < 3; ++k) {
        // The strict comparison lets the earlier axis win a tie, so a cube takes axisX as its
        // longest.
        if (halfSize[k] > halfSize[longest]) longest = k;
    }
    // Six faces: for each axis, the face on its positive and on its negative side. The two
    // in-plane axes (u, v) are ordered so that u x v points out of the box.
    for (int k = 0; k < 3; ++k) {
        for (int side : {1, -1}) {
            int a = (k + 1) % 3, b = (k + 2) % 3;
            glm::vec3 outward = axes[k] * float(side);
            glm::vec3 u = axes[a] * halfSize[a], v = axes[b] * halfSize[b];
            // For k = 0 the positive side has Y x Z = X; swapping gives Z x Y = -X, so the corner
            // order below runs counter-clockwise seen from outside on both sides.
            if (side < 0) std::swap(u, v);
            glm::vec3 faceCentre = centre + outward * halfSize[k];
            // Texture axes: the grain (s) follows the box's longest axis where the face contains
            // it, else the face's first in-plane axis.
            bool uIsLong = (side > 0 ? a : b) == longest;
            bool vIsLong = (side > 0 ? b : a) == longest;
            float uLength = glm::length(u), vLength = glm::length(v);
            uint32_t normal = model.addNormal(outward);
            const std::array<glm::vec2, 4> signs{glm::vec2{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            std::vector<ObjModel::Corner> corners;
            for (glm::vec2 sign : signs) {
                glm::vec3 p = faceCentre + u * sign.x + v * sign.y;
                glm::vec2 along{sign.x * uLength, sign.y * vLength};
                // With half sizes (2, 0.1, 0.5), the face on +Y has u along Z and v along X. Here
                // v is the long one, so s runs from -2 to 2 and t from -0.5 to 0.5 before scaling.
                glm::vec2 st = vIsLong && !uIsLong ? glm::vec2{along.y, along.x} : along;
                uint32_t position = model.addPosition(p);
                uint32_t texcoord = model.addTexcoord(st * textureScale + offset);
                corners.push_back({position, texcoord, normal});
            }
            model.addFace(corners);
        }
    }
}

}  // namespace assetgen
