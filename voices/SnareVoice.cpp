/*
 * Builds a snare hit from the tom's oscillator body, a stretch of recorded grain, a rattle, noise
 * and a series of clap bursts. The tom's startNote runs first and calls back into setupDecay and
 * setupNoiseBand here; the snare then picks its grain positions and starts the first clap. Each
 * block writes the body into work up to bodyEnd, adds the claps over the whole block, then
 * finishes and mixes the result. Body and claps end separately: bodyFinished silences the body for
 * the rest of the hit, while the note lasts until renderClaps reports the end.
 */
#include "voices/SnareVoice.h"

#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"
#include "dsp/BufferMix.h"
#include "dsp/GaussRandom.h"
#include "dsp/VectorMath.h"

namespace mavik
{
namespace
{
}

SnareVoice::SnareVoice (int slot, ParamValue* all, std::shared_ptr<GrainCloud> g, std::shared_ptr<Scratch> scratch)
    : TomVoice (slot, all, std::move (scratch)), grains (std::move (g))
{
    setVoiceName ("snarevoice_" + juce::String (slot));
}

void SnareVoice::setDefaultParameters()
{
    writeDefaults (params);
    if (grains != nullptr)
        grains->loadByName ("snare1");
}

void SnareVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::snare, params, 0); }

// Replaces the tom's version when the tom's startNote calls it: the same random spread, around the
// snare's own decay corner.
void SnareVoice::setupDecay()
{
    const float r = gaussRandom01 (random);
    const float spread = p (TomParam::decayRandom) * p (TomParam::decayRandom);
    decayMul = decayMultiplier (ParamUnits::snareDecayCornerHz (p (TomParam::decay)) * (spread * (1.5f * r - 0.5f) + 1.0f));
}

// The noise band's upper corner reaches its 20000 cap once x is 250. clapTone moves both clap
// corners together, from 1000 and 30 at 0 to 3000 and 70 at 1.
void SnareVoice::setupNoiseBand (float x)
{
    const float tone = p (SnareParam::clapTone);
    for (int ch = 0; ch < 2; ++ch)
    {
        outputFilter[ch].setCoefficients (0.1f, onePoleCoefficient (1.4f * x));
        bandNoise[ch].filter().setCoefficients (onePoleCoefficient (std::min (80.0f * x, 20000.0f)), onePoleCoefficient (x));
        outputFilter[ch].reset();
        clapFilter[ch].setCoefficients (onePoleCoefficient (1000.0f + 2000.0f * tone), onePoleCoefficient (30.0f + 40.0f * tone));
    }
}

void SnareVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int wheel)
{
    TomVoice::startNote (note, velocity, sound, wheel);
    rattle[0] = rattle[1] = 0.0f;
    rattleMul = decayMultiplier (7.0f);
    bodyFinished = false;

    cloud = grains != nullptr ? grains->cloud() : nullptr;
    const int length = cloud != nullptr ? cloud->getNumSamples() : 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        // Each channel starts at its own random place in the first half of the cloud, 256 samples
        // further in, so the two differ.
        grainStart[ch] = 256 + (int) random.range (0.0f, (float) length / 2.0f);
        eq[ch].reset();
        // The second seed argument is 2 or 3 here, where the tom's noise uses 0 and 1.
        clapRandom[ch] = VoiceRandom (VoiceRandom::seedFrom ((uint32_t) random.next15(), 2u + (uint32_t) ch));
        // Set before startClap, which chooses the burst's decay by this count.
        clapCount[ch] = ParamUnits::clapCount (p (SnareParam::clapCount));
        startClap (ch);
    }
}

void SnareVoice::startClap (int ch)
{
    const float rate = ProcessWide::sampleRate.load();
    clapBase = (int) ParamUnits::clapSpacingSamples (p (SnareParam::clapSpacing), rate);
    clapEnv[ch] = 1.0f;
    auto& source = clapRandom[ch];
    // With clapBase at 400 and full randomness the next burst comes after 440 to 1160 samples;
    // with none, after 800.
    clapTimer[ch] = 2.0f * (float) clapBase + source.range ((float) -clapBase, (float) clapBase) * 0.9f * p (SnareParam::clapSpacingRandom);

    float corner =
        ParamUnits::clapDecayCornerHz (p (SnareParam::clapLength)) * (1.0f + source.range (-0.8f, 0.8f) * p (SnareParam::clapLengthRandom));
    corner = std::max (corner, 5.0f);
    // The count is of bursts still to come, so a count of 3 gives four bursts in all. The last two
    // get a lower corner and ring longer, the final one most; this scaling comes after the floor
    // of 5.
    if (clapCount[ch] == 1)
        corner *= 0.9f;
    else if (clapCount[ch] == 0)
        corner *= 0.75f;
    clapDecayK[ch] = onePoleCoefficient (corner);
}

int SnareVoice::renderClaps (int channels, int count, int bodyEnd, bool& ended)
{
    ended = false;
    const float tone = p (SnareParam::clapTone);
    const float k = onePoleCoefficient (ParamUnits::clapToneHz (tone));
    const double f = 2.0 * std::sin (juce::MathConstants<double>::pi * k / 8.0);
    // The claps follow the hit's velocity as the body does.
    const float volume = p (SnareParam::clapVolume) * 0.7f * gain;
    for (int ch = 0; ch < channels; ++ch)
        clapSvf[ch].setCoefficients (f, 0.2875);
    // Each channel's state in locals for the loop: the samples' writes could
    // otherwise alias it, and every step would wait on a store and a load. A clap
    // that starts hands it back, as the start reads and sets the members.
    struct Channel
    {
        float env, timer, decay;
        int count;
        VoiceRandom random;
        StateVariableFilter svf;
        OnePoleTpt::Run band;
        float lowRatio, highRatio;
        float* out;
    } c[2];
    // Takes back just what startClap sets. The count is not among it, as startClap only reads
    // that.
    const auto load = [&] (int ch) {
        c[ch].env = clapEnv[ch];
        c[ch].timer = clapTimer[ch];
        c[ch].decay = clapDecayK[ch];
        c[ch].random = clapRandom[ch];
    };
    // The decay is left out because the sample loop never changes it.
    const auto keep = [&] (int ch) {
        clapEnv[ch] = c[ch].env;
        clapTimer[ch] = c[ch].timer;
        clapCount[ch] = c[ch].count;
        clapRandom[ch] = c[ch].random;
    };
    for (int ch = 0; ch < channels; ++ch)
    {
        load (ch);
        c[ch].count = clapCount[ch];
        c[ch].svf = clapSvf[ch];
        c[ch].band = clapFilter[ch].lowPassFromHere();
        c[ch].lowRatio = c[ch].band.ratio;
        c[ch].highRatio = OnePoleTpt::ratioFor (clapFilter[ch].highTuning());
        c[ch].out = work.getWritePointer (ch);
    }
    // Both ways out of the loop must call this, or the next block would resume from old envelopes,
    // timers and filter states.
    const auto finish = [&] {
        for (int ch = 0; ch < channels; ++ch)
        {
            keep (ch);
            clapSvf[ch] = c[ch].svf;
            clapFilter[ch].finish (c[ch].band);
        }
    };
    // Sample by sample across the channels, so the end is found on its sample.
    for (int i = 0; i < count; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& x = c[ch];
            if (x.count > 0 && x.timer <= 0.0f)
            {
                // The order matters: startClap needs the lowered count to choose the decay, and
                // the current random state so that it does not repeat numbers the noise has
                // already drawn.
                --x.count;
                keep (ch);
                startClap (ch);
                load (ch);
            }
            x.env *= 1.0f - x.decay;
            x.timer -= 1.0f;
            const float white = whiteNoise (x.random);
            const float h = (float) x.svf.processHigh (white);
            // The band's low-pass then its high-pass, one integrator between them.
            x.band.ratio = x.lowRatio;
            float b = x.band.lowPass (white);
            x.band.ratio = x.highRatio;
            b = x.band.highPass (b);
            x.out[i] += x.env * volume * (h + b);
        }
        const bool clapsLeft = c[0].count >= 1 || (channels == 2 && c[1].count >= 1);
        // While the body fills the block, bodyEnd equals count and this cannot pass. With bodyEnd
        // at 100 and the claps already faded, the hit ends at i = 100 and 101 samples sound.
        if (i >= bodyEnd && ! clapsLeft && c[0].env <= 0.005f)
        {
            ended = true;
            finish();
            return i + 1;
        }
    }
    finish();
    return count;
}

void SnareVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (count <= 0 || count > maxBlock || ! isVoiceActive())
        return;

    const int channels = isStereo() ? 2 : 1;
    // At a grainEnv of 0 the grain is scaled by the envelope squared, at 1 by a constant; the mix
    // then multiplies everything by the envelope once more.
    const float grainEnv = p (SnareParam::grainEnv) * p (SnareParam::grainEnv), grainGain = 1.25f * p (SnareParam::grainLevel),
                body = p (SnareParam::bodyLevel), rattleDepth = 2.0f * p (SnareParam::rattleNoise), noiseLevel = p (TomParam::noise);
    const int length = cloud != nullptr ? cloud->getNumSamples() : 0;
    // Without a cloud the length is 0 and the grain starts lie at 256 or beyond, so bodyEnd comes
    // out as 0 and this null pointer is not read.
    const float* grain = cloud != nullptr ? cloud->getReadPointer (0) : nullptr;

    // The body plays until the grain runs out under either channel or its envelope
    // fades, to the sample, whatever the block sizes.
    int bodyEnd = bodyFinished ? 0 : juce::jlimit (0, count, length - std::max (grainStart[0], grainStart[1]));
    // The body writes only up to bodyEnd and the claps add to what is there, so the rest must
    // start at zero.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::clear (work.getWritePointer (ch), count);
    // Both channels' noise in one pass. Where the first channel's body fades early,
    // the second reads less of it than was made; the body is then over and the
    // noise unread until the next hit starts it afresh.
    if (channels == 2 && bodyEnd > 0)
        BandNoise::readPair (bandNoise[0], bandNoise[1], noise.getWritePointer (0), noise.getWritePointer (1), bodyEnd, 1.0f);
    else if (bodyEnd > 0)
        bandNoise[0].read (noise.getWritePointer (0), bodyEnd, 1.0f);
    for (int ch = 0; ch < channels && bodyEnd > 0; ++ch)
    {
        float* nz = noise.getWritePointer (ch);

        float* w = work.getWritePointer (ch);
        // As the tom does, then the noise's tanh, then the rattle following the partials.
        for (int from = 0; from < bodyEnd; from += bodyChunk)
        {
            BodyStretch b;
            stepBody (ch, bodyEnd - from, b);
            // This ends the chunk loop, and when the first channel fades, it also stops the second
            // at the same sample.
            if (b.fadedOut)
                bodyEnd = from + b.length;
            float shapedNoise[bodyChunk];
            // A copy, because the mix needs the noise both ways: through tanh for the rattle and
            // plain for the noise level.
            std::copy (nz + from, nz + from + b.length, shapedNoise);
            tanhInPlace (shapedNoise, b.length);
            // The rattle in a local: the samples' writes could otherwise alias it.
            float rattling = rattle[ch];
            for (int k = 0; k < b.length; ++k)
            {
                const int i = from + k;
                rattling *= rattleMul;
                const float partials = 0.3f * b.sin1[k] + b.sin3[k];
                // A peak lifts the rattle only above what is left of earlier ones: partials of 1.1
                // raise it to 0.35 if it has decayed below that.
                if (partials > 0.75f && partials - 0.75f > rattling)
                    rattling = partials - 0.75f;
                const float s = b.smooth[k], n = nz[i];
                const float r = grain[grainStart[ch] + i];
                // At a body level of 1 the divisor is 1.5, the same as the tom's.
                w[i] = ((0.8f * b.shaped2[k] + partials) * body + shapedNoise[k] * rattling * rattleDepth + n * noiseLevel * s * s
                        + r * grainGain * (s * s * (1.0f - grainEnv) + grainEnv))
                    / (0.15f * body + 1.35f) * s * gain;
            }
            rattle[ch] = rattling;
        }
    }
    // The second test catches a fade on the block's very last sample, where bodyEnd still equals
    // count.
    if (bodyEnd < count || (bodyEnd > 0 && envelope[0].smooth <= 0.001f))
        bodyFinished = true;
    for (int ch = 0; ch < 2; ++ch)
        grainStart[ch] += count;

    bool ended = false;
    const int sounding = renderClaps (channels, count, bodyEnd, ended);
    // Copied before the output stages, since they run on both channels here even in mono.
    if (channels == 1)
        work.copyFrom (1, 0, work, 0, 0, sounding);

    const float low = p (SnareParam::lowEq), mid = p (SnareParam::midEq), high = p (SnareParam::highEq);
    finishOutput (2, sounding, WarmEq::isFlat (low, mid, high), [&] (int ch, float* w, int n) { eq[ch].process (w, n, low, mid, high); });
    for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
        addInto (out, ch, start, work, ch, 0, sounding);

    if (ended)
    {
        cloud.reset();
        endNote();
    }
}

} // namespace mavik
