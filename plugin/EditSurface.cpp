#include "plugin/EditSurface.h"

#include "core/ParameterIndices.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{

void EditSurface::beginGesture (int index) { processor.beginEditGesture (index); }

void EditSurface::edit (int index, float value) { processor.setParameterNotifyingHostAt (index, value); }

void EditSurface::endGesture (int index) { processor.endEditGesture (index); }

void EditSurface::editOnce (int index, float value) { processor.editParameterOnce (index, value); }

void EditSurface::toggle (int slot, int local, bool on)
{
    const auto instance = processor.enterInstance();
    processor.editParameterOnce (parameterIndex (slot, local), on ? 1.0f : 0.0f);
    processor.hub()->publish (Events::parameterChanged, 0);
    processor.engine().blockChanged (slot);
}

void EditSurface::setUnannounced (int index, float value) { processor.setParameterValue (index, value); }

void EditSurface::setNoteNameShown (int slot, bool shown)
{
    const auto instance = processor.enterInstance();
    const float v = shown ? 1.0f : 0.0f;
    processor.editParameterOnce (parameterIndex (slot, TomParam::lockToNoteToggle), v);
    processor.parameters()[(size_t) parameterIndex (slot, TomParam::lockToNote)] = (double) v;
    processor.hub()->publish (Events::parameterChanged, 0);
    processor.engine().blockChanged (slot);
}

void EditSurface::setSlotKind (int slot, DrumKind kind) { processor.changeSlotKind (slot, kind); }

void EditSurface::setSlotGroup (int slot, int group)
{
    if (slot >= 0 && slot < numEngineSlots)
        processor.engine().slotBus (slot).group = group == 1 ? 1 : 0;
}

void EditSurface::soundChanged (int slot)
{
    const auto instance = processor.enterInstance();
    processor.engine().blockChanged (slot);
}

void EditSurface::sampleChanged (int slot)
{
    const auto instance = processor.enterInstance();
    processor.hub()->publish (Events::parameterChanged, 0);
    processor.engine().blockChanged (slot);
}

void EditSurface::requestKickRender (int slot)
{
    const auto instance = processor.enterInstance();
    processor.engine().blockChanged (slot);
}

void EditSurface::rememberThumpPath (const juce::String& path) { processor.lastOpenedThumpFileOrDir = path; }

void EditSurface::setSequencerMode (bool on) { processor.sequencer().sequencerOn = on; }

void EditSurface::setPagePlay (bool on, int pattern)
{
    const auto instance = processor.enterInstance();
    auto& data = processor.sequencer();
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

void EditSurface::setPlayMode (int mode) { processor.sequencer().playMode = mode; }

void EditSurface::setShuffle (float amount) { processor.sequencer().shuffle = amount; }

void EditSurface::setExtraChance (int slot, float chance)
{
    if (slot >= 0 && slot < numPlayableSlots)
        processor.sequencer().extraChance[(size_t) slot] = chance;
}

void EditSurface::setSkipChance (int slot, float chance)
{
    if (slot >= 0 && slot < numPlayableSlots)
        processor.sequencer().skipChance[(size_t) slot] = chance;
}

void EditSurface::setCell (int pattern, int step, int slot, bool trigger, bool open)
{
    if (pattern < 0 || pattern >= SequencerData::numPatterns || step < 0 || step >= SequencerData::stepsPerPattern || slot < 0
        || slot >= numPlayableSlots)
        return;
    auto& c = processor.sequencer().cells[(size_t) SequencerData::cellIndex (pattern, step, slot)];
    c.trigger = trigger;
    c.open = open;
}

} // namespace mavik
