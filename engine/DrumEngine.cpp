#include "engine/DrumEngine.h"

#include "core/DrumKind.h"
#include "core/ParameterIndices.h"
#include "dsp/BufferMix.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include "core/ProcessWide.h"
#include "dsp/DspCommon.h"
#include "voices/KickVoice.h"
#include "samples/SampleSource.h"
#include "voices/HiHatVoice.h"

namespace mavik
{
namespace
{
constexpr int noteMapRecomputeKey = 1;
// Voices ignore the channel. It is 1, not 0: juce::Synthesiser::startVoice reads
// its pitch-wheel table at channel - 1.
constexpr int voiceChannel = 1;

/** Whether the first two channels hold only numbers over [start, start + count). */
bool finiteRange (const juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    return allFinite (buffer.getReadPointer (0, start), count) && allFinite (buffer.getReadPointer (1, start), count);
}
} // namespace

DrumEngine::DrumEngine (ParameterArray& p, std::shared_ptr<EventHub> h, juce::AudioProcessor& proc, KitDescription& k, SequencerData& seq)
    : EventListener (std::move (h), "DrumEngine"), params (p), processor (proc), kit (k), sequencer (seq), clock (seq),
      sound (new DummySound()), reverb (&p[(size_t) parameterIndex (ParamBlocks::reverb, 0)])
{
    strips[0] = std::make_unique<MixStrip> (&params[(size_t) parameterIndex (ParamBlocks::group1, 0)], false);
    strips[1] = std::make_unique<MixStrip> (&params[(size_t) parameterIndex (ParamBlocks::group2, 0)], false);
    strips[2] = std::make_unique<MixStrip> (&params[(size_t) parameterIndex (ParamBlocks::mainStrip, 0)], true);

    {
        const juce::ScopedLock sl (lock);
        for (int i = 0; i < numEngineSlots; ++i)
        {
            auto& s = slots[(size_t) i];
            s = std::make_unique<DrumSlot>();
            s->setIndex (i);
            s->setParams (params.data());
            s->setHub (getHub());
            s->makeEmpty();
            slotBuses[(size_t) i] = std::make_shared<SlotBus> (i < 3 ? 0 : 1);
        }
    }

    for (auto* bus : { &groupBus1, &groupBus2, &reverbBus, &echoBus })
        bus->clear();

    auto& hub = *getHub();
    hub.subscribe (Events::auditionDrum, this);
    // Listening for 1000 as the design's engine does; the processor already told the
    // engine which block changed before it announced the value, so it needs no handling.
    hub.subscribe (Events::parameterChanged, this);
    hub.subscribe (Events::sampleRateChanged, this);
    hub.subscribe (Events::drumKindChanged, this);

    for (auto& s : strips)
        s->readParameters();
    reverb.readParameters();
    blockChanged (-1);
    // No timer of its own: the processor's tick runs timerCallback, one wake-up
    // of the message thread for both.
    ready = true;
    computeNoteMap();
}

DrumEngine::~DrumEngine()
{
    TaskTimer::stopTimer();
    detachFromHub();
    for (auto& s : slots)
        s.reset();
}

//==============================================================================
void DrumEngine::computeNoteMap() noexcept { mavik::computeNoteMap (kit, noteSlot); }

int DrumEngine::slotForNote (int noteNumber) const noexcept
{
    return noteSlot[(size_t) (((noteNumber % noteRange) + noteRange) % noteRange)];
}

int DrumEngine::firstNoteOfSlot (int s) const noexcept { return s >= 0 && s < numPlayableSlots ? kit.firstNote[(size_t) s].load() : 0; }

//==============================================================================
void DrumEngine::render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, int numSamples)
{
    if (! ready || processor.getSampleRate() <= 0.0 || numSamples <= 0 || numSamples > busCapacity)
        return;

    const juce::ScopedLock sl (lock);

    if (mixGainsDirty.exchange (false))
        updateMixGains();

    {
        size_t b = 0;
        for (auto* bus : { &groupBus1, &groupBus2, &reverbBus, &echoBus })
        {
            if (busWrittenUpTo[b] > 0)
                bus->clear (0, busWrittenUpTo[b]);
            busWrittenUpTo[b++] = 0;
        }
    }
    mainSilent = true;

    if (sequencer.sequencerOn.load())
    {
        renderSequencerMode (out, midi, numSamples);
        return;
    }

    int position = 0;
    for (const auto metadata : midi)
    {
        const int t = metadata.samplePosition;
        if (t < 0)
            continue;
        if (t >= numSamples)
            break;
        if (t > position)
        {
            renderSubBlock (out, position, t - position);
            position = t;
        }
        if (ready)
            handleMidiEvent (metadata.getMessage());
    }
    if (position < numSamples)
        renderSubBlock (out, position, numSamples - position);
}

void DrumEngine::renderSubBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    for (auto& ib : slotBuses)
    {
        ib->hasAudio = false;
        ib->peak.store (0.0f, std::memory_order_relaxed);
    }

    for (int j = 0; j < numEngineSlots; ++j)
    {
        auto& s = *slots[(size_t) j];
        // Nothing to render where nothing sounds (most slots, most of the time), and
        // nothing to tend but a kick's buffer.
        if (! s.maySound() && ! s.holdsKick())
            continue;
        // A slot being rebuilt is skipped, never waited for.
        const juce::ScopedTryLock rl (s.renderTryLock);
        if (! rl.isLocked())
            continue;
        if (const auto* kick = s.kickParts(); kick != nullptr && s.isReady() && ! processor.isNonRealtime() && kick->thread->renderIsDue())
            startKickRenderIfAllowed (s);
        auto& bus = *slotBuses[(size_t) j];
        s.renderVoicesLocked (bus, start, count);
        // The last guard: a drum whose output is not a number falls silent rather
        // than reach the mix, the outputs and the host's mix bus. The same pass
        // finds the peak for the meters.
        if (bus.hasAudio)
        {
            const auto most = std::max (largestMagnitudeBits (bus.buffer.getReadPointer (0, start), count),
                                        largestMagnitudeBits (bus.buffer.getReadPointer (1, start), count));
            if (most >= infiniteMagnitudeBits)
            {
                s.silenceLocked();
                bus.buffer.clear (start, count);
                bus.subBlockPeak = 0.0f;
            }
            else
            {
                std::memcpy (&bus.subBlockPeak, &most, sizeof most);
            }
        }
    }

    mixSubBlock (out, start, count);

    const int channels = out.getNumChannels();
    if (channels >= OutputChannels::group1 + 2 && groupSounding[0])
        for (int ch = 0; ch < 2; ++ch)
            addInto (out, OutputChannels::group1 + ch, start, groupBus1, ch, start, count);
    if (channels >= OutputChannels::group2 + 2 && groupSounding[1])
        for (int ch = 0; ch < 2; ++ch)
            addInto (out, OutputChannels::group2 + ch, start, groupBus2, ch, start, count);
    for (int j = 0; j < numEngineSlots; ++j)
    {
        const auto& ib = *slotBuses[(size_t) j];
        if (! ib.hasAudio || ib.buffer.hasBeenCleared())
            continue;
        for (int ch = 0; ch < 2; ++ch)
            if (OutputChannels::drum (j) + ch < channels)
                addInto (out, OutputChannels::drum (j) + ch, start, ib.buffer, ch, start, count);
    }
}

bool DrumEngine::hostIsPlaying() const
{
    if (auto* playHead = processor.getPlayHead())
        if (const auto position = playHead->getPosition())
            return position->getIsPlaying();
    return false;
}

void DrumEngine::renderSequencerMode (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, int numSamples)
{
    auto isControl = [] (const juce::MidiMessage& m) {
        return m.isNoteOn() || (m.isController() && (m.getControllerNumber() == 123 || m.getControllerNumber() == 120));
    };
    const bool playing = hostIsPlaying();

    auto it = midi.begin();
    int pos = 0, left = numSamples;
    while (left > 0)
    {
        // In sequencer mode notes do not play drums: everything but a note-on or an
        // all-notes/all-sound-off controller is passed over.
        std::optional<juce::MidiMessage> control;
        int t = 0;
        for (; it != midi.end(); ++it)
        {
            const auto metadata = *it;
            if (metadata.samplePosition < pos || metadata.samplePosition >= pos + left)
                continue;
            const auto m = metadata.getMessage();
            if (m.getRawDataSize() == 0 || m.getRawDataSize() > 3 || ! isControl (m))
                continue;
            control = m;
            t = metadata.samplePosition;
            ++it;
            break;
        }

        const int span = control ? t - pos : left;
        const bool noteOnPending = control && control->isNoteOn();
        for (int done = 0; done < span;)
        {
            stepTrigger (noteOnPending);
            const int piece = clock.samplesUntilNextStep (span - done);
            renderSubBlock (out, pos + done, piece);
            clock.advance (piece, playing);
            done += piece;
        }

        if (control)
        {
            checkSampleRate();
            if (control->isNoteOn())
            {
                clock.startPattern (control->getNoteNumber());
            }
            else
            {
                stopSequencer();
                if (control->isAllSoundOff())
                    silence (true);
            }
        }
        pos += span;
        left -= span;
    }
}

void DrumEngine::stepTrigger (bool noteOnPending)
{
    if (! clock.stepDue())
        return;
    if (clock.currentStep() >= SequencerData::stepsPerPattern)
        return;

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        bool open = false;
        if (! clock.slotFires (i, open))
            continue;
        // The note-on read in this block restarts the pattern; only step 0 still fires.
        if (noteOnPending && clock.getStepPos() > 0.5)
            break;
        const int note = kit.firstNote[(size_t) i] + (open ? 1 : 0);
        if (! rebuildingSlot)
            triggerNote (juce::MidiMessage::noteOn (1, note, 1.0f));
        getHub()->publish (Events::drumTriggered, note % noteRange);
    }
    clock.scheduleNext();
}

void DrumEngine::stopSequencer()
{
    clock.stop();
    // Told to the page half a second later by the message thread's timer; the
    // audio thread only leaves the time.
    refreshDueMs = juce::Time::currentTimeMillis() + 500;
}

void DrumEngine::startFromPage (int pattern)
{
    const ScopedInstanceClock instance (getHub() != nullptr ? getHub()->getClock() : nullptr);
    const juce::ScopedLock sl (lock);
    if (sequencer.sequencerOn.load())
        clock.startPattern (pattern);
}

void DrumEngine::selectPattern (int pattern)
{
    const ScopedInstanceClock instance (getHub() != nullptr ? getHub()->getClock() : nullptr);
    const juce::ScopedLock sl (lock);
    clock.selectPattern (pattern);
}

void DrumEngine::timerCallback()
{
    const ScopedInstanceClock instance (getHub() != nullptr ? getHub()->getClock() : nullptr);
    if (samplesNeedReload.exchange (false))
    {
        for (auto& s : slots)
        {
            if (auto source = s->sampleSource())
                source->loadSample (source->record(), true);
            s->convertSoundsForRate();
        }
        if (reverb.needsRoomForRate())
        {
            const juce::ScopedLock sl (lock);
            reverb.rateChanged (true);
        }
    }
    makeEchoResidentIfUsed();
    auto due = refreshDueMs.load();
    if (due != 0 && juce::Time::currentTimeMillis() >= due && refreshDueMs.compare_exchange_strong (due, 0))
        getHub()->publish (Events::lookChanged, 1);
    TaskTimer::timerCallback();
}

void DrumEngine::makeEchoResidentIfUsed()
{
    // Checked on the message thread at each build and tick: a send raised by the
    // user or a host finds the lines resident within a tick, before the audio
    // thread has written more than a few pages of them.
    for (const int group : { ParamBlocks::group1, ParamBlocks::group2 })
        if ((float) params[(size_t) parameterIndex (group, StripParam::echoSend)] != 0.0f)
        {
            tempoEcho.makeResident();
            return;
        }
}

bool DrumEngine::kickBufferReadyOffline (KickParts& kick)
{
    // Offline, a kick plays its buffer as real time does once the buffer is current,
    // and the buffer is brought up to date here, at the hit, rather than by the
    // worker at the machine's pace. A hit still playing the buffer keeps it: this
    // hit is then synthesised live, as real time does while the buffer is stale.
    if (kick.thread->holdsCurrentSound())
        return true;
    if (kick.buffer == nullptr || kick.bufferVoices.empty() || ! kick.thread->worthRenderingHere())
        return false;
    for (auto& v : kick.bufferVoices)
        if (v->isVoiceActive())
            return false;
    kick.thread->beginPass();
    startVoice (kick.maker.get(), sound.get(), voiceChannel, 0, 1.0f);
    return kick.thread->renderHere();
}

void DrumEngine::startKickBufferRenders()
{
    // Each kick's worker starts on its buffer now, while the host finishes setting
    // up, rather than at the first block; an offline hit that comes before it is
    // done waits for it.
    const juce::ScopedLock el (lock);
    for (auto& slot : slots)
        if (const auto* kick = slot->kickParts(); kick != nullptr && slot->isReady() && kick->thread->renderIsDue())
        {
            const juce::ScopedLock sl (slot->slotLock);
            startKickRenderIfAllowed (*slot);
        }
}

void DrumEngine::startKickRenderIfAllowed (DrumSlot& s)
{
    const juce::ScopedLock vl (s.voiceLock);
    auto& kick = *s.kickParts();
    if (s.getKind() != DrumKind::kick || ! s.isReady() || kick.buffer == nullptr)
        return;
    // A playing buffer is never overwritten.
    for (auto& v : kick.bufferVoices)
        if (v->isVoiceActive())
            return;
    // A render under way clears "busy" when it ends; marked busy here, after it
    // cleared it and before it says it has stopped, the buffer would stay unplayable
    // with nothing left to render it.
    if (kick.thread->isRendering())
        return;
    kick.buffer->busy = true;
    kick.thread->beginPass();
    startVoice (kick.maker.get(), sound.get(), voiceChannel, 0, 1.0f);
    kick.validFrom = juce::Time::currentTimeMillis() + 1000;
    kick.thread->startRendering();
}

void DrumEngine::silence (bool cut) noexcept
{
    for (auto& s : slots)
    {
        const juce::ScopedTryLock rl (s->renderTryLock);
        if (! rl.isLocked())
            continue;
        if (cut)
        {
            s->cutAllLocked();
        }
        else
        {
            const juce::ScopedLock vl (s->voiceLock);
            s->tailOffAllLocked();
        }
    }
    if (cut)
        effectsFadeLeft = effectsFadeLength = std::max (1, (int) std::ceil (0.003 * ProcessWide::sampleRateD.load()));
}

void DrumEngine::fadeEffectOut (juce::AudioBuffer<float>& bus, int start, int count) noexcept
{
    if (effectsFadeLeft <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        const int left = effectsFadeLeft - i;
        const float g = left <= 0 ? 0.0f : 0.5f - 0.5f * std::cos (pi * (float) left / (float) (effectsFadeLength + 1));
        bus.getWritePointer (0, start)[i] *= g;
        bus.getWritePointer (1, start)[i] *= g;
    }
}

void DrumEngine::updateMixGains() noexcept
{
    const float halfPower = std::sqrt (0.5f);
    for (int j = 0; j < numEngineSlots; ++j)
    {
        auto& ib = *slotBuses[(size_t) j];
        if (j >= numPlayableSlots)
        {
            ib.gainL = ib.gainR = 0.0f;
            continue;
        }
        // Clamped so that a stray value from a damaged state can never make a NaN.
        const float pan = juce::jlimit (0.0f, 1.0f, (float) params[(size_t) parameterIndex (j, SlotParam::pan)]);
        const float volume = (float) params[(size_t) parameterIndex (j, SlotParam::volume)];
        ib.gainL = std::sqrt (1.0f - pan) * volume * halfPower;
        ib.gainR = std::sqrt (pan) * volume * halfPower;
    }
}

void DrumEngine::mixSubBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    for (auto& st : strips)
        st->refreshIfChanged();

    std::array<bool, 2> groupFed { false, false };
    for (int j = 0; j < numEngineSlots; ++j)
    {
        auto& ib = *slotBuses[(size_t) j];
        if (! ib.hasAudio)
            continue;
        const float peak = ib.subBlockPeak;
        ib.peak.store (peak, std::memory_order_relaxed);
        ib.peakReset.store (false, std::memory_order_relaxed);
        if (j >= numPlayableSlots)
            continue;
        const float level = std::min (1.0f, std::sqrt (peak) * (ib.gainL + ib.gainR) * 0.5f);
        if (level > ib.meterLevel.load (std::memory_order_relaxed))
            ib.meterLevel.store (level, std::memory_order_relaxed);
        const int g = ib.group.load (std::memory_order_relaxed) == 0 ? 0 : 1;
        auto& bus = g == 0 ? groupBus1 : groupBus2;
        addInto (bus, 0, start, ib.buffer, 0, start, count, ib.gainL);
        addInto (bus, 1, start, ib.buffer, 1, start, count, ib.gainR);
        groupFed[(size_t) g] = true;
    }

    // A strip with nothing coming in that silence would not change is skipped: its
    // bus stays silent, exactly as processing it would have left it.
    juce::AudioBuffer<float>* groupBuses[2] = { &groupBus1, &groupBus2 };
    for (size_t g = 0; g < 2; ++g)
        groupSounding[g] = groupFed[g] || ! skipSilence || ! strips[g]->restsOnSilence();
    // Both at once where both sound: their feedback chains then overlap in time.
    const bool bothSound = groupSounding[0] && groupSounding[1];
    if (bothSound)
        MixStrip::processGroups (*strips[0], groupBus1, *strips[1], groupBus2, start, count);
    for (size_t g = 0; g < 2; ++g)
    {
        auto& st = *strips[g];
        if (groupSounding[g])
        {
            if (! bothSound)
                st.processGroup (*groupBuses[g], start, count);
            if (! finiteRange (*groupBuses[g], start, count))
            {
                st.reset();
                groupBuses[g]->clear (start, count);
            }
            busWrittenUpTo[g] = start + count;
        }
        else
        {
            st.skipSilentSubBlock();
        }
    }

    if (out.getNumChannels() < 2)
        return;

    bool mainFed = false;
    for (size_t g = 0; g < 2; ++g)
        if (groupSounding[g])
        {
            for (int ch = 0; ch < 2; ++ch)
                addInto (out, ch, start, *groupBuses[g], ch, start, count);
            mainFed = true;
        }

    // Adds each sounding group to an effect's bus at its send level; true if any did.
    const auto sendSoundingGroups = [&] (juce::AudioBuffer<float>& bus, const float (&sends)[2]) {
        bool fed = false;
        for (size_t g = 0; g < 2; ++g)
            if (sends[g] != 0.0f && groupSounding[g])
            {
                for (int ch = 0; ch < 2; ++ch)
                    addInto (bus, ch, start, *groupBuses[g], ch, start, count, sends[g]);
                fed = true;
            }
        return fed;
    };

    const float reverbSends[2] = { (float) params[(size_t) parameterIndex (ParamBlocks::group1, StripParam::reverbSend)],
                                   (float) params[(size_t) parameterIndex (ParamBlocks::group2, StripParam::reverbSend)] };
    if (reverbSends[0] > 0.0f || reverbSends[1] > 0.0f)
    {
        const bool fed = sendSoundingGroups (reverbBus, reverbSends);
        if (fed || ! skipSilence || ! reverb.isResting())
        {
            reverb.readParameters();
            reverb.process (reverbBus, start, count);
            if (! finiteRange (reverbBus, start, count))
            {
                reverb.reset();
                reverbBus.clear (start, count);
            }
            fadeEffectOut (reverbBus, start, count);
            for (int ch = 0; ch < 2; ++ch)
                addInto (out, ch, start, reverbBus, ch, start, count);
            busWrittenUpTo[2] = start + count;
            mainFed = true;
        }
    }

    const float echoSends[2] = { (float) params[(size_t) parameterIndex (ParamBlocks::group1, StripParam::echoSend)],
                                 (float) params[(size_t) parameterIndex (ParamBlocks::group2, StripParam::echoSend)] };
    if (echoSends[0] != 0.0f || echoSends[1] != 0.0f || tempoEcho.hasTail())
    {
        double beatsPerSecond = ProcessWide::hostBpm.load() / 60.0;
        if (! (beatsPerSecond >= 0.01 && beatsPerSecond <= 16.0))
            beatsPerSecond = 2.0;
        const auto e = [this] (int local) { return (double) params[(size_t) parameterIndex (ParamBlocks::echo, local)]; };
        tempoEcho.setParameters (e (EchoParam::feedback), e (EchoParam::time), e (EchoParam::stereo), e (EchoParam::color), beatsPerSecond);
        const bool fed = sendSoundingGroups (echoBus, echoSends);
        if (fed || ! skipSilence || ! tempoEcho.isResting())
        {
            tempoEcho.process (echoBus.getWritePointer (0, start), echoBus.getWritePointer (1, start), count);
            if (! finiteRange (echoBus, start, count))
            {
                tempoEcho.reset();
                echoBus.clear (start, count);
            }
            fadeEffectOut (echoBus, start, count);
            for (int ch = 0; ch < 2; ++ch)
                addInto (out, ch, start, echoBus, ch, start, count);
            busWrittenUpTo[3] = start + count;
            mainFed = true;
        }
        else
        {
            tempoEcho.passSilentSubBlock (count);
        }
    }

    // The fade after an all-sound-off has reached its end: nothing is left to ring.
    if (effectsFadeLeft > 0 && (effectsFadeLeft -= std::min (effectsFadeLeft, count)) == 0)
    {
        reverb.reset();
        tempoEcho.reset();
    }

    auto& mainStrip = *strips[2];
    if (mainFed || ! skipSilence || ! mainStrip.restsOnSilence())
    {
        mainStrip.processMain (out, start, count);
        if (! finiteRange (out, start, count))
        {
            mainStrip.reset();
            for (int ch = 0; ch < 2; ++ch)
                out.clear (ch, start, count);
        }
        mainSilent = false;
    }
    else
    {
        mainStrip.skipSilentSubBlock();
    }
}

//==============================================================================
void DrumEngine::checkSampleRate()
{
    const double hostRate = processor.getSampleRate();
    if ((float) hostRate != ProcessWide::sampleRate.load())
    {
        ProcessWide::storeSampleRate (hostRate);
        getHub()->publish (Events::sampleRateChanged, 0);
    }
    ProcessWide::storeSampleRate (hostRate);
}

void DrumEngine::triggerNote (const juce::MidiMessage& message)
{
    checkSampleRate();

    const int s = slotForNote (message.getNoteNumber());
    if (s < 0)
        return;
    const float velocity = (float) message.getVelocity() / 127.0f;

    auto& drum = *slots[(size_t) s];
    if (! drum.isReady())
        return;

    // A slot being rebuilt holds slotLock; the hit is dropped rather than waited for.
    const juce::ScopedTryLock sl (drum.slotLock);
    if (! sl.isLocked())
        return;
    const bool offline = processor.isNonRealtime();
    auto* kick = drum.getKind() == DrumKind::kick ? drum.kickParts() : nullptr;
    // A render the worker began in real time ends before this hit looks at the buffer
    // (the worker never needs the voice lock, so it is waited for outside it).
    if (offline && kick != nullptr)
        while (kick->thread->isRendering())
            juce::Thread::sleep (1);
    const juce::ScopedLock vl (drum.voiceLock);
    // Offline, a hit plays the curves as they were drawn, never a table still being
    // drawn on its thread: what a render gives must not depend on the machine's speed.
    if (offline)
        drum.finishCurveRendersLocked();
    const bool playBuffer = kick != nullptr && (offline ? kickBufferReadyOffline (*kick) : kick->bufferPlayable());
    auto* voice = drum.takeFreeVoiceLocked (playBuffer);
    if (voice == nullptr)
        return;
    if (auto* drumVoice = dynamic_cast<BaseVoice*> (voice))
        drumVoice->seedHit (VoiceRandom::seedFrom ((uint32_t) s, ++drum.hitCount));
    startVoice (voice, sound.get(), voiceChannel, 0, velocity);

    // The second of a hi-hat slot's two notes plays it open.
    if (drum.getKind() == DrumKind::hihat)
    {
        if (auto* hat = dynamic_cast<HiHatVoice*> (voice))
        {
            const int n = ((message.getNoteNumber() % noteRange) + noteRange) % noteRange;
            hat->setOpen (n > 0 && noteSlot[(size_t) (n - 1)] == s);
        }
    }
}

void DrumEngine::restartHitCounts() noexcept
{
    for (auto& s : slots)
        s->hitCount = 0;
}

void DrumEngine::handleMidiEvent (const juce::MidiMessage& message)
{
    checkSampleRate();

    const int size = message.getRawDataSize();
    if (size == 0 || size > 3)
        return;
    if (message.isAftertouch() || message.isChannelPressure())
        return;

    if (message.isNoteOn())
    {
        if (! rebuildingSlot)
            triggerNote (message);
        getHub()->publish (Events::drumTriggered, message.getNoteNumber() % noteRange);
        return;
    }
    // A host's panic: all-sound-off silences at once, all-notes-off lets every hit
    // go as a new hit of its drum would.
    if (message.isAllSoundOff() || message.isAllNotesOff())
    {
        silence (message.isAllSoundOff());
        return;
    }
    juce::Synthesiser::handleMidiEvent (message);
}

//==============================================================================
void DrumEngine::rebuildPendingSlots()
{
    const juce::ScopedLock sl (lock);
    if (! slotsNeedRebuild)
        return;

    std::vector<std::pair<DrumSlot*, DrumKind>> pending;
    for (int i = 0; i < numEngineSlots; ++i)
    {
        auto& s = *slots[(size_t) i];
        const DrumKind kind = kit.kindOf (i);
        if (s.wasBuiltSinceConstruction() && s.getKind() == kind)
            continue; // a state load built it already, with what that state chose
        pending.emplace_back (&s, kind);
    }

    buildSideBySide (pending, false);
    slotsNeedRebuild = false;
}

void DrumEngine::buildSideBySide (std::vector<std::pair<DrumSlot*, DrumKind>>& pending, bool audioRunning)
{
    // Building a slot is mostly decoding sounds and making grain clouds, and the
    // slots share nothing but locked caches, so they are built side by side, one
    // per core, the kinds with the longest clouds first. This returns, as before,
    // only when every slot is built.
    auto cost = [] (DrumKind k) { return k == DrumKind::cymbal ? 0 : k == DrumKind::hihat ? 1 : k == DrumKind::snare ? 2 : 3; };
    std::stable_sort (pending.begin(), pending.end(), [&] (const auto& a, const auto& b) { return cost (a.second) < cost (b.second); });
    std::atomic<size_t> next { 0 };
    std::exception_ptr failure;
    std::mutex failureLock;
    auto* const clock = ScopedInstanceClock::current();
    auto build = [&] {
        const ScopedInstanceClock instance (clock);
        for (size_t k; (k = next++) < pending.size();)
        {
            try
            {
                pending[k].first->setKind (pending[k].second);
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> g (failureLock);
                failure = std::current_exception();
            }
        }
    };
    // Behind playing audio the builders run at a low priority and the caller just
    // waits, so a kit loaded during playback leaves the audio thread its core.
    auto buildBehindAudio = [&] {
#if defined(__linux__)
        // Low, not idle: on a machine kept busy by others the load still finishes.
        setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
#endif
        build();
    };
    const size_t cores = std::max (1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (size_t h = audioRunning ? 0 : 1; h < std::min (cores, pending.size()); ++h)
    {
        try
        {
            if (audioRunning)
                helpers.emplace_back (buildBehindAudio);
            else
                helpers.emplace_back (build);
        }
        catch (const std::system_error&)
        {
            break; // no thread to spare: this one builds the rest
        }
    }
    build(); // nothing left to do when the helpers took it all
    for (auto& t : helpers)
        t.join();
    if (failure != nullptr)
        std::rethrow_exception (failure);
}

void DrumEngine::rebuildBuiltSlots()
{
    // No engine lock: audio may be running, and a slot being rebuilt only skips
    // its blocks until it is done, as when one slot changes kind.
    std::vector<std::pair<DrumSlot*, DrumKind>> pending;
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        auto& s = *slots[(size_t) i];
        if (s.isReady() && s.numVoices() > 0)
            pending.emplace_back (&s, kit.kindOf (i));
    }
    buildSideBySide (pending, true);
}

void DrumEngine::blockChanged (int block)
{
    if (block == -1)
    {
        for (auto& s : strips)
            s->markParametersChanged();
        for (auto& s : slots)
            if (s != nullptr)
                s->kickSoundChanged();
        computeNoteMap();
    }
    else if (block >= 0 && block < numEngineSlots)
    {
        slots[(size_t) block]->kickSoundChanged();
        computeNoteMap();
    }
    else if (block >= ParamBlocks::group1 && block <= ParamBlocks::mainStrip)
    {
        strips[(size_t) (block - ParamBlocks::group1)]->markParametersChanged();
        computeNoteMap();
    }
}

void DrumEngine::onEvent (int id, int value)
{
    switch (id)
    {
        case Events::auditionDrum:
        {
            if (value < 0 || value > 23)
                break;
            const int note = value < numPlayableSlots ? kit.firstNote[(size_t) value].load() : 0;
            // Auditions come from the message thread; the engine lock keeps them
            // from starting a voice while the audio thread renders it.
            const juce::ScopedLock sl (lock);
            if (! rebuildingSlot)
                triggerNote (juce::MidiMessage::noteOn (1, note, 1.0f));
            break;
        }
        case Events::sampleRateChanged:
        {
            const juce::ScopedLock sl (lock);
            reverb.rateChanged (! EventHub::isCurrentThreadRealtime());
            blockChanged (-1);
            for (auto& s : slots)
                s->sampleRateChanged();
            computeNoteMap();
            // Samples are resampled for the new rate by the timer, off the audio thread.
            samplesNeedReload = true;
            break;
        }
        case Events::drumKindChanged:
        {
            if (value < 0 || value >= numPlayableSlots)
                break;
            rebuildingSlot = true;
            slots[(size_t) value]->setKind (kit.kindOf (value));
            rebuildingSlot = false;
            computeNoteMap();
            callAfterDelay ([this] { computeNoteMap(); }, 1000, noteMapRecomputeKey);
            break;
        }
        default: break;
    }
}

} // namespace mavik
