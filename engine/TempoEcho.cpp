#include "engine/TempoEcho.h"

#include "core/ProcessWide.h"
#include "dsp/DspCommon.h"

#include <algorithm>
#include <cmath>

namespace mavik
{

TempoEcho::TempoEcho()
{
    setParameters (0.5, 0.5, 0.5, 0.5, 2.0);
    delayL = delayR = 10000;
}

void TempoEcho::setParameters (double fb, double time, double stereo, double color, double b) noexcept
{
    const double rate = ProcessWide::sampleRateD.load();
    const double base = time * 2.0 * rate / b;
    const double offset = stereo * 0.05 * base;
    const double shortest = std::ceil (rate / (64.0 * b));
    delayL = (int) std::lround (std::max (base - offset, shortest));
    delayR = (int) std::lround (std::max (base + offset, shortest));

    if (fb == 1.0)
        feedback = 0.99;
    else if (fb < 0.0 || fb > 1.0)
        feedback = 0.0;
    else
        feedback = fb;
    colorTarget = color;
}

int TempoEcho::processChannel (double* l, double& s, int delay, float* samples, int count) noexcept
{
    int lastHeard = -1;
    int p = pos;
    double smooth = colorSmooth;
    double kc = smooth * smooth;
    double mix = 0.75 * smooth + 0.25;
    // A delay longer than the line wraps around it rather than writing past it.
    const int d = ((delay % lineLength) + lineLength) % lineLength;

    for (int i = 0; i < count; ++i)
    {
        if (p % 8 == 0)
        {
            smooth = colorTarget * 0.005 + smooth * 0.995;
            kc = smooth * smooth;
            mix = 0.75 * smooth + 0.25;
        }
        p = p + 1 == lineLength ? 0 : p + 1;
        const double h = l[p] * feedback + samples[i];
        s = (1.0 - kc) * s + kc * h;
        int w = p + d;
        if (w >= lineLength)
            w -= lineLength;
        const double written = s * (1.0 - mix) + h * mix;
        l[w] = written;
        loudestWrite = std::max (loudestWrite, std::abs (written));
        if (samples[i] != 0.0f || std::abs (written) >= silenceLevel || std::abs (l[p]) >= silenceLevel)
            lastHeard = i;
        samples[i] = (float) l[p];
    }
    finalPos = p;
    finalSmooth = smooth;
    return lastHeard;
}

void TempoEcho::passSilence (int count) noexcept
{
    // Exactly what the sample loop would do to the position and the smoothing.
    double smooth = colorSmooth;
    for (int i = (8 - pos % 8) % 8; i < count; i += 8)
        smooth = colorTarget * 0.005 + smooth * 0.995;
    colorSmooth = smooth;
    pos = (int) (((long long) pos + count) % lineLength);

    // A little of the lines per call, so that emptying them never costs one block much.
    if (emptiedUpTo < lineLength)
    {
        const int n = std::min (lineLength - emptiedUpTo, 16 * std::max (count, 16));
        for (auto& line : lines)
            std::fill_n (line.data() + emptiedUpTo, n, 0.0);
        emptiedUpTo += n;
    }
}

void TempoEcho::finishEmptying() noexcept
{
    for (auto& line : lines)
        std::fill (line.data() + emptiedUpTo, line.data() + lineLength, 0.0);
    emptiedUpTo = lineLength;
}

void TempoEcho::process (float* left, float* right, int count) noexcept
{
    if (resting)
    {
        if (isSilent (left, count) && isSilent (right, count))
        {
            passSilence (count);
            return;
        }
        finishEmptying();
        resting = false;
        quietSamples = 0;
    }

    loudestWrite = 0.0;
    const int heardL = processChannel (lines[0].data(), lowPass[0], delayL, left, count);
    const int heardR = processChannel (lines[1].data(), lowPass[1], delayR, right, count);
    pos = finalPos;
    colorSmooth = finalSmooth;

    // Silent for a whole line's length, in and out: every entry of the lines has
    // been read below hearing since, so the repeats are over. The rest begins on
    // that sample, whatever the blocks.
    const int lastHeard = std::max (heardL, heardR);
    quietSamples = lastHeard < 0 ? quietSamples + count : count - 1 - lastHeard;
    if (quietSamples >= lineLength)
    {
        const int restFrom = count - (quietSamples - lineLength);
        std::fill (left + restFrom, left + count, 0.0f);
        std::fill (right + restFrom, right + count, 0.0f);
        lowPass[0] = lowPass[1] = 0.0;
        tail = 0;
        quietSamples = 0;
        emptiedUpTo = 0;
        resting = true;
        return;
    }

    // Whatever was just written above the threshold is still to be heard: keep
    // running for at least one full delay (and a second) after the last such write.
    const int rate = (int) ProcessWide::sampleRate.load();
    if (loudestWrite > tailThreshold)
        tail = std::max (tail, std::max (rate, std::max (delayL, delayR) % lineLength + count));
    else
        tail = std::max (tail - count, 0);

    const int phase = scanPhase.fetch_add (1) + 1;
    const int channel = phase & 3;
    const int span = count / 10;
    if (channel <= 1 && pos + span <= lineLength - 1)
    {
        const double* l = lines[channel].data();
        for (int i = 0; i < span; ++i)
        {
            if (l[pos + i] > tailThreshold)
            {
                tail = std::max (tail, rate);
                break;
            }
        }
    }
}

} // namespace mavik
