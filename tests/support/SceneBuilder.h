#pragma once
// Triangle sets for the kd-tree's tests and benchmark, with corners shared by position as the
// collision system shares them within one mesh, and the reference answer: every triangle
// tested in turn.

#include <cstddef>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

#include "collision/Geometry.h"
#include "collision/KDTree.h"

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

    // One mesh's triangles gathered as the collision system gathers them, through a map from
    // position to point: corners at one position share a point (no corner of another mesh),
    // which lists the triangles in corner order, a triangle once per corner there; the points
    // go to `list` in the map's order. Positions compare z, then y, then x, with NaN after
    // every number and equal to itself, and -0 equal to 0.
    void addMesh(const std::vector<Triangle>& mesh)
    {
        struct Order {
            bool operator()(const Vector& a, const Vector& b) const
            {
                for (int i = 2; i >= 0; --i) {
                    if (KDTree::PointComparator::less(a[i], b[i]))
                        return true;
                    if (KDTree::PointComparator::less(b[i], a[i]))
                        return false;
                }
                return false;
            }
        };
        // The triangles first, so that they lie together in memory as the collision system's do.
        const size_t first = triangles.size();
        triangles.insert(triangles.end(), mesh.begin(), mesh.end());
        std::map<Vector, Point*, Order> mesh_points;
        for (size_t i = first; i < triangles.size(); ++i) {
            Triangle* triangle = &triangles[i];
            for (const Vector& corner : {triangle->p1, triangle->p2, triangle->p3}) {
                auto found = mesh_points.find(corner);
                if (found != mesh_points.end()) {
                    append(*found->second, triangle);
                } else {
                    points.emplace_back(corner, TriangleView());
                    append(points.back(), triangle);
                    mesh_points.emplace(corner, &points.back());
                }
            }
        }
        for (const auto& [position, point] : mesh_points)
            list.push_back(point);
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
    std::vector<Point*> list; // in insertion order (by add), a mesh's in map order (by addMesh)
    std::map<Vector, Point*> by_position; // of the points made by add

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
