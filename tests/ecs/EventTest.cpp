// Events and subscribers: order, exact-type dispatch and withdrawal.

#include <gtest/gtest.h>

#include "app/InputEvents.h"
#include "tests/ecs/Recorder.h"
#include "tests/support/ScopedWorld.h"

namespace {

// Checks how events, whether emitted directly or caused by assigning a component, reach
// subscribers: in subscription order, once per subscription, and only for the exact event type.
// Recorders with different tags share one Log, so a single comparison shows who was called and in
// what sequence. The last tests withdraw subscribers by address, which is why a system with
// several bases has to pass the address of its subscriber part.
TEST(Event, PublishingWithoutSubscribersDoesNothingAndMakesNoList)
{
    ScopedWorld w;

    w->emit(InputEvent{87, 1});

    EXPECT_TRUE(w->subscribers.empty());
}

TEST(Event, SubscribersAreCalledInSubscriptionOrderForEveryEvent)
{
    ScopedWorld w;
    Log log;
    Recorder<InputEvent> a("A", log), b("B", log), c("C", log);
    w->subscribe<InputEvent>(&a);
    w->subscribe<InputEvent>(&b);
    w->subscribe<InputEvent>(&c);

    w->emit(InputEvent{87, 1});
    w->emit(InputEvent{87, 0});

    EXPECT_EQ(log, (Log{"A event", "B event", "C event", "A event", "B event", "C event"}));
}

TEST(Event, DispatchIsByExactType)
{
    ScopedWorld w;
    Log log;
    Recorder<InputEvent> keys("keys", log);
    Recorder<ECS::Events::OnComponentAssigned<Position>> positions("positions", log);
    w->subscribe<InputEvent>(&keys);
    w->subscribe<ECS::Events::OnComponentAssigned<Position>>(&positions);

    // Neither this event nor the Velocity assignment below has a subscriber, so the InputEvent
    // after them is the only one logged.
    w->emit(MouseMoveEvent{1.0, 2.0});
    w->create()->assign<Velocity>(1.0f); // another instance of the same event template
    w->emit(InputEvent{81, 1});

    EXPECT_EQ(log, (Log{"keys event"}));
}

TEST(Event, SubscribingTwiceDeliversTwice)
{
    ScopedWorld w;
    Log log;
    Recorder<InputEvent> a("A", log);
    w->subscribe<InputEvent>(&a);
    w->subscribe<InputEvent>(&a);

    w->emit(InputEvent{87, 1});

    EXPECT_EQ(log, (Log{"A event", "A event"}));
}

// A system whose subscriber part is its second base, as the program's systems are: its
// subscriber address differs from its own.
class KeySystem : public ECS::EntitySystem, public ECS::EventSubscriber<InputEvent> {
public:
    KeySystem(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void configure(ECS::World* world) override { world->subscribe<InputEvent>(this); }
    void unconfigure(ECS::World* world) override
    {
        // The lists hold the address of the subscriber base, so the cast must come before the
        // pointer is passed on. The address of the system itself would match no entry.
        world->unsubscribeAll(static_cast<ECS::EventSubscriber<InputEvent>*>(this));
    }
    void receive(ECS::World*, const InputEvent&) override { log.push_back(name); }

    std::string name;
    Log& log;
};

TEST(Event, UnsubscribeAllWithASecondBaseRemovesEveryOccurrenceAndKeepsOthersInOrder)
{
    ScopedWorld w;
    Log log;
    KeySystem system("system", log);
    Recorder<InputEvent> a("A", log), b("B", log);
    Recorder<MouseMoveEvent> mouse("mouse", log);
    w->subscribe<InputEvent>(&a);
    w->registerSystem(&system);
    w->subscribe<InputEvent>(&b);
    // A second subscription on top of the one configure made during registration; the list is now
    // A, system, B, system.
    w->subscribe<InputEvent>(static_cast<ECS::EventSubscriber<InputEvent>*>(&system));
    w->subscribe<MouseMoveEvent>(&mouse);
    // Guards the premise of the test: if the two addresses were equal, it could not tell whether
    // the cast in unconfigure matters.
    ASSERT_NE(static_cast<void*>(&system), static_cast<void*>(static_cast<ECS::EventSubscriber<InputEvent>*>(&system)));

    system.unconfigure(w);
    w->emit(InputEvent{87, 1});

    EXPECT_EQ(log, (Log{"A event", "B event"}));
    // Four entries less both occurrences of the system leave two.
    EXPECT_EQ(w->subscribers.at(ECS::getTypeIndex<InputEvent>()).size(), 2u);
}

TEST(Event, UnsubscribeAllDropsListsThatBecomeEmpty)
{
    ScopedWorld w;
    Log log;
    Recorder<InputEvent> only("only", log);
    Recorder<MouseMoveEvent> mouse("mouse", log);
    w->subscribe<InputEvent>(&only);
    w->subscribe<MouseMoveEvent>(&mouse);

    w->unsubscribeAll(static_cast<ECS::EventSubscriber<InputEvent>*>(&only));
    w->unsubscribeAll(&log); // in no list: changes nothing

    // The key itself must be gone, not merely lead to an empty list, while the list of the other
    // event type stays.
    EXPECT_EQ(w->subscribers.count(ECS::getTypeIndex<InputEvent>()), 0u);
    EXPECT_EQ(w->subscribers.count(ECS::getTypeIndex<MouseMoveEvent>()), 1u);
}

} // namespace
