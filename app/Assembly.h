#pragma once
// The start-up assembly: registers the systems in their fixed order (which is also the order
// in which they tick and receive key events), builds the scene between them, builds the
// kd-tree and its debug lines, and the four shader programs.

#include "rendering/Shader.h"

namespace ECS {
class World;
}
class CollisionSystem;
class RenderSystem;

struct Assembly {
    CollisionSystem* collision;
    RenderSystem* render;
    Shader lit;
    Shader depth;
    Shader debug;
    Shader line;

    // The one drawing call of every frame, after the world's tick.
    void drawFrame(ECS::World* world) const;
};

// Needs the window's GL context current and the GL entry points loaded.
Assembly assemble(ECS::World* world);
