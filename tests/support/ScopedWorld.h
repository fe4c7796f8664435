#pragma once
// A world of a test's own, given back (with its entities and components) when the test ends,
// so leak checking sees no leak.

#include "ecs/World.h"

class ScopedWorld {
public:
    ScopedWorld() : world(ECS::World::createWorld()) {}
    ~ScopedWorld() { ECS::World::destroyWorld(world); }
    ScopedWorld(const ScopedWorld&) = delete;
    ScopedWorld& operator=(const ScopedWorld&) = delete;

    ECS::World* operator->() const { return world; }
    operator ECS::World*() const { return world; }

    ECS::World* const world;
};
