/*
 * Checks how a hub hands integer events to its listeners: order, nested publishing, switching off,
 * broadcast, destruction and threads. Each test builds its own hubs, attaches probes that share
 * one log, publishes, and compares the log with what is expected. A probe's action runs inside the
 * delivery, which is how the tests publish, unsubscribe or start a thread from a handler. The
 * nesting depth and broadcasts are reached through static calls, not through one hub, so two tests
 * also check that the depth is back at zero.
 */
#include "core/EventHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace mavik;

namespace
{
struct Received
{
    // Tag of the probe that made the entry; as several probes share one log, it makes the delivery
    // order visible.
    std::string who;
    int id;
    int value;
    bool operator== (const Received& o) const { return who == o.who && id == o.id && value == o.value; }
};

/** Records what it receives and can run an action from inside its handler. */
class Probe : public EventListener
{
public:
    Probe (std::shared_ptr<EventHub> hub, std::string tag, std::vector<Received>& log)
        : EventListener (std::move (hub)), tag (std::move (tag)), log (log)
    {
    }
    void onEvent (int id, int value) override
    {
        // Logged before the action runs, so when a handler publishes again the outer event stands
        // ahead of the nested one.
        log.push_back ({ tag, id, value });
        if (action)
            action (id, value);
    }
    std::string tag;
    // Refers to the test's own vector, which has to be declared before the probes so that it
    // outlives them.
    std::vector<Received>& log;
    std::function<void (int, int)> action;
};

std::shared_ptr<EventHub> makeHub() { return std::make_shared<EventHub> ("test hub"); }
} // namespace

TEST (EventHub, DeliversInSubscriptionOrderAndOncePerPair)
{
    auto hub = makeHub();
    std::vector<Received> log;
    Probe a (hub, "a", log), b (hub, "b", log);
    // b goes first although a was constructed first, so the expected log can only come from the
    // subscription order.
    hub->subscribe (7, &b);
    hub->subscribe (7, &a);
    hub->subscribe (7, &b); // the same pair again changes nothing
    hub->subscribe (8, &a);

    hub->publish (7, 42);
    EXPECT_EQ (log, (std::vector<Received> { { "b", 7, 42 }, { "a", 7, 42 } }));
    EXPECT_TRUE (hub->isSubscribed (8, &a));
    EXPECT_FALSE (hub->isSubscribed (8, &b));
}

TEST (EventHub, EventsPublishedDuringDeliveryAreDroppedUnlessNestingIsAllowed)
{
    auto hub = makeHub();
    std::vector<Received> log;
    Probe outer (hub, "outer", log), inner (hub, "inner", log);
    hub->subscribe (1, &outer);
    hub->subscribe (2, &inner);

    outer.action = [&] (int, int) { hub->publish (2, 0); };
    hub->publish (1, 0);
    EXPECT_EQ (log.size(), 1u) << "a plain publish from a handler must be dropped";

    log.clear();
    // The last argument decides: true lets the nested event reach inner, giving two entries, while
    // false below drops it as the plain publish did.
    outer.action = [&] (int, int) { hub->publishNested (2, 0, true); };
    hub->publish (1, 0);
    EXPECT_EQ (log.size(), 2u);

    log.clear();
    outer.action = [&] (int, int) { hub->publishNested (2, 0, false); };
    hub->publish (1, 0);
    EXPECT_EQ (log.size(), 1u);
}

TEST (EventHub, ParameterEventPassesUpToDepthThree)
{
    // A chain of handlers each re-publishing with the parameter event's limit:
    // deliveries at depths 0..3 go through, the one at depth 4 is dropped.
    auto hub = makeHub();
    std::vector<Received> log;
    Probe chain (hub, "chain", log);
    hub->subscribe (Events::parameterChanged, &chain);
    // The value counts the depth: 0 arrives at depth 0 and sends 1, and so on until 3 sends 4,
    // which the limit drops. That leaves four entries, the last with value 3.
    chain.action = [&] (int, int value) { hub->publishWithDepthLimit (Events::parameterChanged, value + 1, 3); };

    hub->publishWithDepthLimit (Events::parameterChanged, 0, 3);
    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log.back().value, 3);
    EXPECT_EQ (EventHub::currentDepth(), 0);
}

TEST (EventHub, DisabledListenerAndDisabledHubReceiveNothing)
{
    auto hub = makeHub();
    std::vector<Received> log;
    Probe a (hub, "a", log), b (hub, "b", log);
    hub->subscribe (5, &a);
    hub->subscribe (5, &b);

    // Disabling mutes the listener but keeps its subscription, so isSubscribed still answers true.
    a.setListenerEnabled (false);
    hub->publish (5, 1);
    EXPECT_EQ (log, (std::vector<Received> { { "b", 5, 1 } }));
    EXPECT_TRUE (hub->isSubscribed (5, &a));

    log.clear();
    // b is still enabled, so the silence that follows comes from the hub, for a direct publish and
    // a broadcast alike.
    hub->disable();
    hub->publish (5, 2);
    EventHub::broadcast (5, 3);
    EXPECT_TRUE (log.empty());
}

TEST (EventHub, BroadcastReachesEveryLiveHub)
{
    auto hub1 = makeHub();
    auto hub2 = makeHub();
    std::vector<Received> log;
    Probe a (hub1, "a", log), b (hub2, "b", log);
    hub1->subscribe (Events::sampleRateChanged, &a);
    hub2->subscribe (Events::sampleRateChanged, &b);

    EventHub::broadcast (Events::sampleRateChanged, 0);
    EXPECT_EQ (log, (std::vector<Received> { { "a", 1017, 0 }, { "b", 1017, 0 } }));
}

TEST (EventHub, DestroyedListenerLeavesTheOthersInOrder)
{
    auto hub = makeHub();
    std::vector<Received> log;
    Probe a (hub, "a", log), c (hub, "c", log);
    {
        // b subscribes between a and c, and to two events, then dies at the end of the block
        // without an explicit unsubscribe. Afterwards 3 goes to a and then c, and 4 to nobody.
        Probe b (hub, "b", log);
        hub->subscribe (3, &a);
        hub->subscribe (3, &b);
        hub->subscribe (4, &b);
        hub->subscribe (3, &c);
    }
    hub->publish (3, 0);
    hub->publish (4, 0);
    EXPECT_EQ (log, (std::vector<Received> { { "a", 3, 0 }, { "c", 3, 0 } }));
}

TEST (EventHub, HandlerMayUnsubscribeItselfDuringDelivery)
{
    auto hub = makeHub();
    std::vector<Received> log;
    Probe a (hub, "a", log), b (hub, "b", log);
    hub->subscribe (9, &a);
    hub->subscribe (9, &b);
    // a removes itself while event 9 is being delivered. It has already logged value 0; b must
    // still get that value, and only b gets value 1.
    a.action = [&] (int, int) { hub->unsubscribeAll (&a); };

    hub->publish (9, 0);
    hub->publish (9, 1);
    EXPECT_EQ (log, (std::vector<Received> { { "a", 9, 0 }, { "b", 9, 0 }, { "b", 9, 1 } }))
        << "a listener after one that unsubscribes must still get the event";
}

TEST (EventHub, AudioThreadsNeverWaitForADeliveryInProgress)
{
    auto hub = makeHub();
    std::vector<Received> log;
    Probe slowHandler (hub, "slow", log), meter (hub, "meter", log);
    hub->subscribe (Events::lookChanged, &slowHandler);
    hub->subscribe (Events::drumTriggered, &meter);

    std::atomic<bool> audioPublished { false };
    slowHandler.action = [&] (int, int) {
        // While this delivery holds the dispatch lock, an audio thread publishes.
        std::thread audio ([&] {
            EventHub::markCurrentThreadRealtime();
            hub->publish (Events::drumTriggered, 5);
            audioPublished = true;
        });
        audio.join(); // would never return if the audio thread waited for the lock
    };
    hub->publish (Events::lookChanged, 1);
    EXPECT_TRUE (audioPublished);
    // The audio thread's publish has returned, yet meter has logged nothing: the event was queued
    // instead of delivered.
    EXPECT_EQ (log, (std::vector<Received> { { "slow", 1010, 1 } }));

    hub->deliverDeferred();
    EXPECT_EQ (log.back(), (Received { "meter", 1014, 5 })) << "the queued event arrives later";
    // A second call finds nothing left, so a queued event is delivered only once.
    hub->deliverDeferred();
    EXPECT_EQ (log.size(), 2u);
}

TEST (EventHub, AHubMadeWhileAnotherThreadDeliversLeavesThatDeliveryAlone)
{
    // A new hub resets the nesting depth, but never under a delivery running on
    // another thread: that delivery would then let through what it must drop, and
    // leave the depth one below zero when it ends.
    auto hub = makeHub();
    std::vector<Received> log;
    Probe probe (hub, "p", log);
    hub->subscribe (1, &probe);
    hub->subscribe (2, &probe);
    std::atomic<bool> inside { false };
    probe.action = [&] (int id, int) {
        // Only event 1 sleeps and publishes; should event 2 slip through, it is merely logged and
        // shows up in the comparison below.
        if (id != 1)
            return;
        inside = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100)); // the other thread makes its hub now
        hub->publish (2, 0); // from inside a delivery: dropped
    };
    std::thread deliverer ([&] { hub->publish (1, 0); });
    // Waiting for the flag ensures that the delivery has begun before the second hub is made.
    while (! inside)
        std::this_thread::yield();
    auto another = makeHub();
    deliverer.join();
    // Read after the join, because the deliverer thread writes the log. A depth reset by the new
    // hub would let event 2 through and add a second entry.
    EXPECT_EQ (log, (std::vector<Received> { { "p", 1, 0 } }));
    EXPECT_EQ (EventHub::currentDepth(), 0);
}
