/*
 * Checks the path of a sound from its record to the audio made from it. Records come from the
 * embedded resources, the named lists, a file path or bytes in memory; the chooser model picks
 * among them, and ThumpPlayer or GrainCloud decodes the picked one and shapes it. The expected
 * values are mostly measured from the audio itself: spectral centroid, last non-zero sample, zero
 * crossings and rms. Players read their parameters through a pointer into a Params object, so a
 * test can change a value between two renders of one player. The sample rate is process-wide and
 * has to be stored before the player that should use it is built.
 */
#include "TestRig.h"
#include "SignalUtils.h"
#include "WavFixtures.h"

#include "plugin/ParameterModel.h"
#include "core/ProcessWide.h"
#include "samples/EmbeddedResources.h"
#include "samples/GrainCloud.h"
#include "samples/ThumpChooserModel.h"
#include "samples/SoundLibrary.h"
#include "samples/ThumpPlayer.h"
#include "samples/WavDecoding.h"
#include "dsp/Filters.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using namespace mavik;
using namespace mavik::test;

namespace
{
// Flattens a list to its display names in order, so that one comparison covers content, order and
// length.
std::vector<juce::String> names (const SoundList& list)
{
    std::vector<juce::String> n;
    for (const auto& t : list)
        n.push_back (t.name);
    return n;
}

/** Spectral centroid (Hz) of channel 0, from one FFT over its first 32768 samples. */
double centroid (const juce::AudioBuffer<float>& audio, double rate)
{
    // The transform works in place and needs room for twice its size. A sound shorter than 32768
    // samples is padded with zeros, and the Hann window spans only the n real samples, so the cut
    // at its end adds no false highs.
    constexpr int order = 15, size = 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    const int n = std::min (size, audio.getNumSamples());
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = audio.getSample (0, i) * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / n));
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    // Power-weighted, so that a noise floor does not drag the centre upwards.
    double weighted = 0.0, total = 0.0;
    // Bin 0 is left out so that a constant offset does not pull the result down. At 44100 Hz a bin
    // is about 1.35 Hz wide, so a 1000 Hz tone peaks at bin 743. Silence returns 0 rather than
    // dividing by zero.
    for (int b = 1; b < size / 2; ++b)
    {
        const double power = (double) data[(size_t) b] * data[(size_t) b];
        weighted += power * (b * rate / size);
        total += power;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// The parameter values that a player reads while it renders. The player holds a plain pointer into
// this array, so a Params object has to outlive its players; the tests declare it first for that
// reason.
struct Params
{
    ParameterArray all;
    Params() { applyParameterDefaults (all); }
    ParamValue* ptr() { return all.data(); }
    // Takes effect on a player that already exists, because the value is written into the array
    // that the player points to.
    void setSlot (int slot, int local, double v) { all[(size_t) parameterIndex (slot, local)] = v; }
};

// Each call makes a new hub, so two players built with separate calls share nothing through it.
std::shared_ptr<EventHub> hub() { return std::make_shared<EventHub> ("samples test"); }

/** Renders a player to its end (at most `limit` samples). */
std::vector<float> renderThump (ThumpPlayer& player, int limit = 20000)
{
    // The buffer starts as zeros and rendering stops once the player has finished, so the last
    // non-zero sample marks the end of the sound. With the default limit the last chunk is 32
    // samples, since 156 * 128 = 19968.
    std::vector<float> out ((size_t) limit, 0.0f);
    player.start();
    for (int pos = 0; pos < limit && ! player.isFinished(); pos += 128)
        player.render (out.data() + pos, std::min (128, limit - pos));
    return out;
}
} // namespace

TEST (SoundLibrary, EmbeddedResourcesHaveTheirNamesAndFormats)
{
    ASSERT_EQ (numEmbeddedResources, 75);
    const auto* text = findEmbeddedResource ("files_txt");
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->size, 129);
    // An unknown name gives a null pointer, so callers have to test the result before using it.
    EXPECT_EQ (findEmbeddedResource ("kick_23_wav"), nullptr);

    const struct
    {
        const char* name;
        int channels, bits;
        double rate;
        // The allowed range of lengths in frames, shared by most sounds of a family. It scales
        // with the file's rate: the upper bound for kicks is 0.15 s, which is 6615 frames at 44100
        // Hz and 7200 at 48000 Hz. Equal bounds ask for an exact length.
        int minFrames, maxFrames;
    } formats[] = {
        { "cymbalthump_cymbal_11_wav", 2, 16, 44100, 92928, 367125 },
        { "cymbalthump_cymbal1_stretched_wav", 2, 24, 44100, 92928, 367125 },
        { "cymbalthump_cymbal10_wav", 2, 24, 44100, 92928, 367125 },
        { "DD_Hat4_wav", 2, 16, 44100, 15504, 28136 },
        { "DD_Hat45_wav", 2, 16, 44100, 15504, 28136 },
        { "hihatthump_hat1_wav", 2, 16, 44100, 15504, 45602 },
        { "hihatthump_hat5_wav", 1, 16, 44100, 15504, 45602 },
        { "hihatthump_hat7_wav", 1, 16, 44100, 15504, 45602 },
        { "hihat_1_wav", 1, 16, 44100, 441, 6615 },
        { "hihat_4_wav", 2, 24, 44100, 441, 6615 },
        { "kick_1_wav", 1, 16, 44100, 4000, 6615 },
        { "kick_13_wav", 1, 16, 44100, 4000, 6615 },
        { "kick_14_wav", 2, 16, 48000, 4000, 7200 },
        { "kick_20_wav", 2, 24, 44100, 6615, 6615 },
        { "kick_22_wav", 2, 24, 44100, 6615, 6615 },
        { "misc_1_wav", 1, 16, 44100, 2002, 6615 },
        { "misc_7_wav", 2, 24, 44100, 2002, 6615 },
        { "snare_1_wav", 1, 16, 44100, 1643, 6615 },
        { "snare_9_wav", 2, 24, 44100, 1643, 6615 },
        { "snare_11_wav", 2, 16, 44100, 1643, 6615 },
        { "snarethump_snare1_wav", 2, 16, 44100, 7500, 7500 },
        { "snarethump_snare5_wav", 2, 16, 44100, 45000, 45000 },
        { "snarethump_snare7_wav", 2, 16, 48000, 307200, 307200 },
    };
    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.name);
        const auto* r = findEmbeddedResource (f.name);
        ASSERT_NE (r, nullptr);
        juce::WavAudioFormat wav;
        // The stream reads the embedded bytes in place, without a copy, and the reader owns the
        // stream.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (r->data, (size_t) r->size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, f.channels);
        EXPECT_EQ ((int) reader->bitsPerSample, f.bits);
        EXPECT_EQ (reader->sampleRate, f.rate);
        EXPECT_GE (reader->lengthInSamples, f.minFrames);
        EXPECT_LE (reader->lengthInSamples, f.maxFrames);
    }
}

TEST (SoundLibrary, SoundFamiliesSoundLikeThemselves)
{
    // Kicks are low, hats and cymbals bright, snares in between; every sound is
    // near full scale and dies away before its end.
    const struct
    {
        const char* prefix;
        // Limits in Hz for the power-weighted centroid. The underscore in a prefix keeps families
        // apart: "hihat_" does not match "hihatthump_hat1_wav".
        double minCentroid, maxCentroid;
    } families[] = { { "kick_", 40, 1500 },           { "hihat_", 3000, 16000 }, { "hihatthump_", 2500, 16000 }, { "DD_Hat", 2500, 16000 },
                     { "cymbalthump_", 2500, 16000 }, { "snare_", 300, 7000 },   { "snarethump_", 300, 7000 },   { "misc_", 300, 14000 } };
    int checked = 0;
    for (int i = 0; i < numEmbeddedResources; ++i)
    {
        const juce::String name (embeddedResourceTable[i].name);
        if (! name.endsWith ("_wav"))
            continue;
        for (const auto& f : families)
        {
            if (! name.startsWith (f.prefix))
                continue;
            SCOPED_TRACE (name);
            const auto sound = decodeWav (SoundRef::fromResource (name), 1 << 22);
            ASSERT_TRUE (sound.has_value());
            const double c = centroid (sound->audio, sound->fileSampleRate);
            // Setting this environment variable prints the measured values, which helps when
            // choosing limits for a new or changed sound.
            if (std::getenv ("MAVIK_SOUND_REPORT") != nullptr)
                std::printf ("%-36s %7.0f Hz  peak %.2f  length %d\n", name.toRawUTF8(), c,
                             sound->audio.getMagnitude (0, 0, sound->audio.getNumSamples()), sound->audio.getNumSamples());
            EXPECT_GT (c, f.minCentroid);
            EXPECT_LT (c, f.maxCentroid);
            const int n = sound->audio.getNumSamples();
            EXPECT_GT (sound->audio.getMagnitude (0, 0, n), 0.6f);
            EXPECT_LE (sound->audio.getMagnitude (0, 0, n), 0.9f);
            // The last tenth has to be below 0.3 of the rms of the first tenth, which is about
            // 10.5 dB down. A sound cut off while still loud would fail here.
            EXPECT_LT (sound->audio.getRMSLevel (0, n - n / 10, n / 10), sound->audio.getRMSLevel (0, 0, n / 10) * 0.3f);
            ++checked;
            break;
        }
    }
    // Catches a WAV whose prefix matches no family, which the loop would otherwise pass over
    // silently: 75 resources less the one text file.
    EXPECT_EQ (checked, 74);
}

TEST (SoundLibrary, ListsAndTheirDisplayNames)
{
    // Display names drop the family prefix, so hihatthump_hat1 is listed as hat1.
    EXPECT_EQ (names (*hihatThumps()), (std::vector<juce::String> { "hat1", "hat2", "hat3", "hat4", "hat5", "hat6", "hat7" }));
    EXPECT_EQ (names (*snareThumps()),
               (std::vector<juce::String> { "snare1", "snare2", "snare3", "snare4", "snare5", "snare6", "snare7" }));
    const auto cymbals = names (*cymbalThumps());
    ASSERT_EQ (cymbals.size(), 11u);
    EXPECT_EQ (cymbals[0], "cymbal_11");
    EXPECT_EQ (cymbals[1], "cymbal1_stretched");
    const auto kicks = names (*kickThumps());
    // The list holds more than kicks: hi-hats fill the first five places and a snare the last.
    // Numbers sort by value, so kick_16 stands at 5 + 15 = 20; plain text order would put it at
    // 12, right after kick_15 and before kick_2.
    ASSERT_EQ (kicks.size(), 45u);
    EXPECT_EQ (kicks[0], "hihat_1");
    EXPECT_EQ (kicks[5], "kick_1");
    EXPECT_EQ (kicks[20], "kick_16");
    EXPECT_EQ (kicks[44], "snare_11");
    EXPECT_EQ (allSounds()->size(), 75u);
    EXPECT_EQ (playerThumpByName ("kick_16").name, "kick_16");
    EXPECT_TRUE (playerThumpByName ("kick_16").hasData());
    EXPECT_FALSE (playerThumpByName ("kick_1").isSameSound (playerThumpByName ("kick_16")));
    // A failed lookup returns an invalid record, not an error, so callers check isValid.
    EXPECT_FALSE (playerThumpByName ("kick_99").isValid());
    EXPECT_EQ (kickThumps().get(), kickThumps().get()) << "built once";
}

TEST (SoundLibrary, RecordRules)
{
    const SoundRef fromPath ({}, nullptr, 0, "/some/where/boom.wav");
    EXPECT_EQ (fromPath.name, "boom");
    EXPECT_TRUE (fromPath.isValid()) << "a path is enough, even to a missing file";
    EXPECT_EQ (fromPath.toString(), "name boom - path /some/where/boom.wav");
    EXPECT_EQ (SoundRef().toString(), "bad SoundRef");
    // A name alone does not make a record valid; it needs data or a path.
    EXPECT_FALSE (SoundRef ("named", nullptr, 0, {}).isValid());

    const auto kick = playerThumpByName ("kick_3");
    // The two spaces after "path" are the empty path of an embedded sound.
    EXPECT_TRUE (kick.toString().startsWith ("name kick_3 - path  size "));
    const auto copy = kick;
    EXPECT_TRUE (copy.copied);
    EXPECT_FALSE (copy.ownsData);
    EXPECT_TRUE (copy.isSameSound (kick));
    // Records with the same path count as the same sound even when their names differ.
    EXPECT_TRUE (SoundRef ("x", nullptr, 0, "/a.wav").isSameSound (SoundRef ("y", nullptr, 0, "/a.wav")));

    juce::MemoryBlock bytes ("abc", 3);
    const auto owned = SoundRef::withOwnedData ({}, bytes, "/tmp/gone.wav");
    EXPECT_TRUE (owned.ownsData);
    // A copy points at the very same bytes but does not count as their owner.
    const auto ownedCopy = owned;
    EXPECT_FALSE (ownedCopy.ownsData);
    EXPECT_EQ (ownedCopy.data, owned.data);
}

TEST (ThumpChooser, SelectByNameAndPath)
{
    ThumpChooserModel kicks (*kickThumps());
    EXPECT_TRUE (kicks.selectByName ("kick_16"));
    // The value is the list index divided by 100: kick_16 is at index 20, hence 0.2.
    EXPECT_FLOAT_EQ (kicks.getValue(), 0.2f);
    EXPECT_EQ (kicks.selected().name, "kick_16");
    EXPECT_FALSE (kicks.selectByName (""));

    ThumpChooserModel hats (*hihatThumps());
    // A name that is not found returns false and leaves the value where it was, here at its
    // initial 0.
    EXPECT_FALSE (hats.selectByName ("hat9"));
    EXPECT_EQ (hats.getValue(), 0.0f);

    ThumpChooserModel snares (*snareThumps());
    // The full resource name works as well as the display name.
    EXPECT_TRUE (snares.selectByName ("snarethump_snare3"));
    EXPECT_EQ (snares.selected().name, "snare3");

    ThumpChooserModel cymbals (*cymbalThumps());
    EXPECT_EQ (cymbals.itemTexts()[0], "cymbal_11");
    // The menu text also drops "_stretched", while the record keeps it in its name.
    EXPECT_EQ (cymbals.itemTexts()[1], "cymbal1");

    // The choice index wraps round the list.
    hats.setValue (0.07f);
    EXPECT_EQ (hats.selected().name, "hat1");
    // 0.09 stands for index 9, and 9 modulo the 7 hats is 2, the third entry. In the same way 0.07
    // gives 7 modulo 7, the first.
    hats.setValue (0.09f);
    EXPECT_EQ (hats.selected().name, "hat3");

    // With no entries there is nothing to wrap round, so the selection is an invalid record with
    // an empty name.
    ThumpChooserModel empty (SoundList {});
    EXPECT_FALSE (empty.selected().isValid());
    EXPECT_TRUE (empty.selected().name.isEmpty());
}

TEST (ThumpChooser, FoldersReplaceEarlierUserFiles)
{
    WavFixtures a, b;
    a.sine ("one.wav", 200, 1000);
    a.sine ("two.WAV", 200, 1000);
    a.text ("notes.txt", "not a sound");
    a.dir.getChildFile ("sub").createDirectory();
    a.sine ("sub/deep.wav", 200, 1000);
    b.sine ("three.Wav", 200, 1000);

    ThumpChooserModel chooser (*hihatThumps());
    chooser.addFileOrFolder (a.dir.getFullPathName());
    // Seven built-in hats plus one.wav and two.WAV. The extension is matched in any case, the text
    // file is ignored and the subfolder is not searched.
    EXPECT_EQ (chooser.records().size(), 9u);
    EXPECT_EQ (ThumpChooserModel::lastThumpFolder(), a.dir.getFullPathName());
    chooser.addFileOrFolder (b.dir.getFullPathName());
    // Back to seven plus one: the second folder took the place of the first folder's files, while
    // the built-in sounds stayed.
    ASSERT_EQ (chooser.records().size(), 8u);
    EXPECT_EQ (chooser.itemTexts()[7], "three");

    // Unlike a folder, a single file is added to the user files already there, so "three" stays
    // and the count goes from 8 to 9.
    chooser.addFileOrFolder (a.dir.getChildFile ("one.wav").getFullPathName());
    EXPECT_EQ (chooser.records().size(), 9u);
    // A bare file name is enough to find a record that was added by its full path.
    chooser.selectByPath ("one.wav");
    EXPECT_EQ (chooser.selected().name, "one");

    // A missing folder and a relative path are both ignored; neither clears the user files already
    // in the list.
    chooser.addFileOrFolder (a.dir.getChildFile ("nothing-here").getFullPathName());
    chooser.addFileOrFolder ("relative/path.wav");
    EXPECT_EQ (chooser.records().size(), 9u);
}

TEST (ThumpPlayerTest, FadeLengthFollowsThumpLength)
{
    WavFixtures files;
    // A constant signal makes the output show the fade itself, and 20000 samples outlast the
    // longest fade, so the end of the file plays no part in the measured length.
    const auto dc = files.write ("dc.wav", 1, 20000, 16, 44100.0, [] (int, int) { return 0.5f; });
    Params p;
    p.setSlot (0, 11, 0.5);
    p.setSlot (0, 9, 1.0);
    ThumpPlayer player (p.ptr(), hub(), " test", 0);
    ASSERT_TRUE (player.load (SoundRef ({}, nullptr, 0, dc.getFullPathName())));

    // Local parameter 10 sets the length: 0 gives about 1 ms (44 samples at 44100 Hz) and 1 gives
    // about 71 ms (3131 samples). The same player is rendered twice, so the new value has to be
    // picked up without loading again.
    p.setSlot (0, 10, 0.0);
    EXPECT_NEAR (lastNonZero (renderThump (player)), 44, 1);
    p.setSlot (0, 10, 1.0);
    const auto longest = renderThump (player);
    EXPECT_NEAR (lastNonZero (longest), 3131, 1);
    EXPECT_TRUE (player.isFinished());
    EXPECT_FLOAT_EQ (longest[0], 1.0f) << "normalised to full scale, thump vol 1, fade starts at 1";
}

TEST (ThumpPlayerTest, NormalisingIsCappedAtTwo)
{
    WavFixtures files;
    const auto quiet = files.write ("quiet.wav", 1, 20000, 16, 44100.0, [] (int, int) { return 0.25f; });
    Params p;
    p.setSlot (0, 11, 0.5);
    p.setSlot (0, 9, 1.0);
    ThumpPlayer player (p.ptr(), hub(), "", 0);
    ASSERT_TRUE (player.load (SoundRef ({}, nullptr, 0, quiet.getFullPathName())));
    // Full normalising would need a gain of 4 and give 1.0. The cap of 2 gives 0.25 * 2 = 0.5. The
    // small tolerance leaves room for 16-bit rounding.
    EXPECT_NEAR (renderThump (player)[0], 0.5f, 1e-3f);
}

TEST (ThumpPlayerTest, ColourFiltersAroundTheMiddle)
{
    WavFixtures files;
    // Equal parts 60 Hz and 9 kHz.
    const auto mix = files.write ("mix.wav", 1, 30000, 24, 44100.0, [] (int, int i) {
        return 0.45f * (float) (std::sin (2 * M_PI * 60.0 * i / 44100.0) + std::sin (2 * M_PI * 9000.0 * i / 44100.0));
    });
    Params p;
    ThumpPlayer player (p.ptr(), hub(), "", 0);
    ASSERT_TRUE (player.load (SoundRef ({}, nullptr, 0, mix.getFullPathName())));
    // The filter runs inside render, so a new colour shows in filteredCopy only after start and
    // one rendered block. The centroid is taken from the filtered sound, which the fade does not
    // touch.
    auto centroidFor = [&] (double colour) {
        p.setSlot (0, 11, colour);
        player.start();
        std::vector<float> out (128);
        player.render (out.data(), 128); // runs the filter
        const auto filtered = player.filteredCopy();
        return centroid (filtered, 44100.0);
    };
    const double flat = centroidFor (0.5), dark = centroidFor (0.0), bright = centroidFor (1.0);
    // With two tones the centroid gives their power shares. Below 200 Hz the 9 kHz tone holds
    // under 1.6 % of the power; above 8000 Hz the 60 Hz tone holds under about 11 %.
    EXPECT_LT (dark, 200.0);
    EXPECT_GT (bright, 8000.0);
    EXPECT_GT (flat, dark);
    EXPECT_LT (flat, bright);
}

TEST (ThumpPlayerTest, KeepsTheRecordedSpeedAtOtherRates)
{
    test::ProcessWideGuard guard;
    WavFixtures files;
    const auto tone = files.sine ("tone.wav", 1000.0, 20000);
    Params p;
    p.setSlot (0, 11, 0.5);
    p.setSlot (0, 10, 1.0);
    p.setSlot (0, 9, 1.0);

    const struct
    {
        double rate, expectedHz;
        // The longest fade stays at 71 ms whatever the rate: 0.071 * 48000 = 3408 and 0.071 *
        // 96000 = 6816.
        int fadeSamples;
    } cases[] = { { 48000.0, 1000.0, 3408 }, { 44800.0, 1000.0, 3181 }, { 96000.0, 1000.0, 6816 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // Has to come before the player is built and loaded, so that both steps see the new rate.
        // The value is shared by the whole process, hence the guard at the top of the test.
        ProcessWide::storeSampleRate (c.rate);
        ThumpPlayer player (p.ptr(), hub(), "", 0);
        ASSERT_TRUE (player.load (SoundRef ({}, nullptr, 0, tone.getFullPathName())));
        const auto out = renderThump (player);
        // 45 ms of it, at any rate.
        const int span = (int) (0.045 * c.rate);
        int crossings = 0;
        for (int i = 1; i < span; ++i)
            if ((out[(size_t) i - 1] < 0.0f) != (out[(size_t) i] < 0.0f))
                ++crossings;
        // A sine crosses zero twice per cycle, so 1000 Hz over 45 ms gives about 90 crossings. One
        // crossing more or less shifts the result by 11 Hz, which the tolerance of 15 allows. The
        // 45 ms span ends well before the 71 ms fade does, so no silence is counted.
        EXPECT_NEAR (crossings / 2.0 / (span / c.rate), c.expectedHz, 15.0);
        EXPECT_NEAR (lastNonZero (out), c.fadeSamples, 3);
    }
}

TEST (ThumpPlayerTest, BadFilesKeepThePreviousSoundAndFollowersFollow)
{
    WavFixtures files;
    Params p;
    // The two players have separate hubs, so the follower can learn of a new sound only through
    // addFollower.
    auto player = std::make_shared<ThumpPlayer> (p.ptr(), hub(), "", 0);
    auto follower = std::make_shared<ThumpPlayer> (p.ptr(), hub(), " follower", 0);
    player->addFollower (follower);
    ASSERT_TRUE (player->loadByName ("kick_16"));
    EXPECT_EQ (follower->currentThump().name, "kick_16");

    for (const auto& bad : files.badFiles())
    {
        SCOPED_TRACE (bad.getFileName());
        // The result is not checked here; what counts is that rendering still works after each
        // failed load and that no bad file becomes the current sound.
        player->load (SoundRef ({}, nullptr, 0, bad.getFullPathName()));
        renderThump (*player);
    }
    for (const auto& name : { "missing", "not-a-wav", "zero-bytes", "empty", "cut-in-header", "sub" })
        EXPECT_NE (player->currentThump().name, name);

    for (const auto& odd : files.oddButGoodFiles())
    {
        SCOPED_TRACE (odd.getFileName());
        EXPECT_TRUE (player->load (SoundRef ({}, nullptr, 0, odd.getFullPathName())));
        EXPECT_EQ (player->currentThump().name, odd.getFileNameWithoutExtension());
        EXPECT_EQ (follower->currentThump().name, odd.getFileNameWithoutExtension());
        const auto out = renderThump (*player);
        // One NaN or infinity would spread through later filters and the mix, so each sample is
        // checked.
        for (float x : out)
            ASSERT_TRUE (std::isfinite (x));
    }

    auto shared = std::make_shared<const SoundRef> (playerThumpByName ("kick_2"));
    player->choose (shared);
    EXPECT_EQ (player->currentThump().name, "kick_2");
    // Unloading reaches the follower too, just as loading does.
    player->unload();
    EXPECT_FALSE (player->isLoaded());
    EXPECT_FALSE (follower->isLoaded());
    std::vector<float> out (64, 0.0f);
    player->render (out.data(), 64);
    EXPECT_EQ (lastNonZero (out), -1) << "an unloaded player renders nothing";
}

TEST (GrainCloudTest, CloudLengthsAndLoadingOnce)
{
    auto h = hub();
    GrainCloud hat (h, playerThumpByName ("hihatthump_hat3"), false, GrainCloud::hatLength, GrainCloud::hatPositionStep);
    GrainCloud cymbal (h, cymbalThumps()->front(), false, GrainCloud::cymbalLength, GrainCloud::cymbalPositionStep);
    EXPECT_TRUE (hat.isReady());
    EXPECT_EQ (hat.cloud()->getNumSamples(), 192000);
    EXPECT_EQ (cymbal.cloud()->getNumSamples(), 384000);
    EXPECT_NEAR (hat.cloud()->getMagnitude (0, 0, 192000), 1.0f, 1e-3f) << "normalised after the layers";
    EXPECT_GT (hat.cloud()->getRMSLevel (0, 180000, 10000), 0.05f) << "grains reach the end of the cloud";

    // Comparing the buffers by address shows whether the cloud was built again, which equal
    // contents could not tell.
    const auto before = hat.cloud();
    hat.load (playerThumpByName ("hihatthump_hat3"));
    EXPECT_EQ (hat.cloud(), before) << "the same record does not rebuild";
    // A short name is enough: "snare1" finds snarethump_snare1, and "cymbal2" below finds a record
    // that has both a prefix and a suffix around it.
    EXPECT_TRUE (hat.loadByName ("snare1"));
    EXPECT_EQ (hat.currentRecord().name, "snarethump_snare1");
    EXPECT_NE (hat.cloud(), before);
    EXPECT_TRUE (hat.loadByName ("cymbal2"));
    EXPECT_EQ (hat.currentRecord().name, "cymbalthump_cymbal2_stretched");
    EXPECT_FALSE (hat.loadByName ("nothing like this"));
}

TEST (GrainCloudTest, Hat6AndHat7GetTheExtraHighPass)
{
    WavFixtures files;
    // The three files have the same contents and differ only in name, so a difference in the
    // result can come only from the name.
    const auto make = [&] (const char* name) {
        return files.write (name, 1, 30000, 16, 44100.0, [] (int, int i) {
            return 0.5f * (float) (std::sin (2 * M_PI * 700.0 * i / 44100.0) + std::sin (2 * M_PI * 6000.0 * i / 44100.0));
        });
    };
    auto lowShare = [&] (const juce::File& f) {
        GrainCloud g (hub(), SoundRef ({}, nullptr, 0, f.getFullPathName()), true, GrainCloud::hatLength, GrainCloud::hatPositionStep);
        EXPECT_TRUE (g.isReady());
        // Works on a copy, because the filters below overwrite their input and the cloud belongs
        // to the GrainCloud.
        auto low = *g.cloud();
        HighPass2::process (low.getWritePointer (0), low.getNumSamples(), 20.0);
        // The total has to be measured before the low-pass, which overwrites the same buffer.
        const double all = rms (std::vector<float> (low.getReadPointer (0), low.getReadPointer (0) + low.getNumSamples()));
        // 700 Hz share: band-limit with the tpt low-pass
        OnePoleTpt lp;
        lp.setCoefficients (onePoleCoefficient (1200.0f), 0.1f);
        lp.lowPass (low.getWritePointer (0), low.getNumSamples());
        const double lowPart = rms (std::vector<float> (low.getReadPointer (0), low.getReadPointer (0) + low.getNumSamples()));
        // A ratio is needed because the cloud is normalised: after a high-pass the rest is scaled
        // up again, so the plain level of the 700 Hz part would mislead.
        return lowPart / all;
    };
    const double hat5 = lowShare (make ("x_hat5.wav"));
    const double hat6 = lowShare (make ("x_hat6.wav"));
    const double hat7 = lowShare (make ("x_hat7.wav"));
    EXPECT_LT (hat6, hat5 * 0.8);
    EXPECT_LT (hat7, hat5 * 0.8);
}

TEST (GrainCloudTest, BadSoundsLeaveTheBufferNotReadyAndSafe)
{
    WavFixtures files;
    auto h = hub();
    for (const auto& bad : files.badFiles())
    {
        SCOPED_TRACE (bad.getFileName());
        GrainCloud g (h, SoundRef ({}, nullptr, 0, bad.getFullPathName()), false, GrainCloud::hatLength, GrainCloud::hatPositionStep);
        // A path to a bad file still counts as a valid record, so no fallback sound steps in and
        // the cloud reports that it is not ready.
        EXPECT_FALSE (g.isReady());
        EXPECT_EQ (g.cloud()->getNumSamples(), GrainCloud::hatLength) << "voices can still read it";
    }
    for (const auto& odd : files.oddButGoodFiles())
    {
        SCOPED_TRACE (odd.getFileName());
        GrainCloud g (h, SoundRef ({}, nullptr, 0, odd.getFullPathName()), true, GrainCloud::hatLength, GrainCloud::hatPositionStep);
        EXPECT_TRUE (g.isReady());
    }
    // An empty record, unlike a bad path, is replaced by a built-in sound, and the cloud is ready
    // at once.
    GrainCloud fallback (h, SoundRef(), true, GrainCloud::hatLength, GrainCloud::hatPositionStep);
    EXPECT_EQ (fallback.currentRecord().name, "DD_Hat45");
    EXPECT_TRUE (fallback.isReady());
}
