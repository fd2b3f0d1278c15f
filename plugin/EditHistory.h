#pragma once

#include "core/DrumKind.h"
#include "core/KitDescription.h"
#include "core/ParameterStore.h"
#include "dsp/SplineShapes.h"
#include "samples/SoundRef.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mavik
{

class VemoMavikAudioProcessor;

/** The editor's undo and redo: each step keeps what its edit touched, as it was
    before and after, and puts either back. Only the edit surface records, so host
    automation never lands here. Message thread. */
class EditHistory
{
public:
    explicit EditHistory (VemoMavikAudioProcessor& owner) noexcept : processor (owner) {}

    static constexpr int maximumSteps = 200;

    /** Opens a step (steps opened inside another belong to it). */
    void begin();
    /** Closes the step: what changed is kept as one undo step, and the redo list is
        dropped; a step that changed nothing is forgotten. `mergeKey` other than 0
        joins a step into the one before it when that one has the same key and
        was made within half a second (a knob that moves without gestures). */
    void end (int mergeKey = 0);

    /** What the open step will touch; recorded as it is now, once per step. */
    void touchParameter (int index);
    void touchSlot (int slot);
    void touchCell (int cell);
    void touchSequencerSettings();

    [[nodiscard]] bool canUndo() const noexcept { return ! undoSteps.empty(); }
    [[nodiscard]] bool canRedo() const noexcept { return ! redoSteps.empty(); }
    bool undo();
    bool redo();
    void clear();
    /** Whether the history is putting a step back now (edits then are not recorded). */
    [[nodiscard]] bool isRestoring() const noexcept { return restoring; }

private:
    /** A slot's kind, block of values, group and sounds: enough to put it back. */
    struct SlotSnapshot
    {
        DrumKind kind = DrumKind::empty;
        std::array<double, parametersPerBlock> values {};
        int group = 0;
        SoundRef thump, grain, sample;
        std::unique_ptr<PointArray> sampleCurve, ampCurve, pitchCurve;

        [[nodiscard]] bool sameAs (const SlotSnapshot& other) const;
    };
    struct Cell
    {
        bool trigger = false, open = false;
        bool operator== (const Cell& o) const noexcept { return trigger == o.trigger && open == o.open; }
    };
    struct SequencerSettings
    {
        bool on = false;
        int playMode = 0;
        float shuffle = 0.0f;
        std::array<float, numPlayableSlots> extra {}, skip {};
        bool operator== (const SequencerSettings& o) const noexcept;
    };
    template <typename T>
    struct Change
    {
        T before, after;
    };
    struct Step
    {
        std::map<int, Change<double>> parameters;
        std::map<int, Change<std::shared_ptr<SlotSnapshot>>> slots;
        std::map<int, Change<Cell>> cells;
        std::optional<Change<SequencerSettings>> sequencer;
        int mergeKey = 0;
        juce::int64 madeAt = 0;
        [[nodiscard]] bool empty() const noexcept { return parameters.empty() && slots.empty() && cells.empty() && ! sequencer; }
    };

    [[nodiscard]] std::shared_ptr<SlotSnapshot> snapshotSlot (int slot) const;
    void restoreSlot (int slot, const SlotSnapshot& snapshot);
    [[nodiscard]] Cell readCell (int cell) const;
    [[nodiscard]] SequencerSettings readSequencer() const;
    void apply (const Step& step, bool forward);
    bool move (std::vector<Step>& from, std::vector<Step>& to, bool forward);
    void restoreParameter (int index, double value);

    VemoMavikAudioProcessor& processor;
    std::vector<Step> undoSteps, redoSteps;
    std::unique_ptr<Step> open;
    int depth = 0;
    bool restoring = false;
};

} // namespace mavik
