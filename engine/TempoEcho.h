#pragma once

#include "core/ZeroedBlock.h"

#include <atomic>

namespace mavik
{

/** Tempo-synchronised stereo echo with a coloured feedback path. Keeps running
    while its lines still hold sound, after the sends have gone to 0. */
class TempoEcho
{
public:
    static constexpr int lineLength = 352800; // 8 s at 44.1 kHz

    TempoEcho();

    /** time 1 = two beats; stereo spreads the sides by ±5 %; feedback exactly 1 is 0.99. */
    void setParameters (double feedback, double time, double stereo, double color, double beatsPerSecond) noexcept;
    /** Makes the lines resident ahead of use, so that the audio thread's writes do
        not fault (message thread; once is enough). */
    void makeResident()
    {
        for (auto& line : lines)
            line.makeResident();
    }
    /** Replaces both channels with the echo of what they hold. */
    void process (float* left, float* right, int count) noexcept;

    [[nodiscard]] bool hasTail() const noexcept { return tail > 0; }
    /** Silences the repeats at once: the lines are emptied bit by bit while silence
        passes, or all at once when sound comes first. */
    void reset() noexcept
    {
        lowPass[0] = lowPass[1] = 0.0;
        tail = 0;
        quietSamples = 0;
        emptiedUpTo = 0;
        resting = true;
    }
    /** True once the repeats have died away below -120 dBFS: silence in is then
        silence out, and the lines are emptied while nothing plays. */
    [[nodiscard]] bool isResting() const noexcept { return resting; }
    static constexpr double silenceLevel = 1.0e-6;
    /** Stands in for processing silence while resting. */
    void passSilentSubBlock (int count) noexcept
    {
        if (resting)
            passSilence (count);
    }
    [[nodiscard]] int delayLeft() const noexcept { return delayL; }
    [[nodiscard]] int delayRight() const noexcept { return delayR; }
    [[nodiscard]] double feedbackInUse() const noexcept { return feedback; }

private:
    /** Returns the last sample index that was heard (input, write or output at or
        above silenceLevel), -1 when none was. */
    int processChannel (double* l, double& lowPass, int delay, float* samples, int count) noexcept;
    /** What processing a silent stretch does to a resting echo: the position and the
        colour smoothing move on; meanwhile part of the lines is emptied. */
    void passSilence (int count) noexcept;
    void finishEmptying() noexcept;

    // Resident only once a kit sends to the echo: most kits never do, and every
    // instance would otherwise hold 5.6 MB of zeros.
    ZeroedArray<double> lines[2] { ZeroedArray<double> ((size_t) lineLength, ZeroedBlock::Residency::onRequest),
                                   ZeroedArray<double> ((size_t) lineLength, ZeroedBlock::Residency::onRequest) };
    double lowPass[2] = { 0.0, 0.0 };
    int pos = 0;
    double colorSmooth = 0.5, colorTarget = 0.5;
    double feedback = 0.5;
    int delayL = 10000, delayR = 10000;
    int tail = 0;
    double loudestWrite = 0.0;
    static constexpr double tailThreshold = 0.005;
    int finalPos = 0;
    double finalSmooth = 0.5;
    int quietSamples = 0; // in a row, with nothing heard in or out
    bool resting = true;
    int emptiedUpTo = lineLength; // line entries [0, emptiedUpTo) hold 0 while resting

    // Steps once per call across every echo in the process; it picks which
    // calls scan the lines for a remaining tail.
    static inline std::atomic<int> scanPhase { 0 };
};

} // namespace mavik
