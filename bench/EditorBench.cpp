// What an open editor costs while nobody touches it, page by page: how often it
// paints with nothing changing, how much of the window, and what a paint costs. No
// display is needed: the repaints are caught where they leave the editor for the
// window, and painted as a window would. (The loop here polls for messages, so its
// own CPU says nothing; scripts/compare-cpu.sh measures a real window's.)

#include "core/EventHub.h"
#include "core/UserSettings.h"
#include "editor/PluginEditor.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

using namespace mavik;

namespace
{
/** Stands where the window would: every repaint asked for inside the editor
    reaches it, and it gathers them into the area the next frame must paint. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty = dirty.getUnion (everything);
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty = dirty.getUnion (area);
        return true;
    }
    void releaseResources() override {}

    juce::Rectangle<int> everything, dirty;
};

double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

/** The message thread as a window runs it: events and timers, then at most one
    paint a frame (60 a second) of whatever was asked to be repainted. */
struct WindowLoop
{
    WindowLoop (juce::Component& e) : editor (e)
    {
        frame.setBounds (editor.getBounds());
        frame.addAndMakeVisible (editor);
        auto owned = std::make_unique<RepaintCounter>();
        counter = owned.get();
        counter->everything = frame.getLocalBounds();
        frame.setCachedComponentImage (owned.release());
        frame.setVisible (true);
    }
    ~WindowLoop()
    {
        frame.setCachedComponentImage (nullptr);
        frame.removeChildComponent (&editor);
    }
    void run (double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (16);
            if (counter->dirty.isEmpty())
                continue;
            const auto area = counter->dirty;
            counter->dirty = {};
            const double before = threadSeconds();
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, false);
            paintSeconds += threadSeconds() - before;
            ++paints;
            pixels += (double) area.getWidth() * (double) area.getHeight();
        }
    }

    juce::Component& editor;
    juce::Component frame;
    RepaintCounter* counter = nullptr;
    juce::Image image { juce::Image::ARGB, 1000, 600, true };
    int paints = 0;
    double paintSeconds = 0.0, pixels = 0.0;
};

/** arg: slot 0-9, or 10 for the sequencer page over both. */
void EditorIdle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    UserSettings::setFolder (folder.getFile());
    installPluginEditor();
    {
        VemoMavikAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
        PluginEditor editor (processor);
        editor.setVisible (true);
        const int page = (int) state.range (0);
        if (page < 10)
            processor.hub()->publish (Events::drumSlotSelected, page);
        else
            processor.hub()->publish (Events::pageToggle, 1);
        WindowLoop window (editor);
        // Settled: the page is up, and its greeting has faded as a window shows it.
        window.run (6.0);
        window.paints = 0;
        window.paintSeconds = window.pixels = 0.0;
        const auto* slotPage = editor.getSlotPage();
        state.SetLabel (page == 10 ? "sequencer" : slotPage != nullptr ? slotPage->getName().toStdString() : "none");

        double watched = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            window.run (3.0);
            watched += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
        const double area = (double) editor.getWidth() * (double) editor.getHeight();
        state.counters["paints_per_second"] = window.paints / watched;
        state.counters["ms_per_paint"] = window.paints > 0 ? 1.0e3 * window.paintSeconds / window.paints : 0.0;
        state.counters["windows_painted_per_second"] = window.pixels / area / watched;

        // What a paint of the whole window costs on this page, for scale: an idle
        // page that repainted everything at 25 Hz would cost 25 of these a second.
        constexpr int paints = 3;
        const double before = threadSeconds();
        for (int i = 0; i < paints; ++i)
        {
            juce::Graphics g (window.image);
            editor.paintEntireComponent (g, false);
        }
        state.counters["ms_per_whole_paint"] = 1.0e3 * (threadSeconds() - before) / paints;
    }
    UserSettings::setFolder ({});
}
} // namespace

BENCHMARK (EditorIdle)->DenseRange (0, 10)->Iterations (1)->Unit (benchmark::kMillisecond);
