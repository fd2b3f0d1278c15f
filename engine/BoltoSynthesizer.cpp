/*
 * Keeps a map from MIDI notes to drum slots and announces note-ons on the event hub, without
 * writing any audio to the output. The host's block enters at render, which passes each event
 * inside the block to handleMidiEvent; that checks the sample rate first, then publishes the hit.
 * Hub events come back through onEvent and, like blockChanged, lead to a fresh note map. Render
 * does nothing until the constructor has set the ready flag.
 */
#include "engine/BoltoSynthesizer.h"

#include "plugin/ProcessWide.h"

namespace mavik
{

BoltoSynthesizer::BoltoSynthesizer (ParameterArray& p,
                                    std::shared_ptr<EventAggregator> h,
                                    juce::AudioProcessor& proc,
                                    KitDescription& k)
    : EventListener (std::move (h), "BoltoSynthesizer"), params (p), processor (proc), kit (k)
{
    auto& hub = *getHub();
    hub.subscribe (Events::auditionDrum, this);
    hub.subscribe (Events::parameterChanged, this);
    hub.subscribe (Events::sampleRateChanged, this);
    hub.subscribe (Events::drumKindChanged, this);
    blockChanged (-1);
    ready = true;
    computeNoteMap();
}

BoltoSynthesizer::~BoltoSynthesizer()
{
    // Runs before the members are destroyed, so the map and lock still exist while the hub is
    // being left.
    detachFromHub();
}

void BoltoSynthesizer::computeNoteMap() noexcept
{
    // Qualified because the bare name would find this member function and recurse.
    mavik::computeNoteMap (kit, noteSlot);
}

int BoltoSynthesizer::slotForNote (int noteNumber) const noexcept
{
    // The second modulo wraps negative notes into range: -1 gives noteRange - 1.
    return noteSlot[(size_t) (((noteNumber % noteRange) + noteRange) % noteRange)];
}

int BoltoSynthesizer::firstNoteOfSlot (int slot) const noexcept
{
    return slot >= 0 && slot < numPlayableSlots ? kit.firstNote[(size_t) slot].load() : 0;
}

void BoltoSynthesizer::render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, int numSamples)
{
    juce::ignoreUnused (out);
    if (! ready || processor.getSampleRate() <= 0.0)
        return;

    // JUCE's lock is re-entrant, so an event handled on this thread during the block can take it
    // again in onEvent.
    const juce::ScopedLock sl (engineLock);
    if (mixGainsDirty.exchange (false))
    {
        // Slot gains are derived here once the mixer exists.
    }

    for (const auto metadata : midi)
    {
        if (metadata.samplePosition < 0)
            continue;
        // A MidiBuffer is ordered by time, so every later event is past the block too.
        if (metadata.samplePosition >= numSamples)
            break;
        if (ready)
            handleMidiEvent (metadata.getMessage());
    }
}

void BoltoSynthesizer::checkSampleRate()
{
    const double hostRate = processor.getSampleRate();
    if ((float) hostRate != ProcessWide::sampleRate.load())
    {
        // Stored before publishing, so listeners that read the shared rate see the new one.
        ProcessWide::storeSampleRate (hostRate);
        getHub()->publish (Events::sampleRateChanged, 0);
        EventAggregator::broadcast (Events::sampleRateChanged, 0);
    }
    ProcessWide::storeSampleRate (hostRate);
}

void BoltoSynthesizer::handleMidiEvent (const juce::MidiMessage& message)
{
    checkSampleRate();

    const int size = message.getRawDataSize();
    if (size == 0 || size > 3)
        return;
    if (message.isAftertouch() || message.isChannelPressure())
        return;

    // JUCE reports a note-on with velocity 0 as a note-off, so it announces no hit.
    if (message.isNoteOn())
    {
        // Note-ons reach the slots once they exist; the hit is still announced.
        getHub()->publish (Events::drumTriggered, message.getNoteNumber() % noteRange);
    }
}

void BoltoSynthesizer::rebuildPendingSlots()
{
    const juce::ScopedLock sl (engineLock);
    if (! slotsNeedRebuild)
        return;
    slotsNeedRebuild = false;
}

void BoltoSynthesizer::blockChanged (int block)
{
    const bool slotBlock = block >= 0 && block < numEngineSlots;
    const bool stripBlock = block >= ParamBlocks::group1 && block <= ParamBlocks::mainStrip;
    if (block == -1 || slotBlock || stripBlock)
        computeNoteMap();
}

void BoltoSynthesizer::onEvent (int id, int value)
{
    juce::ignoreUnused (value);
    switch (id)
    {
        case Events::sampleRateChanged:
        {
            const juce::ScopedLock sl (engineLock);
            blockChanged (-1);
            computeNoteMap();
            break;
        }
        case Events::drumKindChanged:
            computeNoteMap();
            break;
        default:
            break;
    }
}

} // namespace mavik
