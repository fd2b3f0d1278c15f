/*
 * Turns a list of command-line arguments into one RenderOptions, in a single pass from left to
 * right that ends at the first bad argument with an empty result and a message. Numbers go through
 * parseNumber, and whole numbers through parseInt on top of it; these check the form, and the
 * caller checks the range. Notes, controllers, steps, parameters, samples and kinds pile up in the
 * order given, while for other options that take a value the last one wins. Files named here are
 * not opened.
 */
#include "RenderOptions.h"

#include "core/DrumKind.h"
#include "core/ParameterStore.h"
#include "engine/SequencerData.h"
#include "plugin/KitLibrary.h"

#include <cmath>

namespace mavik::render
{
namespace
{
// Accepts text only if all of it, apart from outer spaces, is one finite number: "1e3" passes,
// "12x" and "" do not. On failure `out` may already have been written.
bool parseNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    // Points into t's own storage, so t has to stay alive until the check on `end` is done.
    const char* start = t.toRawUTF8();
    char* end = nullptr;
    out = std::strtod (start, &end);
    // `end` still at the start means no digits were found, and anything but the terminator there
    // means trailing text. The finite check matters to the callers: NaN would pass a test such as
    // d < minimum || d > maximum.
    return end != start && *end == '\0' && std::isfinite (out);
}

// Goes by value and not by spelling, so "12.0" and "1e3" are whole numbers and "2.5" is not. `out`
// is written only on success.
bool parseInt (const juce::String& text, int& out)
{
    double d = 0.0;
    // The bound of 1.0e9 keeps the cast below within the range of a 32-bit int.
    if (! parseNumber (text, d) || d != std::floor (d) || std::abs (d) > 1.0e9)
        return false;
    out = (int) d;
    return true;
}

/** "SECONDS:NUMBER:VALUE" with SECONDS within the longest render and NUMBER and VALUE in 0..127. */
bool parseTimedEvent (const juce::String& text, int kind, TimedEvent& event)
{
    // An empty field still counts as a part, so "1::100" has three and is refused later, by
    // parseInt.
    const auto parts = juce::StringArray::fromTokens (text, ":", "");
    if (parts.size() != 3)
        return false;
    // The chain stops at the first bad field, so the kind is set only once everything else has
    // passed. "0.5:48:100" gives 0.5 s, number 48 and value 100. After a failure the event may be
    // half filled and must be dropped.
    return parseNumber (parts[0], event.seconds) && event.seconds >= 0.0 && event.seconds <= maximumRenderSeconds
        && parseInt (parts[1], event.number) && event.number >= 0 && event.number <= 127 && parseInt (parts[2], event.value)
        && event.value >= 0 && event.value <= 127 && (event.kind = kind, true);
}
} // namespace

// The defaults and ranges in this text are typed by hand, so a change to a check in
// parseRenderOptions or to a default has to be repeated here.
juce::String renderUsage()
{
    return "usage: mavik-render [options]\n"
           "  --midi FILE             play a Standard MIDI File (format 0 or 1)\n"
           "  --note SEC:NOTE:VEL     a note-on at SEC seconds (repeatable)\n"
           "  --cc SEC:CTRL:VALUE     a controller at SEC seconds (repeatable)\n"
           "  --demo                  play the built-in demo groove\n"
           "  --seconds S             length of the render (default: last event + 2 s)\n"
           "  --rate HZ               sample rate (default 44100)\n"
           "  --block N               block size (default 512)\n"
           "  --bpm BPM               host tempo (default: the MIDI file's, else 120)\n"
           "  --stopped               the host transport is stopped\n"
           "  --out FILE.wav          write the render to a WAV file ('-': standard output)\n"
           "  --format 16|24|float    WAV sample format (default 24)\n"
           "  --buses main|all        main pair only (default) or all 32 channels\n"
           "  --state FILE            load a saved plug-in state (or a kit file) before rendering\n"
           "  --kit NAME              load a kit of the library (see --list-kits)\n"
           "  --save-state FILE       save the plug-in state after rendering ('-': standard output;\n"
           "                          a name ending in .vstpreset writes a VST3 preset)\n"
           "  --kind SLOT=KIND        give slot 0-9 a drum kind (word or 0-7)\n"
           "  --set INDEX=VALUE       set parameter INDEX (0-2047) to VALUE (0-1)\n"
           "  --sample SLOT=FILE.wav  load a WAV file into a sample slot (see --kind)\n"
           "  --sequencer PATTERN     sequencer mode: play pattern 0-11 from the start\n"
           "  --loop                  loop the pattern instead of playing it once\n"
           "  --shuffle X             sequencer swing 0-1\n"
           "  --step P:S:SLOT[:open]  set the cell of pattern P, step S (0-15), slot 0-9\n"
           "  --export-patterns DIR   write the twelve patterns as pattern-00.mid ... pattern-11.mid\n"
           "                          (one pass each at --bpm, shuffle included)\n"
           "  --list-params           print index, name, text, automatable per parameter\n"
           "  --list-kits             print the kit library: a kit's name, then what it sounds like\n"
           "  --stats                 print render CPU time against audio time\n";
}

// Success is told by the returned value alone: `error` is written only on failure and is not
// cleared otherwise.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions o;
    // Starts at the first entry, so the list must not hold the program's name; it would be refused
    // as an unknown option.
    for (int i = 0; i < args.size(); ++i)
    {
        // Bound before needValue moves i on, so the messages below still name the option and not
        // its value.
        const auto& arg = args[i];
        // Takes the next argument as this option's value and advances i, so the loop does not read
        // it again as an option. A missing or empty value is an error. Leading dashes are not
        // looked at, which lets "-" through as the name for standard output.
        auto needValue = [&] (juce::String& value) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        juce::String v;

        // Asking for help only sets a flag; the arguments after it are still parsed and can still
        // fail.
        if (arg == "--help" || arg == "-h")
            o.showHelp = true;
        else if (arg == "--list-params")
            o.listParams = true;
        else if (arg == "--list-kits")
            o.listKits = true;
        else if (arg == "--stats")
            o.stats = true;
        else if (arg == "--demo")
            o.demo = true;
        else if (arg == "--stopped")
            o.transportPlaying = false;
        else if (arg == "--loop")
            o.loop = true;
        else if (arg == "--sequencer")
        {
            int pattern = 0;
            if (! needValue (v))
                return {};
            // The limit comes from SequencerData, but the message and the usage text spell out
            // 0-11.
            if (! parseInt (v, pattern) || pattern < 0 || pattern >= SequencerData::numPatterns)
            {
                error = "bad --sequencer '" + v + "': expected a pattern 0-11";
                return {};
            }
            o.sequencerPattern = pattern;
        }
        else if (arg == "--shuffle")
        {
            double d = 0.0;
            if (! needValue (v))
                return {};
            // The range is checked on the double, before it is narrowed to float.
            if (! parseNumber (v, d) || d < 0.0 || d > 1.0)
            {
                error = "bad --shuffle '" + v + "': expected a number from 0 to 1";
                return {};
            }
            o.shuffle = (float) d;
        }
        else if (arg == "--step")
        {
            if (! needValue (v))
                return {};
            const auto parts = juce::StringArray::fromTokens (v, ":", "");
            RenderOptions::Step step { 0, 0, 0, false };
            // The fourth field may be left out or be exactly "open". "2:4:1:open" gives pattern 2,
            // step 4, slot 1 and an open cell; "2:4:1:shut" is refused.
            const bool ok = (parts.size() == 3 || (parts.size() == 4 && parts[3] == "open")) && parseInt (parts[0], step.pattern)
                && parseInt (parts[1], step.step) && parseInt (parts[2], step.slot) && step.pattern >= 0
                && step.pattern < SequencerData::numPatterns && step.step >= 0 && step.step < SequencerData::stepsPerPattern
                && step.slot >= 0 && step.slot < numPlayableSlots;
            if (! ok)
            {
                error = "bad --step '" + v + "': expected PATTERN:STEP:SLOT or PATTERN:STEP:SLOT:open with 0-11, 0-15 and 0-9";
                return {};
            }
            // A fourth part can only be "open" once the check above has passed, so the count is
            // enough.
            step.open = parts.size() == 4;
            o.steps.push_back (step);
        }
        else if (arg == "--midi")
        {
            if (! needValue (o.midiFile))
                return {};
        }
        else if (arg == "--note" || arg == "--cc")
        {
            if (! needValue (v))
                return {};
            TimedEvent e;
            // The kinds match what addTimedEvents reads: 0 for a note-on, 1 for a controller.
            if (! parseTimedEvent (v, arg == "--note" ? 0 : 1, e))
            {
                // The 86400 is written out here, while the check reads maximumRenderSeconds, so
                // the two must be kept in step.
                error = "bad " + arg + " '" + v + "': expected SECONDS:" + (arg == "--note" ? "NOTE:VELOCITY" : "CONTROLLER:VALUE")
                    + " with SECONDS 0-86400 and numbers 0-127";
                return {};
            }
            o.events.push_back (e);
        }
        else if (arg == "--seconds" || arg == "--rate" || arg == "--bpm")
        {
            double d = 0.0;
            if (! needValue (v))
                return {};
            // One branch serves three options, each with its own limits: up to
            // maximumRenderSeconds for the length, 8000 to 768000 for the rate and 20 to 999 for
            // the tempo. Both ends are allowed.
            const double maximum = arg == "--seconds" ? maximumRenderSeconds : (arg == "--rate" ? 768000.0 : 999.0);
            const double minimum = arg == "--seconds" ? 0.0 : (arg == "--rate" ? 8000.0 : 20.0);
            if (! parseNumber (v, d) || d < minimum || d > maximum)
            {
                error = "bad " + arg + " '" + v + "': expected a number from " + juce::String (minimum) + " to " + juce::String (maximum);
                return {};
            }
            if (arg == "--seconds")
                o.seconds = d;
            else if (arg == "--rate")
                o.sampleRate = d;
            else
                o.bpm = d;
        }
        else if (arg == "--block")
        {
            if (! needValue (v))
                return {};
            // Written straight into the options, which is harmless when out of range because the
            // whole result is then dropped.
            if (! parseInt (v, o.blockSize) || o.blockSize < 1 || o.blockSize > 65536)
            {
                error = "bad --block '" + v + "': expected a whole number from 1 to 65536";
                return {};
            }
        }
        else if (arg == "--out")
        {
            if (! needValue (o.outFile))
                return {};
        }
        else if (arg == "--format")
        {
            if (! needValue (v))
                return {};
            if (v == "16")
                o.format = SampleFormat::int16;
            else if (v == "24")
                o.format = SampleFormat::int24;
            else if (v == "float" || v == "32")
                o.format = SampleFormat::float32;
            else
            {
                error = "bad --format '" + v + "': expected 16, 24 or float";
                return {};
            }
        }
        else if (arg == "--buses")
        {
            if (! needValue (v))
                return {};
            if (v != "all" && v != "main")
            {
                error = "bad --buses '" + v + "': expected main or all";
                return {};
            }
            // Only "main" and "all" get this far, so anything but "all" means the main pair.
            o.allBuses = v == "all";
        }
        else if (arg == "--state")
        {
            if (! needValue (o.stateFile))
                return {};
        }
        else if (arg == "--kit")
        {
            if (! needValue (o.kitName))
                return {};
            // Looked up while parsing, so a misspelt name fails before any rendering starts. A
            // negative index means not found.
            if (KitLibrary::find (o.kitName) < 0)
            {
                error = "no kit named '" + o.kitName + "' (--list-kits names them)";
                return {};
            }
        }
        else if (arg == "--save-state")
        {
            if (! needValue (o.saveStateFile))
                return {};
        }
        else if (arg == "--export-patterns")
        {
            if (! needValue (o.exportPatternsDir))
                return {};
        }
        else if (arg == "--set")
        {
            if (! needValue (v))
                return {};
            int index = 0;
            double value = 0.0;
            // Split at the first equals sign: "12=0.5" sets parameter 12 to 0.5. A missing value
            // comes out as empty text, which parseNumber refuses.
            if (! v.containsChar ('=') || ! parseInt (v.upToFirstOccurrenceOf ("=", false, false), index)
                || ! parseNumber (v.fromFirstOccurrenceOf ("=", false, false), value) || index < 0 || index >= numParameters || value < 0.0
                || value > 1.0)
            {
                error = "bad --set '" + v + "': expected INDEX=VALUE with INDEX 0-2047 and VALUE 0-1";
                return {};
            }
            o.parameterSets.emplace_back (index, (float) value);
        }
        else if (arg == "--sample")
        {
            if (! needValue (v))
                return {};
            int slot = 0;
            // Everything after the first equals sign is the file name, so "3=a=b.wav" puts
            // "a=b.wav" in slot 3.
            const auto file = v.fromFirstOccurrenceOf ("=", false, false);
            if (! v.containsChar ('=') || ! parseInt (v.upToFirstOccurrenceOf ("=", false, false), slot) || slot < 0 || slot > 9
                || file.isEmpty())
            {
                error = "bad --sample '" + v + "': expected SLOT=FILE.wav with SLOT 0-9";
                return {};
            }
            o.samples.emplace_back (slot, file);
        }
        else if (arg == "--kind")
        {
            if (! needValue (v))
                return {};
            int slot = 0;
            // Converted before the slot is checked, but the result is used only when the whole
            // test below passes.
            const auto kind = drumKindFromText (v.fromFirstOccurrenceOf ("=", false, false));
            if (! v.containsChar ('=') || ! parseInt (v.upToFirstOccurrenceOf ("=", false, false), slot) || slot < 0 || slot > 9 || ! kind)
            {
                error = "bad --kind '" + v
                    + "': expected SLOT=KIND with SLOT 0-9 and KIND one of kick, hihat, tom, snare, cymbal, sample, flex, dummy or 0-7";
                return {};
            }
            o.kindSets.emplace_back (slot, *kind);
        }
        else
        {
            // Names must match exactly, with the value as a separate argument, so "--block=256"
            // ends up here.
            error = "unknown option '" + arg + "' (see --help)";
            return {};
        }
    }
    return o;
}

} // namespace mavik::render
