#pragma once
// Triangle sets for the kd-tree tests, with corners shared by position as the collision system
// shares them within one mesh, and the reference answer: every triangle tested in turn.

#include <deque>
#include <iostream>
#include <list>
#include <map>
#include <ostream>
#include <streambuf>
#include <vector>

#include "collision/Geometry.h"

class SceneBuilder {
public:
    const Triangle* add(Vector a, Vector b, Vector c)
    {
        triangles.emplace_back(a, b, c);
        Triangle* triangle = &triangles.back();
        for (const Vector& corner : {a, b, c}) {
            // The map's order needs numbers; a NaN corner gets a point of its own.
            const bool keyable = corner[0] == corner[0] && corner[1] == corner[1] && corner[2] == corner[2];
            auto found = keyable ? by_position.find(corner) : by_position.end();
            if (found != by_position.end()) {
                append(*found->second, triangle);
                continue;
            }
            add_point(corner);
            append(points.back(), triangle);
            if (keyable)
                by_position.emplace(corner, &points.back());
        }
        return triangle;
    }

    void add_point(Vector position)
    {
        points.emplace_back(position, TriangleView());
        list.push_back(&points.back());
    }

    // The nearest hit below 1000 over all triangles, as the tree must find it.
    const Triangle* brute_force(const Ray& ray, Vector& hit, float& best_t) const
    {
        best_t = 1000.0f;
        const Triangle* result = nullptr;
        for (const Triangle& triangle : triangles) {
            Vector candidate;
            float t = 0.0f;
            if (ray.intersects_triangle(&triangle, candidate, t) && t < best_t) {
                best_t = t;
                result = &triangle;
                hit = candidate;
            }
        }
        return result;
    }

    std::deque<Triangle> triangles;
    std::deque<Point> points;
    std::vector<Point*> list; // in insertion order
    std::map<Vector, Point*> by_position;

private:
    // A point's list views its entry here, viewed again as the entry grows.
    void append(Point& point, Triangle* triangle)
    {
        std::vector<Triangle*>& entries = lists[&point];
        entries.push_back(triangle);
        point.triangles = TriangleView(entries.data(), entries.size());
    }

    std::map<const Point*, std::vector<Triangle*>> lists;
};

// Printers for failure messages (global, where GoogleTest's lookup finds them).
inline std::ostream& operator<<(std::ostream& out, const Vector& v)
{
    return out << '(' << v[0] << ", " << v[1] << ", " << v[2] << ')';
}

inline std::ostream& operator<<(std::ostream& out, const Ray& ray)
{
    return out << "ray from " << ray.origin << " along " << ray.direction;
}

// Sends std::cout to nowhere for the life of the object (the query's timing lines).
class QuietCout {
public:
    QuietCout() : saved(std::cout.rdbuf(&sink)) {}
    ~QuietCout() { std::cout.rdbuf(saved); }
    QuietCout(const QuietCout&) = delete;
    QuietCout& operator=(const QuietCout&) = delete;

private:
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    NullBuffer sink;
    std::streambuf* saved;
};
