#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

#include <array>
#include <memory>
#include <vector>

namespace mavik
{

/** Event ids carried by the hub; the value's meaning depends on the id. */
namespace Events
{
constexpr int parameterChanged = 1000;
constexpr int controlEdited = 1001;
constexpr int drumSlotSelected = 1005;
constexpr int stateLoaded = 1008;
constexpr int lookChanged = 1010;
constexpr int kickWaveformUpdated = 1011;
constexpr int drumTriggered = 1014;
constexpr int auditionDrum = 1015;
constexpr int sampleRateChanged = 1017;
constexpr int drumKindChanged = 1019;
constexpr int pageToggle = 1020;
constexpr int guiSizeChanged = 1022;
} // namespace Events

class EventListener;
struct InstanceClock;

/** Synchronous publish/subscribe hub of one plug-in instance.

    Every hub in the process shares one re-entrant dispatch lock and one nesting
    depth: an event published from inside another delivery is dropped unless the
    caller allows nesting, which keeps handlers from ping-ponging each other. */
class EventHub
{
public:
    explicit EventHub (const juce::String& name);
    ~EventHub();

    EventHub (const EventHub&) = delete;
    EventHub& operator= (const EventHub&) = delete;

    const juce::String& getName() const noexcept { return name; }

    /** The clock of the instance this hub belongs to: deliveries run with it, and
        the instance's objects that are reached from outside (worker threads, the
        editor) take it from here. None for a hub of no instance. */
    void setClock (InstanceClock* c) noexcept { clock = c; }
    [[nodiscard]] InstanceClock* getClock() const noexcept { return clock.load(); }

    void subscribe (int id, EventListener* listener);
    void unsubscribeAll (EventListener* listener);
    [[nodiscard]] bool isSubscribed (int id, EventListener* listener) const;

    /** Delivers only when no other delivery is under way. */
    void publish (int id, int value);
    /** With allowNested, delivers while fewer than four deliveries are nested. */
    void publishNested (int id, int value, bool allowNested);
    /** Delivers while at most three deliveries are nested (the parameter event). */
    void publishWithDepthLimit (int id, int value, int maxDepth);

    /** Publishes to every hub alive in the process, in creation order. */
    static void broadcast (int id, int value);

    void disable();
    [[nodiscard]] bool isEnabled() const;

    /** Current nesting depth of deliveries in the process (for tests and asserts). */
    static int currentDepth();

    /** Marks the calling thread as one that runs audio callbacks. From then on its
        publishes never wait for the dispatch lock: when another thread is delivering,
        the event is queued and delivered later by deliverDeferred(). */
    static void markCurrentThreadRealtime() noexcept;
    [[nodiscard]] static bool isCurrentThreadRealtime() noexcept;

    /** Delivers the events realtime threads had to queue. Message thread. */
    void deliverDeferred();

private:
    struct Subscription
    {
        EventListener* listener;
        int id;
    };

    void deliver (int id, int value);
    void defer (int id, int value, int maxDepth) noexcept;

    juce::String name;
    std::atomic<InstanceClock*> clock { nullptr };
    juce::CriticalSection ownLock;
    std::vector<Subscription> subscriptions;
    bool enabled = true;

    // Positions of the deliveries walking this hub right now (nested ones included),
    // so that an unsubscription from inside a handler never makes a walk skip an entry.
    static constexpr int maxActiveWalks = 8;
    std::array<long*, maxActiveWalks> activeWalks {};
    int numActiveWalks = 0;

    struct Deferred
    {
        int id, value, maxDepth;
    };
    static constexpr int deferredCapacity = 256;
    juce::AbstractFifo deferredFifo { deferredCapacity };
    std::array<Deferred, deferredCapacity> deferredEvents {};
    std::atomic_flag deferredWriteBusy = ATOMIC_FLAG_INIT;
};

/** Something that receives hub events. Unsubscribes itself when destroyed. */
class EventListener
{
public:
    explicit EventListener (std::shared_ptr<EventHub> hub, const juce::String& name = {});
    virtual ~EventListener();

    EventListener (const EventListener&) = delete;
    EventListener& operator= (const EventListener&) = delete;

    virtual void onEvent (int id, int value) = 0;

    void setListenerEnabled (bool shouldBeEnabled) noexcept { listenerEnabled = shouldBeEnabled; }
    [[nodiscard]] bool isListenerEnabled() const noexcept { return listenerEnabled; }
    const juce::String& getListenerName() const noexcept { return listenerName; }
    const std::shared_ptr<EventHub>& getHub() const noexcept { return hub; }

    /** Drops the hub early, unsubscribing everything. Waits for a delivery under way
        on another thread, so once it returns no delivery can reach this listener:
        an owner calls it before destruction begins, because a derived destructor
        that has started can no longer take events safely. */
    void detachFromHub();

private:
    friend class EventHub;
    juce::String listenerName;
    std::atomic<bool> listenerEnabled { true };
    // Set on the first subscription. A listener that never subscribed can be
    // destroyed without the dispatch lock (for example under a slot's locks).
    std::atomic<bool> everSubscribed { false };
    std::shared_ptr<EventHub> hub;
};

} // namespace mavik
