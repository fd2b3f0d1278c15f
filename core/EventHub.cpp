#include "core/EventHub.h"

#include "core/ProcessWide.h"

#include <algorithm>
#include <new>

namespace mavik
{
namespace
{
struct ProcessWideHubState
{
    juce::CriticalSection registryLock;
    std::vector<EventHub*> registry;
    // Re-entrant, so a handler may subscribe, unsubscribe or publish on the same thread.
    juce::CriticalSection dispatchLock;
    int depth = 0; // guarded by dispatchLock
};

ProcessWideHubState& hubState()
{
    // Never destroyed: hubs of other instances may outlive static destruction order.
    // Built in static storage rather than on the heap, so a host that loads and
    // unloads the plug-in's library again and again leaves nothing behind.
    alignas (ProcessWideHubState) static unsigned char storage[sizeof (ProcessWideHubState)];
    static auto* state = new (storage) ProcessWideHubState();
    return *state;
}

thread_local bool realtimeThread = false;
thread_local int deliveriesOnThisThread = 0;

bool isPlausiblePointer (const void* p) noexcept { return reinterpret_cast<std::uintptr_t> (p) >= 4096; }
} // namespace

EventHub::EventHub (const juce::String& n) : name (n.isEmpty() ? juce::String ("no debug name") : n)
{
    auto& s = hubState();
    const juce::ScopedLock registry (s.registryLock);
    s.registry.push_back (this);
    // The depth is reset as a hub joins, but only between deliveries: under the
    // dispatch lock (taken after the registry's, as broadcast does), and never by
    // a thread that is delivering itself, whose delivery would lose its count.
    if (deliveriesOnThisThread == 0)
    {
        const juce::ScopedLock dispatch (s.dispatchLock);
        s.depth = 0;
    }
}

EventHub::~EventHub()
{
    auto& s = hubState();
    const juce::ScopedLock registry (s.registryLock);
    const juce::ScopedLock dispatch (s.dispatchLock);
    s.registry.erase (std::remove (s.registry.begin(), s.registry.end(), this), s.registry.end());
    if (s.registry.empty())
        s.registry.shrink_to_fit(); // the last hub gone: no memory held for an unload
    subscriptions.clear();
}

void EventHub::subscribe (int id, EventListener* listener)
{
    auto& s = hubState();
    const juce::ScopedLock dispatch (s.dispatchLock);
    for (const auto& sub : subscriptions)
        if (sub.listener == listener && sub.id == id)
            return;

    ++s.depth;
    subscriptions.push_back ({ listener, id });
    --s.depth;
    if (isPlausiblePointer (listener))
        listener->everSubscribed = true;
}

void EventHub::unsubscribeAll (EventListener* listener)
{
    if (! isPlausiblePointer (listener) || ! isPlausiblePointer (this))
        return;

    auto& s = hubState();
    const juce::ScopedLock dispatch (s.dispatchLock);
    for (int w = 0; w < numActiveWalks; ++w)
    {
        long& position = *activeWalks[(size_t) w];
        long removedUpToPosition = 0;
        for (long i = 0; i <= position && i < (long) subscriptions.size(); ++i)
            if (subscriptions[(size_t) i].listener == listener)
                ++removedUpToPosition;
        position -= removedUpToPosition;
    }
    subscriptions.erase (std::remove_if (subscriptions.begin(), subscriptions.end(),
                                         [listener] (const Subscription& sub) { return sub.listener == listener; }),
                         subscriptions.end());
}

bool EventHub::isSubscribed (int id, EventListener* listener) const
{
    const juce::ScopedLock dispatch (hubState().dispatchLock);
    return std::any_of (subscriptions.begin(), subscriptions.end(),
                        [&] (const Subscription& sub) { return sub.listener == listener && sub.id == id; });
}

void EventHub::publish (int id, int value) { publishWithDepthLimit (id, value, 0); }

void EventHub::publishNested (int id, int value, bool allowNested) { publishWithDepthLimit (id, value, allowNested ? 3 : 0); }

void EventHub::publishWithDepthLimit (int id, int value, int maxDepth)
{
    auto& s = hubState();
    if (realtimeThread)
    {
        // An audio thread must not wait here: the thread delivering may itself be
        // waiting for a lock the audio thread holds (the engine lock).
        const juce::ScopedTryLock dispatch (s.dispatchLock);
        if (! dispatch.isLocked())
        {
            defer (id, value, maxDepth);
            return;
        }
        if (enabled && s.depth <= maxDepth)
            deliver (id, value);
        return;
    }

    const juce::ScopedLock dispatch (s.dispatchLock);
    if (enabled && s.depth <= maxDepth)
        deliver (id, value);
}

void EventHub::broadcast (int id, int value)
{
    // From inside a delivery the depth rule would deliver nothing anywhere; returning
    // here also keeps the registry lock from being taken under the dispatch lock.
    if (deliveriesOnThisThread > 0)
        return;
    auto& s = hubState();
    if (realtimeThread)
    {
        const juce::ScopedTryLock registry (s.registryLock);
        if (! registry.isLocked())
            return;
        for (auto* hub : s.registry)
            hub->publishWithDepthLimit (id, value, 0);
        return;
    }

    const juce::ScopedLock registry (s.registryLock);
    for (auto* hub : s.registry)
    {
        const juce::ScopedLock dispatch (s.dispatchLock);
        if (hub->enabled && s.depth == 0)
            hub->deliver (id, value);
    }
}

void EventHub::markCurrentThreadRealtime() noexcept { realtimeThread = true; }

bool EventHub::isCurrentThreadRealtime() noexcept { return realtimeThread; }

void EventHub::defer (int id, int value, int maxDepth) noexcept
{
    // Several audio threads may defer at once; the queue takes one writer at a time.
    while (deferredWriteBusy.test_and_set (std::memory_order_acquire))
    {
    }
    const auto scope = deferredFifo.write (1);
    if (scope.blockSize1 > 0)
        deferredEvents[(size_t) scope.startIndex1] = { id, value, maxDepth };
    else if (scope.blockSize2 > 0)
        deferredEvents[(size_t) scope.startIndex2] = { id, value, maxDepth };
    deferredWriteBusy.clear (std::memory_order_release);
}

void EventHub::deliverDeferred()
{
    while (deferredFifo.getNumReady() > 0)
    {
        Deferred event {};
        {
            const auto scope = deferredFifo.read (1);
            if (scope.blockSize1 > 0)
                event = deferredEvents[(size_t) scope.startIndex1];
            else if (scope.blockSize2 > 0)
                event = deferredEvents[(size_t) scope.startIndex2];
            else
                break;
        }
        publishWithDepthLimit (event.id, event.value, event.maxDepth);
    }
}

void EventHub::disable()
{
    const juce::ScopedLock dispatch (hubState().dispatchLock);
    enabled = false;
}

bool EventHub::isEnabled() const
{
    const juce::ScopedLock dispatch (hubState().dispatchLock);
    return enabled;
}

int EventHub::currentDepth()
{
    auto& s = hubState();
    const juce::ScopedLock dispatch (s.dispatchLock);
    return s.depth;
}

void EventHub::deliver (int id, int value)
{
    // Called with the dispatch lock held. Handlers may subscribe or unsubscribe,
    // so the vector is indexed, its end re-read after every call, and removals
    // shift the walk's position (see unsubscribeAll).
    if (subscriptions.empty())
        return;

    auto& s = hubState();
    if (numActiveWalks >= maxActiveWalks)
        return;

    // Whoever publishes, the listeners run in this hub's instance.
    const ScopedInstanceClock instance (clock.load (std::memory_order_relaxed));
    ++s.depth;
    ++deliveriesOnThisThread;
    long i = 0;
    activeWalks[(size_t) numActiveWalks++] = &i;
    for (; enabled && i < (long) subscriptions.size(); ++i)
    {
        const auto sub = subscriptions[(size_t) i];
        if (sub.id == id && isPlausiblePointer (sub.listener) && sub.listener->isListenerEnabled())
            sub.listener->onEvent (id, value);
    }
    --numActiveWalks;
    --deliveriesOnThisThread;
    --s.depth;
}

//==============================================================================
EventListener::EventListener (std::shared_ptr<EventHub> h, const juce::String& n) : listenerName (n), hub (std::move (h)) {}

EventListener::~EventListener() { detachFromHub(); }

void EventListener::detachFromHub()
{
    if (! everSubscribed.load())
    {
        hub.reset();
        return;
    }
    const juce::ScopedLock dispatch (hubState().dispatchLock);
    if (hub != nullptr)
        hub->unsubscribeAll (this);
    hub.reset();
}

} // namespace mavik
