// Components and handles: assignment, replacement, lookup and removal.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/ecs/Recorder.h"
#include "tests/support/ScopedWorld.h"

namespace {

// Exercises assigning, reading, replacing and removing components on entities, with a fresh world
// per test. Values go in through assign and come back through get and has, while subscribers that
// log or count show which events were published, in what order, and whether the value could still
// be read at that moment. Subscribers are attached before the step they watch, and where assigning
// itself writes to the log, the log is cleared first. Part and CrossReader serve one test, which
// reads all of an entity's Parts from inside each removal event.
TEST(Component, GetOfAMissingTypeIsAnInvalidHandle)
{
    ScopedWorld w;
    ECS::Entity* e = w->create();

    ECS::ComponentHandle<Position> handle = e->get<Position>();

    EXPECT_FALSE(handle.isValid());
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_FALSE(e->has<Position>());
}

TEST(Component, AssignBuildsTheValueFromTheArguments)
{
    ScopedWorld w;
    ECS::Entity* e = w->create();

    ECS::ComponentHandle<Position> assigned = e->assign<Position>(3.0f, 4.0f);

    ASSERT_TRUE(assigned.isValid());
    // Pointers are compared here, not values: a handle to a copy would pass the two checks below
    // but fail this one.
    EXPECT_EQ(assigned.get(), e->get<Position>().get());
    EXPECT_EQ(e->get<Position>()->x, 3.0f);
    EXPECT_EQ(e->get<Position>()->y, 4.0f);
}

// Assigning a type the entity already has overwrites the stored value in place. The handle from
// the first call therefore reads 7 and 8 afterwards, the entity still holds one component, and the
// second call publishes another assigned event but no removed event.
TEST(Component, ReplacementKeepsTheContainerSoEarlierHandlesSeeTheNewValue)
{
    ScopedWorld w;
    Log log;
    Recorder<ECS::Events::OnComponentAssigned<Position>> assigned("A", log);
    w->subscribe<ECS::Events::OnComponentAssigned<Position>>(&assigned);
    struct NoRemoval : ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Position>> {
        int calls = 0;
        void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Position>&) override { ++calls; }
    } removed;
    w->subscribe<ECS::Events::OnComponentRemoved<Position>>(&removed);
    ECS::Entity* e = w->create();

    ECS::ComponentHandle<Position> first = e->assign<Position>(1.0f, 1.0f);
    e->assign<Position>(7.0f, 8.0f);

    EXPECT_EQ(e->components.size(), 1u);
    EXPECT_EQ(first->x, 7.0f);
    EXPECT_EQ(first->y, 8.0f);
    // Recorder casts x to int, so 7.0 is logged as 7. That entry also shows that the new value is
    // already in place when the event of a replacement is published.
    EXPECT_EQ(log, (Log{"A assigned 1", "A assigned 7"}));
    EXPECT_EQ(removed.calls, 0);
}

TEST(Component, ArgumentsArePassedOnAsCopies)
{
    ScopedWorld w;
    ECS::Entity* e = w->create();
    std::string name = "kept";

    // The name is passed as an lvalue; a path that moved from it could leave the caller's string
    // changed. The null log keeps the destructors of the Tracked objects made on the way from
    // writing anywhere.
    e->assign<Tracked>(name, nullptr);
    e->assign<Tracked>(name, nullptr); // the replacement path copies too

    EXPECT_EQ(name, "kept");
    EXPECT_EQ(e->get<Tracked>()->name, "kept");
}

TEST(Component, HasOfSeveralTypesNeedsAllAndAgreesWithGet)
{
    ScopedWorld w;
    ECS::Entity* both = w->create();
    both->assign<Position>();
    both->assign<Velocity>(2.0f);
    ECS::Entity* onlyVelocity = w->create();
    onlyVelocity->assign<Velocity>(1.0f);

    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((both->has<Position, Velocity>()));
    EXPECT_TRUE((both->has<Velocity, Position>()));
    // This entity has just one of the two types. Trying both orders catches a check that looks at
    // the first or the last type alone.
    EXPECT_FALSE((onlyVelocity->has<Position, Velocity>()));
    EXPECT_FALSE((onlyVelocity->has<Velocity, Position>()));
    for (ECS::Entity* e : {both, onlyVelocity}) {
        EXPECT_EQ(e->has<Position>(), e->get<Position>().isValid());
        EXPECT_EQ(e->has<Velocity>(), e->get<Velocity>().isValid());
    }
}

// Four component types of one shape, each holding a value to read back.
template <int N>
struct Part {
    int value;
    explicit Part(int value) : value(value) {}
};
// Must match the number of Part types that CrossReader subscribes to and the test assigns, since
// it sizes the arrays indexed by Part number.
constexpr int kParts = 4;

// Gives 10, 20, 30 and 40 for N = 0 to 3. The values differ so that a read reaching the wrong
// component shows in the log line.
template <int N>
int valueOf() { return 10 * (N + 1); }

// Subscribed to the removal of every Part, it reads all the Parts of the entity on each
// event and logs what it found: "removing 2: 0=- 1=20 2=30 3=40", a dash for an absent one.
class CrossReader : public ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Part<0>>>,
                    public ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Part<1>>>,
                    public ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Part<2>>>,
                    public ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Part<3>>> {
public:
    explicit CrossReader(ECS::World* world)
    {
        world->subscribe<ECS::Events::OnComponentRemoved<Part<0>>>(this);
        world->subscribe<ECS::Events::OnComponentRemoved<Part<1>>>(this);
        world->subscribe<ECS::Events::OnComponentRemoved<Part<2>>>(this);
        world->subscribe<ECS::Events::OnComponentRemoved<Part<3>>>(this);
    }

    // The four overloads differ only in the Part number they pass on, which is how note learns
    // whose removal it is recording.
    void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Part<0>>& e) override { note(0, e.entity); }
    void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Part<1>>& e) override { note(1, e.entity); }
    void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Part<2>>& e) override { note(2, e.entity); }
    void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Part<3>>& e) override { note(3, e.entity); }

    std::vector<int> order; // the Parts in the order of their removal events
    Log log;

private:
    // Reads one Part through both get and has, giving for example "1=20" or "1=-". If the two
    // disagree, the text returned matches no expected line, so the mismatch surfaces when the test
    // compares logs.
    template <int N>
    static std::string read(ECS::Entity* entity)
    {
        ECS::ComponentHandle<Part<N>> handle = entity->get<Part<N>>();
        if (entity->has<Part<N>>() != handle.isValid())
            return std::to_string(N) + "=has and get disagree";
        return std::to_string(N) + "=" + (handle.isValid() ? std::to_string(handle->value) : "-");
    }

    // Adds one entry to order and one to log per event, so the same index in both describes the
    // same removal.
    void note(int removing, ECS::Entity* entity)
    {
        order.push_back(removing);
        log.push_back("removing " + std::to_string(removing) + ": " + read<0>(entity) + " " + read<1>(entity) + " " +
                      read<2>(entity) + " " + read<3>(entity));
    }
};

TEST(Component, RemovalSubscribersFindEarlierRemovedComponentsAbsent)
{
    // A removal subscriber that reads the entity's other components must never reach the
    // storage of one removed before it: those read as absent, the ones still to come (and
    // the one being removed) read their values.
    const struct {
        const char* name;
        std::function<void(ECS::World*, ECS::Entity*)> remove;
    } cases[] = {
        {"removeAll", [](ECS::World*, ECS::Entity* e) { e->removeAll(); }},
        {"destroying the entity",
         [](ECS::World* world, ECS::Entity* e) {
             // cleanup takes out flagged entities only, so the flag has to be set first.
             e->pendingDestroy = true;
             world->cleanup();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorld w;
        // Subscribed before the Parts are assigned, but to removals only, so filling the entity
        // records nothing.
        CrossReader reader(w);
        ECS::Entity* e = w->create();
        e->assign<Part<0>>(valueOf<0>());
        e->assign<Part<1>>(valueOf<1>());
        e->assign<Part<2>>(valueOf<2>());
        e->assign<Part<3>>(valueOf<3>());
        const int values[kParts] = {valueOf<0>(), valueOf<1>(), valueOf<2>(), valueOf<3>()};

        c.remove(w, e);

        // One event per Part, in an order of the map's choosing; the expected reads follow
        // from that order.
        ASSERT_EQ(reader.order.size(), static_cast<size_t>(kParts));
        Log expected;
        // Marks the Parts whose events came earlier. A Part is marked only after its own line is
        // built, so the one being removed still shows its value: if the order were 2, 0, 1, 3, the
        // second line would be "removing 0: 0=10 1=20 2=- 3=40".
        bool removed[kParts] = {};
        for (int removing : reader.order) {
            // Four events without a repeat mean exactly one for each Part.
            ASSERT_FALSE(removed[removing]) << "two events for Part " << removing;
            std::string line = "removing " + std::to_string(removing) + ":";
            for (int part = 0; part < kParts; ++part)
                line += " " + std::to_string(part) + "=" + (removed[part] ? "-" : std::to_string(values[part]));
            expected.push_back(line);
            removed[removing] = true;
        }
        EXPECT_EQ(reader.log, expected);
        // After removeAll the entity is still in the world and can be examined. After cleanup the
        // count is 0 and e must not be read any more.
        if (w->getCount() == 1) {
            EXPECT_TRUE(e->components.empty());
        }
    }
}

TEST(Component, DestroyingAnEntityRemovesEveryComponentWhileItsValueExists)
{
    ScopedWorld w;
    Log log;
    Recorder<ECS::Events::OnComponentRemoved<Tracked>> recorder("R", log);
    w->subscribe<ECS::Events::OnComponentRemoved<Tracked>>(&recorder);
    // Each counter rises only when the component in the event still holds the value assigned
    // below, 5 for x or 6 for dx. A final 1 thus proves both that the event came and that the
    // value was readable.
    struct Removals : ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Position>>,
                      ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Velocity>> {
        int positions = 0, velocities = 0;
        void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Position>& e) override
        {
            positions += e.component->x == 5.0f;
        }
        void receive(ECS::World*, const ECS::Events::OnComponentRemoved<Velocity>& e) override
        {
            velocities += e.component->dx == 6.0f;
        }
    } removals;
    w->subscribe<ECS::Events::OnComponentRemoved<Position>>(&removals);
    w->subscribe<ECS::Events::OnComponentRemoved<Velocity>>(&removals);
    // The counter is static and shared with other tests, so it is reset before this test makes its
    // first Tracked.
    Tracked::alive = 0;
    ECS::Entity* e = w->create();
    e->assign<Position>(5.0f, 0.0f);
    e->assign<Velocity>(6.0f);
    e->assign<Tracked>("t", &log);
    // Temporaries made by assign log their destruction too; clearing leaves only what removeAll
    // causes.
    log.clear();

    e->removeAll();

    EXPECT_TRUE(e->components.empty());
    EXPECT_EQ(log, (Log{"R removed t", "destroyed t"}));
    EXPECT_EQ(removals.positions, 1);
    EXPECT_EQ(removals.velocities, 1);
    // Zero means that every construction since the reset, temporaries included, was matched by a
    // destruction.
    EXPECT_EQ(Tracked::alive, 0);
}

} // namespace
