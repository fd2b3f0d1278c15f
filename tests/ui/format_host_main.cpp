// A host of the built VST3 through JUCE's own hosting classes, with the plug-in's
// editor in a window: the UI test drives the editor with xdotool and asks what the
// host heard of each parameter (gesture begin, values, gesture end, in order).
//
//   mavik-formathost BUNDLE.vst3 | LV2-FOLDER LV2-URI
//   commands on standard input: "heard" (and clear), "named NAME", "state INDEX", "size", "quit"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
// Each answer is one line, flushed at once: on a pipe, stdout would otherwise hold it in a buffer
// while the test waits for it.
void reply (const juce::String& text)
{
    std::printf ("%s\n", text.toRawUTF8());
    std::fflush (stdout);
}

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow (juce::AudioProcessorEditor& editor, const juce::String& title) : juce::DocumentWindow (title, juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        // The window only refers to the editor, which the application owns; true makes the window
        // take the editor's size.
        setContentNonOwned (&editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

// Three threads meet here. The message thread owns the plug-in, editor and window and carries out
// the commands; the input thread only reads lines and posts them; the audio thread only processes
// blocks. Parameter callbacks may come from any of them and meet the commands in the locked list
// of heard events.
class FormatHostApplication : public juce::JUCEApplication, private juce::AudioProcessorParameter::Listener
{
public:
    const juce::String getApplicationName() override { return "mavik-formathost"; }
    const juce::String getApplicationVersion() override { return "2.3.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // Quoted paths with spaces stay one token but keep their quotes, which is why each use
        // calls unquoted().
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        const bool lv2 = args.size() >= 2;
        std::unique_ptr<juce::AudioPluginFormat> format;
        if (lv2)
            format = std::make_unique<juce::LV2PluginFormat>();
        else
            format = std::make_unique<juce::VST3PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> found;
        if (lv2)
        {
            // LV2 plug-ins are identified by URI, not by file, so the folder is scanned first and
            // only the requested URI is described.
            for (const auto& uri : format->searchPathsForPlugins (juce::FileSearchPath (args[0].unquoted()), false, false))
                if (uri == args[1].unquoted())
                    format->findAllTypesForFile (found, uri);
        }
        else if (! args.isEmpty())
            format->findAllTypesForFile (found, args[0].unquoted());
        juce::String error;
        if (! found.isEmpty())
            plugin = format->createInstanceFromDescription (*found[0], 44100.0, 512, error);
        title = lv2 ? "VemoMavik2 LV2" : "VemoMavik2 VST3";
        if (plugin == nullptr)
        {
            // The error text is empty when nothing was found to instantiate, so a general message
            // stands in for it.
            reply ("failed: " + (error.isNotEmpty() ? error : juce::String ("no VST3 in ") + commandLine));
            // shutdown() still runs after this early quit, with no threads started and perhaps no
            // plug-in, hence its checks.
            setApplicationReturnValue (1);
            quit();
            return;
        }
        plugin->prepareToPlay (44100.0, 512);
        for (auto* p : plugin->getParameters())
            p->addListener (this);
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            reply ("failed: no editor");
            setApplicationReturnValue (1);
            quit();
            return;
        }
        window = std::make_unique<HostWindow> (*editor, title);
        // Blocks run as a host's audio would: LV2 reports parameter values from its run().
        audio = std::thread ([this] {
            // Processing is in place, so the buffer needs room for whichever is larger, the inputs
            // or the outputs.
            juce::AudioBuffer<float> buffer (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 512);
            juce::MidiBuffer midi;
            while (! stopping.load())
            {
                buffer.clear();
                plugin->processBlock (buffer, midi);
                // 512 samples at 44100 Hz last about 11.6 ms, so blocks run at roughly real-time
                // pace.
                std::this_thread::sleep_for (std::chrono::milliseconds (11));
            }
        });
        // Commands are posted to the message thread, which is still busy here, so none runs before
        // initialise() has returned.
        input = std::thread ([this] { readCommands(); });
        reply ("ready");
    }

    void shutdown() override
    {
        // The order matters: the audio thread must be finished before the plug-in it calls goes
        // away, the window must drop its pointer before the editor is deleted, and the editor must
        // go before its processor.
        stopping = true;
        if (audio.joinable())
            audio.join();
        if (plugin != nullptr)
            for (auto* p : plugin->getParameters())
                p->removeListener (this);
        window.reset();
        editor.reset();
        plugin.reset();
        if (input.joinable())
            input.detach(); // blocked on standard input; the process ends anyway
    }

    void systemRequestedQuit() override { quit(); }

private:
    // Hosts hear these on any thread.
    void parameterValueChanged (int index, float) override { note ("value " + juce::String (index)); }
    void parameterGestureChanged (int index, bool starting) override { note ((starting ? "begin " : "end ") + juce::String (index)); }

    // A drag on parameter 3 is kept as "begin 3", "value 3", "end 3", however many values it
    // sends. Only adjacent repeats merge: values of 3, 4 and 3 again stay three entries, and
    // gesture entries are never merged.
    void note (const juce::String& what)
    {
        const juce::ScopedLock sl (lock);
        // A drag sends many values: one entry for a run of them.
        if (heard.isEmpty() || heard[heard.size() - 1] != what || ! what.startsWith ("value"))
            heard.add (what);
    }

    void readCommands()
    {
        std::string line;
        while (std::getline (std::cin, line))
        {
            const juce::String command (line);
            // The plug-in and its editor belong to the message thread, so the command is handed
            // over by value and runs there, in the order read.
            juce::MessageManager::callAsync ([this, command] { run (command.trim()); });
            if (command.trim() == "quit")
                return;
        }
        // End of input counts as "quit", so the host does not linger once the test has closed the
        // pipe.
        juce::MessageManager::callAsync ([] { juce::JUCEApplication::quit(); });
    }

    void run (const juce::String& command)
    {
        if (command == "heard")
        {
            // Answering and clearing under one lock means that an event arriving in between is not
            // lost; it waits for the next "heard".
            const juce::ScopedLock sl (lock);
            reply (heard.isEmpty() ? juce::String ("nothing") : heard.joinIntoString (";"));
            heard.clear();
        }
        else if (command.startsWith ("named "))
        {
            // The host's own copy of a parameter's value, found by its name.
            const auto name = command.fromFirstOccurrenceOf (" ", false, false);
            // Stays "none" if no name matches; if several do, the last one wins. The answer is the
            // normalised value with six decimals, then the index.
            juce::String answer ("none");
            for (auto* p : plugin->getParameters())
                if (p->getName (100) == name)
                    answer = juce::String (p->getValue(), 6) + " " + juce::String (p->getParameterIndex());
            reply (answer);
        }
        else if (command.startsWith ("state "))
        {
            // The plug-in's own value of a parameter, as its saved state has it.
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            // The closing =" is part of the key, so that "state 1" cannot match param_12. A key
            // that does not occur gives an empty line.
            const auto key = "param_" + command.fromFirstOccurrenceOf (" ", false, false).trim() + "=\"";
            reply (state.toString().fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\"", false, false));
        }
        else if (command == "size")
            reply (juce::String (window->getWidth()) + " " + juce::String (window->getHeight()));
        else if (command == "quit")
            quit();
        else
            reply ("unknown command");
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    std::thread input, audio;
    std::atomic<bool> stopping { false };
    juce::String title;
    // Guards heard, which callbacks fill from any thread.
    juce::CriticalSection lock;
    juce::StringArray heard;
};
} // namespace

START_JUCE_APPLICATION (FormatHostApplication)
