#include "collision/CollisionSystem.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <locale>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/ObjMesh.h"
#include "movement/MouseLook.h"
#include "movement/Transform.h"

namespace {

// World-space triangles of one mesh, and its points in the order of a map keyed by position
// (z, then y, then x: the Vector order, made a strict weak order for NaN corners too, which
// sort after every number and equal each other, as KDTree::PointComparator has it). Corners
// of the mesh that coincide after the transformation share one point; the points of
// different meshes never do.
//
// In place of such a map, which takes some 70 bytes a point and a pointer chase per corner,
// every corner is sorted by its position's keys and then by its place in the mesh: runs of
// one position are the points in map order, and within a run the corners come in the order
// in which a map would have collected their triangles. Each point then views its run of
// triangle pointers in one array per mesh.
void gatherMesh(const ObjMesh& mesh, const Transform& transform, std::deque<std::vector<Triangle>>& triangle_store,
                std::deque<std::vector<Triangle*>>& corner_store, std::deque<std::vector<Point>>& point_store,
                std::vector<Point*>& tree_points)
{
    const auto& vertices = mesh.vertices;
    const auto& indices = mesh.indices;
    const size_t index_count = std::min(static_cast<size_t>(std::max(mesh.indexCount, 0)), indices.size());
    const size_t vertex_count = vertices.size() / Mesh::kFloatsPerVertex;
    // An index without a whole vertex record behind it would read past the list.
    const auto whole = [&](size_t i) {
        return indices[i] < vertex_count && indices[i + 1] < vertex_count && indices[i + 2] < vertex_count;
    };
    size_t count = 0;
    for (size_t i = 0; i + 2 < index_count; i += 3)
        count += whole(i);
    if (count == 0)
        return;

    std::vector<Triangle>& triangles = triangle_store.emplace_back();
    triangles.reserve(count);
    for (size_t i = 0; i + 2 < index_count; i += 3) {
        if (!whole(i))
            continue;
        Vector corners[3];
        for (int k = 0; k < 3; ++k) {
            const float* position = vertices.data() + Mesh::kFloatsPerVertex * static_cast<size_t>(indices[i + k]);
            const glm::vec4 w = transform.matrix * glm::vec4(position[0], position[1], position[2], 1.0f) +
                                glm::vec4(transform.origin, 0.0f);
            corners[k] = Vector(w.x, w.y, w.z);
        }
        triangles.emplace_back(corners[0], corners[1], corners[2]);
    }

    // Corner c is corner c % 3 of triangle c / 3; sorted by position keys (z, y, x), then by c.
    struct Corner {
        uint64_t zy;
        uint64_t x_and_number;
        bool operator<(const Corner& other) const
        {
            return zy != other.zy ? zy < other.zy : x_and_number < other.x_and_number;
        }
        bool samePosition(const Corner& other) const { return zy == other.zy && (x_and_number >> 32) == (other.x_and_number >> 32); }
    };
    const auto corner_of = [&](size_t c) -> const Vector& {
        const Triangle& t = triangles[c / 3];
        return c % 3 == 0 ? t.p1 : c % 3 == 1 ? t.p2 : t.p3;
    };
    std::vector<Corner> corners(3 * count);
    for (size_t c = 0; c < corners.size(); ++c) {
        const Vector& p = corner_of(c);
        corners[c] = {uint64_t(KDTree::PointComparator::key(p[2])) << 32 | KDTree::PointComparator::key(p[1]),
                      uint64_t(KDTree::PointComparator::key(p[0])) << 32 | c};
    }
    std::sort(corners.begin(), corners.end());

    // The points in one array of their exact number, which never moves.
    size_t runs = 1;
    for (size_t c = 1; c < corners.size(); ++c)
        runs += !corners[c].samePosition(corners[c - 1]);
    std::vector<Point>& points = point_store.emplace_back();
    points.reserve(runs);

    std::vector<Triangle*>& lists = corner_store.emplace_back(corners.size());
    for (size_t run = 0; run < corners.size();) {
        size_t end = run + 1;
        while (end < corners.size() && corners[end].samePosition(corners[run]))
            ++end;
        for (size_t c = run; c < end; ++c)
            lists[c] = &triangles[uint32_t(corners[c].x_and_number) / 3];
        // The first corner of the run gives the position, as the first key entered in a map.
        points.emplace_back(corner_of(uint32_t(corners[run].x_and_number)), TriangleView(&lists[run], end - run));
        tree_points.push_back(&points.back());
        run = end;
    }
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
    points.clear();
    corners.clear();
    triangles.clear();

    // Before the system is registered there is no scene: the tree is then empty. A scene that
    // memory cannot hold a tree for leaves none, after one line: the view ray then finds
    // nothing, as before a build, and the viewer carries on.
    try {
        std::vector<Point*> tree_points;
        if (world)
            world->each<ObjMesh, Transform>([&](ECS::Entity*, ECS::ComponentHandle<ObjMesh> mesh, ECS::ComponentHandle<Transform> transform) {
                if (mesh->collidable)
                    gatherMesh(*mesh.get(), *transform.get(), triangles, corners, points, tree_points);
            });
        // The search takes the meshes' triangles as they lie, rather than gathering them back
        // out of the points.
        std::vector<KDTree::TriangleArray> arrays;
        for (const std::vector<Triangle>& mesh : triangles)
            arrays.push_back({mesh.data(), mesh.size()});
        kdtree = new KDTree(std::move(tree_points), std::move(arrays));
    } catch (const std::bad_alloc&) {
        points.clear();
        corners.clear();
        triangles.clear();
        points.shrink_to_fit();
        std::cout << "Not enough memory for the collision tree: the view ray hits nothing\n";
    }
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
