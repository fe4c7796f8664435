#pragma once
// The entity-component runtime's centre: the world owns the entities, ticks the registered
// systems once per frame and is the bus through which typed events reach their subscribers.
// All runtime storage (entities, component containers, the world itself) is drawn from one
// allocator: allocate one object, construct it in place; destroy it, deallocate one.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ecs/Component.h"
#include "ecs/Event.h"
#include "ecs/Query.h"

namespace ECS {

class World;
class Entity;

// Base of every system. Every operation has a body, so a system overrides only what it needs.
class EntitySystem {
public:
    virtual ~EntitySystem() = default;
    // Called once, by registerSystem, after the system is in the world's list.
    virtual void configure(World* world) { (void)world; }
    // Hook for leaving a world; the world itself never calls it.
    virtual void unconfigure(World* world) { (void)world; }
    // Called once per world tick with the frame time in seconds.
    virtual void tick(World* world, float deltaTime) { (void)world, (void)deltaTime; }
};

class Entity {
public:
    Entity(World* world, size_t id) : world(world), id(id), pendingDestroy(false) {}
    ~Entity() { removeAll(); }

    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    World* getWorld() const { return world; }
    size_t getEntityId() const { return id; }
    bool isPendingDestroy() const { return pendingDestroy; }

    template <typename T>
    bool has() const
    {
        return components.find(getTypeIndex<T>()) != components.end();
    }

    // All of the listed types, left to right, stopping at the first one missing.
    template <typename T, typename V, typename... Types>
    bool has() const
    {
        return has<T>() && has<V, Types...>();
    }

    template <typename T, typename... Args>
    ComponentHandle<T> assign(Args&&... args);

    template <typename T>
    ComponentHandle<T> get();

    // Publishes a removal event for every component, then takes it out of the entity and
    // destroys and frees it; components already removed are absent to later subscribers.
    void removeAll();

    std::unordered_map<std::type_index, Internal::BaseComponentContainer*> components;
    World* world;
    size_t id;
    bool pendingDestroy;
};

class World {
public:
    using EntityAllocator = std::allocator<Entity>;
    using WorldAllocator = std::allocator_traits<EntityAllocator>::rebind_alloc<World>;

    static World* createWorld();
    static World* createWorld(EntityAllocator allocator);

    // The program's world lives until the process ends; tests and tools that make worlds of
    // their own give them back with destroyWorld, which destroys the remaining entities.
    static void destroyWorld(World* world);

    explicit World(EntityAllocator allocator) : entityAllocator(allocator), entityIdCounter(0) {}
    ~World();

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Entity* create();
    EntitySystem* registerSystem(EntitySystem* system);
    void tick(float deltaTime);
    // Removes every entity flagged pending-destroy, keeping the order of the others; true if
    // at least one was removed.
    bool cleanup();

    size_t getCount() const { return entities.size(); }
    Entity* getByIndex(size_t index) { return index < entities.size() ? entities[index] : nullptr; }
    EntityAllocator& getPrimaryAllocator() { return entityAllocator; }

    template <typename T>
    void subscribe(EventSubscriber<T>* subscriber)
    {
        auto found = subscribers.find(getTypeIndex<T>());
        if (found == subscribers.end())
            subscribers.emplace(getTypeIndex<T>(), std::vector<Internal::BaseEventSubscriber*>{subscriber});
        else
            found->second.push_back(subscriber);
    }

    // Calls every subscriber of exactly T, in subscription order; one hash lookup when there
    // is none.
    template <typename T>
    void emit(const T& event)
    {
        auto found = subscribers.find(getTypeIndex<T>());
        if (found == subscribers.end())
            return;
        for (Internal::BaseEventSubscriber* base : found->second)
            static_cast<EventSubscriber<T>*>(base)->receive(this, event);
    }

    // The pointer must be exactly the subscriber part that was subscribed: for a system whose
    // subscriber is its second base, that differs from the system's own address.
    void unsubscribeAll(void* subscriber);

    // The range form. Taking the flag as an exactly-bool template parameter keeps a captureless
    // lambda (which converts to a function pointer, and so to bool) out of this overload.
    template <typename... Types, typename Flag, std::enable_if_t<std::is_same_v<Flag, bool>, int> = 0>
    Internal::EntityComponentView<Types...> each(Flag includePendingDestroy)
    {
        Internal::EntityComponentIterator<Types...> first(this, 0, false, includePendingDestroy);
        Internal::EntityComponentIterator<Types...> last(this, getCount(), true, includePendingDestroy);
        return Internal::EntityComponentView<Types...>(first, last);
    }

    template <typename... Types>
    Internal::EntityComponentView<Types...> each()
    {
        return each<Types...>(false);
    }

    // The callback form: any callable converted to the exact function type of the listed types.
    template <typename... Types>
    void each(typename std::common_type<std::function<void(Entity*, ComponentHandle<Types>...)>>::type viewFunc,
              bool includePendingDestroy = false)
    {
        for (Entity* entity : each<Types...>(includePendingDestroy))
            viewFunc(entity, entity->template get<Types>()...);
    }

    EntityAllocator entityAllocator;
    std::vector<Entity*> entities;
    std::vector<EntitySystem*> systems;
    std::unordered_map<std::type_index, std::vector<Internal::BaseEventSubscriber*>> subscribers;
    size_t entityIdCounter;
};

// ---- Template definitions that need the complete World and Entity ----------------------------

template <typename T, typename... Args>
ComponentHandle<T> Entity::assign(Args&&... args)
{
    using Container = Internal::ComponentContainer<T>;
    auto found = components.find(getTypeIndex<T>());
    ComponentHandle<T> handle;
    if (found != components.end()) {
        // Replacement: the container and its address stay, so earlier handles see the new value.
        // The arguments are passed on as lvalues: they are copied, never moved from.
        T value(args...);
        Container* container = static_cast<Container*>(found->second);
        container->data = std::move(value);
        handle = ComponentHandle<T>(&container->data);
    } else {
        using ContainerAllocator = typename std::allocator_traits<World::EntityAllocator>::template rebind_alloc<Container>;
        using Traits = std::allocator_traits<ContainerAllocator>;
        ContainerAllocator allocator(world->getPrimaryAllocator());
        Container* container = Traits::allocate(allocator, 1);
        try {
            T value(args...);
            Traits::construct(allocator, container, value);
        } catch (...) {
            Traits::deallocate(allocator, container, 1);
            throw;
        }
        components.emplace(getTypeIndex<T>(), container);
        handle = ComponentHandle<T>(&container->data);
    }
    world->emit<Events::OnComponentAssigned<T>>(Events::OnComponentAssigned<T>{this, handle});
    return handle;
}

template <typename T>
ComponentHandle<T> Entity::get()
{
    auto found = components.find(getTypeIndex<T>());
    if (found == components.end())
        return ComponentHandle<T>();
    return ComponentHandle<T>(&static_cast<Internal::ComponentContainer<T>*>(found->second)->data);
}

namespace Internal {

template <typename T>
void ComponentContainer<T>::destroy(World* world)
{
    using ContainerAllocator = typename std::allocator_traits<World::EntityAllocator>::template rebind_alloc<ComponentContainer<T>>;
    using Traits = std::allocator_traits<ContainerAllocator>;
    ContainerAllocator allocator(world->getPrimaryAllocator());
    Traits::destroy(allocator, this);
    Traits::deallocate(allocator, this, 1);
}

template <typename T>
void ComponentContainer<T>::removed(Entity* entity)
{
    entity->getWorld()->emit<Events::OnComponentRemoved<T>>(
        Events::OnComponentRemoved<T>{entity, ComponentHandle<T>(&data)});
}

template <typename... Types>
EntityComponentIterator<Types...>::EntityComponentIterator(World* world, size_t index, bool isEnd,
                                                           bool includePendingDestroy)
    : atEnd(isEnd), index(index), world(world), includePending(includePendingDestroy)
{
    if (index >= world->getCount())
        atEnd = true;
}

template <typename... Types>
bool EntityComponentIterator<Types...>::isEnd() const
{
    return atEnd || index >= world->getCount();
}

template <typename... Types>
Entity* EntityComponentIterator<Types...>::get() const
{
    if (isEnd())
        return nullptr;
    return world->getByIndex(index);
}

template <typename... Types>
bool EntityComponentIterator<Types...>::qualifies() const
{
    Entity* entity = world->getByIndex(index);
    if (entity == nullptr)
        return false;
    if (entity->isPendingDestroy() && !includePending)
        return false;
    return entity->template has<Types...>();
}

template <typename... Types>
EntityComponentIterator<Types...>& EntityComponentIterator<Types...>::operator++()
{
    ++index;
    while (index < world->getCount() && !qualifies())
        ++index;
    if (index >= world->getCount())
        atEnd = true;
    return *this;
}

} // namespace Internal
} // namespace ECS

// The program's one world, created during static initialisation and never destroyed.
extern ECS::World* world;
