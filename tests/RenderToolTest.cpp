// Runs the built mavik-render as a user would and checks what it writes.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// exitCode stays -1 when the process could not be started, so such a run never passes for a
// success.
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

RunResult runRender (const juce::StringArray& args)
{
    juce::StringArray command;
    command.add (MAVIK_RENDER_PATH);
    command.addArray (args);
    juce::ChildProcess process;
    RunResult r;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    // Reading to the end comes before waiting: a child whose pipe is full would block and never
    // finish. Both streams arrive in output, so error lines can be checked there too.
    r.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    r.exitCode = (int) process.getExitCode();
    return r;
}

/** What the renderer writes to standard output, byte for byte. */
juce::MemoryBlock renderToStandardOutput (const juce::StringArray& args)
{
    juce::StringArray command;
    command.add (MAVIK_RENDER_PATH);
    command.addArray (args);
    juce::ChildProcess process;
    juce::MemoryBlock bytes;
    // Standard error is left out, so that a message there cannot get in among the audio bytes.
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return bytes;
    char chunk[65536];
    for (int n; (n = process.readProcessOutput (chunk, sizeof (chunk))) > 0;)
        bytes.append (chunk, (size_t) n);
    process.waitForProcessToFinish (60000);
    return process.getExitCode() == 0 ? bytes : juce::MemoryBlock();
}

// Gives each test a folder of its own, made in SetUp and deleted with its contents in TearDown,
// which runs after a failed assertion too. Renders, fixtures and leftovers can so be counted
// without those of other tests.
class RenderTool : public ::testing::Test
{
protected:
    juce::File dir = juce::File::createTempFile ("mavik-render-test");
    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }
};

juce::StringArray lines (const juce::String& text) { return juce::StringArray::fromLines (text.trimEnd()); }
} // namespace

TEST_F (RenderTool, ListsEveryParameterWithNameTextAndAutomation)
{
    const auto r = runRender ({ "--list-params" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto rows = lines (r.output);
    ASSERT_EQ (rows.size(), 2048);
    // A row is index, name, value to four places and automation flag, split by tabs. Names count
    // drums from 1 while indices count from 0.
    EXPECT_EQ (rows[0], "0\t1.kick start pitch\t0.3500\t1") << "the kick's default";
    EXPECT_EQ (rows[12], "12\t1.kick_12\t0.5000\t0");
    EXPECT_TRUE (rows[13].endsWith ("\t0"));
    EXPECT_TRUE (rows[47].startsWith ("47\t1.kickvolume\t"));
    EXPECT_TRUE (rows[163].endsWith ("\t1"));
    // Blocks are 50 parameters wide, so 753 is 15 * 50 + 3: place 3 of block 15.
    EXPECT_EQ (rows[753], "753\tparam15_3\t0.4500\t1");
    EXPECT_EQ (rows[1004], "1004\tgroup 1 4\t0.5500\t1");
    EXPECT_EQ (rows[1103], "1103\tempty param\t0.0200\t1");
}

TEST_F (RenderTool, WritesWavFilesOfTheRequestedShape)
{
    const struct
    {
        const char* format;
        const char* buses;
        const char* rate;
        int bits;
        int channels;
        double sampleRate;
    } cases[] = { { "16", "main", "44100", 16, 2, 44100.0 },
                  { "24", "all", "48000", 24, 32, 48000.0 },
                  { "float", "main", "96000", 32, 2, 96000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto out = path ("render.wav");
        // A block of 300 does not divide the length, 55125 samples at 44.1 kHz, so the last block
        // has 225 left to fill and the file must still end exactly.
        const auto r = runRender ({ "--note", "0.1:48:100", "--seconds", "1.25", "--rate", c.rate, "--format", c.format, "--buses", c.buses,
                                    "--block", "300", "--out", out });
        ASSERT_EQ (r.exitCode, 0) << r.output;

        juce::WavAudioFormat wav;
        // The reader takes over the stream, and true has it deleted too when the file cannot be
        // read.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (out)), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.sampleRate);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.bits == 32);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::llround (1.25 * c.sampleRate));
    }
}

TEST_F (RenderTool, RendersIntoOneFolderAtOnceEachWriteTheirOwnFile)
{
    // Each render's length is its own; a shared temporary file would swap them.
    std::vector<std::thread> renders;
    // Sized before the threads start, so that the elements stay put; each thread writes its own
    // one and no lock is needed.
    std::vector<RunResult> results (6);
    for (int k = 0; k < 6; ++k)
        renders.emplace_back ([this, k, &results] {
            // Lengths run from 0.5 s to 1.75 s in steps of 0.25 s, so a file with another render's
            // audio shows by its length.
            results[(size_t) k] = runRender ({ "--note", "0:48:100", "--seconds", juce::String (0.5 + 0.25 * k), "--out",
                                               path (("r" + std::to_string (k) + ".wav").c_str()) });
        });
    // All threads are joined before the first ASSERT, which returns from the test: destroying a
    // std::thread not yet joined would end the whole program.
    for (auto& t : renders)
        t.join();
    juce::WavAudioFormat wav;
    for (int k = 0; k < 6; ++k)
    {
        ASSERT_EQ (results[(size_t) k].exitCode, 0) << results[(size_t) k].output;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (dir.getChildFile ("r" + juce::String (k) + ".wav")), true));
        ASSERT_NE (reader, nullptr) << k;
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::llround ((0.5 + 0.25 * k) * 44100.0)) << k;
    }
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 6);
    // The count above skips hidden files; a temporary one, with its leading dot, is looked for
    // here.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".mavik-render*"), 0);
}

TEST_F (RenderTool, DefaultLengthFollowsTheMidiFilesTempoMap)
{
    // 96 ticks per quarter; a quarter at 60 bpm, then 120 bpm: tick 192 is at 1.5 s.
    juce::MidiMessageSequence track;
    // Tempo events hold microseconds per quarter: 1000000 is 60 bpm.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0);
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 96);
    track.addEvent (juce::MidiMessage::noteOn (10, 48, (juce::uint8) 100), 0);
    track.addEvent (juce::MidiMessage::noteOn (10, 58, (juce::uint8) 100), 192);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    const juce::File midiPath (path ("groove.mid"));
    {
        // The inner scope closes the stream, so the file is written out before the renderer opens
        // it.
        juce::FileOutputStream out (midiPath);
        ASSERT_TRUE (file.writeTo (out, 1));
    }

    const auto out = path ("groove.wav");
    const auto r = runRender ({ "--midi", midiPath.getFullPathName(), "--out", out });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (out)), true));
    ASSERT_NE (reader, nullptr);
    // The last note is at 1.5 s and the default length adds 2 s after it: 3.5 s, 154350 samples.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (3.5 * 44100));
}

TEST_F (RenderTool, StateKindsAndParameterSetsCarryThrough)
{
    const auto state = path ("kit.xml");
    // No --out is given: a state to save is output enough.
    auto r = runRender ({ "--kind", "3=tom", "--set", "5=0.125", "--seconds", "0.1", "--save-state", state });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    r = runRender ({ "--state", state, "--list-params" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto rows = lines (r.output);
    ASSERT_EQ (rows.size(), 2048);
    EXPECT_EQ (rows[5], "5\t1.kick noise vol\t0.1250\t1");
    // Slot 3 starts at 3 * 50 = 150 and is shown as drum 4, so the kind went into the state along
    // with the values.
    EXPECT_TRUE (rows[150].startsWith ("150\t4.tom_0\t"));

    // --set is applied after --kind, so it wins over kind defaults.
    r = runRender ({ "--kind", "9=flex", "--set", "455=0.75", "--list-params" });
    EXPECT_TRUE (lines (r.output)[455].startsWith ("455\t10.flex length\t0.7500"));
}

TEST_F (RenderTool, ListsTheKitsAndLoadsOneByName)
{
    auto r = runRender ({ "--list-kits" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto rows = lines (r.output);
    ASSERT_GE (rows.size(), 12);
    for (const auto& row : rows)
    {
        // One word a line first, that --kit takes, then what the kit sounds like.
        const auto name = row.upToFirstOccurrenceOf ("\t", false, false);
        EXPECT_TRUE (name.isNotEmpty() && name.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-")) << row;
        EXPECT_GT (row.fromFirstOccurrenceOf ("\t", false, false).length(), 20) << row;
    }

    // The kit given by name is the kit the library file holds, and so is its saved state.
    const auto state = path ("dub.xml");
    r = runRender ({ "--kit", "dub-echo", "--seconds", "0.1", "--save-state", state });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto saved = juce::File (state).loadFileAsString();
    // The match ends after 0.6 because the digits after it depend on how the stored number is
    // written out; the list below rounds it to 0.6000.
    EXPECT_TRUE (saved.contains ("param_800=\"0.6"));
    r = runRender ({ "--state", state, "--list-params" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (lines (r.output)[800], "800\tparam16_0\t0.6000\t1");
}

TEST_F (RenderTool, BadInputGivesOneErrorLineAndLeavesNothingBehind)
{
    const auto out = path ("never.wav");
    // Input files live apart, so that the folder written to can be checked empty.
    const auto inputs = juce::File::createTempFile ("mavik-render-inputs");
    inputs.createDirectory();
    // Writes a text file and returns its full path, so that a bad input can be made inside the
    // table row that uses it.
    const auto fixture = [&] (const char* name, const juce::String& content) {
        inputs.getChildFile (name).replaceWithText (content);
        return inputs.getChildFile (name).getFullPathName();
    };
    // A 37-byte MIDI file with a note at tick 2^24: over a day at 120 bpm.
    const char farBytes[] = "MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0f\x88\x80\x80\x00\x99\x24\x64\x00\x89\x24\x00\x00\xff\x2f\x00";
    // The last byte left out is the literal's own closing zero. Tick 16777216 at 96 a quarter is
    // 174762 quarters, 87381 s at 120 bpm, against 86400 s in a day.
    inputs.getChildFile ("far.mid").replaceWithData (farBytes, sizeof (farBytes) - 1);
    const auto farFile = inputs.getChildFile ("far.mid").getFullPathName();
    // The row at 86399 s fails by its tail: 2 s more make 86401 s, one past the 86400 s of a day.
    const juce::StringArray bad[] = {
        { "--bogus" },
        { "--note", "1:200:100", "--out", out },
        { "--note", "x:48:100", "--out", out },
        { "--set", "2048=0.5", "--out", out },
        { "--set", "5=1.5", "--out", out },
        { "--kind", "10=kick", "--out", out },
        { "--kind", "2=bongo", "--out", out },
        { "--format", "8", "--out", out },
        { "--block", "0", "--out", out },
        { "--rate", "0", "--out", out },
        { "--seconds", "-1", "--out", out },
        { "--midi", path ("missing.mid"), "--out", out },
        { "--midi", MAVIK_RENDER_PATH, "--out", out },
        { "--state", path ("missing.xml"), "--out", out },
        { "--note", "0:48:100", "--out", path ("no/such/folder/x.wav") },
        { "--note", "0:48:100", "--out", dir.getFullPathName() },
        { "--out" },
        { "--out", "" },
        { "--note", "0:48:100" }, // nothing to write
        { "--note", "1e6:48:100", "--out", out },
        { "--note", "1e300:48:100", "--out", out },
        { "--note", "86399:48:100", "--out", out }, // the default length runs past 24 h
        { "--midi", farFile, "--out", out },
        { "--state", fixture ("cut.xml", "<?xml version=\"1.0\"?>\n<Mavik param_0=\"0.5\" param_1=\"0.2"), "--out", out },
        { "--note", "0:48:100", "--out", out, "--save-state", path ("no/such/folder/kit.xml") },
        { "--kind", "0=sample", "--sample", "0=" + fixture ("text.wav", "not a sound at all, only text"), "--out", out },
        { "--kit", "no-such-kit", "--out", out },
        { "--kit" },
        { "--kit", "dub-echo", "--state", fixture ("kit.xml", "<Mavik/>"), "--out", out },
    };
    for (const auto& args : bad)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto r = runRender (args);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_EQ (lines (r.output).size(), 1) << r.output;
        EXPECT_TRUE (r.output.startsWith ("mavik-render: error: ")) << r.output;
        EXPECT_FALSE (juce::File (out).exists());
    }
    // This also covers state files and hidden temporaries, which the check on out in the loop does
    // not see.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no temporary files left";
    inputs.deleteRecursively();

    const auto r = runRender ({});
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.startsWith ("usage: mavik-render")) << r.output;
}

TEST_F (RenderTool, WritesThroughLinksIntoFifosAndToStandardOutput)
{
    const juce::StringArray render { "--note", "0:36:110", "--note", "0.25:38:90", "--seconds", "0.75", "--format", "16" };
    // The same notes, length and format go to each target, so the bytes must match those of the
    // plain file.
    const auto withOut = [&] (const juce::String& target) {
        auto args = render;
        args.addArray (juce::StringArray { "--out", target });
        return args;
    };
    const auto plain = path ("plain.wav");
    ASSERT_EQ (runRender (withOut (plain)).exitCode, 0);
    juce::MemoryBlock expected;
    ASSERT_TRUE (juce::File (plain).loadFileAsData (expected));
    // A plain PCM WAV header is 44 bytes; more than that means there is audio in the file to
    // compare.
    ASSERT_GT (expected.getSize(), 44u);

    // A link stays a link, and its target gets the render.
    const auto target = path ("target.wav"), link = path ("link.wav");
    ASSERT_EQ (::symlink (target.toRawUTF8(), link.toRawUTF8()), 0);
    ASSERT_EQ (runRender (withOut (link)).exitCode, 0);
    // Writing a new file and renaming it over the link would give the right audio but lose the
    // link.
    EXPECT_TRUE (juce::File (link).isSymbolicLink());
    juce::MemoryBlock got;
    ASSERT_TRUE (juce::File (target).loadFileAsData (got));
    EXPECT_EQ (got, expected);

    // A FIFO stays a FIFO, and its reader gets the render.
    const auto fifo = path ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    juce::MemoryBlock read;
    // Opening a FIFO for reading waits until someone opens it for writing, so the reader needs a
    // thread of its own, started before the render.
    std::thread reader ([&] {
        juce::FileInputStream in { juce::File (fifo) };
        in.readIntoMemoryBlock (read);
    });
    const auto r = runRender (withOut (fifo));
    // After a failed render nobody may have opened the FIFO, and join would wait for ever. Opening
    // and closing it for writing gives the reader its end of file; O_NONBLOCK makes the open fail
    // at once if no reader is there.
    if (r.exitCode != 0)
        ::close (::open (fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK)); // let the reader go
    reader.join();
    EXPECT_EQ (r.exitCode, 0) << r.output;
    struct stat info
    {
    };
    ASSERT_EQ (::lstat (fifo.toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (read, expected);

    EXPECT_EQ (renderToStandardOutput (withOut ("-")), expected);
}

TEST_F (RenderTool, RefusesAnOutputThatIsAnInputOrTheOtherOutput)
{
    // Every clash exits 2 with its reason and leaves every file as it was.
    const auto kit = dir.getChildFile ("kit.xml");
    ASSERT_TRUE (juce::File (MAVIK_SOURCE_DIR "/resources/demo-kit.xml").copyFileTo (kit));
    ASSERT_EQ (runRender ({ "--note", "0:48:100", "--seconds", "0.2", "--out", path ("existing.wav") }).exitCode, 0);
    const auto midi = dir.getChildFile ("hits.mid");
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (10, 48, (juce::uint8) 100), 0.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        juce::FileOutputStream out (midi);
        ASSERT_TRUE (file.writeTo (out));
    }
    ASSERT_EQ (::symlink (kit.getFullPathName().toRawUTF8(), path ("link-to-kit.xml").toRawUTF8()), 0);
    // The hard link is a second name for the same file with nothing in its path to show it, so
    // comparing paths or resolving links would not find the clash.
    ASSERT_EQ (::link (midi.getFullPathName().toRawUTF8(), path ("hard-link.mid").toRawUTF8()), 0);
    // Names and bytes of all files in the folder. Comparing two of these maps shows changed
    // contents and also files added or removed.
    const auto before = [&] {
        std::map<juce::String, juce::MemoryBlock> contents;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
            f.loadFileAsData (contents[f.getFileName()]);
        return contents;
    };
    const auto untouched = before();

    // The rows name one file in several ways: equal path, symbolic link, hard link, "./" in the
    // path. new.wav does not exist yet, so that clash has to be found from the names.
    const struct
    {
        juce::StringArray args;
        const char* reason;
    } cases[] = {
        { { "--state", kit.getFullPathName(), "--out", kit.getFullPathName() }, "--out would overwrite the file given to --state" },
        { { "--state", kit.getFullPathName(), "--out", path ("link-to-kit.xml") }, "--out would overwrite the file given to --state" },
        { { "--state", kit.getFullPathName(), "--save-state", path ("link-to-kit.xml") },
          "--save-state would overwrite the file given to --state" },
        { { "--midi", midi.getFullPathName(), "--out", path ("hard-link.mid") }, "--out would overwrite the file given to --midi" },
        { { "--midi", midi.getFullPathName(), "--save-state", midi.getFullPathName() },
          "--save-state would overwrite the file given to --midi" },
        { { "--note", "0:48:100", "--out", path ("new.wav"), "--save-state", path ("new.wav") },
          "--out and --save-state name the same file" },
        { { "--note", "0:48:100", "--out", path ("existing.wav"), "--save-state", path ("./existing.wav") },
          "--out and --save-state name the same file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        const auto r = runRender (c.args);
        EXPECT_EQ (r.exitCode, 2);
        EXPECT_TRUE (r.output.contains (c.reason)) << r.output;
        EXPECT_EQ (before(), untouched);
    }
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNoTemporaryFile)
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        const auto target = path ("long.wav");
        // Ten hours of audio keep the render running until the signal arrives. One pointer goes
        // into target, which has to live as long as argv, and the null ends the list.
        const char* argv[] = { MAVIK_RENDER_PATH, "--demo", "--seconds", "36000", "--out", target.toRawUTF8(), nullptr };
        pid_t pid = 0;
        ASSERT_EQ (::posix_spawn (&pid, MAVIK_RENDER_PATH, nullptr, nullptr, const_cast<char* const*> (argv), environ), 0);
        // Until the render is under way, its temporary file beside the target.
        for (int i = 0; i < 500 && dir.findChildFiles (juce::File::findFiles, false, ".mavik-render-*").isEmpty(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // The loop above gives up after 500 waits of 10 ms, about 5 s. Without the temporary file
        // the signal could come before there is anything to clean up and the test would prove
        // nothing.
        ASSERT_FALSE (dir.findChildFiles (juce::File::findFiles, false, ".mavik-render-*").isEmpty());
        ::kill (pid, signal);
        int status = 0;
        ::waitpid (pid, &status, 0);
        // The renderer has to remove its file and still die of the signal, not exit with a status,
        // so that a calling shell sees an interruption.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "ends by the signal, as before";
        EXPECT_TRUE (dir.findChildFiles (juce::File::findFiles, false, ".mavik-render-*").isEmpty());
        EXPECT_FALSE (dir.getChildFile ("long.wav").exists());
    }
}

TEST_F (RenderTool, StandardOutputClosedOrFullIsAnError)
{
    // Through a shell, which can close or redirect the descriptor for it.
    auto shell = [] (const juce::String& command) {
        // std::system returns a wait status, from which WEXITSTATUS takes the exit code. Error
        // text is dropped, since the code is what these checks read.
        return WEXITSTATUS (std::system (("'" MAVIK_RENDER_PATH "' " + command + " 2>/dev/null").toRawUTF8()));
    };
    EXPECT_EQ (shell ("--note 0:48:100 --seconds 0.2 --out - >&-"), 2);
    // Writing to /dev/full fails as if the disk were full. Buffered output may meet this only when
    // it is flushed, so a program has to check that too.
    EXPECT_EQ (shell ("--list-params > /dev/full"), 2);
    EXPECT_EQ (shell ("--note 0:48:100 --seconds 0.2 --stats > /dev/full"), 2);
    EXPECT_EQ (shell ("--list-params > /dev/null"), 0);
}

TEST_F (RenderTool, AStateLargerThanAnyKitIsRefusedUnread)
{
    const auto huge = dir.getChildFile ("huge.xml");
    {
        // truncate needs an existing file; opening the stream creates it, and the scope closes it.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
    }
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 300LL * 1024 * 1024), 0); // sparse: no disk used
    const auto r = runRender ({ "--state", huge.getFullPathName(), "--note", "0:48:100", "--out", path ("out.wav") });
    EXPECT_EQ (r.exitCode, 2);
    EXPECT_TRUE (r.output.contains ("larger than a saved state can be")) << r.output;
}

namespace
{
/** The 32 channels of a float WAV written by the renderer. */
juce::AudioBuffer<float> readAll (const juce::String& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (file)), true));
    juce::AudioBuffer<float> audio;
    // An unreadable file gives a buffer with no channels, which the caller's check for 32 catches.
    if (reader == nullptr)
        return audio;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

/** Where each hit of one drum's raw output starts: a sample above the floor after
    at least 20 ms under it. */
std::vector<int> onsets (const juce::AudioBuffer<float>& audio, int channel)
{
    std::vector<int> found;
    // Starts as a long silence, so that a hit at sample 0 is found.
    int quiet = 100000;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (std::abs (audio.getSample (channel, i)) > 1.0e-4f)
        {
            // 882 samples are 20 ms at 44.1 kHz. A loud sample resets the count, so the zero
            // crossings within a hit do not start a new one.
            if (quiet > 882)
                found.push_back (i);
            quiet = 0;
        }
        else
            ++quiet;
    }
    return found;
}
} // namespace

TEST_F (RenderTool, PatternsExportedAsMidiPlayTheNotesTheSequencerPlays)
{
    // Two patterns, with hits far enough apart on each drum that every onset shows
    // on its raw output: kicks, a closed and an open hat, a tom and the snare, on
    // odd steps too, so that the shuffle moves them.
    const juce::StringArray cells { "0:0:0", "0:5:3", "0:9:3:open", "0:3:5", "0:12:8", "0:8:0", "1:1:0", "1:6:8", "1:11:5", "1:15:3" };
    juce::StringArray common { "--bpm", "100", "--shuffle", "0.6", "--buses", "all", "--format", "float", "--seconds", "3.5" };
    // Tempo and shuffle have to be given to the export as well: they are fixed into the event
    // times of the file.
    juce::StringArray exportArgs { "--export-patterns", path ("patterns"), "--bpm", "100", "--shuffle", "0.6" };
    // Cells read pattern:step:slot, so 0:9:3:open is step 9 of the hat in slot 3, pattern 0. Both
    // lists get the same ones.
    for (const auto& c : cells)
        for (auto* args : { &common, &exportArgs })
            args->addArray ({ "--step", c });

    const auto exported = runRender (exportArgs);
    ASSERT_EQ (exported.exitCode, 0) << exported.output;
    // 12 files are expected, also for the ten patterns with no cells.
    for (int p = 0; p < 12; ++p)
        EXPECT_TRUE (dir.getChildFile ("patterns").getChildFile ("pattern-" + juce::String (p).paddedLeft ('0', 2) + ".mid").existsAsFile())
            << p;
    const auto overwrite = runRender ({ "--midi", path ("patterns/pattern-03.mid"), "--export-patterns", path ("patterns") });
    EXPECT_NE (overwrite.exitCode, 0) << "an export never replaces the MIDI file it plays";
    EXPECT_TRUE (overwrite.output.contains ("overwrite")) << overwrite.output;

    for (const int pattern : { 0, 1 })
    {
        SCOPED_TRACE ("pattern " + juce::String (pattern));
        auto bySequencer = common;
        bySequencer.addArray ({ "--sequencer", juce::String (pattern), "--out", path ("sequencer.wav") });
        auto byFile = common;
        const auto midi = dir.getChildFile ("patterns/pattern-0" + juce::String (pattern) + ".mid").getFullPathName();
        byFile.addArray ({ "--midi", midi, "--out", path ("file.wav") });
        ASSERT_EQ (runRender (bySequencer).exitCode, 0);
        const auto r = runRender (byFile);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto a = readAll (path ("sequencer.wav")), b = readAll (path ("file.wav"));
        ASSERT_EQ (a.getNumChannels(), 32);
        ASSERT_EQ (b.getNumChannels(), 32);
        int hits = 0;
        for (int slot = 0; slot < 10; ++slot)
        {
            // The drums' raw outputs are channel pairs from channel 6 on: slot 3 starts at channel
            // 12.
            const auto played = onsets (a, 6 + 2 * slot), fromFile = onsets (b, 6 + 2 * slot);
            // An ASSERT because the loop below indexes both lists by the size of one.
            ASSERT_EQ (played.size(), fromFile.size()) << "slot " << slot;
            // A MIDI file holds whole ticks, so an onset may move slightly; 3 samples are 0.07 ms.
            for (size_t i = 0; i < played.size(); ++i)
                EXPECT_NEAR (fromFile[i], played[i], 3) << "slot " << slot << " hit " << i;
            hits += (int) played.size();
        }
        // Two silent renders would agree on everything; pattern 1 has four cells, so at least four
        // hits must be heard.
        EXPECT_GE (hits, 4);
    }
}
