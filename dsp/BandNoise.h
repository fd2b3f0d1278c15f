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
    block size. */
class BandNoise
{
public:
    static constexpr int passLength = 512;

    /** The filter, for its owner to tune. */
    [[nodiscard]] OnePoleTpt& filter() noexcept { return band; }

    /** A hit starts: the noise from `seed`, the filter at rest. */
    void restart (uint32_t seed) noexcept
    {
        random = VoiceRandom (seed);
        band.reset();
        used = passLength;
    }

    /** The next `count` samples, times `gain`. */
    void read (float* out, int count, float gain) noexcept
    {
        while (count > 0)
        {
            if (used == passLength)
            {
                fillPass();
                band.lowPass (pass.data(), passLength);
                band.highPass (pass.data(), passLength);
                used = 0;
            }
            const int n = count < passLength - used ? count : passLength - used;
            for (int i = 0; i < n; ++i)
                out[i] = gain * pass[(size_t) (used + i)];
            used += n;
            out += n;
            count -= n;
        }
    }

    /** Both channels' noise in one pass where they stand at the same place in their
        passes (as a bank's two channels always do); the same samples as two reads. */
    static void readPair (BandNoise& left, BandNoise& right, float* outLeft, float* outRight, int count, float gain) noexcept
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
                left.fillPass();
                right.fillPass();
                OnePoleTpt::lowPassPair (left.band, right.band, left.pass.data(), right.pass.data(), passLength);
                OnePoleTpt::highPassPair (left.band, right.band, left.pass.data(), right.pass.data(), passLength);
                left.used = right.used = 0;
            }
            const int n = count < passLength - left.used ? count : passLength - left.used;
            for (int i = 0; i < n; ++i)
            {
                outLeft[i] = gain * left.pass[(size_t) (left.used + i)];
                outRight[i] = gain * right.pass[(size_t) (right.used + i)];
            }
            left.used += n;
            right.used += n;
            outLeft += n;
            outRight += n;
            count -= n;
        }
    }

private:
    void fillPass() noexcept
    {
        for (auto& x : pass)
            x = (float) random.next15() / 16383.5f - 1.0f;
    }

    VoiceRandom random;
    OnePoleTpt band;
    std::array<float, passLength> pass {};
    int used = passLength;
};

} // namespace mavik
