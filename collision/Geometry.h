#pragma once
// The collision subsystem's geometric records: triangles, triangle corners that know their
// triangles, kd-tree nodes and rays with the ray-triangle test.

#include <algorithm>
#include <cstddef>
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

// The triangles that have a corner at one point, in the order in which they were added: a
// list of pointers, 16 bytes in all, where a linked list takes 32 a triangle. It owns its
// pointers like a vector, or (made by `view`) reads them from an array kept elsewhere, which
// must outlive it: the collision system keeps those of one mesh in one array, each point's
// run in a row. A view copies them into storage of its own on its first push_back, and copies
// of any list own theirs.
class TriangleList {
public:
    using const_iterator = Triangle* const*;

    TriangleList() = default;
    TriangleList(const std::list<Triangle*>& list)
    {
        for (Triangle* t : list)
            push_back(t);
    }
    TriangleList(const TriangleList& other) { *this = other; }
    TriangleList(TriangleList&& other) noexcept { swap(other); }
    TriangleList& operator=(const TriangleList& other)
    {
        if (this != &other) {
            TriangleList copy;
            copy.reserve(other.count);
            std::copy(other.begin(), other.end(), copy.items);
            copy.count = other.count;
            swap(copy);
        }
        return *this;
    }
    TriangleList& operator=(TriangleList&& other) noexcept
    {
        TriangleList moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~TriangleList()
    {
        if (capacity != 0)
            delete[] items;
    }

    static TriangleList view(Triangle* const* first, size_t count)
    {
        TriangleList list;
        list.items = const_cast<Triangle**>(first); // never written through: a view owns nothing
        list.count = static_cast<uint32_t>(count);
        return list;
    }

    void push_back(Triangle* triangle)
    {
        if (capacity == 0) // nothing of its own yet: empty, or a view
            reserve(std::max<size_t>(4, 2 * size_t(count)));
        else if (count == capacity)
            reserve(2 * size_t(capacity));
        items[count++] = triangle;
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Triangle* front() const { return items[0]; }
    Triangle* back() const { return items[count - 1]; }
    const_iterator begin() const { return items; }
    const_iterator end() const { return items + count; }

private:
    // Owned storage for at least `wanted` pointers, keeping the present ones.
    void reserve(size_t wanted)
    {
        if (wanted == 0 || (capacity != 0 && wanted <= capacity))
            return;
        Triangle** owned = new Triangle*[wanted];
        std::copy(begin(), end(), owned);
        if (capacity != 0)
            delete[] items;
        items = owned;
        capacity = static_cast<uint32_t>(wanted);
    }
    void swap(TriangleList& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }

    Triangle** items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0; // 0 while the list owns no storage (empty, or a view)
};

// A triangle corner together with every triangle that has a corner there, in the order in
// which they were added. The triangles are not owned.
class Point {
public:
    Point(Vector position, std::list<Triangle*> triangles) : position(position), triangles(triangles) {}
    Point(Vector position, TriangleList triangles) : position(position), triangles(std::move(triangles)) {}

    Vector position;
    TriangleList triangles;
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
