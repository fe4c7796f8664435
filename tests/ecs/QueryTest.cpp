// Entity queries in both forms.

#include <gtest/gtest.h>

#include "tests/ecs/Recorder.h"
#include "tests/support/ScopedWorld.h"

namespace {

// Entity ids a callback query visits.
template <typename... Types>
std::vector<size_t> visited(ECS::World* w, bool includePending = false)
{
    std::vector<size_t> ids;
    w->each<Types...>([&](ECS::Entity* e, ECS::ComponentHandle<Types>... handles) {
        // Folds over all the handles, so each visit also checks that the query passed a valid
        // handle for every type asked for.
        const bool allValid = (handles.isValid() && ...);
        EXPECT_TRUE(allValid);
        ids.push_back(e->id);
    }, includePending);
    return ids;
}

// Entities 1 (Position), 2 (Position, Velocity), 3 (Velocity).
class Query : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ids start at 1 in a fresh world, so the entity with id n sits at index n - 1. The tests
        // below rely on this when they use getByIndex.
        w->create()->assign<Position>(1.0f, 0.0f);
        ECS::Entity* second = w->create();
        second->assign<Position>(2.0f, 0.0f);
        second->assign<Velocity>(2.0f);
        w->create()->assign<Velocity>(3.0f);
    }
    ScopedWorld w;
};

TEST(QueryOnEmptyWorld, VisitsNothingAndBeginEqualsEnd)
{
    ScopedWorld w;

    auto view = w->each<Position>();

    EXPECT_FALSE(view.begin() != view.end());
    EXPECT_TRUE(visited<Position>(w).empty());
}

TEST_F(Query, VisitsExactlyTheEntitiesWithAllTypesInCreationOrder)
{
    EXPECT_EQ((visited<Position, Velocity>(w)), (std::vector<size_t>{2}));
    EXPECT_EQ(visited<Velocity>(w), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(visited<Position>(w), (std::vector<size_t>{1, 2}));
}

TEST_F(Query, TheFirstEntityIsSkippedWhenItLacksAType)
{
    std::vector<size_t> ids;
    // The iterator form of the query. Entity 1 has no Velocity, so begin itself must move on to
    // entity 2.
    for (ECS::Entity* e : w->each<Velocity>())
        ids.push_back(e->id);

    EXPECT_EQ(ids, (std::vector<size_t>{2, 3}));
}

TEST_F(Query, ATypeNoEntityHasCallsNothing)
{
    EXPECT_TRUE(visited<Tracked>(w).empty());
    // Two entities have Velocity, but the absent Tracked rules both out.
    EXPECT_TRUE((visited<Velocity, Tracked>(w).empty()));
}

TEST_F(Query, PendingDestroyEntitiesAreVisitedOnlyWhenAsked)
{
    // Flags entities 1 and 3. No cleanup runs in this test, so both are still in the world for a
    // query that includes pending ones.
    w->getByIndex(0)->pendingDestroy = true;
    w->getByIndex(2)->pendingDestroy = true;

    EXPECT_EQ(visited<Position>(w), (std::vector<size_t>{2}));
    EXPECT_EQ(visited<Velocity>(w), (std::vector<size_t>{2}));
    EXPECT_EQ(visited<Position>(w, true), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(visited<Velocity>(w, true), (std::vector<size_t>{2, 3}));
}

TEST_F(Query, HandlesReachTheStoredValues)
{
    w->each<Position, Velocity>([](ECS::Entity*, ECS::ComponentHandle<Position> p, ECS::ComponentHandle<Velocity> v) {
        p->x += v->dx;
    });

    // 2 + 2 = 4: the handles are passed by value, yet writing through them changes the stored
    // component. Entity 1 lacks Velocity, is not visited and keeps its 1.
    EXPECT_EQ(w->getByIndex(1)->get<Position>()->x, 4.0f);
    EXPECT_EQ(w->getByIndex(0)->get<Position>()->x, 1.0f);
}

TEST_F(Query, ANestedWalkSeesWhatATopLevelWalkSees)
{
    std::vector<std::vector<size_t>> inner;
    // A complete inner walk runs for each of the two entities with Position. If it shared its
    // progress with the outer walk, one of the results could come out short.
    w->each<Position>([&](ECS::Entity*, ECS::ComponentHandle<Position>) { inner.push_back(visited<Velocity>(w)); });

    EXPECT_EQ(inner, (std::vector<std::vector<size_t>>{{2, 3}, {2, 3}}));
}

} // namespace
