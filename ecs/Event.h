#pragma once
// Typed events: any value type can be published through the world; an object receives the
// events of type T by deriving from EventSubscriber<T> and subscribing that part.

#include "ecs/Component.h"

namespace ECS {

class World;
class Entity;

namespace Internal {

// Untyped element of the world's subscriber lists.
class BaseEventSubscriber {
public:
    virtual ~BaseEventSubscriber() = default;
};

} // namespace Internal

template <typename T>
class EventSubscriber : public Internal::BaseEventSubscriber {
public:
    virtual ~EventSubscriber() = default;
    virtual void receive(World* world, const T& event) = 0;
};

namespace Events {

// Published by World::create once the entity is stored; it has no components yet.
struct OnEntityCreated {
    Entity* entity;
};

// Published by every Entity::assign, for a new and for a replaced component.
template <typename T>
struct OnComponentAssigned {
    Entity* entity;
    ComponentHandle<T> component;
};

// Published just before a component is destroyed; the handle must not be kept.
template <typename T>
struct OnComponentRemoved {
    Entity* entity;
    ComponentHandle<T> component;
};

} // namespace Events
} // namespace ECS
