#pragma once

#include "core/DrumKind.h"
#include "plugin/EditHistory.h"
#include "samples/SoundRef.h"

namespace mavik
{

class VemoMavikAudioProcessor;

/** The one way the editor changes the instrument. Every edit a page makes passes
    one of these operations, named for what it does; the pages are given the
    values themselves only to read.

    Message thread. Each operation does what the audio thread must see with single
    whole stores, as the host's own changes do. */
class EditSurface
{
public:
    explicit EditSurface (VemoMavikAudioProcessor& owner) noexcept : processor (owner), history (owner) {}

    /** Several operations as one undo step (a pattern pasted, a grid stored). */
    class Step
    {
    public:
        explicit Step (EditSurface& s) : surface (s) { surface.history.begin(); }
        ~Step() { surface.history.end(); }
        Step (const Step&) = delete;
        Step& operator= (const Step&) = delete;

    private:
        EditSurface& surface;
    };
    /** A change of `slot`'s sounds (a thump, grain or sample loaded, a curve drawn)
        made between its construction and its end: one undo step. */
    class SlotChange
    {
    public:
        SlotChange (EditSurface& s, int slot) : surface (s)
        {
            surface.history.begin();
            surface.history.touchSlot (slot);
        }
        ~SlotChange() { surface.history.end(); }
        SlotChange (const SlotChange&) = delete;
        SlotChange& operator= (const SlotChange&) = delete;

    private:
        EditSurface& surface;
    };
    /** A curve of `slot` is being drawn: the drag is one undo step. */
    void beginCurveEdit (int slot);
    void endCurveEdit();

    //==============================================================================
    // Undo and redo of what came through here (host automation never does).

    bool undo() { return history.undo(); }
    bool redo() { return history.redo(); }
    [[nodiscard]] bool canUndo() const noexcept { return history.canUndo(); }
    [[nodiscard]] bool canRedo() const noexcept { return history.canRedo(); }
    /** Forgets every step (a new kit replaced what they would put back). */
    void forgetHistory() { history.clear(); }

    //==============================================================================
    // Parameters

    /** A drag, a wheel turn or a reset of `index` begins: hosts record touch
        automation until the matching end. */
    void beginGesture (int index);
    /** Sets `index` to `value` and tells the host (inside a gesture). */
    void edit (int index, float value);
    void endGesture (int index);
    /** A whole edit in one click (a choice, a toggle): a gesture around one value. */
    void editOnce (int index, float value);
    /** A switch of a slot that the kick's buffer must be rendered again for (lock
        to note, invert phase): one whole edit, then a render of the slot. Pages
        listening for the old announcement of a switch hear event 1000 with 0 too. */
    void toggle (int slot, int local, bool on);
    /** Sets `index` and tells the engine, but not the host: the flex drum's length
        knob follows the mouse this way, hovering included, as it always has. */
    void setUnannounced (int index, float value);
    /** The tom's and snare's "note name" switch: kept both where the kick's lock
        sits (told to the host) and in the body's own local 10 (which the pitch
        readout reads and hosts only see as "pitch"). */
    void setNoteNameShown (int slot, bool shown);

    //==============================================================================
    // The kit

    /** Gives a playable slot a new kind; the slot is rebuilt with the kind's defaults. */
    void setSlotKind (int slot, DrumKind kind);
    /** Routes a slot to mixer group 1 (0) or group 2 (1). */
    void setSlotGroup (int slot, int group);
    /** A sound of `slot` was loaded (a thump, a grain, a sample): the kicks' buffers
        are rendered again (-1: every slot). */
    void soundChanged (int slot);
    /** The sample player's sound or curve changed: its pages hear event 1000 with 0,
        and its slot is rendered again. */
    void sampleChanged (int slot);
    /** Renders `slot`'s kick buffer again now (its display asked for a fresh one). */
    void requestKickRender (int slot);
    /** Loads a kick slot's thump, a hat's, snare's or cymbal's grain, a sample slot's
        sample: one undo step each. False when the slot has no such source or the
        sound would not load (the one playing stays). */
    bool loadThump (int slot, const SoundRef& sound);
    bool loadGrain (int slot, const SoundRef& sound);
    bool loadSample (int slot, const SoundRef& sound);
    /** The sample player plays its sample shaped by the curve (on) or as it is. */
    void setSampleEnvelope (int slot, bool on);
    /** The folder the kick pages' "open" remembers, saved with the kit. */
    void rememberThumpPath (const juce::String& path);

    //==============================================================================
    // The sequencer

    void setSequencerMode (bool on);
    /** "autoplay": plays `pattern` from the page, or stops it. Turns sequencer mode on. */
    void setPagePlay (bool on, int pattern);
    /** The pattern the page shows; one playing from the page follows it. */
    void followSelectedPattern (int pattern);
    /** 0 one shot, 1 loop. */
    void setPlayMode (int mode);
    void setShuffle (float amount);
    /** A row's chance of an extra hit or a skipped one, 0..0.5. */
    void setExtraChance (int slot, float chance);
    void setSkipChance (int slot, float chance);
    void setCell (int pattern, int step, int slot, bool trigger, bool open);

private:
    /** One operation that is its own undo step unless a step is open. */
    template <typename Touch, typename Change>
    void recorded (Touch touch, Change change, int mergeKey = 0)
    {
        history.begin();
        touch();
        change();
        history.end (mergeKey);
    }

    VemoMavikAudioProcessor& processor;
    EditHistory history;
};

} // namespace mavik
