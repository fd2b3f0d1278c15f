/*
 * Tests what a user meets first: an editor opened before audio runs, readable texts, a truthful
 * pitch read-out, failed file loads, window sizes and a sharp logo. Most tests drive a real editor
 * and processor through a rig and judge the outcome from outside. Sound is rendered block by block
 * and compared or searched for its strongest frequency, while pages are painted into images whose
 * pixels are measured. The helpers at the top do this rendering and measuring, and the tests below
 * supply the settings and limits.
 */
#include "EditorRig.h"
#include "SignalUtils.h"
#include "WavFixtures.h"

#include "core/KitDescription.h"
#include "core/ParameterIndices.h"
#include "editor/GuiSize.h"
#include "editor/controls/ChoiceBox.h"
#include "editor/controls/LogoPad.h"
#include "editor/controls/PanelButton.h"
#include "editor/controls/SoundChooser.h"
#include "editor/controls/ValueReadout.h"
#include "editor/pages/CurvePages.h"
#include "editor/pages/DrumKindPages.h"
#include "editor/pages/EmptySlotPage.h"
#include "editor/pages/KickPage.h"
#include "editor/pages/MixerPage.h"
#include "samples/GrainCloud.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mavik;

namespace
{
/** A hit of `note` on channel 10, `seconds` long, channel `out` of the processor. */
std::vector<float> renderHit (VemoMavikAudioProcessor& p, int note, double seconds, int out = 0)
{
    std::vector<float> v;
    const int block = 512;
    // Only whole blocks are rendered, so the result is a little shorter than asked: 0.5 s at 48000
    // Hz is 46.875 blocks, which gives 46 blocks or 23552 samples.
    for (int b = 0; b < (int) (seconds * p.getSampleRate() / block); ++b)
    {
        juce::AudioBuffer<float> buffer (32, block);
        juce::MidiBuffer midi;
        // The note is sent once, at the first sample of the first block, so index 0 of the result
        // is the moment of the hit.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        v.insert (v.end(), buffer.getReadPointer (out), buffer.getReadPointer (out) + block);
    }
    return v;
}

/** The strongest frequency between lo and hi Hz over [from, to) seconds (Hann window, 0.02 Hz). */
double strongestFrequency (const std::vector<float>& s, double rate, double from, double to, double lo, double hi)
{
    // The end is clamped to the samples there are, since a render may stop short of the time asked
    // for.
    const auto a = (size_t) (from * rate), b = std::min (s.size(), (size_t) (to * rate));
    // Correlates the windowed samples with a cosine and a sine at f and adds the squares. The sum
    // does not depend on the phase of the partial, so the frequency alone decides. Unlike an FFT,
    // this can be asked for any frequency, not just multiples of a bin width.
    const auto power = [&] (double f) {
        double re = 0.0, im = 0.0;
        for (size_t i = a; i < b; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) (i - a) / (double) (b - a));
            const double ph = 2.0 * juce::MathConstants<double>::pi * f * (double) i / rate;
            re += w * s[i] * std::cos (ph);
            im += w * s[i] * std::sin (ph);
        }
        return re * re + im * im;
    };
    const auto search = [&] (double from_, double to_, double step) {
        // Starting below zero lets the first frequency win even when its power is 0, and the
        // strict comparison keeps the lowest of equals. Silence therefore yields the bottom of the
        // range, not an arbitrary value.
        double best = from_, bestPower = -1.0;
        for (double f = from_; f <= to_; f += step)
            if (const double p = power (f); p > bestPower)
                bestPower = p, best = f;
        return best;
    };
    // Two passes save work: between 80 and 125 Hz the coarse one tries 91 frequencies and the fine
    // one about 50, where steps of 0.02 Hz throughout would take over 2000. Over a window of 0.3 s
    // a Hann peak is about 13 Hz wide, so steps of 0.5 Hz cannot jump over it.
    const double coarse = search (lo, hi, 0.5);
    return search (coarse - 0.5, coarse + 0.5, 0.02);
}

/** Relative luminance of a colour, as contrast guidelines define it. */
double luminance (juce::Colour c)
{
    // Undoes the display curve, because the weighted sum below holds only for linear light. Black
    // gives 0 and white 1.
    const auto lin = [] (float v) { return v <= 0.03928f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin (c.getFloatRed()) + 0.7152 * lin (c.getFloatGreen()) + 0.0722 * lin (c.getFloatBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    // The lighter colour is always on top, so the order of the arguments does not matter. Equal
    // colours give 1, black against white gives 1.05 / 0.05 = 21.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** How a text stands out in an area of a painted image: the contrast of its
    strongest pixel against the area's most common colour (the ground it is on). */
double textContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    // An area wholly outside the picture scores 0, below the 1 that a plain surface scores, so a
    // misplaced text fails the check and does not pass unseen.
    if (area.isEmpty())
        return 0.0;
    std::vector<juce::uint32> pixels;
    pixels.reserve ((size_t) (area.getWidth() * area.getHeight()));
    const juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    // Alpha is set to full so that pixels of the same colour count as one, whatever their opacity.
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            pixels.push_back (data.getPixelColour (x, y).withAlpha (1.0f).getARGB());
    // Sorting puts equal colours side by side, so that the loop below can count each as one run.
    std::sort (pixels.begin(), pixels.end());
    // The most common colour, then the one that stands out most against it.
    juce::uint32 ground = pixels.front();
    size_t longest = 0;
    std::vector<juce::uint32> distinct;
    // Each turn handles one run and jumps to the next. For the sorted pixels A A A B C C the runs
    // are 3, 1 and 2 long: A becomes the ground, and A, B and C are kept once each. On a tie the
    // first run stays the ground.
    for (size_t i = 0; i < pixels.size();)
    {
        size_t j = i;
        while (j < pixels.size() && pixels[j] == pixels[i])
            ++j;
        if (j - i > longest)
            longest = j - i, ground = pixels[i];
        distinct.push_back (pixels[i]);
        i = j;
    }
    // The ground against itself gives 1, so an area of a single colour returns exactly that: no
    // text to be seen.
    double best = 1.0;
    for (const auto argb : distinct)
        best = std::max (best, contrast (juce::Colour (argb), juce::Colour (ground)));
    return best;
}

/** Every text of a page that must be read: the knob captions, the panel buttons
    (in both states), the choosers. Checked on a picture of the page. */
void expectReadableTexts (juce::Component& page, const juce::String& what)
{
    // The read-out's greeting lies over the page for its first second.
    if (auto* drumPage = dynamic_cast<DrumPage*> (&page))
        drumPage->readout().clear();
    std::vector<juce::Component*> all;
    // A std::function, since the lambda has to call itself for the children. A hidden component is
    // skipped with all it contains, because its texts are not in the picture either.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
            if (child->isVisible())
            {
                all.push_back (child);
                collect (*child);
            }
    };
    collect (page);
    // Painted large, so that thin strokes reach their full colour.
    constexpr float zoom = 2.0f;
    const auto paintZoomed = [] (juce::Component& c) {
        juce::Image image (juce::Image::ARGB, c.getWidth() * (int) zoom, c.getHeight() * (int) zoom, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        c.paintEntireComponent (g, false);
        return image;
    };
    // Painted once and shared by the captions and choosers; the buttons get pictures of their own
    // below.
    const auto pageImage = paintZoomed (page);
    const auto check = [&] (const juce::Image& image, juce::Rectangle<int> box, const juce::String& text) {
        // Blank texts and boxes under 4 pixels pass without a check, as there is nothing to
        // measure in them.
        if (text.trim().isEmpty() || box.getWidth() < 4 || box.getHeight() < 4)
            return;
        // The text's middle: a caption's box reaches past the section it names.
        const auto middle = box.withSizeKeepingCentre (std::max (4, box.getWidth() / 2), box.getHeight());
        // The box is in page coordinates and the picture is twice as large, so a box 30 wide at x
        // = 10 becomes one 60 wide at x = 20.
        const double ratio = textContrast (image, (middle.toFloat() * zoom).toNearestInt());
        EXPECT_GE (ratio, 3.5) << what << ": \"" << text << "\"";
    };
    for (auto* c : all)
    {
        // Components may sit several levels deep, so their bounds are converted to the page's
        // coordinates before they are used on its picture.
        const auto box = page.getLocalArea (c, c->getLocalBounds());
        if (auto* caption = dynamic_cast<KnobCaption*> (c))
            check (pageImage, box, caption->getText());
        else if (auto* choice = dynamic_cast<ChoiceBox*> (c))
            check (pageImage, box, choice->shownText());
        else if (auto* button = dynamic_cast<PanelButton*> (c); button != nullptr && button->getWidth() > 20)
        {
            // A button draws its own face: painted alone, in both states.
            const bool was = button->getToggleState();
            for (const bool lit : { false, true })
            {
                // Only the picture is wanted, so the state is set on the button itself. The local
                // bounds fit here, since the button is painted with its own corner at the origin.
                button->setToggleState (lit);
                check (paintZoomed (*button), button->getLocalBounds(), button->getName() + (lit ? " (lit)" : ""));
            }
            // Put back as it was, so that the check leaves the page in the state it found.
            button->setToggleState (was);
        }
    }
}
} // namespace

TEST (FirstContact, AnEditorOpenedBeforeAudioShowsTheKitAndTheFirstPrepareBuildsIt)
{
    test::EditorRig reference;
    // Built with false, this rig's processor gets its first prepare further down, at 48000 Hz,
    // after the editor has been opened and used.
    test::EditorRig fresh (false);
    ASSERT_NE (dynamic_cast<KickPage*> (fresh.editor->getSlotPage()), nullptr) << "the selected slot's page, never black";
    auto& freshMixer = *fresh.editor->getMixerPage();
    auto& referenceMixer = *reference.editor->getMixerPage();
    for (int s = 0; s < numPlayableSlots; ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_EQ (freshMixer.row (s).kindChoice().shownText(), referenceMixer.row (s).kindChoice().shownText());
        EXPECT_EQ (freshMixer.row (s).selectButtonRef().getName(), referenceMixer.row (s).selectButtonRef().getName());
    }

    // Edited before any audio runs: the edit holds, and the first prepare, at the
    // host's rate, plays what a processor prepared at once plays.
    constexpr int tomSlot = 5, tomNote = 55;
    fresh.select (tomSlot);
    auto* tom = dynamic_cast<TomPage*> (fresh.editor->getSlotPage());
    ASSERT_NE (tom, nullptr);
    auto* knob = tom->knobAt (TomParam::tune);
    ASSERT_NE (knob, nullptr);
    // The synchronous notification has the knob's change handled before setValue returns, so the
    // parameter can be read two lines on.
    knob->setValue (0.6, juce::sendNotificationSync);
    // Each slot owns 50 consecutive parameters, so the tune of slot 5 lies at 250 plus its local
    // index.
    const int tune = tomSlot * 50 + TomParam::tune;
    EXPECT_NEAR (fresh.processor.parameters()[(size_t) tune], 0.6, 1e-6);

    test::prepare (fresh.processor, 48000.0);
    test::ProcessWideGuard guard;
    VemoMavikAudioProcessor direct;
    test::prepare (direct, 48000.0);
    // Copied from the other processor instead of written as 0.6: the knob's value is only known to
    // within 1e-6, and the renders are compared exactly.
    direct.parameters()[(size_t) tune] = (double) fresh.processor.parameters()[(size_t) tune];
    // The value was written straight into the array, so the engine has to be told. The other
    // processor gets the same call, which keeps the steps before the two renders alike.
    direct.engine().blockChanged (tomSlot);
    fresh.processor.engine().blockChanged (tomSlot);
    const auto a = renderHit (fresh.processor, tomNote, 0.5), b = renderHit (direct, tomNote, 0.5);
    // Two silent renders would be equal as well, so the hit must first be shown to sound.
    ASSERT_GT (test::rms (a), 1e-3);
    EXPECT_EQ (a, b);
}

TEST (FirstContact, EveryTextReadsInEveryColourSetFromTheStart)
{
    for (int set = 0; set < 9; ++set)
    {
        SCOPED_TRACE ("colour set " + juce::String (set));
        // A new rig for each set, so the colours are in force from the moment the editor is built,
        // not switched on an open one.
        test::EditorRig rig (true, set);
        expectReadableTexts (*rig.editor->getSlotPage(), "kick page");
        expectReadableTexts (*rig.editor->getMixerPage(), "mixer");
        // The kind is changed before the slot is selected, and the page is fetched again after a
        // tick, because the selected slot decides which page the editor shows.
        rig.processor.changeSlotKind (6, DrumKind::flex);
        rig.select (6);
        rig.ticks (1);
        expectReadableTexts (*rig.editor->getSlotPage(), "flex page");
        rig.processor.changeSlotKind (2, DrumKind::empty);
        rig.select (2);
        rig.ticks (1);
        expectReadableTexts (*rig.editor->getSlotPage(), "empty slot");
    }
}

TEST (FirstContact, TheTomsPitchReadoutNamesWhatSounds)
{
    test::EditorRig rig;
    constexpr int tomSlot = 5, tomNote = 55;
    auto& values = rig.processor.parameters();
    const int base = tomSlot * 50;
    // The body alone, as the readout names it: no random tuning, and no FM, which
    // starts a hit sharp and glides it down to the named pitch.
    for (const int local : { TomParam::tuneRandom, TomParam::fm, TomParam::fmRandom })
        values[(size_t) (base + local)] = 0.0;
    for (const bool noteName : { true, false })
        for (const float t : { 0.2f, 0.4f, 0.6f, 0.8f })
        {
            SCOPED_TRACE (juce::String (t) + (noteName ? " with note name" : ""));
            // Written straight into the parameter array; blockChanged then passes the values to
            // the engine, without which the hit would not follow the new tuning.
            values[(size_t) (base + TomParam::tune)] = t;
            values[(size_t) (base + TomParam::lockToNote)] = noteName ? 1.0 : 0.0;
            rig.processor.engine().blockChanged (tomSlot);
            rig.select (tomSlot);
            auto* page = dynamic_cast<TomPage*> (rig.editor->getSlotPage());
            ASSERT_NE (page, nullptr);
            const auto text = page->valueText (TomParam::tune, t);
            EXPECT_EQ (text.contains (" ct"), noteName) << text;
            // Reads the number at the start of the text and ignores what follows, so the frequency
            // has to lead even when a note name and cents come after it.
            const double shown = text.getDoubleValue();
            const auto hit = renderHit (rig.processor, tomNote, 0.8);
            // The strongest partial near the named pitch while the body rings (a note
            // name a semitone off would lie outside this range).
            const double heard = strongestFrequency (hit, 44100.0, 0.05, 0.35, shown * 0.8, shown * 1.25);
            // The 1.5 % allowed is about a quarter of a semitone, which is 5.9 %. With 100 Hz
            // shown the drum may sound between 98.5 and 101.5 Hz, so a name one semitone off
            // fails.
            EXPECT_NEAR (heard / shown, 1.0, 0.015) << text << " while the drum plays " << heard << " Hz";
        }
}

TEST (FirstContact, AGrainFileIsOpenedFromThePageAndAnUnreadableOneChangesNothing)
{
    test::WavFixtures wavs;
    test::EditorRig rig;
    constexpr int snareSlot = 8;
    rig.select (snareSlot);
    auto* page = dynamic_cast<SnarePage*> (rig.editor->getSlotPage());
    ASSERT_NE (page, nullptr);
    auto* chooser = page->grainSoundChooser();
    ASSERT_NE (chooser, nullptr);
    const auto grains = rig.processor.engine().slot (snareSlot).leadGrainCloud();
    ASSERT_NE (grains, nullptr);
    // Kept from before the first attempt, as the state that a failed load has to leave in place.
    const auto before = grains->currentRecord();

    page->openGrainPath (wavs.text ("broken.wav", "RIFF, but nothing after").getFullPathName());
    EXPECT_EQ (grains->currentRecord().path, before.path);
    EXPECT_EQ (chooser->selected().name, before.name) << "the box names what plays";
    EXPECT_TRUE (page->readout().getShownText().contains ("broken.wav")) << page->readout().getShownText();
    // Lets time pass before the message is looked at again, since one that faded at once would
    // have met the check above.
    rig.pump (1500);
    EXPECT_TRUE (page->readout().showsLastingMessage()) << "the reason stays readable";
    EXPECT_TRUE (page->readout().getShownText().contains ("broken.wav"));

    const auto good = wavs.sine ("tone.wav", 440.0, 4410);
    // Uses the same page, chooser and grain cloud as the failed attempt: the good file replaces
    // the sound, the box follows it, and the lasting message goes away.
    page->openGrainPath (good.getFullPathName());
    EXPECT_EQ (grains->currentRecord().path, good.getFullPathName());
    EXPECT_EQ (chooser->selected().path, good.getFullPathName());
    EXPECT_FALSE (page->readout().showsLastingMessage());
}

TEST (FirstContact, AFailedSampleLoadKeepsTheSampleAndSaysWhy)
{
    test::WavFixtures wavs;
    test::EditorRig rig;
    rig.processor.changeSlotKind (7, DrumKind::sample);
    rig.select (7);
    rig.ticks (1);
    auto* page = dynamic_cast<SamplePage*> (rig.editor->getSlotPage());
    ASSERT_NE (page, nullptr);
    const auto good = wavs.sine ("tone.wav", 220.0, 22050);
    page->openPath (good.getFullPathName());
    // Asserted, because the checks below compare with this path and would mean nothing if the good
    // file had not loaded.
    ASSERT_EQ (page->sampleChooser().selected().path, good.getFullPathName());

    // One file without any content and one cut off from the good file. Both are tried on the same
    // page, so the second failure also starts from the good sample.
    for (const auto& bad : { wavs.text ("empty.wav", ""), wavs.truncated (good, "cut.wav", 30) })
    {
        SCOPED_TRACE (bad.getFileName());
        page->openPath (bad.getFullPathName());
        EXPECT_EQ (page->sampleChooser().selected().path, good.getFullPathName()) << "the box names what is loaded";
        rig.pump (1500);
        EXPECT_TRUE (page->readout().getShownText().contains (bad.getFileName())) << page->readout().getShownText();
    }
}

TEST (FirstContact, OnlySizesTheScreenHoldsAreOffered)
{
    // The default rectangle is empty and stands for a screen whose size is not known; 150 % is
    // then accepted as it is.
    const juce::Rectangle<int> laptop (0, 0, 1366, 768), big (0, 0, 2560, 1400), unknown;
    // The two answers are separate. On the laptop 150 and 200 do not fit and fall back to 125, the
    // largest size in the table that does. A wanted 20 fits the big screen, yet usable turns it
    // into 100.
    const struct
    {
        int wanted;
        juce::Rectangle<int> area;
        bool fits;
        int usable;
    } cases[] = {
        { 100, laptop, true, 100 }, { 125, laptop, true, 125 },  { 150, laptop, false, 125 }, { 200, laptop, false, 125 },
        { 200, big, true, 200 },    { 150, unknown, true, 150 }, { 250, big, false, 100 },    { 20, big, true, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wanted) + "% in " + c.area.toString());
        EXPECT_EQ (GuiSize::fits (c.wanted, c.area), c.fits);
        EXPECT_EQ (GuiSize::usable (c.wanted, c.area), c.usable) << "a stored size outside 25-200 % counts as 100 %";
    }
}

TEST (FirstContact, TheLogoIsDrawnSharpOnAScaledEditor)
{
    test::ScopedSettingsFolder settings;
    auto hub = std::make_shared<EventHub> ("logo test");
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 22.0f, juce::Font::bold);
    LogoPad logo ("logo", font, font.withHeight (11.0f), hub, 0, [] (int) { return -1; });
    logo.setBounds (0, 0, 180, 60);
    // The sum of squared steps between neighbours: a sharp edge is one big step,
    // a blurred one several small ones.
    const auto sharpness = [] (const juce::Image& image) {
        // An edge from 0 to 1 in one step adds 1, while the same edge spread over four steps of
        // 0.25 adds 4 x 0.0625 = 0.25. Only neighbours in a row are compared, so each row starts
        // at its second pixel.
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 1; x < image.getWidth(); ++x)
            {
                const double d = image.getPixelAt (x, y).getPerceivedBrightness() - image.getPixelAt (x - 1, y).getPerceivedBrightness();
                sum += d * d;
            }
        return sum;
    };
    // The logo painted through a doubling transform, as on an editor shown at 200 %. Grey goes
    // under it here and in the picture below, so both sums measure the same scene.
    juce::Image twice (juce::Image::ARGB, 360, 120, true);
    {
        juce::Graphics g (twice);
        g.fillAll (juce::Colours::grey);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        logo.paintEntireComponent (g, false);
    }
    // The comparison: the logo painted at its plain size and then enlarged as a picture, which
    // blurs its edges. The result is 360 by 120 too, so the sums cover equally many pixels.
    juce::Image once (juce::Image::ARGB, 180, 60, true), onceScaled (juce::Image::ARGB, 360, 120, true);
    {
        juce::Graphics g (once);
        g.fillAll (juce::Colours::grey);
        logo.paintEntireComponent (g, false);
        juce::Graphics s (onceScaled);
        s.drawImageTransformed (once, juce::AffineTransform::scale (2.0f));
    }
    // If the logo were drawn from a picture made at plain size, both images would be about equally
    // blurred and the ratio would stay near 1.
    EXPECT_GT (sharpness (twice), 1.4 * sharpness (onceScaled));
}
