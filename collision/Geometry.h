#pragma once
// The collision subsystem's geometric records: triangles, triangle corners that know their
// triangles, kd-tree nodes and rays with the ray-triangle test.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "collision/Vector.h"

class Triangle {
public:
    Triangle(Vector p1, Vector p2, Vector p3) : p1(p1), p2(p2), p3(p3) {}

    Vector p1;
    Vector p2;
    Vector p3;
};

// A run of triangle pointers kept elsewhere, read in order: 16 bytes, where a linked list
// takes 32 a triangle. Whoever gathers the points owns the arrays their views read (the
// collision system keeps one per mesh, each point's run in a row), and they must outlive
// the views.
class TriangleView {
public:
    using const_iterator = Triangle* const*;

    TriangleView() = default;
    TriangleView(Triangle* const* first, size_t count) : first(first), count(static_cast<uint32_t>(count)) {}

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Triangle* operator[](size_t i) const { return first[i]; }
    Triangle* front() const { return first[0]; }
    Triangle* back() const { return first[count - 1]; }
    const_iterator begin() const { return first; }
    const_iterator end() const { return first + count; }

private:
    Triangle* const* first = nullptr;
    uint32_t count = 0;
};

// A triangle corner together with every triangle that has a corner there, in the order in
// which they were added. The triangles are not owned. A point made from a list keeps its own
// copy of the list's entries, which its view reads; a point made from a view owns nothing.
class Point {
public:
    Point(Vector position, std::list<Triangle*> triangles);
    Point(Vector position, TriangleView triangles) : position(position), triangles(triangles) {}
    Point(const Point& other);
    Point& operator=(const Point& other);
    Point(Point&& other) noexcept;
    Point& operator=(Point&& other) noexcept;
    ~Point() = default;

    Vector position;
    TriangleView triangles;

private:
    void keep_copy(const TriangleView& entries);

    std::unique_ptr<Triangle*[]> owned; // what `triangles` reads, for a point made from a list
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
    bool intersects_triangle(const Triangle* triangle, Vector& hit, float& t) const;

    // Whether the triangle with these edges from its first corner has a plane at all: no ray
    // ever hits one without.
    static bool has_area(const Vector& e1, const Vector& e2);

    Vector origin;
    Vector direction; // any length; t counts in multiples of it
};
