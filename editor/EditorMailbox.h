#pragma once

#include "core/EventHub.h"
#include "core/ParameterStore.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>

namespace mavik
{

/** What the hub said to the editor between two of its ticks, read on the message
    thread. Repeats of one event fold into one entry; where the order of two kinds
    matters to the window (a slot chosen, the sequencer shown), each carries when it
    came. */
struct EditorMail
{
    /** Event 1000: the parameters that changed (the design's bare 0 after a switch included). */
    std::bitset<numParameters> parameters;
    /** Event 1014: the notes that were hit. */
    std::bitset<128> notesHit;
    /** Event 1015: the slots auditioned from a drum page. */
    std::uint32_t auditioned = 0;
    /** Event 1010 with any value (0: a kick's buffer is new; 1: everything may look different). */
    bool lookChanged = false;
    /** Event 1010 with a value above 0: colours and settings are read again. */
    bool coloursChanged = false;
    bool stateLoaded = false; // 1008
    bool kickRendered = false; // 1011
    int slotSelected = -1; // 1005, the last slot
    int kindChanged = -1; // 1019, the last slot
    int pageToggle = -1; // 1020: 1 shows the sequencer, 0 hides it
    int guiSize = 0; // 1022, a percentage within the editor's sizes
    /** Arrival order of the last slot choice (1005, 1019 or 1008) and of the last page toggle. */
    std::uint32_t slotOrder = 0, toggleOrder = 0;

    [[nodiscard]] bool parameterChanged (int index) const noexcept
    {
        return index >= 0 && index < numParameters && parameters.test ((size_t) index);
    }
};

/** The editor's one subscription to its instance's hub.

    Events arrive on any thread (the host automates and notes play on its audio
    thread, kicks render on a worker), so recording them only sets bits and stores
    numbers, without locks or allocation; the editor's tick takes them all at once
    and hands them to its pages on the message thread. */
class EditorMailbox : public EventListener
{
public:
    explicit EditorMailbox (std::shared_ptr<EventHub> hub);
    ~EditorMailbox() override;

    void onEvent (int id, int value) override;

    /** Everything recorded since the last call. Message thread. */
    [[nodiscard]] EditorMail collect();

    /** Called inside the delivery of a kind change made on the message thread, before
        the engine's new sounds can be painted: the one thing that cannot wait for the
        tick is that the old page stops touching the slot. */
    std::function<void()> onKindChangeNow;

private:
    enum Flag : std::uint32_t
    {
        look = 1,
        colours = 2,
        state = 4,
        kick = 8
    };

    std::array<std::atomic<std::uint64_t>, numParameters / 64> parameters {};
    std::array<std::atomic<std::uint64_t>, 2> notes {};
    std::atomic<std::uint32_t> auditioned { 0 }, flags { 0 }, arrivals { 0 }, slotOrder { 0 }, toggleOrder { 0 };
    std::atomic<int> slotSelected { -1 }, kindChanged { -1 }, pageToggle { -1 }, guiSize { 0 };
};

} // namespace mavik
