// Components and handles: assignment, replacement, lookup and removal.

#include <gtest/gtest.h>

#include "tests/ecs/Recorder.h"
#include "tests/support/ScopedWorld.h"

namespace {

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
    EXPECT_EQ(assigned.get(), e->get<Position>().get());
    EXPECT_EQ(e->get<Position>()->x, 3.0f);
    EXPECT_EQ(e->get<Position>()->y, 4.0f);
}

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
    EXPECT_EQ(log, (Log{"A assigned 1", "A assigned 7"}));
    EXPECT_EQ(removed.calls, 0);
}

TEST(Component, ArgumentsArePassedOnAsCopies)
{
    ScopedWorld w;
    ECS::Entity* e = w->create();
    std::string name = "kept";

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

    EXPECT_TRUE((both->has<Position, Velocity>()));
    EXPECT_TRUE((both->has<Velocity, Position>()));
    EXPECT_FALSE((onlyVelocity->has<Position, Velocity>()));
    EXPECT_FALSE((onlyVelocity->has<Velocity, Position>()));
    for (ECS::Entity* e : {both, onlyVelocity}) {
        EXPECT_EQ(e->has<Position>(), e->get<Position>().isValid());
        EXPECT_EQ(e->has<Velocity>(), e->get<Velocity>().isValid());
    }
}

TEST(Component, DestroyingAnEntityRemovesEveryComponentWhileItsValueExists)
{
    ScopedWorld w;
    Log log;
    Recorder<ECS::Events::OnComponentRemoved<Tracked>> recorder("R", log);
    w->subscribe<ECS::Events::OnComponentRemoved<Tracked>>(&recorder);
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
    Tracked::alive = 0;
    ECS::Entity* e = w->create();
    e->assign<Position>(5.0f, 0.0f);
    e->assign<Velocity>(6.0f);
    e->assign<Tracked>("t", &log);
    log.clear();

    e->removeAll();

    EXPECT_TRUE(e->components.empty());
    EXPECT_EQ(log, (Log{"R removed t", "destroyed t"}));
    EXPECT_EQ(removals.positions, 1);
    EXPECT_EQ(removals.velocities, 1);
    EXPECT_EQ(Tracked::alive, 0);
}

} // namespace
