/*
 * Keeps the box's items and value in step with a ThumpChooserModel, which holds the list and the
 * choice. Changes made from code go to the model first and are then copied back to the box. A
 * choice made in the box goes the other way, through valueChanged to the model, and ends in
 * onSoundChosen.
 */
#include "editor/controls/SoundChooser.h"

namespace mavik
{

SoundChooser::SoundChooser (const juce::String& name, juce::Font font, std::shared_ptr<EventHub> hub, const SoundList& sounds)
    : ChoiceBox (name, std::move (font), -1, std::move (hub)), model (sounds)
{
    syncFromModel();
}

void SoundChooser::syncFromModel()
{
    items = model.itemTexts();
    setValue (model.getValue());
}

bool SoundChooser::addFileOrFolder (const juce::String& path)
{
    // The count alone would miss an add that leaves the list as long as before, so the last
    // record's path is compared too.
    const auto before = model.records().size();
    const auto firstBefore = before > 0 ? model.records().back().path : juce::String();
    model.addFileOrFolder (path);
    syncFromModel();
    return model.records().size() != before || (before > 0 && model.records().back().path != firstBefore);
}

bool SoundChooser::selectByName (const juce::String& name)
{
    const bool found = model.selectByName (name);
    syncFromModel();
    return found;
}

void SoundChooser::selectByPath (const juce::String& path)
{
    model.selectByPath (path);
    syncFromModel();
}

void SoundChooser::refuseSelected (const SoundRef& playing)
{
    model.refuseSelected (playing);
    syncFromModel();
}

void SoundChooser::valueChanged()
{
    // The model is updated before the callback, so a listener calling selected() gets the new
    // sound.
    model.setValue ((float) getValue());
    ChoiceBox::valueChanged();
    if (onSoundChosen)
        onSoundChosen (*this);
}

} // namespace mavik
