#pragma once

#include "dsp/SplineShapes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace mavik
{

/** Renders a drawn curve into a table of levels, one per output sample.

    The first render is synchronous; later ones run on the envelope's thread into
    a second buffer, which a voice takes over at a note start by swapping the two
    buffers (never by copying, never by waiting: a busy envelope keeps playing its
    previous table). */
class SplineEnvelope final : private juce::Thread
{
public:
    static constexpr int capacity = 960000;

    SplineEnvelope();
    ~SplineEnvelope() override;

    /** Re-renders when the points, the length or the sample rate changed; returns
        whether anything changed. Message thread. */
    bool update (PointArray& points, int length);
    /** Takes over a finished render. Audio thread; never blocks. */
    bool takeOverRender() noexcept;

    /** The current table, valid for length() samples. */
    [[nodiscard]] const float* samples() const noexcept { return tableA.getReadPointer (0); }
    [[nodiscard]] int length() const noexcept { return renderLength.load(); }
    [[nodiscard]] bool hasTable() const noexcept { return useThread.load(); }
    /** Whether a render is running, requested or waiting to be taken over. */
    [[nodiscard]] bool isBusy() const noexcept { return rendering.load() || bufferBFresh.load(); }
    /** Blocks until no render is running (tests and offline use). */
    void waitUntilIdle (int timeoutMs = 5000) const;

private:
    void run() override;

    juce::CriticalSection lock;
    PointRecords table {};
    bool tableSet = false;
    juce::AudioBuffer<float> tableA { 1, capacity }, tableB { 1, capacity };
    std::atomic<int> renderLength { 0 }, pendingLength { 0 };
    std::atomic<bool> renderFinished { true }, bufferBFresh { false }, renderRequested { false }, useThread { false }, rendering { false };
    float renderedRate = 0.0f;
    int lastClearedLength = -1;
};

} // namespace mavik
