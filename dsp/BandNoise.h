#pragma once

#include "dsp/Filters.h"
#include "dsp/VoiceRandom.h"

#include <array>

namespace mavik
{

/** White noise through a one-pole low-pass and high-pass that share one
    integrator. The band's shape depends on the length of the passes (the shared
    state carries from the low-pass run into the high-pass run), so the noise is
    made in passes of a fixed length counted from the hit's start and handed out
    in whatever blocks the host asks for: the same hit gives the same noise at any
    block size.

    A pass is one long chain of dependent steps. An owner whose own loop leaves the
    processor idle can make the next pass there, a few steps per sample (`Ahead`);
    the pass is taken when it is due only if the filter's tuning is still the one it
    was made with, so the noise is the same to the bit as making it when due. */
class BandNoise
{
public:
    static constexpr int passLength = 512;

    BandNoise() = default;
    // It points into itself.
    BandNoise (const BandNoise&) = delete;
    BandNoise& operator= (const BandNoise&) = delete;

    /** Room for a pass made ahead (`passLength` floats that outlive this), for an
        owner that makes them; without it every pass is made when it is due. */
    void provideAheadSpace (float* space) noexcept
    {
        if (buffers[1 - currentBuffer] == nullptr)
            buffers[1 - currentBuffer] = space;
    }

    /** The filter, for its owner to tune. */
    [[nodiscard]] OnePoleTpt& filter() noexcept { return band; }

    /** A hit starts: the noise from `seed`, the filter at rest. */
    void restart (uint32_t seed) noexcept
    {
        random = VoiceRandom (seed);
        band.reset();
        used = passLength;
        aheadSteps = noAhead;
    }

    /** The next `count` samples, times `gain`. */
    void read (float* out, int count, float gain) noexcept
    {
        while (count > 0)
        {
            if (used == passLength)
                nextPass();
            const float* const pass = current();
            const int n = count < passLength - used ? count : passLength - used;
            for (int i = 0; i < n; ++i)
                out[i] = gain * pass[used + i];
            used += n;
            out += n;
            count -= n;
        }
    }

    /** Both channels' noise in one pass where they stand at the same place in their
        passes (as a bank's two channels always do); the same samples as two reads.
        With `prepareAhead` each channel's next pass is set up to be made ahead. */
    static void readPair (BandNoise& left, BandNoise& right, float* outLeft, float* outRight, int count, float gain,
                          bool prepareAhead = false) noexcept
    {
        if (left.used != right.used)
        {
            left.read (outLeft, count, gain);
            right.read (outRight, count, gain);
            return;
        }
        while (count > 0)
        {
            if (left.used == passLength)
            {
                if (left.aheadSteps == noAhead && right.aheadSteps == noAhead)
                {
                    left.fillPass (left.current());
                    right.fillPass (right.current());
                    OnePoleTpt::lowPassPair (left.band, right.band, left.current(), right.current(), passLength);
                    OnePoleTpt::highPassPair (left.band, right.band, left.current(), right.current(), passLength);
                    left.used = right.used = 0;
                }
                else
                {
                    left.nextPass();
                    right.nextPass();
                }
            }
            const float* const passLeft = left.current();
            const float* const passRight = right.current();
            const int n = count < passLength - left.used ? count : passLength - left.used;
            for (int i = 0; i < n; ++i)
            {
                outLeft[i] = gain * passLeft[left.used + i];
                outRight[i] = gain * passRight[right.used + i];
            }
            left.used += n;
            right.used += n;
            outLeft += n;
            outRight += n;
            count -= n;
        }
        if (prepareAhead)
        {
            left.beginAhead();
            right.beginAhead();
        }
    }

    /** Both channels' next passes, stepped in the owner's loop: `step` once per
        sample makes two steps of each. The filters' state lives in the struct there,
        so the loop's writes cannot alias it; `keep` hands it back. */
    struct Ahead
    {
        float* left = nullptr;
        float* right = nullptr;
        OnePoleTpt::Run runLeft {}, runRight {};
        float highLeft = 0.0f, highRight = 0.0f;
        int steps = stepsPerPass; // both channels' count; stepsPerPass is done, or nothing to make

        void step() noexcept
        {
            stepOnce();
            stepOnce();
        }

    private:
        void stepOnce() noexcept
        {
            if (steps >= stepsPerPass)
                return;
            if (steps < passLength)
            {
                left[steps] = runLeft.lowPass (left[steps]);
                right[steps] = runRight.lowPass (right[steps]);
            }
            else
            {
                // The high-pass starts where the low-pass left the shared integrator.
                const int i = steps - passLength;
                if (i == 0)
                {
                    runLeft.ratio = highLeft;
                    runRight.ratio = highRight;
                }
                left[i] = runLeft.highPass (left[i]);
                right[i] = runRight.highPass (right[i]);
            }
            ++steps;
        }
    };

    /** The pair's next passes to step (nothing to do unless both stand at the same step). */
    [[nodiscard]] static Ahead aheadOf (BandNoise& left, BandNoise& right) noexcept
    {
        Ahead a;
        if (left.aheadSteps < 0 || left.aheadSteps != right.aheadSteps)
            return a;
        a.left = left.next();
        a.right = right.next();
        a.runLeft = left.aheadRun;
        a.runRight = right.aheadRun;
        a.highLeft = OnePoleTpt::ratioFor (left.aheadHigh);
        a.highRight = OnePoleTpt::ratioFor (right.aheadHigh);
        a.steps = left.aheadSteps;
        return a;
    }
    static void keepAhead (const Ahead& a, BandNoise& left, BandNoise& right) noexcept
    {
        if (a.left == nullptr)
            return;
        left.aheadRun = a.runLeft;
        right.aheadRun = a.runRight;
        left.aheadSteps = right.aheadSteps = a.steps;
    }

private:
    static constexpr int stepsPerPass = 2 * passLength;
    static constexpr int noAhead = -1;

    float* current() noexcept { return buffers[currentBuffer]; }
    float* next() noexcept { return buffers[1 - currentBuffer]; }

    void fillPass (float* pass) noexcept { random.fillWhite (pass, passLength); }

    /** The pass that is due: the one made ahead if its tuning still holds (finished
        here if the owner's loop did not get that far), else made now, from the same
        noise and filter state. */
    void nextPass() noexcept
    {
        const bool aheadHolds = aheadSteps >= 0 && aheadLow == band.lowTuning() && aheadHigh == band.highTuning();
        if (aheadHolds)
        {
            auto r = aheadRun;
            finishPass (next(), r, OnePoleTpt::ratioFor (aheadHigh), aheadSteps);
            band.finish (r);
            currentBuffer = 1 - currentBuffer;
        }
        else
        {
            if (aheadSteps >= 0)
                random = randomBeforeAhead;
            float* const pass = current();
            fillPass (pass);
            band.lowPass (pass, passLength);
            band.highPass (pass, passLength);
        }
        aheadSteps = noAhead;
        used = 0;
    }

    /** The steps of a pass made ahead that its owner's loop did not get to. */
    static void finishPass (float* x, OnePoleTpt::Run& r, float highRatio, int steps) noexcept
    {
        for (int k = steps; k < passLength; ++k)
            x[k] = r.lowPass (x[k]);
        const int from = steps > passLength ? steps - passLength : 0;
        if (from == 0)
            r.ratio = highRatio;
        for (int i = from; i < passLength; ++i)
            x[i] = r.highPass (x[i]);
    }

    /** Sets up the pass after the current one to be made ahead, from the filter's
        state at the end of the current pass and the noise that follows it. */
    void beginAhead() noexcept
    {
        if (aheadSteps != noAhead || next() == nullptr)
            return;
        randomBeforeAhead = random;
        fillPass (next());
        aheadRun = band.lowPassFromHere();
        aheadLow = band.lowTuning();
        aheadHigh = band.highTuning();
        aheadSteps = 0;
    }

    VoiceRandom random, randomBeforeAhead;
    OnePoleTpt band;
    std::array<float, passLength> pass {};
    // The pass handed out and the one made ahead; they trade places when it is taken.
    float* buffers[2] = { pass.data(), nullptr };
    int currentBuffer = 0;
    int used = passLength;
    OnePoleTpt::Run aheadRun {};
    float aheadLow = 0.0f, aheadHigh = 0.0f;
    int aheadSteps = noAhead; // steps made of the next pass, or noAhead
};

} // namespace mavik
