// mavik-snapshot: draws the editor's pages, or a gallery of its controls, into PNG
// files without a window, for reviewing them and for the README's pictures.

#include "core/UserSettings.h"
#include "editor/PluginEditor.h"
#include "editor/controls/ChoiceBox.h"
#include "editor/controls/Knob.h"
#include "editor/controls/LogoPad.h"
#include "editor/controls/PanelButton.h"
#include "editor/controls/ValueReadout.h"
#include "editor/look/EditorLookAndFeel.h"
#include "editor/look/LookSwitches.h"
#include "editor/pages/DrumPage.h"
#include "editor/pages/MixerPage.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SampleSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
using namespace mavik;

// Returns 2 so that main and writeGallery can hand the result straight back as the exit code.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "mavik-snapshot: error: %s\n", message.toRawUTF8());
    return 2;
}

// The ranges in this text are also checked by hand in main (slots 0-9, scale 25-200, colour sets
// 0-8), so a change to one needs the other.
void usage()
{
    std::printf ("usage: mavik-snapshot [--state FILE] [--kind SLOT=KIND] [--sample SLOT=FILE.wav] [--slot N | --sequencer]\n"
                 "                      [--scale PERCENT] [--colour-set N] --out FILE.png\n"
                 "       mavik-snapshot --gallery DIR\n"
                 "  --state FILE      load a saved plug-in state first\n"
                 "  --kind SLOT=KIND  give a slot another drum kind first (kick, hihat, tom, snare, cymbal, sample, flex)\n"
                 "  --sample SLOT=F   load a WAV file into a sample slot\n"
                 "  --slot N          show the page of slot N (0-9, default 0)\n"
                 "  --sequencer       show the sequencer page\n"
                 "  --scale PERCENT   editor size, 25-200 (default 100)\n"
                 "  --colour-set N    colour set 0-8 (default 7)\n"
                 "  --out FILE.png    where to write the picture\n"
                 "  --gallery DIR     one PNG per control kind in every colour set, with and without the 3d look\n");
}

// Writes to a temporary file and then swaps it in, so a failed write leaves an existing picture as
// it was. The folder must already exist; it is not created. On false, error holds the reason; on
// true it is left alone.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "'" + file.getFullPathName() + "' is a folder";
        return false;
    }
    if (! file.getParentDirectory().isDirectory())
    {
        error = "no folder " + file.getParentDirectory().getFullPathName();
        return false;
    }
    // JUCE places this file beside the target, so the final step can be a rename within one
    // folder, and deletes it on leaving the function if it is still there.
    juce::TemporaryFile temporary (file);
    {
        // The inner block closes the stream before the swap below. Otherwise buffered bytes could
        // be missing, and some systems refuse to replace a file that is still open.
        juce::FileOutputStream out (temporary.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

/** Renders a second of silence so that the kick buffers and curve tables exist. */
void runAudio (VemoMavikAudioProcessor& p, double seconds)
{
    // The block length matches the 512 samples given to prepareToPlay in main, and 32 channels
    // leave room for the separate outputs. The MIDI buffer gets no notes.
    juce::AudioBuffer<float> buffer (32, 512);
    juce::MidiBuffer midi;
    // Whole blocks only: 2.0 seconds gives 172 of them and 0.5 seconds gives 43. They run as fast
    // as the processor allows, not in real time.
    for (int i = 0; i < (int) (seconds * 44100.0 / 512.0); ++i)
    {
        p.processBlock (buffer, midi);
        // This loop occupies the message thread, so posted messages would wait until it ended.
        // Every twentieth block, starting with the first, gives them 5 ms; 172 blocks make 9 such
        // pauses.
        if (i % 20 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

//==============================================================================
struct GalleryItem
{
    // One picture of the gallery. The name becomes the start of the file name, so it must be
    // unique in the list. Width and height size the patch behind the control, and make builds a
    // fresh control for each picture.
    const char* name;
    int width, height;
    std::function<std::unique_ptr<juce::Component> (std::shared_ptr<EventHub>, const EditorFonts&)> make;
};

// Builds the table of controls to draw. Nothing is created until an item's make is called with the
// shared hub and the current fonts, so one table entry serves any colour set.
std::vector<GalleryItem> galleryItems()
{
    // A function that returns a function: the outer call fixes the style and value, the inner one
    // builds the knob. The inner one captures by value because it is called after the outer call
    // has ended.
    auto knob = [] (bool centre, double value) {
        return [centre, value] (std::shared_ptr<EventHub>, const EditorFonts&) -> std::unique_ptr<juce::Component> {
            auto k = std::make_unique<Knob> ("knob", centre);
            // JUCE measures these angles clockwise from the top. 1.2 pi is 216 degrees, at the
            // lower left, and 2.8 pi is 504, which is 144 past a full turn, at the lower right: a
            // sweep of 288 degrees.
            k->setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, false);
            // The value is set without notification, as the picture needs the position and not a
            // change message.
            k->setValue (value, juce::dontSendNotification);
            k->setBounds (0, 0, 50, 50);
            return k;
        };
    };
    return {
        { "knob", 50, 50, knob (false, 0.65) },
        { "knob-small", 30, 30, knob (false, 0.3) },
        { "knob-centre", 50, 50, knob (true, 0.3) },
        { "slider", 100, 10,
          [] (std::shared_ptr<EventHub>, const EditorFonts&) -> std::unique_ptr<juce::Component> {
              auto s = std::make_unique<BarSlider> ("slider");
              s->setValue (0.72, juce::dontSendNotification);
              s->setBounds (0, 0, 100, 10);
              return s;
          } },
        { "button", 85, 25,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto b = std::make_unique<PanelButton> ("lock to note", f.medium, hub, nullptr, PanelButton::Style { true, true, false });
              b->setBounds (0, 0, 85, 25);
              return b;
          } },
        { "button-on", 85, 25,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto b = std::make_unique<PanelButton> ("invert phase", f.medium, hub, nullptr, PanelButton::Style { true, true, false });
              // Same style as the plain button item but switched on, so the two pictures show both
              // states side by side.
              b->setToggleState (true);
              b->setBounds (0, 0, 85, 25);
              return b;
          } },
        { "button-vertical", 25, 150,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto b = std::make_unique<PanelButton> ("sequencer mode", f.small, hub, nullptr, PanelButton::Style { true, true, true });
              b->setBounds (0, 0, 25, 150);
              return b;
          } },
        { "segments", 400, 40,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto b = std::make_unique<SegmentedButton> ("patterns", f.small, hub, nullptr);
              b->setSegmentCount (12);
              // One segment of the twelve is selected, so a single picture shows the selected and
              // the unselected look.
              b->setSelectedSegment (4);
              b->setBounds (0, 0, 400, 40);
              return b;
          } },
        { "choice", 50, 11,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto c = std::make_unique<ChoiceBox> ("dist", f.small, -1, hub);
              // The list of choices goes in before the value, so that the value has items to refer
              // to.
              c->setItems (distortionKindItems());
              c->setValue (0.02);
              c->setBounds (0, 0, 50, 11);
              return c;
          } },
        { "readout", 360, 45,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto r = std::make_unique<ValueReadout> ("readout", f.main, hub);
              r->setBounds (0, 0, 360, 45);
              r->showValue ("2500.0 hz");
              return r;
          } },
        { "logo", 220, 80,
          [] (std::shared_ptr<EventHub> hub, const EditorFonts& f) -> std::unique_ptr<juce::Component> {
              auto l = std::make_unique<LogoPad> ("logo", f.title, f.small, hub, 0, nullptr);
              l->setBounds (0, 0, 220, 80);
              return l;
          } },
    };
}

// Draws each control in each colour set, once with shadows and once without: 11 controls give 22
// pictures per set. It stops at the first picture that cannot be written and leaves the earlier
// ones in the folder.
int writeGallery (const juce::File& dir)
{
    if (! dir.createDirectory())
        return fail ("cannot make the folder " + dir.getFullPathName());
    // One hub serves every control of the gallery. It is made here because no processor exists in
    // this mode to supply one.
    auto hub = std::make_shared<EventHub> ("gallery");
    EditorLookAndFeel look;
    int written = 0;
    for (int set = 0; set < numColourSets; ++set)
        for (bool shadows : { true, false })
        {
            // The colours must be applied before the controls are made and painted, since the
            // patch colour and the fonts are both taken from this look.
            look.applyColourSet (set);
            // This switch is shared by the whole program rather than held by the look, so it is
            // set again on each pass and put back to true after the loops.
            LookSwitches::drawShadows = shadows;
            for (const auto& item : galleryItems())
            {
                // Each control on a patch of the page colour, with a margin, at twice the size.
                juce::Component backdrop;
                // Set on the parent, so the control added below inherits the look without a call
                // of its own.
                backdrop.setLookAndFeel (&look);
                const int margin = 8;
                // The margin counts on both sides: a 50 by 50 control gives a 66 by 66 patch and,
                // doubled, a picture of 132 by 132 pixels.
                backdrop.setSize (item.width + 2 * margin, item.height + 2 * margin);
                auto control = item.make (hub, look.fonts());
                // Moves the control inside the margin; its size stays as make set it.
                control->setTopLeftPosition (margin, margin);
                backdrop.addAndMakeVisible (*control);
                juce::Image image (juce::Image::ARGB, backdrop.getWidth() * 2, backdrop.getHeight() * 2, true);
                {
                    juce::Graphics g (image);
                    // The scale is applied before anything is drawn, so text and curves are drawn
                    // at double size rather than enlarged from pixels afterwards.
                    g.addTransform (juce::AffineTransform::scale (2.0f));
                    g.fillAll (look.colours()[ColourRole::sectionFill]);
                    // Paints the patch and its child directly into the image, which needs no
                    // window. The false keeps the component's own transparency in effect.
                    backdrop.paintEntireComponent (g, false);
                }
                // The control is detached and the look cleared while all three objects still
                // exist; JUCE objects when a look is destroyed with components still using it.
                backdrop.removeAllChildren();
                backdrop.setLookAndFeel (nullptr);
                juce::String error;
                // Names read like "knob-set0-3d.png" and "knob-set0-flat.png", so the variants of
                // one control sort together.
                const auto name = juce::String (item.name) + "-set" + juce::String (set) + (shadows ? "-3d" : "-flat") + ".png";
                if (! writePng (image, dir.getChildFile (name), error))
                    return fail (error);
                ++written;
            }
        }
    LookSwitches::drawShadows = true;
    std::printf ("wrote %d pictures into %s\n", written, dir.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

// Parses the options first, then either draws the gallery or sets up a processor and editor, lets
// them settle and saves one picture. The settling steps near the end depend on their order,
// because the editor is advanced by hand.
int main (int argc, char** argv)
{
    // Must come first and last to the end: components, timers and the message loops below all need
    // JUCE running on this thread.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    if (args.isEmpty() || args.contains ("--help"))
    {
        usage();
        return args.isEmpty() ? 2 : 0;
    }

    // Pictures never depend on (or change) the user's own settings.
    juce::TemporaryFile settingsFolder;
    // TemporaryFile only picks a name, so the folder has to be made. It must be set before
    // UserSettings::shared is called further down, or the user's real settings would be opened.
    settingsFolder.getFile().createDirectory();
    UserSettings::setFolder (settingsFolder.getFile());

    juce::File out, stateFile, gallery;
    int slot = 0, scale = 100, colourSet = 7;
    bool sequencer = false;
    std::vector<std::pair<int, DrumKind>> kinds;
    std::vector<std::pair<int, juce::File>> samples;
    // Reads the slot from text like "3=kick" and gives 3. It gives -1 for a missing "=", an empty
    // slot ("=kick"), anything but digits ("x=kick") or a number above 9 ("12=kick").
    auto slotOf = [] (const juce::String& v) {
        const auto s = v.upToFirstOccurrenceOf ("=", false, false);
        return v.containsChar ('=') && s.isNotEmpty() && s.containsOnly ("0123456789") && s.getIntValue() <= 9 ? s.getIntValue() : -1;
    };
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the following argument and moves i past it, so a value is not read again as an
        // option. After the last argument it gives an empty string, which the number checks below
        // refuse.
        auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (a == "--out")
            out = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--state")
            stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--gallery")
            gallery = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--slot")
        {
            const auto v = next();
            // Accepting digits alone also rules out signs and decimals. The separate test for
            // empty text is needed because containsOnly is true for an empty string.
            if (! v.containsOnly ("0123456789") || v.isEmpty() || v.getIntValue() > 9)
                return fail ("bad --slot '" + v + "': expected 0-9");
            slot = v.getIntValue();
        }
        else if (a == "--scale")
        {
            const auto v = next();
            if (! v.containsOnly ("0123456789") || v.isEmpty() || v.getIntValue() < 25 || v.getIntValue() > 200)
                return fail ("bad --scale '" + v + "': expected 25-200");
            scale = v.getIntValue();
        }
        else if (a == "--colour-set")
        {
            const auto v = next();
            if (! v.containsOnly ("0123456789") || v.isEmpty() || v.getIntValue() > 8)
                return fail ("bad --colour-set '" + v + "': expected 0-8");
            colourSet = v.getIntValue();
        }
        else if (a == "--sequencer")
            sequencer = true;
        else if (a == "--kind")
        {
            const auto v = next();
            // Without an "=" the kind text is empty; slotOf refuses that case as well, so the kind
            // is stored only when both halves are good.
            const auto kind = drumKindFromText (v.fromFirstOccurrenceOf ("=", false, false));
            if (slotOf (v) < 0 || ! kind)
                return fail ("bad --kind '" + v + "': expected SLOT=KIND with SLOT 0-9");
            kinds.emplace_back (slotOf (v), *kind);
        }
        else if (a == "--sample")
        {
            const auto v = next();
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (v.fromFirstOccurrenceOf ("=", false, false));
            if (slotOf (v) < 0 || ! file.existsAsFile())
                return fail ("bad --sample '" + v + "': expected SLOT=FILE.wav with SLOT 0-9 and an existing file");
            // Entries keep the order of the command line. When a slot is named twice, both files
            // are loaded in turn and the last one stays.
            samples.emplace_back (slotOf (v), file);
        }
        else
            return fail ("unknown option '" + a + "' (see --help)");
    }

    // Gallery mode ends the program here, so the options for a single picture have no effect on
    // it.
    if (gallery != juce::File())
        return writeGallery (gallery);
    if (out == juce::File())
        return fail ("--out FILE.png is needed");
    // The extension is compared without regard to case, so "PAGE.PNG" passes too.
    if (! out.hasFileExtension ("png"))
        return fail ("'" + out.getFullPathName() + "' does not end in .png");

    installPluginEditor();
    auto settings = UserSettings::shared();
    // Scale and colour set reach the editor through the settings and not as arguments, so both
    // must be stored before createEditor is called.
    settings->setInt (SettingsKeys::guiSize, scale);
    settings->setInt (SettingsKeys::colourSet, colourSet);

    VemoMavikAudioProcessor processor;
    if (stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (data))
            return fail ("cannot read the state " + stateFile.getFullPathName());
        processor.setStateInformation (data.getData(), (int) data.getSize());
        // setStateInformation returns nothing, so a damaged state shows up only through this
        // query. Without it the picture would be taken from whatever the processor held instead.
        if (! processor.lastStateLoadSucceeded())
            return fail ("'" + stateFile.getFullPathName() + "' is not a saved state of this instrument");
    }
    // These numbers must agree with runAudio, which uses blocks of 512 samples and counts time at
    // 44100 Hz.
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    // The slot named here hides the outer one, which still holds the page to show. Kinds go first
    // because a slot of another kind has no sample source, and the next loop would then fail.
    for (const auto& [slot, kind] : kinds)
        processor.changeSlotKind (slot, kind);
    for (const auto& [slot, file] : samples)
    {
        auto source = processor.engine().slot (slot).sampleSource();
        if (source == nullptr)
            return fail ("slot " + juce::String (slot) + " is not a sample slot (give it --kind " + juce::String (slot) + "=sample)");
        if (! source->loadSample (SoundRef ({}, nullptr, 0, file.getFullPathName())))
            return fail ("cannot read " + file.getFullPathName() + " as a WAV file");
        source->curveChanged();
    }
    // The processor runs before the editor exists, so the displays have finished data to read when
    // they are first built.
    runAudio (processor, 2.0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // A second, typed view of the same object, used for ticks and page access. The unique_ptr
    // keeps ownership, so this pointer must not be used after the reset below.
    auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.get());
    if (pluginEditor == nullptr)
        return fail ("the editor could not be made");
    // The first ticks select the first row, as when a user opens the window.
    for (int i = 0; i < 2; ++i)
        pluginEditor->tick();
    // Sent after the first ticks on purpose: they select the first row, which would otherwise
    // replace the slot asked for.
    processor.hub()->publish (Events::drumSlotSelected, slot);
    for (int i = 0; i < 4; ++i)
    {
        // Each round advances the editor and then gives the message loop 20 ms, so work posted by
        // one tick is handled before the next.
        pluginEditor->tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    if (sequencer)
    {
        // The page is switched after the slot is selected, so the sequencer page is opened with
        // the requested slot already current.
        processor.hub()->publish (Events::pageToggle, 1);
        for (int i = 0; i < 4; ++i)
            pluginEditor->tick();
    }
    // Kick buffers and displays settle, and the first paint's "Loading" is past.
    runAudio (processor, 0.5);
    // Real time has to pass here, which the fast audio loop does not provide. Together with the
    // six rounds of 100 ms below, the editor gets about 0.9 seconds.
    juce::Thread::sleep (300);
    for (int i = 0; i < 6; ++i)
    {
        pluginEditor->tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    // Without a window nothing animates: the read-out's greeting would never fade.
    if (auto* page = dynamic_cast<DrumPage*> (pluginEditor->getSlotPage()))
        page->readout().clear();
    {
        // The pixel is thrown away. What counts is that the editor has been asked to paint once
        // before the real picture is taken.
        juce::Image first (juce::Image::ARGB, 1, 1, true);
        juce::Graphics g (first);
        editor->paintEntireComponent (g, false);
    }
    // The factor 1.0 keeps one pixel per editor unit, since the editor's own size already reflects
    // --scale.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    juce::String error;
    if (! writePng (image, out, error))
        return fail (error);
    std::printf ("wrote %s (%d x %d)\n", out.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    // The editor must go before the processor it belongs to; JUCE expects a processor to have no
    // editor left when it is destroyed.
    editor.reset();
    return 0;
}
