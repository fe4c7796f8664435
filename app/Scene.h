#pragma once
// The demonstration scene: twelve entities, created in a fixed order so that their ids are
// fixed too (the sphere is 1, the camera 2, ..., the kd-tree's lines 12). The start-up
// assembly interleaves these steps with the creation of the systems.

namespace ECS {
class Entity;
class World;
} // namespace ECS
class KDTree;

// Entity 1: the sphere that marks the view-ray hit; the collision system's target.
ECS::Entity* buildHitMarker(ECS::World* world);
// Entities 2 to 11: camera, monkey, walls A to D, ground, bench, ring, light.
void buildScene(ECS::World* world);
// Entity 12: the kd-tree's cells as debug lines, taken once from the built tree.
ECS::Entity* buildTreeLines(ECS::World* world, KDTree& tree);
