// World, entities and systems: ids, counts, index access, the tick and cleanup.

#include <gtest/gtest.h>

#include "tests/ecs/Recorder.h"
#include "tests/support/ScopedWorld.h"

// Defines the live count that Tracked keeps, then tests the world itself: ids and index access,
// creation, system registration, the tick and cleanup. Destroying an entity takes two steps: a
// test sets pendingDestroy, and the entity leaves the world when cleanup runs, either called
// directly or as part of a tick. Systems and subscribers record what they see during their calls,
// which lets the tests check the state of the world at that moment and not only afterwards. The
// live count is shared between tests, so those that check it reset it first.
int Tracked::alive = 0;

namespace {

// A system that logs its hooks, with the frame time it was given.
class LoggingSystem : public ECS::EntitySystem {
public:
    LoggingSystem(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void configure(ECS::World* world) override
    {
        // The number includes this system only if it was appended before configure was called, so
        // the first system logs 1 and the second 2.
        log.push_back(name + " configure, registered systems: " + std::to_string(world->systems.size()));
    }
    // std::to_string writes six decimals, so a step of 0.25 is logged as "tick 0.250000".
    void tick(ECS::World*, float dt) override { log.push_back(name + " tick " + std::to_string(dt)); }

    std::string name;
    Log& log;
};

TEST(World, IdsStartAtOneAndCountGrowsByOne)
{
    ScopedWorld w;
    EXPECT_EQ(w->getCount(), 0u);
    // An index past the end gives a null pointer, in an empty world as well as at index getCount()
    // below.
    EXPECT_EQ(w->getByIndex(0), nullptr);

    ECS::Entity* first = w->create();
    ECS::Entity* second = w->create();

    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(second->id, 2u);
    EXPECT_EQ(w->getCount(), 2u);
    EXPECT_EQ(w->getByIndex(0), first);
    EXPECT_EQ(w->getByIndex(1), second);
    EXPECT_EQ(w->getByIndex(w->getCount()), nullptr);
    EXPECT_EQ(first->getWorld(), w);
    EXPECT_FALSE(first->isPendingDestroy());
}

TEST(World, IdsAreNeverReusedAfterCleanup)
{
    ScopedWorld w;
    w->create();
    w->create()->pendingDestroy = true;
    // The entity removed is the newest, id 2. An id derived from the count or from the highest
    // living id would now be 2 again, not 3.
    ASSERT_TRUE(w->cleanup());

    EXPECT_EQ(w->create()->id, 3u);
}

TEST(World, CreatePublishesOnEntityCreatedForAnIndexableEntity)
{
    ScopedWorld w;
    Log log;
    Recorder<ECS::Events::OnEntityCreated> recorder("A", log);
    w->subscribe<ECS::Events::OnEntityCreated>(&recorder);

    ECS::Entity* e = w->create();

    EXPECT_EQ(log, (Log{"A created 1"}));
    EXPECT_EQ(w->getByIndex(0), e);
    EXPECT_TRUE(e->components.empty());
}

TEST(World, RegisterConfiguresOnceAfterAppendingAndTicksInOrderWithOneValue)
{
    ScopedWorld w;
    Log log;
    LoggingSystem a("A", log), b("B", log);

    EXPECT_EQ(w->registerSystem(&a), &a);
    w->registerSystem(&b);
    w->tick(0.25f);
    w->tick(0.5f);

    EXPECT_EQ(log, (Log{"A configure, registered systems: 1", "B configure, registered systems: 2",
                        "A tick 0.250000", "B tick 0.250000", "A tick 0.500000", "B tick 0.500000"}));
}

TEST(World, TickRunsCleanupBeforeTheSystems)
{
    ScopedWorld w;
    Log log;
    w->create();
    w->create()->pendingDestroy = true;

    // Reads the count from inside the tick: 1 means the flagged entity had already gone when the
    // system ran, while 2 would mean cleanup came later.
    struct CountingSystem : ECS::EntitySystem {
        size_t seen = 0;
        void tick(ECS::World* world, float) override { seen = world->getCount(); }
    } counter;
    w->registerSystem(&counter);
    w->tick(0.0f);

    EXPECT_EQ(counter.seen, 1u);
}

TEST(World, TickWithoutSystemsOnlyCleansUp)
{
    ScopedWorld w;
    w->create()->pendingDestroy = true;

    w->tick(1.0f);

    EXPECT_EQ(w->getCount(), 0u);
}

TEST(World, EntityCreatedDuringATickIsSeenByLaterQueriesOfThatTick)
{
    ScopedWorld w;
    w->create()->assign<Position>(1.0f, 0.0f);

    struct Spawner : ECS::EntitySystem {
        void tick(ECS::World* world, float) override { world->create()->assign<Position>(2.0f, 0.0f); }
    } spawner;
    struct Reader : ECS::EntitySystem {
        std::vector<float> xs;
        void tick(ECS::World* world, float) override
        {
            world->each<Position>([&](ECS::Entity*, ECS::ComponentHandle<Position> p) { xs.push_back(p->x); });
        }
    } reader;
    // Registration order matters here: the reader finds the new entity because the spawner ticks
    // before it.
    w->registerSystem(&spawner);
    w->registerSystem(&reader);
    w->tick(0.0f);

    EXPECT_EQ(reader.xs, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(w->getByIndex(1)->id, 2u);
}

TEST(World, CleanupWithoutFlaggedEntitiesChangesNothing)
{
    ScopedWorld w;
    ECS::Entity* a = w->create();
    ECS::Entity* b = w->create();

    // The result tells whether anything was removed; the tests that flag an entity first expect
    // true.
    EXPECT_FALSE(w->cleanup());
    EXPECT_EQ(w->entities, (std::vector<ECS::Entity*>{a, b}));
}

TEST(World, CleanupKeepsSurvivorOrderAndPublishesRemovalWhileValuesExist)
{
    Log log; // outlives the world, whose survivors log their destruction at its end
    ScopedWorld w;
    Recorder<ECS::Events::OnComponentRemoved<Tracked>> recorder("R", log);
    w->subscribe<ECS::Events::OnComponentRemoved<Tracked>>(&recorder);
    Tracked::alive = 0;

    std::vector<ECS::Entity*> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(w->create());
        made.back()->assign<Tracked>("t" + std::to_string(i + 1), &log);
    }
    log.clear(); // the temporaries made by assign log their destruction too
    // Flags the first, middle and last of five, so survivors have removed neighbours on both sides
    // and must still keep their order.
    made[0]->pendingDestroy = true;
    made[2]->pendingDestroy = true;
    made[4]->pendingDestroy = true;

    EXPECT_TRUE(w->cleanup());

    EXPECT_EQ(w->entities, (std::vector<ECS::Entity*>{made[1], made[3]}));
    // Each value is destroyed directly after its own removal event, entity by entity in creation
    // order, rather than all events coming first.
    EXPECT_EQ(log, (Log{"R removed t1", "destroyed t1", "R removed t3", "destroyed t3", "R removed t5", "destroyed t5"}));
    // Five values less three removed leave two, which also shows that no temporary is still
    // counted.
    EXPECT_EQ(Tracked::alive, 2);
}

TEST(World, RemovalSubscribersSeeOnlyTheSurvivors)
{
    ScopedWorld w;
    Log log;
    struct CountOnRemoval : ECS::EventSubscriber<ECS::Events::OnComponentRemoved<Tracked>> {
        std::vector<size_t> counts;
        void receive(ECS::World* world, const ECS::Events::OnComponentRemoved<Tracked>&) override
        {
            counts.push_back(world->getCount());
        }
    } counter;
    w->subscribe<ECS::Events::OnComponentRemoved<Tracked>>(&counter);
    // The empty name and null log keep Tracked's destructor silent, as only the counts matter
    // here.
    for (int i = 0; i < 3; ++i)
        w->create()->assign<Tracked>("", nullptr);
    w->getByIndex(0)->pendingDestroy = true;
    w->getByIndex(2)->pendingDestroy = true;

    w->cleanup();

    // Three entities less the two flagged leave 1 at both events, so both are out of the world's
    // list before the first removal is published. Taking them out one at a time, each just before
    // its event, would give 2 and then 1.
    EXPECT_EQ(counter.counts, (std::vector<size_t>{1, 1}));
}

} // namespace
