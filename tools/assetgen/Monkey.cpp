// The monkey head: an implicit surface (a smooth union of ellipsoids for skull, brow, cheeks,
// muzzle, chin and ears, with eye sockets, inner ears, nostrils and mouth carved out and
// eyeballs set in), polygonised by surface nets. One vertex per grid cell that the surface
// crosses, pulled onto the surface with Newton steps, and one quad per crossed grid edge; the
// normals are the normalised field gradient, so the head shades smoothly at both resolutions.

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "tools/assetgen/Models.h"

namespace assetgen {

namespace {

using glm::vec2;
using glm::vec3;

// Approximate signed distance to an ellipsoid (exact on the surface, a bound near it).
float ellipsoid(vec3 p, vec3 centre, vec3 radii) {
    vec3 q = p - centre;
    float k0 = glm::length(q / radii);
    float k1 = glm::length(q / (radii * radii));
    if (k1 < 1e-12f) return -std::min(radii.x, std::min(radii.y, radii.z));
    return k0 * (k0 - 1.0f) / k1;
}

// Polynomial smooth minimum: blends the two surfaces over a band of width k.
float smoothUnion(float a, float b, float k) {
    float h = std::max(k - std::fabs(a - b), 0.0f) / k;
    return std::min(a, b) - h * h * k * 0.25f;
}
float smoothSubtract(float a, float cut, float k) { return -smoothUnion(-a, cut, k); }

vec3 turnY(vec3 p, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

// How a polygonisation of a given cell size sees the head. Surface nets lose, or garble, any
// part smaller than a cell: at coarse sizes the ears are kept at least about a cell thick, and
// the small features (ear dishes, eyeballs, nostrils, mouth) give way to broad shallow eye
// sockets, which is what reads as eyes from the distance where the coarse level is drawn.
struct Detail {
    explicit Detail(float cellSize)
        : earHalfThickness(std::max(0.10f, 0.8f * cellSize)), fine(cellSize < 0.08f) {}
    float earHalfThickness;
    bool fine;
};

// Negative inside the head. Face towards +z, top towards +y, left-right symmetric.
float headField(vec3 p, const Detail& detail) {
    vec3 m{std::fabs(p.x), p.y, p.z};  // mirror: features are modelled on the +x side

    float d = ellipsoid(p, {0, 0.12f, -0.08f}, {0.74f, 0.70f, 0.72f});                // skull
    d = smoothUnion(d, ellipsoid(p, {0, 0.30f, 0.42f}, {0.62f, 0.17f, 0.26f}), 0.12f);  // brow
    d = smoothUnion(d, ellipsoid(m, {0.34f, -0.06f, 0.36f}, {0.30f, 0.30f, 0.28f}), 0.10f);  // cheek
    d = smoothUnion(d, ellipsoid(p, {0, -0.27f, 0.40f}, {0.47f, 0.30f, 0.36f}), 0.15f);  // muzzle
    d = smoothUnion(d, ellipsoid(p, {0, -0.45f, 0.30f}, {0.32f, 0.18f, 0.26f}), 0.10f);  // chin

    // Ears: broad flat ovals turned a little forward, with a dish carved into their front.
    vec3 earCentre{0.93f, 0.12f, -0.04f};
    vec3 inEar = turnY(m - earCentre, -0.35f);
    float ear = ellipsoid(inEar, {0, 0, 0}, {0.34f, 0.30f, detail.earHalfThickness});
    if (detail.fine) {
        ear = smoothSubtract(ear, ellipsoid(inEar, {0.02f, 0, 0.085f}, {0.24f, 0.21f, 0.07f}), 0.04f);
    }
    d = smoothUnion(d, ear, 0.12f);

    if (!detail.fine) {
        return smoothSubtract(d, ellipsoid(m, {0.24f, 0.12f, 0.66f}, {0.19f, 0.20f, 0.12f}), 0.06f);
    }
    // Eye sockets, then the eyeballs set into them.
    d = smoothSubtract(d, ellipsoid(m, {0.24f, 0.12f, 0.60f}, {0.17f, 0.19f, 0.16f}), 0.05f);
    d = smoothUnion(d, glm::length(m - vec3{0.24f, 0.10f, 0.50f}) - 0.14f, 0.02f);

    // Nostrils and the mouth line on the muzzle.
    d = smoothSubtract(d, glm::length(m - vec3{0.085f, -0.17f, 0.745f}) - 0.04f, 0.02f);
    d = smoothSubtract(d, ellipsoid(p, {0, -0.38f, 0.74f}, {0.30f, 0.028f, 0.09f}), 0.02f);
    return d;
}

vec3 headGradient(vec3 p, const Detail& detail) {
    const float e = 1e-3f;
    return vec3{headField(p + vec3{e, 0, 0}, detail) - headField(p - vec3{e, 0, 0}, detail),
                headField(p + vec3{0, e, 0}, detail) - headField(p - vec3{0, e, 0}, detail),
                headField(p + vec3{0, 0, e}, detail) - headField(p - vec3{0, 0, e}, detail)} /
           (2 * e);
}

// Spherical texture coordinates about the skull: s runs twice round (the marble keeps its
// proportions, circumference being twice the pole-to-pole arc) with the seam at the back of
// the head, t = 0 at the crown like the image's top row.
const vec3 kMappingCentre{0, 0.1f, -0.05f};
vec2 sphericalTexcoord(vec3 p) {
    vec3 d = p - kMappingCentre;
    float r = glm::length(d);
    float s = 2.0f * (std::atan2(d.x, d.z) / 6.2831853f + 0.5f);
    float t = std::acos(std::clamp(d.y / r, -1.0f, 1.0f)) / 3.14159265f;
    return {s, t};
}

}  // namespace

ObjModel makeMonkey(const std::string& name, float cellSize) {
    ObjModel monkey;
    monkey.name = name;
    monkey.comment = "Kelvane scene asset: a monkey head, made by kelvane_assetgen.";
    monkey.materialLibrary = "Monkey.mtl";
    monkey.material = "marble";

    // Sample the field on a grid around the head, with a margin so the surface never touches
    // the boundary (which would leave holes). The grid is centred on x = 0, so both halves of
    // the head are cut alike and the mesh stays symmetric.
    const Detail detail(cellSize);
    const int nx = 2 * int(std::ceil(1.45f / cellSize)) + 1;
    const vec3 low{-float(nx - 1) / 2 * cellSize, -0.85f, -1.0f}, high{-low.x, 1.0f, 1.0f};
    const int ny = int(std::ceil((high.y - low.y) / cellSize)) + 1;
    const int nz = int(std::ceil((high.z - low.z) / cellSize)) + 1;
    auto gridIndex = [&](int i, int j, int k) { return (size_t(k) * size_t(ny) + size_t(j)) * size_t(nx) + size_t(i); };
    auto gridPoint = [&](int i, int j, int k) {
        return low + vec3{float(i), float(j), float(k)} * cellSize;
    };
    std::vector<float> field(size_t(nx) * size_t(ny) * size_t(nz));
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) field[gridIndex(i, j, k)] = headField(gridPoint(i, j, k), detail);
        }
    }

    // One vertex per cell that the surface crosses: the mean of the edge crossings, then
    // pulled onto the surface along the gradient (kept within about a cell of the start).
    std::unordered_map<size_t, uint32_t> vertexOfCell;
    static const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    static const int kEdge[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int k = 0; k + 1 < nz; ++k) {
        for (int j = 0; j + 1 < ny; ++j) {
            for (int i = 0; i + 1 < nx; ++i) {
                float value[8];
                vec3 corner[8];
                int inside = 0;
                for (int c = 0; c < 8; ++c) {
                    int ci = i + kCorner[c][0], cj = j + kCorner[c][1], ck = k + kCorner[c][2];
                    value[c] = field[gridIndex(ci, cj, ck)];
                    corner[c] = gridPoint(ci, cj, ck);
                    inside += value[c] < 0 ? 1 : 0;
                }
                if (inside == 0 || inside == 8) continue;
                vec3 sum{0};
                int crossings = 0;
                for (const auto& edge : kEdge) {
                    float a = value[edge[0]], b = value[edge[1]];
                    if ((a < 0) == (b < 0)) continue;
                    sum += glm::mix(corner[edge[0]], corner[edge[1]], a / (a - b));
                    ++crossings;
                }
                vec3 start = sum / float(crossings), p = start;
                for (int step = 0; step < 4; ++step) {
                    vec3 g = headGradient(p, detail);
                    float g2 = glm::dot(g, g);
                    if (g2 < 1e-12f) break;
                    p -= g * (headField(p, detail) / g2);
                }
                if (glm::length(p - start) > cellSize) p = start;  // a step that ran off
                monkey.addPosition(p);
                uint32_t v = monkey.addNormal(headGradient(p, detail));
                monkey.addTexcoord(sphericalTexcoord(monkey.positions[v]));
                vertexOfCell[gridIndex(i, j, k)] = v;
            }
        }
    }

    // One quad per grid edge with a sign change, joining the four cells around the edge, wound
    // so that it faces the outside (the end of the edge where the field is positive).
    auto cellVertex = [&](int i, int j, int k) { return vertexOfCell.at(gridIndex(i, j, k)); };
    std::unordered_map<uint64_t, uint32_t> shiftedTexcoord;  // seam copies, s + 2
    auto emitQuad = [&](std::array<uint32_t, 4> quad) {
        // Texture seam: a face straddling the back of the head gets s + 2 on its low side
        // (the texture repeats, so s and s + 2 sample the same marble).
        std::vector<ObjModel::Corner> corners;
        float lowest = 1e9f, highest = -1e9f;
        for (uint32_t v : quad) {
            lowest = std::min(lowest, monkey.texcoords[v].x);
            highest = std::max(highest, monkey.texcoords[v].x);
        }
        for (uint32_t v : quad) {
            uint32_t t = v;
            if (highest - lowest > 1.0f && monkey.texcoords[v].x < 1.0f) {
                auto found = shiftedTexcoord.find(v);
                if (found == shiftedTexcoord.end()) {
                    found = shiftedTexcoord.emplace(v, monkey.addTexcoord(monkey.texcoords[v] + vec2{2, 0})).first;
                }
                t = found->second;
            }
            corners.push_back({v, t, v});
        }
        // The viewer splits a quad along its corners 1 and 3; start at the corner that makes
        // that the shorter diagonal, and fall back to the other one if a half is degenerate.
        auto usable = [&](const std::vector<ObjModel::Corner>& c) {
            auto tri = [&](int a, int b, int d) {
                return triangleUsable(monkey.positions[c[a].position], monkey.positions[c[b].position],
                                      monkey.positions[c[d].position], monkey.texcoords[c[a].texcoord],
                                      monkey.texcoords[c[b].texcoord], monkey.texcoords[c[d].texcoord]);
            };
            return tri(0, 1, 3) && tri(1, 2, 3);
        };
        auto rotated = corners;
        std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
        float diagonal13 = glm::distance(monkey.positions[corners[1].position], monkey.positions[corners[3].position]);
        float diagonal02 = glm::distance(monkey.positions[corners[0].position], monkey.positions[corners[2].position]);
        if (diagonal02 < diagonal13) std::swap(corners, rotated);
        if (usable(corners)) {
            monkey.addFace(corners);
        } else if (usable(rotated)) {
            monkey.addFace(rotated);
        } else {
            // A quad with two corners in one place: keep whichever triangle has an area.
            for (int first = 0; first < 4; ++first) {
                std::vector<ObjModel::Corner> tri{corners[size_t(first)], corners[size_t((first + 1) % 4)],
                                                  corners[size_t((first + 2) % 4)]};
                if (triangleUsable(monkey.positions[tri[0].position], monkey.positions[tri[1].position],
                                   monkey.positions[tri[2].position], monkey.texcoords[tri[0].texcoord],
                                   monkey.texcoords[tri[1].texcoord], monkey.texcoords[tri[2].texcoord])) {
                    monkey.addFace(tri);
                    break;
                }
            }
        }
    };
    for (int k = 1; k + 1 < nz; ++k) {
        for (int j = 1; j + 1 < ny; ++j) {
            for (int i = 1; i + 1 < nx; ++i) {
                float here = field[gridIndex(i, j, k)];
                // Edges along +x, +y and +z from this grid point; b and c are the other two
                // axes in cyclic order, so (b, c) turns counter-clockwise seen from +axis.
                for (int axis = 0; axis < 3; ++axis) {
                    int step[3] = {0, 0, 0};
                    step[axis] = 1;
                    float there = field[gridIndex(i + step[0], j + step[1], k + step[2])];
                    if ((here < 0) == (there < 0)) continue;
                    int b = (axis + 1) % 3, c = (axis + 2) % 3;
                    auto around = [&](int db, int dc) {
                        int o[3] = {i, j, k};
                        o[b] += db;
                        o[c] += dc;
                        return cellVertex(o[0], o[1], o[2]);
                    };
                    std::array<uint32_t, 4> quad{around(-1, -1), around(0, -1), around(0, 0), around(-1, 0)};
                    if (there < 0) std::reverse(quad.begin(), quad.end());  // outside lies at -axis
                    emitQuad(quad);
                }
            }
        }
    }
    return monkey;
}

}  // namespace assetgen
