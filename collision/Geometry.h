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
        float candidate;
        if (!intersects_plane_within(triangle->p1, e1, e2, candidate))
            return false;

        // A triangle with a repeated corner (or exactly collinear ones) has no plane, and `a`
        // is 0 for it in exact arithmetic; rounding can leave `a` above EPSILON once the
        // coordinates need more than 24 bits, and then u, v and t are noise: a "hit" somewhere
        // along the ray, off the triangle. Checked last, as only candidates get this far.
        if (!has_area(e1, e2))
            return false;

        t = candidate;
        if (t > EPSILON) {
            hit = origin + direction * t;
            return true;
        }
        return false;
    }

    // The steps of the test up to t, for a triangle given by its first corner and the edges
    // from it to the second and the third (as intersects_triangle computes them): false when
    // the ray is parallel to the plane or passes outside the triangle, else the plane's t,
    // which may lie at or behind the origin. The kd-tree's search keeps its triangles in
    // this form, so that both run exactly the same arithmetic. Each pair of tests is joined
    // with `|`, one branch where `||` takes two: on triangles facing every way the sign of u
    // is a coin toss, and a mispredicted branch costs more than the second comparison.
    bool intersects_plane_within(const Vector& p1, const Vector& e1, const Vector& e2, float& t) const
    {
        const Vector h = direction.cross(e2);
        const float a = e1.dot(h);
        if ((a > -EPSILON) & (a < EPSILON))
            return false;

        const float f = 1.0f / a;
        const Vector s = origin - p1;
        const float u = f * s.dot(h);
        if ((u < 0.0f) | (u > 1.0f))
            return false;

        const Vector q = s.cross(e1);
        const float v = f * direction.dot(q);
        if ((v < 0.0f) | (u + v > 1.0f))
            return false;

        t = f * e2.dot(q);
        return true;
    }

    static bool has_area(const Vector& e1, const Vector& e2)
    {
        const Vector normal = e1.cross(e2);
        return normal[0] != 0.0f || normal[1] != 0.0f || normal[2] != 0.0f;
    }

    Vector origin;
    Vector direction; // any length; t counts in multiples of it
};
