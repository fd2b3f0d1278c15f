#include "engine/DrumSlot.h"

#include "engine/DrumKind.h"
#include "engine/VoiceFactory.h"

namespace mavik
{

DrumSlot::~DrumSlot()
{
    stopTimer();
    clear();
}

void DrumSlot::setIndex (int index)
{
    const juce::ScopedLock sl (slotLock);
    slotIndex = index;
    indexSet = true;
}

void DrumSlot::setParams (ParamValue* all)
{
    const juce::ScopedLock sl (slotLock);
    allParams = all;
    params = all + (size_t) slotIndex * parametersPerBlock;
    paramsSet = true;
}

void DrumSlot::setKind (int newKind)
{
    ready = false;
    {
        const juce::ScopedLock sl (slotLock);
        const juce::ScopedLock bl (buildLock);
        const juce::ScopedLock rl (renderTryLock);
        rebuildLocked (newKind);
        builtSinceConstruction = true;
    }
    ready = true;
}

void DrumSlot::makeEmpty()
{
    ready = false;
    {
        const juce::ScopedLock sl (slotLock);
        const juce::ScopedLock bl (buildLock);
        const juce::ScopedLock rl (renderTryLock);
        rebuildLocked (dummy);
    }
    ready = true;
}

void DrumSlot::rebuildLocked (int newKind)
{
    clearLocked();
    kind = newKind;
    buildSlotVoices (*this, newKind);
}

void DrumSlot::clear()
{
    const juce::ScopedLock sl (slotLock);
    const juce::ScopedLock bl (buildLock);
    const juce::ScopedLock rl (renderTryLock);
    clearLocked();
}

void DrumSlot::clearLocked()
{
    {
        const juce::ScopedLock vl (voiceLock);
        for (auto& voice : voices)
            voice->stopNote (0.0f, false);
    }
    for (auto& voice : voices)
        voice->releaseVoiceResources();
    voices.clear();
}

BaseVoice* DrumSlot::takeFreeVoiceLocked() noexcept
{
    for (auto& voice : voices)
        if (voice->isVoiceActive())
            voice->stopNote (0.0f, true);

    for (auto& voice : voices)
        if (! voice->isVoiceActive())
            return voice.get();
    return nullptr;
}

void DrumSlot::renderVoices (InstrumentBuffer& target, int start, int count) noexcept
{
    const juce::ScopedTryLock rl (renderTryLock);
    if (! rl.isLocked())
        return;

    for (auto& voice : voices)
    {
        if (! voice->isVoiceActive())
            continue;
        const juce::ScopedLock vl (voiceLock);
        if (! target.hasAudio)
            target.buffer.clear (start, count);
        voice->renderNextBlock (target.buffer, start, count);
        target.hasAudio = true;
    }
}

void DrumSlot::sampleRateChanged()
{
    const juce::ScopedLock rl (renderTryLock);
    for (auto& voice : voices)
        voice->sampleRateChanged();
}

int DrumSlot::numVoices() const
{
    const juce::ScopedLock sl (slotLock);
    return (int) voices.size();
}

void DrumSlot::timerCallback()
{
    const juce::ScopedLock bl (buildLock);
    runDueCallbacks();
}

} // namespace mavik
