// The generated models, read through the viewer's own reader and model-mesh code (the static
// readers need no GL context).

#include <ostream>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/ObjLoader.h"
#include "model/ObjMesh.h"
#include "tests/support/GlmTesting.h"
#include "tests/tools/AssetFiles.h"

namespace {

using assettest::resource;

// What is left of the reader's console output once its progress lines ("\r- name\t| vertices
// > ...") and material-library lines are taken out: anything else is a complaint.
std::string unexpectedOutput(const std::string& output) {
    std::string left;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream pieces(line);
        std::string piece;
        while (std::getline(pieces, piece, '\r')) {
            bool progress = piece.rfind("- ", 0) == 0 && piece.find("\t| vertices > ") != std::string::npos;
            bool library = piece.rfind("- find materials in: ", 0) == 0;
            if (!piece.empty() && !progress && !library) left += piece + "\n";
        }
    }
    return left;
}

struct Vertex {
    glm::vec3 position, normal, tangent, bitangent;
    glm::vec2 texcoord;
};

// The 14-float records the viewer uploads: position, normal, texcoord, tangent, bitangent.
std::vector<Vertex> records(const std::string& file) {
    std::vector<float> floats = ObjMesh::getVerticesFromFile(resource(file));
    std::vector<Vertex> out;
    for (size_t i = 0; i + 14 <= floats.size(); i += 14) {
        const float* f = &floats[i];
        out.push_back({{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[8], f[9], f[10]}, {f[11], f[12], f[13]}, {f[6], f[7]}});
    }
    return out;
}

struct ModelCase {
    const char* name;
    const char* file;
    const char* material;  // paired from the model's material library
    size_t minTriangles, maxTriangles;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

const ModelCase kModels[] = {
    {"Monkey", "Monkey.obj", "marble", 5000, 30000},
    {"MonkeySimple", "MonkeySimple.obj", "marble", 200, 1000},
    {"Wall", "Wall.obj", "facade", 40, 2000},
    {"Ground", "Ground.obj", "ground", 2, 2},  // one quad
    {"Bench", "bench.obj", "wood", 200, 2000},
    {"Ring", "ring.obj", "metal", 1000, 6000},
    {"Sphere", "sphere.obj", "marker", 200, 1000},
};

class GeneratedModel : public testing::TestWithParam<ModelCase> {};

TEST_P(GeneratedModel, LoadsAsOneMeshWithItsMaterialAndNoComplaint) {
    const ModelCase& c = GetParam();
    objl::Loader loader;

    testing::internal::CaptureStdout();
    bool loaded = loader.LoadFile(resource(c.file));
    std::string output = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(loaded);
    EXPECT_EQ(unexpectedOutput(output), "");
    // Only the first mesh of a file is drawn: everything must be in it.
    ASSERT_EQ(loader.Meshes.size(), 1u);
    const objl::Mesh& mesh = loader.Meshes[0];
    EXPECT_EQ(mesh.AssignedMaterial.name, c.material);
    size_t triangles = mesh.Indices.size() / 3;
    EXPECT_GE(triangles, c.minTriangles);
    EXPECT_LE(triangles, c.maxTriangles);
    // A named mesh, so that the reader's progress lines say what is being read.
    EXPECT_FALSE(mesh.Name.empty());
}

TEST_P(GeneratedModel, EveryRecordHasAFiniteFrame) {
    const ModelCase& c = GetParam();

    std::vector<Vertex> vertices = records(c.file);

    ASSERT_FALSE(vertices.empty());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        ASSERT_TRUE(glmtest::finite(v.position));
        ASSERT_TRUE(glmtest::finite(v.tangent));
        ASSERT_TRUE(glmtest::finite(v.bitangent));
        // Texture-space area on every triangle: a degenerate one leaves a zero tangent.
        ASSERT_GT(glm::length(v.tangent), 1e-6f);
        ASSERT_GT(glm::length(v.bitangent), 1e-6f);
        ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, GeneratedModel, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// Bounds in the model's own coordinates, which the scene's placements rely on: the walls meet
// at their ends (x = +-4) and stand on the ground, the ground spans 40 by 40 at y = 0, the
// bench stands on it, the ring and sphere keep their sizes.
struct BoundsCase {
    const char* name;
    const char* file;
    glm::vec3 low, high;
    float tolerance;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

const BoundsCase kBounds[] = {
    {"Wall", "Wall.obj", {-4, 0, 0}, {4, 5, 0}, 1e-4f},
    {"Ground", "Ground.obj", {-20, 0, -20}, {20, 0, 20}, 1e-4f},
    {"Bench", "bench.obj", {-1.0f, 0, -0.4f}, {1.0f, 1.0f, 0.3f}, 0.05f},
    {"Ring", "ring.obj", {-0.96f, -0.96f, -0.16f}, {0.96f, 0.96f, 0.16f}, 1e-3f},
    {"Sphere", "sphere.obj", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, 1e-3f},
};

TEST(GeneratedModelBounds, FitTheirPlacesInTheScene) {
    for (const BoundsCase& c : kBounds) {
        SCOPED_TRACE(c.name);
        std::vector<Vertex> vertices = records(c.file);
        ASSERT_FALSE(vertices.empty());
        glm::vec3 low(1e9f), high(-1e9f);
        for (const Vertex& v : vertices) {
            low = glm::min(low, v.position);
            high = glm::max(high, v.position);
        }
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(low[k], c.low[k], c.tolerance);
            EXPECT_NEAR(high[k], c.high[k], c.tolerance);
        }
    }
}

// Moller-Trumbore; the distance along the ray of the nearest hit, or a negative value.
float nearestHit(const std::vector<Vertex>& v, glm::vec3 offset, glm::vec3 origin, glm::vec3 direction) {
    std::vector<unsigned> indices = ObjMesh::getIndicesFromFile(resource("Wall.obj"));
    float best = -1;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        glm::vec3 a = v[indices[i]].position + offset, b = v[indices[i + 1]].position + offset,
                  c = v[indices[i + 2]].position + offset;
        glm::vec3 e1 = b - a, e2 = c - a, p = glm::cross(direction, e2);
        float det = glm::dot(e1, p);
        if (std::fabs(det) < 1e-9f) continue;
        glm::vec3 s = origin - a;
        float u = glm::dot(s, p) / det;
        glm::vec3 q = glm::cross(s, e1);
        float w = glm::dot(direction, q) / det;
        float t = glm::dot(e2, q) / det;
        if (u >= 0 && w >= 0 && u + w <= 1 && t > 0 && (best < 0 || t < best)) best = t;
    }
    return best;
}

TEST(GeneratedWall, IsSolidWhereTheStartViewRayMeetsWallA) {
    // The camera starts at (0, 3, 4) looking along -z; wall A stands at z = -2. The windows are
    // in the texture only, so the ray must meet the panel's geometry close to z = -2.
    std::vector<Vertex> wall = records("Wall.obj");

    float t = nearestHit(wall, {0, 0, -2}, {0, 3, 4}, {0, 0, -1});

    ASSERT_GT(t, 0.0f);
    EXPECT_NEAR(4.0f - t, -2.0f, 0.06f);
}

TEST(GeneratedMonkey, DetailedLevelHasSeveralTimesTheTrianglesOfTheSimpleOneAndTheSameShape) {
    std::vector<unsigned> detailed = ObjMesh::getIndicesFromFile(resource("Monkey.obj"));
    std::vector<unsigned> simple = ObjMesh::getIndicesFromFile(resource("MonkeySimple.obj"));
    std::vector<Vertex> detailedVertices = records("Monkey.obj");
    std::vector<Vertex> simpleVertices = records("MonkeySimple.obj");
    ASSERT_FALSE(simple.empty());

    EXPECT_GE(detailed.size(), 5 * simple.size());
    // The switch at distance 8 swaps one head for the same head: equal bounds, within the
    // coarse level's cell size.
    auto bounds = [](const std::vector<Vertex>& vertices) {
        std::pair<glm::vec3, glm::vec3> b{glm::vec3(1e9f), glm::vec3(-1e9f)};
        for (const Vertex& v : vertices) {
            b.first = glm::min(b.first, v.position);
            b.second = glm::max(b.second, v.position);
        }
        return b;
    };
    auto [lowD, highD] = bounds(detailedVertices);
    auto [lowS, highS] = bounds(simpleVertices);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(lowD[k], lowS[k], 0.12f);
        EXPECT_NEAR(highD[k], highS[k], 0.12f);
    }
    // Wider than tall (the ears), facing +z (the muzzle reaches further forward than the
    // back of the skull), centred on x = 0.
    EXPECT_GT(highD.x - lowD.x, 1.3f * (highD.y - lowD.y));
    EXPECT_NEAR(lowD.x, -highD.x, 0.01f);
}

TEST(GeneratedMonkey, NormalsPointOutOfTheHead) {
    for (const char* file : {"Monkey.obj", "MonkeySimple.obj"}) {
        SCOPED_TRACE(file);
        std::vector<Vertex> vertices = records(file);
        ASSERT_FALSE(vertices.empty());
        // Seen from a point inside the skull, nearly every surface faces away; the exceptions
        // are the insides of the eye sockets and ears.
        size_t outward = 0;
        for (const Vertex& v : vertices) outward += glm::dot(v.normal, v.position - glm::vec3(0, 0.1f, -0.1f)) > 0 ? 1 : 0;
        EXPECT_GT(double(outward) / double(vertices.size()), 0.9);
    }
}

// The scene's files together take the reader's main paths: a material library and its
// material, quadrilaterals, and a face of more than four corners. And each file is one mesh:
// no object, group or material line after the first face.
TEST(GeneratedModelFiles, UseTheReadersPathsAndStayOneMeshEach) {
    bool library = false, quads = false, polygon = false;
    for (const char* file : {"Monkey.obj", "MonkeySimple.obj", "Wall.obj", "Ground.obj", "bench.obj", "ring.obj", "sphere.obj"}) {
        SCOPED_TRACE(file);
        std::ifstream in(resource(file));
        ASSERT_TRUE(in);
        std::string line;
        bool seenFace = false, seenLibrary = false, seenMaterial = false;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string keyword;
            words >> keyword;
            if (keyword == "f") {
                seenFace = true;
                int corners = 0;
                std::string corner;
                while (words >> corner) ++corners;
                quads = quads || corners == 4;
                polygon = polygon || corners > 4;
            }
            seenLibrary = seenLibrary || keyword == "mtllib";
            seenMaterial = seenMaterial || (keyword == "usemtl" && !seenFace);
            EXPECT_FALSE(seenFace && (keyword == "o" || keyword == "g" || keyword == "usemtl" || line[0] == 'g')) << line;
        }
        library = library || (seenLibrary && seenMaterial);
    }
    EXPECT_TRUE(library);
    EXPECT_TRUE(quads);
    EXPECT_TRUE(polygon);
}

}  // namespace
