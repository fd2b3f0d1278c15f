/*
 * Builds and runs the controls of an editor page and carries their values both ways. Controls sit
 * in arrays under a page-local index, and adding an offset gives the index in the shared parameter
 * values. Changes from outside come in through deliver, and queued refreshes set the controls
 * without notification, so they do not return as edits. User changes leave through SlotPage's
 * handlers, which wrap them in host gestures. The settings menu writes a choice to the settings
 * and publishes an event, and knob settings are then reread from there. Once retire has run, the
 * page ignores mail and menu results.
 */
#include "editor/Page.h"

#include "core/ParameterSheet.h"
#include "editor/FileDialogs.h"
#include "editor/GuiSize.h"
#include "editor/SettingsMenu.h"
#include "editor/look/LookSwitches.h"
#include "editor/look/PopupMenus.h"
#include "plugin/KitLibrary.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{
const juce::StringArray& distortionKindItems()
{
    static const juce::StringArray kinds (distortionKindNames(), numDistortionKinds);
    return kinds;
}

namespace
{
/** The one place that names the maker's web page (settings menu entry 20). */
constexpr const char* makerWebPage = "https://vemoaudio.com";

// Settings 4 to 6 each pick one way of dragging. 7, which readKnobSettings uses when nothing is
// stored, and unknown numbers fall to the default, which follows both directions.
juce::Slider::SliderStyle styleFromSetting (int style)
{
    switch (style)
    {
        case 4: return juce::Slider::Rotary;
        case 5: return juce::Slider::RotaryHorizontalDrag;
        case 6: return juce::Slider::RotaryVerticalDrag;
        default: return juce::Slider::RotaryHorizontalVerticalDrag;
    }
}

/** The process-wide "sequencer shown" flag that pageAction flips. */
std::atomic<bool>& sequencerShown()
{
    static std::atomic<bool> shown { false };
    return shown;
}
} // namespace

// Keeps the drawn background as an image in physical pixels and calls draw again just when the
// image no longer matches. A 1000 x 600 area at scale 1.5 gets a 1500 x 900 image.
void CachedBackground::paint (juce::Graphics& g, int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    const float now = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = std::max (1, juce::roundToInt ((float) width * now)), h = std::max (1, juce::roundToInt ((float) height * now));
    // The exchange stands first so that the dirty flag is cleared on each paint, whatever the
    // other tests say.
    if (std::exchange (dirty, false) || now != scale || image.getWidth() != w || image.getHeight() != h)
    {
        scale = now;
        image = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics ig (image);
        // The factors come from the rounded image size, not from the scale itself, so the drawing
        // fills the image to its last pixel while draw keeps working in logical coordinates.
        ig.addTransform (juce::AffineTransform::scale ((float) w / (float) width, (float) h / (float) height));
        draw (ig);
    }
    g.drawImage (image, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));
}

KnobCaption::KnobCaption (const juce::String& text, juce::Font font, juce::Colour colour) : juce::Label (text, text)
{
    setFont (font);
    setColour (juce::Label::textColourId, colour);
    setJustificationType (juce::Justification::centredTop);
    setBorderSize ({ 1, 0, 1, 0 });
    // Clicks pass through the caption to what lies beneath, so a right click on it can still reach
    // the page and open the settings menu.
    setInterceptsMouseClicks (false, false);
}

//==============================================================================
Page::Page (const PageContext& context, const juce::String& name) : Colorable ("GuiPage" + name, context.hub), ctx (context)
{
    setName (name);
    // The editor's look from the start, before the page has a parent: everything
    // built below takes its colours from the set in use, not the process default.
    if (ctx.look != nullptr)
        setLookAndFeel (ctx.look);
    // -1 marks a free entry; queueParameterRefresh and flushParameterRefresh both stop at the
    // first one.
    for (auto& entry : refreshQueue)
        entry = -1;
    // Needed before any control is added, since configureKnob takes the style and velocity mode
    // read here.
    readKnobSettings();
    if (ctx.look != nullptr && ctx.settings != nullptr)
        ctx.look->applyColourSet (ctx.settings->getInt (SettingsKeys::colourSet, 7));
    // The value 1 asks for colours and settings to be read again, not just for a repaint.
    if (getHub() != nullptr)
        getHub()->publish (Events::lookChanged, 1);
    // The page is painted from a cached image, so a change in what it draws shows up only after a
    // repaint call.
    setBufferedToImage (true);
}

Page::~Page()
{
    // Does nothing if the page was retired earlier; otherwise timers and listeners are cut off
    // here, before the controls are destroyed.
    retire();
    // JUCE wants a component to let go of its look before that look can be deleted.
    setLookAndFeel (nullptr);
}

void Page::retire()
{
    // The flag is set and tested in one step, so a second call, such as the destructor's, returns
    // at once.
    if (std::exchange (retired, true))
        return;
    stopTimer();
    cancelAllCallbacks();
    for (auto& k : knobs)
        if (k != nullptr)
            k->removeListener (this);
    for (auto& s : sliders)
        if (s != nullptr)
            s->removeListener (this);
    // addSharedKnob does not register the page as a listener, but a page may do so itself.
    // Removing a listener that was not added is harmless in JUCE.
    for (auto& k : sharedKnobs)
        k->removeListener (this);
    if (ctx.settings != nullptr)
        ctx.settings->save();
}

void Page::readKnobSettings()
{
    if (ctx.settings == nullptr)
        return;
    // Reloading first means that values stored since the last read are picked up.
    ctx.settings->reload();
    currentKnobStyle = ctx.settings->getInt (SettingsKeys::knobStyle, 7);
    velocitySensitive = ctx.settings->getInt (SettingsKeys::knobVelocity, 0) != 0;
    // The switch is touched only if the key is stored; otherwise the value it already has stays,
    // and the fallback 1 is not used.
    if (ctx.settings->contains (SettingsKeys::drawShadows))
        LookSwitches::drawShadows = ctx.settings->getInt (SettingsKeys::drawShadows, 1) != 0;
    if (ctx.settings->contains (SettingsKeys::thinLineKnobs))
        LookSwitches::thinLineKnobs = ctx.settings->getInt (SettingsKeys::thinLineKnobs, 1) != 0;
}

void Page::configureKnob (Knob& knob)
{
    knob.setSliderStyle (styleFromSetting (currentKnobStyle));
    knob.setVelocityBasedMode (velocitySensitive);
}

void Page::pageAction()
{
    // The flag belongs to the process, not to this page. It starts as false, so the first call
    // publishes 1.
    const bool show = ! sequencerShown().load();
    sequencerShown() = show;
    if (getHub() != nullptr)
        getHub()->publish (Events::pageToggle, show ? 1 : 0);
}

//==============================================================================
Knob* Page::addKnob (int x, int y, int index, const juce::String& caption, int size, bool centreBased, int offset)
{
    // index is page-local. A caller must be ready for a null result when it is out of range.
    if (! inRange (index))
        return nullptr;
    // Adding at an occupied index replaces the control. The listener and the parent let go of the
    // old knob before it is destroyed.
    if (auto& old = knobs[(size_t) index]; old != nullptr)
    {
        old->removeListener (this);
        removeChildComponent (old.get());
        old.reset();
    }
    auto knob = std::make_unique<Knob> (juce::String (index) + caption, centreBased);
    configureKnob (*knob);
    // Angles run clockwise from the top: 1.2 pi is 216 degrees and 2.8 pi is 504, so the knob
    // turns through 288 degrees with its gap at the bottom.
    knob->setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, false);
    knob->setBounds (x, y, size, size);
    knob->addListener (this);
    // The callbacks capture the page and the local index, not the knob, so they stay correct for
    // whichever control holds that index.
    knob->onTypeValue = [this, index] { typeValue (index); };
    knob->onHover = [this, index] { hovered (index); };
    // The control shows the stored value; it does not write it back.
    if (ctx.values != nullptr && offset + index < numParameters)
        knob->setValue ((double) (*ctx.values)[(size_t) (offset + index)], juce::dontSendNotification);
    addAndMakeVisible (*knob);

    auto& label = knobCaptions[(size_t) index];
    if (label != nullptr)
    {
        removeChildComponent (label.get());
        label.reset();
    }
    if (caption.isNotEmpty())
    {
        // The caption is 10 pixels wider than the knob on both sides. A knob of size 40 at (100,
        // 50) gets the area (90, 90, 60, 20).
        const juce::Rectangle<int> area (x - 10, y + size, size + 20, 20);
        label = std::make_unique<KnobCaption> (caption, ctx.fonts().small, captionColour (area));
        label->setBounds (area);
        addAndMakeVisible (*label);
    }
    knobs[(size_t) index] = std::move (knob);
    // The local pointer is empty after the move, so the result is taken from the array. The page
    // keeps ownership.
    return knobs[(size_t) index].get();
}

BarSlider* Page::addSlider (int x, int y, int index, const juce::String& name, int offset)
{
    if (! inRange (index))
        return nullptr;
    // The old slider is only taken out of the page here; the assignment further down destroys it.
    if (auto& old = sliders[(size_t) index]; old != nullptr)
    {
        old->removeListener (this);
        removeChildComponent (old.get());
    }
    auto slider = std::make_unique<BarSlider> (name);
    slider->setBounds (x, y, 100, 10);
    slider->addListener (this);
    slider->onTypeValue = [this, index] { typeValue (index); };
    slider->onHover = [this, index] { hovered (index); };
    if (ctx.values != nullptr && offset + index < numParameters)
        slider->setValue ((double) (*ctx.values)[(size_t) (offset + index)], juce::dontSendNotification);
    addAndMakeVisible (*slider);
    sliders[(size_t) index] = std::move (slider);
    return sliders[(size_t) index].get();
}

ChoiceBox* Page::addChoice (int x, int y, int width, int index, const juce::StringArray& items, const juce::StringArray& shortItems,
                            int offset)
{
    if (! inRange (index))
        return nullptr;
    if (auto& old = choices[(size_t) index]; old != nullptr)
        removeChildComponent (old.get());
    // The box itself is given the absolute index, offset + index, while its onChange reports the
    // local one, which choiceEdited expects.
    auto choice = std::make_unique<ChoiceBox> ("MultiChoice_" + juce::String (index), ctx.fonts().small, offset + index, getHub());
    choice->setBounds (x, y, width, 11);
    choice->setValueSource (ctx.values, offset + index);
    choice->setItems (items, shortItems);
    choice->onChange = [this, index] (ChoiceBox& c) { choiceEdited (index, c); };
    addAndMakeVisible (*choice);
    choices[(size_t) index] = std::move (choice);
    return choices[(size_t) index].get();
}

ChoiceBox* Page::addStereoChoice (int offset)
{
    constexpr int stereo = 39;
    // The stereo choice has one fixed place and one fixed local index. A repeated call moves the
    // existing box back there and leaves its offset as it was.
    if (auto* existing = choiceAt (stereo))
    {
        existing->setTopLeftPosition (390, 570);
        return existing;
    }
    return addChoice (390, 570, 50, stereo, { "mono", "stereo" }, { "mono", "stereo" }, offset);
}

void Page::placeKnob (int x, int y, int index, const juce::String& caption, int size, bool centreBased, int offset)
{
    // An existing knob is only moved. Its size, caption text, value and offset stay, and the
    // arguments for them count only when a new knob is built.
    if (auto* knob = knobAt (index))
    {
        knob->setTopLeftPosition (x, y);
        // The knob's own height is used rather than the size argument, because the existing knob
        // may have been built with another size.
        if (auto* label = captionAt (index))
            label->setTopLeftPosition (x - 10, y + knob->getHeight());
        repaint();
        return;
    }
    addKnob (x, y, index, caption, size, centreBased, offset);
}

void Page::placeSlider (int x, int y, int index, const juce::String& name, int offset)
{
    // As with placeKnob, name and offset are ignored once the slider exists.
    if (auto* slider = sliderAt (index))
    {
        slider->setTopLeftPosition (x, y);
        repaint();
        return;
    }
    addSlider (x, y, index, name, offset);
}

void Page::placeChoice (int x, int y, int width, int index, const juce::StringArray& items, int offset)
{
    // width, items and offset are ignored once the box exists, so a page that needs other items
    // has to call addChoice, which replaces it.
    if (auto* choice = choiceAt (index))
    {
        choice->setTopLeftPosition (x, y);
        repaint();
        return;
    }
    addChoice (x, y, width, index, items, items, offset);
}

Knob* Page::addSharedKnob (int x, int y, const juce::String& caption, int size, bool centreBased, std::function<void (Knob&)> onInteraction)
{
    // A shared knob has no local index. It is not tied to a stored value, indexOfControl does not
    // find it, and its effect comes from onInteraction.
    auto knob = std::make_unique<Knob> (caption, centreBased, std::move (onInteraction));
    configureKnob (*knob);
    knob->setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, false);
    knob->setBounds (x, y, size, size);
    addAndMakeVisible (*knob);
    if (caption.isNotEmpty())
    {
        const juce::Rectangle<int> area (x - 10, y + size, size + 20, 20);
        auto label = std::make_unique<KnobCaption> (caption, ctx.fonts().small, captionColour (area));
        label->setBounds (area);
        addAndMakeVisible (*label);
        sharedCaptions.push_back (std::move (label));
    }
    sharedKnobs.push_back (std::move (knob));
    // The page owns the knob. The pointer stays valid when the list grows, since the list moves
    // the owning pointers and not the knobs.
    return sharedKnobs.back().get();
}

ChoiceBox* Page::addCallbackChoice (int y, const juce::StringArray& items, std::function<void (ChoiceBox&)> onChange)
{
    // The index -1 ties the box to no parameter, and it gets no value source, so the caller has to
    // set its value and act on onChange.
    auto choice = std::make_unique<ChoiceBox> ("MultiChoice_with_callback", ctx.fonts().small, -1, getHub());
    choice->setBounds (725, y, 100, 11);
    choice->setItems (items, items);
    choice->onChange = std::move (onChange);
    addAndMakeVisible (*choice);
    callbackChoices.push_back (std::move (choice));
    return callbackChoices.back().get();
}

juce::Component* Page::controlForParameter (int index) const
{
    if (! inRange (index))
        return nullptr;
    // A knob is preferred to a slider and a slider to a choice, the same order in which
    // flushParameterRefresh looks for the control to update.
    if (auto* k = knobAt (index))
        return k;
    if (auto* s = sliderAt (index))
        return s;
    return choiceAt (index);
}

int Page::indexOfControl (const juce::Slider* s) const
{
    // Compares addresses. A shared knob gives -1, which makes the slider handlers below ignore it.
    for (int i = 0; i < numLocals; ++i)
        if (knobs[(size_t) i].get() == s || sliders[(size_t) i].get() == s)
            return i;
    return -1;
}

//==============================================================================
void Page::refreshAllControls (int offset)
{
    // Writes stored values into knobs and sliders at once, without the queue, and recolours
    // captions. Choices are only told to refresh their colours; flushParameterRefresh is the path
    // that sets their value.
    if (ctx.values == nullptr)
        return;
    for (int i = 0; i < numLocals; ++i)
    {
        // Indices only grow from here on, so the first one past the end finishes the loop.
        if (offset + i >= numParameters)
            break;
        const double v = (double) (*ctx.values)[(size_t) (offset + i)];
        if (auto* k = knobAt (i))
            k->setValue (v, juce::dontSendNotification);
        else if (auto* s = sliderAt (i))
            s->setValue (v, juce::dontSendNotification);
        if (auto* c = choiceAt (i))
            c->refreshColours();
        if (auto* label = captionAt (i))
            label->setColour (juce::Label::textColourId, captionColour (label->getBounds()));
    }
    for (auto& label : sharedCaptions)
        label->setColour (juce::Label::textColourId, captionColour (label->getBounds()));
}

juce::Rectangle<int> Page::areaOf (int id) const
{
    for (const auto& p : layout)
        if (p.what == Placement::What::area && p.local == id)
            return { p.x, p.y, p.w, p.h };
    // An id missing from the layout stops a debug build; a release build carries on with an empty
    // rectangle.
    jassertfalse;
    return {};
}

// Gives one colour whatever the area. captionColour passes the area along and picks a text colour
// that reads well on the result.
juce::Colour Page::groundUnder (juce::Rectangle<int>) { return colour (ColourRole::pageDrawing); }

juce::Colour Page::captionColour (juce::Rectangle<int> area) { return readableOn (groundUnder (area), colour (ColourRole::text)); }

void Page::queueParameterRefresh (int index)
{
    if (retired || index < 0)
        return;
    // Turns an absolute index into a local one: numLocals + 5 becomes 5. The slot it came from is
    // lost, so the caller must pass only parameters that belong to this page.
    index %= numLocals;
    // Entries are filled from the front without gaps. Meeting the same index before a free entry
    // means a refresh is already waiting, so many changes of one parameter cost one update.
    for (auto& entry : refreshQueue)
    {
        if (entry == index)
            return;
        if (entry == -1)
        {
            entry = index;
            return;
        }
    }
}

bool Page::flushParameterRefresh (int offset)
{
    // Without values the queue is left untouched, and its entries wait for a later call.
    if (ctx.values == nullptr)
        return false;
    bool any = false;
    for (auto& entry : refreshQueue)
    {
        // Each entry is freed as it is read. As the queue has no gaps, the first free one ends it.
        const int index = std::exchange (entry, -1);
        if (index < 0)
            break;
        // Counts as a refresh even if the index is then skipped for lying outside the values, so
        // true means that the queue held something.
        any = true;
        if (index >= numLocals || offset + index >= numParameters)
            continue;
        const double v = (double) (*ctx.values)[(size_t) (offset + index)];
        if (auto* k = knobAt (index))
        {
            k->setValue (v, juce::dontSendNotification);
            k->repaint();
        }
        else if (auto* s = sliderAt (index))
        {
            s->setValue (v, juce::dontSendNotification);
            s->repaint();
        }
        else if (auto* c = choiceAt (index))
        {
            c->setValue (v);
            c->repaint();
        }
    }
    return any;
}

void Page::applyKnobSettings()
{
    if (retired)
        return;
    // Remembered because readKnobSettings overwrites it. Knobs are repainted only when the style
    // really changed.
    const int before = currentKnobStyle;
    readKnobSettings();
    for (auto* list : { &knobs })
        for (auto& k : *list)
            if (k != nullptr)
            {
                configureKnob (*k);
                if (before != currentKnobStyle)
                    k->repaint();
            }
    // Shared knobs live outside the indexed array and need the same settings.
    for (auto& k : sharedKnobs)
        configureKnob (*k);
}

//==============================================================================
void Page::drawSection (juce::Graphics& g, int x, int y, int width, int height, float cornerRadius, const juce::String& title,
                        bool smallStyle, int titleIndent)
{
    if (ctx.look != nullptr)
        ctx.look->drawSection (g, { x, y, width, height }, cornerRadius, title, smallStyle, titleIndent, getColours());
}

void Page::drawEqCaptions (juce::Graphics& g, int x, int y)
{
    g.setColour (colour (ColourRole::text));
    g.setFont (ctx.fonts().small);
    const char* names[] = { "l", "m", "h" };
    // Each letter is right-aligned in a box ending 4 pixels left of x. For x = 200 and y = 300 the
    // boxes span 100 to 196 and start at 299, 309 and 319.
    for (int i = 0; i < 3; ++i)
        g.drawText (names[i], x - 100, y + 10 * i - 1, 96, 10, juce::Justification::centredRight, false);
    g.drawText ("warm eq", x, y - 11, 100, 10, juce::Justification::centredLeft, false);
}

void Page::drawPageBackground (juce::Graphics& g, int width, int height, int texture)
{
    g.setColour (colour (ColourRole::pageDrawing));
    g.fillRect (0, 0, width, height);
    // The texture follows the same switch as the shadows; without it the page is a plain fill
    // under the gradient.
    if (LookSwitches::drawShadows.load())
    {
        g.setOpacity (0.15f);
        const auto& image = ctx.assets().image (texture);
        // The source is cut to the image's own size. On a page 1000 wide, an image 400 wide is
        // stretched to fill it, while one 1200 wide shows its left 1000 pixels.
        g.drawImage (image, 0, 0, width, height, 0, 0, std::min (width, image.getWidth()), std::min (height, image.getHeight()));
        g.setOpacity (1.0f);
    }
    // A radial gradient: on a 900 x 600 page its centre is (300, 200) and its radius 300, going
    // from a faint white to a fainter black that continues to the edges.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x20ffffff), (float) (width / 3), (float) (height / 3),
                                             juce::Colour (0x10000000), (float) (2 * width / 3), (float) (height / 3), true));
    g.fillRect (0, 0, width, height);
}

bool Page::asksForSettings (const juce::MouseEvent& e)
{
    // Any one of these is enough, so the menu can also be reached without a right mouse button.
    return e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown();
}

void Page::mouseDown (const juce::MouseEvent& e)
{
    if (asksForSettings (e))
        showSettingsMenu();
}

void Page::showSettingsMenu()
{
    SettingsMenu::State state;
    state.withKits = ctx.processor != nullptr;
    state.knobStyle = currentKnobStyle;
    state.velocitySensitive = velocitySensitive;
    state.colourSet = ctx.settings != nullptr ? ctx.settings->getInt (SettingsKeys::colourSet, 7) : 7;
    // A size the screen cannot hold is not offered.
    const auto workArea = GuiSize::workAreaFor (this);
    // The size marked in the menu is the one that can be shown here, which may be smaller than the
    // stored one. It goes through the same work area as the list below.
    state.size = GuiSize::usable (ctx.settings != nullptr ? ctx.settings->getInt (SettingsKeys::guiSize, 100) : 100, workArea);
    for (int percent : GuiSize::listed())
        if (GuiSize::fits (percent, workArea))
            state.sizes.push_back (percent);
    state.withHistory = ctx.edits != nullptr;
    // withHistory is tested first, so edits is not followed when it is null.
    state.canUndo = state.withHistory && ctx.edits->canUndo();
    state.canRedo = state.withHistory && ctx.edits->canRedo();
    auto menu = SettingsMenu::build (state);

    // The menu answers later, and the page may have been deleted by then.
    juce::Component::SafePointer<Page> safe (this);
    showMenuAtMouse (menu, *this, [safe] (int result) {
        if (safe != nullptr)
            safe->handleSettingsResult (result);
    });
}

namespace
{
// Shared by all pages in the process. It is empty until a kit file has been chosen, and
// folderOrHome then starts the dialog in the user's home.
juce::String& lastKitFolder()
{
    static juce::String folder;
    return folder;
}
} // namespace

void Page::chooseKitFile (VemoMavikAudioProcessor& processor, bool save)
{
    const auto flags = juce::FileBrowserComponent::canSelectFiles
        | (save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                : juce::FileBrowserComponent::openMode);
    // Pages come and go while the dialog is open (a slot chosen, a kit loaded); the
    // processor is there as long as its editor is.
    juce::Component* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    // The callback holds the processor by reference, so the owner decides how long it may run. The
    // editor is preferred because it outlives single pages; the page itself is used only when no
    // editor is found above it.
    launchFileDialog (
        { save ? "Save kit" : "Open kit", folderOrHome (lastKitFolder()), "*.xml", flags }, editor != nullptr ? editor : this,
        [&processor, save] (juce::File file) {
            // An empty file means that the user cancelled.
            if (file == juce::File())
                return;
            // Remembered before the kit is read or written, so the next dialog opens in this
            // folder even after a failure.
            lastKitFolder() = file.getParentDirectory().getFullPathName();
            // Both "beat" and "beat.txt" are saved as "beat.xml", since an existing extension is
            // swapped.
            if (save && ! file.hasFileExtension ("xml"))
                file = file.withFileExtension ("xml");
            const bool ok = save ? KitLibrary::saveFile (processor, file) : KitLibrary::loadFile (processor, file);
            if (! ok)
                juce::AlertWindow::showMessageBoxAsync (
                    juce::MessageBoxIconType::WarningIcon, save ? "Save kit" : "Open kit",
                    save ? "Cannot write " + file.getFullPathName()
                         : file.getFileName()
                            + " is not a kit of this instrument (damaged, cut off or of another kind); the kit stays as it was.");
        });
}

void Page::handleSettingsResult (int result)
{
    // JUCE reports 0 when a menu is dismissed without a choice.
    if (result == 0 || retired)
        return;
    auto hub = getHub();
    auto publish = [&hub] (int id, int value) {
        if (hub != nullptr)
            hub->publish (id, value);
    };
    auto& settings = ctx.settings;

    using M = SettingsMenu::Item;
    // Results are grouped in number ranges, and subtracting the base gives the value. These ranges
    // are tested before the single items.
    if (result >= M::colourSetBase && result < M::colourSetBase + numColourSets)
    {
        if (ctx.look != nullptr)
            ctx.look->applyColourSet (result - M::colourSetBase);
        if (settings != nullptr)
            settings->setInt (SettingsKeys::colourSet, result - M::colourSetBase);
        // Published last, so a listener that reads the look or the settings finds the new set
        // already there.
        publish (Events::lookChanged, 1);
        return;
    }
    if (result >= M::slotBase && result < M::sizeBase)
    {
        publish (Events::drumSlotSelected, result - M::slotBase);
        return;
    }
    if (result >= M::sizeBase && result < M::sizeEnd)
    {
        // The offset is the percentage itself: sizeBase + 125 publishes 125. The page neither
        // stores the size nor resizes anything here.
        publish (Events::guiSizeChanged, result - M::sizeBase);
        return;
    }
    if (ctx.processor != nullptr && result >= M::kitBase && result < M::kitBase + KitLibrary::size())
    {
        // The load rebuilds the pages, this one among them: nothing here runs after it.
        KitLibrary::load (*ctx.processor, result - M::kitBase);
        return;
    }
    if (ctx.edits != nullptr && (result == M::undo || result == M::redo))
    {
        // Putting a step back may rebuild this page: nothing here runs after it.
        if (result == M::undo)
            ctx.edits->undo();
        else
            ctx.edits->redo();
        return;
    }
    if (ctx.processor != nullptr && (result == M::openKit || result == M::saveKit))
    {
        chooseKitFile (*ctx.processor, result == M::saveKit);
        return;
    }
    if (result == M::pageAction)
    {
        pageAction();
        publish (Events::lookChanged, 1);
        return;
    }
    if (result == M::website)
    {
        juce::URL (makerWebPage).launchInDefaultBrowser();
        publish (Events::lookChanged, 1);
        return;
    }

    // What remains are switches that affect how knobs look or move. They share the steps after the
    // switch, and an unknown result returns before reaching them.
    switch (result)
    {
        case M::velocitySensitive:
            velocitySensitive = ! velocitySensitive;
            if (settings != nullptr)
                settings->setInt (SettingsKeys::knobVelocity, velocitySensitive ? 1 : 0);
            break;
        case M::circularDrag:
        case M::leftRightDrag:
        case M::upDownDrag:
        case M::bothWaysDrag:
            currentKnobStyle = SettingsMenu::knobStyleOf (result);
            if (settings != nullptr)
                settings->setInt (SettingsKeys::knobStyle, currentKnobStyle);
            break;
        case M::shadows:
            if (settings != nullptr)
            {
                // The opposite of the current switch is stored and then read back, so the switch
                // and the settings agree.
                settings->setInt (SettingsKeys::drawShadows, LookSwitches::drawShadows.load() ? 0 : 1);
                LookSwitches::drawShadows = settings->getInt (SettingsKeys::drawShadows, 1) != 0;
            }
            else
                LookSwitches::drawShadows = ! LookSwitches::drawShadows.load();
            break;
        case M::thinKnobLines:
            if (settings != nullptr)
            {
                settings->setInt (SettingsKeys::thinLineKnobs, LookSwitches::thinLineKnobs.load() ? 0 : 1);
                LookSwitches::thinLineKnobs = settings->getInt (SettingsKeys::thinLineKnobs, 1) != 0;
            }
            else
                LookSwitches::thinLineKnobs = ! LookSwitches::thinLineKnobs.load();
            break;
        default: return;
    }
    // Only the indexed knobs are updated here. Shared knobs follow when the event published below
    // reaches a page as coloursChanged and applyKnobSettings runs.
    for (auto& k : knobs)
        if (k != nullptr)
        {
            configureKnob (*k);
            k->repaint();
        }
    // Saved before the event goes out, because readKnobSettings reloads the settings in answer to
    // it.
    if (settings != nullptr)
        settings->save();
    publish (Events::lookChanged, 1);
}

//==============================================================================
void Page::deliver (const EditorMail& mail)
{
    if (retired)
        return;
    // Applied before receive, and even while the page is frozen, so new settings are in place when
    // the page handles the rest of the mail.
    if (mail.coloursChanged)
        applyKnobSettings();
    // A frozen page drops this mail; it is not kept for later. Due callbacks still run.
    if (! frozen)
        receive (mail);
    runDueCallbacks();
}

//==============================================================================
SlotPage::SlotPage (const PageContext& context, const juce::String& name, int slot) : Page (context, name), slotIndex (slot)
{
    // JUCE does not paint what lies behind an opaque component, so a slot page has to fill its
    // whole area when it paints.
    setOpaque (true);
}

double SlotPage::stored (int index) const
{
    // Missing values or an index off the page read as 0, so a caller cannot tell them from a
    // stored 0.
    if (ctx.values == nullptr || ! inRange (index))
        return 0.0;
    return (double) (*ctx.values)[(size_t) (getParameterOffset() + index)];
}

void SlotPage::choiceEdited (int index, ChoiceBox& choice)
{
    if (ctx.edits == nullptr || ! inRange (index))
        return;
    // A choice has no drag, so its change goes out as one complete edit.
    ctx.edits->editOnce (getParameterOffset() + index, (float) choice.getValue());
    // The value passed on is 0 and not the choice's; an override has to read the new value from
    // the control or from the stored parameters.
    parameterEdited (index, 0.0f);
}

void SlotPage::sliderValueChanged (juce::Slider* slider)
{
    const int i = indexOfControl (slider);
    // -1 means the slider is not an indexed control of this page, such as a shared knob.
    if (i < 0 || ctx.edits == nullptr)
        return;
    const auto v = (float) slider->getValue();
    const int index = getParameterOffset() + i;
    // A value outside a drag (a click's or a double-click's, which arrive on their
    // own) still reaches the host inside a gesture of its own.
    if (std::find (openGestures.begin(), openGestures.end(), index) != openGestures.end())
        ctx.edits->edit (index, v);
    else
        ctx.edits->editOnce (index, v);
    // Called after the edit and with the local index, unlike the edit itself, which uses the
    // absolute one.
    parameterEdited (i, v);
}

void SlotPage::sliderDragStarted (juce::Slider* slider)
{
    const int i = indexOfControl (slider);
    if (i < 0 || ctx.edits == nullptr)
        return;
    const int index = getParameterOffset() + i;
    // A second start for the same parameter opens no second gesture, so each beginGesture is
    // matched by one endGesture.
    if (std::find (openGestures.begin(), openGestures.end(), index) != openGestures.end())
        return;
    // Listed before the gesture begins, so a value change arriving during that call is already
    // treated as part of it.
    openGestures.push_back (index);
    ctx.edits->beginGesture (index);
}

void SlotPage::sliderDragEnded (juce::Slider* slider)
{
    const int i = indexOfControl (slider);
    if (i < 0 || ctx.edits == nullptr)
        return;
    const int index = getParameterOffset() + i;
    const auto open = std::find (openGestures.begin(), openGestures.end(), index);
    // A drag end without an open gesture is ignored. This happens when endOpenGestures closed it
    // while the mouse button was still down.
    if (open == openGestures.end())
        return;
    openGestures.erase (open);
    ctx.edits->endGesture (index);
}

void SlotPage::endOpenGestures()
{
    // Closes what a drag left open, for a page that stops before the button is released. The list
    // holds absolute indices, so the current offset is not needed.
    if (ctx.edits != nullptr)
        for (int index : openGestures)
            ctx.edits->endGesture (index);
    // Emptied even when there is nothing to report to, so a later value change goes out through
    // editOnce.
    openGestures.clear();
}

} // namespace mavik
