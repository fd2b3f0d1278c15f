/*
 * Synthesises a tom from three gliding oscillators and band-filtered noise under one decaying
 * envelope per channel. startNote draws the hit's random variations and sets every rate;
 * renderNextBlock then reads the noise, steps the oscillators in chunks of at most bodyChunk
 * samples, mixes, finishes and adds to the output. Stepping is split in two: BodyState advances
 * the feedback state sample by sample and records raw angles, then shapeBody turns a whole chunk
 * into waveforms. setupDecay, setupNoiseBand and the stepping are also used by the snare built on
 * this class.
 */
#include "voices/TomVoice.h"

#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"
#include "dsp/BufferMix.h"
#include "dsp/GaussRandom.h"
#include "dsp/VectorMath.h"

namespace mavik
{
namespace
{
// Keeps a phase, counted in turns, within one turn: 1.25 becomes 0.25 and -0.25 becomes 0.75.
void wrap (float& phase) noexcept
{
    if (phase >= 1.0f)
        phase -= std::floor (phase);
    else if (phase < 0.0f)
        phase -= std::floor (phase);
}
} // namespace

// The later initialisers read scratch, not shared, which has been moved from by then.
TomVoice::TomVoice (int slot, ParamValue* all, std::shared_ptr<Scratch> shared)
    : BaseVoice (slot, all), scratch (shared != nullptr ? std::move (shared) : std::make_shared<Scratch>()), work (scratch->work),
      noise (scratch->noise)
{
    setVoiceName ("tomvoice_" + juce::String (slot));
}

void TomVoice::setDefaultParameters() { writeDefaults (params); }

void TomVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::tom, params, 0); }

void TomVoice::sampleRateChanged()
{
    for (auto& d : distortion)
        d.reconfigure();
}

// The square makes low settings subtle. A decayRandom of 0.5 gives a spread of 0.25, so a draw of
// 1 raises the corner by a quarter and a draw of 0 lowers it by an eighth.
void TomVoice::setupDecay()
{
    const float r = gaussRandom01 (random);
    const float spread = p (TomParam::decayRandom) * p (TomParam::decayRandom);
    decayMul = decayMultiplier (ParamUnits::tomDecayCornerHz (p (TomParam::decay)) * (spread * (1.5f * r - 0.5f) + 1.0f));
}

void TomVoice::setupNoiseBand (float x)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        outputFilter[ch].setCoefficients (0.1f, onePoleCoefficient (x / 1.1f));
        bandNoise[ch].filter().setCoefficients (onePoleCoefficient (2.5f * x), onePoleCoefficient (x / 1.5f));
        outputFilter[ch].reset();
    }
}

void TomVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    gain = velocityGain (velocity, allParams);
    const float rate = ProcessWide::sampleRate.load();
    const float tune = p (TomParam::tune), tuneRandom = p (TomParam::tuneRandom);
    auto drawFrequency = [&] {
        const float t = (1.0f + tuneRandom * tuneRandom * (0.2f * gaussRandom01 (random) - 0.1f)) * tune;
        return ParamUnits::tomTuneHz (t);
    };
    const float f0 = drawFrequency();
    // Mono reuses the first frequency and makes no second draw, so the later random values of a
    // hit differ between mono and stereo.
    const float f1 = isStereo() ? drawFrequency() : f0;

    tail.clear();
    restartAll (envelope);

    const float fm = p (TomParam::fm), fmRandom = p (TomParam::fmRandom);
    float k0, k1;
    if (isStereo())
    {
        const float s = std::min (fmRandom + 0.1f, 1.0f);
        k1 = s * fmRandom * (0.6f * gaussRandom01 (random) - 0.3f) + 1.0f;
        k0 = s * fmRandom * (0.6f * gaussRandom01 (random) - 0.3f) + 1.0f;
    }
    else
    {
        k0 = k1 = fmRandom * fmRandom * (0.6f * gaussRandom01 (random) - 0.3f) + 1.0f;
    }
    fmAmt[0] = 2.0f * fm * k0;
    fmAmt[1] = 2.0f * fm * k1;

    setupDecay();
    // More fm lowers this corner, so a deeper modulation also lasts longer: 4.5 at no fm, 2.5 at
    // full, with decayRandom at 0.
    fmMul = decayMultiplier (4.5f - 2.0f * fm - p (TomParam::decayRandom));
    glideK = onePoleCoefficient (5.0f);
    tail.updateRates();

    const float freqs[2] = { f0, f1 };
    for (int ch = 0; ch < 2; ++ch)
    {
        ph1[ch] = ph2[ch] = ph3[ch] = 0.0f;
        // Each oscillator starts high and glides down in advance(). For a 100 Hz base the first
        // falls from 150 to 50, the second from 250 to 100 and the third from 180 to 100.
        baseInc[ch] = freqs[ch] / rate;
        inc1[ch] = 1.5f * freqs[ch] / rate;
        inc3[ch] = 1.8f * freqs[ch] / rate;
        inc2[ch] = 2.5f * freqs[ch] / rate;
    }
    baseFrequency = 0.5f * (f0 + f1);
    // One band serves both channels, centred on the mean of their frequencies.
    setupNoiseBand (baseFrequency);

    for (int ch = 0; ch < 2; ++ch)
    {
        distortion[ch].setAmount (p (TomParam::dist));
        limiter[ch].reset();
        bandNoise[ch].restart (VoiceRandom::seedFrom ((uint32_t) random.next15(), (uint32_t) ch));
    }
}

void TomVoice::stopNote (float, bool allowTailOff)
{
    if (tail.endsNow (allowTailOff))
        endNote();
}

void TomVoice::endNote() noexcept
{
    tail.clear();
    clearCurrentNote();
}

// The first two phases speed up the third as plain ramps: with fmAmt at 1 and both at 0.5, it runs
// 1.75 times as fast. The wraps come last, so the third sees the first two before they fold back;
// wrapping earlier would change the sound.
void TomVoice::BodyState::advance (float m, float fmMul, float glideK) noexcept
{
    envelope.advance (m);
    fmAmt *= fmMul;
    inc1 += (0.5f * baseInc - inc1) * glideK;
    ph1 += inc1;
    inc2 += (baseInc - inc2) * glideK;
    ph2 += inc2;
    inc3 += (baseInc - inc3) * glideK;
    ph3 += (1.0f + fmAmt * ph1 + 0.5f * fmAmt * ph2) * inc3;
    wrap (ph1);
    wrap (ph2);
    wrap (ph3);
}

// Stores angles in radians; the arrays hold what their names say only after shapeBody. The sample
// that reports the fade is recorded too and still sounds.
bool TomVoice::BodyState::record (BodyStretch& b, int k) const noexcept
{
    b.sin1[k] = twoPi * ph1;
    b.shaped2[k] = twoPi * ph2;
    b.sin3[k] = twoPi * ph3;
    b.level[k] = envelope.level;
    b.smooth[k] = envelope.smooth;
    return envelope.smooth <= 0.001f;
}

TomVoice::BodyState TomVoice::bodyOf (int ch) const noexcept
{
    return { envelope[ch], fmAmt[ch], baseInc[ch], inc1[ch], inc2[ch], inc3[ch], ph1[ch], ph2[ch], ph3[ch] };
}

// baseInc is not written back, as advance() only reads it.
void TomVoice::keepBody (int ch, const BodyState& s) noexcept
{
    envelope[ch] = s.envelope;
    fmAmt[ch] = s.fmAmt;
    inc1[ch] = s.inc1;
    inc2[ch] = s.inc2;
    inc3[ch] = s.inc3;
    ph1[ch] = s.ph1;
    ph2[ch] = s.ph2;
    ph3[ch] = s.ph3;
}

// The second oscillator is softened to tanh of 0.7 times its sine, so it peaks near 0.6.
void TomVoice::shapeBody (BodyStretch& b) noexcept
{
    sinInPlace (b.sin1, b.length);
    sinInPlace (b.shaped2, b.length);
    sinInPlace (b.sin3, b.length);
    for (int k = 0; k < b.length; ++k)
        b.shaped2[k] *= 0.7f;
    tanhInPlace (b.shaped2, b.length);
}

void TomVoice::stepBody (int ch, int count, BodyStretch& b) noexcept
{
    // The state in locals: the stretch's arrays could otherwise alias it, and every
    // step would wait on a store and a load.
    auto state = bodyOf (ch);
    const float m = tail.multiplier (decayMul);
    b.length = std::min (bodyChunk, count);
    b.fadedOut = false;
    for (int k = 0; k < b.length; ++k)
    {
        state.advance (m, fmMul, glideK);
        if (state.record (b, k))
        {
            b.length = k + 1;
            b.fadedOut = true;
        }
    }
    keepBody (ch, state);
    shapeBody (b);
}

// Both channels stop at whichever fades first, so their stretches keep one length.
void TomVoice::stepBodyPair (int count, BodyStretch& b0, BodyStretch& b1) noexcept
{
    auto left = bodyOf (0), right = bodyOf (1);
    const float m = tail.multiplier (decayMul);
    int length = std::min (bodyChunk, count);
    bool fadedOut = false;
    for (int k = 0; k < length; ++k)
    {
        left.advance (m, fmMul, glideK);
        right.advance (m, fmMul, glideK);
        const bool leftFaded = left.record (b0, k);
        // The right channel's record stands before the ||, so it runs even when the left has
        // faded; the other way round, its last sample would be left unfilled.
        if (right.record (b1, k) || leftFaded)
        {
            length = k + 1;
            fadedOut = true;
        }
    }
    keepBody (0, left);
    keepBody (1, right);
    for (auto* b : { &b0, &b1 })
    {
        b->length = length;
        b->fadedOut = fadedOut;
        shapeBody (*b);
    }
}

void TomVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (count <= 0 || count > maxBlock || ! isVoiceActive())
        return;

    // With stereo at 0 both channels are one: channel 1 is a copy of channel 0.
    const int channels = isStereo() ? 2 : 1;
    // The level goes in as the noise is read, so the mix below does not apply it again.
    const float n = p (TomParam::noise);
    // The hit ends on the sample its envelope fades out, not at the end of a
    // block, so it sounds the same whatever the block sizes.
    int sounding = count;

    float* const nz[2] = { noise.getWritePointer (0), noise.getWritePointer (1) };
    float* const w[2] = { work.getWritePointer (0), work.getWritePointer (1) };
    // Stereo runs both channels through each stage at once, where their feedback
    // chains overlap in time; each channel gets what it would alone.
    if (channels == 2)
        BandNoise::readPair (bandNoise[0], bandNoise[1], nz[0], nz[1], sounding, n);
    else
        bandNoise[0].read (nz[0], sounding, n);

    for (int from = 0; from < sounding; from += bodyChunk)
    {
        BodyStretch b[2];
        if (channels == 2)
            stepBodyPair (sounding - from, b[0], b[1]);
        else
            stepBody (0, sounding - from, b[0]);
        // Checking the first stretch is enough, as a pair shares its length and flag.
        if (b[0].fadedOut)
            sounding = from + b[0].length;
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < b[ch].length; ++k)
            {
                const float e = b[ch].level[k], s = b[ch].smooth[k];
                w[ch][from + k] =
                    (0.8f * b[ch].shaped2[k] + 0.3f * b[ch].sin1[k] + b[ch].sin3[k] + s * nz[ch][from + k] * e * e) / 1.5f * s * gain;
            }
    }

    // In mono only the first channel is finished, and the copy then takes the finished sound.
    finishOutput (channels, sounding, true, [] (int, float*, int) {});
    if (channels == 1)
        work.copyFrom (1, 0, work, 0, 0, sounding);

    for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
        addInto (out, ch, start, work, ch, 0, sounding);

    // A fade on the block's last sample leaves sounding equal to count, so the envelopes are
    // checked too. The second counts only in stereo, since mono never advances it.
    if (sounding < count || envelope[0].smooth <= 0.001f || (channels == 2 && envelope[1].smooth <= 0.001f))
        endNote();
}

} // namespace mavik
