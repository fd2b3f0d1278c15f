#pragma once

#include <cmath>
#include <vector>

namespace mavik::test
{

inline std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate);
    return v;
}

inline double rms (const std::vector<float>& v, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > v.size())
        to = v.size();
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return to > from ? std::sqrt (sum / double (to - from)) : 0.0;
}

/** Index of the last sample that is not zero, or -1. */
inline int lastNonZero (const std::vector<float>& v)
{
    for (int i = (int) v.size() - 1; i >= 0; --i)
        if (v[(size_t) i] != 0.0f)
            return i;
    return -1;
}

inline double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

/** RMS gain of a process applied to a sine, measured after it has settled. */
template <typename Process>
double sineGainDb (double frequency, double sampleRate, Process&& process, int length = 1 << 16)
{
    auto in = sine (frequency, sampleRate, length, 0.5f);
    auto out = in;
    process (out.data(), length);
    return toDb (rms (out, (size_t) length / 2) / rms (in, (size_t) length / 2));
}

/** Frequency from interpolated rising zero crossings over [from, to) seconds. */
inline double zeroCrossingFrequency (const std::vector<float>& s, double rate, double fromSeconds, double toSeconds)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = (size_t) (fromSeconds * rate) + 1; i < (size_t) (toSeconds * rate) && i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

} // namespace mavik::test
