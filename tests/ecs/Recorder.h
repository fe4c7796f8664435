#pragma once
// Small recording helpers for the runtime's tests: a log of what happened, in order, and a
// component that counts its own lives.

#include <string>
#include <vector>

#include "ecs/World.h"

// Everything the helpers observe goes into one ordered log.
using Log = std::vector<std::string>;

// Two plain component types.
struct Position {
    float x = 0, y = 0;
    Position() = default;
    Position(float x, float y) : x(x), y(y) {}
};
struct Velocity {
    float dx = 0;
    Velocity() = default;
    explicit Velocity(float dx) : dx(dx) {}
};

// A component that counts constructions and destructions and, when it dies, notes whether
// its removal event had already been seen (the event must come while the value exists).
struct Tracked {
    static int alive;
    std::string name;
    Log* log = nullptr;

    Tracked(std::string name, Log* log) : name(std::move(name)), log(log) { ++alive; }
    Tracked(const Tracked& other) : name(other.name), log(other.log) { ++alive; }
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked()
    {
        --alive;
        if (log && !name.empty())
            log->push_back("destroyed " + name);
    }
};

// Records every event of type T it receives as "<tag> <detail>".
template <typename T>
class Recorder : public ECS::EventSubscriber<T> {
public:
    Recorder(std::string tag, Log& log) : tag(std::move(tag)), log(log) {}
    void receive(ECS::World*, const T& event) override { log.push_back(tag + " " + describe(event)); }

    std::string tag;
    Log& log;

private:
    template <typename E>
    static std::string describe(const E&) { return "event"; }
    static std::string describe(const ECS::Events::OnEntityCreated& e) { return "created " + std::to_string(e.entity->id); }
    static std::string describe(const ECS::Events::OnComponentRemoved<Tracked>& e) { return "removed " + e.component->name; }
    static std::string describe(const ECS::Events::OnComponentAssigned<Position>& e)
    {
        return "assigned " + std::to_string(static_cast<int>(e.component->x));
    }
};
