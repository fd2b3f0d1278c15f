#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace mavik
{

/** Repaints a list of animated components at its own rate. Components add and
    remove themselves from event handlers, hence the lock. */
class RepaintTimer : private juce::Timer
{
public:
    ~RepaintTimer() override { stop(); }

    void add (juce::Component* c);
    void remove (juce::Component* c);
    [[nodiscard]] bool contains (juce::Component* c) const;
    void start (int intervalMs) { startTimer (intervalMs); }
    void stop() { stopTimer(); }
    [[nodiscard]] bool isRunning() const { return isTimerRunning(); }

    /** A component the timer should not repaint right now (an idle overlay). */
    std::function<bool (juce::Component*)> skip;

private:
    void timerCallback() override;

    juce::CriticalSection lock;
    std::vector<juce::Component*> components;
};

} // namespace mavik
