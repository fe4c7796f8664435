#pragma once
// Components and handles: the typed containers an entity keeps its components in, and the
// non-owning handles through which systems read and write them.

#include <typeindex>
#include <typeinfo>

namespace ECS {

class World;
class Entity;

// Key of a type in an entity's component map and in the world's subscriber map.
template <typename T>
std::type_index getTypeIndex()
{
    return std::type_index(typeid(T));
}

// A nullable reference to a component value. Handles never own anything; one stays valid as
// long as the container it points into exists, which is for the entity's whole life, since
// replacing a component reuses its container.
template <typename T>
class ComponentHandle {
public:
    ComponentHandle() : component(nullptr) {}
    explicit ComponentHandle(T* component) : component(component) {}

    bool isValid() const { return component != nullptr; }
    T* get() { return component; }
    T* operator->() const { return component; }

    T* component;
};

namespace Internal {

class BaseComponentContainer {
public:
    virtual ~BaseComponentContainer() = default;
    // Destroys this container and returns its storage to the world's allocator.
    virtual void destroy(World* world) = 0;
    // Publishes the removal event while the value still exists.
    virtual void removed(Entity* entity) = 0;
};

template <typename T>
class ComponentContainer : public BaseComponentContainer {
public:
    explicit ComponentContainer(const T& data) : data(data) {}

    void destroy(World* world) override;
    void removed(Entity* entity) override;

    T data;
};

} // namespace Internal
} // namespace ECS
