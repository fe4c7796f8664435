#pragma once
// A scene that is hard for a search structure over corner points: a room whose ground and
// walls are ten huge triangles, crossed by thousands of small triangles that share no corners
// (a triangle soup, some of it poking through the ground and the walls), and rays from the
// viewer's region and from anywhere in and around the room, outside the walls included.
// Shared by the kd-tree tests and the collision benchmark.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "collision/Geometry.h"

class RoomScene {
public:
    static constexpr float kHalfSide = 10.0f; // the ground spans +-kHalfSide in x and z
    static constexpr float kHeight = 6.0f;   // of the walls

    explicit RoomScene(uint32_t seed) : rng(seed) {}

    // Draws are sequenced (braced lists, one per statement), so that every compiler makes
    // the same scene from a seed.
    // Calls add(a, b, c) for every triangle: the ten huge ones first, then `small` others.
    template <typename Add>
    void fill(int small, Add add)
    {
        const float e = kHalfSide;
        const Vector up(0, kHeight, 0);
        add(Vector(-e, 0, -e), Vector(e, 0, -e), Vector(e, 0, e));
        add(Vector(-e, 0, -e), Vector(e, 0, e), Vector(-e, 0, e));
        const Vector corners[4] = {{-e, 0, -e}, {e, 0, -e}, {e, 0, e}, {-e, 0, e}};
        for (int side = 0; side < 4; ++side) {
            const Vector a = corners[side], b = corners[(side + 1) % 4];
            add(a, b, b + up);
            add(a, b + up, a + up);
        }
        // Seven in eight across the ground or a wall, cut by it; the others anywhere in the
        // room and a little beyond. Sizes from specks to about a unit.
        for (int i = 0; i < small; ++i) {
            Vector centre{uniform(-e - 2, e + 2), uniform(-2, kHeight + 2), uniform(-e - 2, e + 2)};
            if (i % 8 != 7) {
                const int plane = int(rng() % 5);
                if (plane == 4)
                    centre[1] = uniform(-1, 1);
                else
                    centre[plane % 2 == 0 ? 0 : 2] = (plane < 2 ? -e : e) + uniform(-1, 1);
            }
            const float size = uniform(0.02f, 1.0f);
            const Vector a = centre + direction() * size;
            const Vector b = centre + direction() * size;
            add(a, b, centre + direction() * size);
        }
    }

    // Half from around the viewer's start (0, 3, 4), half from anywhere in a box reaching
    // well beyond the walls; directions uniform over the sphere.
    std::vector<Ray> rays(int count)
    {
        std::vector<Ray> list;
        list.reserve(count);
        const float e = kHalfSide;
        for (int i = 0; i < count; ++i) {
            const Vector origin = i % 2 == 0 ? Vector{uniform(-2, 2), uniform(1, 5), uniform(2, 6)}
                                             : Vector{uniform(-1.5f * e, 1.5f * e), uniform(-5, kHeight + 10),
                                                      uniform(-1.5f * e, 1.5f * e)};
            list.emplace_back(origin, direction());
        }
        return list;
    }

    float uniform(float lo, float hi) { return lo + (hi - lo) * float(rng() >> 8) * (1.0f / 16777216.0f); }

    // A unit vector, uniform over the sphere.
    Vector direction()
    {
        for (;;) {
            const Vector v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            const float length2 = v.dot(v);
            if (length2 > 1e-4f && length2 <= 1.0f)
                return v * (1.0f / std::sqrt(length2));
        }
    }

private:
    std::mt19937 rng;
};
