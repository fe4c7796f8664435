#include "tools/assetgen/Models.h"

#include <cmath>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Appends a grid of quads spanning corner + i/cols * along + j/rows * up, with one flat normal
// and texture coordinates from texcoordOf(i, j). Faces wind counter-clockwise around along x up.
template <typename TexcoordOf>
void addGrid(ObjModel& model, glm::vec3 corner, glm::vec3 along, glm::vec3 up, int cols,
             int rows, const TexcoordOf& texcoordOf) {
    uint32_t normal = model.addNormal(glm::cross(along, up));
    uint32_t firstPosition = uint32_t(model.positions.size());
    uint32_t firstTexcoord = uint32_t(model.texcoords.size());
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            model.addPosition(corner + along * (float(i) / float(cols)) +
                              up * (float(j) / float(rows)));
            model.addTexcoord(texcoordOf(i, j));
        }
    }
    auto corner_at = [&](int i, int j) {
        uint32_t k = uint32_t(j * (cols + 1) + i);
        return ObjModel::Corner{firstPosition + k, firstTexcoord + k, normal};
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            model.addFace({corner_at(i, j), corner_at(i + 1, j), corner_at(i + 1, j + 1),
                           corner_at(i, j + 1)});
        }
    }
}

// A prism between y = bottom and y = top over a convex outline in the xz plane, listed
// counter-clockwise seen from above. The caps are single faces of outline.size() corners.
void addPrism(ObjModel& model, const std::vector<glm::vec2>& outline, float bottom, float top,
              float textureScale, glm::vec2 offset) {
    size_t n = outline.size();
    // Caps: a planar projection, with the grain along z (the armrest's length).
    auto capTexcoord = [&](glm::vec2 xz) {
        return glm::vec2{xz.y, xz.x} * textureScale + offset;
    };
    for (bool upper : {true, false}) {
        uint32_t normal = model.addNormal({0, upper ? 1 : -1, 0});
        std::vector<ObjModel::Corner> cap;
        for (size_t k = 0; k < n; ++k) {
            glm::vec2 xz = outline[upper ? k : n - 1 - k];
            cap.push_back({model.addPosition({xz.x, upper ? top : bottom, xz.y}),
                           model.addTexcoord(capTexcoord(xz)), normal});
        }
        model.addFace(cap);
    }
    // Sides: one quad per outline edge, texture running along the perimeter.
    float run = 0.0f;
    for (size_t k = 0; k < n; ++k) {
        glm::vec2 a = outline[k], b = outline[(k + 1) % n];
        float length = glm::length(b - a);
        glm::vec2 edge = (b - a) / length;
        // Outward for a counter-clockwise outline: the edge direction crossed with +y.
        uint32_t normal = model.addNormal({-edge.y, 0, edge.x});
        auto corner = [&](glm::vec2 xz, float y, float along) {
            return ObjModel::Corner{model.addPosition({xz.x, y, xz.y}),
                                    model.addTexcoord(glm::vec2{along, y} * textureScale + offset),
                                    normal};
        };
        model.addFace({corner(a, bottom, run), corner(b, bottom, run + length),
                       corner(b, top, run + length), corner(a, top, run)});
        run += length;
    }
}

}  // namespace

ObjModel makeWall() {
    ObjModel wall;
    wall.name = "Wall";
    wall.comment = "Kelvane scene asset: a wall panel 8 by 5, one sheet, made by kelvane_assetgen.";
    wall.materialLibrary = "Wall.mtl";
    wall.material = "facade";

    // One sheet in the plane z = 0, seen from both sides (nothing is culled, and the lit
    // shader turns the normal toward the viewer on back faces). A slab would draw every pixel
    // of the wall twice, and with multisampling a software rasteriser shades the hidden face
    // in full before its depth test rejects it.
    const float halfWidth = 4.0f, height = 5.0f;
    // Unit cells: small triangles, so the view ray's walk through the kd-tree meets the wall
    // through nearby corners wherever it crosses it.
    const int cols = 8, rows = 5;
    // The facade image covers the sheet once, t = 0 at the top.
    addGrid(wall, {-halfWidth, 0, 0}, {2 * halfWidth, 0, 0}, {0, height, 0}, cols, rows,
            [&](int i, int j) {
                return glm::vec2{float(i) / float(cols), 1.0f - float(j) / float(rows)};
            });
    return wall;
}

ObjModel makeGround() {
    ObjModel ground;
    ground.name = "Ground";
    ground.comment = "Kelvane scene asset: a ground plane 40 by 40, made by kelvane_assetgen.";
    ground.materialLibrary = "Ground.mtl";
    ground.material = "ground";
    const float half = 20.0f, tile = 5.0f;
    // One quad. Every value the renderer interpolates across it (position, texture
    // coordinates, the position in the light's space) is linear on the plane, and normal and
    // tangent are the same at every corner, so a finer grid draws the same picture and only
    // costs more: a software rasteriser sets up and bins every triangle in the shadow pass and
    // the lit pass, and with multisampling shades a pixel on an inner edge once for each
    // triangle that touches it (a 20 by 20 grid made the frame about 7 % slower).
    const int cells = 1;
    // Listed from -z to +z along "up" so that along x up points to +y.
    addGrid(ground, {-half, 0, half}, {2 * half, 0, 0}, {0, 0, -2 * half}, cells, cells,
            [&](int i, int j) {
                float x = -half + 2 * half * float(i) / float(cells);
                float z = half - 2 * half * float(j) / float(cells);
                return glm::vec2{x / tile, z / tile};
            });
    return ground;
}

ObjModel makeBench() {
    ObjModel bench;
    bench.name = "Bench";
    bench.comment = "Kelvane scene asset: a park bench, made by kelvane_assetgen.";
    bench.materialLibrary = "bench.mtl";
    bench.material = "wood";

    const glm::vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    const float grain = 0.5f;  // texture repeats per unit: one repeat along a two-unit slat
    int part = 0;
    // Each part starts at its own place in the wood texture.
    auto offset = [&] {
        ++part;
        return glm::vec2{0.37f * float(part), 0.61f * float(part)};
    };

    // Seat: four slats, 2 long, on rails at seat height.
    const float seatTop = 0.46f, slatThickness = 0.035f;
    for (float zc : {0.17f, 0.055f, -0.06f, -0.175f}) {
        addBox(bench, {0, seatTop - slatThickness / 2, zc}, x, y, z, {1.0f, slatThickness / 2, 0.045f},
               grain, offset());
    }
    // Back: three slats on the tilted back supports, leaning back about 14 degrees.
    const glm::vec3 backBase{0, 0.42f, -0.21f}, backTop{0, 0.98f, -0.35f};
    const glm::vec3 backUp = glm::normalize(backTop - backBase);
    const glm::vec3 backOut = glm::cross(x, backUp);  // points forward and a little up
    for (float along : {0.22f, 0.36f, 0.50f}) {
        addBox(bench, backBase + backUp * along + backOut * 0.03f, x, backUp, backOut,
               {1.0f, 0.05f, 0.015f}, grain, offset());
    }
    // Side frames at both ends and a centre rail.
    for (float side : {-0.88f, 0.88f}) {
        addBox(bench, {side, 0.31f, 0.17f}, x, y, z, {0.035f, 0.31f, 0.035f}, grain, offset());
        addBox(bench, {side, 0.21f, -0.19f}, x, y, z, {0.035f, 0.21f, 0.035f}, grain, offset());
        glm::vec3 supportBase{side, backBase.y, backBase.z};
        float supportLength = glm::length(backTop - backBase);
        addBox(bench, supportBase + backUp * (supportLength / 2), x, backUp, glm::cross(x, backUp),
               {0.03f, supportLength / 2, 0.03f}, grain, offset());
        addBox(bench, {side, 0.395f, -0.005f}, x, y, z, {0.03f, 0.03f, 0.24f}, grain, offset());
        addBox(bench, {side, 0.08f, -0.01f}, x, y, z, {0.025f, 0.025f, 0.16f}, grain, offset());

        // Armrest: a board with a rounded front end, its outline counter-clockwise from above
        // (x to the right, z towards the viewer means clockwise on paper, so the list runs
        // back-left, front along the left edge, round the nose, back along the right edge).
        const float halfWide = 0.045f, back = -0.27f, noseCentre = 0.225f;
        std::vector<glm::vec2> outline;
        outline.push_back({side + halfWide, back});
        outline.push_back({side - halfWide, back});
        const int arcSteps = 8;
        for (int k = 0; k <= arcSteps; ++k) {
            float angle = kPi * float(k) / float(arcSteps);  // from -x round the front to +x
            outline.push_back({side - halfWide * std::cos(angle),
                               noseCentre + halfWide * std::sin(angle)});
        }
        addPrism(bench, outline, 0.62f, 0.655f, grain, offset());
    }
    addBox(bench, {0, 0.395f, -0.005f}, x, y, z, {0.03f, 0.03f, 0.24f}, grain, offset());
    return bench;
}

ObjModel makeRing() {
    ObjModel ring;
    ring.name = "Ring";
    ring.comment = "Kelvane scene asset: a torus, made by kelvane_assetgen.";
    ring.materialLibrary = "ring.mtl";
    ring.material = "metal";
    const float major = 0.8f, minor = 0.16f;
    const int around = 48, tube = 12;
    // Positions and normals wrap round; texture coordinates get a closing column and row so
    // that the last faces run to s = 4 and t = 1 instead of jumping back to 0.
    for (int i = 0; i < around; ++i) {
        float a = 2 * kPi * float(i) / float(around);
        glm::vec3 radial{std::cos(a), std::sin(a), 0};
        for (int j = 0; j < tube; ++j) {
            float b = 2 * kPi * float(j) / float(tube);
            glm::vec3 normal = radial * std::cos(b) + glm::vec3{0, 0, std::sin(b)};
            ring.addPosition(radial * major + normal * minor);
            ring.addNormal(normal);
        }
    }
    for (int i = 0; i <= around; ++i) {
        for (int j = 0; j <= tube; ++j) {
            ring.addTexcoord({4.0f * float(i) / float(around), float(j) / float(tube)});
        }
    }
    auto corner = [&](int i, int j) {
        uint32_t vertex = uint32_t((i % around) * tube + (j % tube));
        return ObjModel::Corner{vertex, uint32_t(i * (tube + 1) + j), vertex};
    };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < tube; ++j) {
            ring.addFace({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)});
        }
    }
    return ring;
}

ObjModel makeSphere() {
    ObjModel sphere;
    sphere.name = "Sphere";
    sphere.comment = "Kelvane scene asset: the hit marker sphere, made by kelvane_assetgen.";
    sphere.materialLibrary = "sphere.mtl";
    sphere.material = "marker";
    const float radius = 0.1f;
    const int around = 24, rings = 12;
    // Ring k = 0 is the north pole, k = rings the south pole; each pole is one position, with a
    // texture coordinate per segment so that its triangles keep an area in texture space.
    auto direction = [&](int i, int k) {
        float theta = kPi * float(k) / float(rings), phi = 2 * kPi * float(i) / float(around);
        return glm::vec3{std::sin(theta) * std::sin(phi), std::cos(theta),
                         std::sin(theta) * std::cos(phi)};
    };
    std::vector<uint32_t> vertexOf((rings + 1) * (around + 1));
    for (int k = 0; k <= rings; ++k) {
        for (int i = 0; i <= around; ++i) {
            bool pole = k == 0 || k == rings;
            bool seam = i == around;
            uint32_t& v = vertexOf[size_t(k * (around + 1) + i)];
            if ((pole && i > 0) || seam) {
                v = vertexOf[size_t(k * (around + 1))];  // the pole, or the seam's first column
                continue;
            }
            glm::vec3 d = direction(i, k);
            v = sphere.addPosition(d * radius);
            sphere.addNormal(d);
        }
    }
    auto texcoord = [&](float i, int k) {
        return sphere.addTexcoord({i / float(around), float(k) / float(rings)});
    };
    for (int k = 0; k < rings; ++k) {
        for (int i = 0; i < around; ++i) {
            auto corner = [&](int ci, int ck, float s) {
                uint32_t v = vertexOf[size_t(ck * (around + 1) + ci)];
                return ObjModel::Corner{v, texcoord(s, ck), v};
            };
            float left = float(i), right = float(i + 1), middle = float(i) + 0.5f;
            if (k == 0) {
                sphere.addFace({corner(i, 0, middle), corner(i, 1, left), corner(i + 1, 1, right)});
            } else if (k == rings - 1) {
                sphere.addFace({corner(i, k, left), corner(i, k + 1, middle), corner(i + 1, k, right)});
            } else {
                sphere.addFace({corner(i, k, left), corner(i, k + 1, left),
                                corner(i + 1, k + 1, right), corner(i + 1, k, right)});
            }
        }
    }
    return sphere;
}

}  // namespace assetgen
