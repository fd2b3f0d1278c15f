#pragma once

#include "editor/look/Colorable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mavik
{

class VemoMavikAudioProcessor;

/** One point per pixel column: the mean of the samples the column covers, with
    positive values below the middle line. An empty path when there is nothing to draw. */
[[nodiscard]] juce::Path wavePath (const float* samples, int numSamples, int width, int height, bool fadeWindow = false);

/** Writes a rendered sound as a 16-bit PCM WAV file at `rate`. The file appears
    only when it was written whole: the data go to a temporary file first. */
[[nodiscard]] juce::Result writeWav16 (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file);

/** The kick slot's rendered hit with its length in milliseconds. A right click (or
    a click with shift, ctrl or alt) offers "Save to WAV". */
class KickWaveView : public Colorable
{
public:
    KickWaveView (const juce::String& name, std::shared_ptr<EventHub> hub, VemoMavikAudioProcessor& processor, int slot);

    /** Takes a fresh copy of the rendered hit (after a re-render). */
    void refresh();
    [[nodiscard]] int shownLengthMs() const noexcept { return lengthMs; }
    [[nodiscard]] bool hasSound() const noexcept { return rate > 0.0f; }

    void showSaveMenu();
    /** Opens the save dialog (one at a time in the whole process). */
    void saveAsWav();
    /** Writes the current hit to `file`: what the dialog's confirmation does. */
    juce::Result saveTo (const juce::File& file);

    /** Messages for the user (a failed save), shown by the page. */
    std::function<void (const juce::String&)> onMessage;
    bool hidden = false;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override { pathStale = true; }

private:
    VemoMavikAudioProcessor& processor;
    int slot;
    juce::AudioBuffer<float> hit;
    float rate = 0.0f;
    int lengthMs = 0;
    juce::Path path;
    bool pathStale = true;
};

/** Whether a drag from a file manager carries one WAV file (the drops the pages take). */
[[nodiscard]] bool isOneWavFile (const juce::StringArray& files);

/** The sample slot's loaded sample, or "Please load a sample". */
class SampleWaveView : public Colorable
{
public:
    SampleWaveView (const juce::String& name, std::shared_ptr<EventHub> hub, VemoMavikAudioProcessor& processor, int slot);

    void refresh();
    [[nodiscard]] bool hasSample() const noexcept { return length > 0; }
    bool hidden = false;

    void paint (juce::Graphics&) override;
    void resized() override { refresh(); }

private:
    VemoMavikAudioProcessor& processor;
    int slot;
    int length = 0;
    double rate = 44100.0;
    juce::Path path;
};

/** The first milliseconds of a kick's thump (or of a drum's grain cloud), faded by a
    half cosine, drawn into a cached image that is redrawn only when asked. */
class ThumpWaveView : public Colorable, public juce::FileDragAndDropTarget
{
public:
    ThumpWaveView (const juce::String& name, std::shared_ptr<EventHub> hub, VemoMavikAudioProcessor& processor, int slot);

    /** Redraws the wave from the slot's current sound at the next paint. */
    void refresh();
    bool hidden = false;
    bool fadeWindow = true;
    /** Right-button presses go to the owner (the page's settings menu). */
    juce::Component* owner = nullptr;
    /** A WAV file dropped here from a file manager: the page loads it as its
        "open" would. None: the view takes no drops. */
    std::function<void (const juce::String& path)> onFileDropped;

    void paint (juce::Graphics&) override;
    void resized() override { refresh(); }
    void mouseDown (const juce::MouseEvent&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    /** The samples to draw and the seconds they cover; empty when the kind has none. */
    [[nodiscard]] std::pair<std::vector<float>, double> sourceSamples() const;

    VemoMavikAudioProcessor& processor;
    int slot;
    juce::Image cached;
    bool stale = true;
};

/** A bright cursor over a sample or flex display where the current hit is. It
    follows the hit 25 times a second, and rests a second after the cursor stops;
    its page's tick wakes it (`wakeIfMoved`). */
class PlayPositionView : public juce::Component, private juce::Timer
{
public:
    explicit PlayPositionView (std::function<float()> position, bool drawBackground = false);
    ~PlayPositionView() override { stopTimer(); }

    void paint (juce::Graphics&) override;
    void wakeIfMoved();
    [[nodiscard]] bool isFollowing() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::function<float()> position;
    bool drawBackground;
    float shown = -1.0f;
    int stillPolls = 0;
};

} // namespace mavik
