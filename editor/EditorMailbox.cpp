/*
 * Gathers hub events from whichever thread publishes them and turns them into one summary per
 * editor tick. onEvent folds an event into atomics: bit sets where several values may be pending,
 * a single number where the last one wins. collect swaps each atomic for its "nothing came" value
 * and copies what it took into an EditorMail, so the next call starts empty. Slot events and page
 * toggles also draw a number from one shared counter, which lets the reader tell which of the two
 * came later.
 */
#include "editor/EditorMailbox.h"

#include "editor/GuiSize.h"

namespace mavik
{

EditorMailbox::EditorMailbox (std::shared_ptr<EventHub> h) : EventListener (std::move (h), "EditorMailbox")
{
    // Without a hub nothing is subscribed, and collect returns empty mail.
    if (getHub() == nullptr)
        return;
    for (int id :
         { Events::parameterChanged, Events::drumSlotSelected, Events::stateLoaded, Events::lookChanged, Events::kickWaveformUpdated,
           Events::drumTriggered, Events::auditionDrum, Events::drumKindChanged, Events::pageToggle, Events::guiSizeChanged })
        getHub()->subscribe (id, this);
}

// Detaching comes first, while the atomics that onEvent writes still exist.
EditorMailbox::~EditorMailbox() { detachFromHub(); }

void EditorMailbox::onEvent (int id, int value)
{
    // Released, so that what a publisher wrote before its event is seen by the tick
    // that takes the event.
    const auto mark = [] (auto& words, int bit) {
        // Value 70 lands in word 1 as bit 6. The atomic or keeps bits that other threads set at
        // the same moment.
        words[(size_t) (bit / 64)].fetch_or (std::uint64_t { 1 } << (bit % 64), std::memory_order_release);
    };
    // Numbers start at 1, so 0 can mean that no such event came since the last collect.
    const auto order = [this] { return arrivals.fetch_add (1, std::memory_order_relaxed) + 1; };
    switch (id)
    {
        case Events::parameterChanged:
            if (value >= 0 && value < numParameters)
                mark (parameters, value);
            break;
        case Events::drumTriggered:
            if (value >= 0 && value < 128)
                mark (notes, value);
            break;
        case Events::auditionDrum:
            if (value >= 0 && value < 32)
                auditioned.fetch_or (1u << value, std::memory_order_release);
            break;
        // Value 0 raises look alone; a value above 0 raises look and colours, 1 | 2 = 3.
        case Events::lookChanged: flags.fetch_or (value > 0 ? look | colours : look, std::memory_order_release); break;
        case Events::kickWaveformUpdated: flags.fetch_or (kick, std::memory_order_release); break;
        case Events::stateLoaded:
            flags.fetch_or (state, std::memory_order_release);
            slotOrder.store (order(), std::memory_order_release);
            break;
        case Events::drumSlotSelected:
            slotSelected.store (value, std::memory_order_release);
            slotOrder.store (order(), std::memory_order_release);
            break;
        case Events::drumKindChanged:
            kindChanged.store (value, std::memory_order_release);
            slotOrder.store (order(), std::memory_order_release);
            // Runs after the stores above, and just on the message thread; a kind change from
            // another thread waits for collect.
            if (onKindChangeNow && juce::MessageManager::existsAndIsCurrentThread())
                onKindChangeNow();
            break;
        case Events::pageToggle:
            pageToggle.store (value == 1 ? 1 : 0, std::memory_order_release);
            toggleOrder.store (order(), std::memory_order_release);
            break;
        case Events::guiSizeChanged:
            // A size out of range is dropped, which keeps 0 free to mean no request.
            if (value >= GuiSize::smallest && value <= GuiSize::largest)
                guiSize.store (value, std::memory_order_release);
            break;
        default: break;
    }
}

EditorMail EditorMailbox::collect()
{
    EditorMail mail;
    // Bit 6 of word 1 comes back as 1 * 64 + 6 = 70, the index that onEvent marked.
    for (size_t w = 0; w < parameters.size(); ++w)
        if (auto bits = parameters[w].exchange (0, std::memory_order_acquire); bits != 0)
            for (size_t b = 0; b < 64; ++b)
                if ((bits >> b) & 1u)
                    mail.parameters.set (w * 64 + b);
    for (size_t w = 0; w < notes.size(); ++w)
        if (auto bits = notes[w].exchange (0, std::memory_order_acquire); bits != 0)
            for (size_t b = 0; b < 64; ++b)
                if ((bits >> b) & 1u)
                    mail.notesHit.set (w * 64 + b);
    mail.auditioned = auditioned.exchange (0, std::memory_order_acquire);
    const auto f = flags.exchange (0, std::memory_order_acquire);
    mail.lookChanged = (f & look) != 0;
    mail.coloursChanged = (f & colours) != 0;
    mail.stateLoaded = (f & state) != 0;
    mail.kickRendered = (f & kick) != 0;
    mail.slotSelected = slotSelected.exchange (-1, std::memory_order_acquire);
    mail.kindChanged = kindChanged.exchange (-1, std::memory_order_acquire);
    // -1 stands for no event because 0 is taken: it hides the sequencer.
    mail.pageToggle = pageToggle.exchange (-1, std::memory_order_acquire);
    mail.guiSize = guiSize.exchange (0, std::memory_order_acquire);
    mail.slotOrder = slotOrder.exchange (0, std::memory_order_acquire);
    mail.toggleOrder = toggleOrder.exchange (0, std::memory_order_acquire);
    return mail;
}

} // namespace mavik
