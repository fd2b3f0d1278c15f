#pragma once

#include "editor/look/Colorable.h"

#include <functional>

namespace mavik
{

/** The instrument's name plate, which is also a pad: a click auditions the page's
    drum (event 1015), a right click spins it, a drag tilts it, and it pulses when
    its drum is hit (event 1014, which its page hands on). A still logo runs no
    timer: its page calls `checkWhileStill` at every editor tick, which wakes it for
    a pulse. */
class LogoPad : public Colorable, private juce::Timer
{
public:
    /** `slotOfNote` maps a note index (0-23) to the slot that plays it, or -1. */
    LogoPad (const juce::String& name, juce::Font nameFont, juce::Font versionFont, std::shared_ptr<EventHub> hub, int padIndex,
             std::function<int (int)> slotOfNote);
    ~LogoPad() override;

    /** Colours changed: the plate is drawn again. */
    void refreshColours() override;
    /** Note `note` was hit; the pulse starts at the next check when it is this pad's drum. */
    void noteHit (int note);
    void paint (juce::Graphics&) override;
    void resized() override { imageStale = true; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    [[nodiscard]] double getScale() const noexcept { return scale; }
    [[nodiscard]] bool isSpinning() const noexcept { return spinning; }
    [[nodiscard]] bool isAnimating() const noexcept { return isTimerRunning(); }
    /** Starts the pulse of a hit noted meanwhile. */
    void checkWhileStill();

private:
    void timerCallback() override;
    void animate();
    void startAnimating();

    juce::Font nameFont, versionFont;
    int padIndex;
    std::function<int (int)> slotOfNote;
    juce::Image cached;
    bool imageStale = true;
    double scale = 1.0, tilt = 0.0, speed = 0.0, phase1 = 0.0, phase2 = 0.0;
    double paintedScale = 1.0, paintedTilt = 0.0;
    bool spinning = false;
    float lastDragY = 0.0f;
    bool pulsePending = false;
};

} // namespace mavik
