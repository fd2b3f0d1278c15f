// mavik-render: plays the instrument offline, as a host would, and writes WAV files.

#include "OfflineHost.h"
#include "OutputTarget.h"
#include "RenderOptions.h"
#include "Vst3PresetFile.h"

#include "plugin/KitDocument.h"
#include "engine/PatternMidi.h"
#include "plugin/KitLibrary.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SampleSource.h"
#include "samples/WavDecoding.h"

#include <ctime>
#include <iostream>
#include <unistd.h>
#include <vector>

using namespace mavik;
using namespace mavik::render;

namespace
{
// Prints one line to standard error, never to standard output, which may be carrying audio or a
// state. The returned 2 becomes the exit code, so callers write "return fail (...)" and leave at
// once.
int fail (const juce::String& message)
{
    std::cerr << "mavik-render: error: " << message << std::endl;
    return 2;
}

// A folder or a missing path gives false before any read is tried. An empty file can still
// succeed, leaving data empty.
bool readWholeFile (const juce::File& file, juce::MemoryBlock& data) { return file.existsAsFile() && file.loadFileAsData (data); }

// Fills the target's temporary file and leaves the final one alone; the caller must still call
// commit. The flush comes before the status is read, because buffered bytes may fail only when
// they reach the disk.
bool writeBytes (OutputTarget& target, const juce::MemoryBlock& data)
{
    juce::FileOutputStream out (target.temporaryFile());
    return out.openedOk() && out.write (data.getData(), data.getSize()) && (out.flush(), out.getStatus().wasOk());
}

// Draws a one-line bar on standard error by returning to the start of the line and printing over
// it. Its lifetime matters: the destructor wipes the line when run returns by whatever path.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : enabled (enabled) {}
    ~ProgressBar()
    {
        // Sixty blanks cover the longest line, which is 57 columns: 11 for the opening text, 40
        // for the bar, 2 for the bracket and space, and 4 for "100%".
        if (shown)
            std::cerr << "\r" << std::string (60, ' ') << "\r" << std::flush;
    }

    // Expects a fraction from 0 to 1. Larger values would in time make 40 - filled negative, and
    // the cast to size_t would turn that into a huge string length.
    void update (double fraction)
    {
        if (! enabled)
            return;
        const int percent = (int) (fraction * 100.0);
        // The renderer may report far more often than the picture changes, so output is limited to
        // whole-percent steps. lastPercent starts at -1 so that 0% is drawn too.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        shown = true;
        // Integer scaling rounds down: 50% fills 20 of the 40 places, 99% fills 39, and just 100%
        // fills the bar.
        const int filled = percent * 40 / 100;
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ') << "] " << percent
                  << "%" << std::flush;
    }

private:
    bool enabled;
    bool shown = false;
    int lastPercent = -1;
};

// Works in a fixed order: gather the events, check inputs and outputs, load the state or kit,
// prepare the processor, apply the edits from the command line, do exports and lists, then render
// and commit. Each stage relies on the ones before it. The result is the process's exit code, 0 or
// 2. Relative paths are taken from the working directory, while getChildFile keeps absolute ones
// as they are.
int run (const RenderOptions& options)
{
    MidiSchedule schedule;
    juce::String error;
    if (options.midiFile.isNotEmpty()
        && ! loadMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.midiFile), schedule, error))
        return fail (error);
    // Timed events and the demo groove are added to the same schedule as the MIDI file, so the
    // three sources can be combined in one render.
    addTimedEvents (options.events, schedule);
    if (options.demo)
        addDemoGroove (schedule);

    juce::MemoryBlock stateData;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.stateFile.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options.stateFile);
        // The size is tested before reading, so an oversized file never gets loaded into memory. A
        // missing file has size 0, passes here and is reported by the read below.
        if (file.getSize() > maximumStateBytes)
            return fail ("'" + options.stateFile + "' is larger than a saved state can be ("
                         + juce::String (maximumStateBytes / (1024 * 1024)) + " MB)");
        if (! readWholeFile (file, stateData))
            return fail ("cannot read state file '" + options.stateFile + "'");
    }

    // Both outputs are checked before any work, so a bad path never costs a render.
    std::unique_ptr<OutputTarget> wavTarget, stateTarget;
    if (options.listKits)
    {
        for (int i = 0; i < KitLibrary::size(); ++i)
            std::cout << KitLibrary::at (i).name << '\t' << KitLibrary::at (i).description << '\n';
        // Flushing here and testing the stream turns a full disk or a broken pipe into an error
        // instead of a silently cut list.
        if (! (std::cout << std::flush))
            return fail ("writing the kit list to standard output failed");
        // With no other output wanted the run ends here, before the checks below. These conditions
        // repeat the "nothing to write" test, so a new kind of output must be added to both, and
        // to the early returns after the pattern export and the parameter list.
        if (options.outFile.isEmpty() && options.saveStateFile.isEmpty() && ! options.stats && ! options.listParams
            && options.exportPatternsDir.isEmpty())
            return 0;
    }
    if (options.kitName.isNotEmpty() && options.stateFile.isNotEmpty())
        return fail ("give --kit or --state, not both: each sets the whole kit");
    if (options.outFile.isEmpty() && options.saveStateFile.isEmpty() && ! options.stats && ! options.listParams
        && options.exportPatternsDir.isEmpty())
        return fail (
            "nothing to write: give --out FILE.wav, --save-state FILE, --export-patterns DIR, --stats, --list-params or --list-kits");
    // One stream cannot hold both results: the WAV and the state would be run together with
    // nothing to tell them apart.
    if (options.outFile == "-" && options.saveStateFile == "-")
        return fail ("--out and --save-state cannot both go to standard output");
    if (options.outFile.isNotEmpty() && (wavTarget = OutputTarget::open (options.outFile, cwd, error)) == nullptr)
        return fail ("cannot write '" + options.outFile + "': " + error);
    if (options.saveStateFile.isNotEmpty() && (stateTarget = OutputTarget::open (options.saveStateFile, cwd, error)) == nullptr)
        return fail ("cannot write state file '" + options.saveStateFile + "': " + error);
    // No output may replace an input or the other output, whatever names or links
    // lead to them: the render would destroy what it reads, or one result the other.
    {
        // Each input is kept with its option name so that the error can say which one clashes.
        // Several --sample files give several entries.
        std::vector<std::pair<juce::String, juce::File>> inputs;
        if (options.stateFile.isNotEmpty())
            inputs.emplace_back ("--state", cwd.getChildFile (options.stateFile));
        if (options.midiFile.isNotEmpty())
            inputs.emplace_back ("--midi", cwd.getChildFile (options.midiFile));
        for (const auto& [slot, file] : options.samples)
            inputs.emplace_back ("--sample", cwd.getChildFile (file));
        const std::pair<juce::String, OutputTarget*> outputs[] = { { "--out", wavTarget.get() }, { "--save-state", stateTarget.get() } };
        for (const auto& [option, target] : outputs)
        {
            // A null target means that option was not given.
            if (target == nullptr)
                continue;
            // Standard output has no path of its own to compare, so for it each input is checked
            // against the open stream instead; a shell redirection can point that stream at an
            // input.
            for (const auto& [inputOption, file] : inputs)
                if (target->isStandardOutput() ? standardOutputIs (file) : sameFile (target->finalFile(), file))
                    return fail (option + " would overwrite the file given to " + inputOption + " (" + file.getFullPathName() + ")");
        }
        if (wavTarget != nullptr && stateTarget != nullptr && ! wavTarget->isStandardOutput() && ! stateTarget->isStandardOutput()
            && sameFile (wavTarget->finalFile(), stateTarget->finalFile()))
            return fail ("--out and --save-state name the same file (" + wavTarget->finalFile().getFullPathName() + ")");
    }
    // With audio or a state on standard output, every message goes to standard error.
    auto& report = (wavTarget != nullptr && wavTarget->isStandardOutput()) || (stateTarget != nullptr && stateTarget->isStandardOutput())
        ? std::cerr
        : std::cout;

    // The play head is declared after the processor but is used by it through a raw pointer, so
    // both must stay in scope until the render and the state export are done.
    VemoMavikAudioProcessor processor;
    OfflinePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);

    if (options.stateFile.isNotEmpty())
    {
        // JUCE takes the size as an int, so it is capped at the largest int before the cast;
        // without that a larger value could turn negative. The call returns nothing, hence the
        // separate success query.
        processor.setStateInformation (stateData.getData(),
                                       (int) std::min<size_t> (stateData.getSize(), (size_t) std::numeric_limits<int>::max()));
        if (! processor.lastStateLoadSucceeded())
            return fail ("'" + options.stateFile + "' is not a saved state of this instrument (damaged, cut off or of another kind)");
    }

    if (options.kitName.isNotEmpty() && ! KitLibrary::load (processor, KitLibrary::find (options.kitName)))
        return fail ("the kit '" + options.kitName + "' did not load");

    // JUCE's prepareToPlay does not itself record the rate and block size, so they are set first,
    // as plug-in wrappers do. Both calls must use the values that later go into RenderSettings.
    processor.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    // Kinds change before samples load because a slot offers a sample source only when its kind
    // has one: slot 3 needs "3=sample" before a file can go into it.
    for (const auto& [slot, kind] : options.kindSets)
        processor.changeSlotKind (slot, kind);
    for (const auto& [slot, file] : options.samples)
    {
        auto source = processor.engine().slot (slot).sampleSource();
        if (source == nullptr)
            return fail ("slot " + juce::String (slot) + " is not a sample slot (give it --kind " + juce::String (slot) + "=sample)");
        const SoundRef record ({}, nullptr, 0, cwd.getChildFile (file).getFullPathName());
        juce::String why;
        // This decoding is a trial that fetches the reason for a failure; loadSample below reports
        // just success or failure.
        if (! decodeWav (record, 16, &why))
            return fail ("cannot read sample '" + file + "' as a WAV file: " + why);
        if (! source->loadSample (record))
            return fail ("cannot read sample '" + file + "' as a WAV file");
    }
    // Applied after the state or kit, the kinds and the samples, so a value given on the command
    // line has the last word.
    for (const auto& [index, value] : options.parameterSets)
        processor.setParameterValue (index, value);

    auto& seq = processor.sequencer();
    for (const auto& step : options.steps)
    {
        // Steps are added to whatever pattern the state or kit brought; nothing here clears a
        // cell. If the same cell is given twice, the later entry decides whether it is open.
        auto& cell = seq.cells[(size_t) SequencerData::cellIndex (step.pattern, step.step, step.slot)];
        cell.trigger = true;
        cell.open = step.open;
    }
    // Shuffle and loop are touched just when asked for, so without these options the loaded values
    // stay.
    if (options.shuffle)
        seq.shuffle = *options.shuffle;
    if (options.loop)
        seq.playMode = 1;
    if (options.sequencerPattern)
    {
        // Sequencer mode, and the note that starts the pattern at time 0.
        seq.sequencerOn = true;
        // Pattern 0 starts from note 60, pattern 5 from note 65. The note has to be in the
        // schedule before rendering, since switching the sequencer on does not choose the pattern.
        auto start = juce::MidiMessage::noteOn (1, 60 + *options.sequencerPattern, (juce::uint8) 100);
        start.setTimeStamp (0.0);
        schedule.events.addEvent (start);
        schedule.events.sort();
        const double bpm = options.bpm ? *options.bpm : 120.0;
        // Sixteen steps of a quarter beat make one bar: at 120 bpm, 16 * 60 / 480 = 2 seconds. A
        // longer MIDI file keeps its own length. This counts only when --seconds is absent.
        schedule.lengthSeconds = std::max (schedule.lengthSeconds, 16.0 * 60.0 / (bpm * 4.0));
    }

    // Runs after the steps and shuffle are set, so the exported patterns contain them. No audio
    // has to be rendered for this.
    if (options.exportPatternsDir.isNotEmpty())
    {
        const auto dir = cwd.getChildFile (options.exportPatternsDir);
        if (! dir.isDirectory() && ! dir.createDirectory())
            return fail ("cannot make the folder '" + options.exportPatternsDir + "'");
        const double bpm = options.bpm ? *options.bpm : 120.0;
        // As with the other outputs, no pattern file may replace what this run reads.
        for (int p = 0; p < SequencerData::numPatterns; ++p)
            for (const auto& input : { options.midiFile, options.stateFile })
                if (input.isNotEmpty() && sameFile (dir.getChildFile (PatternMidi::fileName (p)), cwd.getChildFile (input)))
                    return fail ("--export-patterns would overwrite the file given as input (" + cwd.getChildFile (input).getFullPathName()
                                 + ")");
        // A second loop rather than one shared with the check above: the names of all patterns are
        // compared with the inputs before the first file is written.
        for (int p = 0; p < SequencerData::numPatterns; ++p)
        {
            const auto file = dir.getChildFile (PatternMidi::fileName (p));
            if (! PatternMidi::write (PatternMidi::patternFile (seq, processor.kit(), p, bpm), file))
                return fail ("cannot write '" + file.getFullPathName() + "'");
        }
        report << "wrote " << SequencerData::numPatterns << " patterns to " << dir.getFullPathName() << std::endl;
        if (wavTarget == nullptr && stateTarget == nullptr && ! options.stats && ! options.listParams)
            return 0;
    }

    // Comes after the edits, so the printed values are those a render would start from. Columns
    // are index, name, value text and 1 or 0 for automatable, separated by tabs.
    if (options.listParams)
    {
        for (int i = 0; i < numParameters; ++i)
            std::cout << i << '\t' << processor.parameterName (i) << '\t' << processor.parameterTextAt (i) << '\t'
                      << (processor.isParameterAutomatableAt (i) ? 1 : 0) << '\n';
        if (! (std::cout << std::flush))
            return fail ("writing the parameter list to standard output failed");
    }

    if (wavTarget == nullptr && stateTarget == nullptr && ! options.stats)
        return 0; // only the parameter list was asked for

    const int outputChannels = options.allBuses ? 32 : 2;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (wavTarget != nullptr)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (wavTarget->temporaryFile());
        if (! stream->openedOk())
            return fail ("cannot write '" + options.outFile + "'");
        // JUCE's WAV writer stores 32 bits as floating point, so float32 needs no further flag.
        const int bits = options.format == SampleFormat::int16 ? 16 : options.format == SampleFormat::int24 ? 24 : 32;
        juce::WavAudioFormat wav;
        // The writer takes over the stream only if it is created. On failure the unique_ptr still
        // owns it and closes it; on success it must be released, or the stream would be deleted
        // twice.
        writer.reset (wav.createWriterFor (stream.get(), options.sampleRate, (unsigned int) outputChannels, bits, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write a " + juce::String (outputChannels) + "-channel WAV at this rate and format");
        stream.release(); // the writer owns it now
    }

    RenderSettings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    settings.fixedBpm = options.bpm;
    settings.transportPlaying = options.transportPlaying;
    settings.outputChannels = outputChannels;
    // Two seconds are added after the last event so that sounds can ring out; a 2-second pattern
    // thus renders 4 seconds. A length given with --seconds is used exactly.
    const double seconds = options.seconds ? *options.seconds : schedule.lengthSeconds + 2.0;
    // Written as a negated comparison so that NaN is refused as well; it would slip through a
    // plain "greater than" test.
    if (! (seconds <= maximumRenderSeconds))
        return fail ("the events run past " + juce::String (maximumRenderSeconds / 3600.0) + " hours; give a shorter --seconds");
    settings.totalSamples = (juce::int64) std::llround (seconds * options.sampleRate);

    // The bar needs a terminal and more than 5 seconds of audio, so redirected error output stays
    // free of carriage returns.
    ProgressBar progress (isatty (STDERR_FILENO) != 0 && seconds > 5.0);
    bool writeFailed = false;
    const std::clock_t cpuStart = std::clock();
    // The renderer hands each block to the first callback. Without a writer that callback just
    // returns true, so a run for --stats or --save-state still plays the full length.
    const bool ok = renderSchedule (
        processor, playHead, schedule, settings,
        [&] (const juce::AudioBuffer<float>& block, int n) {
            if (writer == nullptr)
                return true;
            // The flag stays set once a write fails and the callback then answers false, so a
            // later good block cannot hide the loss.
            if (! writer->writeFromFloatArrays (block.getArrayOfReadPointers(), outputChannels, n))
                writeFailed = true;
            return ! writeFailed;
        },
        [&] (double fraction) { progress.update (fraction); });
    const double cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;

    if (writer != nullptr)
    {
        // The flush result must be taken while the writer exists. Destroying the writer then
        // closes the temporary file, which has to happen before commit moves it into place.
        const bool flushed = writer->flush();
        writer.reset();
        if (! ok || writeFailed || ! flushed)
            return fail ("writing '" + options.outFile + "' failed");
    }

    if (stateTarget != nullptr)
    {
        juce::MemoryBlock state;
        // The state is read after the render, so it holds whatever playing the events changed, not
        // just the loaded settings.
        processor.getStateInformation (state);
        // A name ending in .vstpreset asks for the state as a VST3 preset, named by the file.
        if (options.saveStateFile.endsWithIgnoreCase (".vstpreset"))
            state = makeVst3Preset (state, juce::File::createFileWithoutCheckingPath (options.saveStateFile).getFileNameWithoutExtension());
        // Commit runs only when the whole state was written, so a short write never replaces an
        // existing file.
        if (! writeBytes (*stateTarget, state) || ! stateTarget->commit (error))
            return fail ("cannot write state file '" + options.saveStateFile + "'" + (error.isNotEmpty() ? ": " + error : juce::String()));
    }
    // The audio lands last, so a failure above leaves the old file in place.
    if (wavTarget != nullptr && ! wavTarget->commit (error))
        return fail ("writing '" + options.outFile + "' failed: " + error);

    // CPU time covers the whole process and is not elapsed time. With 1.5 CPU seconds for 30
    // seconds of audio the ratio is 0.05. A render of zero length prints 0 rather than dividing by
    // it.
    if (options.stats)
        report << "render cpu seconds: " << cpuSeconds << "\naudio seconds: " << seconds
               << "\ncpu/audio ratio: " << (seconds > 0.0 ? cpuSeconds / seconds : 0.0) << std::endl;
    if (wavTarget != nullptr)
        report << "wrote " << wavTarget->description() << " (" << seconds << " s, " << outputChannels << " channels, " << options.sampleRate
               << " Hz)" << std::endl;
    if (! report)
        return fail ("writing the report failed");
    return 0;
}
} // namespace

// Usage goes to standard error with code 2 when there are no arguments, but to standard output
// with code 0 when help was asked for.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    if (args.isEmpty())
    {
        std::cerr << renderUsage();
        return 2;
    }
    const auto options = parseRenderOptions (args, error);
    if (! options)
        return fail (error);
    if (options->showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }

    // Checked before anything opens a descriptor: a closed standard output would be
    // taken by the next one opened (JUCE's own socket), and the audio sent there.
    const bool writesToStandardOutput = options->outFile == "-" || options->saveStateFile == "-";
    // The lists and statistics also print to standard output, so they need it open just as audio
    // and states do.
    if ((writesToStandardOutput || options->listParams || options->listKits || options->stats) && ! standardOutputIsOpen())
        return fail ("standard output is closed");
    OutputTarget::removeTemporariesOnSignals();
    // JUCE must be running before the processor is built and must outlive it, which holds because
    // the processor is local to run. Help and option errors return before this start-up.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (*options);
}
