/*
 * Renders metallic hits as two parts added into the same buffer: a grain part read from a sample
 * cloud and an analog part taken from an oscillator bank. The hi-hat voice starts and stops both
 * together and frees itself once both are over; the cymbal reuses this and differs in how a hit
 * starts. Each part runs its own envelope, a hold followed by a decay whose multiplier is chosen
 * per hit with random spread. A sample-rate change is only flagged, and the next hit start
 * recalculates the multipliers. That recalculation overwrites the decays, so a hit's decay has to
 * be set after it.
 */
#include "voices/HiHatVoice.h"

#include "core/EventHub.h"
#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"

#include "dsp/GaussRandom.h"

namespace mavik
{
namespace
{
/** The hold (samples) and decay multiplier of an open or closed hit, with a fresh
    random spread. The grain and analog parts differ only in the open corner's base. */
float openClosedDecay (const ParamValue* p, bool isOpen, float openBase, int& hold, VoiceRandom& random)
{
    const float r = gaussRandom01 (random);
    // Open hits read entries 0 and 1 (decay and its spread), closed hits entries 2 and 3.
    const int decayLocal = isOpen ? 0 : 2;
    const float d = (float) p[decayLocal], spread = (float) p[decayLocal + 1] * (float) p[decayLocal + 1];
    hold = isOpen ? (int) ParamUnits::metalHoldSamples (d, ProcessWide::sampleRate.load()) : 0;
    const float corner = isOpen ? ParamUnits::openHatCornerHz (d, openBase) : ParamUnits::closedHatCornerHz (d);
    // With the spread knob at 0.5 (squared 0.25) and r = 0.5, the corner is scaled by 0.55 × 0.25
    // + 1 = 1.1375. A knob at 0 leaves the corner as it is.
    return decayMultiplier (corner * ((2.5f * r - 0.7f) * spread + 1.0f));
}
} // namespace
//==============================================================================
AnalogHiHatVoice::AnalogHiHatVoice (const ParamValue* slotParams, const ParamValue* all, std::shared_ptr<MetalOscillatorBank> b)
    : p (slotParams), allParams (all), bank (std::move (b))
{
    recomputeRates();
}

void AnalogHiHatVoice::recomputeRates() noexcept
{
    holdMul = decayMultiplier (ParamUnits::metalHoldCornerHz);
    tail.updateRates();
    // Stands in until setOpen or setHoldAndDecay gives the hit its own decay; running this after
    // either one discards what it set.
    decayMul = decayMultiplier (5.0f);
}

void AnalogHiHatVoice::begin (float velocity)
{
    gain = velocityGain (velocity, allParams);
    envelope.restart();
    ramp = 0.0f;
    tail.clear();
    sounding = true;
}

void AnalogHiHatVoice::startNote (int, float velocity, juce::SynthesiserSound*, int) { begin (velocity); }

void AnalogHiHatVoice::setOpen (bool isOpen, VoiceRandom& random)
{
    decayMul = openClosedDecay (p, isOpen, ParamUnits::openHatAnalogBaseHz, hold, random);
}

void AnalogHiHatVoice::setHoldAndDecay (int holdSamples, float decayMultiplier) noexcept
{
    hold = holdSamples;
    decayMul = decayMultiplier;
}

// A tail-off request that does not yet end the hit leaves the part sounding, with its hold cut and
// the tail shaping the decay. A final request, or a stop without tail-off, silences it at once.
void AnalogHiHatVoice::stopNote (float, bool allowTailOff)
{
    hold = 0;
    if (allowTailOff && ! tail.request())
        return;
    if (! allowTailOff)
        envelope.restart();
    sounding = false;
}

void AnalogHiHatVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (! sounding)
        return;
    // With both mixes at zero the part ends here, so it does not keep the voice busy until the
    // envelope fades.
    if ((float) p[HiHatParam::analogMix] + (float) p[HiHatParam::noiseMix] < 0.001f)
    {
        sounding = false;
        return;
    }
    const bool stereo = (float) p[SlotParam::stereo] > 0.0f;
    if (count > MetalOscillatorBank::capacity || ! bank->render (count, stereo ? 2 : 1))
        return;

    if (tail.active())
        hold = 0;
    const float afterHold = tail.multiplier (decayMul);
    // Both channels follow one envelope, computed once per sample for both. The
    // part ends on the sample its envelope fades out, whatever the block sizes.
    const bool both = out.getNumChannels() >= 2;
    const float* src0 = bank->output().getReadPointer (0);
    const float* src1 = bank->output().getReadPointer (stereo ? 1 : 0);
    float* dst0 = out.getWritePointer (0, start);
    float* dst1 = out.getWritePointer (both ? 1 : 0, start);
    // The loop works on copies, written back afterwards, so the next block carries on from the
    // following sample.
    HitEnvelope e = envelope;
    float r = ramp;
    int h = hold;
    for (int i = 0; i < count; ++i)
    {
        // A hold of 3 gives three samples at holdMul, and the fourth takes afterHold. The counter
        // then runs on below zero, which still counts as no hold.
        const float m = h >= 1 ? holdMul : afterHold;
        --h;
        // The gain climbs from 0.125 on the first sample to 1 on the eighth, so a hit does not
        // start with a step.
        r = std::min (r + 0.125f, 1.0f);
        e.advance (m);
        const float level = gain * r * (useSmooth ? e.smooth : e.level);
        dst0[i] += level * src0[i];
        if (both)
            dst1[i] += level * src1[i];
        if (e.smooth <= 0.001f)
        {
            sounding = false;
            break;
        }
    }
    envelope = e;
    ramp = r;
    hold = h;
}

//==============================================================================
HiHatVoice::HiHatVoice (int slot, ParamValue* all, std::shared_ptr<GrainCloud> g, std::shared_ptr<MetalOscillatorBank> b)
    : BaseVoice (slot, all), grains (std::move (g)), bank (std::move (b)), analog (params, all, bank)
{
    setVoiceName ("hihatvoice_" + juce::String (slot));
    recomputeRates();
}

void HiHatVoice::sampleRateChanged()
{
    // The multipliers stay untouched until the next hit start consumes this flag, so a hit already
    // sounding keeps its decay.
    ratesChanged = true;
    // Making the bank's converter allocates; from the audio thread the engine's timer does it.
    if (! EventHub::isCurrentThreadRealtime())
        bank->prepareForRate();
}

void HiHatVoice::recomputeRates()
{
    holdMul = decayMultiplier (ParamUnits::metalHoldCornerHz);
    tail.updateRates();
    decayMul = decayMultiplier (5.0f);
    analog.recomputeRates();
    bank->markRatesChanged();
}

void HiHatVoice::setDefaultParameters() { writeDefaults (params); }

void HiHatVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::hihat, params, 0); }

void HiHatVoice::releaseVoiceResources()
{
    if (grains != nullptr)
        grains->clearFollowers();
}

void HiHatVoice::resetForNote (float velocity)
{
    // Comes first because it overwrites decayMul in both parts; startNote has to run before
    // setOpen for the chosen decay to survive a pending rate change.
    if (ratesChanged.exchange (false))
        recomputeRates();
    gain = velocityGain (velocity, allParams);
    // The hit keeps this pointer until it ends. Without a cloud the length counts as 0 and the
    // grain part is over in its first block.
    cloud = grains != nullptr ? grains->cloud() : nullptr;
    tail.clear();
    grainOver = false;
    envelope.restart();
}

void HiHatVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    resetForNote (velocity);
    const int length = cloud != nullptr ? cloud->getNumSamples() : 0;
    // Starts at a random point in roughly the first half of the cloud: a length of 44100 gives 256
    // up to about 22306. In stereo the right channel draws its own start, otherwise both sides
    // read the same samples.
    grainPos[0] = grainPos[1] = 256 + (int) random.range (0.0f, (float) length / 2.0f);
    if (isStereo())
        grainPos[1] = 256 + (int) random.range (0.0f, (float) length / 2.0f);
    // The bank's seed comes from the voice's own random source, so a repeated hit seed repeats the
    // bank's part too. Adding or removing a draw before this changes the sound of every seeded
    // hit.
    bank->restartForHit (VoiceRandom::seedFrom ((uint32_t) random.next15(), (uint32_t) random.next15()));
    analog.begin (velocity);
}

// Each part makes its own random draw, so with a nonzero spread their decays differ slightly
// within one hit.
void HiHatVoice::setOpen (bool isOpen)
{
    open = isOpen;
    decayMul = openClosedDecay (params, isOpen, ParamUnits::openHatGrainBaseHz, hold, random);
    analog.setOpen (isOpen, random);
}

void HiHatVoice::stopNote (float velocity, bool allowTailOff)
{
    hold = 0;
    if (allowTailOff)
    {
        if (tail.request())
        {
            clearCurrentNote();
            cloud.reset();
        }
    }
    else
    {
        envelope.restart();
        clearCurrentNote();
        grainPos[0] = grainPos[1] = 0;
        cloud.reset();
    }
    // The analog part has its own tail, cleared at the same hit start, so it has to receive every
    // request the grain part gets.
    analog.stopNote (velocity, allowTailOff);
}

void HiHatVoice::renderGrain (juce::AudioBuffer<float>& out, int start, int count)
{
    if (grainOver)
        return;
    const int length = cloud != nullptr ? cloud->getNumSamples() : 0;
    // The channel further into the cloud sets the limit: length 1000 with positions 900 and 950
    // leaves 50 samples. A position beyond the end makes this negative, which the test below
    // catches.
    const int n = std::min (length - std::max (grainPos[0], grainPos[1]), count);
    const float g = gain * p (HiHatParam::grainMix);

    if (tail.active())
        hold = 0;
    const float afterHold = tail.multiplier (decayMul);

    // When the cloud runs out exactly at the block's end this stays false; the next block then
    // finds n = 0 and ends the part.
    bool over = n < count;
    if (grainPos[0] < length && n > 0)
    {
        // One envelope for both channels, as for the analog part. The grain ends on
        // the sample its envelope fades out, whatever the block sizes.
        const bool both = out.getNumChannels() >= 2;
        const float* read0 = cloud->getReadPointer (0) + grainPos[0];
        const float* read1 = cloud->getReadPointer (0) + grainPos[both ? 1 : 0];
        float* dst0 = out.getWritePointer (0, start);
        float* dst1 = out.getWritePointer (both ? 1 : 0, start);
        HitEnvelope e = envelope;
        int h = hold;
        for (int i = 0; i < n; ++i)
        {
            const float m = h >= 1 ? holdMul : afterHold;
            --h;
            e.advance (m);
            const float level = useSmooth ? e.smooth : e.level;
            dst0[i] += g * read0[i] * level;
            if (both)
                dst1[i] += g * read1[i] * level;
            if (e.smooth <= 0.0005f)
            {
                over = true;
                break;
            }
        }
        envelope = e;
        hold = h;
        grainPos[0] += n;
        grainPos[1] += n;
    }
    else
    {
        over = true;
    }
    grainOver = over;
}

void HiHatVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (! isVoiceActive() || count <= 0)
        return;
    renderGrain (out, start, count);
    analog.renderNextBlock (out, start, count);
    // Either part may finish first; the voice is freed only when neither has anything left to
    // play.
    if (grainOver && ! analog.isSounding())
    {
        clearCurrentNote();
        cloud.reset();
    }
}

//==============================================================================
void CymbalVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::cymbal, params, 0); }

void CymbalVoice::setDefaultParameters()
{
    // writeDefaults covers the parameters alone; a cymbal's defaults also include its grain cloud.
    writeDefaults (params);
    if (grains != nullptr)
        grains->loadByName ("cymbal2");
}

void CymbalVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    // Must precede the decay set below, since a pending rate change resets it.
    resetForNote (velocity);
    const float r = gaussRandom01 (random);
    const float rate = ProcessWide::sampleRate.load();
    const float d = p (CymbalParam::decay), spread = p (CymbalParam::decayRandom) * p (CymbalParam::decayRandom);
    hold = (int) ParamUnits::metalHoldSamples (d, rate);
    // One draw serves both parts here, unlike the hi-hat, so grain and analog decay alike.
    decayMul = decayMultiplier (ParamUnits::cymbalCornerHz (d) * ((2.5f * r - 0.7f) * spread + 1.0f));
    bank->setCymbalMode (true);

    // The offset does not depend on the cloud's length: a draw of 12800 gives 256 + 100 = 356.
    grainPos[0] = grainPos[1] = 256 + (int) ((float) random.next15() / 127.99609f);
    if (isStereo())
        grainPos[1] = 256 + (int) ((float) random.next15() / 127.99609f);
    bank->restartForHit (VoiceRandom::seedFrom ((uint32_t) random.next15(), (uint32_t) random.next15()));

    analog.begin (velocity);
    analog.setHoldAndDecay (hold, decayMul);
    useSmooth = true;
    analog.setUseSmooth (true);
}

} // namespace mavik
