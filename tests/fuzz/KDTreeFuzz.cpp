// The kd-tree against brute force. The input gives triangles (nine signed bytes each, so
// shared corners, coincident points and axis-aligned planes are common) and then rays; the
// points are gathered the way the collision system gathers them, and every query must find
// the hit that testing every triangle finds: none for none, else the same t and point.

#include <cmath>
#include <vector>

#include "collision/KDTree.h"
#include "tests/support/SceneBuilder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

float coordinate(uint8_t byte, float scale)
{
    return static_cast<float>(static_cast<int8_t>(byte)) * scale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::scratchDir(); // silences standard output
    if (size < 2)
        return 0;
    // Up to 255 triangles: enough for a search structure of several levels.
    const size_t triangleCount = std::min<size_t>(data[0], (size - 2) / 9);
    const float scale = 0.25f * static_cast<float>(1 + data[1] % 8);
    data += 2, size -= 2;

    // Corners shared by position within the set, as the collision system shares them within
    // one mesh, and handed to the tree in the map's order, as it hands them over.
    SceneBuilder scene;
    for (size_t i = 0; i < triangleCount; ++i, data += 9, size -= 9)
        scene.add(Vector(coordinate(data[0], scale), coordinate(data[1], scale), coordinate(data[2], scale)),
                  Vector(coordinate(data[3], scale), coordinate(data[4], scale), coordinate(data[5], scale)),
                  Vector(coordinate(data[6], scale), coordinate(data[7], scale), coordinate(data[8], scale)));
    std::vector<Point*> points;
    for (auto& [position, point] : scene.by_position)
        points.push_back(point);

    KDTree tree(points);

    // Rays: six bytes each, an origin and a direction, the direction sometimes axis-aligned.
    for (; size >= 6; data += 6, size -= 6) {
        const Ray ray(Vector(coordinate(data[0], scale), coordinate(data[1], scale), coordinate(data[2], scale)),
                      Vector(coordinate(data[3], 1.0f), coordinate(data[4], 1.0f), coordinate(data[5], 1.0f)));

        Vector expectedHit;
        float expectedT = 1000.0f;
        const Triangle* expected = scene.brute_force(ray, expectedHit, expectedT);

        Vector hit(7.0f, 7.0f, 7.0f);
        const Triangle* found = tree.intersect_ray(ray, hit);

        fuzz::require((found == nullptr) == (expected == nullptr), "the tree and brute force disagree on a hit");
        if (found) {
            Vector again;
            float t = 0.0f;
            fuzz::require(ray.intersects_triangle(found, again, t), "the tree's triangle is not hit");
            fuzz::require(t == expectedT, "the tree's hit is not the nearest");
            // The point is origin + direction * t, so equal t gives the same point exactly.
            fuzz::require(hit[0] == expectedHit[0] && hit[1] == expectedHit[1] && hit[2] == expectedHit[2],
                          "the tree's hit point differs");
        }
    }
    return 0;
}
