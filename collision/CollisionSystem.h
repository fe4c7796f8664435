#pragma once
// Casts every viewer's view ray into the scene each tick: the scene's collidable model meshes
// become world-space triangles whose corners are indexed in a kd-tree; when the ray of an
// entity with a Transform and a MouseLook hits, the hit is written to the console and the
// target entity is moved to it.

#include <deque>
#include <vector>

#include "collision/Geometry.h"
#include "collision/KDTree.h"
#include "ecs/World.h"

class CollisionSystem : public ECS::EntitySystem {
public:
    explicit CollisionSystem(ECS::Entity* target);
    ~CollisionSystem() override;
    CollisionSystem(const CollisionSystem&) = delete;
    CollisionSystem& operator=(const CollisionSystem&) = delete;

    void configure(ECS::World* world) override;
    // Snapshot of every collidable ObjMesh with a Transform, in world space: moving an entity
    // later does not change the tree. Building again replaces the tree and its triangles. If
    // memory cannot hold the tree, there is none (after a console line).
    void build();
    // For every viewer: query the tree, write the hit line and move the target on a hit.
    void tick(ECS::World* world, float deltaTime) override;

    ECS::World* world;
    KDTree* kdtree;       // owned; null until build(), or if it failed
    ECS::Entity* target;

private:
    // Stable addresses for the tree's pointers. Per collidable mesh: its triangles, the
    // triangle pointers that its points' lists view (each point's run in a row), and its
    // points.
    std::deque<std::vector<Triangle>> triangles;
    std::deque<std::vector<Triangle*>> corners;
    std::deque<std::vector<Point>> points;
};
