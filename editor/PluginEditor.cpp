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
    // The mailbox subscribes before the editor lock is taken: deliveries hold the
    // hub's lock, so the order is always hub, then editor, never the other way round.
    : juce::AudioProcessorEditor (p), processor (p), mailbox (p.hub()), settings (UserSettings::shared()),
      look (std::make_unique<EditorLookAndFeel>())
{
    // Opened before any audio ran: the kit is built now, so the window shows it.
    p.ensureKitBuilt();
    // The old page must not touch the slot's new sources, and a kind change made
    // here may be painted before the next tick: it stops at once.
    mailbox.onKindChangeNow = [this] { freezeSlotPage(); };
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
    // Waits for a delivery under way on another thread: none reaches a page being destroyed.
    mailbox.detachFromHub();
    const juce::ScopedLock el (editorLock());
    stopTimer();
    cancelAllCallbacks();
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

void PluginEditor::freezeSlotPage()
{
    if (slotPage == nullptr || slotPage->isFrozen())
        return;
    slotPage->setEnabled (false);
    slotPage->setFrozen (true);
    slotPage->prepareForKindChange();
}

void PluginEditor::readMail (const EditorMail& mail)
{
    const auto slotChange = [&] {
        // A kind change is announced before its slot is selected; the later one names the slot.
        if (mail.kindChanged >= 0)
        {
            slotKindChanged = true;
            selectedSlot = mail.kindChanged;
        }
        if (mail.slotSelected >= 0)
            selectedSlot = mail.slotSelected;
        // A loaded kit or an undo may have put anything back: the page is built anew.
        if (mail.kindChanged >= 0 || mail.slotSelected >= 0 || mail.stateLoaded)
            refreshPending = pageChangePending = true;
    };
    const auto toggle = [&] {
        if (mail.pageToggle < 0)
            return;
        pageChangePending = false;
        showSequencerPending = mail.pageToggle == 1;
        hideSequencerPending = mail.pageToggle == 0;
    };
    // A toggle drops a page change announced before it (the sequencer covers the
    // slot's page, and closing it builds the page anew); one announced after it stands.
    if (mail.toggleOrder > mail.slotOrder)
    {
        slotChange();
        toggle();
    }
    else
    {
        toggle();
        slotChange();
    }
    if (mail.coloursChanged)
        refreshPending = true;
    if (mail.guiSize != 0)
        pendingGuiSize = mail.guiSize;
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

    // Taken after the checks above, whose announcements belong to this tick.
    const auto mail = mailbox.collect();
    readMail (mail);

    if (const int size = std::exchange (pendingGuiSize, 0); size != 0)
    {
        settings->setInt (SettingsKeys::guiSize, size);
        settings->save();
        applyGuiSize();
    }

    if (std::exchange (slotKindChanged, false))
        freezeSlotPage();

    if (mixerPage == nullptr)
        return;
    if (std::exchange (pageChangePending, false) && sequencerPage == nullptr)
    {
        mixerPage->enableSectionButtons();
        showSlotPage (selectedSlot);
    }
    lastSelectedSlot = selectedSlot;
    if (lastSelectedSlot >= 0 && lastSelectedSlot < numPlayableSlots)
        mixerPage->selectSection (lastSelectedSlot);

    if (std::exchange (refreshPending, false))
        repaint();
    else if (std::exchange (showSequencerPending, false))
        showSequencerPage();
    else if (std::exchange (hideSequencerPending, false))
        hideSequencerPage();

    // The pages hear the mail after the swap, so a page built this tick is not left out.
    for (Page* page : { (Page*) mixerPage.get(), slotPage.get(), (Page*) sequencerPage.get() })
    {
        if (page == nullptr)
            continue;
        if (mail.coloursChanged)
            refreshColoursOf (*page);
        page->deliver (mail);
    }
}

void PluginEditor::showSlotPage (int slot)
{
    const juce::ScopedLock pl (pageCreationLock());
    if (slotPage != nullptr)
    {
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
            content.removeChildComponent (sequencerPage.get());
            sequencerPage.reset();
        }
        content.addAndMakeVisible (*mixerPage);
        mixerPage->setBounds (460, 0, 540, 600);
    }
    pageChangePending = true;
    processor.hub()->publish (Events::lookChanged, 1);
}

void installPluginEditor()
{
    VemoMavikAudioProcessor::editorFactory = [] (VemoMavikAudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new PluginEditor (p);
    };
}

} // namespace mavik
