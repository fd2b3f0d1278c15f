/*
 * Carries out the editor's edits on the processor, its engine and its sequencer data, and records
 * the undoable ones in one shared history. A recorded edit runs in a fixed order: open a step,
 * note the old state, make the change, close the step. One-shot edits do this through `recorded`
 * and sound loads through a `SlotChange`, while drags and curve drawing split it over a begin and
 * an end call that must be paired. Playback control, render requests, the sample envelope switch
 * and the remembered path go straight to their targets without a step.
 */
#include "plugin/EditSurface.h"

#include "core/ParameterIndices.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"

namespace mavik
{

namespace
{
/** Merge keys: a control that moves without gestures joins its steps while it moves. */
constexpr int unannouncedKey = 10000, shuffleKey = 20000, extraKey = 20100, skipKey = 20200;
} // namespace

void EditSurface::beginGesture (int index)
{
    // The old value is noted before the host hears of the gesture, and so before any `edit` can
    // replace it.
    history.begin();
    history.touchParameter (index);
    processor.beginEditGesture (index);
}

void EditSurface::edit (int index, float value)
{
    // A step notes a parameter once, so the many calls of one drag keep the value from before its
    // first move.
    history.touchParameter (index);
    processor.setParameterNotifyingHostAt (index, value);
}

void EditSurface::endGesture (int index)
{
    // Closes in the reverse order of `beginGesture`. No merge key is passed, so two drags of one
    // knob stay two undo steps.
    processor.endEditGesture (index);
    history.end();
}

void EditSurface::editOnce (int index, float value)
{
    recorded ([&] { history.touchParameter (index); }, [&] { processor.editParameterOnce (index, value); });
}

void EditSurface::toggle (int slot, int local, bool on)
{
    const auto instance = processor.enterInstance();
    recorded ([&] { history.touchParameter (parameterIndex (slot, local)); },
              [&] {
                  processor.editParameterOnce (parameterIndex (slot, local), on ? 1.0f : 0.0f);
                  processor.hub()->publish (Events::parameterChanged, 0);
                  processor.engine().blockChanged (slot);
              });
}

void EditSurface::setUnannounced (int index, float value)
{
    // The index is part of the key, so only moves of the same parameter join: index 5 gives 10005,
    // index 6 gives 10006.
    recorded ([&] { history.touchParameter (index); }, [&] { processor.setParameterValue (index, value); }, unannouncedKey + index);
}

void EditSurface::setNoteNameShown (int slot, bool shown)
{
    const auto instance = processor.enterInstance();
    const int shared = parameterIndex (slot, TomParam::lockToNoteToggle), own = parameterIndex (slot, TomParam::lockToNote);
    recorded (
        [&] {
            // Both copies of the switch are noted, so one undo puts them back together.
            history.touchParameter (shared);
            history.touchParameter (own);
        },
        [&] {
            const float v = shown ? 1.0f : 0.0f;
            processor.editParameterOnce (shared, v);
            // This copy is stored directly, without telling the host, so the event and the engine
            // call below have to announce it.
            processor.parameters()[(size_t) own] = (double) v;
            processor.hub()->publish (Events::parameterChanged, 0);
            processor.engine().blockChanged (slot);
        });
}

void EditSurface::setSlotKind (int slot, DrumKind kind)
{
    // The whole slot is noted, not just its kind, because the rebuild also replaces its values.
    recorded ([&] { history.touchSlot (slot); }, [&] { processor.changeSlotKind (slot, kind); });
}

void EditSurface::setSlotGroup (int slot, int group)
{
    // The bound is the engine's slot count, not the playable one that the sequencer rows use. Any
    // group other than 1 is stored as 0.
    if (slot < 0 || slot >= numEngineSlots)
        return;
    recorded ([&] { history.touchSlot (slot); }, [&] { processor.engine().slotBus (slot).group = group == 1 ? 1 : 0; });
}

void EditSurface::beginCurveEdit (int slot)
{
    history.begin();
    history.touchSlot (slot);
}

void EditSurface::endCurveEdit() { history.end(); }

void EditSurface::soundChanged (int slot)
{
    const auto instance = processor.enterInstance();
    processor.engine().blockChanged (slot);
}

void EditSurface::sampleChanged (int slot)
{
    processor.hub()->publish (Events::parameterChanged, 0);
    soundChanged (slot);
}

void EditSurface::requestKickRender (int slot) { soundChanged (slot); }

bool EditSurface::loadThump (int slot, const SoundRef& sound)
{
    // The player is looked up before the step opens, so a slot without one returns with the
    // history untouched.
    const auto player = processor.engine().slot (slot).kickThumpPlayer();
    if (player == nullptr)
        return false;
    // `change` closes the step as it goes out of scope, after the load has run, so the step's
    // later state holds the new sound. A load that changed nothing leaves no step.
    const SlotChange change (*this, slot);
    return player->load (sound);
}

bool EditSurface::loadGrain (int slot, const SoundRef& sound)
{
    const auto grains = processor.engine().slot (slot).leadGrainCloud();
    if (grains == nullptr)
        return false;
    const SlotChange change (*this, slot);
    grains->load (sound);
    return true;
}

bool EditSurface::loadSample (int slot, const SoundRef& sound)
{
    const auto source = processor.engine().slot (slot).sampleSource();
    if (source == nullptr)
        return false;
    const SlotChange change (*this, slot);
    // The result is kept because the curve and the slot are refreshed whether or not the load
    // succeeded, all inside the same step.
    const bool loaded = source->loadSample (sound);
    source->curveChanged();
    sampleChanged (slot);
    return loaded;
}

void EditSurface::setSampleEnvelope (int slot, bool on)
{
    if (const auto source = processor.engine().slot (slot).sampleSource())
        source->setUseEnvelope (on);
}

void EditSurface::rememberThumpPath (const juce::String& path) { processor.lastOpenedThumpFileOrDir = path; }

void EditSurface::setSequencerMode (bool on)
{
    recorded ([&] { history.touchSequencerSettings(); }, [&] { processor.sequencer().sequencerOn = on; });
}

void EditSurface::setPagePlay (bool on, int pattern)
{
    const auto instance = processor.enterInstance();
    auto& data = processor.sequencer();
    // Set on stopping too. Stopping only clears `pagePlay`; the engine is called just to start.
    data.sequencerOn = true;
    data.pagePlay = on;
    if (on)
        processor.engine().startFromPage (pattern);
}

void EditSurface::followSelectedPattern (int pattern)
{
    const auto instance = processor.enterInstance();
    const auto& data = processor.sequencer();
    // A pattern playing from the page follows the selection; one a note started does not.
    if (data.playingPattern.load() >= 0 && data.pagePlay.load())
        processor.engine().selectPattern (pattern);
}

void EditSurface::setPlayMode (int mode)
{
    recorded ([&] { history.touchSequencerSettings(); }, [&] { processor.sequencer().playMode = mode; });
}

void EditSurface::setShuffle (float amount)
{
    recorded ([&] { history.touchSequencerSettings(); }, [&] { processor.sequencer().shuffle = amount; }, shuffleKey);
}

void EditSurface::setExtraChance (int slot, float chance)
{
    // Checked first because the slot indexes the array and also forms the key: row 3 merges under
    // 20103 here and under 20203 for its skip chance.
    if (slot >= 0 && slot < numPlayableSlots)
        recorded ([&] { history.touchSequencerSettings(); }, [&] { processor.sequencer().extraChance[(size_t) slot] = chance; },
                  extraKey + slot);
}

void EditSurface::setSkipChance (int slot, float chance)
{
    if (slot >= 0 && slot < numPlayableSlots)
        recorded ([&] { history.touchSequencerSettings(); }, [&] { processor.sequencer().skipChance[(size_t) slot] = chance; },
                  skipKey + slot);
}

void EditSurface::setCell (int pattern, int step, int slot, bool trigger, bool open)
{
    if (pattern < 0 || pattern >= SequencerData::numPatterns || step < 0 || step >= SequencerData::stepsPerPattern || slot < 0
        || slot >= numPlayableSlots)
        return;
    const int index = SequencerData::cellIndex (pattern, step, slot);
    // Writing the flags a cell already has changes nothing, so no undo step is kept.
    recorded ([&] { history.touchCell (index); },
              [&] {
                  auto& c = processor.sequencer().cells[(size_t) index];
                  c.trigger = trigger;
                  c.open = open;
              });
}

} // namespace mavik
