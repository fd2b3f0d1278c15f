#pragma once

#include "core/ParameterStore.h"
#include "core/TaskTimer.h"
#include "core/UserSettings.h"
#include "editor/EditorMailbox.h"
#include "editor/SettingsMenu.h"
#include "editor/controls/ChoiceBox.h"
#include "editor/controls/Knob.h"
#include "editor/look/Colorable.h"
#include "editor/look/EditorLookAndFeel.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace mavik
{

class VemoMavikAudioProcessor;
class EditSurface;

/** What every page is built with: the instance it edits and the editor's look. */
struct PageContext
{
    VemoMavikAudioProcessor* processor = nullptr;
    std::shared_ptr<EventHub> hub;
    EditorLookAndFeel* look = nullptr;
    std::shared_ptr<UserSettings> settings;
    /** The processor's parameter values; pages read them and controls mirror them.
        Every change goes through `edits`. */
    const ParameterArray* values = nullptr;
    EditSurface* edits = nullptr;

    [[nodiscard]] const EditorFonts& fonts() const { return look->fonts(); }
    [[nodiscard]] const EditorAssets& assets() const { return look->assets(); }
};

/** A page background drawn once into an image at the screen's pixel density and
    blitted afterwards; redrawn only when marked dirty or when the density changes,
    so it stays sharp at every editor size. */
class CachedBackground
{
public:
    void markDirty() noexcept { dirty = true; }
    [[nodiscard]] bool isDirty() const noexcept { return dirty; }
    void paint (juce::Graphics& g, int width, int height, const std::function<void (juce::Graphics&)>& draw);

private:
    juce::Image image;
    float scale = 0.0f;
    bool dirty = true;
};

/** One entry of a page's layout table: what sits where. On a drum page, knobs, the
    warm EQ's three sliders, distortion choices, the note-name toggle and sections
    are made from it by `DrumPage::place`; an area is a rectangle the page fills
    with a control or a text of its own (a display, a chooser, a button), found by
    its id. */
struct Placement
{
    enum class What
    {
        knob, // local, x, y, size (w); its caption is the parameter sheet's
        eq, // the sliders of locals local to local + 2 at x, y, y + 10, y + 20
        distortion, // the distortion kind choice of local
        noteName, // the tom's and snare's "note name" toggle
        grainSource, // the grain display at x, y with its chooser and "open" below
        section, // a framed area with its title
        area // a rectangle of the page's own (local is its id)
    };
    What what;
    int local, x, y, w = 0, h = 0;
    const char* title = nullptr;
    bool flag = false; // a knob's value drawn from the centre; a section's small style
};

/** The entries of a layout table, by what they are. */
namespace Place
{
inline Placement knob (int local, int x, int y, int size = 50, bool centreBased = false)
{
    return { Placement::What::knob, local, x, y, size, size, nullptr, centreBased };
}
inline Placement eq (int firstLocal, int x, int y) { return { Placement::What::eq, firstLocal, x, y, 100, 30 }; }
inline Placement distortion (int local, int x, int y) { return { Placement::What::distortion, local, x, y, 50, 11 }; }
inline Placement noteName (int x, int y) { return { Placement::What::noteName, -1, x, y, 85, 25 }; }
inline Placement grainSource (int x, int y) { return { Placement::What::grainSource, -1, x, y, 100, 97 }; }
inline Placement section (const char* title, int x, int y, int w, int h, bool smallStyle = false)
{
    return { Placement::What::section, -1, x, y, w, h, title, smallStyle };
}
inline Placement area (int id, int x, int y, int w, int h) { return { Placement::What::area, id, x, y, w, h }; }
} // namespace Place

/** A caption under a knob, in the page's text colour and small font. */
class KnobCaption : public juce::Label
{
public:
    KnobCaption (const juce::String& text, juce::Font font, juce::Colour colour);
};

/** The distortion kinds as a choice lists them. */
const juce::StringArray& distortionKindItems();

/** The base of every editor page: the controls it keeps per parameter (knob, its
    caption, slider, choice; at most one per local index 0-49), writing parameters
    from them, re-reading them when the parameters change elsewhere, the framed
    sections pages draw behind their controls, and the settings menu.

    A page hears nothing from the hub itself: the editor's tick hands it the
    events of the last tick (deliver), on the message thread. */
class Page : public Colorable, public juce::Slider::Listener, public TaskTimer
{
public:
    static constexpr int numLocals = parametersPerBlock;
    static constexpr int refreshQueueLength = 8;

    Page (const PageContext& context, const juce::String& name);
    ~Page() override;

    // What pages make of them differs; the defaults are those of most pages.
    /** Flips the sequencer view (the settings menu's hidden entry and the page's own button). */
    virtual void pageAction();
    virtual void resetPage() {}
    /** The page's slot is about to change kind: stop touching the slot's sources. */
    virtual void prepareForKindChange() {}
    /** The index of the first parameter the page's tables address. */
    [[nodiscard]] virtual int getParameterOffset() const { return 0; }
    /** The colour drawn beneath `area` of the page (what its captions stand on). */
    [[nodiscard]] virtual juce::Colour groundUnder (juce::Rectangle<int> area);
    /** The caption colour that reads on what lies beneath `area`. */
    [[nodiscard]] juce::Colour captionColour (juce::Rectangle<int> area);
    /** A control of the page changed local parameter `index` to `value`. */
    virtual void parameterEdited (int index, float value) { juce::ignoreUnused (index, value); }
    /** The user asked to type the value of local `index` (an alt-click on its control). */
    virtual void typeValue (int index) { juce::ignoreUnused (index); }
    /** The mouse came over the control of local `index`. */
    virtual void hovered (int index) { juce::ignoreUnused (index); }
    /** The table's choice of local `index` was set by the user. */
    virtual void choiceEdited (int index, ChoiceBox& choice) { juce::ignoreUnused (index, choice); }

    Knob* addKnob (int x, int y, int index, const juce::String& caption, int size, bool centreBased, int offset);
    BarSlider* addSlider (int x, int y, int index, const juce::String& name, int offset);
    ChoiceBox* addChoice (int x, int y, int width, int index, const juce::StringArray& items, const juce::StringArray& shortItems,
                          int offset);
    /** The mono/stereo choice of local 39 at (390, 570). */
    ChoiceBox* addStereoChoice (int offset);
    void placeKnob (int x, int y, int index, const juce::String& caption, int size, bool centreBased, int offset);
    void placeSlider (int x, int y, int index, const juce::String& name, int offset);
    void placeChoice (int x, int y, int width, int index, const juce::StringArray& items, int offset);
    /** A knob kept apart from the tables (its owner binds it). */
    Knob* addSharedKnob (int x, int y, const juce::String& caption, int size, bool centreBased, std::function<void (Knob&)> onInteraction);
    /** A choice that reports through its callback, at x 725. */
    ChoiceBox* addCallbackChoice (int y, const juce::StringArray& items, std::function<void (ChoiceBox&)> onChange);

    /** Takes the page's layout table. */
    void setLayout (std::vector<Placement> table) { layout = std::move (table); }
    /** The rectangle of area `id` of the table (empty when it has none). */
    [[nodiscard]] juce::Rectangle<int> areaOf (int id) const;

    [[nodiscard]] juce::Component* controlForParameter (int index) const;
    [[nodiscard]] Knob* knobAt (int index) const { return inRange (index) ? knobs[(size_t) index].get() : nullptr; }
    [[nodiscard]] BarSlider* sliderAt (int index) const { return inRange (index) ? sliders[(size_t) index].get() : nullptr; }
    [[nodiscard]] ChoiceBox* choiceAt (int index) const { return inRange (index) ? choices[(size_t) index].get() : nullptr; }
    [[nodiscard]] juce::Label* captionAt (int index) const { return inRange (index) ? knobCaptions[(size_t) index].get() : nullptr; }

    /** Re-reads every bound knob and slider (choices only recolour). */
    void refreshAllControls (int offset);
    /** Notes that local `index` (taken modulo 50) changed elsewhere. At most eight
        wait; more are dropped until the next flush. */
    void queueParameterRefresh (int index);
    /** Applies the queued refreshes; true when there were any. Message thread. */
    bool flushParameterRefresh (int offset);
    /** Knob drag mode and velocity from the settings. */
    void applyKnobSettings();

    /** A framed area behind a group of controls, with its title. */
    void drawSection (juce::Graphics& g, int x, int y, int width, int height, float cornerRadius, const juce::String& title,
                      bool smallStyle, int titleIndent);
    /** The settings pop-up at the mouse; its result is handled by this page. */
    void showSettingsMenu();
    /** What a settings-menu result does (ids as the menu gives them). */
    void handleSettingsResult (int result);
    /** The settings menu's kit entries: the library from kitMenuBase on, and a
        kit file opened or saved anywhere the user chooses. */
    static constexpr int openKitItem = SettingsMenu::openKit, saveKitItem = SettingsMenu::saveKit, kitMenuBase = SettingsMenu::kitBase;
    void chooseKitFile (VemoMavikAudioProcessor& processor, bool save);
    /** Right button, or a press with shift, ctrl or alt. */
    [[nodiscard]] static bool asksForSettings (const juce::MouseEvent& e);

    void sliderValueChanged (juce::Slider*) override {}
    /** The editor's tick: the events since the last one, then the page's delayed
        callbacks. Message thread. */
    void deliver (const EditorMail& mail);
    void mouseDown (const juce::MouseEvent& e) override;

    void setFrozen (bool shouldBe) noexcept { frozen = shouldBe; }
    [[nodiscard]] bool isFrozen() const noexcept { return frozen; }
    [[nodiscard]] bool isRetired() const noexcept { return retired; }
    [[nodiscard]] const PageContext& context() const noexcept { return ctx; }
    [[nodiscard]] int knobStyle() const noexcept { return currentKnobStyle; }
    [[nodiscard]] bool knobsVelocitySensitive() const noexcept { return velocitySensitive; }

protected:
    /** What the page makes of one tick's events; a frozen page is not asked. */
    virtual void receive (const EditorMail& mail) { juce::ignoreUnused (mail); }
    /** Local index of a knob or slider of the tables, or -1. */
    [[nodiscard]] int indexOfControl (const juce::Slider* s) const;
    [[nodiscard]] juce::Colour colour (int role) { return getColours()[role]; }
    /** Paints the page's captions left of each EQ slider ("l", "m", "h") and
        "warm eq" above the first. */
    void drawEqCaptions (juce::Graphics& g, int x, int y);
    /** The page ground: colour 3, the texture in the 3d look, a soft light from the
        upper left. */
    void drawPageBackground (juce::Graphics& g, int width, int height, int texture);
    void retire();

    static bool inRange (int index) noexcept { return index >= 0 && index < numLocals; }
    void readKnobSettings();
    void configureKnob (Knob& knob);

    PageContext ctx;
    std::vector<Placement> layout;
    std::array<std::unique_ptr<Knob>, numLocals> knobs;
    std::array<std::unique_ptr<juce::Label>, numLocals> knobCaptions;
    std::array<std::unique_ptr<BarSlider>, numLocals> sliders;
    std::array<std::unique_ptr<ChoiceBox>, numLocals> choices;
    std::vector<std::unique_ptr<Knob>> sharedKnobs;
    std::vector<std::unique_ptr<juce::Label>> sharedCaptions;
    std::vector<std::unique_ptr<ChoiceBox>> callbackChoices;

private:
    std::array<int, refreshQueueLength> refreshQueue;
    bool retired = false, frozen = false;
    int currentKnobStyle = 7;
    bool velocitySensitive = false;
};

/** A page that edits one block of 50 parameters: a drum slot's, or (on the mixer)
    a strip's. Its knobs and sliders write the block's parameters and tell the host. */
class SlotPage : public Page
{
public:
    SlotPage (const PageContext& context, const juce::String& name, int slotIndex);
    ~SlotPage() override { endOpenGestures(); }

    [[nodiscard]] int getSlotIndex() const noexcept { return slotIndex; }
    [[nodiscard]] int getParameterOffset() const override { return slotIndex * parametersPerBlock; }
    /** The stored value of local `index` of this page's block. */
    [[nodiscard]] double stored (int index) const;

    void sliderValueChanged (juce::Slider* slider) override;
    /** A choice of the tables writes its parameter once and tells the host. */
    void choiceEdited (int index, ChoiceBox& choice) override;
    /** A drag, wheel turn or double-click reset of a knob or slider: the host hears
        one gesture around its values. */
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

protected:
    /** Ends every gesture still open (the page goes while a knob is held). */
    void endOpenGestures();

    const int slotIndex;
    std::vector<int> openGestures;
};

} // namespace mavik
