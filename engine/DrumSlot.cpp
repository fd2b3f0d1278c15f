/*
 * Holds one drum's voices and the sound sources they share, and turns hits into samples in the
 * slot's bus. A rebuild takes slotLock, buildLock and renderTryLock, drops everything the slot
 * held, then has the voice factory fill it again for the new kind. A hit first sends the sounding
 * voices into tail-off and then picks a free one. A voice that must stop at once is rendered a few
 * milliseconds ahead into the cut tail, which later render passes mix in beside the live voices.
 * The mayBeSounding flag ties the two paths together: hits and cuts raise it, and a render pass
 * that finds nothing left lowers it.
 */
#include "engine/DrumSlot.h"

#include "core/DrumKind.h"
#include "core/ProcessWide.h"
#include "dsp/BufferMix.h"
#include "engine/VoiceFactory.h"
#include "samples/FlexCurves.h"
#include "samples/GrainCloud.h"
#include "samples/ThumpPlayer.h"
#include "voices/KickVoice.h"

namespace mavik
{

KickParts::~KickParts()
{
    // The thread holds references to the maker and the buffer; stop it first.
    if (thread != nullptr)
        thread->abandonAndStop();
    // Destroyed here rather than with the other members, so the worker is gone before the thump
    // player is unloaded.
    thread.reset();
    if (thumpPlayer != nullptr)
        thumpPlayer->unload();
}

bool KickParts::bufferPlayable() const noexcept
{
    // The empty test comes first because the later terms dereference the buffer and the thread. A
    // buffer rendered at 44100 is refused once the process runs at 48000, and so is one with a
    // newer render pending or running.
    return ! bufferVoices.empty() && ! buffer->busy.load() && buffer->renderRate.load() == ProcessWide::sampleRate.load()
        && ! thread->hasPendingRequest() && ! thread->isRendering() && validFrom.load() < juce::Time::currentTimeMillis();
}

DrumSlot::~DrumSlot()
{
    stopTimer();
    clear();
}

void DrumSlot::setIndex (int index)
{
    const juce::ScopedLock sl (slotLock);
    slotIndex = index;
}

void DrumSlot::setParams (ParamValue* all)
{
    const juce::ScopedLock sl (slotLock);
    allParams = all;
    // Worked out once from the index held now, so setIndex has to come first; a later setIndex
    // does not move the pointer. Slot 2 starts 2 * parametersPerBlock entries into the array.
    params = all + (size_t) slotIndex * parametersPerBlock;
    paramsSet = true;
}

void DrumSlot::setKind (DrumKind newKind)
{
    // Lowered before the locks are waited for and raised after they are released, so isReady() is
    // false for the whole rebuild.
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
        rebuildLocked (DrumKind::empty);
    }
    ready = true;
}

// The caller holds slotLock, buildLock and renderTryLock. The kind is stored before the factory
// runs, so getKind() already gives the new one during the build.
void DrumSlot::rebuildLocked (DrumKind newKind)
{
    clearLocked();
    kind = newKind;
    buildSlotVoices (*this, newKind);
}

void DrumSlot::buildGrainClouds()
{
    for (auto& g : grains)
        g->ensureBuilt();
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
    // Resources are released only after every voice has been stopped, and outside voiceLock, which
    // covers just the stopping.
    for (auto& voice : voices)
        voice->releaseVoiceResources();
    voices.clear();

    // A cloud handed out by grainClouds() can outlive this call, so its follower links are cut
    // explicitly instead of being left to its destructor.
    for (auto& g : grains)
        g->clearFollowers();
    grains.clear();
    kick.reset();
    kickHeld.store (false, std::memory_order_release);
    metalBank.reset();
    sample.reset();
    flex.reset();
    cutTailLength = cutTailPos = 0;
}

void DrumSlot::kickSoundChanged() noexcept
{
    // The try-lock spares the caller a wait for a rebuild; while held, it keeps the kick and its
    // thread from being dropped during the request.
    const juce::ScopedTryLock bl (buildLock);
    if (bl.isLocked() && kick != nullptr)
        kick->thread->requestBufferRender();
}

void DrumSlot::tailOffAllLocked() noexcept
{
    for (auto& voice : voices)
        if (voice->isVoiceActive())
        {
            if (voice->endsOnNextTailOff())
                cutWithFadeLocked (*voice);
            else
                voice->stopNote (0.0f, true);
        }
    if (kick != nullptr)
        for (auto& v : kick->bufferVoices)
            if (v->isVoiceActive())
            {
                if (v->endsOnNextTailOff())
                    cutWithFadeLocked (*v);
                else
                    v->stopNote (0.0f, true);
            }
}

void DrumSlot::cutAllLocked() noexcept
{
    const juce::ScopedLock vl (voiceLock);
    for (auto& voice : voices)
        if (voice->isVoiceActive() && kind.load() != DrumKind::empty)
            cutWithFadeLocked (*voice);
    if (kick != nullptr)
        for (auto& v : kick->bufferVoices)
            if (v->isVoiceActive())
                cutWithFadeLocked (*v);
}

juce::SynthesiserVoice* DrumSlot::takeFreeVoiceLocked (bool playBuffer) noexcept
{
    mayBeSounding.store (true, std::memory_order_release);
    // Comes before the search because a voice cut with a fade is free at once and can be picked
    // below. If no buffer voice is free, a live voice is taken; if none of those is either, the
    // result is null.
    tailOffAllLocked();

    if (kick != nullptr)
    {
        if (playBuffer)
            for (auto& v : kick->bufferVoices)
                if (! v->isVoiceActive())
                    return v.get();
    }

    for (auto& voice : voices)
        if (! voice->isVoiceActive())
            return voice.get();
    return nullptr;
}

void DrumSlot::cutWithFadeLocked (juce::SynthesiserVoice& voice) noexcept
{
    mayBeSounding.store (true, std::memory_order_release);
    // 3 ms: long enough that the fade makes no click, short enough that the cut hit
    // is gone well before the next fast hit of a roll.
    const double rate = ProcessWide::sampleRate.load();
    // At 44100 Hz this gives ceil (132.3) = 133 samples. The limit keeps the stretch within the
    // buffer at very high rates.
    const int n = juce::jlimit (1, cutTailCapacity, (int) std::ceil (0.003 * rate));
    // What is left of an earlier cut plays on under the new one (and fades with it).
    const int left = std::min (n, cutTailLength - cutTailPos);
    // With 100 of 133 samples played, the remaining 33 move to the front and 33 to 132 are zeroed,
    // as the voice adds its output on top. The two ranges can overlap, hence memmove.
    for (int ch = 0; ch < 2; ++ch)
    {
        float* t = cutTail.getWritePointer (ch);
        if (left > 0 && cutTailPos > 0)
            std::memmove (t, t + cutTailPos, sizeof (float) * (size_t) left);
        std::fill (t + std::max (left, 0), t + n, 0.0f);
    }
    cutTailPos = 0;
    cutTailLength = n;

    // The oscillator bank of a hi-hat or cymbal is rendered afresh for the stretch
    // (the new hit restarts it right after anyway).
    if (metalBank != nullptr)
        metalBank->beginSubBlock();
    voice.renderNextBlock (cutTail, 0, n);
    voice.stopNote (0.0f, false);

    for (int i = 0; i < n; ++i)
    {
        // A half cosine from just under 1 to just above 0: with n = 133 the gain is 0.5 at i = 66
        // and about 0.0001 at the last sample. Dividing by n + 1 keeps both end points outside the
        // stretch.
        const float w = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (i + 1) / (float) (n + 1));
        cutTail.getWritePointer (0)[i] *= w;
        cutTail.getWritePointer (1)[i] *= w;
    }
}

void DrumSlot::addCutTail (SlotBus& target, int start, int count) noexcept
{
    const int n = std::min (count, cutTailLength - cutTailPos);
    if (n <= 0)
        return;
    // The whole range is cleared, not just n samples, because the tail may end before the
    // sub-block does.
    if (! target.hasAudio)
        target.buffer.clear (start, count);
    for (int ch = 0; ch < 2; ++ch)
        addInto (target.buffer, ch, start, cutTail, ch, cutTailPos, n);
    target.hasAudio = true;
    cutTailPos += n;
}

void DrumSlot::renderVoicesLocked (SlotBus& target, int start, int count) noexcept
{
    // Whether anything is left to sound after this pass. A voice another thread
    // stops meanwhile only makes it say yes once more than needed; none starts
    // meanwhile, as hits start on this thread.
    bool sounding = false;
    auto renderOne = [&] (juce::SynthesiserVoice& voice) {
        if (! voice.isVoiceActive())
            return;
        // Taken per voice, so a thread that wants to stop a note waits for one voice's render at
        // most, not for the whole pass.
        const juce::ScopedLock vl (voiceLock);
        if (! target.hasAudio)
            target.buffer.clear (start, count);
        voice.renderNextBlock (target.buffer, start, count);
        target.hasAudio = true;
        sounding = sounding || voice.isVoiceActive();
    };
    if (metalBank != nullptr)
        metalBank->beginSubBlock();
    for (auto& voice : voices)
        renderOne (*voice);
    if (kick != nullptr)
        for (auto& voice : kick->bufferVoices)
            renderOne (*voice);
    addCutTail (target, start, count);
    // The tail can outlast the voices: 133 samples in passes of 64 go out as 64, 64 and 5, so the
    // flag falls in the third pass.
    if (! sounding && cutTailPos >= cutTailLength)
        mayBeSounding.store (false, std::memory_order_relaxed);
}

void DrumSlot::silenceLocked() noexcept
{
    const juce::ScopedLock vl (voiceLock);
    for (auto& voice : voices)
        if (voice->isVoiceActive())
            voice->stopNote (0.0f, false);
    if (kick != nullptr)
        for (auto& voice : kick->bufferVoices)
            if (voice->isVoiceActive())
                voice->stopNote (0.0f, false);
    // The cut tail was rendered by the same voices and may hold the same bad samples, so it is
    // dropped with them.
    cutTailLength = cutTailPos = 0;
}

void DrumSlot::sampleRateChanged()
{
    const juce::ScopedLock rl (renderTryLock);
    for (auto& voice : voices)
        voice->sampleRateChanged();
    // Making clouds allocates; from the audio thread the engine's timer does it.
    if (! EventHub::isCurrentThreadRealtime())
        for (auto& g : grains)
            g->rateChanged();
    if (kick != nullptr)
    {
        // The maker learns the new rate before the worker is asked to render with it. Until that
        // render is done, bufferPlayable() refuses the old buffer.
        kick->maker->sampleRateChanged();
        kick->thread->requestBufferRender();
    }
}

void DrumSlot::convertSoundsForRate()
{
    const juce::ScopedLock bl (buildLock);
    if (metalBank != nullptr)
        metalBank->prepareForRate();
    for (auto& g : grains)
        g->rateChanged();
    if (kick == nullptr)
        return;
    if (kick->thumpPlayer != nullptr)
        kick->thumpPlayer->rateChanged();
    // Live kick voices can hold thump players of their own, which need converting besides the
    // slot's.
    for (auto& voice : voices)
        if (auto* k = dynamic_cast<KickVoice*> (voice.get()); k != nullptr && k->getThumpPlayer() != nullptr)
            k->getThumpPlayer()->rateChanged();
}

// The getters from here on return a copy of the shared pointer taken under the build lock. It
// stays valid after a rebuild, though the slot may by then play another source.
std::shared_ptr<ThumpPlayer> DrumSlot::kickThumpPlayer() const
{
    const juce::ScopedLock bl (buildLock);
    return kick != nullptr ? kick->thumpPlayer : nullptr;
}

std::shared_ptr<KickBuffer> DrumSlot::kickBuffer() const
{
    const juce::ScopedLock bl (buildLock);
    return kick != nullptr ? kick->buffer : nullptr;
}

std::shared_ptr<GrainCloud> DrumSlot::leadGrainCloud() const
{
    const juce::ScopedLock bl (buildLock);
    return grains.empty() ? nullptr : grains.front();
}

std::vector<std::shared_ptr<GrainCloud>> DrumSlot::grainClouds() const
{
    const juce::ScopedLock bl (buildLock);
    return grains;
}

std::shared_ptr<SampleSource> DrumSlot::sampleSource() const
{
    const juce::ScopedLock bl (buildLock);
    return sample;
}

void DrumSlot::finishCurveRendersLocked() const
{
    if (flex == nullptr)
        return;
    flex->ampEnvelope.waitUntilIdle();
    flex->pitchEnvelope.waitUntilIdle();
}

std::shared_ptr<FlexCurves> DrumSlot::flexCurves() const
{
    const juce::ScopedLock bl (buildLock);
    return flex;
}

int DrumSlot::numVoices() const
{
    // Counts the live voices only; a kick's buffer voices are not included.
    const juce::ScopedLock sl (slotLock);
    return (int) voices.size();
}

void DrumSlot::timerCallback()
{
    const ScopedInstanceClock instance (slotHub != nullptr ? slotHub->getClock() : nullptr);
    // Keeps a rebuild from replacing the slot's sources while the due callbacks run.
    const juce::ScopedLock bl (buildLock);
    runDueCallbacks();
}

} // namespace mavik
