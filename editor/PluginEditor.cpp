#include "editor/PluginEditor.h"

#include "editor/pages/DrumPage.h"
#include "editor/pages/MixerPage.h"
#include "editor/pages/PageFactory.h"
#include "editor/pages/SequencerPage.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{
namespace
{
/** Construction, destruction, ticks and page switches of every editor in the
    process, taken before the page-creation lock and the settings lock. */
juce::CriticalSection& editorLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& pageCreationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

/** The process-wide time of the last once-per-second mixer check. */
std::atomic<juce::int64> lastMixerCheckMs { 0 };
} // namespace

PluginEditor::PluginEditor (VemoMavikAudioProcessor& p)
    : juce::AudioProcessorEditor (p), EventListener (p.hub(), "VemoMavikAudioProcessorEditor"), processor (p),
      settings (UserSettings::shared()), look (std::make_unique<EditorLookAndFeel>())
{
    // Opened before any audio ran: the kit is built now, so the window shows it.
    p.ensureKitBuilt();
    // Subscribed before the editor lock is taken: deliveries hold the hub's lock,
    // so the order is always hub, then editor, never the other way round.
    auto& hub = *getHub();
    for (int id : { Events::lookChanged, Events::drumSlotSelected, Events::drumKindChanged, Events::pageToggle, Events::guiSizeChanged,
                    Events::stateLoaded })
        hub.subscribe (id, this);
    const juce::ScopedLock el (editorLock());

    setSize (designWidth, designHeight);
    // Undo and redo come from the keyboard; hosts that route keys to plug-ins give them here.
    setWantsKeyboardFocus (true);
    // The look is the editor's own, not the process default: another instance's
    // editor keeps its colours.
    setLookAndFeel (look.get());
    setOpaque (true);

    content.setBounds (0, 0, designWidth, designHeight);
    content.setVisible (true);
    addAndMakeVisible (content);

    {
        const juce::ScopedLock pl (pageCreationLock());
        mixerPage = std::make_unique<MixerPage> (makeContext(), 540);
        mixerPage->setBounds (460, 0, 540, 600);
        content.addAndMakeVisible (*mixerPage);
    }
    startTimer (tickMs);
    pageChangePending = true;
    ready = true;
    applyGuiSize();
}

PluginEditor::~PluginEditor()
{
    const juce::ScopedLock el (editorLock());
    stopTimer();
    cancelAllCallbacks();
    detachTreeFromHub (*this);
    if (sequencerPage != nullptr && sequencerPage->getParentComponent() == nullptr)
        detachTreeFromHub (*sequencerPage);
    if (mixerPage != nullptr && mixerPage->getParentComponent() == nullptr)
        detachTreeFromHub (*mixerPage);
    {
        const juce::ScopedLock pl (pageCreationLock());
        slotPage.reset();
        sequencerPage.reset();
        mixerPage.reset();
    }
    removeChildComponent (&content);
    setLookAndFeel (nullptr);
}

PageContext PluginEditor::makeContext() const
{
    PageContext c;
    c.processor = &processor;
    c.hub = processor.hub();
    c.look = look.get();
    c.settings = settings;
    c.values = &processor.parameters();
    c.edits = &processor.edits();
    return c;
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;
    const int code = key.getKeyCode();
    const bool z = code == 'z' || code == 'Z', y = code == 'y' || code == 'Y';
    if (! z && ! y)
        return false;
    // Taken whether or not there was a step to put back: the keys mean undo here.
    if (z && ! mods.isShiftDown())
        processor.edits().undo();
    else
        processor.edits().redo();
    return true;
}

void PluginEditor::onEvent (int id, int value)
{
    switch (id)
    {
        case Events::drumSlotSelected:
            selectedSlot = value;
            refreshPending = true;
            pageChangePending = true;
            break;
        case Events::drumKindChanged:
            // The old page must not touch the slot's new sources; it is replaced at
            // the next tick. Done here only on the message thread, else by the tick.
            slotKindChanged = true;
            if (juce::MessageManager::existsAndIsCurrentThread() && slotPage != nullptr)
            {
                slotPage->setEnabled (false);
                slotPage->setFrozen (true);
                slotPage->prepareForKindChange();
            }
            selectedSlot = value;
            refreshPending = true;
            pageChangePending = true;
            break;
        case Events::lookChanged:
            if (value == 1)
                refreshPending = true;
            break;
        case Events::stateLoaded:
            // A loaded kit or an undo may have put anything back: the page is built anew.
            refreshPending = true;
            pageChangePending = true;
            break;
        case Events::pageToggle:
            pageChangePending = false;
            showSequencerPending = value == 1;
            hideSequencerPending = value == 0;
            break;
        case Events::guiSizeChanged:
            // Stored and applied by the next tick: the editor lock is never taken
            // inside a delivery, which holds the hub's lock.
            if (value >= GuiSize::smallest && value <= GuiSize::largest)
                pendingGuiSize = value;
            break;
        default: break;
    }
}

void PluginEditor::applyGuiSize()
{
    const juce::ScopedLock el (editorLock());
    // A stored size outside 25-200 % is ignored; one larger than the screen gives way to one that fits.
    const int stored = settings->getInt (SettingsKeys::guiSize, 100);
    if (stored < GuiSize::smallest || stored > GuiSize::largest)
        return;
    const int percent = GuiSize::usable (stored, GuiSize::workAreaFor (this));
    const double x = percent / 100.0;
    if (percent == 100)
    {
        content.setTransform ({});
        setSize (designWidth, designHeight);
    }
    else
    {
        content.setTransform (juce::AffineTransform::scale ((float) x));
        setSize ((int) (x * designWidth), (int) (x * designHeight));
    }
}

void PluginEditor::paint (juce::Graphics& g)
{
    if (! firstPaint)
        return;
    g.fillAll (juce::Colour (0xff646464));
    g.setColour (juce::Colours::black);
    g.setFont (25.0f);
    g.drawFittedText ("Loading", getLocalBounds(), juce::Justification::centred, 1);
    firstPaint = false;
}

void PluginEditor::tick()
{
    const juce::ScopedLock el (editorLock());
    if (! ready)
        return;
    runDueCallbacks();

    if (const int size = pendingGuiSize.exchange (0); size != 0)
    {
        settings->setInt (SettingsKeys::guiSize, size);
        settings->save();
        applyGuiSize();
    }

    if (slotKindChanged.exchange (false) && slotPage != nullptr && ! slotPage->isFrozen())
    {
        slotPage->setEnabled (false);
        slotPage->setFrozen (true);
        slotPage->prepareForKindChange();
    }

    const auto now = juce::Time::currentTimeMillis();
    if (auto last = lastMixerCheckMs.load(); last < now - 1000 && lastMixerCheckMs.compare_exchange_strong (last, now))
    {
        if (mixerPage != nullptr)
        {
            if (lastSelectedSlot != -1)
            {
                lastSelectedSlot = -1;
                mixerPage->enableSectionButtons();
            }
            mixerPage->ensureOneSelected();
        }
    }

    if (mixerPage == nullptr)
        return;
    if (pageChangePending.exchange (false) && sequencerPage == nullptr)
    {
        mixerPage->enableSectionButtons();
        showSlotPage (selectedSlot.load());
    }
    lastSelectedSlot = selectedSlot.load();
    if (lastSelectedSlot >= 0 && lastSelectedSlot < numPlayableSlots)
        mixerPage->selectSection (lastSelectedSlot);

    if (refreshPending.exchange (false))
        repaint();
    else if (showSequencerPending.exchange (false))
        showSequencerPage();
    else if (hideSequencerPending.exchange (false))
        hideSequencerPage();
}

void PluginEditor::showSlotPage (int slot)
{
    const juce::ScopedLock pl (pageCreationLock());
    if (slotPage != nullptr)
    {
        detachTreeFromHub (*slotPage);
        content.removeChildComponent (slotPage.get());
        slotPage.reset();
    }
    if (slot < 0 || slot >= numPlayableSlots)
        return;
    slotPage = createDrumPage (processor.engine().slot (slot).getKind(), makeContext(), slot);
    ++pageBuilds;
    if (slotPage == nullptr)
        return; // a kind no page knows
    slotPage->setBounds (0, 0, 460, 600);
    slotPage->setEnabled (true);
    content.addAndMakeVisible (*slotPage);
    reportSettingsProblem();
}

void PluginEditor::reportSettingsProblem()
{
    // Said once per process, where the user looks: a drum page's read-out.
    auto* drumPage = dynamic_cast<DrumPage*> (slotPage.get());
    if (drumPage == nullptr || settings->problem().isEmpty())
        return;
    if (const auto text = settings->takeProblemToReport(); text.isNotEmpty())
    {
        juce::Logger::writeToLog ("VemoMavik2: " + text);
        drumPage->readout().showMessage (text, true);
    }
}

void PluginEditor::showSequencerPage()
{
    const juce::ScopedLock pl (pageCreationLock());
    if (slotPage != nullptr)
    {
        detachTreeFromHub (*slotPage);
        content.removeChildComponent (slotPage.get());
        slotPage.reset();
    }
    content.removeChildComponent (mixerPage.get());
    sequencerPage = std::make_unique<SequencerPage> (makeContext());
    sequencerPage->setBounds (0, 0, designWidth, designHeight);
    content.addAndMakeVisible (*sequencerPage);
    sequencerPage->toFront (false);
}

void PluginEditor::hideSequencerPage()
{
    {
        const juce::ScopedLock pl (pageCreationLock());
        if (sequencerPage != nullptr)
        {
            detachTreeFromHub (*sequencerPage);
            content.removeChildComponent (sequencerPage.get());
            sequencerPage.reset();
        }
        content.addAndMakeVisible (*mixerPage);
        mixerPage->setBounds (460, 0, 540, 600);
    }
    pageChangePending = true;
    getHub()->publish (Events::lookChanged, 1);
}

void installPluginEditor()
{
    VemoMavikAudioProcessor::editorFactory = [] (VemoMavikAudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new PluginEditor (p);
    };
}

} // namespace mavik
