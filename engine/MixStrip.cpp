/*
 * Runs the audio of one mixer strip in place on the first two channels of a bus, a sub-block at a
 * time. readParameters turns the parameter block into plain members that the processing then uses;
 * refreshIfChanged has to be called before a sub-block for a marked change to take effect. The
 * limiter's ceiling glides between sub-blocks through previousCeiling. restsOnSilence remembers
 * its proof of rest in resting, which processing and new parameters clear, and skipSilentSubBlock
 * then takes the place of processing.
 */
#include "engine/MixStrip.h"

#include "core/ParameterIndices.h"
#include "dsp/VectorMath.h"

namespace mavik
{
namespace
{
// The hold is a hundredth of a second: at 48000 Hz, 480 samples, with the slow recovery in the
// last 240. MixStrip::reset keeps these values, as CeilingLimiter::reset touches just the gain and
// the running hold.
CeilingLimiter makeStripLimiter()
{
    // Fixed when the strip is built, from the rate at that moment.
    return CeilingLimiter ((int) (ProcessWide::sampleRate.load() / 100.0f), onePoleCoefficient (8.0f));
}
} // namespace

// The strip keeps the pointer and reads through it again at each change, so the block must outlive
// the strip.
MixStrip::MixStrip (const ParamValue* block, bool main) : p (block), isMain (main), limiter { makeStripLimiter(), makeStripLimiter() }
{
    readParameters();
}

void MixStrip::readParameters() noexcept
{
    // Cleared before the values are read: a mark that arrives during the reading stays set and
    // brings another read. Cleared afterwards, it would be lost.
    parametersChanged = false;
    // Rest was proven with the old values and has to be proven again with the new.
    resting = false;
    // A drive of 0.5 is unity gain; 0 halves the signal.
    inputGain = (float) p[StripParam::drive] + 0.5f;
    const float dist = (float) p[StripParam::dist];
    distType = (float) p[StripParam::distType];
    for (auto& d : distortion)
        d.setAmount (dist);
    // One control moves both: at 0 makeup and ceiling are 1, at 0.6 the signal is raised by 1.2
    // and held under 0.76.
    makeup = (float) p[StripParam::limiter] / 3.0f + 1.0f;
    ceiling = 1.0f - 0.4f * (float) p[StripParam::limiter];
    if (isMain)
    {
        compAmount = (float) p[StripParam::compressor];
        eqLow = (float) p[StripParam::eqLow];
        eqMid = (float) p[StripParam::eqMid];
        eqHigh = (float) p[StripParam::eqHigh];
    }
}

// The parameters are read again after the stages are replaced, because a new Distortion has not
// been given its amount. A new compressor needs no such call here: its amountSet is NaN, which
// equals nothing, so the next setAmount works out the coefficients.
void MixStrip::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        distortion[ch] = Distortion();
        eq[ch].reset();
        compressor[ch] = StripCompressor();
        limiter[ch].reset();
    }
    readParameters();
    // Without this the first sub-block would glide from the ceiling used before the reset.
    previousCeiling = ceiling;
}

void MixStrip::refreshIfChanged() noexcept
{
    // The acquire pairs with the store in markParametersChanged, so values written before the mark
    // are seen by the reads that follow.
    if (parametersChanged.load (std::memory_order_acquire))
        readParameters();
}

// The threshold reaches the new ceiling at the start of the next sub-block: from 1 to 0.6 over
// four samples it is 1, 0.9, 0.8, 0.7, and the next sub-block begins at 0.6. The makeup has no
// such glide.
void MixStrip::limit (juce::AudioBuffer<float>& bus, int start, int count) noexcept
{
    auto* l = bus.getWritePointer (0, start);
    auto* r = bus.getWritePointer (1, start);
    if (makeup != 1.0f)
        for (auto* s : { l, r })
            scaleSamples (s, makeup, count);
    CeilingLimiter::processPair (limiter[0], limiter[1], l, r, count, previousCeiling, ceiling);
    previousCeiling = ceiling;
}

void MixStrip::processGroup (juce::AudioBuffer<float>& bus, int start, int count) noexcept
{
    resting = false;
    applyGroupGain (bus, start, count);
    Distortion::processPair (distortion[0], distortion[1], bus.getWritePointer (0, start), bus.getWritePointer (1, start), count, distType);
    // When the control returns to 0, previousCeiling is still below 1, so the limiter runs for one
    // more sub-block to glide up to 1 and is left out after that.
    if (groupLimiterInUse())
        limit (bus, start, count);
}

void MixStrip::processGroups (MixStrip& first, juce::AudioBuffer<float>& firstBus, MixStrip& second, juce::AudioBuffer<float>& secondBus,
                              int start, int count) noexcept
{
    // The strips never meet, so each does what processGroup does, in its order.
    first.resting = second.resting = false;
    first.applyGroupGain (firstBus, start, count);
    second.applyGroupGain (secondBus, start, count);
    // Both arrays go first left, first right, second left, second right; kinds holds one value for
    // each strip.
    Distortion* d[] = { &first.distortion[0], &first.distortion[1], &second.distortion[0], &second.distortion[1] };
    float* channels[] = { firstBus.getWritePointer (0, start), firstBus.getWritePointer (1, start), secondBus.getWritePointer (0, start),
                          secondBus.getWritePointer (1, start) };
    const float kinds[] = { first.distType, second.distType };
    Distortion::processTwoPairs (d, channels, kinds, count);
    if (first.groupLimiterInUse())
        first.limit (firstBus, start, count);
    if (second.groupLimiterInUse())
        second.limit (secondBus, start, count);
}

// Gains from 0.95 to 1.05 count as unity, so a drive of 0.53 leaves the signal alone. The main
// strip has no such band.
void MixStrip::applyGroupGain (juce::AudioBuffer<float>& bus, int start, int count) const noexcept
{
    if (inputGain > 1.05f || inputGain < 0.95f)
        for (int ch = 0; ch < 2; ++ch)
            scaleSamples (bus.getWritePointer (ch, start), inputGain, count);
}

namespace
{
/** The main strip's tube and compressor over both channels; Blend: see pickLanes. */
template <bool Blend>
__attribute__ ((always_inline)) inline void tubeThenCompressor (Distortion::TubeLanes& tubes, StripCompressor::PairLanes& dynamics,
                                                                float* l, float* r, int count) noexcept
{
    // Settled, the sag stays put sample after sample (almost always, on a mix):
    // four samples of a channel then go through the tube at once, and through
    // the compressor at once too while it holds still (less often: a busy mix
    // keeps it moving, and then it takes the four one by one).
    Distortion::TubeLanes spreadTubes[2] = { tubes.spread (0), tubes.spread (1) };
    StripCompressor::PairLanes spreadDynamics[2] = { StripCompressor::spread (dynamics, 0), StripCompressor::spread (dynamics, 1) };
    float* const channels[2] = { l, r };
    // The first sample at which four at once may be tried on the compressor again.
    int nextCompressorTry = 0;
    int i = 0;
    while (i < count)
    {
        int oneByOne = count;
        if (count - i >= 4)
        {
            __m128 out[2];
            // On false, the loop at the end reads the same samples from l and r, so they must
            // still hold the input.
            if (tubes.template fourOfEachSettled<Blend> (spreadTubes, channels, 2, i, out))
            {
                if (i >= nextCompressorTry)
                {
                    __m128 compressed[2];
                    bool settled = true;
                    for (int c = 0; c < 2; ++c)
                    {
                        auto& k = spreadDynamics[c];
                        // The one-by-one steps move the memories in dynamics, so each try starts
                        // from fresh copies; the coefficients stay as spread.
                        k.env = spreadLane (dynamics.env, c);
                        k.smooth = spreadLane (dynamics.smooth, c);
                        k.target = spreadLane (dynamics.target, c);
                        const __m128 env = k.env, smooth = k.smooth, target = k.target;
                        compressed[c] = k.template step<Blend> (out[c]);
                        // Each lane starts from the same memories. If none of the four samples
                        // changes them, running the samples in turn would have started each from
                        // those memories too, so the results agree.
                        settled = settled && sameLanes (k.env, env) && sameLanes (k.smooth, smooth) && sameLanes (k.target, target);
                    }
                    if (settled)
                    {
                        _mm_storeu_ps (l + i, compressed[0]);
                        _mm_storeu_ps (r + i, compressed[1]);
                        i += 4;
                        continue;
                    }
                    // The failed try needs no undoing: it changed spreadDynamics alone, and the
                    // samples were not yet stored.
                    nextCompressorTry = i + unsettledRun;
                }
                alignas (16) float tubed[2][4];
                _mm_store_ps (tubed[0], out[0]);
                _mm_store_ps (tubed[1], out[1]);
                // The tube's output is grouped by channel, the compressor's lanes by sample:
                // sample j of left and right go into lanes 0 and 1.
                for (int j = 0; j < 4; ++j, ++i)
                {
                    float both[4];
                    _mm_storeu_ps (both, dynamics.template step<Blend> (_mm_setr_ps (tubed[0][j], tubed[1][j], 0.0f, 0.0f)));
                    l[i] = both[0];
                    r[i] = both[1];
                }
                continue;
            }
            // After a failed try the tube goes sample by sample for a while before four are tried
            // again; with fewer than four left, it does so to the end.
            oneByOne = std::min (count, i + unsettledRun);
        }
        for (; i < oneByOne; ++i)
        {
            float both[4];
            _mm_storeu_ps (both, dynamics.template step<Blend> (tubes.template step<Blend> (_mm_setr_ps (l[i], r[i], 0.0f, 0.0f))));
            l[i] = both[0];
            r[i] = both[1];
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The template is inlined here so that its body is built with AVX2 instructions. Call it only
// after processorHasAvx2, as another processor cannot run them.
__attribute__ ((target ("avx2"))) void tubeThenCompressorBlending (Distortion::TubeLanes& tubes, StripCompressor::PairLanes& dynamics,
                                                                   float* l, float* r, int count) noexcept
{
    tubeThenCompressor<true> (tubes, dynamics, l, r, count);
}
#endif
} // namespace

void MixStrip::processMain (juce::AudioBuffer<float>& bus, int start, int count) noexcept
{
    resting = false;
    if (inputGain != 1.0f)
        for (int ch = 0; ch < 2; ++ch)
            scaleSamples (bus.getWritePointer (ch, start), inputGain, count);

    for (int ch = 0; ch < 2; ++ch)
        eq[ch].process (bus.getWritePointer (ch, start), count, eqLow, eqMid, eqHigh);

    // The channels never meet, so each stage runs on both at once, where the
    // two channels' feedback chains overlap in time.
    auto* l = bus.getWritePointer (0, start);
    auto* r = bus.getWritePointer (1, start);
    // This has to come before lanesOf, which copies the coefficients into the lanes.
    for (auto& c : compressor)
        c.setAmount (compAmount);
    if (Distortion::tubesInLanes (distortion[0], distortion[1], distType))
    {
        // The tube's sag waits on itself every sample and leaves most of the processor
        // idle; the compressor, which waits on itself too, runs in that time. (The
        // limiter in the same loop made it slower: too much waits at once.)
        Distortion* tubePair[] = { &distortion[0], &distortion[1] };
        auto tubes = Distortion::TubeLanes::of (tubePair, 2);
        auto dynamics = StripCompressor::lanesOf (compressor[0], compressor[1]);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (processorHasAvx2())
            tubeThenCompressorBlending (tubes, dynamics, l, r, count);
        else
#endif
            tubeThenCompressor<false> (tubes, dynamics, l, r, count);
        // The lanes are copies; unless they are written back, the next sub-block would start from
        // the old memories.
        tubes.keep (tubePair, 2);
        StripCompressor::keepLanes (dynamics, compressor[0], compressor[1]);
    }
    else
    {
        Distortion::processPair (distortion[0], distortion[1], l, r, count, distType);
        StripCompressor::processPair (compressor[0], compressor[1], l, r, count);
    }
    // Runs even with the control at 0, where it holds overs to a ceiling of 1.
    limit (bus, start, count);
}

// A true answer is kept until the next processing or parameter read; a false one is worked out
// again at each call.
bool MixStrip::restsOnSilence() noexcept
{
    if (resting)
        return true;
    bool rests = true;
    for (int ch = 0; ch < 2; ++ch)
    {
        rests = rests && distortion[ch].restsOnSilence (distType);
        if (isMain)
        {
            // Tested on a copy with the current amount and rate, since the compressor itself gets
            // them only when processMain runs.
            auto nextCompressor = compressor[ch];
            nextCompressor.setAmount (compAmount);
            rests = rests && eq[ch].restsOnSilence (eqLow, eqMid, eqHigh) && nextCompressor.restsOnSilence();
        }
        // A group limiter that is out of use is not run, so its hold and gain do not matter.
        if (isMain || groupLimiterInUse())
            rests = rests && limiter[ch].restsOnSilence();
    }
    resting = rests;
    return rests;
}

// Call it only when restsOnSilence is true, as no other memory is brought forward here.
void MixStrip::skipSilentSubBlock() noexcept
{
    // The limiter's threshold still moves on, as processing would have moved it.
    if (isMain || groupLimiterInUse())
        previousCeiling = ceiling;
}

} // namespace mavik
