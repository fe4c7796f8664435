#pragma once
// The collision subsystem's geometric records: triangles, triangle corners that know their
// triangles, kd-tree nodes and rays with the ray-triangle test.

#include <cstdint>
#include <list>
#include <utility>

#include "collision/Vector.h"

class Triangle {
public:
    Triangle(Vector p1, Vector p2, Vector p3) : p1(p1), p2(p2), p3(p3) {}

    Vector p1;
    Vector p2;
    Vector p3;
};

// A triangle corner together with every triangle that has a corner there, in the order in
// which they were added. The triangles are not owned.
class Point {
public:
    Point(Vector position, std::list<Triangle*> triangles) : position(position), triangles(std::move(triangles)) {}

    Vector position;
    std::list<Triangle*> triangles;
};

// A kd-tree node: it splits space at its point's component `axis`. Nothing is owned; the
// tree owns its nodes (see KDTree).
class Node {
public:
    Node(int axis, Point* point, Node* left, Node* right) : axis(axis), point(point), left(left), right(right) {}

    int32_t axis; // 0, 1 or 2
    Point* point;
    Node* left;   // component `axis` at most the split value
    Node* right;  // component `axis` from the split value up

    // Search data, filled in by KDTree once every triangle has been given to the one node
    // that tests it. The box covers, slightly padded, every triangle tested in this subtree;
    // it is empty (min above max) when there is none.
    float bounds_min[3] = {1.0f, 1.0f, 1.0f};
    float bounds_max[3] = {0.0f, 0.0f, 0.0f};
    uint32_t first_triangle = 0; // this node's own triangles in the tree's triangle array
    uint32_t triangle_count = 0;
};

class Ray {
public:
    static constexpr float EPSILON = 0.0000001f;

    Ray(Vector origin, Vector direction) : origin(origin), direction(direction) {}

    // Moller-Trumbore, hitting both faces and the edges. On a hit, `hit` = origin +
    // direction * t. `t` is written whenever the barycentric tests pass, also for a rejected
    // t (at or behind the origin); a ray parallel to the plane, or a triangle without area,
    // leaves both outputs alone.
    bool intersects_triangle(const Triangle* triangle, Vector& hit, float& t) const
    {
        const Vector e1 = triangle->p2 - triangle->p1;
        const Vector e2 = triangle->p3 - triangle->p1;
        const Vector h = direction.cross(e2);
        const float a = e1.dot(h);
        if (a > -EPSILON && a < EPSILON)
            return false;

        const float f = 1.0f / a;
        const Vector s = origin - triangle->p1;
        const float u = f * s.dot(h);
        if (u < 0.0f || u > 1.0f)
            return false;

        const Vector q = s.cross(e1);
        const float v = f * direction.dot(q);
        if (v < 0.0f || u + v > 1.0f)
            return false;

        // A triangle with a repeated corner (or exactly collinear ones) has no plane, and `a`
        // is 0 for it in exact arithmetic; rounding can leave `a` above EPSILON once the
        // coordinates need more than 24 bits, and then u, v and t are noise: a "hit" somewhere
        // along the ray, off the triangle. Checked last, as only candidates get this far.
        const Vector normal = e1.cross(e2);
        if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)
            return false;

        t = f * e2.dot(q);
        if (t > EPSILON) {
            hit = origin + direction * t;
            return true;
        }
        return false;
    }

    Vector origin;
    Vector direction; // any length; t counts in multiples of it
};
