#include "ecs/World.h"

namespace ECS {

World* World::createWorld()
{
    return createWorld(EntityAllocator());
}

World* World::createWorld(EntityAllocator allocator)
{
    WorldAllocator worldAllocator(allocator);
    World* created = std::allocator_traits<WorldAllocator>::allocate(worldAllocator, 1);
    std::allocator_traits<WorldAllocator>::construct(worldAllocator, created, allocator);
    return created;
}

void World::destroyWorld(World* world)
{
    WorldAllocator worldAllocator(world->entityAllocator);
    std::allocator_traits<WorldAllocator>::destroy(worldAllocator, world);
    std::allocator_traits<WorldAllocator>::deallocate(worldAllocator, world, 1);
}

World::~World()
{
    // Subscribers may already be gone by now (they are not owned), so a world being torn
    // down publishes nothing.
    subscribers.clear();
    for (Entity* entity : entities)
        entity->pendingDestroy = true;
    cleanup();
}

Entity* World::create()
{
    ++entityIdCounter;
    using Traits = std::allocator_traits<EntityAllocator>;
    Entity* entity = Traits::allocate(entityAllocator, 1);
    Traits::construct(entityAllocator, entity, this, entityIdCounter);
    entities.push_back(entity);
    emit<Events::OnEntityCreated>(Events::OnEntityCreated{entity});
    return entity;
}

EntitySystem* World::registerSystem(EntitySystem* system)
{
    systems.push_back(system);
    system->configure(this);
    return system;
}

void World::tick(float deltaTime)
{
    cleanup();
    for (EntitySystem* system : systems)
        system->tick(this, deltaTime);
}

bool World::cleanup()
{
    // Shorten the list first and destroy afterwards, so that anything reacting to the removal
    // events sees a consistent world holding only the survivors.
    std::vector<Entity*> removed;
    size_t kept = 0;
    for (Entity* entity : entities) {
        if (entity->isPendingDestroy())
            removed.push_back(entity);
        else
            entities[kept++] = entity;
    }
    entities.resize(kept);

    using Traits = std::allocator_traits<EntityAllocator>;
    for (Entity* entity : removed) {
        Traits::destroy(entityAllocator, entity);
        Traits::deallocate(entityAllocator, entity, 1);
    }
    return !removed.empty();
}

void World::unsubscribeAll(void* subscriber)
{
    for (auto entry = subscribers.begin(); entry != subscribers.end();) {
        std::vector<Internal::BaseEventSubscriber*>& list = entry->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [subscriber](Internal::BaseEventSubscriber* s) {
                                      return static_cast<void*>(s) == subscriber;
                                  }),
                   list.end());
        if (list.empty())
            entry = subscribers.erase(entry);
        else
            ++entry;
    }
}

void Entity::removeAll()
{
    // Each component leaves the map before its container is freed, so a subscriber to a later
    // removal event that looks up one removed earlier finds it absent instead of reaching
    // freed storage. A component is still reachable during its own event, whose handle points
    // to its living value. Erasing keeps the order of the remaining entries, so taking the
    // first entry each time walks the map in its iteration order.
    while (!components.empty()) {
        const auto first = components.begin();
        const std::type_index type = first->first;
        Internal::BaseComponentContainer* container = first->second;
        container->removed(this);
        components.erase(type);
        container->destroy(world);
    }
}

} // namespace ECS

ECS::World* world = ECS::World::createWorld();
