#include "collision/CollisionSystem.h"

#include <algorithm>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/ObjMesh.h"
#include "movement/MouseLook.h"
#include "movement/Transform.h"

namespace {

// The Vector order (z, then y, then x), made a strict weak order for corrupt corners as well:
// NaN sorts after every number and equals itself, so NaN corners never break the map (the
// Vector order alone is not an order once a NaN takes part).
struct CornerOrder {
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

// World-space triangles of one mesh, and its points in map order. Corners of the mesh that
// coincide after the transformation share one point; the points of different meshes never do.
void gatherMesh(const ObjMesh& mesh, const Transform& transform, std::deque<Triangle>& triangles, std::deque<Point>& points,
                std::vector<Point*>& tree_points)
{
    std::map<Vector, Point*, CornerOrder> mesh_points;
    const auto& vertices = mesh.vertices;
    const auto& indices = mesh.indices;
    const size_t index_count = std::min(static_cast<size_t>(std::max(mesh.indexCount, 0)), indices.size());
    const size_t vertex_count = vertices.size() / Mesh::kFloatsPerVertex;
    for (size_t i = 0; i + 2 < index_count; i += 3) {
        // An index without a whole vertex record behind it would read past the list.
        if (indices[i] >= vertex_count || indices[i + 1] >= vertex_count || indices[i + 2] >= vertex_count)
            continue;

        Vector corners[3];
        for (int k = 0; k < 3; ++k) {
            const float* position = vertices.data() + Mesh::kFloatsPerVertex * static_cast<size_t>(indices[i + k]);
            const glm::vec4 w = transform.matrix * glm::vec4(position[0], position[1], position[2], 1.0f) +
                                glm::vec4(transform.origin, 0.0f);
            corners[k] = Vector(w.x, w.y, w.z);
        }

        triangles.emplace_back(corners[0], corners[1], corners[2]);
        Triangle* triangle = &triangles.back();
        for (const Vector& corner : corners) {
            auto found = mesh_points.find(corner);
            if (found != mesh_points.end()) {
                found->second->triangles.push_back(triangle);
            } else {
                points.emplace_back(corner, std::list<Triangle*>{triangle});
                mesh_points.emplace(corner, &points.back());
            }
        }
    }
    for (const auto& [position, point] : mesh_points)
        tree_points.push_back(point);
}

} // namespace

CollisionSystem::CollisionSystem(ECS::Entity* target) : world(nullptr), kdtree(nullptr), target(target) {}

CollisionSystem::~CollisionSystem()
{
    delete kdtree;
}

void CollisionSystem::configure(ECS::World* world)
{
    this->world = world;
}

void CollisionSystem::build()
{
    delete kdtree;
    kdtree = nullptr;
    triangles.clear();
    points.clear();

    // Before the system is registered there is no scene: the tree is then empty.
    std::vector<Point*> tree_points;
    if (world)
        world->each<ObjMesh, Transform>([&](ECS::Entity*, ECS::ComponentHandle<ObjMesh> mesh, ECS::ComponentHandle<Transform> transform) {
            if (mesh->collidable)
                gatherMesh(*mesh.get(), *transform.get(), triangles, points, tree_points);
        });
    kdtree = new KDTree(tree_points);
}

namespace {

// The hit line in the default float format (six significant digits), whatever the console
// stream's own settings are.
std::string hitLine(const Vector& hit, const Triangle& triangle)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    const auto write = [&line](const Vector& v) { line << v[0] << ", " << v[1] << ", " << v[2]; };
    line << "Point: ";
    write(hit);
    line << " || Triangle: ";
    write(triangle.p1);
    line << "  |  ";
    write(triangle.p2);
    line << "  |  ";
    write(triangle.p3);
    line << '\n';
    return line.str();
}

} // namespace

void CollisionSystem::tick(ECS::World* world, float)
{
    if (!kdtree)
        return;

    world->each<Transform, MouseLook>([&](ECS::Entity*, ECS::ComponentHandle<Transform> transform, ECS::ComponentHandle<MouseLook> look) {
        const glm::vec3 origin = transform->get_origin();
        const glm::vec3 direction = look->get_look_direction();
        Vector hit(0.0f, 0.0f, 0.0f);
        const Triangle* triangle =
            kdtree->intersect_ray(Ray(Vector(origin.x, origin.y, origin.z), Vector(direction.x, direction.y, direction.z)), hit);
        if (!triangle)
            return;

        std::cout << hitLine(hit, *triangle);
        if (target && target->has<Transform>())
            target->get<Transform>()->set_origin(glm::vec3(hit[0], hit[1], hit[2]));
    });
}
