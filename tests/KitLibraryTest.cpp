// The kit library: every shipped kit loads, plays the reference groove cleanly,
// is mixed as an engineer would leave it, differs from the others, and survives
// being saved to a file and opened again.

#include "EditorRig.h"
#include "SignalUtils.h"
#include "TestRig.h"

#include "engine/DrumEngine.h"
#include "plugin/KitLibrary.h"
#include "tools/OfflineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace mavik;
using namespace mavik::test;

namespace
{
constexpr double rate = 44100.0;

/** One hit of each playable note of a kit: the first note of every slot, and the
    second (open) note of a hi-hat. */
struct Hit
{
    int slot, note;
    bool open;
};

std::vector<Hit> hitsOf (VemoMavikAudioProcessor& p)
{
    std::vector<Hit> hits;
    for (int slot = 0; slot < numPlayableSlots; ++slot)
    {
        const auto kind = p.kit().kindOf (slot);
        if (kind == DrumKind::empty)
            continue;
        const int note = p.kit().firstNote[(size_t) slot].load();
        hits.push_back ({ slot, note, false });
        if (kind == DrumKind::hihat)
            hits.push_back ({ slot, (note + 1) % noteRange, true });
    }
    return hits;
}

/** A fresh instance holding the kit, prepared at 44.1 kHz, its sequencer off so
    that notes play drums. */
struct KitRig
{
    explicit KitRig (int kit)
    {
        // As the renderer plays: every hit waits for the slot's prepared sound.
        processor.setNonRealtime (true);
        loaded = KitLibrary::load (processor, kit);
        prepare (processor, rate, 512);
        processor.sequencer().sequencerOn = false;
    }

    /** One stereo output of one hit (the main pair unless told), from its start. */
    std::vector<std::array<float, 2>> hit (int note, int velocity, double seconds = 1.5, int firstChannel = 0)
    {
        std::vector<std::array<float, 2>> out;
        const int blocks = (int) (seconds * rate / 512.0);
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (32, 512);
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), 0);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < 512; ++i)
                out.push_back ({ buffer.getSample (firstChannel, i), buffer.getSample (firstChannel + 1, i) });
        }
        return out;
    }

    ProcessWideGuard guard;
    VemoMavikAudioProcessor processor;
    bool loaded = false;
};

/** The level of the loudest 50 ms, in dB. */
double loudest50ms (const std::vector<std::array<float, 2>>& x)
{
    const size_t window = (size_t) (0.05 * rate);
    double sum = 0.0, best = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sum += 0.5 * ((double) x[i][0] * x[i][0] + (double) x[i][1] * x[i][1]);
        if (i >= window)
            sum -= 0.5 * ((double) x[i - window][0] * x[i - window][0] + (double) x[i - window][1] * x[i - window][1]);
        best = std::max (best, sum / (double) window);
    }
    return 10.0 * std::log10 (best + 1e-30);
}

/** What a drum sounds like, coarsely: how often its first 100 ms cross zero (its
    brightness) and how long it takes to fall 30 dB below its loudest 5 ms. */
struct Character
{
    double crossings, decaySeconds;
};

Character characterOf (const std::vector<std::array<float, 2>>& x)
{
    const size_t window = (size_t) (0.005 * rate);
    std::vector<double> levels;
    for (size_t i = 0; i + window <= x.size(); i += window)
    {
        double s = 0.0;
        for (size_t j = i; j < i + window; ++j)
            s += (double) x[j][0] * x[j][0];
        levels.push_back (s / (double) window);
    }
    const auto peak = std::max_element (levels.begin(), levels.end());
    auto end = peak;
    while (end != levels.end() && *end > *peak * 1.0e-3)
        ++end;
    int crossings = 0;
    const size_t span = std::min (x.size(), (size_t) (0.1 * rate));
    for (size_t i = 1; i < span; ++i)
        crossings += (x[i - 1][0] < 0.0f) != (x[i][0] < 0.0f);
    return { crossings / 0.1, (double) (end - levels.begin()) * 0.005 };
}

/** The shared reference groove where this checkout has it beside it; elsewhere a
    groove as dense, over every note of the kit, with a drummer's velocities. */
render::MidiSchedule referenceGroove()
{
    render::MidiSchedule schedule;
    juce::String error;
    const auto shared = juce::File (MAVIK_SOURCE_DIR).getSiblingFile ("shared").getChildFile ("grooves/reference.mid");
    if (shared.existsAsFile() && render::loadMidiFile (shared, schedule, error))
        return schedule;
    juce::Random random (1977);
    for (double t = 0.0; t < 16.0; t += 0.125)
        for (int k = 0; k < 3; ++k)
        {
            auto on = juce::MidiMessage::noteOn (10, 48 + random.nextInt (12), (juce::uint8) (50 + random.nextInt (78)));
            on.setTimeStamp (t + 0.031 * k);
            schedule.events.addEvent (on);
        }
    schedule.events.sort();
    schedule.lengthSeconds = 16.0;
    return schedule;
}
} // namespace

TEST (KitLibrary, TheLibraryHoldsANamedAndDescribedKitForEachStyle)
{
    ASSERT_GE (KitLibrary::size(), 12);
    std::set<juce::String> names;
    for (int k = 0; k < KitLibrary::size(); ++k)
    {
        const juce::String name (KitLibrary::at (k).name);
        EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-")) << name;
        EXPECT_TRUE (juce::String (KitLibrary::at (k).description).length() > 20) << name;
        EXPECT_TRUE (names.insert (name).second) << name << " twice";
        EXPECT_EQ (KitLibrary::find (name), k);
    }
    EXPECT_EQ (KitLibrary::find ("no-such-kit"), -1);
    EXPECT_EQ (KitLibrary::title (KitLibrary::find ("deep-night")), "Deep Night");
}

TEST (KitLibrary, EveryKitPlaysTheReferenceGrooveCleanlyAndBalanced)
{
    const auto groove = referenceGroove();
    ASSERT_GT (groove.events.getNumEvents(), 100);
    for (int k = 0; k < KitLibrary::size(); ++k)
    {
        SCOPED_TRACE (KitLibrary::at (k).name);
        {
            KitRig rig (k);
            ASSERT_TRUE (rig.loaded);
            // The groove as a user hears it: the kit as saved, sequencer and all.
            ASSERT_TRUE (KitLibrary::load (rig.processor, k));
            // A kit is loaded before it is played: the limiters settle on its values
            // in the first block.
            rig.hit (0, 0, 0.02);
            render::OfflinePlayHead playHead;
            rig.processor.setPlayHead (&playHead);
            // A kit that plays its own patterns starts them from its start note.
            auto played = groove;
            if (rig.processor.sequencer().sequencerOn)
                played.events.addEvent (juce::MidiMessage::noteOn (10, 60, (juce::uint8) 100));
            played.events.sort();
            render::RenderSettings settings;
            settings.totalSamples = (juce::int64) ((groove.lengthSeconds + 2.0) * rate);
            float peak = 0.0f;
            bool finite = true;
            render::renderSchedule (rig.processor, playHead, played, settings,
                                    [&] (const juce::AudioBuffer<float>& block, int n) {
                                        for (int ch = 0; ch < 2; ++ch)
                                            for (int i = 0; i < n; ++i)
                                            {
                                                const float v = block.getSample (ch, i);
                                                finite = finite && std::isfinite (v);
                                                peak = std::max (peak, std::abs (v));
                                            }
                                        return true;
                                    },
                                    {});
            rig.processor.setPlayHead (nullptr);
            EXPECT_TRUE (finite);
            EXPECT_LT (toDb (peak), -0.3) << "the groove's peak";
            EXPECT_GT (toDb (peak), -12.0) << "the groove's peak: a kit is not buried";
        }

        KitRig rig (k);
        const auto hits = hitsOf (rig.processor);
        ASSERT_FALSE (hits.empty());
        ASSERT_EQ (hits.front().slot, 0);
        const double kick = loudest50ms (rig.hit (hits.front().note, 127));
        for (const auto& h : hits)
        {
            SCOPED_TRACE (testing::Message() << "slot " << h.slot + 1 << (h.open ? " open" : "") << ", note " << h.note);
            const double hard = loudest50ms (rig.hit (h.note, 127));
            EXPECT_NEAR (hard, kick, 8.0) << "the drum's loudest 50 ms against the kick's";
            // The full velocity sensitivity halves the gain of velocity 64 (-5.95 dB) at
            // the drum's own output; a drum's own distortion, or a snare's body and grain
            // turned far up, take a little of that back.
            // Hits vary at random a little: three of each.
            const int own = OutputChannels::drum (h.slot);
            double ownHard = 0.0, ownSoft = 0.0;
            for (int n = 0; n < 3; ++n)
            {
                ownHard += loudest50ms (rig.hit (h.note, 127, 1.5, own)) / 3.0;
                ownSoft += loudest50ms (rig.hit (h.note, 64, 1.5, own)) / 3.0;
            }
            EXPECT_GE (ownHard - ownSoft, 4.5) << "velocity 127 -> 64";
        }
    }
}

TEST (KitLibrary, NoTwoKitsSoundAlike)
{
    std::vector<std::map<int, Character>> kits;
    for (int k = 0; k < KitLibrary::size(); ++k)
    {
        KitRig rig (k);
        std::map<int, Character> drums;
        for (const auto& h : hitsOf (rig.processor))
            drums[h.note] = characterOf (rig.hit (h.note, 127, 2.5));
        kits.push_back (std::move (drums));
    }
    for (size_t a = 0; a < kits.size(); ++a)
        for (size_t b = a + 1; b < kits.size(); ++b)
        {
            // Alike: every drum both kits play matches in brightness (10 %) and decay (15 %).
            int shared = 0, different = 0;
            for (const auto& [note, x] : kits[a])
                if (auto it = kits[b].find (note); it != kits[b].end())
                {
                    ++shared;
                    const auto& y = it->second;
                    if (std::abs (x.crossings - y.crossings) > 0.1 * std::max (x.crossings, y.crossings)
                        || std::abs (x.decaySeconds - y.decaySeconds) > 0.15 * std::max (x.decaySeconds, y.decaySeconds))
                        ++different;
                }
            EXPECT_TRUE (shared == 0 || different >= 2) << KitLibrary::at ((int) a).name << " and " << KitLibrary::at ((int) b).name
                                                        << " differ in " << different << " of " << shared << " drums";
        }
}

TEST (KitLibrary, AKitSavedToAFileAndOpenedAgainPlaysTheSameSamples)
{
    const auto file = juce::File::createTempFile (".xml");
    const int k = KitLibrary::find ("dusty-crush");
    ASSERT_GE (k, 0);
    std::vector<std::array<float, 2>> first, second;
    {
        KitRig rig (k);
        ASSERT_TRUE (KitLibrary::saveFile (rig.processor, file));
        for (const auto& h : hitsOf (rig.processor))
            for (auto s : rig.hit (h.note, 100, 0.5))
                first.push_back (s);
    }
    {
        ProcessWideGuard guard;
        VemoMavikAudioProcessor processor;
        ASSERT_TRUE (KitLibrary::loadFile (processor, file));
        prepare (processor, rate, 512);
        KitRig rig (KitLibrary::find ("deep-night"));
        ASSERT_TRUE (KitLibrary::loadFile (rig.processor, file));
        rig.processor.sequencer().sequencerOn = false;
        for (const auto& h : hitsOf (rig.processor))
            for (auto s : rig.hit (h.note, 100, 0.5))
                second.push_back (s);
    }
    file.deleteFile();
    ASSERT_EQ (first.size(), second.size());
    EXPECT_TRUE (first == second);
}

TEST (KitLibrary, ADamagedOrForeignKitFileLeavesTheKitAsItWas)
{
    const auto file = juce::File::createTempFile (".xml");
    KitRig rig (KitLibrary::find ("tight-and-dry"));
    const double before = rig.processor.getParameterValue (3);
    juce::MemoryBlock kit;
    rig.processor.getStateInformation (kit);

    const juce::String cases[] = { "", "<Mavik data_version=\"1\" param_3=\"0.9\"", "RIFF\x01\x02 not a kit at all",
                                   juce::String (static_cast<const char*> (kit.getData()), kit.getSize() / 2) };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 40));
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (KitLibrary::loadFile (rig.processor, file));
        EXPECT_EQ (rig.processor.getParameterValue (3), before);
    }
    EXPECT_FALSE (KitLibrary::loadFile (rig.processor, file.getSiblingFile ("no-such-kit.xml")));
    EXPECT_FALSE (KitLibrary::saveFile (rig.processor, juce::File ("/proc/no-such-folder/kit.xml")));
    file.deleteFile();
}

TEST (KitLibrary, LV2PresetsLoadKitsWhileTheVST3sOneProgramKeepsTheKit)
{
    // Hosts of the VST3 restore a session's program after its state: that one
    // program must never replace what the user made. An LV2 preset is applied only
    // when picked, so there the programs are the kits.
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        int programs;
        bool loadsKits;
    };
    const int k = KitLibrary::find ("steel-grinder");
    ASSERT_GE (k, 0);
    for (const auto& c :
         { Case { juce::AudioProcessor::wrapperType_VST3, 1, false }, Case { juce::AudioProcessor::wrapperType_Standalone, 1, false },
           Case { juce::AudioProcessor::wrapperType_LV2, KitLibrary::size(), true } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.wrapper));
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        ProcessWideGuard guard;
        VemoMavikAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        prepare (processor);
        processor.setParameterValue (0, 0.9f);
        EXPECT_EQ (processor.getNumPrograms(), c.programs);
        processor.setCurrentProgram (k);
        if (c.loadsKits)
        {
            EXPECT_EQ (processor.getProgramName (k), "Steel Grinder");
            KitRig kit (k);
            EXPECT_EQ (processor.getParameterValue (0), kit.processor.getParameterValue (0));
            EXPECT_EQ (processor.getParameterValue (1002), kit.processor.getParameterValue (1002));
        }
        else
            EXPECT_EQ (processor.getParameterValue (0), 0.9f);
    }
}

TEST (KitLibrary, ChoosingAKitInTheSettingsMenuLoadsItAndTheEditorShowsIt)
{
    ScopedSettingsFolder settings;
    EditorRig rig;
    const int k = KitLibrary::find ("hand-drums");
    ASSERT_GE (k, 0);
    ASSERT_NE (rig.editor->getSlotPage(), nullptr);
    rig.editor->getSlotPage()->handleSettingsResult (Page::kitMenuBase + k);
    rig.pump (200);
    rig.ticks (3);

    KitRig kit (k);
    for (int index : { 0, 47, 203, 1002, 1110 })
        EXPECT_EQ (rig.processor.getParameterValue (index), kit.processor.getParameterValue (index)) << "parameter " << index;
    // The kit's second slot is a flex drum: the mixer's kind chooser and a newly
    // selected page follow the loaded kinds.
    EXPECT_EQ (rig.processor.kit().kindOf (1), DrumKind::flex);
    rig.select (1);
    ASSERT_NE (rig.editor->getSlotPage(), nullptr);
    const auto& page = *rig.editor->getSlotPage();
    EXPECT_TRUE (juce::String (typeid (page).name()).contains ("FlexPage")) << typeid (page).name();
}
