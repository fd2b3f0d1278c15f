// mavik-uihost: opens the instrument's editor in a real top-level window, for
// driving it with a real mouse (the end-to-end UI test). Commands arrive one per
// line on standard input and are answered one line each on standard output:
//   page          the left page ("KickPage", "SequencerPage", "none", …)
//   size          the window's width and height
//   param N       parameter N's value
//   save PATH     writes the instance's state to PATH
//   drop X Y PATH a file manager's drag of PATH ends at window pixel (X, Y): delivered
//                 through the window's peer, the way an X drop (XDND) arrives
//   quit
// Settings come from the user's folder, so a test gives the process its own HOME.

#include "editor/PluginEditor.h"
#include "editor/pages/CurvePages.h"
#include "editor/pages/DrumKindPages.h"
#include "editor/pages/EmptySlotPage.h"
#include "editor/pages/KickPage.h"
#include "editor/pages/SequencerPage.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
using namespace mavik;

juce::String pageName (PluginEditor& editor)
{
    if (editor.getSequencerPage() != nullptr)
        return "SequencerPage";
    auto* page = editor.getSlotPage();
    if (page == nullptr)
        return "none";
    if (dynamic_cast<KickPage*> (page) != nullptr)
        return "KickPage";
    if (dynamic_cast<SnarePage*> (page) != nullptr)
        return "SnarePage";
    if (dynamic_cast<TomPage*> (page) != nullptr)
        return "TomPage";
    if (dynamic_cast<CymbalPage*> (page) != nullptr)
        return "CymbalPage";
    if (dynamic_cast<HiHatPage*> (page) != nullptr)
        return "HiHatPage";
    if (dynamic_cast<FlexPage*> (page) != nullptr)
        return "FlexPage";
    if (dynamic_cast<SamplePage*> (page) != nullptr)
        return "SamplePage";
    if (dynamic_cast<EmptySlotPage*> (page) != nullptr)
        return "EmptySlotPage";
    return "unknown";
}

void reply (const juce::String& text)
{
    std::printf ("%s\n", text.toRawUTF8());
    std::fflush (stdout);
}

class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editor) : juce::DocumentWindow ("VemoMavik2", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};
} // namespace

/** A JUCE application, so that JUCE sets up X the way a standalone program needs it
    (its X error handlers among others). */
class UiHostApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "mavik-uihost"; }
    const juce::String getApplicationVersion() override { return "2.3.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        installPluginEditor();
        processor = std::make_unique<VemoMavikAudioProcessor>();
        // --no-audio: as where no audio device opens, the editor meets a processor never prepared.
        if (! commandLine.contains ("--no-audio"))
        {
            processor->setRateAndBufferSizeDetails (44100.0, 512);
            processor->prepareToPlay (44100.0, 512);
        }
        editor.reset (processor->createEditor());
        pluginEditor = dynamic_cast<PluginEditor*> (editor.get());
        if (pluginEditor == nullptr)
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }
        window = std::make_unique<HostWindow> (*editor);
        input = std::thread ([this] { readCommands(); });
        reply ("ready");
    }

    void shutdown() override
    {
        window.reset();
        editor.reset();
        processor.reset();
        if (input.joinable())
            input.detach(); // blocked on standard input; the process ends anyway
    }

    void systemRequestedQuit() override { quit(); }

private:
    void readCommands()
    {
        std::string line;
        while (std::getline (std::cin, line))
        {
            const juce::String command (line);
            juce::MessageManager::callAsync ([this, command] { run (command); });
            if (command.trim() == "quit")
                return;
        }
        juce::MessageManager::callAsync ([] { juce::JUCEApplication::quit(); });
    }

    void run (const juce::String& command)
    {
        const auto word = command.upToFirstOccurrenceOf (" ", false, false).trim();
        const auto argument = command.fromFirstOccurrenceOf (" ", false, false).trim();
        if (word == "page")
            reply (pageName (*pluginEditor));
        else if (word == "size")
            reply (juce::String (window->getWidth()) + " " + juce::String (window->getHeight()));
        else if (word == "menu")
        {
            // The open pop-up menu's size on screen, or "none".
            juce::String answer ("none");
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
                {
                    {
                        const auto area = c->getPeer() != nullptr ? c->getPeer()->getBounds() : c->getScreenBounds();
                        answer = juce::String (area.getWidth()) + " " + juce::String (area.getHeight());
                    }
                    break;
                }
            reply (answer);
        }
        else if (word == "param")
            reply (juce::String (processor->getParameterValue (argument.getIntValue()), 6));
        else if (word == "save")
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            reply (juce::File (argument).replaceWithData (state.getData(), state.getSize()) ? "saved" : "failed");
        }
        else if (word == "drop")
        {
            const auto parts = juce::StringArray::fromTokens (argument, " ", "");
            auto* peer = window->getPeer();
            if (parts.size() < 3 || peer == nullptr)
            {
                reply ("refused");
                return;
            }
            juce::ComponentPeer::DragInfo info;
            info.files.add (argument.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));
            info.position = { parts[0].getIntValue(), parts[1].getIntValue() };
            const bool wanted = peer->handleDragMove (info);
            reply (wanted && peer->handleDragDrop (info) ? "dropped" : "refused");
        }
        else if (word == "quit")
            quit();
        else
            reply ("unknown command");
    }

    std::unique_ptr<VemoMavikAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    PluginEditor* pluginEditor = nullptr;
    std::unique_ptr<HostWindow> window;
    std::thread input;
};

START_JUCE_APPLICATION (UiHostApplication)
