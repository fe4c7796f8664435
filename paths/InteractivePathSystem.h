#pragma once
// The two path keys: P switches between free flight and path following, R appends the
// current position and the last mouse-look orientation to the end of the path.

#include "app/InputEvents.h"
#include "ecs/World.h"

class InteractivePathSystem : public ECS::EntitySystem, public ECS::EventSubscriber<InputEvent> {
public:
    InteractivePathSystem() = default;

    void configure(ECS::World* world) override;
    void unconfigure(ECS::World* world) override;
    void receive(ECS::World* world, const InputEvent& event) override;

private:
    ECS::World* configuredWorld = nullptr; // not owned; kept for the interface (a system keeps its world), never read
};
