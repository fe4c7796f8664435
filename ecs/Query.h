#pragma once
// Entity queries: a fresh linear walk over the world's entities in creation order, visiting
// those that have every listed component type. Nothing is cached or indexed.

#include <cstddef>

namespace ECS {

class World;
class Entity;

namespace Internal {

template <typename... Types>
class EntityComponentIterator {
public:
    EntityComponentIterator(World* world, size_t index, bool isEnd, bool includePendingDestroy);

    // The count is read at every call, so a walk never runs past the current end.
    bool isEnd() const;
    Entity* get() const;
    Entity* operator*() const { return get(); }
    bool includePendingDestroy() const { return includePending; }

    EntityComponentIterator<Types...>& operator++();

    bool operator!=(const EntityComponentIterator<Types...>& other) const
    {
        if (world != other.world)
            return true;
        if (isEnd())
            return !other.isEnd();
        return index != other.index;
    }

    // True when the entity at the current index may be visited.
    bool qualifies() const;

    bool atEnd;
    size_t index;
    World* world;
    bool includePending;
};

template <typename... Types>
class EntityComponentView {
public:
    EntityComponentView(const EntityComponentIterator<Types...>& first,
                        const EntityComponentIterator<Types...>& last)
        : firstIterator(first), endIterator(last)
    {
        if (!firstIterator.isEnd() && !firstIterator.qualifies())
            ++firstIterator;
    }

    EntityComponentIterator<Types...> begin() const { return firstIterator; }
    EntityComponentIterator<Types...> end() const { return endIterator; }

    EntityComponentIterator<Types...> firstIterator;
    EntityComponentIterator<Types...> endIterator;
};

} // namespace Internal
} // namespace ECS
