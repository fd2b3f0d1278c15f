/*
 * Keeps undo and redo stacks of edit steps, each holding the values before and after one gesture.
 * A gesture runs from begin to end; in between, the touch methods save the old value of whatever
 * is about to change, and end reads the new values, drops what did not change and stores the step.
 * Undo and redo move a step from one stack to the other and write its before or after values into
 * the processor. While that happens the restoring flag turns recording off, so putting values back
 * creates no new steps.
 */
#include "plugin/EditHistory.h"

#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/FlexCurves.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"

namespace mavik
{
namespace
{
// Two missing curves are equal, a missing and a present one are not. Once the first test has
// passed, a non-null a means b can be dereferenced too.
bool sameCurve (const std::unique_ptr<PointArray>& a, const std::unique_ptr<PointArray>& b)
{
    return (a == nullptr) == (b == nullptr) && (a == nullptr || *a == *b);
}

/** The same record: two user files of one name are two sounds here. */
bool sameSound (const SoundRef& a, const SoundRef& b)
{
    return a.isValid() == b.isValid() && (! a.isValid() || (a.name == b.name && a.path == b.path && a.data == b.data && a.size == b.size));
}

template <typename Map, typename Read>
void closeChanges (Map& changes, Read read)
{
    for (auto it = changes.begin(); it != changes.end();)
    {
        it->second.after = read (it->first);
        if (it->second.before == it->second.after)
            it = changes.erase (it);
        else
            ++it;
    }
}
} // namespace

bool EditHistory::SlotSnapshot::sameAs (const SlotSnapshot& o) const
{
    return kind == o.kind && values == o.values && group == o.group && sameSound (thump, o.thump) && sameSound (grain, o.grain)
        && sameSound (sample, o.sample) && sameCurve (sampleCurve, o.sampleCurve) && sameCurve (ampCurve, o.ampCurve)
        && sameCurve (pitchCurve, o.pitchCurve);
}

bool EditHistory::SequencerSettings::operator== (const SequencerSettings& o) const noexcept
{
    return on == o.on && playMode == o.playMode && shuffle == o.shuffle && extra == o.extra && skip == o.skip;
}

//==============================================================================
void EditHistory::begin()
{
    if (restoring)
        return;
    // Gestures may nest, and only the outermost opens a step: begin, begin, end, end takes depth
    // through 1, 2, 1, 0 and yields one step.
    if (depth++ == 0)
        open = std::make_unique<Step>();
}

void EditHistory::end (int mergeKey)
{
    // The order of the tests matters: depth is lowered only when it is above 0, so an end without
    // a begin cannot make it negative.
    if (restoring || depth == 0 || --depth > 0)
        return;
    auto step = std::move (open);
    closeChanges (step->parameters, [this] (int index) { return (double) processor.parameters()[(size_t) index]; });
    // Slots need their own loop because their changes hold pointers: the == in closeChanges would
    // compare addresses, not contents.
    for (auto it = step->slots.begin(); it != step->slots.end();)
    {
        it->second.after = snapshotSlot (it->first);
        if (it->second.before->sameAs (*it->second.after))
            it = step->slots.erase (it);
        else
            ++it;
    }
    closeChanges (step->cells, [this] (int cell) { return readCell (cell); });
    if (step->sequencer)
    {
        step->sequencer->after = readSequencer();
        if (step->sequencer->before == step->sequencer->after)
            step->sequencer.reset();
    }
    // A gesture that changed nothing leaves both stacks alone, so the steps waiting for redo
    // survive it.
    if (step->empty())
        return;

    step->mergeKey = mergeKey;
    step->madeAt = juce::Time::currentTimeMillis();
    auto& last = undoSteps;
    // Key 0 never merges. The 500 ms run from the last merge, since madeAt is renewed below: steps
    // ending at 0, 400 and 800 ms become one. With redo steps waiting, a new step is needed so
    // that they are dropped.
    if (mergeKey != 0 && ! last.empty() && last.back().mergeKey == mergeKey && step->madeAt - last.back().madeAt < 500 && redoSteps.empty())
    {
        // The same knob still moving: the earlier step keeps its "before".
        auto& into = last.back();
        // emplace leaves an existing entry as it is and returns it, so only its "after" is
        // replaced: 0.2 to 0.3 followed by 0.3 to 0.5 becomes 0.2 to 0.5. An index not yet in the
        // step is added whole.
        for (auto& [index, change] : step->parameters)
            into.parameters.emplace (index, change).first->second.after = change.after;
        if (step->sequencer)
        {
            if (into.sequencer)
                into.sequencer->after = step->sequencer->after;
            else
                into.sequencer = step->sequencer;
        }
        into.madeAt = step->madeAt;
        return;
    }
    // The redo steps were made from a state this new edit has replaced, so they no longer fit.
    redoSteps.clear();
    undoSteps.push_back (std::move (*step));
    if ((int) undoSteps.size() > maximumSteps)
        undoSteps.erase (undoSteps.begin());
}

void EditHistory::touchParameter (int index)
{
    if (open == nullptr || restoring || index < 0 || index >= numParameters)
        return;
    // Has to be called before the value changes. Later touches in the same gesture do nothing, as
    // emplace keeps the first entry; the 0.0 is a placeholder until end reads the real value.
    open->parameters.emplace (index, Change<double> { (double) processor.parameters()[(size_t) index], 0.0 });
}

void EditHistory::touchSlot (int slot)
{
    // The count test comes first because a snapshot copies the slot's parameters and curves, which
    // emplace would otherwise do on every touch just to discard it.
    if (open == nullptr || restoring || slot < 0 || slot >= numPlayableSlots || open->slots.count (slot) > 0)
        return;
    open->slots.emplace (slot, Change<std::shared_ptr<SlotSnapshot>> { snapshotSlot (slot), nullptr });
}

void EditHistory::touchCell (int cell)
{
    if (open == nullptr || restoring || cell < 0 || cell >= SequencerData::numCells)
        return;
    open->cells.emplace (cell, Change<Cell> { readCell (cell), {} });
}

void EditHistory::touchSequencerSettings()
{
    if (open == nullptr || restoring || open->sequencer)
        return;
    open->sequencer = Change<SequencerSettings> { readSequencer(), {} };
}

//==============================================================================
bool EditHistory::undo() { return move (undoSteps, redoSteps, false); }

bool EditHistory::redo() { return move (redoSteps, undoSteps, true); }

// The step carries both sets of values, so the same object serves either direction. False means
// nothing was changed.
bool EditHistory::move (std::vector<Step>& from, std::vector<Step>& to, bool forward)
{
    // Never while a gesture is open: its step would close over the values put back.
    if (from.empty() || depth > 0)
        return false;
    auto step = std::move (from.back());
    from.pop_back();
    apply (step, forward);
    to.push_back (std::move (step));
    return true;
}

// An open gesture is untouched and still adds its step when it ends.
void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
}

void EditHistory::apply (const Step& step, bool forward)
{
    const auto instance = processor.enterInstance();
    // Restoring goes through the processor's ordinary edit calls; with this set, any begin, touch
    // or end they lead to returns at once.
    restoring = true;
    // Slots first: a kind put back writes its defaults, which the values then replace.
    for (const auto& [slot, change] : step.slots)
        restoreSlot (slot, forward ? *change.after : *change.before);
    for (const auto& [index, change] : step.parameters)
        restoreParameter (index, forward ? change.after : change.before);
    auto& seq = processor.sequencer();
    for (const auto& [cell, change] : step.cells)
    {
        const auto& c = forward ? change.after : change.before;
        seq.cells[(size_t) cell].trigger = c.trigger;
        seq.cells[(size_t) cell].open = c.open;
    }
    if (step.sequencer)
    {
        const auto& s = forward ? step.sequencer->after : step.sequencer->before;
        seq.sequencerOn = s.on;
        seq.playMode = s.playMode;
        seq.shuffle = s.shuffle;
        for (int i = 0; i < numPlayableSlots; ++i)
        {
            seq.extraChance[(size_t) i] = s.extra[(size_t) i];
            seq.skipChance[(size_t) i] = s.skip[(size_t) i];
        }
    }
    restoring = false;
    // Open pages re-read everything, as after a state load.
    processor.hub()->publish (Events::lookChanged, 1);
    processor.hub()->publish (Events::stateLoaded, 0);
}

void EditHistory::restoreParameter (int index, double value)
{
    // The host hears the value as a float; the instance keeps the exact one it had.
    processor.editParameterOnce (index, (float) value);
    // A double such as 0.1 does not survive the trip through float. Without the exact value back,
    // later comparisons would see a change nobody made. The direct write bypasses the edit call,
    // so the engine is told here.
    if ((double) processor.parameters()[(size_t) index] != value)
    {
        processor.parameters()[(size_t) index] = value;
        processor.engine().blockChanged (blockOf (index));
        processor.engine().setMixGainsDirty();
    }
}

//==============================================================================
std::shared_ptr<EditHistory::SlotSnapshot> EditHistory::snapshotSlot (int slot) const
{
    // Curves are copied by value, so later edits to the live points cannot reach the snapshot.
    // Sources the slot's kind lacks leave their fields empty, which restoreSlot relies on.
    auto s = std::make_shared<SlotSnapshot>();
    s->kind = processor.kit().kindOf (slot);
    for (int i = 0; i < parametersPerBlock; ++i)
        s->values[(size_t) i] = (double) processor.parameters()[(size_t) parameterIndex (slot, i)];
    auto& engine = processor.engine();
    s->group = engine.slotBus (slot).group.load();
    const auto& drum = engine.slot (slot);
    if (const auto player = drum.kickThumpPlayer())
        s->thump = player->currentThump();
    if (const auto grains = drum.leadGrainCloud())
        s->grain = grains->currentRecord();
    if (const auto source = drum.sampleSource())
    {
        s->sample = source->record();
        s->sampleCurve = std::make_unique<PointArray> (source->points);
    }
    if (const auto curves = drum.flexCurves())
    {
        s->ampCurve = std::make_unique<PointArray> (curves->ampPoints);
        s->pitchCurve = std::make_unique<PointArray> (curves->pitchPoints);
    }
    return s;
}

void EditHistory::restoreSlot (int slot, const SlotSnapshot& s)
{
    if (processor.kit().kindOf (slot) != s.kind)
        processor.changeSlotKind (slot, s.kind);
    // Only values that differ are sent, so the host does not hear about parameters that stayed the
    // same.
    for (int i = 0; i < parametersPerBlock; ++i)
        if ((double) processor.parameters()[(size_t) parameterIndex (slot, i)] != s.values[(size_t) i])
            restoreParameter (parameterIndex (slot, i), s.values[(size_t) i]);
    auto& engine = processor.engine();
    engine.slotBus (slot).group = s.group;
    // The sources are looked up after the kind change, so they belong to the restored kind.
    const auto& drum = engine.slot (slot);
    // An invalid record leaves the present thump in place, and an equal one is not loaded again.
    // The grain cloud below follows the same rule.
    if (const auto player = drum.kickThumpPlayer(); player != nullptr && s.thump.isValid() && ! sameSound (player->currentThump(), s.thump))
        player->load (s.thump);
    if (const auto grains = drum.leadGrainCloud(); grains != nullptr && s.grain.isValid() && ! sameSound (grains->currentRecord(), s.grain))
        grains->load (s.grain);
    if (const auto source = drum.sampleSource())
    {
        // Here an invalid record means the slot had no sample, so the present one is removed.
        if (! s.sample.isValid())
            source->clearSample();
        else if (! sameSound (source->record(), s.sample))
            source->loadSample (s.sample);
        if (s.sampleCurve != nullptr)
            source->points = *s.sampleCurve;
        source->curveChanged();
    }
    // snapshotSlot fills both curves or neither, so they are put back as a pair and the tables are
    // updated once.
    if (const auto curves = drum.flexCurves(); curves != nullptr && s.ampCurve != nullptr && s.pitchCurve != nullptr)
    {
        curves->ampPoints = *s.ampCurve;
        curves->pitchPoints = *s.pitchCurve;
        curves->update();
    }
    // Comes last, so the engine is notified after the group, sounds and curves are in place.
    engine.blockChanged (slot);
}

EditHistory::Cell EditHistory::readCell (int cell) const
{
    const auto& c = processor.sequencer().cells[(size_t) cell];
    return { c.trigger.load(), c.open.load() };
}

// Copies the atomics into plain values that can be compared and kept in a step. The same reader
// supplies "before" and "after", so unchanged settings compare equal.
EditHistory::SequencerSettings EditHistory::readSequencer() const
{
    const auto& seq = processor.sequencer();
    SequencerSettings s;
    s.on = seq.sequencerOn.load();
    s.playMode = seq.playMode.load();
    s.shuffle = seq.shuffle.load();
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        s.extra[(size_t) i] = seq.extraChance[(size_t) i].load();
        s.skip[(size_t) i] = seq.skipChance[(size_t) i].load();
    }
    return s;
}

} // namespace mavik
