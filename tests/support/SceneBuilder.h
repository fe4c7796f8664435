#pragma once
// Triangle sets for the kd-tree's tests and benchmark, with corners shared by position as the
// collision system shares them within one mesh, and the reference answer: every triangle
// tested in turn.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <ostream>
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
                found->second->triangles.push_back(triangle);
                continue;
            }
            points.emplace_back(corner, std::list<Triangle*>{triangle});
            list.push_back(&points.back());
            if (keyable)
                by_position.emplace(corner, &points.back());
        }
        return triangle;
    }

    // An indexed mesh: one point per distinct position among its vertices (shared with no
    // other mesh), listed in position order as the collision system lists a mesh's points,
    // and every triangle listed once at each of its points.
    void addMesh(const std::vector<Vector>& vertices, const std::vector<uint32_t>& indices)
    {
        std::map<Vector, Point*> mesh_points;
        std::vector<Point*> vertex_points(vertices.size());
        for (size_t v = 0; v < vertices.size(); ++v) {
            auto found = mesh_points.find(vertices[v]);
            if (found == mesh_points.end()) {
                points.emplace_back(vertices[v], std::list<Triangle*>{});
                found = mesh_points.emplace(vertices[v], &points.back()).first;
            }
            vertex_points[v] = found->second;
        }
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            triangles.emplace_back(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
            for (int k = 0; k < 3; ++k) {
                auto& at_point = vertex_points[indices[i + k]]->triangles;
                if (at_point.empty() || at_point.back() != &triangles.back())
                    at_point.push_back(&triangles.back());
            }
        }
        for (const auto& [position, point] : mesh_points)
            list.push_back(point);
    }

    void add_point(Vector position)
    {
        points.emplace_back(position, std::list<Triangle*>{});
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
    std::map<Vector, Point*> by_position; // of the points made by add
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
