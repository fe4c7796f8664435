// Inputs that fuzzing found, kept as files under tests/data/regressions/.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collision/KDTree.h"
#include "tests/support/SceneBuilder.h"

namespace {

// The index counts the "t" lines of the file from 0, in the order readCase appends them to
// triangles.
struct RayCase {
    Ray ray;
    int first_hit; // index of the triangle hit first, -1 for none
};

// Lines "t" with nine corner coordinates and "r" with origin, direction and the expected hit.
void readCase(const std::string& path, SceneBuilder& scene, std::vector<const Triangle*>& triangles,
              std::vector<RayCase>& rays)
{
    std::ifstream file(path);
    // A failed ASSERT here returns from this function only, so the caller goes on with whatever
    // was read so far.
    ASSERT_TRUE(file) << path;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        float v[9];
        if (kind == "t") {
            for (float& value : v)
                fields >> value;
            // The returned pointers stay valid as later lines add triangles, because SceneBuilder
            // keeps them in a deque that only grows at its end.
            triangles.push_back(scene.add(Vector(v[0], v[1], v[2]), Vector(v[3], v[4], v[5]), Vector(v[6], v[7], v[8])));
        } else if (kind == "r") {
            int first_hit = 0;
            for (int i = 0; i < 6; ++i)
                fields >> v[i];
            fields >> first_hit;
            rays.push_back({Ray(Vector(v[0], v[1], v[2]), Vector(v[3], v[4], v[5])), first_hit});
        }
        // Too few numbers fail here, and so does a blank line, since reading its kind fails. A
        // line starting with any other word passes and is ignored.
        ASSERT_FALSE(fields.fail()) << path << ": " << line;
    }
}

TEST(KDTreeRegression, TriangleWithARepeatedCornerIsNeverHit)
{
    SceneBuilder scene;
    std::vector<const Triangle*> triangles;
    std::vector<RayCase> rays;
    readCase(TEST_DATA_DIR "/regressions/kdtree-repeated-corner.txt", scene, triangles, rays);
    // Stops the test when reading ended early, before triangles[0] and the file's indices are
    // used.
    ASSERT_EQ(triangles.size(), 2u);
    ASSERT_EQ(rays.size(), 2u);

    testing::internal::CaptureStdout(); // the tree's timing lines
    const KDTree tree(scene.list);
    for (const RayCase& c : rays) {
        SCOPED_TRACE(testing::Message() << "ray from " << c.ray.origin[0] << ", " << c.ray.origin[1] << ", "
                                        << c.ray.origin[2]);
        Vector unused;
        float t = -1.0f;
        EXPECT_FALSE(c.ray.intersects_triangle(triangles[0], unused, t));
        EXPECT_EQ(t, -1.0f) << "a triangle without area wrote t";

        Vector expected_hit;
        float expected_t = 0.0f;
        // The file's answer checks the reference first and the reference then checks the tree, so
        // a failure shows whether the triangle test or the tree search is at odds.
        const Triangle* expected = scene.brute_force(c.ray, expected_hit, expected_t);
        EXPECT_EQ(expected, c.first_hit < 0 ? nullptr : triangles[static_cast<size_t>(c.first_hit)]);

        Vector hit;
        EXPECT_EQ(tree.intersect_ray(c.ray, hit), expected);
        // On a miss brute_force leaves expected_hit unwritten, so the points are compared only
        // after a hit, and then exactly, without tolerance.
        if (expected) {
            EXPECT_EQ(hit[0], expected_hit[0]);
            EXPECT_EQ(hit[1], expected_hit[1]);
            EXPECT_EQ(hit[2], expected_hit[2]);
        }
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
